/*
 * Prints a broken engine invariant's place and condition to stderr, then aborts.
 */
#include "jet/core/assert.h"

#include <cstdio>
#include <cstdlib>

namespace jet {

void invariantBroken(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: engine invariant broken: %s\n", file, line, condition);
    std::abort();
}

}  // namespace jet

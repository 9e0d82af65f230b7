#include "app/program_end.h"

#include <cstdlib>

namespace app {

void ImmediateProgramEnd::endNow() { std::_Exit(EXIT_SUCCESS); }

}  // namespace app

// Checks of the engine's own invariants. They are compiled in when the
// build defines VELLAMOND_ASSERTIONS, as the test and sanitizer builds do,
// and cost nothing otherwise. A broken invariant is a fault of the engine,
// not of the file or the caller: the process stops at once, before it can
// write a page from a state it does not understand. The journal then undoes
// the open group at the next open, as it would after a crash.
#pragma once

namespace jet {

[[noreturn]] void invariantBroken(const char* condition, const char* file, int line);

}  // namespace jet

#ifdef VELLAMOND_ASSERTIONS
#define JET_ASSERT(condition) ((condition) ? void(0) : ::jet::invariantBroken(#condition, __FILE__, __LINE__))
#else
#define JET_ASSERT(condition) void(0)
#endif

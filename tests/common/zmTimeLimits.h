#pragma once
// How long a test waits for a process it started (the program, a viewer, a
// tool) or for what such a process shows or writes. The numbers written in
// the tests are for the normal build. Built with AddressSanitizer, the test
// and every process it starts run slower (each allocation records its whole
// stack, each access is checked, a leak check runs at the end): a viewer
// takes about ten times as long from start to end. So every such limit grows
// here by one factor. The tests still wait for their conditions and go on the
// moment they hold: only the point where they give up moves.

namespace ZMTest {

#if defined(__SANITIZE_ADDRESS__)
#define ZM_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZM_TEST_UNDER_ASAN 1
#endif
#endif

#ifdef ZM_TEST_UNDER_ASAN
inline constexpr int TimeLimitFactor = 8;
#else
inline constexpr int TimeLimitFactor = 1;
#endif

// A limit of `ms` milliseconds in the normal build, scaled for this build.
constexpr int TimeLimit(int ms) { return ms * TimeLimitFactor; }

} // namespace ZMTest

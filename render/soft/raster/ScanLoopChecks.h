#pragma once
// The assertion of the scan's inner loops: per edge crossing, span, run and pixel.
// Assertions are on in every build, but these would cost a frame several percent, so
// SCAN_LOOP_ASSERT checks its condition only in debug builds (compiled without
// optimisation) and in sanitizer builds; elsewhere the condition is not evaluated.
// Checks made once per paint or once per edge stay plain assertions.

#include <cassert>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GLIMMERHOP_SANITIZED_BUILD 1
#endif
#endif

#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    defined(GLIMMERHOP_SANITIZED_BUILD)
#define GLIMMERHOP_SCAN_LOOP_CHECKS 1
#else
#define GLIMMERHOP_SCAN_LOOP_CHECKS 0
#endif

#if GLIMMERHOP_SCAN_LOOP_CHECKS
#define SCAN_LOOP_ASSERT(condition) assert(condition)
#else
#define SCAN_LOOP_ASSERT(condition) static_cast<void>(sizeof(condition))
#endif

#pragma once
// The states of a worker isolate. An isolate is created new (1), can start once its
// thread exists (2), is starting while its thread builds the worker's VM (3) and
// running once that VM first enters script (4). Finishing (5) means asked to stop.
// Terminated (6), failed (7), aborted (8) and exception (9) are final: an isolate that
// reaches one of them no longer counts as live. 0 is never stored.

#include <cstdint>

namespace Quenvar {

enum class IsolateState : int32_t {
    kNone = 0,
    kNew = 1,
    kCanStart = 2,
    kStarting = 3,
    kRunning = 4,
    kFinishing = 5,
    kTerminated = 6,
    kFailed = 7,
    kAborted = 8,
    kException = 9,
};

constexpr int32_t kIsolateStateCount = 10;

// The names script sees, indexed by state.
inline constexpr const char* kIsolateStateNames[kIsolateStateCount] = {
    "none",      "new",        "canstart", "starting", "running",
    "finishing", "terminated", "failed",   "aborted",  "exception",
};

// The name of a state, or null outside 0..9.
constexpr const char* isolateStateName(IsolateState state) {
    const int32_t index = int32_t(state);
    return index >= 0 && index < kIsolateStateCount ? kIsolateStateNames[index] : nullptr;
}

constexpr bool isFinalIsolateState(IsolateState state) {
    return state >= IsolateState::kTerminated;
}

}  // namespace Quenvar

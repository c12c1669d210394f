#pragma once
// What the script-timeout watchdog checks: the deadline in its millisecond tick, whether
// it is armed, and whether a pause (since `pauseStart`) holds the clock; and what a
// script the debugger's client runs in the middle of a halted run sets aside of that run.

#include <cstdint>

namespace coreplayer {

struct ScriptTimeoutState {
    uint32_t deadline = 0;
    uint32_t pauseStart = 0;
    bool armed = false;
    bool paused = false;
};

struct ClientScriptState {
    ScriptTimeoutState watchdog;
    bool timedOutOnce = false;
    // The limit of the client script this one runs in, 0 outside any.
    int32_t outerClientLimitMs = 0;
};

}  // namespace coreplayer

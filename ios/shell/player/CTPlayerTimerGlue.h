#pragma once
// The platform player's timers on the run loop of the thread that starts them: the play
// timer (which nothing starts: the stage view's display tick calls `_doPlay` itself) and
// the network timer, a repeating 10 ms tick that services the player's socket work.
//
// At most one timer of each kind runs: starting one invalidates the running one first.
// Once `killTimers` ran (`didKillTimers`) no tick does anything. A timer holds the glue
// weakly through its callback's check of `isValid`: stopping invalidates it, and the
// glue's destructor stops both, so no tick reaches a dead glue. Main thread only.
//
// The play tick keeps its interval statistics on the player's millisecond clock: the
// first tick records its time only; every later one adds the time since the previous
// one to `doPlayIntervalSum` and counts one more `doPlayInvocations`.

#include <cstdint>
#include <memory>

#include "host/foundation/RunLoop.h"

namespace ios {

class CTPlayer;

class CTPlayerTimerGlue {
public:
    static constexpr double kNetworkTickSeconds = 0.01;

    // initWithPlayer:
    explicit CTPlayerTimerGlue(CTPlayer* player) : m_player(player) {}
    ~CTPlayerTimerGlue();
    CTPlayerTimerGlue(const CTPlayerTimerGlue&) = delete;
    CTPlayerTimerGlue& operator=(const CTPlayerTimerGlue&) = delete;

    bool startPlayTimerWithMilliseconds(int32_t milliseconds);
    void stopPlayTimer();
    bool startNetworkTimer();
    void stopNetworkTimer();
    void killTimers();
    void _doPlay();
    void _doNetwork();

    bool hasPlayTimer() const { return m_doPlayTimer != nullptr; }
    bool hasNetworkTimer() const { return m_doNetworkTimer != nullptr; }
    bool didKillTimers() const { return m_didKillTimers; }
    int32_t lastDoPlayTimerStamp() const { return m_lastDoPlayTimerStamp; }
    int32_t doPlayInvocations() const { return m_doPlayInvocations; }
    double doPlayIntervalSum() const { return m_doPlayIntervalSum; }

private:
    std::shared_ptr<host::RunLoopTimer> scheduleRepeating(double seconds, void (CTPlayerTimerGlue::*tick)());
    static void invalidate(std::shared_ptr<host::RunLoopTimer>& timer);

    CTPlayer* m_player;
    std::shared_ptr<host::RunLoopTimer> m_doPlayTimer;
    std::shared_ptr<host::RunLoopTimer> m_doNetworkTimer;
    int32_t m_lastDoPlayTimerStamp = 0;
    int32_t m_doPlayInvocations = 0;
    double m_doPlayIntervalSum = 0;
    bool m_didKillTimers = false;
};

}  // namespace ios

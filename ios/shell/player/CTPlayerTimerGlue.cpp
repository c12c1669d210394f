/*
 * Runs the player's periodic work from repeating run-loop timers. Both kinds are built by one
 * scheduling helper whose callback leads to a tick method, and the ticks do their work inside
 * enterPlayer. Stopping and killing both go through invalidate, which also clears the pointer, so
 * repeating them is harmless.
 */
#include "ios/shell/player/CTPlayerTimerGlue.h"

#include "ios/shell/player/CTPlayer.h"
#include "player/core/PlayerEntry.h"

namespace ios {

CTPlayerTimerGlue::~CTPlayerTimerGlue() {
    stopNetworkTimer();
    stopPlayTimer();
}

std::shared_ptr<host::RunLoopTimer> CTPlayerTimerGlue::scheduleRepeating(double seconds,
                                                                         void (CTPlayerTimerGlue::*tick)()) {
    auto timer = std::make_shared<host::RunLoopTimer>(host::RunLoop::now() + seconds, seconds,
                                                      [this, tick](host::RunLoopTimer& fired) {
                                                          // A tick that was already due when its timer was
                                                          // invalidated ends here.
                                                          if (fired.isValid()) (this->*tick)();
                                                      });
    host::RunLoop::current()->addTimer(timer);
    return timer;
}

void CTPlayerTimerGlue::invalidate(std::shared_ptr<host::RunLoopTimer>& timer) {
    if (timer) timer->invalidate();
    timer.reset();
}

bool CTPlayerTimerGlue::startPlayTimerWithMilliseconds(int32_t milliseconds) {
    invalidate(m_doPlayTimer);
    // The divisor is a double so that short intervals survive: 40 ms gives 0.04 s, where integer
    // division would give 0.
    m_doPlayTimer = scheduleRepeating(milliseconds / 1000.0, &CTPlayerTimerGlue::_doPlay);
    return true;
}

void CTPlayerTimerGlue::stopPlayTimer() {
    invalidate(m_doPlayTimer);
}

// A second start replaces the running timer: two would service the sockets twice as often.
bool CTPlayerTimerGlue::startNetworkTimer() {
    invalidate(m_doNetworkTimer);
    m_doNetworkTimer = scheduleRepeating(kNetworkTickSeconds, &CTPlayerTimerGlue::_doNetwork);
    return true;
}

void CTPlayerTimerGlue::stopNetworkTimer() {
    invalidate(m_doNetworkTimer);
}

void CTPlayerTimerGlue::killTimers() {
    m_didKillTimers = true;
    stopNetworkTimer();
    stopPlayTimer();
}

// Does not require a play timer, since it may be called directly; only killTimers silences it.
void CTPlayerTimerGlue::_doPlay() {
    if (m_didKillTimers) return;
    CTPlayer& player = *m_player;
    coreplayer::enterPlayer(player, [&] {
        const int32_t now = player.getTimer();
        const int32_t last = m_lastDoPlayTimerStamp;
        player.doPlay(true);
        if (!player.didLoadSent && player.getStageView()) {
            // Set before the call, so a tick arriving during didLoad does not send it again.
            player.didLoadSent = true;
            player.getStageView()->didLoad();
        }
        player.serviceSocketOperations();
        // A stamp of 0 means no earlier tick. Ticks at 1000, 1016 and 1033 ms leave a sum of 33
        // over 2 invocations; the time is taken before doPlay, so intervals run from start to
        // start.
        if (last != 0) {
            m_doPlayIntervalSum += double(now - last);
            ++m_doPlayInvocations;
        }
        m_lastDoPlayTimerStamp = now;
    });
}

void CTPlayerTimerGlue::_doNetwork() {
    if (!m_doNetworkTimer || m_didKillTimers) return;
    CTPlayer& player = *m_player;
    coreplayer::enterPlayer(player, [&] { player.serviceSocketOperations(); });
}

}  // namespace ios

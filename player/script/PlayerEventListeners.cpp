/*
 * Keeps a list of listeners that may change while it is being walked. Both kinds of dispatch go
 * through forEachListener, whose depth count tells remove whether it may erase a slot or has to
 * empty it.
 */
#include "player/script/PlayerEventListeners.h"

#include <algorithm>

namespace coreplayer {

void PlayerEventListeners::add(PlayerEventListener* listener) {
    if (!listener || contains(listener)) return;
    m_listeners.push_back(listener);
}

void PlayerEventListeners::remove(PlayerEventListener* listener) {
    auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    // A null argument can match a slot emptied during a dispatch; the second test keeps that from
    // counting as a find.
    if (found == m_listeners.end() || isVacant(listener)) return;
    // Erasing during a walk would shift the later listeners. If A of A, B, C removed itself at
    // index 0, B would move to 0 and the walk would go on to C.
    if (m_dispatchDepth > 0)
        *found = nullptr;
    else
        m_listeners.erase(found);
}

bool PlayerEventListeners::contains(const PlayerEventListener* listener) const {
    return !isVacant(listener) &&
           std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}

void PlayerEventListeners::closeGaps() {
    std::erase_if(m_listeners, isVacant);
}

// Walks by index up to the length at the start, since a listener may add or remove
// listeners and so move the vector's storage; a listener's error leaves the depth right.
template <typename Call>
void PlayerEventListeners::forEachListener(Call call) {
    struct DispatchScope {
        PlayerEventListeners& listeners;
        explicit DispatchScope(PlayerEventListeners& owner) : listeners(owner) {
            ++listeners.m_dispatchDepth;
        }
        ~DispatchScope() {
            // A listener may start another dispatch, so this is a count and not a flag: the inner
            // walk's end must not move slots under the outer one.
            if (--listeners.m_dispatchDepth == 0) listeners.closeGaps();
        }
    } scope(*this);
    // The list cannot become shorter than this during the walk, because removals only empty slots
    // while the depth is above zero.
    const size_t listed = m_listeners.size();
    for (size_t i = 0; i < listed; ++i)
        if (PlayerEventListener* listener = m_listeners[i]) call(*listener);
}

void PlayerEventListeners::dispatch(CorePlayer& player, int32_t code) {
    if (!isListenedPlayerEvent(code)) return;
    forEachListener([&](PlayerEventListener& listener) { listener.onPlayerEvent(player, code); });
}

void PlayerEventListeners::callFrameListeners(CorePlayer& player) {
    forEachListener([&](PlayerEventListener& listener) { listener.onFrame(player); });
}

}  // namespace coreplayer

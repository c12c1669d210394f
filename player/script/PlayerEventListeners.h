#pragma once
// The player's native listeners of player events, which the platform sends through
// `CorePlayer::handlePlayerEvent`: the application will resign active (7) or did become
// active (8), and the other codes of `isListenedPlayerEvent`. What a listener does with
// a code is its owner's business. The same listeners hear every tick's frame work
// (`CorePlayer::callFrameListeners`), whether a frame is due or not.
//
// A dispatch (of an event or of the frame work) calls the listeners in the order they were added. One added
// during a dispatch hears the next dispatch, not this one; one removed during a dispatch is not called again,
// not even later in the same dispatch (its owner may free it right after the removal), and the next listeners
// still are. Removed listeners leave their slot empty (`isVacant`) until the outermost dispatch ends, which
// closes the gaps.

#include <cstdint>
#include <vector>

namespace coreplayer {

class CorePlayer;

enum class PlayerEventCode : int32_t { WillResignActive = 7, DidBecomeActive = 8 };

// The codes that reach the listeners: 5 to 8 and 10 to 13.
constexpr bool isListenedPlayerEvent(int32_t code) {
    return (code >= 5 && code <= 8) || (code >= 10 && code <= 13);
}

class PlayerEventListener {
public:
    virtual ~PlayerEventListener() = default;
    virtual void onPlayerEvent(CorePlayer& player, int32_t code) = 0;
    virtual void onFrame(CorePlayer& /*player*/) {}
};

class PlayerEventListeners {
public:
    // A listener is listed at most once; adding it again changes nothing.
    void add(PlayerEventListener* listener);
    void remove(PlayerEventListener* listener);
    bool contains(const PlayerEventListener* listener) const;
    // Calls every listener with `code` when the code is a listened one; nothing otherwise.
    void dispatch(CorePlayer& player, int32_t code);
    // Calls every listener's `onFrame`.
    void callFrameListeners(CorePlayer& player);

private:
    template <typename Call>
    void forEachListener(Call call);
    static bool isVacant(const PlayerEventListener* slot) { return slot == nullptr; }
    void closeGaps();

    std::vector<PlayerEventListener*> m_listeners;
    int32_t m_dispatchDepth = 0;
};

}  // namespace coreplayer

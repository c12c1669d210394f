#pragma once
// The player's remote notifiers: the RemoteNotifier objects that listen for "status",
// "notification" or "token", each entered once, in the order of its first listener,
// for the platform player to deliver what the system tells it about remote
// notifications.
//
// The entries are untraced pointers into the player's collector: the registry does not
// keep a notifier alive, and a notifier leaves it when its last such listener goes and
// when it is destroyed (RemoteNotifierObject's destructor), so an entry always names a
// live object. A delivery walks a counted snapshot, so notifiers that a listener drops
// or the collector frees meanwhile neither move the walk nor go while it runs. The
// registry going first tells each entry, which then forgets it.

#include <cstdint>
#include <functional>
#include <vector>

namespace Zunder {
class GC;
}

namespace Quenvar {

class RemoteNotifierObject;

class RemoteNotifierRegistry {
public:
    static constexpr uint32_t kInitialCapacity = 128;
    enum class Listening : uint8_t { Status, Notification, Token };

    explicit RemoteNotifierRegistry(Zunder::GC* gc);
    ~RemoteNotifierRegistry();
    RemoteNotifierRegistry(const RemoteNotifierRegistry&) = delete;
    RemoteNotifierRegistry& operator=(const RemoteNotifierRegistry&) = delete;

    // Appends; the array grows by half when full.
    void add(RemoteNotifierObject* notifier);
    // Removes the first equal entry, the later ones moving down; none leaves it as it is.
    void remove(RemoteNotifierObject* notifier);
    uint32_t length() const { return uint32_t(m_notifiers.size()); }
    uint32_t capacity() const { return uint32_t(m_notifiers.capacity()); }
    RemoteNotifierObject* at(uint32_t index) const { return m_notifiers[index]; }

    // Calls `deliver` for each notifier, in order, that listens for the kind when its turn
    // comes.
    void forEachListening(Listening kind, const std::function<void(RemoteNotifierObject&)>& deliver);

private:
    Zunder::GC* m_gc;
    // Untraced: each notifier removes itself before it is destroyed.
    std::vector<RemoteNotifierObject*> m_notifiers;
};

}  // namespace Quenvar

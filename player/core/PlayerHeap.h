#pragma once
// The collector a player's display objects live in. A player made with a collector
// uses that one (the legacy runtime's, or an embedder's) and leaves it to its maker. A
// player made alone makes its own: the process page heap when none exists yet (it then
// stays for the process), an entry frame when the thread has none, and a collector
// entered on the making thread for the player's lifetime, deleted last, after every
// display object of the player has been destroyed. A player may also adopt the
// collector its maker made for it (`CoreGlobals::createPlayer`): that one is entered
// only inside the player's entries and is deleted with the player, or by the pending
// shutdown once it has left it (`takeAdoptedCollector`).

#include <memory>

namespace Zunder {
class GC;
class GCEnterScope;
class HeapEntryFrame;
}  // namespace Zunder

namespace coreplayer {

class PlayerHeap {
public:
    explicit PlayerHeap(Zunder::GC* given, bool adopt = false);
    ~PlayerHeap();
    PlayerHeap(const PlayerHeap&) = delete;
    PlayerHeap& operator=(const PlayerHeap&) = delete;

    Zunder::GC* gc() const { return m_gc; }
    bool ownsCollector() const { return m_owned != nullptr || m_adopted != nullptr; }
    // Hands the adopted collector to the caller, who deletes it once no scope of this
    // thread is inside it; null when none was adopted. `gc` stays valid until then.
    std::unique_ptr<Zunder::GC> takeAdoptedCollector();

private:
    std::unique_ptr<Zunder::HeapEntryFrame> m_frame;
    Zunder::GC* m_owned = nullptr;
    std::unique_ptr<Zunder::GCEnterScope> m_scope;
    std::unique_ptr<Zunder::GC> m_adopted;
    Zunder::GC* m_gc = nullptr;
};

}  // namespace coreplayer

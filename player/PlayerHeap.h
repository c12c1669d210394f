#pragma once
// The collector a player's display objects live in. A player made with a collector
// uses that one (the legacy runtime's, or an embedder's) and leaves it to its maker. A
// player made alone makes its own: the process page heap when none exists yet (it then
// stays for the process), an entry frame when the thread has none, and a collector
// entered on the making thread for the player's lifetime, deleted last, after every
// display object of the player has been destroyed.

#include <memory>

namespace Zunder {
class GC;
class GCEnterScope;
class HeapEntryFrame;
}  // namespace Zunder

namespace coreplayer {

class PlayerHeap {
public:
    explicit PlayerHeap(Zunder::GC* given);
    ~PlayerHeap();
    PlayerHeap(const PlayerHeap&) = delete;
    PlayerHeap& operator=(const PlayerHeap&) = delete;

    Zunder::GC* gc() const { return m_gc; }
    bool ownsCollector() const { return m_owned != nullptr; }

private:
    std::unique_ptr<Zunder::HeapEntryFrame> m_frame;
    Zunder::GC* m_owned = nullptr;
    std::unique_ptr<Zunder::GCEnterScope> m_scope;
    Zunder::GC* m_gc = nullptr;
};

}  // namespace coreplayer

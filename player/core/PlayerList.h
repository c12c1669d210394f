#pragma once
// The process-wide list of live players. Players sit in a slot array; the slot of a
// removed player is cleared, and the list is `sparse` while a hole lies below the last
// live slot. A list is compacted (holes closed, order kept, the iteration start kept on
// the same player) only when no iteration runs over it, so an iteration never sees an
// entry move: additions and removals during one fill or clear slots in place.
//
// Iteration starts at the start slot, runs to the end of the occupied range, wraps to
// slot 0 and ends before the start slot, skipping empty slots. The list's own lock
// guards every operation; an iteration holds the lock only per step.

#include <cstdint>
#include <vector>

#include "base/threads/TMutex.h"

namespace coreplayer {

class CorePlayer;

class PlayerList {
public:
    static constexpr uint32_t kGrowthSlots = 4;

    class Iterator {
    public:
        explicit Iterator(PlayerList& list);
        ~Iterator();
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;
        // The next live player, or null at the end.
        CorePlayer* next();

    private:
        PlayerList& m_list;
        uint32_t m_begin;
        uint32_t m_slot;
        bool m_wrapped = false;
        bool m_done = false;
    };

    // False only when the slot array cannot grow; the player is then not listed.
    bool add(CorePlayer* player);
    void remove(CorePlayer* player);
    bool contains(CorePlayer* player);

    uint32_t count();
    bool isSparse();
    // The player in a slot, or null; for tests of the slot rules.
    CorePlayer* playerInSlot(uint32_t slot);

private:
    bool isIterated() const { return m_iterationDepth > 0; }
    void compact();
    uint32_t occupiedEnd() const;
    uint32_t nextOccupiedAfter(uint32_t slot) const;

    Zunder::TMutex m_lock;
    std::vector<CorePlayer*> m_slots;
    uint32_t m_count = 0;
    uint32_t m_iterationDepth = 0;
    bool m_sparse = false;
    uint32_t m_start = 0;  // where iterations begin
};

}  // namespace coreplayer

#pragma once
// The states of the touches that are down, by touch id. The ids sit in ascending order
// in `keys`, and the state of `keys[i]` is `states[i]`: the two lists always have the
// same length, so a position found in the keys is the position of the state. A lookup
// finds its position by bisection (`positionOf`); an id is in the map at most once, and
// storing an id again replaces its state in place.
//
// The map is a collected object of the player's collector, exactly traced; the states
// are held by its list, the ids by a data list whose length is kept twice (plain and
// under the process cookie) so a corrupted length stops the process at its next use.
// The capacity given at construction is room reserved up front, not a limit.

#include <cstdint>

#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"
#include "player/input/TouchPointState.h"

namespace coreplayer {

class TouchPointMap final : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kPlayerCapacity = 64;

    static TouchPointMap* create(Zunder::GC* gc, uint32_t capacity) {
        return new (gc) TouchPointMap(gc, capacity);
    }
    TouchPointMap(const TouchPointMap&) = delete;
    TouchPointMap& operator=(const TouchPointMap&) = delete;

    // Where `id` is, or where it would be inserted to keep the ids in order.
    struct Position {
        uint32_t index;
        bool found;
    };
    Position positionOf(int32_t id) const;

    // Null when no state is stored under `id`.
    TouchPointState* find(int32_t id) const;
    // Stores `state` under `id`, replacing the state the id had.
    void put(int32_t id, TouchPointState* state);
    // False when `id` had no state.
    bool remove(int32_t id);
    void clear();
    uint32_t count() const { return keys.length(); }
    int32_t idAt(uint32_t index) const { return keys.get(index); }
    TouchPointState* stateAt(uint32_t index) const { return states.get(index); }

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names both lists.

private:
    TouchPointMap(Zunder::GC* gc, uint32_t capacity) : keys(gc, capacity), states(gc, capacity) {}

    Zunder::CollectedOwnerList<Zunder::DataList<int32_t>> keys;
    Zunder::CollectedOwnerList<Zunder::GCList<TouchPointState>> states;
};

}  // namespace coreplayer

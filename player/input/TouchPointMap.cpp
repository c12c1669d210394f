/*
 * Keeps touch states by id in two parallel lists, `keys` ascending and `states` at the same
 * indexes, so each change must be made to both.
 */
#include "player/input/TouchPointMap.h"

#include "base/memory/GC.h"
#include "display/node/SObject.h"

namespace coreplayer {

bool TouchPointState::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(overObject);
    gc->traceObjectPointer(beginObject);
    gc->traceObjectPointer(dragObject);
    return false;
}

// Binary search that, on a miss, gives the index where the id belongs. With keys 2, 5, 9 and id 6,
// low goes to 2, then high to 2, giving {2, false}; put inserts there and the order holds.
TouchPointMap::Position TouchPointMap::positionOf(int32_t id) const {
    uint32_t low = 0, high = keys.length();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        const int32_t key = keys.get(middle);
        if (key == id) return {middle, true};
        if (key < id)
            low = middle + 1;
        else
            high = middle;
    }
    return {low, false};
}

TouchPointState* TouchPointMap::find(int32_t id) const {
    const Position at = positionOf(id);
    return at.found ? states.get(at.index) : nullptr;
}

void TouchPointMap::put(int32_t id, TouchPointState* state) {
    const Position at = positionOf(id);
    if (at.found) {
        // A repeated id replaces its state, so no key occurs twice.
        states.set(at.index, state);
        return;
    }
    keys.insert(at.index, id);
    states.insert(at.index, state);
}

bool TouchPointMap::remove(int32_t id) {
    const Position at = positionOf(id);
    if (!at.found) return false;
    keys.removeAt(at.index);
    states.removeAt(at.index);
    return true;
}

void TouchPointMap::clear() {
    keys.setLength(0);
    states.clear();
}

bool TouchPointMap::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    keys.gcTrace(gc);
    states.gcTrace(gc);
    return false;
}

}  // namespace coreplayer

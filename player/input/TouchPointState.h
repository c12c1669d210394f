#pragma once
// The state of one pointer that is down (a touch) or hovering (the proximity pointer):
// the objects it is over and began on, held weakly so that input bookkeeping keeps no
// display object alive, its latest sample, and the drag it runs. A new state is
// zero-filled; `dragBounds` is empty when the drag is unconstrained, and the drag's
// `dragReference` is the stage point (twips) its object follows, as the mouse drag's.

#include <cstdint>

#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace coreplayer {

struct SObject;

// One touch or pen sample as the platform passes it in: the position in the view's
// pixel space, the contact and the phase bits of `stage`. Several phase bits may be set
// in one record; they are handled in the order of `Phase`'s declaration, each once.
struct TouchEventData {
    enum Phase : uint8_t {
        kBegin = 0x02,
        kProximityBegin = 0x10,
        kProximityMove = 0x08,
        kProximityEnd = 0x20,
        kMove = 0x01,
        kEnd = 0x04,
    };
    static constexpr uint8_t kAllPhases = 0x3F;

    uint64_t timestamp = 0;
    int32_t id = 0;
    bool primaryPoint = false;
    const float* samples = nullptr;
    uint32_t samplesLength = 0;
    float x = 0;
    float y = 0;
    float contactX = 0;
    float contactY = 0;
    float pressure = 0;
    uint8_t stage = 0;
    uint8_t buttonsDown = 0;
    uint8_t auxFlags = 0;
};

class TouchPointState final : public Zunder::GCTraceableObject {
public:
    static TouchPointState* create(Zunder::GC* gc) { return new (gc) TouchPointState; }
    TouchPointState(const TouchPointState&) = delete;
    TouchPointState& operator=(const TouchPointState&) = delete;

    Zunder::WeakMember<SObject> overObject;
    Zunder::WeakMember<SObject> beginObject;
    TouchEventData data;
    Zunder::GCMember<SObject> dragObject;
    bool dragging = false;
    Zunder::SPOINT dragReference;
    Zunder::SRECT dragBounds = emptyRect();

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names overObject, beginObject and dragObject.

private:
    TouchPointState() = default;
    static Zunder::SRECT emptyRect() {
        Zunder::SRECT rect;
        rect.setEmpty();
        return rect;
    }
};

}  // namespace coreplayer

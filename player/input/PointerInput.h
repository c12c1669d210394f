#pragma once
// The player's pointer input state, which the mouse, touch and gesture dispatch of
// PointerDispatch.cpp keeps between inputs: the objects the mouse is over and was
// pressed and clicked on, the time of the last primary click, the chain the hovered
// object had when it left the display list, one state per touch that is down, the
// object of the running gesture and the hovering pen.
//
// Input state never keeps a display object alive: every reference to one here is weak
// (`WeakMember`, `WeakRefList`), and a collected object reads as null, which skips its
// events. A touch's state lives from its begin to its end; a begin of an id replaces any
// state the id still has, so a touch whose end never came leaves nothing behind once its
// id is used again. `hoverObjectTime` 0 means that no click is remembered.
//
// A collected object of the player's collector, made at the first input and named by the
// player's roots; `clearAll` drops every reference it holds.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"
#include "player/input/TouchPointMap.h"
#include "player/input/TouchPointState.h"

namespace Quenvar {
class String;
}

namespace coreplayer {

struct SObject;

// One gesture sample as the platform passes it in; `init` gives the neutral sample the
// stage view fills in, leaving `phase` and `velocity` as they are.
struct GestureEventData {
    enum Phase : uint16_t { kBegin = 0x02, kUpdate = 0x01, kEnd = 0x04, kAll = 0x08 };

    Quenvar::String* type = nullptr;  // interned event type, "gestureZoom" ...
    uint16_t phase = 0;
    int32_t x = 0;  // view pixels
    int32_t y = 0;
    uint8_t isTransform = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float offsetX = 0;
    float offsetY = 0;
    float rotation = 0;
    double velocity = 0;
    // The sample continues a gesture already begun.
    uint8_t continuing = 0;

    void init() {
        type = nullptr;
        x = y = 0;
        isTransform = 0;
        scaleX = scaleY = 1.0f;
        offsetX = offsetY = rotation = 0;
        continuing = 0;
    }
};

class PointerInput final : public Zunder::GCTraceableObject {
public:
    using ObjectChain = Zunder::CollectedOwnerList<Zunder::WeakRefList<SObject>>;

    static PointerInput* create(Zunder::GC* gc) { return new (gc) PointerInput(gc); }
    PointerInput(const PointerInput&) = delete;
    PointerInput& operator=(const PointerInput&) = delete;

    // Clicks 0 to kDoubleClickMs apart make a double click; from kClickMemoryMs on the
    // last click is forgotten.
    static constexpr int32_t kDoubleClickMs = 499;
    static constexpr int32_t kClickMemoryMs = 501;

    Zunder::WeakMember<SObject> mouseOverTarget;
    Zunder::WeakMember<SObject> mouseDownTarget;
    Zunder::WeakMember<SObject> hoverObjectRef;
    Zunder::WeakMember<SObject> middleDownTarget;
    Zunder::WeakMember<SObject> lastMiddleClickTarget;
    Zunder::WeakMember<SObject> rightDownTarget;
    Zunder::WeakMember<SObject> lastRightClickTarget;
    int32_t hoverObjectTime = 0;
    // The hovered object and its ancestors, nearest first, saved when it left the list.
    ObjectChain savedOverChain;
    Zunder::GCMember<TouchPointMap> touchPoints;
    Zunder::WeakMember<SObject> gestureTarget;
    Zunder::GCMember<TouchPointState> proximityPoint;

    bool remembersClick() const { return hoverObjectTime != 0; }
    void forgetClick() {
        hoverObjectTime = 0;
        hoverObjectRef = nullptr;
    }
    // Every reference dropped, every touch forgotten.
    void clear();
    // When the hovered object is `leaving` or inside it, its chain (the objects with
    // script objects from it up to `stageRoot`) is saved in `savedOverChain`.
    void saveOverChainLeaving(SObject* leaving, SObject* stageRoot);
    // Appends `node` and its ancestors up to `stageRoot` that have script objects,
    // nearest first: the chain the roll events of a pointer walk.
    static void collectChain(SObject* node, const SObject* stageRoot, Zunder::WeakRefList<SObject>& out);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names the seven mouse references, savedOverChain, touchPoints,
    // gestureTarget and proximityPoint.

private:
    explicit PointerInput(Zunder::GC* gc)
        : savedOverChain(gc), touchPoints(TouchPointMap::create(gc, TouchPointMap::kPlayerCapacity)) {}
};

}  // namespace coreplayer

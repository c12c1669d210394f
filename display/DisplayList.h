#pragma once
// The stage's tree of display objects as the timelines change it: objects placed,
// moved and removed at depths under a parent, and the rebuild pass of a backward
// jump, which keeps the objects that the replayed frames place again at the same
// depth with the same character and removes the others.

#include <cstdint>

#include "display/SObject.h"

namespace coreplayer {

class ScriptPlayer;

class DisplayList {
public:
    SObject root;
    uint32_t backgroundColor = 0xFFFFFFFF;
    // The movie whose tags run while a timeline seeks; null outside a seek.
    ScriptPlayer* runningMovie = nullptr;
    // True once a text field without embedded outlines was defined.
    bool hasDeviceText = false;

    void setBackgroundColor(uint32_t color) { backgroundColor = color; }

    SObject* placeObject(SObject* parent, const PlaceInfo& info);
    // Changes the object at the depth; with a character, replaces it. No object at the
    // depth: nothing happens.
    SObject* moveObject(SObject* parent, const PlaceInfo& info);
    void removeObjectAtDepth(SObject* parent, int32_t depth);

    void beginRebuild(SObject* parent);
    void endRebuild(SObject* parent);

private:
    static void applyPlacement(SObject& object, const PlaceInfo& info);
    int m_rebuildLevel = 0;
};

}  // namespace coreplayer

#pragma once
// What a touch search keeps while it walks the tree: the centre and half-sizes of the
// touched region in device AA units, the region clipped to the stage, and the nearest
// object found so far with its nearest point and distance (which starts at the radius,
// so only points nearer than the radius count). A probe does the same for one object.
// A pointer-target search also keeps `candidateOwner`, the object that receives the
// pointer for the candidate, null while no object above the candidate takes it.

#include <algorithm>
#include <cstdint>

#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"

namespace coreplayer {

struct SObject;

struct ProximityProbe {
    Zunder::SPOINT point{0, 0};
    int32_t radius = 0;
    Zunder::SPOINT bestPoint{0, 0};
    int32_t bestDistance = 0;

    ProximityProbe(Zunder::SPOINT centre, int32_t searchRadius)
        : point(centre), radius(searchRadius), bestDistance(searchRadius) {}
    void consider(Zunder::SPOINT candidate);
    bool foundSomething() const { return bestDistance < radius; }
};

struct SearchRegion {
    Zunder::SPOINT point{0, 0};
    int32_t halfWidth = 0;
    int32_t halfHeight = 0;
    Zunder::SRECT clip;
    int32_t radius = 0;
    SObject* candidateOwner = nullptr;
    SObject* candidate = nullptr;
    Zunder::SPOINT candidatePoint{0, 0};
    int32_t bestDistance = 0;

    void init(Zunder::SPOINT centre, int32_t halfW, int32_t halfH, const Zunder::SRECT& region) {
        point = centre;
        halfWidth = halfW;
        halfHeight = halfH;
        clip = region;
        radius = std::max(halfW, halfH);
        candidateOwner = candidate = nullptr;
        bestDistance = radius;
    }
    void reset() {
        radius = bestDistance = 0;
        candidateOwner = candidate = nullptr;
    }
    void mergeProbe(SObject* object, const ProximityProbe& probe);
    // A region searched from the same point, sizes and clip, with nothing found yet.
    SearchRegion freshCopy() const {
        SearchRegion copy;
        copy.init(point, halfWidth, halfHeight, clip);
        return copy;
    }
};

// What a pointer-target search saw of the children of `owner`, which it may test next as
// a whole subtree (SObject::findMouseTargetIn): the children whose own content it tested,
// in drawing order, each with the answer and its probe's nearest point and distance.
// `complete` holds while every child the search entered was a leaf that the subtree test
// tests in just the same way, from the same context, and no more than kMaxTests of them;
// only then does the subtree test take these answers rather than test the children again.
struct ChildContentRecord {
    static constexpr int32_t kMaxTests = 16;
    struct Test {
        SObject* child;
        int32_t bestX;
        int32_t bestY;
        int32_t bestDistance;
        bool hit;
    };
    explicit ChildContentRecord(const SObject* owner) : owner(owner) {}
    void add(SObject* child, bool hit, const ProximityProbe& probe) {
        if (count == kMaxTests) {
            complete = false;
            return;
        }
        tests[count++] = {child, probe.bestPoint.x, probe.bestPoint.y, probe.bestDistance, hit};
    }

    const SObject* owner;
    bool complete = true;
    int32_t count = 0;
    Test tests[kMaxTests];
};

// One pointer-target search (SObject::findMouseTargetIn): the object that receives the
// pointer, and the topmost object drawn under the point, which an exact hit test finds.
// `bySubtreeBounds`: the subtree bounds are current for the context searched from.
// `childRecord`: where the children of the object being searched are recorded, or null.
struct MouseTargetSearch {
    SObject* target = nullptr;
    SObject* drawn = nullptr;
    const SObject* stageRoot = nullptr;
    bool bySubtreeBounds = false;
    ChildContentRecord* childRecord = nullptr;
};

}  // namespace coreplayer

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

// One pointer-target search (SObject::findMouseTargetIn): the object that receives the
// pointer, and the topmost object drawn under the point, which an exact hit test finds.
// `bySubtreeBounds`: the subtree bounds are current for the context searched from.
struct MouseTargetSearch {
    SObject* target = nullptr;
    SObject* drawn = nullptr;
    const SObject* stageRoot = nullptr;
    bool bySubtreeBounds = false;
};

}  // namespace coreplayer

#pragma once
// What a touch search keeps while it walks the tree: the centre and half-sizes of the
// touched region in device AA units, the region clipped to the stage, and the nearest
// object found so far with its nearest point and distance (which starts at the radius,
// so only points nearer than the radius count). A probe does the same for one object.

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
};

}  // namespace coreplayer

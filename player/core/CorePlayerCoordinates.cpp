#include "base/geom/CoordinateUnits.h"
#include "base/geom/FloatMatrix.h"
#include "base/geom/SPOINT.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

// The transforms of the object's ancestors below the stage root, composed so that the
// result maps the parent's space onto the stage root's; with `stage` the stage
// transform follows.
Zunder::MATRIX CorePlayer::ancestorMatrix(SObject* object, bool stage) {
    Zunder::MATRIX m;
    m.setIdentity(this);
    return withAncestorMatrices(m, object, stage);
}

// The ancestors' matrices are concatenated one by one onto `m`, innermost first, so
// each step rounds as that chain does.
Zunder::MATRIX CorePlayer::withAncestorMatrices(Zunder::MATRIX m, SObject* object, bool stage) {
    SObject* stageRoot = displayList.getRoot();
    for (SObject* at = object->parent; at && at != stageRoot; at = at->parent) {
        Zunder::MATRIX inner = m;
        Zunder::MATRIX::concat(inner, at->matrix, m);
    }
    if (stage) {
        Zunder::MATRIX inner = m;
        Zunder::MATRIX::concat(inner, displayList.stageMatrix, m);
    }
    return m;
}

// No ancestor has a 3D treatment in this build, so every chain is flat.
void CorePlayer::getGlobalBounds(SObject* object, Zunder::SRECT& out, uint32_t flags) {
    out.setEmpty();
    if (!object) return;
    const bool inTwips = flags & 1;
    Zunder::MATRIX m = ancestorMatrix(object, !inTwips);
    object->getBoundsInParentSpace(&m, out, false, false);
    if (inTwips || out.isEmpty()) return;
    out.xmin /= kTwipsPerPixel;
    out.xmax /= kTwipsPerPixel;
    out.ymin /= kTwipsPerPixel;
    out.ymax /= kTwipsPerPixel;
}

void CorePlayer::localToGlobal(SObject* object, Zunder::SPOINT& point, uint32_t flags) {
    if (!object) return;
    Zunder::MATRIX own = object->matrix;
    Zunder::MATRIX parents = ancestorMatrix(object, flags & 1);
    Zunder::MATRIX m;
    Zunder::MATRIX::concat(own, parents, m);
    Zunder::SPOINT local = point;
    m.transformPoint(local, point);
}

void CorePlayer::localToGlobalPoint(SObject* object, Zunder::FloatPoint& point, uint32_t flags) {
    if (!object) return;
    Zunder::MATRIX own = object->matrix;
    Zunder::MATRIX parents = ancestorMatrix(object, flags & 1);
    Zunder::MATRIX m;
    Zunder::MATRIX::concatFloat(own, parents, m, false);
    Zunder::FloatPoint local = point;
    m.transformFloatPoint(local, point);
}

}  // namespace coreplayer

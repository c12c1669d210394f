// The chain of 3D surfaces. Below an object with a 3D transform, the objects drawn
// projected are the 3D ones and the links between them: a 2D object holding a 3D
// descendant, and every child of an object one of whose children is 3D. A link keeps
// its 2D matrix as its plane in the subtree; nothing else of it changes, and scripts do
// not see it as 3D. The links are settled from the outermost 3D object down, whenever
// a 3D transform is made or dropped and at every render calculation that enters the
// subtree, so objects placed, added or removed since are linked or unlinked before they
// are drawn.

#include "display/draw/CachedSurface.h"
#include "display/node/SObject.h"
#include "display/node/SObjectTransform3D.h"

namespace coreplayer {

namespace {

// Makes `object` a link of the chain or ends its link.
void setChainLink(SObject& object, bool link) {
    CachedSurface* surface = object.aux().cachedSurface;
    const bool linked = surface && surface->chained3D;
    if (link == linked) return;
    if (link) {
        object.ensure3DSurface();
        return;
    }
    surface->chained3D = false;
    surface->surface3D.reset();
    surface->contentChanged = 1;
    object.setDirty(SObject::kDirty | SObject::kSurfaceStateChanged);
}

// Settles the links below `object`, inside a 3D subtree when `inside3D`; answers
// whether the object or anything below it has a 3D transform.
bool settleChainBelow(SObject& object, bool inside3D) {
    const bool childrenInside = inside3D || object.transform3D;
    bool childHolds3D = false;
    for (SObject* child = object.firstChild; child; child = child->nextSibling)
        childHolds3D = settleChainBelow(*child, childrenInside) || childHolds3D;
    // A child holding 3D is drawn projected, so every sibling is too: each keeps its
    // place in the drawing order.
    for (SObject* child = object.firstChild; child; child = child->nextSibling)
        if (!child->transform3D) setChainLink(*child, childrenInside && childHolds3D);
    return object.transform3D || childHolds3D;
}

}  // namespace

bool SObject::has3DSurface() const {
    if (transform3D) return true;
    const CachedSurface* surface = aux().cachedSurface;
    return surface && surface->chained3D;
}

SObject* SObject::findNearest3DAncestor() const {
    for (SObject* at = parent; at; at = at->parent)
        if (at->has3DSurface()) return at;
    return nullptr;
}

// The links hang off the outermost 3D object above the change; without one, a link the
// object still is ends and the subtree's links are settled from the object itself.
void SObject::prepare3DChain(SObject* ancestor) {
    SObject* outermost = transform3D ? this : nullptr;
    for (SObject* at = ancestor ? ancestor : parent.get(); at; at = at->parent)
        if (at->transform3D) outermost = at;
    if (!outermost) {
        setChainLink(*this, false);
        settleChainBelow(*this, false);
        return;
    }
    settleChainBelow(*outermost, false);
}

// At the outermost 3D object the whole subtree is settled; a link left outside every
// 3D subtree (its subtree was moved out) ends.
void SObject::settle3DChain() {
    const bool link = !transform3D && has3DSurface();
    if (!transform3D && !link) return;
    for (SObject* at = parent; at; at = at->parent)
        if (at->transform3D) return;
    prepare3DChain(nullptr);
}

void SObject::ensure3DSurface() {
    if (has3DSurface()) return;
    CachedSurface* surface = ensureCachedSurface();
    if (!surface || !surface->ensureSurface3D()) return;
    surface->chained3D = true;
    surface->contentChanged = 1;
    setDirty(kDirty | kSurfaceStateChanged);
}

Zunder::MATRIX3D SObject::matrix3DOrPlacement() const {
    if (transform3D) return transform3D->matrix;
    Zunder::MATRIX3D placement;
    placement.setFromMATRIX(matrix);
    return placement;
}

}  // namespace coreplayer

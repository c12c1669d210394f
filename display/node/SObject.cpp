#include "display/node/SObject.h"

#include "api/display/DisplayObject.h"
#include "api/geom/Matrix3DObject.h"
#include "display/draw/BitmapDisplay.h"
#include "display/draw/CachedSurface.h"
#include "display/draw/ProjectionParams.h"
#include "display/draw/Surface3D.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObjectChildList.h"
#include "display/node/SObjectTransform3D.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "render/gpu/draw/DeviceTextCache.h"

namespace coreplayer {

SObject::SObject(CorePlayer* owner) : player(owner) {
    ++owner->liveDisplayObjects;
    deviceBounds.setEmpty();
    subtreeBounds.setEmpty();
    auxData = owner->sharedAuxiliaryDefault();
}

SObject* SObject::create(CorePlayer* owner) {
    return new (owner->heap()) SObject(owner);
}

// The finalizer. A destroyed node has only plain memory left. One that was never
// destroyed died in this sweep with a script-held tree, whose other objects may be gone
// already: it frees its own memory and leaves them alone (SObject.h).
namespace {

// A node that lets go of a bitmap display character is no longer told of its pixels.
// Other nodes may keep a character their movie has freed, so only the flag is read.
void forgetShownBitmap(SObject& node) {
    if (node.flags & SObject::kShowsBitmapData) node.character->bitmapDisplay->forgetUser(&node);
}

}  // namespace

SObject::~SObject() {
    if (!destroyed) releaseOwnMemory();
    if (rasterTarget) rasterTarget->release();
    rasterTarget = nullptr;
    timeline = nullptr;
    childListCache = nullptr;
    parent = nextSibling = firstChild = nullptr;
}

// The player outlives every node it has not destroyed (its teardown destroys them all),
// so its counters and edge allocator are still there. The character belongs to its
// movie's dictionary or private list and is only let go; the mask partner names this
// node back, so it dies in the same sweep and is not told.
void SObject::releaseOwnMemory() {
    destroyed = 1;
    --player->liveDisplayObjects;
    freeEdges();
    delete gpuTextCache;
    delete drawnShape;
    drawnShape = nullptr;
    forgetShownBitmap(*this);
    character = nullptr;
    characterType = -1;
    name.clear();
    delete transform3D;
    transform3D = nullptr;
    delete ownProjection;
    ownProjection = nullptr;
    delete placedProjection;
    placedProjection = nullptr;
    if (hasOwnAuxiliaryData()) delete reinterpret_cast<SObjectAuxiliaryData*>(auxData);
    auxData = 0;
}

bool SObject::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(parent);
    gc->traceObjectPointer(nextSibling);
    gc->traceObjectPointer(firstChild);
    gc->traceObjectPointer(childListCache);
    gc->traceObjectPointer(timeline);
    gc->traceObjectPointer(scriptObject);
    gc->traceObjectPointer(weakScriptObject);
    gc->traceObjectPointer(placementMetadata);
    gc->traceObjectPointer(boundMatrix3D);
    if (hasOwnAuxiliaryData()) gc->traceObjectPointer(aux().maskPartner);
    return false;
}

void SObject::setCharacter(SCharacter* newCharacter) {
    if (newCharacter != character) forgetShownBitmap(*this);
    character = newCharacter;
    characterType = newCharacter ? int32_t(newCharacter->type) : -1;
}

void SObject::setTimeline(ScriptThread* thread) {
    timeline = thread;
    if (!thread) return;
    if (thread->isScript3Movie())
        flags |= kAs3Object;
    else
        flags &= ~uint32_t(kAs3Object);
}

RasterTarget* SObject::getRasterTarget() {
    if (!rasterTarget) {
        rasterTarget = new RasterTarget(nullptr, player);
        rasterTarget->retain();
    }
    return rasterTarget;
}

DisplayList* SObject::paintList() const {
    return rasterTarget && rasterTarget->owner ? rasterTarget->owner : &player->displayList;
}

void SObject::setRasterTarget(RasterTarget* target) {
    if (target == rasterTarget) return;
    if (target) target->retain();
    if (rasterTarget) rasterTarget->release();
    rasterTarget = target;
}

// Each object whose node moves to another display list is told.
void SObject::setRasterTargetOfTree(RasterTarget* target) {
    DisplayList* before = getDisplayList();
    setRasterTarget(target);
    DisplayList* after = getDisplayList();
    if (after && after != before)
        if (Quenvar::DisplayObject* object = getScriptObject()) object->displayListChanged(after);
    for (SObject* child = firstChild; child; child = child->nextSibling) child->setRasterTargetOfTree(target);
}

void SObject::linkScriptObject(Quenvar::DisplayObject* object) {
    if (hasWeakScriptLink()) {
        weakScriptObject = nullptr;
        flags &= ~uint32_t(kWeakScriptLink);
    }
    scriptObject = object;
}

void SObject::linkScriptObjectWeakly(Quenvar::DisplayObject* object) {
    scriptObject = nullptr;
    weakScriptObject = object;
    flags |= kWeakScriptLink;
}

Quenvar::DisplayObject* SObject::getScriptObject() const {
    return hasWeakScriptLink() ? weakScriptObject.get() : scriptObject.get();
}

void SObject::releaseScriptObjectsOfTree() {
    if (Quenvar::DisplayObject* object = getScriptObject())
        Quenvar::DisplayObject::setSObject(object, nullptr);
    linkScriptObject(nullptr);
    for (SObject* child = firstChild; child; child = child->nextSibling) child->releaseScriptObjectsOfTree();
}

SObjectTransform3D* SObject::ensureTransform3D() {
    if (!transform3D) {
        transform3D = new SObjectTransform3D;
        transform3D->matrix.setFromMATRIX(matrix);
        // From now on the object is drawn projected from its surface, through its own
        // 3D transform rather than as a link of a chain.
        flags |= kSurfaceStateChanged;
        if (CachedSurface* surface = aux().cachedSurface) surface->chained3D = false;
        prepare3DChain(findNearest3DAncestor());
    }
    return transform3D;
}

void SObject::end3D() {
    if (!transform3D) return;
    setBoundMatrix3D(nullptr);
    delete transform3D;
    transform3D = nullptr;
    if (CachedSurface* surface = aux().cachedSurface) {
        surface->surface3D.reset();
        surface->contentChanged = 1;
    }
    flags |= kSurfaceStateChanged;
    setDirty(kDirty);
    prepare3DChain(findNearest3DAncestor());
}

void SObject::setBoundMatrix3D(Quenvar::Matrix3DObject* matrix) {
    auto* bound = static_cast<Quenvar::Matrix3DObject*>(boundMatrix3D.get());
    if (bound == matrix) return;
    if (bound) bound->setDisplayObject(nullptr);
    boundMatrix3D = matrix;
    if (matrix) matrix->setDisplayObject(this);
}

DisplayList* SObject::getDisplayList() const {
    return rasterTarget ? rasterTarget->owner : nullptr;
}

// The scale of the target drawn into: the stage's, or a bitmap draw's while one runs.
int32_t SObject::getAntialiasScale() const {
    if (DisplayList* list = getDisplayList())
        return rasterTarget == list->stageSurface ? list->getAntialiasScale() : rasterTarget->antialiasScale;
    return rasterTarget ? rasterTarget->antialiasScale : 2;
}

int32_t SObject::getSwfVersion() const {
    if (!timeline) return kNoTimelineVersion;
    if (!timeline->movie) return 0;
    return timeline->movie->getSwfVersion();
}

bool SObject::isDescendantOf(const SObject* ancestor) const {
    for (const SObject* at = this; at; at = at->parent)
        if (at == ancestor) return true;
    return false;
}

bool SObject::isSpriteLike() const {
    return characterType == int32_t(CharacterType::Sprite) ||
           characterType == int32_t(CharacterType::LoadedContentHolder);
}

bool SObject::isInScriptHeldTree() const {
    const SObject* top = this;
    while (top->parent) top = top->parent;
    return top->flags & kHeldByScript;
}

SObject* SObject::childAtDepth(int32_t atDepth) const {
    for (SObject* child = firstChild; child; child = child->nextSibling)
        if (child->depth == atDepth) return child;
    return nullptr;
}

SObject* SObject::lastChild() const {
    SObject* last = firstChild;
    while (last && last->nextSibling) last = last->nextSibling;
    return last;
}

void SObject::setDirty(uint32_t bits) {
    if (rasterTarget) {
        rasterTarget->dirty = 1;
        if (DisplayList* list = rasterTarget->owner) list->requestCalc();
    }
    flags |= bits;
    markAncestorsChanged();
    flags |= bits;
    dropSubtreeBounds();
}

void SObject::dropSubtreeBoundsOfTree() {
    subtreeBoundsCurrent = false;
    for (SObject* child = firstChild; child; child = child->nextSibling) child->dropSubtreeBoundsOfTree();
}

// Stops at the first node that already knows of a changed descendant: everything above
// it knows too. The walk follows parents only: a mask passes nothing on.
void SObject::markAncestorsChanged() {
    for (SObject* node = this; node; node = node->parent) {
        if (node->flags & kChildChanged) return;
        if (node != this) node->flags |= kChildChanged;
    }
}

// Video children of an embedded stream marked unlisted are left out for movies after
// SWF 12.
void SObject::rebuildChildList() {
    if (!childListCache) childListCache = SObjectChildList::create(Zunder::GC::gcOf(this));
    Zunder::GCList<SObject>& children = childListCache->children;
    children.clear();
    const int32_t version = getSwfVersion();
    for (SObject* child = firstChild; child; child = child->nextSibling) {
        if (child->characterType == int32_t(CharacterType::VideoStream) && child->character &&
            (child->character->flags & 0x40) && version > 12)
            continue;
        children.add(child);
    }
    childCount = children.length();
    flags &= ~uint32_t(kChildListStale);
}

// The area an object was last drawn at must be redrawn once it goes or changes.
// A filtered drawing reaches past the device bounds by the filters' margins.
void SObject::invalidateDrawnArea() {
    if (flags & kDrawn) getRasterTarget()->addDirtyRect(deviceBounds, true);
    Zunder::SRECT drawnAt = deviceBounds;
    Zunder::SRECT::setUnion(drawnAt, drawnAt, subtreeBounds);
    invalidateEnclosingSurfaces(drawnAt);
    if (CachedSurface* surface = aux().cachedSurface; surface && !surface->visibleRect.isEmpty()) {
        if (RasterTarget* target = getRasterTarget()) target->addDirtyRect(surface->visibleRect, true);
        invalidateEnclosingSurfaces(surface->visibleRect);
        surface->visibleRect.setEmpty();
    }
}

// Sprite-like children whose unload handlers were queued stay (their removal waits for
// the handlers); once one child stays, every later sprite-like child stays too.
bool SObject::removeAllChildren() {
    bool stay = false;
    SObjectLink* link = &firstChild;
    while (SObject* child = *link) {
        bool childStays = child->removeAllChildren();
        child->invalidateDrawnArea();
        if (DisplayList* list = getDisplayList()) list->forgetObject(child);
        childStays |= stay;
        if (child->isSpriteLike() && child->timeline) {
            ScriptThread* thread = child->timeline;
            if (thread->flags & ScriptThread::kFrozen) {
                childStays = true;
            } else {
                const bool queued = thread->dispatchClipEvent(ScriptThread::kUnloadEvent);
                player->removeActionTarget(thread, queued);
                thread->flags |= ScriptThread::kFrozen;
                childStays = childStays || queued;
            }
        } else if (child->characterType != int32_t(CharacterType::EditText)) {
            childStays = false;
        }
        if (childStays) {
            stay = true;
            link = &child->nextSibling;
            continue;
        }
        *link = child->nextSibling;
        child->destroyChildren();
        child->destroy();
    }
    invalidateChildList();
    return stay;
}

void SObject::destroyChildren() {
    SObject* child = firstChild;
    firstChild = nullptr;
    while (child) {
        SObject* next = child->nextSibling;
        child->destroyChildren();
        child->invalidateDrawnArea();
        if (DisplayList* list = getDisplayList()) list->forgetObject(child);
        child->destroy();
        child = next;
    }
    invalidateChildList();
}

// Runs once. The root of a display list keeps its timeline and side state; any other
// object lets go of its mask partner, focus, timeline, character and side record, and
// ends detached.
void SObject::destroy() {
    if (destroyed) return;
    destroyed = 1;
    --player->liveDisplayObjects;
    player->displayObjectRemoved(this);
    if (player->dragObject == this) player->stopDrag();
    freeCache();
    if (SObject* partner = aux().maskPartner) {
        if (partner->aux().maskPartner == this) {
            partner->setMaskPartner(nullptr);
            partner->flags &= ~uint32_t(kIsMask);
            if (partner->getDisplayList()) partner->setDirty(kDirty);
        }
        setMaskPartner(nullptr);
    }
    DisplayList* list = getDisplayList();
    const bool isRoot = list && list->getRoot() == this;
    if (!isRoot) {
        if (list) {
            if (list->focusedObject == this) list->focusedObject = nullptr;
            if (list->focusRectOwner == this) {
                list->refreshFocusRect(this);
                list->focusRect.setEmpty();
                list->focusRectOwner = nullptr;
            }
        }
        if (timeline && !timeline->isMainTimeline() && timeline->rootObject == this) {
            timeline->setRootObject(nullptr);
            if (flags & kAs3Object)
                player->forgetScriptThread(timeline);
            else
                timeline->destroy();
        }
        timeline = nullptr;
    }
    setCharacter(nullptr);
    name.clear();
    placementMetadata = nullptr;
    setBoundMatrix3D(nullptr);
    delete drawnShape;
    drawnShape = nullptr;
    delete transform3D;
    transform3D = nullptr;
    delete ownProjection;
    ownProjection = nullptr;
    delete placedProjection;
    placedProjection = nullptr;
    setRasterTarget(nullptr);
    if (hasOwnAuxiliaryData()) {
        delete reinterpret_cast<SObjectAuxiliaryData*>(auxData);
        auxData = player ? player->sharedAuxiliaryDefault() : 0;
    }
    if (Quenvar::DisplayObject* object = getScriptObject())
        Quenvar::DisplayObject::setSObject(object, nullptr);
    linkScriptObject(nullptr);
    parent = nullptr;
    flags |= kDetached;
    nextSibling = nullptr;
}

}  // namespace coreplayer

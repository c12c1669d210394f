/*
 * Keeps the tree of display objects under one root, maps the movie onto the device, and reconciles
 * a timeline's children when its frames are replayed. updateStageMatrix computes the matrix in AA
 * units and, only when something changed, stores it and marks the stage for repainting; the
 * getters convert it back to device pixels. A rebuild is a pair of calls: beginRebuild takes an
 * object's children away and holds them in a slot while the timeline places new ones, and
 * endRebuild merges the two lists. Held children hang from the slot instead of their parent, so
 * tracing, clearing and destruction must visit the slots too.
 */
#include "display/list/DisplayList.h"

#include <algorithm>
#include <cmath>

#include "api/display/DisplayObject.h"
#include "base/geom/CoordinateUnits.h"
#include "base/geom/FixedArithmetic.h"
#include "display/draw/BitmapDrawing.h"
#include "display/draw/ProjectionParams.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/input/PointerInput.h"
#include "player/view/View.h"
#include "player/view/Window.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"

namespace coreplayer {

using Zunder::MATRIX;
using Zunder::SRECT;

// The listener lists and rebuild slots take their collector from gcOf(this), so the list has to be
// allocated on the collected heap, as `create` does.
DisplayList::DisplayList(CorePlayer* owner)
    : renderListeners(Zunder::GC::gcOf(this)),
      enterFrameListeners(Zunder::GC::gcOf(this)),
      exitFrameListeners(Zunder::GC::gcOf(this)),
      frameConstructedListeners(Zunder::GC::gcOf(this)),
      frameLabelListeners(Zunder::GC::gcOf(this)),
      player(owner),
      rebuildSlots{RebuildSlot(Zunder::GC::gcOf(this)), RebuildSlot(Zunder::GC::gcOf(this))} {
    focusRect.setEmpty();
    viewClip.setEmpty();
    stageSurface = new RasterTarget(this, player);
    stageSurface->retain();
    rootCharacter = std::make_unique<SCharacter>();
    rootCharacter->type = CharacterType::MainMovieClip;
    rootCharacter->id = CharacterId::MainMovieClip;
    root = SObject::create(player);
    root->matrix.setFixedIdentity();
    root->flags |= SObject::kVisible;
    // Object scales are percentages, so 100 is the identity and agrees with the identity matrix
    // set above.
    root->scaleX = root->scaleY = 100.0;
    root->setRasterTarget(stageSurface);
    root->setCharacter(rootCharacter.get());
}

DisplayList* DisplayList::create(CorePlayer* player) {
    return new (player->heap()) DisplayList(player);
}

// The finalizer. A list deleted by its owner destroys its tree first; in a sweep the
// tree's nodes are as dead as the list and finalize themselves.
DisplayList::~DisplayList() {
    if (!Zunder::GC::gcOf(this)->isSweeping()) destroyTree();
    root = nullptr;
    focusRectOwner = focusedObject = mouseCacheObject = mouseCacheTarget = nullptr;
    // The surface is reference counted and can outlive the list, so its way back to the list is
    // cut before the reference is given up.
    stageSurface->owner = nullptr;
    stageSurface->release();
}

// The root with every child, and every object still held back by a rebuild.
void DisplayList::destroyTree() {
    root->destroyChildren();
    root->destroy();
    for (RebuildSlot& slot : rebuildSlots)
        while (slot.heldChains.length() > 0) {
            // Both arrays grow and shrink together, one entry per open rebuild, so they are popped
            // as a pair.
            SObject* chain = slot.heldChains.removeLast();
            slot.stack.removeLast();
            while (SObject* object = chain) {
                // The sibling is read before the object is destroyed, as its links can't be relied
                // on afterwards.
                chain = object->nextSibling;
                object->destroyChildren();
                object->destroy();
            }
        }
}

// Everything is traced in one call, so the cursor goes unused. A new member that refers to a
// collected object has to be added here as well.
bool DisplayList::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(root);
    gc->traceObjectPointer(rootMovie);
    for (const RebuildSlot& slot : rebuildSlots) {
        slot.stack.gcTrace(gc);
        slot.heldChains.gcTrace(gc);
    }
    gc->traceObjectPointer(focusRectOwner);
    gc->traceObjectPointer(focusedObject);
    gc->traceObjectPointer(buttonFocus);
    gc->traceObjectPointer(tabFocusRef);
    gc->traceObjectPointer(focusedTextField);
    gc->traceObjectPointer(mouseCacheObject);
    gc->traceObjectPointer(mouseCacheTarget);
    for (const TrackedButton& record : trackedButtons) gc->traceObjectPointer(record.button);
    gc->traceObjectPointer(view);
    gc->traceObjectPointer(window);
    renderListeners.gcTrace(gc);
    enterFrameListeners.gcTrace(gc);
    exitFrameListeners.gcTrace(gc);
    frameConstructedListeners.gcTrace(gc);
    frameLabelListeners.gcTrace(gc);
    return false;
}

void DisplayList::invalidateAll() {
    stageSurface->invalidateAll();
}

void DisplayList::invalidateRect(const SRECT& rect) {
    stageSurface->addDirtyRect(rect, true);
}

// The background tag of a movie and the player both set the colour; a lower priority
// than the stored one leaves it alone, and -1 means no priority at all.
void DisplayList::setBackgroundColor(uint32_t color, int32_t priority) {
    // An equal priority is turned away too. With 1 stored, a call with 1 is ignored, one with 2 is
    // taken, and one with -1 changes the colour but leaves the 1 in place.
    if (priority != -1 && backgroundPriority >= priority) return;
    if (color != backgroundColor) {
        invalidateAll();
        backgroundColor = color;
    }
    if (priority != -1) backgroundPriority = priority;
}

void DisplayList::resetMouseTargetCache() {
    mouseCacheObject = mouseCacheTarget = nullptr;
    mouseCacheValid = 0;
}

int32_t DisplayList::getAntialiasScale() const {
    return stageSurface ? stageSurface->antialiasScale : 2;
}

// The stage matrix is kept in AA units; this one maps twips to device pixels.
void DisplayList::getStageMatrix(MATRIX& out) const {
    const int32_t aa = getAntialiasScale();
    // Works on a copy in whichever form the matrix has. updateStageMatrix leaves tx and ty as
    // multiples of the AA scale, so dividing them is exact, while the fixed-point scales lose
    // their remainder.
    out = stageMatrix;
    if (out.isFloat()) {
        out._fp.a /= float(aa);
        out._fp.b /= float(aa);
        out._fp.c /= float(aa);
        out._fp.d /= float(aa);
    } else {
        out._fixed.a /= aa;
        out._fixed.b /= aa;
        out._fixed.c /= aa;
        out._fixed.d /= aa;
    }
    out.tx /= aa;
    out.ty /= aa;
}

void DisplayList::getStageScale(double& x, double& y) const {
    MATRIX m;
    getStageMatrix(m);
    // The matrix maps twips, so multiplying by 20 gives device pixels per movie pixel: 0.1 becomes
    // a scale of 2.
    x = m.getA() * kTwipsPerPixel;
    y = m.getD() * kTwipsPerPixel;
    auto nearOne = [](double v) { return v >= 0.9999 && v <= 1.0001; };
    // With tracking off, a scale that is not practically 1 on both axes is reported as 1 on both.
    if (stageSurface->trackingOff && (!nearOne(x) || !nearOne(y))) x = y = 1.0;
}

namespace {

// The low edge wins when both flags are set, and neither flag means the centre: 0 and 801 give
// 400.
int32_t anchorOf(int32_t low, int32_t high, bool atLow, bool atHigh) {
    if (atLow) return low;
    if (atHigh) return high;
    return (low + high) >> 1;
}

}  // namespace

// Scales the movie rectangle onto the device rectangle by the scale mode, anchors it by
// the alignment bits and puts the origin on a whole device pixel. Only a real change
// reaches stageChanged.
void DisplayList::updateStageMatrix(const SRECT& movieRect, SRECT deviceRect, int32_t aaShift,
                                    uint32_t modeFlags) {
    const int32_t aa = 1 << aaShift;
    const StageScaleFactors factors = scaleFactors;
    // Without a usable device rectangle the movie's own size in pixels stands in, which gives a
    // scale of about 1.
    if (deviceRect.isEmpty() || deviceRect.xmax == deviceRect.xmin || deviceRect.ymax == deviceRect.ymin)
        deviceRect = {movieRect.xmin / kTwipsPerPixel, movieRect.xmax / kTwipsPerPixel,
                      movieRect.ymin / kTwipsPerPixel, movieRect.ymax / kTwipsPerPixel};
    SRECT device = {deviceRect.xmin << aaShift, deviceRect.xmax << aaShift, deviceRect.ymin << aaShift,
                    deviceRect.ymax << aaShift};
    const int32_t deviceWidth = device.xmax - device.xmin, deviceHeight = device.ymax - device.ymin;
    const int32_t movieWidth = movieRect.xmax - movieRect.xmin, movieHeight = movieRect.ymax - movieRect.ymin;
    // The minimum of 16 keeps the divisions below away from zero for an empty movie or a tiny
    // window.
    const int32_t dw = std::max(deviceWidth, 16), dh = std::max(deviceHeight, 16);
    const int32_t mw = std::max(movieWidth, 16), mh = std::max(movieHeight, 16);
    // Content of SWF 8 or later gets a float matrix and older content a 16.16 one. Only the pair
    // of scales for the chosen form is filled; the other stays 0, so the mode cases can treat both
    // alike.
    const bool floatForm = player && player->isSwf8OrLater();
    float fsx = 0, fsy = 0;
    int32_t xsx = 0, xsy = 0;
    if (floatForm) {
        // A movie of 11000 x 8000 twips on a 1100 x 800 device with aaShift 2 has 4400 x 3200 AA
        // units to fill, so both scales are 0.4 AA units per twip. Divided by the AA scale of 4
        // and multiplied by 20, that is a scale of 2.
        fsx = float(dw) / float(mw);
        fsy = float(dh) / float(mh);
    } else {
        xsx = Zunder::fixedQuotient(dw, mw);
        xsy = Zunder::fixedQuotient(dh, mh);
    }
    switch (modeFlags & 15) {
        case kNoScale:
            if (floatForm) {
                // The window size plays no part here: with an AA scale of 4 and both other factors
                // 1, a twip is 0.2 AA units.
                fsx = fsy = float(aa) * contentScale * factors.get(2) / float(kTwipsPerPixel);
            } else {
                const int32_t base = int32_t(contentScale * 65536) << aaShift;
                xsx = xsy = int32_t(std::lrint(double(factors.get(2) * float(base)))) / kTwipsPerPixel;
            }
            break;
        case kNoBorder:
            // The larger scale covers the whole device, and the movie overhangs on the other axis.
            fsx = fsy = std::max(fsx, fsy);
            xsx = xsy = std::max(xsx, xsy);
            break;
        case kShowAll: {
            const float W = float(std::max(deviceWidth, 1)), H = float(std::max(deviceHeight, 1));
            const float w = float(std::max(movieWidth, 1)), h = float(std::max(movieHeight, 1));
            // `e` is how far, in AA units, the movie scaled by one axis misses the device on the
            // other. For 11000 x 8000 twips on 800 x 600 units, 8000 * (800 / 11000) truncates to
            // 581, so `e` is -19 and the smaller scale is used for both axes. A miss below 2 keeps
            // the two separate scales, so rounding in the window size leaves no thin border.
            const int32_t e = W <= H ? int32_t(H / h * w) - int32_t(W) : int32_t(h * (W / w)) - int32_t(H);
            if (std::abs(e) >= 2) {
                fsx = fsy = std::min(fsx, fsy);
                xsx = xsy = std::min(xsx, xsy);
            }
            break;
        }
        default:
            break;
    }
    int32_t deviceAnchorX, deviceAnchorY, movieAnchorX, movieAnchorY;
    // In this mode the alignment bits are ignored and the movie's top-left corner lands at the
    // negated device origin.
    if (modeFlags & kOriginAnchored) {
        deviceAnchorX = -device.xmin;
        deviceAnchorY = -device.ymin;
        movieAnchorX = movieRect.xmin;
        movieAnchorY = movieRect.ymin;
    } else {
        const bool left = modeFlags & kAlignLeft, right = modeFlags & kAlignRight;
        const bool top = modeFlags & kAlignTop, bottom = modeFlags & kAlignBottom;
        deviceAnchorX = anchorOf(device.xmin, device.xmax, left, right);
        movieAnchorX = anchorOf(movieRect.xmin, movieRect.xmax, left, right);
        deviceAnchorY = anchorOf(device.ymin, device.ymax, top, bottom);
        movieAnchorY = anchorOf(movieRect.ymin, movieRect.ymax, top, bottom);
    }
    MATRIX next;
    if (floatForm) {
        next.setFloatIdentity();
        next._fp.a = fsx;
        next._fp.d = fsy;
        next.tx = deviceAnchorX - int32_t(float(movieAnchorX) * fsx);
        next.ty = deviceAnchorY - int32_t(float(movieAnchorY) * fsy);
    } else {
        next.setFixedIdentity();
        next._fixed.a = xsx;
        next._fixed.d = xsy;
        // The product is formed in 64 bits because a 16.16 scale times a twip position can exceed
        // 32; adding 0x8000 rounds to nearest.
        next.tx = deviceAnchorX - int32_t((int64_t(xsx) * movieAnchorX + 0x8000) >> 16);
        next.ty = deviceAnchorY - int32_t((int64_t(xsy) * movieAnchorY + 0x8000) >> 16);
    }
    // Clears the bits below one device pixel, which works because `aa` is a power of two. With
    // `aa` 4, 403 becomes 400 and -3 becomes -4, so the rounding goes down for negative values
    // too.
    next.tx &= -aa;
    next.ty &= -aa;
    const uint32_t modeWord =
        (aa > 1 && !noSmoothing ? kSmoothingMode : 0) | (secondModeByte ? kSecondMode : 0);

    // The stored matrix may still have the other number form, so copies are brought to one form
    // before comparing; fields of different forms would not compare meaningfully.
    MATRIX stored = stageMatrix;
    MATRIX compared = next;
    if (floatForm) {
        if (!stored.isFloat()) stored.convertToFloat();
        if (!compared.isFloat()) compared.convertToFloat();
    } else {
        if (stored.isFloat()) stored.convertToFixed();
        if (compared.isFloat()) compared.convertToFixed();
    }
    const bool linearSame =
        floatForm ? (stored._fp.a == compared._fp.a && stored._fp.b == compared._fp.b &&
                     stored._fp.c == compared._fp.c && stored._fp.d == compared._fp.d)
                  : (stored._fixed.a == compared._fixed.a && stored._fixed.b == compared._fixed.b &&
                     stored._fixed.c == compared._fixed.c && stored._fixed.d == compared._fixed.d);
    if (linearSame && stored.tx == next.tx && stored.ty == next.ty && stageSurface->antialiasScale == aa &&
        rasterModeWord == modeWord)
        return;
    // Matrix, AA scale and mode word are all in place before stageChanged and the overlay update,
    // since the latter may run script that asks for them.
    stageSurface->antialiasScale = aa;
    stageMatrix = next;
    rasterModeWord = modeWord;
    applyRasterModeWord();
    if (player) stageChanged();
    updateNativeOverlays();
}

// The next sibling is taken first: placing a view may run script that moves children.
void DisplayList::updateNativeOverlays() {
    // Only direct children of the root are visited; an overlay deeper in the tree is not reached
    // from here.
    SObject* child = root ? static_cast<SObject*>(root->firstChild) : nullptr;
    while (child) {
        SObject* next = child->nextSibling;
        Quenvar::DisplayObject* object = child->getScriptObject();
        if (object && object->hasFlag(Quenvar::DisplayObject::kNativeOverlay)) object->updateNativeOverlay();
        child = next;
    }
}

// The mode word is copied into the raster context's bitmapFlags without translation, so the bits
// must have the same values on both sides.
static_assert(DisplayList::kSmoothingMode == render::RasterContext::kSmoothBitmaps);
static_assert(DisplayList::kSecondMode == render::RasterContext::kAreaSampleBitmaps);

void DisplayList::applyRasterModeWord() {
    // Without a context the word just stays in rasterModeWord, to be applied by a later call.
    if (rasterContext) rasterContext->bitmapFlags = rasterModeWord;
}

void DisplayList::stageChanged() {
    stageSurface->updateBounds();
    stageSurface->invalidateAll();
    root->setDirty(SObject::kDirty);
}

void DisplayList::clear() {
    focusedObject = nullptr;
    // Open rebuilds are finished first, so that held children return to their parents and go with
    // the tree; destroyChildren would not reach them in the slots.
    for (RebuildSlot& slot : rebuildSlots) {
        while (slot.stack.length() > 0) endRebuild(int(&slot - rebuildSlots));
    }
    root->destroyChildren();
    forgetObject(nullptr);
}

// Detaches all children so the replay starts from an empty list. A childless object pushes a null
// chain, which keeps both arrays the same length. Rebuilds in one slot can nest, and endRebuild
// closes the innermost first.
void DisplayList::beginRebuild(SObject* object, int slot) {
    RebuildSlot& into = rebuildSlots[slot];
    into.stack.add(object);
    into.heldChains.add(object->firstChild);
    object->firstChild = nullptr;
    object->invalidateChildList();
    into.pending = 0;
    rebuilding = 1;
}

void DisplayList::endRebuild(int slot) {
    RebuildSlot& from = rebuildSlots[slot];
    if (from.stack.length() == 0) return;
    SObject* object = from.stack.last();
    SObject* heldChain = from.heldChains.last();
    rebuilding = 1;
    // The entry stays on the stack during the merge, so rebuildingObject still answers with this
    // object and the collector still sees the held chain. It is popped only afterwards.
    mergeHeldChildren(object, heldChain);
    from.stack.removeLast();
    from.heldChains.removeLast();
    // The flag covers both slots, so it falls only when neither has a rebuild open.
    rebuilding = (rebuildSlots[0].stack.length() == 0 && rebuildSlots[1].stack.length() == 0) ? 0 : 1;
}

SObject* DisplayList::rebuildingObject(int slot) const {
    const RebuildSlot& on = rebuildSlots[slot];
    return on.stack.length() > 0 ? on.stack.last() : nullptr;
}

namespace {

// A held object kept in place of a replayed one takes the replayed placement, unless a
// script has taken over its transform.
void takePlacement(SObject* kept, SObject* replayed, bool withVisibility) {
    if (kept->flags & SObject::kScriptControlled) return;
    kept->matrix = replayed->matrix;
    kept->updateTransformCaches();
    kept->setColorTransform(replayed->aux().colorTransform);
    if (withVisibility)
        kept->flags = (kept->flags & ~uint32_t(SObject::kVisible)) | (replayed->flags & SObject::kVisible);
    kept->setDirty(SObject::kDirty);
}

}  // namespace

// The held chain and the replayed list are both in depth order; a cursor walks the
// replayed list while the held objects are taken one at a time from the front. A held
// object the replay placed again (same depth and character, an unchanged placement or
// one a kept object can take) stays, and the replayed twin goes; a held timeline object
// the replay did not place again is removed; objects outside the timeline depths stay.
void DisplayList::mergeHeldChildren(SObject* object, SObject* heldChain) {
    // Take held depths 1 and 3 against replayed 1 and 2, all on the timeline. The pair at 1 leaves
    // one object, the cursor passes 1 and 2, and held 3 meets the end of the list and is removed,
    // leaving depths 1 and 2.
    SObjectLink held = heldChain;
    // The cursor is the address of a link, not an object, so inserting or removing at the front of
    // the list needs no special case.
    SObjectLink* cursor = &object->firstChild;
    bool atStart = true;
    // Inserts in front of the cursor's object without moving on, so the inserted object is the
    // next one the cursor sees.
    auto insertAtCursor = [&](SObject* h) {
        h->nextSibling = *cursor;
        *cursor = h;
        h->parent = object;
        h->flags &= ~uint32_t(SObject::kDetached);
    };
    auto advance = [&]() {
        if (*cursor) cursor = &(*cursor)->nextSibling;
    };
    auto takeHeld = [&]() {
        SObject* h = held;
        held = h->nextSibling;
        h->nextSibling = nullptr;
        return h;
    };
    const int32_t version = player->getEffectiveSwfVersion();
    while (held) {
        SObject* h = held;
        SObject* n = *cursor;
        // Objects at the script depth have no timeline order to compare. Each goes right after the
        // object the cursor stands on, which keeps it behind the neighbour it had, or to the very
        // front while `atStart` holds.
        if (h->depth == SObject::kScriptDepth && n) {
            if (!atStart) advance();
            insertAtCursor(takeHeld());
            atStart = false;
            continue;
        }
        if (!n || h->depth < n->depth) {
            if (h->depth >= 0 && h->depth <= SObject::kMaxTimelineDepth) {
                // Removal through `held` must move it to the next object in the chain; the loop
                // relies on that to end.
                player->removeChildAt(&held);
                // From version 10 on, a removed object leaves nothing to step over, so a script
                // object that follows it goes in at the cursor. Older content steps past the
                // replayed object there first.
                atStart = version >= 10;
            } else {
                insertAtCursor(takeHeld());
                atStart = false;
            }
            continue;
        }
        atStart = false;
        if (h->depth > n->depth) {
            player->sendInitEvents(n);
            advance();
            continue;
        }
        // Visibility counts only when the replayed placement carries an initial visibility of its
        // own.
        const bool visibilityDiffers =
            (n->flags & SObject::kInitialVisibility) && ((h->flags ^ n->flags) & SObject::kVisible);
        const bool placementChanged = !CorePlayer::placementEquals(
            h->matrix, n->matrix, h->aux().colorTransform, n->aux().colorTransform);
        const bool sameBasics = h->character == n->character && h->aux().ratio == n->aux().ratio &&
                                ((h->flags ^ n->flags) & SObject::kPlaceBit17) == 0 &&
                                h->aux().clipDepth == n->aux().clipDepth;
        bool keep;
        if (sameBasics) {
            const int32_t kind = h->characterType;
            const bool changed = placementChanged || visibilityDiffers;
            // These kinds survive a changed placement and take over the new one: sprites in any
            // version, buttons, text fields and video from version 6. A shape that moved is
            // replaced by its replayed twin instead.
            const bool exempt = kind == int32_t(CharacterType::Sprite) ||
                                (h->getSwfVersion() >= 6 && (kind == int32_t(CharacterType::Button) ||
                                                             kind == int32_t(CharacterType::EditText) ||
                                                             kind == int32_t(CharacterType::VideoStream)));
            keep = !changed || exempt;
            if (keep && changed) takePlacement(h, n, visibilityDiffers);
        } else if (h->aux().ratio != n->aux().ratio || ((h->flags ^ n->flags) & SObject::kPlaceBit17)) {
            keep = false;
        } else if (isSpriteKind(h->characterType) && isSpriteKind(n->characterType)) {
            // The character or clip depth differs while ratio and place bit agree; between two
            // sprite kinds the held object still stays.
            keep = true;
            if (visibilityDiffers || placementChanged) takePlacement(h, n, visibilityDiffers);
        } else {
            keep = false;
        }
        if (keep) {
            // From version 9 on, a script-controlled object keeps its own blend mode and surface
            // requests.
            if (!((h->flags & SObject::kScriptControlled) && h->getSwfVersion() >= 9) &&
                h->aux().blendMode != n->aux().blendMode) {
                h->setBlendMode(n->aux().blendMode);
                h->setDirty(SObject::kDirty);
            }
            if (!((h->flags & SObject::kScriptControlled) && h->getSwfVersion() >= 9))
                h->takeSurfaceRequestsOf(*n);
            const bool suppressedBefore = player->removalSuppressed;
            // The twin goes before the held object is inserted, because removal acts on whatever
            // the cursor's link points to. The flag is restored to its earlier value, not cleared,
            // as an outer caller may have set it.
            player->removalSuppressed = true;
            player->removeChildAt(cursor);
            player->removalSuppressed = suppressedBefore;
            insertAtCursor(takeHeld());
        } else {
            // The replayed object wins: it gets its init events and is passed, and only then is
            // the held one removed.
            player->sendInitEvents(n);
            advance();
            player->removeChildAt(&held);
        }
    }
    // Objects the cursor passed already had their init events; this covers the one it stands on
    // and those behind it.
    for (SObject* rest = *cursor; rest; rest = rest->nextSibling) player->sendInitEvents(rest);
    object->invalidateChildList();
}

void DisplayList::refreshFocusRect(SObject*) {
    if (!focusRect.isEmpty()) stageSurface->addDirtyRect(focusRect, true);
}

// The hovered object leaving the list with `object` keeps its chain for the next
// pointer move, which sends its roll-outs.
void DisplayList::forgetObject(SObject* object) {
    // Null forgets the cached mouse target whatever it is, as `clear` needs, and skips the
    // pointer's hover chain.
    if (!object || mouseCacheObject == object || mouseCacheTarget == object) resetMouseTargetCache();
    if (object && player && player->pointerInput)
        player->pointerInput->saveOverChainLeaving(object, root.get());
}

void DisplayList::invalidateSubtree(SObject* object) {
    // Each object invalidates its own drawn area, so the whole subtree has to be walked; recursion
    // goes as deep as the tree.
    for (SObject* child = object->firstChild; child; child = child->nextSibling) invalidateSubtree(child);
    object->invalidateDrawnArea();
}

}  // namespace coreplayer

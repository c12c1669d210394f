// Placing, moving and removing display objects at depths, for the timelines' place and
// remove tags and for the script child operations.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "api/display/DisplayObject.h"
#include "base/threads/LifeEventsLog.h"
#include "display/list/DisplayList.h"
#include "display/list/PlaceInfo.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/node/VideoDisplayRecord.h"
#include "display/swf/ClipActionScriptThread.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/input/PointerInput.h"
#include "render/soft/filters/FilterList.h"
#include "vm/core/Atom.h"
#include "vm/core/ErrorId.h"

namespace coreplayer {

using Zunder::MATRIX;

namespace {

constexpr int kVisibleProperty = 7;

bool isButtonLikeTimelineKind(int32_t kind) {
    return kind == int32_t(CharacterType::Button) || kind == int32_t(CharacterType::EditText) ||
           kind == int32_t(CharacterType::VideoStream);
}

// The surface requests of a place record: cacheAsBitmap, an opaque background (from
// version 11; present when its alpha is not 0) and a copy of the filter list. Content
// before `filterVersion` asks for the filters alone when a record brings some: the
// cacheAsBitmap and background requests go.
void applySurfaceRequests(SObject& object, const PlaceInfo& info, int32_t version, int32_t filterVersion) {
    if (info.flags & PlaceInfo::kHasCacheAsBitmap) object.setCacheAsBitmap(info.cacheAsBitmap != 0);
    if ((info.flags & PlaceInfo::kHasOpaqueBackground) && version >= 11)
        object.setOpaqueBackground((info.opaqueBackground >> 24) != 0, info.opaqueBackground);
    if (!(info.flags & PlaceInfo::kHasFilterList)) return;
    render::FilterList copy;
    if (info.filters) render::FilterList::copy(copy, *info.filters);
    if (version < filterVersion && copy.count) {
        object.setCacheAsBitmap(false);
        object.setOpaqueBackground(false, 0);
    }
    object.setFilters(copy);
}

// The link to the first child whose depth is not below `depth`.
SObjectLink* insertionLink(SObject* parent, int32_t depth) {
    SObjectLink* link = &parent->firstChild;
    while (*link && (*link)->depth < depth) link = &(*link)->nextSibling;
    return link;
}

SObjectLink* linkOf(SObject* object) {
    if (!object->parent) return nullptr;
    for (SObjectLink* link = &object->parent->firstChild; *link; link = &(*link)->nextSibling)
        if (*link == object) return link;
    return nullptr;
}

// A sprite whose own frames place it again (directly or through other sprites) would
// place itself without end as its first frame runs; such a placement is refused.
bool showsCharacterAbove(const SObject* parent, const SCharacter* character) {
    for (const SObject* at = parent; at; at = at->parent)
        if (at->character == character) return true;
    return false;
}

// A sprite's own timeline reads the sprite's tags from the movie's buffer. A sprite
// placed with clip actions gets a timeline that holds them.
ScriptThread* createSpriteTimeline(CorePlayer* player, SObject* object, bool withClipActions) {
    SCharacter* character = object->character;
    ScriptPlayer* movie = character->movie;
    if (!movie || !movie->parser.buffer || character->dataPos < 0) return nullptr;
    ScriptThread* thread =
        withClipActions ? ClipActionScriptThread::create(player) : ScriptThread::create(player);
    thread->reset();
    thread->setMovie(movie);
    thread->parent = object->parent ? object->parent->timeline : nullptr;
    thread->depth = object->depth;
    thread->setRootObject(object);
    const int32_t end = character->dataPos + int32_t(character->dataLength);
    thread->parser.attachShared(movie->parser, character->dataPos, end);
    thread->frameDataStart = character->dataPos;
    thread->bytesAvailable = end;
    thread->frameCount = character->frameCount;
    thread->dataOffset = movie->dataOffset;
    object->setTimeline(thread);
    return thread;
}

// A video of a legacy movie has a timeline of its own, which gives it a script object,
// and its video display record.
void setUpLegacyVideo(CorePlayer* player, SObject* object) {
    ScriptThread* thread = ScriptThread::create(player);
    thread->reset();
    thread->setMovie(object->character->movie);
    thread->parent = object->parent ? object->parent->timeline : nullptr;
    thread->depth = object->depth;
    thread->setRootObject(object);
    thread->frameCount = 0;
    object->setTimeline(thread);
    VideoDisplayRecord::ensureFor(*object);
}

// A subtree no script reaches: neither the object nor a descendant has a script object.
bool isUnconstructedSubtree(const SObject* object) {
    if (object->getScriptObject()) return false;
    for (const SObject* child = object->firstChild; child; child = child->nextSibling)
        if (!isUnconstructedSubtree(child)) return false;
    return true;
}

// An object taken off the tree lives on while something reaches it; one queued for
// construction stays with the player, whose queue names it.
void keepDetachedForScripts(CorePlayer& player, SObject* object) {
    if (object->flags & SObject::kQueuedForConstruction)
        player.detachedObjects.push_back(object);
    else
        player.holdForScript(object);
}

// Clears the object's removal-dispatch flag however the removal ends.
class RemovalDispatchScope {
public:
    explicit RemovalDispatchScope(SObject* object) : m_object(object) {
        m_object->flags |= SObject::kDispatchingRemoval;
    }
    ~RemovalDispatchScope() { m_object->flags &= ~uint32_t(SObject::kDispatchingRemoval); }
    RemovalDispatchScope(const RemovalDispatchScope&) = delete;
    RemovalDispatchScope& operator=(const RemovalDispatchScope&) = delete;

private:
    SObject* m_object;
};

}  // namespace

// A record places nothing below a timeline being unloaded, into a child list out of
// depth order, without a character, or (from SWF 6) at a taken depth; before SWF 6 the
// new object goes in front of the one already there.
SObject* CorePlayer::placeObject(SObject* parent, const PlaceInfo& info) {
    SObjectLink* link = nullptr;
    if (parent) {
        if (parent->timeline && parent->timeline == unloadingTimeline) return nullptr;
        int32_t previousDepth = INT32_MIN;
        for (SObject* child = parent->firstChild; child; child = child->nextSibling) {
            if (child->depth > 0 && child->depth < previousDepth) return nullptr;
            previousDepth = child->depth;
        }
        link = insertionLink(parent, info.depth);
        if (*link && (*link)->depth == info.depth && parent->getSwfVersion() >= 6) return nullptr;
    }
    if (!info.character) return nullptr;
    if (info.character->type == CharacterType::Sprite && showsCharacterAbove(parent, info.character))
        return nullptr;
    if (nestsPastLimit(parent)) {
        signalResourceLimitHit();
        Zunder::writeLifeEvent(
            "Placement halted: an object of character %d would have %d ancestors, past the limit of %d\n",
            int(info.character->id), kMaxPlacementNesting + 1, kMaxPlacementNesting);
        return nullptr;
    }
    if (displayObjectBudgetSpent()) {
        signalResourceLimitHit();
        Zunder::writeLifeEvent("Placement halted: %d display objects live, the player's budget\n",
                               liveDisplayObjects);
        return nullptr;
    }

    auto* object = SObject::create(this);
    object->parent = parent;
    if (parent) {
        object->nextSibling = *link;
        *link = object;
        parent->invalidateChildList();
        object->setRasterTarget(parent->rasterTarget);
    } else {
        detachedObjects.push_back(object);
    }
    object->setCharacter(info.character);
    object->matrix = info.matrix;
    object->depth = info.depth;
    object->setRatio(info.ratio);
    object->flags = (parent ? 0u : uint32_t(SObject::kDetached)) | SObject::kVisible;
    if (info.flags & PlaceInfo::kObjectBit10) object->flags |= SObject::kPlaceBit17;
    if (info.scriptControlled) object->flags |= SObject::kScriptControlled;
    if (info.objectBit7) object->flags |= SObject::kPlaceBit7;
    if (info.character->flags & SCharacter::kPrivate) object->flags |= SObject::kOwnsCharacter;
    if (info.character->type == CharacterType::LoadedContentHolder)
        object->flags |= SObject::kLoaderContainer;
    Zunder::SRECT grid;
    object->getScalingGridRect(grid);
    object->setScale9Grid(grid);
    object->setBlendMode(info.blendMode);
    if (info.flags & (PlaceInfo::kHasCacheAsBitmap | PlaceInfo::kHasFilterList)) hasSurfaces = true;
    const int32_t effectiveVersion = getEffectiveSwfVersion();
    if ((info.flags & PlaceInfo::kHasOpaqueBackground) && effectiveVersion >= 11) hasSurfaces = true;
    applySurfaceRequests(*object, info, effectiveVersion, 11);
    if ((info.flags & PlaceInfo::kHasVisible) && effectiveVersion >= 11) {
        setClipPropertyByIndex(object, kVisibleProperty, info.visible ? 1.0 : 0.0);
        object->flags |= SObject::kInitialVisibility;
    }
    object->setColorTransform(info.colorTransform);
    // Kept for the script object this player's core constructs; a value another collector
    // made (a binding that decodes with a toplevel of its own) is not the node's to hold.
    Quenvar::ScriptObject* metadata =
        Quenvar::isObjectAtom(info.metadata) ? Quenvar::atomObject(info.metadata) : nullptr;
    object->placementMetadata = metadata && Zunder::GC::gcOf(metadata) == heap() ? metadata : nullptr;

    ScriptThread* parentTimeline = parent ? parent->timeline : nullptr;
    const int32_t movieVersion = parentTimeline ? object->getSwfVersion() : info.swfVersion;
    object->setTimeline(parentTimeline);
    const int32_t kind = object->characterType;
    if (info.flags & PlaceInfo::kHasName) {
        object->setName(info.name);
    } else {
        const bool script3 = parentTimeline && parentTimeline->isScript3Movie();
        if (isSpriteKind(kind) || kind == int32_t(CharacterType::Button) ||
            (movieVersion >= 6 && (kind == int32_t(CharacterType::EditText) || script3)))
            assignInstanceName(object);
    }
    object->setClipDepth((info.flags & PlaceInfo::kHasClipDepth) ? info.clipDepth : 0);
    object->childCount = 0;
    object->flags &= ~uint32_t(SObject::kChildListStale);
    object->setDirty(SObject::kDirty);
    if (kind == int32_t(CharacterType::EditText)) object->createRichEdit();

    const bool rebuilding = object->getHeldBackObject() != nullptr;
    if (kind == int32_t(CharacterType::Sprite)) {
        const PlaceInfo::ClipActionBytes& clipActions = info.clipActions;
        ScriptThread* thread = createSpriteTimeline(this, object, clipActions.data.namesBytes());
        if (!thread) return object;
        if (avm1::ClipActions* handlers = thread->getClipActions()) {
            handlers->setMovie(parentTimeline ? parentTimeline->movie.get() : object->character->movie);
            handlers->add(*this, clipActions.data, clipActions.length, clipActions.filePosition,
                          clipActions.swfVersion, securityContextOf(thread));
            thread->dispatchClipEvent(ScriptThread::kInitializeEvent);
            if (!(thread->frameCount == 0 && movieVersion >= 6))
                thread->dispatchClipEvent(ScriptThread::kLoadEvent);
        }
        if (!rebuilding) sendInitEvents(object);
        object->updateTransformCaches();
        thread->seekFrame(0, false);
        return object;
    }
    if (kind == int32_t(CharacterType::Button) && !(parentTimeline && parentTimeline->isScript3Movie())) {
        DisplayList* list = object->getDisplayList();
        setButtonState(object, list ? list->adoptTrackedButton(object) : uint32_t(kButtonIdle), false);
        return object;
    }
    if (kind == int32_t(CharacterType::VideoStream) && parentTimeline && !parentTimeline->isScript3Movie()) {
        setUpLegacyVideo(this, object);
        return object;
    }
    if (!rebuilding &&
        (kind == int32_t(CharacterType::Shape) || kind == int32_t(CharacterType::Text) ||
         kind == int32_t(CharacterType::MorphShape) || kind == int32_t(CharacterType::BitmapDataInstance)))
        sendInitEvents(object);
    return object;
}

// The walk stops at the limit: a tree that scripts built deeper is not walked to its top.
bool CorePlayer::nestsPastLimit(const SObject* parent) {
    int32_t ancestors = 0;
    for (const SObject* at = parent; at; at = at->parent)
        if (++ancestors > kMaxPlacementNesting) return true;
    return false;
}

// The most ancestors an object of `child`'s subtree would have with `child` hung below
// `parent`; past the limit the walk stops and answers a count past it.
int32_t CorePlayer::deepestAncestorsBelow(const SObject* child, const SObject* parent) {
    int32_t ancestors = 0;
    for (const SObject* at = parent; at; at = at->parent)
        if (++ancestors > kMaxPlacementNesting) return ancestors;
    int32_t deepest = ancestors;
    std::vector<std::pair<const SObject*, int32_t>> pending{{child, ancestors}};
    while (!pending.empty()) {
        const auto [object, level] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, level);
        if (deepest > kMaxPlacementNesting) return deepest;
        for (const SObject* below = object->firstChild; below; below = below->nextSibling)
            pending.emplace_back(below, level + 1);
    }
    return deepest;
}

// A script-controlled object no longer follows its timeline's moves. A new character
// replaces the old one only between kinds that draw alike: never to or from a sprite,
// button, text field or text-engine line of another kind.
SObject* CorePlayer::moveObject(SObject* parent, const PlaceInfo& info) {
    SObject* object = parent ? parent->childAtDepth(info.depth) : nullptr;
    if (!object || (object->flags & SObject::kScriptControlled)) return nullptr;
    object->setDirty(SObject::kDirty);
    if ((info.flags & PlaceInfo::kHasCharacter) && info.character) {
        const int32_t from = object->characterType, to = int32_t(info.character->type);
        auto drawsAlike = [](int32_t kind) {
            return kind != 14 && kind != int32_t(CharacterType::EditText) && (kind | 4) != 6;
        };
        if (from == to || (drawsAlike(from) && drawsAlike(to))) {
            object->setCharacter(info.character);
            if (info.character->flags & SCharacter::kPrivate)
                object->flags |= SObject::kOwnsCharacter;
            else
                object->flags &= ~uint32_t(SObject::kOwnsCharacter);
        }
    }
    if (info.flags & PlaceInfo::kHasMatrix) {
        object->matrix = info.matrix;
        object->updateTransformCaches();
    }
    if (info.flags & PlaceInfo::kHasColorTransform) object->setColorTransform(info.colorTransform);
    if (info.flags & PlaceInfo::kHasRatio) object->setRatio(info.ratio);
    if (info.flags & PlaceInfo::kHasBlendMode) object->setBlendMode(info.blendMode);
    if (info.flags & (PlaceInfo::kHasCacheAsBitmap | PlaceInfo::kHasFilterList)) hasSurfaces = true;
    const int32_t effectiveVersion = getEffectiveSwfVersion();
    if ((info.flags & PlaceInfo::kHasOpaqueBackground) && effectiveVersion >= 11) hasSurfaces = true;
    applySurfaceRequests(*object, info, effectiveVersion, 12);
    if ((info.flags & PlaceInfo::kHasVisible) && effectiveVersion >= 11)
        setClipPropertyByIndex(object, kVisibleProperty, info.visible ? 1.0 : 0.0);
    return object;
}

bool CorePlayer::removeObjectAtDepth(SObject* parent, int32_t depth, ScriptThread* timeline) {
    if (!parent) return false;
    SObjectLink* link = &parent->firstChild;
    while (*link && !(timeline ? (*link)->timeline == timeline : (*link)->depth == depth))
        link = &(*link)->nextSibling;
    SObject* object = *link;
    if (!object || (object->flags & SObject::kInPass)) return false;
    object->flags |= SObject::kInPass;
    if (removeChildAt(link)) return true;
    object->flags &= ~uint32_t(SObject::kInPass);
    return false;
}

// A legacy sprite first loses its children and gets its Unload event; when handlers
// were queued for it, it waits at its inverted depth until they ran. Otherwise the
// object's drawn area is dirtied, it is unlinked and destroyed.
bool CorePlayer::removeChildAt(SObjectLink* link) {
    ActionPurgeBatch purges(*this);
    SObject* object = *link;
    SObject* parent = object->parent;
    const bool script3 = object->flags & SObject::kAs3Object;
    ScriptThread* thread = object->timeline;
    if (isSpriteKind(object->characterType) && thread && thread->rootObject == object && !removalSuppressed) {
        if (thread->flags & ScriptThread::kFrozen) return false;
        bool unloadWork = false;
        if (!script3) {
            unloadWork = object->removeAllChildren();
            unloadWork |= thread->dispatchClipEvent(ScriptThread::kUnloadEvent);
        }
        thread->flags |= ScriptThread::kFrozen;
        removeActionTarget(thread, unloadWork);
        if (unloadWork && parent && *link == object) {
            *link = object->nextSibling;
            object->nextSibling = nullptr;
            deferRemoval(parent, object);
            deferredRemoval = true;
            return false;
        }
    }
    object->invalidateDrawnArea();
    if (object->rasterTarget) object->rasterTarget->contentChanged = 1;
    if (DisplayList* list = object->getDisplayList()) {
        list->requestCalc();
        object->markAncestorsChanged();
        list->forgetObject(object);
    }
    *link = object->nextSibling;
    object->nextSibling = nullptr;
    if (parent) parent->invalidateChildList();
    if (script3) {
        DisplayList::invalidateSubtree(object);
        dispatchDisplayEvent(object, "removed", true);
        if (object->getDisplayList()) dispatchDisplayEventToTree(object, "removedFromStage");
        // An object scripts still reach stays alive, detached, with its subtree, for as
        // long as they reach it.
        if (!isUnconstructedSubtree(object)) {
            object->parent = nullptr;
            object->flags |= SObject::kDetached;
            object->setRasterTargetOfTree(nullptr);
            keepDetachedForScripts(*this, object);
            return false;
        }
    }
    object->destroyChildren();
    object->destroy();
    return true;
}

void CorePlayer::deferRemoval(SObject* parent, SObject* object) {
    object->depth = ~object->depth;
    SObjectLink* link = insertionLink(parent, object->depth);
    object->nextSibling = *link;
    *link = object;
    object->parent = parent;
    object->flags &= ~uint32_t(SObject::kDetached);
    parent->invalidateChildList();
}

// A child that changes parents gets "removed" for its old place first; adding an
// object into its own subtree raises the script error and changes nothing.
void CorePlayer::addChildAt(SObject* child, SObject* parent, int32_t index, bool dispatch) {
    if (!child || !parent) return;
    if (child->parent) {
        dispatch = dispatch && child->parent != parent;
        if (dispatch) {
            dispatchDisplayEvent(child, "removed", true);
            if (isAborted()) return;
            if (child->getDisplayList()) dispatchDisplayEventToTree(child, "removedFromStage");
        }
    }
    if (parent->isDescendantOf(child)) throw DisplayTreeError{Quenvar::ErrorId::AddedIntoOwnSubtree};
    if (const int32_t deepest = deepestAncestorsBelow(child, parent); deepest > kMaxPlacementNesting) {
        signalResourceLimitHit();
        Zunder::writeLifeEvent(
            "Placement halted: an added object would have %d ancestors, past the limit of %d\n", deepest,
            kMaxPlacementNesting);
        return;
    }
    if (child->parent) {
        SObjectLink* link = linkOf(child);
        if (!link) {
            setResourceLimitHit(true);
            return;
        }
        *link = child->nextSibling;
        child->parent->invalidateChildList();
        DisplayList::invalidateSubtree(child);
    } else if (child->flags & SObject::kHeldByScript) {
        endScriptHold(child);
    } else {
        std::erase(detachedObjects, child);
    }
    SObjectLink* link = &parent->firstChild;
    for (int32_t step = 0; step < index && *link; ++step) link = &(*link)->nextSibling;
    child->nextSibling = *link;
    *link = child;
    child->parent = parent;
    child->flags &= ~uint32_t(SObject::kDetached);
    child->depth = SObject::kScriptDepth;
    child->setRasterTargetOfTree(parent->rasterTarget);
    child->setDirty(SObject::kDirty);
    child->flags |= SObject::kScriptControlled | SObject::kSurfaceStateChanged;
    parent->invalidateChildList();
    parent->markAncestorsChanged();
    parent->flags |= SObject::kChildChanged;
    if (dispatch) {
        dispatchDisplayEvent(child, "added", true);
        if (child->getDisplayList()) dispatchDisplayEventToTree(child, "addedToStage");
    }
}

// The object stays alive, detached, while scripts still reach it.
void CorePlayer::removeObject(SObject* object, bool dispatch) {
    if (!object || !object->parent) return;
    if (object->flags & SObject::kDispatchingRemoval)
        throw DisplayTreeError{Quenvar::ErrorId::EventDispatchRecursionOverflow};
    RemovalDispatchScope removal(object);
    if (dispatch) {
        dispatchDisplayEvent(object, "removed", true);
        if (object->getDisplayList()) dispatchDisplayEventToTree(object, "removedFromStage");
    }
    DisplayList* list = object->getDisplayList();
    if (list && list->focusedObject && list->focusedObject->isDescendantOf(object))
        list->focusedObject = nullptr;
    SObjectLink* link = linkOf(object);
    if (!link) return;
    if (list && pointerInput) pointerInput->saveOverChainLeaving(object, list->getRoot());
    object->setDirty(SObject::kDirty);
    object->flags |= SObject::kScriptControlled;
    object->depth = SObject::kScriptDepth;
    object->parent->invalidateChildList();
    *link = object->nextSibling;
    object->nextSibling = nullptr;
    DisplayList::invalidateSubtree(object);
    object->parent = nullptr;
    object->flags |= SObject::kDetached;
    // A sprite keeps the timeline placement made for it; any other object lets go of
    // its parent's.
    ScriptThread* own = object->timeline;
    if (own && (own->isMainTimeline() || own->rootObject != object)) object->timeline = nullptr;
    object->setRasterTargetOfTree(nullptr);
    if (list) {
        if (list->focusRectOwner && list->focusRectOwner->isDescendantOf(object)) {
            list->refreshFocusRect(list->focusRectOwner);
            list->focusRect.setEmpty();
            list->focusRectOwner = nullptr;
        }
        list->forgetObject(object);
    }
    keepDetachedForScripts(*this, object);
}

void CorePlayer::dispatchDisplayEvent(SObject* object, const char* type, bool bubbles) {
    Quenvar::DisplayObject* target = object->getScriptObject();
    if (!target) return;
    target->dispatchPlainEvent(target->core()->internStringLatin1(type), bubbles, false);
}

// The object first, then its descendants in child order, depth first; the tree is read
// again after each dispatch.
void CorePlayer::dispatchDisplayEventToTree(SObject* object, const char* type) {
    dispatchDisplayEvent(object, type, false);
    for (SObject* child = object->firstChild; child; child = child->nextSibling)
        dispatchDisplayEventToTree(child, type);
}

void CorePlayer::swapDepths(SObject* parent1, int32_t depth1, SObject* parent2, int32_t depth2) {
    if (!parent1 || !parent2 || (parent1 == parent2 && depth1 == depth2)) return;
    SObjectLink* linkA = insertionLink(parent1, depth1);
    SObject* a = *linkA;
    SObjectLink* linkB = insertionLink(parent2, depth2);
    SObject* b = *linkB;
    auto markMoved = [](SObject* object, int32_t newDepth) {
        object->setDirty(SObject::kDirty);
        object->flags |= SObject::kScriptControlled | SObject::kSurfaceStateChanged;
        object->depth = newDepth;
        if (object->timeline && object->timeline->rootObject == object) object->timeline->depth = newDepth;
    };
    if (a && a->depth == depth1) {
        *linkA = a->nextSibling;
        if (!b || b->depth != depth2) {
            markMoved(a, depth2);
            SObjectLink* into = insertionLink(parent2, depth2);
            a->nextSibling = *into;
            *into = a;
            a->parent = parent2;
        } else {
            SObjectLink* bLink = linkOf(b);
            *bLink = b->nextSibling;
            markMoved(a, depth2);
            markMoved(b, depth1);
            for (auto [object, into] : {std::pair{b, parent1}, std::pair{a, parent2}}) {
                SObjectLink* at = insertionLink(into, object->depth);
                object->nextSibling = *at;
                *at = object;
                object->parent = into;
            }
        }
    }
    parent1->invalidateChildList();
    parent2->invalidateChildList();
}

// Script 3 objects get their script objects from the VM core's queued step
// (PlayerAvmCore::executeQueued), so none is queued here. A legacy sprite of SWF 6 or
// later gets its construct action queued once.
void CorePlayer::sendInitEvents(SObject* object) {
    if (!object->timeline || (object->flags & SObject::kAs3Object)) return;
    if (object->getSwfVersion() < 6 || (object->flags & SObject::kInitActionsDone)) return;
    object->flags |= SObject::kInitActionsDone;
    if (!isButtonLikeTimelineKind(object->characterType) && object->isSpriteLike())
        constructList->queueActions(this, {}, 0, object->timeline, -1, nullptr, nullptr,
                                    ActionList::kToEndOfBlock, 0);
}

void CorePlayer::assignInstanceName(SObject* object) {
    object->setName("instance" + std::to_string(++instanceCounter));
    object->flags |= SObject::kAutoNamed;
}

// Matrices of different forms are compared in float form; colour transforms by flags
// and all eight values.
bool CorePlayer::placementEquals(const MATRIX& a, const MATRIX& b, const Zunder::ColorTransform& ca,
                                 const Zunder::ColorTransform& cb) {
    bool matricesEqual;
    if (a.isFloat() || b.isFloat()) {
        MATRIX fa = a, fb = b;
        if (!fa.isFloat()) fa.convertToFloat();
        if (!fb.isFloat()) fb.convertToFloat();
        matricesEqual = MATRIX::nearlyEqualsFloat(fa, fb, 0.0f);
    } else {
        matricesEqual = MATRIX::nearlyEqualsFixed(a, b, 0);
    }
    if (!matricesEqual || ca.flags != cb.flags) return false;
    for (int channel = 0; channel < 4; ++channel)
        if (ca.words[channel] != cb.words[channel]) return false;
    return true;
}

}  // namespace coreplayer

// The player's levels, clearing the player, and the stop after a resource limit.

#include "base/containers/ScopedValue.h"
#include "base/threads/LifeEventsLog.h"
#include "display/list/DisplayList.h"
#include "display/list/DisplayListManager.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/input/PointerInput.h"
#include "player/script/PlayerAvmCore.h"
#include "render/soft/filters/FilterList.h"

namespace coreplayer {

namespace {

constexpr int kXScaleProperty = 2;
constexpr int kYScaleProperty = 3;
constexpr int kRotationProperty = 10;
// The empty sprite definition a movie loaded into a clip is placed by.
constexpr uint16_t kLoadedMovieCharacterId = CharacterId::ScriptCreatedClip;

// The clip's cacheAsBitmap and opaque background, and for content of `version` 9 and
// later a copy of its filters (kept in `filters` until the placement), as a place record
// would bring them.
void takeSurfaceRequests(const SObject& clip, int32_t version, PlaceInfo& info, render::FilterList& filters) {
    const SObjectAuxiliaryData& surfaces = clip.aux();
    if (surfaces.surfaceBits & SObjectAuxiliaryData::kCacheAsBitmap) {
        info.flags |= PlaceInfo::kHasCacheAsBitmap;
        info.cacheAsBitmap = 1;
    }
    if (surfaces.surfaceBits & SObjectAuxiliaryData::kOpaqueBackground) {
        info.flags |= PlaceInfo::kHasOpaqueBackground;
        info.opaqueBackground = 0xFF000000u | surfaces.opaqueBackground;
    }
    const render::FilterList* own = clip.filterList();
    if (!own || version < 9) return;
    render::FilterList::copy(filters, *own);
    info.flags |= PlaceInfo::kHasFilterList;
    info.filters = &filters;
}

}  // namespace

// While an uncaught script error is being reported the player neither stops nor
// clears: the report runs inside the content the clearing would take away.
bool CorePlayer::checkResourceLimitStop() {
    if (resourceStopSuppressed) return false;
    if (m_avmCore && m_avmCore->isReportingUncaughtError()) return resourceLimitHit;
    if (!resourceLimitHit) return false;
    if (quitSent) return true;
    quitSent = true;
    Zunder::writeLifeEvent("Player stopped after a resource limit: quit sent to the platform\n");
    platformCommand("FSCommand:quit", nullptr);
    clearAll(true);
    return resourceLimitHit;
}

// The steps of the subsystems built here, in their order: the interval timers, the
// shared objects' write, the end of playback, the stage root's legacy transform, every display list's
// objects, the main list's and the player's object references, the levels, and the main list's root movie. A
// player that is closing or was stopped by a resource limit keeps its stage as it is and starts nothing
// again. The security contexts stay whatever `clearEverything` says: queued actions and movies point into the
// table, which keeps every context for the player's life.
void CorePlayer::clearAll(bool /*clearEverything*/) {
    Zunder::ScopedValue<bool> clearingScope(clearing, true);
    intervalManager.clear();
    flushSharedObjects();
    stopPlayback();
    ActionPurgeBatch purges(*this);
    const bool restarts = !closing && !resourceLimitHit;
    if (restarts) {
        SObject* stageRoot = displayList.getRoot();
        setClipPropertyByIndex(stageRoot, kRotationProperty, 0);
        setClipPropertyByIndex(stageRoot, kXScaleProperty, 100);
        setClipPropertyByIndex(stageRoot, kYScaleProperty, 100);
    }
    DisplayListIterator lists(displayListManager, false);
    while (DisplayList* list = lists.next())
        if (list != &displayList) list->clear();
    displayList.clear();
    displayList.focusRectOwner = nullptr;
    displayList.setPrimaryTrackedButton(nullptr);
    displayList.setSecondaryTrackedButton(nullptr);
    displayList.resetMouseTargetCache();
    currentTarget = nullptr;
    keyEventTarget = nullptr;
    if (pointerInput) pointerInput->clear();
    unloadAllLevels();
    if (restarts) {
        movieLoaded = false;
        displayList.rootMovie = rootMovie;
    }
}

void CorePlayer::flushSharedObjects() {
    if (m_avmCore) m_avmCore->flushSharedObjects();
}

void CorePlayer::unloadLevel(int32_t level) {
    if (level == 0) {
        clearAll(false);
        return;
    }
    ActionPurgeBatch purges(*this);
    for (ScriptPlayer* before = rootMovie; before && before->nextLevel; before = before->nextLevel) {
        ScriptPlayer* movie = before->nextLevel;
        if (movie->depth != level) continue;
        before->nextLevel = movie->nextLevel;
        movie->nextLevel = nullptr;
        movie->destroy(false);
        return;
    }
}

// The levels are unlinked before they are destroyed, so a level's teardown never walks
// a chain that names it. The movies waiting to be deleted go with them.
void CorePlayer::unloadAllLevels() {
    if (rootMovie) {
        ActionPurgeBatch purges(*this);
        ScriptPlayer* levels = rootMovie->nextLevel;
        rootMovie->nextLevel = nullptr;
        while (levels) {
            ScriptPlayer* next = levels->nextLevel;
            levels->nextLevel = nullptr;
            levels->destroy(false);
            levels = next;
        }
        rootMovie->clearScript();
        currentMovie = rootMovie;
    }
    destroyPendingDeleteMovies();
}

ScriptPlayer* CorePlayer::findLevel(int32_t level) const {
    for (ScriptPlayer* movie = rootMovie; movie; movie = movie->nextLevel)
        if (movie->depth == level) return movie;
    return nullptr;
}

// A level other than 0 asked for before the root movie exists gets an empty root
// movie made first, so the chain always starts at level 0. Only the main display list
// shows levels here: `list` takes a new root movie as its own.
ScriptPlayer* CorePlayer::getOrCreateLevel(DisplayList& list, int32_t level, bool keepContent,
                                           bool internal) {
    if (!closing) levelRequested(level);
    if (isInternalLevel(level) && !internal) return nullptr;
    if (level == 0 && rootMovie && rootMovie->hasContent() && !keepContent && !clearing) clearAll(false);
    if (ScriptPlayer* movie = findLevel(level)) {
        const bool emptyRoot = level == 0 && !movie->hasContent();
        if (!keepContent && !emptyRoot) movie->clearScript();
        return movie;
    }
    if (level != 0 && !rootMovie && !getOrCreateLevel(list, 0, true, false)) return nullptr;
    ScriptPlayer* movie = ScriptPlayer::create(this);
    movie->depth = level;
    if (level == 0) {
        rootMovie = movie;
        list.rootMovie = movie;
    } else {
        movie->nextLevel = rootMovie->nextLevel;
        rootMovie->nextLevel = movie;
    }
    return movie;
}

ScriptPlayer* CorePlayer::newMoviePlayer(const char* url) {
    ScriptPlayer* movie = ScriptPlayer::create(this);
    if (url) movie->url = url;
    return movie;
}

ScriptPlayer* CorePlayer::newLevelPlayer(int32_t level) {
    return getOrCreateLevel(displayList, level, false, false);
}

// The clip goes first, as a placement at its depth would be refused while it is there;
// the new main clip is the movie's display object, so the movie's first frame plays
// into it instead of a level of its own.
//
// A clip waiting at a negative depth for its unload handlers stands for the place it
// was removed from: its level, the depth its timeline keeps. The object now at that
// depth is the one replaced, without the unload processing of a removed sprite.
ScriptPlayer* CorePlayer::replaceClipWithMovie(SObject* target) {
    SObject* parent = target ? target->parent.get() : nullptr;
    if (!parent) return nullptr;
    SObject* clip = target;
    if (target->depth < 0 && target->timeline)
        if (SObject* atLevel = parent->childAtDepth(target->timeline->depth)) clip = atLevel;
    const bool atRemovedPlace = clip != target;
    ScriptPlayer* movie = ScriptPlayer::create(this);
    SCharacter* character = movie->createCharacter(kLoadedMovieCharacterId);
    character->type = CharacterType::LoadedContentHolder;
    PlaceInfo info;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix | PlaceInfo::kHasColorTransform |
                 PlaceInfo::kHasBlendMode | PlaceInfo::kHasVisible;
    info.character = character;
    info.depth = clip->depth;
    info.matrix = clip->matrix;
    info.colorTransform = clip->aux().colorTransform;
    info.blendMode = clip->aux().blendMode;
    info.visible = (clip->flags & SObject::kVisible) ? 1 : 0;
    if (!clip->name.empty()) {
        info.flags |= PlaceInfo::kHasName;
        info.name = clip->name;
    }
    if (clip->aux().clipDepth) {
        info.flags |= PlaceInfo::kHasClipDepth;
        info.clipDepth = clip->aux().clipDepth;
    }
    render::FilterList filters;
    takeSurfaceRequests(*clip, getEffectiveSwfVersion(), info, filters);
    SObject* object = nullptr;
    {
        struct Restore {
            bool& flag;
            bool kept;
            ~Restore() { flag = kept; }
        } restore{removalSuppressed, removalSuppressed};
        if (atRemovedPlace) removalSuppressed = true;
        removeObjectAtDepth(parent, clip->depth);
        object = placeObject(parent, info);
    }
    if (!object) {
        movie->destroy(false);
        return nullptr;
    }
    movie->depth = info.depth;
    movie->rootObject = object;
    movie->flags |= ScriptThread::kOwnsDisplayObject;
    object->setTimeline(movie);
    return movie;
}

}  // namespace coreplayer

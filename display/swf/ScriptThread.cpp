#include "display/swf/ScriptThread.h"

#include <array>
#include <string>
#include <vector>

#include "api/display/DisplayObject.h"
#include "api/display/LoaderInfo.h"
#include "avm1/core/DisplayScriptObject.h"
#include "display/list/DisplayList.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "player/script/ExternalCallbacks.h"
#include "player/script/PlayerAvmCore.h"

namespace coreplayer {

namespace {

bool labelsEqual(const char* a, const char* b, bool caseInsensitive) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (caseInsensitive) {
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        }
        if (x != y) return false;
        if (x == 0) return true;
    }
}

}  // namespace

ScriptThread::ScriptThread(CorePlayer* owner) : player(owner) {
    flags = kPlayRequested;
    reset();
    if (player) player->registerScriptThread(this);
}

ScriptThread* ScriptThread::create(CorePlayer* owner) {
    return new (owner->heap()) ScriptThread(owner);
}

// The finalizer. A timeline goes unreachable only once nothing collected names it, so
// its display object and clip object die with it or have let go; its player may be
// gone. Only plain memory is left to free, and holders of its liveness token learn
// that it is gone.
// A record that dies in the same sweep as its timeline is left to the sweep.
ScriptThread::~ScriptThread() {
    if (livenessToken) livenessToken->timeline = nullptr;
    if (DeferredActionLists* deferred = deferredActions) {
        deferredActions = nullptr;
        if (!Zunder::GC::gcOf(this)->isSweeping()) delete deferred;
    }
    destroyed = true;
}

bool ScriptThread::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(rootObject);
    gc->traceObjectPointer(movie);
    gc->traceObjectPointer(parent);
    gc->traceObjectPointer(clipObject);
    gc->traceObjectPointer(deferredActions);
    return false;
}

namespace {

// The player's lists in their running order, the order of a deferred record's lists.
std::array<ActionList*, DeferredActionLists::kListCount> playerActionLists(CorePlayer& player) {
    return {player.initActionList, player.constructList, player.frameActionList, player.priorityActionList};
}

constexpr int kFrameListIndex = 2;

}  // namespace

void ScriptThread::deferQueuedActions() {
    if (!player) return;
    if (!deferredActions) deferredActions = DeferredActionLists::create(Zunder::GC::gcOf(this));
    const std::array<ActionList*, DeferredActionLists::kListCount> queues = playerActionLists(*player);
    for (int i = 0; i < DeferredActionLists::kListCount; ++i)
        if (queues[i])
            queues[i]->extractTarget(this, *deferredActions->lists[i],
                                     i == kFrameListIndex && player->scriptDepth != 0);
}

void ScriptThread::restoreDeferredActions() {
    if (!player || !deferredActions) return;
    const std::array<ActionList*, DeferredActionLists::kListCount> queues = playerActionLists(*player);
    for (int i = 0; i < DeferredActionLists::kListCount; ++i)
        if (queues[i] && deferredActions->lists[i]->head)
            deferredActions->lists[i]->extractTarget(this, *queues[i], false);
}

void ScriptThread::reset() {
    currentFrame = -1;
    currentLabelPos = -1;
    flags &= static_cast<uint16_t>(~(kEndReached | kSkipAdvanceOnce | kSeeking));
    bytesAvailable = 0;
    parser.detach();
    stopStreamSound();
    if (soundStream) soundStream->playbackFormat = SoundStreamState::kDefaultPlaybackFormat;
    frameCount = 0;
    status = 0;
    pendingAbcPos = -1;
    decodedTags.clear();
    sceneInfo.reset();
    flags |= kLoop | kPlayingBits;
}

void ScriptThread::destroy() {
    if (destroyed) return;
    destroyed = true;
    stopStreamSound();
    soundStream.reset();
    if (player) player->timelineSoundsGo(this);
    if (player && registered) player->forgetScriptThread(this);
    // The host can no longer call what this timeline registered.
    if (player && player->avmCore()) player->avmCore()->externalCallbacks().purgeMovie(this, false);
    if (livenessToken) livenessToken->timeline = nullptr;
    if (avm1::DisplayScriptObject* object = clipObject) object->detach(false);
}

std::shared_ptr<LivenessToken> ScriptThread::getLivenessToken() {
    if (!livenessToken) livenessToken = std::make_shared<LivenessToken>(LivenessToken{this});
    return livenessToken;
}

bool ScriptThread::isMainTimeline() const {
    return movie == this;
}

bool ScriptThread::isScript3Movie() const {
    return movie && movie->isAS3;
}

const char* ScriptThread::currentLabel() const {
    if (currentLabelPos < 0 || !parser.buffer) return nullptr;
    return reinterpret_cast<const char*>(parser.bytesAt(currentLabelPos));
}

SoundStreamState& ScriptThread::getSoundStream() {
    if (!soundStream) soundStream = std::make_unique<SoundStreamState>();
    return *soundStream;
}

void ScriptThread::play(bool rewindAtEnd) {
    flags |= kPlayRequested;
    if (!(flags & kLoop) && rewindAtEnd && currentFrame >= frameCount - 1) gotoFrame(0);
    flags |= kPlayingBits;
}

void ScriptThread::stop() {
    flags &= static_cast<uint16_t>(~kPlayingBits);
    stopStreamSound();
}

void ScriptThread::gotoFrame(int32_t frame) {
    flags &= static_cast<uint16_t>(~kPlayingBits);
    stopStreamSound();
    seekFrame(frame < 0 ? 0 : frame, true);
    if (isScript3Movie() && movie->getSwfVersion() <= kLastSubtreeMarkingVersion) markSubtree();
}

// Setting a flag runs no script, so the tree stays as it is during the walk.
void ScriptThread::markSubtree() {
    std::vector<SObject*> pending;
    if (rootObject) pending.push_back(rootObject);
    while (!pending.empty()) {
        SObject* object = pending.back();
        pending.pop_back();
        if (Quenvar::DisplayObject* scriptObject = object->getScriptObject())
            scriptObject->setFlag(Quenvar::DisplayObject::kTimelinePlaced, true);
        for (SObject* child = object->firstChild; child; child = child->nextSibling) pending.push_back(child);
    }
}

// One frame tick of the player's frame loop.
void ScriptThread::advance() {
    if (flags & kSkipAdvanceOnce) {
        flags &= static_cast<uint16_t>(~kSkipAdvanceOnce);
        return;
    }
    if ((flags & kFrozen) || !player || player->isAborted()) return;
    dispatchClipEvent(kEnterFrameEvent);
    if (!isPlaying()) return;
    int32_t target = currentFrame + 1;
    if (isMainTimeline() && movie->framesLoaded < target) target = movie->framesLoaded;
    int32_t result = seekFrame(target, false);
    if (result == kDone || result == kWaiting) return;
    stopStreamSound();
    if (result == kEndOfStream && (flags & kLoop) && currentFrame != 0) {
        seekFrame(0, true);
        return;
    }
    flags &= static_cast<uint16_t>(~kPlayingBits);
    if (result == kEndOfStream && isScript3Movie() && (movie->contentKind & ScriptPlayer::kImageContent))
        player->forgetScriptThread(this);
}

// The timeline's display object: the movie's main clip character placed at the
// timeline's depth under the stage.
bool ScriptThread::createDisplayObject() {
    SCharacter* character = movie->findCharacter(CharacterId::MainMovieClip);
    if (!character) {
        character = movie->createCharacter(CharacterId::MainMovieClip);
        if (!character) return false;
        character->type = CharacterType::MainMovieClip;
    }
    PlaceInfo info;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix;
    info.character = character;
    info.depth = depth;
    if (isScript3Movie()) {
        info.flags |= PlaceInfo::kHasName;
        info.name = "root" + std::to_string(player->rootInstanceCounter++);
    }
    SObject* stage = player->displayList.getRoot();
    SObject* object = player->placeObject(stage, info);
    if (!object) object = stage->childAtDepth(depth);
    if (!object || object->character != character) return false;
    rootObject = object;
    flags |= kOwnsDisplayObject;
    object->setTimeline(this);
    return true;
}

int32_t ScriptThread::runToFrame(int32_t frame) {
    if (player->isAborted()) return kAborted;
    int32_t result = kDone;
    while (currentFrame < frame) {
        result = doTag();
        if (result != kDone) break;
    }
    if (result == kWaiting && (flags & kWaitingForData)) resumeFrame = frame;
    return result;
}

// A backward jump replays the stream from the first frame inside a rebuild pass of the
// display object's children, so that objects placed again at the same depth keep their
// display objects and the others go.
int32_t ScriptThread::seekFrame(int32_t frame, bool replay) {
    if (status != 0) return status;
    if (!movie || !player) return kNoMovie;
    if (!movie->frameHeaderKnown) return kWaiting;
    bool streamingSoundLoad = movie->loadFlags & ScriptPlayer::kStreamingSoundLoad;
    if (isMainTimeline() && movie->isLayerMovie && !streamingSoundLoad) return kDone;
    if (flags & kFrozen) return kDone;
    if (!rootObject && !(movie->isLayerMovie && streamingSoundLoad) && !createDisplayObject())
        return kNoDisplayObject;
    DisplayList& displayList = player->displayList;
    ScriptPlayer* runningBefore = displayList.runningMovie;
    displayList.runningMovie = movie;
    int32_t result;
    if (!replay) {
        result = runToFrame(frame);
    } else {
        bool backward = frame < currentFrame;
        if (backward) {
            parser.pos = frameDataStart;
            currentFrame = -1;
            currentLabelPos = -1;
            flags &= static_cast<uint16_t>(~kEndReached);
            if (rootObject) displayList.beginRebuild(rootObject, 0);
        }
        flags |= kSeeking | kPlayRequested;
        result = runToFrame(frame - 1);
        flags &= static_cast<uint16_t>(~kSeeking);
        if (result == kDone) result = runToFrame(frame);
        if (backward && rootObject) displayList.endRebuild(0);
    }
    displayList.runningMovie = runningBefore;
    return result;
}

// Counts ShowFrame tags from the first frame; the End tag does not end the scan, a
// tag that has not arrived does.
int32_t ScriptThread::findLabel(const char* label, int32_t fromFrame, bool caseInsensitive) {
    if (!parser.buffer) return -1;
    SParser walker;
    walker.attachShared(parser, frameDataStart, bytesAvailable);
    int32_t frame = 0;
    for (;;) {
        int32_t code = walker.getTagHeader(bytesAvailable);
        if (code == SParser::kTagNotArrived) return -1;
        if (code == SParser::kMalformedStream) {
            player->signalResourceLimitHit();
            return -1;
        }
        if (code == TagCode::ShowFrame) {
            ++frame;
        } else if (code == TagCode::FrameLabel && frame >= fromFrame) {
            const char* text = walker.getString();
            if (text && walker.pos <= walker.tagEnd && labelsEqual(text, label, caseInsensitive))
                return frame;
        }
        walker.overrun = 0;
        walker.pos = walker.tagEnd;
    }
}

const char* ScriptThread::getFrameLabel(int32_t frame) {
    if (!parser.buffer) return nullptr;
    SParser walker;
    walker.attachShared(parser, frameDataStart, bytesAvailable);
    int32_t at = 0;
    for (;;) {
        int32_t code = walker.getTagHeader(bytesAvailable);
        if (code < 0 || at > frame) return nullptr;
        if (code == TagCode::ShowFrame) {
            ++at;
        } else if (code == TagCode::FrameLabel && at == frame) {
            const char* text = walker.getString();
            if (text && walker.pos <= walker.tagEnd) return text;
        }
        walker.overrun = 0;
        walker.pos = walker.tagEnd;
    }
}

// The clip events of a timeline. Script 3 movies take only load and data here; the
// events that happen once per frame are dispatched at most once. The answer says
// whether handlers were queued.
int32_t ScriptThread::findStreamEnd(CorePlayer* owner, const uint8_t* data, int32_t length) {
    SParser walker;
    walker.attach(const_cast<uint8_t*>(data), 0, length);
    for (;;) {
        int32_t code = walker.getTagHeader(0x1FFFFFFF);
        if (code == SParser::kMalformedStream || code == SParser::kTagNotArrived) {
            owner->signalResourceLimitHit();
            return 0;
        }
        if (code == TagCode::End) return walker.pos;
        walker.pos = walker.tagEnd;
    }
}

// The first frame a legacy movie shows makes its main display object the content of
// the script loader that loaded it, once.
void ScriptThread::handContentToLoader() {
    if (isScript3Movie() || !movie->loaderInfo || movie->isFirstFrameShown() || !rootObject) return;
    movie->setFirstFrameShown(true);
    movie->loaderInfo->setContent(rootObject);
    movie->loaderInfo->contentReady();
}

// Script-3 content asks the VM, for each frame shown outside a seek, to run the frame
// script of the timeline's display object when its script object wants one; a movie's
// root that has no script object yet is queued for construction first.
void ScriptThread::showFrame() {
    decodeScriptBlocks();
    ++currentFrame;
    if (isMainTimeline()) handContentToLoader();
    PlayerAvmCore* core = player->avmCore();
    if (isSeeking() || !rootObject || !core || !isScript3Movie()) return;
    if (core->hasScriptObject(rootObject)) {
        if (core->wantsFrameScript(rootObject)) core->queueFrameScript(rootObject);
    } else if (isMainTimeline()) {
        core->queueConstruct(rootObject);
        core->queueFrameScript(rootObject);
    }
}

}  // namespace coreplayer

#pragma once
// One timeline: a tag stream and its play head. `currentFrame` is the index of the last
// frame whose ShowFrame ran (-1 before the first). A frame is played by running tags
// until its ShowFrame; a forward jump runs the skipped frames silently (the seeking
// flag suppresses sounds, actions and frame scripts) and a backward jump replays the
// stream from `frameDataStart` inside a display-list rebuild pass, so the objects of
// the target frame end up exactly as a forward play would leave them.
//
// Tags run one per doTag call. Definition tags run whenever they are read; control
// tags only where the timeline may execute them. A tag that has not wholly arrived is
// never run partly: the dispatcher waits and reads it again later.
//
// Collection: a timeline is a finalizable, exactly traced object of its player's
// collector (`CorePlayer::heap`), made by `create`. Its links to its display object,
// movie, parent timeline and clip script object are barriered members named in
// `gcTrace`; the clip object is held by a counted reference, and names the timeline
// back without counting. What keeps a timeline alive: the player's registry while it
// is registered (the player's roots name every registered timeline and movie) and the
// display object whose `timeline` it is. `destroy` lets go of the player, the sound and
// the clip object at once; the memory goes when the collector finds the timeline
// unreachable, and the finalizer frees only plain memory (by then the timeline's
// collected neighbours may be gone, and so may its player).

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "display/swf/SParser.h"
#include "display/swf/SceneInfo.h"
#include "media/sound/SoundSamples.h"

namespace Quenvar {
class Toplevel;
}

namespace avm1 {
class ClipActions;
class DisplayScriptObject;
}  // namespace avm1

namespace coreplayer {

class ActionList;
class CorePlayer;
class PlayerAvmCore;
class ScriptPlayer;
struct SCharacter;
struct SObject;
struct PlaceInfo;

class StreamSoundChannel;

// The streaming sound of a timeline as its head tag describes it, the channel that plays
// its blocks, and the timeline's sound transform. While the channel exists, the stream
// reader (`feedStreamSound`) reads the blocks from `lookAheadPos` on, ahead of the
// timeline, and takes over the StartSound tags it meets: each waits in `pendingStarts`
// with the stream frame it belongs to, and starts once the mix is within one output
// buffer of that frame's block, so that it keeps step with the sound; the timeline
// itself then skips them.
struct SoundStreamState {
    static constexpr int32_t kDefaultPlaybackFormat = 11;  // 22 kHz, 16-bit, stereo
    int32_t playbackFormat = kDefaultPlaybackFormat;
    uint8_t streamFormat = 0;
    uint16_t samplesPerFrame = 0;
    uint16_t loadSamplesPerFrame = 0;
    bool soundLoad = false;
    int16_t latencySeek = 0;
    bool starved = false;
    bool ended = false;
    int32_t framesBuffered = 0;
    int32_t lookAheadPos = 0;
    // One reference; listed with the player's streaming timelines while set.
    StreamSoundChannel* channel = nullptr;
    // Frames the reader has read since the channel started.
    int32_t framesRead = 0;
    struct PendingStart {
        int32_t frame;   // counted as `framesRead`
        int32_t tagPos;  // the StartSound tag's header
    };
    std::vector<PendingStart> pendingStarts;
    SoundXform transform;
    bool hasChannel() const { return channel != nullptr; }
};

class ScriptThread;

// Tells holders of a timeline whether it survived a script call: `timeline` is
// cleared when the timeline is destroyed (at the latest by its finalizer). Holders
// keep a use of it (a shared pointer) while script runs and only test the pointer; it
// keeps nothing alive.
struct LivenessToken {
    ScriptThread* timeline;
};

class ScriptThread : public Zunder::GCTraceableObject {
public:
    enum Flags : uint16_t {
        kLoop = 0x0001,
        kPlaying = 0x0002,
        kPlayingPair = 0x0004,
        kPlayingBits = kPlaying | kPlayingPair,
        kEndReached = 0x0010,
        kSkipAdvanceOnce = 0x0020,
        kSeeking = 0x0040,
        kPlayRequested = 0x0080,
        kStreamSeekPending = 0x0100,
        kFrozen = 0x0200,
        kOwnsDisplayObject = 0x0800,
        kWaitingForData = 0x2000,
    };
    // The last content version whose gotos mark the timeline's subtree.
    static constexpr int32_t kLastSubtreeMarkingVersion = 9;
    // Results of doTag, runToFrame and seekFrame.
    enum Result : int32_t {
        kDone = 0,
        kWaiting = 1,
        kEndOfStream = 2,
        kMalformed = -1,
        kNoDisplayObject = -2,
        kNoMovie = -3,
        kAborted = -5,
    };
    enum ClipEvent : uint32_t {
        kLoadEvent = 0x1,
        kEnterFrameEvent = 0x2,
        kUnloadEvent = 0x4,
        kInitializeEvent = 0x200,
        kDataEvent = 0x100,
        kOncePerFrameEvents = 0x40307,
        kScript3Events = 0x101,
    };

    // A new timeline in the player's collector, registered with the player.
    static ScriptThread* create(CorePlayer* player);
    ~ScriptThread() override;
    ScriptThread(const ScriptThread&) = delete;
    ScriptThread& operator=(const ScriptThread&) = delete;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    void reset();
    void destroy();
    void setMovie(ScriptPlayer* owner) { movie = owner; }
    void setRootObject(SObject* object) { rootObject = object; }

    void play(bool rewindAtEnd);
    void stop();
    // Stops the timeline and seeks the frame (a negative one is frame 0). In ActionScript
    // 3 content up to kLastSubtreeMarkingVersion every display object of the timeline's
    // subtree then counts as placed by a timeline (`markSubtree`), its name fixed.
    void gotoFrame(int32_t frame);
    void advance();
    int32_t seekFrame(int32_t frame, bool replay);
    int32_t runToFrame(int32_t frame);
    int32_t findLabel(const char* label, int32_t fromFrame, bool caseInsensitive);
    const char* getFrameLabel(int32_t frame);
    const char* currentLabel() const;
    // Delivers a clip event to the timeline's clip (ScriptThreadClipEvents.cpp): its
    // clip actions, its button frame labels and its script handlers. `list` takes the
    // queued work instead of the player's lists. True when anything was queued.
    bool dispatchClipEvent(uint32_t event, uint8_t keyCode = 0, bool buttonFlag = false,
                           ActionList* list = nullptr);
    // The handler mask of the clip's script object, recomputed along its prototypes;
    // 0 without a script object.
    uint32_t getClipEventMask();
    // The clip-event handlers of a sprite placed with clip actions; null otherwise.
    virtual avm1::ClipActions* getClipActions() { return nullptr; }
    // Made on first use; the timeline owns one use.
    std::shared_ptr<LivenessToken> getLivenessToken();

    int32_t doTag();
    // While the timeline waits for a movie its import tag names, the actions it queued
    // in the player's four lists move, list by list and in their order, into its
    // `deferredActions` (made on the first wait); while script runs the next record of
    // the frame list stays. Once the import completes they move back behind what was
    // queued meanwhile.
    void deferQueuedActions();
    void restoreDeferredActions();
    // The position just past the End tag's header of a whole tag stream, 0 (with the
    // player told) when the stream is malformed.
    static int32_t findStreamEnd(CorePlayer* player, const uint8_t* data, int32_t length);
    void showFrame();
    void decodeScriptBlocks();

    // The timeline's own sound transform, made on first use as the identity.
    SoundXform& getSoundTransform() { return getSoundStream().transform; }
    // Keeps the stream channel's queue a few output buffers ahead of what the mix has
    // taken, reading frames of the stream (`feedStreamSound`).
    void topUpStreamSound();
    void stopStreamSound();

    bool isPlaying() const { return flags & kPlaying; }
    bool isSeeking() const { return flags & kSeeking; }
    bool isMainTimeline() const;
    bool isScript3Movie() const;
    // Sets the timeline-placed flag of the script object of the root object and of each
    // of its descendants.
    void markSubtree();

    SParser parser;
    bool destroyed = false;
    std::unique_ptr<SceneInfo> sceneInfo;
    uint16_t flags = 0;
    Zunder::GCMember<SObject> rootObject;
    CorePlayer* player = nullptr;
    Zunder::GCMember<ScriptPlayer> movie;
    Zunder::GCMember<ScriptThread> parent;
    int16_t status = 0;
    int32_t currentFrame = -1;
    int32_t frameDataStart = 0;
    int32_t bytesAvailable = 0;
    int32_t dataOffset = 0;
    int32_t frameCount = 0;
    int32_t depth = 0;
    int32_t pendingAbcPos = -1;
    uint32_t clipEventsSeen = 0;
    // Position of the most recent FrameLabel string in the data; -1 after a rewind.
    int32_t currentLabelPos = -1;
    std::set<int32_t> decodedTags;
    std::unique_ptr<SoundStreamState> soundStream;
    // The frame a waiting run resumes at.
    int32_t resumeFrame = -1;
    // The timeline's place in the player's NewScriptThreadList.
    int32_t listIndex = 0;
    // Set while the player's registry lists the timeline (and its roots hold it).
    bool registered = false;
    // The purge of the timeline's queued actions the player's open batch will apply.
    ActionPurgeMark actionPurgeMark;
    // The clip's legacy script object, once one was made: one counted reference.
    Zunder::RCMember<avm1::DisplayScriptObject> clipObject;
    std::shared_ptr<LivenessToken> livenessToken;
    // The actions set aside while the timeline waits for an import; null before the
    // first wait.
    Zunder::GCMember<DeferredActionLists> deferredActions;
    // gcTrace names rootObject, movie, parent, clipObject and deferredActions.

    // The movie's main clip character placed at the timeline's depth under the stage as
    // the timeline's display object; false when it could not be placed.
    bool createDisplayObject();

protected:
    explicit ScriptThread(CorePlayer* player);

private:
    bool mayExecuteControlTags() const;
    void runTag(uint16_t code);
    void recordScriptBlock();
    SoundStreamState& getSoundStream();
    void soundStreamBlock();
    // Reads the stream's tags of one frame from `lookAheadPos`; false when it could not
    // reach that frame's end (the data has not arrived, or the stream ended).
    bool feedStreamSound();
    // Starts the StartSound tags whose stream frame the mix has about reached.
    void runDueStreamStarts();

    // Control tags.
    void placeObject();
    void placeObject2(int version);
    void readClipActions(PlaceInfo& info);
    void decodePlaceObjectMetadata(PlaceInfo& info);
    SCharacter* findCharacterForClass(const char* className);
    bool callIntoScript(PlayerAvmCore* core, const std::function<void(Quenvar::Toplevel*)>& call);
    void placeBitmap();
    void removeObject2();
    void soundStreamHead();
    void startSound(bool withClassName);
    void setTabIndex();
    void videoFrame();
    void doInitAction();
    // Definition tags.
    void setCharacterData(SCharacter* character);
    void defineShape(uint16_t code);
    void defineMorphShape(uint16_t code);
    void defineButton(uint16_t code);
    void defineButtonPart(bool sound);
    void defineSprite();
    void defineBits(uint16_t code);
    void jpegTables();
    void defineFont();
    void defineFont2(uint16_t code);
    void defineFontInfo(uint16_t code);
    void defineFont4();
    void readFontTables(SCharacter* font);
    void handContentToLoader();
    void defineFontAlignZones();
    void csmTextSettings();
    void defineText(uint16_t code);
    void defineEditText();
    void defineSound(uint16_t code);
    void defineVideoStream();
    void defineBinaryData();
    void defineScalingGrid();
    void freeCharacter();
    void exportAssets();
    void importAssets(bool second);
    void defineSceneAndFrameLabelData();
    void enableTelemetry();
    void enableDebugger2();
    void debugId();
    void scriptLimits();
    void fileAttributes();
    void bindSymbolClasses(SParser& blocks, bool& bindingFailed);
};

}  // namespace coreplayer

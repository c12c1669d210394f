#pragma once
// The native half of a MovieClip: a Sprite whose node has a timeline (a `ScriptThread`)
// that scripts read and move. A clip without a node, or whose node has no timeline,
// has no timeline: its readers answer 0, null or false and its movers do nothing.
//
// Frames: the timeline counts frames from 0 over all its scenes; scripts count them
// from 1 within the current scene. A goto's target is a 0-based frame of the whole
// timeline, worked out from a frame number or label and a scene (`resolveTarget`).
//
// Frame scripts: `m_frameScripts` maps a 0-based frame to the function `addFrameScript`
// registered for it; only an object value counts as a script. While one of the clip's
// frame scripts runs (`m_inFrameScript`), a goto is only recorded as the pending goto,
// a later one replacing an earlier: `isGotoPending()` holds until `applyPendingGoto`
// performs it after the script returns. A goto of SWF 10 content and later runs the
// player's queued step before it returns, so the new frame's objects and scripts exist
// when the caller goes on; SWF 9 content leaves them to the frame's own step.

#include <cstdint>

#include "api/display/SpriteObject.h"
#include "base/memory/GCMember.h"
#include "vm/core/Atom.h"

namespace coreplayer {
class ScriptThread;
struct SceneInfo;
}  // namespace coreplayer

namespace Quenvar {

class ArrayObject;
class HeapAtomHashtable;

class MovieClipObject : public SpriteObject {
public:
    static constexpr int32_t kNoPendingFrame = -1;
    // Content of this version and later runs the queued step inside a goto.
    static constexpr int32_t kGotoRunsQueuedStepVersion = 10;

    MovieClipObject(VTable* vtable, ScriptObject* delegate) : SpriteObject(vtable, delegate) {
        setFlag(kIsMovieClip, true);
    }
    ~MovieClipObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The frame-script operations the player's queued step calls.
    bool hasFrameScriptForCurrentFrame() override;
    bool hasFrameScript(int32_t frame) override;
    void runFrameScript(int32_t frame) override;
    void applyPendingGoto() override;

    bool isGotoPending() const { return m_pendingFrame != kNoPendingFrame; }
    // The timeline of the clip's node; null when the clip has none.
    coreplayer::ScriptThread* timeline() const;

    // ----- natives
    int32_t get_currentFrame();
    int32_t get_totalFrames();
    int32_t get_framesLoaded();
    String* get_currentLabel();
    String* get_currentFrameLabel();
    ScriptObject* get_currentScene();
    ScriptObject* get_scenes();
    bool get_isPlaying();
    bool get_enabled();
    void set_enabled(bool value);
    bool get_trackAsMenu();
    void set_trackAsMenu(bool value);
    void play();
    void stop();
    void nextFrame();
    void prevFrame();
    void gotoAndPlay(Atom frame, String* scene) { gotoFrame(true, frame, scene); }
    void gotoAndStop(Atom frame, String* scene) { gotoFrame(false, frame, scene); }
    void nextScene();
    void prevScene();
    void addFrameScript(const Atom* rest, uint32_t restCount);

private:
    void gotoFrame(bool play, Atom frame, String* scene);
    // The 0-based target of a frame value in a scene (null: the current scene); -1 for
    // a missing label that is no error.
    int32_t resolveTarget(coreplayer::ScriptThread* thread, Atom frame, String* scene);
    int32_t labelTarget(coreplayer::ScriptThread* thread, String* label, int32_t sceneIndex);
    // Goes to `target` now, or records it while a frame script of the clip runs.
    void performGoto(int32_t target, bool play);
    void gotoNow(coreplayer::ScriptThread* thread, int32_t target, bool play);
    void runQueuedStepForVersion(coreplayer::ScriptThread* thread);
    // The index of the scene the play head is in; 0 without scene records.
    static int32_t currentSceneIndex(coreplayer::ScriptThread* thread);
    static int32_t currentSceneFirstFrame(coreplayer::ScriptThread* thread);
    ScriptObject* makeScene(coreplayer::ScriptThread* thread, int32_t sceneIndex);
    // The labels of a timeline without scene records, from its FrameLabel tags.
    ArrayObject* labelsFromTags(coreplayer::ScriptThread* thread);
    ScriptObject* makeFrameLabel(String* name, int32_t frame, uint32_t sceneOffset);

    Zunder::GCMember<HeapAtomHashtable> m_frameScripts;
    int32_t m_pendingFrame = kNoPendingFrame;
    bool m_playing = false;
    bool m_pendingPlay = false;
    bool m_inFrameScript = false;
    // gcTrace names m_frameScripts.
};

}  // namespace Quenvar

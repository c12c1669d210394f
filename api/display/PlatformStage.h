#pragma once
// What a Stage leaves to its platform: the display state, the full-screen source
// rectangle and sizes, orientation, stage videos, GPU compositing and the native window.
// A stage's platform stage is bound to the stage's display list and the toplevel of its
// class; the class-level one, which only answers whether orientation can change, is
// bound to the player alone. Either reaches the platform only through the display list's
// view (its `ViewClient`) and the player's operations.
//
// The platform stage keeps no display state of its own: the full-screen state lives in
// the view and its client, the source rectangle in the player. Only the stage-video list
// and the supported-orientation list it last answered are kept, so repeated reads
// answer the same objects.
//
// Display-state names: "normal" 0, "fullScreen" 1, "fullScreenInteractive" 2, matched
// exactly. A refused change (SecurityError 2152) leaves the state as it was.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/RCObject.h"
#include "player/view/ViewClient.h"
#include "vm/core/Atom.h"

namespace coreplayer {
class CorePlayer;
class DisplayList;
class PlayerToplevel;
class View;
struct SecurityContext;
}  // namespace coreplayer

namespace Quenvar {

class AvmCore;
class RectangleObject;
class ScriptObject;
class StageObject;
class String;

class PlatformStage : public Zunder::RCObject {
public:
    enum class DisplayState : int32_t { kNormal = 0, kFullScreen = 1, kFullScreenInteractive = 2 };

    // The variant the player's platform makes: a worker's player makes the worker's, every
    // other player the touch platform's.
    static PlatformStage* create(coreplayer::DisplayList* displayList, coreplayer::PlayerToplevel* toplevel);
    static PlatformStage* createForClass(coreplayer::CorePlayer* player);
    // The list is being deleted; the stage answers as one without a view.
    void releaseDisplayList() { m_displayList = nullptr; }
    // Whether the core runs a worker's player rather than the main one.
    static bool isWorkerCore(AvmCore* core);
    // Whether the core runs in the root player: not a worker's core, nor that of a player
    // another player made. A core without a player counts as the root's.
    static bool runsInTheRootPlayer(AvmCore* core);
    ~PlatformStage() override;

    virtual bool supportsOrientationChange() = 0;
    String* getDisplayState();
    virtual void setDisplayState(StageObject* stage, String* name);
    // Null while no rectangle is set.
    ScriptObject* getFullScreenSourceRect();
    virtual void setFullScreenSourceRect(RectangleObject* rectangle);
    uint32_t getFullScreenWidth();
    uint32_t getFullScreenHeight();
    virtual void setOrientation(String* name) = 0;
    virtual void setAspectRatio(String* name) = 0;
    virtual String* getDeviceOrientation() = 0;
    virtual bool getAutoOrients() = 0;
    virtual void setAutoOrients(bool autoOrients) = 0;
    virtual ScriptObject* getSupportedOrientations() = 0;
    // No stage video exists on these platforms: one empty list, made once and kept.
    virtual ScriptObject* getStageVideos(StageObject* stage);
    // The stage's Vector.<Stage3D>, made once and kept: empty here.
    virtual ScriptObject* getStage3Ds(StageObject* stage);
    virtual bool isWmodeGPU();
    virtual bool allowsFullScreen();
    // Neither platform supports native windows, so no owner check runs.
    ScriptObject* getNativeWindow(StageObject* stage);

    // Orientation names and the view's codes: an unknown name is the unknown code, and
    // an aspect ratio other than "portrait" or "landscape" is "any".
    static coreplayer::ViewClient::Orientation orientationCode(const String* name);
    static coreplayer::ViewClient::AspectRatio aspectRatioCode(const String* name);
    static const char* orientationName(coreplayer::ViewClient::Orientation code);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    static constexpr uint32_t kRenderModeGpu = 2;

protected:
    PlatformStage(coreplayer::DisplayList* displayList, coreplayer::PlayerToplevel* toplevel);
    explicit PlatformStage(coreplayer::CorePlayer* player);
    coreplayer::View* view() const;
    coreplayer::CorePlayer* owningPlayer() const;
    String* newString(const char* text) const;
    // The security context of the running code; null for engine code.
    coreplayer::SecurityContext* callerContext() const;
    // A new Vector.<String> of the names.
    ScriptObject* newStringVector(const char* const* names, uint32_t count) const;

    Zunder::GCMember<coreplayer::DisplayList> m_displayList;
    Zunder::GCMember<coreplayer::PlayerToplevel> m_toplevel;
    coreplayer::CorePlayer* m_player = nullptr;
    Zunder::RCMember<ScriptObject> m_stageVideos;
    Zunder::RCMember<ScriptObject> m_supportedOrientations;
    Zunder::RCMember<ScriptObject> m_stage3Ds;
    // gcTrace names m_displayList, m_toplevel, m_stageVideos, m_supportedOrientations and
    // m_stage3Ds.

private:
    // Steps 2 to 5 of a display-state change: SecurityError 2152 for a refusal.
    void checkDisplayStateAllowed(DisplayState state);
    // Application and runtime content, and content while the settings override the
    // user-invoked rule, may go full screen; no user-invoked action runs in this player.
    bool isCallerTrusted() const;
};

}  // namespace Quenvar

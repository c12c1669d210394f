#pragma once
// The platform player: the player core with this platform's answers, its timers, its
// OpenGL ES contexts, its link to the stage view and the entry points through which the
// stage view drives it (ticks, the root movie, mouse, touch and gesture input). Main
// thread only.
//
// Made by the process globals (`factory`), it starts active, in the gesture input mode,
// with a timer glue without timers and with its main GL context chosen by the
// rendering engine (CTPlayerGL.cpp): the GPU engine takes OpenGL ES 2, the direct engine
// OpenGL ES 3 or else 2, and either then renders in the core's GPU mode; otherwise, or
// when that failed, `glEngine` is the CPU engine and the context OpenGL ES 1 when one
// can be made (none at all leaves `glContext` null).
//
// Teardown runs once (`tornDown`): the first `close` kills the timers and, inside an
// entry, stops the network timer, lets the timer glue and the string property go and
// runs the core's close; later calls, the destructor's among them, find it done.
//
// Every tick and input entry runs inside `enterPlayer` of the player it reaches, so a
// pending shutdown or a heap that must not be entered ends it without its work.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/notifications/RemoteNotifierRegistry.h"
#include "base/geom/SRECT.h"
#include "base/memory/GCMember.h"
#include "host/eagl/EAGLContext.h"
#include "host/foundation/PropertyList.h"
#include "host/foundation/RunLoop.h"
#include "ios/shell/player/CTGLContextSource.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/view/CTStageViewLink.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"

namespace render {
struct DisplayConfig;
}  // namespace render

namespace Quenvar {
class RemoteNotifierObject;
}  // namespace Quenvar

namespace coreplayer {
struct GestureEventData;
struct TouchEventData;
}  // namespace coreplayer

namespace ios {

class CTPlayerTimerGlue;
class CTStageViewSeam;
class CTWindow;
class HeskRuntime;

// What a player is made with besides its creation: where its GL contexts come from (EGL
// when null) and the descriptor its rendering engine follows (the active one when null).
struct CTPlayerEnvironment {
    std::shared_ptr<CTGLContextSource> glContexts;
    CTAppDescriptor* descriptor = nullptr;
};

class CTPlayer : public coreplayer::CorePlayer {
public:
    CTPlayer(const coreplayer::PlayerCreation& creation, CTPlayerEnvironment environment = {});
    ~CTPlayer() override;
    static coreplayer::PlayerFactory factory(CTPlayerEnvironment environment = {});

    // ---- GL contexts (CTPlayerGL.cpp) ---------------------------------------------------
    // A second context in the main context's share group, for the GPU and direct engines
    // (OpenGL ES 3 or else 2 for direct), made current with a 200 x 200 colour and depth
    // framebuffer checked once and deleted again; false for other engines or when none
    // could be made.
    bool createSharedGLContext();
    // No context is current afterwards.
    void releaseGLContext();
    // A texture upload worker's context, made on the worker as the shared context is and
    // kept for that thread only; releasing it first waits for its GL work to finish.
    bool createWorkerGLContext() override;
    void releaseWorkerGLContext() override;

    // ---- Platform answers ---------------------------------------------------------------
    void reportPerformance(int reason) override;
    bool exitHandsOnRequest() override { return false; }
    bool hasNativeWindows() override { return false; }
    bool autoExitChangeable() override { return false; }
    bool supportsDefaultApplication() override { return false; }
    bool supportsStartAtLogin() override { return false; }
    bool canBrowseForFiles() override { return false; }
    // The idle timer is turned back on first, then off again when the device keeps awake.
    void applySystemIdleMode() override;
    // The debugger's dialogs (`ios/shell/debugger/`): a non-empty host the user enters
    // is kept as the "debuggerMachine" setting; the wait for a connecting debugger
    // holds `waitingForDebugger` while it lasts.
    std::optional<std::string> askDebuggerHost() override;
    int listenForDebugger(const std::string& host, uint32_t port) override;
    coreplayer::ApplicationRuntime* applicationRuntime() override;
    // The application container's file manager, so that shared objects are written there.
    std::unique_ptr<coreplayer::FileManager> createFileManager() override;
    // The stand-in main screen, the only one (CTScreen.h).
    std::unique_ptr<coreplayer::ScreenService> createScreenService() override;
    // A UIKit field over the stage view (ios/views/CTStageText.h).
    coreplayer::StageTextPlatform* createStageText(coreplayer::StageTextCallback* client,
                                                   coreplayer::PlayerToplevel* toplevel,
                                                   bool multiline) override;
    // A web view over the stage view (ios/views/PlatformWebViewIOS.h).
    coreplayer::PlatformWebView* createWebView(coreplayer::CoreWebViewClient* client,
                                               bool useNative) override;
    // The system player behind the stage view, for a stream a stage video shows
    // (ios/video/StageVideoNativePlayback.h).
    std::unique_ptr<coreplayer::NetStreamNativePlayback> createNativePlayback(
        coreplayer::NetStreamCore& stream, Quenvar::StageVideoObject& stageVideo) override;
    // The platform video texture's movies (ios/video/MovieTexturePlayer.h); none for
    // another resource.
    std::unique_ptr<coreplayer::VideoTexturePlayer> createVideoTexturePlayer(
        stage3d::VideoTextureCore& texture) override;
    // The capabilities describe the device as the host stand-ins give it when the first
    // script needs them (CTDeviceProfile.h).
    void queryCapabilities(avm1::ScriptObject* capabilities) override;
    // A new stage size reads the key window again, so the capabilities' resolution
    // follows it.
    void stageResized(coreplayer::DisplayList& list) override;
    // The active descriptor's EnablePingback.
    bool isPingbackEnabled() override;
    // The runtime kind, the system (its OS text escaped), the architecture and the
    // language code.
    void addPingbackParameters(std::string& query) override;
    void setRunInBackground(bool value) override { executeInBackground = value; }
    bool getRunInBackground() override { return executeInBackground; }
    void traceOutput(const char* text) override;
    // A URL the player navigates to leaves the application: the shared application opens
    // it, without the leading white space. Content above version 14 opens the text as a
    // URL where it parses as one; otherwise, or when it does not, the text is opened
    // percent-encoded. 0 for text that is not UTF-8 or names no URL, else the answer of
    // the application's openURL.
    int32_t navigateToUrlNow(const char* url, const char* target, bool flag) override;
    // An "FSCommand:" command (any case, after leading white space): "allowscale" sets the
    // scale mode (showAll when its argument reads as true, else noScale) and lays the view
    // out again, "showmenu" sets the show-menu flag; nothing else changes anything. Answers
    // whether the command was handled: "quit" and "exec" are not (the application is not
    // ended, nothing is run), every other command is.
    bool handleFSCommand(const char* command, const char* argument);
    void platformCommand(const char* command, const char* argument) override {
        handleFSCommand(command, argument);
    }
    // The key name of a console message id.
    std::string getLocalizedString(int32_t id) override;
    // From the runtime bundle's UI text table (ContentUITextTable).
    std::string getUIText(const char* id) override;
    bool isApplicationActive() override { return isActive; }
    bool hostAllowsThirdPartyStorage(coreplayer::SecurityContext*) override { return false; }
    // The frames come from the stage view's display tick, so the core's platform timer
    // only counts as running.
    bool startTimer(int32_t /*interval*/, int32_t /*resolution*/) override { return true; }
    void stopTimer() override {}
    void close() override;

    // ---- Input modes (CTPlayerInput.cpp) ------------------------------------------------
    static constexpr uint32_t kSupportedInputModes = kInputTouchPoint | kInputGesture;
    static constexpr int32_t kPadTouchPoints = 11;
    static constexpr int32_t kPhoneTouchPoints = 5;
    uint32_t getSupportedInputModes() override;
    bool setInputMode(uint8_t mode) override;
    int32_t getMaxTouchPoints() override;
    // A finger is no pointer with a cursor.
    bool supportsCursor() override { return false; }

    // ---- The stage view -----------------------------------------------------------------
    void setRunLoop(host::RunLoop* loop) { runLoop = loop; }
    void setStringProperty(const char* text);
    const char* getStringProperty() const { return stringProperty ? stringProperty->c_str() : nullptr; }
    void clearStringProperty() { stringProperty.reset(); }
    CTStageViewLink* getStageView() const { return stageView; }
    void setStageView(CTStageViewLink* view) { stageView = view; }
    // Makes the display list's view, its window shown in the stage view's window and the
    // view's client over the stage view, then opens the window and answers it.
    CTWindow* attachStageView(CTStageViewSeam& view);
    void setContentSize(double width, double height);
    // The stage view's content size as a stage rectangle, truncated; empty without one.
    void getContentRect(Zunder::SRECT* out);
    // The stage view's bounds in pixels, truncated: height in the upper 32 bits.
    uint64_t getViewPixelSize();
    bool isFullScreen();
    // The display configuration the GPU renderer's GL context draws for: the stage view
    // at its size in pixels, visible, 8 bits a channel, the descriptor's depth and
    // stencil, and the GPU-mode switches when the player renders in the GPU mode; false
    // without a stage view.
    bool getDisplayConfig(render::DisplayConfig* out);
    // Logs, the first time only, that the GPU or direct engine draws in software instead
    // and why.
    void reportSoftwareFallback(const char* reason);
    bool softwareFallbackReported = false;

    // ---- URL streams ----------------------------------------------------------------------
    // The platform's stream for a loader; `app:` and `app-storage:` URLs name files of the
    // runtime's application and storage directories (none without a runtime).
    net::URLStream* createURLStream(net::URLStreamCallback& client, const std::string& url) override;
    std::optional<std::string> applicationFilePath(const std::string& url);
    // Any thread: a delivery of the player's messages runs on the run loop of the thread
    // that made the player, unless the player has gone by then; once the application
    // delegate has named its notifier, the notifier asks for the delivery instead.
    void wakeMainThread() override;
    static constexpr int32_t kMessageBudgetMillis = 50;
    using AsyncMessageNotifier = std::function<void()>;
    void setAsyncMessageNotifier(AsyncMessageNotifier notifier);
    // The application's initial events go out through the application delegate.
    void onApplicationContentReady() override;

    // ---- Remote notifications (CTPlayerRemoteNotifications.cpp) ------------------------
    // "alert", "sound" and "badge", in this order.
    std::vector<std::string> getSupportedNotificationStyles() override;
    // Registers with the system for the styles' notification types (alert 4, sound 2,
    // badge 1), all three when none are given; a style of another name cancels the
    // registration. Systems from version 8 are asked for the user's settings first.
    void subscribeRemoteNotifications(const std::vector<std::string>* styles) override;
    // The same registration, for no type.
    void unsubscribeRemoteNotifications() override;
    // What the system tells the application, for the notifiers listening for it: the
    // device token as a "token" event (its bytes in lowercase hexadecimal), a refused
    // registration as a "status" event (the error's description as code, level "error"),
    // an arriving notification's payload as a "notification" event's data.
    void remoteNotificationTokenReceived(const std::vector<uint8_t>& deviceToken);
    void remoteNotificationRegistrationFailed(const std::string& error);
    void remoteNotificationReceived(const host::PropertyListDictionary& payload);

    // ---- Entry points of the stage view -------------------------------------------------
    // Starts loading the root movie from a path or URL (CorePlayer::loadMovie) for the
    // request origin given, sizes the stage view for its frame when its header has arrived
    // meanwhile and (re)starts the network timer; false when the VM could not be entered.
    bool openRootMovie(const std::string& url, std::unique_ptr<coreplayer::RequestOrigin> origin = nullptr);
    void onDisplayTick();
    void stopTimers();
    enum MouseKind : int32_t { kMouseDown = 0, kMouseUp = 1, kMouseMove = 2 };
    void handleMouse(int32_t kind, double x, double y);
    void handleDoubleClick(double x, double y);
    void handleTouch(const coreplayer::TouchEventData& touch);
    void handleGesture(coreplayer::GestureEventData& gesture);
    // Whether the display tick plays a frame: the root movie has started.
    bool isPlaying() const { return movieLoaded; }

    // The play tick's and the network tick's share of the socket work: one poll of each
    // live socket operation of this player, none while it is closing.
    virtual void serviceSocketOperations();

    CTPlayerTimerGlue* timerGlue() const { return m_timerGlue.get(); }

    bool waitingForDebugger = false;
    host::RunLoop* runLoop = nullptr;
    bool didLoadSent = false;
    int32_t glEngine = 0;
    std::shared_ptr<host::EAGLContext> glContext;
    std::shared_ptr<host::EAGLContext> sharedGLContext;
    uint64_t launchStamp = 0;
    HeskRuntime* runtime = nullptr;
    // The API version of the descriptor's namespace.
    int32_t namespaceApiVersion = 0;
    bool isActive = true;
    bool executeInBackground = false;

private:
    void deliverToRemoteNotifiers(Quenvar::RemoteNotifierRegistry::Listening kind,
                                  const std::function<void(Quenvar::RemoteNotifierObject&)>& deliver);
    void createMainGLContext(int32_t engine);
    // A context in the main context's share group for the GPU and direct engines; null
    // for other engines or when none could be made.
    std::shared_ptr<host::EAGLContext> makeContextInMainGroup();
    // The view input goes to, with its player: the display list's.
    coreplayer::View* inputView() const;

    std::shared_ptr<CTGLContextSource> m_glContexts;
    std::unique_ptr<CTPlayerTimerGlue> m_timerGlue;
    CTStageViewLink* stageView = nullptr;
    // Counts the window `attachStageView` made: the core's window pointer does not, and a
    // reap would take a window nothing counts.
    Zunder::RCMember<coreplayer::Window> m_attachedWindow;
    std::optional<std::string> stringProperty;
    bool tornDown = false;
    host::RunLoop* m_mainRunLoop = nullptr;
    // Names this player while it lives, for deliveries queued on the main run loop; read
    // and cleared on the main thread only.
    std::shared_ptr<CTPlayer*> m_liveSelf = std::make_shared<CTPlayer*>(this);
    std::mutex m_notifierLock;
    AsyncMessageNotifier m_asyncMessageNotifier;
};

}  // namespace ios

#pragma once
// The player object: the halt flag, the movie lists, the display list, the VM binding,
// the settings that movie tags change, and the members its CorePlayer*.cpp files hold
// (placement, the frame loop, levels, input dispatch, sounds, URL requests). What it
// has no part for answers "absent": no debugger, no network for imports; the access
// check allows application content.
//
// One flag halts the player: `resourceLimitHit`. While it is set no timeline of the
// player advances; both setResourceLimitHit and signalResourceLimitHit write it.
//
// Placement limits: a placed object has at most kMaxPlacementNesting ancestors, so
// that the placements nested inside a sprite's first frame, and every walk of the tree,
// stay far inside the native stack; and the player's display objects alive at once,
// `liveDisplayObjects` (every node made and not yet destroyed, the stage roots among
// them), stay within `displayObjectBudget`. A placement that `nestsPastLimit` or finds
// the `displayObjectBudgetSpent` places nothing, halts the player and writes a
// life-events line naming the limit. No real movie meets either. A script's addChildAt
// is held to the same nesting bound for the whole subtree it moves: one that would put
// any of its objects past the limit moves nothing, halts the player and writes the
// line.
//
// The resource-limit stop: once the flag is set, the first `checkResourceLimitStop`
// that is not suppressed sends the platform "FSCommand:quit", writes a life-events
// line and clears the player; `quitSent` records that it happened, so it happens once
// and every later check answers "stopped".
//
// Levels: `rootMovie` is level 0, made by the constructor, and heads the chain of levels
// (ScriptPlayer.h); a new level is linked right after it. Levels from
// kFirstAppRootDomainLevel up are internal: only a request that says so makes one.
//
// The frame loop (CorePlayerFrameLoop.cpp): `frameDepth` counts the ticks (`doPlay`) in
// progress, and no message is delivered outside a tick while it is positive. Render
// tuning rests in `rendersEveryFrame` (divisor 8, no skip interval) from the start of
// the frame clock, and returns there whenever the player falls two frames behind.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "avm1/actions/ActionContext.h"
#include "avm1/actions/ActionList.h"
#include "avm1/actions/ValueStack.h"
#include "avm1/core/ClipActionPlayer.h"
#include "avm1/core/EditTextTable.h"
#include "avm1/core/ScriptRuntime.h"
#include "base/geom/ContentVersionSource.h"
#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"
#include "base/jobs/AsyncJobPlayer.h"
#include "base/memory/FixedAlloc.h"
#include "base/memory/OOMListener.h"
#include "base/net/NetworkASyncPlayer.h"
#include "base/platform/PlatformMenuHost.h"
#include "base/threads/ThreadList.h"
#include "display/list/DisplayList.h"
#include "display/list/DisplayListManager.h"
#include "display/node/SObjectAuxiliaryData.h"
#include "display/swf/NewScriptThreadList.h"
#include "display/swf/ScriptThreadList.h"
#include "media/sound/SoundSamples.h"
#include "media/stream/NetStreamNativePlayback.h"
#include "media/stream/VideoTexturePlayer.h"
#include "net/security/SecurityContextTable.h"
#include "net/sockets/SocketPolicyConnect.h"
#include "net/sockets/XMLSocketConnectTimers.h"
#include "net/url/URLStreamLoader.h"
#include "player/core/ClipEventQueue.h"
#include "player/core/FrameClock.h"
#include "player/core/MediaComponentManager.h"
#include "player/core/PlatformFrameTimer.h"
#include "player/core/PlayerGCCallback.h"
#include "player/core/PlayerHeap.h"
#include "player/core/RunningAverage.h"
#include "player/globals/CoreGlobals.h"
#include "player/globals/IntervalMgr.h"
#include "player/input/BroadcastListeners.h"
#include "player/input/TouchCapabilities.h"
#include "player/input/VantorKey.h"
#include "player/net/LoginCredentials.h"
#include "player/net/PlayerPauseState.h"
#include "player/net/RequestOrigin.h"
#include "player/net/UrlRequestQueue.h"
#include "player/script/ComponentFactory.h"
#include "player/script/PlayerActivity.h"
#include "player/script/PlayerEventListeners.h"
#include "player/view/AsyncMessageQueue.h"
#include "player/view/DeviceCapabilities.h"
#include "player/view/ScreenService.h"
#include "render/bitmaps/BitmapCache.h"
#include "render/soft/fills/GradRampHashTable.h"
#include "render/soft/raster/EdgeAllocator.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "text/layout/CTFontCache.h"

namespace avm1 {
class ClipLoadRecord;
class DisplayScriptObject;
class ScriptCallFrame;
class ScriptFunctionBody;
}  // namespace avm1

namespace net {
class FileReferenceManager;
class HttpPolicyFetcher;
class LocalConnectionManager;
class NetConnectionCore;
class NetConnectionIO;
struct NetConnectionEnvironment;
class PolicyFileManager;
class SignedLibraryCache;
class UrlStreamAccess;
class URLStream;
class URLStreamCallback;
class URLStreamLoader;
}  // namespace net

namespace host {
class FileDialogs;
}  // namespace host

namespace Quenvar {
class NetStreamRegistry;
class RemoteNotifierRegistry;
class ScriptObject;
class ShaderJobManager;
class StageVideoObject;
class Toplevel;
}  // namespace Quenvar

namespace stage3d {
class VideoTextureCore;
}

namespace storage {
class SettingsManager;
}

namespace Zunder {
class BackgroundThreadManager;
class GCHeap;
struct FloatPoint;
struct SPOINT;
}  // namespace Zunder

namespace coreplayer {

class ApplicationRuntime;
class CorePlayerDebugger;
class PlayerDebugger;
class DragManager;
class GameInputManager;
class StageTextCallback;
class StageTextPlatform;
class CoreWebViewClient;
class PlatformWebView;
class PlayerToplevel;
class PlayerUrlStreamAccess;
class CoreGlobals;
class TextEngineGlue;
struct GestureEventData;
class PointerInput;
struct TouchEventData;
class PlayerAvmCore;
struct PlaceInfo;
struct SCharacter;
struct SObject;
class PlayerSoundHost;
class SoundMix;
class MicrophoneInstanceManager;
class CameraInstanceManager;
class PlatformCameraManager;
class Telemetry;
class TelemetrySocketTransport;
class TelemetryTransport;
class PlayerTelemetryHost;
struct TelemetryConfig;
struct SoundInfo;
class ScriptPlayer;
class PlayerTelemetry;
class PlayerTelemetryAgent;
class ScriptThread;
class SystemDisplay;
class View;
class Window;
class WindowInitOptions;

// A script error raised by a change of the display tree, by its error number
// (`ErrorId::EventDispatchRecursionOverflow` for a removal while the object's removal
// events run, `ErrorId::AddedIntoOwnSubtree`); the script API turns it into the error
// object of that number.
struct DisplayTreeError {
    int32_t errorId;
};

// The player is the legacy script runtime's player: it answers the runtime's
// resource-limit questions with its own flag, and gives clip actions their movie's
// security context. It is the platform timer of its frame clock and the host of its
// pause state, and it hears the page heap's memory status from the end of its
// construction to the start of its destruction.
class CorePlayer : public avm1::ScriptRuntime,
                   public avm1::ClipActionPlayer,
                   public Zunder::ContentVersionSource,
                   public PlatformFrameTimer,
                   public PauseHost,
                   public ActivityHost,
                   public Zunder::PlatformMenuHost,
                   public Zunder::OOMListener {
    class DisplayRoots;
    // Before the collector, so that the process-wide state is there before the player's
    // collector and stays until it is gone.
    PlayerGlobalsReference m_globalsReference;
    // The side record every display object shares until it needs one of its own: made
    // before the collector and gone after it, as the collector's last sweep at teardown
    // still destroys display objects that read it.
    std::unique_ptr<SObjectAuxiliaryData> m_sharedAuxiliary = std::make_unique<SObjectAuxiliaryData>();
    // So that the collector is there before and stays after every display object
    // of the player; the roots come right after it. Every field the roots read is made
    // before the first node (the display list's root, made last).
    PlayerHeap m_heap;
    std::unique_ptr<DisplayRoots> m_displayRoots;

public:
    // The kind of the first movie whose EnableDebugger2 tag was honoured.
    enum class DebuggerMovieKind { None, Script3, Legacy };
    static constexpr int kUndecidedDebuggerMode = 2;

    // The player's display objects live in `heap`; without one the player makes its own
    // collector (PlayerHeap.h). A player made for content that runs beside another
    // player's has that player as its root player and is a child.
    explicit CorePlayer(Zunder::GC* heap = nullptr, CorePlayer* root = nullptr);
    // A player made through `CoreGlobals::createPlayer`: it holds a reference on the
    // process-wide state for its lifetime, is in the player list while it lives, and
    // takes the frame-rate limit of the settings. A collector made for it is its own; such
    // a player is deleted outside its entries or by its pending shutdown.
    explicit CorePlayer(const PlayerCreation& creation, CorePlayer* root = nullptr);
    // Runs `close` first when it has not run.
    virtual ~CorePlayer();
    Zunder::GC* heap() const { return m_heap.gc(); }
    // Null for a player made without the globals.
    CoreGlobals* globals() const { return m_globalsReference.globals(); }

    // Shutdown. A player is running, shutdown-pending (`shutdownPending`: the next entry
    // runs the shutdown instead of its work) or shutdown-started (`shutdownStarted`: no
    // second shutdown starts, so an entry made while `destroy` runs does its work). A
    // heap in its out-of-memory abort makes every entry from a thread outside the heap
    // run the shutdown of the player it was meant for (PlayerEntry.h).
    bool isShutdownPending() const;
    void runPendingShutdown();
    // Asks for a shutdown while the player may be in use; it runs at the next entry.
    void requestShutdown() { shutdownPending = true; }

    // Platform operations and their defaults; a platform player overrides them. The
    // platform's own operations (`startTimer`, `stopTimer`, `wakeMainThread`,
    // `platformCommand`) answer "not done" here.
    // The player's clock in milliseconds.
    virtual int32_t getTimer();

    // The process's anti-aliased glyph engine, made on first use under the globals lock
    // with the root movie's SWF version; null for a player without the globals.
    textclassic::MaravexEngine* getMaravex();
    // The process's text engine glue, made by the first call (`CoreGlobals::getTextEngineGlue`);
    // null without globals.
    TextEngineGlue* getTextEngineGlue();
    // The device fonts this player's text fields asked for last.
    CTFontCache deviceFontCache;
    // Whether the text engine may lay out with font metrics scaled to whole pixels (a
    // text block's `applyNonLinearFontScaling`); this player lays out with linear ones.
    virtual bool scalesFontMetrics() { return false; }
    bool hasMaravex() const;
    bool startTimer(int32_t /*interval*/, int32_t /*resolution*/) override { return false; }
    void stopTimer() override {}
    // Asks the main thread to deliver the player's asynchronous messages soon.
    virtual void wakeMainThread() {}
    // The root movie has started, its first frame's objects made: the application's
    // content is ready for the platform to announce.
    virtual void onApplicationContentReady() {}
    // A command for the platform player ("FSCommand:quit" after a resource-limit stop).
    virtual void platformCommand(const char* /*command*/, const char* /*argument*/) {}
    virtual void showAlert(const char* /*message*/) {}
    // The platform's debugger dialogs: the host of the debugger to connect to, none when
    // the user declines; and a wait for a debugger that connects to `host` and `port`:
    // the accepted descriptor, or negative.
    virtual std::optional<std::string> askDebuggerHost() { return std::nullopt; }
    virtual int listenForDebugger(const std::string& /*host*/, uint32_t /*port*/) { return -1; }
    // The system idle mode: 1 keeps the device awake, 0 lets it sleep as usual. The
    // platform applies the flag after every change.
    int32_t keepAwake = 0;
    virtual void applySystemIdleMode() {}
    virtual void traceOutput(const char* /*text*/) {}
    virtual bool isApplicationActive() { return true; }
    virtual bool canRunInBackground() { return true; }
    virtual void setRunInBackground(bool value) { runInBackground = value; }
    virtual bool getRunInBackground() { return runInBackground; }
    virtual bool refreshView(void* /*view*/) { return false; }
    // The platform's answers to NativeApplication. Without an exit hand-on a script's
    // exit does nothing; without native windows there is no active window and the
    // window list is empty; an auto-exit that cannot change reads true.
    virtual bool exitHandsOnRequest() { return true; }
    virtual bool hasNativeWindows() { return true; }
    virtual bool autoExitChangeable() { return true; }
    virtual bool supportsDefaultApplication() { return true; }
    virtual bool supportsStartAtLogin() { return true; }
    // Whether File's browse dialogs can be shown now; a platform without them answers false
    // and a browse then reports error 3230.
    virtual bool canBrowseForFiles() { return true; }
    // The application runtime host, null where none runs.
    virtual ApplicationRuntime* applicationRuntime() { return nullptr; }
    // The host of the platform menus, menu items and the platform application: this
    // player, in whose collector they live. A menu choice reaches a script only while
    // the player has a script core; `menuBusy` is set while one is being dispatched.
    virtual Zunder::PlatformMenuHost* getPlatformHost() { return this; }
    Zunder::GC* gc() const override { return heap(); }
    void setBusy(bool busy) override { menuBusy = busy; }
    bool holdsTarget() const override { return m_avmCore != nullptr; }
    bool menuBusy = false;
    // Opens a URL outside the player (through the platform's navigation).
    virtual int32_t navigateToUrl(const char* url, const char* target, bool flag) {
        return navigateToUrlNow(url, target, flag);
    }
    virtual int32_t navigateToUrlNow(const char* /*url*/, const char* /*target*/, bool /*flag*/) { return 1; }
    // ----- the URL request queue (UrlRequestQueue.h)
    // Takes the request; false when the queue refused it.
    bool addUrlRequest(QueuedUrlRequest request);
    // Whether a body of that content type reads as a multipart form the upload check
    // refuses (MultipartBodyCheck.h); no content type refuses nothing.
    static bool uploadCheckRefuses(const std::string& contentType, const std::string& body);
    // Queues a script's fscommand: "FSCommand:" and the command, with the arguments as
    // the target; the next queue pass hands it to `platformCommand`.
    bool queueFSCommand(const std::string& command, const std::string& arguments, SecurityContext* maker);
    // Dispatches every pending request in queue order, or discards them all with
    // `discardAll` (teardown); requests queued meanwhile wait for the next pass.
    void doUrlRequests(bool discardAll);
    UrlRequestQueue urlRequests;
    // Clip loads that completed and wait for the frame step's "onLoadInit", which
    // `sendClipLoadInits` sends once the due frames have played.
    std::vector<std::shared_ptr<avm1::ClipLoadRecord>> completedClipLoads;
    void sendClipLoadInits();
    // What one dispatched request becomes: nothing (print, FSCommand and script-call
    // URLs, refused checks), a navigation the platform opens, or a load into a level;
    // the loader of a load that was started, else null.
    net::URLStreamLoader* processUrlRequest(QueuedUrlRequest& request);
    // A load that passed its checks, into the request's data object, its level
    // (`level` >= 0) or the clip its target path names: a URL longer than
    // kLongestLoadUrl is refused, an empty URL of a movie load unloads the target.
    net::URLStreamLoader* loadIntoTarget(QueuedUrlRequest& request, int32_t level);
    net::URLStreamLoader* loadIntoLevel(QueuedUrlRequest& request, int32_t level);
    // The response's text or variables go to `receiver`.
    net::URLStreamLoader* loadData(const QueuedUrlRequest& request,
                                   std::shared_ptr<UrlRequestTarget> receiver);
    // The loader's request for the queued one: the URL resolved against the maker's, the
    // kind, and the maker's context with the check kind of its final URL.
    static net::URLStreamLoader::Request loadRequestFor(const QueuedUrlRequest& request, int32_t checkKind);
    static constexpr size_t kLongestLoadUrl = 4094;
    // Empty, "_self", "_parent" or "_top", in any case.
    static bool isSameWindowTarget(std::string_view name);
    // The level a "_level" or "_vantor" name gives ("-" and digits after it, with at most
    // one '.'; any tail with `allowAnyTail`), or -1. Names are exact from version 7 of the
    // root movie, without regard to case before.
    int32_t parseLevelName(std::string_view text, bool allowAnyTail) const;
    // The alias a local file's content uses for a named window, so that it never reaches
    // a window other content opened: "_vantor" and eight hexadecimal digits, the same for
    // a name in any case.
    std::string getUniqueWindowName(const std::string& name);
    struct WindowNameAlias {
        std::string name;
        std::string alias;
    };
    std::vector<WindowNameAlias> windowNameAliases;
    // Login credentials per host, set by application content (LoginCredentials.h).
    LoginCredentialsTable loginCredentials;
    virtual void makeGLContextCurrent() {}
    virtual bool createGLContext() { return false; }
    // The GL context of a texture upload worker: prepared on the main thread before the
    // worker starts; created on the worker in the main context's share group and made
    // current there (false when the platform has none); released on the worker once its
    // uploads are done, after their GL work has completed, so that the main context sees
    // the textures when the result is reported.
    virtual void prepareWorkerGLContext() {}
    virtual bool createWorkerGLContext() { return false; }
    virtual void releaseWorkerGLContext() {}
    // Called once for every played frame.
    virtual void perFrameHook() {}
    virtual int32_t getDefaultScriptTimeout() { return kDefaultScriptTimeoutMs; }
    virtual std::string getLocalizedString(int32_t /*id*/) { return std::string(); }
    // The runtime's user-interface text of the id (an edit menu's caption, say); the empty
    // text on a player without the runtime's resources or for an id they lack.
    virtual std::string getUIText(const char* /*id*/) { return std::string(); }
    virtual bool setDepthAndStencil(bool wanted) { return wanted; }
    virtual bool isPingbackEnabled() { return true; }
    // Appends the platform's parameters to the version-pingback query.
    virtual void addPingbackParameters(std::string& /*query*/) {}

    // ----- the runtime version pingback (CorePlayerPingback.cpp)
    // The version a pingback reports, and the name of the file that records it.
    static constexpr const char* kPingbackRuntimeVersion = "28.0.0.125";
    // Once the root movie has loaded and started: reports the runtime version to the
    // service the settings name with one GET, unless this version was reported before
    // (its file in `versionDirectory`). Tried once per player.
    void sendVersionPingback();
    // After the report: on success the version directory holds only this version's
    // (empty) file, excluded from backup; on failure nothing is written.
    void writeVersionFile(bool success);
    bool pingbackAttempted = false;
    bool hadPreviousVersion = false;
    // "#heskversion" in the application's directory in Application Support.
    std::string versionDirectory;
    // The file of the version reported before, when there was one.
    std::string previousVersion;
    // The URL of the page hosting the player: the status (1, unknown) with no URL.
    virtual int32_t getHostPageUrl(const char** url) {
        *url = nullptr;
        return kHostPageUrlUnknown;
    }
    virtual int32_t getHostPageUrlAlternate(const char** url) { return CorePlayer::getHostPageUrl(url); }
    static constexpr int32_t kHostPageUrlUnknown = 1;
    // The host's last word on third-party storage for content of `context`.
    virtual bool hostAllowsThirdPartyStorage(SecurityContext* /*context*/) { return true; }
    // The kinds of peer-to-peer use the permission check is asked about.
    static constexpr uint32_t kPeerToPeerGroupUse = 1;
    // Whether the user's settings deny content the peer-to-peer use of `kind` through the
    // connection object `requester`; a check that must first ask the user sets
    // `promptPending` (when given). This platform keeps no such decision and asks no one:
    // nothing is denied and the flag stays as it was.
    virtual bool queryPeerToPeerPermission(storage::SettingsManager& /*settings*/,
                                           Quenvar::ScriptObject* /*requester*/, uint32_t /*kind*/,
                                           bool* /*promptPending*/) {
        return false;
    }
    // The page heap's memory status, on the thread that changed it. A request to free
    // memory purges the bitmap cache unless a thread is inside the player's collector,
    // and asks the next enter-frame slice for a cache purge while the movie plays; the
    // out-of-memory abort marks the process-wide `memoryAbort`, halts the player and
    // runs `onMemoryAbort`. Nothing while closing.
    virtual void onMemoryStatus(Zunder::MemoryStatus oldStatus, Zunder::MemoryStatus newStatus);
    void memoryStatusChange(Zunder::MemoryStatus oldStatus, Zunder::MemoryStatus newStatus) override {
        onMemoryStatus(oldStatus, newStatus);
    }
    // Without a worker aggregate only the platform's out-of-memory notice remains.
    void onMemoryAbort() { outOfMemory(); }
    virtual void outOfMemory() {}
    // Releases the player's subsystems once: sets `closing`, stops the frame timer, leaves
    // the player list, shuts the player's asynchronous operations down and drops its
    // message queue (a message posted afterwards is deleted unhandled), unloads the
    // levels, forgets the VM core, empties the action lists and unlinks the collector
    // callback. `destroy` deletes the player.
    virtual void close();
    virtual void destroy() { delete this; }
    // A file manager of the player's own, for its shared objects; the process's factory's
    // by default, null without one.
    virtual std::unique_ptr<FileManager> createFileManager();
    // The platform's screen service, for the Screen class of a toplevel; the base is a
    // platform without screens.
    virtual std::unique_ptr<ScreenService> createScreenService();
    // The platform's native text field for a StageText, reporting to `client`; null on a
    // platform without native fields.
    virtual StageTextPlatform* createStageText(StageTextCallback* /*client*/, PlayerToplevel* /*toplevel*/,
                                               bool /*multiline*/) {
        return nullptr;
    }
    // The platform's web view for a StageWebView, reporting to `client`; null on a
    // platform without web views. `useNative` asks for the system's own engine.
    virtual PlatformWebView* createWebView(CoreWebViewClient* /*client*/, bool /*useNative*/) {
        return nullptr;
    }
    // The platform's media player for a stream that `stageVideo` shows, playing in a
    // native view behind the stage; null on a platform that shows no stream itself.
    virtual std::unique_ptr<NetStreamNativePlayback> createNativePlayback(
        NetStreamCore& /*stream*/, Quenvar::StageVideoObject& /*stageVideo*/) {
        return nullptr;
    }
    // The platform's media player that uploads a movie's frames into `texture` itself;
    // null where the texture's resource cannot take them.
    virtual std::unique_ptr<VideoTexturePlayer> createVideoTexturePlayer(
        stage3d::VideoTextureCore& /*texture*/) {
        return nullptr;
    }
    static constexpr int32_t kDefaultScriptTimeoutMs = 15000;

    // Drops every queued action of the four lists through their barriers; the legacy
    // action code is not executed. `mode` has no effect on it.
    void doActions(int mode) override;
    void clearActionLists();

    void setResourceLimitHit(bool hit) override { resourceLimitHit = hit; }
    void signalResourceLimitHit() { setResourceLimitHit(true); }
    bool isAborted() const { return resourceLimitHit; }
    // The memory manager ran out of memory: this player's heap aborted, or the process's.
    bool isOutOfMemory() const;
    bool memoryExhausted = false;

    // The network access the container grants content: kNetworkingNone refuses it (and
    // shared objects with it, but for the application's local objects). Content cannot
    // change it; the host sets it before the movie starts.
    enum NetworkingMode : int32_t { kNetworkingAll = 0, kNetworkingInternal = 1, kNetworkingNone = 2 };
    int32_t networkingMode = kNetworkingAll;
    int32_t getNetworkingMode() const { return networkingMode; }
    static const char* networkingModeName(int32_t mode);
    // The player's user settings, held in memory from their defaults (made on first use).
    storage::SettingsManager& settings();
    // The player's microphone instances (made on first use, gone with the player's close);
    // the frame advance runs their events once a frame.
    MicrophoneInstanceManager& microphones();
    // The player's cameras, made on first use.
    CameraInstanceManager& cameras();
    // The player's script NetStreams and NetMonitors, made on first use.
    Quenvar::NetStreamRegistry& netStreams();
    // The player's remote notifiers, made on first use; null once the player closes.
    Quenvar::RemoteNotifierRegistry* remoteNotifiers();
    // Remote notifications through the system: the style names it can show them in
    // (none in the core), a subscription in the named styles (`styles` null when none
    // are given) and its end; the core asks the system nothing.
    virtual std::vector<std::string> getSupportedNotificationStyles() { return {}; }
    virtual void subscribeRemoteNotifications(const std::vector<std::string>* /*styles*/) {}
    virtual void unsubscribeRemoteNotifications() {}
    // The process's capture devices; none without the globals or a platform list.
    PlatformCameraManager* cameraDevices();
    // The permission service's status of a kind for this player, as the index of a
    // constant string; "unknown" without the globals.
    uint32_t permissionStatus(int32_t kind);
    // The platform's manager of game controllers, null when the platform has none; the
    // frame advance updates it once a frame and the player's close deletes it.
    GameInputManager* gameInputManager() const { return m_gameInputManager.get(); }
    void setGameInputManager(std::unique_ptr<GameInputManager> manager);
    // The signed-library cache over the cache root's folder "AssetCache" (made on first
    // use; inert without a file manager).
    net::SignedLibraryCache& assetCache();
    // Whether the root content may keep local shared objects: always for the application,
    // the runtime and local files; else the process's ThirdPartyStorage choice (1 allows,
    // 2 leaves it to the host), then the "allowThirdPartyLSOAccess" setting, then the host.
    bool isLocalStorageAllowed();
    // Whether the player has stopped after a resource limit; asked by every tick and its
    // frame work and before input, timers and URL work act, which do nothing on "true"
    // (CorePlayerLevels.cpp).
    bool checkResourceLimitStop();

    // Levels and clearing (CorePlayerLevels.cpp). `clearAll` empties the interval timers,
    // writes out the shared objects, ends the playing state, and empties the display
    // lists, the pointer state and the levels. It leaves the views, the GPU render
    // interface, the microphones, connections, the settings manager, file references,
    // asynchronous operations, URL requests, the drag, the view layout, the cameras and
    // the version variable as they are; the player has no clipboard, external interface
    // data or debugger to clear.
    void clearAll(bool clearEverything);
    // The reset's write of every shared object (none after the heap ran out of memory):
    // a script error ends the pass and is reported as uncaught unless the player is
    // closing or hit its resource limit.
    void flushSharedObjects();
    // The reset's end of playback. A started movie has its pending cache purge done, the
    // frame timer stopped, the performance summary written (statistics log enabled),
    // every timeline's streaming sound and every sound of the player stopped; then, or
    // at once when no movie started, the summary's statistics start again from zero.
    void stopPlayback();
    // Sends the root timeline to the frame (counted from 0; negative is frame 0). Outside
    // script the queued actions are emptied and the stage view repaints what changed;
    // inside script only the timeline moves.
    void gotoRootFrame(int32_t frame);
    // The level's movie, made and linked when missing; null for an internal level
    // without `internal`. Loading into level 0 clears the player first unless
    // `keepContent`; an existing level is emptied unless `keepContent`.
    ScriptPlayer* getOrCreateLevel(DisplayList& list, int32_t level, bool keepContent, bool internal);
    // Level 0 clears the player; another level is unlinked and destroyed.
    void unloadLevel(int32_t level);
    // Every level but the root movie goes; the root movie is emptied.
    void unloadAllLevels();
    ScriptPlayer* findLevel(int32_t level) const;
    static bool isInternalLevel(int32_t level) { return level >= kFirstAppRootDomainLevel; }
    // Told of every level asked for while the player is not closing.
    virtual void levelRequested(int32_t /*level*/) {}
    // Loader objects: a movie for a URL, and a level's movie (getOrCreateLevel). The
    // legacy data loads are `avm1::LegacyDataLoad`s; the legacy sound loaders are not
    // built.
    ScriptPlayer* newMoviePlayer(const char* url);
    ScriptPlayer* newLevelPlayer(int32_t level);
    // A movie loaded into a clip target takes the clip's place: a new movie whose main
    // clip is placed at the clip's depth in the clip's parent with the clip's matrix,
    // colour transform, name, clip depth, blend mode, visibility and surface requests
    // (cacheAsBitmap, opaque background, filters, under the placement's version rules),
    // after the clip is removed. The movie's bytes then arrive as any movie's do. Null
    // when the clip has no parent or the placement is refused. A clip at a negative depth
    // (waiting for its unload handlers) stands for the object now at its timeline's depth.
    ScriptPlayer* replaceClipWithMovie(SObject* target);
    // A URL that starts, after leading spaces and without regard to case, with "Print:"
    // or "PrintAsBitmap:" (CorePlayerServices.cpp).
    static bool isPrintCommand(const char* url);

    // Timeline registries (ActionList.h has the queues they are purged from).
    void registerScriptThread(ScriptThread* thread);
    void unregisterScriptThread(ScriptThread* thread);
    void forgetScriptThread(ScriptThread* thread);
    void purgeActionsOf(ScriptThread* thread);
    // Neutralises the queued actions of a dying timeline in the priority and frame
    // lists; with unload work its own clip handlers are spared.
    void removeActionTarget(ScriptThread* thread, bool spareOwnHandlers);
    // While a batch is open (levels unloading, the player clearing, a display object's
    // removal), the two purges above only mark the timeline (ActionPurgeMark), and the
    // end of the outermost batch applies every mark in one pass over the queues: a
    // teardown of many timelines with queued records stays linear in the records. The
    // running contexts forget a timeline at once.
    class ActionPurgeBatch {
    public:
        explicit ActionPurgeBatch(CorePlayer& player);
        ~ActionPurgeBatch();
        ActionPurgeBatch(const ActionPurgeBatch&) = delete;
        ActionPurgeBatch& operator=(const ActionPurgeBatch&) = delete;

    private:
        CorePlayer& m_player;
    };
    bool gathersActionPurges() const { return actionPurgeBatchDepth > 0; }
    void markActionPurge(ScriptThread* thread, ActionPurgeMark::Scope scope);
    uint32_t actionPurgeBatchDepth = 0;
    uint32_t actionPurgeBatch = 0;  // the open batch's number; marks of others mean nothing
    // The stack of running action contexts. A pop releases the context's slots and
    // frees it.
    void pushActionContext(ActionContext* context);
    void popActionContext();
    // One frame of every timeline, newest first: the frame loop's timeline step.
    void advanceTimelines();
    // The security context a timeline's code runs with: that of its clip object, which
    // is its movie's content context. Null for a movie that has none (one at a
    // reserved depth, or before its first tag was checked): its queued actions are
    // dropped.
    SecurityContext* securityContextOf(ScriptThread* timeline) const;
    SecurityContext* rootSecurityContextOf(ScriptPlayer* movie) override;
    // Drops what the player keeps running for a movie that a loader stopped: its interval
    // timers and script Timers, its broadcast registrations, its sounds and the script
    // NetConnections its code made (closed as their own close would, the first stream of
    // each stopped as its close stops it).
    void releaseMovie(ScriptPlayer* movie);
    void closeConnectionsOfContent(ScriptPlayer* movie);
    // Clip actions of a clip event go to the frame list, to the priority list when
    // asked to run first, and initialize blocks to the construct list, all for the
    // timeline whose event is being dispatched (`clipEventTimeline`).
    avm1::ClipActionQueue* firstActionList() override { return &m_firstClipQueue; }
    avm1::ClipActionQueue* secondActionList() override { return &m_secondClipQueue; }
    avm1::ClipActionQueue* initializeActionList() override { return &m_initializeClipQueue; }
    // Sends a clip event to every loaded movie's clips; when a clip answered and the
    // event is in `stopMask`, the queued actions run at once. The answers, ORed.
    bool broadcastClipEvent(uint32_t event, uint32_t stopMask);

    // Placing and removing display objects.
    SObject* placeObject(SObject* parent, const PlaceInfo& info);
    // Shows the picture of `state` on a legacy button: removes the records of the old
    // state's picture that the new one lacks and places those it adds (CorePlayerButtons.cpp).
    // Nothing for another object, or for the state it shows already unless forced.
    void setButtonState(SObject* button, uint32_t state, bool force);
    SObject* moveObject(SObject* parent, const PlaceInfo& info);
    // True when the object at the depth (or the one whose timeline is given) was
    // removed and destroyed.
    bool removeObjectAtDepth(SObject* parent, int32_t depth, ScriptThread* timeline = nullptr);
    // `link` designates the object: its parent's first-child slot or its predecessor's
    // next slot. True when the object was destroyed.
    bool removeChildAt(Zunder::GCMember<SObject>* link);
    void deferRemoval(SObject* parent, SObject* object);
    void addChildAt(SObject* child, SObject* parent, int32_t index, bool dispatch);
    void removeObject(SObject* object, bool dispatch);
    // Detached nodes held by script alone (SObject.h, kHeldByScript): `holdForScript`
    // lists a top-level detached node there, `endScriptHold` takes it out when it joins a
    // tree, and before each sweep `forgetUnreachedObjects` drops the listed nodes and the
    // registered timelines the mark did not reach, which die in that sweep.
    void holdForScript(SObject* object);
    void endScriptHold(SObject* object);
    void forgetUnreachedObjects();
    void swapDepths(SObject* parent1, int32_t depth1, SObject* parent2, int32_t depth2);
    void sendInitEvents(SObject* object);
    void assignInstanceName(SObject* object);
    static bool nestsPastLimit(const SObject* parent);
    static int32_t deepestAncestorsBelow(const SObject* child, const SObject* parent);
    bool displayObjectBudgetSpent() const { return liveDisplayObjects >= displayObjectBudget; }
    static bool placementEquals(const Zunder::MATRIX& a, const Zunder::MATRIX& b,
                                const Zunder::ColorTransform& ca, const Zunder::ColorTransform& cb);

    // Legacy clip properties (CorePlayerClipProperties.cpp), by index: 0 _x, 1 _y,
    // 2 _xscale, 3 _yscale, 4 _currentframe, 5 _totalframes, 6 _alpha, 7 _visible,
    // 8 _width, 9 _height, 10 _rotation, 11 _target, 12 _framesloaded, 13 _name,
    // 14 _droptarget, 15 _url, 16 _highquality, 17 _focusrect, 18 _soundbuftime,
    // 19 _quality, 20 _xmouse, 21 _ymouse.
    static int clipPropertyIndex(const char* name);
    // The name of the display property at `index` (0 to 21), or null.
    static const char* clipPropertyName(int index);
    int clipPropertyIndex(avm1::ScriptAtom name) const;
    bool getClipPropertyByIndex(SObject* object, int index, avm1::ScriptAtom& out);
    double getNumericClipProperty(SObject* object, int index);
    void setClipPropertyByIndex(SObject* object, int index, double value);
    // The x (y when `vertical`) translation and the alpha multiplier (8.8) as the clip
    // properties store them.
    void setPositionTwips(SObject* object, bool vertical, int32_t twips);
    void setAlphaMultiplier(SObject* object, int16_t multiplier);
    void setClipProperty(SObject* object, int index, avm1::ScriptAtom value);
    void setClipPropertyOfObject(avm1::ScriptObject* object, int index, double value);
    bool setQualityByName(const char* name);
    const char* getQualityName() const;

    // Coordinates for the legacy natives (CorePlayerCoordinates.cpp): bounds through the
    // object's and its ancestors' transforms, in stage pixels after the stage transform
    // unless flag bit 0 keeps them in twips; points through the same chain, with the
    // stage transform when flag bit 0 is set.
    void getGlobalBounds(SObject* object, Zunder::SRECT& out, uint32_t flags);
    void localToGlobal(SObject* object, Zunder::SPOINT& point, uint32_t flags);
    void localToGlobalPoint(SObject* object, Zunder::FloatPoint& point, uint32_t flags);
    Zunder::MATRIX ancestorMatrix(SObject* object, bool stage);
    // `m` followed by the matrices of the object's ancestors below the stage root (and
    // the stage's with `stage`).
    Zunder::MATRIX withAncestorMatrices(Zunder::MATRIX m, SObject* object, bool stage);

    // Legacy member reads (CorePlayerMemberAccess.cpp). Options: bit 0 allows
    // `__resolve`, bit 1 asks for the owner.
    static constexpr uint32_t kAllowResolve = 1;
    static constexpr uint32_t kReportOwner = 2;
    bool getMember(avm1::ScriptObject* target, avm1::ScriptAtom name, avm1::ScriptAtom& out, uint32_t options,
                   avm1::ScriptObject** owner = nullptr);
    bool getMemberExact(avm1::ScriptObject* target, avm1::ScriptAtom name, avm1::ScriptAtom& out,
                        uint32_t options, avm1::ScriptObject** owner = nullptr);
    bool getMemberByName(avm1::ScriptObject* target, const char* name, avm1::ScriptAtom& out,
                         uint32_t options);
    // The clip `_root` names from inside `clip`: the walk up stops below the stage root
    // and at a lock root that holds (see the .cpp).
    SObject* rootOfClip(SObject* clip) const;
    bool getParentReference(SObject* clip, avm1::ScriptAtom& out);
    bool getRootReference(SObject* clip, avm1::ScriptAtom& out);
    // 1: a level's root; 0: the name is no level name; -1: a level that cannot be read.
    int getLevelMember(const char* name, avm1::ScriptAtom& out);
    void setObjectClass(avm1::ScriptObject* object, const char* className, bool hide);

    // Variables and scope chains (avm1/core/ScriptVariables.cpp). A scope chain holds at
    // most kMaxScopeChain objects, then null; a dead link is skipped. Getting a variable
    // walks the chain, reading the name from the target its path names in each entry;
    // setting it stores where it is found, on the timeline when no entry has it.
    static constexpr int kMaxScopeChain = 16;
    int getScopeChain(ScriptThread* movie, avm1::ScriptObject* (&out)[kMaxScopeChain + 1]);
    bool getVariable(ScriptThread* movie, avm1::ScriptAtom name, avm1::ScriptAtom& out,
                     avm1::ScriptObject** owner, uint32_t options);
    void setVariable(ScriptThread* movie, avm1::ScriptAtom name, avm1::ScriptAtom value);
    // New systemAlloc'd text of the variable, null when not found.
    char* getVariableText(ScriptThread* movie, const char* name);
    void setVariableText(ScriptThread* movie, const char* name, const char* value);
    // The position of the separator between path and variable name, or -1.
    int findVariableSeparator(const char* name) const;
    // The one text of a variable however a path names it, as bound text fields are
    // keyed (CorePlayerVariablePaths.cpp): "_level0/a/b:v" for variable v of clip b in
    // clip a of level 0. A path whose target is found gives the target's slash path (led
    // by "_level0" for a level-0 clip) and the name; any other is normalized relative to
    // the movie's clip.
    std::string canonicalVariablePath(ScriptThread* movie, const char* path);
    // The level name ("_level" and the number, or "_global") and the path's components
    // from `target` (level 0 and none without one), each led by "/" and the last, the
    // variable, by ":". Components are cut at "/", ":", 127 characters and, in dot
    // syntax, a single "."; levels, "_root", "_global", ".." and "_parent" move as paths
    // do; at most kMaxTargetPathNodes components are kept.
    std::string normalizeVariablePath(SObject* target, const char* path);
    // The text fields bound to variables, by canonical variable path.
    avm1::EditTextTable editTextTable;
    // A write to a clip's member leaves its canonical path here when fields are bound
    // to it; they take the variable's value when they are brought up to date: before a
    // render, and before a TextField native works on one of them
    // (CorePlayerBoundVariables.cpp).
    void memberWritten(avm1::ScriptObject* object, avm1::ScriptAtom name) override;
    // A member write while the debugger has watches: its watch stops the player.
    void checkMemberWatch(avm1::ScriptObject* target, avm1::ScriptAtom name,
                          avm1::ScriptMember& slot) override;
    // A display object leaves the display list for good: the debugger's client is told
    // that its script object went.
    void displayObjectRemoved(SObject* object) {
        if (m_debugger) debuggerDisplayObjectRemoved(object);
    }
    void debuggerDisplayObjectRemoved(SObject* object);
    void flushBoundVariable(const std::string& path);
    void flushBoundVariables();
    std::set<std::string> pendingBoundVariables;

    // Target paths (CorePlayerTargetPaths.cpp). Mode bit 0: ':' is an ordinary
    // character; bit 1: only display objects may be traversed.
    static constexpr int kColonIsOrdinary = 1;
    static constexpr int kDisplayObjectsOnly = 2;
    // The depth of the movie that holds the legacy runtime's `_global`, and the first of
    // the player's three internal levels (0x7EFFFFFD and the two above it). Movies at
    // these depths get no security context of their own.
    static constexpr int32_t kGlobalLevel = 15999;
    static constexpr int32_t kFirstAppRootDomainLevel = 0x7EFFFFFD;
    static constexpr int32_t kInternalLevelCount = 3;
    avm1::ScriptObject* resolveTargetPath(avm1::ScriptObject* start, const char* path, int mode,
                                          ScriptPlayer* baseMovie);
    SObject* findTargetClip(SObject* base, const char* path, ScriptPlayer* baseMovie);
    SObject* findTargetClipChecked(SObject* base, const char* path, ScriptPlayer* baseMovie);
    int32_t parseLevelNumber(const char* text, bool noValidation) const;
    static void appendLevelName(std::string& text, int32_t level);
    avm1::ScriptObject* getTargetScriptObject(bool fallback, SObject* object);
    // The script object of `getTargetScriptObject`, its clip's parent and the display
    // list's root.
    struct TargetInfo {
        avm1::ScriptObject* scriptObject = nullptr;
        SObject* parent = nullptr;
        SObject* displayRoot = nullptr;
    };
    TargetInfo getTargetInfo(bool fallback, SObject* object);
    avm1::ScriptObject* toObjectNoPrimitiveCoercion(avm1::ScriptAtom value);
    // The clip's path ('/' for slash paths, '.' for dot paths): the names from where the
    // walk up the clip's ancestors stops (the running code's `_root`, a level's root, a
    // node without a character, or with `noCache` a script-3 object) down to the clip.
    // A walk ended at a level's root leads with the level's name when the separator is
    // '.' or the level is not 0; a dot path without one leads with "_root". False when
    // the path is empty (no clip).
    bool getTargetPath(std::string& out, SObject* clip, char separator, bool noCache);
    std::string getTargetPath(SObject* clip, char separator) {
        std::string path;
        getTargetPath(path, clip, separator, false);
        return path;
    }
    SObject* levelRoot(int32_t level) const;
    int32_t levelOfRoot(const SObject* root) const;
    static constexpr size_t kMaxTargetPathNodes = 256;
    // The script object of a clip with a timeline of its own, made when missing with
    // `create`; the display object a script object represents.
    avm1::DisplayScriptObject* scriptObjectOf(SObject* object, bool create);
    static SObject* displayObjectOf(const avm1::ScriptObject* object);
    // A clip's script object belongs to its movie's content, whoever's code made it.
    avm1::DisplayScriptObject* clipObjectOf(ScriptThread* timeline, bool create) override;
    // Objects are made as the runtime makes them and remember the current target clip.
    avm1::ScriptObject* createObject(uint32_t capacity) override;
    // Running code reaches an object of another context of its own security domain;
    // any other the sandbox's cross-context check decides (net/security/
    // AccessDecisions.h), strict or not.
    bool canAccessOtherContent(const SecurityContext* objectContext, bool strict) const override;
    char* newDottedTargetPath(const avm1::ScriptObject* object) override;
    // Fills `System.capabilities` from the device profile, the process's settings and
    // the root movie (CorePlayerCapabilities.cpp).
    void queryCapabilities(avm1::ScriptObject* capabilities) override;
    // The screen-size event of the main stage: `System.capabilities`, once the legacy
    // global object exists, takes the resolution of the device profile's key window.
    void updateCapabilitiesResolution();
    avm1::ScriptObject* findObjectByPath(const char* path) override;
    // The movie-clip value of a display object (undefined when it has no script object).
    avm1::ScriptAtom movieClipValueOf(SObject* object);

    // Event delivery to the script side of a display object ("added", "addedToStage",
    // "removed", "removedFromStage"): a plain Event at its script object, when it has
    // one; the stage events go to the object and then to each descendant.
    virtual void dispatchDisplayEvent(SObject* object, const char* type, bool bubbles);
    void dispatchDisplayEventToTree(SObject* object, const char* type);

    int getEffectiveSwfVersion() const override;
    // The running code's version and legacy flag as property access reads them: without
    // running code, the newest version and no legacy flag.
    int runningCodeVersion() const { return runningCode ? runningCode->swfVersion : 10; }
    bool runningCodeIsLegacy() const { return runningCode && runningCode->legacyMode; }
    bool isSwf8OrLater() const override;
    uintptr_t sharedAuxiliaryDefault() const {
        return reinterpret_cast<uintptr_t>(m_sharedAuxiliary.get()) | 1;
    }

    // The player's VM core; null until the first script block arrives (or an embedder
    // installs one). The player owns it and deletes it when it closes.
    PlayerAvmCore* avmCore() const { return m_avmCore; }
    PlayerAvmCore* ensureAvmCore();
    void setAvmCore(PlayerAvmCore* core);
    // Gives the core back to an embedder that deletes it itself; the player has none.
    // The core's shared objects are closed first: their legacy data is this player's.
    PlayerAvmCore* releaseAvmCore();

    // Asked about a movie whose FileAttributes bits 14-15 are set; the answer blocks the
    // movie when nonzero. This player blocks none.
    virtual int fileAttributesHook(ScriptPlayer*) { return 0; }
    // The access check of imports: application content may import.
    virtual bool checkImportUrlAccess(const char* url) { return url != nullptr; }
    // Requests the movie that an import names; -1 when it cannot be requested (no
    // network in this player).
    virtual int32_t requestImportMovie(const char* url, ScriptPlayer* importer) { return -1; }
    ScriptPlayer* findMovieByLayer(int32_t layer) const;

    // The legacy action runtime is not built: its entry points take the request and do
    // nothing.
    virtual void queueActions(ScriptThread* thread, int32_t pos, int32_t length, int32_t fileOffset);
    virtual void queueInitActions(ScriptThread* thread, int32_t pos, int32_t length, int32_t fileOffset);
    // A script function's body goes on the frame list for the frame's target timeline,
    // with the frame as the record's extra object.
    void queueFunctionBody(avm1::ScriptFunctionBody* body, avm1::ScriptCallFrame* frame) override;
    avm1::ScriptAtom timelineReference(ScriptThread* timeline, int which) override;
    // Queues every action block of `frame` of the timeline's tag stream, read from its
    // start, and runs the queued actions. False for a missing timeline, a negative frame,
    // or a malformed stream (the resource limit is then flagged).
    bool callFrameActions(ScriptThread* movie, int32_t frame);
    // A timeline starts (or, by its sync flags, stops) a sound character in the mixer the
    // shell gave this player; nothing without one.
    virtual void startSound(ScriptThread* thread, SCharacter* sound, const SoundInfo& info);
    // A button's transition plays the sound of its slot in the button's sound definition,
    // with the player's button sound transform; nothing for transitions 4 and 5, an
    // empty slot, an id naming no sound character, or a definition cut short.
    void startButtonSound(const SCharacter& button, uint32_t transition);
    void setSoundMix(SoundMix* mix);
    SoundMix* soundMix() const { return m_soundMix; }
    // Every channel this player has in its mixer stops.
    void stopAllSounds();
    // Once per frame: the mixer hears whether this player is paused and purges the
    // sounds that ended since, telling each script sound's channel it completed.
    void updateSounds();
    // What the mix sees of this player; made on first use.
    PlayerSoundHost& soundHost();
    // The transform applied after every channel's own; set with the mixer's lock held.
    SoundXform globalSoundXform();
    void setGlobalSoundXform(const SoundXform& xform);
    // The transform of every button's sounds (one for the whole player).
    SoundXform buttonSoundXform;
    // A sound character goes with its movie: its channels stop first.
    void soundCharacterGone(SCharacter* sound);
    // The transform chain of a timeline's sounds: without a display object the
    // timeline's own transform; else the transforms of the timelines of the sprites and
    // movie clips from its display object up to (not including) its movie's root, inner
    // ones first.
    SoundXform timelineSoundXform(const ScriptThread& timeline) const;
    // The channels of a timeline that goes name its nearest registered ancestor instead
    // (none for a main timeline), and its stream stops.
    void timelineSoundsGo(ScriptThread* timeline);
    // Composes again the chains of the listed channels started by timelines (a
    // timeline's transform or the tree changed); once per frame and on a transform set.
    void refreshTimelineSoundXforms();
    // The timelines whose streaming sound has a channel, in the order their streams
    // started.
    ScriptThreadList streamingTimelines;
    // Told of every tag a timeline ran, after its handler.
    virtual void tagRan(ScriptThread*, uint16_t code, int32_t tagPos) {}
    ScriptPlayer* findLoadedMovie(const char* url) const;

    // Variables from text (a URL's query, the host's variables): '&'-separated
    // name=value pairs, URL-decoded, each set as a variable of the movie, up to a '#'
    // when asked.
    void decodeQueryVariables(ScriptPlayer* movie, const std::string& text, bool stopAtHash);
    // Where a decoded variable goes: the movie's clip variables and parameters, which
    // the movie keeps as a name list until script objects exist.
    virtual void setMovieVariable(ScriptPlayer* movie, const std::string& name, const std::string& value);
    // A variables text that names a click tag, for the player's click-tag listeners.
    virtual void clickTagReceived(const std::string& text) {}
    // The host's variables for the root movie, used once: null when there are none.
    virtual const char* getHostVariables() { return hostVariables.empty() ? nullptr : hostVariables.c_str(); }
    virtual void releaseHostVariables() { hostVariables.clear(); }

    // A player of a debugger runtime can be debugged.
    bool canDebug() const;
    // The debugger of a player that can debug, made on first use; null otherwise.
    CorePlayerDebugger* debuggerFront();
    // The debugger when one was made.
    CorePlayerDebugger* existingDebugger() const { return m_debugger.get(); }
    // The root movie's debugging password: the debugger connects to the client.
    void setDebuggerPassword(std::string_view password);
    // Stops the player at its next chance; holds it for the client until a step or
    // continue; lets it go (with the client's result).
    void requestDebuggerStop();
    void holdForDebugger();
    void releaseDebuggerHold(int result);
    // Telemetry: a session exists only when the settings name a profiler's address. It
    // receives the collector's spans and is served on every pass of the frame loop.
    bool telemetryActive() const;
    Telemetry* telemetrySession() const { return m_telemetrySession.get(); }
    // The agent made with the session: the capture categories, the script's metrics and
    // commands.
    PlayerTelemetryAgent* telemetryAgent() const { return m_telemetryAgent.get(); }
    // Whether the session's transport has reached the profiler.
    bool telemetryConnected() const;
    // Connects to the configured profiler; nothing without an address.
    void startTelemetry(const TelemetryConfig& config);
    // The same over a transport of the caller's (a test's recorder); the address is
    // still required.
    void startTelemetry(const TelemetryConfig& config, std::unique_ptr<TelemetryTransport> transport);
    // Reads the settings from the bundle (or the process's defaults) and starts.
    void startConfiguredTelemetry();
    // The samplers stop, then the agent, the session and the transport go.
    void stopTelemetry();
    // The frame loop's pass: the connection's poll, the agent's frame metrics, then the
    // session's service.
    void serviceTelemetry();
    // The bytes the player's NetStreams hold buffered, in KiB.
    uint32_t playerNetworkMemory() const;
    // The telemetry agent's script command handlers go (the player's close, before its
    // script core).
    void releaseTelemetryScriptCommands();
    // The telemetry agent as the renderers see it: the session's agent, else none (or
    // one a test gives).
    PlayerTelemetry* telemetry = nullptr;

    void setMovieSize(int32_t width, int32_t height, int mode);
    // The script timeout: above kMaxScriptTimeoutMs it is capped, at 0 or below it is
    // `getDefaultScriptTimeout`; a positive `scriptTimeoutOverride` is stored instead of
    // either. The unbounded form (for the debugger's options) skips the cap.
    void setScriptTimeout(int32_t milliseconds);
    void setScriptTimeoutUnbounded(int32_t milliseconds);
    // The process's script-timeout override (ScriptStuckTimeout), 0 without the globals.
    virtual int32_t scriptTimeoutOverride() { return globals() ? globals()->scriptStuckTimeout : 0; }
    static constexpr int32_t kMaxScriptTimeoutMs = 60000;

    // The player object. It has no debugger; the per-process state is another part's
    // and the player takes no reference on it.
    CorePlayer* rootPlayer = this;
    // The application's SWF version level, which the application descriptor may lower
    // from kDefaultSwfVersionLevel; set before any worker starts, then only read.
    static constexpr int32_t kDefaultSwfVersionLevel = 68;
    int32_t swfVersionLevel = kDefaultSwfVersionLevel;
    // Scripts' switch for reading outside text in the system's code page instead of UTF-8.
    bool useCodePage = false;
    bool isChild = false;
    // Set when teardown begins; atomic because other threads' sweeps of the process's
    // operation registry ask every owner whether it is closing.
    std::atomic<bool> closing{false};
    // Atomic as well: the activity hint, changed from the media code's threads and a
    // worker's player ending on its own thread, reads it of every player in the list.
    std::atomic<bool> shutdownStarted{false};
    bool shutdownPending = false;
    // The general clipboard may be read until this platform-timer time (milliseconds):
    // set just before a "paste" event goes out and back to -1 right after, so only paste
    // handlers read it. -1 outside them.
    int64_t pasteDeadline = -1;
    bool runInBackground = false;
    bool limitFramerate = false;  // the setting's, for a player made through the globals
    double startTime = 0;         // `getTimer` at construction
    int32_t apiVersion = 68;

    // Running video decoders and playing sounds, counted by the media code from its own
    // threads; `CoreGlobals::updateActivityHint` reads every player's.
    std::atomic<int32_t> primaryActivityCount{0}, secondaryActivityCount{0};

    bool resourceLimitHit = false;
    bool quitSent = false;                // the resource-limit stop has happened
    bool resourceStopSuppressed = false;  // set while interval timers fire
    bool clearing = false;                // set while clearAll runs
    // The placement limits (above). Sprites fanned out to the default budget take about
    // 100 MB with their side records and timelines.
    static constexpr int32_t kMaxPlacementNesting = 256;
    static constexpr int32_t kDefaultDisplayObjectBudget = 250000;
    int32_t displayObjectBudget = kDefaultDisplayObjectBudget;
    int32_t liveDisplayObjects = 0;  // kept by the nodes' constructor and destroy
    bool movieLoaded = false;        // the root movie has started
    // The MIME type a server gives movies, compared without regard to case.
    std::string movieMimeType = "application/x-swf-movie";
    // Level 0 and the head of the level chain (ScriptPlayer.h).
    ScriptPlayer* rootMovie = nullptr;
    std::vector<ScriptPlayer*> layerMovies;
    NewScriptThreadList scriptThreads;
    ScriptThreadList timelineLists[2];
    // In running order: init actions, construct actions, frame actions, and the
    // priority list, which goes in front of the frame list before it runs. Collected,
    // made with the player and named by its roots.
    ActionList* initActionList = nullptr;
    ActionList* constructList = nullptr;
    ActionList* frameActionList = nullptr;
    ActionList* priorityActionList = nullptr;
    ActionContext* actionContextTop = nullptr;
    uint16_t actionContextDepth = 0;
    ValueStack registerStack;
    ValueStack scopeSlotStack;
    bool exactSettingsRuleOff = false;
    int32_t instanceCounter = 0;
    ScriptThread* unloadingTimeline = nullptr;
    bool removalSuppressed = false;
    bool deferredRemoval = false;
    bool hasSurfaces = false;
    // While set, as it is from construction, a cached surface keeps its canvases when it
    // leaves the view (`CachedSurface::isOnScreen`).
    uint8_t keepsOffscreenSurfaces = 1;
    bool initPassRunning = false;
    // Display lists beyond the main one.
    DisplayListManager displayListManager;
    // Takes a further display list out of the manager and destroys its tree; the
    // collector frees the list once nothing names it.
    void removeDisplayList(DisplayList* list);
    // Each area a display list redraws is outlined while `showRedrawRegions` is set, in
    // every list's `redrawRegionColor`. Switching the outlines off redraws every list
    // whole, so that none stays on the screen.
    bool showRedrawRegions = false;
    void setShowRedrawRegions(bool show);
    void setRedrawRegionColor(uint32_t argb);
    // While set, each redrawn area of a stage whose canvas asks for it carries an opaque
    // red square from device pixel (3, 3) to (11, 11) over the tree.
    bool showRenderIndicator = false;
    // Told after a native window has closed (the platform's windows call it), or null.
    void (*windowClosedCallback)(Window* window) = nullptr;
    // Told of each script block whose code was not compiled ahead of time while the
    // globals are a debugger's, or null. Such a block is never run.
    void (*uncompiledScriptBlockHandler)() = nullptr;
    // Polled every tick.
    MediaComponentManager mediaComponents;
    // Made by the constructor, unlinked from the collector by `close`.
    std::unique_ptr<PlayerGCCallback> gcCallback;
    uint32_t gcCallbackCount = 0;  // sweeps the callback heard of
    // Detached objects the player keeps (placed without a parent, or queued for
    // construction); held by the player's roots and destroyed with the player.
    std::vector<SObject*> detachedObjects;
    // Detached objects scripts made or took off the tree: not held by the roots until the
    // player closes, listed only so that the player destroys those still alive.
    std::vector<SObject*> scriptHeldObjects;
    int importNesting = 0;
    // The legacy call depth limit, `maxScriptDepth`, is the runtime's: set to 256 for a
    // root player and 175 for a child at construction.
    int32_t scriptTimeoutMs = 0;
    int32_t cachedScriptTimeoutMs = 0;  // 0 until getScriptTimeout computes it
    int32_t frameRateTenths = 0;
    int32_t movieWidth = 0;
    int32_t movieHeight = 0;
    int debuggerMode = kUndecidedDebuggerMode;
    DebuggerMovieKind debuggerFirstKind = DebuggerMovieKind::None;
    // Set by the EnableDebugger2 tag in a player that can debug.
    bool debuggerEnabled = false;
    bool disableAVM1Loading = false;
    // The configuration's "DisableAVM1Loading" value: 0 leaves the decision to the
    // setting above; 1 refuses legacy content outside application and runtime content.
    int32_t disableAVM1LoadingOption = 0;
    std::string hostVariables;
    SecurityContextTable securityContexts;
    int32_t rootInstanceCounter = 0;
    // Legacy property and path state: the current target clip, the lock-root setting,
    // the display quality (0..4 with its auto, best and linear flags), the stream
    // buffer time in seconds, the mouse position in stage twips and the drop target.
    SObject* currentTarget = nullptr;
    bool ignoreLockRoot = false;
    int32_t qualityLevel = 2;
    bool autoQuality = false;
    bool bestQuality = false;
    bool linearQuality = false;
    int32_t soundBufferTime = 5;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    std::string dropTarget;
    // The one mouse drag (CorePlayerDrag.cpp): the dragged node (named by the roots), the
    // stage point in twips its position follows (the mouse position when it began), and
    // its bounds in the parent's twips, empty for an unconstrained drag. The dragged node
    // carries kScriptControlled, and kLockCenter when its origin locks to the pointer; its
    // destruction ends the drag, and so does a move that finds it off the stage. A move
    // (`updateDrag`, a view point) takes the pointer to stage twips through the stage
    // matrix of that moment, so a rescale between two moves does not make the node jump;
    // positions are whole twips, a non-finite one moves nothing and the rest saturate.
    struct DragPixelBounds {
        bool hasBounds = false;
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    };
    SObject* dragObject = nullptr;
    Zunder::SPOINT dragStart;
    Zunder::SRECT dragBounds = emptyDragBounds();
    // Replaces any drag in progress. Each pixel edge becomes saturated twips, the pair of
    // each axis sorted.
    void startDrag(SObject* node, bool lockCenter, const DragPixelBounds& bounds);
    // Ends the drag in progress, whichever object it moves; nothing without one.
    void stopDrag();
    // Moves the dragged node for the pointer at a view point; true when a drag ran.
    bool updateDrag(Zunder::SPOINT viewPoint);
    // The same for any node, `reference` its followed stage point, updated; false when the
    // node is no longer under the stage root.
    bool moveDraggedNode(SObject* node, Zunder::SPOINT& reference, const Zunder::SRECT& bounds,
                         Zunder::SPOINT viewPoint);
    // The view point in stage twips; false when the stage matrix has no inverse.
    bool viewToStageTwips(Zunder::SPOINT viewPoint, Zunder::SPOINT& out) const;
    static Zunder::SRECT emptyDragBounds() {
        Zunder::SRECT rect;
        rect.setEmpty();
        return rect;
    }
    // The timeline whose clip event is being dispatched; its blocks are queued for it.
    ScriptThread* clipEventTimeline = nullptr;
    // Set while an input restriction keeps mouse and key events from content outside
    // the application's root domain.
    bool restrictedInput = false;
    // The display list's key-event target.
    SObject* keyEventTarget = nullptr;

    // ---- The rest of the player object and its platform operations -------------------
    // Level 0 is `rootMovie`, made by the constructor; `currentMovie` is the movie whose
    // code runs, and becomes level 0 whenever the levels are unloaded. Movies waiting to
    // be deleted hang from `pendingDeleteMovies` through their `nextLevel`, outside the
    // level chain; unloading the levels destroys them, and so does the destructor.
    ScriptPlayer* currentMovie = nullptr;
    ScriptPlayer* pendingDeleteMovies = nullptr;
    void destroyPendingDeleteMovies();
    // Fixed-size records of the player's own lists; made with the player.
    static constexpr uint32_t kItemAllocSize = 64;
    Zunder::FixedAlloc itemAlloc{kItemAllocSize, heap()->heap()};
    // The rendering quality the frame statistics start from, 1, apart from the legacy
    // display quality `qualityLevel` (2, "high").
    int32_t quality = 1;
    // Input state of the view's entry points: where the press went down, whether it is
    // still tracked, and the button: kPointerOutside, kButtonUp or kButtonDown.
    static constexpr int32_t kPointerOutside = -1;
    static constexpr int32_t kButtonUp = 0;
    static constexpr int32_t kButtonDown = 1;
    Zunder::SPOINT pressPosition;
    bool pressTracked = false;
    int32_t mouseButtonState = kPointerOutside;
    // The pointer's last view point (the stage twips of it are `mouseX`, `mouseY`), and
    // whether a mouse up, a double click or an enter key is being handled.
    Zunder::SPOINT mousePosition;
    bool userActionInProgress = false;
    // The key the keyboard entries handle, as the key events see it.
    VantorKey keyState;
    // Set while a key down's event reaches scripts (kKeyDownDispatching); a script that
    // assigns the focus meanwhile adds kFocusAssignedByScript, and the key's own focus
    // handling is then skipped once and both cleared.
    static constexpr uint8_t kKeyDownDispatching = 1;
    static constexpr uint8_t kFocusAssignedByScript = 2;
    uint8_t keyEventFlags = 0;
    // The multitouch input mode and the gestures the player reports (InputMode values).
    // `Multitouch.inputMode` stores the mode here and the touch dispatch reads it;
    // `mapTouchToMouse` says whether touches also reach the mouse entry points.
    enum InputMode : uint8_t { kInputNone = 0, kInputTouchPoint = 1, kInputGesture = 2 };
    uint8_t inputMode = kInputNone;
    bool mapTouchToMouse = true;
    // The pointer as `Mouse` sets it: the named cursor scripts chose (`CursorCode`, kept
    // only where the platform shows cursors) and whether the mouse is hidden.
    enum CursorCode : uint32_t { kCursorAuto = 0, kCursorArrow, kCursorButton, kCursorHand, kCursorIBeam };
    uint32_t cursorCode = kCursorAuto;
    bool mouseHidden = false;
    virtual bool supportsCursor() { return true; }
    // Shows or hides the pointer's cursor and answers its visibility before the call.
    // With a window, the platform cursor becomes the kind its stage view computes, only
    // where that view shows a cursor; without one the main view's cursor follows where its
    // client shows one and the platform cursor is hidden or the arrow. No bitmap cursor is
    // kept (MouseCursorController.h), so a hide always reaches the platform cursor.
    bool setCursorVisible(bool show);
    // Where the soft keyboard's text field and its caret are (DisplayList::reportCaret);
    // a platform that places nothing by them ignores it.
    virtual void notifyCaretBounds(const Zunder::SRECT& /*bounds*/, const Zunder::SRECT& /*caret*/) {}
    // The platform's cursor, by View::CursorKind; a platform without one ignores it.
    virtual void setPlatformCursor(int32_t /*kind*/) {}
    std::vector<std::string> supportedGestureList;
    bool supportedGestureListMade = false;
    // The platform's touch capabilities, when it gave them; the touch queries below then
    // answer from the record (TouchCapabilities.h).
    std::optional<TouchCapabilities> touchCapabilities;
    void setTouchCapabilities(TouchCapabilities capabilities);
    // The device as the shell or a test describes it; read when the legacy global object
    // is built, so it is set before the first script runs.
    DeviceProfile deviceProfile;
    // The kind of touch screen: 1 a finger screen, 2 a stylus one, else none.
    static constexpr int32_t kFingerTouchscreen = 1;
    virtual int32_t touchscreenKind() const { return kFingerTouchscreen; }
    // Which of the view's touch and gesture entries the platform feeds: touch records
    // only in touch-point mode, gesture records only in gesture mode.
    bool touchInputLive() const { return inputMode == kInputTouchPoint; }
    bool gestureInputLive() const { return inputMode == kInputGesture; }
    // Pointer dispatch (player/core/CorePlayerPointerDispatch.cpp): one platform input, at a point
    // in the view's pixels, becomes the script events of the object under it, over the
    // state of `pointerInput` (collected, made at the first input, named by the roots).
    // Each answers whether an event object was dispatched; the out flag may be null.
    enum MouseInputKind : int32_t {
        kMouseMoved = 1,
        kMouseRetest = 2,
        kPrimaryDown = 3,
        kPrimaryUp = 4,
        kPointerLeft = 5,
        kRightDown = 6,
        kRightUp = 7,
        kMiddleDown = 8,
        kMiddleUp = 9,
        kPlatformDoubleClick = 10,
        kRelativeMove = 11,
    };
    static constexpr int32_t kClickCountByTiming = -1;
    bool dispatchMouseEvent(DisplayList* display, int32_t kind, int32_t x, int32_t y, int32_t clickCount,
                            bool* defaultPrevented);
    bool dispatchTouchEvent(DisplayList* display, const TouchEventData& data, bool* defaultPrevented);
    bool dispatchGestureEvent(DisplayList* display, const GestureEventData& data, bool* defaultPrevented);
    PointerInput& pointerInputState();
    // When the touch `touchId` drags an object, moves it to the view point as the mouse
    // drag does and answers true; false without such a drag.
    virtual bool updateTouchDrag(int32_t touchId, const Zunder::SPOINT* point);
    // Whether input reaches the player's scripts: not while it is paused or stopped after a
    // resource limit, nor before its content runs; a pure move not while its scripts are held.
    bool takesInput(bool pureMove);
    PointerInput* pointerInput = nullptr;
    // Set while the player's scripts are held (a debugger's stop); a pure touch move is
    // then not dispatched. Only `setScriptsSuspended` writes it: holding the scripts
    // pauses the VM core's script-timeout clock, releasing them resumes it.
    bool scriptsSuspended = false;
    void setScriptsSuspended(bool suspended);
    // Wakes the debugger's action manager; no such manager runs here, so the held
    // scripts are released.
    void wakeDebuggerManager() { setScriptsSuspended(false); }
    // The last activation state given to `setActive`, and the tab focus a deactivation
    // took away, for the keyboard handling to give back.
    bool active = false;
    SObject* savedFocusRectObject = nullptr;
    Zunder::SRECT savedFocusRectBounds;
    // Render modes: 0 auto, 1 cpu, 2 gpu, 3 direct, 4 windowless, 5 transparent.
    // `renderModeKnown` once the application's descriptor was read; the
    // depth-and-stencil answer with it.
    enum RenderMode : uint32_t {
        kRenderAuto = 0,
        kRenderCpu = 1,
        kRenderGpu = 2,
        kRenderDirect = 3,
        kRenderWindowless = 4,
        kRenderTransparent = 5
    };
    // Whether the host composites the stage itself over what lies under it, drawing it
    // windowless or into a transparent window; neither here.
    virtual bool hostDrawsWindowless() { return false; }
    virtual bool hostDrawsTransparent() { return false; }
    uint32_t renderMode = kRenderAuto;
    bool renderModeKnown = false;
    bool depthAndStencil = false;
    bool depthAndStencilKnown = false;
    // The player's window (collected, named by the roots); none is made here.
    Window* window = nullptr;
    // A window showing `displayList` through a stage view, both made by the player's
    // factory for this player, or for the owner's player when `owner` is given
    // (`ComponentFactory::createWindowFor`); null when the factory makes no window.
    Window* createWindow(Window* owner, const WindowInitOptions* options, DisplayList* displayList);
    // Binds a new window to the list it shows: the list keeps the window and its view and
    // draws through the view's compositor when the view has one; then the window opens
    // with `options` (null keeps the window's own). A script window binds through
    // `PlayerToplevel::createPlatformWindow` instead.
    void initWindow(Window& window, const WindowInitOptions* options, DisplayList* displayList);
    // The full-screen source rectangle, at most kMaxFullScreenSource pixels on a side;
    // empty when unset.
    static constexpr int32_t kMaxFullScreenSource = 2880;
    Zunder::SRECT fullScreenSourceRect = {Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty,
                                          Zunder::SRECT::kEmpty};
    // Full-screen permissions, both set at creation; interactive full screen stays pending
    // until the first display-state change reaches the view.
    bool allowFullScreen = true;
    bool allowFullScreenInteractive = true;
    bool fullScreenInteractivePending = true;
    // Either permission allows plain full screen; only the interactive one allows
    // interactive full screen.
    bool allowsFullScreen() const { return allowFullScreen || allowFullScreenInteractive; }
    bool allowsFullScreenInteractive() const { return allowFullScreenInteractive; }
    // Absent: the separate actions thread with its deferred navigation. The interval
    // timers are `intervalManager`, the URL requests `urlRequests`, the touch points the
    // pointer state's (`pointerInputState`), the drag `dragObject`, the background work
    // manager the job thread of `asyncMessageOwner`; the legacy operand stacks are the
    // runtime's `scriptStack` and the two value stacks above.

    // Render mode: the stored code once known; before, a child copies its root player's
    // code, and a root player, which has no application descriptor here, answers its code
    // and asks again later.
    uint32_t getRenderMode();
    void setRenderMode(uint32_t mode);

    // Platform operations, continued. Their defaults answer as a platform without a
    // debugger would: none to connect to.
    virtual Window* getWindow() { return window; }
    virtual void setWindow(Window* newWindow) { window = newWindow; }
    // The view of the window `getWindow` answers; null without either.
    virtual View* getWindowView();
    // The host object; the platform player answers itself, as does this default.
    virtual CorePlayer* getHost() { return this; }
    // The background work manager, made unstarted the first time work is queued
    // (`AsyncMessageOwner::getBackgroundWorkManager` keeps and starts it); the default is
    // the player's job thread over the process's registry, none without a registry.
    virtual Zunder::AsyncJobThread* createBackgroundWork();
    virtual bool connectDebugger() { return false; }
    // Warning `code` of the localized message table, formatted with its texts, as trace
    // of a connected debugger.
    virtual void reportWarning(int32_t code, const std::vector<std::string>& texts);
    // A refused access between two contents, as security trace of a connected debugger:
    // the violation, the two URLs and, when `detail` is not 0, that message.
    void reportSandboxViolation(const std::string& targetUrl, const std::string& requesterUrl,
                                int32_t detail);
    // The legacy runtime's faults and trace for a connected debugger.
    void debuggerWarning(int32_t kind) override;
    void debuggerTrace(const char* text) override;
    // The player's debugger while a client is connected, else null.
    PlayerDebugger* connectedDebugger();
    // Activation: ignored once the player has stopped after a resource limit; a pending
    // shutdown runs instead. Otherwise, inside an entry, broadcasts "activate" or
    // "deactivate", stores `active` and, on deactivation, saves the tab focus and clears
    // it. Without a VM core no script hears activate or deactivate.
    virtual void setActive(bool isActive);
    // The keyboard hardware as the platform reports it: a key's toggle state, the kinds of
    // physical keyboard (kPhysicalAlphanumeric, kPhysicalKeypad) and whether a virtual
    // keyboard exists. The device has no hardware keyboard state and always a virtual one.
    static constexpr uint32_t kPhysicalAlphanumeric = 0x1;
    static constexpr uint32_t kPhysicalKeypad = 0x2;
    virtual bool isKeyToggled(int32_t /*keyCode*/) { return false; }
    virtual uint32_t physicalKeyboardMask() { return 0; }
    virtual bool hasVirtualKeyboard() { return true; }
    // Touch input. With the platform's capability record the answers are the record's.
    // Without it, and without the platform's touch-support report, the player offers no
    // input mode of its own: `getSupportedInputModes` answers the current mode only with
    // touch support, and a mode other than none must be among the supported ones.
    virtual bool platformReportsTouchSupport() { return false; }
    virtual uint32_t getSupportedInputModes();
    virtual bool setInputMode(uint8_t mode);
    virtual int32_t getMaxTouchPoints();
    static constexpr int32_t kTouchPointsWithSupport = 5;
    virtual void fillSupportedGestures();
    // A copy of the gesture names; empty stands for "none" (no list, or an empty one).
    virtual std::vector<std::string> getSupportedGestures();
    // Replaces the names; null or an empty list clears the gesture bit of the
    // supported input modes, a non-empty one sets it.
    virtual void setSupportedGestures(const std::vector<std::string>* names);
    // Stream hooks of a movie's transfer, in their order: opened (false, and the transfer
    // is to be cancelled, without a movie), a chunk of bytes, the end of the data.
    virtual bool onStreamOpened(ScriptPlayer* movie);
    virtual void pushStreamData(ScriptPlayer* movie, const uint8_t* bytes, int32_t length);
    virtual void onStreamEnd(ScriptPlayer* movie);

    // Loading (CorePlayerLoading.cpp). A load goes into a level, into the movie its
    // request names, or to its request's data receiver; no remoting, preload movies or
    // hidden import levels.
    //
    // Starts a transfer of `url` into the movie of `level`, taking the origin out of its
    // slot. Finished transfers of the player are purged first, so a loader an earlier
    // call returned may be gone. Null when the platform makes no stream; a loader whose
    // stream did not start has failed, and is still returned.
    net::URLStreamLoader* loadFile(const std::string& url, int32_t level, int32_t kind,
                                   std::unique_ptr<RequestOrigin>& origin, bool queued);
    // The same for a request made whole: its method, body, headers, receiver or movie.
    net::URLStreamLoader* startLoad(net::URLStreamLoader::Request request);
    // Loads the root movie into level 0 from a path or a URL (`rootUrlFor`).
    net::URLStreamLoader* loadMovie(const std::string& pathOrUrl, std::unique_ptr<RequestOrigin>& origin);
    // A text with a scheme of two letters or more is a URL; any other is a path, made
    // absolute against the working directory, whose file URL is answered.
    static std::string rootUrlFor(const std::string& pathOrUrl);
    // Whether `url` starts with one of the web schemes "http://", "https://", "ftp://" and
    // "rtmp://" (without regard to case).
    static bool isWebSchemeUrl(std::string_view url);
    // Whether the URL's scheme, after any wrapper schemes ("pcast:", "feed:", "jar:",
    // "mhtml:", "blob:"), runs script: its letters and digits (so a tab inside cannot hide
    // it) end in "script", or begin with "data" or "fscommand".
    static bool isScriptUrl(std::string_view url);
    // The key every same-origin test compares (without regard to case): a web URL's host,
    // an IP literal in its canonical text; without `exact` (superdomain matching of old
    // content) a host of three labels or more loses its first label. "xmlsocket://" URLs
    // are keyed as the "http://" URL of their host; any other URL is its own key.
    static std::string getPolicyFileUrl(std::string_view url, bool exact);
    // The loaded movie whose URL equals, without regard to case, `url` resolved against
    // the URL of `context` (the root movie's when null).
    ScriptPlayer* findLoadedMovieByUrl(const std::string& url, const ScriptPlayer* context) const;
    // The platform's stream of a transfer of `url` reporting to `client` (a loader made
    // here, or a Sound's); none by default.
    virtual net::URLStream* createURLStream(net::URLStreamCallback& /*client*/, const std::string& /*url*/) {
        return nullptr;
    }
    // The access decisions of the loaders' transfers: the player's own (PlayerNetAccess.h)
    // unless `urlStreamAccess` names others.
    net::UrlStreamAccess* urlStreamAccess = nullptr;
    net::UrlStreamAccess& streamAccess();
    // The player's policy files (made on first use, over the process's registry of
    // asynchronous operations): pumped by the frame's network step, shut down by `close`,
    // its console messages written to the policy-file log (`logPolicyFileMessage`, to
    // the file while the PolicyFileLog setting is on). Its HTTP files load over the
    // platform's stream (`createURLStream`). Null for a player without the registry.
    net::PolicyFileManager* policyFileManager();
    // Security.loadPolicyFile: the URL joins the manager's files for `caller` (nothing
    // without a manager).
    void loadPolicyFile(const std::string& url, const SecurityContext* caller);
    // Once every tick, due or not: the policy files' fetches and time-outs, the legacy
    // XML sockets' connect deadlines, the media-server connections' steps, the
    // LocalConnection poll of the global and then of the per-user manager, then the file
    // references' poll.
    void doNetworkStep();
    // The media-server and null connections the frame's network step runs, newest
    // first. A connection whose step says it is finished retires its transport and
    // leaves the list; the transport waits in `closingTransports` until both its threads have
    // ended. At close every connection is shut down and the transports are awaited.
    void addNetConnection(net::NetConnectionCore* connection);
    void removeNetConnection(net::NetConnectionCore* connection);
    void processNetConnections();
    void shutdownNetConnections();
    bool hasNetConnection(const net::NetConnectionCore* connection) const;
    const std::vector<net::NetConnectionCore*>& netConnections() const { return m_netConnections; }
    std::list<std::unique_ptr<net::NetConnectionIO>> closingTransports;
    // What a new transport is given: the player's clock and the fallback ports.
    virtual net::NetConnectionEnvironment netConnectionEnvironment();
    // The player's version text, as scripts read it from "$version".
    std::string playerVersionText();
    // The connect deadlines of the legacy movies' XML sockets.
    net::XMLSocketConnectTimers xmlSocketConnectTimers;
    // For the legacy movies' sockets: whether the URL check lets `context` read data of
    // `url`; whether the settings let content sockets reach `host` (false without the
    // process's globals); and who decides a socket's access check (a platform player may
    // decide otherwise).
    bool urlDataReadAllowed(const std::string& url, const SecurityContext* context);
    // The URL a media stream plays in place of `url`: the file URL of an application URL,
    // as the runtime host maps it; none without a host or for other URLs.
    std::optional<std::string> mapMediaUrl(const std::string& url) const;
    bool socketsReach(const std::string& host);
    virtual net::SocketCheckDecider socketCheckDecider();
    // Whether an action of the content counts as the user's own (application content, or
    // a user event or the settings' override).
    bool isSecurityContextTrusted(const SecurityContext* context) const;
    // The player's LocalConnection manager of the per-user or the global store; with
    // `create`, made over the process's store of that kind when missing. Both go (their
    // listeners leaving the registry) when the player closes; none is made after.
    std::shared_ptr<net::LocalConnectionManager> getLocalConnectionManager(bool perUser, bool create);
    // The platform's file dialogs that this player's file references open.
    host::FileDialogs& fileDialogs();
    // The manager of this player's file references, made on first need; it is polled in
    // the frame's network step and goes (joining its file threads) when the player
    // closes. None is made after.
    net::FileReferenceManager* fileReferenceManager();
    // The toplevel whose errors the AMF0 coding of LocalConnection messages raises: the
    // root movie's. Null without a VM core, and then no message is written or read.
    virtual Quenvar::Toplevel* localConnectionToplevel();
    // A request whose answer nobody reads (sendToURL): it goes out over the platform's
    // stream and what comes back is dropped. With headers ("Name: value" lines joined by
    // CR LF) it goes out only once the policy files let the requester's headers go to the
    // URL. False when no stream could be made.
    struct DroppedAnswerRequest {
        std::string url;
        std::string body;  // a POST body; GET without one
        std::string headers;
        SecurityContext* requester = nullptr;
    };
    bool sendAndDropAnswer(DroppedAnswerRequest request);
    // A loader's transfer, in its order. Opened answers false, and the transfer stops,
    // when the target level has no movie. The data goes to `pushStreamData` unless the
    // player is closing. The size is the total length, given to the movie once; a
    // completion without one gives the movie the length that arrived. Completion ends
    // in `onStreamEnd`; a failure gives the movie its load result false.
    bool onStreamOpened(net::URLStreamLoader& loader);
    void onStreamData(net::URLStreamLoader& loader, const uint8_t* bytes, int32_t length);
    void onStreamSize(net::URLStreamLoader& loader, int64_t totalLength);
    void onStreamComplete(net::URLStreamLoader& loader);
    void onStreamFailed(net::URLStreamLoader& loader);
    // The script timeout of the platform, computed once: `getDefaultScriptTimeout` capped
    // at kMaxScriptTimeoutMs (uncapped when the capped value is not positive), replaced
    // by a positive `scriptTimeoutOverride`.
    int32_t getScriptTimeout();
    // A number is true when it is not 0; any other text when it is "true" or "yes" in
    // any case.
    static bool parseBooleanText(const char* text);
    // Bitmap limits by the effective content version: from 13, sides below
    // kMaxBitmapSide13 and 4 * width * height below 2^31 (else the version-10 rule);
    // from 10, sides below 8192 and at most 16,777,215 pixels; below 10, sides of at most
    // 2880. Negative sizes are refused.
    virtual bool isBitmapSizeAllowed(int32_t width, int32_t height);
    virtual int32_t getMaxBitmapDimension();
    static constexpr int32_t kMaxBitmapSide13 = 0x6666667;
    // Stores the rectangle, each side cut to kMaxFullScreenSource; while the main list's
    // view is full screen, a rectangle that differs from the stored one lays the stage
    // out again and asks the view for a display of the new size.
    virtual void setFullScreenSourceRect(Zunder::SRECT rect);
    // A stage's size changed: the legacy "Stage" broadcaster's listeners hear "onResize",
    // and the script core, when there is one, sends the main stage its "resize".
    virtual void stageResized(DisplayList& list);
    // ---- end of the rest of the player object ------------------------------------------

    // ---- Services for the script API (CorePlayerScriptServices.cpp) -------------------
    // Root content: its security context, and whether it is remote content served from
    // a host under kMakerWebDomain (the host longer than the domain).
    static constexpr const char* kMakerWebDomain = ".vantor.io";
    SecurityContext* getRootSecurityContext() const;
    bool isRootFromMakerDomain() const;
    // The policy-file log. Kinds 0, 2 and 3 are written, led by the localized prefix 57,
    // 58 or 59, the message being the localized text of `messageId` with each "%s"
    // replaced by the next argument; kind 0 goes only to the file ("policyfiles.txt"
    // with `toFile`), the others also to standard error while ErrorReportingEnable is
    // set. Nothing is written when the prefix or the message is empty.
    static constexpr int32_t kPolicyFilePrefixIds[4] = {57, 0, 58, 59};
    void logPolicyFileMessage(int32_t kind, int32_t messageId, bool toFile,
                              const std::vector<std::string>& arguments);
    std::string formatLocalizedMessage(int32_t messageId, const std::vector<std::string>& arguments);
    // Whether the caller is the debugger's actions thread.
    bool isDoActionsThreadCurrent() const;
    // Context3D.configureBackBuffer's depth-and-stencil check: it holds without a VM
    // core, for code below content version 6, and until the descriptor's value is known.
    bool depthAndStencilMatches(bool requested) const;
    bool getAppDepthAndStencil() const { return depthAndStencil; }
    bool allowsParallelRendering() const { return true; }
    // The pool whose workers take bands of the player's pixel work (its rasterizers' rows
    // and its bitmaps' banded operations): the one given to `useBackgroundThreads`, else
    // the process globals' pool; null leaves every band on the caller. A display list
    // takes it when it makes its rasterizer tables.
    Zunder::BackgroundThreadManager* backgroundThreads() const;
    // `pool` must outlive the player; the main display list's next paints take it (or,
    // for null, the globals' pool) at once. Not while a paint runs.
    void useBackgroundThreads(Zunder::BackgroundThreadManager* pool);
    // The display list and stage object of the window's view.
    virtual DisplayList* getWindowDisplayList();
    virtual Quenvar::ScriptObject* getWindowStageObject() { return nullptr; }
    // The rasterizer allocators of a thread slot (0 to 15); the run allocator is made
    // again when `key`, the anti-aliasing scale it was made for, changes. They live until
    // the player goes.
    render::RasterThreadSlots::SlotAllocators& getRasterAllocators(int index, int32_t key);
    render::RasterThreadSlots rasterAllocators;

private:
    Zunder::BackgroundThreadManager* m_backgroundThreads = nullptr;

public:
    // The one offscreen surface text is drawn through (SystemDisplay.h). Null while it is
    // in use, and when the view gives no surface; one that fits the view, the size and the
    // format is used again, another is made in place of a smaller one.
    SystemDisplay* acquireSystemDisplay(View* view, const Zunder::SRECT& rect, uint32_t format);
    void releaseSystemDisplayUse() { systemDisplayInUse = false; }
    void releaseSystemDisplay();
    std::unique_ptr<SystemDisplay> systemDisplay;
    bool systemDisplayInUse = false;
    // ---- end of the services for the script API ---------------------------------------

    // ---- Components ---------------------------------------------------------------------
    // The factory of platform components, never null: a player starts with the base
    // factory, a platform without the components, until its platform installs its own.
    // Replacing the factory deletes the previous one.
    ComponentFactory* componentFactory() const { return m_componentFactory.get(); }
    void setComponentFactory(std::unique_ptr<ComponentFactory> factory);
    // The player's drag manager, made by the component factory on first use and kept until
    // the player closes; null while it is closing.
    DragManager* getDragManager();

private:
    // Plays a sound character with its SOUNDINFO, and `own` as the channel's transform
    // when given.
    void playSoundCharacter(SCharacter* sound, const SoundInfo& info, int32_t swfVersion,
                            const SoundXform* own, ScriptThread* timeline);
    SoundMix* m_soundMix = nullptr;
    PlayerSoundHost* m_soundHost = nullptr;  // owned
    std::unique_ptr<ComponentFactory> m_componentFactory = std::make_unique<ComponentFactory>();
    std::unique_ptr<DragManager> m_dragManager;

public:
    // The activate, deactivate and throttle lists (BroadcastListeners.h): collected,
    // made at the first registration and named by the roots.
    BroadcastListeners* broadcastListeners = nullptr;
    // The shader workers and their queue of started jobs (ShaderJobManager.h): collected,
    // made by the first ShaderJob started, named by the roots, polled by every tick's
    // devices and services and shut down by `close`.
    Quenvar::ShaderJobManager* shaderJobs = nullptr;
    // ---- end of the components ---------------------------------------------------------

    // ---- The frame loop (CorePlayerFrameLoop.cpp) -------------------------------------
    // One tick of the platform's timers: enters the player, delivers queued messages,
    // polls the per-frame work, plays the due frames, renders and adjusts the quality.
    // `advance` false makes a frame due whatever the clock says.
    void doPlay(bool advance);
    // The slices of a tick, in their order; each answers whether the tick goes on.
    bool runEnterFrameSlice();
    bool doPerFrameWork(bool advance);
    // The tick's polls, in order: the cameras, the microphones, the media components and
    // then the network step, so that devices and connections keep the tick rate while
    // the movie's frame rate is lower.
    void pollDevicesAndServices();
    // A click remembered for a double click is forgotten once its time is up.
    void forgetStaleClick(int32_t now);
    bool advanceFrame();
    // The glyph engine's stamp becomes the clock and its caches lose what went unused
    // for 30 seconds.
    void ageGlyphCaches();
    // The field with the text focus scrolls a step while its drag selection holds the
    // pointer outside it; run with every frame played.
    void scrollPressedTextField();
    void renderFrame();
    // After the frames of a tick: buttons and roll-over states follow content that moved
    // under a resting pointer (CorePlayerFrameLoop.cpp).
    void retestPointerTargets();
    void adjustAutoQuality();
    void tuneRenderInterval();
    // Delivers queued messages within `budget` ms unless a tick is in progress.
    void pumpAsyncMessagesIfIdle(int32_t budget);
    // Starts the frame clock once the platform timer runs; the first frame is due one
    // frame period later.
    void startMovieClock();
    bool startFrameTimer();
    void stopFrameTimer();
    // Brackets a modal period (a platform sheet is up): the platform timer stops and the
    // VM core's script-timeout clock pauses, from the first begin to the last end.
    void beginModal();
    void endModal();
    void pause() { pauseState.pause(); }
    void resume() { pauseState.resume(); }
    void throttle() override { pauseState.throttle(); }
    void unthrottle() override { pauseState.unthrottle(); }
    bool isPaused() const { return pauseState.paused(); }
    void postAsyncMessage(Zunder::NetworkASyncMessageImpl* message);
    void purgeAsyncMessages();
    // Lends a player made without the globals the settings, the asynchronous operations'
    // registry and the player list of the per-process state (PlayerGlobalsReference);
    // without them the settings are the defaults and there are no asynchronous operations.
    void attachGlobals(CoreGlobals& processGlobals);
    // The root movie's milliseconds per frame.
    double rootFramePeriod() const;
    bool rendersEveryFrame() const { return renderDivisor == 8 && renderSkipInterval == 0; }
    // Draws every display list that has a display surface; the stage views replace it.
    virtual void renderViews();
    // Reason 1 writes the performance summary to diagnostic log 0 (reason 2 is the
    // periodic report, which only a platform player writes).
    virtual void reportPerformance(int reason) {
        if (reason == 1) writePerformanceSummary();
    }
    void writePerformanceSummary();
    // The timeline whose streaming sound is playing and drives the frame decision, with
    // where its stream has got to: the first streaming timeline whose channel is listed
    // and whose stream has samples per frame, while the mixer's output is open; null
    // when none does.
    virtual ScriptThread* findStreamSyncTimeline(FrameClock::StreamPosition& position);
    void setFrameTimerEnabled(bool enabled) { m_frameTimerEnabled = enabled; }

    // What pausing asks of the player. Without a VM core no script hears a throttle
    // event, and without a mixer there is no sound to pause. A pause stills the player's
    // channels at once and closes the output when only they play; a resume opens it again.
    void broadcastThrottleEvent(ThrottleState state, double frameRate) override;
    void purgePendingCaches() override;
    void pauseSound() override;
    void resumeSound() override;
    void suspendThreads() override { threads.suspendAll(); }
    void resumeThreads() override { threads.resumeAll(); }
    // The diagnostic log of the index, in Documents/Logs when the process-wide state
    // enables it (CoreGlobals::writeDiagnosticLog); index 2, the life-events log, also
    // reaches the thread layer's life-events sink.
    void writeDiagnosticLog(int index, const std::string& line) override;
    std::string rootMovieUrl() override;
    double rootFrameRate() override;
    double rootFrameInterval() override { return rootFramePeriod(); }
    bool frameTimerEnabled() override { return m_frameTimerEnabled; }
    int32_t now() override { return getTimer(); }

    // The player as its asynchronous operations see it. It keeps the player's job thread
    // (player/core/PlayerJobThread.cpp): made and started by the first job, forgotten when it
    // retires or stops, and stopped and joined by `close`, before the registry stops the
    // player's other operations, so no job runs once the player's scripts are gone.
    class AsyncMessageOwner final : public Zunder::AsyncJobPlayer {
    public:
        explicit AsyncMessageOwner(CorePlayer& player) : m_player(player) {}
        void postAsyncMessage(Zunder::NetworkASyncMessageImpl* message) override {
            m_player.postAsyncMessage(message);
        }
        void purgeAsyncMessages() override { m_player.purgeAsyncMessages(); }
        bool isClosing() const override { return m_player.closing; }
        bool resourceLimitHit() const override { return m_player.resourceLimitHit; }
        uint32_t getTimer() override { return uint32_t(m_player.getTimer()); }
        // Null without a registry or once the player is closing.
        Zunder::AsyncJobThread* getBackgroundWorkManager() override;
        void forgetBackgroundWorkManager(Zunder::AsyncJobThread* thread) override;
        Zunder::AsyncJobThread* jobThread() const { return m_jobThread; }
        // Cancels and stops the job thread and waits until it has ended.
        void stopJobThread();

    private:
        CorePlayer& m_player;
        Zunder::AsyncJobThread* m_jobThread = nullptr;  // the registry owns it
    };

    void makeMessageQueue();
    static constexpr int kStatisticsLogBit = 1;  // of the file-logging mask
    static constexpr int kStatisticsLog = 0;
    static constexpr int kLifeEventsLog = 2;
    FrameClock frameClock;
    PlayerPauseState pauseState{*this, frameClock, *this};
    // ---- Activity and player events (player/script/) ----------------------------------
    // The platform's entries: the life-cycle flags and the media code's activity go to
    // `activity`; the application's player events reach only `playerEventListeners`.
    PlayerActivity activity{*this, primaryActivityCount, secondaryActivityCount};
    PlayerEventListeners playerEventListeners;
    void handlePlayerEvent(int32_t code) { playerEventListeners.dispatch(*this, code); }
    // The per-frame work of the native listeners, on every tick's frame work.
    void callFrameListeners() { playerEventListeners.callFrameListeners(*this); }
    bool isThrottled() override { return pauseState.throttled(); }
    void restartFrameTimer() override;
    void reportActivity(int32_t level) override;
    // Purges the whole bitmap cache; no display list keeps GPU data to release.
    void purgeGraphicsCaches();
    AsyncMessageOwner asyncMessageOwner{*this};
    std::unique_ptr<AsyncMessageQueue> messageQueue;  // made when the globals have a registry
    // The timeline whose streaming sound decided this tick's frame; null when the timer
    // did. Named by the player's roots and forgotten with its timeline.
    ScriptThread* syncStreamTimeline = nullptr;
    // The running timers; fired between frames and in every played frame, emptied by
    // `clearAll` and `close`, and a movie's go when its content does. Made after every
    // field the player's roots read, since making it allocates.
    IntervalMgr intervalManager{*this};
    // Set by a script's request for a render after its event; a dispatch clears it when
    // it returns.
    bool updateAfterEventRequested = false;
    Zunder::ThreadList threads;
    int32_t frameDepth = 0;
    int32_t modalDepth = 0;
    bool enterFrameSuspended = false;  // the live-stream sound output is calling out
    uint16_t scriptDepth = 0;          // legacy function calls in progress
    bool cachePurgePending = false;    // a low-memory report asks for a purge
    // While above 0 the display lists draw without a GPU render interface. A resume never
    // takes the count below 0.
    int32_t gpuSuspendCount = 0;
    void setGPURenderingSuspended(bool resume) {
        if (!resume)
            ++gpuSuspendCount;
        else if (gpuSuspendCount > 0)
            --gpuSuspendCount;
    }
    bool isGPURenderingSuspended() const { return gpuSuspendCount > 0; }
    // Render tuning and the render slice.
    int32_t lastRenderTime = 0;
    int32_t nextTuningTime = 0;
    int32_t renderSkipInterval = 0;  // the least time between two renders; 0: every frame
    int16_t renderDivisor = 8;       // renders per eight frames the tuning settled on
    int32_t renderStartTime = 0;
    RunningAverage frameTimeAverage;   // between frame advances
    RunningAverage scriptTimeAverage;  // from the frame work's start to the render's
    RunningAverage renderTimeAverage;
    // Statistics, kept while the statistics log is enabled.
    int32_t statsStartTime = 0;
    uint64_t peakHeapBytes = 0;
    int32_t lastHeapSample = 0;
    int32_t lastSummaryTime = 0;
    int32_t totalRenderMs = 0;
    int32_t totalScriptMs = 0;
    // The automatic quality's counters, over the player's whole life.
    int32_t qualityHoldFrames = 1000;
    int32_t slowFrames = 0;
    int32_t fastFrames = 0;
    int32_t countedFrames = 0;

private:
    bool statisticsEnabled() const;
    bool m_frameTimerEnabled = true;  // cleared while preload movies load
    // ---- end of the frame loop ---------------------------------------------------------

private:
    std::unique_ptr<storage::SettingsManager> m_settings;
    std::unique_ptr<CorePlayerDebugger> m_debugger;
    std::unique_ptr<MicrophoneInstanceManager> m_microphones;
    std::unique_ptr<CameraInstanceManager> m_cameras;
    std::unique_ptr<Quenvar::NetStreamRegistry> m_netStreams;
    std::unique_ptr<Quenvar::RemoteNotifierRegistry> m_remoteNotifiers;
    std::unique_ptr<GameInputManager> m_gameInputManager;
    std::unique_ptr<net::SignedLibraryCache> m_assetCache;
    // The fetcher before the manager, which holds it.
    std::unique_ptr<PlayerUrlStreamAccess> m_streamAccess;
    std::unique_ptr<net::HttpPolicyFetcher> m_policyFetcher;
    std::unique_ptr<net::PolicyFileManager> m_policyFiles;
    std::unique_ptr<TelemetryTransport> m_telemetryTransport;
    // What the agent reads of this player; made with the first session, kept after.
    std::unique_ptr<PlayerTelemetryHost> m_telemetryHost;
    // The transport when it is the socket one, which also tells the agent of a close.
    TelemetrySocketTransport* m_telemetrySocket = nullptr;
    std::unique_ptr<Telemetry> m_telemetrySession;
    std::unique_ptr<PlayerTelemetryAgent> m_telemetryAgent;
    std::shared_ptr<net::LocalConnectionManager> m_localConnections[2];  // global, per-user
    // The dialogs before the manager, which shows them.
    std::unique_ptr<host::FileDialogs> m_fileDialogs;
    std::unique_ptr<net::FileReferenceManager> m_fileReferences;
    std::vector<net::NetConnectionCore*> m_netConnections;
    PlayerAvmCore* m_avmCore = nullptr;
    // Given their lists by the constructor, which makes them.
    ClipEventQueue m_firstClipQueue{*this, nullptr};
    ClipEventQueue m_secondClipQueue{*this, nullptr};
    ClipEventQueue m_initializeClipQueue{*this, nullptr};
    bool m_closed = false;
    Zunder::GCHeap* m_listenedHeap = nullptr;  // the heap this player hears the status of

public:
    // The edges of every render cache; before the display list, which frees into it.
    EdgeAllocator edgeAllocator;
    // The gradient ramps the render caches' colours share; before the display list too.
    // The rasterizer reaches the table through its context; the player's own operations
    // are the table's.
    render::GradRampHashTable gradientRamps;
    const uint32_t* acquireGradientRamp(const render::GradientFillData& gradient) {
        return gradientRamps.acquireGradientRamp(gradient);
    }
    void releaseGradientRamp(const render::GradientFillData& gradient) {
        gradientRamps.releaseGradientRamp(gradient);
    }
    // The purgeable pixel memory of the player's render caches; before the display list.
    render::BitmapCache bitmapCache;
    // The main display list: collected, made last so that every field the player's roots
    // read is there before it, named by the roots and deleted by the player's destructor
    // before the registries its timelines leave.
    DisplayList& displayList = makeMainDisplayList();

private:
    CorePlayer(CoreGlobals* globals, Zunder::GC* heap, bool adoptsHeap, CorePlayer* root);
    DisplayList& makeMainDisplayList();
};

}  // namespace coreplayer

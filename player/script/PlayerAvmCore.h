#pragma once
// The player's VM core: one instance of the script VM per player, made by the player
// when its first script block arrives (`CorePlayer::ensureAvmCore`) and deleted when
// the player closes. It binds the VM to the player: the movie code hands it script
// blocks and symbol classes and asks it to construct roots and run frame scripts; it
// keeps the constant strings every player native compares by identity, the stack
// limit of the thread it runs on, and the script-timeout watchdog.
//
// Stack: no script runs before the stack limit is known. The outermost exception frame
// of every entry into the VM calls `onFirstTryFrame`, which sets the limit from the
// calling thread's real stack bounds (`setStackBase`). An overflow raises a catchable
// Error 1023 while the VM limit is lowered by `kOverflowRoom` to build it; from the
// `kUncatchableOverflow`th overflow before the stack unwinds above the limit, the error
// is uncatchable. A catch above the limit starts the count again.
//
// Timeout: every outermost script run (`ScriptRun`) arms the watchdog of a root
// player's core with the player's script limit and disarms it when it ends. The first
// timeout of a run raises a catchable Error 1502 and arms the watchdog again; the
// second raises an uncatchable Error 1503 and sets `scriptsTerminated`.
//
// Errors: with a debugger attached, message templates come from the player's table
// first, then the VM's. An error that escapes every script reaches
// `reportUncaughtError` once: the report runs one at a time and drops what happens
// inside it. Every operation that reaches script code may throw the VM's script
// exception; the movie code catches it and hands it to `reportUncaughtException`.
// The script-block operations catch their own: an error of a block's decoding, of one
// entry script or of one class binding is reported there, once, and goes no further.
//
// Workers: a core made without an aggregate (the main player's) makes one and the
// primordial worker, bound to itself and running at once; a worker's core is given its
// worker's aggregate and bound by its worker. `shutDownWorkers` ends every other worker
// and joins their threads; it runs before anything the workers may still reach goes.
//
// Script blocks: a block is decoded into its movie's domain at once; its entry script
// runs later. `m_deferredScripts` holds the entry scripts of the blocks decoded to run
// now, in tag order; `runPendingScripts` takes the whole list before it runs any, so a
// block decoded while they run waits for the next call, and skips a script a lookup of
// one of its definitions has already run (`isScriptInitialized`).
//
// Queued step: each pass of `executeQueued` empties its queue, so a queue holds only what
// was queued after its last pass; a node is kQueuedForConstruction from its queueing
// until a pass took it, and kCollectedForPass only inside one pass. `m_nodeUnderConstruction` is set only
// while `constructTimelineObject` constructs its class, and the first display object
// made meanwhile takes it.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "api/notifications/RemoteNotificationPlatform.h"
#include "base/vmpi/VMList.h"
#include "player/script/ScriptTimeoutState.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/ScriptObjectModel.h"
#include "vm/workers/Aggregate.h"
#include "vm/workers/FixedHeapRef.h"
#include "vm/workers/Isolate.h"

namespace Quenvar {
class AbcEnv;
class ClassClosure;
class DisplayObject;
class DomainEnv;
class EventDispatcherObject;
class Exception;
class ScriptEnv;
class ScriptObject;
class Toplevel;
}  // namespace Quenvar

namespace coreplayer {

class CorePlayer;
class DisplayList;
class PlayerCodeContext;
class ExternalCallbacks;
class PlayerBitmapHost;
class PlayerSharedObjects;
class PlayerToplevel;
class RuntimeServices;
class ScriptPlayer;
class ScriptTimeoutWatchdog;
class PlayerTelemetryAgent;
class TelemetrySampler;
}  // namespace coreplayer

namespace devtools {
class ScriptSampler;
}  // namespace devtools

namespace coreplayer {
struct PlaceInfo;
struct SecurityContext;
struct SCharacter;
struct SObject;

class PlayerAvmCore : public Quenvar::AvmCore, public Quenvar::RemoteNotificationPlatform {
public:
    static constexpr int32_t kConstantStringCount = 561;
    // The usable stack above the lowest address of the thread's stack.
    static constexpr uintptr_t kStackReserve = 32768;
    // How far below the stack limit the VM may go to build and throw an overflow error.
    static constexpr uintptr_t kOverflowRoom = 8192;
    static constexpr uintptr_t kOverflowPropagationRoom = 5120;
    static constexpr int32_t kUncatchableOverflow = 4;

    explicit PlayerAvmCore(CorePlayer* player, bool debuggerEnabled = false,
                           Quenvar::Aggregate* workerAggregate = nullptr);
    ~PlayerAvmCore() override;

    // Makes the script sampler once, with the pseudo-method names of the player's
    // activities and the configuration's "AS3Sampling" and "AS3AutoStartSampling".
    Quenvar::Sampler* createSampler() override;
    // The player's debugger of script code, when the player can debug; null otherwise.
    Quenvar::VMDebugger* createDebugger(uint32_t traceLevel) override;
    devtools::ScriptSampler* scriptSampler() const { return m_scriptSampler.get(); }
    // With the player's telemetry agent: a memory sampler when the settings allow either
    // allocation-trace category (it samples the call stack too), registered with the
    // core. Made once; it starts only with the detailed metrics.
    void attachTelemetry(PlayerTelemetryAgent& agent);
    TelemetrySampler* ownTelemetrySampler() const { return m_telemetrySampler.get(); }

    CorePlayer* player() const { return m_player; }
    // The remote notifiers' platform is the player's; without a player there are no
    // styles, no subscription and no registry.
    std::vector<std::string> getSupportedNotificationStyles() override;
    void subscribeRemoteNotifications(const std::vector<std::string>* styles) override;
    void unsubscribeRemoteNotifications() override;
    Quenvar::RemoteNotifierRegistry* remoteNotifiers() override;
    // What the script bitmaps of this core need of the player (its size limit and
    // their pixel memory); made on first use, it outlives every bitmap operation.
    PlayerBitmapHost& bitmapHost();
    // The player's shared objects; made on first use, they go before the toplevels.
    PlayerSharedObjects& sharedObjects();
    // The functions content registered for the host to call; made on first use.
    ExternalCallbacks& externalCallbacks();
    // Flushes and deletes them; the player's close runs it (`playerClose`), and so does the
    // release of the core (PlayerSharedObjects::close).
    void closeSharedObjects(bool playerClose = false);
    // The player's reset: every object is written and stays open (PlayerSharedObjects::flush).
    void flushSharedObjects();
    // The frame advance's step of the shared objects, when there are any.
    void tickSharedObjects();
    // The player's release of shared objects before each sweep, when there are any.
    void releaseUnreachedSharedObjects();

    // ----- the live AVM1Movie objects (api/display/AVM1MovieObject.h)
    // The head of their list, a link hidden from the collector.
    uintptr_t& linkedDisplayObjects() { return m_linkedDisplayObjects; }
    // Cuts from its node every listed face the collector found dead (every one with
    // `teardown`, which also orphans them): before each sweep, and as the core goes.
    void releaseLinkedDisplayObjects(bool teardown);

    // ----- workers
    Quenvar::Aggregate* aggregate() const { return m_aggregate.get(); }
    // The main player's: asks every worker to end, ends the primordial worker and waits
    // until every worker thread has ended. Nothing for a worker's core; runs once.
    void shutDownWorkers();

    // ----- the binding the movie code calls
    // A compiled-script reference or an empty block, with the movie that holds it:
    // decoded into the movie's domain with the movie's toplevel, its entry script queued
    // when `runNow`. A block that names no known record is VerifyError 1107, one
    // without scripts 1047, both reported.
    virtual void handleScriptBlock(const uint8_t* data, int32_t length, ScriptPlayer* movie, bool runNow);
    // After a frame's blocks are decoded: the records every loaded block depends on and
    // this core has not loaded, decoded into the movie's domain, each after its own
    // dependencies; their scripts run on first use. Errors are reported.
    void loadDependentRecords(ScriptPlayer* movie);
    // The class of the movie's domain named `className` for the character (null: the
    // main timeline, whose class must be Sprite or extend it, else TypeError 2023). A
    // character of a kind no class links to is InvalidSWFError 2136. Both mark the
    // player's resource limit; every error is reported and answers false. A class that
    // may link is bound in the movie's map (`PlayerToplevel::classMapOf`); a character
    // keeps the first class bound to it.
    virtual bool bindSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className);
    // Runs the queued entry scripts in order; each error is reported and the rest run.
    virtual void runPendingScripts();
    // A script exception that no script caught, of the movie's code running with the
    // toplevel; null when the error left no record. Each argument may be null.
    virtual void reportUncaughtException(Quenvar::Exception* exception, SecurityContext* securityContext,
                                         Quenvar::Toplevel* toplevel, ScriptPlayer* movie);
    // An error of a listener or of an event the engine built for `object`, through the
    // uncaught-error report.
    void reportUncaughtErrorForObject(Quenvar::ScriptObject* object, Quenvar::Exception* exception) override;
    // True while the report of such an exception runs.
    virtual bool isReportingUncaughtError() const { return m_reportDepth > 0; }
    // The toplevel of the movie's security domain (`playerToplevelForMovie`).
    virtual Quenvar::Toplevel* getToplevelForMovie(ScriptPlayer* movie);
    // The character bound to the class a place record or a sound tag names, looked up
    // in the movie's domain; null when there is none.
    virtual SCharacter* findCharacterForClass(ScriptPlayer* /*movie*/, const char* /*className*/) {
        return nullptr;
    }
    // Decodes the AMF3 metadata value of a fourth-form place record, bounded by its tag,
    // into `record.metadata` with the toplevel's classes. A value that does not decode
    // raises the reader's script error and leaves the record without metadata.
    virtual void decodePlaceObjectMetadata(Quenvar::Toplevel* toplevel, PlaceInfo& record,
                                           const uint8_t* data, int32_t length);
    // The display object of a movie's main timeline that has no script object yet, to
    // be constructed before its frame script runs (`queueForConstruction`).
    virtual void queueConstruct(SObject* object) { queueForConstruction(object); }
    // A display object whose frame script runs for the frame just shown (`queueFrameWork`).
    virtual void queueFrameScript(SObject* object) { queueFrameWork(object); }
    // Whether the node has a script object, and that object's frame-work query: whether
    // its frame scripts are queued.
    virtual bool hasScriptObject(SObject* object);
    virtual bool wantsFrameScript(SObject* object);
    // The placed node whose script object the player is making, null at any other time:
    // classes that script code cannot construct (MorphShape) are constructed only then.
    // The tree or timeline that placed the node holds it meanwhile.
    SObject* nodeBeingWrapped() const { return m_nodeBeingWrapped; }
    void setNodeBeingWrapped(SObject* node) { m_nodeBeingWrapped = node; }

    // ----- toplevels, the stage and application objects
    // One toplevel per security domain of the player's content, made with the domain's
    // first movie: the builtin block is parsed at the first, and each toplevel loads
    // the API library over its builtins. A domain's movies resolve their names in a
    // domain environment of the domain's own over the library's. The first toplevel
    // made (for any domain) also makes the player's only Stage object. Null for a movie
    // without a security context; may raise the library's parse and verify errors.
    PlayerToplevel* playerToplevelForMovie(ScriptPlayer* movie);
    // The domain environment the movies of `movie`'s security domain run in; null
    // before its toplevel is made.
    Quenvar::DomainEnv* domainEnvForMovie(ScriptPlayer* movie) const;
    // Makes the movies of `securityDomain` run in the toplevel and domain environment of
    // `withSecurityDomain`; they keep their own security context. A core holds one pool
    // per compiled block, bound to the domain of the toplevel that loaded it first, so
    // the API library of a second toplevel finds none of its definitions: content of
    // two domains that must both run compiled code shares one toplevel. False (and
    // nothing changes) when `securityDomain` has a toplevel or the other has none.
    bool shareToplevel(int32_t securityDomain, int32_t withSecurityDomain);
    void ensureBuiltinPool();
    Quenvar::Toplevel* createToplevel(Quenvar::AbcEnv* abcEnv) override;
    // A Stage made by its instance procedure, without its constructor, inside a frame
    // of `context`; the first becomes the core's stage.
    Quenvar::ScriptObject* createStageObject(PlayerToplevel* toplevel, PlayerCodeContext* context);
    Quenvar::ScriptObject* stage() const { return m_stage; }
    // A plain Object of the toplevel becomes the application-wide object; answers the
    // initialised Clipboard class.
    Quenvar::ClassClosure* createAppGlobalObject(PlayerToplevel* toplevel, PlayerCodeContext* context);
    Quenvar::ScriptObject* appGlobalObject() const { return m_appGlobalObject; }
    // The first NativeWindow a script made, which shows the main display list; at most one
    // per core, null until then.
    Quenvar::ScriptObject* initialWindow() const { return m_initialWindow; }
    void setInitialWindow(Quenvar::ScriptObject* window) { holdCounted(m_initialWindow, window); }
    // The interactive object whose context menu is being used; null until one opens and
    // once that object is gone (the core holds it weakly).
    Quenvar::ScriptObject* contextMenuOwner() const;
    void setContextMenuOwner(Quenvar::ScriptObject* owner);

    // ----- broadcasts (PlayerAvmCoreBroadcasts.cpp)
    // Events every registered object gets at its own target, in registration order,
    // walking a snapshot of the registry: an object registered during a broadcast is
    // first called at the next one, and one removed during it is still called in it.
    // A listener's error is reported and the next object is served; nothing is
    // delivered while the core shuts down. The frame broadcasts name the stage as
    // `broadcastTarget` while they run (also when an error leaves them).
    void broadcastEnterFrame(Quenvar::ScriptObject* stage);
    void broadcastFrameConstructed(Quenvar::ScriptObject* stage);
    void broadcastExitFrame(Quenvar::ScriptObject* stage);
    // "frameLabel" to each registered FrameLabel whose frame its clip's timeline stands on.
    void broadcastFrameLabels(Quenvar::ScriptObject* stage);
    // "render" to each registration of the list whose object is on a stage, once, when
    // the stage was invalidated; the invalidations are then forgotten. A render broadcast
    // started from a "render" listener does nothing.
    void broadcastRender(DisplayList& list);
    // One plain event to one object; nothing without a target.
    void broadcastStageEvent(Quenvar::ScriptObject* target, Quenvar::String* type);
    // "resize" to the stage, and from root content version 12 on the render broadcast of
    // the main display list.
    void broadcastResize(Quenvar::ScriptObject* stage);
    void broadcastFullScreen(Quenvar::ScriptObject* stage, bool fullScreen, bool interactive);
    // "activate" or "deactivate" to the player's list of that type.
    void broadcastActivate(bool activate);
    void dispatchActivateToObject(Quenvar::ScriptObject* window, bool activate);
    // "throttle" and "pause" are always delivered, "resume" only once after either of
    // them (and once after start-up).
    void broadcastThrottle(Quenvar::String* state, double frameRate);
    // "allComplete" with `target` to each registered object, only while the core has a
    // debugger or the running code's compatibility record has kAllCompleteRegistration.
    void broadcastAllComplete(Quenvar::ScriptObject* target);
    // Whether the running code may register for "allComplete": trusted local content
    // (sandbox 3) under the same switch.
    bool mayRegisterForAllComplete();
    Quenvar::ScriptObject* broadcastTarget() const { return m_broadcastTarget; }

    // ----- the frame's queued step and timeline object construction (PlayerAvmCoreConstruction.cpp)
    // Nodes a timeline places get their script objects later, in tree order, at the
    // frame's queued step: the frame advance runs it after the frame's actions, and a
    // goto or a movie's first frame runs it so that what they placed is constructed at
    // once. What "exitFrame" listeners queue waits for the next step.
    enum class QueuePass { kConstruct, kFrameWork };
    // Appends the node to the construction queue and marks it kQueuedForConstruction;
    // a node queued twice is constructed once.
    void queueForConstruction(SObject* node);
    // Appends the node to the frame-work queue: its script object's frame work (its
    // frame scripts) runs at the step when its frame-work query answers true.
    void queueFrameWork(SObject* node);
    // Constructs the queued nodes, "frameConstructed", runs the frame work of the
    // queued nodes (constructing what their scripts queue), marks the LoaderInfo of each
    // movie root constructed that no script loader loaded ready ("init"), "exitFrame".
    // Nothing once a
    // VerifyError reached the top. Each object's error is reported and the rest go on;
    // called from inside a script run, an error that escapes the step goes on to it.
    void executeQueued();
    // Takes the queue's nodes in tree order, parents before children and each once,
    // and constructs them (kConstruct) or runs their frame work (kFrameWork); nodes
    // queued meanwhile are handled in the same pass. Constructed movie roots go to
    // `roots`.
    void processConstructionQueue(Zunder::GCList<SObject>& queue, QueuePass pass,
                                  Zunder::GCList<SObject>& roots);
    // Appends the marked nodes of the subtree to the queue in pre-order, unmarking them.
    void collectQueuedNodes(Zunder::GCList<SObject>& queue, SObject* root);
    // Constructs a node that has no script object yet and binds it to its parent's
    // variable of its instance name; errors are reported.
    void constructQueuedNode(SObject* node, Zunder::GCList<SObject>& roots);
    void markRootsReady(Zunder::GCList<SObject>& roots);
    // A new script object for the node: the class bound to its character, else the
    // class of its character's kind, constructed under its movie's code context; with
    // `dispatchAdded`, "added" and, on a stage, "addedToStage" follow. Null when no
    // class fits or the construction raised (reported).
    Quenvar::DisplayObject* constructTimelineObject(SObject* node, bool dispatchAdded);
    // The script object of a loaded movie's root node: the one it has, else the one its
    // movie's code binds to it, else a new instance of `fallback` adopting the node.
    // Null when the construction raised (reported).
    Quenvar::DisplayObject* constructLoadedRoot(SObject* root, Quenvar::ClassClosure* fallback);
    // Constructs the children of a sprite whose script object is being constructed that
    // have none yet, each bound to the sprite's variable of its instance name.
    void constructChildren(SObject* parent);
    // The node a display object's native constructor adopts instead of making one; the
    // first constructor takes it, so objects its script constructor makes get their own.
    SObject* nodeUnderConstruction() const { return m_nodeUnderConstruction; }
    SObject* takeNodeUnderConstruction();

    // ----- constant strings
    // The interned string of entry `index` (0 to kConstantStringCount - 1), the very
    // string of an equal script literal. Natives take event types and option values
    // from here by fixed index; no range check.
    Quenvar::String* constantString(uint32_t index) const { return m_constantStrings[index]; }

    // ----- the stack
    // `lowest` is the lowest usable address of the thread's stack.
    void setStackBase(uintptr_t lowest);
    uintptr_t playerStackLimit() const { return m_stackLimit; }
    void onFirstTryFrame() override;
    void onCatch(int32_t catchKind) override;
    void stackOverflow(Quenvar::MethodEnv* env) override;

    // ----- the script timeout
    // An outermost script run: the watchdog is armed while it lasts. Runs nest; only
    // the outermost arms and disarms.
    class ScriptRun {
    public:
        explicit ScriptRun(PlayerAvmCore* core);
        ~ScriptRun();
        ScriptRun(const ScriptRun&) = delete;
        ScriptRun& operator=(const ScriptRun&) = delete;

    private:
        PlayerAvmCore* m_core;
    };
    bool hasWatchdog() const;
    // A script the debugger's client runs while the player is halted (a getter, a setter,
    // a call) checks a limit of its own, `limitMs` (0: the player's script limit), from
    // its start, whatever the halted run has left; a timeout of it never ends the halted
    // run or any later one: its second timeout ends only the client's script. The end
    // gives the halted run its deadline, pause and timeout count back.
    ClientScriptState beginClientScript(int32_t limitMs);
    void endClientScript(const ClientScriptState& saved);
    // The debugger's halts and modal periods: paused time does not count.
    void pauseScriptTimeout();
    void resumeScriptTimeout();
    void interrupt(Quenvar::MethodEnv* env, uint32_t reason) override;
    // Ends every script of the core: the uncatchable Error 1503.
    [[noreturn]] void terminateScripts(Quenvar::Toplevel* toplevel);

    Quenvar::ApiVersion getDefaultApiVersion() override { return kLatestApiVersion; }
    // A `PlayerCompatibilityFlags` of the content version.
    Quenvar::CompatibilityFlags* newCompatibilityFlags(int32_t contentVersion) override;

    // ----- error messages and uncaught errors
    // "Error #" and the id; with a debugger attached, then ": " and the player's template
    // for the id, or the VM's when the player has none (placeholders still in it).
    Quenvar::String* getErrorMessage(int32_t errorId) override;
    // The language of the locale, always "en" on this platform.
    int32_t determineLanguage() override;
    // The index of a locale code in the player's language table; 0 when it has none.
    static int32_t languageIndexFor(const char* localeCode);
    // The message of `errorId` with "%1" to "%8" replaced by the text of the argument
    // (nothing for a null or missing one); a "%" before any other character goes with
    // that character, a "%" at the end stays. Without a debugger the message has no
    // placeholders and is answered as it is.
    static constexpr size_t kMaxErrorArguments = 8;
    Quenvar::String* formatErrorMessage(int32_t errorId,
                                        std::initializer_list<Quenvar::String*> arguments = {});
    // The placeholder rules of `formatErrorMessage` applied to any template.
    Quenvar::String* fillErrorTemplate(Quenvar::String* pattern, Quenvar::String* const* arguments,
                                       size_t count);
    // The report of an error no script caught: never of an uncatchable one, never
    // inside another report, and an error inside the report ends it quietly. With a
    // security context, a toplevel and a movie (the code's), while someone listens for
    // "uncaughtError", the error is first offered to the listeners of the movie's
    // uncaught-error chain as an UncaughtErrorEvent; unless one prevents the default,
    // the value's text goes to the console as one line. Each argument may be null.
    void reportUncaughtError(Quenvar::Exception* exception, SecurityContext* securityContext,
                             Quenvar::Toplevel* toplevel, ScriptPlayer* movie);
    bool hasUncaughtErrorListeners() const { return uncaughtErrorListenerCount > 0; }
    // An "uncaughtError" listener was added (+1) or removed (-1); the count never goes
    // below 0.
    void changeUncaughtErrorListenerCount(int32_t change);
    // One line of error text from a native, to the console.
    void traceLine(const char* text);

    // ----- fields of the player's core
    bool scriptsTerminated = false;
    bool debuggerEnabled = false;
    // Set by the uncaught-error report for a VerifyError; the frame's queued step then
    // does nothing.
    bool verifyErrorSeen = false;
    int32_t uncaughtErrorListenerCount = 0;
    // The errors the uncaught-error report wrote.
    int32_t uncaughtErrorCount = 0;
    // Set at the start of teardown; natives skip their work while it is set.
    bool shuttingDown = false;
    // Throttle state of the broadcasts.
    bool resumePending = true;
    bool renderBroadcastActive = false;
    // The application host's services, not owned; null until the host hands them over.
    RuntimeServices* hostServices = nullptr;

private:
    static bool isScriptInitialized(Quenvar::ScriptEnv* script);
    static bool mayLinkToCharacterKind(uint32_t kind);
    static SCharacter* mainTimelineCharacterOf(ScriptPlayer* movie);
    void runFrameWork(SObject* node, Quenvar::DisplayObject* scriptObject);
    // The parent's public variable of the node's instance name holds the node's object;
    // names the player made up are not bound.
    void bindToInstanceName(Quenvar::DisplayObject* parentObject, SObject* node,
                            Quenvar::DisplayObject* made);
    // Runs `operation` inside an exception frame; an error goes to the report with the
    // toplevel and movie. False when it raised.
    template <typename Operation>
    bool reportingErrors(Quenvar::Toplevel* toplevel, ScriptPlayer* movie, Operation&& operation);
    // Runs `operation` (toplevel, domain, code context) for decoding blocks into the
    // movie's domain, when the movie has one.
    template <typename Operation>
    void decodingForMovie(ScriptPlayer* movie, Operation&& operation);
    int32_t toplevelIndexOfDomain(int32_t securityDomain) const;
    // The uncaught-error report's steps: the offer to the listeners (true when the
    // report stands) and the console line.
    bool offerUncaughtError(Quenvar::Toplevel* toplevel, SecurityContext* securityContext,
                            ScriptPlayer* movie, Quenvar::Atom thrown);
    void writeUncaughtErrorReport(Quenvar::Atom thrown);
    // The movie of the running code; null when none runs.
    ScriptPlayer* callerMovieOf(Quenvar::Toplevel* toplevel);
    // Holds a counted reference on `object`, giving up the one `slot` held.
    static void holdCounted(Quenvar::ScriptObject*& slot, Quenvar::ScriptObject* object);
    [[noreturn]] void throwScriptError(Quenvar::Toplevel* toplevel, int32_t errorId, bool uncatchable);
    int32_t scriptTimeLimit() const;
    bool isBelowStackLimit() const;

    CorePlayer* m_player;
    Quenvar::ScriptObjectModel m_objectModel;
    // The console's line in the making.
    std::string m_consoleLine;
    int32_t m_reportDepth = 0;
    Quenvar::String* m_constantStrings[kConstantStringCount] = {};
    // The lowest usable stack address and the limit above it; 0 until the first
    // outermost exception frame.
    uintptr_t m_stackBase = 0;
    uintptr_t m_stackLimit = 0;
    int32_t m_overflowHandlingDepth = 0;
    int32_t m_overflowCount = 0;
    // Touched only by the core's own thread.
    int32_t m_scriptRunDepth = 0;
    Zunder::GCList<SObject> m_constructionQueue;
    Zunder::GCList<SObject> m_frameQueue;
    // Set while a timeline object's class constructs; the tree holds the node.
    SObject* m_nodeUnderConstruction = nullptr;
    bool m_timedOutOnce = false;
    // Client scripts running, and the innermost one's limit.
    int32_t m_clientScriptDepth = 0;
    int32_t m_clientScriptLimitMs = 0;
    std::unique_ptr<ScriptTimeoutWatchdog> m_watchdog;
    std::unique_ptr<PlayerBitmapHost> m_bitmapHost;
    std::unique_ptr<PlayerSharedObjects> m_sharedObjects;
    std::unique_ptr<ExternalCallbacks> m_externalCallbacks;
    std::unique_ptr<devtools::ScriptSampler> m_scriptSampler;
    std::unique_ptr<TelemetrySampler> m_telemetrySampler;
    // Entry i of each is security domain m_toplevelDomains[i]'s.
    Zunder::GCList<PlayerToplevel> m_toplevels;
    Zunder::GCList<Quenvar::DomainEnv> m_movieDomainEnvs;
    Zunder::GCList<Quenvar::ScriptEnv> m_deferredScripts;
    std::vector<int32_t> m_toplevelDomains;
    // Each holds one counted reference while set.
    Quenvar::ScriptObject* m_stage = nullptr;
    Quenvar::ScriptObject* m_appGlobalObject = nullptr;
    Quenvar::ScriptObject* m_initialWindow = nullptr;
    // A weak reference, which this root keeps alive, never its object.
    Zunder::GCWeakRef* m_contextMenuOwner = nullptr;
    // The stage of the frame broadcast in progress; the stage's own reference keeps it.
    Quenvar::ScriptObject* m_broadcastTarget = nullptr;
    SObject* m_nodeBeingWrapped = nullptr;
    uintptr_t m_linkedDisplayObjects = uintptr_t(1) << 63;

    using DispatcherRegistry =
        Zunder::CollectedOwnerList<Zunder::WeakRefList<Quenvar::EventDispatcherObject>>;
    // Calls `deliver` with every live object of `registry` in order, walking a snapshot
    // of counted references; stops when the core starts shutting down.
    template <typename Deliver>
    void forEachInSnapshot(DispatcherRegistry& registry, Deliver&& deliver);
    // Delivers a plain event of `type` to every object of a snapshot of `registry`.
    void broadcastToSnapshot(DispatcherRegistry& registry, Quenvar::String* type);
    void frameBroadcast(DispatcherRegistry& registry, Quenvar::ScriptObject* stage, uint32_t typeIndex);
    bool isOnStage(Quenvar::ScriptObject* object);
    bool allCompleteSwitchOn() const;
    Quenvar::FixedHeapRef<Quenvar::Aggregate> m_aggregate;
    // Only the main player's core holds it.
    Quenvar::FixedHeapRef<Quenvar::Isolate> m_primordial;
};

}  // namespace coreplayer

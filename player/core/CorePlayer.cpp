#include "player/core/CorePlayer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "api/display/StageObject.h"
#include "api/display/shader/ShaderJobManager.h"
#include "api/media/CameraInstanceManager.h"
#include "api/net/NetStreamRegistry.h"
#include "api/notifications/RemoteNotifierRegistry.h"
#include "api/ui/GameInputManager.h"
#include "avm1/core/ScriptCallFrame.h"
#include "base/memory/FreeQuarantine.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCRoot.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/memory/VMPIMemory.h"
#include "base/platform/PlatformTimer.h"
#include "devtools/PlayerTelemetryAgent.h"
#include "devtools/PlayerTelemetryHost.h"
#include "devtools/telemetry/TelemetrySocketTransport.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "display/swf/TagCode.h"
#include "host/uikit/FileDialogs.h"
#include "media/microphone/MicrophoneInstance.h"
#include "media/sound/SoundMix.h"
#include "net/fileref/FileReferenceManager.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/security/PolicyFileManager.h"
#include "net/security/SignedLibraryCache.h"
#include "player/core/CorePlayerDebugger.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerSounds.h"
#include "player/input/BroadcastListeners.h"
#include "player/net/PlayerNetAccess.h"
#include "player/script/DragManager.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/SystemDisplay.h"
#include "player/view/View.h"
#include "storage/settings/SettingsManager.h"
#include "vm/debugger/VMDebugger.h"

namespace coreplayer {

namespace {

// A movie's main timeline goes with its movie.
void destroyTimeline(ScriptThread* thread) {
    if (thread->isMainTimeline())
        static_cast<ScriptPlayer*>(thread)->destroy(false);
    else
        thread->destroy();
}

// The own timeline of a sprite in a script-held tree is kept by its node, not by the
// registry, so the tree can go with it.
bool livesThroughItsNode(const ScriptThread* thread) {
    const SObject* node = thread->rootObject;
    return node && node->timeline == thread && !thread->isMainTimeline() && node->isInScriptHeldTree();
}

void destroyTrees(std::vector<SObject*>& objects) {
    for (SObject* object : objects) {
        object->destroyChildren();
        object->destroy();
    }
    objects.clear();
}

}  // namespace

// The player's own references to its collected objects, for the collector: the main
// display list and every list of the manager, the action lists, the stack of action
// contexts, the detached objects (from the close on, when no sweep tells the player which
// die, the script-held ones too), the current target, the key-event target, the saved tab
// focus, the dragged object and the window, every registered timeline (but, before the
// close, the own timelines of script-held trees, which their nodes hold), the root movie
// (which holds the other levels), the current movie, the movies waiting to be deleted
// (which hold each other) and the layer movies, and the timelines whose event or unload is
// under way or whose stream decided the tick. Once the player is being torn down only the
// player's own fields are named (the manager and the registries may be gone), and once it
// has destroyed its timelines and movies, no timeline either.
class CorePlayer::DisplayRoots : public Zunder::GCRoot {
public:
    DisplayRoots(Zunder::GC* gc, CorePlayer& player)
        : Zunder::GCRoot(gc, this, sizeof(*this), false, true), m_player(player) {}

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(mainList);
        for (ActionList* list : {m_player.initActionList, m_player.constructList, m_player.frameActionList,
                                 m_player.priorityActionList})
            gc->traceObjectPointer(list);
        gc->traceObjectPointer(m_player.actionContextTop);
        for (SObject* object : m_player.detachedObjects) gc->traceObjectPointer(object);
        if (m_player.closing)
            for (SObject* object : m_player.scriptHeldObjects) gc->traceObjectPointer(object);
        gc->traceObjectPointer(m_player.currentTarget);
        gc->traceObjectPointer(m_player.keyEventTarget);
        gc->traceObjectPointer(m_player.savedFocusRectObject);
        gc->traceObjectPointer(m_player.dragObject);
        gc->traceObjectPointer(m_player.window);
        gc->traceObjectPointer(m_player.broadcastListeners);
        gc->traceObjectPointer(m_player.shaderJobs);
        gc->traceObjectPointer(m_player.pointerInput);
        if (!timelinesDestroyed) traceTimelines(gc);
        if (tearingDown) return false;
        DisplayListIterator lists(m_player.displayListManager, false);
        while (DisplayList* list = lists.next()) gc->traceObjectPointer(list);
        return false;
    }

    // Set once the main display list is made, cleared before it is deleted.
    DisplayList* mainList = nullptr;
    bool tearingDown = false;
    // Set once the player has destroyed its timelines and movies, before its fields go.
    bool timelinesDestroyed = false;

private:
    void traceTimelines(Zunder::GC* gc) const {
        for (int32_t i = 0; i < m_player.scriptThreads.length(); ++i) {
            ScriptThread* thread = m_player.scriptThreads.at(i);
            if (thread && (m_player.closing || !livesThroughItsNode(thread))) gc->traceObjectPointer(thread);
        }
        gc->traceObjectPointer(m_player.rootMovie);
        gc->traceObjectPointer(m_player.currentMovie);
        gc->traceObjectPointer(m_player.pendingDeleteMovies);
        for (ScriptPlayer* movie : m_player.layerMovies) gc->traceObjectPointer(movie);
        gc->traceObjectPointer(m_player.unloadingTimeline);
        gc->traceObjectPointer(m_player.clipEventTimeline);
        gc->traceObjectPointer(m_player.syncStreamTimeline);
    }

    CorePlayer& m_player;
};

// The action lists are made once every field the roots read exists. The rest of the
// construction runs inside an entry. A shutdown already pending (the heap in its abort)
// is left to the next entry, since an object under construction cannot be deleted: the
// player is then half built, and that entry destroys it.
CorePlayer::CorePlayer(Zunder::GC* heap, CorePlayer* root) : CorePlayer(nullptr, heap, false, root) {}

CorePlayer::CorePlayer(const PlayerCreation& creation, CorePlayer* root)
    : CorePlayer(&creation.globals, creation.gc, creation.ownsCollector, root) {}

// A player made through the globals is listed before its construction may stop early,
// so that the entry that destroys a half-built player finds it there.
CorePlayer::CorePlayer(CoreGlobals* globals, Zunder::GC* heap, bool adoptsHeap, CorePlayer* root)
    : m_globalsReference(globals),
      m_heap(heap, adoptsHeap),
      m_displayRoots(std::make_unique<DisplayRoots>(m_heap.gc(), *this)) {
    rootPlayer = root ? root : this;
    isChild = rootPlayer != this;
    for (ActionList** list : {&initActionList, &constructList, &frameActionList, &priorityActionList})
        *list = ActionList::create(this->heap());
    m_firstClipQueue.setList(frameActionList);
    m_secondClipQueue.setList(priorityActionList);
    m_initializeClipQueue.setList(constructList);
    securityContexts.setLocalTrust(globals);
    if (globals) {
        securityContexts.setSettingsSiteUrl(globals->settingsSiteUrl);
        globals->playerList->add(this);
        globals->updateActivityHint(0);
        limitFramerate = globals->limitFramerate;
        makeMessageQueue();
    }
    gcCallback = std::make_unique<PlayerGCCallback>(this->heap(), *this);
    if (isShutdownPending()) return;
    enterPlayer(*this, [this] {
        // The legacy runtime's state lives in the player's heap from the start, so its
        // global object, and System.capabilities with it, is there when first asked for.
        attachCollector(this->heap());
        startConfiguredTelemetry();
        m_listenedHeap = this->heap()->heap();
        m_listenedHeap->addOOMListener(this);
        rootMovie = ScriptPlayer::create(this);
        maxScriptDepth = isChild ? 175 : 256;
        quality = 1;
        qualityHoldFrames = 1000;
        startTime = getTimer();
        displayList.rootMovie = rootMovie;
    });
}

DisplayList& CorePlayer::makeMainDisplayList() {
    DisplayList* list = DisplayList::create(this);
    m_displayRoots->mainList = list;
    return *list;
}

// Every display object, timeline and movie is destroyed while the player is whole: the
// main list's tree, the detached and script-held objects, every timeline and movie, and
// the trees of the lists still in the manager. The collector frees their memory later (or at once, with
// the player's own collector).
CorePlayer::~CorePlayer() {
    // The nodes a sweep waiting between its slices is to finalize have left the
    // script-held list already, so the teardown does not destroy them: they are
    // finalized now, while the player they count themselves in is whole.
    if (Zunder::GC* collector = heap()) collector->finishSweep();
    stopTelemetry();
    if (m_listenedHeap) m_listenedHeap->removeOOMListener(this);
    if (m_soundMix && m_soundHost) {
        stopAllSounds();
        // Their ends are no longer told: the script objects go with the player.
        while (CSoundChannel* ended = m_soundMix->takeCompletedChannel(m_soundHost)) {
            ended->leftMixer();
            ended->release();
        }
    }
    if (!closing) close();
    // A player whose `closing` was set without `close` still lets its LocalConnection
    // listeners go while the collector they hold weak references into is whole.
    for (std::shared_ptr<net::LocalConnectionManager>& manager : m_localConnections) manager.reset();
    m_fileReferences.reset();
    setAvmCore(nullptr);
    while (actionContextTop) popActionContext();
    displayList.getRoot()->destroyChildren();
    destroyTrees(detachedObjects);
    destroyTrees(scriptHeldObjects);
    for (int32_t i = 0; i < scriptThreads.length(); ++i)
        if (ScriptThread* thread = scriptThreads.at(i)) destroyTimeline(thread);
    for (ScriptPlayer* movie : layerMovies) movie->destroy(false);
    for (ScriptPlayer* level = rootMovie; level; level = level->nextLevel) level->destroy(false);
    destroyPendingDeleteMovies();
    m_displayRoots->timelinesDestroyed = true;
    while (DisplayList* list = DisplayListIterator(displayListManager, false).next()) {
        displayListManager.remove(list);
        delete list;
    }
    m_displayRoots->tearingDown = true;
    m_displayRoots->mainList = nullptr;
    delete &displayList;
    for (ActionList** list : {&initActionList, &constructList, &frameActionList, &priorityActionList}) {
        delete *list;
        *list = nullptr;
    }
    // A player whose `closing` was set without `close` leaves the list here.
    if (m_globalsReference.holdsReference()) globals()->playerList->remove(this);
    delete m_soundHost;
    // A player whose `closing` was set without `close` lets its drag manager go here.
    m_dragManager.reset();
    m_remoteNotifiers.reset();
    // While the heap the legacy state lives in is still there.
    detachCollector();
}

// The default teardown, once, in its fixed order; each step of a subsystem that is not
// built here is named where it would run. Of what the platform player does before it,
// the parts that exist run first: threads suspended by a pause resume, `closing` is set
// and the frame timer stops. The display lists' trees, the timelines and the movies go
// in the destructor, while the player's roots and registries still name them.
void CorePlayer::close() {
    if (m_closed) return;
    m_closed = true;
    if (isPaused()) resumeThreads();
    closing = true;
    stopFrameTimer();
    if (m_globalsReference.holdsReference()) globals()->playerList->remove(this);
    Zunder::GCEnterScope collector(heap());
    // The drag manager goes; no background work, system display or pause service.
    m_dragManager.reset();
    // No network detector or weak listener lists. The shader jobs are cancelled and their
    // workers stopped.
    intervalManager.clear();
    if (shaderJobs) {
        shaderJobs->shutdown();
        shaderJobs = nullptr;
    }
    // No legacy `arguments` accessors.
    runningSecurityContext = nullptr;
    // The debugger says goodbye to its client and its actions thread ends; the VM core,
    // which goes later, no longer reaches it.
    if (m_debugger && m_avmCore) m_avmCore->debugger = nullptr;
    m_debugger.reset();
    // The microphones stop capturing and drop their script objects.
    m_microphones.reset();
    // The cameras let their devices go and drop their legacy objects.
    m_cameras.reset();
    // The stream registry lets its weak holds go.
    m_netStreams.reset();
    // The remote notifiers forget the registry, which no delivery reaches any more.
    m_remoteNotifiers.reset();
    // The game-controller manager lets its devices go while the collector is entered.
    m_gameInputManager.reset();
    // No settings manager. The shared objects are written while the
    // scripts' data is still there; a script error of their flush is reported although
    // `closing` is set.
    if (m_avmCore) m_avmCore->closeSharedObjects(true);
    // The telemetry session's script command handlers go before the core they run in.
    releaseTelemetryScriptCommands();
    // The workers end while everything they may reach of this player is still there.
    if (m_avmCore) m_avmCore->shutDownWorkers();
    // The policy files close their sockets and drop their waiting checks before the
    // registry stops the player's operations.
    if (m_policyFiles) m_policyFiles->shutdown();
    asyncMessageOwner.stopJobThread();
    if (globals() && globals()->asyncManager) globals()->asyncManager->shutdownPlayer(&asyncMessageOwner);
    messageQueue.reset();
    // The net connections stop and their transports are awaited; the queued URL
    // requests go unsent.
    shutdownNetConnections();
    doUrlRequests(true);
    // The LocalConnection managers go; their listeners leave the shared registry.
    for (std::shared_ptr<net::LocalConnectionManager>& manager : m_localConnections) manager.reset();
    // The file references' dialogs close and their threads end.
    m_fileReferences.reset();
    // The security-context table keeps its contexts for the movies the destructor destroys.
    // No bound-variable tables or clip-property table. Playback ends (with its summary)
    // while the movies are still there.
    stopPlayback();
    unloadAllLevels();
    // No debugger front holds movies. The display lists' trees go in the destructor, but
    // their script objects go with the core.
    if (auto* stage = dynamic_cast<Quenvar::StageObject*>(displayList.getRoot()->getScriptObject()))
        stage->releaseDisplayList();
    displayList.getRoot()->releaseScriptObjectsOfTree();
    for (DisplayListIterator lists(displayListManager, false); DisplayList* list = lists.next();)
        if (SObject* root = list->getRoot()) root->releaseScriptObjectsOfTree();
    for (const std::vector<SObject*>* objects : {&detachedObjects, &scriptHeldObjects})
        for (SObject* object : *objects) object->releaseScriptObjectsOfTree();
    // No window.
    setAvmCore(nullptr);
    // No scratch strings, dead scripts, canvas, asset caches or name hash tables.
    clearActionLists();
    // The operand stacks, the legacy object and the timeline list stay for the destructor.
    gcCallback->destroy();
    // The player's roots stay registered until the destructor; no touch references or
    // network monitor. The collector goes with the player (PlayerHeap.h).
    primaryActivityCount = 0;
    secondaryActivityCount = 0;
    if (globals()) globals()->updateActivityHint(0);
}

PlayerAvmCore* CorePlayer::releaseAvmCore() {
    PlayerAvmCore* core = m_avmCore;
    if (core && heap()) {
        Zunder::GCEnterScope collector(heap());
        core->closeSharedObjects();
        // Their script objects belong to the core.
        if (m_microphones) m_microphones->clear();
    }
    m_avmCore = nullptr;
    return core;
}

std::unique_ptr<ScreenService> CorePlayer::createScreenService() {
    return std::make_unique<ScreenService>();
}

std::unique_ptr<FileManager> CorePlayer::createFileManager() {
    CoreGlobals* process = globals();
    return process && process->fileManagerFactory ? process->fileManagerFactory() : nullptr;
}

// A thread inside the collector may be drawing from the cache, so the purge then waits
// for the enter-frame slice's.
void CorePlayer::onMemoryStatus(Zunder::MemoryStatus, Zunder::MemoryStatus newStatus) {
    if (closing || !heap()) return;
    if (newStatus == Zunder::MemoryStatus::kFreeMemoryRequest) {
        if (!heap()->isEntered()) bitmapCache.purgeOlderThan(render::BitmapCache::kEverything);
        if (frameClock.movieStarted() && !isPaused()) cachePurgePending = true;
    } else if (newStatus == Zunder::MemoryStatus::kAbort) {
        if (CoreGlobals* processGlobals = globals()) processGlobals->memoryAbort = true;
        memoryExhausted = true;
        setResourceLimitHit(true);
        onMemoryAbort();
    }
}

void CorePlayer::setScriptTimeoutUnbounded(int32_t milliseconds) {
    if (milliseconds <= 0) milliseconds = getDefaultScriptTimeout();
    const int32_t override = scriptTimeoutOverride();
    scriptTimeoutMs = override > 0 ? override : milliseconds;
}

void CorePlayer::setScriptTimeout(int32_t milliseconds) {
    setScriptTimeoutUnbounded(milliseconds > kMaxScriptTimeoutMs ? kMaxScriptTimeoutMs : milliseconds);
}

bool CorePlayer::isShutdownPending() const {
    if (shutdownStarted) return false;
    const Zunder::GCHeap* gcHeap = Zunder::GCHeap::instance();
    if (gcHeap && gcHeap->status() == Zunder::MemoryStatus::kAbort && !Zunder::HeapEntryFrame::current())
        return true;
    return shutdownPending;
}

// The deferred shutdown enters the heap even when it must not be entered otherwise: the
// player has to go. It opens no call-stack guard and no entry scope, since the player
// and its VM core go inside it; there is no debugger, so no current-player marker to
// clear. The collector is read before `destroy` deletes the player; one the player owns
// is deleted once it has been left.
void CorePlayer::runPendingShutdown() {
    Zunder::GC* gc = heap();
    std::unique_ptr<Zunder::GC> ownCollector = m_heap.takeAdoptedCollector();
    Zunder::HeapEntryFrame frame;
    frame.run([&] {
        {
            Zunder::FreeQuarantineScope quarantine(Zunder::vmpiStackBase());
            Zunder::GCEnterScope collector(gc, Zunder::GCEnterScope::kWait);
            shutdownStarted = true;
            destroy();
        }
        ownCollector.reset();
    });
}

PlayerAvmCore* CorePlayer::ensureAvmCore() {
    if (!m_avmCore) {
        m_avmCore = new PlayerAvmCore(this);
        m_avmCore->debugger = m_avmCore->createDebugger(Quenvar::VMDebugger::kTraceOff);
    }
    return m_avmCore;
}

// The core leaves inside the collector: its strings and tables are the collector's. The
// player lets go of it first, so a reap its destructor starts never reaches a core half
// destroyed through the player.
void CorePlayer::setAvmCore(PlayerAvmCore* core) {
    if (core == m_avmCore) return;
    Zunder::GCEnterScope collector(heap());
    PlayerAvmCore* leaving = m_avmCore;
    m_avmCore = core;
    delete leaving;
}

int32_t CorePlayer::getTimer() {
    return int32_t(Zunder::platformTimerMillis());
}

// Queued actions go to the actions thread while a debugger runs and the thread is in
// use; a held player leaves them queued. Work the client's own inspection set off (a
// getter it called) stays on this thread, which may be serving a parked actions thread,
// and so does work asked for while the global object is being built. Otherwise they are
// emptied here.
void CorePlayer::doActions(int arg) {
    if (CorePlayerDebugger* front = m_debugger.get()) {
        PlayerDebugger& debugger = front->debugger();
        DoActionsManager& actions = front->actions();
        const bool stopPending = front->debuggerStopPending();
        if ((debugger.isDebugging() || stopPending) &&
            !(debugger.isDebugging() && stopPending && avmCore()) && actions.isUsingThread() &&
            !handOverBlocked && !actions.isCurrentThread() && !debugger.inDebuggerCall()) {
            if (scriptsSuspended) return;
            return actions.runOnThread(arg);
        }
    }
    clearActionLists();
}

void CorePlayer::checkMemberWatch(avm1::ScriptObject* target, avm1::ScriptAtom name,
                                  avm1::ScriptMember& slot) {
    if (m_debugger) m_debugger->checkWatch(target, name, slot);
}

void CorePlayer::debuggerDisplayObjectRemoved(SObject* object) {
    m_debugger->displayObjectRemoved(object);
}

bool CorePlayer::isDoActionsThreadCurrent() const {
    return m_debugger && m_debugger->actions().isCurrentThread();
}

bool CorePlayer::canDebug() const {
    return globals() && globals()->isDebugger;
}

CorePlayerDebugger* CorePlayer::debuggerFront() {
    if (!m_debugger && canDebug()) m_debugger = std::make_unique<CorePlayerDebugger>(*this);
    return m_debugger.get();
}

void CorePlayer::setDebuggerPassword(std::string_view password) {
    if (CorePlayerDebugger* front = debuggerFront()) front->debugger().setPassword(password);
}

void CorePlayer::requestDebuggerStop() {
    if (CorePlayerDebugger* front = debuggerFront()) front->requestDebuggerStop();
}

void CorePlayer::holdForDebugger() {
    if (CorePlayerDebugger* front = m_debugger.get()) front->holdForDebugger();
}

void CorePlayer::releaseDebuggerHold(int result) {
    CorePlayerDebugger* front = m_debugger.get();
    if (!front) return;
    front->clearDebuggerStop();
    if (scriptsSuspended) front->actions().resume(result ? 0 : 1, DoActionsManager::kDebuggerStopToken);
}

void CorePlayer::clearActionLists() {
    for (ActionList* list : {initActionList, constructList, frameActionList, priorityActionList})
        if (list) list->detachAll();
}

void CorePlayer::registerScriptThread(ScriptThread* thread) {
    scriptThreads.add(thread);
    thread->registered = true;
}

void CorePlayer::unregisterScriptThread(ScriptThread* thread) {
    scriptThreads.remove(thread);
    thread->registered = false;
}

void CorePlayer::forgetScriptThread(ScriptThread* thread) {
    if (syncStreamTimeline == thread) syncStreamTimeline = nullptr;
    timelineSoundsGo(thread);
    purgeActionsOf(thread);
    unregisterScriptThread(thread);
    for (ScriptThreadList& list : timelineLists) list.remove(thread);
}

// Contexts on the stack forget the timeline too, so a running block never reaches a
// timeline that went while it ran.
void CorePlayer::purgeActionsOf(ScriptThread* thread) {
    if (gathersActionPurges())
        markActionPurge(thread, ActionPurgeMark::kAllLists);
    else
        for (ActionList* list : {priorityActionList, frameActionList, initActionList, constructList})
            list->removeTarget(thread, false);
    for (ActionContext* context = actionContextTop; context; context = context->previous) {
        if (context->thisTimeline == thread) {
            context->thisTimeline = nullptr;
            context->thisValid = 0;
        }
        if (context->targetTimeline == thread) context->targetTimeline = nullptr;
        if (context->ownList) context->ownList->removeTarget(thread, false);
    }
}

void CorePlayer::pushActionContext(ActionContext* context) {
    context->previous = actionContextTop;
    actionContextTop = context;
    ++actionContextDepth;
}

// Once the last context is gone no legacy code holds values on the player's stacks,
// so the collector is asked for a full collection the next time a thread leaves it.
void CorePlayer::popActionContext() {
    ActionContext* top = actionContextTop;
    if (!top) return;
    actionContextTop = top->previous;
    --actionContextDepth;
    top->releaseSlots();
    delete top;
    if (!actionContextTop) heap()->policy().collectionRequested = true;
}

void CorePlayer::removeActionTarget(ScriptThread* thread, bool spareOwnHandlers) {
    if (gathersActionPurges()) {
        markActionPurge(thread, spareOwnHandlers ? ActionPurgeMark::kFrameListsSparingOwnHandlers
                                                 : ActionPurgeMark::kFrameLists);
        return;
    }
    priorityActionList->removeTarget(thread, spareOwnHandlers);
    frameActionList->removeTarget(thread, spareOwnHandlers);
}

// A second purge of the same timeline in one batch widens its mark; the scopes are
// ordered so the wider one includes the narrower.
void CorePlayer::markActionPurge(ScriptThread* thread, ActionPurgeMark::Scope scope) {
    ActionPurgeMark& mark = thread->actionPurgeMark;
    if (mark.batch != actionPurgeBatch)
        mark = {actionPurgeBatch, scope};
    else if (scope > mark.scope)
        mark.scope = scope;
}

// Batch numbers skip 0, the number of a timeline never marked.
CorePlayer::ActionPurgeBatch::ActionPurgeBatch(CorePlayer& player) : m_player(player) {
    if (player.actionPurgeBatchDepth++ > 0) return;
    if (++player.actionPurgeBatch == 0) ++player.actionPurgeBatch;
}

CorePlayer::ActionPurgeBatch::~ActionPurgeBatch() {
    if (--m_player.actionPurgeBatchDepth > 0) return;
    const uint32_t batch = m_player.actionPurgeBatch;
    for (ActionList* list : {m_player.priorityActionList, m_player.frameActionList})
        if (list) list->applyPurgeMarks(batch, true);
    for (ActionList* list : {m_player.initActionList, m_player.constructList})
        if (list) list->applyPurgeMarks(batch, false);
}

// Timelines placed during the walk are not advanced until the next frame; timelines
// removed during it leave nulls behind, which the walk skips.
void CorePlayer::advanceTimelines() {
    NewScriptThreadListIterator walk(scriptThreads);
    while (ScriptThread* thread = walk.next()) thread->advance();
}

// An action block is queued with the code's place in the movie's buffer; the
// interpreter reads it from there.
void CorePlayer::queueActions(ScriptThread* thread, int32_t pos, int32_t length, int32_t fileOffset) {
    frameActionList->queueActions(this, {thread->parser.buffer, pos}, fileOffset, thread, -1, nullptr,
                                  nullptr, uint32_t(length), 0);
}

void CorePlayer::queueFunctionBody(avm1::ScriptFunctionBody* body, avm1::ScriptCallFrame* frame) {
    if (!frameActionList || !body->code.namesBytes()) return;
    frameActionList->queueActions(this, body->code, body->fileOffset, frame->target.get(), -1, nullptr, frame,
                                  body->length, 0);
}

avm1::ScriptAtom CorePlayer::timelineReference(ScriptThread* timeline, int which) {
    avm1::ScriptAtom out = avm1::ScriptAtom::undefined();
    SObject* clip = timeline ? timeline->rootObject.get() : nullptr;
    if (!clip) return out;
    if (which == 0)
        getRootReference(clip, out);
    else
        getParentReference(clip, out);
    return out;
}

bool CorePlayer::callFrameActions(ScriptThread* movie, int32_t frame) {
    if (!movie || frame < 0 || !movie->parser.buffer) return false;
    SParser walker;
    walker.attachShared(movie->parser, movie->frameDataStart, movie->bytesAvailable);
    for (int32_t at = 0; at <= frame;) {
        const int32_t code = walker.getTagHeader(movie->bytesAvailable);
        if (code == SParser::kMalformedStream) {
            setResourceLimitHit(true);
            return false;
        }
        if (code == SParser::kTagNotArrived || code == TagCode::End) break;
        if (code == TagCode::ShowFrame)
            ++at;
        else if (code == TagCode::DoAction && at == frame)
            queueActions(movie, walker.pos, walker.tagEnd - walker.pos, walker.pos + movie->dataOffset);
        walker.pos = walker.tagEnd;
    }
    doActions(0);
    return true;
}

void CorePlayer::queueInitActions(ScriptThread* thread, int32_t pos, int32_t length, int32_t fileOffset) {
    initActionList->queueActions(this, {thread->parser.buffer, pos}, fileOffset, thread, -1, nullptr, nullptr,
                                 uint32_t(length), 0);
}

SecurityContext* CorePlayer::securityContextOf(ScriptThread* timeline) const {
    return timeline && timeline->movie ? timeline->movie->securityContext : nullptr;
}

void CorePlayer::releaseMovie(ScriptPlayer* movie) {
    intervalManager.cancelTimersOf(movie);
    if (broadcastListeners) broadcastListeners->releaseMovie(movie);
    if (m_soundMix) m_soundMix->stopChannelsOfContent(movie);
    closeConnectionsOfContent(movie);
}

SecurityContext* CorePlayer::rootSecurityContextOf(ScriptPlayer* movie) {
    return securityContextOf(movie);
}

// A closing player has no content version; otherwise the running code's, when it
// has one, else the root movie's (its fallback before its header has arrived).
int CorePlayer::getEffectiveSwfVersion() const {
    if (closing) return 0;
    if (runningCode && runningCode->swfVersion != 0) return runningCode->swfVersion;
    return rootMovie ? rootMovie->getSwfVersion() : ScriptPlayer::kFallbackVersion;
}

// Running code of SWF 8 or later; else the root movie (no movie loads another here).
bool CorePlayer::isSwf8OrLater() const {
    if (runningCode && runningCode->swfVersion >= 8) return true;
    return (rootMovie ? rootMovie->getSwfVersion() : ScriptPlayer::kFallbackVersion) >= 8;
}

ScriptPlayer* CorePlayer::findMovieByLayer(int32_t layer) const {
    for (ScriptPlayer* movie : layerMovies)
        if (movie->depth == layer) return movie;
    return nullptr;
}

ScriptPlayer* CorePlayer::findLoadedMovie(const char* url) const {
    for (ScriptPlayer* movie : layerMovies)
        if (movie->url == url) return movie;
    return nullptr;
}

void CorePlayer::setMovieSize(int32_t width, int32_t height, int) {
    movieWidth = width;
    movieHeight = height;
}

// Each movie leaves the chain before it is destroyed, so its teardown never meets a
// chain that still names it.
void CorePlayer::destroyPendingDeleteMovies() {
    while (ScriptPlayer* movie = pendingDeleteMovies) {
        pendingDeleteMovies = movie->nextLevel;
        movie->nextLevel = nullptr;
        movie->destroy(false);
    }
}

// A child copies its root player's code each time until its own is known. A root
// player's code is not read from the application descriptor here (the shell chooses
// its rendering engine from it, CTPlayerConfiguration); so nothing is stored and the
// next call asks again.
uint32_t CorePlayer::getRenderMode() {
    if (renderModeKnown) return renderMode;
    if (isChild) renderMode = rootPlayer->renderMode;
    return renderMode;
}

// The code is only stored: no view follows a new code.
void CorePlayer::setRenderMode(uint32_t mode) {
    renderMode = mode;
}

// The stop check comes first: a player stopped by a resource limit hears no activation.
void CorePlayer::setActive(bool isActive) {
    if (checkResourceLimitStop()) return;
    enterPlayer(*this, [&] {
        if (m_avmCore) m_avmCore->broadcastActivate(isActive);
        active = isActive;
        if (isActive) return;
        savedFocusRectObject = displayList.focusRectOwner;
        savedFocusRectBounds = displayList.focusRectBounds;
        displayList.setTabFocus(nullptr, DisplayList::FocusReason::kDeactivation);
    });
}

namespace {

constexpr uint32_t kGestureInputBit = 2;
constexpr const char* kTouchGestureNames[] = {"gestureSwipe",  "gestureZoom",         "gesturePan",
                                              "gestureRotate", "gestureTwoFingerTap", "gesturePressAndTap"};

}  // namespace

// A capability record also sets the process's word of supported input modes, as the
// platform player does when it answers.
uint32_t CorePlayer::getSupportedInputModes() {
    if (touchCapabilities) {
        if (globals()) globals()->supportedInputModes = touchCapabilities->supportedInputModes;
        return touchCapabilities->supportedInputModes;
    }
    return platformReportsTouchSupport() ? inputMode : 0;
}

// With touch support the mode is also the process's word of supported input modes.
bool CorePlayer::setInputMode(uint8_t mode) {
    if (touchCapabilities) {
        if (!touchCapabilities->supportsMode(mode)) return false;
        inputMode = mode;
        return true;
    }
    if (platformReportsTouchSupport()) {
        inputMode = mode;
        if (globals()) globals()->supportedInputModes = mode;
        return true;
    }
    if (mode != kInputNone && !(getSupportedInputModes() & mode)) return false;
    inputMode = mode;
    return true;
}

int32_t CorePlayer::getMaxTouchPoints() {
    if (touchCapabilities) return touchCapabilities->maxTouchPoints;
    return platformReportsTouchSupport() ? kTouchPointsWithSupport : 0;
}

void CorePlayer::fillSupportedGestures() {
    if (touchCapabilities) {
        supportedGestureListMade = true;
        supportedGestureList = touchCapabilities->gestures;
        return;
    }
    if (!platformReportsTouchSupport()) return;
    supportedGestureListMade = true;
    supportedGestureList.insert(supportedGestureList.end(), std::begin(kTouchGestureNames),
                                std::end(kTouchGestureNames));
}

// The process's word of supported input modes decides whether a missing list is filled;
// a player without the globals has none. A capability record answers the modes itself.
std::vector<std::string> CorePlayer::getSupportedGestures() {
    uint32_t supportedModes = 0;
    if (touchCapabilities)
        supportedModes = getSupportedInputModes();
    else if (globals())
        supportedModes = globals()->supportedInputModes;
    if (!supportedGestureListMade && (supportedModes & kGestureInputBit)) fillSupportedGestures();
    return supportedGestureList;
}

// The list made from an earlier record, or from none, goes with it.
void CorePlayer::setTouchCapabilities(TouchCapabilities capabilities) {
    touchCapabilities = std::move(capabilities);
    supportedGestureList.clear();
    supportedGestureListMade = false;
}

void CorePlayer::setSupportedGestures(const std::vector<std::string>* names) {
    supportedGestureListMade = true;
    supportedGestureList.clear();
    if (names) supportedGestureList = *names;
    if (!globals()) return;
    if (supportedGestureList.empty())
        globals()->supportedInputModes &= ~kGestureInputBit;
    else
        globals()->supportedInputModes |= kGestureInputBit;
}

// A null factory leaves the previous one in place: the player always has one.
void CorePlayer::setComponentFactory(std::unique_ptr<ComponentFactory> factory) {
    if (factory) m_componentFactory = std::move(factory);
}

DragManager* CorePlayer::getDragManager() {
    if (closing) return nullptr;
    if (!m_dragManager) m_dragManager.reset(m_componentFactory->createDragManager(this));
    return m_dragManager.get();
}

bool CorePlayer::onStreamOpened(ScriptPlayer* movie) {
    return movie != nullptr;
}

void CorePlayer::pushStreamData(ScriptPlayer* movie, const uint8_t* bytes, int32_t length) {
    movie->onStreamData(bytes, length);
}

// A movie that holds its data back reports its load result when it lets the data go.
void CorePlayer::onStreamEnd(ScriptPlayer* movie) {
    movie->onStreamComplete();
    if (!movie->loadDone && movie->holdMode == 0) movie->onLoadDone(true, getEffectiveSwfVersion());
}

// The version-13 rule is the wider one, so a size it refuses that the version-10 rule
// allows is allowed too.
bool CorePlayer::isBitmapSizeAllowed(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return false;
    const int64_t bytes = 4 * int64_t(width) * int64_t(height);
    const int version = getEffectiveSwfVersion();
    const bool allowedFrom10 = width < 8192 && height < 8192 && bytes < 67108864;
    if (version >= 13)
        return (width < kMaxBitmapSide13 && height < kMaxBitmapSide13 && bytes < (int64_t(1) << 31)) ||
               allowedFrom10;
    if (version >= 10) return allowedFrom10;
    return width <= 2880 && height <= 2880;
}

int32_t CorePlayer::getMaxBitmapDimension() {
    const int version = getEffectiveSwfVersion();
    if (version >= 13) return kMaxBitmapSide13 - 1;
    return version >= 10 ? 8192 : 2880;
}

void CorePlayer::setFullScreenSourceRect(Zunder::SRECT rect) {
    const Zunder::SRECT old = fullScreenSourceRect;
    if (rect.xmax - rect.xmin >= kMaxFullScreenSource) rect.xmax = rect.xmin + kMaxFullScreenSource;
    if (rect.ymax - rect.ymin >= kMaxFullScreenSource) rect.ymax = rect.ymin + kMaxFullScreenSource;
    fullScreenSourceRect = rect;
    View* view = displayList.view;
    const bool changed =
        old.xmin != rect.xmin || old.xmax != rect.xmax || old.ymin != rect.ymin || old.ymax != rect.ymax;
    if (view && view->isFullScreen() && changed) {
        displayList.recalculateViewLayout(DisplayList::Repaint::kDirty);
        view->createDisplay(false);
    }
}

void CorePlayer::stageResized(DisplayList& list) {
    if (&list == &displayList) updateCapabilitiesResolution();
    if (!closing.load()) broadcastToGlobalListeners("Stage", "onResize", nullptr, 0);
    if (!m_avmCore) return;
    m_avmCore->broadcastResize(&list == &displayList ? m_avmCore->stage() : nullptr);
}

}  // namespace coreplayer

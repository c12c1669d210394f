#include "player/workers/WorkerIsolate.h"

#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/filesystem/FileObject.h"
#include "api/system/ApplicationClass.h"
#include "api/system/ApplicationObject.h"
#include "api/system/MessageChannelClass.h"
#include "api/system/MessageChannelObject.h"
#include "api/system/WorkerClass.h"
#include "api/system/WorkerObject.h"
#include "base/memory/CriticalSection.h"
#include "base/net/ASyncManager.h"
#include "base/net/NetworkASync.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "display/swf/ScriptPlayer.h"
#include "host/uikit/UIApplication.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "player/workers/WorkerApplicationRuntime.h"
#include "player/workers/WorkerComponentFactory.h"
#include "player/workers/WorkerRunLoop.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/workers/Aggregate.h"
#include "vm/workers/IsolateFactory.h"
#include "vm/workers/SharedChannel.h"

namespace coreplayer {

using Quenvar::Aggregate;
using Quenvar::FixedHeapRef;
using Quenvar::Isolate;
using Quenvar::IsolateState;
using Zunder::SafepointAwareLocker;

namespace {

// The messages of one delivery pass; what is left runs at the next.
constexpr int32_t kDeliveryBudgetMillis = 50;

// A worker's mailbox: an operation of the worker's player that is never busy, so the
// registry deletes it once it is cancelled or its player shuts down.
class WorkerMailbox final : public Zunder::NetworkASync {
public:
    WorkerMailbox(Zunder::ASyncManager& registry, CorePlayer& owner)
        : NetworkASync(registry, &owner.asyncMessageOwner), owner(owner) {}
    CorePlayer& owner;
};

// The toplevel of the receiving player's root movie, or null when it has no core or
// the player is shutting down.
Quenvar::Toplevel* receivingToplevel(Zunder::NetworkASync* operation) {
    CorePlayer& player = static_cast<WorkerMailbox*>(operation)->owner;
    PlayerAvmCore* core = player.avmCore();
    if (!core || core->shuttingDown || player.closing || !player.rootMovie) return nullptr;
    return core->getToplevelForMovie(player.rootMovie);
}

class WorkerStateNotice final : public Zunder::NetworkASyncMessageImpl {
public:
    explicit WorkerStateNotice(Isolate* target) : m_target(target) {}
    void handle(Zunder::NetworkASync* operation) override {
        if (Quenvar::Toplevel* toplevel = receivingToplevel(operation))
            Quenvar::WorkerObject::handleStateNotice(toplevel, m_target.get());
    }

private:
    FixedHeapRef<Isolate> m_target;
};

class ChannelNotice final : public Zunder::NetworkASyncMessageImpl {
public:
    enum Kind { kState, kArrival };
    ChannelNotice(Kind kind, Quenvar::SharedChannel* channel) : m_kind(kind), m_channel(channel) {}
    void handle(Zunder::NetworkASync* operation) override {
        Quenvar::Toplevel* toplevel = receivingToplevel(operation);
        if (!toplevel) return;
        if (m_kind == kState)
            Quenvar::MessageChannelObject::handleStateNotice(toplevel, m_channel.get());
        else
            Quenvar::MessageChannelObject::handleArrivalNotice(toplevel, m_channel.get());
    }

private:
    Kind m_kind;
    FixedHeapRef<Quenvar::SharedChannel> m_channel;
};

// The primordial worker's creator while it is made; every other worker's creator is
// the player its parent runs on.
thread_local CorePlayer* s_primordialCreator = nullptr;

class PlayerIsolateFactory final : public Quenvar::IsolateFactory {
public:
    Isolate* createIsolate(int32_t descriptor, int32_t parentDescriptor, Aggregate& aggregate) override {
        CorePlayer* creator = s_primordialCreator;
        if (parentDescriptor != 0) {
            FixedHeapRef<Isolate> parent = aggregate.lookupIsolate(parentDescriptor);
            auto* creatingIsolate = static_cast<WorkerIsolate*>(parent.get());
            creator = creatingIsolate ? creatingIsolate->player() : nullptr;
            if (!creator) return nullptr;
            return new WorkerIsolate(descriptor, parentDescriptor, &aggregate, creator, creatingIsolate);
        }
        if (!creator) return nullptr;
        return new WorkerIsolate(descriptor, parentDescriptor, &aggregate, creator);
    }
};

// Stateless, so it outlives every aggregate.
PlayerIsolateFactory& isolateFactory() {
    static PlayerIsolateFactory factory;
    return factory;
}

// Runs `step` inside an exception frame of the player's core (when it has one); any
// error ends the worker in exception.
template <typename Step>
void guarded(WorkerIsolate& isolate, CorePlayer& player, Step&& step) {
    auto fail = [&] { isolate.aggregate()->setState(isolate, IsolateState::kException); };
    if (PlayerAvmCore* core = player.avmCore()) {
        Quenvar::ExceptionFrame frame(core);
        frame.catchKind = Quenvar::ExceptionFrame::kCatchAllToo;
        try {
            step();
        } catch (const Quenvar::ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            fail();
        } catch (...) {
            fail();
        }
        return;
    }
    try {
        step();
    } catch (...) {
        fail();
    }
}

}  // namespace

void startPrimordialWorker(PlayerAvmCore& core, FixedHeapRef<Aggregate>& aggregate,
                           FixedHeapRef<Isolate>& primordial) {
    aggregate = new Aggregate(isolateFactory());
    s_primordialCreator = core.player();
    primordial = aggregate->newIsolate(nullptr);
    s_primordialCreator = nullptr;
    if (!primordial) return;
    aggregate->bindCore(core, *primordial);
    aggregate->setState(*primordial, IsolateState::kRunning);
}

CorePlayer* applicationMainPlayer(PlayerAvmCore& core) {
    if (Isolate* bound = core.boundIsolate()) {
        Aggregate* aggregate = bound->aggregate();
        if (FixedHeapRef<Isolate> primordial = aggregate->lookupIsolate(aggregate->primordialDescriptor()))
            if (CorePlayer* player = static_cast<WorkerIsolate*>(primordial.get())->player()) return player;
    }
    return core.player() ? core.player()->rootPlayer : nullptr;
}

WorkerIsolate::WorkerIsolate(int32_t descriptor, int32_t parentDescriptor, Aggregate* aggregate,
                             CorePlayer* creatingPlayer, const WorkerIsolate* creatingIsolate)
    : Isolate(descriptor, parentDescriptor, aggregate),
      m_globals(creatingPlayer->globals()),
      m_player(creatingPlayer),
      m_runLoop(std::make_unique<WorkerRunLoop>()) {
    m_listenerLock.initMutex();
    if (creatingIsolate) m_applicationDirectory = creatingIsolate->applicationDirectory();
    if (m_globals) m_asyncManager = m_globals->asyncManager.get();
    if (parentDescriptor == 0) {
        if (m_asyncManager) m_mailboxId = (new WorkerMailbox(*m_asyncManager, *creatingPlayer))->id();
        return;
    }
    PlayerAvmCore* creatingCore = creatingPlayer->avmCore();
    m_applicationRuntime = std::make_unique<WorkerApplicationRuntime>(
        creatingCore ? applicationRuntimeOf(*creatingCore) : creatingPlayer->applicationRuntime());
    m_swfVersion = creatingPlayer->getEffectiveSwfVersion();
    if (ScriptPlayer* root = creatingPlayer->rootMovie) {
        m_url = root->url;
        if (root->securityContext) m_creatorSandbox = root->securityContext->sandboxType;
    }
}

WorkerIsolate::~WorkerIsolate() {
    m_listeners.clear();
    m_runLoop.reset();
    m_listenerLock.destroyMutex();
}

std::string WorkerIsolate::applicationDirectory() const {
    std::lock_guard<std::mutex> locked(m_applicationDirectoryLock);
    return m_applicationDirectory;
}

void WorkerIsolate::recordApplicationDirectory(const std::string& path) {
    std::lock_guard<std::mutex> locked(m_applicationDirectoryLock);
    m_applicationDirectory = path;
}

ApplicationRuntime* WorkerIsolate::applicationRuntime() const {
    return m_applicationRuntime.get();
}

ApplicationRuntime* applicationRuntimeOf(PlayerAvmCore& core) {
    auto* worker = static_cast<WorkerIsolate*>(core.boundIsolate());
    if (worker && !worker->isPrimordial()) return worker->applicationRuntime();
    return core.player() ? core.player()->applicationRuntime() : nullptr;
}

void terminateCallingWorker(Quenvar::AvmCore& core, Quenvar::Toplevel* toplevel) {
    Quenvar::Isolate* isolate = core.boundIsolate();
    if (isolate && !isolate->isPrimordial())
        isolate->aggregate()->requestIsolateExit(isolate->descriptor(), &core, toplevel);
}

void exitApplication(PlayerAvmCore& core, int32_t exitCode) {
    if (ApplicationRuntime* runtime = applicationRuntimeOf(core)) runtime->exit(exitCode);
    host::UIApplication::sharedApplication().exit(int(exitCode));
}

void recordApplicationDirectoryForWorkers(PlayerAvmCore& core, const std::string& path) {
    auto* worker = static_cast<WorkerIsolate*>(core.boundIsolate());
    if (worker && worker->isPrimordial()) worker->recordApplicationDirectory(path);
}

Quenvar::ScriptObject* WorkerIsolate::makeWorkerObject(Quenvar::Toplevel* toplevel) {
    return Quenvar::WorkerClass::objectFor(toplevel, this);
}

Quenvar::CrossWorkerValue* WorkerIsolate::makeCrossWorkerValue(Quenvar::Toplevel* toplevel,
                                                               Quenvar::Atom value) {
    if (Quenvar::CrossWorkerValue* channel = Quenvar::MessageChannelClass::transferOf(value)) return channel;
    if (Quenvar::CrossWorkerValue* worker = Quenvar::WorkerClass::transferOf(value)) return worker;
    return Isolate::makeCrossWorkerValue(toplevel, value);
}

bool WorkerIsolate::isFinishing() {
    return !m_player.load() || Isolate::isFinishing();
}

// The loop stops; a child's mailbox takes no more notices. The player itself is the
// worker thread's to touch.
void WorkerIsolate::onInterrupt() {
    m_runLoop->stop();
    if (isPrimordial() || !m_asyncManager) return;
    Zunder::CriticalSectionLocker locker(m_asyncManager->lock());
    if (Zunder::NetworkASync* mailbox = m_asyncManager->findById(mailboxId())) mailbox->cancel();
}

void WorkerIsolate::endWith(IsolateState state) {
    aggregate()->setState(*this, state);
    aggregate()->isolateFinished(*this);
}

void WorkerIsolate::doRun() {
    CorePlayer* player = m_globals ? m_globals->createPlayer(nullptr, nullptr) : nullptr;
    if (!player) return endWith(IsolateState::kException);
    if (player->isShutdownPending()) {
        player->runPendingShutdown();
        return endWith(IsolateState::kTerminated);
    }
    m_player = player;
    enterPlayer(*player, [&] {
        guarded(*this, *player, [&] { setUpPlayer(*player); });
        guarded(*this, *player, [&] { loadMovie(*player); });
    });
    guarded(*this, *player, [&] {
        if (state() > IsolateState::kRunning || player->closing || !player->rootMovie ||
            player->rootMovie->status != ScriptPlayer::kLoading)
            return;
        if (!m_runLoop->run()) aggregate()->setState(*this, IsolateState::kException);
    });
    tearDown(*player);
}

// The stack limit comes from this thread's stack before any script of the worker runs.
void WorkerIsolate::setUpPlayer(CorePlayer& player) {
    auto* core = new PlayerAvmCore(&player, false, aggregate());
    player.setAvmCore(core);
    core->onFirstTryFrame();
    aggregate()->bindCore(*core, *this);
    setUpSecurity(player);
    m_runLoop->setPlayer(&player);
    player.setComponentFactory(std::make_unique<WorkerComponentFactory>());
    createNativeApplication(player);
}

// In the root movie's toplevel, as the application's start makes the main player's.
void WorkerIsolate::createNativeApplication(CorePlayer& player) {
    PlayerAvmCore* core = player.avmCore();
    PlayerToplevel* toplevel = core->playerToplevelForMovie(player.rootMovie);
    if (!toplevel) return;
    Quenvar::MethodFrameScope method(core, toplevel->getCodeContext());
    auto* applicationClass = static_cast<Quenvar::ApplicationClass*>(
        Quenvar::apiClass(toplevel, abcblock::Api::vantor_desktop_NativeApplication::classIndex));
    if (!applicationClass->singleton()) applicationClass->_createSingleton();
    const std::string directory = applicationDirectory();
    if (sandboxType() == kApplicationSandbox && !directory.empty())
        applicationClass->singleton()->setApplicationDirectory(
            Quenvar::FileObject::newFile(toplevel, directory, storage::FileRoot::Application));
}

// The creator's sandbox, or the one asked for when it is lower; the movie keeps this
// context through its load.
void WorkerIsolate::setUpSecurity(CorePlayer& player) {
    ScriptPlayer* movie = player.rootMovie;
    int32_t sandbox = m_creatorSandbox;
    if (m_requestedSandbox < sandbox) sandbox = m_requestedSandbox;
    m_securityContext = player.securityContexts.getContextInSandbox(m_url, m_swfVersion, true, sandbox);
    movie->securityContext = m_securityContext;
    movie->presetContext = true;
    const CodeBlock code = codeBlock(0);
    if (code.length >= 4 && movie->swfVersion == 0) movie->swfVersion = code.bytes[3];
    movie->url = m_url;
    m_sandboxType = sandbox;
}

// The mailbox exists before the first script runs, so what the script sets up can
// already be told; the worker runs from its first frame on. The stack limit is kept
// before the state says running, so whoever sees it running sees the limit.
void WorkerIsolate::loadMovie(CorePlayer& player) {
    if (state() > IsolateState::kRunning) return;
    if (m_asyncManager) m_mailboxId = (new WorkerMailbox(*m_asyncManager, player))->id();
    PlayerAvmCore* core = player.avmCore();
    m_stackLimitAtLoad = core->playerStackLimit();
    aggregate()->moveState(*this, IsolateState::kStarting, IsolateState::kRunning);
    const CodeBlock code = codeBlock(0);
    ScriptPlayer* movie = player.rootMovie;
    movie->setBytesTotal(uint32_t(code.length));
    if (code.length > 0) movie->onStreamData(code.bytes, code.length);
    movie->onStreamComplete();
    if (core->uncaughtErrorCount > 0) aggregate()->setState(*this, IsolateState::kException);
}

// The worker leaves the live count before its player goes, so the core the isolate
// names is never one already deleted; a teardown that waits for the workers joins this
// thread and so still waits for the player's end.
void WorkerIsolate::tearDown(CorePlayer& player) {
    enterPlayer(player, [&] {
        m_securityContext = nullptr;
        aggregate()->unbindCore(*this);
    });
    m_runLoop->setPlayer(nullptr);
    aggregate()->isolateFinished(*this);
    m_player = nullptr;
    player.requestShutdown();
    enterPlayer(player, [] {});
}

void WorkerIsolate::deliverMessages() {
    CorePlayer* player = m_player.load();
    if (!player || !player->messageQueue) return;
    player->pumpAsyncMessagesIfIdle(kDeliveryBudgetMillis);
    if (!player->messageQueue->empty()) wakeToDeliver();
}

void WorkerIsolate::wakeToDeliver() {
    m_runLoop->perform([this] { deliverMessages(); });
}

void WorkerIsolate::post(Isolate& receiver, Zunder::NetworkASyncMessageImpl* message) {
    auto& worker = static_cast<WorkerIsolate&>(receiver);
    if (!worker.m_asyncManager || !Zunder::NetworkASync::postMessageIfAlive(*worker.m_asyncManager, message,
                                                                            nullptr, worker.mailboxId())) {
        delete message;
        return;
    }
    worker.wakeToDeliver();
}

void WorkerIsolate::postChannelState(Quenvar::SharedChannel* channel) {
    if (isInterrupted() || isFinishing()) return;
    post(*this, new ChannelNotice(ChannelNotice::kState, channel));
}

void WorkerIsolate::postChannelMessage(Quenvar::SharedChannel* channel) {
    if (isInterrupted() || isFinishing()) return;
    post(*this, new ChannelNotice(ChannelNotice::kArrival, channel));
}

void WorkerIsolate::addStateListener(int32_t listenerDescriptor) {
    SafepointAwareLocker locker(*m_listenerLock.nativeMutex());
    m_listeners.insert(listenerDescriptor);
}

void WorkerIsolate::removeStateListener(int32_t listenerDescriptor) {
    SafepointAwareLocker locker(*m_listenerLock.nativeMutex());
    m_listeners.erase(listenerDescriptor);
}

// Under the aggregate's table monitor: only posts.
void WorkerIsolate::stateChanged(IsolateState newState) {
    if (newState != IsolateState::kRunning && newState != IsolateState::kTerminated &&
        newState != IsolateState::kException)
        return;
    SafepointAwareLocker locker(*m_listenerLock.nativeMutex());
    for (int32_t descriptor : m_listeners)
        if (FixedHeapRef<Isolate> listener = aggregate()->lookupIsolate(descriptor))
            post(*listener, new WorkerStateNotice(this));
}

}  // namespace coreplayer

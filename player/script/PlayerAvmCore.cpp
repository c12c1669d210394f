#include "player/script/PlayerAvmCore.h"

#include <cstring>
#include <optional>
#include <utility>

#include <pthread.h>

#include "api/display/AVM1MovieObject.h"
#include "base/memory/GCObject.h"
#include "base/vmpi/RandomBlock.h"
#include "devtools/PlayerTelemetryAgent.h"
#include "devtools/debugger/PlayerVMDebugger.h"
#include "devtools/sampler/ScriptSampler.h"
#include "devtools/telemetry/TelemetryMemorySampler.h"
#include "display/list/PlaceInfo.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerDebugger.h"
#include "player/globals/PlayerSharedObjects.h"
#include "player/script/CoreConsoleStream.h"
#include "player/script/ExternalCallbacks.h"
#include "player/script/PlayerBitmapHost.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerCompatibilityFlags.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerToplevel.h"
#include "player/script/ScriptTimeoutWatchdog.h"
#include "player/workers/WorkerIsolate.h"
#include "vm/builtins/amf/Amf3Reader.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/Toplevel.h"

namespace coreplayer {

namespace {

static_assert(sizeof(playerConstantStringTexts) / sizeof(playerConstantStringTexts[0]) ==
              size_t(PlayerAvmCore::kConstantStringCount));

// The AMF3 reader over the bytes of one tag: it can never read past them, and every
// count it meets is checked against what remains.
class TagBytesAmf3Reader final : public Quenvar::Amf3Reader {
public:
    TagBytesAmf3Reader(Quenvar::Toplevel* toplevel, const uint8_t* data, uint32_t length)
        : Amf3Reader(toplevel), m_data(data), m_length(length) {}

    uint32_t available() override { return m_length - m_position; }
    void read(void* buffer, uint32_t count) override {
        checkEOF(count);
        std::memcpy(buffer, m_data + m_position, count);
        m_position += count;
    }

private:
    const uint8_t* m_data;
    uint32_t m_length;
    uint32_t m_position = 0;
};

// The lowest address of the calling thread's stack, from its real bounds; asked once
// per thread, since for the main thread the answer comes from reading the process's
// memory map.
uintptr_t lowestStackAddress() {
    thread_local uintptr_t lowest = [] {
        pthread_attr_t attributes;
        void* low = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return uintptr_t(0);
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
        return reinterpret_cast<uintptr_t>(low);
    }();
    return lowest;
}

uintptr_t currentStackPosition() {
    volatile char here = 0;
    return reinterpret_cast<uintptr_t>(&here);
}

uintptr_t below(uintptr_t limit, uintptr_t room) {
    return limit > room ? limit - room : 0;
}

}  // namespace

// The constant strings are interned over the table's bytes, each holding one counted
// reference, so they live as long as the core and equal script literals are the same
// strings. Only a root player's core watches for timeouts.
PlayerAvmCore::PlayerAvmCore(CorePlayer* player, bool debuggerEnabled, Quenvar::Aggregate* workerAggregate)
    : AvmCore(player->heap(), 0),
      debuggerEnabled(debuggerEnabled),
      m_player(player),
      m_constructionQueue(player->heap()),
      m_frameQueue(player->heap()),
      m_toplevels(player->heap()),
      m_movieDomainEnvs(player->heap()),
      m_deferredScripts(player->heap()),
      m_aggregate(workerAggregate) {
    m_objectModel.install(this);
    setConsoleStream(new (gc) CoreConsoleStream(player, &m_consoleLine));
    for (int32_t index = 0; index < kConstantStringCount; ++index) {
        Quenvar::String* constant = internConstantStringLatin1(playerConstantStringTexts[index]);
        constant->incrementRef();
        m_constantStrings[index] = constant;
    }
    if (player->rootPlayer == player) {
        m_watchdog = std::make_unique<ScriptTimeoutWatchdog>(*this);
        m_watchdog->start();
    }
    if (!m_aggregate) startPrimordialWorker(*this, m_aggregate, m_primordial);
    if (PlayerTelemetryAgent* agent = player->telemetryAgent()) attachTelemetry(*agent);
}

void PlayerAvmCore::attachTelemetry(PlayerTelemetryAgent& agent) {
    if (!m_telemetrySampler && agent.wantsMemorySampler())
        m_telemetrySampler = std::make_unique<TelemetryMemorySampler>(this);
}

// The primordial worker stops being live first, so the wait counts only the others;
// the termination interrupt the shutdown raised on this core is not for its scripts.
void PlayerAvmCore::shutDownWorkers() {
    if (!m_primordial) return;
    m_aggregate->requestShutdown();
    m_aggregate->unbindCore(*m_primordial);
    m_aggregate->isolateFinished(*m_primordial);
    m_aggregate->waitForAllTerminated();
    clearInterrupt();
    m_primordial = nullptr;
}

PlayerBitmapHost& PlayerAvmCore::bitmapHost() {
    if (!m_bitmapHost) m_bitmapHost = std::make_unique<PlayerBitmapHost>(m_player);
    return *m_bitmapHost;
}

PlayerSharedObjects& PlayerAvmCore::sharedObjects() {
    if (!m_sharedObjects) m_sharedObjects = std::make_unique<PlayerSharedObjects>(m_player);
    return *m_sharedObjects;
}

ExternalCallbacks& PlayerAvmCore::externalCallbacks() {
    if (!m_externalCallbacks) m_externalCallbacks = std::make_unique<ExternalCallbacks>(gc);
    return *m_externalCallbacks;
}

void PlayerAvmCore::closeSharedObjects(bool playerClose) {
    if (m_sharedObjects) m_sharedObjects->close(playerClose);
}

void PlayerAvmCore::flushSharedObjects() {
    if (m_sharedObjects) m_sharedObjects->flush();
}

void PlayerAvmCore::tickSharedObjects() {
    if (m_sharedObjects) m_sharedObjects->tick();
}

void PlayerAvmCore::releaseUnreachedSharedObjects() {
    if (m_sharedObjects) m_sharedObjects->releaseUnreached();
}

void PlayerAvmCore::releaseLinkedDisplayObjects(bool teardown) {
    using Quenvar::AVM1MovieObject;
    for (AVM1MovieObject* movie = AVM1MovieObject::reveal(m_linkedDisplayObjects); movie;
         movie = movie->nextLinked()) {
        if (teardown || !Zunder::isBlack(Zunder::GC::stateOf(movie))) movie->detachNode();
        if (teardown) movie->setOrphaned();
    }
    if (teardown) m_linkedDisplayObjects = AVM1MovieObject::hide(nullptr);
}

// The watchdog is joined before anything it reads goes.
PlayerAvmCore::~PlayerAvmCore() {
    shutDownWorkers();
    m_telemetrySampler.reset();
    m_sharedObjects.reset();
    m_externalCallbacks.reset();
    shuttingDown = true;
    m_watchdog.reset();
    sampler = nullptr;
    m_scriptSampler.reset();
    resumePending = false;
    holdCounted(m_stage, nullptr);
    holdCounted(m_appGlobalObject, nullptr);
    holdCounted(m_initialWindow, nullptr);
    m_contextMenuOwner = nullptr;
    releaseLinkedDisplayObjects(true);
    setConsoleStream(nullptr);
    for (int32_t index = kConstantStringCount - 1; index >= 0; --index) {
        m_constantStrings[index]->decrementRef();
        m_constantStrings[index] = nullptr;
    }
}

// ----- the script sampler

namespace {

// The activities of the player that show up in samples under their own names.
constexpr const char* kSamplerActivityNames[] = {
    "[swf]",
    "[update-screen]",
    "[render]",
    "[pre-render]",
    "[avm1]",
    "[abc-decode]",
    "[parse-query-string]",
    "[mouseEvent]",
    "[enter-frame]",
    "[morvish]",
    "[io]",
    "[focusEvent]",
    "[keyboardEvent]",
    "[textEvent]",
    "[openEvent]",
    "[progressEvent]",
    "[stageEvent]",
    "[fullScreenEvent]",
    "[fullScreenInteractiveAcceptedEvent]",
    "[enterFrameEvent]",
    "[activateEvent]",
    "[all-complete]",
    "[builtins]",
    "[apiglobal.abc]",
    "[execute-queued]",
    "[connectEvent]",
};

}  // namespace

Quenvar::Sampler* PlayerAvmCore::createSampler() {
    if (m_scriptSampler) return m_scriptSampler.get();
    m_scriptSampler = std::make_unique<devtools::ScriptSampler>(this);
    for (const char* name : kSamplerActivityNames) m_scriptSampler->addFakeMethodName(name);
    const PlayerSettings defaults;
    const PlayerSettings& settings = m_player->globals() ? *m_player->globals() : defaults;
    m_scriptSampler->init(settings.as3Sampling, settings.as3AutoStartSampling);
    sampler = m_scriptSampler.get();
    return sampler;
}

// The root movie's files are the ones the client numbers.
Quenvar::VMDebugger* PlayerAvmCore::createDebugger(uint32_t traceLevel) {
    CorePlayerDebugger* front = m_player ? m_player->debuggerFront() : nullptr;
    if (!front) return nullptr;
    PlayerDebugger& player = front->debugger();
    auto* made = new (gc) PlayerVMDebugger(this, traceLevel, player, *front);
    made->setScriptMovie(player.addScriptMovie(front->rootMovieUrl()));
    return made;
}

// ----- the binding

// A record is read while no script runs, and a player toplevel answers the caller's
// domain (asked for every class alias) only with code running: the value is read under
// the toplevel's own code context, so its aliases resolve in the movie's security domain.
void PlayerAvmCore::decodePlaceObjectMetadata(Quenvar::Toplevel* toplevel, PlaceInfo& record,
                                              const uint8_t* data, int32_t length) {
    if (!toplevel || length <= 0) return;
    auto* playerToplevel = dynamic_cast<PlayerToplevel*>(toplevel);
    std::optional<Quenvar::MethodFrameScope> frame;
    if (playerToplevel) frame.emplace(this, playerToplevel->getCodeContext());
    TagBytesAmf3Reader reader(toplevel, data, static_cast<uint32_t>(length));
    record.metadata = reader.readValue();
}

// ----- the stack

void PlayerAvmCore::setStackBase(uintptr_t lowest) {
    m_stackBase = lowest;
    m_stackLimit = lowest + kStackReserve;
    setStackLimit(m_stackLimit);
}

void PlayerAvmCore::onFirstTryFrame() {
    if (!m_stackBase) setStackBase(lowestStackAddress());
}

bool PlayerAvmCore::isBelowStackLimit() const {
    return currentStackPosition() < m_stackLimit;
}

// The error is built with room lowered below the limit and thrown with less room, so
// a handler that runs just above the overflow cannot start building another at once.
// An overflow while its error is being built, or without a toplevel to build it, leaves
// no safe way on: the process stops.
void PlayerAvmCore::stackOverflow(Quenvar::MethodEnv* env) {
    ++m_overflowCount;
    setStackLimit(below(m_stackLimit, kOverflowRoom));
    Quenvar::Toplevel* toplevel = env ? env->toplevel() : nullptr;
    if (m_overflowHandlingDepth > 0 || !toplevel) Zunder::immediateStop();
    ++m_overflowHandlingDepth;
    const Quenvar::Atom error =
        newErrorV(toplevel->builtinClass(Quenvar::Toplevel::kErrorClass), Quenvar::ErrorId::StackOverflow);
    --m_overflowHandlingDepth;
    setStackLimit(below(m_stackLimit, kOverflowPropagationRoom));
    Quenvar::Exception* exception = Quenvar::Exception::create(this, error);
    if (m_overflowCount >= kUncatchableOverflow) exception->flags |= Quenvar::Exception::kUncatchable;
    throwException(exception);
}

// A catch above the limit ends the overflow: the count starts again and the limit is
// back. Below it, only frames that search handlers or pass the error outward may
// catch, and others only while the error is still catchable and within its room.
void PlayerAvmCore::onCatch(int32_t catchKind) {
    if (m_overflowCount == 0) return;
    if (!isBelowStackLimit()) {
        m_overflowCount = 0;
        setStackLimit(m_stackLimit);
        return;
    }
    if (catchKind == Quenvar::ExceptionFrame::kCatchOuter ||
        catchKind == Quenvar::ExceptionFrame::kSearchHandlers)
        return;
    if (m_overflowCount < kUncatchableOverflow &&
        currentStackPosition() >= below(m_stackLimit, kOverflowRoom))
        return;
    Zunder::immediateStop();
}

// ----- the script timeout

PlayerAvmCore::ScriptRun::ScriptRun(PlayerAvmCore* core) : m_core(core) {
    if (m_core->m_scriptRunDepth++ > 0) return;
    m_core->m_timedOutOnce = false;
    if (m_core->m_watchdog) m_core->m_watchdog->arm(m_core->scriptTimeLimit());
}

PlayerAvmCore::ScriptRun::~ScriptRun() {
    if (--m_core->m_scriptRunDepth > 0) return;
    if (m_core->m_watchdog) m_core->m_watchdog->disarm();
}

bool PlayerAvmCore::hasWatchdog() const {
    return m_watchdog != nullptr;
}

ClientScriptState PlayerAvmCore::beginClientScript(int32_t limitMs) {
    ClientScriptState saved;
    saved.timedOutOnce = std::exchange(m_timedOutOnce, false);
    saved.outerClientLimitMs =
        std::exchange(m_clientScriptLimitMs, limitMs > 0 ? limitMs : scriptTimeLimit());
    ++m_clientScriptDepth;
    if (m_watchdog) {
        saved.watchdog = m_watchdog->state();
        m_watchdog->resume();
        m_watchdog->arm(m_clientScriptLimitMs);
    }
    return saved;
}

void PlayerAvmCore::endClientScript(const ClientScriptState& saved) {
    --m_clientScriptDepth;
    m_timedOutOnce = saved.timedOutOnce;
    m_clientScriptLimitMs = saved.outerClientLimitMs;
    if (m_watchdog) m_watchdog->restore(saved.watchdog);
}

void PlayerAvmCore::pauseScriptTimeout() {
    if (m_watchdog) m_watchdog->pause();
}

void PlayerAvmCore::resumeScriptTimeout() {
    if (m_watchdog) m_watchdog->resume();
}

int32_t PlayerAvmCore::scriptTimeLimit() const {
    return m_player->scriptTimeoutMs > 0 ? m_player->scriptTimeoutMs : m_player->getDefaultScriptTimeout();
}

// The first timeout of a run is catchable and gives the script one more full limit;
// the second, like a termination, ends every script.
void PlayerAvmCore::interrupt(Quenvar::MethodEnv* env, uint32_t reason) {
    if (reason != kScriptTimeout && reason != kTerminate) return;
    if (m_watchdog) m_watchdog->disarm();
    Quenvar::Toplevel* toplevel = env ? env->toplevel() : nullptr;
    // A client's script that caught its first timeout ends; the halted run goes on.
    if (reason == kScriptTimeout && m_timedOutOnce && m_clientScriptDepth > 0)
        throwScriptError(toplevel, Quenvar::ErrorId::ScriptTerminated, true);
    if (reason == kTerminate || m_timedOutOnce) terminateScripts(toplevel);
    m_timedOutOnce = true;
    if (m_watchdog) m_watchdog->arm(m_clientScriptDepth > 0 ? m_clientScriptLimitMs : scriptTimeLimit());
    throwScriptError(toplevel, Quenvar::ErrorId::ScriptTimeout, false);
}

void PlayerAvmCore::terminateScripts(Quenvar::Toplevel* toplevel) {
    scriptsTerminated = true;
    throwScriptError(toplevel, Quenvar::ErrorId::ScriptTerminated, true);
}

void PlayerAvmCore::throwScriptError(Quenvar::Toplevel* toplevel, int32_t errorId, bool uncatchable) {
    if (!toplevel) Zunder::immediateStop();
    const Quenvar::Atom error = newErrorV(toplevel->builtinClass(Quenvar::Toplevel::kErrorClass), errorId);
    Quenvar::Exception* exception = Quenvar::Exception::create(this, error);
    if (uncatchable) exception->flags |= Quenvar::Exception::kUncatchable;
    throwException(exception);
}

Quenvar::CompatibilityFlags* PlayerAvmCore::newCompatibilityFlags(int32_t contentVersion) {
    return PlayerCompatibilityFlags::create(gc, contentVersion);
}

std::vector<std::string> PlayerAvmCore::getSupportedNotificationStyles() {
    return m_player ? m_player->getSupportedNotificationStyles() : std::vector<std::string>();
}

void PlayerAvmCore::subscribeRemoteNotifications(const std::vector<std::string>* styles) {
    if (m_player) m_player->subscribeRemoteNotifications(styles);
}

void PlayerAvmCore::unsubscribeRemoteNotifications() {
    if (m_player) m_player->unsubscribeRemoteNotifications();
}

Quenvar::RemoteNotifierRegistry* PlayerAvmCore::remoteNotifiers() {
    return m_player ? m_player->remoteNotifiers() : nullptr;
}

}  // namespace coreplayer

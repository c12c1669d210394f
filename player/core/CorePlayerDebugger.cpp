#include "player/core/CorePlayerDebugger.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/memory/GC.h"
#include "devtools/debugger/PlayerDebuggerAgent.h"
#include "devtools/debugger/PlayerVMDebugger.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/globals/CoreGlobals.h"
#include "player/net/UrlRequestQueue.h"
#include "player/script/PlayerAvmCore.h"

namespace coreplayer {

namespace {

constexpr uint32_t kDebugInfoRequestKind = 1024;
// A debug-information file longer than this is not taken.
constexpr size_t kLongestDebugInfo = 64u << 20;

// The fetch of a movie's debug-information file: it holds the movie's handle, not the
// movie, so a movie that goes before its file arrives drops the file.
class DebugInfoLoad final : public UrlRequestTarget {
public:
    explicit DebugInfoLoad(ScriptPlayerHandle* handle) : m_handle(handle) { m_handle->retain(); }
    ~DebugInfoLoad() override {
        end(false);
        m_handle->release();
    }
    DebugInfoLoad(const DebugInfoLoad&) = delete;
    DebugInfoLoad& operator=(const DebugInfoLoad&) = delete;

    bool receivesData() const override { return true; }
    void requestRefused() override { end(false); }
    void loadData(const uint8_t* bytes, int32_t count, ScriptPlayer*) override {
        if (m_ended || m_tooLong || count <= 0) return;
        if (m_bytes.size() + size_t(count) > kLongestDebugInfo) {
            m_tooLong = true;
            m_bytes.clear();
            return;
        }
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    }
    void loadEnded(bool success, int32_t, ScriptPlayer*) override { end(success); }

private:
    // Once: the file goes to the debugger of a movie that is still there, and the
    // debugger stops waiting for it either way.
    void end(bool success) {
        if (std::exchange(m_ended, true)) return;
        ScriptPlayer* movie = m_handle->player;
        CorePlayerDebugger* front = movie && movie->player ? movie->player->existingDebugger() : nullptr;
        if (!front) return;
        PlayerDebugger& debugger = front->debugger();
        const uint64_t identity = movie->debuggerIdentity();
        if (success && !m_tooLong && !m_bytes.empty())
            debugger.parseDebugInfo(identity, m_bytes.data(), m_bytes.size());
        debugger.debugInfoFetchEnded(identity);
    }

    ScriptPlayerHandle* m_handle;
    std::vector<uint8_t> m_bytes;
    bool m_ended = false;
    bool m_tooLong = false;
};

}  // namespace

CorePlayerDebugger::CorePlayerDebugger(CorePlayer& player)
    : m_player(player), m_actions(std::make_unique<DoActionsManager>(*this)) {
    CoreGlobals* globals = player.globals();
    if (!globals->debuggerAgent && globals->asyncManager)
        globals->debuggerAgent = std::make_shared<PlayerDebuggerAgent>(*globals->asyncManager);
    if (globals->debuggerAgent) m_debugger.init(*this, globals->debuggerAgent);
    if (!debuggerSupport()) return;
    m_player.setObjectObserver(this);
    // Queued action work goes to the actions thread while a client debugs, so that a
    // stop there leaves the player's thread free to serve the client.
    m_actions->start();
}

CorePlayerDebugger::~CorePlayerDebugger() {
    if (m_player.objectObserver() == this) m_player.setObjectObserver(nullptr);
    m_player.memberWatchesSet = false;
    m_debugger.shutdown(true);
    m_actions.reset();
}

bool CorePlayerDebugger::isRootPlayer() const {
    return m_player.rootPlayer == &m_player;
}

bool CorePlayerDebugger::debuggerSupport() const {
    return m_player.canDebug();
}

int32_t CorePlayerDebugger::effectiveSwfVersion() const {
    return m_player.getEffectiveSwfVersion();
}

std::string CorePlayerDebugger::rootMovieUrl() const {
    return m_player.rootMovie ? m_player.rootMovie->url : std::string();
}

DebuggerSettings CorePlayerDebugger::debuggerSettings() {
    return readDebuggerSettings(m_player.settings());
}

std::optional<std::string> CorePlayerDebugger::askDebuggerHost() {
    return m_player.askDebuggerHost();
}

int CorePlayerDebugger::listenForDebugger(const std::string& host, uint32_t port) {
    return m_player.listenForDebugger(host, port);
}

void CorePlayerDebugger::requestDebuggerStop() {
    m_stopPending = true;
}

void CorePlayerDebugger::releaseDebuggerHold() {
    m_stopPending = false;
    if (debuggerHeld()) m_actions->resume(0, DoActionsManager::kDebuggerStopToken);
}

PlayerVMDebugger* CorePlayerDebugger::vmDebugger() {
    PlayerAvmCore* core = m_player.avmCore();
    return core ? static_cast<PlayerVMDebugger*>(core->debugger) : nullptr;
}

// With the actions thread the player's thread goes back to its loop, which draws no
// frame while the player is held: the views show the stage as the stop left it first.
void CorePlayerDebugger::holdForDebugger() {
    if (m_actions->isUsingThread()) m_player.renderViews();
    m_actions->hold(DoActionsManager::kDebuggerStopToken);
}

// The file comes through the player's URL queue as a data load of kind 1024 in the
// movie's security context, so it passes the access checks any load of that movie would.
void CorePlayerDebugger::fetchDebugInfo(ScriptPlayer& movie) {
    if (!m_debugger.debugInfoWanted(movie.debuggerIdentity())) return;
    movie.debugRequestTime = m_player.getTimer();
    const CoreGlobals* settings = m_player.globals();
    const std::optional<std::string> fileUrl =
        ScriptPlayer::debugInfoUrlFor(movie.url, settings ? settings->settingsPageUrl : std::string());
    if (!fileUrl) return;
    QueuedUrlRequest request;
    request.url = *fileUrl;
    request.kind = kDebugInfoRequestKind;
    request.securityContext = movie.securityContext;
    request.targetObject = std::make_shared<DebugInfoLoad>(movie.getHandle());
    if (m_player.addUrlRequest(std::move(request))) m_debugger.debugInfoRequested(movie.debuggerIdentity());
}

void CorePlayerDebugger::registerLoadedMovies() {
    for (ScriptPlayer* movie = m_player.rootMovie; movie; movie = movie->nextLevel.get())
        movie->requestDebugInfo();
}

void CorePlayerDebugger::resumeFromDebugger() {
    m_actions->resumeAfterDebugger();
}

bool CorePlayerDebugger::setActionsThreadUsed(bool use) {
    const bool previous = m_actions->isUsingThread();
    m_actions->setUseThread(use);
    return previous;
}

void CorePlayerDebugger::beginClientScript(uint32_t limitMs) {
    PlayerAvmCore* core = m_player.avmCore();
    if (core)
        m_clientScripts.push_back(core->beginClientScript(int32_t(std::min<uint32_t>(limitMs, INT32_MAX))));
}

void CorePlayerDebugger::endClientScript() {
    PlayerAvmCore* core = m_player.avmCore();
    if (!core || m_clientScripts.empty()) return;
    core->endClientScript(m_clientScripts.back());
    m_clientScripts.pop_back();
}

bool CorePlayerDebugger::debuggerHeld() const {
    return m_player.scriptsSuspended;
}

void CorePlayerDebugger::setDebuggerHeld(bool held) {
    m_player.setScriptsSuspended(held);
}

// The player's thread waits for the actions thread with every level of its collector
// entry handed over, its stack (registers spilled) held as a root meanwhile: the actions
// thread enters the same collector for the hand-over and may collect. A thread outside
// the collector has nothing to hand over.
void CorePlayerDebugger::waitOutsideCollector(const std::function<void()>& wait) {
    Zunder::GC* collector = m_player.heap();
    if (!collector || !collector->ownedByCurrentThread()) return wait();
    collector->runWithStackRoot([](void* work) { (*static_cast<const std::function<void()>*>(work))(); },
                                const_cast<std::function<void()>*>(&wait));
}

void CorePlayerDebugger::runHandedOverActions(int32_t /*arg*/) {
    enterPlayer(m_player, [this] {
        m_player.clearActionLists();
        if (!m_debugger.suspendRequested()) m_debugger.resetStepping(false);
    });
}

bool CorePlayerDebugger::runPendingShutdown() {
    if (!m_player.isShutdownPending()) return false;
    m_player.runPendingShutdown();
    return true;
}

// The player-control requests step the root timeline from the frame it shows.
int32_t CorePlayerDebugger::rootFrame() const {
    return m_player.rootMovie ? std::max(m_player.rootMovie->currentFrame, 0) : 0;
}

void CorePlayerDebugger::gotoRootFrame(int32_t frame) {
    m_player.gotoRootFrame(frame);
}

}  // namespace coreplayer

#include "player/core/CorePlayerDebugger.h"

#include <algorithm>
#include <cstdint>

#include "devtools/debugger/PlayerDebuggerAgent.h"
#include "devtools/debugger/PlayerVMDebugger.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"

namespace coreplayer {

CorePlayerDebugger::CorePlayerDebugger(CorePlayer& player)
    : m_player(player), m_actions(std::make_unique<DoActionsManager>(*this)) {
    CoreGlobals* globals = player.globals();
    if (!globals->debuggerAgent && globals->asyncManager)
        globals->debuggerAgent = std::make_shared<PlayerDebuggerAgent>(*globals->asyncManager);
    if (globals->debuggerAgent) m_debugger.init(*this, globals->debuggerAgent);
    // The actions thread would run the queued actions on the player's heap while the
    // player's thread waits inside it; the collector has no way to leave it for the
    // wait, so the hold serves the client on the player's thread.
}

CorePlayerDebugger::~CorePlayerDebugger() {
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

void CorePlayerDebugger::holdForDebugger() {
    m_actions->hold(DoActionsManager::kDebuggerStopToken);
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

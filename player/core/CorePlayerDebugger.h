#pragma once
// The debugger of a player of a debugger runtime: the player's `PlayerDebugger`, the
// hold with the actions thread (`DoActionsManager`) and what both need of the player.
// The process's players share one `PlayerDebuggerAgent` (in `CoreGlobals`).
//
// Flow: the root movie's EnableDebugger2 tag gives the password (`setPassword`), which
// connects to the client the settings name; the frame loop polls before each frame and
// skips it while the client has not answered or the player is held; a stop holds the
// player through `holdForDebugger` until a step or continue. With debugger support the
// actions thread runs from the start: while a client debugs or a stop is pending, queued
// actions are handed to it (`CorePlayer::doActions`).
//
// With debugger support on it observes the player's legacy objects for as long as it
// lives: each new one enters the debugger's table, each end leaves it. It detaches before
// it goes (the player's `close`), so objects reaped later reach no debugger.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avm1/core/ScriptObjectObserver.h"
#include "base/legacy/ScriptAtom.h"
#include "devtools/debugger/DoActionsManager.h"
#include "devtools/debugger/PlayerDebugger.h"
#include "player/script/ScriptTimeoutState.h"

namespace avm1 {
class ScriptMember;
}

namespace coreplayer {

class CorePlayer;
class ScriptPlayer;
struct SObject;

class CorePlayerDebugger final : public DebuggerHost,
                                 public DoActionsPlayer,
                                 public avm1::ScriptObjectObserver,
                                 public LegacyObjectAccess {
public:
    explicit CorePlayerDebugger(CorePlayer& player);
    ~CorePlayerDebugger();
    CorePlayerDebugger(const CorePlayerDebugger&) = delete;
    CorePlayerDebugger& operator=(const CorePlayerDebugger&) = delete;

    PlayerDebugger& debugger() { return m_debugger; }
    DoActionsManager& actions() { return *m_actions; }

    // DebuggerHost
    bool isRootPlayer() const override;
    bool debuggerSupport() const override;
    int32_t effectiveSwfVersion() const override;
    std::string rootMovieUrl() const override;
    DebuggerSettings debuggerSettings() override;
    std::optional<std::string> askDebuggerHost() override;
    int listenForDebugger(const std::string& host, uint32_t port) override;
    void requestDebuggerStop() override;
    void releaseDebuggerHold() override;
    PlayerVMDebugger* vmDebugger() override;
    LegacyObjectAccess* legacyObjects() override;
    void holdForDebugger() override;
    void registerLoadedMovies() override;
    // Queues the fetch of a legacy movie's debug-information file, unless the debugger
    // has it or waits for it already.
    void fetchDebugInfo(ScriptPlayer& movie);
    int32_t rootFrame() const override;
    void gotoRootFrame(int32_t frame) override;
    void resumeFromDebugger() override;
    bool debuggerStopPending() const override { return m_stopPending; }
    void clearDebuggerStop() override { m_stopPending = false; }
    bool setActionsThreadUsed(bool use) override;
    void beginClientScript(uint32_t limitMs) override;
    void endClientScript() override;

    // DoActionsPlayer
    bool debuggerHeld() const override;
    void setDebuggerHeld(bool held) override;
    PlayerDebugger* playerDebugger() override { return &m_debugger; }
    void runHandedOverActions(int32_t arg) override;
    bool runPendingShutdown() override;
    void waitOutsideCollector(const std::function<void()>& wait) override;

    // ScriptObjectObserver
    void objectCreated(avm1::ScriptObject* object) override;
    void objectEnded(uint64_t id, bool displayObject) override;
    // The display object's script object, if it has one, is withdrawn from the client.
    void displayObjectRemoved(SObject* object);
    // A member of `target` is about to be written while watches are set: a write watch
    // on it (a name the client watches, the watch kept where `setWatch` put it) stops the
    // player for a watchpoint at its next chance.
    void checkWatch(avm1::ScriptObject* target, avm1::ScriptAtom name, avm1::ScriptMember& slot);

    // LegacyObjectAccess (CorePlayerDebuggerObjects.cpp)
    LegacyObjectAccess::Value objectValue(void* object) override;
    std::optional<LegacyObjectAccess::Value> memberValue(void* object, std::string_view name,
                                                         bool callGetters) override;
    std::vector<LegacyObjectAccess::Member> members(void* object, bool callGetters) override;
    std::vector<LegacyObjectAccess::Member> clipEntries(void* object) override;
    std::optional<LegacyObjectAccess::Value> frameVariable(std::string_view name) override;
    bool setFrameVariable(std::string_view name, const DebugValue& value) override;
    std::vector<TreeStep> displayTrees() override;
    bool setMember(void* object, std::string_view name, const DebugValue& value) override;
    std::vector<LegacyObjectAccess::Member> accessorValues(void* object) override;
    bool setWatch(void* object, std::string_view name, uint16_t mask, uint16_t tag, uint16_t& oldMask,
                  uint16_t& oldTag) override;
    void setWatchesActive(bool active) override;
    bool isPlaced(void* object) override;
    std::optional<DebugValue> displayProperty(void* object, int32_t index) override;
    void setDisplayProperty(void* object, int32_t index, const DebugValue& value) override;
    void* globalObject() override;
    uint64_t objectId(void* object) override;

private:
    CorePlayer& m_player;
    PlayerDebugger m_debugger;
    std::unique_ptr<DoActionsManager> m_actions;
    bool m_stopPending = false;
    // The halted script's time limits, innermost client script last.
    std::vector<ClientScriptState> m_clientScripts;
};

}  // namespace coreplayer

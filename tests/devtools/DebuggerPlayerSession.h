#pragma once
// The loopback session with a debugger runtime's player beside it, whose legacy runtime
// lives in a collector of the test's own, entered for the length of the test.

#include <memory>

#include "base/memory/GC.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "tests/devtools/DebuggerSessionFixture.h"

namespace debuggersession {

struct DebuggerPlayerSessionTest : DebuggerSessionTest {
    void SetUp() override {
        DebuggerSessionTest::SetUp();
        frame = std::make_unique<Zunder::HeapEntryFrame>();
        gc = new Zunder::GC(Zunder::GCHeap::instance(), Zunder::GCConfig());
        scope = std::make_unique<Zunder::GCEnterScope>(gc);
        globals.init();
        globals.isDebugger = true;
        player = std::make_unique<CorePlayer>(gc);
        player->attachGlobals(globals);
    }
    void TearDown() override {
        player.reset();
        scope.reset();
        delete gc;
        frame.reset();
        globals.debuggerAgent.reset();
        DebuggerSessionTest::TearDown();
    }

    std::unique_ptr<Zunder::HeapEntryFrame> frame;
    Zunder::GC* gc = nullptr;
    std::unique_ptr<Zunder::GCEnterScope> scope;
    CoreGlobals globals;
    std::unique_ptr<CorePlayer> player;
};

}  // namespace debuggersession

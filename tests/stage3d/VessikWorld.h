#pragma once
// A builtin world whose core is a player's: the Vessik checks raise their errors through
// it. `debugged()` attaches a debugger, under which the messages carry their texts.

#include <memory>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "stage3d/shaders/VessikErrorReport.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/support/QuietDebugger.h"

namespace stage3d::vessiktest {

class VessikWorld : public Quenvar::BuiltinWorldTest {
protected:
    void TearDown() override {
        if (core) core->debugger = nullptr;
        player.reset();
        Quenvar::BuiltinWorldTest::TearDown();
    }
    Quenvar::AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }
    coreplayer::PlayerAvmCore* playerCore() { return static_cast<coreplayer::PlayerAvmCore*>(core); }
    void debugged() { core->debugger = testsupport::quietDebugger(core); }
    Quenvar::String* text(const char* value) { return core->newStringUTF8FromCString(value); }
    // A report that records and does not raise.
    VessikErrorReport deferredReport() {
        VessikErrorReport report;
        report.init(playerCore(), true, toplevel);
        return report;
    }
    VessikErrorReport raisingReport() {
        VessikErrorReport report;
        report.init(playerCore(), false, toplevel);
        return report;
    }

    std::unique_ptr<coreplayer::CorePlayer> player;

private:
};

}  // namespace stage3d::vessiktest

#pragma once
// A menu host that records what the menu objects ask of it, and a script menu item
// that records its selections.

#include <cstdint>

#include "base/memory/GC.h"
#include "base/memory/RCObject.h"
#include "base/platform/PlatformMenuHost.h"
#include "base/platform/ScriptMenuItem.h"

namespace Zunder {

class TestMenuHost : public PlatformMenuHost {
public:
    explicit TestMenuHost(GC* gc) : m_gc(gc) {}

    GC* gc() const override { return m_gc; }
    void setBusy(bool value) override {
        busy = value;
        ++busyChanges;
    }
    bool holdsTarget() const override { return target; }

    bool busy = false;
    int busyChanges = 0;
    bool target = true;

private:
    GC* m_gc;
};

// Counts its destructions, like the script objects the platform objects hold.
struct TestScriptObject : RCObject {
    explicit TestScriptObject(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~TestScriptObject() override {
        if (destroyed) ++*destroyed;
    }
    int* destroyed;
};

struct TestScriptItem : TestScriptObject, ScriptMenuItem {
    struct ThrownFromSelect {};

    TestScriptItem(const TestMenuHost* host, int32_t answer) : host(host), answer(answer) {}

    int32_t select(bool flag) override {
        ++selections;
        lastFlag = flag;
        hostBusyDuringSelect = host->busy;
        if (throws) throw ThrownFromSelect{};
        return answer;
    }

    const TestMenuHost* host;
    int32_t answer;
    bool throws = false;
    int selections = 0;
    bool lastFlag = false;
    bool hostBusyDuringSelect = false;
};

}  // namespace Zunder

#pragma once
// A debugger that never halts and reports nothing, for tests that only need a core with
// a debugger attached (error messages then carry their texts). The core's field keeps
// the collected object alive.

#include <optional>

#include "base/memory/GCRoot.h"
#include "vm/core/AvmCore.h"
#include "vm/debugger/VMDebugger.h"

namespace testsupport {

class QuietDebugger : public Quenvar::VMDebugger {
public:
    explicit QuietDebugger(Quenvar::AvmCore* core) : VMDebugger(core, 0) {}
    void enterDebugger() override {}
    bool onException(Quenvar::Exception*, bool) override { return false; }
    bool hitWatchpoint() override { return false; }
};

inline Quenvar::VMDebugger* quietDebugger(Quenvar::AvmCore* core) {
    return new (core->gc) QuietDebugger(core);
}

// A quiet debugger kept alive while the core's field is cleared now and then; `release`
// before the collector goes.
class KeptDebugger {
public:
    Quenvar::VMDebugger* attach(Quenvar::AvmCore* core) {
        m_debugger = quietDebugger(core);
        m_root.emplace(core->gc, &m_debugger, sizeof m_debugger);
        return m_debugger;
    }
    void release() {
        m_root.reset();
        m_debugger = nullptr;
    }
    Quenvar::VMDebugger* get() const { return m_debugger; }

private:
    Quenvar::VMDebugger* m_debugger = nullptr;
    std::optional<Zunder::GCRoot> m_root;
};

}  // namespace testsupport

#pragma once
// A collector and a core for the fuzz targets, optionally booted from the builtin block
// as a host starts the engine. A world lives across many inputs; a target that must drop
// what the core accumulated (names it interned, types it made) makes a new one.

#include <memory>

#include "BuiltinBlock.h"
#include "core/Atom.h"
#include "core/AvmCore.h"
#include "memory/GC.h"
#include "memory/GCHeap.h"
#include "memory/GCHeapConfig.h"
#include "memory/GCRoot.h"
#include "memory/HeapEntryFrame.h"
#include "runtime/CodeContext.h"
#include "runtime/ExceptionFrame.h"
#include "runtime/ScriptObjectModel.h"
#include "runtime/ScriptThrow.h"
#include "runtime/Toplevel.h"

// The collector's pages are mapped, not allocated with malloc, and the leak checker does
// not scan them: memory held only from collected objects would be reported as lost.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace fuzzing {

class HostCore : public Quenvar::AvmCore {
public:
    explicit HostCore(Zunder::GC* gc) : AvmCore(gc, 0) {}
    Quenvar::ApiVersion getDefaultApiVersion() override { return kLatestApiVersion; }
    void interrupt(Quenvar::MethodEnv*, uint32_t) override {}
    void stackOverflow(Quenvar::MethodEnv*) override {}
};

class PlainCodeContextFactory : public Quenvar::CodeContextFactory {
public:
    Quenvar::CodeContext* create(Quenvar::DomainEnv* domainEnv, Quenvar::CompatibilityFlags* compatibility) override {
        return new (Zunder::GC::gcOf(domainEnv)) Quenvar::CodeContext(domainEnv, compatibility);
    }
};

class World {
public:
    enum Boot { kCoreOnly, kBuiltinLibrary };

    explicit World(Boot boot) {
        static Zunder::HeapEntryFrame* frame = [] {
            Zunder::GCHeap::init(Zunder::GCHeapConfig());
            return new Zunder::HeapEntryFrame();
        }();
        (void)frame;
        gc = new Zunder::GC(Zunder::GCHeap::instance(), Zunder::GCConfig());
        m_scope = std::make_unique<Zunder::GCEnterScope>(gc);
        core = new HostCore(gc);
        if (boot == kCoreOnly) return;
        m_model.install(core);
        core->initBuiltinPool(Quenvar::builtinBlock());
        Quenvar::ExceptionFrame exceptionFrame(core);
        toplevel = core->initToplevel(&m_factory);
        m_kept = static_cast<Quenvar::Atom*>(gc->allocRCRoot(sizeof(Quenvar::Atom)));
        m_kept[0] = Quenvar::Atom(toplevel);
    }
    ~World() {
        if (m_kept) gc->freeRCRoot(m_kept);
        delete core;
        m_scope.reset();
        delete gc;
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Zunder::GC* gc = nullptr;
    Quenvar::AvmCore* core = nullptr;
    Quenvar::Toplevel* toplevel = nullptr;

private:
    std::unique_ptr<Zunder::GCEnterScope> m_scope;
    Quenvar::Atom* m_kept = nullptr;  // the toplevel
    Quenvar::ScriptObjectModel m_model;
    PlainCodeContextFactory m_factory;
};

// Runs `body` and swallows the script error it may raise: outside input may be refused,
// never crash.
template <class Body>
void refusalIsAnAnswer(Quenvar::AvmCore* core, Body&& body) {
    Quenvar::ExceptionFrame frame(core);
    try {
        body();
    } catch (const Quenvar::ScriptThrow& thrown) {
        frame.beginCatch(thrown);
    }
}

}  // namespace fuzzing

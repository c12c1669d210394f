#pragma once
// A collector and a core for the fuzz targets, optionally booted from the builtin block
// as a host starts the engine. A world lives across many inputs; a target that must drop
// what the core accumulated (names it interned, types it made) makes a new one.

#include <memory>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/memory/GCRoot.h"
#include "base/memory/HeapEntryFrame.h"
#include "scriptlib/BuiltinBlock.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifest.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptObjectModel.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

// The collector's pages are mapped, not allocated with malloc, and the leak checker does
// not scan them: memory held only from collected objects would be reported as lost.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace fuzzing {

class HostCore : public Quenvar::AvmCore {
public:
    explicit HostCore(Zunder::GC* gc) : AvmCore(gc, 0) {}
    Quenvar::ApiVersion getDefaultApiVersion() override { return kLatestApiVersion; }
    void interrupt(Quenvar::MethodEnv*, uint32_t) override {}
    // With a toplevel to raise it through, the VM's stack-overflow error; else nothing.
    void stackOverflow(Quenvar::MethodEnv*) override {
        if (raisesStackOverflow) raisesStackOverflow->throwError(Quenvar::ErrorId::StackOverflow);
    }

    Quenvar::Toplevel* raisesStackOverflow = nullptr;
};

class PlainCodeContextFactory : public Quenvar::CodeContextFactory {
public:
    Quenvar::CodeContext* create(Quenvar::DomainEnv* domainEnv,
                                 Quenvar::CompatibilityFlags* compatibility) override {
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
        host = new HostCore(gc);
        core = host;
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
    HostCore* host = nullptr;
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

// A coder's round trip: `readInput` takes a value from the input, `write` writes it, and
// `readWritten` must read what was written. Refusals of the first read and of the write
// end the round; a refusal of the second read is a fault.
template <class Value, class ReadInput, class Write, class ReadWritten>
void readWriteRead(Quenvar::AvmCore* core, ReadInput&& readInput, Write&& write, ReadWritten&& readWritten) {
    Value value{};
    bool done = false;
    refusalIsAnAnswer(core, [&] {
        value = readInput();
        done = true;
    });
    if (!done) return;
    done = false;
    refusalIsAnAnswer(core, [&] {
        write(value);
        done = true;
    });
    if (!done) return;
    done = false;
    refusalIsAnAnswer(core, [&] {
        readWritten();
        done = true;
    });
    if (!done) __builtin_trap();
}

// Registers every builtin class under its own name (Proxy, JSON, Date ...) as an AMF3
// class alias, so that an object record may name any of them.
inline void registerBuiltinClassAliases(World& world) {
    Quenvar::Toplevel* toplevel = world.toplevel;
    refusalIsAnAnswer(world.core, [&] {
        for (uint64_t id = 0; id < toplevel->classManifest()->classCount(); ++id) {
            Quenvar::ScriptObject* classObject = toplevel->builtinClass(int(id));
            Quenvar::ClassClosure* type = classObject ? classObject->asClassClosure() : nullptr;
            if (!type || !type->ivtable()) continue;
            Quenvar::Toplevel::registerClassAlias(toplevel->builtinGlobal(),
                                                  type->ivtable()->traits()->name(), classObject);
        }
    });
}

// Script code run from here may recurse (a vector holding itself converted to text) until
// the VM's stack-overflow error, `allowance` bytes below the caller's frame.
inline void limitStack(World& world, uintptr_t allowance) {
    world.host->raisesStackOverflow = world.toplevel;
    volatile char here = 0;
    world.core->setStackLimit(reinterpret_cast<uintptr_t>(&here) - allowance);
}

// The process's world with the builtin library, every builtin class an alias.
inline World& aliasedBuiltinWorld() {
    static World* world = [] {
        auto* made = new World(World::kBuiltinLibrary);
        registerBuiltinClassAliases(*made);
        return made;
    }();
    return *world;
}

}  // namespace fuzzing

#pragma once
// A core booted from the builtin block for benchmarks that run script code: the
// builtin pool loaded, a toplevel made over it and the core script run, as a host
// starts the engine; then more blocks loaded over it. A script error during start-up
// or loading ends the process with its message.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/HeapEntryFrame.h"
#include "scriptlib/BuiltinBlock.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/CompiledBlockRecord.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/ScriptObjectModel.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace bench {

// A host core that answers the questions the VM asks it.
class BenchHostCore : public Quenvar::AvmCore {
public:
    explicit BenchHostCore(Zunder::GC* gc) : AvmCore(gc, 0) {}
    Quenvar::ApiVersion getDefaultApiVersion() override { return kLatestApiVersion; }
    void interrupt(Quenvar::MethodEnv*, uint32_t) override {}
    void stackOverflow(Quenvar::MethodEnv*) override {}
};

class PlainCodeContextFactory : public Quenvar::CodeContextFactory {
public:
    Quenvar::CodeContext* create(Quenvar::DomainEnv* domainEnv,
                                 Quenvar::CompatibilityFlags* compatibility) override {
        return new (Zunder::GC::gcOf(domainEnv)) Quenvar::CodeContext(domainEnv, compatibility);
    }
};

// The collector must be initialized (GCHeap::init) and a HeapEntryFrame live on this
// thread for the world's whole life.
class BuiltinWorld {
public:
    BuiltinWorld() : gc(new Zunder::GC(Zunder::GCHeap::instance(), Zunder::GCConfig())) {
        m_scope = std::make_unique<Zunder::GCEnterScope>(gc);
        core = new BenchHostCore(gc);
        m_model.install(core);
        core->initBuiltinPool(Quenvar::builtinBlock());
        m_kept = static_cast<void**>(gc->allocRCRoot(kKeptCount * sizeof(void*)));
        orStop("start-up", [&] { toplevel = core->initToplevel(&m_factory); });
        m_kept[0] = toplevel;
        m_domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        m_codeContext = new (gc) Quenvar::CodeContext(m_domainEnv, core->defaultCompatibilityFlags);
        m_kept[1] = m_codeContext;
    }
    ~BuiltinWorld() {
        gc->freeRCRoot(m_kept);
        delete core;
        m_scope.reset();
        delete gc;
    }
    BuiltinWorld(const BuiltinWorld&) = delete;
    BuiltinWorld& operator=(const BuiltinWorld&) = delete;

    // Loads the block of `record` and runs its entry script: the entry script's global.
    Quenvar::ScriptObject* load(const Quenvar::CompiledBlockRecord& record) {
        Quenvar::ScriptObject* global = nullptr;
        orStop("loading a block", [&] {
            auto* code = new (gc) Quenvar::CodeBuffer(record.abc, size_t(record.abcLength));
            Quenvar::BlockNatives natives(core, nullptr, &record, 0, 0);
            Quenvar::ScriptEnv* entry =
                core->handleActionBlock(code, toplevel, m_domainEnv->domain(), m_codeContext, 0, &natives);
            global = entry->initializedGlobal();
        });
        return global;
    }

    // Keeps `object` alive for the world's life, in place `index` (0 .. 5).
    void keep(int index, Quenvar::ScriptObject* object) { m_kept[kFirstFreeKept + index] = object; }

    // Runs `body`; a script error it raises ends the process with the error's text.
    template <class Body>
    void orStop(const char* what, Body&& body) {
        Quenvar::ExceptionFrame frame(core);
        try {
            body();
        } catch (const Quenvar::ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            const Quenvar::Atom value = core->currentException->atom;
            std::fprintf(stderr, "%s threw: %s\n", what, textOf(core->convertToString(value)).c_str());
            std::exit(1);
        }
    }

    static std::string textOf(const Quenvar::String* string) {
        std::string text;
        for (int32_t i = 0; string && i < string->length(); ++i) {
            const char16_t unit = string->charAt(i);
            text += unit < 0x80 ? char(unit) : '?';
        }
        return text;
    }

    Zunder::GC* gc;
    Quenvar::AvmCore* core = nullptr;
    Quenvar::Toplevel* toplevel = nullptr;

private:
    static constexpr int kFirstFreeKept = 2;
    static constexpr int kKeptCount = 8;

    std::unique_ptr<Zunder::GCEnterScope> m_scope;
    Quenvar::ScriptObjectModel m_model;
    PlainCodeContextFactory m_factory;
    Quenvar::DomainEnv* m_domainEnv = nullptr;
    Quenvar::CodeContext* m_codeContext = nullptr;
    void** m_kept = nullptr;
};

}  // namespace bench

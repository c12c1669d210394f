/*
 * Replaces the core of the kept-objects fixture with one whose host callbacks write to public
 * vectors and counters. The makers build on each other: pool() gives the owner that method()
 * needs, and codeContext() gives the optional context that method() binds through an AbcEnv. What
 * they make is passed through keep(), so tests can hold plain pointers.
 */
#pragma once
// A host core that answers the host's questions and records what the core asked of
// it, and makers of the small object graph running code hangs on: a pool, a method and
// its environment, a code context.

#include <gtest/gtest.h>

#include <vector>

#include "tests/vm/StringTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

class RecordingHostCore : public AvmCore {
public:
    explicit RecordingHostCore(Zunder::GC* gc) : AvmCore(gc, 0) {}

    ApiVersion getDefaultApiVersion() override { return defaultApiVersion; }
    // Both vectors grow together, so the reason at an index belongs to the environment at the same
    // index.
    void interrupt(MethodEnv* env, uint32_t reason) override {
        interrupts.push_back(reason);
        interruptEnvs.push_back(env);
    }
    void stackOverflow(MethodEnv* env) override { overflows.push_back(env); }
    void onFirstTryFrame() override { ++firstTryFrames; }
    void onCatch(int32_t catchKind) override { catches.push_back(catchKind); }

    // Read afresh on each request, so a test can change it midway.
    int32_t defaultApiVersion = 7;
    std::vector<uint32_t> interrupts;
    std::vector<MethodEnv*> interruptEnvs;
    std::vector<MethodEnv*> overflows;
    int firstTryFrames = 0;
    std::vector<int32_t> catches;
};

class RunningCodeTest : public KeptObjectsTest {
protected:
    void SetUp() override {
        KeptObjectsTest::SetUp();
        // The base fixture has already made a core; it is deleted before its replacement is made
        // on the same collector. host and core then point to one object, host merely giving access
        // to the records.
        delete core;
        host = new RecordingHostCore(gc);
        core = host;
    }

    PoolObject* pool(bool builtin, int32_t apiVersion = 0) {
        PoolObject* made = keep(new (gc) PoolObject(core, nullptr, nullptr, apiVersion));
        made->isBuiltin = builtin;
        return made;
    }
    CodeContext* codeContext(int32_t contentVersion, int32_t toplevelApiVersion = 0) {
        Toplevel* toplevel = keep(new (gc) Toplevel(core));
        // This API version is separate from contentVersion, which determines just the
        // compatibility flags.
        toplevel->setApiVersion(toplevelApiVersion);
        DomainEnv* domainEnv = keep(DomainEnv::create(core, keep(Domain::create(core, nullptr)), nullptr));
        domainEnv->setToplevel(toplevel);
        return keep(new (gc) CodeContext(domainEnv, CompatibilityFlags::create(gc, contentVersion)));
    }
    // A method of `owner` named `name`, bound to a scope of its own.
    MethodEnv* method(PoolObject* owner, const char* name = nullptr, CodeContext* context = nullptr,
                      uint64_t flags = 0, Namespace* scopeDxns = nullptr) {
        auto* info = keep(new (gc) MethodInfo(int32_t(++m_methodCount), owner, nullptr, 0, nullptr));
        // The pool's isBuiltin is copied into the method's flags here, so it must be set before
        // the method is made.
        info->setFlag(flags | (owner->isBuiltin ? uint64_t(MethodInfo::kBuiltin) : 0));
        if (name) info->setMethodName(core->internStringLatin1(name));
        AbcEnv* abcEnv = keep(AbcEnv::create(gc, owner, context));
        ScopeChain* scope = keep(ScopeChain::create(gc, nullptr, abcEnv, nullptr, nullptr, scopeDxns));
        return keep(new (gc) MethodEnv(info, scope));
    }

    RecordingHostCore* host = nullptr;

private:
    uint32_t m_methodCount = 0;
};

}  // namespace Quenvar

// What the core knows about the running code, from its method-frame chain; the stack
// limit and interrupt requests.

#include "base/vmpi/RandomBlock.h"
#include "base/vmpi/SafepointManager.h"
#include "vm/abc/AbcEnv.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Namespace.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

bool runsBuiltinCode(MethodEnv* env) {
    return env->method()->pool()->isBuiltin;
}

}  // namespace

// The code context of the innermost frame that has one: an explicit entry's, or that
// of a method outside the builtin block. Builtin methods run in their caller's context.
CodeContext* AvmCore::codeContext() const {
    for (MethodFrame* frame = currentMethodFrame; frame; frame = frame->next) {
        if (CodeContext* context = frame->codeContext()) return context;
        MethodEnv* env = frame->env();
        if (env && !runsBuiltinCode(env)) return env->abcEnv()->codeContext();
    }
    return nullptr;
}

CompatibilityFlags* AvmCore::currentCompatibilityFlags() const {
    CodeContext* context = codeContext();
    return context ? context->compatibilityFlags() : defaultCompatibilityFlags;
}

// The API version of the innermost content on the frame chain, found as codeContext()
// finds its context; the host's default when only builtin code runs.
ApiVersion AvmCore::getApiVersionFromCallStack() {
    for (MethodFrame* frame = currentMethodFrame; frame; frame = frame->next) {
        if (CodeContext* context = frame->codeContext())
            return context->domainEnv()->toplevel()->apiVersion();
        MethodEnv* env = frame->env();
        if (env && !runsBuiltinCode(env)) return env->method()->pool()->apiVersion;
    }
    return getDefaultApiVersion();
}

bool AvmCore::isNamespaceVisible(const Namespace* ns) {
    return ns->getApiVersionRank() <= rankOf(getApiVersionFromCallStack());
}

// The default XML namespace: the innermost frame's own, set by a dxns instruction, or
// its method's scope default. Public when nothing runs.
Namespace* AvmCore::dxns() const {
    if (!currentMethodFrame) return publicNamespace;
    for (MethodFrame* frame = currentMethodFrame; frame; frame = frame->next) {
        if (frame->hasDxns()) return frame->dxns;
        if (MethodEnv* env = frame->env()) return env->scope()->getDefaultNamespace();
    }
    return nullptr;
}

// Gives the frame its own default XML namespace, an interned public namespace of the
// running code's API version.
void AvmCore::setDxns(MethodFrame* frame, String* uri) {
    uri = internString(uri ? uri : emptyString);
    frame->dxns = internNamespace(
        Namespace::create(kUndefinedAtom, uri, Namespace::kPublic, rankOf(getApiVersionFromCallStack())));
    frame->envOrCodeContext |= MethodFrame::kDxnsBit;
}

void AvmCore::setDxnsAtom(MethodFrame* frame, Atom uri) {
    setDxns(frame, internString(convertToString(uri)));
}

bool AvmCore::isScriptIdle() const {
    for (MethodFrame* frame = currentMethodFrame; frame; frame = frame->next)
        if (frame->env()) return false;
    return true;
}

// The running methods, innermost first, at most `max` of them; max + 1 when there were
// more.
int32_t AvmCore::getRunningMethods(MethodInfo** methods, int32_t max) const {
    int32_t stored = 0;
    for (MethodFrame* frame = currentMethodFrame; frame; frame = frame->next) {
        MethodEnv* env = frame->env();
        if (!env || !env->method()) continue;
        if (stored == max) return max + 1;
        methods[stored++] = env->method();
    }
    return stored;
}

String* AvmCore::methodNameOf(MethodInfo* method) {
    return method->getMethodName();
}

void AvmCore::attachCpuSampleSource(void* source) {
    cpuSampleSource = source;
    cpuSamplingOn = source != nullptr;
    clearSampleTickPending();
}

// ----- stack limit and interrupts

// The limit is always saved, but while an interrupt is pending the limit in force is
// left as the host set it to force the next check.
void AvmCore::setStackLimit(uintptr_t address) {
    savedStackLimit = address;
    if (interruptState.load() == kNoInterrupt) stackLimit = address;
}

// Safe from any thread. While a safepoint request is in the word, the reason waits in
// `pendingInterrupt` so the safepoint is not lost.
void AvmCore::raiseInterrupt(int32_t reason) {
    int32_t state = interruptState.load();
    for (;;) {
        if (state == kSafepoint) {
            pendingInterrupt = uint32_t(reason);
            return;
        }
        if (interruptState.compare_exchange_weak(state, reason)) return;
    }
}

// The stack check compiled code makes. Passing the limit is an overflow when no
// interrupt is pending, and the way a pending interrupt is noticed otherwise.
void AvmCore::checkStack(AvmCore* core, MethodEnv* env) {
    volatile char here = 0;
    if (reinterpret_cast<uintptr_t>(&here) < core->stackLimit) core->handleStackOverflow(env);
}

void AvmCore::handleStackOverflow(MethodEnv* env) {
    if (interruptState.load() == kNoInterrupt)
        stackOverflow(env);
    else
        handleInterrupt(env, true);
}

// Parks at the safepoint the record's manager asks for: the requester holds the
// manager's mutex for the whole of its task, so taking it (safepoint-aware, which parks
// with the registers spilled and the stack recorded) waits until the task is done.
static void parkAtSafepoint(Zunder::SafepointRecord* record) {
    Zunder::WaitNotifyMonitor& monitor = record->manager->monitor();
    Zunder::safepointAwareLock(monitor.mutex());
    monitor.notifyAll();
    pthread_mutex_unlock(&monitor.mutex());
}

// A reason that may not be dispatched yet is kept in `pendingInterrupt` and the
// interrupt word is armed again with it, so the next check that may dispatch finds it.
void AvmCore::handleInterrupt(MethodEnv* env, bool mayDispatch) {
    uint32_t reason = uint32_t(interruptState.exchange(kNoInterrupt));
    if (reason == kSafepoint) {
        if (Zunder::SafepointRecord* record = Zunder::SafepointRecord::current(); record && record->manager) {
            if (record->manager->requester() != 0) parkAtSafepoint(record);
            reason = kNoInterrupt;
        }
    }
    if (reason == kNoInterrupt) reason = pendingInterrupt;
    if (reason == kNoInterrupt) return;
    if (!mayDispatch) {
        pendingInterrupt = reason;
        int32_t idle = kNoInterrupt;
        interruptState.compare_exchange_strong(idle, int32_t(reason));
        return;
    }
    pendingInterrupt = kNoInterrupt;
    interrupt(env, reason);
}

// Builtin methods never dispatch interrupts; the reason waits for content code.
void AvmCore::handleInterruptFromCode(MethodFrame* frame) {
    MethodEnv* env = frame->env();
    handleInterrupt(env, env && !env->method()->isBuiltin());
}

// ----- host hooks

CompatibilityFlags* AvmCore::newCompatibilityFlags(int32_t contentVersion) {
    return CompatibilityFlags::create(gc, contentVersion);
}

ApiVersion AvmCore::getDefaultApiVersion() {
    Zunder::immediateStop();
}
void AvmCore::interrupt(MethodEnv*, uint32_t) {
    Zunder::immediateStop();
}
void AvmCore::stackOverflow(MethodEnv*) {
    Zunder::immediateStop();
}

}  // namespace Quenvar

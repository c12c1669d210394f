#include "vm/exec/ExecutionManager.h"

#include <cstring>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/NativeMethodEntry.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/VerboseOptions.h"
#include "vm/exec/InterfaceDispatch.h"
#include "vm/exec/Invocation.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/ScopeTypeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/verify/CodeWriter.h"
#include "vm/verify/OpcodeTable.h"
#include "vm/verify/Verifier.h"

namespace Quenvar {

namespace {

constexpr size_t kStackAtoms = 500;  // 4000 bytes
constexpr uint64_t kLargestBlock = 0xFFFFFFFFu;
constexpr uint32_t kDeferredCapacity = 128;

// A resolved method's signature; for one not resolved yet, the signature resolved now
// when a toplevel can report what fails, else null.
MethodSignature* signatureForEntry(MethodInfo* method, Toplevel* toplevel) {
    if (!method->isResolved()) {
        if (!toplevel) return nullptr;
        method->resolveSignature(toplevel);
    }
    return method->getMethodSignature();
}

MethodInfo::UnboxedEntry asUnboxed(MethodInfo::UnboxedDoubleEntry entry) {
    return MethodInfo::castEntry<MethodInfo::UnboxedEntry>(entry);
}

// Atoms for a call through the atom entry, with the receiver first: the stack when they
// fit 4000 bytes, else scratch memory given back on return.
class AtomSpace {
public:
    AtomSpace(Zunder::GC* gc, uint64_t count, Atom* stack) {
        if (count * 8 > kLargestBlock) Zunder::GCHeap::signalObjectTooLarge();
        m_atoms = count <= kStackAtoms ? stack : static_cast<Atom*>(gc->pushScratch(count * 8, m_marker));
    }
    Atom* atoms() const { return m_atoms; }

private:
    Zunder::GC::ScratchMarker m_marker;
    Atom* m_atoms;
};

Atom callAtoms(MethodEnv* env, int32_t argc, Atom* argv) {
    MethodInfo* method = env->method();
    if (method->hasFlag(MethodInfo::kHasUnboxedNative)) return invokeNative(env, argc, argv);
    if (!method->atomEntry) throwMethodNotImplemented(env);
    return method->atomEntry(env, argc, argv);
}

// In front of the writer during bulk verification: the classes, closures and activation
// types a method creates are queued for verification too.
class VerifyAllWriter : public ChainedWriter {
public:
    VerifyAllWriter(CodeWriter* next, ExecutionManager* manager, PoolObject* pool)
        : ChainedWriter(next), m_manager(manager), m_pool(pool) {}

    void emit(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type) override {
        if (opcode == OP_newactivation) m_manager->enqueueType(type);
        next->emit(state, pc, opcode, type);
    }
    void emitOp1(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand,
                 Traits* type) override {
        if (opcode == OP_newclass && type) {
            m_manager->enqueueType(type);
            m_manager->enqueueType(type->instanceTraits());
        }
        if (opcode == OP_newfunction) m_manager->enqueueMethod(m_pool->methods.get(operand));
        next->emitOp1(state, pc, opcode, operand, type);
    }

private:
    ExecutionManager* m_manager;
    PoolObject* m_pool;
};

}  // namespace

ExecutionManager::ExecutionManager(AvmCore* core)
    : core(core), pendingMethods(core->gc, 0), pendingTypes(core->gc, 0) {}

ExecutionManager::~ExecutionManager() {
    // A sweep may have finalized the queues' blocks before this object.
    if (Zunder::GC::gcOf(this)->isSweeping()) return;
    pendingMethods.clear();
    pendingTypes.clear();
    pendingMethods.~GCList();
    pendingTypes.~GCList();
}

bool ExecutionManager::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    pendingMethods.gcTrace(gc);
    pendingTypes.gcTrace(gc);
    return false;
}

ExecutionManager* ExecutionManager::fromCore(AvmCore* core) {
    return core->execMgrInterface ? static_cast<ExecutionManager*>(core->execMgrInterface) : nullptr;
}

int32_t ExecutionManager::unboxedSlotSize(Traits* /*type*/) {
    return 8;
}

// ----- notifications

// Gives a new method its first entries. A native gets its thunk and, unless it is
// compiled, its handler as the direct entry. A resolved method starts on the stubs that
// verify it on its first call; an unresolved one has no entries until its signature is
// resolved.
void ExecutionManager::initMethod(MethodInfo* method, const NativeMethodEntry* native) {
    if (native) {
        method->setFlag(MethodInfo::kHasUnboxedNative);
        method->setNativeImpl(native->thunk);
        if (!method->isCompiledAheadOfTime())
            method->setDirectEntry({native->handler, native->receiverAdjustment});
    } else if (core->verifyOnly && method->isNative()) {
        method->clearFlag(MethodInfo::kHasRunnableBody);
    }
    if (!method->isNative()) {
        // No on-stack replacement exists: the threshold is kept and reported only.
        const uint32_t threshold = 0;
        if (core->verboseFlags & kVerboseExecPolicy) {
            core->console.writeCString("execpolicy OSR=").writeUint(threshold).writeCString(" (");
            core->console.writeInt(method->methodId())
                .writeCString(") ")
                .writeMethod(method)
                .writeCString("\n");
        }
        method->setOsrThreshold(threshold);
        if (threshold != 0)
            method->setFlag(MethodInfo::kHasOsrThreshold);
        else
            method->clearFlag(MethodInfo::kHasOsrThreshold);
    }
    method->unboxedEntry = nullptr;
    method->atomEntry = nullptr;
    if (method->isResolved() && !core->verifyAll) {
        // A Number result comes back as a double, so the stub must be the double one.
        const bool number = method->getMethodSignature()->returnsNumber();
        method->unboxedEntry = number ? asUnboxed(&verifyThenCallUnboxedDouble) : &verifyThenCallUnboxed;
        method->atomEntry = &verifyThenCallAtoms;
    }
}

// An environment starts on the stub that binds the method's entry on its first call,
// the double variant when the method returns a Number.
void ExecutionManager::initMethodEnv(MethodEnv* env) {
    MethodSignature* signature = signatureForEntry(env->method(), env->toplevel());
    const bool number = signature && signature->returnsNumber();
    env->entry = number ? asUnboxed(&bindEntryOnFirstCallDouble) : &bindEntryOnFirstCall;
}

void ExecutionManager::onSignatureResolved(MethodInfo* method, MethodSignature* signature) {
    if (core->verifyAll) return;
    method->atomEntry = &verifyThenCallAtoms;
    method->unboxedEntry =
        signature->returnsNumber() ? asUnboxed(&verifyThenCallUnboxedDouble) : &verifyThenCallUnboxed;
}

void ExecutionManager::onVTableResolved(VTable* vtable) {
    fillInterfaceSlots(vtable);
}

// A core that verifies everything verifies each block's scripts, and what they reach,
// as soon as the block is prepared.
void ExecutionManager::onBlockPrepared(Toplevel* toplevel, AbcEnv* abcEnv) {
    if (!core->verifyAll) return;
    PoolObject* pool = abcEnv->pool();
    for (uint32_t i = 0; i < pool->scriptTraits.length(); ++i) enqueueType(pool->scriptTraits.get(i));
    drainVerifyQueues(toplevel, abcEnv);
}

// ----- verification

// Verifies a bytecode method (its instructions checked, the scope types of the classes and
// functions it makes recorded) and installs its real entries: the interpreter entries for
// bytecode, a native method's implementation (through the debugger's wrapper when one is
// attached) and the atom-convention native call.
void ExecutionManager::verifyMethod(MethodInfo* method, Toplevel* toplevel, AbcEnv* abcEnv) {
    method->resolveSignature(toplevel);
    MethodSignature* signature = method->getMethodSignature();
    if (!method->isNative()) {
        CodeWriter plain;
        VerifyAllWriter queueing(&plain, this, method->pool());
        CodeWriter* writer = core->verifyAll ? static_cast<CodeWriter*>(&queueing) : &plain;
        {
            Verifier verifier(method, signature, toplevel, abcEnv);
            try {
                verifier.verify(writer);
            } catch (...) {
                writer->cleanup();
                throw;
            }
        }
        if (core->isVerbose(kVerboseExecPolicy, method))
            core->console.writeCString("execpolicy interp ").writeMethod(method).writeCString("\n");
        setInterpreterEntry(method, signature);
        return;
    }
    if (core->debugger)
        method->unboxedEntry =
            signature->returnsNumber() ? asUnboxed(&debugCallNativeDouble) : &debugCallNative;
    else
        method->unboxedEntry = nativeImplementationOf(method);
    method->atomEntry = &invokeNative;
}

// One of four interpreter entries, by whether the method is an initializer (a
// constructor entry) and whether any parameter is typed (an entry that coerces).
void ExecutionManager::setInterpreterEntry(MethodInfo* method, MethodSignature* signature) {
    static const MethodInfo::AtomEntry kEntries[2][2] = {
        {&interpreterEntry, &interpreterEntryCoerced},
        {&interpreterCtorEntry, &interpreterCtorEntryCoerced},
    };
    bool typedParameter = false;
    for (uint32_t i = 1; i <= signature->paramCount() && !typedParameter; ++i)
        typedParameter = signature->paramTraits(i) != nullptr;
    method->atomEntry = kEntries[method->isInitializerOf() ? 1 : 0][typedParameter ? 1 : 0];
    // Callers that hold the unboxed entry reach the interpreter through the atom entry.
    method->unboxedEntry =
        signature->returnsNumber() ? asUnboxed(&callAtomEntryUnboxedDouble) : &callAtomEntryUnboxed;
    method->setFlag(MethodInfo::kInterpreted);
}

// A core without an execution manager cannot verify, so the method raises Error 1001
// (MethodNotImplemented) as a method without a body does.
void ExecutionManager::verifyOnFirstCall(MethodEnv* env) {
    MethodInfo* method = env->method();
    ExecutionManager* manager = fromCore(env->core());
    Toplevel* toplevel = env->toplevel();
    if (manager)
        manager->verifyMethod(method, toplevel, env->abcEnv());
    else
        throwMethodNotImplemented(env);
    env->entry = method->unboxedEntry;
}

Atom ExecutionManager::verifyThenCallAtoms(MethodEnv* env, int32_t argc, Atom* argv) {
    verifyOnFirstCall(env);
    return env->method()->atomEntry(env, argc, argv);
}

uint64_t ExecutionManager::verifyThenCallUnboxed(MethodEnv* env, int32_t argc, const uint64_t* args) {
    verifyOnFirstCall(env);
    return env->method()->unboxedEntry(env, argc, args);
}

double ExecutionManager::verifyThenCallUnboxedDouble(MethodEnv* env, int32_t argc, const uint64_t* args) {
    verifyOnFirstCall(env);
    return MethodInfo::castEntry<MethodInfo::UnboxedDoubleEntry>(env->method()->unboxedEntry)(env, argc,
                                                                                              args);
}

uint64_t ExecutionManager::bindEntryOnFirstCall(MethodEnv* env, int32_t argc, const uint64_t* args) {
    MethodInfo* method = env->method();
    // A method without entries (made before the manager, or left deferred by bulk
    // verification) cannot run; it is an error of the running code, never a null call.
    if (!method->unboxedEntry) throwMethodNotImplemented(env);
    env->entry = method->unboxedEntry;
    return env->entry(env, argc, args);
}

double ExecutionManager::bindEntryOnFirstCallDouble(MethodEnv* env, int32_t argc, const uint64_t* args) {
    MethodInfo* method = env->method();
    if (!method->unboxedEntry) throwMethodNotImplemented(env);
    env->entry = method->unboxedEntry;
    return MethodInfo::castEntry<MethodInfo::UnboxedDoubleEntry>(env->entry)(env, argc, args);
}

Atom ExecutionManager::returnUndefinedStub(MethodEnv*, int32_t, Atom*) {
    return kUndefinedAtom;
}

// ----- bulk verification

// Interfaces have no code of their own to verify.
void ExecutionManager::enqueueType(Traits* type) {
    if (!type || type->isInterface()) return;
    for (uint32_t i = 0; i < pendingTypes.length(); ++i)
        if (pendingTypes.get(i) == type) return;
    pendingTypes.add(type);
}

void ExecutionManager::enqueueMethod(MethodInfo* method) {
    if (!method || method->flags() & (MethodInfo::kVerified | MethodInfo::kVerifyPending)) return;
    method->setFlag(MethodInfo::kVerifyPending);
    pendingMethods.add(method);
}

// A method can be verified once the scope it runs in is known: an initializer's or a
// function's at once, another method's when its declaring type has its scope.
bool ExecutionManager::canVerifyNow(MethodInfo* method) {
    if (method->isInitializerOf() || method->declaringScope()) return true;
    Traits* declarer = method->declaringTraits();
    return declarer && declarer->declaringScope();
}

// Resolves the queued types, queuing their methods, and verifies every method whose
// scope is known; the others wait for a later round. Rounds repeat while one verifies
// anything, since verifying may make more scopes known.
void ExecutionManager::drainVerifyQueues(Toplevel* toplevel, AbcEnv* abcEnv) {
    for (;;) {
        uint32_t verified = 0;
        while (pendingTypes.length() != 0) {
            Traits* type = pendingTypes.removeAt(0);
            type->resolve(toplevel);
            TraitsBindings* bindings = type->getTraitsBindings();
            enqueueMethod(type->init());
            for (uint32_t i = 0; i < bindings->methodCount(); ++i) enqueueMethod(bindings->method(i));
        }
        Zunder::GCList<MethodInfo> deferred(core->gc, kDeferredCapacity);
        while (pendingMethods.length() != 0) {
            MethodInfo* method = pendingMethods.removeLast();
            if (method->hasFlag(MethodInfo::kVerified)) continue;
            if (!canVerifyNow(method)) {
                deferred.add(method);
                continue;
            }
            ++verified;
            verifyMethod(method, toplevel, abcEnv);
            method->clearFlag(MethodInfo::kVerified | MethodInfo::kVerifyPending);
            method->setFlag(MethodInfo::kVerified);
            if (core->verifyOnly) method->atomEntry = &returnUndefinedStub;
        }
        while (deferred.length() != 0) pendingMethods.add(deferred.removeLast());
        if (verified == 0) return;
    }
}

// ----- generic calls

// Calls in the atom convention with `thisArg` as argv[0]; the arguments are copied
// behind the receiver, in a stack buffer when they fit. A native with an unboxed entry
// takes the receiver and arguments as they are.
Atom ExecutionManager::call(MethodEnv* env, Atom thisArg, int32_t argc, Atom* argv) {
    if (argc == 0) {
        Atom receiver[1] = {thisArg};
        MethodInfo* method = env->method();
        if (!method->atomEntry) throwMethodNotImplemented(env);
        return method->atomEntry(env, 0, receiver);
    }
    if (env->method()->hasFlag(MethodInfo::kHasUnboxedNative))
        return invokeNativeWithReceiver(env, argc, thisArg, argv);
    if (argc < 0) Zunder::GCHeap::signalObjectTooLarge();
    Atom stack[kStackAtoms];
    AtomSpace space(core->gc, uint64_t(argc) + 1, stack);
    Atom* atoms = space.atoms();
    atoms[0] = thisArg;
    std::memcpy(atoms + 1, argv, sizeof(Atom) * size_t(argc));
    MethodInfo* method = env->method();
    if (!method->atomEntry) throwMethodNotImplemented(env);
    return method->atomEntry(env, argc, atoms);
}

// Calls with the Array's elements, read by index, as the arguments.
Atom ExecutionManager::apply(MethodEnv* env, Atom thisArg, ArrayObject* args) {
    const uint32_t length = args ? args->getLengthProperty() : 0;
    if (length > uint32_t(INT32_MAX)) Zunder::GCHeap::signalObjectTooLarge();
    const int32_t argc = int32_t(length);
    Atom stack[kStackAtoms];
    AtomSpace space(core->gc, uint64_t(argc) + 1, stack);
    Atom* atoms = space.atoms();
    atoms[0] = thisArg;
    for (int32_t i = 0; i < argc; ++i) atoms[i + 1] = args->getUintProperty(uint32_t(i));
    return callAtoms(env, argc, atoms);
}

}  // namespace Quenvar

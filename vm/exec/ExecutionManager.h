#pragma once
// How every script method runs, and the entries through which it is called.
//
// A method is native (a builtin native, or a method compiled ahead of time) or bytecode
// (run by the interpreter). Its two entries move through these states, with bulk
// verification off:
//   created             both null, or the lazy-verification stubs when the signature
//                       was resolved already
//   signature resolved  the lazy-verification stubs in both
//   first call          the stub verifies the method and calls on through the new
//                       entries: a bytecode method gets an interpreter entry as its atom
//                       entry and an unboxed entry that boxes its block and calls that
//                       atom entry; a native method gets its implementation (or a
//                       debugger wrapper) and `invokeNative`.
// A method verified successfully never meets a stub again; one whose verification
// throws keeps its stubs and throws again on every call. No state leaves an unboxed
// entry null once the signature is resolved, so a call through it is never a null call.
//
// With bulk verification on, no stub is installed: methods are verified in queues when
// their block is prepared, and a method whose scope never becomes known keeps null
// entries (calling it raises Error 1001 through the generic calls).
//
// A method environment starts with `bindEntryOnFirstCall`, which copies the method's
// unboxed entry into the environment on its first call and calls on. Number results
// travel as doubles, so each unboxed stub has a double twin and the twin is chosen by
// the signature's return type wherever a stub is installed.
//
// Verifying a bytecode method resolves its signature, runs the verifier over its body
// (with bulk verification on, through a writer that queues the types and closures the
// method creates) and installs the interpreter entries, which check and coerce their
// arguments and run the method in the interpreter.

#include <cstdint>

#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"
#include "vm/core/Atom.h"

namespace Quenvar {

class AbcEnv;
class ArrayObject;
class AvmCore;
class MethodEnv;
class MethodInfo;
class MethodSignature;
class Toplevel;
class Traits;
class VTable;
struct NativeMethodEntry;

// What the core and the method records see of the execution manager.
class ExecutionService {
public:
    virtual ~ExecutionService() = default;
    // Called by every method record's constructor; `native` is null for bytecode and
    // compiled methods.
    virtual void initMethod(MethodInfo* method, const NativeMethodEntry* native) = 0;
    // Called by every method environment's constructor.
    virtual void initMethodEnv(MethodEnv* env) = 0;
    virtual void onSignatureResolved(MethodInfo* method, MethodSignature* signature) = 0;
    virtual void onVTableResolved(VTable* vtable) = 0;
    // After a block has been loaded and its scripts prepared.
    virtual void onBlockPrepared(Toplevel* toplevel, AbcEnv* abcEnv) = 0;
    // The generic calls of Function objects: the receiver and the arguments as atoms.
    virtual Atom apply(MethodEnv* env, Atom thisArg, ArrayObject* args) = 0;
    virtual Atom call(MethodEnv* env, Atom thisArg, int32_t argc, Atom* argv) = 0;
};

class ExecutionManager : public Zunder::GCTraceableObject, public ExecutionService {
public:
    explicit ExecutionManager(AvmCore* core);
    ~ExecutionManager() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The manager of `core`, or null when it has none.
    static ExecutionManager* fromCore(AvmCore* core);

    void initMethod(MethodInfo* method, const NativeMethodEntry* native) override;
    void initMethodEnv(MethodEnv* env) override;
    void onSignatureResolved(MethodInfo* method, MethodSignature* signature) override;
    // Gives the interface dispatch slots their shared resolver.
    void onVTableResolved(VTable* vtable) override;
    void onBlockPrepared(Toplevel* toplevel, AbcEnv* abcEnv) override;
    Atom apply(MethodEnv* env, Atom thisArg, ArrayObject* args) override;
    Atom call(MethodEnv* env, Atom thisArg, int32_t argc, Atom* argv) override;

    // Resolves the signature and installs the entries that fit the method's kind.
    virtual void verifyMethod(MethodInfo* method, Toplevel* toplevel, AbcEnv* abcEnv);

    // The size of an unboxed slot of a value of `type`: 8 for every type.
    static int32_t unboxedSlotSize(Traits* type);

    // ----- bulk verification
    // Interfaces and types already queued are ignored.
    void enqueueType(Traits* type);
    // Appends `method` to the method queue unless it is verified or queued already.
    void enqueueMethod(MethodInfo* method);
    // Passes over both queues until a pass verifies nothing.
    void drainVerifyQueues(Toplevel* toplevel, AbcEnv* abcEnv);
    uint32_t pendingMethodCount() const { return pendingMethods.length(); }
    uint32_t pendingTypeCount() const { return pendingTypes.length(); }

    // ----- the entries this manager installs
    static Atom verifyThenCallAtoms(MethodEnv* env, int32_t argc, Atom* argv);
    static uint64_t verifyThenCallUnboxed(MethodEnv* env, int32_t argc, const uint64_t* args);
    static double verifyThenCallUnboxedDouble(MethodEnv* env, int32_t argc, const uint64_t* args);
    static uint64_t bindEntryOnFirstCall(MethodEnv* env, int32_t argc, const uint64_t* args);
    static double bindEntryOnFirstCallDouble(MethodEnv* env, int32_t argc, const uint64_t* args);
    // The atom entry of methods that verify but do not run.
    static Atom returnUndefinedStub(MethodEnv* env, int32_t argc, Atom* argv);

    AvmCore* const core;

private:
    // Verifies the method of `env` as its first call asks, then makes the method's
    // unboxed entry the environment's.
    static void verifyOnFirstCall(MethodEnv* env);
    // Selects one of the four interpreter entries by whether the method initializes its
    // declaring type and whether any declared parameter has a type.
    void setInterpreterEntry(MethodInfo* method, MethodSignature* signature);
    // Whether bulk verification may take `method` now: its declaring scope is known.
    static bool canVerifyNow(MethodInfo* method);

    // In unions so that a sweep that finalizes their blocks first leaves them alone.
    union {
        Zunder::GCList<MethodInfo> pendingMethods;
    };
    union {
        Zunder::GCList<Traits> pendingTypes;
    };
    // gcTrace names both queues.
};

}  // namespace Quenvar

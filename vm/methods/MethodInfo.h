#pragma once
// The description of one method of a loaded block, of a class or instance initializer
// that has no bytecode, or of a native method: where its description and body lie in
// the block, which type declares it, how it is entered, its flags and, resolved
// lazily, its signature.
//
// A method is bound to its type (makeMethodOf) or made a prototype function, at most
// one of the two and in this order, then resolved once. Its signature is held weakly:
// the core's signature cache keeps recent ones alive, and one that was collected is
// rebuilt from the block without a toplevel, which reaches only types that resolved
// before.
//
// The declarer and the activation type are tagged words: a type with bit 0 clear, or a
// scope type chain with bit 0 set whose type is meant. Both are stored through the
// barrier untagged and tagged afterwards.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCWeakRef.h"
#include "vm/core/Atom.h"
#include "vm/core/String.h"

namespace Quenvar {

class AvmCore;
class ExceptionHandlerTable;
class InstructionCache;
class MethodDebugInfo;
class MethodEnv;
class MethodSignature;
class PoolObject;
class ScopeTypeChain;
class AbcDebugInfo;
class StringBuffer;
class Toplevel;
class Traits;
struct NativeMethodEntry;

class MethodInfo : public Zunder::GCTraceableObject {
public:
    // Entry with the atom calling convention: argv[0] is the receiver.
    using AtomEntry = Atom (*)(MethodEnv* env, int32_t argc, Atom* argv);
    // Entry with the native calling convention over a block of unboxed arguments: one
    // 8-byte slot for the receiver, one per declared parameter in its native form, then
    // the extra arguments as atoms. A method whose result is a Number holds an
    // `UnboxedDoubleEntry` here, and every caller casts by the signature's return type.
    using UnboxedEntry = uint64_t (*)(MethodEnv* env, int32_t argc, const uint64_t* arguments);
    using UnboxedDoubleEntry = double (*)(MethodEnv* env, int32_t argc, const uint64_t* arguments);
    // Between the two unboxed entry forms (and untyped thunk pointers); the function is
    // always called through the form it was defined with.
    template <class To, class From>
    static To castEntry(From entry) {
        return reinterpret_cast<To>(reinterpret_cast<void (*)()>(entry));
    }
    // A function address and a receiver-adjustment word.
    struct DirectEntry {
        void* function = nullptr;
        intptr_t receiverAdjustment = 0;
    };

    // The low byte is the method flag byte of the bytecode format.
    enum Flag : uint64_t {
        kNeedArguments = 0x01,
        kNeedActivation = 0x02,
        kNeedRest = 0x04,
        kHasOptional = 0x08,
        kIgnoreRest = 0x10,
        kNative = 0x20,
        kSetDxns = 0x40,
        kHasParamNames = 0x80,
        kIsGetter = 0x100,
        kIsSetter = 0x200,
        kOverride = 0x400,
        kBuiltin = 0x800,
        kBindingFlag = 0x1000,
        kNativeBinding = 0x2000,
        // Also set on traits that carry "NeedsDxns" metadata.
        kNeedsDxns = 0x4000,
        kBodyMarked = 0x8000,
        kVerified = 0x10000,
        kVerifyPending = 0x20000,
        kFinal = 0x40000,
        kBoundToTraits = 0x80000,
        kHasRunnableBody = 0x100000,
        kResolved = 0x200000,
        kClassOrScriptInitializer = 0x400000,
        kUnboxedFrame = 0x800000,
        kInterpreted = 0x2000000,
        kAllParamsUntyped = uint64_t(1) << 29,
        kPrototypeFunction = uint64_t(1) << 30,
        kUndefinedDefaults = uint64_t(1) << 31,
        kBoundAsMethod = uint64_t(1) << 32,
        kCompiledAheadOfTime = uint64_t(1) << 33,
        kHasUnboxedNative = uint64_t(1) << 34,
        kHasOsrThreshold = uint64_t(1) << 35,
    };

    // A method of a block: `infoPos` is its method_info entry; with a native-method row
    // the body is native code.
    MethodInfo(int32_t methodId, PoolObject* pool, const uint8_t* infoPos, uint8_t flagByte,
               const NativeMethodEntry* native);
    // The initializer of a type whose initializer has no bytecode.
    explicit MethodInfo(Traits* type);
    // A native class initializer or a compiled closure.
    MethodInfo(Traits* type, const NativeMethodEntry* native, DirectEntry handler, int32_t methodId);
    ~MethodInfo() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- fields
    PoolObject* pool() const { return m_pool; }
    int32_t methodId() const { return method_id; }
    const uint8_t* infoPos() const { return m_infoPos; }
    const uint8_t* bodyPos() const {
        return isNative() ? nullptr : static_cast<const uint8_t*>(m_bodyOrNative);
    }
    void setBodyPos(const uint8_t* position) { m_bodyOrNative = position; }
    void* nativeImpl() const { return isNative() ? const_cast<void*>(m_bodyOrNative) : nullptr; }
    void setNativeImpl(const void* thunk) { m_bodyOrNative = thunk; }
    const DirectEntry& directEntry() const { return m_directEntry; }
    // A compiled method's invoker from its block's record, kept after the first call.
    const void* compiledInvoker() const { return m_compiledInvoker; }
    void setCompiledInvoker(const void* invoker) { m_compiledInvoker = invoker; }
    // The argument count with which a call of a compiled method may hand the caller's
    // block to its invoker as it stands: kPassThroughNotLearned until a first complete
    // call has judged the method, kNeverPassThrough once it found every call needs the
    // complete call. Neither is a count a call can pass.
    static constexpr uint32_t kPassThroughNotLearned = 0xFFFFFFFFu;
    static constexpr uint32_t kNeverPassThrough = 0xFFFFFFFEu;
    uint32_t passThroughArgCount() const { return m_passThroughArgCount; }
    void setPassThroughArgCount(uint32_t argc) { m_passThroughArgCount = argc; }
    void setDirectEntry(DirectEntry entry) { m_directEntry = entry; }
    uint32_t osrThreshold() const { return m_osrThreshold; }
    void setOsrThreshold(uint32_t threshold) { m_osrThreshold = threshold; }

    uint64_t flags() const { return m_flags; }
    bool hasFlag(uint64_t flag) const { return (m_flags & flag) == flag; }
    void setFlag(uint64_t flag) { m_flags |= flag; }
    void clearFlag(uint64_t flag) { m_flags &= ~flag; }
    bool isNative() const { return m_flags & kNative; }
    bool isBuiltin() const { return m_flags & kBuiltin; }
    bool isCompiledAheadOfTime() const { return m_flags & kCompiledAheadOfTime; }
    bool isGetter() const { return m_flags & kIsGetter; }
    bool isSetter() const { return m_flags & kIsSetter; }
    bool isResolved() const { return m_flags & kResolved; }
    bool isPrototypeFunction() const { return m_flags & kPrototypeFunction; }

    // Written by the execution manager; null until it installs them.
    AtomEntry atomEntry = nullptr;
    UnboxedEntry unboxedEntry = nullptr;

    // The handler table of a bytecode method, built by the verifier; null before.
    ExceptionHandlerTable* exceptions() const { return m_exceptions; }
    void setExceptions(ExceptionHandlerTable* table) { m_exceptions = table; }
    // What the interpreter's property instructions of this method found, made by the
    // interpreter at the first lookup it keeps.
    InstructionCache* interpreterCache() const { return m_interpreterCache; }
    void setInterpreterCache(InstructionCache* cache);

    // ----- declarer and activation
    // The declaring type, or null while the method is not bound.
    Traits* declaringTraits() const;
    ScopeTypeChain* declaringScope() const;
    // The scope types the method's environments capture: a function's own chain, else
    // its declaring type's; null while neither is known.
    ScopeTypeChain* capturedScope() const;
    // The declaring type's initializer is this method.
    bool isInitializerOf() const;
    // True when bound; false (with a warning under the "parse" verbose option) when
    // the method already had a declarer.
    bool makeMethodOf(Traits* type);
    // VerifyError 1107 for a method already bound as a method.
    void makeIntoPrototypeFunction(Toplevel* toplevel, ScopeTypeChain* scope);
    Traits* activationTraits() const;
    // The activation's scope type chain: the tagged chain, else the declaring scope of
    // the activation type; null when neither is set.
    ScopeTypeChain* activationScope() const;
    void setActivationTraits(Traits* type);
    void setActivationScope(ScopeTypeChain* scope);

    // ----- signature
    // The current signature, rebuilt without a toplevel when it was collected.
    MethodSignature* getMethodSignature() {
        if (void* current = m_signatureRef->get()) return static_cast<MethodSignature*>(current);
        return rebuildMethodSignature();
    }
    // Resolves once, raising load errors through the toplevel.
    void resolveSignature(Toplevel* toplevel);
    // A new signature from the block; without a toplevel a fault stops the process.
    MethodSignature* buildMethodSignature(Toplevel* toplevel);

    // ----- names
    String* getMethodName(bool includeAllNamespaces = false);
    String* getMethodNameWithTraits(Traits* type, bool includeAllNamespaces = false);
    // Seeds the cached printable name.
    void setMethodName(String* name) { m_methodName = name; }
    // 16 per parameter, 112, and the debugger record's code size.
    uint32_t bytesUsed();

    // ----- debugger
    // Null when the pool keeps no record for this method.
    MethodDebugInfo* getMethodDebugInfo() const;
    AbcDebugInfo* debugBlock() const;
    void setDebugBlock(AbcDebugInfo* block);
    int32_t firstSourceLine() const;
    int32_t lastSourceLine() const;
    int32_t offsetOfFirstLine() const;
    int32_t localCount() const;
    int32_t scopeCount() const;
    void updateSourceLines(int32_t line, int32_t offset);
    void setRegName(int32_t index, String* name);
    // Register `index`.
    String* getArgName(int32_t index);
    // Register param_count + `index`.
    String* getLocalName(int32_t index);

    // Frame values to atoms and back for the debugger. Without kUnboxedFrame the frame
    // holds atoms and values are copied; otherwise each 8-byte slot holds a value of its
    // storage kind (`storageKinds`, indexed like the frame): 0 atom, 1 string, 2
    // namespace, 3 object pointer, 4 int32, 5 uint32, 6 32-bit boolean, 7 double.
    void boxLocals(const uint64_t* frame, int32_t framePosition, const uint8_t* storageKinds, Atom* atoms,
                   int32_t atomPosition, int32_t count);
    void unboxLocals(const Atom* atoms, int32_t atomPosition, const uint8_t* storageKinds, uint64_t* frame,
                     int32_t framePosition, int32_t count);

private:
    // The signature built anew without a toplevel, after the last one was collected.
    MethodSignature* rebuildMethodSignature();
    static constexpr uintptr_t kScopeTag = 1;

    AvmCore* core() const;
    // The execution manager's method initialisation: it installs atomEntry and
    // unboxedEntry. A core without a manager leaves them null.
    void initMethodWithExecutionManager(const NativeMethodEntry* native);
    // Tells the execution manager that the signature is resolved, so it may choose
    // entry points from the types.
    void notifySignatureResolved(MethodSignature* signature);
    void storeTagged(uintptr_t& field, const void* pointer, bool isScope);
    static Traits* traitsOfTagged(uintptr_t word);
    void cacheSignature(MethodSignature* signature);
    // "MethodInfo-" and the method id as an unsigned decimal.
    String* numberedName();
    // The pool's name for this method; the empty name becomes "<anonymous>".
    String* poolName();
    // Appends to the type's printed name what the method is of it.
    String* finishNameWithTraits(AvmCore* core, StringBuffer& text, Traits* type, String* name);

    Zunder::GCMember<Zunder::GCWeakRef> m_signatureRef;
    uintptr_t m_declarer = 0;
    uintptr_t m_activation = 0;
    Zunder::GCMember<PoolObject> m_pool;
    const uint8_t* m_infoPos = nullptr;
    int32_t method_id;
    // The body position of a bytecode method, the thunk of a native one.
    const void* m_bodyOrNative = nullptr;
    Zunder::GCMember<ExceptionHandlerTable> m_exceptions;
    uint32_t m_osrThreshold = 0;
    uint32_t m_passThroughArgCount = kPassThroughNotLearned;
    DirectEntry m_directEntry;
    const void* m_compiledInvoker = nullptr;
    Zunder::RCMember<String> m_methodName;
    Zunder::GCMember<InstructionCache> m_interpreterCache;
    uint64_t m_flags;
    // gcTrace names m_signatureRef, the declarer and activation (untagged), m_pool,
    // m_exceptions, m_methodName and m_interpreterCache.
};

}  // namespace Quenvar

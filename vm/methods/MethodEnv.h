#pragma once
// A method bound to the scope chain it runs under: every method slot of a VTable, every
// function closure and every script initializer has one. The chain's VTable gives the
// toplevel, its block environment the domain.
//
// `entry` is the unboxed entry callers use; it starts as the execution manager's
// first-call stub and becomes the method's own entry on the first call.
//
// `activationOrClosures` is a tagged word holding what the environment made on demand:
//   0                 nothing yet
//   low bits 0        the activation type's VTable
//   low bits 1        the method-closure table
//   low bits 2        an `ActivationAndClosures` pair holding both
// It is stored through the barrier untagged and tagged afterwards, and traced with the
// tag stripped.
//
// The environment also carries the runtime operations that bytecode instructions need
// beyond an inline sequence: scope lookup, object creation, enumeration, indexed
// access, deletion, filters and descendants. Their errors go through the toplevel.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/abc/Binding.h"
#include "vm/abc/PoolObject.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class ArrayObject;
class CallStackNode;
class ClassClosure;
class FunctionObject;
class HeapAtomHashtable;
class Multiname;
class Toplevel;
class Traits;
class VTable;

class MethodEnv : public Zunder::GCTraceableObject {
public:
    using Entry = MethodInfo::UnboxedEntry;

    // Stores both, lets the execution manager install the entry, then checks that the
    // method's declaring type is the scope's type (VerifyError 1107 otherwise).
    MethodEnv(MethodInfo* method, ScopeChain* scope);
    ~MethodEnv() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // For a method whose result is a Number this holds a `MethodInfo::UnboxedDoubleEntry`.
    Entry entry = nullptr;

    MethodInfo* method() const { return m_method; }
    ScopeChain* scope() const { return m_scope; }
    AbcEnv* abcEnv() const { return m_scope ? m_scope->abcEnv() : nullptr; }
    // Inline: compiled code asks on every call.
    AvmCore* core() const {
        PoolObject* pool = m_method->pool();
        return pool ? pool->core : coreOfHeap();
    }
    VTable* vtable() const { return m_scope ? m_scope->vtable() : nullptr; }
    // Null for an environment whose scope has no VTable.
    Toplevel* toplevel() const {
        VTable* table = vtable();
        return table ? table->toplevel() : nullptr;
    }

    // Raises error `errorId` as an instance of builtin class `classId` of the toplevel.
    // Without a toplevel or before that class exists the formatted message alone is
    // thrown, so raising never stops the process.
    [[noreturn]] void raise(int classId, int errorId, String* a1 = nullptr, String* a2 = nullptr,
                            String* a3 = nullptr) const;

    // ----- calls
    // ArgumentError 1063 with the method, the required count and `argc`.
    [[noreturn]] void argcError(int32_t argc);
    // An Array of the arguments past the declared parameters (argv[param_count + 1 ..]).
    ArrayObject* createRest(Atom* argv, int32_t argc);
    // An Array of argv[1 .. argc] whose non-enumerable "callee" is this environment's
    // function closure.
    ArrayObject* createArguments(Atom* argv, int32_t argc);
    // `node` is the method's call-stack entry, already linked.
    void debugEnter(Atom* args, CallStackNode* node, void* frame);
    void debugEnterInner();
    void debugExit(CallStackNode* node);
    uint64_t invocationCount() const;

    // ----- activation and scopes
    // Null when the method needs no activation.
    VTable* getActivationVTable();
    ScriptObject* newActivation();
    // newActivation, then the activation type's initializer with it as receiver.
    ScriptObject* createActivation();
    HeapAtomHashtable* getMethodClosureTable();
    // The captured scope values, innermost first; null for an empty chain.
    ArrayObject* getLexicalScopes();

    // ----- object creation
    // A function closure of `method` (a prototype function) over this environment's
    // scope chain extended by the caller's scope values.
    FunctionObject* newfunction(MethodInfo* method, Atom* scopeValues);
    ScriptObject* newcatch(Traits* type);
    // The class object of `classType` over `base` (null for none): its instance and
    // class VTables linked over scope chains that extend `outer` by `scopeValues`, its
    // prototype delegating to the base's, and its class initializer run. The Object and
    // Class types give the toplevel's existing class objects. VerifyError 1108 when the
    // base is not the class's declared base (TypeError 1009 for a missing one).
    ClassClosure* newclass(Traits* classType, ClassClosure* base, ScopeChain* outer, Atom* scopeValues);
    // `top` points at the topmost of `pairCount` (name, value) pairs on the stack, the
    // value above its name.
    ScriptObject* newobject(Atom* top, int32_t pairCount);

    // ----- lookup
    // The global object of the script that defines `name`, initializing the script first
    // when it has not run.
    ScriptObject* finddef(const Multiname* name);
    Namespace* internRtns(Atom value);
    // The innermost scope object that has `name`: the with-scopes from the top down to
    // `withBase`, the other local scopes, the captured ones, then the global object
    // through the domain. Strict lookups that find nothing raise ReferenceError 1065;
    // others answer the global object (undefined for attribute names).
    Atom findproperty(ScopeChain* outer, Atom* scopes, int32_t depth, const Multiname* name, bool strict,
                      Atom* withBase);
    // `object` when it or an object of its prototype chain has the name, else null.
    Atom findWithProperty(Atom object, const Multiname* name);
    // The global object that defines the name, initializing its script first; null when
    // no script defines it and the global object has no such dynamic property.
    Atom findglobalproperty(Atom global, const Multiname* name);
    // findproperty of the multiname with index `nameIndex` in this environment's block,
    // a name without runtime parts; the defining script found for it is remembered in
    // the block's definition cache.
    Atom findpropertyOfBlockName(ScopeChain* outer, Atom* scopes, int32_t depth, uint32_t nameIndex,
                                 bool strict, Atom* withBase);

    // ----- properties and enumeration
    Atom getpropertyInt(Atom object, int32_t index);
    void setpropertyInt(Atom object, int32_t index, Atom value);
    Atom getpropertyUint(Atom object, uint32_t index);
    void setpropertyUint(Atom object, uint32_t index, Atom value);
    // A constant slot may be written only by the initializer of the type declaring it.
    void initproperty(Atom object, const Multiname* name, Atom value, VTable* vtable);
    Atom delproperty(Atom object, const Multiname* name);
    // Through the binding of the name in the base type of this environment's VTable.
    Atom getsuper(Atom object, const Multiname* name);
    void setsuper(Atom object, const Multiname* name, Atom value);
    // argv[0] is the receiver.
    Atom callsuper(const Multiname* name, int32_t argc, Atom* argv);
    Atom getdescendants(Atom object, const Multiname* name);
    void checkfilter(Atom object);
    bool hasnext2(Atom& objectSlot, int32_t& indexSlot);
    Atom nextname(Atom object, int32_t index);
    Atom nextvalue(Atom object, int32_t index);
    int32_t nextnameindex(Atom object, int32_t index);
    [[noreturn]] void throwNullOrUndefinedError(Atom value);

protected:
    // Set by FunctionEnv, whose closure is an arguments object's callee.
    bool m_isFunctionEnv = false;

private:
    // The core of an environment whose method belongs to no pool.
    AvmCore* coreOfHeap() const;
    static constexpr uintptr_t kTagMask = 3;
    static constexpr uintptr_t kClosureTableTag = 1;
    static constexpr uintptr_t kPairTag = 2;

    void checkDeclaringType();
    // The binding of `name` in `type`'s bindings; kNoBinding for no type.
    static Binding bindingIn(Traits* type, const Multiname* name);
    // The steps of findproperty: the local and captured scopes, the global value, the
    // defining script, the global object's own properties, and the answers for a name
    // nothing has.
    Atom findInScopes(ScopeChain* outer, Atom* scopes, int32_t depth, const Multiname* name, Atom* withBase);
    static Atom globalOf(ScopeChain* outer, Atom* scopes, int32_t depth);
    ScriptObject* definingGlobal(const Multiname* name);
    static Atom findOnGlobalObject(Atom global, const Multiname* name);
    Atom notFoundBeforeGlobal(const Multiname* name, bool strict);
    Atom notFoundOnGlobal(Atom global, const Multiname* name, bool strict);
    // The base VTable the super operations bind in, and the binding of `name` there.
    VTable* superVTable(Binding& binding, const Multiname* name);
    Atom callEnv(MethodEnv* env, int32_t argc, Atom* argv);
    VTable* buildActivationVTable();
    void storeActivationOrClosures(const void* object, uintptr_t tag);
    ScriptObject* prototypeOfValue(Atom value);
    ArrayObject* newArrayOf(const Atom* values, uint32_t count);
    String* indexName(int32_t index);

    Zunder::GCMember<MethodInfo> m_method;
    Zunder::GCMember<ScopeChain> m_scope;
    uintptr_t m_activationOrClosures = 0;
    // gcTrace names m_method, m_scope and the activation-or-closures word untagged.
};

// The environment of a function closure made by newfunction.
class FunctionEnv : public MethodEnv {
public:
    FunctionEnv(MethodInfo* method, ScopeChain* scope);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The function object; null until newfunction stores it.
    Zunder::RCMember<ScriptObject> closure;
    // gcTrace names closure after the method environment's fields.
};

// The environment of a script's initializer: `global` is the script's global object
// once the script has been initialized, null before and after a failed initializer.
class ScriptEnv : public MethodEnv {
public:
    using MethodEnv::MethodEnv;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Resolves the script VTable's signatures and stores a new global object of it,
    // delegating to Object.prototype (to nothing before the Object class exists).
    ScriptObject* initGlobal();
    // The global object. A script that has not run is run first: initGlobal, then its
    // initializer with the global as receiver; when that throws, `global` is cleared
    // again so the next lookup runs it anew.
    ScriptObject* initializedGlobal();

    Zunder::RCMember<ScriptObject> global;
    // gcTrace names global after the method environment's fields.
};

}  // namespace Quenvar

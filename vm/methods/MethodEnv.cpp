#include "vm/methods/MethodEnv.h"

#include <optional>

#include "vm/abc/AbcEnv.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/ResolvedNameTable.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/Sampler.h"
#include "vm/core/WeakKeyAtomHashtable.h"
#include "vm/debugger/VMDebugger.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/CallStackNode.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodClosure.h"
#include "vm/runtime/ScopeTypeChain.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr int kMethodClosureTableCapacity = 2;

// The activation type's table and the method-closure table, when an environment has
// made both.
class ActivationAndClosures final : public Zunder::GCTraceableObject {
public:
    ActivationAndClosures(VTable* activation, HeapAtomHashtable* closures)
        : activation(activation), closures(closures) {}
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(activation);
        gc->traceObjectPointer(closures);
        return false;
    }

    Zunder::GCMember<VTable> activation;
    Zunder::GCMember<HeapAtomHashtable> closures;
};

ScriptObject* newPlainObject(Zunder::GC* gc, VTable* vtable, ScriptObject* delegate, uint32_t capacity = 0) {
    const size_t extra = vtable->traits()->totalSize() - sizeof(ScriptObject);
    return capacity ? new (gc, extra) ScriptObject(vtable, delegate, capacity)
                    : new (gc, extra) ScriptObject(vtable, delegate);
}

ClassClosure* builtinClassOf(Toplevel* toplevel, int classId) {
    ScriptObject* classObject = toplevel ? toplevel->builtinClass(classId) : nullptr;
    return classObject ? classObject->asClassClosure() : nullptr;
}

}  // namespace

MethodEnv::MethodEnv(MethodInfo* method, ScopeChain* scope) : m_method(method), m_scope(scope) {
    entry = &ExecutionManager::bindEntryOnFirstCall;
    if (ExecutionService* manager = core()->execMgrInterface) manager->initMethodEnv(this);
    checkDeclaringType();
}

MethodEnv::~MethodEnv() = default;

bool MethodEnv::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_method);
    gc->traceObjectPointer(m_scope);
    gc->traceObjectPointer(reinterpret_cast<const void*>(m_activationOrClosures & ~kTagMask));
    return false;
}

AvmCore* MethodEnv::coreOfHeap() const {
    return AvmCore::coreOf(Zunder::GC::gcOf(this));
}

// Raises through the toplevel's error class; while start-up has not made it, the
// formatted message itself is thrown.
void MethodEnv::raise(int classId, int errorId, String* a1, String* a2, String* a3) const {
    AvmCore* core = this->core();
    Toplevel* top = toplevel();
    ScriptObject* errorClass = top ? top->builtinClass(classId) : nullptr;
    if (errorClass) {
        if (classId == Toplevel::kVerifyErrorClass) top->throwVerifyError(errorId, a1, a2, a3);
        core->throwErrorV(errorClass, errorId, a1, a2, a3);
    }
    core->throwAtom(stringToAtom(core->formatErrorMessageV(errorId, a1, a2, a3)));
}

// An environment whose scope has no VTable belongs to no type and has nothing to compare.
void MethodEnv::checkDeclaringType() {
    VTable* table = vtable();
    if (!table) return;
    Traits* declarer = m_method->declaringTraits();
    Traits* scopeType = table->traits();
    if (declarer == scopeType) return;
    AvmCore* core = this->core();
    PrintWriter& console = core->console;
    console.writeCString("ERROR ").writeMethod(m_method).writeCString(" ");
    if (declarer)
        declarer->print(console);
    else
        console.writeCString("null");
    console.writeCString(" ");
    scopeType->print(console);
    console.writeCString("\n");
    raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);
}

// ----- calls

void MethodEnv::argcError(int32_t argc) {
    if (!m_method->isResolved()) m_method->resolveSignature(toplevel());
    MethodSignature* signature = m_method->getMethodSignature();
    AvmCore* core = this->core();
    raise(Toplevel::kArgumentErrorClass, ErrorId::ArgumentCountMismatch, core->methodToErrorString(m_method),
          core->uintToString(signature->requiredParamCount()), core->intToString(argc));
}

ArrayObject* MethodEnv::newArrayOf(const Atom* values, uint32_t count) {
    ClassClosure* arrayClass = builtinClassOf(toplevel(), Toplevel::kArrayClass);
    if (!arrayClass || !arrayClass->ivtable()) raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);
    return ArrayClass::newArrayFromValues(arrayClass->ivtable(), arrayClass->prototypePtr(), values, count);
}

// The arguments past the declared parameters; argv[0] is the receiver.
ArrayObject* MethodEnv::createRest(Atom* argv, int32_t argc) {
    const uint32_t paramCount = m_method->getMethodSignature()->paramCount();
    if (argc <= int32_t(paramCount)) return newArrayOf(nullptr, 0);
    return newArrayOf(argv + paramCount + 1, uint32_t(argc) - paramCount);
}

ArrayObject* MethodEnv::createArguments(Atom* argv, int32_t argc) {
    ArrayObject* arguments = newArrayOf(argv + 1, argc > 0 ? uint32_t(argc) : 0);
    // A function has its function object as callee; a method bound to a type the method
    // closure over its receiver (none before the closure class exists).
    const Atom callee = stringToAtom(core()->calleeString);
    if (m_isFunctionEnv) {
        ScriptObject* closure = static_cast<FunctionEnv*>(this)->closure;
        arguments->setAtomProperty(callee, closure ? closure->toAtom() : kNullObjectAtom);
        arguments->setAtomPropertyIsEnumerable(callee, false);
    } else if (m_method->hasFlag(MethodInfo::kBoundToTraits)) {
        if (MethodClosureClass* closures = toplevel() ? MethodClosureClass::of(toplevel()) : nullptr) {
            arguments->setAtomProperty(callee, closures->create(this, argv[0])->toAtom());
            arguments->setAtomPropertyIsEnumerable(callee, false);
        }
    }
    return arguments;
}

void MethodEnv::debugEnter(Atom* /*args*/, CallStackNode* /*node*/, void* /*frame*/) {
    if (VMDebugger* debugger = core()->debugger) debugger->onMethodEntry(this);
    debugEnterInner();
}

// Takes the sampler's due samples and counts the call for the block's invocation
// counts.
void MethodEnv::debugEnterInner() {
    AvmCore* core = this->core();
    core->sampleCheck();
    AbcEnv* blockEnv = abcEnv();
    const int32_t id = m_method->methodId();
    uint64_t* counts = blockEnv ? blockEnv->invocationCounts() : nullptr;
    if (counts && id >= 0 && uint32_t(id) < blockEnv->methodCount()) ++counts[id];
}

void MethodEnv::debugExit(CallStackNode* node) {
    AvmCore* core = this->core();
    core->sampleCheck();
    node->exit();
    // A caller with a known line reports it again (without a trace), so stepping stops
    // there.
    if (CallStackNode* outer = core->callStack; outer && outer->lineNumber() > 0) {
        const int32_t line = outer->lineNumber();
        outer->setLineNumber(-1);
        if (VMDebugger* debugger = core->debugger) debugger->onLine(line);
    }
}

uint64_t MethodEnv::invocationCount() const {
    AbcEnv* blockEnv = abcEnv();
    const int32_t id = m_method->methodId();
    const uint64_t* counts = blockEnv ? blockEnv->invocationCounts() : nullptr;
    if (!counts || id < 0 || uint32_t(id) >= blockEnv->methodCount()) return 0;
    return counts[id];
}

// ----- activation and scopes

void MethodEnv::storeActivationOrClosures(const void* object, uintptr_t tag) {
    Zunder::GC::writeBarrier(Zunder::GC::gcOf(this), this, &m_activationOrClosures, object);
    m_activationOrClosures |= tag;
}

// The activation's table, made on first use. The environment keeps one tagged word for
// the activation table and the method-closure table: either alone, or a pair object
// once both exist.
VTable* MethodEnv::getActivationVTable() {
    if (!m_method->hasFlag(MethodInfo::kNeedActivation)) return nullptr;
    const uintptr_t word = m_activationOrClosures;
    const uintptr_t tag = word & kTagMask;
    if (word && tag == 0) return reinterpret_cast<VTable*>(word);
    if (tag == kPairTag) {
        auto* pair = reinterpret_cast<ActivationAndClosures*>(word & ~kTagMask);
        if (pair->activation) return pair->activation;
    }
    VTable* activation = buildActivationVTable();
    Zunder::GC* gc = core()->gc;
    if (!word) {
        storeActivationOrClosures(activation, 0);
    } else if (tag == kClosureTableTag) {
        auto* closures = reinterpret_cast<HeapAtomHashtable*>(word & ~kTagMask);
        storeActivationOrClosures(new (gc) ActivationAndClosures(activation, closures), kPairTag);
    } else {
        reinterpret_cast<ActivationAndClosures*>(word & ~kTagMask)->activation = activation;
    }
    return activation;
}

// The activation answers no methods of its own; the Object methods it should answer
// need a table sized beyond its type's bindings, which the VTable does not offer yet.
VTable* MethodEnv::buildActivationVTable() {
    Traits* type = m_method->activationTraits();
    ScopeTypeChain* scopeTypes = m_method->activationScope();
    // Code compiled ahead of time was checked when it was built: its activation sees
    // the scope of the method that declares it.
    if (type && !scopeTypes && m_method->isCompiledAheadOfTime()) {
        if (ScopeTypeChain* declaring = m_method->capturedScope()) {
            scopeTypes = ScopeTypeChain::cloneWithNewTraits(declaring, core()->gc, type);
            type->setDeclaringScope(scopeTypes);
            m_method->setActivationScope(scopeTypes);
        }
    }
    if (!type || !scopeTypes) raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);
    Toplevel* top = toplevel();
    if (!type->isResolved()) type->resolve(top);
    if (type->getTraitsBindings()->methodCount() != 0)
        raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);
    AvmCore* core = this->core();
    VTable* activation = VTable::create(type, nullptr, top);
    ScopeChain* chain = ScopeChain::cloneWithNewVTable(m_scope, core->gc, activation, abcEnv(), scopeTypes);
    activation->resolve(chain);
    return activation;
}

ScriptObject* MethodEnv::newActivation() {
    VTable* activation = getActivationVTable();
    if (!activation) raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);
    AvmCore* core = this->core();
    // The named entry lets the sampler attribute the allocation; only it and the
    // debugger look at the call stack.
    std::optional<CallStackNode> node;
    if (core->sampler || core->debugger)
        node.emplace(core, core->internConstantStringLatin1("[activation-object]"));
    return newPlainObject(core->gc, activation, nullptr);
}

// A new activation, with its initializer run when its type has one.
ScriptObject* MethodEnv::createActivation() {
    ScriptObject* activation = newActivation();
    if (MethodEnv* init = activation->vtable()->init()) {
        Atom argv[1] = {activation->toAtom()};
        invokeMethodEnv(toplevel(), init, 0, argv);
    }
    return activation;
}

// The table of method closures this environment made, by receiver; its keys are weak,
// so a closure does not keep its receiver alive. Made on first use and kept in the
// same word as the activation table.
HeapAtomHashtable* MethodEnv::getMethodClosureTable() {
    const uintptr_t word = m_activationOrClosures;
    const uintptr_t tag = word & kTagMask;
    if (tag == kClosureTableTag) return reinterpret_cast<HeapAtomHashtable*>(word & ~kTagMask);
    if (tag == kPairTag) return reinterpret_cast<ActivationAndClosures*>(word & ~kTagMask)->closures;
    Zunder::GC* gc = core()->gc;
    auto* closures = new (gc) WeakKeyAtomHashtable(gc, kMethodClosureTableCapacity);
    if (!word)
        storeActivationOrClosures(closures, kClosureTableTag);
    else
        storeActivationOrClosures(new (gc) ActivationAndClosures(reinterpret_cast<VTable*>(word), closures),
                                  kPairTag);
    return closures;
}

// The scope chain's values as an Array, innermost first; null for an empty chain.
ArrayObject* MethodEnv::getLexicalScopes() {
    const uint32_t size = m_scope ? m_scope->getSize() : 0;
    if (size == 0) return nullptr;
    ArrayObject* scopes = newArrayOf(nullptr, 0);
    for (uint32_t i = 0; i < size; ++i) scopes->setUintProperty(i, m_scope->getScope(size - 1 - i));
    return scopes;
}

// ----- object creation

// A function closure: a chain over this environment's scope with the captured values
// on top, the method's environment over it, and the function object with a fresh
// prototype whose constructor (not enumerable) is the function.
FunctionObject* MethodEnv::newfunction(MethodInfo* method, Atom* scopeValues) {
    AvmCore* core = this->core();
    Zunder::GC* gc = core->gc;
    Toplevel* top = toplevel();
    ClassClosure* functionClass = builtinClassOf(top, Toplevel::kFunctionClass);
    ClassClosure* objectClass = builtinClassOf(top, Toplevel::kObjectClass);
    ScopeTypeChain* scopeTypes = method->declaringScope();
    if (!functionClass || !functionClass->ivtable() || !objectClass || !objectClass->ivtable() || !scopeTypes)
        raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);
    // A function called with new makes plain objects.
    VTable* functionInstances = functionClass->ivtable();
    functionInstances->setIvtable(objectClass->ivtable());

    Namespace* dxns = core->dxns();
    ScopeChain* outer = m_scope;
    // The chain belongs to the function objects, whose type declares the method.
    ScopeChain* chain = ScopeChain::create(gc, functionInstances, outer->abcEnv(), scopeTypes, outer,
                                           dxns ? dxns : core->publicNamespace);
    for (uint32_t i = outer->getSize(); i < chain->getSize(); ++i)
        chain->setScope(gc, i, scopeValues[i - outer->getSize()]);

    auto* env = new (gc) FunctionEnv(method, chain);
    AbcEnv* blockEnv = chain->abcEnv();
    const int32_t id = method->methodId();
    if (blockEnv && id >= 0 && uint32_t(id) < blockEnv->methodCount() && !blockEnv->methodEnv(uint32_t(id)))
        blockEnv->setMethodEnv(uint32_t(id), env);

    const size_t total = functionInstances->traits()->totalSize();
    const size_t extra = total > sizeof(FunctionObject) ? total - sizeof(FunctionObject) : 0;
    auto* function = new (gc, extra) FunctionObject(functionInstances, functionClass->prototypePtr(), env);
    ScriptObject* prototype = newPlainObject(gc, objectClass->ivtable(), objectClass->prototypePtr());
    const Atom constructor = stringToAtom(core->constructorString);
    prototype->setAtomProperty(constructor, function->toAtom());
    prototype->setAtomPropertyIsEnumerable(constructor, false);
    function->setPrototypeObject(prototype);
    env->closure = function;
    return function;
}

// Makes a class object: the instance and class tables over the given base, the class
// scope with the captured values and the instance scope above it, the prototype linked
// to the base's, and the class initializer run. The base must be the class the type
// declares (VerifyError 1108, or TypeError 1009 for a missing one).
ClassClosure* MethodEnv::newclass(Traits* classType, ClassClosure* base, ScopeChain* outer,
                                  Atom* scopeValues) {
    AvmCore* core = this->core();
    Zunder::GC* gc = core->gc;
    Toplevel* top = toplevel();
    std::optional<CallStackNode> node;
    if (core->sampler || core->debugger) node.emplace(core, core->internConstantStringLatin1("[newclass]"));

    Traits* instanceType = classType->instanceTraits();
    // Both exist from start-up; their class objects are made there.
    if (instanceType == core->builtinTraits[kBuiltinTypeClass - 1])
        return builtinClassOf(top, Toplevel::kClassClass);
    if (instanceType == core->builtinTraits[kBuiltinTypeObject - 1])
        return builtinClassOf(top, Toplevel::kObjectClass);

    Traits* declaredBase = instanceType->base();
    if (!base ? declaredBase != nullptr : !base->ivtable() || base->ivtable()->traits() != declaredBase) {
        const int classId = base ? Toplevel::kVerifyErrorClass : Toplevel::kTypeErrorClass;
        // While start-up has not made the error class, the fault is reported as corrupt code.
        if (!top->builtinClass(classId)) raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);
        raise(classId, base ? ErrorId::NewClassWithIncorrectBase : ErrorId::NullObjectReference);
    }
    ClassClosure* classClass = builtinClassOf(top, Toplevel::kClassClass);
    ScopeTypeChain* classScopeTypes = classType->declaringScope();
    ScopeTypeChain* instanceScopeTypes = instanceType->declaringScope();
    if (!classClass || !classScopeTypes || !instanceScopeTypes)
        raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);

    VTable* instances = core->newVTable(instanceType, base ? base->ivtable() : nullptr, top);
    VTable* classes = core->newVTable(classType, classClass->ivtable(), top);
    Namespace* dxns = core->dxns();
    if (!dxns) dxns = core->publicNamespace;
    ScopeChain* classScope = ScopeChain::create(gc, classes, outer->abcEnv(), classScopeTypes, outer, dxns);
    for (uint32_t i = outer->getSize(); i < classScope->getSize(); ++i)
        classScope->setScope(gc, i, scopeValues[i - outer->getSize()]);
    ScopeChain* instanceScope =
        ScopeChain::create(gc, instances, outer->abcEnv(), instanceScopeTypes, classScope, dxns);
    instances->resolve(instanceScope);
    classes->setIvtable(instances);
    classes->resolve(classScope);

    Traits::CreateClassClosureProc create = classType->createClassClosure();
    ClassClosure* made = create ? create(classes) : ClassClosure::createClassClosure(classes);
    if (ScriptObject* prototype = made->prototypePtr()) {
        if (base) prototype->setDelegate(base->prototypePtr());
        made->linkPrototype();
    }
    // Instance methods find their class in scope just above the class's own entries.
    if (classScope->getSize() < instanceScope->getSize())
        instanceScope->setScope(gc, classScope->getSize(), made->toAtom());
    made->setDelegate(classClass->prototypePtr());

    if (MethodEnv* init = classes->init()) {
        Atom argv[1] = {made->toAtom()};
        invokeMethodEnv(top, init, 0, argv);
    }
    return made;
}

// A catch block's scope object: a plain object when the caught type is Object, else an
// instance of the catch type over this environment's scope.
ScriptObject* MethodEnv::newcatch(Traits* type) {
    AvmCore* core = this->core();
    Toplevel* top = toplevel();
    if (type->builtinType() == kBuiltinTypeObject) {
        ClassClosure* objectClass = builtinClassOf(top, Toplevel::kObjectClass);
        if (!objectClass || !objectClass->ivtable()) raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);
        return newPlainObject(core->gc, objectClass->ivtable(), objectClass->prototypePtr());
    }
    VTable* table = VTable::create(type, nullptr, top);
    table->resolve(ScopeChain::cloneWithNewVTable(m_scope, core->gc, table, abcEnv()));
    return newPlainObject(core->gc, table, nullptr);
}

// An object literal from name/value pairs read downward from `top`; every name must be
// a string.
ScriptObject* MethodEnv::newobject(Atom* top, int32_t pairCount) {
    AvmCore* core = this->core();
    ClassClosure* objectClass = builtinClassOf(toplevel(), Toplevel::kObjectClass);
    if (!objectClass || !objectClass->ivtable()) raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);
    const uint32_t count = pairCount > 0 ? uint32_t(pairCount) : 0;
    ScriptObject* object =
        newPlainObject(core->gc, objectClass->ivtable(), objectClass->prototypePtr(), count);
    for (uint32_t i = 0; i < count; ++i) {
        const Atom value = top[-2 * int64_t(i)];
        const Atom name = top[-2 * int64_t(i) - 1];
        if (!isStringAtom(name)) raise(Toplevel::kTypeErrorClass, ErrorId::NullObjectReference);
        object->setAtomProperty(stringToAtom(core->internString(atomString(name))), value);
    }
    return object;
}

// ----- lookup

// The global object of the script that defines the name in this block's domain, its
// initializer run first; ReferenceError 1008 when the name is ambiguous, 1065 when no
// script defines it.
ScriptObject* MethodEnv::finddef(const Multiname* name) {
    if (ScriptObject* defining = definingGlobal(name)) return defining;
    raise(Toplevel::kReferenceErrorClass, ErrorId::VariableNotDefined, core()->multinameToErrorString(name));
}

Namespace* MethodEnv::internRtns(Atom value) {
    if (!isNamespaceAtom(value)) raise(Toplevel::kTypeErrorClass, ErrorId::IllegalNamespaceValue);
    return core()->internNamespace(atomNamespace(value));
}

// ----- scope lookup

Binding MethodEnv::bindingIn(Traits* type, const Multiname* name) {
    TraitsBindings* bindings = type ? type->getTraitsBindings() : nullptr;
    if (!bindings) return kNoBinding;
    Traits* declarer = nullptr;
    return bindings->findBindingAndDeclarer(*name, declarer);
}

// Whether a with-scope's object has the name, by binding or as a dynamic property of
// it or its prototypes; a primitive asks its type and its prototype chain.
Atom MethodEnv::findWithProperty(Atom object, const Multiname* name) {
    Toplevel* top = toplevel();
    ScriptObject* start;
    if (isObjectAtom(object)) {
        start = atomObject(object);
    } else {
        if (isNullOrUndefinedAtom(object)) return kNullObjectAtom;
        if (top && bindingIn(top->toTraits(object), name) != kNoBinding) return object;
        start = top ? top->toPrototype(object) : nullptr;
    }
    for (ScriptObject* candidate = start; candidate; candidate = candidate->getDelegate())
        if (bindingIn(candidate->traits(), name) != kNoBinding || candidate->hasMultinameProperty(name))
            return object;
    return kNullObjectAtom;
}

// A defining script's global first, then the given global and its prototypes; null
// when neither has the name.
Atom MethodEnv::findglobalproperty(Atom global, const Multiname* name) {
    if (name->isAnyName() || name->isAnyNamespace()) return kNullObjectAtom;
    if (ScriptObject* defining = definingGlobal(name)) return defining->toAtom();
    return findOnGlobalObject(global, name);
}

// The global object of the script of this environment's domain that defines the name,
// its initializer run first; null when no script does. ReferenceError 1008 when the
// name is ambiguous.
ScriptObject* MethodEnv::definingGlobal(const Multiname* name) {
    AvmCore* core = this->core();
    AbcEnv* blockEnv = abcEnv();
    DomainEnv* domainEnv = blockEnv ? blockEnv->domainEnv() : nullptr;
    ScriptEnv* script =
        domainEnv ? core->domainMgr.findScriptEnvInDomainEnvByMultiname(domainEnv, *name) : nullptr;
    if (DomainMgr::isAmbiguous(script))
        raise(Toplevel::kReferenceErrorClass, ErrorId::AmbiguousBinding, core->multinameToErrorString(name));
    return script ? script->initializedGlobal() : nullptr;
}

// `global` when it or an object of its prototype chain has the name as a dynamic
// property, else null.
Atom MethodEnv::findOnGlobalObject(Atom global, const Multiname* name) {
    if (!isObjectAtom(global)) return kNullObjectAtom;
    for (ScriptObject* candidate = atomObject(global); candidate; candidate = candidate->getDelegate())
        if (candidate->hasMultinameProperty(name)) return global;
    return kNullObjectAtom;
}

// The scope among the local and captured ones that has the name, searched from the
// innermost out: the local with-scopes by their properties, the other local scopes by
// their types' bindings, then the captured chain the same way. Null when none has it.
Atom MethodEnv::findInScopes(ScopeChain* outer, Atom* scopes, int32_t depth, const Multiname* name,
                             Atom* withBase) {
    Toplevel* top = toplevel();
    int32_t next = depth - 1;
    if (withBase) {
        for (; next >= 0 && scopes + next >= withBase; --next) {
            const Atom found = findWithProperty(scopes[next], name);
            if (!isNullAtom(found)) return found;
        }
    }
    for (; next >= 1; --next)
        if (top && bindingIn(top->toTraits(scopes[next]), name) != kNoBinding) return scopes[next];
    const uint32_t outerSize = outer ? outer->getSize() : 0;
    ScopeTypeChain* outerTypes = outer ? outer->scopeTraits() : nullptr;
    if (depth >= 1 && outerSize > 0) {
        // The chain may record the static type of the first local scope past its own size.
        Traits* type = outerTypes->fullSize() > outerSize ? outerTypes->getScopeTraitsAt(outerSize)
                       : top                              ? top->toTraits(scopes[0])
                                                          : nullptr;
        if (bindingIn(type, name) != kNoBinding) return scopes[0];
    }
    for (uint32_t i = outerSize; i-- > 1;) {
        const Atom value = outer->getScope(i);
        if (outerTypes->getScopeIsWithAt(i)) {
            const Atom found = findWithProperty(value, name);
            if (!isNullAtom(found)) return found;
        } else if (bindingIn(outerTypes->getScopeTraitsAt(i), name) != kNoBinding) {
            return value;
        }
    }
    return kNullObjectAtom;
}

// The object a name is found on: a local or captured scope (findInScopes), then the
// defining scripts and the global. Attribute names stop before the global. When
// nothing has the name, strict lookup raises ReferenceError 1065 and the other answers
// the global.
Atom MethodEnv::findproperty(ScopeChain* outer, Atom* scopes, int32_t depth, const Multiname* name,
                             bool strict, Atom* withBase) {
    const Atom found = findInScopes(outer, scopes, depth, name, withBase);
    if (!isNullAtom(found)) return found;
    if (name->isAttribute()) return notFoundBeforeGlobal(name, strict);
    const Atom global = globalOf(outer, scopes, depth);
    const Atom onGlobal = findglobalproperty(global, name);
    if (!isNullAtom(onGlobal)) return onGlobal;
    return notFoundOnGlobal(global, name, strict);
}

// findproperty for the multiname `nameIndex` of this environment's block, which has no
// runtime parts. The defining script found for it is kept in the block's definition
// cache, which finddef shares, so later lookups reaching the global skip the domain.
Atom MethodEnv::findpropertyOfBlockName(ScopeChain* outer, Atom* scopes, int32_t depth, uint32_t nameIndex,
                                        bool strict, Atom* withBase) {
    const Multiname* name = &method()->pool()->resolvedNames()->at(nameIndex);
    const Atom found = findInScopes(outer, scopes, depth, name, withBase);
    if (!isNullAtom(found)) return found;
    if (name->isAttribute()) return notFoundBeforeGlobal(name, strict);
    AbcEnv::DefinitionCache* cache = abcEnv()->definitionCache();
    if (ScriptObject* cached = cache->get(nameIndex)) return cached->toAtom();
    const Atom global = globalOf(outer, scopes, depth);
    if (!name->isAnyName() && !name->isAnyNamespace()) {
        if (ScriptObject* defining = definingGlobal(name)) {
            cache->set(nameIndex, defining);
            return defining->toAtom();
        }
        const Atom onGlobal = findOnGlobalObject(global, name);
        if (!isNullAtom(onGlobal)) return onGlobal;
    }
    return notFoundOnGlobal(global, name, strict);
}

Atom MethodEnv::globalOf(ScopeChain* outer, Atom* scopes, int32_t depth) {
    if (outer && outer->getSize() > 0) return outer->getScope(0);
    return depth > 0 ? scopes[0] : kNullObjectAtom;
}

Atom MethodEnv::notFoundBeforeGlobal(const Multiname* name, bool strict) {
    if (strict)
        raise(Toplevel::kReferenceErrorClass, ErrorId::VariableNotDefined,
              core()->multinameToErrorString(name));
    return kUndefinedAtom;
}

Atom MethodEnv::notFoundOnGlobal(Atom global, const Multiname* name, bool strict) {
    if (strict)
        raise(Toplevel::kReferenceErrorClass, ErrorId::VariableNotDefined,
              core()->multinameToErrorString(name));
    return global;
}

// ----- properties and enumeration

String* MethodEnv::indexName(int32_t index) {
    return core()->internInt(index);
}

ScriptObject* MethodEnv::prototypeOfValue(Atom value) {
    Toplevel* top = toplevel();
    if (isNullOrUndefinedAtom(value)) throwNullOrUndefinedError(value);
    return top ? top->toPrototype(value) : nullptr;
}

Atom MethodEnv::getpropertyInt(Atom object, int32_t index) {
    if (isObjectAtom(object)) {
        if (index >= 0) return atomObject(object)->getUintProperty(uint32_t(index));
        return atomObject(object)->getAtomProperty(stringToAtom(indexName(index)));
    }
    ScriptObject* prototype = prototypeOfValue(object);
    return prototype ? prototype->getAtomProperty(stringToAtom(indexName(index))) : kUndefinedAtom;
}

Atom MethodEnv::getpropertyUint(Atom object, uint32_t index) {
    if (isObjectAtom(object)) return atomObject(object)->getUintProperty(index);
    ScriptObject* prototype = prototypeOfValue(object);
    return prototype ? prototype->getAtomProperty(stringToAtom(core()->internUint32(index))) : kUndefinedAtom;
}

void MethodEnv::setpropertyInt(Atom object, int32_t index, Atom value) {
    if (isObjectAtom(object)) {
        if (index >= 0)
            atomObject(object)->setUintProperty(uint32_t(index), value);
        else
            atomObject(object)->setAtomProperty(stringToAtom(indexName(index)), value);
        return;
    }
    if (isNullOrUndefinedAtom(object)) throwNullOrUndefinedError(object);
    AvmCore* core = this->core();
    Toplevel* top = toplevel();
    raise(Toplevel::kReferenceErrorClass, ErrorId::CannotCreateProperty, indexName(index),
          top ? core->traitsToErrorString(top->toTraits(object)) : nullptr);
}

void MethodEnv::setpropertyUint(Atom object, uint32_t index, Atom value) {
    if (isObjectAtom(object)) {
        atomObject(object)->setUintProperty(index, value);
        return;
    }
    if (isNullOrUndefinedAtom(object)) throwNullOrUndefinedError(object);
    AvmCore* core = this->core();
    Toplevel* top = toplevel();
    raise(Toplevel::kReferenceErrorClass, ErrorId::CannotCreateProperty, core->internUint32(index),
          top ? core->traitsToErrorString(top->toTraits(object)) : nullptr);
}

// A fixed property cannot be deleted (false), except a method of an XML value under a
// public name, which deletes the XML property of that name. A primitive raises
// ReferenceError 1120.
Atom MethodEnv::delproperty(Atom object, const Multiname* name) {
    AvmCore* core = this->core();
    Toplevel* top = toplevel();
    if (!isObjectAtom(object)) {
        raise(Toplevel::kReferenceErrorClass, ErrorId::CannotDeleteProperty,
              core->multinameToErrorString(name),
              top && !isNullOrUndefinedAtom(object) ? core->traitsToErrorString(top->toTraits(object))
                                                    : nullptr);
    }
    ScriptObject* target = atomObject(object);
    const Binding binding = top ? top->getBindingInTraits(target->traits(), name) : kNoBinding;
    if (binding == kNoBinding) return boolToAtom(target->deleteMultinameProperty(name));
    const bool xmlValue =
        core->isBuiltinType(object, kBuiltinTypeXML) || core->isBuiltinType(object, kBuiltinTypeXMLList);
    if (xmlValue && isMethodBinding(binding) && ScriptObject::isPublicSimpleName(name))
        return boolToAtom(target->deleteMultinameProperty(name));
    return kFalseAtom;
}

// Only the initializer of the type that declares a constant may store it (ReferenceError
// 1074 for any other method); any other binding is an ordinary set.
void MethodEnv::initproperty(Atom object, const Multiname* name, Atom value, VTable* vtable) {
    Toplevel* top = toplevel();
    Traits* type = vtable ? vtable->traits() : nullptr;
    const Binding binding = bindingIn(type, name);
    if (binding == kAmbiguousBinding)
        raise(Toplevel::kTypeErrorClass, ErrorId::AmbiguousBinding, core()->multinameToErrorString(name));
    if (bindingKind(binding) == kBindConst) {
        Traits* declarer = nullptr;
        type->getTraitsBindings()->findBindingAndDeclarer(*name, declarer);
        if (!m_method->isInitializerOf() || m_method->declaringTraits() != declarer)
            raise(Toplevel::kReferenceErrorClass, ErrorId::WriteToReadOnlyProperty,
                  core()->multinameToErrorString(name), core()->traitsToErrorString(type));
        if (!isObjectAtom(object)) throwNullOrUndefinedError(object);
        atomObject(object)->setSlotAtom(bindingIndex(binding), value);
        return;
    }
    top->setproperty(object, name, value, vtable);
}

Atom MethodEnv::callEnv(MethodEnv* env, int32_t argc, Atom* argv) {
    return invokeMethodEnv(toplevel(), env, argc, argv);
}

// The base's table of the running method's type, with the name's binding in it.
VTable* MethodEnv::superVTable(Binding& binding, const Multiname* name) {
    VTable* table = vtable();
    VTable* base = table ? table->base() : nullptr;
    binding = base ? bindingIn(base->traits(), name) : kNoBinding;
    if (binding == kAmbiguousBinding)
        raise(Toplevel::kTypeErrorClass, ErrorId::AmbiguousBinding, core()->multinameToErrorString(name));
    return base;
}

Atom MethodEnv::getsuper(Atom object, const Multiname* name) {
    Binding binding;
    VTable* base = superVTable(binding, name);
    AvmCore* core = this->core();
    if (isNullOrUndefinedAtom(object)) throwNullOrUndefinedError(object);
    switch (bindingKind(binding)) {
        case kBindMethod: {
            // Reading a method makes a method closure; before that class exists it is an
            // error of the running code.
            MethodEnv* method = base->methodEnv(bindingIndex(binding));
            MethodClosureClass* closures = toplevel() ? MethodClosureClass::of(toplevel()) : nullptr;
            if (!closures)
                raise(Toplevel::kErrorClass, ErrorId::MethodNotImplemented,
                      core->methodNameOf(method->method()));
            return closures->create(method, object)->toAtom();
        }
        case kBindVar:
        case kBindConst:
            if (!isObjectAtom(object)) break;
            return atomObject(object)->getSlotAtom(bindingIndex(binding));
        case kBindGetter:
        case kBindGetterSetter: {
            Atom argv[1] = {object};
            return callEnv(base->methodEnv(bindingIndex(binding)), 0, argv);
        }
        case kBindSetter:
            raise(Toplevel::kReferenceErrorClass, ErrorId::ReadOfWriteOnlyProperty,
                  core->multinameToErrorString(name), core->traitsToErrorString(base->traits()));
        default:
            break;
    }
    raise(Toplevel::kReferenceErrorClass, ErrorId::PropertyNotFound, core->multinameToErrorString(name),
          base ? core->traitsToErrorString(base->traits()) : nullptr);
}

void MethodEnv::setsuper(Atom object, const Multiname* name, Atom value) {
    Binding binding;
    VTable* base = superVTable(binding, name);
    AvmCore* core = this->core();
    if (isNullOrUndefinedAtom(object)) throwNullOrUndefinedError(object);
    String* baseName = base ? core->traitsToErrorString(base->traits()) : nullptr;
    switch (bindingKind(binding)) {
        case kBindMethod:
            raise(Toplevel::kReferenceErrorClass, ErrorId::CannotAssignToMethod,
                  core->multinameToErrorString(name), baseName);
        case kBindVar:
            if (!isObjectAtom(object)) break;
            atomObject(object)->setSlotAtom(bindingIndex(binding), value);
            return;
        case kBindConst:
        case kBindGetter:
            raise(Toplevel::kReferenceErrorClass, ErrorId::WriteToReadOnlyProperty,
                  core->multinameToErrorString(name), baseName);
        case kBindSetter:
        case kBindGetterSetter: {
            Atom argv[2] = {object, value};
            callEnv(base->methodEnv(bindingIndex(binding) + 1), 1, argv);
            return;
        }
        default:
            break;
    }
    raise(Toplevel::kReferenceErrorClass, ErrorId::CannotCreateProperty, core->multinameToErrorString(name),
          baseName);
}

// Calls the base's method, or the function held in the base's slot or returned by its
// getter, with argv[0] as the receiver.
Atom MethodEnv::callsuper(const Multiname* name, int32_t argc, Atom* argv) {
    Binding binding;
    VTable* base = superVTable(binding, name);
    AvmCore* core = this->core();
    const Atom object = argv[0];
    if (isNullOrUndefinedAtom(object)) throwNullOrUndefinedError(object);
    String* baseName = base ? core->traitsToErrorString(base->traits()) : nullptr;
    Atom callee;
    switch (bindingKind(binding)) {
        case kBindMethod:
            return callEnv(base->methodEnv(bindingIndex(binding)), argc, argv);
        case kBindVar:
        case kBindConst:
            if (!isObjectAtom(object))
                raise(Toplevel::kReferenceErrorClass, ErrorId::MethodNotFound,
                      core->multinameToErrorString(name), baseName);
            callee = atomObject(object)->getSlotAtom(bindingIndex(binding));
            break;
        case kBindGetter:
        case kBindGetterSetter: {
            Atom receiver[1] = {object};
            callee = callEnv(base->methodEnv(bindingIndex(binding)), 0, receiver);
            break;
        }
        case kBindSetter:
            raise(Toplevel::kReferenceErrorClass, ErrorId::ReadOfWriteOnlyProperty,
                  core->multinameToErrorString(name), baseName);
        default:
            raise(Toplevel::kReferenceErrorClass, ErrorId::MethodNotFound, core->multinameToErrorString(name),
                  baseName);
    }
    if (!isObjectAtom(callee))
        raise(Toplevel::kTypeErrorClass, ErrorId::NotAFunction, core->newConstantStringLatin1("value"));
    return atomObject(callee)->call(argc, argv);
}

Atom MethodEnv::getdescendants(Atom object, const Multiname* name) {
    if (isObjectAtom(object)) return atomObject(object)->getDescendants(name);
    if (isNullOrUndefinedAtom(object)) throwNullOrUndefinedError(object);
    Toplevel* top = toplevel();
    raise(Toplevel::kTypeErrorClass, ErrorId::DescendantsNotSupported,
          top ? core()->traitsToErrorString(top->toTraits(object)) : nullptr);
}

void MethodEnv::checkfilter(Atom object) {
    AvmCore* core = this->core();
    if (core->isBuiltinType(object, kBuiltinTypeXML) || core->isBuiltinType(object, kBuiltinTypeXMLList))
        return;
    if (isNullOrUndefinedAtom(object)) throwNullOrUndefinedError(object);
    Toplevel* top = toplevel();
    raise(Toplevel::kTypeErrorClass, ErrorId::FilterNotSupported,
          top ? core->traitsToErrorString(top->toTraits(object)) : nullptr);
}

// The enumeration step: advances the index within the current object and, past its
// last property, moves the object slot along the prototype chain. At the end both
// slots are cleared (null, 0) and the answer is false.
bool MethodEnv::hasnext2(Atom& objectSlot, int32_t& indexSlot) {
    if (indexSlot < 0) return false;
    const Atom value = objectSlot;
    if (isNullOrUndefinedAtom(value)) {
        indexSlot = 0;
        objectSlot = kNullObjectAtom;
        return false;
    }
    int32_t index;
    ScriptObject* next;
    if (isObjectAtom(value)) {
        index = atomObject(value)->nextNameIndex(indexSlot);
        next = atomObject(value)->getDelegate();
    } else if (isNamespaceAtom(value)) {
        index = atomNamespace(value)->nextNameIndex(indexSlot);
        next = prototypeOfValue(value);
    } else {
        // A primitive's own value has no properties: enumeration starts at its prototype.
        ScriptObject* prototype = prototypeOfValue(value);
        index = prototype ? prototype->nextNameIndex(indexSlot) : 0;
        next = prototype ? prototype->getDelegate() : nullptr;
    }
    while (index == 0 && next) {
        objectSlot = next->toAtom();
        index = next->nextNameIndex(0);
        next = next->getDelegate();
    }
    indexSlot = index;
    if (index != 0) return true;
    objectSlot = kNullObjectAtom;
    return false;
}

Atom MethodEnv::nextname(Atom object, int32_t index) {
    if (index < 1) return kNullStringAtom;
    if (isNullOrUndefinedAtom(object)) throwNullOrUndefinedError(object);
    if (isObjectAtom(object)) return atomObject(object)->nextName(index);
    if (isNamespaceAtom(object)) return atomNamespace(object)->nextName(index);
    ScriptObject* prototype = prototypeOfValue(object);
    return prototype ? prototype->nextName(index) : kUndefinedAtom;
}

Atom MethodEnv::nextvalue(Atom object, int32_t index) {
    if (index < 1) return kUndefinedAtom;
    if (isNullOrUndefinedAtom(object)) throwNullOrUndefinedError(object);
    if (isObjectAtom(object)) return atomObject(object)->nextValue(index);
    if (isNamespaceAtom(object)) return atomNamespace(object)->nextValue(index);
    ScriptObject* prototype = prototypeOfValue(object);
    return prototype ? prototype->nextValue(index) : kUndefinedAtom;
}

int32_t MethodEnv::nextnameindex(Atom object, int32_t index) {
    if (index < 0 || isNullOrUndefinedAtom(object)) return 0;
    if (isObjectAtom(object)) return atomObject(object)->nextNameIndex(index);
    if (isNamespaceAtom(object)) return atomNamespace(object)->nextNameIndex(index);
    ScriptObject* prototype = prototypeOfValue(object);
    return prototype ? prototype->nextNameIndex(index) : 0;
}

// TypeError 1010 for undefined, 1009 for null; while start-up has not made TypeError,
// the fault is reported as corrupt code.
void MethodEnv::throwNullOrUndefinedError(Atom value) {
    Toplevel* top = toplevel();
    if (!top || !top->builtinClass(Toplevel::kTypeErrorClass))
        raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);
    raise(Toplevel::kTypeErrorClass,
          isUndefinedAtom(value) ? ErrorId::UndefinedTerm : ErrorId::NullObjectReference);
}

// ----- function and script environments

FunctionEnv::FunctionEnv(MethodInfo* method, ScopeChain* scope) : MethodEnv(method, scope) {
    m_isFunctionEnv = true;
}

bool FunctionEnv::gcTrace(Zunder::GC* gc, size_t cursor) {
    MethodEnv::gcTrace(gc, cursor);
    gc->traceObjectPointer(closure);
    return false;
}

bool ScriptEnv::gcTrace(Zunder::GC* gc, size_t cursor) {
    MethodEnv::gcTrace(gc, cursor);
    gc->traceObjectPointer(global);
    return false;
}

ScriptObject* ScriptEnv::initGlobal() {
    VTable* table = vtable();
    if (!table) raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);
    table->resolve(scope());
    ClassClosure* objectClass = builtinClassOf(toplevel(), Toplevel::kObjectClass);
    global = newPlainObject(core()->gc, table, objectClass ? objectClass->prototypePtr() : nullptr);
    return global;
}

ScriptObject* ScriptEnv::initializedGlobal() {
    if (global) return global;
    AvmCore* core = this->core();
    ExceptionFrame frame(core);
    frame.catchKind = ExceptionFrame::kCatchOuter;
    try {
        initGlobal();
        Atom argv[1] = {global->toAtom()};
        invokeMethodEnv(toplevel(), this, 0, argv);
    } catch (const ScriptThrow& thrown) {
        global = nullptr;
        frame.beginCatch(thrown);
        core->throwException(core->currentException);
    }
    return global;
}

}  // namespace Quenvar

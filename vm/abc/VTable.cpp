/*
 * Builds, links and measures dispatch tables. A table is created with null method slots sized from
 * its type's bindings; linking then fills them with environments, borrowing the base's where the
 * method is the same, and hands the table to the execution manager. Building a parameterized
 * vector class creates two tables, one for the class and one for its instances, over clones of the
 * template's scopes, and links both. Activation types get their scope chains separately, from the
 * method's or its declaring type's chain.
 */
#include "vm/abc/VTable.h"

#include <new>

#include "base/memory/GC.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/NameBindingTable.h"
#include "vm/core/String.h"
#include "vm/core/VerboseOptions.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScopeTypeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr int kClassClassId = 1;
constexpr int kObjectVectorClassId = 11;

bool tracesVTables(const AvmCore* core) {
    return core->verboseFlags & kVerboseTraits;
}

}  // namespace

VTable* VTable::create(Traits* traits, VTable* base, Toplevel* toplevel) {
    const uint32_t methodCount = traits->getTraitsBindings()->methodCount();
    Zunder::GC* gc = traits->core()->gc;
    // The slots lie in the same block behind the object, so the count read here is final for this
    // table; methods() finds them at this + 1.
    void* memory = gc->allocExtra(
        sizeof(VTable), sizeof(Zunder::GCMember<MethodEnv>) * size_t(methodCount),
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
    return ::new (memory) VTable(traits, base, toplevel, methodCount);
}

VTable::VTable(Traits* traits, VTable* base, Toplevel* toplevel, uint32_t methodCount)
    : createInstanceProc(base ? base->createInstanceProc : &createInstanceWithoutProcedure),
      m_toplevel(toplevel),
      m_base(base),
      m_traits(traits),
      m_methodCount(methodCount) {
    // Placement new starts the lifetime of each GCMember in the raw memory that follows the
    // object.
    for (uint32_t i = 0; i < methodCount; ++i) ::new (&methods()[i]) Zunder::GCMember<MethodEnv>();
}

AvmCore* VTable::core() const {
    return m_traits->core();
}

bool VTable::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_toplevel);
    gc->traceObjectPointer(m_init);
    gc->traceObjectPointer(m_base);
    gc->traceObjectPointer(m_ivtable);
    gc->traceObjectPointer(m_traits);
    for (const auto& slot : m_interfaceDispatch) gc->traceObjectPointer(slot);
    for (uint32_t i = 0; i < m_methodCount; ++i) gc->traceObjectPointer(methods()[i]);
    return false;
}

ScriptObject* VTable::createInstanceWithoutProcedure(ScriptObject* classObject) {
    classObject->toplevel()->throwTypeError(ErrorId::CorruptAbc);
}

MethodEnv* VTable::makeMethodEnv(VTable* vtable, MethodInfo* method, ScopeChain* scope) {
    AvmCore* core = vtable->core();
    auto* env = new (core->gc) MethodEnv(method, scope);
    const int32_t index = method->methodId();
    AbcEnv* abcEnv = scope ? scope->abcEnv() : nullptr;
    // The sign is tested before the cast, since -1 would turn into 4294967295. Without a scope
    // there is no block environment and the new environment is just returned.
    if (index >= 0 && abcEnv && uint32_t(index) < abcEnv->methodCount()) {
        // The first environment registered for a method stays; a later one is still returned to
        // the caller but not recorded.
        if (!abcEnv->methodEnv(uint32_t(index))) {
            abcEnv->setMethodEnv(uint32_t(index), env);
        } else if (tracesVTables(core)) {
            core->console.writeCString("WARNING: tried to re-register global MethodEnv for ")
                .writeMethod(method);
            core->console.writeCString("\n");
        }
    }
    return env;
}

void VTable::resolve(ScopeChain* scope) {
    if (m_linked) return;
    Traits* type = m_traits;
    AvmCore* core = type->core();
    // The type is resolved before its initializer and bindings are read below. Its declaring scope
    // is set only by the table that resolves it; later tables of the same type leave it as it is.
    if (!type->isResolved()) {
        type->resolve(m_toplevel);
        type->setDeclaringScope(scope ? scope->scopeTraits() : nullptr);
    }
    // An initializer set beforehand is kept, which newParameterizedVTable relies on for its
    // instance table.
    if (type->init() && !m_init) m_init = makeMethodEnv(this, type->init(), scope);

    TraitsBindings* bindings = type->getTraitsBindings();
    VTable* base = m_base;
    TraitsBindings* baseBindings = base ? base->traits()->getTraitsBindings() : nullptr;
    // The table was sized when it was made; the bindings never change their count.
    const uint32_t count = std::min(m_methodCount, bindings->methodCount());
    for (uint32_t i = 0; i < count; ++i) {
        MethodInfo* method = bindings->method(i);
        // Sharing needs the same method at the same index and a filled base slot. If the base
        // holds A, B and the type A, C, D, slot 0 is shared while 1 and 2 get new environments. A
        // base slot that is still null also leads to a new environment here.
        if (base && i < base->m_methodCount && baseBindings && i < baseBindings->methodCount() &&
            baseBindings->method(i) == method && base->methodEnv(i)) {
            methods()[i] = base->methodEnv(i);
        } else if (!method) {
            if (tracesVTables(core)) {
                core->console.writeCString("WARNING: empty disp_id ").writeUint(i).writeCString(" on ");
                type->print(core->console);
                core->console.writeCString("\n");
            }
        } else {
            methods()[i] = makeMethodEnv(this, method, scope);
        }
    }
    if (base && base->traits()->isDictionary()) type->setFlag(Traits::kTableThroughPointer, true);
    // The manager is told after the method slots are filled but before the table is marked, so
    // isLinked() is still false during this call.
    if (ExecutionService* manager = core->execMgrInterface) manager->onVTableResolved(this);
    m_linked = 1;
}

size_t VTable::bytesUsed() const {
    size_t bytes = sizeof(VTable) + sizeof(Zunder::GCMember<MethodEnv>) * m_methodCount;
    TraitsBindings* bindings = m_traits->getTraitsBindings();
    TraitsBindings* baseBindings = m_base ? m_base->traits()->getTraitsBindings() : nullptr;
    for (uint32_t i = 0; i < bindings->methodCount(); ++i) {
        MethodInfo* method = bindings->method(i);
        if (!method) continue;
        // A method inherited unchanged is left to the base's own count, so adding up a chain does
        // not count it twice.
        if (baseBindings && i < baseBindings->methodCount() && baseBindings->method(i) == method) continue;
        bytes += method->bytesUsed();
    }
    if (m_ivtable) bytes += m_ivtable->bytesUsed();
    return bytes;
}

VTable* VTable::newParameterizedVTable(Traits* parameter, String* instanceName) {
    Toplevel* toplevel = m_toplevel;
    AvmCore* core = this->core();
    Zunder::GC* gc = core->gc;
    ScriptObject* templateClass = toplevel->builtinClass(kObjectVectorClassId);
    ScriptObject* classClass = toplevel->builtinClass(kClassClassId);
    if (!templateClass || !classClass || !m_ivtable) Zunder::immediateStop();
    VTable* templateVTable = templateClass->vtable();
    VTable* templateInstanceVTable = templateVTable->ivtable();
    if (!templateInstanceVTable || !templateVTable->init() || !templateInstanceVTable->init())
        Zunder::immediateStop();
    // The initializers' environments are the source of the template's scopes, which is why both
    // must exist above.
    ScopeChain* templateClassScope = templateVTable->init()->scope();
    ScopeChain* templateInstanceScope = templateInstanceVTable->init()->scope();
    AbcEnv* templateAbcEnv = templateClassScope->abcEnv();

    Namespace* ns = m_traits->ns();
    String* className = core->internString(core->concatStrings(instanceName, core->charStrings['$']));
    PoolObject* pool = m_traits->pool();
    // A class type found under this name is reused with its instance type; only the two tables and
    // their scopes are made anew. Otherwise both types are made and tied together.
    Traits* classType = pool->findTraitsByNameAndNS(className, ns);
    Traits* instanceType;
    if (!classType) {
        Traits* templateClassType = templateVTable->traits();
        classType =
            Traits::createVectorType(templateClassType, className, ns, templateClassType->base(), nullptr);
        classType->checkBindings(toplevel);
        instanceType = pool->vectorTypeOf(toplevel, m_ivtable->traits(), parameter);
        classType->setInstanceTraits(instanceType);
    } else {
        instanceType = classType->instanceTraits();
    }

    VTable* classVTable = create(classType, classClass->vtable()->ivtable(), toplevel);
    ScopeChain* classScope =
        ScopeChain::cloneWithNewVTable(templateClassScope, gc, classVTable, templateAbcEnv);
    VTable* instanceVTable = create(instanceType, templateInstanceVTable, toplevel);
    ScopeChain* instanceScope =
        ScopeChain::cloneWithNewVTable(templateInstanceScope, gc, instanceVTable, templateAbcEnv);
    classVTable->m_ivtable = instanceVTable;
    // Set before resolve, so that the instance table keeps the template's initializer instead of
    // getting a new environment for its own.
    instanceVTable->m_init = templateInstanceVTable->init();
    classVTable->resolve(classScope);
    instanceVTable->resolve(instanceScope);
    return classVTable;
}

void VTable::prepareActivations(Traits* type) {
    if (MethodInfo* init = type->init()) prepareActivation(init);
    TraitsBindings* bindings = type->getTraitsBindings();
    const TraitsBindings* baseBindings = bindings->base();
    // The type's own method traits are the methods its base does not hold at the index.
    for (uint32_t i = 0; i < bindings->methodCount(); ++i) {
        MethodInfo* method = bindings->method(i);
        if (!method) continue;
        if (baseBindings && i < baseBindings->methodCount() && baseBindings->method(i) == method) continue;
        prepareActivation(method);
    }
}

void VTable::prepareActivation(MethodInfo* method) {
    if (!method->hasFlag(MethodInfo::kNeedActivation)) return;
    Traits* activation = method->activationTraits();
    // A declaring scope on the activation type marks it as prepared, so a repeated call changes
    // nothing.
    if (!activation || activation->declaringScope()) return;
    Traits* declarer = method->declaringTraits();
    ScopeTypeChain* outer = method->declaringScope();
    // The method's own chain wins; the declaring type's is the fallback, and `outer` stays null if
    // neither exists.
    if (!outer && declarer) outer = declarer->declaringScope();
    AvmCore* core = activation->core();
    ScopeTypeChain* scope =
        ScopeTypeChain::create(core->gc, activation, outer, nullptr, 0, nullptr, activation);
    activation->setDeclaringScope(scope);
    method->setActivationScope(scope);
}

}  // namespace Quenvar

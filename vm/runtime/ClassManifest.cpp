#include "runtime/ClassManifest.h"

#include <new>

#include "abc/AbcEnv.h"
#include "abc/PoolObject.h"
#include "abc/Traits.h"
#include "abc/VTable.h"
#include "core/AvmCore.h"
#include "core/Multiname.h"
#include "exec/MethodInvocation.h"
#include "memory/GC.h"
#include "runtime/ClassClosure.h"
#include "runtime/DomainMgr.h"
#include "runtime/ScopeChain.h"
#include "runtime/ScriptEnv.h"
#include "runtime/Toplevel.h"
#include "vmpi/RandomBlock.h"

namespace Quenvar {

namespace {

constexpr int kAmbiguousBindingError = 1008;
constexpr int kUndefinedVarError = 1065;

// The global object of the script that defines `name`, made and initialized on first
// use. A failing initializer leaves no global behind, so the next request runs it again.
ScriptObject* findDefiningGlobal(ScriptEnv* env, const Multiname& name) {
    AvmCore* core = env->core();
    Toplevel* toplevel = env->scope()->vtable()->toplevel();
    ScriptEnv* defining = core->domainMgr.findScriptEnvInAbcEnvByMultiname(env->abcEnv(), name);
    if (DomainMgr::isAmbiguous(defining)) toplevel->throwReferenceError(kAmbiguousBindingError, &name, nullptr);
    if (!defining) toplevel->throwReferenceError(kUndefinedVarError, &name, nullptr);
    if (ScriptObject* global = defining->global) return global;

    VTable* scriptVTable = defining->scope()->vtable();
    scriptVTable->resolve(defining->scope());
    ScriptObject* objectClass = toplevel->builtinClass(Toplevel::kObjectClass);
    ClassClosure* objectClosure = objectClass ? objectClass->asClassClosure() : nullptr;
    const size_t total = scriptVTable->traits()->totalSize();
    auto* global = new (core->gc, total > sizeof(ScriptObject) ? total - sizeof(ScriptObject) : 0)
        ScriptObject(scriptVTable, objectClosure ? objectClosure->prototypePtr() : nullptr);
    defining->global = global;
    Atom receiver[1] = {global->toAtom()};
    try {
        invokeMethodEnv(toplevel, defining, 0, receiver);
    } catch (...) {
        defining->global = nullptr;
        throw;
    }
    return global;
}

}  // namespace

ClassManifest* ClassManifest::create(Zunder::GC* gc, uint32_t classCount, ScriptEnv* scriptEnv) {
    void* memory = gc->allocExtra(
        sizeof(ClassManifest), sizeof(Zunder::RCMember<ScriptObject>) * size_t(classCount),
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
    return ::new (memory) ClassManifest(classCount, scriptEnv);
}

ClassManifest::ClassManifest(uint64_t classCount, ScriptEnv* scriptEnv)
    : m_classCount(classCount), m_scriptEnv(scriptEnv) {
    for (uint64_t i = 0; i < classCount; ++i) ::new (&slots()[i]) Zunder::RCMember<ScriptObject>();
}

ClassManifest::~ClassManifest() {
    for (uint64_t i = 0; i < m_classCount; ++i) slots()[i].~RCMember();
}

bool ClassManifest::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_scriptEnv);
    for (uint64_t i = 0; i < m_classCount; ++i) gc->traceObjectPointer(slots()[i]);
    return false;
}

void ClassManifest::setClass(uint32_t classId, ScriptObject* classObject) {
    if (classId >= m_classCount) Zunder::immediateStop();
    if (!slots()[classId]) slots()[classId] = classObject;
}

ScriptObject* ClassManifest::lazyInitClass(uint32_t classId) {
    if (classId >= m_classCount) Zunder::immediateStop();
    if (ScriptObject* made = slots()[classId]) return made;
    ScriptEnv* env = m_scriptEnv;
    PoolObject* pool = env ? env->method()->pool() : nullptr;
    if (!pool || classId >= pool->classTraits.length()) Zunder::immediateStop();
    Traits* instanceType = pool->classTraits.get(classId)->instanceTraits();
    const Multiname name(instanceType->ns(), instanceType->name());
    ScriptObject* global = findDefiningGlobal(env, name);
    const Atom value = global->toplevel()->getproperty(global->toAtom(), &name, global->vtable());
    if (isObjectAtom(value)) setClass(classId, atomObject(value));
    ScriptObject* made = slots()[classId];
    if (!made) Zunder::immediateStop();
    return made;
}

}  // namespace Quenvar

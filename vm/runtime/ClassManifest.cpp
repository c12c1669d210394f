#include "vm/runtime/ClassManifest.h"

#include <new>

#include "base/memory/GC.h"
#include "base/vmpi/RandomBlock.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/core/Multiname.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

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
    // The defining script is found and initialized through the manifest's environment.
    ScriptObject* global = env->finddef(&name);
    const Atom value = global->toplevel()->getproperty(global->toAtom(), &name, global->vtable());
    if (isObjectAtom(value)) setClass(classId, atomObject(value));
    ScriptObject* made = slots()[classId];
    if (!made) Zunder::immediateStop();
    return made;
}

}  // namespace Quenvar

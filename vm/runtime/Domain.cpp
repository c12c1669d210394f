#include "vm/runtime/Domain.h"

#include <new>

#include "base/memory/GC.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/WeakValueAtomHashtable.h"

namespace Quenvar {

// Made before the domain's memory, so the collector never meets a domain whose
// constructor has not run.
struct Domain::Tables {
    NameReferenceTable<Traits>* namedTraits;
    NameReferenceTable<Traits>* cachedTraits;
    NameReferenceTable<MethodInfo>* namedScripts;
    NameReferenceTable<MethodInfo>* cachedScripts;
    WeakValueAtomHashtable* parameterizedTypes;
};

Domain* Domain::create(AvmCore* core, Domain* base) {
    Zunder::GC* gc = core->gc;
    const uint32_t baseCount = base ? base->m_baseCount + 1 : 1;
    Tables tables;
    tables.namedTraits = NameReferenceTable<Traits>::create(gc, kTableCapacity);
    tables.cachedTraits = NameReferenceTable<Traits>::create(gc, kTableCapacity);
    tables.namedScripts = NameReferenceTable<MethodInfo>::create(gc, kTableCapacity);
    tables.cachedScripts = NameReferenceTable<MethodInfo>::create(gc, kTableCapacity);
    tables.parameterizedTypes = new (gc) WeakValueAtomHashtable(gc, kParameterizedTypesCapacity);
    void* memory = gc->allocExtra(sizeof(Domain), sizeof(Zunder::GCMember<Domain>) * size_t(baseCount),
                                  Zunder::kGCTracedFinalized);
    return ::new (memory) Domain(tables, base, baseCount);
}

Domain::Domain(const Tables& tables, Domain* base, uint32_t baseCount)
    : m_namedTraits(tables.namedTraits),
      m_cachedTraits(tables.cachedTraits),
      m_namedScripts(tables.namedScripts),
      m_cachedScripts(tables.cachedScripts),
      m_parameterizedTypes(tables.parameterizedTypes),
      m_baseCount(baseCount) {
    ::new (&chain()[0]) Zunder::GCMember<Domain>(this);
    for (uint32_t i = 1; i < baseCount; ++i)
        ::new (&chain()[i]) Zunder::GCMember<Domain>(base->domainAt(i - 1));
}

bool Domain::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_namedTraits);
    gc->traceObjectPointer(m_cachedTraits);
    gc->traceObjectPointer(m_namedScripts);
    gc->traceObjectPointer(m_cachedScripts);
    gc->traceObjectPointer(m_parameterizedTypes);
    for (uint32_t i = 0; i < m_baseCount; ++i) gc->traceObjectPointer(chain()[i]);
    return false;
}

ScriptObject* Domain::getParameterizedType(ScriptObject* key) {
    if (!key) return nullptr;
    const Atom found = m_parameterizedTypes->get(objectToAtom(key));
    return isObjectAtom(found) && found > kAtomTagMask ? atomObject(found) : nullptr;
}

void Domain::addParameterizedType(ScriptObject* key, ScriptObject* classObject) {
    if (!key || !classObject) return;
    m_parameterizedTypes->add(objectToAtom(key), objectToAtom(classObject));
}

}  // namespace Quenvar

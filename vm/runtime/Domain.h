#pragma once
// A naming scope for definitions. Every loaded block belongs to one domain; a domain
// has at most one base domain, whose definitions it sees.
//
// The chain of domains is flattened when a domain is made: entry 0 is the domain
// itself, then its base, the base's base and so on to the root. A definition is kept
// in the named tables of the domain that defines it; the cached tables remember what
// was found through a domain, wherever it was defined, and are only ever a shortcut to
// the same answer the named tables of the chain give.
//
// Specialized types (Vector.<T>) are found by a key object and held weakly, so an
// unused specialization dies and is made anew on its next use.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "vm/core/NameBindingTable.h"

namespace Quenvar {

class AvmCore;
class MethodInfo;
class ScriptObject;
class Traits;
class WeakValueAtomHashtable;

class Domain final : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kTableCapacity = 8;
    static constexpr uint32_t kParameterizedTypesCapacity = 2;

    // `base` may be null (a root domain).
    static Domain* create(AvmCore* core, Domain* base);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The number of domains in the chain, this one included.
    uint32_t baseCount() const { return m_baseCount; }
    // Entry 0 is this domain; the last entry is the root.
    Domain* domainAt(uint32_t index) const { return chain()[index]; }
    Domain* base() const { return m_baseCount > 1 ? domainAt(1) : nullptr; }

    NameReferenceTable<Traits>* namedTraits() const { return m_namedTraits; }
    NameReferenceTable<Traits>* cachedTraits() const { return m_cachedTraits; }
    NameReferenceTable<MethodInfo>* namedScripts() const { return m_namedScripts; }
    NameReferenceTable<MethodInfo>* cachedScripts() const { return m_cachedScripts; }

    // The live class object stored under `key` (an element class), or null.
    ScriptObject* getParameterizedType(ScriptObject* key);
    // Held weakly; nothing is stored when either is null.
    void addParameterizedType(ScriptObject* key, ScriptObject* classObject);

private:
    struct Tables;
    Domain(const Tables& tables, Domain* base, uint32_t baseCount);

    Zunder::GCMember<Domain>* chain() { return reinterpret_cast<Zunder::GCMember<Domain>*>(this + 1); }
    const Zunder::GCMember<Domain>* chain() const {
        return reinterpret_cast<const Zunder::GCMember<Domain>*>(this + 1);
    }

    Zunder::GCMember<NameReferenceTable<Traits>> m_namedTraits;
    Zunder::GCMember<NameReferenceTable<Traits>> m_cachedTraits;
    Zunder::GCMember<NameReferenceTable<MethodInfo>> m_namedScripts;
    Zunder::GCMember<NameReferenceTable<MethodInfo>> m_cachedScripts;
    Zunder::GCMember<WeakValueAtomHashtable> m_parameterizedTypes;
    uint32_t m_baseCount;
    // gcTrace names the four tables, m_parameterizedTypes and every chain entry; the
    // chain follows the object.
};

}  // namespace Quenvar

/*
 * Resolves types, scripts and script environments by name for pools and domains. Apart from
 * `findTraitsInPoolByName`, a pool lookup tries the pool's cache, then the chain of the bound
 * domain through `searchDomain`, then the pool's own named tables. Registration probes first with
 * caching off, so the probe leaves the caches as they were, and adds a name only when the probe
 * finds nothing. The shared search works on plain integers, which lets one template serve types
 * and scripts and lets "no value" and "ambiguous" travel in the same result as a pointer. Script
 * environments are found in two steps: name to script, then script to environment.
 */
#include "vm/runtime/DomainMgr.h"

#include "base/vmpi/VMList.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/ScriptEnv.h"

namespace Quenvar {

namespace {

constexpr uintptr_t kAmbiguousValue = NameBindingTable::kAmbiguousValue;

// Only a definite hit may be cached or dereferenced; both sentinels have to be filtered out before
// a value is treated as an object.
bool isDefiniteHit(uintptr_t value) {
    return value != NameBindingTable::kNoValue && value != kAmbiguousValue;
}

// Which pair of a domain's tables a search runs over.
struct TypeTables {
    static NameBindingTable* named(Domain* domain) { return domain->namedTraits(); }
    static NameBindingTable* cached(Domain* domain) { return domain->cachedTraits(); }
};
struct ScriptTables {
    static NameBindingTable* named(Domain* domain) { return domain->namedScripts(); }
    static NameBindingTable* cached(Domain* domain) { return domain->cachedScripts(); }
};

// The search of a domain's chain: caches nearest first, then definitions root first.
// `lookup(table, ns)` answers a table's value for the wanted name and sets `ns` to the
// namespace to cache a hit under.
template <class Tables, class Lookup>
uintptr_t searchDomain(Domain* domain, String* name, bool cache, Namespace*& ns, Lookup lookup) {
    // Entry 0 of the chain is `domain` itself and the last entry is the root, so the two loops
    // below run in opposite directions over the same entries.
    const uint32_t count = domain->baseCount();
    for (uint32_t i = 0; i < count; ++i) {
        const uintptr_t value = lookup(Tables::cached(domain->domainAt(i)), ns);
        // An ambiguous answer from a cache does not end the search: it only says that several
        // cached entries match, and the named tables below still decide.
        if (!isDefiniteHit(value)) continue;
        // A hit in a base's cache is copied to the asking domain, so the next search for it stops
        // at entry 0. At entry 0 it is already there.
        if (i != 0 && cache) Tables::cached(domain)->add(name, ns, value);
        return value;
    }
    // The unsigned countdown tests before it decrements: with a count of 3 it visits 2, 1, 0 and
    // then ends without wrapping into the body.
    for (uint32_t i = count; i-- > 0;) {
        Domain* defining = domain->domainAt(i);
        const uintptr_t value = lookup(Tables::named(defining), ns);
        // Ambiguity in a base ends the search at once, so a nearer domain cannot settle it. `ns`
        // is cleared because no single namespace belongs to the answer.
        if (value == kAmbiguousValue) {
            ns = nullptr;
            return kAmbiguousValue;
        }
        if (value == NameBindingTable::kNoValue) continue;
        if (cache) {
            // When the definition sits in the asking domain itself, both caches are the same table
            // and the second add alone is enough.
            if (i != 0) Tables::cached(defining)->add(name, ns, value);
            Tables::cached(domain)->add(name, ns, value);
        }
        return value;
    }
    ns = nullptr;
    return NameBindingTable::kNoValue;
}

// An exact lookup has its namespace beforehand, so it reports `wanted` even on a miss;
// `searchDomain` clears `ns` again when nothing is found.
auto byNameAndNS(String* name, Namespace* wanted) {
    return [name, wanted](const NameBindingTable* table, Namespace*& ns) {
        ns = wanted;
        return table->get(name, wanted);
    };
}

// Holds the multiname by reference, so the returned lookup must not outlive `name`; the callers
// here use it up within one search call.
auto byMultiname(const Multiname& name) {
    return [&name](const NameBindingTable* table, Namespace*& ns) { return table->getByMultiname(name, ns); };
}

auto byName(String* name) {
    return [name](const NameBindingTable* table, Namespace*& ns) { return table->findByName(name, ns); };
}

// The sentinels pass through unchanged: the ambiguous value becomes the pointer that `isAmbiguous`
// recognises. Callers test a miss as a null pointer, which requires `kNoValue` to be zero.
template <class T>
T* asObject(uintptr_t value) {
    return reinterpret_cast<T*>(value);
}

// Collected but not counted, so an uncounted pointer atom (tag 7).
Atom scriptKey(MethodInfo* script) {
    return reinterpret_cast<Atom>(script) | kAtomTagDouble;
}

// Index 0 both starts and ends the walk, so it never denotes an entry. The stored true atom
// carries no information; only the presence of the key counts.
void addScriptsOf(HeapAtomHashtable* set, const NameBindingTable* table) {
    for (uint32_t i = table->nextIndex(0); i != 0; i = table->nextIndex(i))
        set->add(scriptKey(reinterpret_cast<MethodInfo*>(table->valueAt(i))), kTrueAtom);
}

}  // namespace

// Bind before registering definitions: while the pool has no domain, `addNamedTraits` and
// `addNamedScript` put them into the pool's own tables. A null domain also removes this manager as
// the pool's lookup.
void DomainMgr::bindPoolToDomain(PoolObject* pool, Domain* domain) {
    pool->domain = domain;
    pool->setTraitsLookup(domain ? this : nullptr);
}

void DomainMgr::addPoolDefinitionsToDomain(PoolObject* pool, Domain* domain) {
    Domain* parsedInto = pool->domain;
    // Nothing to copy when either domain is absent or both are the same, since every name would
    // then already be found.
    if (!domain || !parsedInto || parsedInto == domain) return;
    const NameReferenceTable<Traits>* types = parsedInto->namedTraits();
    for (uint32_t i = types->nextIndex(0); i != 0; i = types->nextIndex(i)) {
        auto* type = reinterpret_cast<Traits*>(types->valueAt(i));
        String* name = types->nameAt(i);
        Namespace* ns = types->namespaceAt(i);
        // The parsing domain may hold types of other pools too, so entries are filtered by owner.
        // The probe covers the bases of `domain` as well: a name that a base defines is not added
        // again.
        if (type->pool() == pool && !findTraitsInDomainByNameAndNS(domain, name, ns, false))
            domain->namedTraits()->add(name, ns, type);
    }
    const NameReferenceTable<MethodInfo>* scripts = parsedInto->namedScripts();
    for (uint32_t i = scripts->nextIndex(0); i != 0; i = scripts->nextIndex(i)) {
        auto* script = reinterpret_cast<MethodInfo*>(scripts->valueAt(i));
        String* name = scripts->nameAt(i);
        Namespace* ns = scripts->namespaceAt(i);
        if (script->pool() == pool && !findScriptInDomainByNameAndNS(domain, name, ns, false))
            domain->namedScripts()->add(name, ns, script);
    }
}

// ----- types

void DomainMgr::addNamedTraits(PoolObject* pool, String* name, Namespace* ns, Traits* type) {
    Domain* domain = pool->domain;
    if (!domain) {
        addNamedTraitsToPool(pool, name, ns, type);
        return;
    }
    // The first definition along the chain keeps the name; a later type of the same name and
    // namespace is silently left out of the table.
    if (!findTraitsInDomainByNameAndNS(domain, name, ns, false)) domain->namedTraits()->add(name, ns, type);
}

void DomainMgr::addNamedTraitsToPool(PoolObject* pool, String* name, Namespace* ns, Traits* type) {
    if (!findTraitsInPoolByNameAndNS(pool, name, ns, false)) pool->namedTraits->add(name, ns, type);
}

Traits* DomainMgr::findTraitsInDomainByNameAndNS(Domain* domain, String* name, Namespace* ns, bool cache) {
    Namespace* foundIn = nullptr;
    return asObject<Traits>(searchDomain<TypeTables>(domain, name, cache, foundIn, byNameAndNS(name, ns)));
}

Traits* DomainMgr::findTraitsInPoolByNameAndNS(PoolObject* pool, String* name, Namespace* ns, bool cache) {
    // The pool cache answers before the domain is asked, so a cached result stays even if the
    // domain gains that name afterwards.
    if (Traits* cached = pool->cachedTraits->get(name, ns)) return cached;
    Traits* found = pool->domain ? findTraitsInDomainByNameAndNS(pool->domain, name, ns, cache) : nullptr;
    // Reached without a domain or after a miss there, so a domain's definition wins over one in
    // the pool's own table.
    if (!found) found = pool->namedTraits->get(name, ns);
    if (found && cache) pool->cachedTraits->add(name, ns, found);
    return found;
}

Traits* DomainMgr::findTraitsInPoolByName(PoolObject* pool, String* name) {
    Namespace* ns = nullptr;
    return asObject<Traits>(pool->namedTraits->findByName(name, ns));
}

Traits* DomainMgr::findTraitsInPoolByMultiname(PoolObject* pool, const Multiname& name) {
    if (name.isAttribute() || name.isRuntimeName() || name.isRuntimeNamespace() || name.isAnyName() ||
        name.isAnyNamespace())
        return nullptr;
    Traits* found = nullptr;
    for (uint32_t i = 0, count = name.namespaceCount(); i < count; ++i) {
        Namespace* ns = name.getNamespace(i);
        if (!ns) continue;
        Traits* type = findTraitsInPoolByNameAndNS(pool, name.getName(), ns, true);
        if (!type) continue;
        // Two namespaces leading to the same type are no conflict. With A giving T and B giving T
        // the answer is T; if B gives U instead, it is ambiguous.
        if (found && found != type) return ambiguous<Traits>();
        found = type;
    }
    return found;
}

Traits* DomainMgr::findTraitsInPoolByMultiname(PoolObject* pool, const Multiname& name,
                                               bool& isAmbiguousName) {
    Traits* found = findTraitsInPoolByMultiname(pool, name);
    // Splits the sentinel into a flag and a null result, so users of the interface never receive a
    // pointer they must not dereference.
    isAmbiguousName = isAmbiguous(found);
    return isAmbiguousName ? nullptr : found;
}

Traits* DomainMgr::findTraitsInPoolByNameAndNS(PoolObject* pool, String* name, Namespace* ns) {
    return findTraitsInPoolByNameAndNS(pool, name, ns, true);
}

// ----- scripts

void DomainMgr::addNamedScript(PoolObject* pool, String* name, Namespace* ns, MethodInfo* script) {
    Domain* domain = pool->domain;
    // Unlike types, which go to the domain whatever their namespace, a script goes there only when
    // its namespace has a prefix.
    if (domain && ns->getPrefix() > kNullNamespaceAtom) {
        if (!findScriptInDomainByNameAndNS(domain, name, ns, false))
            domain->namedScripts()->add(name, ns, script);
        return;
    }
    if (!findScriptInPoolByNameAndNS(pool, name, ns, false)) pool->namedScripts->add(name, ns, script);
}

MethodInfo* DomainMgr::findScriptInDomainByNameAndNS(Domain* domain, String* name, Namespace* ns,
                                                     bool cache) {
    Namespace* foundIn = nullptr;
    return asObject<MethodInfo>(
        searchDomain<ScriptTables>(domain, name, cache, foundIn, byNameAndNS(name, ns)));
}

MethodInfo* DomainMgr::findScriptInPoolByNameAndNS(PoolObject* pool, String* name, Namespace* ns,
                                                   bool cache) {
    if (MethodInfo* cached = pool->cachedScripts->get(name, ns)) return cached;
    MethodInfo* found = pool->domain ? findScriptInDomainByNameAndNS(pool->domain, name, ns, cache) : nullptr;
    if (!found) found = pool->namedScripts->get(name, ns);
    if (found && cache) pool->cachedScripts->add(name, ns, found);
    return found;
}

MethodInfo* DomainMgr::findScriptInDomainByMultiname(Domain* domain, const Multiname& name, Namespace*& ns) {
    return asObject<MethodInfo>(
        searchDomain<ScriptTables>(domain, name.getName(), true, ns, byMultiname(name)));
}

MethodInfo* DomainMgr::findScriptInPoolByMultiname(PoolObject* pool, const Multiname& name) {
    Namespace* ns = nullptr;
    uintptr_t value = pool->cachedScripts->NameBindingTable::getByMultiname(name, ns);
    if (isDefiniteHit(value)) return asObject<MethodInfo>(value);
    value = pool->domain
                ? searchDomain<ScriptTables>(pool->domain, name.getName(), true, ns, byMultiname(name))
                : NameBindingTable::kNoValue;
    // Only a plain miss falls back to the pool's own scripts; an ambiguous answer from the domain
    // is kept and returned uncached.
    if (value == NameBindingTable::kNoValue)
        value = pool->namedScripts->NameBindingTable::getByMultiname(name, ns);
    if (isDefiniteHit(value)) pool->cachedScripts->NameBindingTable::add(name.getName(), ns, value);
    return asObject<MethodInfo>(value);
}

MethodInfo* DomainMgr::findScriptInPoolByName(PoolObject* pool, String* name) {
    Namespace* ns = nullptr;
    uintptr_t value = pool->cachedScripts->findByName(name, ns);
    if (isDefiniteHit(value)) return asObject<MethodInfo>(value);
    value = pool->domain ? searchDomain<ScriptTables>(pool->domain, name, true, ns, byName(name))
                         : NameBindingTable::kNoValue;
    if (value == NameBindingTable::kNoValue) value = pool->namedScripts->findByName(name, ns);
    if (isDefiniteHit(value)) pool->cachedScripts->NameBindingTable::add(name, ns, value);
    return asObject<MethodInfo>(value);
}

// ----- script environments

void DomainMgr::addNamedScriptEnvs(AbcEnv* abcEnv, const Zunder::GCList<ScriptEnv>& scriptEnvs) {
    DomainEnv* domainEnv = abcEnv->domainEnv();
    if (!domainEnv) return;
    PoolObject* pool = abcEnv->pool();
    Zunder::GC* gc = m_core->gc;
    // A temporary set of the scripts that won a name, making the test for each environment below a
    // single lookup.
    auto* named = new (gc) HeapAtomHashtable(gc, 2);
    addScriptsOf(named, pool->namedScripts);
    // Takes the domain's own table only, not those of its bases.
    if (Domain* domain = pool->domain) addScriptsOf(named, domain->namedScripts());
    for (uint32_t i = 0, count = scriptEnvs.length(); i < count; ++i) {
        ScriptEnv* env = scriptEnvs.get(i);
        // A script whose name was already taken at registration is in neither table, so its
        // environment is not stored here.
        if (env && named->contains(scriptKey(env->method()))) domainEnv->addScriptEnv(env->method(), env);
    }
    delete named;
}

ScriptEnv* DomainMgr::findScriptEnvInDomainEnvByScript(DomainEnv* domainEnv, MethodInfo* script) {
    // Accepts the raw result of a script search: a miss and an ambiguous script both give null.
    // Callers that must report ambiguity check for it first.
    if (!domainEnv || !script || isAmbiguous(script)) return nullptr;
    if (ScriptEnv* found = domainEnv->getScriptEnv(script)) return found;
    if (domainEnv->chainCount() <= 1) return nullptr;
    Domain* defining = script->pool()->domain;
    for (uint32_t i = 1; i < domainEnv->chainCount(); ++i) {
        DomainEnv* candidate = domainEnv->domainEnvAt(i);
        // Among the bases, only the environment of the domain the script's pool is bound to is
        // asked.
        if (candidate->domain() != defining) continue;
        ScriptEnv* found = candidate->getScriptEnv(script);
        // Stored in the asking environment too, so the next call is answered by the first lookup.
        // A miss in the matching environment ends the search with null.
        if (found) domainEnv->addScriptEnv(script, found);
        return found;
    }
    return nullptr;
}

ScriptEnv* DomainMgr::findScriptEnvInDomainEnvByMultiname(DomainEnv* domainEnv, const Multiname& name) {
    Namespace* ns = nullptr;
    MethodInfo* script = findScriptInDomainByMultiname(domainEnv->domain(), name, ns);
    if (isAmbiguous(script)) return ambiguous<ScriptEnv>();
    return findScriptEnvInDomainEnvByScript(domainEnv, script);
}

ScriptEnv* DomainMgr::findScriptEnvInAbcEnvByMultiname(AbcEnv* abcEnv, const Multiname& name) {
    MethodInfo* script = findScriptInPoolByMultiname(abcEnv->pool(), name);
    if (isAmbiguous(script)) return ambiguous<ScriptEnv>();
    return findScriptEnvInDomainEnvByScript(abcEnv->domainEnv(), script);
}

// Ambiguity is not reported here, in contrast to the multiname lookups: an ambiguous script comes
// back as null.
ScriptEnv* DomainMgr::findScriptEnvInAbcEnvByName(AbcEnv* abcEnv, String* name) {
    return findScriptEnvInDomainEnvByScript(abcEnv->domainEnv(),
                                            findScriptInPoolByName(abcEnv->pool(), name));
}

}  // namespace Quenvar

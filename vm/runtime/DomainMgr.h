#pragma once
// The core's lookups of types and scripts by name: through a pool, the domain the pool
// is bound to and that domain's bases, with a cache at each level.
//
// A definition is found in the named tables of the chain root first, so a base
// domain's definition shadows a derived domain's of the same name; a pool's own tables
// (the private definitions of its block) come after its domain. What a search finds
// is cached in the asking domain, in the domain that defines it and in the asking pool
// when the caller asks for caching; caches are searched before the named tables, so
// once a name was found through a domain it keeps that answer there.
//
// A lookup that matches two different definitions answers `ambiguous<T>()`; the caller
// raises the ambiguity error where it applies. Nothing ambiguous is ever cached.

#include <cstdint>

#include "vm/abc/TraitsInPoolLookup.h"
#include "vm/core/NameBindingTable.h"

namespace Zunder {
template <class T>
class GCList;
}

namespace Quenvar {

class AbcEnv;
class AvmCore;
class Domain;
class DomainEnv;
class MethodInfo;
class Multiname;
class Namespace;
class PoolObject;
class ScriptEnv;
class String;
class Traits;

class DomainMgr final : public TraitsInPoolLookup {
public:
    explicit DomainMgr(AvmCore* core) : m_core(core) {}

    template <class T>
    static T* ambiguous() {
        return reinterpret_cast<T*>(NameBindingTable::kAmbiguousValue);
    }
    static bool isAmbiguous(const void* found) {
        return reinterpret_cast<uintptr_t>(found) == NameBindingTable::kAmbiguousValue;
    }

    AvmCore* core() const { return m_core; }

    // Binds `pool` to `domain`: the pool's types are then found and registered through
    // this manager.
    void bindPoolToDomain(PoolObject* pool, Domain* domain);
    // A block this core parsed before, loaded again into another domain: the types and
    // scripts the pool defined in the domain it was parsed into are named in `domain` too,
    // where the new load looks its definitions up. A name `domain` already has is kept.
    void addPoolDefinitionsToDomain(PoolObject* pool, Domain* domain);

    // ----- types
    void addNamedTraits(PoolObject* pool, String* name, Namespace* ns, Traits* type) override;
    void addNamedTraitsToPool(PoolObject* pool, String* name, Namespace* ns, Traits* type);
    Traits* findTraitsInDomainByNameAndNS(Domain* domain, String* name, Namespace* ns, bool cache);
    Traits* findTraitsInPoolByNameAndNS(PoolObject* pool, String* name, Namespace* ns, bool cache);
    // The first entry of that name in the pool's own named types, in any namespace.
    Traits* findTraitsInPoolByName(PoolObject* pool, String* name);
    // Null for an attribute, a runtime-qualified name, or one without a name or a
    // namespace; `ambiguous<Traits>()` when two namespaces give different types.
    Traits* findTraitsInPoolByMultiname(PoolObject* pool, const Multiname& name);

    // The pool's view, with caching.
    Traits* findTraitsInPoolByMultiname(PoolObject* pool, const Multiname& name, bool& ambiguous) override;
    Traits* findTraitsInPoolByNameAndNS(PoolObject* pool, String* name, Namespace* ns) override;

    // ----- scripts
    // A namespace with a prefix defines for the whole domain; one without (the private
    // namespaces of a block) only for the pool.
    void addNamedScript(PoolObject* pool, String* name, Namespace* ns, MethodInfo* script) override;
    MethodInfo* findScriptInDomainByNameAndNS(Domain* domain, String* name, Namespace* ns, bool cache);
    MethodInfo* findScriptInPoolByNameAndNS(PoolObject* pool, String* name, Namespace* ns, bool cache);
    // `ns` becomes the namespace the script was found in.
    MethodInfo* findScriptInDomainByMultiname(Domain* domain, const Multiname& name, Namespace*& ns);
    MethodInfo* findScriptInPoolByMultiname(PoolObject* pool, const Multiname& name);
    MethodInfo* findScriptInPoolByName(PoolObject* pool, String* name);

    // ----- script environments
    // Stores each listed environment whose script is named in the pool's own scripts or
    // its domain's in the AbcEnv's domain environment.
    void addNamedScriptEnvs(AbcEnv* abcEnv, const Zunder::GCList<ScriptEnv>& scriptEnvs);
    ScriptEnv* findScriptEnvInDomainEnvByScript(DomainEnv* domainEnv, MethodInfo* script);
    ScriptEnv* findScriptEnvInDomainEnvByMultiname(DomainEnv* domainEnv, const Multiname& name);
    ScriptEnv* findScriptEnvInAbcEnvByMultiname(AbcEnv* abcEnv, const Multiname& name);
    ScriptEnv* findScriptEnvInAbcEnvByName(AbcEnv* abcEnv, String* name);

private:
    AvmCore* const m_core;
};

}  // namespace Quenvar

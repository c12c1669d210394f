#pragma once
// How a pool finds the types its names stand for, and where new types and the scripts
// that define names are registered: the operations of the domain the pool is bound to.
// A pool with no lookup installed answers from its own named-type table and its cache
// of types found, and registers new types and scripts in its own tables.

#include <cstdint>

namespace Quenvar {

class MethodInfo;
class Multiname;
class Namespace;
class PoolObject;
class String;
class Traits;

class TraitsInPoolLookup {
public:
    virtual ~TraitsInPoolLookup() = default;
    // The type `name` stands for in `pool`'s domain, or null; `ambiguous` is set when
    // more than one type matches.
    virtual Traits* findTraitsInPoolByMultiname(PoolObject* pool, const Multiname& name, bool& ambiguous) = 0;
    virtual Traits* findTraitsInPoolByNameAndNS(PoolObject* pool, String* name, Namespace* ns) = 0;
    virtual void addNamedTraits(PoolObject* pool, String* name, Namespace* ns, Traits* type) = 0;
    virtual void addNamedScript(PoolObject* pool, String* name, Namespace* ns, MethodInfo* script) = 0;
};

}  // namespace Quenvar

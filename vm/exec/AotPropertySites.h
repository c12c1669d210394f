#pragma once
// Property reads and writes of compiled code through the site record of a name of the
// running block (`PropertySiteCache`). When the record holds the object's type and the
// object is a base script object whose own table already exists, a read is one look
// into that table (first where the key lay last time, then a probe) and a write one
// store into it; anything else takes the full lookup of `aotGetProperty` and
// `aotSetProperty`, which fills the record when the object qualifies. The answers, the
// lookup order and the errors are the full lookup's.
//
// Compiled code takes a record once per body, by the generated multiname constant:
//     PropertySite* x = aotPropertySite(env, multinames::x);
//     aotSetProperty(frame, x, o, aotGetProperty(frame, x, o));

#include <cstdint>
#include <typeinfo>

#include "abc/PropertySiteCache.h"
#include "core/AtomHashtable.h"
#include "runtime/ScriptObject.h"

namespace Quenvar {

class MethodEnv;
class MethodFrame;

// The record of multiname `multinameIndex` of the block running in `env`; an index that
// is not below the block's multiname count stops the process.
PropertySite* aotPropertySite(MethodEnv* env, uint32_t multinameIndex);

// The full lookups of the site's name, each filling the record when the object qualifies.
Atom aotGetPropertyThroughLookup(MethodFrame* frame, PropertySite* site, Atom object);
void aotSetPropertyThroughLookup(MethodFrame* frame, PropertySite* site, Atom object, Atom value);

// The own table of an object the record answers for, when that table has its array;
// null for every other value.
inline AtomHashtable* siteTableOf(const PropertySite* site, Atom object) {
    if (!isObjectAtom(object)) return nullptr;
    ScriptObject* target = atomObject(object);
    if (!target || target->vtable() != site->type() || &typeid(*target) != &typeid(ScriptObject)) return nullptr;
    auto* table = reinterpret_cast<AtomHashtable*>(reinterpret_cast<char*>(target) + site->tableOffset());
    return table->isInitialized() ? table : nullptr;
}

inline Atom aotGetProperty(MethodFrame* frame, PropertySite* site, Atom object) {
    if (const AtomHashtable* table = siteTableOf(site, object)) {
        Atom value;
        if (table->findValueFrom(site->key(), site->position(), value)) return value;
    }
    return aotGetPropertyThroughLookup(frame, site, object);
}

inline void aotSetProperty(MethodFrame* frame, PropertySite* site, Atom object, Atom value) {
    if (AtomHashtable* table = siteTableOf(site, object)) {
        if (!table->replaceValueAt(site->position(), site->key(), value)) table->add(site->key(), value);
        return;
    }
    aotSetPropertyThroughLookup(frame, site, object, value);
}

}  // namespace Quenvar

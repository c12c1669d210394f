#pragma once
// Property reads and writes through the site record of a name of the running block
// (`PropertySiteCache`), for compiled code and the interpreter alike. When the record
// holds the object's type and the object is a base script object whose own table
// already exists, a read is one look into that table (first where the key lay last
// time, then a probe; a key the table lacks is looked for along the delegates) and a
// write one store into it; anything else takes the full lookup, after which the record
// is filled when the object qualifies. The answers, the lookup order and the errors are
// the full lookup's.
//
// Compiled code takes a record once per body, by the generated multiname constant:
//     PropertySite* x = aotPropertySite(env, multinames::x);
//     aotSetProperty(frame, x, o, aotGetProperty(frame, x, o));
// The interpreter takes the record of its instruction's multiname index and calls
// `readThroughSite`/`writeThroughSite` before its own lookup, and
// `fillSiteOfUnboundName` when that lookup found no binding.

#include <cstdint>
#include <typeinfo>

#include "vm/abc/PropertySiteCache.h"
#include "vm/core/AtomHashtable.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class MethodEnv;
class MethodFrame;

// The record of multiname `multinameIndex` of the block running in `env`; an index that
// is not below the block's multiname count stops the process.
PropertySite* aotPropertySite(MethodEnv* env, uint32_t multinameIndex);

// The full lookups of the site's name, each filling the record when the object qualifies.
Atom aotGetPropertyThroughLookup(MethodFrame* frame, PropertySite* site, Atom object);
void aotSetPropertyThroughLookup(MethodFrame* frame, PropertySite* site, Atom object, Atom value);

// aotGetProperty and aotSetProperty past their first look: the record's answer by a
// probe (or along the delegates, or by an added key), else the full lookup.
Atom aotGetPropertyPastSlot(MethodFrame* frame, PropertySite* site, Atom object);
void aotSetPropertyPastSlot(MethodFrame* frame, PropertySite* site, Atom object, Atom value);

// After a lookup found no binding for the record's name in the type of `object`: the
// record takes that type when the object qualifies.
void fillSiteOfUnboundName(PropertySite* site, Atom object);

// The value of the record's key along the delegates of `object`, undefined when none
// holds it: what a base script object's read gives for a key its own table lacks.
Atom siteDelegateValue(const PropertySite* site, ScriptObject* object);

// The own table of an object the record answers for, when that table has its array;
// null for every other value.
inline AtomHashtable* siteTableOf(const PropertySite* site, Atom object) {
    if (!isObjectAtom(object)) return nullptr;
    ScriptObject* target = atomObject(object);
    if (!target || target->vtable() != site->type() || &typeid(*target) != &typeid(ScriptObject))
        return nullptr;
    auto* table = reinterpret_cast<AtomHashtable*>(reinterpret_cast<char*>(target) + site->tableOffset());
    return table->isInitialized() ? table : nullptr;
}

// The two hit paths are forced inline: a hit is a few loads and compares, and the
// interpreter's dispatch loop is too large for the compiler to take them in unasked.
//
// True, with the value of the record's name on `object` in `value`, when the record
// answers for the object; false, with `value` untouched, for every other value.
[[gnu::always_inline]] inline bool readThroughSite(PropertySite* site, Atom object, Atom& value) {
    const AtomHashtable* table = siteTableOf(site, object);
    if (!table) return false;
    if (!table->findValueFrom(site->key(), site->position(), value))
        value = siteDelegateValue(site, atomObject(object));
    return true;
}

// True, with `value` stored under the record's name in the object's own table, when the
// record answers for the object; false, with nothing stored, for every other value.
[[gnu::always_inline]] inline bool writeThroughSite(PropertySite* site, Atom object, Atom value) {
    AtomHashtable* table = siteTableOf(site, object);
    if (!table) return false;
    if (!table->replaceValueAt(site->position(), site->key(), value)) table->add(site->key(), value);
    return true;
}

// Compiled code's reads and writes look first at the slot where the record's key lay
// last time, which makes no call, so the compiler takes them into the body that uses
// them; every other case goes on out of line.
inline Atom aotGetProperty(MethodFrame* frame, PropertySite* site, Atom object) {
    Atom value;
    if (const AtomHashtable* table = siteTableOf(site, object))
        if (table->findValueAt(site->position(), site->key(), value)) return value;
    return aotGetPropertyPastSlot(frame, site, object);
}

inline void aotSetProperty(MethodFrame* frame, PropertySite* site, Atom object, Atom value) {
    if (AtomHashtable* table = siteTableOf(site, object))
        if (table->replaceValueAt(site->position(), site->key(), value)) return;
    aotSetPropertyPastSlot(frame, site, object, value);
}

}  // namespace Quenvar

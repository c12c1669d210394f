#pragma once
// What compiled code's property sites remember about the last object they read or
// wrote, one record per multiname index of a block in one block environment, so a
// repeated get or set of one name on objects of one type is one type compare and one
// probe of the object's own dynamic-property table.
//
// A record answers only for objects whose C++ class is the base script object and whose
// type is the record's: a resolved, dynamic type with an inline table, in which the
// record's name has no binding. For those the full lookup (the binding in the type, the
// object's own multiname, atom and table steps) is fixed by the type alone: a resolved
// type's bindings, flags and layout never change, and the base class's steps are known.
// Every other object, or a type the record does not hold, takes the full lookup, which
// may fill the record anew. The record also keeps where the key lay in the last table
// it was found in, a place only ever looked at first and checked to hold the key. The
// record holds its type alive, so no other type can come to live at its address while
// the record names it; the key is the name's own interned string or its integer index,
// which the block's table of resolved names keeps alive.
//
// Records belong to one core's block environment: a core's thread alone reads and fills
// them.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "vm/core/Atom.h"

namespace Quenvar {

class Multiname;
class ResolvedNameTable;
class VTable;

// One site's memory: the type whose objects keep the name in their own table, where
// that table lies in them and the key it is stored under. Empty until filled.
class PropertySite {
public:
    // The block's name this record serves.
    const Multiname* name() const { return m_name; }
    VTable* type() const { return m_type; }
    Atom key() const { return m_key; }
    uint32_t tableOffset() const { return m_tableOffset; }
    // Where the key lay in the last table it was found in: the first place a probe of
    // the next object's table looks.
    uint32_t& position() { return m_position; }

    void fill(VTable* type, Atom key, uint32_t tableOffset);

private:
    friend class PropertySiteCache;

    Zunder::GCMember<VTable> m_type;
    const Multiname* m_name = nullptr;
    Atom m_key = 0;
    uint32_t m_tableOffset = 0;
    uint32_t m_position = 0;
};

class PropertySiteCache final : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kTraceChunk = 250;

    // One empty record per entry of `names`, each serving that entry's name.
    static PropertySiteCache* create(Zunder::GC* gc, const ResolvedNameTable* names);
    ~PropertySiteCache() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    uint32_t count() const { return m_count; }
    // The index is below the count.
    PropertySite* site(uint32_t index) { return sites() + index; }

private:
    explicit PropertySiteCache(const ResolvedNameTable* names);
    PropertySite* sites() { return reinterpret_cast<PropertySite*>(this + 1); }

    uint32_t m_count;
    // gcTrace names every record's type, 250 records per step; the records follow the
    // object.
};

}  // namespace Quenvar

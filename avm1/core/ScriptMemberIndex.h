#pragma once
// The hash index over a legacy object's member array: positions into the array, found
// along the names' probe sequence (NameProbeSequence.h); all bits set marks an empty
// entry, all but the lowest a deleted one. Inserting
// first grows the index when 5 x (used + 1) >= 4 x capacity: double, or the same
// size when 5 or more entries are deleted; every live position is then inserted again.

#include <cstdint>

#include "base/memory/GCObject.h"

namespace Zunder {
class GC;
class StringRep16;
}  // namespace Zunder

namespace avm1 {

class ScriptMember;
class ScriptNameTable;

class ScriptMemberIndex : public Zunder::GCObject {
public:
    static constexpr uint32_t kEmpty = 0xFFFFFFFF;
    static constexpr uint32_t kDeleted = 0xFFFFFFFE;

    // `capacity` is a power of two.
    static ScriptMemberIndex* create(Zunder::GC* gc, uint32_t capacity);

    uint32_t capacity() const { return m_capacity; }
    uint32_t used() const { return m_used; }
    uint32_t deleted() const { return m_deleted; }

    // The index may be replaced by a larger one: the caller stores the answer.
    ScriptMemberIndex* insert(const ScriptNameTable& names, const ScriptMember* members, uint32_t position);
    bool remove(const ScriptNameTable& names, const ScriptMember* members, Zunder::StringRep16* name,
                bool caseSensitive);
    // The member's position, or kEmpty.
    uint32_t find(const ScriptNameTable& names, const ScriptMember* members, Zunder::StringRep16* name,
                  bool caseSensitive) const;

private:
    ScriptMemberIndex(uint32_t capacity) : m_capacity(capacity) {}
    uint32_t* positions() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* positions() const { return reinterpret_cast<const uint32_t*>(this + 1); }
    // The entry the probe for the name stops at.
    uint32_t probe(const ScriptNameTable& names, const ScriptMember* members, Zunder::StringRep16* name,
                   bool caseSensitive) const;

    uint32_t m_capacity;
    uint32_t m_used = 0;
    uint32_t m_deleted = 0;
    uint32_t m_padding = 0;
};

}  // namespace avm1

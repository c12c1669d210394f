#pragma once
// One slot of a legacy object's member array. The name word is the interned name's
// pointer with the flags 0x1 and 0x2 in its low bits; bit 2 set means it points to a
// ScriptMemberExtra instead, which holds the name, the other attribute flags and the
// persistence flags of the shared-object code. A slot whose name word is 0 is the hole
// a deletion leaves. Slots live inside exactly traced collector objects, which call
// `trace`; stores of the name word are barriered against their container.

#include <cstdint>

#include "avm1/core/ScriptMemberFlags.h"
#include "base/legacy/RCScriptAtom.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace Zunder {
class StringRep16;
}

namespace avm1 {

class ScriptMemberExtra : public Zunder::GCTraceableObject {
public:
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(name);
        return false;
    }

    Zunder::GCMember<Zunder::StringRep16> name;
    uint8_t persistFlags = 0;
    uint16_t flags = 0;
};

class ScriptMember {
public:
    RCScriptAtom value;
    // The debugger's watch on the member: its mask (kWatchOnWrite: a write stops the
    // player) and the client's tag.
    static constexpr uint16_t kWatchOnWrite = 2;
    uint16_t debugTag[2] = {0, 0};

    Zunder::StringRep16* name() const;
    bool isHole() const { return m_nameWord == 0; }
    uint16_t getFlags() const;
    void setFlags(Zunder::GC* gc, uint16_t mask);
    void clearFlags(uint16_t mask);
    uint8_t getPersistFlags() const { return extra() ? extra()->persistFlags : 0; }
    void setPersistFlags(Zunder::GC* gc, uint8_t flags);
    bool isPersistFlag0() const { return getPersistFlags() & 1; }
    bool isPersistFlag1() const { return getPersistFlags() & 2; }
    void setPersistFlag0(Zunder::GC* gc) { setPersistFlags(gc, getPersistFlags() | 1); }

    // Keeps the flags.
    void setName(Zunder::StringRep16* name);
    // A bare name on a fresh slot: flags and any extra record are dropped.
    void setNameRaw(Zunder::StringRep16* name);
    // Releases the value, frees the extra record and leaves a hole.
    void clear();
    // Moves the name word (flags and extra record with it) from a slot that then
    // holds none; used when the member array is compacted.
    void takeNameFrom(ScriptMember& source);
    // Assigns keeping the slot's bound-value name.
    void assignValue(Zunder::GC* gc, ScriptAtom newValue);

    void trace(Zunder::GC* gc) const;

private:
    static constexpr uint64_t kExtraBit = 4;
    static constexpr uint64_t kFlagBits = 7;

    ScriptMemberExtra* extra() const {
        return (m_nameWord & kExtraBit) ? reinterpret_cast<ScriptMemberExtra*>(m_nameWord & ~kFlagBits)
                                        : nullptr;
    }
    ScriptMemberExtra* ensureExtra(Zunder::GC* gc);
    void storeNameWord(uint64_t word);

    uint64_t m_nameWord = 0;
};

}  // namespace avm1

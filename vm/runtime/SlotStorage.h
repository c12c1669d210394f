#pragma once
// The storage of a native class's script slots: the generated slot structs that a
// native class embeds (as its public member `m_slots`, whose offset the generated
// native-class row takes) are made of these fields, and compiled bodies reach any slot
// by its generated offset through the functions below.
//
// A slot is written only through the store its storage kind needs: an atom slot with
// the atom barrier (which also keeps the counts of counted atoms), a String, Namespace
// or object slot with the counted-pointer barrier, the 32-bit and double slots plainly.
// The object that holds the slot is the barrier's container, so a store never lets a
// marked object point at an unmarked value while a collection marks.

#include <cstdint>

#include "base/memory/GC.h"
#include "vm/core/Atom.h"

namespace Quenvar {

class Namespace;
class ScriptObject;
class String;

// An atom slot inside a native class. The VM stores into it through its slot barriers;
// its owner names it in its gcTrace, and it releases its counted referent when the
// owner dies.
class AtomMember {
public:
    AtomMember() = default;
    AtomMember(const AtomMember&) = delete;
    AtomMember& operator=(const AtomMember&) = delete;
    ~AtomMember();

    Atom get() const { return m_atom; }

private:
    Atom m_atom = 0;
};
static_assert(sizeof(AtomMember) == sizeof(Atom));

namespace SlotAccess {

template <class T>
T& at(ScriptObject* object, uint32_t offset) {
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset);
}

inline Atom atom(ScriptObject* object, uint32_t offset) {
    return at<Atom>(object, offset);
}
template <class T>
T* pointer(ScriptObject* object, uint32_t offset) {
    return at<T*>(object, offset);
}
inline int32_t integer(ScriptObject* object, uint32_t offset) {
    return at<int32_t>(object, offset);
}
inline uint32_t uinteger(ScriptObject* object, uint32_t offset) {
    return at<uint32_t>(object, offset);
}
inline bool boolean(ScriptObject* object, uint32_t offset) {
    return at<int32_t>(object, offset) != 0;
}
inline double number(ScriptObject* object, uint32_t offset) {
    return at<double>(object, offset);
}

// An atom slot typed Object holds null where undefined is stored.
void setAtom(ScriptObject* object, uint32_t offset, Atom value);
void setObjectTypedAtom(ScriptObject* object, uint32_t offset, Atom value);
void setCounted(ScriptObject* object, uint32_t offset, Zunder::RCObject* value);
void setString(ScriptObject* object, uint32_t offset, String* value);
void setNamespace(ScriptObject* object, uint32_t offset, Namespace* value);
void setObject(ScriptObject* object, uint32_t offset, ScriptObject* value);
inline void setInteger(ScriptObject* object, uint32_t offset, int32_t value) {
    at<int32_t>(object, offset) = value;
}
inline void setUinteger(ScriptObject* object, uint32_t offset, uint32_t value) {
    at<uint32_t>(object, offset) = value;
}
inline void setBoolean(ScriptObject* object, uint32_t offset, bool value) {
    at<int32_t>(object, offset) = value ? 1 : 0;
}
inline void setNumber(ScriptObject* object, uint32_t offset, double value) {
    at<double>(object, offset) = value;
}

}  // namespace SlotAccess

}  // namespace Quenvar

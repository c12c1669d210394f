#pragma once
// A script value is one tagged 64-bit word, an Atom. The low 3 bits are the tag:
//
//   0 none       only the word 0, which means null
//   1 object     pointer to a ScriptObject (8-byte aligned)
//   2 string     pointer to a String
//   3 namespace  pointer to a Namespace
//   4 undefined  only the word 4
//   5 boolean    false is 5, true is 13 (payload 0 or 1)
//   6 integer    a signed value shifted left by 3, payload range -2^53 .. 2^53-1
//   7 double     pointer to an 8-byte collector block (no pointers) holding a double
//
// Every word below 4 is null: 0, and the three pointer tags with a null pointer. So
// "null" is `atom < 4` and "null or undefined" is `atom < 5`; code storing the null
// object uses 1. Object, string and namespace atoms above 7 are counted atoms: a slot
// holding one owns one reference of its referent. Double boxes are not counted; they
// live as long as the collector finds them.
//
// Boxing from 32-bit integers always fits the payload; arithmetic may produce integer
// atoms anywhere in the 54-bit payload range, so every reader uses the full payload.

#include <cstdint>

#include "base/vmpi/VMList.h"
#include "vm/core/AtomType.h"

namespace Quenvar {

class ScriptObject;
class String;
class Namespace;

enum AtomTag : uint32_t {
    kAtomTagNone = 0,
    kAtomTagObject = 1,
    kAtomTagString = 2,
    kAtomTagNamespace = 3,
    kAtomTagUndefined = 4,
    kAtomTagBoolean = 5,
    kAtomTagInteger = 6,
    kAtomTagDouble = 7,
};

using Zunder::kAtomTagMask;
constexpr int kAtomTagBits = 3;

constexpr Atom kNullObjectAtom = kAtomTagObject;
constexpr Atom kNullStringAtom = kAtomTagString;
constexpr Atom kNullNamespaceAtom = kAtomTagNamespace;
constexpr Atom kUndefinedAtom = kAtomTagUndefined;
constexpr Atom kFalseAtom = kAtomTagBoolean;
constexpr Atom kTrueAtom = kAtomTagBoolean | (1 << kAtomTagBits);
constexpr Atom kIntegerZeroAtom = kAtomTagInteger;

// 2^64 over the golden ratio: the top bits of a word times it spread words that differ
// only in their low bits, as addresses and hashes of similar texts do. Hash tables keyed
// by addresses or string hashes take their home slots from those bits.
constexpr uint64_t kGoldenRatioWord = 0x9E3779B97F4A7C15;

constexpr int64_t kIntegerAtomMax = (int64_t(1) << 53) - 1;
constexpr int64_t kIntegerAtomMin = -(int64_t(1) << 53);

// The tag of a word, 0 for every null word.
constexpr uint32_t atomTag(Atom atom) {
    return atom < 4 ? kAtomTagNone : uint32_t(atom & kAtomTagMask);
}
constexpr uint32_t atomKind(Atom atom) {
    return uint32_t(atom & kAtomTagMask);
}

constexpr bool isNullAtom(Atom atom) {
    return atom < 4;
}
constexpr bool isNullOrUndefinedAtom(Atom atom) {
    return atom < 5;
}
constexpr bool isUndefinedAtom(Atom atom) {
    return atom == kUndefinedAtom;
}
// The pointer kinds are true only for a non-null pointer.
constexpr bool isObjectAtom(Atom atom) {
    return atomKind(atom) == kAtomTagObject && atom >= 4;
}
constexpr bool isStringAtom(Atom atom) {
    return atomKind(atom) == kAtomTagString && atom >= 4;
}
constexpr bool isNamespaceAtom(Atom atom) {
    return atomKind(atom) == kAtomTagNamespace && atom >= 4;
}
constexpr bool isBooleanAtom(Atom atom) {
    return atomKind(atom) == kAtomTagBoolean;
}
constexpr bool isIntegerAtom(Atom atom) {
    return atomKind(atom) == kAtomTagInteger;
}
constexpr bool isDoubleAtom(Atom atom) {
    return atomKind(atom) == kAtomTagDouble;
}
constexpr bool isNumberAtom(Atom atom) {
    return atomKind(atom) >= kAtomTagInteger;
}

// A pointer atom refers to collector memory (tags 1, 2, 3 and 7); a counted atom to a
// reference-counted object. The rule is base's, shared with the collector and its atom
// lists.
using Zunder::isCountedAtom;
using Zunder::isPointerAtom;

// The payload pointer with the tag cleared.
inline void* atomPtr(Atom atom) {
    return reinterpret_cast<void*>(atom & ~kAtomTagMask);
}
inline ScriptObject* atomObject(Atom atom) {
    return static_cast<ScriptObject*>(atomPtr(atom));
}
inline String* atomString(Atom atom) {
    return static_cast<String*>(atomPtr(atom));
}
inline Namespace* atomNamespace(Atom atom) {
    return static_cast<Namespace*>(atomPtr(atom));
}
inline Zunder::RCObject* atomCountedObject(Atom atom) {
    return static_cast<Zunder::RCObject*>(atomPtr(atom));
}

// The integer payload, sign-extended from its 61 stored bits.
constexpr int64_t atomInteger(Atom atom) {
    return int64_t(atom) >> kAtomTagBits;
}
constexpr bool atomBoolean(Atom atom) {
    return (atom >> kAtomTagBits) != 0;
}
inline double atomDouble(Atom atom) {
    return *static_cast<const double*>(atomPtr(atom));
}

constexpr bool fitsIntegerAtom(int64_t value) {
    return value >= kIntegerAtomMin && value <= kIntegerAtomMax;
}

constexpr Atom intToAtom(int32_t value) {
    return (Atom(int64_t(value)) << kAtomTagBits) | kAtomTagInteger;
}
constexpr Atom uintToAtom(uint32_t value) {
    return (Atom(value) << kAtomTagBits) | kAtomTagInteger;
}
// A value the caller knows to be inside the payload range.
constexpr Atom integerToAtom(int64_t value) {
    return (Atom(value) << kAtomTagBits) | kAtomTagInteger;
}
constexpr Atom boolToAtom(bool value) {
    return value ? kTrueAtom : kFalseAtom;
}

inline Atom objectToAtom(const ScriptObject* object) {
    return reinterpret_cast<Atom>(object) | kAtomTagObject;
}
inline Atom stringToAtom(const String* string) {
    return reinterpret_cast<Atom>(string) | kAtomTagString;
}
inline Atom namespaceToAtom(const Namespace* ns) {
    return reinterpret_cast<Atom>(ns) | kAtomTagNamespace;
}

// Bit N of entry `atomTag(atom)` says that a value of that tag is an instance of the
// builtin type whose code is N.
inline constexpr uint32_t atomTypeBits[8] = {
    0x800,     // null: null
    0x2000,    // object: Object
    0x12000,   // string: Object, String
    0x2400,    // namespace: Object, Namespace
    0x800000,  // undefined: void
    0x2004,    // boolean: Object, Boolean
    0x3000,    // integer: Object, Number
    0x3000,    // double: Object, Number
};

}  // namespace Quenvar

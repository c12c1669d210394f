#pragma once
// A legacy script value: one 64-bit word whose low three bits are its tag.
//
//   tag 0  integer        the signed 29-bit value shifted left by 3 (sign-extended)
//   tag 1  number         pointer to an untraced, never-changed double in the collector
//   tag 2  constant       low five bits: 2 undefined, 10 null, 18 false, 50 true
//                         (false and true share the low five bits; bit 5 is the truth)
//   tag 3  movie clip     pointer to the handle of a clip's script object
//   tag 4  string         pointer to a StringRep16
//   tag 5  interned name  pointer to a StringRep16 of the player's name table
//   tag 6  object         pointer to a legacy script object
//   tag 7  bound value    pointer to a ScriptAtomBox
//
// Callers test the kind, not the tag: the tag itself for 0, 1, 3, 4, 5 and 6, the low
// five bits of a constant, and for a bound value the kind of the value in its box.
// Every pointer taken from a value is taken after unboxing, with the tag bits cleared.
// A plain ScriptAtom counts nothing; only RCScriptAtom slots hold references.

#include <cstdint>

namespace Zunder {
class GC;
class String16Context;
class StringRep16;
}  // namespace Zunder

namespace coreplayer {
class ScriptThread;
}

namespace avm1 {

class ScriptAtomBox;
class ScriptObject;
class ScriptObjectHandle;
class ScriptValueHost;

enum ScriptAtomTag : uint64_t {
    kIntegerTag = 0,
    kNumberTag = 1,
    kConstantTag = 2,
    kMovieClipTag = 3,
    kStringTag = 4,
    kNameTag = 5,
    kObjectTag = 6,
    kBoxTag = 7,
};

enum ScriptAtomKind : int {
    kIntegerKind = 0,
    kNumberKind = 1,
    kUndefinedKind = 2,
    kMovieClipKind = 3,
    kStringKind = 4,
    kNameKind = 5,
    kObjectKind = 6,
    kNullKind = 10,
    kBooleanKind = 18,
};

constexpr uint64_t kTagMask = 7;
constexpr uint64_t kUndefinedWord = 0x02;
constexpr uint64_t kNullWord = 0x0A;
constexpr uint64_t kFalseWord = 0x12;
constexpr uint64_t kTrueWord = 0x32;
constexpr int32_t kLargestInlineInteger = (1 << 28) - 1;
constexpr int32_t kSmallestInlineInteger = -(1 << 28);

constexpr bool fitsInlineInteger(int64_t value) {
    return value >= kSmallestInlineInteger && value <= kLargestInlineInteger;
}
// Objects and boxes are the only targets a slot counts.
constexpr bool isCountedTag(uint64_t tag) {
    return tag == kObjectTag || tag == kBoxTag;
}
// Every tag but integers and constants carries a collector pointer.
constexpr bool isPointerTag(uint64_t tag) {
    return tag != kIntegerTag && tag != kConstantTag;
}

struct ScriptAtom {
    uint64_t word;

    static ScriptAtom undefined() { return {kUndefinedWord}; }
    static ScriptAtom null() { return {kNullWord}; }
    static ScriptAtom fromInt(Zunder::GC* gc, int32_t value) {
        ScriptAtom atom;
        atom.setInt(gc, value);
        return atom;
    }

    uint64_t tag() const { return word & kTagMask; }
    void* pointer() const { return reinterpret_cast<void*>(word & ~kTagMask); }
    // The value itself: a bound value's inner value, any other value unchanged.
    ScriptAtom unboxed() const;
    int kind() const;

    bool isUndefined() const { return kind() == kUndefinedKind; }
    bool isNull() const { return kind() == kNullKind; }
    int32_t intValue() const { return int32_t(int64_t(unboxed().word) >> 3); }
    double numberValue() const { return *static_cast<const double*>(unboxed().pointer()); }
    bool booleanValue() const { return unboxed().word == kTrueWord; }

    void copyFrom(ScriptAtom source) { word = source.word; }
    void setUndefined() { word = kUndefinedWord; }
    void setNull() { word = kNullWord; }
    // An integer when the double is one that fits 29 bits (-0 included, as 0), else a
    // double allocated in `gc`.
    void setNumber(Zunder::GC* gc, double value);
    void setInt(Zunder::GC* gc, int32_t value);
    void setBoolean(int flag) { word = flag ? kTrueWord : kFalseWord; }
    void setStringRep(Zunder::StringRep16* rep) { word = reinterpret_cast<uint64_t>(rep) | kStringTag; }
    void setName(Zunder::StringRep16* rep) { word = reinterpret_cast<uint64_t>(rep) | kNameTag; }
    // The clip's script object (made on first use) as a movie-clip value: its own
    // handle with tag 3; undefined when the runtime can make none.
    void setMovieClip(ScriptValueHost& host, coreplayer::ScriptThread* timeline);
    // Undefined for null or an object the running code may not access; a movie-clip
    // value for an object that represents a clip; else the object with tag 6.
    void setObject(ScriptValueHost& host, ScriptObject* object);
    void setNewObject(ScriptValueHost& host);
    void setNewArray(ScriptValueHost& host);
    // The timeline behind a movie-clip value or behind an object that represents a
    // clip; null for every other value and for a clip that is gone for good.
    coreplayer::ScriptThread* getSObject(ScriptValueHost& host) const;
    ScriptObjectHandle* movieClipHandle() const {
        const ScriptAtom value = unboxed();
        return value.tag() == kMovieClipTag ? static_cast<ScriptObjectHandle*>(value.pointer()) : nullptr;
    }
    // Code-page text flagged as such below SWF 6, UTF-8 from 6 on. A null text leaves
    // the value alone below 6 and stores the empty string from 6 on.
    void setCString(const Zunder::String16Context& context, const char* text, int swfVersion);
    // New systemAlloc'd text of a string or name (the caller frees it with systemFree):
    // code-page bytes for code-page strings (a unit of 256 or more as two bytes, high
    // first) or UTF-8; null for the empty string; new empty text for a value that holds
    // no text.
    char* newCStringCopy() const;
    // The same, always UTF-8.
    char* newUtf8Copy() const;
    // The text of a string or name; callers test the kind first.
    Zunder::StringRep16* getStringRep() const {
        return static_cast<Zunder::StringRep16*>(unboxed().pointer());
    }
    bool isNonEmptyName() const;
    ScriptAtomBox* box() const { return tag() == kBoxTag ? static_cast<ScriptAtomBox*>(pointer()) : nullptr; }

    // With a name (kind 5) the value moves into a new box of that name; with any other
    // name the value is unboxed.
    void setBoxName(Zunder::GC* gc, ScriptAtom name);
    ScriptAtom getBoxName() const;

    // Kinds that compare without conversion: equal kinds, a string and a name, an
    // integer and a number.
    static bool sameEqualityClass(ScriptAtom a, ScriptAtom b);

    // Same value after unboxing both.
    bool sameAs(ScriptAtom other) const { return unboxed().word == other.unboxed().word; }
};

}  // namespace avm1

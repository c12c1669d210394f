/*
 * Packs script values into tagged words and unpacks them again. Kind tests and text copies look
 * through a box, so a bound value answers for the value inside it, while setBoxName is the one
 * setter that carries the old value over into a new box. Clips and objects are resolved through
 * the ScriptValueHost, whose answers decide whether an object is stored as itself, as a clip
 * handle or as undefined.
 */
#include "base/legacy/ScriptAtom.h"

#include <new>

#include "base/legacy/ScriptAtomBox.h"
#include "base/legacy/ScriptValueHost.h"
#include "base/memory/GC.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/StringRep16.h"
#include "base/text/VantorString16.h"

namespace avm1 {

namespace {
// The sign extension lets the arithmetic shift in intValue bring negatives back: -1 becomes
// 0xFFFFFFFFFFFFFFF8, then -1 again.
uint64_t integerWord(int32_t value) {
    return uint64_t(int64_t(value) << 3);
}

char* newEmptyText() {
    return static_cast<char*>(Zunder::systemAlloc(1, Zunder::kSystemAllocZero));
}

// The tag takes the low three bits, so the address from the collector must be a multiple of 8.
uint64_t allocatedNumberWord(Zunder::GC* gc, double value) {
    void* memory = gc->alloc(sizeof(double), 0);
    new (memory) double(value);
    return reinterpret_cast<uint64_t>(memory) | kNumberTag;
}
}  // namespace

// One step is enough, since a box stores its value already unboxed.
ScriptAtom ScriptAtom::unboxed() const {
    if (ScriptAtomBox* inner = box()) return inner->value();
    return *this;
}

int ScriptAtom::kind() const {
    const ScriptAtom value = unboxed();
    // True is 0x32, and 0x32 & 0x1F is 0x12, so both booleans give kBooleanKind.
    if (value.tag() == kConstantTag) return int(value.word & 0x1F);
    return int(value.tag());
}

void ScriptAtom::setNumber(Zunder::GC* gc, double value) {
    // The range test comes first: a cast of a double outside int32 is undefined.
    if (value >= kSmallestInlineInteger && value <= kLargestInlineInteger) {
        const int32_t integer = int32_t(value);
        if (double(integer) == value) {
            word = integerWord(integer);
            return;
        }
    }
    // Reached by fractions, values outside 29 bits, infinities and NaN, which fails both range
    // comparisons.
    word = allocatedNumberWord(gc, value);
}

void ScriptAtom::setInt(Zunder::GC* gc, int32_t value) {
    // 268435456 is one past the inline range, so it becomes a double and reports kNumberKind.
    word = fitsInlineInteger(value) ? integerWord(value) : allocatedNumberWord(gc, value);
}

void ScriptAtom::setCString(const Zunder::String16Context& context, const char* text, int swfVersion) {
    if (!text && swfVersion < 6) return;
    setStringRep(Zunder::VantorString16::fromCString(context, text ? text : "", swfVersion).rep());
}

char* ScriptAtom::newCStringCopy() const {
    const int valueKind = kind();
    if (valueKind != kStringKind && valueKind != kNameKind) return newEmptyText();
    return getStringRep()->newCString();
}

char* ScriptAtom::newUtf8Copy() const {
    const int valueKind = kind();
    if (valueKind != kStringKind && valueKind != kNameKind) return newEmptyText();
    return getStringRep()->newUTF8Copy();
}

bool ScriptAtom::isNonEmptyName() const {
    return kind() == kNameKind && getStringRep()->length() > 0;
}

void ScriptAtom::setBoxName(Zunder::GC* gc, ScriptAtom name) {
    // Taken before the word is overwritten; it also leaves an earlier box behind, so rebinding
    // does not nest boxes.
    const ScriptAtom value = unboxed();
    if (name.kind() != kNameKind) {
        word = value.word;
        return;
    }
    // The name can itself arrive boxed, because kind() looks through a box.
    auto* bound = new (gc, ScriptAtomBox::kAllocFlags) ScriptAtomBox(name.unboxed(), value);
    word = reinterpret_cast<uint64_t>(bound) | kBoxTag;
}

bool ScriptAtom::sameEqualityClass(ScriptAtom a, ScriptAtom b) {
    const int kindA = a.kind();
    const int kindB = b.kind();
    auto isTextKind = [](int kind) { return kind == kStringKind || kind == kNameKind; };
    auto isNumericKind = [](int kind) { return kind == kIntegerKind || kind == kNumberKind; };
    return kindA == kindB || (isTextKind(kindA) && isTextKind(kindB)) ||
           (isNumericKind(kindA) && isNumericKind(kindB));
}

ScriptAtom ScriptAtom::getBoxName() const {
    if (ScriptAtomBox* inner = box()) return inner->name();
    return undefined();
}

void ScriptAtom::setMovieClip(ScriptValueHost& host, coreplayer::ScriptThread* timeline) {
    ScriptObjectHandle* handle = timeline ? host.movieClipHandleOf(timeline) : nullptr;
    // A null handle must not be tagged: the word would be 3, a movie clip without a handle.
    word = handle ? reinterpret_cast<uint64_t>(handle) | kMovieClipTag : kUndefinedWord;
}

void ScriptAtom::setObject(ScriptValueHost& host, ScriptObject* object) {
    if (!object || !host.canAccessObject(object)) {
        setUndefined();
    } else if (coreplayer::ScriptThread* timeline = host.timelineOf(object)) {
        setMovieClip(host, timeline);
    } else {
        word = reinterpret_cast<uint64_t>(object) | kObjectTag;
    }
}

void ScriptAtom::setNewObject(ScriptValueHost& host) {
    // Going through setObject turns a null from the host into undefined.
    setObject(host, host.createObject(0));
}

void ScriptAtom::setNewArray(ScriptValueHost& host) {
    setObject(host, host.createArray(0));
}

coreplayer::ScriptThread* ScriptAtom::getSObject(ScriptValueHost& host) const {
    const ScriptAtom value = unboxed();
    ScriptObject* object = nullptr;
    if (value.tag() == kMovieClipTag)
        object = host.objectOfHandle(static_cast<ScriptObjectHandle*>(value.pointer()));
    else if (value.tag() == kObjectTag)
        object = static_cast<ScriptObject*>(value.pointer());
    return object ? host.timelineOf(object) : nullptr;
}

}  // namespace avm1

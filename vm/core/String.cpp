/*
 * Builds, cuts, compares, searches and converts the VM's strings, whose units are 8 or 16 bits
 * wide. The units lie in a buffer the string owns, in memory it borrows, or in a byte range of a
 * master string. The create functions measure and check their text, choose a width, then return a
 * cached string or make one through createOwning or createBorrowed. Substrings and in-place
 * appends share a master's buffer, so units already in use there must not change. makeOwning gives
 * a string its own copy when it has to let go of a master or of borrowed memory.
 */
#include "vm/core/String.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <string_view>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/text/UnicodeCase.h"
#include "vm/conversion/MathUtils.h"
#include "vm/core/AvmCore.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/StringHash.h"
#include "vm/core/Utf8Conv.h"

namespace Quenvar {

using Zunder::Atom;
using Zunder::GC;

static_assert(sizeof(String) == 40, "the string header is five words");

namespace {

// Spare units an appended-to string keeps at most, however long it grows.
constexpr int64_t kMaxAppendReserve = 0x3FFFFF;

// The length checks below run straight on into allocation or a narrowing cast, so they rely on
// this not returning.
[[noreturn]] void tooLarge() {
    String::lengthTooLarge();
}

uint32_t kindBits(String::Kind kind) {
    return uint32_t(kind) << String::kKindShift;
}

// The cached empty string, or the cached string of a single unit below 0x80; null when
// there is none (no core yet, or the core is still making them).
String* cachedString(AvmCore* core, int32_t length, uint32_t firstUnit) {
    if (!core) return nullptr;
    if (length == 0) return core->emptyString;
    if (length == 1 && firstUnit < 0x80) return core->charStrings[firstUnit];
    return nullptr;
}

AvmCore* stringCoreOf(const String* string) {
    return AvmCore::coreOf(GC::gcOf(string));
}

// While the core has no shared empty string, a new one borrowing a literal stands in, so callers
// need no null check.
String* emptyStringFor(const String* string) {
    if (String* empty = cachedString(stringCoreOf(string), 0, 0)) return empty;
    return String::createBorrowed(GC::gcOf(string), "", 0, String::k8Bit, true);
}

// Calls `visit` with the string's units as `const uint8_t*` or `const char16_t*`.
template <class Visit>
auto withUnits(const String* string, Visit&& visit) {
    return string->is8Bit() ? visit(string->chars8()) : visit(string->chars16());
}

template <class Visit>
auto withUnits(const void* characters, int width, Visit&& visit) {
    return width ? visit(static_cast<const char16_t*>(characters))
                 : visit(static_cast<const uint8_t*>(characters));
}

// Going from 16 to 8 bits keeps only the low byte of each unit, so the caller must know beforehand
// that all of them fit; createUTF16 finds out with orOfUnits.
template <class To, class From>
void copyUnits(To* destination, const From* source, int32_t count) {
    if constexpr (sizeof(To) == sizeof(From)) {
        std::memcpy(destination, source, size_t(count) * sizeof(To));
    } else {
        for (int32_t i = 0; i < count; ++i) destination[i] = To(source[i]);
    }
}

// Copies `count` units of the given width into `destination` of `destinationWidth`.
void copyInto(void* destination, int destinationWidth, const void* source, int sourceWidth, int32_t count) {
    withUnits(source, sourceWidth, [&](auto* from) {
        if (destinationWidth)
            copyUnits(static_cast<char16_t*>(destination), from, count);
        else
            copyUnits(static_cast<uint8_t*>(destination), from, count);
    });
}

// The bitwise OR of the units: below 0x80 when every unit is ASCII, below 0x100 when
// every unit fits eight bits. Four units a word, so the scan does not branch per unit.
uint32_t orOfUnits(const char16_t* units, int32_t count) {
    uint64_t words = 0;
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        uint64_t block[4];
        // Read through memcpy because a char16_t pointer need not be aligned for a uint64_t.
        std::memcpy(block, units + i, sizeof block);
        words |= block[0] | block[1] | block[2] | block[3];
    }
    for (; i + 4 <= count; i += 4) {
        uint64_t word;
        std::memcpy(&word, units + i, sizeof word);
        words |= word;
    }
    // Folds the four 16-bit lanes of the word into one: the upper half onto the lower, then again
    // by 16 bits, with the mask dropping what remains above. Units 0x41 and 0xE9 in different
    // lanes come out as 0xE9, which is above ASCII but fits eight bits.
    uint32_t folded = uint32_t(words) | uint32_t(words >> 32);
    folded = (folded | (folded >> 16)) & 0xFFFF;
    for (; i < count; ++i) folded |= units[i];
    return folded;
}

// Whether some high surrogate is not followed by a low one.
bool hasUnpairedHighSurrogate(const char16_t* units, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (units[i] < 0xD800 || units[i] > 0xDBFF) continue;
        if (i + 1 >= count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return true;
        ++i;
    }
    return false;
}

// Units of different widths are compared by value, so an 8-bit 0xE9 equals a 16-bit 0x00E9; memcmp
// serves only when both sides have the same width.
template <class A, class B>
bool unitsEqual(const A* a, const B* b, int32_t count) {
    if constexpr (sizeof(A) == sizeof(B)) {
        return std::memcmp(a, b, size_t(count) * sizeof(A)) == 0;
    } else {
        for (int32_t i = 0; i < count; ++i)
            if (uint32_t(a[i]) != uint32_t(b[i])) return false;
        return true;
    }
}

// b's unit minus a's at the first of `count` places where they differ, or 0. Units of one
// width are compared a word at a time; in memory order the first differing unit of a
// little-endian word holds its lowest differing bit.
template <class A, class B>
int32_t unitDifference(const A* a, const B* b, int32_t count) {
    int32_t i = 0;
    if constexpr (sizeof(A) == sizeof(B) && std::endian::native == std::endian::little) {
        constexpr int32_t kPerWord = int32_t(sizeof(uint64_t) / sizeof(A));
        for (; i + kPerWord <= count; i += kPerWord) {
            uint64_t mine, theirs;
            std::memcpy(&mine, a + i, sizeof mine);
            std::memcpy(&theirs, b + i, sizeof theirs);
            if (mine != theirs) {
                // The count of trailing zero bits divided by the unit's bits is the unit's index
                // in the word. If the lowest differing bit is 19, the difference is in unit 19 / 8
                // = 2 of 8-bit text, or unit 19 / 16 = 1 of 16-bit text.
                i += int32_t(uint32_t(__builtin_ctzll(mine ^ theirs)) / (8 * sizeof(A)));
                return int32_t(b[i]) - int32_t(a[i]);
            }
        }
    }
    for (; i < count; ++i)
        if (a[i] != b[i]) return int32_t(b[i]) - int32_t(a[i]);
    return 0;
}

// First index in [start, last] where `sub` occurs, or -1.
template <class A, class B>
int32_t findForward(const A* units, int32_t start, int32_t last, const B* sub, int32_t subLength) {
    // The pattern must have at least one unit, since its first is read before any test; callers
    // answer empty patterns themselves. `last` must be no more than the text's end minus
    // subLength, or the comparison reads past the text. A start beyond `last` gives -1.
    const uint32_t first = sub[0];
    for (int32_t i = start; i <= last; ++i)
        if (uint32_t(units[i]) == first && unitsEqual(units + i + 1, sub + 1, subLength - 1)) return i;
    return -1;
}

// Last index in [0, from] where `sub` occurs, or -1. The pattern must not be empty, and must still
// fit in the text when placed at `from`.
template <class A, class B>
int32_t findBackward(const A* units, int32_t from, const B* sub, int32_t subLength) {
    const uint32_t first = sub[0];
    for (int32_t i = from; i >= 0; --i)
        if (uint32_t(units[i]) == first && unitsEqual(units + i + 1, sub + 1, subLength - 1)) return i;
    return -1;
}

int32_t clampTo(int32_t value, int32_t low, int32_t high) {
    return std::min(std::max(value, low), high);
}

}  // namespace

// ---------------------------------------------------------------------------------
// Construction

String::String(void* data, int32_t length, uint32_t bits) : m_length(length), m_bits(bits) {
    // An owned buffer is a block of the collector, so its pointer is stored through the write
    // barrier. A borrowed pointer may lead outside the collected heap, to a literal for example,
    // and is stored plainly.
    if (kind() == kOwning)
        GC::writeBarrier(GC::gcOf(this), this, &m_data, data);
    else
        m_data = data;
    Zunder::sampleNewObject(this, Zunder::kNewStringTypeTag);
}

// Makes a dependent string. Its m_data is no pointer but the byte offset of its first unit from
// the start of the master's characters, so it must not be traced, freed or read through directly.
String::String(String* master, size_t offset, int32_t length, uint32_t bits)
    : m_data(reinterpret_cast<void*>(offset)), m_master(master), m_length(length), m_bits(bits) {
    Zunder::sampleNewObject(this, Zunder::kNewStringTypeTag);
}

String::~String() {
    // The kind is kept in m_bits, so the buffer has to be freed before the bits are zeroed below.
    if (kind() == kOwning) freeOwnedBuffer();
    // Only a dependent string counts a master: the others pass the store's barrier by.
    if (m_master) m_master = nullptr;
    m_data = nullptr;
    m_length = 0;
    m_bits = 0;
    m_indexValue = 0;
}

// Fetches what the destructor is about to touch, the buffer and its block header. Only an owning
// string has a buffer to free, so the others return at once.
void String::prefetchForDestruction() const {
    if (kind() != kOwning || !m_data) return;
    __builtin_prefetch(m_data, 1);
    GC::prefetchHeaderForFree(m_data);
}

// What m_data means depends on the kind: an owned buffer is traced, a dependent string keeps its
// master alive instead, and a borrowed pointer is not reported at all.
bool String::gcTrace(GC* gc, size_t /*cursor*/) {
    if (kind() == kOwning) gc->traceObjectPointer(m_data);
    if (kind() == kDependent) gc->traceObjectPointer(m_master);
    return false;
}

// Only an owned buffer is added to the header, so a buffer shared by many dependent strings is
// counted once, with its master.
size_t String::bytesUsed() const {
    if (kind() != kOwning || !m_data) return sizeof(String);
    return sizeof(String) + GC::sizeOf(m_data);
}

const void* String::characters() const {
    // The offset is in bytes, hence chars8() even for a 16-bit master. It is added anew on each
    // call, so a dependent string stays right when its master goes from borrowed memory to a
    // buffer of its own.
    if (kind() == kDependent) return m_master->chars8() + reinterpret_cast<uintptr_t>(m_data);
    return m_data;
}

// In units, from the real size of the collector's block. This holds only for an owning string,
// because GC::sizeOf needs such a block.
size_t String::capacity() const {
    return GC::sizeOf(m_data) >> width();
}

// Replaces the spare count and keeps the flags below it. A count above kMaxCharsLeft is stored as
// that limit; appendChars then works out a used end beyond the real one, finds no match and
// copies, so the cap can cost a copy but not overwrite units in use.
void String::setCharsLeft(uint32_t charsLeft) {
    m_bits =
        (m_bits & ((1u << kCharsLeftShift) - 1)) | (std::min(charsLeft, kMaxCharsLeft) << kCharsLeftShift);
}

// The other flag bits survive, so the seven-bit mark and the parsed index stay valid; the new
// buffer must therefore hold the same units as the old storage.
void String::setOwnedBuffer(void* buffer, uint32_t charsLeft) {
    m_bits = (m_bits & ~kKindMask) | kindBits(kOwning);
    setCharsLeft(charsLeft);
    GC::writeBarrier(GC::gcOf(this), this, &m_data, buffer);
}

void String::freeOwnedBuffer() {
    if (!m_data) return;
    // A sweep reclaims a dead string's buffer with the string; freeing it here could
    // hand back a block the sweep has already taken.
    GC* gc = GC::gcOf(this);
    if (!gc->isSweeping()) gc->free(m_data);
    m_data = nullptr;
}

String* String::createOwning(GC* gc, const void* characters, int32_t length, int width, bool sevenBit,
                             int32_t extra) {
    if (length < 0 || extra < 0 || (width != k8Bit && width != k16Bit)) tooLarge();
    const int64_t units = int64_t(length) + extra;
    if (units >= kLengthLimit || (units << width) >= kLengthLimit) tooLarge();
    // The first try may fail and return null. The second gives up most of the reserve, keeping at
    // most 16384 bytes of it, and is made without the can-fail flag, so its result is used
    // unchecked.
    void* buffer = gc->alloc(size_t(units << width), Zunder::kGCCanFail);
    if (!buffer) {
        const int64_t reduced = int64_t(length) + std::min<int64_t>(extra, 16384 >> width);
        buffer = gc->alloc(size_t(reduced << width), 0);
    }
    if (characters && length) std::memcpy(buffer, characters, size_t(length) << width);
    // Measured from the block actually received, so whatever the allocator rounded up counts as
    // spare room too. Five 8-bit units in a block of 16 bytes leave 11 spare, even when no extra
    // was asked for.
    const uint64_t spare = (GC::sizeOf(buffer) >> width) - uint64_t(length);
    uint32_t bits = uint32_t(width) | kindBits(kOwning) |
                    (uint32_t(std::min<uint64_t>(spare, kMaxCharsLeft)) << kCharsLeftShift);
    if (width == k8Bit && sevenBit) bits |= kSevenBit;
    return new (gc, kAllocFlags) String(buffer, length, bits);
}

String* String::createBorrowed(GC* gc, const void* characters, int32_t length, int width, bool sevenBit) {
    if (length < 0) tooLarge();
    uint32_t bits = uint32_t(width & 1) | kindBits(kBorrowed);
    if (width == k8Bit && sevenBit) bits |= kSevenBit;
    return new (gc, kAllocFlags) String(const_cast<void*>(characters), length, bits);
}

String* String::createLatin1(AvmCore* core, const char* bytes, int32_t length, int width, bool constant) {
    // No characters is the empty text, whatever length comes with them.
    if (!bytes)
        length = 0;
    else if (length < 0)
        length = cStringLength(bytes);
    if (length == 0) {
        if (String* empty = cachedString(core, 0, 0)) return empty;
        return createBorrowed(core->gc, "", 0, k8Bit, true);
    }
    // A request for 16 bits passes the single-character cache by, but not the shared empty string
    // above, so an empty result need not be 16 bits wide.
    if (width == k16Bit) {
        String* wide = createOwning(core->gc, nullptr, length, k16Bit, false, 0);
        copyInto(wide->ownedBuffer(), k16Bit, bytes, k8Bit, length);
        return wide;
    }
    if (String* cached = cachedString(core, length, uint8_t(bytes[0]))) return cached;
    // The bytes are not scanned, so the seven-bit flag stays off even for ASCII text: a clear flag
    // means unknown. A constant's bytes are used in place and have to stay valid as long as the
    // string borrows them.
    if (constant) return createBorrowed(core->gc, bytes, length, k8Bit, false);
    return createOwning(core->gc, bytes, length, k8Bit, false, 0);
}

String* String::createUTF16(AvmCore* core, const char16_t* units, int32_t length, int width, bool constant,
                            bool strict) {
    if (!units)
        length = 0;
    else if (length < 0)
        length = utf16Length(units);
    // One OR answers three questions: whether all units are ASCII, whether they fit eight bits,
    // and whether a surrogate is possible. The last is only a hint, as 0x9000 and 0x4800 also
    // combine to 0xD800, so the units are then examined one by one.
    const uint32_t unitBits = orOfUnits(units, length);
    const bool allAscii = unitBits < 0x80;
    const bool needsWide = unitBits >= 0x100;
    // Only a unit of 0xD800 or more can be a surrogate.
    if (strict && unitBits >= 0xD800 && hasUnpairedHighSurrogate(units, length)) return nullptr;
    // k8Bit is a demand, which fails with null if a unit is above 0xFF; kNarrowest goes on to a
    // 16-bit string instead.
    if (width == k8Bit && needsWide) return nullptr;
    if (width == k16Bit || (width == kNarrowest && needsWide)) {
        if (length == 0) return createLatin1(core, "", 0, k8Bit, true);
        if (constant) return createBorrowed(core->gc, units, length, k16Bit, false);
        return createOwning(core->gc, units, length, k16Bit, false, 0);
    }
    // From here all units fit eight bits. The first is read only when there is one, since `units`
    // may be null. A constant text is copied as well, because its 16-bit units cannot serve as
    // 8-bit storage.
    if (String* cached = cachedString(core, length, length ? units[0] : 0)) return cached;
    String* narrow = createOwning(core->gc, nullptr, length, k8Bit, allAscii, 0);
    copyInto(narrow->ownedBuffer(), k8Bit, units, k16Bit, length);
    return narrow;
}

String* String::createUTF8(AvmCore* core, const uint8_t* bytes, int32_t length, int width, bool constant,
                           bool strict) {
    if (!bytes)
        length = 0;
    else if (length < 0)
        length = cStringLength(reinterpret_cast<const char*>(bytes));
    int64_t narrowUnits = 0, wideUnits = 0, pairs = 0;
    bool allAscii = true;
    // Needed only to look up the single-character cache, because the counting loop keeps no
    // values. If the first sequence is invalid, that loop returns null before this value is used.
    const uint32_t firstUnit = length > 0 ? Utf8Conv::decodeStep(bytes, length, strict).value : 0;
    // An ASCII byte is always one narrow unit of its own value, strict or not, so runs of
    // them are counted and copied whole; only the other bytes go through the decoder.
    for (int32_t at = 0; at < length;) {
        const int32_t ascii = Utf8Conv::asciiRunLength(bytes + at, length - at);
        narrowUnits += ascii;
        at += ascii;
        if (at == length) break;
        const Utf8Conv::Step step = Utf8Conv::decodeStep(bytes + at, length - at, strict);
        switch (step.unit) {
            case Utf8Conv::Unit::kInvalid:
                return nullptr;
            case Utf8Conv::Unit::kNarrow:
                ++narrowUnits;
                break;
            case Utf8Conv::Unit::kWide:
                ++wideUnits;
                break;
            case Utf8Conv::Unit::kPair:
                ++pairs;
                break;
        }
        allAscii = false;
        at += step.bytes;
    }
    const bool needsWide = wideUnits || pairs;
    if (width == k8Bit || (width == kNarrowest && !needsWide)) {
        if (needsWide) return nullptr;
        const int32_t count = int32_t(narrowUnits);
        if (String* cached = cachedString(core, count, firstUnit)) return cached;
        // Only ASCII bytes are their own units and can be borrowed. A character from 0x80 to 0xFF
        // takes two bytes in UTF-8 but one unit here, so such text has to be decoded into a new
        // buffer.
        if (allAscii && constant) return createBorrowed(core->gc, bytes, count, k8Bit, true);
        String* narrow = createOwning(core->gc, nullptr, count, k8Bit, allAscii, 0);
        uint8_t* out = narrow->ownedBuffer();
        // The fill takes exactly the steps the count took. Decoding the long four- to
        // six-byte forms here, as a compatibility switch once allowed, would consume
        // bytes the count took as units of their own and leave the end of the buffer
        // unwritten, or store a value above 0xFF in an 8-bit unit.
        for (int32_t at = 0; at < length;) {
            const int32_t ascii = Utf8Conv::asciiRunLength(bytes + at, length - at);
            std::memcpy(out, bytes + at, size_t(ascii));
            out += ascii;
            at += ascii;
            if (at == length) break;
            const Utf8Conv::Step step = Utf8Conv::decodeStep(bytes + at, length - at, strict);
            *out++ = uint8_t(step.value);
            at += step.bytes;
        }
        return narrow;
    }
    // A pair takes two units: one narrow, one wide and two pairs make 1 + 1 + 4 = 6. The sum is
    // kept in 64 bits and checked before it is cut to int32_t.
    const int64_t units = narrowUnits + wideUnits + 2 * pairs;
    if (units >= kLengthLimit) tooLarge();
    if (units == 0) return createLatin1(core, "", 0, k8Bit, true);
    String* wide = createOwning(core->gc, nullptr, int32_t(units), k16Bit, false, 0);
    // Decodes with the same `strict` as the count, on which the buffer's size rests. A negative
    // result gives up the string and returns null.
    const int32_t written = Utf8Conv::toUtf16(bytes, length, reinterpret_cast<char16_t*>(wide->ownedBuffer()),
                                              int32_t(units), strict);
    return written < 0 ? nullptr : wide;
}

// `fill` is trusted to write all `length` units of the given width. When `sevenBit` is set they
// must all be below 0x80, as nothing here checks them.
String* String::createFilled(AvmCore* core, int32_t length, int width, bool sevenBit,
                             void (*fill)(void* context, void* units), void* context) {
    // Shorter strings may have to be the core's shared ones.
    assert(length >= 2);
    String* string = createOwning(core->gc, nullptr, length, width, sevenBit, 0);
    fill(context, string->ownedBuffer());
    return string;
}

void String::lengthTooLarge() {
    Zunder::GCHeap::signalObjectTooLarge();
}

// The units are copied, never borrowed, since the source's buffer belongs to another core's
// collector. A 16-bit string stays 16-bit even if its units would fit eight, unless it is empty.
String* String::cloneInto(String* string, AvmCore* other) {
    if (string->is8Bit())
        return createLatin1(other, reinterpret_cast<const char*>(string->chars8()), string->length(), k8Bit,
                            false);
    return createUTF16(other, string->chars16(), string->length(), k16Bit, false, false);
}

// ---------------------------------------------------------------------------------
// Building

String* String::appendChars(String* left, String* right, const void* characters, int32_t count, int width) {
    // The right operand is passed along so that it, and so `characters`, stays reachable
    // from this frame while the result is allocated: a reap pins what the stack points
    // to, and `characters` may point into a buffer rather than at the string.
    if (count < 1) return left;
    // Building a string from "" one character at a time begins here, with the core's cached string
    // instead of a new buffer.
    if (left->isEmpty() && count == 1) {
        const uint32_t unit =
            width ? *static_cast<const char16_t*>(characters) : *static_cast<const uint8_t*>(characters);
        if (String* cached = cachedString(stringCoreOf(left), 1, unit)) return cached;
    }
    const int resultWidth = std::max(left->width(), width);
    const int64_t newLength = int64_t(left->length()) + count;
    if (newLength >= kLengthLimit) tooLarge();

    // A master is never itself dependent, so one step reaches the storage. The byte offset becomes
    // a unit index: offset 6 in 16-bit text is unit 3.
    String* master = left->isDependent() ? left->m_master.get() : left;
    const int32_t leftStart =
        left->isDependent() ? int32_t(reinterpret_cast<uintptr_t>(left->m_data) >> left->width()) : 0;
    uint32_t room = 0;
    if (left->width() >= width && master->kind() == kOwning) {
        // In-place appending needs `left` to end exactly where the master's used units end. Take
        // "ab" with capacity 32 and 30 spare: appending "c" fills unit 2 and leaves 29 spare.
        // Appending "x" to the same "ab" then compares its end, 2, with a used end of 3, gets no
        // room and copies. Without this test it would overwrite the "c" that another string shows.
        const int64_t usedEnd = int64_t(master->capacity()) - master->charsLeft();
        if (int64_t(leftStart) + left->length() == usedEnd) room = master->charsLeft();
    }
    GC* gc = GC::gcOf(left);
    if (room >= uint32_t(count)) {
        const int masterWidth = master->width();
        // The target lies in the spare part and the source in units already used, so the two do
        // not overlap even when a string is appended to itself.
        uint8_t* end = master->ownedBuffer() + ((size_t(leftStart) + size_t(left->length())) << masterWidth);
        copyInto(end, masterWidth, characters, width, count);
        master->setCharsLeft(master->charsLeft() - uint32_t(count));
        // `left` keeps its length; the longer text is a new view of the same buffer. The seven-bit
        // flag is left out because the appended units were not examined.
        return new (gc, kAllocFlags) String(master, size_t(leftStart) << masterWidth, int32_t(newLength),
                                            uint32_t(masterWidth) | kindBits(kDependent));
    }
    if (2 * newLength >= kLengthLimit) tooLarge();
    // Reserves as much again as the new length, with a floor of 32 units, so that repeated appends
    // seldom copy. Lengths 5 and 2 give capacity 32 and 25 extra; lengths 100 and 1 give 202 and
    // 101 extra. The doubled figure must itself stay below kLengthLimit.
    const int64_t capacity = std::max<int64_t>(32, 2 * newLength);
    const int32_t extra = int32_t(std::min(capacity - newLength, kMaxAppendReserve));
    String* result = createOwning(gc, nullptr, int32_t(newLength), resultWidth, false, extra);
    uint8_t* out = result->ownedBuffer();
    copyInto(out, resultWidth, left->characters(), left->width(), left->length());
    copyInto(out + (size_t(left->length()) << resultWidth), resultWidth, characters, width, count);
    // Used here, the right operand is live (on the stack or in a saved register) across
    // the allocation above.
    asm volatile("" : : "r"(right) : "memory");
    return result;
}

String* String::append(String* other) {
    if (!other || other->isEmpty()) return this;
    return appendChars(this, other, other->characters(), other->length(), other->width());
}

// A null or empty left gives back the right operand itself, which may be null; a null right gives
// back the left.
String* String::concatStrings(String* left, String* right) {
    if (!left || left->isEmpty()) return right;
    return left->append(right);
}

String* String::substring(int32_t start, int32_t end) {
    start = clampTo(start, 0, m_length);
    end = clampTo(end, 0, m_length);
    if (start == 0 && end == m_length) return this;
    if (end <= start) return emptyStringFor(this);
    const int32_t count = end - start;
    if (count == 1) {
        if (String* cached = cachedString(stringCoreOf(this), 1, charAt(start))) return cached;
    }
    // A part of a dependent string hangs on the same master, so chains do not form. The byte
    // offsets add up: from unit 3 of a 16-bit string at offset 4, the part starts at 4 + 6 = 10.
    String* master = isDependent() ? m_master.get() : this;
    const size_t offset =
        (isDependent() ? reinterpret_cast<uintptr_t>(m_data) : 0) + (size_t(start) << width());
    // Seven-bit text stays seven-bit in any part of it; the master's flag says nothing
    // about units appended in place beyond its own length.
    const uint32_t bits = (master->m_bits & kWidth16) | (m_bits & kSevenBit) | kindBits(kDependent);
    return new (GC::gcOf(this), kAllocFlags) String(master, offset, count, bits);
}

// A negative start or count has the string's length added to it and stops at 0. For a length of
// 10, substr(2, -3) turns the count into 7 and returns units 2 to 8. The end is summed in 64 bits
// so it cannot overflow.
String* String::substr(int32_t start, int32_t count) {
    start = start < 0 ? std::max(m_length + start, 0) : std::min(start, m_length);
    count = count < 0 ? std::max(m_length + count, 0) : std::min(count, m_length);
    return substring(start, int32_t(std::min<int64_t>(int64_t(start) + count, m_length)));
}

// Both negative bounds count from the end: for a length of 10, slice(-4, -1) becomes 6 and 9 and
// returns three units. An end before the start is raised to the start, giving an empty result.
String* String::slice(int32_t start, int32_t end) {
    start = start < 0 ? std::max(m_length + start, 0) : std::min(start, m_length);
    end = end < 0 ? std::max(m_length + end, 0) : std::min(end, m_length);
    return substr(start, std::max(end, start) - start);
}

// ---------------------------------------------------------------------------------
// Comparing and hashing

int32_t String::compare(String* other, int32_t start, int32_t count) {
    if (other == this) return 0;
    if (!other) return -1;
    start = std::max(start, 0);
    if (start >= other->m_length) return -1;
    const int32_t end =
        (count < 1 || int64_t(start) + count > other->m_length) ? other->m_length : start + count;
    const int32_t rangeLength = end - start;
    const int32_t shorter = std::min(rangeLength, m_length);
    // The sign is the other string's unit minus this one's, so a positive result means the other's
    // range sorts later: "abc" against "abd" gives 1.
    const int32_t difference = withUnits(this, [&](auto* mine) {
        return withUnits(other, [&](auto* theirs) { return unitDifference(mine, theirs + start, shorter); });
    });
    if (difference) return difference;
    // With the common part equal, the longer side sorts later. "ab" against "abcd" differs by 2 in
    // length and gives 1; only the sign is returned.
    const int32_t lengthDifference = rangeLength - m_length;
    return lengthDifference == 0 ? 0 : lengthDifference > 0 ? 1 : -1;
}

// Width plays no part in equality: an 8-bit and a 16-bit string holding the same unit values are
// equal.
bool String::equals(const String* other) const {
    if (other == this) return true;
    if (!other || other->m_length != m_length) return false;
    return withUnits(this, [&](auto* mine) {
        return withUnits(other, [&](auto* theirs) { return unitsEqual(mine, theirs, m_length); });
    });
}

// Two null pointers do not count as equal strings; the result is true only when both exist.
bool String::equalsStrings(const String* a, const String* b) {
    if (a == b) return a != nullptr;
    if (!a || !b) return false;
    return a->equals(b);
}

bool String::equalsLatin1(const char* bytes, int32_t length) const {
    if (!bytes) return false;
    if (length < 0) length = cStringLength(bytes);
    if (length != m_length) return false;
    const auto* units = reinterpret_cast<const uint8_t*>(bytes);
    return withUnits(this, [&](auto* mine) { return unitsEqual(mine, units, m_length); });
}

// Unlike equalsLatin1, a negative length is not measured here and simply never matches.
bool String::equalsUTF16(const char16_t* units, int32_t length) const {
    if (!units || length != m_length) return false;
    return withUnits(this, [&](auto* mine) { return unitsEqual(mine, units, m_length); });
}

int32_t String::hashCode() const {
    return withUnits(this, [&](auto* units) { return hashUnits(units, m_length); });
}

int32_t String::hashLatin1(const char* bytes, int32_t count) {
    return hashUnits(reinterpret_cast<const uint8_t*>(bytes), count);
}

int32_t String::hashUTF16(const char16_t* units, int32_t count) {
    return hashUnits(units, count);
}

// Hashes the decimal digits as 8-bit units, matching the hash of the number's 8-bit text without
// making a string. Digits are written from the back: 305 fills places 7 to 9 and hashes three
// units. Ten places hold the largest value, 4294967295, and the do loop gives 0 its one digit.
int32_t String::hashUInt(uint32_t value) {
    uint8_t digits[10];
    int32_t first = 10;
    do {
        digits[--first] = uint8_t('0' + value % 10);
        value /= 10;
    } while (value);
    return hashUnits(digits + first, 10 - first);
}

// ---------------------------------------------------------------------------------
// Searching

int32_t String::indexOf(const String* sub, int32_t start) const {
    if (!sub) return -1;
    start = clampTo(start, 0, m_length);
    // An empty pattern is found at the clamped start, which may be the string's length. It must be
    // answered here because findForward reads the pattern's first unit.
    if (sub->m_length == 0) return start;
    if (sub->m_length > m_length) return -1;
    const int32_t last = m_length - sub->m_length;
    return withUnits(this, [&](auto* units) {
        return withUnits(
            sub, [&](auto* pattern) { return findForward(units, start, last, pattern, sub->m_length); });
    });
}

// `start` is the last place a match may begin, lowered so that the pattern still fits. In
// "abcabc", looking for "abc" from 5 tries 3 first and finds it; from 2 it finds 0. A negative
// start gives -1 even for an empty pattern.
int32_t String::lastIndexOf(const String* sub, int32_t start) const {
    if (!sub || start < 0) return -1;
    start = std::min(start, m_length);
    if (sub->m_length == 0) return start;
    if (sub->m_length > m_length) return -1;
    const int32_t from = std::min(start, m_length - sub->m_length);
    return withUnits(this, [&](auto* units) {
        return withUnits(sub,
                         [&](auto* pattern) { return findBackward(units, from, pattern, sub->m_length); });
    });
}

// A match must lie wholly inside [start, end), so the last place tried is end - count. An empty
// range gives -1 before the count is looked at; otherwise a count of 0 or less gives `start`.
int32_t String::indexOfLatin1(const char* bytes, int32_t count, int32_t start, int32_t end) const {
    start = std::max(start, 0);
    end = clampTo(end, 0, m_length);
    if (!bytes || end <= start) return -1;
    if (count <= 0) return start;
    if (count > end - start) return -1;
    const auto* pattern = reinterpret_cast<const uint8_t*>(bytes);
    return withUnits(this,
                     [&](auto* units) { return findForward(units, start, end - count, pattern, count); });
}

int32_t String::indexOfCharCode(char16_t unit, int32_t start, int32_t end) const {
    end = clampTo(end, 0, m_length);
    start = std::max(start, 0);
    if (end <= start || end < 1) return -1;
    for (int32_t i = start; i < end; ++i)
        if (charAt(i) == unit) return i;
    return -1;
}

bool String::matchesLatin1(const char* bytes, int32_t count, int32_t start) const {
    // Comparing count with the units left avoids the sum start + count, which could overflow. A
    // start at the string's end fails even for a count of 0.
    if (!bytes || start < 0 || start >= m_length || count > m_length - start) return false;
    const auto* pattern = reinterpret_cast<const uint8_t*>(bytes);
    return withUnits(this, [&](auto* units) { return unitsEqual(units + start, pattern, count); });
}

bool String::matchesLatin1Caseless(const char* bytes, int32_t count, int32_t start) const {
    if (!bytes || start < 0 || start >= m_length || count > m_length - start) return false;
    // Each side is mapped to upper case one unit at a time. The cast to uint8_t keeps bytes from
    // 0x80 up as units 0x80 to 0xFF where char is signed.
    for (int32_t i = 0; i < count; ++i)
        if (Zunder::unicharToUpper(charAt(start + i)) != Zunder::unicharToUpper(uint8_t(bytes[i])))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------
// Derived values

String* String::toUpperCase() {
    return convertCase(Zunder::unicharToUpper);
}
String* String::toLowerCase() {
    return convertCase(Zunder::unicharToLower);
}

// Maps unit for unit, so the length never changes. The first pass only learns whether anything
// changes and how wide the result must be; unchanged text returns the same string without
// allocating. `map` has to give the same answers in the second pass, which trusts the width chosen
// here.
String* String::convertCase(char16_t (*map)(char16_t)) {
    if (isEmpty()) return this;
    bool changed = false;
    bool needsWide = !is8Bit();
    for (int32_t i = 0; i < m_length; ++i) {
        const char16_t unit = charAt(i);
        const char16_t mapped = map(unit);
        changed |= mapped != unit;
        needsWide |= mapped > 0xFF;
    }
    if (!changed) return this;
    // An 8-bit string can need a 16-bit result: the capital of 0xFF is U+0178 in Unicode. A 16-bit
    // string stays 16-bit even if the mapped units would fit eight.
    const int resultWidth = needsWide ? k16Bit : k8Bit;
    String* result = createOwning(GC::gcOf(this), nullptr, m_length, resultWidth, false, 0);
    void* out = result->ownedBuffer();
    for (int32_t i = 0; i < m_length; ++i) {
        const char16_t mapped = map(charAt(i));
        if (resultWidth)
            static_cast<char16_t*>(out)[i] = mapped;
        else
            static_cast<uint8_t*>(out)[i] = uint8_t(mapped);
    }
    return result;
}

bool String::parseIndex(uint32_t& value) {
    // Either flag means m_indexValue holds the parsed number, whichever of the two parsers stored
    // it.
    if (m_bits & (kHasUInt28 | kHasIndex)) {
        value = m_indexValue;
        return true;
    }
    if (m_bits & kNotIndex) return false;
    uint64_t parsed = 0;
    // Only the canonical form counts, so "0" is an index and "01" is not. Ten digits are at most
    // 9999999999, which a 64-bit value holds without overflow checks in the loop.
    bool valid = m_length >= 1 && m_length <= 10 && (m_length == 1 || charAt(0) != '0');
    for (int32_t i = 0; valid && i < m_length; ++i) {
        const char16_t unit = charAt(i);
        valid = unit >= '0' && unit <= '9';
        parsed = parsed * 10 + (unit - '0');
    }
    // The largest index is 4294967294; 4294967295 is refused. Both negative flags are set, because
    // text that is no index is no 28-bit number either.
    if (!valid || parsed >= 0xFFFFFFFFull) {
        m_bits |= kNotIndex | kNotUInt28;
        return false;
    }
    if (parsed >= (1u << 28)) m_bits |= kNotUInt28;
    // A dependent string does not store the value, so a successful parse is repeated on each call;
    // failures are remembered for every kind.
    if (!isDependent()) {
        m_indexValue = uint32_t(parsed);
        m_bits |= kHasIndex;
    }
    value = uint32_t(parsed);
    return true;
}

Atom String::toUInt28Atom() {
    // The answers that need no parsing come first. 0 stands for "not a 28-bit number" and cannot
    // be mistaken for the atom of "0", which is 6.
    if (m_bits & kNotUInt28) return 0;
    if (m_bits & kHasUInt28) return (Atom(m_indexValue) << 3) | 6;
    uint32_t parsed = 0;
    bool valid = m_length >= 1 && m_length <= 10 && (m_length == 1 || charAt(0) != '0');
    for (int32_t i = 0; valid && i < m_length; ++i) {
        const char16_t unit = charAt(i);
        valid = unit >= '0' && unit <= '9';
        parsed = parsed * 10 + (unit - '0');
        // Testing after each digit keeps the 32-bit arithmetic from wrapping: a value below 2^28
        // times ten plus nine is still below 2^32.
        valid = valid && parsed < (1u << 28);
    }
    if (!valid) {
        m_bits |= kNotUInt28;
        return 0;
    }
    if (!isDependent()) {
        m_indexValue = parsed;
        m_bits |= kHasUInt28;
    }
    // The number sits above three tag bits holding 6: "12" becomes 12 * 8 + 6 = 102.
    return (Atom(parsed) << 3) | 6;
}

// Knows only tab, line feed, carriage return and space; an empty string counts as whitespace.
bool String::isWhitespace() const {
    for (int32_t i = 0; i < m_length; ++i) {
        const char16_t unit = charAt(i);
        if (unit != '\t' && unit != '\n' && unit != '\r' && unit != ' ') return false;
    }
    return true;
}

// Hands the units over as a view with an explicit length, so nothing is copied and no terminator
// is needed.
double String::toNumber() const {
    if (is8Bit())
        return MathUtils::stringToNumber(
            TextView(std::string_view(reinterpret_cast<const char*>(chars8()), size_t(m_length))));
    return MathUtils::stringToNumber(TextView(std::u16string_view(chars16(), size_t(m_length))));
}

// ---------------------------------------------------------------------------------
// Storage

void String::makeOwning() {
    if (kind() == kOwning) return;
    GC* gc = GC::gcOf(this);
    // The units must be copied while m_master and the old m_data are still in place, because
    // characters() needs both for a dependent string.
    const size_t bytes = size_t(m_length) << width();
    void* copy = gc->alloc(bytes, 0);
    if (bytes) std::memcpy(copy, characters(), bytes);
    m_master = nullptr;
    // With no spare room recorded, a later append to this string copies into a new buffer with a
    // reserve.
    setOwnedBuffer(copy, 0);
}

// Ends any use of the given memory. A dependent string holds only an offset to compare, so it
// copies its units out whatever the range; a borrowed one does so if its first unit lies in the
// range, and an owning one is left alone.
void String::releaseRange(const void* start, size_t size) {
    if (kind() == kDependent) {
        makeOwning();
        return;
    }
    if (kind() != kBorrowed) return;
    const auto* first = static_cast<const uint8_t*>(start);
    const auto* mine = static_cast<const uint8_t*>(m_data);
    if (mine >= first && mine < first + size) makeOwning();
}

// Copies a part out when its master's length exceeds it by more than 40 bytes, so that a short
// piece does not keep a long text alive. For 8-bit text, 50 units of a 100-unit master are copied
// since 50 < 60, while 60 units stay dependent.
void String::detachFromMaster() {
    if (isDependent() && m_length < m_master->m_length - (40 >> width())) makeOwning();
}

// The length is checked while still a size_t, since casting first could turn a huge length into a
// small or negative one.
int32_t String::cStringLength(const char* bytes) {
    const size_t length = std::strlen(bytes);
    if (length >= size_t(kLengthLimit)) tooLarge();
    return int32_t(length);
}

int32_t String::utf16Length(const char16_t* units) {
    size_t length = 0;
    while (units[length]) ++length;
    if (length >= size_t(kLengthLimit)) tooLarge();
    return int32_t(length);
}

void String::print(PrintWriter& writer) const {
    writer.writeString(this);
}

}  // namespace Quenvar

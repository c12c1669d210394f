/*
 * Creates and transforms text by pointing a one-pointer handle at collected representations.
 * Operations either reuse a representation or allocate another, and handles store it through
 * `set`, which issues the write barrier. Text already reachable through a handle is not edited:
 * `caseMapped` writes into a copy that no handle refers to yet. The range methods clamp in 64-bit
 * arithmetic and read an end of -1 as the length.
 */
#include "base/text/VantorString16.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/ByteString.h"
#include "base/text/String16Context.h"
#include "base/text/TextEncoding.h"
#include "base/text/UnicodeCase.h"

namespace Zunder {

namespace {

StringRep16* newRep(GC* gc, const char16_t* units, int maxLength, bool codePage) {
    return new (gc, StringRep16::kAllocFlags) StringRep16(units, maxLength, codePage);
}

}  // namespace

// The barrier is given the address of the field, not the representation, because it has to find
// the record that contains this handle. Assigning `m_rep` directly would bypass it.
void VantorString16::set(StringRep16* rep) {
    m_rep = rep;
    if (rep) GC::gcOf(rep)->writeBarrierOnContaining(&m_rep);
}

VantorString16 VantorString16::makeEmpty(const String16Context& context) {
    return VantorString16(context.emptyRep());
}

VantorString16 VantorString16::fromCString(const String16Context& context, const char* bytes,
                                           int contentVersion) {
    if (!bytes || !*bytes) return makeEmpty(context);
    const size_t byteLength = std::strlen(bytes);
    // Keeps count + 1, the size with a terminator, within the range of an int.
    if (byteLength >= size_t(INT_MAX)) GCHeap::signalObjectTooLarge();
    const int32_t count = int32_t(byteLength);
    // Texts of up to 255 bytes are decoded on the stack, with the last unit left for the
    // terminator. Longer ones use a temporary heap buffer.
    char16_t stackUnits[256];
    char16_t* units = count < 256
                          ? stackUnits
                          : static_cast<char16_t*>(systemAlloc((size_t(count) + 1) * sizeof(char16_t), 0));
    int32_t decoded;
    const bool codePage = contentVersion < 6;
    if (codePage) {
        // The system code page is single-byte: every byte is one character.
        for (int32_t i = 0; i < count; ++i) units[i] = char16_t(uint8_t(bytes[i]));
        // The cast to unsigned keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
        // unit 0x00E9, not 0xFFE9.
        decoded = count;
        units[decoded] = 0;
    } else {
        // The decoder may write one unit beyond the capacity it is given.
        decoded = utf8ToUtf16(bytes, count, units, count < 256 ? 255 : count);
        // A zero as the last decoded unit is taken as the terminator and left out of the length;
        // otherwise one is added.
        if (decoded > 0 && units[decoded - 1] == 0)
            --decoded;
        else
            units[decoded] = 0;
    }
    VantorString16 result(newRep(context.gc(), units, decoded, codePage));
    // The representation must not keep pointing at `units`, which is freed here or disappears with
    // the stack frame.
    if (units != stackUnits) systemFree(units);
    return result;
}

VantorString16 VantorString16::fromUtf16(const String16Context& context, const char16_t* units,
                                         int contentVersion) {
    return fromUtf16N(context, units, INT_MAX, contentVersion);
}

VantorString16 VantorString16::fromUtf16N(const String16Context& context, const char16_t* units, int count,
                                          int contentVersion) {
    return VantorString16(newRep(context.gc(), units, count, contentVersion < 6));
}

// Repoints this handle alone; other handles to the old representation keep their text. Appending
// to empty text adopts the other representation without allocating.
void VantorString16::append(VantorString16 other) {
    if (other.length() == 0) return;
    if (length() == 0) {
        set(other.m_rep);
        return;
    }
    set(new (GC::gcOf(m_rep), StringRep16::kAllocFlags) StringRep16(m_rep, other.m_rep));
}

// From "hello", 1 to 3 gives "el", and -2 to 3 gives "hel". A reversed range gives empty text.
VantorString16 VantorString16::substring(const String16Context& context, int start, int end) const {
    const int64_t size = length();
    if (end == -1) end = int(size);
    const int64_t first = std::max<int64_t>(start, 0);
    const int64_t last = std::min<int64_t>(end, size);
    if (size == 0 || first >= size || last - first < 1) return makeEmpty(context);
    return VantorString16(new (context.gc(), StringRep16::kAllocFlags)
                              StringRep16(m_rep, int(first), int(last - first)));
}

// Compares the clamped range with the whole of `other`, so the lengths must agree. An empty range,
// or one starting at or past the end, matches only empty text; a reversed one has a negative count
// and matches nothing.
bool VantorString16::regionMatches(int start, int end, VantorString16 other) const {
    const int64_t size = length();
    if (end == -1) end = int(size);
    const int64_t first = std::max<int64_t>(start, 0);
    const int64_t last = std::min<int64_t>(end, size);
    if (size == 0 || first >= size || first == last) return other.length() == 0;
    const int64_t count = last - first;
    if (count != int64_t(other.length())) return false;
    if (!m_rep->isCodePage() && !other.m_rep->isCodePage()) {
        const char16_t* mine = m_rep->getBuffer() + first;
        const char16_t* theirs = other.m_rep->getBuffer();
        return std::memcmp(mine, theirs, size_t(count) * sizeof(char16_t)) == 0;
    }
    // If either side is code-page text the raw units are not compared directly. The range becomes
    // a temporary representation so that `compare` decides.
    StringRep16* region =
        new (GC::gcOf(m_rep), StringRep16::kAllocFlags) StringRep16(m_rep, int(first), int(count));
    return region->compare(other.m_rep) == 0;
}

bool VantorString16::startsWithAscii(const char* prefix) const {
    const char16_t* units = m_rep->getBuffer();
    const uint32_t size = length();
    for (uint32_t i = 0; prefix[i]; ++i) {
        if (i >= size) return false;
        // A prefix byte from 0x80 up is negative here and can never equal a unit, so only ASCII
        // prefixes match. An empty prefix always matches.
        if (int(units[i]) != int(int8_t(prefix[i]))) return false;
    }
    return true;
}

// The search ends at the first match. In "a.b.c", looking for a point from 2 finds index 3 and
// returns 1; the caller adds `from` to get the index. In "ab." the point is the last unit, so the
// result is -1.
int VantorString16::indexOfFrom(int unit, int from) const {
    const int64_t size = length();
    const char16_t* units = m_rep->getBuffer();
    for (int64_t i = std::max(from, 0); i < size; ++i) {
        if (units[i] != unit) continue;
        return i == size - 1 ? -1 : int(i - from);
    }
    return -1;
}

// A fresh copy of the text, mapped in place: the ASCII table while the units are ASCII,
// then the single-unit Unicode mapping from the first other unit to the end.
StringRep16* VantorString16::caseMapped(StringRep16* source, bool upper) {
    const uint32_t size = source->length();
    // The copy keeps the code-page flag of the source. Writing into its buffer is allowed only
    // because nothing else refers to it yet.
    StringRep16* copy = newRep(GC::gcOf(source), source->getBuffer(), int(size), source->isCodePage());
    char16_t* units = copy->m_buffer.get();
    uint32_t i = 0;
    for (; i < size && units[i] >= 1 && units[i] <= 127; ++i) {
        const uint8_t byte = uint8_t(units[i]);
        units[i] = upper ? asciiToUpper(byte) : asciiToLower(byte);
    }
    // Continues from where the ASCII run stopped, so later ASCII units go through the Unicode
    // mapping as well. One unit maps to one unit, so the length stays the same.
    for (; i < size; ++i) units[i] = upper ? unicharToUpper(units[i]) : unicharToLower(units[i]);
    return copy;
}

// Empty text returns the same representation; other text gets a new one even when no unit changes.
VantorString16 VantorString16::toLowerCase() const {
    if (length() == 0) return *this;
    return VantorString16(caseMapped(m_rep, false));
}

VantorString16 VantorString16::toUpperCase() const {
    if (length() == 0) return *this;
    return VantorString16(caseMapped(m_rep, true));
}

}  // namespace Zunder

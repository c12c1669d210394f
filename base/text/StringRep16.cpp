/*
 * Builds, joins, slices, compares and exports UTF-16 text. A join copies no units of the left
 * text: it keeps that text as a prefix, and the copying waits until getBuffer calls flatten.
 * Comparing and exporting go through getBuffer, so the first read of a joined text may allocate in
 * the collector.
 */
#include "base/text/StringRep16.h"

#include <algorithm>
#include <cstring>

#include "base/math/NumberHelpers.h"
#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/TextEncoding.h"

namespace Zunder {

namespace {

bool hasNonAscii(const char16_t* units) {
    for (; *units; ++units)
        if (*units > 127) return true;
    return false;
}

// Code-page and Unicode text agree only on ASCII, so a mixed pair holding anything else
// is unequal whatever its units are.
int compareUnits(const char16_t* a, bool aCodePage, const char16_t* b, bool bCodePage) {
    if (aCodePage != bCodePage && (hasNonAscii(a) || hasNonAscii(b))) return 1;
    return utf16Compare(a, b);
}

}  // namespace

char16_t* StringRep16::allocUnits(GC* gc, uint64_t count) {
    // The count is 64-bit and includes the NUL, so the size cannot wrap: 2^31 - 2 units still fit
    // in 32 bits of bytes, one more is signalled as too large.
    const uint64_t bytes = (count + 1) * sizeof(char16_t);
    if (bytes > UINT32_MAX) GCHeap::signalObjectTooLarge();
    return static_cast<char16_t*>(gc->alloc(size_t(bytes), 0));
}

StringRep16::StringRep16(const char16_t* units, int maxLength, bool codePage) : m_codePage(codePage) {
    uint32_t length = 0;
    if (units) {
        const uint32_t limit = maxLength > 0 ? uint32_t(maxLength) : 0;
        while (length < limit && units[length]) ++length;
    }
    char16_t* buffer = allocUnits(GC::gcOf(this), length);
    if (length) std::memcpy(buffer, units, length * sizeof(char16_t));
    buffer[length] = 0;
    m_buffer = buffer;
    m_length = length;
}

StringRep16::StringRep16(StringRep16* left, StringRep16* right) : m_codePage(left->m_codePage) {
    const uint64_t total = uint64_t(left->m_length) + right->m_length;
    // The early return leaves the length 0 and the prefix null, which makes this an ordinary flat
    // empty node.
    if (total >= (uint64_t(1) << 31)) {
        char16_t* buffer = allocUnits(GC::gcOf(this), 0);
        buffer[0] = 0;
        m_buffer = buffer;
        return;
    }
    // An unflattened right part's buffer would hold only its tail, so it has to be flattened
    // before the buffer is shared.
    right->flatten();
    m_length = uint32_t(total);
    m_prefix = left;
    m_buffer = right->m_buffer.get();
}

StringRep16::StringRep16(StringRep16* source, int start, int count) : m_codePage(source->m_codePage) {
    const char16_t* units = source->getBuffer();
    // On 5 units, start 3 with count 10 takes 2 units, and start 7 takes none. A negative start
    // moves to 0 without shortening the count.
    const int64_t first = std::clamp<int64_t>(start, 0, source->m_length);
    const int64_t taken = std::clamp<int64_t>(count, 0, int64_t(source->m_length) - first);
    char16_t* buffer = allocUnits(GC::gcOf(this), uint64_t(taken));
    if (taken) std::memcpy(buffer, units + first, size_t(taken) * sizeof(char16_t));
    buffer[taken] = 0;
    m_buffer = buffer;
    m_length = uint32_t(taken);
}

StringRep16::~StringRep16() {
    systemFree(m_utf8Cache);
    m_utf8Cache = nullptr;
    m_buffer = nullptr;
    m_prefix = nullptr;
}

bool StringRep16::gcTrace(GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_buffer.get());
    gc->traceObjectPointer(m_prefix.get());
    return false;
}

void StringRep16::flatten() {
    if (!m_prefix) return;
    char16_t* units = allocUnits(GC::gcOf(this), m_length);
    units[m_length] = 0;
    // Each concatenation node holds the units from its prefix's length to its own.
    const StringRep16* node = this;
    // Walks from the tail to the front. For "ab" + "cd" + "e" it copies 1 unit to index 4, then 2
    // to index 2, and the flat node's 2 units go to index 0.
    while (node->m_prefix) {
        const uint32_t from = node->m_prefix->m_length;
        std::memcpy(units + from, node->m_buffer.get(), (node->m_length - from) * sizeof(char16_t));
        node = node->m_prefix;
    }
    std::memcpy(units, node->m_buffer.get(), node->m_length * sizeof(char16_t));
    m_buffer = units;
    m_prefix = nullptr;
}

const char16_t* StringRep16::getBuffer() {
    flatten();
    return m_buffer;
}

// 0 for equal; the own length against null; 1 when only this one is empty, -1 when only
// the other is; otherwise the difference of the first differing units, or 1 for a mixed
// code-page pair that is not pure ASCII.
int StringRep16::compare(StringRep16* other) {
    if (other == this) return 0;
    if (!other) return int(m_length);
    if (m_length == 0) return other->m_length ? 1 : 0;
    if (other->m_length == 0) return -1;
    const char16_t* mine = getBuffer();
    const char16_t* theirs = other->getBuffer();
    return compareUnits(mine, m_codePage, theirs, other->m_codePage);
}

int StringRep16::compareChars(const char16_t* units, bool codePage) {
    // The buffer is fetched before the pointer test because flattening may replace it.
    const char16_t* mine = getBuffer();
    if (units == mine) return 0;
    if (!units) return -1;
    return compareUnits(mine, m_codePage, units, codePage);
}

double StringRep16::charCodeAt(int index) {
    if (index < 0) return getNaN();
    if (uint32_t(index) >= m_length) return m_codePage ? 0.0 : getNaN();
    return double(getBuffer()[index]);
}

char* StringRep16::newUTF8Copy() {
    if (m_length == 0) return nullptr;
    const char16_t* units = getBuffer();
    // The cache is made on first use and stays with this object; callers get a copy, so freeing
    // theirs does not touch it.
    if (!m_utf8Cache) m_utf8Cache = utf16ToUtf8Alloc(units, false);
    if (!m_utf8Cache) return nullptr;
    const size_t size = std::strlen(m_utf8Cache) + 1;
    char* copy = static_cast<char*>(systemAlloc(size, 0));
    std::memcpy(copy, m_utf8Cache, size);
    return copy;
}

char* StringRep16::newCString() {
    if (m_length == 0) return nullptr;
    if (!m_codePage) return newUTF8Copy();
    const char16_t* units = getBuffer();
    char* bytes = static_cast<char*>(systemAlloc(size_t(m_length) * 2 + 1, kSystemAllocZero));
    char* out = bytes;
    for (uint32_t i = 0; i < m_length; ++i) {
        // A double-byte character takes two bytes, 0x8140 becoming 0x81 0x40, which is why the
        // buffer allows two per unit.
        if (units[i] >= 256) *out++ = char(units[i] >> 8);
        *out++ = char(units[i] & 0xFF);
    }
    *out = 0;
    return bytes;
}

}  // namespace Zunder

#pragma once
// The immutable UTF-16 text behind VantorString16, in the collected heap.
//
// Invariant: `buffer` is a NUL-terminated array of units in the representation's own
// collector. A flat node (null `prefix`) holds all `length` units in it; a
// concatenation node holds only the units after its prefix's length, and the text is
// the prefix's text followed by them. Flattening replaces the chain by one buffer without
// changing the text; nodes of a chain are never changed by flattening another node.
// Every node, the empty one included, has a buffer, so readers never see null. A
// concatenation shares its right part's buffer, so no buffer is written once a node
// holding it is built.
//
// Code-page text (`codePage` set) holds one code-page character per unit, a double-byte
// one as lead * 256 + trail; it compares equal to Unicode text only while both are ASCII.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace Zunder {

class GC;

class StringRep16 : public GCTraceableObject {
public:
    // Zeroed, pointer-containing, finalized and exactly traced.
    static constexpr uint32_t kAllocFlags = kGCZero | kGCContainsPointers | kGCFinalize | kGCExactlyTraced;

    // The units up to the NUL, at most `maxLength` of them (none for null units).
    StringRep16(const char16_t* units, int maxLength, bool codePage);
    // The concatenation of two texts; the right one is flattened and its buffer shared.
    // A total that would reach 2^31 units gives empty text.
    StringRep16(StringRep16* left, StringRep16* right);
    // `count` units of `source` from `start`; a range outside the source is clamped to it.
    StringRep16(StringRep16* source, int start, int count);
    ~StringRep16() override;

    bool gcTrace(GC* gc, size_t cursor) override;

    void flatten();
    const char16_t* getBuffer();
    uint32_t length() const { return m_length; }
    bool isCodePage() const { return m_codePage; }
    bool isFlat() const { return !m_prefix; }
    StringRep16* prefix() const { return m_prefix; }

    // 0 when equal; see the .cpp for the order of the other results.
    int compare(StringRep16* other);
    // Against NUL-terminated units of the given kind: 0 for this one's own buffer, -1
    // for null units, otherwise as `compare`.
    int compareChars(const char16_t* units, bool codePage);
    // The unit as a double; NaN for a negative index, and beyond the end 0 for
    // code-page text and NaN otherwise.
    double charCodeAt(int index);
    // New systemAlloc'd copies the caller frees with systemFree; null for empty text.
    char* newUTF8Copy();
    char* newCString();

private:
    friend class VantorString16;  // case mapping fills a fresh copy in place

    static char16_t* allocUnits(GC* gc, uint64_t count);

    GCMember<char16_t> m_buffer;
    GCMember<StringRep16> m_prefix;
    char* m_utf8Cache = nullptr;
    uint32_t m_length = 0;
    bool m_codePage = false;
    // gcTrace names m_buffer and m_prefix; the UTF-8 cache is system memory.
};

}  // namespace Zunder

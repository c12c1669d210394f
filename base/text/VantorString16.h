#pragma once
// A handle to immutable UTF-16 text: one reference to a StringRep16, never null. Empty
// text is always the owner's shared empty representation, so emptiness never costs an
// allocation. Handles are passed by value and may live on the stack or inside collected
// records; a store finds its containing record (if any) for the write barrier.

#include <cstdint>

#include "base/text/StringRep16.h"

namespace Zunder {

class String16Context;

class VantorString16 {
public:
    explicit VantorString16(StringRep16* rep) { set(rep); }
    VantorString16(const VantorString16& other) { set(other.m_rep); }
    VantorString16& operator=(const VantorString16& other) {
        set(other.m_rep);
        return *this;
    }

    static VantorString16 makeEmpty(const String16Context& context);
    // Content below version 6 is code-page bytes, one unit each; later content is UTF-8.
    static VantorString16 fromCString(const String16Context& context, const char* bytes, int contentVersion);
    // Code-page text when the content version is below 6.
    static VantorString16 fromUtf16(const String16Context& context, const char16_t* units,
                                    int contentVersion);
    static VantorString16 fromUtf16N(const String16Context& context, const char16_t* units, int count,
                                     int contentVersion);

    StringRep16* rep() const { return m_rep; }
    uint32_t length() const { return m_rep->length(); }

    void append(VantorString16 other);
    int compare(VantorString16 other) const { return m_rep->compare(other.m_rep); }
    bool notEquals(VantorString16 other) const { return compare(other) != 0; }
    double charCodeAt(int index) const { return m_rep->charCodeAt(index); }
    // Units [start, end), end -1 meaning the length; a range reaching outside the text
    // is clamped to it.
    VantorString16 substring(const String16Context& context, int start, int end) const;
    bool regionMatches(int start, int end, VantorString16 other) const;
    // Each prefix byte is compared as a signed 8-bit value with the unit.
    bool startsWithAscii(const char* prefix) const;
    // The distance from `from` to the unit; -1 when absent or when it is the last unit.
    int indexOfFrom(int unit, int from) const;
    VantorString16 toLowerCase() const;
    VantorString16 toUpperCase() const;

private:
    static StringRep16* caseMapped(StringRep16* source, bool upper);
    void set(StringRep16* rep);

    StringRep16* m_rep = nullptr;
};

}  // namespace Zunder

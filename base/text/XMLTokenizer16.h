#pragma once
// The UTF-16 form of the lenient markup scanner: the same grammar and result codes as
// `XMLTokenizer`, over a NUL-terminated text of 16-bit units that the caller keeps
// alive. Tokens report ranges of that text; only attribute names and values are copied.
// The cursor always lies within the text, at or before its 0 unit, and every scan stops
// there. Entities come from a fixed, case-sensitive set: apos, amp, gt, lt, nbsp, quot.

#include <cstdint>

namespace Zunder {

class XMLToken16;

class XMLTokenizer16 {
public:
    void init(const char16_t* units, int contentVersion, bool useCodePage, bool ignoreWhite);

    // Clears the token first; 0 with a token, or a negative `XMLTokenizer::Result`.
    int nextToken(XMLToken16* token);
    // In place; the result is never longer than the text.
    void decodeEntities(char16_t* units) const;

    const char16_t* text() const { return m_text; }
    const char16_t* cursor() const { return m_cursor; }
    int32_t encoding() const { return m_encoding; }
    bool useCodePage() const { return m_useCodePage; }

private:
    int32_t offsetOf(const char16_t* p) const { return int32_t(p - m_text); }
    // A NUL-terminated copy of [start, end), decoded when it holds "&"; null when an
    // allocation fails.
    char16_t* copyAttributePart(const char16_t* start, const char16_t* end) const;
    int scanTag(XMLToken16* token);
    int fail(const char16_t* at, int code) {
        m_cursor = at;
        return code;
    }

    const char16_t* m_text = nullptr;
    const char16_t* m_cursor = nullptr;
    bool m_ignoreWhite = false;
    int32_t m_contentVersion = 0;
    int32_t m_encoding = 0;
    bool m_useCodePage = false;
};

}  // namespace Zunder

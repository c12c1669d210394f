#pragma once
// A lenient scanner that splits a NUL-terminated markup text into tokens: text, tags
// with their attributes, the XML declaration, a DOCTYPE and CDATA sections; comments are
// skipped. Nesting and names are not checked. The tokenizer owns its copy of the text;
// the cursor always lies within it, at or before its NUL, and every scan stops at the
// NUL, so no input makes it read past the text. Each call to `nextToken` either moves
// the cursor forward or returns a negative code.
//
// Entity tables are sequences of entries, each one replacement byte followed by the
// entity name and a NUL, ended by a zero byte.
//
// White space here is exactly tab, line feed, carriage return and blank.

#include <cstdint>

namespace Zunder {

class XMLToken;

class XMLTokenizer {
public:
    enum Result : int {
        kToken = 0,
        kEndOfText = -1,
        kUnterminatedCData = -2,
        kUnterminatedDeclaration = -3,
        kUnterminatedDoctype = -4,
        kUnterminatedComment = -5,
        kMalformedTag = -6,
        kOutOfMemory = -7,
        kMalformedAttributeValue = -8,
    };

    XMLTokenizer() = default;
    ~XMLTokenizer();
    XMLTokenizer(const XMLTokenizer&) = delete;
    XMLTokenizer& operator=(const XMLTokenizer&) = delete;

    // Frees the text held before. With `copy` the text is copied; otherwise it must come
    // from systemAlloc and the tokenizer takes it over.
    void init(const char* text, int contentVersion, bool useCodePage, bool copy, bool ignoreWhite);
    void setCondenseWhite(bool condense) { m_condenseWhite = condense; }

    // Clears the token first; 0 with a token, or a negative `Result`.
    int nextToken(XMLToken* token, const char* entityTable);

    // In place: every run of white space becomes one blank.
    static void condenseWhite(char* text);
    // In place; the result is never longer than the text.
    void decodeEntities(char* text, const char* entityTable) const;

    const char* text() const { return m_text; }
    const char* cursor() const { return m_cursor; }
    int32_t contentVersion() const { return m_contentVersion; }
    int32_t encoding() const { return m_encoding; }
    bool useCodePage() const { return m_useCodePage; }

private:
    void release();
    // Copies, condenses, decodes and converts `length` bytes at `start` as the text of a
    // text token, tag name or attribute. Null when an allocation fails.
    char* copyDecoded(const char* start, int32_t length, bool condense, const char* entityTable) const;
    bool setTokenText(XMLToken* token, const char* start, int32_t length) const;
    bool setTokenTextDecoded(XMLToken* token, const char* start, int32_t length, bool condense,
                             const char* entityTable) const;
    int scanDeclaration(XMLToken* token);
    int scanDoctype(XMLToken* token);
    int scanCData(XMLToken* token);
    int scanTag(XMLToken* token, const char* entityTable);
    int fail(const char* at, int code) {
        m_cursor = at;
        return code;
    }

    char* m_text = nullptr;
    const char* m_cursor = nullptr;
    bool m_ignoreWhite = false;
    int32_t m_contentVersion = 0;
    int32_t m_encoding = 0;
    bool m_useCodePage = false;
    bool m_condenseWhite = false;
};

}  // namespace Zunder

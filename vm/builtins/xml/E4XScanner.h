#pragma once
// Cuts XML text into tokens for the E4X tree builder and for the API's XMLParser, and
// decodes entity and character references. Every scan stops at the end of the text: no
// token reads past it, and an unclosed construct answers its status instead of a token.
// With names checked (E4X), tag and attribute names are XML names taken as written,
// never reference-decoded; any other name makes the tag malformed, so that a parsed tree
// always prints as markup that parses back. Without (XMLParser), a name is whatever
// runs up to its delimiter, reference-decoded and interned.
//
// Whitespace here is exactly TAB, LF, CR and space.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/vmpi/VMList.h"
#include "vm/core/String.h"

namespace Quenvar {

class AvmCore;
class String;

struct E4XToken {
    enum Kind : int32_t {
        kNone = 0,
        kTag = 1,                    // the name; an end tag's starts with "/"
        kText = 3,                   // decoded
        kCData = 4,                  // raw content between the markers
        kProcessingInstruction = 7,  // raw content between "<?" and "?>"
        kComment = 8,                // raw content between "<!--" and "-->"
        kDoctype = 10,               // the whole declaration
        kXmlDeclaration = 13,        // raw content between "<?" and "?>"
    };

    explicit E4XToken(Zunder::GC* gc) : attributes(gc, 4) {}

    String* text = nullptr;
    int32_t kind = kNone;
    bool empty = false;  // a tag closed by "/>"
    // Name, value, name, value, ...: names interned as written, values decoded.
    Zunder::RCList<String> attributes;
};

class E4XScanner {
public:
    // What nextToken answers: a token, the end, or why the text is malformed.
    enum Status : int32_t {
        kToken = 0,
        kEnd = -1,
        kUnterminatedCData = -2,
        kUnterminatedXmlDeclaration = -3,
        kUnterminatedDoctype = -4,
        kUnterminatedComment = -5,
        kMalformedElement = -6,
        kOutOfMemory = -7,
        kUnterminatedAttribute = -8,
        kUnterminatedElement = -9,
        kElementNeverBegun = -10,  // a tree builder's: an end tag that closes no element
        kUnterminatedProcessingInstruction = -11,
    };

    // The compatibility bit with which a text keeps its NUL characters.
    static constexpr uint32_t kKeepNulInTextFlag = 1u << 7;

    // Without `keepNul` the text ends before its first NUL character.
    void init(AvmCore* core, String* text, bool keepNul);
    // The same, keeping NULs as the running code's compatibility flags say.
    void initForRunningCode(AvmCore* core, String* text);
    void setIgnoreWhitespace(bool ignore) {
        m_position = 0;
        m_ignoreWhitespace = ignore;
    }
    void setTrim(bool trim) { m_trim = trim; }
    void setNamesChecked(bool checked) { m_namesChecked = checked; }
    // The text the tokens come from (cut at its NUL), which the caller keeps alive.
    String* text() const { return m_text; }
    int32_t nextToken(E4XToken& token);
    // The range with its references decoded; copied unchanged when it holds no "&".
    String* decode(int32_t start, int32_t end, bool intern);

    static bool isWhitespace(char16_t unit) { return unit == 9 || unit == 10 || unit == 13 || unit == 32; }

private:
    char16_t at(int32_t index) const;
    bool atEnd() const { return m_position >= m_length; }
    // Moves past whitespace; false when that reaches the end.
    bool skipWhitespace();
    int32_t find(const char* marker, int32_t from) const;
    int32_t readText(E4XToken& token);
    int32_t readBetween(E4XToken& token, int32_t kind, int32_t contentStart, const char* endMarker,
                        int32_t missingStatus);
    int32_t readDoctype(E4XToken& token);
    int32_t readTag(E4XToken& token);
    int32_t readAttribute(E4XToken& token);
    // Appends the character a reference body stands for; false to copy it as written.
    bool decodeReference(int32_t bodyStart, int32_t bodyEnd, char16_t& unit) const;

    AvmCore* m_core = nullptr;
    String* m_text = nullptr;  // held by the caller for the scanner's life
    int32_t m_length = 0;
    int32_t m_position = 0;
    bool m_ignoreWhitespace = false;
    bool m_trim = false;
    bool m_namesChecked = true;
};

}  // namespace Quenvar

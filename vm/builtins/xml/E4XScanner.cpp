/*
 * Cuts XML text into tokens, one for each nextToken call, by moving a single cursor over a string
 * that init sets. The first characters after "<" choose the reader, and whatever has no special
 * opening is read as a tag. Text, attribute values and unchecked names have their character
 * references decoded, while comments, CDATA, instructions and declarations are taken raw. Problems
 * come back as status codes, not exceptions. After such a status the cursor may stand at the start
 * of the token or inside it, so scanning cannot simply go on.
 */
#include "vm/builtins/xml/E4XScanner.h"

#include <cstring>
#include <string>

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/CompatibilityFlags.h"

namespace Quenvar {

namespace {

// The named references the decoder knows; any other name is copied as written.
struct EntityEntry {
    const char* name;
    char16_t unit;
};
constexpr EntityEntry kEntities[] = {
    {"amp", u'&'}, {"quot", u'"'}, {"apos", u'\''}, {"lt", u'<'}, {"gt", u'>'}, {"nbsp", u'\u00A0'},
};

int digitValue(char16_t unit, int base) {
    if (unit >= '0' && unit <= '9') return unit - '0';
    if (base == 16 && unit >= 'a' && unit <= 'f') return unit - 'a' + 10;
    if (base == 16 && unit >= 'A' && unit <= 'F') return unit - 'A' + 10;
    return -1;
}

}  // namespace

// Sets only the text, its length and the cursor; the whitespace and name-checking settings stay as
// they were. A null text scans as empty. Unless `keepNul` is set the text ends at its first NUL,
// so "<a/>", NUL, "b" is scanned as the four characters "<a/>".
void E4XScanner::init(AvmCore* core, String* text, bool keepNul) {
    m_core = core;
    m_text = text ? text : core->emptyString;
    m_length = m_text->length();
    if (!keepNul) {
        const int32_t nul = m_text->indexOfCharCode(0, 0, m_length);
        if (nul >= 0) {
            m_text = m_text->substring(0, nul);
            m_length = nul;
        }
    }
    m_position = 0;
}

void E4XScanner::initForRunningCode(AvmCore* core, String* text) {
    CompatibilityFlags* flags = core->currentCompatibilityFlags();
    init(core, text, flags && flags->has(kKeepNulInTextFlag));
}

char16_t E4XScanner::at(int32_t index) const {
    // A 0 can also be a real NUL in the text when NULs are kept, so it does not prove the end was
    // reached.
    return index < m_length ? m_text->charAt(index) : 0;
}

// False means the end was reached; after true, the character at the cursor can be read without
// another bounds test.
bool E4XScanner::skipWhitespace() {
    while (m_position < m_length && isWhitespace(m_text->charAt(m_position))) ++m_position;
    return m_position < m_length;
}

int32_t E4XScanner::find(const char* marker, int32_t from) const {
    return m_text->indexOfLatin1(marker, int32_t(std::strlen(marker)), from, m_length);
}

int32_t E4XScanner::nextToken(E4XToken& token) {
    // The token is reused between calls, so everything from the last one is cleared first; on an
    // end or error status the text may still be null.
    token.text = nullptr;
    token.kind = E4XToken::kNone;
    token.empty = false;
    token.attributes.clear();
    if (atEnd()) return kEnd;
    // This runs before the text test, so whitespace between two tags makes no token. It also drops
    // leading whitespace when trimming is off: " a " then gives "a ".
    if (m_ignoreWhitespace && !skipWhitespace()) return kEnd;
    if (m_text->charAt(m_position) != '<') return readText(token);

    const int32_t start = m_position;
    // Has to precede the plain "<?" test, which would match too. The space is part of the match,
    // so "<?xml-stylesheet" is read as a processing instruction.
    if (m_text->matchesLatin1Caseless("<?xml ", 6, start)) {
        return readBetween(token, E4XToken::kXmlDeclaration, start + 2, "?>", kUnterminatedXmlDeclaration);
    }
    if (m_text->matchesLatin1Caseless("<!DOCTYP", 8, start)) return readDoctype(token);
    if (m_text->matchesLatin1Caseless("<![CDATA[", 9, start))
        return readBetween(token, E4XToken::kCData, start + 9, "]]>", kUnterminatedCData);
    if (m_text->matchesLatin1("<?", 2, start))
        return readBetween(token, E4XToken::kProcessingInstruction, start + 2, "?>",
                           kUnterminatedProcessingInstruction);
    if (m_text->matchesLatin1("<!--", 4, start))
        return readBetween(token, E4XToken::kComment, start + 4, "-->", kUnterminatedComment);
    m_position = start + 1;
    return readTag(token);
}

// Text runs to the next "<" or the end; with ignore-whitespace and trim its whitespace
// ends are cut.
int32_t E4XScanner::readText(E4XToken& token) {
    const int32_t start = m_position;
    int32_t end = m_text->indexOfCharCode('<', start, m_length);
    if (end < 0) end = m_length;
    m_position = end;
    // Decoding comes before trimming, so whitespace written as a reference is cut as well:
    // "&#32;a" gives "a", and "&#32;" alone gives a text token with an empty string.
    String* text = decode(start, end, false);
    if (m_ignoreWhitespace && m_trim) {
        int32_t first = 0;
        int32_t last = text->length();
        while (last > 0 && isWhitespace(text->charAt(last - 1))) --last;
        while (first < last && isWhitespace(text->charAt(first))) ++first;
        if (first > 0 || last < text->length()) text = text->substring(first, last);
    }
    token.text = text;
    token.kind = E4XToken::kText;
    return kToken;
}

// Content from `contentStart` to the end marker, taken raw; the position moves past the
// marker. The XML declaration and processing instructions keep everything after "<?".
int32_t E4XScanner::readBetween(E4XToken& token, int32_t kind, int32_t contentStart, const char* endMarker,
                                int32_t missingStatus) {
    const int32_t searchFrom = kind == E4XToken::kXmlDeclaration ? contentStart + 4 : contentStart;
    // The search starts after the opening marker, so the two cannot share characters: "<!---->" is
    // an empty comment, but in "<!-->" the comment is still open.
    const int32_t end = find(endMarker, searchFrom);
    if (end < 0) return missingStatus;
    token.text = m_text->substring(contentStart, end);
    token.kind = kind;
    m_position = end + int32_t(std::strlen(endMarker));
    return kToken;
}

// Counts "<" up and ">" down from the ninth character until a ">" at depth 0; the end of
// the text first means the declaration is not closed.
int32_t E4XScanner::readDoctype(E4XToken& token) {
    // For "<!DOCTYPE a [<!ELEMENT b ANY>]>" the inner "<" raises the depth to 1, its ">" brings it
    // back to 0, and the last ">" ends the token. The token text is the whole declaration with its
    // outer brackets.
    const int32_t start = m_position;
    int32_t depth = 0;
    for (int32_t i = start + 8; i < m_length; ++i) {
        const char16_t unit = m_text->charAt(i);
        if (unit == '<') {
            ++depth;
        } else if (unit == '>') {
            if (depth == 0) {
                token.text = m_text->substring(start, i + 1);
                token.kind = E4XToken::kDoctype;
                m_position = i + 1;
                return kToken;
            }
            --depth;
        }
    }
    return kUnterminatedDoctype;
}

// A start or end tag after its "<": the name, then attributes until ">" or "/>".
int32_t E4XScanner::readTag(E4XToken& token) {
    const int32_t nameStart = m_position;
    while (m_position < m_length) {
        const char16_t unit = m_text->charAt(m_position);
        // A slash ends the name only when ">" follows. "<a/>" gives the name "a", while "</a>"
        // gives "/a", and that leading slash is what marks an end tag for the caller.
        if (unit == '>' || isWhitespace(unit) ||
            (unit == '/' && at(m_position + 1) == '>' && m_position + 1 < m_length))
            break;
        ++m_position;
    }
    // Rejects an empty name, as in "<>", "< a>" or "</>", and a text that ends inside the name.
    if (m_position == nameStart || atEnd()) return kMalformedElement;
    if (m_namesChecked) {
        // The slash of an end tag is left out of the name check but kept in the token text.
        const int32_t localStart = m_text->charAt(nameStart) == '/' ? nameStart + 1 : nameStart;
        if (!AvmCore::isXMLMarkupName(m_text, localStart, m_position)) return kMalformedElement;
        token.text = m_core->internSubstring(m_text, nameStart, m_position);
    } else {
        token.text = decode(nameStart, m_position, true);
    }
    token.kind = E4XToken::kTag;
    if (!skipWhitespace()) return kMalformedElement;
    for (;;) {
        const char16_t unit = m_text->charAt(m_position);
        if (unit == '/' && m_position + 1 < m_length && m_text->charAt(m_position + 1) == '>') {
            token.empty = true;
            m_position += 2;
            return kToken;
        }
        if (unit == '>') {
            ++m_position;
            return kToken;
        }
        // Each successful attribute moves the cursor forward, so the loop ends at a closing
        // bracket, an error or the end of the text.
        const int32_t status = readAttribute(token);
        if (status != kToken) return status;
        if (!skipWhitespace()) return kMalformedElement;
    }
}

int32_t E4XScanner::readAttribute(E4XToken& token) {
    const int32_t nameStart = m_position;
    while (m_position < m_length) {
        const char16_t unit = m_text->charAt(m_position);
        if (unit == '=' || unit == '>' || isWhitespace(unit)) break;
        ++m_position;
    }
    if (atEnd() || m_position == nameStart) return kMalformedElement;
    if (m_namesChecked && !AvmCore::isXMLMarkupName(m_text, nameStart, m_position)) return kMalformedElement;
    String* name = m_namesChecked ? m_core->internSubstring(m_text, nameStart, m_position)
                                  : decode(nameStart, m_position, true);
    // Whitespace is allowed on both sides of "=". A name that stopped at ">" fails here, so an
    // attribute without a value is malformed.
    if (!skipWhitespace() || m_text->charAt(m_position) != '=') return kMalformedElement;
    ++m_position;
    if (!skipWhitespace()) return kMalformedElement;
    const char16_t quote = m_text->charAt(m_position);
    if (quote != '"' && quote != '\'') return kMalformedElement;
    const int32_t valueStart = ++m_position;
    while (m_position < m_length && m_text->charAt(m_position) != quote) {
        // The value is scanned raw and decoded afterwards, so "&lt;" and "&quot;" are accepted
        // inside it, while a literal "<" stops the scan with the unterminated status.
        if (m_text->charAt(m_position) == '<') return kUnterminatedAttribute;
        ++m_position;
    }
    if (atEnd()) return kUnterminatedAttribute;
    String* value = decode(valueStart, m_position, false);
    ++m_position;
    // Name and value are added together, and only once both have been read, so names stand at even
    // indexes with their values right after them.
    token.attributes.add(name);
    token.attributes.add(value);
    return kToken;
}

// A named reference of two to four characters from the table, or a decimal or ("#x")
// hexadecimal reference of at least one digit below 65536.
bool E4XScanner::decodeReference(int32_t bodyStart, int32_t bodyEnd, char16_t& unit) const {
    const int32_t length = bodyEnd - bodyStart;
    if (length < 1) return false;
    if (m_text->charAt(bodyStart) != '#') {
        if (length < 2 || length > 4) return false;
        for (const EntityEntry& entry : kEntities) {
            if (int32_t(std::strlen(entry.name)) == length &&
                m_text->matchesLatin1(entry.name, length, bodyStart)) {
                unit = entry.unit;
                return true;
            }
        }
        return false;
    }
    // With "#x" and no digits the length is 2, so it is tried as decimal and fails on the "x".
    const bool hex = length >= 3 && m_text->charAt(bodyStart + 1) == 'x';
    const int base = hex ? 16 : 10;
    const int32_t digitsStart = bodyStart + (hex ? 2 : 1);
    if (digitsStart >= bodyEnd) return false;
    uint32_t value = 0;
    for (int32_t i = digitsStart; i < bodyEnd; ++i) {
        const int digit = digitValue(m_text->charAt(i), base);
        if (digit < 0) return false;
        value = value * uint32_t(base) + uint32_t(digit);
        // Testing after every digit keeps the value small enough that the next multiplication
        // cannot overflow, however many digits follow. "#x41" goes 4, 65 and gives "A"; "#65536"
        // is refused at its last digit.
        if (value >= 65536) return false;
    }
    unit = char16_t(value);
    return true;
}

// Makes one pass and never rescans its output, so "&amp;lt;" becomes "&lt;" and not "<". With
// `intern` the result is an interned string, which names need because the node tree compares them
// by identity.
String* E4XScanner::decode(int32_t start, int32_t end, bool intern) {
    if (end <= start) return m_core->emptyString;
    int32_t ampersand = m_text->indexOfCharCode('&', start, end);
    if (ampersand < 0)
        return intern ? m_core->internSubstring(m_text, start, end) : m_text->substring(start, end);

    std::u16string out;
    // A decoded reference is at least four characters long and becomes one, so the result never
    // outgrows the source range.
    out.reserve(size_t(end - start));
    int32_t copied = start;
    while (ampersand >= 0) {
        const int32_t semicolon = m_text->indexOfCharCode(';', ampersand + 1, end);
        // Without a semicolon before `end` no further reference can be complete; the rest is
        // copied as it stands after the loop.
        if (semicolon < 0) break;
        char16_t unit = 0;
        for (int32_t i = copied; i < ampersand; ++i) out.push_back(m_text->charAt(i));
        if (decodeReference(ampersand + 1, semicolon, unit)) {
            out.push_back(unit);
        } else {
            // Everything through the semicolon is copied, including any further ampersand in
            // between: "&a &lt;" stays unchanged, because its body is taken to be "a &lt".
            for (int32_t i = ampersand; i <= semicolon; ++i) out.push_back(m_text->charAt(i));
        }
        copied = semicolon + 1;
        ampersand = m_text->indexOfCharCode('&', copied, end);
    }
    for (int32_t i = copied; i < end; ++i) out.push_back(m_text->charAt(i));
    const auto count = int32_t(out.size());
    return intern ? m_core->internStringUTF16(out.data(), count) : m_core->newStringUTF16(out.data(), count);
}

}  // namespace Quenvar

#include "base/text/XMLTokenizer16.h"

#include <cstring>
#include <limits>

#include "base/memory/SystemAlloc.h"
#include "base/text/ByteString.h"
#include "base/text/TextEncoding.h"
#include "base/text/XMLCharacters.h"
#include "base/text/XMLToken.h"
#include "base/text/XMLToken16.h"
#include "base/text/XMLTokenizer.h"

namespace Zunder {

namespace {

using xmltext::isWhite;
using xmltext::parseCode;
using xmltext::skipWhite;

bool startsWith(const char16_t* p, const char* ascii) {
    return matchPrefix16(p, ascii) != nullptr;
}

const char16_t* findUnits(const char16_t* p, const char* ascii) {
    for (; *p; ++p) {
        if (startsWith(p, ascii)) return p;
    }
    return nullptr;
}

const char16_t* endOf(const char16_t* p) {
    while (*p) ++p;
    return p;
}

struct FixedEntity {
    const char* name;
    char16_t unit;
};

constexpr FixedEntity kEntities[] = {
    {"apos", u'\''}, {"amp", u'&'}, {"gt", u'>'}, {"lt", u'<'}, {"nbsp", 0xA0}, {"quot", u'"'},
};

int lookUpEntity(const char16_t* name, const char16_t* end) {
    for (const FixedEntity& entity : kEntities) {
        const char16_t* after = matchPrefix16(name, entity.name);
        if (after == end) return entity.unit;
    }
    return -1;
}

}  // namespace

void XMLTokenizer16::init(const char16_t* units, int contentVersion, bool useCodePage, bool ignoreWhite) {
    m_text = units;
    m_cursor = units;
    m_ignoreWhite = ignoreWhite;
    m_contentVersion = contentVersion;
    if (contentVersion >= 6) {
        m_encoding = kEncodingUtf8;
        m_useCodePage = useCodePage;
    } else {
        m_encoding = kEncodingSystemCodePage;
        m_useCodePage = false;
    }
}

void XMLTokenizer16::decodeEntities(char16_t* units) const {
    if (!units) return;
    char16_t* write = units;
    const char16_t* read = units;
    // Every '&' before a ';' ends its reference there: the ';' is found once for all of
    // them, so text of many '&' and few ';' decodes in linear time.
    const char16_t* semicolon = nullptr;
    while (*read) {
        if (*read != '&') {
            *write++ = *read++;
            continue;
        }
        if (!semicolon || semicolon <= read) {
            semicolon = read + 1;
            while (*semicolon && *semicolon != ';') ++semicolon;
        }
        if (!*semicolon) {
            while (*read) *write++ = *read++;
            break;
        }
        const char16_t* name = read + 1;
        const size_t consumed = size_t(semicolon + 1 - read);
        char16_t replacement[4];
        size_t replacementLength = 0;
        if (*name == '#') {
            const bool hex = name[1] == 'x';
            int32_t code = 0;
            if (parseCode(name + (hex ? 2 : 1), semicolon, hex ? 16 : 10, &code)) {
                const uint32_t unit = uint32_t(code) & 0xFFFF;
                if (m_contentVersion >= 6 && m_useCodePage) {
                    char codePageBytes[3] = {};
                    if (unit < 256) {
                        codePageBytes[0] = char(unit);
                    } else {
                        codePageBytes[0] = char(unit >> 8);
                        codePageBytes[1] = char(unit & 0xFF);
                    }
                    int32_t count = 0;
                    char16_t* decoded = legacyToUtf16(codePageBytes, &count, kEncodingSystemCodePage, 1);
                    if (decoded && count > 0 && size_t(count) <= 2) {
                        std::memcpy(replacement, decoded, size_t(count) * sizeof(char16_t));
                        replacementLength = size_t(count);
                    }
                    systemFree(decoded);
                } else {
                    replacement[0] = char16_t(unit);
                    replacementLength = 1;
                }
            }
        } else {
            const int unit = lookUpEntity(name, semicolon);
            if (unit >= 0) {
                replacement[0] = char16_t(unit);
                replacementLength = 1;
            }
        }
        if (replacementLength > 0 && replacementLength <= consumed) {
            std::memcpy(write, replacement, replacementLength * sizeof(char16_t));
            write += replacementLength;
            read = semicolon + 1;
        } else {
            *write++ = *read++;
        }
    }
    *write = 0;
}

char16_t* XMLTokenizer16::copyAttributePart(const char16_t* start, const char16_t* end) const {
    const size_t count = size_t(end - start);
    auto* copy = static_cast<char16_t*>(systemAlloc((count + 1) * sizeof(char16_t), kSystemAllocMayFail));
    if (!copy) return nullptr;
    bool sawAmpersand = false;
    for (size_t i = 0; i < count; ++i) {
        copy[i] = start[i];
        sawAmpersand |= start[i] == '&';
    }
    copy[count] = 0;
    if (sawAmpersand) decodeEntities(copy);
    return copy;
}

int XMLTokenizer16::nextToken(XMLToken16* token) {
    token->clear();
    if (!m_text) return XMLTokenizer::kEndOfText;
    for (;;) {
        if (!*m_cursor) return XMLTokenizer::kEndOfText;
        if (m_ignoreWhite) {
            const char16_t* p = skipWhite(m_cursor);
            if (*p == '<' || !*p) m_cursor = p;
            if (!*p) {
                if (m_contentVersion >= 6) return XMLTokenizer::kEndOfText;
                token->kind = XMLToken::kText;
                token->start = offsetOf(m_cursor);
                return XMLTokenizer::kToken;
            }
        }
        if (*m_cursor != '<') {
            const char16_t* end = m_cursor;
            for (; *end && *end != '<'; ++end) {
                if (*end == '&') token->hasEntities = 1;
            }
            token->kind = XMLToken::kText;
            token->start = offsetOf(m_cursor);
            token->length = int32_t(end - m_cursor);
            m_cursor = end;
            return XMLTokenizer::kToken;
        }
        if (matchPrefixNoCase16(m_cursor, "<?xml")) {
            const char16_t* p = m_cursor + 5;
            for (;;) {
                if (!*p) return fail(p, XMLTokenizer::kUnterminatedDeclaration);
                if (p[0] == '?' && p[1] == '>') break;
                const char16_t* afterEncoding =
                    m_contentVersion >= 6 ? matchPrefixNoCase16(p, "encoding=") : nullptr;
                if (!afterEncoding) {
                    ++p;
                    continue;
                }
                // The unit after "=" is the opening quote; the 0 unit is never stepped over.
                p = *afterEncoding ? afterEncoding + 1 : afterEncoding;
                if (const char16_t* after = matchPrefixNoCase16(p, "ISO-8859-1"))
                    p = after;
                else if (const char16_t* afterShiftJis = matchPrefixNoCase16(p, "Shift-JIS"))
                    p = afterShiftJis;
            }
            token->kind = XMLToken::kXmlDeclaration;
            token->start = offsetOf(m_cursor);
            token->length = int32_t(p + 2 - m_cursor);
            m_cursor = p + 2;
            return XMLTokenizer::kToken;
        }
        if (matchPrefixNoCase16(m_cursor, "<!DOCTYPE")) {
            int depth = 0;
            const char16_t* p = m_cursor;
            for (; *p; ++p) {
                if (*p == '<') {
                    ++depth;
                } else if (*p == '>' && --depth == 0) {
                    break;
                }
            }
            if (!*p) return fail(p, XMLTokenizer::kUnterminatedDoctype);
            token->kind = XMLToken::kDoctype;
            token->start = offsetOf(m_cursor);
            token->length = int32_t(p + 1 - m_cursor);
            m_cursor = p + 1;
            return XMLTokenizer::kToken;
        }
        if (const char16_t* body = matchPrefix16(m_cursor, "<![CDATA[")) {
            const char16_t* end = findUnits(body, "]]>");
            if (!end) return fail(endOf(body), XMLTokenizer::kUnterminatedCData);
            token->kind = XMLToken::kCData;
            token->start = offsetOf(body);
            token->length = int32_t(end - body);
            m_cursor = end + 3;
            return XMLTokenizer::kToken;
        }
        const char16_t* commentBody = matchPrefix16(m_cursor, "<!--");
        if (!commentBody) return scanTag(token);
        const char16_t* commentEnd = findUnits(commentBody, "-->");
        if (!commentEnd) return fail(endOf(commentBody), XMLTokenizer::kUnterminatedComment);
        m_cursor = commentEnd + 3;
        token->clear();
    }
}

int XMLTokenizer16::scanTag(XMLToken16* token) {
    const char16_t* p = m_cursor + 1;
    const char16_t* nameStart = p;
    while (*p && !isWhite(*p) && *p != '>' && !(p[0] == '/' && p[1] == '>')) ++p;
    if (p == nameStart || !*p) return fail(p, XMLTokenizer::kMalformedTag);
    token->kind = XMLToken::kTag;
    token->isEndTag = *nameStart == '/';
    token->start = offsetOf(nameStart);
    token->length = int32_t(p - nameStart);
    for (;;) {
        p = skipWhite(p);
        if (!*p) return fail(p, XMLTokenizer::kMalformedTag);
        if (p[0] == '/' && p[1] == '>') {
            token->emptyElement = 1;
            m_cursor = p + 2;
            return XMLTokenizer::kToken;
        }
        if (*p == '>') {
            m_cursor = p + 1;
            return XMLTokenizer::kToken;
        }
        const char16_t* attributeName = p;
        while (*p && !isWhite(*p) && *p != '=' && *p != '>') ++p;
        if (p == attributeName || !*p) return fail(p, XMLTokenizer::kMalformedTag);
        const char16_t* attributeNameEnd = p;
        p = skipWhite(p);
        if (*p != '=') return fail(p, XMLTokenizer::kMalformedTag);
        p = skipWhite(p + 1);
        if (*p != '"' && *p != '\'') return fail(p, XMLTokenizer::kMalformedTag);
        const char16_t quote = *p++;
        const char16_t* value = p;
        for (; *p != quote; ++p) {
            if (!*p || *p == '<') return fail(p, XMLTokenizer::kMalformedAttributeValue);
            if (m_contentVersion < 7 && (*p == '\n' || *p == '\r'))
                return fail(p, XMLTokenizer::kMalformedAttributeValue);
        }
        const char16_t* valueEnd = p++;
        char16_t* name = copyAttributePart(attributeName, attributeNameEnd);
        char16_t* decodedValue = copyAttributePart(value, valueEnd);
        // An attribute whose copy cannot be made is dropped; the tag still scans.
        if (name && decodedValue) {
            token->addAttribute(name, decodedValue);
        } else {
            systemFree(name);
            systemFree(decodedValue);
        }
    }
}

}  // namespace Zunder

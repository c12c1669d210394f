#include "base/text/XMLTokenizer.h"

#include <cstring>
#include <limits>

#include "base/memory/SystemAlloc.h"
#include "base/text/ByteString.h"
#include "base/text/TextEncoding.h"
#include "base/text/XMLCharacters.h"
#include "base/text/XMLToken.h"

namespace Zunder {

namespace {

using xmltext::isWhite;
using xmltext::parseCode;
using xmltext::skipWhite;

// The replacement byte of the entry named by [name, name + length), or -1.
int lookUpEntity(const char* table, const char* name, size_t length) {
    if (!table) return -1;
    for (const char* entry = table; *entry;) {
        const char* entryName = entry + 1;
        const size_t entryLength = std::strlen(entryName);
        if (entryLength == length && compareNoCaseN(entryName, name, int(length)) == 0)
            return uint8_t(*entry);
        entry = entryName + entryLength + 1;
    }
    return -1;
}

}  // namespace

XMLTokenizer::~XMLTokenizer() {
    release();
    m_ignoreWhite = false;
    m_contentVersion = 0;
    m_encoding = 0;
    m_useCodePage = false;
    m_condenseWhite = false;
}

void XMLTokenizer::release() {
    systemFree(m_text);
    m_text = nullptr;
    m_cursor = nullptr;
}

void XMLTokenizer::init(const char* text, int contentVersion, bool useCodePage, bool copy, bool ignoreWhite) {
    char* held = copy && text ? copyCString(text) : const_cast<char*>(text);
    // Taking over the text the tokenizer already holds must not free it.
    if (held != m_text) systemFree(m_text);
    m_text = held;
    m_cursor = m_text;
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

void XMLTokenizer::condenseWhite(char* text) {
    if (!text) return;
    char* write = text;
    for (const char* read = text; *read;) {
        if (isWhite(*read)) {
            *write++ = ' ';
            read = skipWhite(read);
        } else {
            *write++ = *read++;
        }
    }
    *write = 0;
}

void XMLTokenizer::decodeEntities(char* text, const char* entityTable) const {
    if (!text) return;
    char* write = text;
    const char* read = text;
    // Every '&' before a ';' ends its reference there: the ';' is found once for all of
    // them, so text of many '&' and few ';' decodes in linear time.
    const char* semicolon = nullptr;
    while (*read) {
        if (*read != '&') {
            *write++ = *read++;
            continue;
        }
        if (!semicolon || semicolon <= read) semicolon = std::strchr(read + 1, ';');
        if (!semicolon) {
            // No reference can follow: copy the rest as it is.
            const size_t rest = std::strlen(read);
            std::memmove(write, read, rest);
            write += rest;
            break;
        }
        const char* name = read + 1;
        const size_t consumed = size_t(semicolon + 1 - read);
        char replacement[8];
        size_t replacementLength = 0;
        bool decoded = false;
        const char* decodedBytes = replacement;
        char* allocated = nullptr;
        if (*name == '#') {
            const bool hex = name[1] == 'x';
            int32_t code = 0;
            if (parseCode(name + (hex ? 2 : 1), semicolon, hex ? 16 : 10, &code)) {
                const uint32_t unit = uint32_t(code) & 0xFFFF;
                char codePageBytes[3] = {};
                if (unit < 256) {
                    codePageBytes[0] = char(unit);
                } else {
                    codePageBytes[0] = char(unit >> 8);
                    codePageBytes[1] = char(unit & 0xFF);
                }
                const size_t codePageLength = unit < 256 ? 1 : 2;
                if (m_contentVersion < 6) {
                    std::memcpy(replacement, codePageBytes, codePageLength);
                    replacementLength = codePageLength;
                    decoded = true;
                } else if (m_useCodePage) {
                    allocated = encodedBytesToUtf8(codePageBytes, kEncodingSystemCodePage, 1);
                    if (allocated) {
                        decodedBytes = allocated;
                        replacementLength = std::strlen(allocated);
                        decoded = true;
                    }
                } else {
                    replacementLength = size_t(encodeUtf8Char(unit, 0, replacement, replacement + 3));
                    decoded = replacementLength > 0;
                }
            }
        } else {
            const int byte = lookUpEntity(entityTable, name, size_t(semicolon - name));
            if (byte >= 0) {
                replacement[0] = char(byte);
                replacementLength = 1;
                decoded = true;
            }
        }
        // A replacement longer than its reference is kept as text, so decoding in place
        // can never overtake the read position.
        if (decoded && replacementLength <= consumed) {
            std::memcpy(write, decodedBytes, replacementLength);
            write += replacementLength;
            read = semicolon + 1;
        } else {
            *write++ = *read++;
        }
        systemFree(allocated);
    }
    *write = 0;
}

char* XMLTokenizer::copyDecoded(const char* start, int32_t length, bool condense,
                                const char* entityTable) const {
    auto* copy = static_cast<char*>(systemAlloc(size_t(length) + 1, kSystemAllocMayFail));
    if (!copy) return nullptr;
    std::memcpy(copy, start, size_t(length));
    copy[length] = 0;
    if (condense) condenseWhite(copy);
    decodeEntities(copy, entityTable);
    if (m_contentVersion >= 6 && m_encoding != kEncodingUtf8) {
        char* converted = encodedBytesToUtf8(copy, m_encoding, 0);
        systemFree(copy);
        copy = converted;
    }
    return copy;
}

bool XMLTokenizer::setTokenText(XMLToken* token, const char* start, int32_t length) const {
    char* destination = token->inlineBuffer;
    if (length >= XMLToken::kInlineCapacity) {
        destination = static_cast<char*>(systemAlloc(size_t(length) + 1, kSystemAllocMayFail));
        if (!destination) return false;
    }
    std::memcpy(destination, start, size_t(length));
    destination[length] = 0;
    if (token->text != token->inlineBuffer) systemFree(token->text);
    token->text = destination;
    return true;
}

bool XMLTokenizer::setTokenTextDecoded(XMLToken* token, const char* start, int32_t length, bool condense,
                                       const char* entityTable) const {
    if (!setTokenText(token, start, length)) return false;
    if (condense) condenseWhite(token->text);
    decodeEntities(token->text, entityTable);
    if (m_contentVersion >= 6 && m_encoding != kEncodingUtf8) {
        char* converted = encodedBytesToUtf8(token->text, m_encoding, 0);
        if (!converted) return false;
        if (token->text != token->inlineBuffer) systemFree(token->text);
        token->text = converted;
    }
    return true;
}

int XMLTokenizer::nextToken(XMLToken* token, const char* entityTable) {
    token->clear();
    if (!m_text) return kEndOfText;
    for (;;) {
        if (!*m_cursor) return kEndOfText;
        if (m_ignoreWhite) {
            const char* p = skipWhite(m_cursor);
            if (*p == '<' || !*p) m_cursor = p;
            if (!*p) {
                if (m_contentVersion >= 6) return kEndOfText;
                token->kind = XMLToken::kText;
                return kToken;
            }
        }
        if (*m_cursor != '<') {
            const char* end = m_cursor;
            while (*end && *end != '<') ++end;
            if (!setTokenTextDecoded(token, m_cursor, int32_t(end - m_cursor), m_condenseWhite, entityTable))
                return kOutOfMemory;
            token->kind = XMLToken::kText;
            m_cursor = end;
            return kToken;
        }
        if (matchPrefixNoCase(m_cursor, "<?xml")) return scanDeclaration(token);
        if (matchPrefixNoCase(m_cursor, "<!DOCTYPE")) return scanDoctype(token);
        if (matchPrefix(m_cursor, "<![CDATA[")) return scanCData(token);
        const char* commentBody = matchPrefix(m_cursor, "<!--");
        if (!commentBody) return scanTag(token, entityTable);
        const char* commentEnd = findSubstring(commentBody, "-->");
        if (!commentEnd) return fail(commentBody + std::strlen(commentBody), kUnterminatedComment);
        m_cursor = commentEnd + 3;
        token->clear();
    }
}

int XMLTokenizer::scanDeclaration(XMLToken* token) {
    const char* p = m_cursor + 5;
    for (;;) {
        if (!*p) return fail(p, kUnterminatedDeclaration);
        if (p[0] == '?' && p[1] == '>') break;
        const char* afterEncoding = m_contentVersion >= 6 ? matchPrefixNoCase(p, "encoding=") : nullptr;
        if (!afterEncoding) {
            ++p;
            continue;
        }
        // The character after "=" is the opening quote; the terminator is never stepped over.
        p = *afterEncoding ? afterEncoding + 1 : afterEncoding;
        if (const char* after = matchPrefixNoCase(p, "ISO-8859-1"))
            p = after;
        else if (const char* afterShiftJis = matchPrefixNoCase(p, "Shift-JIS"))
            p = afterShiftJis;
    }
    const char* end = p + 2;
    if (!setTokenText(token, m_cursor, int32_t(end - m_cursor))) return kOutOfMemory;
    token->kind = XMLToken::kXmlDeclaration;
    m_cursor = end;
    return kToken;
}

int XMLTokenizer::scanDoctype(XMLToken* token) {
    int depth = 0;
    const char* p = m_cursor;
    for (; *p; ++p) {
        if (*p == '<') {
            ++depth;
        } else if (*p == '>' && --depth == 0) {
            break;
        }
    }
    if (!*p) return fail(p, kUnterminatedDoctype);
    const char* end = p + 1;
    if (!setTokenText(token, m_cursor, int32_t(end - m_cursor))) return kOutOfMemory;
    token->kind = XMLToken::kDoctype;
    m_cursor = end;
    return kToken;
}

int XMLTokenizer::scanCData(XMLToken* token) {
    const char* body = m_cursor + 9;
    const char* end = findSubstring(body, "]]>");
    if (!end) return fail(body + std::strlen(body), kUnterminatedCData);
    if (!setTokenText(token, body, int32_t(end - body))) return kOutOfMemory;
    token->kind = XMLToken::kCData;
    m_cursor = end + 3;
    return kToken;
}

int XMLTokenizer::scanTag(XMLToken* token, const char* entityTable) {
    const char* p = m_cursor + 1;
    const char* nameStart = p;
    while (*p && !isWhite(*p) && *p != '>' && !(p[0] == '/' && p[1] == '>')) ++p;
    if (p == nameStart || !*p) return fail(p, kMalformedTag);
    if (!setTokenTextDecoded(token, nameStart, int32_t(p - nameStart), false, entityTable))
        return fail(p, kOutOfMemory);
    token->kind = XMLToken::kTag;
    for (;;) {
        p = skipWhite(p);
        if (!*p) return fail(p, kMalformedTag);
        if (p[0] == '/' && p[1] == '>') {
            token->emptyElement = 1;
            m_cursor = p + 2;
            return kToken;
        }
        if (*p == '>') {
            m_cursor = p + 1;
            return kToken;
        }
        const char* attributeName = p;
        while (*p && !isWhite(*p) && *p != '=' && *p != '>') ++p;
        if (p == attributeName || !*p) return fail(p, kMalformedTag);
        const char* attributeNameEnd = p;
        p = skipWhite(p);
        if (*p != '=') return fail(p, kMalformedTag);
        p = skipWhite(p + 1);
        if (*p != '"' && *p != '\'') return fail(p, kMalformedTag);
        const char quote = *p++;
        const char* value = p;
        for (; *p != quote; ++p) {
            if (!*p || *p == '<') return fail(p, kMalformedAttributeValue);
            if (m_contentVersion < 7 && (*p == '\n' || *p == '\r')) return fail(p, kMalformedAttributeValue);
        }
        const char* valueEnd = p++;
        char* name =
            copyDecoded(attributeName, int32_t(attributeNameEnd - attributeName), false, entityTable);
        char* decodedValue = copyDecoded(value, int32_t(valueEnd - value), false, entityTable);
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

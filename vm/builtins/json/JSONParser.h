#pragma once
// The JSON text reader behind JSON.parse: a lexer over the UTF-8 copy of the text and a
// recursive-descent parser over one-byte token kinds. It builds plain Objects, Arrays,
// strings, numbers (integer atoms where the value fits), booleans and null.
//
// The language is JSON with leading zeros allowed in numbers (007 is 7) and nothing
// else added: no trailing commas, no raw control characters in strings, no single
// quotes, no comments. Every syntax error is SyntaxError 1132 with no position. The
// only depth limit is the core's stack check, so deep nesting ends in the VM's
// stack-overflow error and never exhausts the native stack.
//
// While no byte of 0x80 or more has been met inside a string, byte offsets in the copy
// equal positions in the text, so string values are taken as substrings of the text;
// after that they are decoded from the bytes. `\u` escapes are not combined: each gives
// one UTF-16 unit, so a lone surrogate stays an unpaired unit.
//
// The lexer only finds a token's bytes; its value is made by the parser, which knows
// what the token is for. Numbers are read from the bytes and keys are looked up among
// the interned strings from the bytes, so neither makes a string that dies at once.

#include <cstdint>
#include <vector>

#include "vm/core/Atom.h"
#include "vm/core/Utf8StringHolder.h"

namespace Quenvar {

class AvmCore;
class String;
class Toplevel;

class JSONParser {
public:
    JSONParser(Toplevel* toplevel, String* text);

    // The value of the whole text.
    Atom parse();

private:
    // Token kinds are the bytes that start them.
    static constexpr uint8_t kEnd = 0;
    static constexpr uint8_t kString = '"';
    static constexpr uint8_t kNumber = '0';
    static constexpr uint8_t kNull = 'n';
    static constexpr uint8_t kTrue = 't';
    static constexpr uint8_t kFalse = 'f';

    Atom parseValue();
    Atom parseObject();
    Atom parseArray();

    void lex();
    void lexLiteral(const char* rest, uint8_t kind);
    void lexString();
    void appendUnits(uint32_t start, uint32_t end);
    void lexNumber();
    void lexDigits();

    // The values of the current string or number token.
    String* tokenString();
    String* tokenKey(uint32_t& index, bool& isIndex);
    double tokenNumber() const;
    // A string token of bytes below 0x80 and no escape: its value is its bytes.
    bool isPlainAsciiToken() const { return !m_tokenEscaped && !m_tokenHasWideBytes; }
    uint8_t byteAt(uint32_t offset) const { return uint8_t(m_utf8.data[offset]); }
    [[noreturn]] void fail();

    Toplevel* const m_toplevel;
    AvmCore* const m_core;
    String* const m_text;
    Utf8StringHolder m_utf8;
    uint32_t m_pos = 0;
    const uint32_t m_end;
    bool m_asciiSoFar = true;
    uint8_t m_token = kEnd;
    // The bytes of a number token, or those between a string token's quotes.
    uint32_t m_tokenStart = 0;
    uint32_t m_tokenEnd = 0;
    bool m_tokenEscaped = false;
    bool m_tokenHasWideBytes = false;
    std::vector<char16_t> m_units;  // of an escaped string token, complete once it is lexed
};

}  // namespace Quenvar

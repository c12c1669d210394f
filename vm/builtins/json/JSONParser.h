#pragma once
// The JSON text reader behind JSON.parse: a lexer over the text's own units (8-bit or
// 16-bit, `Unit`) and a recursive-descent parser over one-byte token kinds. It builds plain Objects, Arrays,
// strings, numbers (integer atoms where the value fits), booleans and null.
//
// The language is JSON with leading zeros allowed in numbers (007 is 7) and nothing
// else added: no trailing commas, no raw control characters in strings, no single
// quotes, no comments. Every syntax error is SyntaxError 1132 with no position. The
// only depth limit is the core's stack check, so deep nesting ends in the VM's
// stack-overflow error and never exhausts the native stack.
//
// While no unit of 0x80 or more has been met inside a string, string values are taken
// as substrings of the text; after that they are made from their units. A surrogate of
// the text that is not part of a pair reads as U+FFFD. `\u` escapes are not combined:
// each gives one UTF-16 unit, so a lone surrogate written so stays an unpaired unit.
//
// An object is made with room for the property table the last object finished at its
// nesting depth grew to, as siblings tend to share a shape; the table grows into it in
// place, with its slots in the order growth from the smallest table gives.
//
// The lexer only finds a token's units; its value is made by the parser, which knows
// what the token is for. Numbers are read from the units and keys are looked up among
// the interned strings from the units, so neither makes a string that dies at once.

#include <cstdint>
#include <string>
#include <vector>

#include "vm/core/Atom.h"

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

    template <class Unit>
    Atom parseText();
    template <class Unit>
    Atom parseValue();
    template <class Unit>
    Atom parseObject();
    template <class Unit>
    Atom parseArray();

    template <class Unit>
    void lex();
    template <class Unit>
    void lexLiteral(const char* rest, uint8_t kind);
    template <class Unit>
    void lexString();
    template <class Unit>
    void appendUnits(uint32_t start, uint32_t end);
    template <class Unit>
    void lexNumber();
    template <class Unit>
    void lexDigits();

    // The values of the current string or number token.
    template <class Unit>
    String* tokenString();
    template <class Unit>
    String* tokenKey(uint32_t& index, bool& isIndex);
    template <class Unit>
    double tokenNumber();
    // A string token of units below 0x80 and no escape: its value is its units.
    bool isPlainAsciiToken() const { return !m_tokenEscaped && !m_tokenHasWideUnits; }
    template <class Unit>
    uint32_t unitAt(uint32_t position) const {
        return static_cast<const Unit*>(m_units)[position];
    }
    template <class Unit>
    const Unit* unitsAt(uint32_t position) const {
        return static_cast<const Unit*>(m_units) + position;
    }
    // The ASCII units of [start, end) as bytes.
    template <class Unit>
    const char* asciiAt(uint32_t start, uint32_t end);
    [[noreturn]] void fail();

    Toplevel* const m_toplevel;
    AvmCore* const m_core;
    String* const m_text;
    const void* const m_units;  // of the text, which never change
    uint32_t m_pos = 0;
    const uint32_t m_end;
    bool m_asciiSoFar = true;
    uint8_t m_token = kEnd;
    // The units of a number token, or those between a string token's quotes.
    uint32_t m_tokenStart = 0;
    uint32_t m_tokenEnd = 0;
    bool m_tokenEscaped = false;
    bool m_tokenHasWideUnits = false;
    bool m_tokenHasSurrogates = false;
    // Of an escaped string token, complete once it is lexed, or of a token whose lone
    // surrogates are replaced.
    std::vector<char16_t> m_tokenUnits;
    std::string m_narrowed;  // the ASCII units of a token of a 16-bit text

    // Objects nested deeper than kRoomDepths, or tables past kMostRoomAtoms, get no room.
    static constexpr uint32_t kRoomDepths = 16;
    static constexpr uint32_t kMostRoomAtoms = 64;
    uint32_t m_objectDepth = 0;  // of the objects being read
    uint32_t m_roomAtDepth[kRoomDepths] = {};
};

}  // namespace Quenvar

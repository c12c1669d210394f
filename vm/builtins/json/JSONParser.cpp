#include "vm/builtins/json/JSONParser.h"

#include <cassert>

#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/conversion/MathUtils.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Conv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

int hexValue(uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    return -1;
}

bool isDigit(uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

}  // namespace

JSONParser::JSONParser(Toplevel* toplevel, String* text)
    : m_toplevel(toplevel),
      m_core(toplevel->core()),
      m_text(text),
      m_utf8(text),
      m_end(uint32_t(m_utf8.length)) {}

void JSONParser::fail() {
    m_toplevel->throwSyntaxError(ErrorId::JsonInvalidParseInput);
}

Atom JSONParser::parse() {
    lex();
    const Atom result = parseValue();
    if (m_token != kEnd) fail();
    return result;
}

// A string token's value: a substring of the text while the text has been ASCII, else
// made from its bytes or, once it had an escape, from its units.
String* JSONParser::tokenString() {
    const int32_t length = int32_t(m_tokenEnd - m_tokenStart);
    if (m_tokenEscaped) return m_core->newStringUTF16(m_units.data(), int32_t(m_units.size()));
    if (length == 0) return m_core->emptyString;
    if (m_asciiSoFar) return m_text->substring(int32_t(m_tokenStart), int32_t(m_tokenEnd));
    const char* bytes = m_utf8.data + m_tokenStart;
    if (!m_tokenHasWideBytes) return m_core->newStringLatin1(bytes, length);
    return m_core->newStringUTF8(reinterpret_cast<const uint8_t*>(bytes), length);
}

// A string token as a property name: the index it is the canonical decimal form of
// (`isIndex`), else the interned string. Plain ASCII that cannot be an index is looked
// up from its bytes.
String* JSONParser::tokenKey(uint32_t& index, bool& isIndex) {
    isIndex = false;
    if (isPlainAsciiToken() && (m_tokenEnd == m_tokenStart || !isDigit(byteAt(m_tokenStart))))
        return m_core->internStringLatin1(m_utf8.data + m_tokenStart, int32_t(m_tokenEnd - m_tokenStart));
    String* key = tokenString();
    isIndex = key->parseIndex(index);
    return isIndex ? nullptr : m_core->internString(key);
}

// Integers of up to 15 digits are exact in a double, so they are summed here; other
// numbers go through the script's text-to-number conversion.
double JSONParser::tokenNumber() const {
    const char* bytes = m_utf8.data + m_tokenStart;
    const uint32_t length = m_tokenEnd - m_tokenStart;
    const bool negative = bytes[0] == '-';
    const uint32_t digits = length - (negative ? 1 : 0);
    if (digits <= 15) {
        int64_t value = 0;
        uint32_t i = negative ? 1 : 0;
        for (; i < length && isDigit(uint8_t(bytes[i])); ++i) value = value * 10 + (bytes[i] - '0');
        // Negative zero is left to the conversion.
        if (i == length && (value != 0 || !negative)) return negative ? -double(value) : double(value);
    }
    return MathUtils::stringToNumber(std::string_view(bytes, length));
}

// Reads the next token into `m_token` (and its bytes for strings and numbers); the
// token stays kEnd at the end of the text.
void JSONParser::lex() {
    m_token = kEnd;
    while (m_pos < m_end) {
        const uint8_t byte = byteAt(m_pos);
        switch (byte) {
            case '\t':
            case '\n':
            case '\r':
            case ' ':
                ++m_pos;
                continue;
            case '"':
                lexString();
                return;
            case '-':
            case '.':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                lexNumber();
                return;
            case ',':
            case ':':
            case '[':
            case ']':
            case '{':
            case '}':
                m_token = byte;
                ++m_pos;
                return;
            case 'n':
                lexLiteral("ull", kNull);
                return;
            case 't':
                lexLiteral("rue", kTrue);
                return;
            case 'f':
                lexLiteral("alse", kFalse);
                return;
            default:
                fail();
        }
    }
}

// A literal is recognised by its letters alone: "nullx" gives null, then fails on x.
void JSONParser::lexLiteral(const char* rest, uint8_t kind) {
    uint32_t at = m_pos + 1;
    for (; *rest; ++rest, ++at)
        if (at >= m_end || byteAt(at) != uint8_t(*rest)) fail();
    m_token = kind;
    m_pos = at;
}

// Entered at the opening quote. A string without escapes is its bytes; once an escape
// is met, the runs of plain bytes are decoded and each escape appends its own unit to
// the units of the string.
void JSONParser::lexString() {
    ++m_pos;
    uint32_t runStart = m_pos;
    m_tokenStart = m_pos;
    m_tokenEscaped = false;
    m_tokenHasWideBytes = false;
    m_units.clear();
    while (true) {
        if (m_pos >= m_end) fail();
        const uint8_t byte = byteAt(m_pos);
        if (byte < 0x20) fail();
        if (byte >= 0x80) {
            m_asciiSoFar = false;
            m_tokenHasWideBytes = true;
            ++m_pos;
            continue;
        }
        if (byte == '"') {
            if (m_tokenEscaped) appendUnits(runStart, m_pos);
            m_tokenEnd = m_pos;
            ++m_pos;
            m_token = kString;
            return;
        }
        if (byte != '\\') {
            ++m_pos;
            continue;
        }
        appendUnits(runStart, m_pos);
        m_tokenEscaped = true;
        if (m_pos + 1 >= m_end) fail();
        const uint8_t letter = byteAt(m_pos + 1);
        char16_t unit = 0;
        uint32_t length = 2;
        switch (letter) {
            case '"':
            case '/':
            case '\\':
                unit = letter;
                break;
            case 'b':
                unit = 0x08;
                break;
            case 'f':
                unit = 0x0C;
                break;
            case 'n':
                unit = 0x0A;
                break;
            case 'r':
                unit = 0x0D;
                break;
            case 't':
                unit = 0x09;
                break;
            case 'u': {
                // The closing quote must still follow the four digits.
                const uint32_t u = m_pos + 1;
                if (u + 4 >= m_end) fail();
                for (uint32_t i = 1; i <= 4; ++i) {
                    const int digit = hexValue(byteAt(u + i));
                    if (digit < 0) fail();
                    unit = char16_t(unit * 16 + digit);
                }
                length = 6;
                break;
            }
            default:
                fail();
        }
        m_units.push_back(unit);
        m_pos += length;
        runStart = m_pos;
    }
}

// The units of bytes [start, end), as tokenString() would give them.
void JSONParser::appendUnits(uint32_t start, uint32_t end) {
    if (end == start) return;
    const size_t used = m_units.size();
    // No byte gives more than one unit.
    m_units.resize(used + (end - start));
    const int32_t written =
        Utf8Conv::toUtf16(reinterpret_cast<const uint8_t*>(m_utf8.data) + start, int32_t(end - start),
                          m_units.data() + used, int32_t(end - start), false);
    assert(written >= 0);
    m_units.resize(used + size_t(written));
}

void JSONParser::lexDigits() {
    const uint32_t start = m_pos;
    while (m_pos < m_end && isDigit(byteAt(m_pos))) ++m_pos;
    if (m_pos == start) fail();
}

// Leading zeros are allowed; a fraction and an exponent each need a digit.
void JSONParser::lexNumber() {
    const uint32_t start = m_pos;
    if (byteAt(m_pos) == '-') ++m_pos;
    lexDigits();
    if (m_pos < m_end && byteAt(m_pos) == '.') {
        ++m_pos;
        lexDigits();
    }
    if (m_pos < m_end && (byteAt(m_pos) == 'e' || byteAt(m_pos) == 'E')) {
        ++m_pos;
        if (m_pos < m_end && (byteAt(m_pos) == '+' || byteAt(m_pos) == '-')) ++m_pos;
        lexDigits();
    }
    m_token = kNumber;
    m_tokenStart = start;
    m_tokenEnd = m_pos;
}

Atom JSONParser::parseValue() {
    AvmCore::checkStack(m_core, nullptr);
    switch (m_token) {
        case kNull:
            lex();
            return kNullObjectAtom;
        case kFalse:
            lex();
            return kFalseAtom;
        case kTrue:
            lex();
            return kTrueAtom;
        case kString: {
            String* value = tokenString();
            lex();
            return stringToAtom(value);
        }
        case kNumber: {
            const double value = tokenNumber();
            lex();
            return m_core->doubleToAtom(value);
        }
        case '[':
            return parseArray();
        case '{':
            return parseObject();
        default:
            fail();
    }
}

// A key that is the canonical decimal form of an array index is stored as an index; a
// repeated key overwrites the earlier value.
Atom JSONParser::parseObject() {
    lex();
    ScriptObject* object = static_cast<ObjectClass*>(m_toplevel->objectClass())->construct();
    if (m_token == '}') {
        lex();
        return object->toAtom();
    }
    while (true) {
        // Any other value in the key's place is read before the text is refused.
        if (m_token != kString) {
            parseValue();
            fail();
        }
        AvmCore::checkStack(m_core, nullptr);
        uint32_t index = 0;
        bool isIndex = false;
        String* const key = tokenKey(index, isIndex);
        lex();
        if (m_token != ':') fail();
        lex();
        const Atom value = parseValue();
        if (isIndex)
            object->setUintProperty(index, value);
        else
            object->setAtomProperty(stringToAtom(key), value);
        if (m_token == '}') {
            lex();
            return object->toAtom();
        }
        if (m_token != ',') fail();
        lex();
    }
}

Atom JSONParser::parseArray() {
    lex();
    ArrayObject* array = ArrayClass::of(m_toplevel)->newArray(0);
    if (m_token == ']') {
        lex();
        return array->toAtom();
    }
    while (true) {
        const uint32_t index = array->getLength();
        array->setUintProperty(index, parseValue());
        if (m_token == ']') {
            lex();
            return array->toAtom();
        }
        if (m_token != ',') fail();
        lex();
    }
}

}  // namespace Quenvar

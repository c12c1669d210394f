#include "vm/builtins/json/JSONParser.h"

#include <cassert>

#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/conversion/MathUtils.h"
#include "vm/core/AtomHashtable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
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

bool isJsonDigit(uint32_t unit) {
    return unit >= '0' && unit <= '9';
}

bool isSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// Appends the units, a surrogate that is not part of a pair as U+FFFD.
template <class Unit>
void appendPairedOnly(std::vector<char16_t>& out, const Unit* units, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (!isSurrogate(unit)) {
            out.push_back(unit);
        } else if (unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out.push_back(unit);
            out.push_back(units[++i]);
        } else {
            out.push_back(0xFFFD);
        }
    }
}

}  // namespace

JSONParser::JSONParser(Toplevel* toplevel, String* text)
    : m_toplevel(toplevel),
      m_core(toplevel->core()),
      m_text(text),
      m_units(text->is8Bit() ? static_cast<const void*>(text->chars8()) : text->chars16()),
      m_end(uint32_t(text->length())) {}

void JSONParser::fail() {
    m_toplevel->throwSyntaxError(ErrorId::JsonInvalidParseInput);
}

Atom JSONParser::parse() {
    return m_text->is8Bit() ? parseText<uint8_t>() : parseText<char16_t>();
}

template <class Unit>
Atom JSONParser::parseText() {
    lex<Unit>();
    const Atom result = parseValue<Unit>();
    if (m_token != kEnd) fail();
    return result;
}

template <class Unit>
const char* JSONParser::asciiAt(uint32_t start, uint32_t end) {
    if constexpr (sizeof(Unit) == 1) {
        return reinterpret_cast<const char*>(unitsAt<Unit>(start));
    } else {
        m_narrowed.resize(end - start);
        for (uint32_t i = start; i < end; ++i) m_narrowed[i - start] = char(unitAt<Unit>(i));
        return m_narrowed.data();
    }
}

// A string token's value: a substring of the text while the text has been ASCII, else
// made from its units or, once it had an escape, from the units gathered.
template <class Unit>
String* JSONParser::tokenString() {
    const int32_t length = int32_t(m_tokenEnd - m_tokenStart);
    if (m_tokenEscaped) return m_core->newStringUTF16(m_tokenUnits.data(), int32_t(m_tokenUnits.size()));
    if (length == 0) return m_core->emptyString;
    if (m_asciiSoFar) return m_text->substring(int32_t(m_tokenStart), int32_t(m_tokenEnd));
    const Unit* units = unitsAt<Unit>(m_tokenStart);
    if constexpr (sizeof(Unit) == 1) {
        return m_core->newStringLatin1(reinterpret_cast<const char*>(units), length);
    } else {
        if (!m_tokenHasSurrogates) return m_core->newStringUTF16(units, length);
        appendPairedOnly(m_tokenUnits, units, uint32_t(length));
        return m_core->newStringUTF16(m_tokenUnits.data(), int32_t(m_tokenUnits.size()));
    }
}

// A string token as a property name: the index it is the canonical decimal form of
// (`isIndex`), else the interned string. Plain ASCII that cannot be an index is looked
// up from its units.
template <class Unit>
String* JSONParser::tokenKey(uint32_t& index, bool& isIndex) {
    isIndex = false;
    if (isPlainAsciiToken() && (m_tokenEnd == m_tokenStart || !isJsonDigit(unitAt<Unit>(m_tokenStart)))) {
        const int32_t length = int32_t(m_tokenEnd - m_tokenStart);
        if constexpr (sizeof(Unit) == 1)
            return m_core->internStringLatin1(reinterpret_cast<const char*>(unitsAt<Unit>(m_tokenStart)),
                                              length);
        else
            return m_core->internStringUTF16(unitsAt<Unit>(m_tokenStart), length);
    }
    String* key = tokenString<Unit>();
    isIndex = key->parseIndex(index);
    return isIndex ? nullptr : m_core->internString(key);
}

// A number of at most 19 digits, no exponent and a digits' integer up to 2^53 is that
// integer, exact as a double, divided by the exact power of ten of its fraction digits:
// one rounding, so the value the script's text-to-number conversion gives it, which the
// other numbers go through.
template <class Unit>
double JSONParser::tokenNumber() {
    static constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                   1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                                   1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    constexpr uint32_t kMostWordDigits = 19;  // 10^19 - 1 < 2^64
    const Unit* units = unitsAt<Unit>(m_tokenStart);
    const uint32_t length = m_tokenEnd - m_tokenStart;
    const bool negative = units[0] == '-';
    uint32_t i = negative ? 1 : 0;
    if (length - i <= kMostWordDigits + 1) {
        uint64_t value = 0;
        for (; i < length && isJsonDigit(units[i]); ++i) value = value * 10 + (units[i] - '0');
        uint32_t fractionDigits = 0;
        if (i < length && units[i] == '.') {
            const uint32_t fractionStart = ++i;
            for (; i < length && isJsonDigit(units[i]); ++i) value = value * 10 + (units[i] - '0');
            fractionDigits = i - fractionStart;
        }
        const uint32_t digits = length - (negative ? 1 : 0) - (fractionDigits ? 1 : 0);
        // Negative zero is left to the conversion.
        constexpr uint64_t kExactIntegers = uint64_t(1) << 53;
        if (i == length && digits <= kMostWordDigits && value <= kExactIntegers &&
            (value != 0 || !negative)) {
            const double magnitude = double(value) / kExactPowersOfTen[fractionDigits];
            return negative ? -magnitude : magnitude;
        }
    }
    return MathUtils::stringToNumber(std::string_view(asciiAt<Unit>(m_tokenStart, m_tokenEnd), length));
}

// Reads the next token into `m_token` (and its units for strings and numbers); the
// token stays kEnd at the end of the text.
template <class Unit>
void JSONParser::lex() {
    m_token = kEnd;
    while (m_pos < m_end) {
        const uint32_t unit = unitAt<Unit>(m_pos);
        switch (unit) {
            case '\t':
            case '\n':
            case '\r':
            case ' ':
                ++m_pos;
                continue;
            case '"':
                lexString<Unit>();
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
                lexNumber<Unit>();
                return;
            case ',':
            case ':':
            case '[':
            case ']':
            case '{':
            case '}':
                m_token = uint8_t(unit);
                ++m_pos;
                return;
            case 'n':
                lexLiteral<Unit>("ull", kNull);
                return;
            case 't':
                lexLiteral<Unit>("rue", kTrue);
                return;
            case 'f':
                lexLiteral<Unit>("alse", kFalse);
                return;
            default:
                fail();
        }
    }
}

// A literal is recognised by its letters alone: "nullx" gives null, then fails on x.
template <class Unit>
void JSONParser::lexLiteral(const char* rest, uint8_t kind) {
    uint32_t at = m_pos + 1;
    for (; *rest; ++rest, ++at)
        if (at >= m_end || unitAt<Unit>(at) != uint8_t(*rest)) fail();
    m_token = kind;
    m_pos = at;
}

// Entered at the opening quote. A string without escapes is its units; once an escape
// is met, the runs of plain units and each escape's own unit are gathered.
template <class Unit>
void JSONParser::lexString() {
    ++m_pos;
    uint32_t runStart = m_pos;
    m_tokenStart = m_pos;
    m_tokenEscaped = false;
    m_tokenHasWideUnits = false;
    m_tokenHasSurrogates = false;
    m_tokenUnits.clear();
    while (true) {
        if (m_pos >= m_end) fail();
        const uint32_t unit = unitAt<Unit>(m_pos);
        if (unit < 0x20) fail();
        if (unit >= 0x80) {
            m_asciiSoFar = false;
            m_tokenHasWideUnits = true;
            if (isSurrogate(unit)) m_tokenHasSurrogates = true;
            ++m_pos;
            continue;
        }
        if (unit == '"') {
            if (m_tokenEscaped) appendUnits<Unit>(runStart, m_pos);
            m_tokenEnd = m_pos;
            ++m_pos;
            m_token = kString;
            return;
        }
        if (unit != '\\') {
            ++m_pos;
            continue;
        }
        appendUnits<Unit>(runStart, m_pos);
        m_tokenEscaped = true;
        if (m_pos + 1 >= m_end) fail();
        const uint32_t letter = unitAt<Unit>(m_pos + 1);
        char16_t escaped = 0;
        uint32_t length = 2;
        switch (letter) {
            case '"':
            case '/':
            case '\\':
                escaped = char16_t(letter);
                break;
            case 'b':
                escaped = 0x08;
                break;
            case 'f':
                escaped = 0x0C;
                break;
            case 'n':
                escaped = 0x0A;
                break;
            case 'r':
                escaped = 0x0D;
                break;
            case 't':
                escaped = 0x09;
                break;
            case 'u': {
                // The closing quote must still follow the four digits.
                const uint32_t u = m_pos + 1;
                if (u + 4 >= m_end) fail();
                for (uint32_t i = 1; i <= 4; ++i) {
                    const uint32_t digitUnit = unitAt<Unit>(u + i);
                    const int digit = digitUnit < 0x80 ? hexValue(uint8_t(digitUnit)) : -1;
                    if (digit < 0) fail();
                    escaped = char16_t(escaped * 16 + digit);
                }
                length = 6;
                break;
            }
            default:
                fail();
        }
        m_tokenUnits.push_back(escaped);
        m_pos += length;
        runStart = m_pos;
    }
}

// The units of [start, end), as tokenString() would give them.
template <class Unit>
void JSONParser::appendUnits(uint32_t start, uint32_t end) {
    appendPairedOnly(m_tokenUnits, unitsAt<Unit>(start), end - start);
}

template <class Unit>
void JSONParser::lexDigits() {
    const uint32_t start = m_pos;
    while (m_pos < m_end && isJsonDigit(unitAt<Unit>(m_pos))) ++m_pos;
    if (m_pos == start) fail();
}

// Leading zeros are allowed; a fraction and an exponent each need a digit.
template <class Unit>
void JSONParser::lexNumber() {
    const uint32_t start = m_pos;
    if (unitAt<Unit>(m_pos) == '-') ++m_pos;
    lexDigits<Unit>();
    if (m_pos < m_end && unitAt<Unit>(m_pos) == '.') {
        ++m_pos;
        lexDigits<Unit>();
    }
    if (m_pos < m_end && (unitAt<Unit>(m_pos) == 'e' || unitAt<Unit>(m_pos) == 'E')) {
        ++m_pos;
        if (m_pos < m_end && (unitAt<Unit>(m_pos) == '+' || unitAt<Unit>(m_pos) == '-')) ++m_pos;
        lexDigits<Unit>();
    }
    m_token = kNumber;
    m_tokenStart = start;
    m_tokenEnd = m_pos;
}

template <class Unit>
Atom JSONParser::parseValue() {
    AvmCore::checkStack(m_core, nullptr);
    switch (m_token) {
        case kNull:
            lex<Unit>();
            return kNullObjectAtom;
        case kFalse:
            lex<Unit>();
            return kFalseAtom;
        case kTrue:
            lex<Unit>();
            return kTrueAtom;
        case kString: {
            String* value = tokenString<Unit>();
            lex<Unit>();
            return stringToAtom(value);
        }
        case kNumber: {
            const double value = tokenNumber<Unit>();
            lex<Unit>();
            return m_core->doubleToAtom(value);
        }
        case '[':
            return parseArray<Unit>();
        case '{':
            return parseObject<Unit>();
        default:
            fail();
    }
}

// A key that is the canonical decimal form of an array index is stored as an index; a
// repeated key overwrites the earlier value.
template <class Unit>
Atom JSONParser::parseObject() {
    lex<Unit>();
    ScriptObject* object = static_cast<ObjectClass*>(m_toplevel->objectClass())->construct();
    if (m_token == '}') {
        lex<Unit>();
        return object->toAtom();
    }
    const uint32_t depth = m_objectDepth;
    const bool roomKept = depth < kRoomDepths;
    if (roomKept && m_roomAtDepth[depth] > 0) object->makeTableWithRoom(m_roomAtDepth[depth]);
    ++m_objectDepth;
    while (true) {
        // Any other value in the key's place is read before the text is refused.
        if (m_token != kString) {
            parseValue<Unit>();
            fail();
        }
        AvmCore::checkStack(m_core, nullptr);
        uint32_t index = 0;
        bool isIndex = false;
        String* const key = tokenKey<Unit>(index, isIndex);
        lex<Unit>();
        if (m_token != ':') fail();
        lex<Unit>();
        const Atom value = parseValue<Unit>();
        if (isIndex)
            object->setUintProperty(index, value);
        else
            object->setAtomProperty(stringToAtom(key), value);
        if (m_token == '}') {
            lex<Unit>();
            --m_objectDepth;
            if (roomKept) {
                const uint32_t grown = object->hasDynamicTable() ? object->getTable()->capacity() : 0;
                m_roomAtDepth[depth] = grown <= kMostRoomAtoms ? grown : 0;
            }
            return object->toAtom();
        }
        if (m_token != ',') fail();
        lex<Unit>();
    }
}

template <class Unit>
Atom JSONParser::parseArray() {
    lex<Unit>();
    ArrayObject* array = ArrayClass::of(m_toplevel)->newArray(0);
    if (m_token == ']') {
        lex<Unit>();
        return array->toAtom();
    }
    while (true) {
        const uint32_t index = array->getLength();
        array->setUintProperty(index, parseValue<Unit>());
        if (m_token == ']') {
            lex<Unit>();
            return array->toAtom();
        }
        if (m_token != ',') fail();
        lex<Unit>();
    }
}

}  // namespace Quenvar

/*
 * JSON text is read in one forward pass by recursive descent, with a single position that the
 * parsing methods share and advance. A value is recognised by its first character, and arrays and
 * objects call back into the value parser for their contents. Errors the parser detects itself go
 * through one function that turns the current position into a line and column and throws. The
 * result is a tree of values that own their children, and lookup by key is a linear search.
 */
#include "tools/swf/Json.h"

#include <cstdlib>

namespace swfwriter {

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

// Repeated keys are all kept by the parser, and the first one wins here. A value that is not an
// object has no members, so it gives null too. The pointer refers into this value and lasts only
// while its members stay unchanged.
const JsonValue* JsonValue::find(const std::string& key) const {
    for (const auto& [name, value] : members)
        if (name == key) return &value;
    return nullptr;
}

namespace {

class JsonParser {
public:
    explicit JsonParser(const std::string& text) : m_text(text) {}

    JsonValue document() {
        JsonValue value = parseValue();
        skipSpace();
        // One value must account for the whole text: `{} x` fails here at the x.
        if (m_position != m_text.size()) fail("text after the value");
        return value;
    }

private:
    // Line and column are counted from 1 by rescanning the text up to the position, so parsing
    // itself keeps no line count. Columns count bytes. For an opening brace, a newline, two spaces
    // and an x, the message is "2:3: expected a string".
    [[noreturn]] void fail(const std::string& what) const {
        int line = 1, column = 1;
        for (size_t i = 0; i < m_position && i < m_text.size(); ++i) {
            if (m_text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw JsonError(std::to_string(line) + ":" + std::to_string(column) + ": " + what);
    }

    void skipSpace() {
        while (m_position < m_text.size() && (m_text[m_position] == ' ' || m_text[m_position] == '\t' ||
                                              m_text[m_position] == '\n' || m_text[m_position] == '\r'))
            ++m_position;
    }

    // Space before the character is skipped even when the answer is false, so a caller may try
    // another character next.
    bool take(char expected) {
        skipSpace();
        if (m_position < m_text.size() && m_text[m_position] == expected) {
            ++m_position;
            return true;
        }
        return false;
    }

    void expect(char expected) {
        if (!take(expected)) fail(std::string("expected '") + expected + "'");
    }

    // Near the end of the text the comparison sees a shorter piece, which cannot match. The
    // position moves only on a match, so the next word can be tried from the same place.
    bool takeWord(const char* word) {
        size_t length = std::char_traits<char>::length(word);
        if (m_text.compare(m_position, length, word) != 0) return false;
        m_position += length;
        return true;
    }

    JsonValue parseValue() {
        skipSpace();
        if (m_position >= m_text.size()) fail("expected a value");
        // A fresh value is already Null and false, so the null branch sets nothing and the false
        // branch only its kind.
        JsonValue value;
        char first = m_text[m_position];
        if (first == '{') {
            ++m_position;
            value.kind = JsonValue::Kind::Object;
            // The empty object is handled apart because the loop below requires a member. After a
            // comma it requires one as well, so `{"a":1,}` fails on the missing string.
            if (take('}')) return value;
            do {
                skipSpace();
                std::string key = parseString();
                expect(':');
                value.members.emplace_back(std::move(key), parseValue());
            } while (take(','));
            expect('}');
        } else if (first == '[') {
            ++m_position;
            value.kind = JsonValue::Kind::Array;
            if (take(']')) return value;
            // Each element is parsed by a nested call that leaves the position just after it. In
            // `[1,]` the comma asks for another value and the bracket is refused.
            do value.items.push_back(parseValue());
            while (take(','));
            expect(']');
        } else if (first == '"') {
            value.kind = JsonValue::Kind::String;
            value.text = parseString();
        } else if (takeWord("true")) {
            value.kind = JsonValue::Kind::Boolean;
            value.boolean = true;
        } else if (takeWord("false")) {
            value.kind = JsonValue::Kind::Boolean;
        } else if (takeWord("null")) {
        } else {
            const char* start = m_text.c_str() + m_position;
            char* end = nullptr;
            value.kind = JsonValue::Kind::Number;
            // The string's terminating null stops `strtod` at the end of the text. `end` tells how
            // much was read, and if nothing was, the character starts no value.
            value.number = std::strtod(start, &end);
            if (end == start) fail("expected a value");
            m_position += size_t(end - start);
        }
        return value;
    }

    // The position must be on the opening quote, so callers skip space first. Bytes outside
    // escapes are copied unchanged, which lets UTF-8 text pass through.
    std::string parseString() {
        if (m_position >= m_text.size() || m_text[m_position] != '"') fail("expected a string");
        ++m_position;
        std::string out;
        while (true) {
            if (m_position >= m_text.size()) fail("unterminated string");
            char next = m_text[m_position++];
            if (next == '"') return out;
            if (next != '\\') {
                out += next;
                continue;
            }
            if (m_position >= m_text.size()) fail("unterminated string");
            char escape = m_text[m_position++];
            switch (escape) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u':
                    appendCodePoint(out);
                    break;
                default:
                    // An escaped quote, backslash or slash stands for itself.
                    out += escape;
                    break;
            }
        }
    }

    void appendCodePoint(std::string& out) {
        if (m_position + 4 > m_text.size()) fail("short \\u escape");
        uint32_t code = uint32_t(std::stoul(m_text.substr(m_position, 4), nullptr, 16));
        m_position += 4;
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | code >> 6);
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xE0 | code >> 12);
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // Held by reference, so the text must outlive the parser; `parseJson` uses the parser within a
    // single expression.
    const std::string& m_text;
    size_t m_position = 0;
};

}  // namespace

JsonValue parseJson(const std::string& text) {
    return JsonParser(text).document();
}

}  // namespace swfwriter

/*
 * Turns the text of a strings table into a dictionary in two independent steps. The first reads a
 * UTF-16 file, settles its byte order and converts it to UTF-8; the second parses UTF-8 text. The
 * parser drives a scanner that holds one forward-moving position: it skips blanks and comments
 * before each token or punctuation mark, so the scanner's token reader can assume it starts on the
 * token itself. Malformed text at any point gives up the whole table, not just the entry.
 */
#include "host/foundation/StringsFileFormat.h"

#include <cstdint>
#include <fstream>
#include <iterator>

#include "base/text/TextEncoding.h"

namespace host {

namespace {

// Appends the UTF-8 form of one code point; four bytes are enough for the longest one. A length of
// zero or less from the encoder appends nothing.
void appendUtf8(std::string& out, uint32_t codePoint) {
    char bytes[4];
    const int length = Zunder::encodeUtf8Char(codePoint, 0, bytes, bytes + sizeof bytes);
    out.append(bytes, size_t(length > 0 ? length : 0));
}

// The slash counts as a word character, so inside a bare word `//` is text: `a//b` is one word.
// Only a `//` where a token would start opens a comment.
bool isBareWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-' || c == '$' || c == ':' || c == '/';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class StringsScanner {
public:
    explicit StringsScanner(const std::string& text) : m_text(text) {}

    // False at an unclosed comment.
    bool skipSpaceAndComments() {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++m_at;
            } else if (m_text.compare(m_at, 2, "//") == 0) {
                while (m_at < m_text.size() && m_text[m_at] != '\n') ++m_at;
            } else if (m_text.compare(m_at, 2, "/*") == 0) {
                const size_t end = m_text.find("*/", m_at + 2);
                if (end == std::string::npos) return false;
                m_at = end + 2;
            } else {
                break;
            }
        }
        return true;
    }
    bool atEnd() const { return m_at >= m_text.size(); }
    bool take(char c) {
        if (atEnd() || m_text[m_at] != c) return false;
        ++m_at;
        return true;
    }
    std::optional<std::string> token() {
        if (take('"')) return quoted();
        std::string word;
        while (!atEnd() && isBareWordCharacter(m_text[m_at])) word += m_text[m_at++];
        // No word character here means no token. A quoted string, in contrast, may be empty and
        // still counts as one.
        if (word.empty()) return std::nullopt;
        return word;
    }

private:
    // Reads on from just after the opening quote and consumes the closing one. Text that ends
    // first, even right after a backslash, gives none.
    std::optional<std::string> quoted() {
        std::string out;
        while (!atEnd()) {
            const char c = m_text[m_at++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd()) return std::nullopt;
            const char escaped = m_text[m_at++];
            switch (escaped) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'U':
                case 'u': {
                    uint32_t unit = 0;
                    // Exactly four hex digits are needed. For `\U00E9` the unit goes 0, 0, 14,
                    // then 14 * 16 + 9 = 233.
                    for (int i = 0; i < 4; ++i) {
                        const int digit = atEnd() ? -1 : hexDigit(m_text[m_at]);
                        if (digit < 0) return std::nullopt;
                        unit = unit * 16 + uint32_t(digit);
                        ++m_at;
                    }
                    appendUtf8(out, unit);
                    break;
                }
                default:
                    out += escaped;
                    break;
            }
        }
        return std::nullopt;
    }

    // Held by reference, so the text must outlive the scanner.
    const std::string& m_text;
    size_t m_at = 0;
};

}  // namespace

std::optional<std::string> stringWithContentsOfUTF16File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() % 2 != 0) return std::nullopt;
    bool bigEndian = true;
    size_t at = 0;
    if (bytes.size() >= 2) {
        const auto first = uint8_t(bytes[0]), second = uint8_t(bytes[1]);
        if (first == 0xFF && second == 0xFE)
            bigEndian = false, at = 2;
        else if (first == 0xFE && second == 0xFF)
            at = 2;
    }
    std::u16string units;
    for (; at < bytes.size(); at += 2) {
        // Picks the bytes by order: after the mark FF FE, the bytes 41 00 give high 0x00 and low
        // 0x41, the unit 0x0041.
        const auto high = uint8_t(bytes[bigEndian ? at : at + 1]),
                   low = uint8_t(bytes[bigEndian ? at + 1 : at]);
        units += char16_t(high << 8 | low);
    }
    // One UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair needs four for its two
    // units.
    std::string text(units.size() * 3 + 1, '\0');
    const int32_t length =
        Zunder::utf16ToUtf8(units.data(), int32_t(units.size()), text.data(), int32_t(text.size()));
    text.resize(size_t(length > 0 ? length : 0));
    return text;
}

std::optional<PropertyListDictionary> propertyListFromStringsFileFormat(const std::string& text) {
    PropertyListDictionary table;
    StringsScanner scanner(text);
    while (true) {
        if (!scanner.skipSpaceAndComments()) return std::nullopt;
        // The text may end only here, between entries, so the last entry needs its semicolon too.
        if (scanner.atEnd()) return table;
        const std::optional<std::string> key = scanner.token();
        if (!key || !scanner.skipSpaceAndComments()) return std::nullopt;
        // The key stands in as the value until an `=` brings another.
        std::string value = *key;
        if (scanner.take('=')) {
            if (!scanner.skipSpaceAndComments()) return std::nullopt;
            const std::optional<std::string> given = scanner.token();
            if (!given || !scanner.skipSpaceAndComments()) return std::nullopt;
            value = *given;
        }
        if (!scanner.take(';')) return std::nullopt;
        table.set(*key, PropertyListValue(value));
    }
}

}  // namespace host

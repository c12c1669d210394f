/*
 * Splits SQL text into tokens in one left-to-right pass and answers questions about the tokens it
 * made. The reader's position is shared by its helpers: the first character selects a branch, the
 * branch moves the position past the token, and the loop records the range and the completeness
 * flag left behind. Parameters are then numbered from the state kept for the whole text. Tokens
 * hold offsets only, so the later helpers need the same text that was tokenized.
 */
#include "storage/sql/SqlTokenizer.h"

#include <map>

namespace storage {

namespace {

bool sqlIsSpace(char16_t c) {
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool sqlIsDigit(char16_t c) {
    return c >= '0' && c <= '9';
}

// Characters of identifiers: letters, digits, '_', '$' and everything outside ASCII.
bool sqlIsNameCharacter(char16_t c) {
    // Surrogate halves are above 0x80 too, so a character written as a pair never splits a word.
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || sqlIsDigit(c) || c == '_' ||
           c == '$';
}

bool sqlIsHexDigit(char16_t c) {
    return sqlIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

class SqlTokenReader {
public:
    explicit SqlTokenReader(const std::u16string& text) : m_text(text) {}

    std::vector<SqlToken> read() {
        std::vector<SqlToken> tokens;
        while (m_at < m_text.size()) {
            const size_t begin = m_at;
            m_complete = true;
            // The end stays 0 until readOne() has moved m_at; m_complete is likewise read only
            // afterwards, having been reset for this token.
            SqlToken token{readOne(), begin, 0};
            token.end = m_at;
            token.complete = m_complete;
            if (token.kind == SqlTokenKind::kParameter) token.parameterIndex = numberParameter(token);
            tokens.push_back(token);
        }
        return tokens;
    }

private:
    // Looking ahead past the end gives 0, which no character test here accepts, so loops over
    // at(0) stop there without a bounds check of their own.
    char16_t at(size_t offset) const { return m_at + offset < m_text.size() ? m_text[m_at + offset] : 0; }

    // Up to the closing `close`, a doubled one standing for itself when `doubles`.
    void skipQuoted(char16_t close, bool doubles) {
        // Steps over the opening quote, on which m_at must stand. For 'it''s' the quote at 3 is
        // followed by another, so both are passed; the one at 6 closes and leaves m_at at 7.
        ++m_at;
        while (m_at < m_text.size()) {
            if (m_text[m_at] == close) {
                ++m_at;
                if (!doubles || at(0) != close) return;
            }
            ++m_at;
        }
        m_complete = false;
    }

    void skipNameCharacters() {
        while (m_at < m_text.size() && sqlIsNameCharacter(m_text[m_at])) ++m_at;
    }

    SqlTokenKind readNumber() {
        // Without a hex digit after it the prefix does not count: "0xg" reads "0" as a decimal,
        // and the name characters "xg" then join the same token.
        if (at(0) == '0' && (at(1) == 'x' || at(1) == 'X') && sqlIsHexDigit(at(2))) {
            m_at += 2;
            while (sqlIsHexDigit(at(0))) ++m_at;
        } else {
            while (sqlIsDigit(at(0))) ++m_at;
            if (at(0) == '.') {
                ++m_at;
                while (sqlIsDigit(at(0))) ++m_at;
            }
            // An exponent needs a digit, directly or after a sign. "1e+5" is one number, while
            // "1e+" gives the number "1e" and a separate "+".
            if ((at(0) == 'e' || at(0) == 'E') &&
                (sqlIsDigit(at(1)) || ((at(1) == '+' || at(1) == '-') && sqlIsDigit(at(2))))) {
                m_at += 2;
                while (sqlIsDigit(at(0))) ++m_at;
            }
        }
        // Name characters straight after a number make one (illegal) token with it.
        skipNameCharacters();
        return SqlTokenKind::kNumber;
    }

    // Needs m_at inside the text. Each branch moves it by at least one character, which is what
    // lets the loop in read() end.
    SqlTokenKind readOne() {
        const char16_t c = m_text[m_at];
        if (sqlIsSpace(c)) {
            while (m_at < m_text.size() && sqlIsSpace(m_text[m_at])) ++m_at;
            return SqlTokenKind::kSpace;
        }
        // The line feed is left for the next token, which is a space. Reaching the end of the text
        // still leaves this kind of comment complete.
        if (c == '-' && at(1) == '-') {
            while (m_at < m_text.size() && m_text[m_at] != '\n') ++m_at;
            return SqlTokenKind::kComment;
        }
        if (c == '/' && at(1) == '*') {
            const size_t end = m_text.find(u"*/", m_at + 2);
            m_complete = end != std::u16string::npos;
            m_at = m_complete ? end + 2 : m_text.size();
            return SqlTokenKind::kComment;
        }
        if (c == '\'') {
            skipQuoted('\'', true);
            return SqlTokenKind::kString;
        }
        if (c == '"' || c == '`') {
            skipQuoted(c, true);
            return SqlTokenKind::kQuotedName;
        }
        if (c == '[') {
            skipQuoted(']', false);
            return SqlTokenKind::kQuotedName;
        }
        // Must precede the word test, since x is a name character. The extra step puts m_at on the
        // quote, where skipQuoted expects it.
        if ((c == 'x' || c == 'X') && at(1) == '\'') {
            ++m_at;
            skipQuoted('\'', false);
            return SqlTokenKind::kBlob;
        }
        if (sqlIsDigit(c) || (c == '.' && sqlIsDigit(at(1)))) return readNumber();
        if (c == '?') {
            ++m_at;
            while (sqlIsDigit(at(0))) ++m_at;
            return SqlTokenKind::kParameter;
        }
        // Also tested before words because '$' is a name character: "$a" is a parameter, but "a$b"
        // stays one word.
        if (c == ':' || c == '@' || c == '#' || c == '$') {
            // A name, with "::" parts and one "(suffix)" that ends before any space.
            ++m_at;
            // Counts name characters only, not colons, so "::" alone makes no name and a "("
            // before any name ends the token.
            size_t nameLength = 0;
            while (m_at < m_text.size()) {
                const char16_t next = m_text[m_at];
                if (sqlIsNameCharacter(next)) {
                    ++nameLength;
                    ++m_at;
                } else if (next == '(' && nameLength > 0) {
                    // For "$a(b c)" this stops at the space, so the token is the incomplete "$a(b"
                    // and reading goes on from there.
                    while (m_at < m_text.size() && !sqlIsSpace(m_text[m_at]) && m_text[m_at] != ')' &&
                           m_text[m_at] != 0)
                        ++m_at;
                    if (at(0) == ')') {
                        ++m_at;
                    } else {
                        m_complete = false;  // SQLite reads no parameter here
                    }
                    break;
                } else if (next == ':' && at(1) == ':') {
                    m_at += 2;
                } else {
                    break;
                }
            }
            if (nameLength == 0) m_complete = false;
            return SqlTokenKind::kParameter;
        }
        if (sqlIsNameCharacter(c)) {
            skipNameCharacters();
            return SqlTokenKind::kWord;
        }
        // Operators of two characters come out as two tokens, "<=" as "<" and "=".
        ++m_at;
        return SqlTokenKind::kPunctuation;
    }

    // Must be called in text order, once per parameter. "?, :a, ?5, :a, ?" gives 1, 2, 5, 2, 6.
    int numberParameter(const SqlToken& token) {
        const std::u16string name = m_text.substr(token.begin, token.end - token.begin);
        if (name[0] == '?') {
            if (name.size() == 1) return ++m_largestIndex;
            int index = 0;
            // Stopping once the value reaches 1000000 keeps it within int: the largest possible
            // result is 9999999.
            for (size_t i = 1; i < name.size() && index < 1000000; ++i) index = index * 10 + (name[i] - '0');
            if (index > m_largestIndex) m_largestIndex = index;
            return index;
        }
        // The key includes the sigil, so ":a" and "@a" get separate indices. A name already
        // present keeps its stored index and the new value is dropped.
        auto [found, added] = m_names.try_emplace(name, m_largestIndex + 1);
        if (added) ++m_largestIndex;
        return found->second;
    }

    const std::u16string& m_text;
    size_t m_at = 0;
    bool m_complete = true;  // of the token being read
    int m_largestIndex = 0;
    std::map<std::u16string, int> m_names;
};

}  // namespace

std::vector<SqlToken> tokenizeSql(const std::u16string& text) {
    return SqlTokenReader(text).read();
}

// Only the text is folded to upper case, so a lower-case letter in `word` never matches. Quoted
// names never match either, whatever they spell.
bool sqlTokenIsWord(const std::u16string& text, const SqlToken& token, const char* word) {
    if (token.kind != SqlTokenKind::kWord) return false;
    size_t at = token.begin;
    for (; *word; ++word, ++at) {
        if (at == token.end) return false;
        char16_t c = text[at];
        if (c >= 'a' && c <= 'z') c = char16_t(c - 'a' + 'A');
        if (c != char16_t(*word)) return false;
    }
    // Rejects a longer token, such as SELECTED against SELECT.
    return at == token.end;
}

std::u16string sqlTokenName(const std::u16string& text, const SqlToken& token) {
    std::u16string piece = text.substr(token.begin, token.end - token.begin);
    if (token.kind == SqlTokenKind::kWord || piece.size() < 2) return piece;
    if (token.kind != SqlTokenKind::kQuotedName && token.kind != SqlTokenKind::kString) return piece;
    const char16_t open = piece.front();
    const char16_t close = open == '[' ? u']' : open;
    std::u16string name;
    // An incomplete token may lack its closing quote; then everything after the opening one
    // belongs to the name.
    const size_t last = piece.back() == close ? piece.size() - 1 : piece.size();
    for (size_t i = 1; i < last; ++i) {
        name.push_back(piece[i]);
        // Skips the second of a doubled pair, so "a""b" gives a"b. Brackets have no doubling, as
        // in skipQuoted.
        if (open != '[' && piece[i] == close && i + 1 < last && piece[i + 1] == close) ++i;
    }
    return name;
}

}  // namespace storage

#include "tools/gen/DeclLexer.h"

#include <cstdint>

namespace abcgen::decl {

namespace {

bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

class Lexer {
public:
    Lexer(std::string_view source, const std::string& file) : m_source(source), m_file(file) {}

    std::vector<Token> run() {
        std::vector<Token> tokens;
        bool newline = true;
        for (;;) {
            newline = skipSpace() || newline;
            Token token;
            token.pos = here();
            token.newlineBefore = newline;
            newline = false;
            if (atEnd()) {
                token.kind = TokenKind::End;
                tokens.push_back(std::move(token));
                return tokens;
            }
            char c = peek();
            if (isIdentifierStart(c)) {
                token.kind = TokenKind::Identifier;
                while (!atEnd() && (isIdentifierStart(peek()) || isDigit(peek()))) token.text += advance();
            } else if (isDigit(c) || (c == '.' && isDigit(peek(1)))) {
                token.kind = TokenKind::Number;
                token.text = number();
            } else if (c == '"' || c == '\'') {
                token.kind = TokenKind::String;
                token.text = string(token.pos);
            } else {
                token.kind = TokenKind::Punctuation;
                token.text = punctuation(token.pos);
            }
            tokens.push_back(std::move(token));
        }
    }

private:
    bool atEnd() const { return m_at >= m_source.size(); }
    char peek(size_t ahead = 0) const {
        return m_at + ahead < m_source.size() ? m_source[m_at + ahead] : '\0';
    }

    char advance() {
        char c = m_source[m_at++];
        if (c == '\n') {
            ++m_line;
            m_column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++m_column;  // columns count characters, not the bytes of one
        }
        return c;
    }

    SourcePos here() const { return {m_file, m_line, m_column}; }

    // Returns true when a line break was skipped.
    bool skipSpace() {
        bool newline = false;
        while (!atEnd()) {
            char c = peek();
            if (c == '\n') {
                newline = true;
                advance();
            } else if (c == ' ' || c == '\t' || c == '\r') {
                advance();
            } else if (c == '/' && peek(1) == '/') {
                while (!atEnd() && peek() != '\n') advance();
            } else if (c == '/' && peek(1) == '*') {
                SourcePos start = here();
                advance();
                advance();
                while (!(peek() == '*' && peek(1) == '/')) {
                    if (atEnd()) throw DeclError(start, "unterminated comment");
                    if (peek() == '\n') newline = true;
                    advance();
                }
                advance();
                advance();
            } else {
                break;
            }
        }
        return newline;
    }

    std::string number() {
        std::string text;
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            text += advance();
            text += advance();
            while (isHexDigit(peek())) text += advance();
            return text;
        }
        while (isDigit(peek())) text += advance();
        // "1..2" is a range, not a fraction.
        if (peek() == '.' && isDigit(peek(1))) {
            text += advance();
            while (isDigit(peek())) text += advance();
        }
        if ((peek() == 'e' || peek() == 'E') &&
            (isDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && isDigit(peek(2))))) {
            text += advance();
            if (peek() == '+' || peek() == '-') text += advance();
            while (isDigit(peek())) text += advance();
        }
        return text;
    }

    std::string string(const SourcePos& start) {
        char quote = advance();
        std::string text;
        for (;;) {
            if (atEnd() || peek() == '\n') throw DeclError(start, "unterminated string");
            char c = advance();
            if (c == quote) return text;
            if (c != '\\') {
                text += c;
                continue;
            }
            SourcePos escapePos = here();
            char e = atEnd() ? '\0' : advance();
            switch (e) {
                case 'n':
                    text += '\n';
                    break;
                case 't':
                    text += '\t';
                    break;
                case 'r':
                    text += '\r';
                    break;
                case '0':
                    text += '\0';
                    break;
                case '\\':
                    text += '\\';
                    break;
                case '"':
                    text += '"';
                    break;
                case '\'':
                    text += '\'';
                    break;
                case 'u': {
                    uint32_t value = 0;
                    for (int i = 0; i < 4; ++i) {
                        if (!isHexDigit(peek()))
                            throw DeclError(escapePos, "\\u needs four hexadecimal digits");
                        char h = advance();
                        value =
                            value * 16 + static_cast<uint32_t>(isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                    }
                    appendUtf8(text, value);
                    break;
                }
                default:
                    throw DeclError(escapePos, std::string("unknown escape \\") + e);
            }
        }
    }

    std::string punctuation(const SourcePos& pos) {
        char c = advance();
        switch (c) {
            case '{':
            case '}':
            case '(':
            case ')':
            case '[':
            case ']':
            case ';':
            case ',':
            case '=':
            case '<':
            case '>':
            case '*':
            case '@':
            case '-':
            case '+':
            case '|':
                return std::string(1, c);
            case ':':
                if (peek() == ':') {
                    advance();
                    return "::";
                }
                return ":";
            case '.':
                if (peek() == '<') {
                    advance();
                    return ".<";
                }
                if (peek() == '.') {
                    advance();
                    if (peek() == '.') {
                        advance();
                        return "...";
                    }
                    return "..";
                }
                return ".";
            default:
                throw DeclError(pos, std::string("unexpected character '") + c + "'");
        }
    }

    std::string_view m_source;
    const std::string& m_file;
    size_t m_at = 0;
    uint32_t m_line = 1;
    uint32_t m_column = 1;
};

}  // namespace

std::vector<Token> tokenize(std::string_view source, const std::string& file) {
    return Lexer(source, file).run();
}

}  // namespace abcgen::decl

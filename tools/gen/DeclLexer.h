#pragma once

// Splits a declaration file into tokens. Comments (// and /* */) and white
// space are dropped, but each token remembers whether a line break preceded
// it, because instructions of an assembly body end at the end of a line.
// Numbers keep their text: whether a literal is an int, a uint or a double is
// decided later, against the type it initializes.

#include <string>
#include <string_view>
#include <vector>

#include "tools/gen/DeclError.h"

namespace abcgen::decl {

enum class TokenKind {
    Identifier,
    String,       // text holds the decoded UTF-8 value
    Number,       // text holds the literal as written, without sign
    Punctuation,  // text holds the characters: { } ( ) [ ] ; : :: , = . .< .. ... < > * @ - | +
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    SourcePos pos;
    bool newlineBefore = false;

    bool is(TokenKind k, std::string_view t) const { return kind == k && text == t; }
    bool isPunct(std::string_view t) const { return is(TokenKind::Punctuation, t); }
    bool isWord(std::string_view t) const { return is(TokenKind::Identifier, t); }
};

// The tokens of the whole file, ended by one End token.
std::vector<Token> tokenize(std::string_view source, const std::string& file);

}  // namespace abcgen::decl

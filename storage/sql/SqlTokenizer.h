#pragma once
// The tokens of SQL text as SQLite reads them, for the statement rewriter.
//
// Every character of the text belongs to exactly one token, in order, so the tokens'
// ranges put together give the text back. Quoted forms keep their quotes: a string
// '...', the quoted names "...", [...] and `...`, a blob x'...'. A comment runs to the end
// of its line (--) or its closing */ (the end of the text when missing). Parameters
// (?, ?NNN, :name, @name, #name, $name) carry the index SQLite gives them: ?NNN is NNN,
// a name keeps the index of its first appearance, anything else takes one more than the
// largest index so far.

#include <cstddef>
#include <string>
#include <vector>

namespace storage {

enum class SqlTokenKind {
    kSpace,
    kComment,
    kWord,        // a bare identifier or keyword
    kQuotedName,  // "...", [...] or `...`
    kString,      // '...'
    kBlob,        // x'...'
    kNumber,
    kParameter,
    kPunctuation,  // one character of anything else
};

struct SqlToken {
    SqlTokenKind kind;
    size_t begin;
    size_t end;
    int parameterIndex = 0;  // parameters only
    // False for a quoted form or comment the text ends inside, and for a parameter
    // SQLite cannot read (a sigil without a name, "$a(b" without its ")").
    bool complete = true;
};

std::vector<SqlToken> tokenizeSql(const std::u16string& text);

// A bare word equal to `word` (ASCII upper case) without regard to ASCII case.
bool sqlTokenIsWord(const std::u16string& text, const SqlToken& token, const char* word);
// The name a word or a quoted name stands for (quotes removed, doubled quotes single); a
// string token counts as a name too, as SQLite lets it stand for one.
std::u16string sqlTokenName(const std::u16string& text, const SqlToken& token);

}  // namespace storage

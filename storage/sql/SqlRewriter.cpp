/*
 * Turns the first statement of a script's SQL into text SQLite can prepare with the script
 * language's types, and turns marked schema text back into what was written. The text is tokenized
 * once; the rules then read tokens by index and record edits as offsets into the original text, so
 * no rule sees another's output. A single sorted pass at the end splices the edits in, and
 * whatever follows the first statement is copied as it stands. Table columns and result column
 * counts come from the caller's SqlRewriteSource. The functions after the class undo the marks
 * that the column rules leave in a schema.
 */
#include "storage/sql/SqlRewriter.h"

#include <algorithm>

#include "storage/sql/SqlConversions.h"
#include "storage/sql/SqlDialect.h"
#include "storage/sql/SqlTokenizer.h"

namespace storage {

namespace {

// Exclusive bound: format 299999 still has qualified names and index clauses taken out of trigger
// bodies and join constraints dropped from first tables, format 300000 does not.
constexpr int32_t kSqlTriggerRelaxedBelow = 300000;
// Exclusive bound as well; below it DEFAULT ("word") is read as a text default.
constexpr int32_t kSqlDefaultRelaxedBelow = 200000;
// Both marks end up in schema text, and the functions at the end of the code look for exactly this
// spelling: a space, the comment, a space and the word. A changed spelling here would leave marks
// in existing schemas unrecognised.
constexpr const char* kSqlStoredAsText = " /*stored as*/ TEXT";
constexpr const char* kSqlStoredAsBlob = " /*stored as*/ BLOB";

// Widens unit by unit without decoding, which is right for ASCII such as numbers and type names; a
// multi-byte character would come out as several units.
std::u16string sqlWide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// ASCII letters folded; other characters compare as they are (as SQLite compares names).
bool sqlSameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char16_t(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char16_t(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A character after which (or before which) a digit starts a token of its own.
bool sqlSeparates(char16_t c) {
    // The range from tab to carriage return also covers line feed, vertical tab and form feed.
    // Characters left out, such as '?', '.', quotes and letters, make replaceTrueAndFalse add a
    // space beside its digit.
    return c == ' ' || (c >= '\t' && c <= '\r') || c == '(' || c == ')' || c == ',' || c == ';' || c == '=' ||
           c == '<' || c == '>' || c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '|' ||
           c == '&';
}

// The affinity SQLite itself gives a type name: 'a' TEXT, 'b' BLOB, 'c' NUMERIC,
// 'd' INTEGER, 'e' REAL.
char sqlLibraryAffinity(const std::string& type) {
    // NUMERIC is the answer when no known fragment turns up, so "String" gives 'c'. The window
    // holds the last four characters in lower case, which finds a fragment anywhere in the name,
    // even across a word boundary.
    char affinity = 'c';
    std::string window;
    for (char c : type) {
        window += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (window.size() > 4) window.erase(0, 1);
        const std::string last3 = window.size() >= 3 ? window.substr(window.size() - 3) : "";
        if (window == "char" || window == "clob" || window == "text") {
            // Text fragments override a BLOB or REAL found earlier, while BLOB replaces just
            // NUMERIC or REAL, and REAL just NUMERIC. Both "TEXTBLOB" and "BLOBTEXT" therefore
            // give 'a'.
            affinity = 'a';
        } else if (window == "blob" && (affinity == 'c' || affinity == 'e')) {
            affinity = 'b';
        } else if ((window == "real" || window == "floa" || window == "doub") && affinity == 'c') {
            affinity = 'e';
        } else if (last3 == "int") {
            // "int" outranks the other fragments, so the scan can stop: "FLOATING POINT" is 'e'
            // after "floa" but returns 'd' at its last letter.
            return 'd';
        }
    }
    return affinity;
}

// Null for the codes SQLite has no type for (DATE, BOOLEAN, OBJECT and so on); rewriteCasts takes
// null as the sign to handle the cast another way.
const char* sqlLibraryTypeName(char affinity) {
    switch (affinity) {
        case 'a':
            return "TEXT";
        case 'b':
            return "BLOB";
        case 'c':
            return "NUMERIC";
        case 'd':
            return "INTEGER";
        case 'e':
            return "REAL";
        default:
            return nullptr;
    }
}

// One rewrite of one text. The constructor fixes the token list and the end of the first
// statement, run() applies the rules, and applyEdits() builds the result. Token indexes at or past
// m_end are valid to probe, as the reading helpers answer false for them.
class SqlRewrite {
public:
    // Keeps references to the text and the source, so both must outlive the object;
    // rewriteScriptSql builds and runs it within one expression.
    SqlRewrite(const std::u16string& text, int32_t formatVersion, SqlRewriteSource& source)
        : m_text(text), m_formatVersion(formatVersion), m_source(source) {
        bool complete = true;
        for (const SqlToken& token : tokenizeSql(text)) {
            // SQLite reads the text up to its first NUL only.
            if (text[token.begin] == 0) break;
            // Covers the tokens of later statements too, up to a NUL. One unclosed quote leaves
            // m_end at 0, where word() and punctuation() match nothing, no edit is recorded and
            // run() returns the text as it came.
            complete = complete && token.complete;
            if (token.kind != SqlTokenKind::kSpace && token.kind != SqlTokenKind::kComment)
                m_tokens.push_back(token);
        }
        // Text that ends inside a quoted form fails to prepare as written; nothing is
        // added to it (it would land inside the quotes).
        m_end = complete ? firstStatementEnd() : 0;
    }

    // The order matters where rules meet. Casts and row id lookups scan the whole statement first;
    // the rule for the statement's own kind then starts from its main keyword. Edits recorded
    // earlier wrap outside later ones over the same tokens.
    std::u16string run() {
        size_t at = 0;
        // EXPLAIN QUERY PLAN is three words, plain EXPLAIN one. The statement behind it gets the
        // same rewriting as if it stood alone.
        if (word(at, "EXPLAIN")) at += word(at + 1, "QUERY") ? 3 : 1;
        // Stays at a leading WITH when `at` moves on to the main keyword, so that rewriteInsert
        // can still pick up the WITH clause.
        const size_t statementStart = at;
        // True for statements whose text is kept in the schema, such as views, triggers and tables
        // with a column list. Calls to the layer's conversion functions are kept out of such text
        // by the two rules that test it.
        const bool stored = word(at, "CREATE") && !createsTableFromSelect(at + 1);
        replaceTrueAndFalse();
        rewriteCasts(stored);
        if (m_formatVersion < kSqlTriggerRelaxedBelow) dropFirstTableJoinConstraints();
        if (!stored) convertRowIdLookups();
        if (word(at, "WITH")) at = mainKeyword(at);
        // REPLACE INTO is an INSERT with another first word and has the same shape after it.
        if (word(at, "INSERT") || word(at, "REPLACE")) {
            rewriteInsert(at, statementStart);
        } else if (word(at, "UPDATE")) {
            rewriteUpdate(at);
        } else if (word(at, "CREATE")) {
            rewriteCreate(at + 1);
        } else if (word(at, "ALTER")) {
            if (m_formatVersion < kSqlDefaultRelaxedBelow) relaxDefaults(at);
            rewriteAddedColumn(at + 1);
        }
        return applyEdits();
    }

private:
    // The order of the enumerators is the order in which edits at one offset are written;
    // applyEdits compares them as numbers.
    enum class EditKind { kClose, kOpen, kReplace };
    // `at` and `remove` count units of the original text, not tokens; `remove` is 0 for a pure
    // insertion. `sequence` is the position in which the edit was recorded and settles ties.
    struct Edit {
        size_t at;
        size_t remove;
        std::u16string insert;
        EditKind kind;
        size_t sequence;
    };

    // --- reading the tokens ---------------------------------------------------------

    bool word(size_t i, const char* text) const {
        // The bound check lets callers look ahead with at + 1 or matching(...) + 1 without testing
        // the end themselves.
        return i < m_end && sqlTokenIsWord(m_text, m_tokens[i], text);
    }
    // Tests the first character of a punctuation token, so callers look at "==" as two tokens in a
    // row.
    bool punctuation(size_t i, char16_t c) const {
        return i < m_end && m_tokens[i].kind == SqlTokenKind::kPunctuation && m_text[m_tokens[i].begin] == c;
    }
    // Strings count because SQLite accepts 'name' where it expects an identifier. Keywords are
    // words too, so a caller that must tell an alias from a clause has to check for those
    // separately.
    bool nameLike(size_t i) const {
        if (i >= m_end) return false;
        const SqlTokenKind kind = m_tokens[i].kind;
        return kind == SqlTokenKind::kWord || kind == SqlTokenKind::kQuotedName ||
               kind == SqlTokenKind::kString;
    }
    // Has no bound check; call it for an index that nameLike() or an equal test has accepted.
    std::u16string name(size_t i) const { return sqlTokenName(m_text, m_tokens[i]); }
    // The source text of the tokens [from, to), with the spaces and comments between them. Needs
    // from < to, since it reads token to - 1.
    std::u16string piece(size_t from, size_t to) const {
        return m_text.substr(m_tokens[from].begin, m_tokens[to - 1].end - m_tokens[from].begin);
    }

    // The first statement ends at its ';' (one inside a trigger body does not count).
    size_t firstStatementEnd() const {
        size_t i = 0;
        const size_t count = m_tokens.size();
        // word() cannot serve here: the constructor is still working out m_end, which is 0 until
        // this method returns, so the test runs against the full token count.
        auto isWord = [&](size_t at, const char* text) {
            return at < count && sqlTokenIsWord(m_text, m_tokens[at], text);
        };
        // Known from the first words alone; in other statements BEGIN, CASE and END have no effect
        // on the scan.
        const bool trigger =
            isWord(0, "CREATE") &&
            (isWord(1, "TRIGGER") || ((isWord(1, "TEMP") || isWord(1, "TEMPORARY")) && isWord(2, "TRIGGER")));
        int depth = 0;
        int cases = 0;
        bool inBody = false;
        for (; i < count; ++i) {
            const SqlToken& token = m_tokens[i];
            if (token.kind == SqlTokenKind::kPunctuation) {
                const char16_t c = m_text[token.begin];
                if (c == '(') ++depth;
                if (c == ')' && depth > 0) --depth;
                if (c == ';' && !inBody) return i;
            } else if (trigger && depth == 0) {
                // A CASE has an END of its own, so open ones are counted. In "BEGIN UPDATE t SET a
                // = CASE WHEN b THEN 1 END; END;" the first END takes the count from 1 to 0, the
                // ';' after it is still in the body, the second END closes the body and the last
                // ';' ends the statement. Words within parentheses are passed over, where a CASE
                // and its END cancel out.
                if (!inBody && isWord(i, "BEGIN")) {
                    inBody = true;
                } else if (inBody && isWord(i, "CASE")) {
                    ++cases;
                } else if (inBody && isWord(i, "END")) {
                    if (cases > 0) {
                        --cases;
                    } else {
                        inBody = false;
                    }
                }
            }
        }
        // Without a closing ';' the statement runs to the last token.
        return count;
    }

    // CREATE [TEMP] TABLE [IF NOT EXISTS] name AS select: the select is not kept.
    bool createsTableFromSelect(size_t at) const {
        if (word(at, "TEMP") || word(at, "TEMPORARY")) ++at;
        if (!word(at, "TABLE")) return false;
        ++at;
        // Skips IF NOT EXISTS as three tokens. The schema and table read next serve just to move
        // `at` to the word after the name.
        if (word(at, "IF")) at += 3;
        std::u16string schema, table;
        return readQualifiedName(at, schema, table) && word(at, "AS");
    }

    // The matching ')' of the '(' at `open`; m_end when there is none.
    size_t matching(size_t open) const {
        // `open` must be the '(' itself, which takes the depth to 1. Callers that need a real ')'
        // compare the result with m_end; the others may go on from m_end + 1, where the helpers
        // match nothing.
        int depth = 0;
        for (size_t i = open; i < m_end; ++i) {
            if (punctuation(i, '(')) ++depth;
            if (punctuation(i, ')') && --depth == 0) return i;
        }
        return m_end;
    }

    // [from, to) split at the commas outside parentheses.
    std::vector<std::pair<size_t, size_t>> splitList(size_t from, size_t to) const {
        // Gives at least one item: an empty range yields a single empty pair, and "a, f(b, c)"
        // yields two items because the second comma is at depth 1. The items are half-open token
        // ranges without their commas.
        std::vector<std::pair<size_t, size_t>> items;
        int depth = 0;
        size_t start = from;
        for (size_t i = from; i < to; ++i) {
            if (punctuation(i, '(')) ++depth;
            if (punctuation(i, ')')) --depth;
            if (depth == 0 && punctuation(i, ',')) {
                items.emplace_back(start, i);
                start = i + 1;
            }
        }
        items.emplace_back(start, to);
        return items;
    }

    // The keyword after a WITH clause: the first INSERT, REPLACE, UPDATE, DELETE or
    // SELECT outside parentheses.
    size_t mainKeyword(size_t at) const {
        // The bodies of the common table expressions are in parentheses, so their SELECTs are
        // passed over and the first hit at depth 0 is the statement that uses them.
        int depth = 0;
        for (size_t i = at; i < m_end; ++i) {
            if (punctuation(i, '(')) ++depth;
            if (punctuation(i, ')')) --depth;
            if (depth == 0 && (word(i, "INSERT") || word(i, "REPLACE") || word(i, "UPDATE") ||
                               word(i, "DELETE") || word(i, "SELECT")))
                return i;
        }
        return m_end;
    }

    // [schema .] table at `at`; moves past it.
    bool readQualifiedName(size_t& at, std::u16string& schema, std::u16string& table) const {
        // On failure `at` and both strings stay untouched. An empty schema afterwards means the
        // name was unqualified.
        if (!nameLike(at)) return false;
        if (punctuation(at + 1, '.') && nameLike(at + 2)) {
            schema = name(at);
            table = name(at + 2);
            at += 3;
        } else {
            schema.clear();
            table = name(at);
            at += 1;
        }
        return true;
    }

    // --- edits ----------------------------------------------------------------------

    void addEdit(size_t at, size_t remove, std::u16string insert, EditKind kind) {
        // The sequence number equals the edit's index, and it stays unique when convertValueRows
        // cuts the list back to an earlier length.
        m_edits.push_back(Edit{at, remove, std::move(insert), kind, m_edits.size()});
    }
    // Removes the text from the first token to the last in one edit, including comments between
    // them. Needs from < to.
    void replaceTokens(size_t from, size_t to, std::u16string insert) {
        addEdit(m_tokens[from].begin, m_tokens[to - 1].end - m_tokens[from].begin, std::move(insert),
                EditKind::kReplace);
    }
    // Two pure insertions, so edits recorded for tokens inside the range still take effect.
    void wrap(size_t from, size_t to, const std::u16string& open, const std::u16string& close) {
        addEdit(m_tokens[from].begin, 0, open, EditKind::kOpen);
        addEdit(m_tokens[to - 1].end, 0, close, EditKind::kClose);
    }

    // Merges the edits with the source text from left to right. For a column with a converting
    // affinity, "SET flag = true" has an open and a replacement at the offset of "true"; the open
    // sorts first, which gives "f(1)" rather than "1f(".
    std::u16string applyEdits() {
        if (m_edits.empty()) return m_text;
        // At one offset: closes (the inner one first), then opens (the outer one first),
        // then replacements.
        std::stable_sort(m_edits.begin(), m_edits.end(), [](const Edit& a, const Edit& b) {
            if (a.at != b.at) return a.at < b.at;
            if (a.kind != b.kind) return a.kind < b.kind;
            // Opens run forward and closes backward by sequence, so two wraps around the same
            // tokens nest properly, with the one recorded first on the outside.
            if (a.kind == EditKind::kClose) return a.sequence > b.sequence;
            return a.sequence < b.sequence;
        });
        std::u16string out;
        size_t copied = 0;
        for (const Edit& edit : m_edits) {
            // An edit exactly at `copied` still applies, so text can be inserted directly behind a
            // removed stretch. A TRUE inside a dropped ON clause is the skipped case.
            if (edit.at < copied) continue;  // inside text an earlier edit removed
            out.append(m_text, copied, edit.at - copied);
            out += edit.insert;
            copied = edit.at + edit.remove;
        }
        out.append(m_text, copied, std::u16string::npos);
        return out;
    }

    // --- the rules --------------------------------------------------------------------

    bool endsResultColumn(size_t i) const {
        // The end of the statement and a ')' count as ends, so the last column of a query or
        // subquery is recognised without a FROM.
        if (i >= m_end || punctuation(i, ',') || punctuation(i, ')')) return true;
        for (const char* clause : {"FROM", "WHERE", "GROUP", "HAVING", "WINDOW", "ORDER", "LIMIT", "UNION",
                                   "EXCEPT", "INTERSECT"}) {
            if (word(i, clause)) return true;
        }
        return false;
    }

    // A TRUE or FALSE that is a whole result column keeps its name, as SQLite names a
    // column by the text of its expression.
    void replaceTrueAndFalse() {
        // Slot 0 is the top level. A flag is true between SELECT or RETURNING and the first clause
        // word at the same depth.
        std::vector<bool> inResultList(1, false);  // per depth of parentheses
        size_t depth = 0;
        for (size_t i = 0; i < m_end; ++i) {
            if (punctuation(i, '(')) {
                inResultList.resize(++depth + 1);
                // A slot may still hold true from an earlier pair of parentheses at this depth, so
                // entering a new pair clears it.
                inResultList[depth] = false;
            } else if (punctuation(i, ')')) {
                // A stray ')' leaves the depth at 0, which keeps the index into the flags valid.
                if (depth > 0) --depth;
            } else if (word(i, "SELECT") || word(i, "RETURNING")) {
                inResultList[depth] = true;
            } else if (endsResultColumn(i)) {
                // A comma leads to the next result column, so the list stays open; a clause word
                // such as FROM closes it.
                if (!punctuation(i, ',')) inResultList[depth] = false;
            } else if (word(i, "TRUE") || word(i, "FALSE")) {
                // The word must begin a column and end it. "SELECT true" becomes "SELECT 1 AS
                // "true"", with the spelling as written, while in "SELECT true AS x" the next
                // token is AS, so the word becomes 1 and the written alias names the column.
                const bool whole =
                    inResultList[depth] && i > 0 &&
                    (punctuation(i - 1, ',') || word(i - 1, "SELECT") || word(i - 1, "DISTINCT") ||
                     word(i - 1, "ALL") || word(i - 1, "RETURNING")) &&
                    endsResultColumn(i + 1);
                std::u16string value = word(i, "TRUE") ? u"1" : u"0";
                if (whole) value += u" AS \"" + piece(i, i + 1) + u"\"";
                // The digit must not join what is written next to the word ("?true").
                const size_t begin = m_tokens[i].begin;
                const size_t end = m_tokens[i].end;
                // "?true" becomes "? 1"; without the space SQLite would read "?1", a numbered
                // parameter.
                if (begin > 0 && !sqlSeparates(m_text[begin - 1])) value.insert(0, u" ");
                if (end < m_text.size() && !sqlSeparates(m_text[end])) value += u" ";
                replaceTokens(i, i + 1, value);
            }
        }
    }

    // Gives a CAST the meaning of the dialect's affinity in one of three ways: another SQLite type
    // name, the byte array function around a BLOB cast, or no cast at all. The scan moves on by
    // one token after a cast, so casts nested in the operand get their own turn.
    void rewriteCasts(bool stored) {
        for (size_t i = 0; i + 1 < m_end; ++i) {
            if (!word(i, "CAST") || !punctuation(i + 1, '(')) continue;
            const size_t close = matching(i + 1);
            // With no closing parenthesis the extent of the cast is unknown, so it and what
            // follows it are left as written.
            if (close == m_end) return;
            size_t as = 0;
            int depth = 0;
            for (size_t j = i + 2; j < close; ++j) {
                if (punctuation(j, '(')) ++depth;
                if (punctuation(j, ')')) --depth;
                // Takes the AS at the cast's own level; that of a nested CAST is at depth 1. Index
                // 0 can mean "none" because the search starts at i + 2.
                if (depth == 0 && word(j, "AS")) as = j;
            }
            if (as == 0 || as + 1 >= close || !typeName(as + 1, close)) continue;
            std::string type;
            // Units beyond ASCII become '?', so that narrowing cannot turn them into a letter that
            // changes the affinity.
            for (char16_t c : piece(as + 1, close)) type += c < 128 ? char(c) : '?';
            const char affinity = declaredTypeAffinity(type.c_str());
            // A date-marked parameter cast to a TEXT type becomes the date text.
            if (affinity == 'a' && !stored && as == i + 3 && m_tokens[i + 2].kind == SqlTokenKind::kParameter)
                convertValue(i + 2, i + 3, 'a');
            if (const char* libraryName = sqlLibraryTypeName(affinity)) {
                // The written name stays when SQLite reads it the same way. A name such as String
                // holds no fragment SQLite knows and would cast as NUMERIC; where the dialect's
                // code for it is 'a', TEXT takes its place.
                if (sqlLibraryAffinity(type) != affinity) replaceTokens(as + 1, close, sqlWide(libraryName));
            } else if (affinity == 'i') {
                // In schema text the cast stays as written, without a call to the layer's
                // function.
                if (stored) continue;
                replaceTokens(as + 1, close, u"BLOB");
                // For an operand x the two edits together give the function call around CAST(x AS
                // BLOB).
                wrap(i, close + 1, sqlWide(kSqlByteArrayCastFunction) + u"(", u")");
            } else {
                // DATE, BOOLEAN, OBJECT, XML, XMLLIST: the value as it is, in parentheses.
                replaceTokens(i, i + 1, u"");
                // The removal stops where the ')' begins. "CAST(x AS Date)" loses CAST and "AS
                // Date" and leaves "(x )", so the operand keeps its grouping among the operators
                // around it.
                addEdit(m_tokens[as].begin, m_tokens[close].begin - m_tokens[as].begin, u"",
                        EditKind::kReplace);
            }
        }
    }

    // Tokens that can make a type name: names, numbers, signs, commas and parentheses.
    bool typeName(size_t from, size_t to) const {
        // A string, a parameter or another operator makes the answer false, and rewriteCasts
        // leaves that cast alone. An empty range would pass, which is why the caller checks for it
        // first.
        for (size_t i = from; i < to; ++i) {
            const SqlTokenKind kind = m_tokens[i].kind;
            if (kind == SqlTokenKind::kWord || kind == SqlTokenKind::kQuotedName ||
                kind == SqlTokenKind::kNumber)
                continue;
            if (!punctuation(i, '(') && !punctuation(i, ')') && !punctuation(i, ',') &&
                !punctuation(i, '+') && !punctuation(i, '-'))
                return false;
        }
        return true;
    }

    // The value [from, to) is about to be stored under `affinity`.
    void convertValue(size_t from, size_t to, char affinity) {
        // Wraps the value's tokens in the store function of the affinity; an empty range, or an
        // affinity without a conversion on store, records nothing.
        if (from >= to || !sqlAffinityConvertsOnStore(affinity)) return;
        const bool oneParameter = to - from == 1 && m_tokens[from].kind == SqlTokenKind::kParameter;
        const std::u16string function = sqlWide(sqlStoreFunctionName(affinity)) + u"(";
        if (affinity == 'a') {
            // Only a parameter can carry the date mark; SQLite makes other values text.
            if (!oneParameter) return;
            // The second argument is the parameter's index, which lets the function find the mark
            // of that parameter: the first parameter becomes "f(?, 1)".
            wrap(from, to, function, u", " + sqlWide(std::to_string(m_tokens[from].parameterIndex)) + u")");
            return;
        }
        wrap(from, to, function, u")");
    }

    static char affinityOf(const std::vector<SqlTableColumn>& columns, const std::u16string& column,
                           bool& found) {
        // The table's own columns are searched before the row id names, so a real column called
        // "oid" keeps its declared affinity. `found` is written on both paths and needs no setting
        // beforehand.
        for (const SqlTableColumn& candidate : columns) {
            if (sqlSameName(candidate.name, column)) {
                found = true;
                return candidate.affinity;
            }
        }
        // The row id's own names hold integers already; any other name fails in SQLite.
        found =
            sqlSameName(column, u"rowid") || sqlSameName(column, u"oid") || sqlSameName(column, u"_rowid_");
        return 'b';
    }

    // Where a SET value ends: a comma or clause word outside parentheses.
    size_t assignmentEnd(size_t from) const {
        int depth = 0;
        for (size_t i = from; i < m_end; ++i) {
            if (punctuation(i, '(')) ++depth;
            if (punctuation(i, ')')) {
                // A ')' without a '(' in the value belongs to something around the assignment, so
                // the value ends before it.
                if (depth == 0) return i;
                --depth;
            }
            if (depth != 0) continue;
            // IS DISTINCT FROM is an operator within the value, so a FROM directly after DISTINCT
            // does not end it. ON is in the list for a second ON CONFLICT behind an upsert's
            // assignments.
            if (punctuation(i, ',') || word(i, "WHERE") || word(i, "RETURNING") || word(i, "ORDER") ||
                word(i, "LIMIT") || word(i, "ON") || (word(i, "FROM") && !word(i - 1, "DISTINCT")))
                return i;
        }
        return m_end;
    }

    // The assignments of a SET clause from `at`; the index after them.
    size_t rewriteAssignments(size_t at, const std::vector<SqlTableColumn>& columns) {
        // Walks "name = value" pairs separated by commas and returns the index of the token that
        // ended the last value, from which rewriteUpserts continues.
        for (;;) {
            size_t valueStart;
            char affinity = 'b';
            if (punctuation(at, '(')) {
                // (a, b) = (...): a row value, left as it is.
                valueStart = matching(at) + 1;
            } else {
                if (!nameLike(at) || !punctuation(at + 1, '=')) return at;
                bool found = false;
                affinity = affinityOf(columns, name(at), found);
                valueStart = at + 2;
            }
            const size_t end = assignmentEnd(valueStart);
            convertValue(valueStart, end, affinity);
            if (!punctuation(end, ',')) return end;
            at = end + 1;
        }
    }

    void rewriteUpserts(size_t at, const std::vector<SqlTableColumn>& columns) {
        // SQLite allows several ON CONFLICT clauses in a row, so the loop goes on at the end of
        // the one before.
        while (word(at, "ON") && word(at + 1, "CONFLICT")) {
            int depth = 0;
            size_t doWord = m_end;
            for (size_t i = at + 2; i < m_end; ++i) {
                if (punctuation(i, '(')) ++depth;
                if (punctuation(i, ')')) --depth;
                // DO is looked for outside parentheses, past the conflict target and its WHERE. If
                // it is missing, doWord stays at m_end, the tests after it fail and the loop ends.
                if (depth == 0 && word(i, "DO")) {
                    doWord = i;
                    break;
                }
            }
            if (word(doWord + 1, "UPDATE") && word(doWord + 2, "SET")) {
                at = rewriteAssignments(doWord + 3, columns);
                if (word(at, "WHERE")) {
                    // Steps over the WHERE of DO UPDATE, jumping across parentheses as a whole,
                    // until another ON CONFLICT or RETURNING.
                    while (at < m_end && !(word(at, "ON") && word(at + 1, "CONFLICT")) &&
                           !word(at, "RETURNING"))
                        at = punctuation(at, '(') ? matching(at) + 1 : at + 1;
                }
            } else {
                // DO NOTHING is two words, so the next clause can start right behind them.
                at = doWord + 2;
            }
        }
    }

    // Where the rows of an INSERT end: its upsert, RETURNING or the end.
    size_t insertRowsEnd(size_t from) const {
        int depth = 0;
        for (size_t i = from; i < m_end; ++i) {
            if (punctuation(i, '(')) ++depth;
            if (punctuation(i, ')')) --depth;
            // ON counts only together with CONFLICT, as a plain ON belongs to a join in the SELECT
            // that supplies the rows.
            if (depth == 0 && (word(i, "RETURNING") || (word(i, "ON") && word(i + 1, "CONFLICT")))) return i;
        }
        return m_end;
    }

    // VALUES rows one by one; false (nothing changed) when they are not plain rows.
    bool convertValueRows(size_t at, size_t rowsEnd, const std::vector<char>& affinities) {
        // Rows are converted as they are read, before it is known whether the whole list is plain.
        // The count kept here lets a failure further on take back the edits of the earlier rows.
        const size_t editsBefore = m_edits.size();
        while (punctuation(at, '(')) {
            const size_t close = matching(at);
            const auto values = splitList(at + 1, close);
            // A row with more or fewer values than there are target columns cannot be matched up
            // with the affinities, so the list is given up.
            if (close == m_end || values.size() != affinities.size()) break;
            for (size_t i = 0; i < values.size(); ++i)
                convertValue(values[i].first, values[i].second, affinities[i]);
            at = close + 1;
            if (at == rowsEnd) return true;
            if (!punctuation(at, ',')) break;
            ++at;
        }
        // Dropping the edits matters because the caller may next wrap the same rows through
        // convertSelectRows, which would convert them twice.
        m_edits.resize(editsBefore);
        return false;
    }

    // The parameter index of each result column of a plain SELECT (no compound, no
    // WITH) that is exactly one parameter, else 0.
    std::vector<int> parameterColumns(size_t select, size_t rowsEnd) const {
        // An empty result means no index is known, as for VALUES, a leading WITH or a compound. In
        // a compound one result column can take its values from several arms, so no single
        // parameter stands for it.
        std::vector<int> indexes;
        if (!word(select, "SELECT")) return indexes;
        int depth = 0;
        for (size_t i = select; i < rowsEnd; ++i) {
            if (punctuation(i, '(')) ++depth;
            if (punctuation(i, ')')) --depth;
            if (depth == 0 && (word(i, "UNION") || word(i, "EXCEPT") || word(i, "INTERSECT"))) return indexes;
        }
        size_t from = select + 1;
        if (word(from, "DISTINCT") || word(from, "ALL")) ++from;
        size_t to = from;
        depth = 0;
        for (; to < rowsEnd; ++to) {
            if (punctuation(to, '(')) ++depth;
            if (punctuation(to, ')')) --depth;
            // endsResultColumn() also accepts commas, which here separate the columns; the list
            // ends at the first clause word.
            if (depth == 0 && !punctuation(to, ',') && endsResultColumn(to)) break;
        }
        for (auto [begin, end] : splitList(from, to)) {
            const bool one = end == begin + 1 && m_tokens[begin].kind == SqlTokenKind::kParameter;
            // "SELECT ?, x" gives {1, 0}. An expression around a parameter gives 0 too, as its
            // result is a new value.
            indexes.push_back(one ? m_tokens[begin].parameterIndex : 0);
        }
        return indexes;
    }

    // Converts rows that come from a query by placing the query in a common table expression and
    // converting its columns outside. With a DATE second column, "SELECT x, y FROM s" becomes
    // "WITH "__store"(c1, c2) AS (SELECT x, y FROM s) SELECT c1, f(c2) FROM "__store" WHERE 1", f
    // being the DATE store function.
    void convertSelectRows(size_t select, size_t rowsEnd, size_t statementStart, size_t insert,
                           const std::vector<char>& affinities) {
        if (select >= rowsEnd) return;
        std::vector<int> parameters = parameterColumns(select, rowsEnd);
        // Pads with 0, or cuts, to one entry per target column, so the loops below can index both
        // lists alike.
        parameters.resize(affinities.size(), 0);
        bool converts = false;
        // A TEXT column gives a reason to wrap just when its value is a lone parameter; the other
        // affinities do when they convert on store. Without a reason the query stays as written.
        for (size_t i = 0; i < affinities.size(); ++i)
            converts = converts || (affinities[i] == 'a' ? parameters[i] != 0
                                                         : sqlAffinityConvertsOnStore(affinities[i]));
        if (!converts) return;
        // The query is measured on its own, so it needs the WITH clause in front of the INSERT to
        // resolve the names defined there.
        const std::u16string prefix = statementStart < insert ? piece(statementStart, insert) + u" " : u"";
        // The source must report the count because tokens cannot tell how many columns a "*"
        // stands for. If the count differs from the target columns, the statement is left as it is
        // and preparing it reports the mismatch.
        if (m_source.resultColumnCount(prefix + piece(select, rowsEnd)) != int(affinities.size())) return;
        std::u16string names;
        std::u16string values;
        for (size_t i = 0; i < affinities.size(); ++i) {
            const std::u16string column = u"c" + sqlWide(std::to_string(i + 1));
            names += (i ? u", " : u"") + column;
            values += i ? u", " : u"";
            // The TEXT conversion only matters for a marked parameter: a result column that
            // is one parameter tells it the index.
            if (affinities[i] == 'a' && parameters[i]) {
                values += sqlWide(sqlStoreFunctionName('a')) + u"(" + column + u", " +
                          sqlWide(std::to_string(parameters[i])) + u")";
            } else if (affinities[i] != 'a' && sqlAffinityConvertsOnStore(affinities[i])) {
                values += sqlWide(sqlStoreFunctionName(affinities[i])) + u"(" + column + u")";
            } else {
                values += column;
            }
        }
        // WHERE 1 keeps an upsert that follows from reading as a join's ON.
        wrap(select, rowsEnd, u"WITH \"__store\"(" + names + u") AS (",
             u") SELECT " + values + u" FROM \"__store\" WHERE 1");
    }

    // Pairs the values of an INSERT or REPLACE with the affinities of their target columns. Where
    // the statement has an unexpected form, or the table or a column is unknown, it returns
    // without converting, and SQLite judges the statement.
    void rewriteInsert(size_t insert, size_t statementStart) {
        size_t at = insert + 1;
        // Skips OR and the conflict action; REPLACE takes no such clause.
        if (word(insert, "INSERT") && word(at, "OR")) at += 2;
        if (!word(at, "INTO")) return;
        ++at;
        std::u16string schema, table;
        if (!readQualifiedName(at, schema, table)) return;
        if (word(at, "AS")) at += 2;
        std::vector<SqlTableColumn> columns;
        if (!m_source.tableColumns(schema, table, columns)) return;
        std::vector<char> affinities;
        if (punctuation(at, '(')) {
            const size_t close = matching(at);
            for (auto [from, to] : splitList(at + 1, close)) {
                // An entry of the column list must be a single name.
                if (to != from + 1 || !nameLike(from)) return;
                bool found = false;
                affinities.push_back(affinityOf(columns, name(from), found));
                if (!found) return;
            }
            at = close + 1;
        } else {
            // Without a column list the values go to the table's columns in the order the source
            // returned them.
            for (const SqlTableColumn& column : columns) affinities.push_back(column.affinity);
        }
        const size_t rowsEnd = insertRowsEnd(at);
        if (word(at, "VALUES")) {
            // VALUES rows followed by more (a compound, ORDER BY, LIMIT) are a select.
            if (!convertValueRows(at + 1, rowsEnd, affinities))
                convertSelectRows(at, rowsEnd, statementStart, insert, affinities);
        } else if (word(at, "SELECT") || word(at, "WITH")) {
            convertSelectRows(at, rowsEnd, statementStart, insert, affinities);
        } else {
            // Reached by DEFAULT VALUES, for one, which has no values to convert.
            return;
        }
        rewriteUpserts(rowsEnd, columns);
    }

    // Skips the conflict action, the alias and the index clause to reach SET. The assignments end
    // at FROM, WHERE or a similar word, and the rest of the statement needs no further work here.
    void rewriteUpdate(size_t update) {
        size_t at = update + 1;
        if (word(at, "OR")) at += 2;
        std::u16string schema, table;
        if (!readQualifiedName(at, schema, table)) return;
        if (word(at, "AS")) at += 2;
        if (word(at, "INDEXED")) at += 3;
        if (word(at, "NOT") && word(at + 1, "INDEXED")) at += 2;
        if (!word(at, "SET")) return;
        std::vector<SqlTableColumn> columns;
        if (!m_source.tableColumns(schema, table, columns)) return;
        rewriteAssignments(at + 1, columns);
    }

    // Handles tables and triggers; views and indexes get just the edits of the general rules in
    // run().
    void rewriteCreate(size_t at) {
        if (word(at, "TEMP") || word(at, "TEMPORARY")) ++at;
        if (word(at, "TABLE")) {
            if (m_formatVersion < kSqlDefaultRelaxedBelow) relaxDefaults(at);
            rewriteColumnTypes(at + 1);
        } else if (word(at, "TRIGGER")) {
            if (m_formatVersion < kSqlTriggerRelaxedBelow) relaxTriggerBody(at);
        }
    }

    // AS is in the list because a generated column may leave out GENERATED ALWAYS and put AS
    // directly after its type.
    bool columnConstraintWord(size_t i) const {
        for (const char* keyword : {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT",
                                    "COLLATE", "REFERENCES", "GENERATED", "AS"}) {
            if (word(i, keyword)) return true;
        }
        return false;
    }

    // Adjusts the declared types of a CREATE TABLE with a column list. Types are collected first
    // and edited last, because a PRIMARY KEY constraint that names a column can come after all the
    // columns.
    void rewriteColumnTypes(size_t at) {
        if (word(at, "IF")) at += 3;
        std::u16string schema, table;
        if (!readQualifiedName(at, schema, table) || !punctuation(at, '(')) return;
        const size_t close = matching(at);
        // An unclosed column list is left alone. CREATE TABLE ... AS has no '(' after the name and
        // has already returned above.
        if (close == m_end) return;
        // Without a row id there is nothing to alias.
        const bool rowId = !word(close + 1, "WITHOUT");
        struct ColumnType {
            std::u16string name;
            size_t from, to;
        };
        std::vector<ColumnType> types;
        // Counts both column and table forms. With two keys no column is treated as the row id,
        // whichever came last.
        int primaryKeys = 0;
        std::u16string keyColumn;
        bool ascending = false;
        for (auto [from, to] : splitList(at + 1, close)) {
            if (word(from, "CONSTRAINT") || word(from, "PRIMARY") || word(from, "UNIQUE") ||
                word(from, "CHECK") || word(from, "FOREIGN")) {
                for (size_t i = from; i + 1 < to; ++i) {
                    if (!word(i, "PRIMARY") || !word(i + 1, "KEY")) continue;
                    ++primaryKeys;
                    if (!punctuation(i + 2, '(')) break;
                    const auto keys = splitList(i + 3, matching(i + 2));
                    const auto [keyFrom, keyTo] = keys.front();
                    // A key over several columns is no row id alias, so the list must be one name,
                    // optionally with ASC.
                    ascending = keys.size() == 1 && nameLike(keyFrom) &&
                                (keyTo == keyFrom + 1 || (keyTo == keyFrom + 2 && word(keyFrom + 1, "ASC")));
                    if (ascending) keyColumn = name(keyFrom);
                    break;
                }
                continue;
            }
            // An entry that starts with no name stops the rule before a type edit has been
            // recorded.
            if (!nameLike(from)) return;
            const size_t end = typeEnd(from + 1, to);
            types.push_back(ColumnType{name(from), from + 1, end});
            for (size_t i = end; i + 1 < to; ++i) {
                if (!word(i, "PRIMARY") || !word(i + 1, "KEY")) continue;
                ++primaryKeys;
                // SQLite does not make "INTEGER PRIMARY KEY DESC" on a column an alias of the row
                // id, so DESC rules it out here.
                ascending = !word(i + 2, "DESC");
                keyColumn = name(from);
            }
        }
        for (const ColumnType& type : types) {
            const bool key = rowId && primaryKeys == 1 && ascending && sqlSameName(type.name, keyColumn);
            if (key && type.to == type.from + 1 && (word(type.from, "INT") || word(type.from, "UINT"))) {
                replaceTokens(type.from, type.to, u"INTEGER/*" + piece(type.from, type.to) + u"*/");
            } else {
                keepValuesAsStored(type.from, type.to);
            }
        }
    }

    // The tokens [from, to) of a column's type, up to its first constraint.
    size_t typeEnd(size_t from, size_t to) const {
        // For "DECIMAL(10, 2) NOT NULL" the parentheses are jumped over and the end is NOT. A
        // column without a type gives an empty range.
        size_t end = from;
        while (end < to && !columnConstraintWord(end))
            end = punctuation(end, '(') ? matching(end) + 1 : end + 1;
        // A '(' that closes beyond the column, or not at all, would carry `end` past the limit.
        return std::min(end, to);
    }

    // A type whose affinity keeps text, or every value, as it is, while SQLite's own
    // affinity for the name would turn numeric text into a number (String, Object, XML,
    // ByteArray ...): SQLite is told the storage class as one more word of the type,
    // behind a comment that marks it as the layer's (sqlDeclaredTypeAsWritten).
    void keepValuesAsStored(size_t from, size_t to) {
        // A column without a type has nothing to attach a mark to.
        if (from >= to) return;
        std::string type;
        for (char16_t c : piece(from, to)) type += c < 128 ? char(c) : '?';
        const char affinity = declaredTypeAffinity(type.c_str());
        const char library = sqlLibraryAffinity(type);
        if (affinity == 'a' && library != 'a') {
            addEdit(m_tokens[to - 1].end, 0, sqlWide(kSqlStoredAsText), EditKind::kClose);
        } else if ((affinity == 'b' || affinity == 'h' || affinity == 'i' || affinity == 'A' ||
                    affinity == 'B') &&
                   library != 'b') {
            addEdit(m_tokens[to - 1].end, 0, sqlWide(kSqlStoredAsBlob), EditKind::kClose);
        }
    }

    // ALTER TABLE name ADD [COLUMN] column type ...
    void rewriteAddedColumn(size_t at) {
        // Other forms of ALTER TABLE, such as RENAME, fail the test for ADD and stay as written.
        // The new column gets the same mark as one in CREATE TABLE, but no row id treatment.
        if (!word(at, "TABLE")) return;
        ++at;
        std::u16string schema, table;
        if (!readQualifiedName(at, schema, table) || !word(at, "ADD")) return;
        ++at;
        if (word(at, "COLUMN")) ++at;
        if (!nameLike(at)) return;
        keepValuesAsStored(at + 1, typeEnd(at + 1, m_end));
    }

    // DEFAULT ("word") as the text 'word'.
    void relaxDefaults(size_t at) {
        // SQLite takes a double-quoted word in parentheses as a column name, which a default may
        // not contain. "DEFAULT ("it's")" becomes "DEFAULT ('it''s')", with the quote doubled for
        // the string literal.
        for (size_t i = at; i + 3 < m_end; ++i) {
            if (!word(i, "DEFAULT") || !punctuation(i + 1, '(') || !punctuation(i + 3, ')')) continue;
            const SqlToken& token = m_tokens[i + 2];
            // Names in brackets or backticks are quoted names too, but the check on the first
            // character leaves them as names.
            if (token.kind != SqlTokenKind::kQuotedName || m_text[token.begin] != '"') continue;
            std::u16string literal = u"'";
            for (char16_t c : name(i + 2)) {
                literal += c;
                if (c == '\'') literal += c;
            }
            replaceTokens(i + 2, i + 3, literal + u"'");
        }
    }

    // Words that can follow a table in a FROM clause and so must not be taken for an alias written
    // without AS.
    bool joinOrClauseWord(size_t i) const {
        for (const char* w :
             {"JOIN",  "LEFT",   "RIGHT",   "FULL",  "INNER", "CROSS",  "NATURAL", "OUTER",     "WHERE",
              "GROUP", "HAVING", "WINDOW",  "ORDER", "LIMIT", "UNION",  "EXCEPT",  "INTERSECT", "RETURNING",
              "ON",    "USING",  "INDEXED", "NOT",   "SET",   "VALUES", "DO"}) {
            if (word(i, w)) return true;
        }
        return false;
    }

    // The first table of a FROM clause at `at` (a name, a table-valued function or a
    // parenthesised source, with its alias and index clause); the index after it.
    size_t skipFirstTable(size_t at) const {
        if (punctuation(at, '(')) {
            at = matching(at) + 1;
        } else {
            std::u16string schema, table;
            // Returning m_end makes the caller's tests for ON and USING fail, so an unreadable
            // source is left alone.
            if (!readQualifiedName(at, schema, table)) return m_end;
            if (punctuation(at, '(')) at = matching(at) + 1;
        }
        if (word(at, "AS")) {
            at += 2;
        } else if (nameLike(at) && !joinOrClauseWord(at)) {
            ++at;
        }
        if (word(at, "INDEXED") && word(at + 1, "BY")) at += 3;
        if (word(at, "NOT") && word(at + 1, "INDEXED")) at += 2;
        return at;
    }

    // An ON expression ends at the next join, a comma or a clause word outside
    // parentheses, or the ')' that closes its source.
    size_t joinConstraintEnd(size_t from) const {
        int depth = 0;
        for (size_t i = from; i < m_end; ++i) {
            if (punctuation(i, '(')) ++depth;
            // Falling below 0 means this ')' closes a subquery or source that the ON clause sits
            // in.
            if (punctuation(i, ')') && --depth < 0) return i;
            if (depth != 0) continue;
            // A ';' can come up within the first statement when the query is part of a trigger
            // body.
            if (punctuation(i, ',') || punctuation(i, ';')) return i;
            if (word(i, "JOIN") || word(i, "LEFT") || word(i, "RIGHT") || word(i, "FULL") ||
                word(i, "INNER") || word(i, "CROSS") || word(i, "NATURAL") || word(i, "WHERE") ||
                word(i, "GROUP") || word(i, "HAVING") || word(i, "WINDOW") || word(i, "ORDER") ||
                word(i, "LIMIT") || word(i, "UNION") || word(i, "EXCEPT") || word(i, "INTERSECT") ||
                word(i, "RETURNING"))
                return i;
        }
        return m_end;
    }

    // Older formats accept an ON or USING clause on the first table of a FROM clause and
    // ignore it, as there is no join for it to constrain: the clause is left out. A clause
    // holding a parameter, or whose parentheses do not close within it, stays (and the
    // statement fails as it reads): leaving it out would take the parameter with it and
    // move the numbers of those after it, or unbalance the statement.
    bool mayLeaveOut(size_t from, size_t to) const {
        long depth = 0;
        for (size_t i = from; i < to && i < m_end; ++i) {
            if (m_tokens[i].kind == SqlTokenKind::kParameter) return false;
            if (punctuation(i, '(')) ++depth;
            if (punctuation(i, ')') && --depth < 0) return false;
        }
        return depth == 0;
    }

    // Looks at every FROM in the statement, subqueries included. "SELECT * FROM a ON a.x = 1 JOIN
    // b" keeps the join and loses "ON a.x = 1".
    void dropFirstTableJoinConstraints() {
        for (size_t i = 1; i < m_end; ++i) {
            // DELETE FROM names a target table, and IS DISTINCT FROM is an operator; neither
            // starts a list of sources. The loop starts at 1 so that i - 1 exists.
            if (!word(i, "FROM") || word(i - 1, "DELETE") || word(i - 1, "DISTINCT")) continue;
            const size_t after = skipFirstTable(i + 1);
            if (word(after, "ON")) {
                const size_t end = joinConstraintEnd(after + 1);
                // An ON with nothing behind it stays, and SQLite reports it.
                if (end > after + 1 && mayLeaveOut(after + 1, end)) replaceTokens(after, end, u"");
            } else if (word(after, "USING") && punctuation(after + 1, '(')) {
                const size_t close = matching(after + 1);
                if (close < m_end) replaceTokens(after, close + 1, u"");
            }
        }
    }

    // A row id compared with text or a parameter must find an integer there: the value
    // passes through the INTEGER conversion, which fails for text that is no number
    // (SQLite itself would find no row).
    void convertRowIdLookups() {
        // `i` is the token left of the '='. An operator character there means "==", "<=", ">=" or
        // "!=" is being read from its middle; "==" is instead handled from its first '='.
        for (size_t i = 0; i + 2 < m_end; ++i) {
            if (!punctuation(i + 1, '=') || punctuation(i, '=') || punctuation(i, '!') ||
                punctuation(i, '<') || punctuation(i, '>'))
                continue;
            const size_t right = punctuation(i + 2, '=') ? i + 3 : i + 2;
            // A qualified "t.rowid" on the left needs no extra work, as its last token is what
            // stands before the '='. On the right it starts with the qualifier, hence
            // rowIdStartsAt below.
            if (rowIdName(i) && standsAlone(right, right + 1)) {
                convertValue(right, right + 1, 'd');
            } else if (standsAlone(i, i + 1) && rowIdStartsAt(right)) {
                convertValue(i, i + 1, 'd');
            }
        }
    }

    // A string or parameter at `at` that is a whole operand: nothing binds tighter to it
    // on the side away from the comparison.
    bool standsAlone(size_t at, size_t after) const {
        // In "rowid = '1' || x" the string is just part of the operand, and wrapping it would
        // convert half a value; the '|' after it makes the answer false. COLLATE is excluded
        // because it binds to the string itself, unlike words such as AND.
        if (at >= m_end) return false;
        const SqlTokenKind kind = m_tokens[at].kind;
        if (kind != SqlTokenKind::kString && kind != SqlTokenKind::kParameter) return false;
        const bool beforeFree = at == 0 || punctuation(at - 1, '(') || punctuation(at - 1, ',') ||
                                punctuation(at - 1, '=') || (m_tokens[at - 1].kind == SqlTokenKind::kWord);
        const bool afterFree = after >= m_end || punctuation(after, ')') || punctuation(after, ',') ||
                               punctuation(after, '=') ||
                               (m_tokens[after].kind == SqlTokenKind::kWord && !word(after, "COLLATE"));
        return beforeFree && afterFree;
    }

    bool rowIdName(size_t i) const { return word(i, "ROWID") || word(i, "OID") || word(i, "_ROWID_"); }
    // `rowid` or `x.rowid` from `at`, ending the comparison.
    bool rowIdStartsAt(size_t at) const {
        if (nameLike(at) && punctuation(at + 1, '.')) at += 2;
        // "rowid.x" names a column of a table called rowid, and "rowid(" a function call; neither
        // is a row id.
        return rowIdName(at) && !punctuation(at + 1, '.') && !punctuation(at + 1, '(');
    }

    // Removes "schema." at `at` when the table is qualified; the index after the name.
    size_t unqualify(size_t at) {
        if (!nameLike(at)) return at;
        if (punctuation(at + 1, '.') && nameLike(at + 2)) {
            // Removes everything up to the start of the table name, so "main.t" becomes "t".
            addEdit(m_tokens[at].begin, m_tokens[at + 2].begin - m_tokens[at].begin, u"", EditKind::kReplace);
            return at + 3;
        }
        return at + 1;
    }

    // The INDEXED BY form is three tokens with the index name, NOT INDEXED two; the rest of the
    // statement closes up around them.
    void dropIndexedClause(size_t at) {
        if (word(at, "INDEXED") && word(at + 1, "BY") && nameLike(at + 2)) replaceTokens(at, at + 3, u"");
        if (word(at, "NOT") && word(at + 1, "INDEXED")) replaceTokens(at, at + 2, u"");
    }

    // SQLite rejects qualified target tables and index clauses on the INSERT, UPDATE and DELETE
    // statements inside a trigger. Both are removed from the targets, so "UPDATE main.t INDEXED BY
    // i SET ..." runs as an update of t.
    void relaxTriggerBody(size_t at) {
        int depth = 0;
        size_t i = at;
        for (; i < m_end; ++i) {
            if (punctuation(i, '(')) ++depth;
            if (punctuation(i, ')')) --depth;
            // The trigger's own header, with its qualified name and WHEN expression, lies before
            // BEGIN and is not touched.
            if (depth == 0 && word(i, "BEGIN")) break;
        }
        bool statementStart = true;
        depth = 0;
        // Starts behind BEGIN. If none was found, i is already at m_end and the loop does not run.
        for (++i; i < m_end; ++i) {
            if (punctuation(i, '(')) ++depth;
            if (punctuation(i, ')')) --depth;
            if (depth == 0 && punctuation(i, ';')) {
                statementStart = true;
                continue;
            }
            // Only the first token of a body statement is examined; the rest is passed over up to
            // the next ';' outside parentheses.
            if (!statementStart) continue;
            statementStart = false;
            size_t target = i + 1;
            if (word(i, "INSERT") || word(i, "REPLACE")) {
                if (word(target, "OR")) target += 2;
                if (word(target, "INTO")) unqualify(target + 1);
            } else if (word(i, "UPDATE")) {
                if (word(target, "OR")) target += 2;
                size_t after = unqualify(target);
                if (word(after, "AS")) after += 2;
                dropIndexedClause(after);
            } else if (word(i, "DELETE") && word(target, "FROM")) {
                size_t after = unqualify(target + 1);
                if (word(after, "AS")) after += 2;
                dropIndexedClause(after);
            }
        }
    }

    // References to the caller's objects; token offsets and edit positions refer to this text,
    // which stays unchanged throughout.
    const std::u16string& m_text;
    int32_t m_formatVersion;
    SqlRewriteSource& m_source;
    std::vector<SqlToken> m_tokens;  // without spaces and comments
    size_t m_end = 0;                // the first statement's tokens end here
    // In the order recorded until applyEdits sorts them.
    std::vector<Edit> m_edits;
};

}  // namespace

std::u16string rewriteScriptSql(const std::u16string& text, int32_t formatVersion, SqlRewriteSource& source) {
    return SqlRewrite(text, formatVersion, source).run();
}

std::string sqlDeclaredTypeAsWritten(const std::string& declaredType) {
    for (const char* mark : {kSqlStoredAsText, kSqlStoredAsBlob}) {
        const size_t length = std::char_traits<char>::length(mark);
        if (declaredType.size() >= length &&
            declaredType.compare(declaredType.size() - length, length, mark) == 0)
            return declaredType.substr(0, declaredType.size() - length);
    }
    return declaredType;
}

// Rebuilds schema text token by token, leaving out the marks. Spaces and comments are tokens here,
// unlike in the rewriter's list, so the other text comes through as it was.
std::string sqlSchemaTextAsWritten(const std::string& text) {
    // One unit per byte, narrowed back on output, so the bytes of non-ASCII names return
    // unchanged.
    const std::u16string units(text.begin(), text.end());
    const std::vector<SqlToken> tokens = tokenizeSql(units);
    auto pieceOf = [&](size_t i) { return units.substr(tokens[i].begin, tokens[i].end - tokens[i].begin); };
    std::string out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::u16string piece = pieceOf(i);
        // " /*stored as*/ TEXT" or " /*stored as*/ BLOB" after a type.
        if (tokens[i].kind == SqlTokenKind::kSpace && piece == u" " && i + 3 < tokens.size() &&
            pieceOf(i + 1) == u"/*stored as*/" && pieceOf(i + 2) == u" " &&
            (sqlTokenIsWord(units, tokens[i + 3], "TEXT") || sqlTokenIsWord(units, tokens[i + 3], "BLOB"))) {
            // With the loop's own step this passes the four tokens of the mark.
            i += 3;
            continue;
        }
        // "INTEGER/*INT*/": the type inside the comment.
        if (sqlTokenIsWord(units, tokens[i], "INTEGER") && i + 1 < tokens.size() &&
            tokens[i + 1].kind == SqlTokenKind::kComment) {
            const std::u16string comment = pieceOf(i + 1);
            const std::u16string inner = comment.size() > 4 ? comment.substr(2, comment.size() - 4) : u"";
            // The '*' tells a block comment from a "--" one. Another comment behind INTEGER was
            // written by the script and is kept.
            if (comment[1] == '*' && (sqlSameName(inner, u"INT") || sqlSameName(inner, u"UINT"))) {
                out.append(inner.begin(), inner.end());
                ++i;
                continue;
            }
        }
        out.append(piece.begin(), piece.end());
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> sqlDeclaredRowIdTypes(const std::string& createText) {
    const std::u16string text(createText.begin(), createText.end());
    std::vector<std::pair<std::string, std::string>> types;
    const std::vector<SqlToken> tokens = tokenizeSql(text);
    // Points into `tokens`, which does not change during the loop.
    const SqlToken* lastName = nullptr;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const SqlToken& token = tokens[i];
        const SqlToken& next = tokens[i + 1];
        // lastName still holds the name before INTEGER, because it is updated at the end of each
        // pass; that name is the column. The comment must follow INTEGER directly, as the rewriter
        // writes it.
        if (sqlTokenIsWord(text, token, "INTEGER") && next.kind == SqlTokenKind::kComment && lastName) {
            const std::u16string comment = text.substr(next.begin, next.end - next.begin);
            for (const char16_t* written : {u"INT", u"UINT"}) {
                const std::u16string inner = comment.size() > 4 ? comment.substr(2, comment.size() - 4) : u"";
                if (comment.size() < 4 || comment[1] != '*' || !sqlSameName(inner, written)) continue;
                const std::u16string column = sqlTokenName(text, *lastName);
                types.emplace_back(std::string(column.begin(), column.end()),
                                   std::string(inner.begin(), inner.end()));
            }
        }
        if (token.kind == SqlTokenKind::kWord || token.kind == SqlTokenKind::kQuotedName ||
            token.kind == SqlTokenKind::kString)
            lastName = &token;
    }
    return types;
}

}  // namespace storage

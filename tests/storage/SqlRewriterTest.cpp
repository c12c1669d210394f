// The statement rewriter over a made-up schema: what it changes in script SQL and, as
// much, what it leaves exactly as written.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "storage/sql/SqlRewriter.h"
#include "storage/sql/SqlTokenizer.h"

namespace storage {
namespace {

// Turns each byte into one unit, which is correct for ASCII alone; the cases here must stay within
// it.
std::u16string rewriterWide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::string rewriterNarrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// t(a Integer, b Boolean, c Text, d Date, e ByteArray, n Number, o Object) in main;
// v is a view; every select has as many columns as its first SELECT's commas say.
class SqlRewriterSchema final : public SqlRewriteSource {
public:
    // The letters are the affinity codes that also end the names of the conversion functions: a
    // column with 'd' is stored through __store_d. A false result leaves `columns` untouched and
    // makes the name unknown to the rewriter, which is also how the view v appears.
    bool tableColumns(const std::u16string& schema, const std::u16string& table,
                      std::vector<SqlTableColumn>& columns) override {
        if (!schema.empty() && schema != u"main") return false;
        if (table != u"t" && table != u"T") return false;
        columns = {{u"a", 'd'}, {u"b", 'g'}, {u"c", 'a'}, {u"d", 'f'}, {u"e", 'i'}, {u"n", 'c'}, {u"o", 'h'}};
        return true;
    }
    // Looks up the exact text the rewriter asks about. A select that was not registered in
    // `counts` gives -1, the answer for a width that can not be told; the count is checked first
    // so that asking does not add an entry of 0.
    int resultColumnCount(const std::u16string& select) override {
        selects.push_back(rewriterNarrow(select));
        return counts.count(rewriterNarrow(select)) ? counts[rewriterNarrow(select)] : -1;
    }
    // The keys are whole select texts as the rewriter cuts them out, so a different space or a
    // missing ORDER BY makes the lookup miss.
    std::map<std::string, int> counts;
    std::vector<std::string> selects;
};

// Starts from a fresh schema with no registered selects, so the width of a select is unknown here;
// the INSERT ... SELECT test builds its own schema for that reason. The default version lies above
// 300000, where the rules for older formats no longer apply.
std::string rewritten(const std::string& text, int32_t formatVersion = 2800000) {
    SqlRewriterSchema schema;
    return rewriterNarrow(rewriteScriptSql(rewriterWide(text), formatVersion, schema));
}

struct RewriteCase {
    const char* text;
    const char* expected;  // null: unchanged
};

// A null `expected` compares the result with the input itself, so even a changed space fails the
// case.
void expectRewrites(std::initializer_list<RewriteCase> cases, int32_t formatVersion = 2800000) {
    for (const RewriteCase& c : cases)
        EXPECT_EQ(rewritten(c.text, formatVersion), c.expected ? c.expected : c.text) << c.text;
}

TEST(SqlRewriter, BareTrueAndFalseBecomeOneAndZeroAndNothingElseDoes) {
    // A bare word that is a whole result column gets its own spelling as an alias, since the
    // column would otherwise be named 1; one that has an alias or sits inside an expression
    // becomes just the number. A space is put in after a parameter or a blob, because "?" followed
    // directly by 1 would read as parameter ?1. Text after the first statement is left alone.
    expectRewrites({
        {"SELECT true, FALSE, True", "SELECT 1 AS \"true\", 0 AS \"FALSE\", 1 AS \"True\""},
        {"select max(true, 2), true as t, (select false) from t where a is true returning true",
         "select max(1, 2), 1 as t, (select 0 AS \"false\") from t where a is 1 returning 1 AS \"true\""},
        {"insert into t(a, b) values (true, false)",
         "insert into t(a, b) values (__store_d(1), __store_g(0))"},
        {"select 'true', \"true\", [false], `false`, trues, falsehood, x'00' from t", nullptr},
        {"select 1 -- true\n, /* false */ 2", nullptr},
        {"create table k(a boolean default TRUE)", "create table k(a boolean default 1)"},
        {"select 1; select true", nullptr},
        {"select ?true, :a.true, x'00'true", "select ? 1, :a. 1, x'00' 1"},
    });
}

// Each value is wrapped by its column's letter: a gives __store_d, b gives __store_g, and o, an
// Object, stays bare. The columns come from the written list, or from the table's order if there
// is none. In a TEXT column a value is wrapped only if it is a single parameter, and its index is
// passed along.
TEST(SqlRewriter, ValuesRowsPassThroughTheirColumnsConversions) {
    // The index follows SQLite's numbering: a bare ? is one above the highest so far, so after ?5
    // it is 6, and $c after @c is 2. The name rowid is accepted in the column list though the
    // table does not declare it, and its value is not converted. The assignments of an upsert are
    // converted like those of an UPDATE, but its WHERE is not.
    expectRewrites({
        // Nested parentheses and commas stay inside one value.
        {"insert into t values (max(1, 2), (3), ?, :n, 'x', 5, 6)",
         "insert into t values (__store_d(max(1, 2)), __store_g((3)), __store_a(?, 1), __store_f(:n), "
         "__store_i('x'), __store_c(5), 6)"},
        {"INSERT OR REPLACE INTO main.t (c, a) VALUES (@c, 'x'), ($c, -- the second row\n 2)",
         "INSERT OR REPLACE INTO main.t (c, a) VALUES (__store_a(@c, 1), __store_d('x')), (__store_a($c, 2), "
         "-- the second row\n __store_d(2))"},
        // A TEXT column converts only what may carry the date mark.
        {"replace into t(c, o) values ('x' || ?2, ?)", nullptr},
        {"insert into t(a) values (?5), (?)", "insert into t(a) values (__store_d(?5)), (__store_d(?))"},
        {"insert into t(c) values (?5), (?)",
         "insert into t(c) values (__store_a(?5, 5)), (__store_a(?, 6))"},
        {"insert into t(a, rowid) values (1, 2)", "insert into t(a, rowid) values (__store_d(1), 2)"},
        {"insert into t(a) values (1) on conflict(a) do update set b = 'no', o = 1 where a > 0",
         "insert into t(a) values (__store_d(1)) on conflict(a) do update set b = __store_g('no'), o = 1 "
         "where a > 0"},
    });
}

// If a table, a column or the number of values does not fit, the text goes on unchanged and SQLite
// reports the error in terms of what the script wrote.
TEST(SqlRewriter, StatementsItDoesNotRecogniseStayAsWritten) {
    // An unclosed string, comment or parenthesis leaves the whole statement alone, even parts
    // before it that would otherwise be converted. The update of `o` near the end is the contrast:
    // the statement is recognised, `o` needs no conversion, and `true` still becomes 1.
    expectRewrites({
        {"insert into missing values (1)", nullptr},
        {"insert into v values (1)", nullptr},
        {"insert into t(a, nosuch) values (1, 2)", nullptr},
        {"insert into t(a, b) values (1)", nullptr},
        {"insert into t default values", nullptr},
        {"delete from t where a = 'x'", nullptr},
        {"select a from t where b = 'x'", nullptr},
        {"insert into t(a) values (1", nullptr},
        {"update", nullptr},
        {"insert into t(a, c) values (1, 'x) on conflict do update set b = true", nullptr},
        {"insert into t(a) values (1) /* true", nullptr},
        {"update t set a = $x(y = 1", nullptr},
        {"update t set a = 1, o = true", "update t set a = __store_d(1), o = 1"},
        {"", nullptr},
    });
}

// The values of a select can not be wrapped one by one, so the select is placed unchanged in a
// common table expression with columns c1, c2 and so on, and an outer select converts those. Its
// width must be known and equal to the number of target columns.
TEST(SqlRewriter, InsertSelectConvertsTheRowsOfTheSelectAsAWhole) {
    SqlRewriterSchema schema;
    schema.counts["select x, y from s order by x"] = 2;
    // The WITH clause that stands before the INSERT is put in front of the select when its width
    // is asked for, because the select can not be understood without `s`.
    schema.counts["with s(x) as (select 1) select x, 2 from s"] = 2;
    schema.counts["values (1, 2) union select 3, 4"] = 2;
    // Holds the schema by reference, so the counts added further down apply to later calls.
    const auto run = [&](const char* text) {
        return rewriterNarrow(rewriteScriptSql(rewriterWide(text), 2800000, schema));
    };
    // ORDER BY stays inside the expression with its select. The final WHERE 1 keeps all rows;
    // without a WHERE, SQLite's grammar would read the ON of a following upsert clause as a join
    // constraint.
    EXPECT_EQ(run("insert into t(a, b) select x, y from s order by x"),
              "insert into t(a, b) WITH \"__store\"(c1, c2) AS (select x, y from s order by x) SELECT "
              "__store_d(c1), __store_g(c2) FROM \"__store\" WHERE 1");
    // The leading WITH keeps its place before the INSERT, and RETURNING, which belongs to the
    // INSERT, stays outside the wrapped select. Column c2 goes to a TEXT column from a plain value
    // and is passed on as it is.
    EXPECT_EQ(run("with s(x) as (select 1) insert into t(a, c) select x, 2 from s returning a"),
              "with s(x) as (select 1) insert into t(a, c) WITH \"__store\"(c1, c2) AS (select x, 2 from s) "
              "SELECT __store_d(c1), c2 FROM \"__store\" WHERE 1 returning a");
    EXPECT_EQ(run("insert into t(a, c) values (1, 2) union select 3, 4"),
              "insert into t(a, c) WITH \"__store\"(c1, c2) AS (values (1, 2) union select 3, 4) SELECT "
              "__store_d(c1), c2 FROM \"__store\" WHERE 1")
        << "VALUES rows followed by more are a select";
    // This select has no registered width, so the schema answers -1, which does not match the two
    // target columns.
    EXPECT_EQ(run("insert into t(a, b) select 1"), "insert into t(a, b) select 1")
        << "a select of another width is left to fail as written";
    EXPECT_EQ(run("insert into t(c, o) select 1, 2"), "insert into t(c, o) select 1, 2")
        << "nothing to convert";
    // A result column that is one parameter tells the TEXT conversion its index.
    schema.counts["select ?, :x from s"] = 2;
    // In the second column ?1 is inside max(), so just the first column counts as a lone
    // parameter. DISTINCT before it does not hide it, and c1 gets index 2.
    schema.counts["select distinct ?2, max(?1) from s"] = 2;
    schema.counts["select ?, 1 union select 'x', 2"] = 2;
    EXPECT_EQ(
        run("insert into t(c, a) select ?, :x from s"),
        "insert into t(c, a) WITH \"__store\"(c1, c2) AS (select ?, :x from s) SELECT __store_a(c1, 1), "
        "__store_d(c2) FROM \"__store\" WHERE 1");
    EXPECT_EQ(run("insert into t(c, o) select distinct ?2, max(?1) from s"),
              "insert into t(c, o) WITH \"__store\"(c1, c2) AS (select distinct ?2, max(?1) from s) SELECT "
              "__store_a(c1, 2), c2 FROM \"__store\" WHERE 1");
    // With no parameter index for `c` and no conversion for `o`, nothing is left to convert and
    // the select is not wrapped.
    EXPECT_EQ(run("insert into t(c, o) select ?, 1 union select 'x', 2"),
              "insert into t(c, o) select ?, 1 union select 'x', 2")
        << "a compound's rows need not come from the parameter";
}

TEST(SqlRewriter, UpdateConvertsEachAssignmentUpToItsClause) {
    // An assignment ends at a comma or a clause word outside nested parentheses. The FROM in "is
    // not distinct from" and the WHERE inside the inner select therefore do not end it, and CASE
    // ... END stays in one piece. A parenthesised column list set from a row value is passed over,
    // while the assignments around it are still converted. Only a TEXT column's parameter gets an
    // index, so `:c` is marked 2 but `?` for n is not.
    expectRewrites({
        {"update t set a = :a, c = :c where a = 'x'",
         "update t set a = __store_d(:a), c = __store_a(:c, 2) where a = 'x'"},
        {"UPDATE OR IGNORE t AS q INDEXED BY ia SET \"b\" = case when 1 then 'y' else '' end, n = ? "
         "FROM s WHERE q.a = s.a",
         "UPDATE OR IGNORE t AS q INDEXED BY ia SET \"b\" = __store_g(case when 1 then 'y' else '' end), "
         "n = __store_c(?) FROM s WHERE q.a = s.a"},
        {"update t set a = b is not distinct from c, (b, c) = (1, 2), d = '2010-05-01' limit 1",
         "update t set a = __store_d(b is not distinct from c), (b, c) = (1, 2), d = __store_f('2010-05-01') "
         "limit 1"},
        {"update t set o = 1, a = (select max(a) from t where a > 1) returning *",
         "update t set o = 1, a = __store_d((select max(a) from t where a > 1)) returning *"},
    });
}

// A cast to Date or Boolean is dropped and leaves the value in parentheses. A cast to String is
// written as TEXT, because SQLite finds none of its type words in "String" and would treat it as
// numeric. ByteArray casts to BLOB first and then passes through __cast_i.
TEST(SqlRewriter, CastsConvertByTheDialectsAffinity) {
    // A CREATE VIEW keeps its casts as written. In the last case `? + 1` is no lone parameter and
    // gets no conversion, and an integer target needs none even for a lone one.
    expectRewrites({
        {"select cast(x'01' as ByteArray)", "select __cast_i(cast(x'01' as BLOB))"},
        {"select cast('a' as Date), CAST(1 AS Boolean)", "select ('a' ), (1 )"},
        {"select cast(1 as String), cast(1 as integer), cast(1 as Number)",
         "select cast(1 as TEXT), "
         "cast(1 as integer), "
         "cast(1 as Number)"},
        {"create view w as select cast(x'01' as ByteArray) as b", nullptr},
        {"insert into t(n) values (cast('2' as String))",
         "insert into t(n) values (__store_c(cast('2' as TEXT)))"},
        // A parameter alone may carry the date mark into the text.
        {"select cast(? as String), cast(:d as text), cast(? + 1 as text), cast(? as integer)",
         "select cast(__store_a(?, 1) as TEXT), cast(__store_a(:d, 2) as text), cast(? + 1 as text), "
         "cast(? as integer)"},
    });
}

// SQLite makes a key column an alias of the row id only if its type is exactly INTEGER, so an INT
// or uint key is declared that way, with the written type kept in a comment directly behind it.
// Left alone are descending keys, types with a length or a second word, keys over two columns,
// tables with two keys or without a row id, and tables made from a select.
TEST(SqlRewriter, IntAndUintKeysAreDeclaredIntegerAndKeepTheirWrittenType) {
    expectRewrites({
        {"create table k(id INT primary key autoincrement, x)",
         "create table k(id INTEGER/*INT*/ primary key autoincrement, x)"},
        {"CREATE TEMP TABLE IF NOT EXISTS main.k(x, \"id\" uint, primary key(\"id\" asc))",
         "CREATE TEMP TABLE IF NOT EXISTS main.k(x, \"id\" INTEGER/*uint*/, primary key(\"id\" asc))"},
        {"create table k(id int primary key desc)", nullptr},
        {"create table k(id int, primary key(id desc))", nullptr},
        {"create table k(id int(10) primary key)", nullptr},
        {"create table k(id unsigned int primary key)", nullptr},
        {"create table k(id int, y int, primary key(id, y))", nullptr},
        {"create table k(id int primary key, y int primary key)", nullptr},
        {"create table k(id int primary key) without rowid", nullptr},
        {"create table k as select 1 as id", nullptr},
    });
}

// SQLite picks a column's affinity by searching its declared type for certain words. "String" has
// none and would be numeric, turning the text '007' into 7; with TEXT added behind the mark the
// value stays text. "DoubleBlob" already contains BLOB, while Number, text and an undeclared
// column need nothing.
TEST(SqlRewriter, TypesSqliteReadsAsNumericKeepTheirValuesStoredAsWritten) {
    expectRewrites({
        {"create table k(s String not null, o Object, x XMLList, y ByteArray, n None, q Number, t text, v)",
         "create table k(s String /*stored as*/ TEXT not null, o Object /*stored as*/ BLOB, x XMLList "
         "/*stored as*/ "
         "BLOB, y ByteArray /*stored as*/ BLOB, n None /*stored as*/ BLOB, q Number, t text, v)"},
        {"create table k(s varstring(20) default 'a', d DoubleBlob)",
         "create table k(s varstring(20) /*stored as*/ TEXT default 'a', d DoubleBlob)"},
        {"alter table k add column s String collate nocase",
         "alter table k add column s String /*stored as*/ TEXT "
         "collate nocase"},
    });
    EXPECT_EQ(sqlDeclaredTypeAsWritten("String /*stored as*/ TEXT"), "String");
    EXPECT_EQ(sqlDeclaredTypeAsWritten("XML /*stored as*/ BLOB"), "XML");
    EXPECT_EQ(sqlDeclaredTypeAsWritten("TEXT"), "TEXT");
    EXPECT_EQ(
        sqlSchemaTextAsWritten("CREATE TABLE k(id INTEGER/*uint*/ primary key, s String /*stored as*/ TEXT "
                               "default ' /*stored as*/ TEXT', n INTEGER /*INT*/)"),
        "CREATE TABLE k(id uint primary key, s String default ' /*stored as*/ TEXT', n INTEGER /*INT*/)");
    // Gives column name and written type in column order, with the quotes taken off the name. The
    // column n is passed over because of the space before its comment.
    const auto types = sqlDeclaredRowIdTypes(
        "CREATE TABLE k(id INTEGER/*UINT*/ primary key, n INTEGER /*INT*/, \"q\" INTEGER/*int*/)");
    // Stops the test here if the size is wrong, since the next two lines index into the list.
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0], (std::pair<std::string, std::string>{"id", "UINT"}));
    EXPECT_EQ(types[1], (std::pair<std::string, std::string>{"q", "int"}));
}

// SQLite does not accept a schema name or an INDEXED BY clause on the target of a statement inside
// a trigger, so these are taken out below version 300000. The spaces around them remain, which
// explains the double space after `t`. The END of a CASE must not be taken for the end of the
// body, and the values in the body get no conversion.
TEST(SqlRewriter, OlderFormatsRelaxTriggerBodiesAndQuotedDefaults) {
    const char* trigger =
        "create trigger g after insert on t begin update main.t indexed by ia set a = 1; "
        "delete from main.t not indexed where a = case when 1 then 2 end; insert into main.t(a) values (1); "
        "end";
    const char* relaxed =
        "create trigger g after insert on t begin update t  set a = 1; "
        "delete from t  where a = case when 1 then 2 end; insert into t(a) values (1); end";
    EXPECT_EQ(rewritten(trigger, 0), relaxed);
    EXPECT_EQ(rewritten(trigger, 299999), relaxed);
    EXPECT_EQ(rewritten(trigger, 300000), trigger);
    // Quoted defaults have their own limit, 200000. Just the parenthesised form changes: it
    // becomes a string literal, and the single quote inside is doubled, so "it's" turns into
    // 'it''s'.
    EXPECT_EQ(rewritten("create table k(a default (\"it's\"), b default \"w\")", 199999),
              "create table k(a default ('it''s'), b default \"w\")");
    EXPECT_EQ(rewritten("alter table k add column a default (\"w\")", 0),
              "alter table k add column a default ('w')");
    EXPECT_EQ(rewritten("create table k(a default (\"w\"))", 200000), "create table k(a default (\"w\"))");
}

// Below format version 300000 an ON or USING clause on the first table of a FROM clause
// is accepted and has no effect; later joins keep theirs.
TEST(SqlRewriter, OlderFormatsLeaveOutTheFirstTablesJoinConstraint) {
    // A constraint that holds a parameter is kept, because removing it would renumber the others:
    // without `:p` the later `?` would change from 2 to 1. Each FROM is judged on its own, so an
    // inner constraint with @q stays while the outer one goes. An unclosed parenthesis leaves the
    // text alone, and the FROM in "is distinct from" starts no clause.
    const RewriteCase cases[] = {
        {"select * from t on a = 1", "select * from t "},
        {"select * from t as x on (a = 1) where b", "select * from t as x  where b"},
        {"select * from main.t x indexed by ia using (a) join u on u.a = x.a",
         "select * from main.t x indexed by ia  join u on u.a = x.a"},
        {"select * from (select a from t) on a = case when 1 then 2 end, u order by 1",
         "select * from (select a from t) , u order by 1"},
        {"select (select 1 from u on u.a = 2) from t", "select (select 1 from u ) from t"},
        {"select * from t join u on t.a = u.a", nullptr},
        {"select * from t on a = :p where b = ?", nullptr},
        {"select * from t on (a = 1", nullptr},
        {"select * from t on a = ?1, u on u.x = 2", nullptr},
        {"select (select 1 from u on u.a = @q) from t on a = 1",
         "select (select 1 from u on u.a = @q) from t "},
        {"select a is distinct from b from t", nullptr},
        {"delete from t where a = 1", nullptr},
    };
    // Tried at both ends of the older range and at 300000, the first version for which each text
    // has to come back exactly as written.
    for (const RewriteCase& c : cases) {
        EXPECT_EQ(rewritten(c.text, 0), c.expected ? c.expected : c.text) << c.text;
        EXPECT_EQ(rewritten(c.text, 299999), c.expected ? c.expected : c.text) << c.text;
        EXPECT_EQ(rewritten(c.text, 300000), c.text) << c.text;
    }
}

// A row id compared with text or a parameter is looked up through the INTEGER
// conversion, so text that is no number fails instead of finding no row; anything
// larger than one operand stays as written.
TEST(SqlRewriter, RowIdLookupsByTextOrParameterConvertToAnInteger) {
    // The row id may be called rowid, oid or _rowid_, with or without a table and schema before
    // it, and may stand on either side of = or ==. Other comparisons, a number literal, an operand
    // that goes on with an operator or COLLATE, and a view's definition are not changed.
    expectRewrites({
        {"select * from t where rowid = 'abc'", "select * from t where rowid = __store_d('abc')"},
        {"select * from t where t.oid == ? and a = 'x'",
         "select * from t where t.oid == __store_d(?) and a = 'x'"},
        {"delete from t where :k = _rowid_", "delete from t where __store_d(:k) = _rowid_"},
        {"update t set a = 1 where (main.t.rowid = @r)",
         "update t set a = __store_d(1) where (main.t.rowid = __store_d(@r))"},
        {"select * from t where rowid = 5", nullptr},
        {"select * from t where rowid = 'a' || 'b'", nullptr},
        {"select * from t where rowid = ? + 1", nullptr},
        {"select * from t where rowid = 'a' collate nocase", nullptr},
        {"select * from t where rowid >= 'abc' or rowid != ?", nullptr},
        {"select * from t where rowids = 'abc'", nullptr},
        {"create view w as select * from t where rowid = 'abc'", nullptr},
    });
}

// The tokens must join without gaps, white space and comments included, since the rewriter has to
// return everything it does not change exactly as written.
TEST(SqlRewriter, TokensCoverTheTextAndNumberParametersAsSqliteDoes) {
    const std::u16string text =
        u"select ?, ?7, :a, ?, :a, @b, $c::d(e), #f, 'it''s', [x]y, x'0a', 1.5e3, 12ab, $g(h i) -- c";
    std::vector<int> indexes;
    size_t end = 0;
    for (const SqlToken& token : tokenizeSql(text)) {
        // Each token begins where the one before ended; together with the check after the loop
        // this proves that the whole text is covered.
        EXPECT_EQ(token.begin, end);
        end = token.end;
        if (token.kind == SqlTokenKind::kParameter) indexes.push_back(token.parameterIndex);
    }
    EXPECT_EQ(end, text.size());
    // ?7 raises the highest index to 7, so :a becomes 8 and the next ? becomes 9. The second :a
    // repeats 8 because a name keeps its number, and @b, $c::d(e), #f and $g take 10 to 13.
    EXPECT_EQ(indexes, (std::vector<int>{1, 7, 8, 9, 8, 10, 11, 12, 13}));
}

}  // namespace
}  // namespace storage

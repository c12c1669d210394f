// The SQL scripts may run: the statements refused to script SQL, the functions no SQL
// may call, SQLite's messages as numbered details, column affinities from declared
// types, dates as Julian days and the error ids of result codes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sqlite3.h>

#include "storage/sql/SqlDialect.h"

namespace storage {
namespace {

// UTF-8 of at most three bytes a character, as the cases below are written.
std::u16string sqlDialectUtf16(const std::string& text) {
    // The lead byte decides how many bytes make one character and which of its bits count; each
    // following byte adds six bits. The byte-order mark EF BB BF starts as 0x0F, becomes 0x3FB and
    // then 0xFEFF. A sequence cut off by the end of the text yields the bits read so far, and the
    // outer loop stops because the position is then past the end.
    std::u16string units;
    for (size_t at = 0; at < text.size();) {
        const auto lead = uint8_t(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        char16_t unit = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
        for (size_t i = 1; i < length && at + i < text.size(); ++i)
            unit = char16_t(unit << 6 | (text[at + i] & 0x3F));
        units.push_back(unit);
        at += length;
    }
    return units;
}

// A statement and the detail it fails with.
struct SqlDialectDetailCase {
    const char* text;
    // Compared exactly. Several texts may share one id, as ATTACH and DETACH do with 2053, so the
    // id alone does not name the statement.
    int32_t detailId;
    const char* message;
    std::vector<std::string> arguments;
};

// Gives each test its own in-memory database with the base authorizer installed and the same small
// schema, so rows or tables made by one test are not seen by the next.
class SqlDialectTest : public testing::Test {
protected:
    void SetUp() override {
        // SQLite takes library-wide settings only before it is initialized, and opening a
        // connection initializes it, so this comes first. It runs again for each test of the
        // fixture and must accept being repeated in one process.
        configureSqlLibrary();
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        // Installed before the schema is made, so the statements below already pass through the
        // authorizer and it has to let ordinary CREATE statements by.
        installSqlBaseAuthorizer(db);
        // The expected messages further down depend on these names and constraints: `a` is the row
        // id, `b` refuses null, `c` has its own unique index beside `tbc`, and `v` has one
        // computed column and one row.
        ASSERT_EQ(sqlite3_exec(db,
                               "create table t(a INTEGER PRIMARY KEY, b NOT NULL, c UNIQUE);"
                               "create unique index tbc on t(b, c); create view v as select 1 as one;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    // sqlite3_close refuses with SQLITE_BUSY while a statement is still open, so each test has to
    // finalize what it prepares. It also runs when SetUp failed part way; closing a null
    // connection does nothing.
    void TearDown() override { sqlite3_close(db); }

    // Prepares `text` as script SQL and runs it to its end.
    struct Outcome {
        // The result of preparing alone. An error met while stepping does not show here.
        int code;
        // Stays at its default, whose id is -1, when the text was not refused.
        SqlErrorDetail refusal;
        // True once a statement was handed back and stepped until it gave no more rows, whether it
        // then ended in success or in an error.
        bool ran;
    };
    // Only the one statement handed back is stepped. If preparing fails and leaves the handle
    // null, `ran` stays false, which is how the tests tell a refusal from a statement that got as
    // far as running.
    Outcome runRestricted(const std::string& text) {
        sqlite3_stmt* statement = nullptr;
        int kind = 0;
        Outcome outcome{SQLITE_OK, {}, false};
        outcome.code = prepareRestricted16(db, sqlDialectUtf16(text), &statement, &kind, &outcome.refusal);
        if (statement) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
            }
            outcome.ran = true;
            sqlite3_finalize(statement);
        }
        return outcome;
    }

    sqlite3* db = nullptr;
};

TEST_F(SqlDialectTest, ScriptSqlIsRefusedEveryStatementTheConnectionRunsItself) {
    // Opened through sqlite3_exec, outside the restricted path, so that "release s1" and "rollback
    // to s1" name a savepoint that exists. Their failure then comes from the refusal and not from
    // a missing name.
    ASSERT_EQ(sqlite3_exec(db, "savepoint s1", nullptr, nullptr, nullptr), SQLITE_OK);
    // END is reported as COMMIT. A plain ROLLBACK and ROLLBACK TO share id 2085 and the message,
    // but the second form also carries the argument "ROLLBACK"; SAVEPOINT and RELEASE carry their
    // own word in the same way.
    const SqlDialectDetailCase cases[] = {
        {"PRAGMA table_info(t)", 2005, "PRAGMA is not allowed in SQL.", {}},
        {"pragma main.user_version = 7", 2005, "PRAGMA is not allowed in SQL.", {}},
        {"select * from pragma_table_info('t')", 2005, "PRAGMA is not allowed in SQL.", {}},
        {"select 1 where exists (select 1 from main.PRAGMA_index_list('t'))",
         2005,
         "PRAGMA is not allowed in SQL.",
         {}},
        {"analyze", 2051, "ANALYZE is not allowed in SQL.", {}},
        {"analyze t", 2051, "ANALYZE is not allowed in SQL.", {}},
        {"attach ':memory:' as other", 2053, "ATTACH is not allowed from SQL.", {}},
        {"attach 'file:other.db?vfs=unix-none' as other", 2053, "ATTACH is not allowed from SQL.", {}},
        {"detach database other", 2053, "ATTACH is not allowed from SQL.", {}},
        {"vacuum", 2037, "VACUUM is not allowed from SQL.", {}},
        {"VACUUM INTO '/tmp/sql-dialect-copy.db'", 2037, "VACUUM is not allowed from SQL.", {}},
        {"  /* first */ explain query plan -- then\n vacuum main",
         2037,
         "VACUUM is not allowed from SQL.",
         {}},
        {"explain vacuum", 2037, "VACUUM is not allowed from SQL.", {}},
        // Empty statements before the first: SQLite skips them and compiles the VACUUM.
        {";VACUUM INTO '/tmp/sql-dialect-copy.db'", 2037, "VACUUM is not allowed from SQL.", {}},
        {" ; /* c */ ;\n explain query plan vacuum", 2037, "VACUUM is not allowed from SQL.", {}},
        // A byte-order mark is white space to SQLite wherever a token may start.
        {"\xEF\xBB\xBFVACUUM INTO '/tmp/sql-dialect-copy.db'", 2037, "VACUUM is not allowed from SQL.", {}},
        {"create virtual table w using fts4(x)", 2038, "CREATE VIRTUAL TABLE is not allowed in SQL.", {}},
        {"begin exclusive", 2083, "BEGIN is not allowed in SQL.", {}},
        {"commit", 2084, "COMMIT is not allowed in SQL.", {}},
        {"END", 2084, "COMMIT is not allowed in SQL.", {}},
        {"rollback", 2085, "ROLLBACK is not allowed in SQL.", {}},
        {"savepoint s2", 2506, "SAVEPOINT is not allowed in SQL.", {"SAVEPOINT"}},
        {"release s1", 2507, "RELEASE is not allowed in SQL.", {"RELEASE"}},
        {"rollback to s1", 2085, "ROLLBACK is not allowed in SQL.", {"ROLLBACK"}},
    };
    for (const SqlDialectDetailCase& c : cases) {
        const Outcome outcome = runRestricted(c.text);
        // The plain SQLITE_ERROR is expected, not the SQLITE_AUTH that SQLite reports when an
        // authorizer denies a statement's action.
        EXPECT_EQ(outcome.code, SQLITE_ERROR) << c.text;
        EXPECT_FALSE(outcome.ran) << c.text;
        EXPECT_EQ(outcome.refusal.detailId, c.detailId) << c.text;
        EXPECT_EQ(outcome.refusal.message, c.message) << c.text;
        EXPECT_EQ(outcome.refusal.arguments, c.arguments) << c.text;
    }
    // Nothing of them ran: the savepoint is still open and nothing was attached.
    EXPECT_EQ(sqlite3_exec(db, "release s1", nullptr, nullptr, nullptr), SQLITE_OK);
    // Had one of the ATTACH cases run, the schema `other` would exist and this query would
    // succeed. In the same way a COMMIT, ROLLBACK or RELEASE that ran would have removed s1 and
    // made the release above fail.
    EXPECT_NE(sqlite3_exec(db, "select * from other.sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
}

// The counterpart of the refusals: the forbidden words do no harm as string values, inside
// comments or as part of a table's name, because the decision rests on what the statement is and
// not on a search of its text.
TEST_F(SqlDialectTest, OrdinaryScriptSqlRunsAndTheLayersOwnPragmasStillDo) {
    // A table of the schema named like a pragma function is an ordinary table.
    ASSERT_EQ(sqlite3_exec(db, "create table pragma_notes(n)", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char* text :
         {"insert into t values (1, 'vacuum', 'pragma')", "select * from t where b = 'vacuum'",
          "insert into pragma_notes select n from main.pragma_notes", "create table u(x); drop table u",
          "select true, FALSE", "/* vacuum */ select 1"}) {
        const Outcome outcome = runRestricted(text);
        EXPECT_EQ(outcome.code, SQLITE_OK) << text << ": " << sqlite3_errmsg(db);
        EXPECT_TRUE(outcome.ran) << text;
        // -1 is the id of a detail that names nothing, so a statement that prepares must leave the
        // refusal untouched.
        EXPECT_EQ(outcome.refusal.detailId, -1) << text;
    }
    sqlite3_stmt* info = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA table_info(t)", -1, &info, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(info), SQLITE_ROW);
    sqlite3_finalize(info);
}

// Unlike the statements above, these functions are denied on both paths: through
// prepareRestricted16 and through a direct sqlite3_prepare_v2 on the connection. Both the
// one-argument and the two-argument forms are tried.
TEST_F(SqlDialectTest, FunctionsThatHandOutOrLoadCodeAreDeniedToEverySql) {
    for (const char* text :
         {"select fts3_tokenizer('simple')", "select fts3_tokenizer('mine', x'0102030405060708')",
          "select load_extension('/tmp/nothing.so')", "select LOAD_EXTENSION('x', 'y')"}) {
        const Outcome outcome = runRestricted(text);
        EXPECT_EQ(outcome.code, SQLITE_ERROR) << text;
        EXPECT_FALSE(outcome.ran) << text;
        // The layer's own prepares keep the connection's authorizer too.
        sqlite3_stmt* statement = nullptr;
        EXPECT_NE(sqlite3_prepare_v2(db, text, -1, &statement, nullptr), SQLITE_OK) << text;
        // sqlite3_prepare_v2 sets the handle to null on an error, so there is nothing to finalize
        // here.
        EXPECT_EQ(statement, nullptr) << text;
    }
    // A view can not carry them past the check either: it is refused when made, or when used.
    if (sqlite3_exec(db, "create view handout as select fts3_tokenizer('simple') as p", nullptr, nullptr,
                     nullptr) == SQLITE_OK) {
        // Reached only if SQLite accepted the view's definition; the denial must then come when
        // the view is expanded into the query that reads it.
        EXPECT_EQ(runRestricted("select p from handout").code, SQLITE_ERROR);
    }
}

// SQLite can read a name that starts with "file:" as a URI with options. Putting "./" in front
// names the same relative file but no longer matches that prefix. A path with "file:" further in
// stays as it is, and so does ":memory:", which would become a file on disk if it were prefixed.
TEST(SqlDialectNames, FileNamesNeverReadAsUris) {
    EXPECT_EQ(sqlPlainFileName("file:data.db?vfs=memdb"), "./file:data.db?vfs=memdb");
    EXPECT_EQ(sqlPlainFileName("FILE:x"), "./FILE:x");
    EXPECT_EQ(sqlPlainFileName("/var/data/file:x.db"), "/var/data/file:x.db");
    EXPECT_EQ(sqlPlainFileName(":memory:"), ":memory:");
}

TEST_F(SqlDialectTest, SqliteMessagesBecomeTheLayersNumberedDetails) {
    // This row is what the uniqueness cases collide with: (1, 5, 6) repeats its `a`, and (2, 1, 3)
    // repeats its `b` and `c`.
    ASSERT_EQ(sqlite3_exec(db, "insert into t values (1, 1, 3)", nullptr, nullptr, nullptr), SQLITE_OK);
    // Arguments follow the order of the message, so 2100 carries table, columns and values in one
    // form but values and columns in the other. The row (2, null, 3) also repeats c = 3, yet the
    // null is what gets reported. For (2, 1, 3) the expected detail is that of the two-column
    // index, although `c` alone is unique too.
    const SqlDialectDetailCase cases[] = {
        {"selec 1", 2003, "near 'selec': syntax error", {"selec"}},
        {"select #", 2209, "unrecognized token: '#'", {"#"}},
        {"select * from nope", 2013, "no such table: 'nope'", {"nope"}},
        {"select * from main.nope", 2013, "no such table: 'main.nope'", {"main", "nope"}},
        {"select zz from t", 2036, "no such column: 'zz'", {"zz"}},
        {"select main.t.zz from t", 2036, "no such column: 'main.t.zz'", {"main", "t", "zz"}},
        {"select a from t, t as u", 2093, "ambiguous column name: 'a'", {"a"}},
        {"create table t(a)", 2061, "table 't' already exists", {"t"}},
        {"create index tbc on t(a)", 2062, "index 'tbc' already exists", {"tbc"}},
        {"alter table t add column b", 2064, "column 'b' already exists", {"b"}},
        {"create table p(a primary key, b primary key)",
         2065,
         "table 'p' has more than one primary key",
         {"p"}},
        {"create table q(a number primary key autoincrement)",
         2066,
         "AUTOINCREMENT is only allowed on an INTEGER PRIMARY KEY",
         {}},
        {"create table r(a default (\"x\"))", 2404, "default value of column 'a' is not constant", {"a"}},
        {"drop table v", 2071, "use DROP VIEW to delete view 'v'", {"v"}},
        {"insert into t values (1)",
         2100,
         "table 't' has 3 columns but 1 values were supplied",
         {"t", "3", "1"}},
        {"insert into t(a) values (1, 2)", 2100, "2 values for 1 columns", {"2", "1"}},
        {"insert into t(zz) values (1)", 2409, "table 't' has no column named 'zz'", {"t", "zz"}},
        {"insert into t values (2, null, 3)", 2411, "'t.b' may not be NULL", {"t", "b"}},
        {"insert into t values (1, 5, 6)", 2206, "column 'a' is not unique", {"a"}},
        {"insert into t values (2, 1, 3)", 2206, "columns 'b', 'c' are not unique", {"b", "c"}},
        {"select nofunc()", 2094, "no such function: 'nofunc'", {"nofunc"}},
        {"select abs(1, 2)", 2095, "wrong number of arguments to function 'abs'", {"abs"}},
        {"select * from t order by 5",
         2016,
         "1st ORDER BY term out of range - should be between 1 and 3",
         {"1st", "3"}},
        {"select 1 union select 1, 2",
         2022,
         "SELECTs to the left and right of 'UNION' do not have the same number of result columns",
         {"UNION"}},
        {"select raise(abort, 'x')", 2099, "RAISE() may only be used within a trigger-program", {}},
        {"release nosuch", 2508, "no such savepoint: 'nosuch'", {"nosuch"}},
        {"commit", 2511, "cannot commit - no transaction is active", {}},
        {"detach other", 2408, "no such database: 'other'", {"other"}},
        {"attach ':memory:' as main", 2106, "database 'main' is already in use", {"main"}},
        {"create table sqlite_x(a)", 2402, "object name reserved for internal use: 'sqlite_x'", {"sqlite_x"}},
        {"select likely(1) from t group by count(*)",
         2024,
         "aggregate functions are not allowed in the GROUP BY clause",
         {}},
    };
    // These go through sqlite3_exec and not the restricted path, so that COMMIT, ATTACH, DETACH
    // and RELEASE reach SQLite and fail with its own text. Each case must fail, which keeps the
    // shared schema and row unchanged for those after it.
    for (const SqlDialectDetailCase& c : cases) {
        EXPECT_NE(sqlite3_exec(db, c.text, nullptr, nullptr, nullptr), SQLITE_OK) << c.text;
        // The message belongs to the connection's latest call, so it has to be read before
        // anything else uses `db`.
        const SqlErrorDetail detail = sqlErrorDetailForMessage(sqlite3_errmsg(db));
        EXPECT_EQ(detail.detailId, c.detailId) << c.text << ": " << sqlite3_errmsg(db);
        EXPECT_EQ(detail.message, c.message) << c.text;
        EXPECT_EQ(detail.arguments, c.arguments) << c.text;
    }
    // A message that matches no known form keeps its text and gets the id -1, so nothing is lost
    // for the caller.
    const SqlErrorDetail unknown = sqlErrorDetailForMessage("something else went wrong");
    EXPECT_EQ(unknown.detailId, -1);
    EXPECT_EQ(unknown.message, "something else went wrong");
}

// The mixed names fix the order in which parts of a name count. "TextInt" and "IntText" both give
// 'd', so INT wins over TEXT wherever it stands; "DoubleBlob" and "BlobDate" give 'b', so BLOB
// wins over both; "DateBool" gives 'f'. "Point" is 'd' merely because it contains "int", and
// "Time", which contains no known part, falls back to 'c'.
TEST(SqlDialectAffinity, DeclaredTypesGiveTheScriptLanguagesAffinities) {
    struct Case {
        const char* declared;
        char affinity;
    };
    const Case cases[] = {
        {"", 'b'},          {"VARCHAR(20)", 'a'}, {"String", 'a'},     {"Number", 'c'},  {"Integer", 'd'},
        {"uint", 'd'},      {"Date", 'f'},        {"DateTime", 'f'},   {"Boolean", 'g'}, {"Object", 'h'},
        {"ByteArray", 'i'}, {"XML", 'A'},         {"XMLList", 'B'},    {"Blob", 'b'},    {"None", 'b'},
        {"Time", 'c'},      {"Point", 'd'},       {"DoubleBlob", 'b'}, {"TextInt", 'd'}, {"REAL", 'e'},
        {"float", 'e'},     {"CLOB", 'a'},        {"BlobDate", 'b'},   {"IntText", 'd'}, {"DateBool", 'f'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(declaredTypeAffinity(c.declared), c.affinity) << '"' << c.declared << '"';
    // A null declared type counts like the empty one.
    EXPECT_EQ(declaredTypeAffinity(nullptr), 'b');
}

TEST_F(SqlDialectTest, AResultColumnHasTheAffinityOfItsTableColumn) {
    ASSERT_EQ(
        sqlite3_exec(db, "create table typed(d Date, f Boolean, x XMLList, n)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // Preparing is enough, since a column's origin and declared type are known before the first
    // step; the table can stay empty. `F` is written in the other case than its declaration on
    // purpose.
    ASSERT_EQ(sqlite3_prepare_v2(db, "select d, F, x, n, d + 1, one from typed, v", -1, &statement, nullptr),
              SQLITE_OK);
    std::string codes;
    for (int column = 0; column < sqlite3_column_count(statement); ++column)
        codes += columnAffinity(statement, column);
    sqlite3_finalize(statement);
    // In column order: Date gives f, Boolean g, XMLList B. The undeclared `n`, the expression `d +
    // 1` and the view's computed `one` have no declared type to go by and give b.
    EXPECT_EQ(codes, "fgBbbb");
}

// A double near 2.4 million has steps of about 4.7e-10 day, while a millisecond is about 1.16e-8
// day, so the milliseconds survive the trip if the way back rounds instead of cutting off.
TEST(SqlDialectDates, JulianDaysRoundTripToTheMillisecond) {
    struct Case {
        SqlDateFields fields;
        const char* text;
    };
    // 2010-05-01 starts at day 2455317.5, because Julian days begin at noon; 10:20:30.025 adds
    // about 0.430903. Months count from 1. A time of exactly midnight is written as the date
    // alone, but one millisecond past it brings the whole time back.
    const Case cases[] = {
        {{2010, 5, 1, 10, 20, 30, 25}, "2010-05-01 10:20:30.025"},
        {{2010, 5, 1, 10, 20, 30, 500}, "2010-05-01 10:20:30.500"},
        {{2000, 2, 29, 23, 59, 59, 999}, "2000-02-29 23:59:59.999"},
        {{1969, 12, 31, 10, 30, 0, 0}, "1969-12-31 10:30:00.000"},
        {{2024, 1, 1, 0, 0, 0, 0}, "2024-01-01"},
        {{1600, 3, 1, 0, 0, 0, 1}, "1600-03-01 00:00:00.001"},
    };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (const Case& c : cases) {
        const double day = julianDayFromFields(c.fields);
        const SqlDateFields back = julianDayToFields(day);
        EXPECT_EQ(julianDayText(day), c.text);
        // Packs the parts into one number so that a single comparison covers them: 2010-05-01
        // becomes 20100501, and the time 10:20:30.025 below becomes 102030025.
        EXPECT_EQ(back.year * 10000 + back.month * 100 + back.day,
                  c.fields.year * 10000 + c.fields.month * 100 + c.fields.day)
            << c.text;
        EXPECT_EQ(back.hours * 10000000 + back.minutes * 100000 + back.seconds * 1000 + back.milliseconds,
                  c.fields.hours * 10000000 + c.fields.minutes * 100000 + c.fields.seconds * 1000 +
                      c.fields.milliseconds)
            << c.text;
        // The same day number as SQLite's own date computation.
        sqlite3_stmt* statement = nullptr;
        const std::string query = std::string("select julianday('") + c.text + "')";
        ASSERT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        // Allows four steps of a double, here about 0.16 milliseconds, so a difference of a whole
        // millisecond from SQLite's result still fails.
        EXPECT_DOUBLE_EQ(day, sqlite3_column_double(statement, 0)) << c.text;
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

TEST(SqlDialectErrorIds, ResultCodesMapToScriptErrorIds) {
    struct Case {
        uint32_t code;
        int32_t id;
    };
    // The ids follow no single offset: 1 gives 3115 but 10 gives 3128 and 11 gives 3123. An
    // extended code counts by its low byte, so 2067, which is 8 * 256 + 19, gives the id of 19.
    // OK, ROW and DONE (0, 100, 101) are no errors and give -1, as do the other codes without an
    // id.
    const Case cases[] = {{1, 3115},  {2, 3116},  {4, 3118},   {5, 3119},   {8, 3122},  {10, 3128},
                          {11, 3123}, {14, 3125}, {16, 3127},  {19, 3131},  {20, 3132}, {23, 3135},
                          {25, 3137}, {26, 3138}, {102, 3143}, {9, -1},     {12, -1},   {0, -1},
                          {100, -1},  {101, -1},  {27, -1},    {2067, 3131}};
    for (const Case& c : cases) EXPECT_EQ(sqlErrorIdForResultCode(c.code), c.id) << c.code;
}

}  // namespace
}  // namespace storage

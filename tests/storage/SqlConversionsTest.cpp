// The dialect's storage conversions, TRUE and FALSE, row id aliases and the older
// formats' relaxations, as script SQL sees them on a handle of the layer: each statement
// is prepared restricted (and so rewritten) and run, and what the table holds is read
// back with its storage class.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sqlite3.h>

#include "storage/sql/SqlConversions.h"
#include "storage/sql/SqlDialect.h"
#include "storage/sql/SqlSchema.h"

namespace storage {
namespace {

// Copies each char into one UTF-16 unit without decoding, so it is right for ASCII only: a
// two-byte UTF-8 character would come out as two wrong units. Keep the SQL in these tests ASCII.
std::u16string conversionsWide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Each test gets its own in-memory database, so tables made in one never reach another. run()
// sends text through prepareRestricted16, where the rewriting happens, while value() prepares with
// plain SQLite, so a read shows what the table holds and not a second conversion.
class SqlConversionsTest : public testing::Test {
protected:
    void SetUp() override {
        // This comes ahead of sqlite3_open because SQLite takes most library-wide settings only
        // before it initialises. It runs again for each test, so it has to bear repeated calls.
        configureSqlLibrary();
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        installSqlBaseAuthorizer(db);
        // Created through run() so that the declared types pass through the same rewriting as
        // script SQL. Each column is named by the first letter of its type, apart from id, which
        // aliases the row id.
        ASSERT_EQ(run("create table t(id integer primary key, d Date, i Integer, n Number, b Boolean, "
                      "y ByteArray, s String, r Real, o Object)"),
                  "");
    }
    // sqlite3_close refuses with SQLITE_BUSY while a statement is still open, which is why both
    // helpers finalize before they return. Closing a null handle does nothing.
    void TearDown() override { sqlite3_close(db); }

    // Runs script SQL with `marked` parameters bound as dates; "" on success, else the
    // result code and the detail ("20 #2300 could not ...").
    std::string run(const std::string& text, int32_t formatVersion = 2800000,
                    const std::vector<double>& dates = {}) {
        sqlite3_stmt* statement = nullptr;
        int kind = 0;
        SqlErrorDetail refusal;
        int code = prepareRestricted16(db, conversionsWide(text), &statement, &kind, &refusal, formatVersion);
        if (code == SQLITE_OK && statement) {
            std::vector<int> marked;
            // Bind indexes start at 1, so dates[0] goes to parameter 1. Every date bound here is
            // also marked; a test that needs an unmarked real has to prepare its own statement.
            for (size_t i = 0; i < dates.size(); ++i) {
                sqlite3_bind_double(statement, int(i + 1), dates[i]);
                marked.push_back(int(i + 1));
            }
            // The marks must outlive the stepping loop, since values are converted while the
            // statement runs. They end with this block.
            SqlDateMarkScope marks(marked);
            // Rows are dropped, but stepping goes on to the end so that a conversion that fails on
            // a later row is still reported.
            while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            if (code == SQLITE_DONE) code = SQLITE_OK;
        }
        // The result is ignored because code already holds the step's error. Finalizing a failed
        // statement leaves that error on the handle, so sqlite3_errmsg below still describes it. A
        // null statement, after a refused prepare, is accepted.
        sqlite3_finalize(statement);
        if (code == SQLITE_OK) return "";
        const SqlErrorDetail detail = sqlErrorDetailForMessage(sqlite3_errmsg(db));
        return std::to_string(code) + " #" + std::to_string(detail.detailId) + " " + detail.message;
    }
    // The first column of the first row as "<storage class> <value>" (blobs in hex).
    std::string value(const std::string& text) {
        sqlite3_stmt* statement = nullptr;
        // Stays "none" when the query fails to prepare or yields no row, which keeps an absent row
        // apart from a stored NULL ("null").
        std::string out = "none";
        if (sqlite3_prepare_v2(db, text.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            // The storage class is read before any accessor, because SQLite leaves the type
            // undefined once an accessor has converted the value.
            switch (sqlite3_column_type(statement, 0)) {
                case SQLITE_INTEGER:
                    out = "integer " + std::to_string(sqlite3_column_int64(statement, 0));
                    break;
                case SQLITE_FLOAT: {
                    char number[40];
                    // Nine decimals suit Julian days: one millisecond is about 0.0000000116 of a
                    // day, so a slip of that size still shows.
                    std::snprintf(number, sizeof number, "%.9f", sqlite3_column_double(statement, 0));
                    out = std::string("real ") + number;
                    break;
                }
                case SQLITE_TEXT:
                    out = std::string("text ") +
                          reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                    break;
                case SQLITE_BLOB: {
                    out = "blob";
                    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 0));
                    const int length = sqlite3_column_bytes(statement, 0);
                    char hex[4];
                    // Shows at most six bytes, enough for the header and the start of the data;
                    // longer blobs end in their total length.
                    for (int i = 0; i < length && i < 6; ++i) {
                        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
                        out += hex;
                    }
                    if (length > 6) out += " ... " + std::to_string(length);
                    break;
                }
                default:
                    out = "null";
            }
        }
        sqlite3_finalize(statement);
        return out;
    }

    sqlite3* db = nullptr;
};

// column and literal are pasted into the SQL as they stand, so the quotes inside literal decide
// whether a case stores text, a number or a blob. failure is compared only when stored is null.
struct StoreCase {
    const char* column;
    const char* literal;
    const char* stored;  // null: the insert fails
    const char* failure = "";
};

// Dates become Julian days: midnight of 2010-05-01 is 2455317.5, and 10:20:30.5 adds 37230.5 /
// 86400 = 0.430908565. Only text is parsed as a date; 5 and x'01' stay as they are. For Integer,
// 9007199254740993 is 2^53 + 1, which no double can hold, so its text must not be converted by way
// of a real.
TEST_F(SqlConversionsTest, StoredValuesConvertByTheirColumnsAffinityOrFailWithTheirDetail) {
    // Boolean stores 0 for empty text and zero, 1 for other text and numbers, so 'false' gives 1.
    // A ByteArray blob gains 0C and then 2 * length + 1 in seven-bit groups, highest first: 3
    // bytes give 07, 100 give 201 as 81 49, 8192 give 16385 as 81 80 01, hence 8196 bytes in all.
    // x'0C0301' already has a header that fits its one data byte and is not wrapped again.
    const StoreCase cases[] = {
        {"d", "'2010-05-01 10:20:30.500'", "real 2455317.930908565"},
        {"d", "'not a date'", nullptr, "20 #2301 could not convert string value to date"},
        {"d", "5", "integer 5"},
        {"d", "x'01'", "blob 01"},
        {"i", "'12'", "integer 12"},
        {"i", "' 12 '", "integer 12"},
        {"i", "'1.2e1'", "integer 12"},
        {"i", "'-0.0'", "integer 0"},
        {"i", "'9007199254740993'", "integer 9007199254740993"},
        {"i", "12.0", "integer 12"},
        {"i", "'12.5'", nullptr,
         "20 #2302 could not convert floating point value to integer without loss of data."},
        {"i", "12.5", nullptr,
         "20 #2302 could not convert floating point value to integer without loss of data."},
        {"i", "'abc'", nullptr, "20 #2300 could not convert text value to numeric value."},
        {"i", "''", nullptr, "20 #2300 could not convert text value to numeric value."},
        {"i", "'0x10'", nullptr, "20 #2300 could not convert text value to numeric value."},
        {"i", "x'01'", nullptr, "20 #2300 could not convert text value to numeric value."},
        {"i", "null", "null"},
        {"n", "'12.5'", "real 12.500000000"},
        {"n", "'12'", "integer 12"},
        {"r", "'2'", "real 2.000000000"},
        {"b", "'false'", "integer 1"},
        {"b", "''", "integer 0"},
        {"b", "0.0", "integer 0"},
        {"b", "-3", "integer 1"},
        {"b", "x'01'", "blob 01"},
        {"y", "x'010203'", "blob 0C 07 01 02 03"},
        {"y", "zeroblob(100)", "blob 0C 81 49 00 00 00 ... 103"},
        {"y", "zeroblob(8192)", "blob 0C 81 80 01 00 00 ... 8196"},
        {"y", "x'0C0301'", "blob 0C 03 01"},
        {"y", "'text'", "text text"},
        {"s", "12", "text 12"},
        {"s", "'007'", "text 007"},
        {"o", "'12'", "text 12"},
    };
    for (const StoreCase& c : cases) {
        // value() reads the first row only, so the table must be empty before each case. It also
        // makes "none" prove that a failed insert left nothing behind.
        run("delete from t");
        const std::string insert = std::string("insert into t(") + c.column + ") values (" + c.literal + ")";
        EXPECT_EQ(run(insert), c.stored ? "" : c.failure) << insert;
        EXPECT_EQ(value(std::string("select ") + c.column + " from t"), c.stored ? c.stored : "none")
            << insert;
        // A refused insert leaves no row for the update below to change.
        if (!c.stored) continue;
        // The same value through an update and through INSERT ... SELECT.
        const std::string update = std::string("update t set ") + c.column + " = " + c.literal;
        EXPECT_EQ(run(update), "") << update;
        EXPECT_EQ(value(std::string("select ") + c.column + " from t"), c.stored) << update;
        run("delete from t");
        const std::string select = std::string("insert into t(") + c.column + ") select " + c.literal;
        EXPECT_EQ(run(select), "") << select;
        EXPECT_EQ(value(std::string("select ") + c.column + " from t"), c.stored) << select;
    }
}

TEST_F(SqlConversionsTest, RewrittenStatementsKeepTheirKindAndTheirColumnsTheirAffinity) {
    for (const char* text : {"insert into t(i, s) select 1, 2", "insert into t(i) values (1)",
                             "replace into t(s) "
                             "values (?)"}) {
        sqlite3_stmt* statement = nullptr;
        int kind = 0;
        SqlErrorDetail refusal;
        ASSERT_EQ(prepareRestricted16(db, conversionsWide(text), &statement, &kind, &refusal), SQLITE_OK)
            << text;
        // REPLACE is expected to report SQLITE_INSERT as well, and rewriting the values must not
        // change the kind that callers see.
        EXPECT_EQ(kind, SQLITE_INSERT) << text;
        sqlite3_finalize(statement);
    }
    ASSERT_EQ(run("create table k(s String, o Object, x XML, l XMLList, y ByteArray, n None)"), "");
    ASSERT_EQ(run("insert into k values ('1', '2', '3', '4', '5', '6')"), "");
    sqlite3_stmt* select = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select * from k", -1, &select, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    std::string affinities;
    std::string classes;
    for (int column = 0; column < 6; ++column) {
        // One letter per column in table order: String a, Object h, XML A, XMLList B, ByteArray i,
        // None b. Case matters, since a and A are different affinities.
        affinities += columnAffinity(select, column);
        classes += sqlite3_column_type(select, column) == SQLITE_TEXT ? 't' : '?';
    }
    sqlite3_finalize(select);
    EXPECT_EQ(affinities, "ahABib");
    EXPECT_EQ(classes, "tttttt") << "numeric text stays text";
}

TEST_F(SqlConversionsTest, AFailedConversionStopsTheWholeStatement) {
    // The first row converts without trouble, yet the count below is 0: the failure on 'x' undoes
    // the rows the statement had already written.
    EXPECT_EQ(run("insert into t(i) values (1), ('x'), (3)"),
              "20 #2300 could not convert text value to numeric value.");
    EXPECT_EQ(value("select count(*) from t"), "integer 0");
    // OR IGNORE skips rows that break a constraint. A failed conversion is a type mismatch (code
    // 20), so it still ends the statement.
    EXPECT_EQ(run("insert or ignore into t(i) select 'x'"),
              "20 #2300 could not convert text value to numeric value.");
    // LIMIT needs an integer, and text that is no number fails there with the same detail as in a
    // column.
    EXPECT_EQ(run("select 1 limit 'abc'"), "20 #2300 could not convert text value to numeric value.");
}

TEST_F(SqlConversionsTest, ADateMarkedParameterLandsInATextColumnAsItsDateText) {
    // The last field is milliseconds: 25 must come back padded as .025. A moment at exactly
    // midnight is written as the date alone.
    const double moment = julianDayFromFields(SqlDateFields{2010, 5, 1, 10, 20, 30, 25});
    const double midnight = julianDayFromFields(SqlDateFields{2010, 5, 1, 0, 0, 0, 0});
    // The same marked value goes to both columns: s receives the date text, while d keeps the
    // real, so the mark matters only where text is wanted.
    EXPECT_EQ(run("insert into t(s, d) values (?, ?)", 2800000, {moment, moment}), "");
    EXPECT_EQ(value("select s from t"), "text 2010-05-01 10:20:30.025");
    EXPECT_EQ(value("select typeof(d) from t"), "text real");
    EXPECT_EQ(run("update t set s = :when", 2800000, {midnight}), "");
    EXPECT_EQ(value("select s from t"), "text 2010-05-01");
    // Through INSERT ... SELECT, and a cast to a TEXT type.
    EXPECT_EQ(run("delete from t"), "");
    EXPECT_EQ(run("insert into t(s, i) select ?, 1", 2800000, {moment}), "");
    EXPECT_EQ(value("select s from t"), "text 2010-05-01 10:20:30.025");
    // Both casts name ?1, so one bound and marked value serves twice, under String and under Text
    // alike.
    EXPECT_EQ(run("update t set o = cast(?1 as String) || '|' || cast(?1 as Text)", 2800000, {moment}), "");
    EXPECT_EQ(value("select o from t"), "text 2010-05-01 10:20:30.025|2010-05-01 10:20:30.025");
    // Not marked: the real's text.
    sqlite3_stmt* statement = nullptr;
    int kind = 0;
    SqlErrorDetail refusal;
    // Prepared by hand because run() marks every date it binds, and this value has to arrive
    // unmarked.
    ASSERT_EQ(prepareRestricted16(db, u"update t set s = ?", &statement, &kind, &refusal), SQLITE_OK);
    sqlite3_bind_double(statement, 1, 2.5);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    EXPECT_EQ(value("select s from t"), "text 2.5");
}

TEST_F(SqlConversionsTest, CastsToByteArrayAddTheHeaderAndToDateLeaveTheValue) {
    // CREATE TABLE AS stores the cast results so that value() can read them back. The cast to Date
    // keeps 'a', which a Date column would refuse with 2301, and the cast to Boolean leaves '1' as
    // text.
    EXPECT_EQ(run("create table c as select cast(x'01' as ByteArray) as y, cast('a' as Date) as d, "
                  "cast(' 7' as String) as s, cast('1' as Boolean) as b"),
              "");
    // One data byte gives 2 * 1 + 1 = 3 after the 0C.
    EXPECT_EQ(value("select y from c"), "blob 0C 03 01");
    EXPECT_EQ(value("select d from c"), "text a");
    // The first blank is value()'s separator and the second belongs to the stored ' 7', so no
    // trimming took place.
    EXPECT_EQ(value("select s from c"), "text  7");
    EXPECT_EQ(value("select b from c"), "text 1");
}

TEST_F(SqlConversionsTest, TrueAndFalseAreNumbersEvenBesideAColumnOfThatName) {
    ASSERT_EQ(run("create table named(\"true\" text, trues text)"), "");
    ASSERT_EQ(run("insert into named values ('column', 'other')"), "");
    // Goes straight to SQLite, so the starting 0 is stored without any rewriting. Column v has no
    // declared type and can take the integer and later the text unchanged.
    sqlite3_exec(db, "create table out as select 0 as v", nullptr, nullptr, nullptr);
    // Bare true gives 1 although the table has a column of that name holding 'column'.
    EXPECT_EQ(run("update out set v = (select true from named)"), "");
    EXPECT_EQ(value("select v from out"), "integer 1");
    // Quoted, "true" is the column again, and trues must not be mistaken for the keyword because
    // it begins with it.
    EXPECT_EQ(run("update out set v = (select \"true\" || trues from named)"), "");
    EXPECT_EQ(value("select v from out"), "text columnother");
    EXPECT_EQ(run("create table k(a boolean default TRUE, b default false)"), "");
    EXPECT_EQ(run("insert into k default values"), "");
    // TRUE and false as defaults add up to 1 + 0.
    EXPECT_EQ(value("select a + b from k"), "integer 1");
}

TEST_F(SqlConversionsTest, IntAndUintKeysAliasTheRowIdAndAutoincrementNeedsSuchAKey) {
    EXPECT_EQ(run("create table k(id INT PRIMARY KEY AUTOINCREMENT, x)"), "");
    EXPECT_EQ(run("insert into k(x) values ('a')"), "");
    // Plain SQLite aliases the row id only for a key typed exactly INTEGER, so this comparison
    // holds only if INT was treated as that type.
    EXPECT_EQ(value("select id = rowid from k"), "integer 1");
    // The key is declared in a separate clause here, so the alias cannot depend on PRIMARY KEY
    // standing beside the type.
    EXPECT_EQ(run("create table u(id uint, x, primary key(id))"), "");
    EXPECT_EQ(run("insert into u values (7, 'a')"), "");
    EXPECT_EQ(value("select rowid from u"), "integer 7");
    EXPECT_EQ(run("create table w(id NUMBER PRIMARY KEY AUTOINCREMENT)"),
              "1 #2066 AUTOINCREMENT is only allowed on an INTEGER PRIMARY KEY");
    // With DESC the key gets an index of its own: id holds 7 while the row takes the next free row
    // id, 1.
    EXPECT_EQ(run("create table w(id int primary key desc, x)"), "");
    EXPECT_EQ(run("insert into w values (7, 'a')"), "");
    EXPECT_EQ(value("select rowid from w"), "integer 1") << "a descending key is no alias";
    EXPECT_EQ(run("create table two(a int primary key, b int primary key)"),
              "1 #2065 table 'two' has more than one primary key");

    // The schema loader reports the type as the script wrote it.
    const char* declared = nullptr;
    // The script declared id as INT, so the INTEGER found here comes from the rewritten statement.
    // SQLite owns the string, which must be read before the handle closes.
    ASSERT_EQ(
        sqlite3_table_column_metadata(db, "main", "k", "id", &declared, nullptr, nullptr, nullptr, nullptr),
        SQLITE_OK);
    EXPECT_STREQ(declared, "INTEGER") << "what SQLite keeps";
}

TEST_F(SqlConversionsTest, OlderFormatsAcceptQualifiedTriggerTablesAndQuotedDefaults) {
    const char* trigger = "create trigger g after insert on t begin update main.t set n = 1; end";
    EXPECT_EQ(run(trigger, 2800000),
              "1 #2512 qualified table names are not allowed on INSERT, UPDATE, and DELETE statements within "
              "triggers");
    // The same text that was just refused is accepted at format 0, and the name g is still free.
    EXPECT_EQ(run(trigger, 0), "");
    EXPECT_EQ(run("insert into t(i) values (1)"), "");
    EXPECT_EQ(value("select n from t"), "integer 1") << "the trigger ran on t";
    // No index called nope exists and nothing is deleted from t afterwards, so this checks that
    // the trigger is accepted, not that it runs.
    EXPECT_EQ(run("create trigger h after delete on t begin delete from t indexed by nope; end", 299999), "");
    // Formats 200000 and 199999 sit on either side of the limit. Below it, the double-quoted word
    // counts as a text constant, and the insert stores 'word'.
    EXPECT_EQ(run("create table q(a default (\"word\"))", 200000),
              "1 #2404 default value of column 'a' is not constant");
    EXPECT_EQ(run("create table q(a default (\"word\"))", 199999), "");
    EXPECT_EQ(run("insert into q default values"), "");
    EXPECT_EQ(value("select a from q"), "text word");
}

// A first table's ON or USING fails with 2515 from format 300000 up and, below it, is
// accepted without constraining the rows.
TEST_F(SqlConversionsTest, OlderFormatsAcceptAJoinConstraintOnTheFirstTable) {
    EXPECT_EQ(run("insert into t(i) values (1), (2)"), "");
    EXPECT_EQ(run("select * from t on i = 1", 300000), "1 #2515 a JOIN clause is required before ON");
    EXPECT_EQ(run("select * from t using (i)", 2800000), "1 #2515 a JOIN clause is required before USING");
    // run() discards rows, so the count is kept in a table to be read back. The rows hold 1 and 2:
    // a constraint in force would count 1, an ignored one counts 2.
    EXPECT_EQ(run("create table k as select count(*) c from t on i = 1", 299999), "");
    EXPECT_EQ(value("select c from k"), "integer 2");
    // Each of the two rows matches only itself on b.i = a.i, giving 2. Had the join's own
    // constraint been dropped too, the count would be 4.
    EXPECT_EQ(run("create table u as select count(*) c from t as a using (i) join t b on b.i = a.i", 0), "");
    EXPECT_EQ(value("select c from u"), "integer 2") << "the join keeps its own constraint";
}

// A row id looked up by text that is no number fails; numeric text finds its row.
TEST_F(SqlConversionsTest, RowIdLookupsByTextFailUnlessTheTextIsANumber) {
    EXPECT_EQ(run("insert into t(id, i) values (4, 1)"), "");
    EXPECT_EQ(run("select * from t where rowid = 'abc'"),
              "20 #2300 could not convert text value to numeric value.");
    // The text stands on the left and the row id goes by oid, so neither the order of the operands
    // nor the alias may matter.
    EXPECT_EQ(run("delete from t where 'x1' = oid"),
              "20 #2300 could not convert text value to numeric value.");
    // Blanks around the number are allowed, as they are when ' 12 ' is stored in an Integer
    // column.
    EXPECT_EQ(run("update t set i = 9 where _rowid_ = ' 4 '"), "");
    EXPECT_EQ(value("select i from t where id = 4"), "integer 9");
    // COLLATE turns the operand into an expression, so this is an ordinary comparison that matches
    // no row and raises no error.
    EXPECT_EQ(run("select * from t where rowid = 'abc' collate nocase"), "") << "not a plain lookup";
}

}  // namespace
}  // namespace storage

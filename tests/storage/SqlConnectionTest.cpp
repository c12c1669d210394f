// Database connections: the operation queue of synchronous and asynchronous
// connections, the fixed-text operations, statements with bound parameters and their
// rows, and failures reported with the queue going on.

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/jobs/AsyncJobThread.h"
#include "base/net/ASyncManager.h"
#include "base/vmpi/ClockSource.h"
#include "storage/sql/SqlConnection.h"
#include "storage/sql/SqlSchema.h"
#include "storage/sql/SqlStatement.h"
#include "tests/base/FakeAsyncPlayer.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/support/TestTime.h"

namespace storage {
namespace {

using SqlLog = std::vector<std::string>;

// Turns a failure into one log line that the expected logs can spell out. Result code 1 with
// detail 1002 on BEGIN gives "fail BEGIN 1 #1002"; a detailId of -1 means there is no detail, so
// the same call stops after the code, as in "fail OPEN 21".
std::string sqlConnDescribe(const SqlFailure& failure) {
    std::string text = "fail " + failure.operation + " " + std::to_string(failure.resultCode);
    if (failure.detailId != -1) text += " #" + std::to_string(failure.detailId);
    return text;
}

// Everything a connection and its statements reported, in order, marked when a report
// came off the test's (the player's) thread.
class SqlConnReports final : public SqlConnectionListener, public SqlStatementListener {
public:
    void sqlSucceeded(const std::string& operation) override { add(operation); }
    // The whole failure is kept beside its log line because the line leaves out the details text
    // and its arguments, which tests read from `failures` by index or with back().
    void sqlFailed(const SqlFailure& failure) override {
        failures.push_back(failure);
        add(sqlConnDescribe(failure));
    }
    // The columns are replaced by each report while the rows are appended, so a result that
    // arrives in several reports ends up whole in `rows`. The logged number is the size of this
    // batch, not the running total.
    void sqlRows(const std::vector<SqlColumn>& columnsSeen, const std::vector<SqlRow>& batch) override {
        columns = columnsSeen;
        rows.insert(rows.end(), batch.begin(), batch.end());
        ++batches;
        add("rows " + std::to_string(batch.size()));
        // The callback is taken out of `onRows` before it runs, so rows reported while it is
        // running cannot start it again. It runs last, after the batch is stored and logged, which
        // is why a close made from it shows up in the log behind "rows 1".
        if (onRows) std::exchange(onRows, nullptr)();
    }
    void sqlResult(const SqlResult& result) override {
        results.push_back(result);
        add(std::string("result ") + (result.complete ? "complete" : "more"));
    }
    // The row id arrives as a double and is cast to an integer so the log reads "main.t 2" and not
    // "main.t 2.000000".
    void sqlRowChanged(int action, const std::string& database, const std::string& table,
                       double rowId) override {
        add("change " + std::to_string(action) + " " + database + "." + table + " " +
            std::to_string(int64_t(rowId)));
    }
    void sqlSchemaRows(const std::string& database, std::vector<SqlSchemaEntry>& entries,
                       bool last) override {
        // The entries are moved out of the caller's vector one by one. The vector keeps its
        // length, so the size logged on the next line is still the number of objects received.
        for (SqlSchemaEntry& entry : entries) schema.push_back(std::move(entry));
        add("schema " + database + " " + std::to_string(entries.size()) + (last ? " last" : ""));
    }

    SqlLog log;
    std::function<void()> onRows;  // runs once, at the next rows reported
    std::vector<SqlSchemaEntry> schema;
    std::vector<SqlFailure> failures;
    std::vector<SqlColumn> columns;
    std::vector<SqlRow> rows;
    std::vector<SqlResult> results;
    // Counts calls of sqlRows, whatever number of rows each brought; the batching test compares it
    // with the total in `rows`.
    int batches = 0;

private:
    // Every logged event passes through here, so each comparison of the log with a plain expected
    // list also checks the thread: a report made on a worker gets the suffix and no longer
    // matches.
    void add(const std::string& event) {
        log.push_back(event + (std::this_thread::get_id() == kMain ? "" : " off the main thread"));
    }
    // Set during static initialization, before any test runs, so it holds the id of the thread
    // that starts the program and later runs the tests.
    static inline const std::thread::id kMain = std::this_thread::get_id();
};

class SqlConnectionTest : public Zunder::HeapTest {
protected:
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and not a string constant. The directory then exists, which canonical() needs, and the
    // path used by the tests has no symbolic links left in it.
    void SetUp() override {
        HeapTest::SetUp();
        initHeap();
        char pattern[] = "/tmp/sql-conn-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = std::filesystem::canonical(pattern).string();
        path = base + "/test.db";
    }
    // The order matters. Statements were handed a raw pointer to the connection, so they go first;
    // the connection goes before the workers are stopped, messages still waiting are delivered
    // before finished threads leave the registry, and the directory is removed when nothing of the
    // test uses its files.
    void TearDown() override {
        statements.clear();
        connection.reset();
        Zunder::stopListedJobThreads(registry);
        player.deliverMessages();
        registry.removeFinished(nullptr);
        std::filesystem::remove_all(base);
        HeapTest::TearDown();
    }

    // Replaces the connection of an earlier call. The new object is built first and the assignment
    // then destroys the old one, so references returned before are dangling afterwards. The new
    // connection is not open yet.
    SqlConnection& make() {
        connection = std::make_unique<SqlConnection>(registry, &player, reports);
        return *connection;
    }
    // Statements live behind unique_ptr, so the returned reference stays good when the vector
    // grows. The statement gets the connection that is current at this moment, so make() has to
    // come first.
    SqlStatement& statement(const std::u16string& text) {
        statements.push_back(std::make_unique<SqlStatement>(reports));
        statements.back()->setConnection(connection.get());
        statements.back()->setText(text);
        return *statements.back();
    }
    // Delivers the asynchronous reports until `count` are logged. Each wait is for the
    // worker's next message; its bound only keeps a broken worker from hanging the test.
    void deliverUntil(size_t count) {
        // `count` is the total length of the log since it was last cleared, not a number of
        // further reports: after deliverUntil(1) for the OPEN, deliverUntil(2) waits for one more.
        // With a synchronous connection the log is already long enough and nothing is waited for.
        deliverWhile([&] { return reports.log.size() < count; });
        // The loop also ends when a wait gives up, so the count is checked again here. It may be
        // larger than asked for, since one delivery can log several reports.
        ASSERT_GE(reports.log.size(), count) << "reports so far: " << reports.log.size();
    }
    // Delivers once before looking at the condition, so messages that already wait are handled
    // without blocking. After that it alternates between waiting and delivering until the
    // condition turns false or a wait returns false.
    void deliverWhile(const std::function<bool()>& waiting) {
        player.deliverMessages();
        while (waiting() && player.waitForMessages(1)) player.deliverMessages();
    }
    // Executes with -1, which fetches the rows to the end. The assertion covers just the
    // acceptance of the execution: SQL that fails, such as an insert into a missing table, still
    // returns true here and is reported through the listener. The statement stays in `statements`,
    // so it outlives a queued execution.
    void run(const std::u16string& text) {
        SqlStatement& one = statement(text);
        ASSERT_TRUE(one.execute(-1));
    }
    // Drops the connection, its statements, reports and file, and opens a new one.
    SqlConnection& reopenFresh(SqlConnection::Mode mode) {
        // The file is removed after the connection is gone, so no open handle is left on it. In
        // the first round of a loop there is no file yet; remove() then just returns false.
        reports.log.clear();
        statements.clear();
        connection.reset();
        std::filesystem::remove(path);
        SqlConnection& db = make();
        db.open(path, mode);
        return db;
    }
    // An asynchronous connection, open, with a create and 20 inserts still queued.
    SqlConnection& openWithQueuedInserts() {
        SqlConnection& db = make();
        db.open(path, SqlConnection::Mode::kAsynchronous);
        // Waits for the OPEN alone. The 21 executions that follow are left undelivered on purpose,
        // so the callers can stop the worker or drop the connection with work and messages still
        // pending.
        deliverUntil(1);
        run(u"create table t(v)");
        for (int i = 0; i < 20; ++i) run(u"insert into t values (1)");
        return db;
    }
    // A cancelled thread can still be listed in the registry, so cancelled ones are counted as
    // zero. The result is the number of workers that still take work.
    size_t liveWorkers() {
        size_t count = 0;
        for (Zunder::AsyncJobThread* thread : Zunder::listedJobThreads(registry))
            count += thread->cancelled() ? 0 : 1;
        return count;
    }

    // Declared ahead of the registry, player and connection, and therefore destroyed after them,
    // so the time source is in place for as long as anything can wait on it. Tests move time
    // forward by hand, which lets an idle timeout pass without real waiting.
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
    Zunder::ASyncManager registry;
    Zunder::FakeAsyncPlayer player{registry};
    // The connection and the statements are built with a reference to this object; being declared
    // before them, it is destroyed after them.
    SqlConnReports reports;
    std::unique_ptr<SqlConnection> connection;
    std::vector<std::unique_ptr<SqlStatement>> statements;
    std::string base;
    std::string path;
};

// One name goes through three ways of quoting. A literal doubles single quotes, an identifier
// doubles double quotes, and a resource name is also split at the dot with each part quoted by
// itself: main.books is one identifier "main.books" but the resource "main"."books". The last row
// checks that a quote inside a name cannot end the quoting early.
TEST(SqlQuotingTest, NamesWrittenIntoSqlAreQuotedWithTheirQuotesDoubled) {
    struct Case {
        std::string name, literal, identifier, resource;
    };
    const Case cases[] = {
        {"plain", "'plain'", "\"plain\"", "\"plain\""},
        {"it's", "'it''s'", "\"it's\"", "\"it's\""},
        {"a\"b", "'a\"b'", "\"a\"\"b\"", "\"a\"\"b\""},
        {"main.books", "'main.books'", "\"main.books\"", "\"main\".\"books\""},
        {"x\";drop table t;--.y", "'x\";drop table t;--.y'", "\"x\"\";drop table t;--.y\"",
         "\"x\"\";drop table t;--\".\"y\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sqlStringLiteral(c.name), c.literal) << c.name;
        EXPECT_EQ(sqlIdentifier(c.name), c.identifier) << c.name;
        EXPECT_EQ(sqlResourceName(c.name), c.resource) << c.name;
    }
}

TEST_F(SqlConnectionTest, ASynchronousConnectionReportsEachOperationBeforeTheCallReturns) {
    SqlConnection& db = make();
    // No open has been made, so the operation fails with a detail of its own. Since the connection
    // is synchronous, the report is in the log by the next line without any delivery.
    db.begin("");
    EXPECT_EQ(reports.log, (SqlLog{"fail BEGIN 1 #1002"}));
    EXPECT_EQ(reports.failures.back().details, "Database must be open to perform this operation.");

    db.open(path, SqlConnection::Mode::kSynchronous);
    EXPECT_TRUE(db.connected());
    db.begin("immediate");
    run(u"create table t(v)");
    // A savepoint name holding both kinds of quote would break the SQL text if it were pasted in
    // as it is; set and release succeed only if both quote it the same way.
    db.setSavepoint("it's \"quoted\"");
    db.releaseSavepoint("it's \"quoted\"");
    db.commit();
    db.commit();  // no transaction: fails, and the connection goes on
    db.analyze(nullptr);
    db.compact();
    db.close();
    EXPECT_FALSE(db.connected());
    EXPECT_EQ(reports.log,
              (SqlLog{"fail BEGIN 1 #1002", "OPEN", "BEGIN", "result complete", "SET_SAVEPOINT",
                      "RELEASE_SAVEPOINT", "COMMIT", "fail COMMIT 1 #2511", "ANALYZE", "COMPACT", "CLOSE"}));
    // back() is the failed second commit, because analyze, compact and close succeeded after it.
    // The wording comes from the SQLite library, so only a part of it is compared.
    EXPECT_NE(reports.failures.back().details.find("no transaction"), std::string::npos);
    // A synchronous connection runs its operations on the calling thread and starts no worker.
    EXPECT_EQ(liveWorkers(), 0u);

    // The file holds what was committed.
    sqlite3* check = nullptr;
    // Reads the file through the SQLite library directly, so the check does not depend on the
    // connection under test. The select would fail to prepare if table t were missing; the table
    // is empty, so this proves the committed create and says nothing about rows.
    ASSERT_EQ(sqlite3_open(path.c_str(), &check), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(check, "select v from t", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(check);
}

TEST_F(SqlConnectionTest, OpeningAnOpenConnectionOrAMissingDirectoryFails) {
    SqlConnection& db = make();
    db.open(base + "/missing/dir/test.db", SqlConnection::Mode::kSynchronous);
    EXPECT_EQ(reports.log, (SqlLog{"fail OPEN 14 #1001"}));
    EXPECT_FALSE(db.connected());
    db.open(path, SqlConnection::Mode::kSynchronous);
    // Opening again is refused and leaves the first open as it was: the connection stays connected
    // and stays synchronous, although the refused call asked for the asynchronous mode.
    db.open(path, SqlConnection::Mode::kAsynchronous);
    EXPECT_EQ(reports.log, (SqlLog{"fail OPEN 14 #1001", "OPEN", "fail OPEN 21"}));
    EXPECT_TRUE(db.synchronous());
}

// A number is bound as an integer when it is whole and fits a signed 32-bit integer, otherwise as
// a real. So 3.0 and -2147483648 are stored as integers, while 3.5 and 2147483648, one past the
// upper end, are stored as reals. SQL inside a text value stays plain text.
TEST_F(SqlConnectionTest, ParametersBindAsTheirTypes) {
    SqlConnection& db = make();
    db.open(path, SqlConnection::Mode::kSynchronous);
    struct Case {
        const char* what;
        SqlParameter parameter;
        const char* storedAs;
        SqlValue::Type readAs;
    };
    const Case cases[] = {
        {"integral number", SqlParameter::number(3.0), "integer", SqlValue::Type::kInteger},
        {"negative integral", SqlParameter::number(-2147483648.0), "integer", SqlValue::Type::kInteger},
        {"fraction", SqlParameter::number(3.5), "real", SqlValue::Type::kFloat},
        {"beyond 32 bits", SqlParameter::number(2147483648.0), "real", SqlValue::Type::kFloat},
        {"text", SqlParameter::string(u"a'); drop table t; --"), "text", SqlValue::Type::kText},
        {"bytes", SqlParameter::bytes({0, 1, 2, 255}), "blob", SqlValue::Type::kBlob},
        {"null", SqlParameter::null(), "null", SqlValue::Type::kNull},
    };
    for (const Case& c : cases) {
        reports.rows.clear();
        SqlStatement& select = statement(u"select typeof(:v) as kind, :v as value");
        // The table of cases is const, so the parameter is copied before it gets its name. The SQL
        // uses :v twice, and one named value fills both places: typeof() shows how it was stored
        // and the second column shows how it is read back.
        select.parameters = {SqlParameter(c.parameter).named(":v")};
        ASSERT_TRUE(select.execute(-1));
        ASSERT_EQ(reports.rows.size(), 1u) << c.what;
        const SqlRow& row = reports.rows[0];
        // typeof() answers in ASCII, so widening char by char gives the right UTF-16 text to
        // compare with.
        std::u16string expected(c.storedAs, c.storedAs + std::char_traits<char>::length(c.storedAs));
        EXPECT_EQ(row[0].text, expected) << c.what;
        EXPECT_EQ(row[1].type, c.readAs) << c.what;
        EXPECT_EQ(row[1].text, c.parameter.text) << c.what;
        EXPECT_EQ(row[1].blob, c.parameter.blob) << c.what;
        if (c.readAs == SqlValue::Type::kInteger) {
            EXPECT_EQ(row[1].integer, c.parameter.integer) << c.what;
        }
        if (c.readAs == SqlValue::Type::kFloat) {
            EXPECT_EQ(row[1].real, c.parameter.real) << c.what;
        }
    }
    // Indexed values count from 0; "@" and "$" names bind by their full names.
    reports.rows.clear();
    SqlStatement& mixed = statement(u"select ? || @b || $c");
    mixed.parameters = {SqlParameter::string(u"x").at(0), SqlParameter::string(u"y").named("@b"),
                        SqlParameter::string(u"z").named("$c")};
    ASSERT_TRUE(mixed.execute(-1));
    ASSERT_EQ(reports.rows.size(), 1u);
    // The three operands are joined in SQL order, so "xyz" shows that the indexed value and both
    // named values each reached their own place.
    EXPECT_EQ(reports.rows[0][0].text, u"xyz");
}

TEST_F(SqlConnectionTest, ParameterMismatchesFailWithTheirDetailsAndTheStatementRunsAfterwards) {
    SqlConnection& db = make();
    db.open(path, SqlConnection::Mode::kSynchronous);
    struct Case {
        const char* sql;
        std::vector<SqlParameter> values;
        int32_t detailId;
        std::string details;
        std::vector<std::string> arguments;
    };
    // Names are checked before counts. The second case has three values for three parameters and
    // still fails with 1003, listing :x and :y but not the matching :c. With known names or
    // indexes the count decides: two places and three values give 1004. The last case lists the
    // SQL's names in full, including :a, which did have a value; places written as "?" have no
    // names, so that message ends after its first sentence.
    const std::vector<Case> cases = {
        {"select :b",
         {SqlParameter::number(1).named(":a")},
         1003,
         "':a' parameter name(s) found in parameters property but not in the SQL specified.",
         {":a"}},
        {"select :b, :c, :d",
         {SqlParameter::number(1).named(":x"), SqlParameter::number(1).named(":c"),
          SqlParameter::number(1).named(":y")},
         1003,
         "':x' and ':y' parameter name(s) found in parameters property but not in the SQL specified.",
         {":x", ":y"}},
        {"select ?, ?",
         {SqlParameter::number(1).at(0), SqlParameter::number(2).at(1), SqlParameter::number(3).at(2)},
         1004,
         "Mismatch in parameter count. Found 2 in SQL specified and 3 value(s) set in parameters property.\n",
         {"2", "3"}},
        {"select :a, :b, :c",
         {SqlParameter::number(1).named(":a")},
         1004,
         "Mismatch in parameter count. Found 3 in SQL specified and 1 value(s) set in parameters property.\n"
         "Expecting values for ':a', ':b' and ':c'",
         {"3", "1", ":a", ":b", ":c"}},
    };
    for (const Case& c : cases) {
        reports.log.clear();
        const std::string sql = c.sql;
        SqlStatement& bad = statement(std::u16string(sql.begin(), sql.end()));
        bad.parameters = c.values;
        // execute() returns true even for a mismatch, because the failure is found while the
        // execution runs and comes as a report.
        ASSERT_TRUE(bad.execute(-1));
        ASSERT_EQ(reports.log, (SqlLog{"fail EXECUTE 1 #" + std::to_string(c.detailId)})) << c.sql;
        EXPECT_EQ(reports.failures.back().details, c.details) << c.sql;
        EXPECT_EQ(reports.failures.back().detailArguments, c.arguments) << c.sql;
        EXPECT_FALSE(bad.executing());
        EXPECT_FALSE(bad.prepared()) << "a failed execution prepares again";
    }
    // A bind out of range stops at that value.
    reports.log.clear();
    SqlStatement& outOfRange = statement(u"select ?");
    // One place and one value, so the count check passes. The index 4 lies beyond the single
    // parameter, so it is the bind itself that fails, with a bare result code and no detail.
    outOfRange.parameters = {SqlParameter::number(1).at(4)};
    ASSERT_TRUE(outOfRange.execute(-1));
    EXPECT_EQ(reports.log, (SqlLog{"fail EXECUTE 25"}));
    // Fixed, the same statement runs.
    reports.log.clear();
    outOfRange.parameters = {SqlParameter::number(1).at(0)};
    ASSERT_TRUE(outOfRange.execute(-1));
    EXPECT_EQ(reports.log, (SqlLog{"rows 1", "result complete"}));
}

TEST_F(SqlConnectionTest, PrefetchStepsPartOfTheRowsAndNextGoesOn) {
    SqlConnection& db = make();
    db.open(path, SqlConnection::Mode::kSynchronous);
    run(u"create table t(v integer)");
    SqlStatement& insert = statement(u"insert into t values (?)");
    for (int i = 1; i <= 5; ++i) {
        // The same statement runs five times with new values. The table is new, so row ids count
        // up from 1 and each equals the value inserted.
        insert.parameters = {SqlParameter::number(i).at(0)};
        ASSERT_TRUE(insert.execute(-1));
        EXPECT_EQ(reports.results.back().rowsAffected, 1);
        EXPECT_EQ(reports.results.back().lastInsertRowID, i);
    }
    EXPECT_TRUE(insert.prepared()) << "inserts keep their prepared statement";
    // `first` is the row count given to execute and `then` the one given to next; -1 asks for the
    // remaining rows. A `then` of -2 belongs to this test alone and means that next is not called.
    struct Case {
        int32_t first, then;
        SqlLog log;
        size_t rows;
    };
    // A result counts as complete once a step finds no further row. With 5 rows, execute(5)
    // returns every row and still reports "more", because it has not stepped past the last one;
    // next(3) takes that step, finds the end and reports "complete" without rows. execute(0)
    // reports "complete" at once and brings no rows.
    const Case cases[] = {
        {0, -2, {"result complete"}, 0},
        {2, -1, {"rows 1", "rows 1", "result more", "rows 1", "rows 1", "rows 1", "result complete"}, 5},
        {5, 3, {"rows 1", "rows 1", "rows 1", "rows 1", "rows 1", "result more", "result complete"}, 5},
        {-1, -2, {"rows 1", "rows 1", "rows 1", "rows 1", "rows 1", "result complete"}, 5},
    };
    SqlStatement& select = statement(u"select v from t order by v");
    for (const Case& c : cases) {
        reports.log.clear();
        reports.rows.clear();
        ASSERT_TRUE(select.execute(c.first));
        if (c.then != -2) {
            ASSERT_TRUE(select.next(c.then));
        }
        EXPECT_EQ(reports.log, c.log) << c.first;
        ASSERT_EQ(reports.rows.size(), c.rows) << c.first;
        // Rows of execute and next are collected in one list, so the values running from 1 to 5
        // show that next went on after the last fetched row, without skipping or repeating any.
        for (size_t i = 0; i < c.rows; ++i) EXPECT_EQ(reports.rows[i][0].integer, int64_t(i + 1));
    }
    // A column named with a dot becomes a name with an underscore.
    run(u"select 1 as \"book.title\"");
    ASSERT_EQ(reports.columns.size(), 1u);
    EXPECT_EQ(reports.columns[0].name, "book_title");
}

TEST_F(SqlConnectionTest, AnAsynchronousQueueRunsInOrderOnTheWorkerAndReportsOnThePlayersThread) {
    SqlConnection& db = make();
    db.open(path, SqlConnection::Mode::kAsynchronous);
    deliverUntil(1);
    ASSERT_EQ(reports.log, (SqlLog{"OPEN"}));
    ASSERT_TRUE(db.connected());
    EXPECT_EQ(liveWorkers(), 1u);

    db.begin("");
    run(u"create table t(v integer, w text)");
    SqlStatement& insert = statement(u"insert into t values (:v, :w)");
    insert.parameters = {SqlParameter::number(7).named(":v"), SqlParameter::string(u"seven").named(":w")};
    ASSERT_TRUE(insert.execute(-1));
    // Clearing the list straight after execute would lose the values if the worker read them from
    // the statement later. The row read back further down still holds 7 and "seven".
    insert.parameters.clear();               // the queued execution has its own copy
    run(u"insert into nowhere values (1)");  // fails; the queue goes on
    db.commit();
    run(u"select v, w from t");
    // Eight reports are due before the close: OPEN, BEGIN, a result each for the create and the
    // insert, the failed insert, COMMIT, then the rows and the result of the select. The CLOSE is
    // the ninth.
    deliverUntil(8);
    db.close();
    EXPECT_TRUE(db.connected()) << "until the close completes";
    deliverUntil(9);
    EXPECT_FALSE(db.connected());
    EXPECT_EQ(reports.log, (SqlLog{"OPEN", "BEGIN", "result complete", "result complete",
                                   "fail EXECUTE 1 #2013", "COMMIT", "rows 1", "result complete", "CLOSE"}));
    // The only failure so far is the insert into the missing table, so back() is that one; the
    // later commit and select did not fail because of it.
    EXPECT_NE(reports.failures.back().details.find("no such table"), std::string::npos);
    ASSERT_EQ(reports.rows.size(), 1u);
    EXPECT_EQ(reports.rows[0][0].integer, 7);
    EXPECT_EQ(reports.rows[0][1].text, u"seven");

    // Closed: text operations find no database, executions abort.
    db.begin("");
    run(u"select 1");
    deliverUntil(11);
    EXPECT_EQ(reports.log[9], "fail BEGIN 1 #1002");
    EXPECT_EQ(reports.log[10], "fail EXECUTE 4");
}

TEST_F(SqlConnectionTest, LargeAsynchronousResultsCrossInBatches) {
    SqlConnection& db = make();
    db.open(path, SqlConnection::Mode::kAsynchronous);
    // Each row copies 12 + 2 * 1001 bytes: 26 rows fill a batch.
    run(u"create table t(v text)");
    run(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
        u"insert into t select printf('%.1000c', 'x') from n");
    run(u"select v from t");
    // Waits for the three executions to end, each in a result or a failure. The log length would
    // not do as a measure, because the number of row batches adds to it; counting failures too
    // keeps a failed statement from running into the wait's bound.
    deliverWhile([&] { return reports.results.size() + reports.failures.size() < 3; });
    // The text after << is evaluated only when the assertion fails, so failures[0] is never read
    // from an empty list.
    ASSERT_EQ(reports.failures.size(), 0u) << reports.failures[0].details;
    EXPECT_EQ(reports.rows.size(), 100u);
    EXPECT_EQ(reports.batches, 4);  // 26, 26, 26 and the last 22
    EXPECT_EQ(reports.log.back(), "result complete");
    // The results are in the order of the statements: create, insert, select. Index 1 is therefore
    // the insert of the 100 generated rows.
    EXPECT_EQ(reports.results[1].rowsAffected, 100);
}

TEST_F(SqlConnectionTest, AnIdleWorkerRetiresAfterTenSecondsLeavingTheDatabaseOpen) {
    SqlConnection& db = make();
    db.open(path, SqlConnection::Mode::kAsynchronous);
    deliverUntil(1);
    run(u"create table t(v)");
    deliverUntil(2);
    EXPECT_EQ(liveWorkers(), 1u);

    // Time may move only when the worker is already asleep on the virtual clock. If it were
    // advanced earlier, the worker's wait would begin after the jump and the millisecond counts
    // below would not add up.
    clock.waitForSleepers(1);
    // Stops one millisecond short of the timeout: the worker must still be sleeping and no message
    // may be queued. The single millisecond added after that makes up the full timeout, so the
    // test pins the limit on both sides.
    clock.advance((Zunder::AsyncJobThread::kWaitTimeoutMillis - 1) * kMillisecond);
    clock.waitForSleepers(1);
    EXPECT_EQ(player.queuedMessages(), 0u);
    clock.advance(kMillisecond);
    // The worker announces its retirement by a message to the player; after that is delivered, no
    // live worker is left while the connection still counts as connected.
    ASSERT_TRUE(player.waitForMessages(1));
    player.deliverMessages();
    EXPECT_EQ(liveWorkers(), 0u);
    EXPECT_TRUE(db.connected());

    // The next operation makes a new worker, on the same database.
    run(u"insert into t values (1)");
    deliverUntil(3);
    EXPECT_EQ(liveWorkers(), 1u);
    EXPECT_EQ(reports.log, (SqlLog{"OPEN", "result complete", "result complete"}));
    EXPECT_EQ(reports.results.back().rowsAffected, 1);
}

TEST_F(SqlConnectionTest, AStoppedWorkerDropsItsQueueClosesTheDatabaseAndFreesTheStatements) {
    SqlConnection& db = openWithQueuedInserts();
    // The last insert queued. No report was delivered after the OPEN, so it still counts as
    // executing.
    SqlStatement& last = *statements.back();
    EXPECT_TRUE(last.executing());
    const std::vector<Zunder::AsyncJobThread*> workers = Zunder::listedJobThreads(registry);
    ASSERT_EQ(workers.size(), 1u);
    // Waiting for the worker to stop comes before the delivery, so its closing messages are all
    // queued by then. The checks below depend on that one delivery to end the statement and to
    // mark the connection as closed.
    workers[0]->cancel();
    workers[0]->stop();
    workers[0]->waitUntilStopped();
    player.deliverMessages();
    EXPECT_FALSE(last.executing());
    EXPECT_FALSE(db.connected());
    // Only the first entry is compared, since how far the worker got before the stop depends on
    // timing. The length is then taken as it stands and the next wait asks for one report more.
    EXPECT_EQ(reports.log[0], "OPEN");
    // What ran before the stop reported nothing afterwards; the statement can run again
    // (and finds no database).
    const size_t before = reports.log.size();
    ASSERT_TRUE(last.execute(-1));
    deliverUntil(before + 1);
    EXPECT_EQ(reports.log.back(), "fail EXECUTE 4");
}

TEST_F(SqlConnectionTest, AConnectionGoingAwayDropsItsQueueAndReportsNothing) {
    openWithQueuedInserts();
    statements.clear();  // the statements go first: their executions are dropped
    // Reports that the worker had already queued must not reach the listener once the connection
    // is destroyed. The delivery that follows would log them, so the log holding nothing but
    // "OPEN" proves that they were dropped.
    connection.reset();
    player.deliverMessages();
    EXPECT_EQ(reports.log, (SqlLog{"OPEN"}));
}

// An integer the connection's file answers, read on a connection of its own.
int64_t sqlConnFileValue(const std::string& file, const char* query) {
    sqlite3* check = nullptr;
    // Stays -1 if the file cannot be opened, the query does not prepare or no row comes back. The
    // tests expect zero or more, so a failed read cannot pass for an answer. The file is opened
    // read-only, so a missing one is not created by the check.
    int64_t value = -1;
    if (sqlite3_open_v2(file.c_str(), &check, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(check, query, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        // Finalizing comes before closing, because SQLite refuses to close a connection that still
        // has statements. Both calls accept a null pointer, and the close is needed after a failed
        // open too, which can still leave a handle.
        sqlite3_finalize(statement);
    }
    sqlite3_close(check);
    return value;
}

std::vector<uint8_t> sqlConnKey(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

SqlOpenRequest sqlConnOpenRequest(const std::string& file, std::vector<uint8_t> key = {}) {
    SqlOpenRequest request;
    request.path = file;
    // Whether the file exists is looked up when the request is built, not when it is opened. Each
    // request therefore has to be made after the steps that create or delete the file; the tests
    // build a new one for every open.
    request.fileExisted = std::filesystem::exists(file);
    request.key = std::move(key);
    return request;
}

TEST(SqlPageSizeTest, PageSizesAreMultiplesOfEightInRangeAndReadOnlyTakesOnlyTheDefault) {
    struct Case {
        uint32_t size;
        int flags;
        bool accepted;
    };
    // The limits are 512 and 32768, both included. 1000 is 125 * 8 and passes although it is no
    // power of two; 1001 is no multiple of 8; 504 and 32776 are multiples, but lie one step of 8
    // outside the range. For read-only, 1024 passes and 4096 does not, though 4096 is in the
    // range.
    const Case cases[] = {{512, kSqlOpenCreate, true},      {1000, kSqlOpenCreate, true},
                          {32768, kSqlOpenReadWrite, true}, {504, kSqlOpenCreate, false},
                          {32776, kSqlOpenCreate, false},   {1001, kSqlOpenCreate, false},
                          {1024, kSqlOpenReadOnly, true},   {4096, kSqlOpenReadOnly, false}};
    for (const Case& c : cases) EXPECT_EQ(sqlPageSizeAccepted(c.size, c.flags), c.accepted) << c.size;
}

TEST_F(SqlConnectionTest, ANewFileIsStampedAndAnExistingOneKeepsItsUserVersionAsTheFormatVersion) {
    SqlConnection& db = make();
    SqlOpenRequest request = sqlConnOpenRequest(path);
    request.pageSize = 2048;
    request.autoCompact = true;
    db.open(std::move(request), SqlConnection::Mode::kSynchronous);
    EXPECT_EQ(db.formatVersion(), kSqlStampedUserVersion);
    db.close();
    // The values are read from the file by a separate connection after the close, so they show
    // what was written to disk and not what the connection remembers. A read that failed would
    // give -1.
    EXPECT_EQ(sqlConnFileValue(path, "pragma user_version"), kSqlStampedUserVersion);
    EXPECT_EQ(sqlConnFileValue(path, "pragma page_size"), 2048);
    EXPECT_EQ(sqlConnFileValue(path, "pragma auto_vacuum"), 1);
    // The helper returns integers, so the text comparison is done in SQL, which answers 1 for
    // equal.
    EXPECT_EQ(sqlConnFileValue(path, "select encoding = 'UTF-16le' from pragma_encoding"), 1);

    // A file another tool made: version 0, never stamped.
    const std::string other = base + "/other.db";
    sqlite3* made = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &made), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(made, "create table t(v)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(made);
    // The file exists when this request is built, so the open treats it as someone else's: its
    // user version 0 is taken as the format version and is still 0 on disk after the close.
    db.open(sqlConnOpenRequest(other), SqlConnection::Mode::kSynchronous);
    EXPECT_EQ(db.formatVersion(), 0);
    db.close();
    EXPECT_EQ(sqlConnFileValue(other, "pragma user_version"), 0);
    // An unset page size is the layer's default, not the library's.
    const std::string fresh = base + "/fresh.db";
    db.open(sqlConnOpenRequest(fresh), SqlConnection::Mode::kSynchronous);
    db.close();
    EXPECT_EQ(sqlConnFileValue(fresh, "pragma page_size"), kSqlDefaultPageSize);
    EXPECT_EQ(reports.log, (SqlLog{"OPEN", "CLOSE", "OPEN", "CLOSE", "OPEN", "CLOSE"}));
}

TEST_F(SqlConnectionTest, OpenFailuresCarryTheDetailOfTheirStep) {
    const std::string plain = base + "/plain.db";
    sqlite3* made = nullptr;
    ASSERT_EQ(sqlite3_open(plain.c_str(), &made), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(made, "create table t(v)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(made);
    const std::string junk = base + "/junk.db";
    // The stream is a temporary that ends with this statement, so the 4096 bytes are flushed and
    // the file is closed before the connection opens it.
    std::ofstream(junk) << std::string(4096, 'x');

    SqlConnection& db = make();
    SqlOpenRequest readOnlyMissing = sqlConnOpenRequest(base + "/missing.db");
    readOnlyMissing.openFlags = kSqlOpenReadOnly;
    db.open(std::move(readOnlyMissing), SqlConnection::Mode::kSynchronous);
    db.open(sqlConnOpenRequest(plain, sqlConnKey("0123456789abcdef")), SqlConnection::Mode::kSynchronous);
    db.open(sqlConnOpenRequest(junk), SqlConnection::Mode::kSynchronous);
    // The three opens fail at different steps. The missing read-only file and the key for a plain
    // file share result code 14 and differ in their detail, 1001 and 1011; the file of x
    // characters gets 26 and no detail. The same connection object is used throughout, so a failed
    // open leaves it ready for another.
    EXPECT_EQ(reports.log, (SqlLog{"fail OPEN 14 #1001", "fail OPEN 14 #1011", "fail OPEN 26"}));
    EXPECT_EQ(reports.failures[0].details, "Connection closed.");
    EXPECT_EQ(reports.failures[1].details,
              "An encryption key cannot be specified when the database is not encrypted.");
    EXPECT_FALSE(db.connected());
    EXPECT_FALSE(std::filesystem::exists(base + "/missing.db"));
}

// A plain file in write-ahead-log mode, its rows still in the log of a connection that
// keeps it open: the layer reads them and writes beside that connection.
TEST_F(SqlConnectionTest, APlainFileInWriteAheadLogModeOpensAndSharesItsLog) {
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
    // With automatic checkpoints off and the writer still open, the table and its row stay in the
    // log and are not copied into the main file. A reader that ignored the log would not find
    // table t.
    ASSERT_EQ(sqlite3_exec(writer,
                           "pragma journal_mode = wal; pragma wal_autocheckpoint = 0;"
                           "create table t(v); insert into t values (1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    SqlConnection& db = make();
    db.open(sqlConnOpenRequest(path), SqlConnection::Mode::kSynchronous);
    ASSERT_EQ(reports.log, (SqlLog{"OPEN"}));
    SqlStatement& count = statement(u"select count(*) from t");
    ASSERT_TRUE(count.execute(-1));
    run(u"insert into t values (2)");
    // The writer is closed after the layer's connection, so the log stays in use while the layer
    // closes. The count of 1 was read before the second insert; the final count of 2 includes the
    // row the layer wrote beside the writer.
    db.close();
    sqlite3_close(writer);
    EXPECT_EQ(reports.log, (SqlLog{"OPEN", "rows 1", "result complete", "result complete", "CLOSE"}));
    ASSERT_EQ(reports.rows.size(), 1u);
    EXPECT_EQ(reports.rows[0][0].integer, 1);
    EXPECT_EQ(sqlConnFileValue(path, "select count(*) from t"), 2);
}

TEST_F(SqlConnectionTest, AKeyCreatesAnEncryptedDatabaseThatOpensOnlyWithThatKey) {
    const std::vector<uint8_t> key = sqlConnKey("0123456789abcdef");
    SqlConnection& db = make();
    db.open(sqlConnOpenRequest(path, key), SqlConnection::Mode::kSynchronous);
    run(u"create table secrets(v)");
    run(u"insert into secrets values ('plain-marker')");
    db.close();
    // The raw bytes are read after the close, when everything is on disk. Neither the value nor
    // the table name may appear, so the schema page is covered as well as the data.
    std::ifstream file(path, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(stored.find("plain-marker"), std::string::npos);
    EXPECT_EQ(stored.find("secrets"), std::string::npos);

    // Without a key it is no database, although the key it was made with is known here.
    db.open(sqlConnOpenRequest(path), SqlConnection::Mode::kSynchronous);
    // An in-memory database serves as the host for the attach, which has to refuse the encrypted
    // file without a key just as the open did, with the same code 26.
    db.open(":memory:", SqlConnection::Mode::kSynchronous);
    db.attach(SqlAttachRequest{"other", path, true, {}});
    db.close();
    db.open(sqlConnOpenRequest(path, sqlConnKey("fedcba9876543210")), SqlConnection::Mode::kSynchronous);
    EXPECT_FALSE(db.connected());
    db.open(sqlConnOpenRequest(path, key), SqlConnection::Mode::kSynchronous);
    run(u"select v from secrets");
    EXPECT_EQ(reports.log,
              (SqlLog{"OPEN", "result complete", "result complete", "CLOSE", "fail OPEN 26", "OPEN",
                      "fail ATTACH 26", "CLOSE", "fail OPEN 26", "OPEN", "rows 1", "result complete"}));
    ASSERT_EQ(reports.rows.size(), 1u);
    EXPECT_EQ(reports.rows[0][0].text, u"plain-marker");
}

TEST_F(SqlConnectionTest, AttachedFilesAreStampedAndAShortKeyReopensAsItsRepetition) {
    SqlConnection& db = make();
    db.open(":memory:", SqlConnection::Mode::kSynchronous);
    const std::string attached = base + "/it's attached.db";
    // Key bytes below 0x10 and above 0x7f travel as two hex digits each.
    const std::vector<uint8_t> key = {0x01, 0xff, 0x7f, 0x80, 0x0a};
    // The third field says whether the file already exists: false here, where the attach creates
    // it, and true when it is attached again further down. The quote in the database name checks
    // the quoting in attach and in detach.
    db.attach(SqlAttachRequest{"o'ther", attached, false, key});
    run(u"create table \"o'ther\".t(v)");
    run(u"insert into \"o'ther\".t values ('plain-marker')");
    db.attach(SqlAttachRequest{"scratch", ":memory:", false, {}});
    run(u"create table scratch.s(v)");
    db.detach("o'ther");
    db.detach("scratch");

    std::vector<uint8_t> repeated;
    for (size_t i = 0; i < 16; ++i) repeated.push_back(key[i % key.size()]);
    db.attach(SqlAttachRequest{"again", attached, true, repeated});
    run(u"select v from again.t");
    EXPECT_EQ(reports.log,
              (SqlLog{"OPEN", "ATTACH", "result complete", "result complete", "ATTACH", "result complete",
                      "DETACH", "DETACH", "ATTACH", "rows 1", "result complete"}));
    ASSERT_EQ(reports.rows.size(), 1u);
    EXPECT_EQ(reports.rows[0][0].text, u"plain-marker");
    db.close();
    std::ifstream file(attached, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(stored.find("plain-marker"), std::string::npos);

    // Stamped like an opened file: read through the codec with the key.
    db.open(sqlConnOpenRequest(attached, key), SqlConnection::Mode::kSynchronous);
    EXPECT_EQ(db.formatVersion(), kSqlStampedUserVersion);
}

TEST_F(SqlConnectionTest, AnAttachFailureReportsTheFileNameWithoutItsDirectories) {
    SqlConnection& db = make();
    db.open(":memory:", SqlConnection::Mode::kSynchronous);
    db.attach(SqlAttachRequest{"other", base + "/no/such/dir/x.db", false, {}});
    EXPECT_EQ(reports.log, (SqlLog{"OPEN", "fail ATTACH 14 #2201"}));
    // The message and its argument carry just "x.db"; the directories of the path that was asked
    // for do not get into the report.
    EXPECT_EQ(reports.failures[0].details, "unable to open database: 'x.db'");
    EXPECT_EQ(reports.failures[0].detailArguments, (std::vector<std::string>{"x.db"}));
}

TEST_F(SqlConnectionTest, ClosingEndsAnOpenTransactionByTheContentsVersion) {
    struct Case {
        int contentVersion;
        int64_t rowsKept;
    };
    // The content version decides what a close does with a transaction that is still open. With 10
    // the insert is rolled back and no row is left; with 9 it is committed and the row stays. The
    // table was created before the begin, so it is there both times.
    for (const Case c : {Case{10, 0}, Case{9, 1}}) {
        std::filesystem::remove(path);
        SqlConnection& db = make();
        // Set before the open, so it is in force for the whole life of the database, including the
        // close that ends the transaction.
        db.setContentVersion(c.contentVersion);
        db.open(path, SqlConnection::Mode::kSynchronous);
        run(u"create table t(v)");
        db.begin("");
        run(u"insert into t values (1)");
        db.close();
        EXPECT_EQ(reports.log.back(), "CLOSE");
        EXPECT_EQ(sqlConnFileValue(path, "select count(*) from t"), c.rowsKept) << c.contentVersion;
        // Statements go before their connection, and both before the next round removes the file.
        statements.clear();
        connection.reset();
    }
}

TEST_F(SqlConnectionTest, ScriptSqlFailuresCarryTheirDetails) {
    SqlConnection& db = make();
    db.open(path, SqlConnection::Mode::kSynchronous);
    // Refused before it can take effect: the last check finds the file's user version still at the
    // stamped value and not 5.
    run(u"pragma user_version = 5");
    run(u"create table t(v unique)");
    run(u"insert into t values (1)");
    run(u"insert into t values (1)");
    run(u"vacuum into 'copy.db'");
    EXPECT_EQ(reports.log, (SqlLog{"OPEN", "fail EXECUTE 1 #2005", "result complete", "result complete",
                                   "fail EXECUTE 19 #2206", "fail EXECUTE 1 #2037"}));
    EXPECT_EQ(reports.failures[0].details, "PRAGMA is not allowed in SQL.");
    EXPECT_EQ(reports.failures[1].details, "column 'v' is not unique");
    EXPECT_EQ(reports.failures[1].detailArguments, (std::vector<std::string>{"v"}));
    EXPECT_EQ(sqlConnFileValue(path, "pragma user_version"), kSqlStampedUserVersion);
}

TEST_F(SqlConnectionTest, ReencryptingChangesTheKeyTheFileOpensWith) {
    const std::vector<uint8_t> oldKey = sqlConnKey("0123456789abcdef"),
                               newKey = sqlConnKey("fedcba9876543210");
    SqlConnection& db = make();
    db.open(sqlConnOpenRequest(path, oldKey), SqlConnection::Mode::kAsynchronous);
    run(u"create table t(v)");
    run(u"insert into t values ('kept')");
    db.rekey(newKey);
    deliverUntil(4);
    db.close();
    deliverUntil(5);
    // The old key is tried first and must fail; the same connection then opens with the new key.
    // The mode is chosen anew by every open, so a connection that was asynchronous before can go
    // on as a synchronous one.
    db.open(sqlConnOpenRequest(path, oldKey), SqlConnection::Mode::kSynchronous);
    db.open(sqlConnOpenRequest(path, newKey), SqlConnection::Mode::kSynchronous);
    run(u"select v from t");
    db.rekey(sqlConnKey("0123456789abcdef"));
    EXPECT_EQ(reports.log, (SqlLog{"OPEN", "result complete", "result complete", "REENCRYPT", "CLOSE",
                                   "fail OPEN 26", "OPEN", "rows 1", "result complete", "REENCRYPT"}));
    db.close();

    // A plain database has no key to change.
    const std::string plain = base + "/plain.db";
    db.open(plain, SqlConnection::Mode::kSynchronous);
    db.rekey(newKey);
    // Changing the key needs a database that was opened with one. On a plain file the operation
    // fails with a bare code, so detailId stays -1.
    EXPECT_EQ(reports.log.back(), "fail REENCRYPT 102");
    EXPECT_EQ(reports.failures.back().detailId, -1);
}

TEST_F(SqlConnectionTest, AnAsynchronousCloseComesAfterTheQueuedWorkAndLaterWorkFindsNoDatabase) {
    SqlConnection& db = make();
    db.open(path, SqlConnection::Mode::kAsynchronous);
    deliverUntil(1);
    run(u"create table t(v)");
    run(u"insert into t values (1)");
    deliverUntil(3);
    // The begin and the savepoint are still open when the close reaches the front of the queue.
    // The close must succeed all the same, and the row inserted before them, already committed on
    // its own, must still be in the file.
    db.begin("");
    db.setSavepoint("s");
    db.close();
    EXPECT_TRUE(db.connected()) << "the close is pending";
    SqlStatement& late = statement(u"select count(*) from t");
    ASSERT_TRUE(late.execute(-1));
    db.begin("");
    // Work queued behind the close still gets one report each, in order: the execution ends with
    // code 4 and the begin with detail 1002. Together with the three earlier reports, BEGIN,
    // SET_SAVEPOINT and CLOSE that makes eight.
    deliverUntil(8);
    EXPECT_EQ(reports.log, (SqlLog{"OPEN", "result complete", "result complete", "BEGIN", "SET_SAVEPOINT",
                                   "CLOSE", "fail EXECUTE 4", "fail BEGIN 1 #1002"}));
    EXPECT_FALSE(db.connected());
    EXPECT_EQ(sqlConnFileValue(path, "select count(*) from t"), 1);
}

// A close finalizes every prepared statement before the database closes: a statement
// stopped after its first row no longer holds a read transaction that the close would
// try to end, and the file is closed at once.
TEST_F(SqlConnectionTest, ACloseFinalizesThePreparedStatementsBeforeTheDatabaseCloses) {
    for (const SqlConnection::Mode mode :
         {SqlConnection::Mode::kSynchronous, SqlConnection::Mode::kAsynchronous}) {
        const char* name = mode == SqlConnection::Mode::kSynchronous ? "synchronous" : "asynchronous";
        SqlConnection& db = reopenFresh(mode);
        run(u"create table t(v)");
        run(u"insert into t values (1), (2), (3)");
        SqlStatement& partial = statement(u"select v from t");
        // Fetching one of three rows leaves the statement in the middle of its result, so it is
        // prepared but not complete when the close comes. `kept` covers the other situation, a
        // statement that finished and stays prepared for its next run.
        ASSERT_TRUE(partial.execute(1));
        SqlStatement& kept = statement(u"select count(*) from t");
        ASSERT_TRUE(kept.execute(-1));
        // Seven reports are due: OPEN, two results, then rows and result for each of the two
        // selects. In the synchronous round they are already logged and the call returns at once.
        deliverUntil(7);
        ASSERT_TRUE(partial.prepared()) << name;
        ASSERT_FALSE(partial.complete()) << name;
        ASSERT_TRUE(kept.prepared()) << name << ": a select keeps its prepared statement";
        db.close();
        deliverUntil(8);
        EXPECT_EQ(reports.log, (SqlLog{"OPEN", "result complete", "result complete", "rows 1", "result more",
                                       "rows 1", "result complete", "CLOSE"}))
            << name;
        EXPECT_FALSE(partial.prepared()) << name;
        EXPECT_TRUE(partial.complete()) << name;
        EXPECT_FALSE(kept.prepared()) << name;
        // Nothing holds the file: another connection takes it for writing.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        // An exclusive transaction can start only when no other connection holds a lock on the
        // file, so a read lock left behind by the half-read select would make this fail.
        EXPECT_EQ(sqlite3_exec(other, "begin exclusive; insert into t values (4); commit;", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK)
            << name << ": " << sqlite3_errmsg(other);
        sqlite3_close(other);
    }
}

// A synchronous execution whose rows reach a script that closes the connection keeps
// its prepared statement until it has stopped stepping; it ends as aborted.
TEST_F(SqlConnectionTest, ACloseFromInsideASynchronousExecutionAbortsItWithoutPullingItsStatement) {
    SqlConnection& db = make();
    db.open(path, SqlConnection::Mode::kSynchronous);
    run(u"create table t(v)");
    run(u"insert into t values (1), (2), (3)");
    db.registerUpdateNotification();  // the run leaves the hook to the close
    SqlStatement& select = statement(u"select v from t");
    // The close runs from inside execute(), while the statement is between two rows. The log shows
    // the order that follows: the first row, CLOSE, then the execution's own failure with code 4;
    // the other two rows are never reported.
    reports.onRows = [&] { db.close(); };
    ASSERT_TRUE(select.execute(-1));
    EXPECT_EQ(reports.log,
              (SqlLog{"OPEN", "result complete", "result complete", "rows 1", "CLOSE", "fail EXECUTE 4"}));
    EXPECT_FALSE(select.prepared());
    EXPECT_FALSE(db.connected());
}

TEST_F(SqlConnectionTest, AnotherKeyDoesNotReachADatabaseThatIsOpen) {
    const std::vector<uint8_t> key = sqlConnKey("0123456789abcdef");
    SqlConnection& first = make();
    first.open(sqlConnOpenRequest(path, key), SqlConnection::Mode::kSynchronous);
    run(u"create table t(v)");
    // Both connections report to the same listener, so their events mix in one log. This one is a
    // local object and goes away at the end of the test body, before TearDown stops the workers.
    SqlConnection second(registry, &player, reports);
    second.open(sqlConnOpenRequest(path, sqlConnKey("fedcba9876543210")), SqlConnection::Mode::kSynchronous);
    EXPECT_FALSE(second.connected());
    // The open connection's pages stay under its key.
    run(u"insert into t values ('after')");
    second.open(sqlConnOpenRequest(path, key), SqlConnection::Mode::kSynchronous);
    EXPECT_TRUE(second.connected());
    second.close();
    // With both connections closed, the file is opened afresh under the original key. Reading the
    // row written after the refused open shows that the other key did not touch the pages of the
    // open database.
    first.close();
    first.open(sqlConnOpenRequest(path, key), SqlConnection::Mode::kSynchronous);
    run(u"select v from t");
    EXPECT_EQ(reports.log, (SqlLog{"OPEN", "result complete", "fail OPEN 26", "result complete", "OPEN",
                                   "CLOSE", "CLOSE", "OPEN", "rows 1", "result complete"}));
}

// ----- schemas

class SqlSchemaLoadTest : public SqlConnectionTest {
protected:
    // A database with two tables, a view, an index and a trigger.
    SqlConnection& openSchemaFixture() {
        SqlConnection& db = make();
        db.open(path, SqlConnection::Mode::kSynchronous);
        // The columns are picked to differ: an auto-incrementing key, a not-null text with a
        // collation, a text with another collation, and one without a declared type. The
        // autoincrement makes SQLite add a table of its own, which must not show up in the loaded
        // lists.
        run(u"create table books (id integer primary key autoincrement, title text not null collate nocase, "
            u"note text collate rtrim, price)");
        run(u"create table shelves (name text)");
        run(u"create view cheap as select title, price from books where price < 5");
        run(u"create index books_by_title on books(title)");
        run(u"create trigger shelve after insert on books begin insert into shelves values (new.title); end");
        // Tests start from an empty log, so their expected lists leave out the six setup reports.
        reports.log.clear();
        return db;
    }
    std::vector<std::string> loaded() {
        std::vector<std::string> names;
        for (const SqlSchemaEntry& entry : reports.schema) names.push_back(entry.type + ":" + entry.name);
        return names;
    }
    // The pointer goes into `reports.schema` and is good only until that list changes. Returns
    // null when no entry has the name, so tests check it before they rely on it.
    const SqlSchemaEntry* entryNamed(const std::string& name) {
        for (const SqlSchemaEntry& entry : reports.schema)
            if (entry.name == name) return &entry;
        return nullptr;
    }
};

TEST_F(SqlSchemaLoadTest, TypeAndNameChooseTheObjectsAndNothingFoundFailsWithWhatWasAskedFor) {
    struct Case {
        std::string type, name, database;
        std::vector<std::string> found;  // empty: the load fails
        int32_t detailId;
        std::string details;
    };
    // A name matches objects that belong to a table as well as the table itself: "books" also
    // finds its index and its trigger, and type "index" with "books" finds books_by_title. The
    // view reads from books but does not belong to it, so it is not found. On failure the detail
    // tells what was asked for: 1007 type and name, 1008 name only, 1009 type only, 1010 neither.
    const std::vector<Case> cases = {
        {"",
         "",
         "main",
         {"table:books", "table:shelves", "view:cheap", "index:books_by_title", "trigger:shelve"},
         -1,
         ""},
        {"table", "", "main", {"table:books", "table:shelves"}, -1, ""},
        {"", "books", "main", {"table:books", "index:books_by_title", "trigger:shelve"}, -1, ""},
        {"table", "books", "main", {"table:books"}, -1, ""},
        {"index", "books", "main", {"index:books_by_title"}, -1, ""},
        {"view", "cheap", "main", {"view:cheap"}, -1, ""},
        {"table",
         "nothing",
         "main",
         {},
         1007,
         "The schema object with name 'nothing' of type 'table' in database 'main' was not found."},
        {"",
         "it's",
         "main",
         {},
         1008,
         "The schema object with name 'it's' in database 'main' was not found."},
        {"trigger",
         "",
         "temp",
         {},
         1009,
         "No schema objects with type 'trigger' in database 'temp' were found."},
        {"", "", "temp", {}, 1010, "No schema objects in database 'temp' were found."},
    };
    openSchemaFixture();
    for (const Case& c : cases) {
        reports.log.clear();
        // Schema entries pile up over successive loads, so they are dropped before each case to
        // compare just what this load found.
        reports.schema.clear();
        reports.failures.clear();
        connection->loadSchema(c.type, c.name, c.database, false);
        const std::string what = c.type + "/" + c.name + "/" + c.database;
        if (c.found.empty()) {
            EXPECT_EQ(reports.log, (SqlLog{"fail SCHEMA 1 #" + std::to_string(c.detailId)})) << what;
            ASSERT_FALSE(reports.failures.empty()) << what;
            EXPECT_EQ(reports.failures.back().details, c.details) << what;
            EXPECT_EQ(reports.failures.back().detailArguments.back(), c.database) << what;
            continue;
        }
        EXPECT_EQ(loaded(), c.found) << what;
        EXPECT_EQ(reports.log.back(), "SCHEMA") << what;
    }
    // A database that does not exist fails where the query is prepared.
    reports.failures.clear();
    // The name ends in a double quote, so it also has to survive being written into the query.
    // Type and name are empty, hence the same detail 1010 as for a database without objects.
    connection->loadSchema("", "", "elsewhere\"", false);
    ASSERT_EQ(reports.failures.size(), 1u);
    EXPECT_EQ(reports.failures[0].resultCode, uint32_t(SQLITE_ERROR));
    EXPECT_EQ(reports.failures[0].detailId, 1010);
}

TEST_F(SqlSchemaLoadTest, ColumnsCarryTheirDeclaredTypeKeyNullabilityAndCollation) {
    openSchemaFixture();
    // Long column names must not reach the records, and stay on afterwards.
    ASSERT_EQ(connection->setColumnNameStyle("long"), SQLITE_OK);
    connection->loadSchema("", "", "main", true);
    const SqlSchemaEntry* books = entryNamed("books");
    ASSERT_NE(books, nullptr);
    struct Expected {
        std::string name, type, collation;
        bool primaryKey, allowNull, autoIncrement;
    };
    // Some values are not what the SQL text suggests. The primary key allows null because it was
    // not declared "not null", a column without a type gives an empty one, the "rtrim" collation
    // is reported as "binary", and "nocase" comes back as "noCase".
    const std::vector<Expected> columns = {
        {"id", "INTEGER", "binary", true, true, true},
        {"title", "TEXT", "noCase", false, false, false},
        {"note", "TEXT", "binary", false, true, false},
        {"price", "", "binary", false, true, false},
    };
    ASSERT_EQ(books->columns.size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const SqlColumnRecord& got = books->columns[i];
        EXPECT_EQ(got.name, columns[i].name);
        EXPECT_EQ(got.dataType, columns[i].type) << got.name;
        EXPECT_EQ(got.collation, columns[i].collation) << got.name;
        EXPECT_EQ(got.primaryKey, columns[i].primaryKey) << got.name;
        EXPECT_EQ(got.allowNull, columns[i].allowNull) << got.name;
        EXPECT_EQ(got.autoIncrement, columns[i].autoIncrement) << got.name;
    }
    const SqlSchemaEntry* view = entryNamed("cheap");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->columns.size(), 2u);
    for (const SqlColumnRecord& column : view->columns) {
        EXPECT_FALSE(column.hasDataType) << column.name;
        EXPECT_TRUE(column.allowNull) << column.name;
        EXPECT_FALSE(column.primaryKey || column.autoIncrement) << column.name;
        EXPECT_EQ(column.collation, "binary") << column.name;
    }
    EXPECT_EQ(view->columns[0].name, "title");
    EXPECT_TRUE(entryNamed("books_by_title")->columns.empty()) << "indices list no columns";
    EXPECT_EQ(entryNamed("shelve")->tableName, "books");

    run(u"insert into books (title) values ('x')");
    SqlStatement& joined = statement(u"select books.title from books");
    ASSERT_TRUE(joined.execute(-1));
    ASSERT_EQ(reports.columns.size(), 1u);
    // In the long style SQLite names the column books.title, and the dot becomes an underscore.
    // Seeing this name after the load shows that the style was put back.
    EXPECT_EQ(reports.columns[0].name, "books_title") << "long names are still on";
}

TEST_F(SqlSchemaLoadTest, AnAsynchronousLoadSendsItsObjectsAheadOfItsReport) {
    openSchemaFixture();
    // The fixture's connection is closed and the log cleared, so the log compared below begins
    // with the OPEN of the asynchronous connection.
    connection->close();
    reports.log.clear();
    SqlConnection& db = make();
    db.open(path, SqlConnection::Mode::kAsynchronous);
    db.loadSchema("", "", "main", true);
    deliverUntil(3);
    EXPECT_EQ(reports.log, (SqlLog{"OPEN", "schema main 5 last", "SCHEMA"}));
    ASSERT_NE(entryNamed("books"), nullptr);
    EXPECT_EQ(entryNamed("books")->columns.size(), 4u) << "columns are read on the worker";
}

// ----- cancel

class SqlCancelTest : public SqlConnectionTest {
protected:
    // running(): says that a statement runs on the worker, and holds it there while
    // `hold` is set.
    void installRunningSignal(SqlConnection& db) {
        // A lambda without captures converts to the C function pointer SQLite wants, so the test
        // object travels as user data instead. The function belongs to this database handle, so it
        // has to be installed after the open has completed.
        sqlite3_create_function(
            db.database(), "running", 0, SQLITE_UTF8, this,
            [](sqlite3_context* context, int, sqlite3_value**) {
                auto* self = static_cast<SqlCancelTest*>(sqlite3_user_data(context));
                std::unique_lock lock(self->signalLock);
                // The flag is set and never cleared, so a test can wait once for the worker to
                // arrive. The mutex is needed because this runs on the worker while the test reads
                // the flag.
                self->running = true;
                self->signalChanged.notify_all();
                // The wait gives up the mutex while it sleeps, so setHold() can take it and
                // release the worker. With `hold` unset it returns at once.
                self->signalChanged.wait(lock, [&] { return !self->hold; });
                // The function answers 1, which serves as the starting row of the recursive query
                // in the cancel test.
                sqlite3_result_int(context, 1);
            },
            nullptr, nullptr);
    }
    // An asynchronous connection, open, with running() and a table t(v).
    SqlConnection& openSignalledWithTable() {
        SqlConnection& db = make();
        db.open(path, SqlConnection::Mode::kAsynchronous);
        // The database handle is needed on the next line, and with an asynchronous open it is
        // there only after the OPEN was reported.
        deliverUntil(1);
        installRunningSignal(db);
        run(u"create table t(v)");
        return db;
    }
    void setHold(bool held) {
        std::lock_guard lock(signalLock);
        hold = held;
        signalChanged.notify_all();
    }
    // Waits for the worker to reach running(); the bound only keeps a broken worker from
    // hanging the test.
    void waitUntilRunning() {
        std::unique_lock lock(signalLock);
        ASSERT_TRUE(signalChanged.wait_for(lock, std::chrono::seconds(60), [&] { return running; }))
            << "the worker reached the statement";
    }
    void TearDown() override {
        // If a test stops at a failed assertion while `hold` is set, the worker would stay inside
        // running() and the base teardown would wait for it without end. Releasing it has to come
        // first.
        setHold(false);
        SqlConnectionTest::TearDown();
    }
    // Guards `running` and `hold`, which the worker and the test both use.
    std::mutex signalLock;
    std::condition_variable signalChanged;
    bool running = false;
    bool hold = false;
};

TEST_F(SqlCancelTest, AnAsynchronousCancelAbortsTheRunningAndQueuedExecutionsButNotTheTextOperations) {
    SqlConnection& db = openSignalledWithTable();
    db.begin("");
    // Runs until interrupted: a billion rows.
    SqlStatement& endless = statement(
        u"with recursive n(i) as (select running() union all select i + 1 from n where i < 1000000000) "
        u"select count(*) from n");
    ASSERT_TRUE(endless.execute(-1));
    SqlStatement& queued = statement(u"insert into t values (1)");
    ASSERT_TRUE(queued.execute(-1));
    // Makes sure that the first statement is really being stepped when the cancel comes. Without
    // it, the cancel could find both executions still in the queue, and interrupting a running one
    // would go untested.
    waitUntilRunning();

    db.commit();  // queued when the cancel comes: text operations still run
    EXPECT_EQ(db.cancel(), SqlCancelOutcome::kReported);
    EXPECT_EQ(db.cancel(), SqlCancelOutcome::kAlreadyPending) << "one report for overlapping cancels";
    // The queue keeps its order: both executions fail with code 4, the commit queued after them
    // still runs, and the single CANCEL comes last, the seventh report. The second cancel adds
    // none.
    deliverUntil(7);
    EXPECT_EQ(reports.log, (SqlLog{"OPEN", "result complete", "BEGIN", "fail EXECUTE 4", "fail EXECUTE 4",
                                   "COMMIT", "CANCEL"}));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(reports.failures[i].detailId, -1) << "aborts carry no details";
        EXPECT_TRUE(reports.failures[i].details.empty());
    }
    EXPECT_FALSE(endless.prepared());
    EXPECT_FALSE(endless.executing());

    // Once reported, executions run again.
    ASSERT_TRUE(queued.execute(-1));
    deliverUntil(8);
    EXPECT_EQ(reports.log.back(), "result complete");
}

TEST_F(SqlCancelTest, ACancelQueuedBehindWorkRollsBackTheTransactionWhenTheQueueIsEmpty) {
    SqlConnection& db = make();
    db.open(path, SqlConnection::Mode::kAsynchronous);
    deliverUntil(1);
    run(u"create table t(v)");
    db.begin("");
    run(u"insert into t values (1)");
    // All four operations are reported before the cancel is made, so the worker has nothing left
    // to abort and what remains for the cancel is the open transaction.
    deliverUntil(4);
    ASSERT_EQ(reports.log, (SqlLog{"OPEN", "result complete", "BEGIN", "result complete"}));
    EXPECT_EQ(db.cancel(), SqlCancelOutcome::kReported);
    deliverUntil(5);
    EXPECT_EQ(reports.log.back(), "CANCEL");
    // SQLite answers 1 when no explicit transaction is open. The later count of 0 confirms that
    // the insert is gone, while the table, created before the begin, is still there.
    EXPECT_EQ(sqlite3_get_autocommit(db.database()), 1) << "the transaction was rolled back";
    SqlStatement& count = statement(u"select count(*) as n from t");
    ASSERT_TRUE(count.execute(-1));
    deliverUntil(7);
    ASSERT_EQ(reports.rows.size(), 1u);
    EXPECT_EQ(reports.rows[0][0].integer, 0);
}

TEST_F(SqlCancelTest, ASynchronousCancelDropsThePreparedStatementsAndRollsBackOnlyAnOpenTransaction) {
    SqlConnection& db = make();
    db.open(path, SqlConnection::Mode::kSynchronous);
    run(u"create table t(v)");
    run(u"insert into t values (1), (2), (3)");
    SqlStatement& select = statement(u"select v from t");
    ASSERT_TRUE(select.execute(1));
    EXPECT_FALSE(select.complete());
    // No transaction is open, so the outcome is kNothing, yet the cancel still has an effect: the
    // select that had fetched one of three rows loses its prepared statement and counts as
    // complete.
    EXPECT_EQ(db.cancel(), SqlCancelOutcome::kNothing);
    EXPECT_FALSE(select.prepared());
    EXPECT_TRUE(select.complete());
    db.begin("");
    EXPECT_EQ(db.cancel(), SqlCancelOutcome::kNothing) << "a deferred begin holds no transaction yet";
    run(u"insert into t values (4)");
    // The begin survived the cancel before it, since that one found nothing to roll back. The
    // insert then opens the real transaction, and this time the outcome is kRollBack.
    EXPECT_EQ(db.cancel(), SqlCancelOutcome::kRollBack);
}

TEST_F(SqlCancelTest, AStatementCancelAbortsItsQueuedExecutionOnly) {
    openSignalledWithTable();
    // The hold is set before the select is queued, so the worker stays inside running() and the
    // insert is sure to be waiting in the queue when it is cancelled. Releasing the worker earlier
    // would let the insert run.
    setHold(true);
    run(u"select running()");
    SqlStatement& insert = statement(u"insert into t values (1)");
    ASSERT_TRUE(insert.execute(-1));
    waitUntilRunning();
    insert.cancel();
    setHold(false);
    deliverUntil(5);
    // The running select ends normally with its row and result; just the insert, cancelled by its
    // own statement, ends with code 4.
    EXPECT_EQ(reports.log,
              (SqlLog{"OPEN", "result complete", "rows 1", "result complete", "fail EXECUTE 4"}));
}

// ----- row changes

TEST_F(SqlConnectionTest, RowChangesAreReportedPerKindOnlyWhileAsked) {
    for (const SqlConnection::Mode mode :
         {SqlConnection::Mode::kSynchronous, SqlConnection::Mode::kAsynchronous}) {
        const bool synchronous = mode == SqlConnection::Mode::kSynchronous;
        SqlConnection& db = reopenFresh(mode);
        deliverUntil(1);  // an execution made before the database opened asks for no changes
        run(u"create table t(v)");
        run(u"insert into t values (0)");
        // Requests are counted: two made and one taken back leave one, so the next three
        // statements still report their changes. After the next removal the insert of 3 brings a
        // result and no change.
        db.registerUpdateNotification();
        db.registerUpdateNotification();
        db.unregisterUpdateNotification();
        run(u"insert into t values (1)");
        run(u"update t set v = 2 where v = 1");
        run(u"delete from t where v = 2");
        db.unregisterUpdateNotification();
        db.unregisterUpdateNotification();  // never below none
        run(u"insert into t values (3)");
        deliverUntil(10);
        // Each change comes before the result of the statement that made it. The codes are 18 for
        // the insert, 23 for the update and 9 for the delete, and the row id is 2 because the row
        // with value 0 took id 1 before reporting was asked for.
        EXPECT_EQ(reports.log, (SqlLog{"OPEN", "result complete", "result complete", "change 18 main.t 2",
                                       "result complete", "change 23 main.t 2", "result complete",
                                       "change 9 main.t 2", "result complete", "result complete"}))
            << (synchronous ? "synchronous" : "asynchronous");
    }
}

// ----- column names

TEST_F(SqlConnectionTest, TheColumnNameStyleNamesResultColumnsAndStatementsPrepareAgain) {
    struct Case {
        std::string style;
        std::vector<std::string> names;
    };
    // In the default style a plain column keeps its name while one written as t.y becomes t_y;
    // "short" drops the table from both and "long" adds it to both. "LONG" is accepted but gives
    // the default names, and as it follows "long", it also shows that the earlier style does not
    // stay on.
    const Case cases[] = {
        {"default", {"x", "t_y"}},
        {"short", {"x", "y"}},
        {"long", {"t_x", "t_y"}},
        {"LONG", {"x", "t_y"}},  // only the lower-case names are styles
    };
    SqlConnection& db = make();
    db.open(path, SqlConnection::Mode::kSynchronous);
    run(u"create table t(x, y)");
    run(u"insert into t values (1, 2)");
    // One statement serves all the cases. It was prepared under the previous style, so the new
    // names can appear only if a change of style makes it prepare again.
    SqlStatement& select = statement(u"select x, t.y from t");
    for (const Case& c : cases) {
        ASSERT_EQ(db.setColumnNameStyle(c.style), SQLITE_OK);
        ASSERT_TRUE(select.execute(-1)) << c.style;
        std::vector<std::string> names;
        for (const SqlColumn& column : reports.columns) names.push_back(column.name);
        EXPECT_EQ(names, c.names) << c.style;
    }
    db.close();
    EXPECT_EQ(db.setColumnNameStyle("short"), SQLITE_MISUSE) << "no database";
}

}  // namespace
}  // namespace storage

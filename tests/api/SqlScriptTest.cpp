// SQLConnection, SQLStatement, SQLResult, SQLError and Responder as scripts use them, in
// a player's script world: synchronous connections report before the call returns and
// throw their failures; asynchronous ones report on the player's thread when the player
// delivers its messages, in the order the calls were made.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/net/ASyncManager.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/TracingPlayer.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace Quenvar {
namespace {

namespace Id = coreplayer::PlayerErrorId;

// Drives the database classes through script calls and reads their outcome from result objects,
// thrown errors and a per-thread ListenerLog. Synchronous tests look at the log straight after a
// call; asynchronous ones go through pumpUntil, which delivers messages on the test's thread and
// sleeps on SqlScriptWakes until the player asks for another delivery. The log is shared by all
// the listeners of a test, so its counts are totals, and SetUp and openAsyncAndWait empty it.
// Databases in files live in a temporary directory made for each test.
constexpr ApiVersion kSqlScriptApiVersion = 68;

// Counts the player's requests to deliver its messages (a post to its empty queue from a
// worker, or a delivery that left messages behind), so a test waits for the next one.
class SqlScriptWakes {
public:
    // May run on a worker thread while the test thread reads the count or sleeps in waitPast, so
    // the change is made under the lock before the waiter is notified.
    void wake() {
        std::lock_guard lock(m_lock);
        ++m_count;
        m_changed.notify_all();
    }
    // Take this reading before delivering messages and pass it to waitPast afterwards; the pair
    // works only in that order.
    uint64_t count() {
        std::lock_guard lock(m_lock);
        return m_count;
    }
    // False when no request came after `seen`; the bound only keeps a broken worker from
    // hanging the test.
    bool waitPast(uint64_t seen) {
        std::unique_lock lock(m_lock);
        // The condition is tested before sleeping, so a wake that arrived between count() and this
        // call returns at once. It also makes spurious wakeups harmless, since the wait resumes
        // while the count still equals `seen`.
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_count != seen; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    uint64_t m_count = 0;
};

// Replaces the player's wake request with a count, which leaves the test in charge of when
// messages are delivered. Nothing is delivered until pumpUntil calls the player from the test's
// own thread.
class SqlScriptPlayer final : public TracingPlayer {
public:
    SqlScriptPlayer(Zunder::GC* collector, SqlScriptWakes& wakes)
        : TracingPlayer(collector), m_wakes(wakes) {}
    // Must not deliver messages itself: the request can come from a worker, and listeners have to
    // run on the test's thread, where the log they fill is read.
    void wakeMainThread() override { m_wakes.wake(); }

private:
    SqlScriptWakes& m_wakes;  // the test's, outliving the player
};

class SqlScriptTest : public WorkerWorldTest {
public:
    // The order matters. Globals need their async manager before createCore attaches them to the
    // player, the library needs the script world, and the listeners need the finished fixture.
    void SetUp() override {
        globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this, kSqlScriptApiVersion);
        listeners = std::make_unique<Listeners>(*this);
        // The log belongs to the thread and not to the fixture, so entries left by an earlier test
        // on the same thread would otherwise count towards this one's waits.
        ListenerLog::ofThisThread() = ListenerLog{};
        // mkdtemp writes the chosen name over the trailing X characters, so this must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/sql-script-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Resolving links gives one real path for the directory, even where /tmp itself is a link.
        base = std::filesystem::canonical(pattern).string();
    }
    // Takes things down in reverse order of dependence: listeners, then the core, then the player
    // that was attached to it, then the base world. The directory goes last, when the player whose
    // connections may have had files open in it is gone.
    void TearDown() override {
        listeners.reset();
        player->releaseAvmCore();
        player.reset();
        WorkerWorldTest::TearDown();
        std::filesystem::remove_all(base);
    }
    // The player comes first because PlayerAvmCore is constructed with it, and it gets its
    // collector and globals before that constructor runs. setAvmCore then closes the circle, so
    // each of the two knows the other.
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<SqlScriptPlayer>(collector, wakes);
        player->attachCollector(collector);
        player->attachGlobals(globals);
        auto* made = new coreplayer::PlayerAvmCore(player.get());
        player->setAvmCore(made);
        return made;
    }

    Atom newConnection() { return keep(construct(definition("SQLConnection", "vantor.data"))); }
    // Makes a script File for a path under the test's directory without creating anything on disk.
    // A path whose parent directories do not exist can therefore be passed as well, which one test
    // uses to make an open fail.
    Atom newFile(const std::string& name) {
        return keep(construct(definition("File", "vantor.filesystem"), {text((base + "/" + name).c_str())}));
    }
    // Prepares a statement without running it, so a caller can still set parameters, an item class
    // or listeners before execute.
    Atom newStatement(Atom connection, const char* sql) {
        const Atom statement = keep(construct(definition("SQLStatement", "vantor.data")));
        set(statement, "sqlConnection", connection);
        set(statement, "text", text(sql));
        return statement;
    }
    // The length is what the key checks look at: 15 and 17 bytes are refused, 16 are accepted.
    // Tests that just need a ByteArray of a given size use it too.
    Atom newKey(uint32_t length) {
        const Atom key = keep(construct(definition("ByteArray", "vantor.utils")));
        set(key, "length", uintToAtom(length));
        return key;
    }
    // Runs `sql` on the connection and answers its result.
    Atom run(Atom connection, const char* sql) {
        const Atom statement = newStatement(connection, sql);
        // Fits synchronous connections only, because getResult follows at once and an asynchronous
        // result would not have arrived yet. When execute throws, the error leaves through here
        // and getResult is never reached, which is what thrownBy relies on.
        call(statement, "execute");
        return keep(call(statement, "getResult"));
    }
    // Every type on every dispatcher gets the same script function, so events from a connection
    // and its statements land in one log in the order of delivery. Removing a listener later needs
    // this same function.
    void listen(Atom dispatcher, std::initializer_list<const char*> types) {
        for (const char* type : types)
            call(dispatcher, "addEventListener", {text(type), listeners->listener("describer")});
    }
    // Refers to the live log, so types().clear() starts a fresh count for the waits and
    // comparisons that follow.
    static std::vector<std::string>& types() { return ListenerLog::ofThisThread().types; }
    static std::vector<std::string>& descriptions() { return ListenerLog::ofThisThread().descriptions; }
    // The value the body threw, or undefined.
    Atom thrownBy(const std::function<void()>& body) {
        // Script errors cross native code as a C++ ScriptThrow, with the thrown value itself held
        // in core->currentException. The frame must exist before the body runs and be told of the
        // catch through beginCatch.
        ExceptionFrame frame(core);
        try {
            body();
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            return keep(core->currentException->atom);
        }
        // A body that throws undefined cannot be told from one that throws nothing, so callers
        // need to expect a real error object.
        return kUndefinedAtom;
    }
    // An SQLError's fields as one line.
    std::string describeSqlError(Atom error) {
        // Undefined from thrownBy ends up here, which lets a test state success as the expected
        // text "nothing thrown".
        if (!isObjectAtom(error)) return "nothing thrown";
        // Joins operation, error id, detail id and message, as in "execute 3115 #2013 SQL Error."
        // An error without a detail id shows -1, as in "reencrypt 3143 #-1" followed by its
        // message.
        std::string line = textOf(get(error, "operation")) + " " +
                           std::to_string(core->toInt32(get(error, "errorID"))) + " #" +
                           std::to_string(core->toInt32(get(error, "detailID"))) + " " +
                           textOf(get(error, "message"));
        return line;
    }
    // Delivers the player's messages as its thread does until `done`, waiting between
    // deliveries for the player to be asked for the next one.
    bool pumpUntil(const std::function<bool()>& done) {
        for (;;) {
            // Must be read before the delivery. A worker that posts just after the delivery has
            // emptied the queue raises the count past `seen`, so the wait returns at once; read
            // afterwards, that wake would already be included and the loop would sleep until the
            // time limit.
            const uint64_t seen = wakes.count();
            player->pumpAsyncMessagesIfIdle(1000);
            // Checked before waiting, because the delivery just made may have been the last one
            // and no further wake would follow it.
            if (done()) return true;
            if (!wakes.waitPast(seen)) return false;
        }
    }
    // The count is the total in the log and not the number of new events, so successive waits in a
    // test use growing numbers. The test is "at least" because one delivery can bring several
    // events.
    bool pumpUntilEvents(size_t count) {
        return pumpUntil([&] { return types().size() >= count; });
    }
    // Opens a database in memory asynchronously and delivers the open.
    void openAsyncAndWait(Atom connection) {
        call(connection, "addEventListener", {text("open"), listeners->listener("a")});
        call(connection, "openAsync");
        // A failed assertion here leaves only this helper and not the calling test, which then
        // goes on and fails at its own checks.
        ASSERT_TRUE(pumpUntil([&] { return !ListenerLog::ofThisThread().calls.empty(); }));
        // Drops the entries of the open, so the caller's waits and comparisons start from zero.
        ListenerLog::ofThisThread() = ListenerLog{};
    }
    // On an asynchronous connection, as application code: makes the table `create`
    // (one column, named first), stores the value `make` gives and selects it. The rows
    // arrive with no script running; answers the row.
    Atom asynchronousRoundTrip(const char* create, const std::function<Atom()>& make) {
        const Atom db = newConnection();
        openAsyncAndWait(db);
        Atom select = kUndefinedAtom;
        {
            // The frame ends with this block, before any messages are pumped. Statements are thus
            // made and executed as application code, while their rows are built later with that
            // code no longer on the stack.
            MovieScriptFrame frame(
                core, sandboxCodeContext(*this, *player, coreplayer::SecurityContext::kApplication));
            // Neither this nor the insert is waited for or listened to. The connection works
            // through its operations in call order, so the select at the end sees the table and
            // the row.
            call(newStatement(db, create), "execute");
            const Atom insert = newStatement(db, "insert into kept values (:v)");
            set(get(insert, "parameters"), ":v", make());
            call(insert, "execute");
            select = newStatement(db, "select * from kept");
            // Listening for error as well makes a failed select end the wait at once with the
            // wrong type, instead of running into the time limit.
            listen(select, {"result", "error"});
            call(select, "execute");
        }
        EXPECT_TRUE(pumpUntilEvents(1));
        EXPECT_EQ(types(), (std::vector<std::string>{"result"}));
        const Atom result = keep(call(select, "getResult"));
        // Without a result the caller gets undefined to compare, instead of a read through a null
        // object here.
        if (!isObjectAtom(result) || result == kNullObjectAtom) return kUndefinedAtom;
        return keep(atomObject(get(result, "data"))->getUintProperty(0));
    }
    // The names of the schema objects in one list of a schema result.
    std::vector<std::string> schemaNames(Atom result, const char* list) {
        std::vector<std::string> names;
        const Atom objects = get(result, list);
        // A missing or null list gives no names, so an empty answer does not tell whether the list
        // was absent or had no entries.
        if (!isObjectAtom(objects) || objects == kNullObjectAtom) return names;
        const int32_t length = core->toInt32(get(objects, "length"));
        for (int32_t i = 0; i < length; ++i)
            names.push_back(textOf(get(atomObject(objects)->getUintProperty(uint32_t(i)), "name")));
        return names;
    }
    // The values of `column` in the rows of a result.
    std::vector<std::string> column(Atom result, const char* name) {
        std::vector<std::string> values;
        const Atom data = get(result, "data");
        // A result without rows may carry no data array at all; that reads as an empty column, as
        // after a rollback that removed the only row.
        if (!isObjectAtom(data) || data == kNullObjectAtom) return values;
        const int32_t length = core->toInt32(get(data, "length"));
        for (int32_t i = 0; i < length; ++i)
            values.push_back(textOf(get(atomObject(data)->getUintProperty(uint32_t(i)), name)));
        return values;
    }

    // Handed to the player by createCore, so it has to outlive the player; the declaration order
    // sees to that should TearDown not get that far.
    coreplayer::CoreGlobals globals;
    // Declared before the player, which keeps a reference to it: members are destroyed in reverse
    // order.
    SqlScriptWakes wakes;
    std::unique_ptr<TracingPlayer> player;
    std::unique_ptr<Listeners> listeners;
    std::string base;
};

// One insert mixes a positional parameter with two named ones and is executed twice with new
// values, which shows that a statement and its parameters object can be reused. Reading the rows
// back then checks the type each column gives.
TEST_F(SqlScriptTest, SynchronousConnectionRunsStatementsWithBoundParametersAndGivesRowsAsObjects) {
    const Atom db = newConnection();
    listen(db, {"open", "begin", "commit", "close"});
    call(db, "open");
    EXPECT_EQ(get(db, "connected"), kTrueAtom);
    run(db, "create table books (id integer primary key, title text, price real, flag boolean)");

    const Atom insert = newStatement(db, "insert into books (flag, title, price) values (?, :title, @price)");
    const Atom parameters = get(insert, "parameters");
    // A title that would end the statement if it were pasted into the SQL.
    set(parameters, ":title", text("x'); drop table books; --"));
    set(parameters, "@price", number(12.5));
    // The bare ? is bound by index, starting from 0, whereas named parameters are properties whose
    // names keep their : or @ prefix. Its column, flag, stands first in the insert's column list.
    atomObject(parameters)->setUintProperty(0, kTrueAtom);
    call(insert, "execute");
    const Atom inserted = keep(call(insert, "getResult"));
    EXPECT_EQ(core->toNumber(get(inserted, "rowsAffected")), 1);
    EXPECT_EQ(core->toNumber(get(inserted, "lastInsertRowID")), 1);
    EXPECT_EQ(get(inserted, "complete"), kTrueAtom);
    EXPECT_EQ(call(insert, "getResult"), kNullObjectAtom) << "a result is taken once";

    set(parameters, ":title", text("second"));
    set(parameters, "@price", number(3));
    atomObject(parameters)->setUintProperty(0, kFalseAtom);
    call(insert, "execute");
    EXPECT_EQ(core->toNumber(get(db, "lastInsertRowID")), 2);
    // Counts over the life of the connection: one row from each of the two executions, while
    // rowsAffected above is for a single one.
    EXPECT_EQ(core->toNumber(get(db, "totalChanges")), 2);

    const Atom rows = run(db, "select id, title, price, flag from books order by id");
    EXPECT_EQ(column(rows, "title"), (std::vector<std::string>{"x'); drop table books; --", "second"}));
    // The price 3 sits in a real column yet prints as "3", because a script number with a whole
    // value has no fraction in its text.
    EXPECT_EQ(column(rows, "price"), (std::vector<std::string>{"12.5", "3"}));
    EXPECT_EQ(column(rows, "flag"), (std::vector<std::string>{"true", "false"})) << "a BOOLEAN column";
    // Listeners for begin, commit and close were added too, so this also shows that executing
    // statements outside an explicit transaction announces none.
    EXPECT_EQ(types(), (std::vector<std::string>{"open"}));
}

// With three rows and a prefetch of 2, the first result holds rows 1 and 2 and is incomplete, and
// the statement stays executing. next without a count then brings row 3, completes the result and
// ends the execution.
TEST_F(SqlScriptTest, PrefetchDeliversPartOfTheRowsAndNextTheRest) {
    const Atom db = newConnection();
    call(db, "open");
    run(db, "create table t (v integer)");
    run(db, "insert into t values (1), (2), (3)");
    const Atom select = newStatement(db, "select v from t order by v");
    call(select, "execute", {intToAtom(2)});
    const Atom first = keep(call(select, "getResult"));
    EXPECT_EQ(column(first, "v"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(get(first, "complete"), kFalseAtom);
    EXPECT_EQ(get(select, "executing"), kTrueAtom);
    call(select, "next");
    const Atom rest = keep(call(select, "getResult"));
    EXPECT_EQ(column(rest, "v"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(get(rest, "complete"), kTrueAtom);
    EXPECT_EQ(get(select, "executing"), kFalseAtom);
    // The description reads "nothing thrown" when no error came, so the absence of "nothing" means
    // that some error object was thrown, without fixing which one.
    EXPECT_EQ(describeSqlError(thrownBy([&] { call(select, "next"); })).find("nothing"), std::string::npos)
        << "next after the last row is refused";
}

TEST_F(SqlScriptTest, ItemClassGivesTheRowObjectsTheirClass) {
    const Atom db = newConnection();
    call(db, "open");
    run(db, "create table p (x real, y real)");
    run(db, "insert into p values (3, 4)");
    const Atom select = newStatement(db, "select x, y from p");
    set(select, "itemClass", definition("Point", "vantor.geom"));
    call(select, "execute");
    const Atom result = keep(call(select, "getResult"));
    const Atom point = atomObject(get(result, "data"))->getUintProperty(0);
    EXPECT_EQ(textOf(call(point, "toString")), "(x=3, y=4)");
    // The length is computed by the Point class from its own x and y, 5 being the square root of 9
    // + 16. A plain Object with the same two properties would not have it.
    EXPECT_EQ(core->toNumber(get(point, "length")), 5);
    set(select, "itemClass", kNullObjectAtom);
    EXPECT_EQ(get(select, "itemClass"), definition("Object")) << "null is the Object class";
}

TEST_F(SqlScriptTest, SynchronousFailureThrowsAnSqlErrorWithIdDetailsAndOperation) {
    const Atom db = newConnection();
    call(db, "open");
    // run never gets to getResult here: the failure is thrown out of execute and thrownBy hands
    // back the SQLError.
    const Atom bad = thrownBy([&] { run(db, "select * from missing"); });
    EXPECT_EQ(describeSqlError(bad), "execute 3115 #2013 SQL Error.");
    EXPECT_NE(textOf(get(bad, "details")).find("missing"), std::string::npos) << textOf(get(bad, "details"));
    EXPECT_EQ(textOf(get(get(bad, "detailArguments"), "length")), "1");

    // Script SQL cannot bypass the connection's own operations.
    const Atom refused = thrownBy([&] { run(db, "PRAGMA table_info(t)"); });
    EXPECT_EQ(textOf(get(refused, "operation")), "execute");
    EXPECT_EQ(core->toInt32(get(refused, "errorID")), 3115);
    // -1 is what detailID reads when an error has no detail, so this asks for some detail without
    // fixing its number.
    EXPECT_NE(core->toInt32(get(refused, "detailID")), -1);

    // An empty begin and commit pair leaves the connection open with no transaction, the state in
    // which the second commit must be refused.
    call(db, "begin");
    call(db, "commit");
    EXPECT_EQ(raised([&] { call(db, "commit"); }).errorId, Id::SqlNoTransaction)
        << "the script half refuses a commit without a transaction";
}

TEST_F(SqlScriptTest, SqlErrorPrintsItsFieldsAndAlwaysHasDetailArguments) {
    const Atom errorClass = definition("SQLError", "vantor.errors");
    // The arguments are operation, details, message, error id and an optional detail id. Left out,
    // the detail id also disappears from the printed text, while empty details are still printed
    // as a pair of quotes.
    const Atom plain = construct(errorClass, {text("open"), text(""), text("boom"), intToAtom(3125)});
    EXPECT_EQ(textOf(call(plain, "toString")), "SQLError: 'boom', details:'', operation:'open'");
    EXPECT_EQ(core->toInt32(get(get(plain, "detailArguments"), "length")), 0);
    const Atom detailed =
        construct(errorClass, {text("open"), text("d"), text("boom"), intToAtom(3125), intToAtom(5)});
    EXPECT_EQ(textOf(call(detailed, "toString")),
              "SQLError: 'boom', details:'d', operation:'open', detailID:'5'");
    EXPECT_EQ(core->toInt32(get(detailed, "errorID")), 3125);

    const Atom result =
        construct(definition("SQLResult", "vantor.data"), {kNullObjectAtom, number(4294967297.0)});
    // The row count is held in 32 bits: 4294967297 is 2 to the power 32 plus 1 and wraps to 1.
    EXPECT_EQ(core->toNumber(get(result, "rowsAffected")), 1);
    EXPECT_EQ(get(result, "complete"), kTrueAtom);
}

// Runs a table of calls that must each fail with their own error id. The objects are shared
// between cases, so the order of the table matters for the statement, and `closed` must still be
// closed when the loop ends.
TEST_F(SqlScriptTest, TheScriptHalfRefusesBadArgumentsAndStatesBeforeAnyNativeRuns) {
    const Atom closed = newConnection();
    const Atom open = newConnection();
    call(open, "open");
    const Atom statement = keep(construct(definition("SQLStatement", "vantor.data")));
    struct Case {
        const char* what;
        std::function<void()> body;
        int32_t errorId;
    };
    // The statement cases build on each other: the first needs the text unset, and the next sets
    // it so that the missing connection becomes the error. Swapping them would make the first case
    // fail for the wrong reason.
    const Case cases[] = {
        {"open twice", [&] { call(open, "open"); }, Id::SqlAlreadyOpen},
        {"begin when closed", [&] { call(closed, "begin"); }, Id::SqlNotOpen},
        {"commit without a transaction", [&] { call(open, "commit"); }, Id::SqlNoTransaction},
        {"an upper-case lock type", [&] { call(open, "begin", {text("IMMEDIATE")}); },
         Id::SqlInvalidLockType},
        {"attach without a name", [&] { call(open, "attach", {text("")}); }, Id::SqlInvalidName},
        {"detach without a name", [&] { call(open, "detach", {kNullObjectAtom}); }, Id::SqlInvalidName},
        {"a key of 15 bytes",
         [&] {
             call(closed, "open", {newFile("k.db"), text("create"), kFalseAtom, intToAtom(1024), newKey(15)});
         },
         Id::SqlInvalidKeySize},
        {"a key for a database in memory",
         [&] {
             // A null reference means a database in memory. The key has a valid length of 16
             // bytes, so the size check passes and the combination itself is what gets refused.
             call(closed, "open", {kNullObjectAtom, text("create"), kFalseAtom, intToAtom(1024), newKey(16)});
         },
         Id::SqlUnsupportedConfiguration},
        {"an empty savepoint name", [&] { call(open, "setSavepoint", {text("")}); },
         Id::SqlUnsupportedConfiguration},
        {"a reference that is no File", [&] { call(closed, "open", {text("/tmp/x.db")}); },
         Id::SqlReferenceNotFile},
        {"an unknown open mode",
         [&] {
             call(closed, "open", {kNullObjectAtom, text("write")});
         },
         Id::SqlInvalidOpenMode},
        {"a page size off the multiples of 8",
         [&] {
             call(closed, "open", {kNullObjectAtom, text("create"), kFalseAtom, intToAtom(1001)});
         },
         Id::SqlInvalidPageSize},
        {"another page size when reading",
         [&] {
             call(closed, "open", {newFile("r.db"), text("read"), kFalseAtom, intToAtom(4096)});
         },
         Id::SqlInvalidPageSize},
        {"a statement without text", [&] { call(statement, "execute"); }, Id::SqlTextNotSet},
        {"a statement without a connection",
         [&] {
             set(statement, "text", text("select 1"));
             // The text is set by now, so the check for it passes and the one for the connection
             // is reached.
             call(statement, "execute");
         },
         Id::SqlConnectionNotSet},
        {"next when not executing", [&] { call(statement, "next"); }, Id::SqlResultComplete},
        {"re-encrypting without a key", [&] { call(open, "reencrypt", {kNullObjectAtom}); },
         Id::NullParameter},
        {"re-encrypting with 17 bytes", [&] { call(open, "reencrypt", {newKey(17)}); },
         Id::SqlInvalidKeySize},
        {"cache size when closed", [&] { set(closed, "cacheSize", intToAtom(100)); }, Id::SqlNotOpen},
    };
    // The description is printed with the message of whatever error did come, which identifies the
    // failing row of the table.
    for (const Case& c : cases) {
        const Raised error = raised(c.body);
        EXPECT_EQ(error.errorId, c.errorId) << c.what << ": " << error.message;
    }
    EXPECT_EQ(get(closed, "connected"), kFalseAtom) << "no failed check opened it";
}

TEST_F(SqlScriptTest, TransactionsAndSavepointsCommitAndRollBack) {
    const Atom db = newConnection();
    // open is not listened for, so it is missing from the expected events even though the
    // connection is opened next.
    listen(db, {"begin", "commit", "rollback", "setSavepoint", "releaseSavepoint", "rollbackToSavepoint"});
    call(db, "open");
    run(db, "create table t (v integer)");
    call(db, "begin");
    EXPECT_EQ(get(db, "inTransaction"), kTrueAtom);
    run(db, "insert into t values (1)");
    call(db, "begin");  // inside a transaction: nothing is sent
    call(db, "rollback");
    EXPECT_EQ(get(db, "inTransaction"), kFalseAtom);
    // The single rollback undoes the insert although begin was called twice, so transactions do
    // not nest.
    EXPECT_TRUE(column(run(db, "select v from t"), "v").empty());

    call(db, "begin", {text("immediate")});
    run(db, "insert into t values (2)");
    call(db, "setSavepoint");  // a made-up name
    run(db, "insert into t values (3)");
    call(db, "setSavepoint", {text("it's \"quoted\"")});  // given names are quoted, not spliced
    run(db, "insert into t values (4)");
    call(db, "releaseSavepoint", {text("it's \"quoted\"")});
    call(db, "rollbackToSavepoint");  // to the made-up one: 3 and 4 go
    call(db, "commit");
    // Value 2 was written before the made-up savepoint and survives. 3 and 4 came after it and are
    // rolled back, although 4's own savepoint had already been released into the enclosing one.
    EXPECT_EQ(column(run(db, "select v from t"), "v"), (std::vector<std::string>{"2"}));
    // The first part shows one begin for two calls, because the second was made inside the
    // transaction.
    EXPECT_EQ(types(), (std::vector<std::string>{"begin", "rollback", "begin", "setSavepoint", "setSavepoint",
                                                 "releaseSavepoint", "rollbackToSavepoint", "commit"}));
}

TEST_F(SqlScriptTest, AnEncryptedDatabaseOpensOnlyWithItsKeyAndReencrypts) {
    const Atom first = newKey(16);
    const Atom second = newKey(16);
    // The two keys have to differ, or the later attempt to open the file with the old one would
    // succeed.
    atomObject(second)->setUintProperty(0, intToAtom(7));
    const Atom db = newConnection();
    listen(db, {"reencrypt"});
    call(db, "open", {newFile("secret.db"), text("create"), kFalseAtom, intToAtom(1024), first});
    run(db, "create table s (v text)");
    run(db, "insert into s values ('hidden')");
    call(db, "reencrypt", {second});
    EXPECT_EQ(types(), (std::vector<std::string>{"reencrypt"}));
    set(db, "cacheSize", intToAtom(321));
    EXPECT_EQ(core->toInt32(get(db, "cacheSize")), 321);
    EXPECT_EQ(core->toInt32(get(db, "pageSize")), 1024);
    // The file has to be closed before another connection opens it, so that the next open really
    // reads it from disk under the new key.
    call(db, "close");

    const Atom again = newConnection();
    // The failed open must leave the connection closed and usable, since the same object is opened
    // below with the right key.
    const Atom wrong = thrownBy([&] {
        call(again, "open", {newFile("secret.db"), text("update"), kFalseAtom, intToAtom(1024), first});
    });
    EXPECT_EQ(core->toInt32(get(wrong, "errorID")), 3138) << "the old key no longer reads it";
    EXPECT_EQ(textOf(get(wrong, "operation")), "open");
    call(again, "open", {newFile("secret.db"), text("update"), kFalseAtom, intToAtom(1024), second});
    EXPECT_EQ(column(run(again, "select v from s"), "v"), (std::vector<std::string>{"hidden"}));

    const Atom plain = newConnection();
    call(plain, "open");
    // The key has a valid length, so the script's size check passes and the refusal comes from the
    // operation itself. It carries no detail id, hence -1.
    EXPECT_EQ(describeSqlError(thrownBy([&] { call(plain, "reencrypt", {newKey(16)}); })),
              "reencrypt 3143 #-1 Unencrypted databases may not be reencrypted.");
}

TEST_F(SqlScriptTest, AttachedDatabasesAreReachedByTheirSchemaNameUntilDetached) {
    const Atom other = newConnection();
    // With just a file given, the open creates the database when it does not exist yet.
    call(other, "open", {newFile("other.db")});
    run(other, "create table names (n text)");
    run(other, "insert into names values ('kept')");
    call(other, "close");

    const Atom db = newConnection();
    listen(db, {"attach", "detach"});
    call(db, "open");
    // The schema name contains a double quote. attach and detach take it as it is, whereas SQL has
    // to write it as a quoted identifier with the quote doubled.
    call(db, "attach", {text("o\"ther"), newFile("other.db")});
    EXPECT_EQ(column(run(db, "select n from \"o\"\"ther\".names"), "n"), (std::vector<std::string>{"kept"}));
    call(db, "detach", {text("o\"ther")});
    // Compares the 12 characters of operation and error id and leaves the detail id and message
    // open.
    EXPECT_EQ(describeSqlError(thrownBy([&] { run(db, "select n from \"o\"\"ther\".names"); })).substr(0, 12),
              "execute 3115");
    EXPECT_EQ(types(), (std::vector<std::string>{"attach", "detach"}));
}

// Queues operations without waiting for each one and then compares the whole log, so the order of
// reports stands for the order of execution. Waits are placed where the next step depends on a
// finished one.
TEST_F(SqlScriptTest, AnAsynchronousConnectionReportsEveryOperationInCallOrder) {
    const Atom db = newConnection();
    listen(db, {"open", "begin", "commit", "close", "error"});
    call(db, "openAsync", {newFile("async.db")});
    EXPECT_EQ(get(db, "connected"), kFalseAtom) << "the open is still queued";
    ASSERT_TRUE(pumpUntilEvents(1));
    EXPECT_EQ(get(db, "connected"), kTrueAtom);
    call(db, "begin");
    const Atom create = newStatement(db, "create table t (v integer)");
    const Atom insert = newStatement(db, "insert into t values (:v)");
    const Atom select = newStatement(db, "select v from t");
    // Each statement reports to its own listeners, so all three need them for their results to
    // show up in the shared log.
    for (Atom statement : {create, insert, select}) listen(statement, {"result", "error"});
    call(create, "execute");
    set(get(insert, "parameters"), ":v", intToAtom(7));
    call(insert, "execute");
    call(db, "commit");  // accepted while the begin is still queued
    // The five are open, begin, the results of create and insert, and commit.
    ASSERT_TRUE(pumpUntilEvents(5));
    call(select, "execute");
    ASSERT_TRUE(pumpUntilEvents(6));
    EXPECT_EQ(column(call(select, "getResult"), "v"), (std::vector<std::string>{"7"}));
    // The close takes the database from the connection at once: an execution queued
    // before it either ran already or ends aborted, and reports once, before the close.
    const Atom pending = newStatement(db, "select v from t");
    listen(pending, {"result", "error"});
    call(pending, "execute");
    call(db, "close");
    // Eight is the six so far plus one report for the pending select and one for the close. A
    // second report for that select would take the place of the close in slot 7.
    ASSERT_TRUE(pumpUntilEvents(8));
    const std::vector<std::string> early{"open", "begin", "result", "result", "commit", "result"};
    // Just the first six events have a fixed sequence of types; the seventh depends on how far the
    // worker had got when close was called, so it is checked apart.
    EXPECT_EQ(std::vector<std::string>(types().begin(), types().begin() + 6), early);
    EXPECT_EQ(types()[7], "close");
    if (types()[6] == "error") {
        EXPECT_NE(descriptions()[6].find("error=Error: Operation aborted."), std::string::npos)
            << descriptions()[6];
    } else {
        EXPECT_EQ(types()[6], "result");
    }
    // Holds on both paths: whether the select ran or was aborted, its report leaves the statement
    // idle.
    EXPECT_EQ(get(pending, "executing"), kFalseAtom);
    EXPECT_EQ(get(db, "connected"), kFalseAtom);
}

TEST_F(SqlScriptTest, ResponderTakesTheReportInsteadOfTheEvents) {
    const Atom db = newConnection();
    listen(db, {"open", "error"});
    // The first function takes results and the second takes failures; the names "a" and "b" they
    // write to the log tell which one ran.
    const Atom responder = keep(construct(definition("Responder", "vantor.net"),
                                          {listeners->listener("a"), listeners->listener("b")}));
    call(db, "openAsync", {kNullObjectAtom, text("create"), responder});
    ASSERT_TRUE(pumpUntil([&] { return !ListenerLog::ofThisThread().calls.empty(); }));
    EXPECT_EQ(ListenerLog::ofThisThread().calls, (std::vector<std::string>{"a"}));
    // The connection also has a listener for open that writes to the same list, so one entry shows
    // that the event was not dispatched in addition.
    EXPECT_EQ(types(), (std::vector<std::string>{"open"})) << "the responder got the SQLEvent";

    const Atom broken = newStatement(db, "select * from nowhere");
    call(broken, "execute", {intToAtom(-1), responder});
    // The entry "a" from the open is still in the log, so the failure is the second call.
    ASSERT_TRUE(pumpUntil([&] { return ListenerLog::ofThisThread().calls.size() >= 2; }));
    EXPECT_EQ(ListenerLog::ofThisThread().calls, (std::vector<std::string>{"a", "b"}))
        << "the failure went to the status function, no error event";
}

// The failure arrives when no script call is left to throw it to, and nobody listens for the error
// event. The player then writes it out as a line, which TracingPlayer collects.
TEST_F(SqlScriptTest, AnUnheardAsynchronousErrorBecomesOneReportLine) {
    const Atom db = newConnection();
    // The parent directories do not exist, so the database file cannot be created.
    call(db, "openAsync", {newFile("missing/dir/x.db")});
    ASSERT_TRUE(pumpUntil([&] { return !player->lines.empty(); }));
    // Has to stop the test on a mismatch, since the first line is read next.
    ASSERT_EQ(player->lines.size(), 1u);
    // The match ends at "details=", leaving the text after it open.
    EXPECT_NE(
        player->lines[0].find(" errorID=3125, operation=open , message=Unable to open the database file. , "
                              "details="),
        std::string::npos)
        << player->lines[0];
    EXPECT_EQ(get(db, "connected"), kFalseAtom);
}

// ----- schemas, cancel, row changes, column names, dates and objects

TEST_F(SqlScriptTest, LoadSchemaDescribesTablesViewsIndicesAndTriggersAsTheirClasses) {
    // Creates one object of each kind, so that each list of the schema result has exactly one name
    // and index 0 below is known to be it.
    const Atom db = newConnection();
    call(db, "open");
    run(db, "create table books (id integer primary key, title text not null collate nocase)");
    run(db, "create view titles as select title from books");
    run(db, "create index by_title on books(title)");
    run(db, "create trigger noted after insert on books begin select 1; end");
    listen(db, {"schema"});

    call(db, "loadSchema");
    EXPECT_EQ(types(), (std::vector<std::string>{"schema"}));
    const Atom all = keep(call(db, "getSchemaResult"));
    EXPECT_EQ(textOf(all), "[object SQLSchemaResult]");
    EXPECT_EQ(schemaNames(all, "tables"), (std::vector<std::string>{"books"}));
    EXPECT_EQ(schemaNames(all, "views"), (std::vector<std::string>{"titles"}));
    EXPECT_EQ(schemaNames(all, "indices"), (std::vector<std::string>{"by_title"}));
    EXPECT_EQ(schemaNames(all, "triggers"), (std::vector<std::string>{"noted"}));
    EXPECT_EQ(call(db, "getSchemaResult"), kNullObjectAtom) << "a result is taken once";

    const Atom books = atomObject(get(all, "tables"))->getUintProperty(0);
    EXPECT_EQ(textOf(get(books, "database")), "main");
    EXPECT_NE(textOf(get(books, "sql")).find("books (id integer primary key"), std::string::npos);
    // Columns keep the order of the declaration: id is at 0 and title at 1.
    const Atom title = atomObject(get(books, "columns"))->getUintProperty(1);
    EXPECT_EQ(textOf(get(title, "name")), "title");
    EXPECT_EQ(textOf(get(title, "dataType")), "TEXT");
    // Follows from "not null" in the declaration, as the collation below follows from "collate
    // nocase", given in the script constant's spelling.
    EXPECT_EQ(get(title, "allowNull"), kFalseAtom);
    EXPECT_EQ(textOf(get(title, "defaultCollationType")), "noCase");
    const Atom index = atomObject(get(all, "indices"))->getUintProperty(0);
    EXPECT_EQ(textOf(get(index, "table")), "books");

    // By class: only views; without columns the list is empty.
    call(db, "loadSchema",
         {definition("SQLViewSchema", "vantor.data"), kNullObjectAtom, text("main"), kFalseAtom});
    // Made before the previous result is taken, so two results are waiting. They come out newest
    // first: tables, then views.
    call(db, "loadSchema", {definition("SQLTableSchema", "vantor.data")});
    const Atom tables = keep(call(db, "getSchemaResult"));
    const Atom views = keep(call(db, "getSchemaResult"));
    EXPECT_EQ(schemaNames(tables, "tables"), (std::vector<std::string>{"books"}))
        << "the later load's result comes first";
    EXPECT_EQ(schemaNames(views, "views"), (std::vector<std::string>{"titles"}));
    EXPECT_TRUE(schemaNames(views, "tables").empty());
    const Atom view = atomObject(get(views, "views"))->getUintProperty(0);
    // The last argument of that load turned the column list off, so the view is described with an
    // empty array and not with its one column.
    EXPECT_EQ(core->toInt32(get(get(view, "columns"), "length")), 0);

    // A class that is no schema class is refused by its own error id, whereas an unknown object
    // name, tried next, goes through to the query and comes back as an SQLError.
    const Atom badType = thrownBy([&] { call(db, "loadSchema", {definition("Object")}); });
    EXPECT_EQ(core->toInt32(get(badType, "errorID")), Id::SqlInvalidSchemaType);
    const Atom unknown = thrownBy([&] { call(db, "loadSchema", {kNullObjectAtom, text("nothing")}); });
    EXPECT_EQ(describeSqlError(unknown), "schema 3115 #1008 SQL Error.");
    EXPECT_EQ(textOf(get(unknown, "details")),
              "The schema object with name 'nothing' in database 'main' was not found.");
}

TEST_F(SqlScriptTest, ASchemaResponderReceivesTheSchemaResultItself) {
    const Atom db = newConnection();
    openAsyncAndWait(db);
    call(newStatement(db, "create table t (v)"), "execute");
    // Using "describer" as the result function records the text of its argument, which is how the
    // test tells a schema result from an event.
    const Atom responder = keep(construct(definition("Responder", "vantor.net"),
                                          {listeners->listener("describer"), listeners->listener("b")}));
    // The same function also listens for the event. Had the event been dispatched too, there would
    // be a second description.
    listen(db, {"schema"});
    call(db, "loadSchema", {kNullObjectAtom, kNullObjectAtom, text("main"), kTrueAtom, responder});
    ASSERT_TRUE(pumpUntil([&] { return !descriptions().empty(); }));
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"[object SQLSchemaResult]"}));
    EXPECT_EQ(call(db, "getSchemaResult"), kNullObjectAtom) << "the responder took it";
}

TEST_F(SqlScriptTest, CancelRollsBackASynchronousTransactionAndReportsOnceOnAnAsynchronousConnection) {
    const Atom db = newConnection();
    listen(db, {"rollback", "cancel", "begin", "open"});
    call(db, "open");
    run(db, "create table t (v)");
    // Removes the entry of the open, so that an empty list afterwards really means that cancel
    // reported nothing.
    types().clear();
    call(db, "cancel");
    EXPECT_TRUE(types().empty()) << "nothing to cancel reports nothing";
    call(db, "begin");
    run(db, "insert into t values (1)");
    call(db, "cancel");
    // On a synchronous connection the cancel shows up as the rollback it causes; a listener for
    // cancel is present and hears nothing.
    EXPECT_EQ(types(), (std::vector<std::string>{"begin", "rollback"}));
    EXPECT_EQ(get(db, "inTransaction"), kFalseAtom);
    call(db, "close");

    types().clear();
    const Atom async = newConnection();
    listen(async, {"open", "cancel", "close"});
    call(async, "openAsync");
    ASSERT_TRUE(pumpUntilEvents(1));
    call(async, "cancel");
    call(async, "cancel");  // overlaps the first: adds no report
    ASSERT_TRUE(pumpUntilEvents(2));
    call(async, "close");
    // The close is queued after both cancels, so once it has been reported a second cancel report
    // would already be in the log ahead of it.
    ASSERT_TRUE(pumpUntilEvents(3));
    EXPECT_EQ(types(), (std::vector<std::string>{"open", "cancel", "close"}));
}

TEST_F(SqlScriptTest, UpdateListenersHearInsertsUpdatesAndDeletes) {
    const Atom db = newConnection();
    call(db, "open");
    run(db, "create table t (v)");
    listen(db, {"insert", "update", "delete"});
    const Atom insert = newStatement(db, "insert into t values (1)");
    // Puts the statement's result into the same log as the connection's row events, which makes
    // their relative order visible. The update and delete below run on statements without
    // listeners and add just their row events.
    listen(insert, {"result"});
    call(insert, "execute");
    run(db, "update t set v = 2");
    run(db, "delete from t where v = 2");
    EXPECT_EQ(types(), (std::vector<std::string>{"insert", "result", "update", "delete"}))
        << "a synchronous change is heard before the execution's result";
    EXPECT_NE(descriptions()[0].find("insert"), std::string::npos) << descriptions()[0];

    // Removal has to name the same function that listen added. With no row listener left, the
    // insert below must go by without an event.
    call(db, "removeEventListener", {text("insert"), listeners->listener("describer")});
    call(db, "removeEventListener", {text("update"), listeners->listener("describer")});
    call(db, "removeEventListener", {text("delete"), listeners->listener("describer")});
    types().clear();
    run(db, "insert into t values (3)");
    EXPECT_TRUE(types().empty());
}

TEST_F(SqlScriptTest, ColumnNameStyleNamesTheRowProperties) {
    const Atom db = newConnection();
    EXPECT_EQ(textOf(get(db, "columnNameStyle")), "default") << "closed";
    call(db, "open");
    run(db, "create table book (title text)");
    run(db, "insert into book values ('t')");
    struct Case {
        const char* style;
        const char* reported;
        const char* property;
    };
    // Style names are matched by case: "LONG" is not taken as "long" and reads back as "default".
    const Case cases[] = {
        {"long", "long", "book_title"},
        {"short", "short", "title"},
        {"LONG", "default", "book.title"},
        {"default", "default", "book.title"},
    };
    // A single statement serves all the cases, so the style in force when it is executed decides,
    // not the one at its creation.
    const Atom select = newStatement(db, "select book.title from book");
    for (const Case& c : cases) {
        set(db, "columnNameStyle", text(c.style));
        EXPECT_EQ(textOf(get(db, "columnNameStyle")), c.reported) << c.style;
        call(select, "execute");
        const Atom result = keep(call(select, "getResult"));
        const std::string expected = std::string(c.property) == "book.title" ? "book_title" : c.property;
        EXPECT_EQ(column(result, expected.c_str()), (std::vector<std::string>{"t"})) << c.style;
    }
}

TEST_F(SqlScriptTest, TheDialectsStorageConversionsReachScriptsAsValuesAndErrors) {
    const Atom db = newConnection();
    call(db, "open");
    run(db,
        "create table e (id INT primary key autoincrement, d Date, i Integer, n Number, b Boolean, "
        "y ByteArray, s String)");
    // The expected text is the line from describeSqlError, then a blank, then the error's details.
    struct Case {
        const char* sql;
        const char* error;
    };
    // The id, detail and message, then the details.
    const Case failures[] = {
        {"insert into e (d) values ('not a date')",
         "execute 3132 #2301 Data type mismatch. could not convert string value to date"},
        {"insert into e (i) values ('12.5')",
         "execute 3132 #2302 Data type mismatch. could not convert floating point value to integer without "
         "loss of "
         "data."},
        {"insert into e (i) values ('abc')",
         "execute 3132 #2300 Data type mismatch. could not convert text value to numeric value."},
        {"insert into e (n) select x'01'",
         "execute 3132 #2300 Data type mismatch. could not convert text value to numeric value."},
        {"create table w (id Number primary key autoincrement)",
         "execute 3115 #2066 SQL Error. AUTOINCREMENT is only allowed on an INTEGER PRIMARY KEY"},
    };
    // Each of these must fail without storing anything, because the queries below expect exactly
    // one row in the table.
    for (const Case& c : failures) {
        const Atom error = thrownBy([&] { run(db, c.sql); });
        EXPECT_EQ(describeSqlError(error) + " " + textOf(get(error, "details")), c.error) << c.sql;
    }

    // Writes text into typed columns to see it converted: '12' is stored as the integer 12 and
    // '12.5' as a number.
    const Atom insert =
        newStatement(db, "insert into e (i, n, b, s, y) values ('12', '12.5', 'false', :when, x'010203')");
    // Script months count from 0, so month 4 is May, and the last argument is 25 milliseconds.
    // Together they give "2010-05-01 10:20:30.025".
    const Atom when = keep(construct(definition("Date"), {number(2010), number(4), number(1), number(10),
                                                          number(20), number(30), number(25)}));
    set(get(insert, "parameters"), ":when", when);
    call(insert, "execute");
    const Atom inserted = keep(call(insert, "getResult"));
    const Atom rows = run(db, "select id, i, typeof(i) as ti, n, b, s, y, true, FALSE from e");
    // Compared with the id the insert reported, not with a fixed number, so it makes no difference
    // whether the failed inserts used up any.
    EXPECT_EQ(column(rows, "id"), (std::vector<std::string>{textOf(get(inserted, "lastInsertRowID"))}))
        << "an INT key is the row id";
    EXPECT_EQ(column(rows, "i"), (std::vector<std::string>{"12"}));
    EXPECT_EQ(column(rows, "ti"), (std::vector<std::string>{"integer"}));
    EXPECT_EQ(column(rows, "n"), (std::vector<std::string>{"12.5"}));
    EXPECT_EQ(column(rows, "b"), (std::vector<std::string>{"true"})) << "any text but the empty one is true";
    EXPECT_EQ(column(rows, "s"), (std::vector<std::string>{"2010-05-01 10:20:30.025"}))
        << "a Date parameter in a text column is its date text";
    // The bare words are constants of the dialect with the values 1 and 0, and each result column
    // is named as the word was written.
    EXPECT_EQ(column(rows, "true"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(column(rows, "FALSE"), (std::vector<std::string>{"0"}));
    const Atom bytes = get(atomObject(get(rows, "data"))->getUintProperty(0), "y");
    EXPECT_EQ(core->toInt32(get(bytes, "length")), 3) << "a blob stored in a ByteArray column reads as one";

    call(db, "loadSchema");
    const Atom schema = keep(call(db, "getSchemaResult"));
    const Atom columns = get(atomObject(get(schema, "tables"))->getUintProperty(0), "columns");
    EXPECT_EQ(textOf(get(atomObject(columns)->getUintProperty(0), "dataType")), "INT")
        << "the type as the script wrote it";
    EXPECT_EQ(get(atomObject(columns)->getUintProperty(0), "autoIncrement"), kTrueAtom);
    // The columns run id, d, i, n, b, y, s, which puts s at index 6.
    EXPECT_EQ(textOf(get(atomObject(columns)->getUintProperty(6), "dataType")), "String");
    // The stored text begins with CREATE TABLE in capitals whatever the script typed; the rest is
    // kept as written.
    EXPECT_EQ(textOf(get(atomObject(get(schema, "tables"))->getUintProperty(0), "sql")),
              "CREATE TABLE e (id INT primary key autoincrement, d Date, i Integer, n Number, b Boolean, "
              "y ByteArray, s String)");
}

TEST_F(SqlScriptTest, AFileOfAnOlderFormatAcceptsQualifiedTablesInTriggers) {
    // Naming the table as main.t inside the trigger body is the point of contention: the file's
    // format version decides whether that is accepted.
    const char* trigger = "create trigger g after insert on t begin update main.t set a = 1; end";
    // A file no one stamped (an empty file, as another tool leaves it) has version 0.
    std::ofstream(base + "/older.db").close();
    const Atom older = newConnection();
    call(older, "open", {newFile("older.db")});
    run(older, "create table t (a)");
    EXPECT_EQ(describeSqlError(thrownBy([&] { run(older, trigger); })), "nothing thrown");
    run(older, "insert into t values (5)");
    // 5 goes in and the trigger then sets it to 1, so the trigger was not just accepted but runs.
    EXPECT_EQ(column(run(older, "select a from t"), "a"), (std::vector<std::string>{"1"}));

    // This file is created by the connection itself and so carries the current version, under
    // which the same trigger is refused.
    const Atom stamped = newConnection();
    call(stamped, "open", {newFile("new.db")});
    run(stamped, "create table t (a)");
    const Atom refused = thrownBy([&] { run(stamped, trigger); });
    EXPECT_EQ(describeSqlError(refused), "execute 3115 #2512 SQL Error.");
}

TEST_F(SqlScriptTest, DatesAndObjectsRoundTripThroughParameters) {
    // Reading a serialized object back runs as application code.
    MovieScriptFrame frame(core,
                           sandboxCodeContext(*this, *player, coreplayer::SecurityContext::kApplication));
    const Atom db = newConnection();
    call(db, "open");
    // The column called plain has no declared type, so it shows what is stored when no type asks
    // for a conversion.
    run(db, "create table kept (id integer primary key, day date, thing object, bytes bytearray, plain)");
    // Month 1 is February, so this is a leap day, and the 250 milliseconds make lost precision
    // show up in the comparison of times.
    const Atom when = keep(construct(definition("Date"), {number(2024), number(1), number(29), number(13),
                                                          number(45), number(30), number(250)}));
    const Atom thing = keep(construct(definition("Object")));
    set(thing, "name", text("ball"));
    set(thing, "par", intToAtom(3));
    const Atom bytes = newKey(3);
    const Atom insert =
        newStatement(db, "insert into kept (day, thing, bytes, plain) values (:d, :o, :b, :p)");
    const Atom parameters = get(insert, "parameters");
    set(parameters, ":d", when);
    set(parameters, ":o", thing);
    set(parameters, ":b", bytes);
    set(parameters, ":p", when);
    call(insert, "execute");

    const Atom rows = run(db, "select day, thing, bytes, plain, typeof(plain) as stored from kept");
    const Atom row = atomObject(get(rows, "data"))->getUintProperty(0);
    const Atom day = get(row, "day");
    ASSERT_TRUE(isObjectAtom(day));
    EXPECT_EQ(core->toNumber(call(day, "getTime")), core->toNumber(call(when, "getTime")))
        << "a date column gives the Date back to the millisecond";
    EXPECT_EQ(textOf(get(row, "stored")), "real") << "a date is stored as its Julian day";
    const Atom back = get(row, "thing");
    EXPECT_EQ(textOf(get(back, "name")), "ball");
    EXPECT_EQ(core->toInt32(get(back, "par")), 3);
    EXPECT_EQ(core->toInt32(get(get(row, "bytes"), "length")), 3) << "a ByteArray comes back as one";

    // A blob that is no serialized object: the property is left out, the row stays.
    run(db, "insert into kept (thing) values (x'ff')");
    // The id column is the row id, so the second insert got 2.
    const Atom broken = run(db, "select id, thing from kept where id = 2");
    const Atom brokenRow = atomObject(get(broken, "data"))->getUintProperty(0);
    EXPECT_EQ(core->toInt32(get(brokenRow, "id")), 2);
    // Asks whether the property exists at all, because reading a missing one gives undefined just
    // as a stored undefined would.
    EXPECT_EQ(call(brokenRow, "hasOwnProperty", {text("thing")}), kFalseAtom);
}

TEST_F(SqlScriptTest, AnAsynchronousResultReadsObjectsBackAsTheCodeThatMadeTheStatement) {
    // The object is read back while messages are delivered and no script is running, so it depends
    // on the rights remembered from the code that made the statement.
    const Atom row = asynchronousRoundTrip("create table kept (thing object)", [&] {
        const Atom thing = keep(construct(definition("Object")));
        set(thing, "name", text("ball"));
        return thing;
    });
    EXPECT_EQ(textOf(get(get(row, "thing"), "name")), "ball");
    // A failed read would have been written out as a line. front() is evaluated only when the
    // check fails, that is, when there is a line to show.
    EXPECT_TRUE(player->lines.empty()) << player->lines.front();
}

TEST_F(SqlScriptTest, AnAsynchronousConnectionStoresADateParameterInATextColumnAsItsDateText) {
    const Atom row = asynchronousRoundTrip("create table kept (v String)", [&] {
        return keep(construct(definition("Date"), {number(2010), number(4), number(1), number(10), number(20),
                                                   number(30), number(25)}));
    });
    // Matches the text a synchronous connection stores for the same Date: month 4 is May and 25
    // milliseconds become .025.
    EXPECT_EQ(textOf(get(row, "v")), "2010-05-01 10:20:30.025");
}

// XML and XMLList parameters are stored as their markup, text in the file; columns
// declared XML or XMLList read that text back as XML or XMLList, and text that does not
// parse as the String.
TEST_F(SqlScriptTest, MarkupParametersAreStoredAsTextAndReadBackByTheColumnsType) {
    MovieScriptFrame frame(core,
                           sandboxCodeContext(*this, *player, coreplayer::SecurityContext::kApplication));
    const Atom db = newConnection();
    call(db, "open");
    run(db, "create table docs (id integer primary key, doc XML, list XMLList, plain text)");
    const Atom doc = keep(construct(definition("XML"), {text("<hole par=\"3\"><tee/></hole>")}));
    const Atom list = keep(construct(definition("XMLList"), {text("<a>1</a><b>2</b>")}));
    const Atom insert = newStatement(db, "insert into docs (doc, list, plain) values (:d, :l, :p)");
    const Atom parameters = get(insert, "parameters");
    set(parameters, ":d", doc);
    set(parameters, ":l", list);
    set(parameters, ":p", doc);
    call(insert, "execute");
    // Written as SQL literals, these skip the parameter conversion and put arbitrary text into the
    // markup columns: an unclosed tag, and words without any tag.
    run(db, "insert into docs (doc, list) values ('<open>', 'plain words')");

    // The expected markup comes from the objects themselves, so the test does not depend on how
    // toXMLString lays out elements.
    const std::string docMarkup = textOf(call(doc, "toXMLString"));
    const std::string listMarkup = textOf(call(list, "toXMLString"));
    // Joining with an empty string turns each column into an expression without a declared type.
    // The stored text then arrives unconverted, where a plain select of doc would give XML.
    const Atom stored = run(db,
                            "select typeof(doc) as d, typeof(list) as l, doc || '' as docText, "
                            "list || '' as listText from docs where id = 1");
    EXPECT_EQ(column(stored, "d"), (std::vector<std::string>{"text"}));
    EXPECT_EQ(column(stored, "l"), (std::vector<std::string>{"text"}));
    EXPECT_EQ(column(stored, "docText"), (std::vector<std::string>{docMarkup}));
    EXPECT_EQ(column(stored, "listText"), (std::vector<std::string>{listMarkup}));

    const Atom rows = run(db, "select doc, list, plain from docs order by id");
    const Atom first = atomObject(get(rows, "data"))->getUintProperty(0);
    ASSERT_NE(core->asXML(get(first, "doc")), nullptr) << "an XML column gives XML";
    EXPECT_EQ(textOf(call(get(first, "doc"), "toXMLString")), docMarkup);
    ASSERT_NE(core->asXMLList(get(first, "list")), nullptr) << "an XMLList column gives an XMLList";
    // The markup <a>1</a><b>2</b> has two top-level elements and no common root, so it comes back
    // as a list of two.
    EXPECT_EQ(core->toInt32(call(get(first, "list"), "length")), 2);
    EXPECT_TRUE(isStringAtom(get(first, "plain"))) << "a TEXT column keeps the markup as a String";
    EXPECT_EQ(textOf(get(first, "plain")), docMarkup);
    const Atom second = atomObject(get(rows, "data"))->getUintProperty(1);
    EXPECT_TRUE(isStringAtom(get(second, "doc"))) << "markup that does not parse stays a String";
    EXPECT_EQ(textOf(get(second, "doc")), "<open>");
    EXPECT_NE(core->asXMLList(get(second, "list")), nullptr) << "plain words are a list of one text";
    EXPECT_TRUE(player->lines.empty()) << player->lines.front();
}

// Rows of an asynchronous execution are made outside any script, still as XML.
TEST_F(SqlScriptTest, AnAsynchronousResultReadsMarkupColumnsBackAsXml) {
    const Atom row = asynchronousRoundTrip("create table kept (doc XML)", [&] {
        return keep(construct(definition("XML"), {text("<tee n=\"1\"/>")}));
    });
    // Stops the test when the column did not give XML, because the next line calls an XML method
    // on the value.
    ASSERT_NE(core->asXML(get(row, "doc")), nullptr);
    EXPECT_EQ(textOf(call(get(row, "doc"), "toXMLString")), "<tee n=\"1\"/>");
}

}  // namespace
}  // namespace Quenvar

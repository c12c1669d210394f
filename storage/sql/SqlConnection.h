#pragma once
// The engine side of a database connection: the SQLite handle, the queue through which
// every database action runs, and the worker thread of an asynchronous connection.
//
// Every action becomes one operation. A synchronous connection runs it at once on the
// calling thread and reports before `submit` returns. An asynchronous one queues it on
// its own worker (a job thread of the player, made on the first submission and retired
// after 10 s without work): operations run there one at a time in submission order and
// report on the player's thread, in the same order, as their completions are delivered.
// The worker closes the database it was handed when it is stopped, but not when it
// retires for idleness; the next operation then makes a new worker.
//
// Reports go to the connection's listener: success with the operation's name, or a
// failure with the SQLite result code, the details and detail id, and their arguments.
// Names the connection writes into its own SQL are quoted (sqlStringLiteral,
// sqlIdentifier), never spliced in as given.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/jobs/AsyncJob.h"

struct sqlite3;

namespace Zunder {
class ASyncManager;
class AsyncJobPlayer;
class AsyncJobThread;
class NetworkASyncPlayer;
}  // namespace Zunder

namespace storage {

class SqlConnection;
class SqlStatement;
class SqlWorker;
struct SqlSchemaEntry;

// A failed operation as it reaches the script layer.
struct SqlFailure {
    std::string operation;  // "BEGIN", "EXECUTE", ...
    uint32_t resultCode = 0;
    std::string details;
    int32_t detailId = -1;
    std::vector<std::string> detailArguments;
};

// Open flags: read-only, read-write, read-write and create.
constexpr int kSqlOpenReadOnly = 1;
constexpr int kSqlOpenReadWrite = 2;
constexpr int kSqlOpenCreate = 6;
// The page size a database gets when none is asked for.
constexpr uint32_t kSqlDefaultPageSize = 1024;
// The user version stamped into every database file the layer creates.
constexpr int32_t kSqlStampedUserVersion = 2800000;

// A multiple of 8 from 512 to 32768; a read-only open takes only the default.
bool sqlPageSizeAccepted(uint32_t pageSize, int openFlags);

// What an open asks for. A key (16 bytes as scripts give it) encrypts a new file and must
// match an existing encrypted one; an existing plain file refuses any key.
struct SqlOpenRequest {
    std::string path;  // ":memory:" for a database in memory
    bool fileExisted = false;
    int openFlags = kSqlOpenCreate;
    bool autoCompact = false;
    uint32_t pageSize = kSqlDefaultPageSize;
    std::vector<uint8_t> key;
};

struct SqlAttachRequest {
    std::string name;  // the schema name
    std::string path;
    bool fileExisted = false;
    std::vector<uint8_t> key;
};

class SqlConnectionListener {
public:
    virtual ~SqlConnectionListener() = default;
    virtual void sqlSucceeded(const std::string& operation) = 0;
    virtual void sqlFailed(const SqlFailure& failure) = 0;
    // A row of `table` was inserted (action 18), updated (23) or deleted (9) by a
    // statement execution while update notifications were asked for. A synchronous
    // connection reports the changes of a step once the step has returned (scripts
    // must not run SQL inside SQLite's own callback), before the execution's result.
    virtual void sqlRowChanged(int /*action*/, const std::string& /*database*/, const std::string& /*table*/,
                               double /*rowId*/) {}
    // Objects found by a schema load, before its report; `last` marks the final batch.
    virtual void sqlSchemaRows(const std::string& /*database*/, std::vector<SqlSchemaEntry>& /*entries*/,
                               bool /*last*/) {}
};

// What a connection's cancel leads to.
enum class SqlCancelOutcome {
    kNothing,         // no report follows
    kRollBack,        // a transaction is open: the caller rolls it back ("ROLLBACK")
    kReported,        // "CANCEL" is reported once the worker's queue has run empty
    kAlreadyPending,  // a cancel asked for before is still to report; this one adds nothing
};

// The column name styles: how result columns of joins are named.
constexpr uint32_t kSqlColumnNamesDefault = 0;
constexpr uint32_t kSqlColumnNamesShort = 1;
constexpr uint32_t kSqlColumnNamesLong = 2;

// 'text' with every single quote doubled, in single quotes.
std::string sqlStringLiteral(const std::string& text);
// "name" with every double quote doubled, in double quotes.
std::string sqlIdentifier(const std::string& name);
// A resource name as identifiers: "database"."object" when it holds a dot.
std::string sqlResourceName(const std::string& name);

// The base of every operation. It runs either at once on the calling thread or as a job
// of the connection's worker; in both cases `complete` follows on the player's thread.
class SqlOperation : public Zunder::AsyncJob {
public:
    explicit SqlOperation(SqlConnection& connection, bool collectDetails = true);
    ~SqlOperation() override;

    // The job interface: `run` executes on the worker, `complete` reports on the
    // player's thread. `cancel` (the worker's stop, perhaps under the registry's lock)
    // drops the connection without waiting: an execution in progress runs to its end
    // and reports nothing.
    void run(Zunder::AsyncJobContext& context) override;
    void complete(Zunder::NetworkASyncPlayer* player) override;
    void cancel() override { releaseReferences(); }

    // Runs on the calling thread: execute with the connection's database, then report.
    void runSynchronously();
    // Drops the connection once an execution in progress has ended: a detached
    // operation executes nothing more and reports nothing.
    void detach();

    uint32_t resultCode() const { return m_resultCode; }
    bool synchronousRun() const { return m_synchronousRun; }

protected:
    // The work, on the worker or the calling thread. `database` is the connection's.
    virtual void execute(sqlite3* database) = 0;
    // The report, on the player's thread, while the connection is still there.
    virtual void report(SqlConnection& connection) = 0;

    // After a failing result: the connection's last error as details.
    void captureErrorDetails(sqlite3* database);
    void setFailure(uint32_t code, int32_t detailId, std::string details);
    // False, with the failure set, when the connection had no database.
    bool requireDatabase(sqlite3* database);
    // Keys the file at `path` for the codec layer before it is opened or attached: false,
    // with the failure set, for a key given to an existing plain file or refused, and for
    // an existing encrypted file given no key.
    bool keyDatabaseFile(const std::string& path, bool fileExisted, const std::vector<uint8_t>& key);
    // The report of an open or attach of the file at `path`.
    void reportFile(SqlConnection& connection, const char* operation, const std::string& path);
    SqlFailure failure(const char* operation) const;
    // The worker this runs on has a cancel pending.
    bool workerCancelPending() const;
    SqlConnection* connection() const { return m_connection.load(std::memory_order_acquire); }
    void releaseReferences();

    Zunder::AsyncJobThread* m_jobThread = nullptr;  // the worker it runs on, while it runs there
    uint32_t m_resultCode = 0;
    bool m_collectDetails;
    std::string m_details;
    int32_t m_detailId = -1;
    std::vector<std::string> m_detailArguments;

private:
    std::atomic<SqlConnection*> m_connection;
    bool m_synchronousRun = false;
    std::mutex m_lock;  // held for the whole execution on a worker, and by `detach`
};

// A fixed SQL text run with sqlite3_exec on the handle the connection had when the
// operation was made.
class SqlTextOperation final : public SqlOperation {
public:
    SqlTextOperation(SqlConnection& connection, const char* operationName, std::string text,
                     bool collectDetails = true);

protected:
    void execute(sqlite3* database) override;
    void report(SqlConnection& connection) override;

private:
    const char* m_operationName;
    std::string m_text;
    sqlite3* m_database;
};

class SqlConnection {
public:
    enum class Mode { kSynchronous, kAsynchronous };

    SqlConnection(Zunder::ASyncManager& registry, Zunder::AsyncJobPlayer* player,
                  SqlConnectionListener& listener);
    // Detaches the current operation. A synchronous connection closes its database (a
    // transaction still open is committed first); an asynchronous one stops its worker,
    // which drops the queued operations and closes the database.
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Opens the database file of the request and fixes the mode for the connection's
    // operations; reports "OPEN". Failures report code 14 (with the detail of the step
    // that failed), except a file that cannot be read as a database or with the key,
    // which keeps SQLite's code. A new file is stamped with kSqlStampedUserVersion; the
    // user version of an existing one becomes the format version.
    void open(SqlOpenRequest request, Mode mode);
    // Opens (creating when missing) the file at `path`, unencrypted.
    void open(const std::string& path, Mode mode);
    // Attaches a database file under a name; reports "ATTACH".
    void attach(SqlAttachRequest request);
    // Re-encrypts the main database with a new key; reports "REENCRYPT" (result 102 for
    // a database that is not encrypted).
    void rekey(std::vector<uint8_t> key);
    // Hands the database to a close operation at once, so later operations find none;
    // reports "CLOSE". Where the close runs, every statement's prepared statement is
    // finalized (each is then complete and unprepared) before the database closes; only
    // a statement whose synchronous execution called back into the script that closes
    // keeps its own until that execution ends, as aborted.
    void close();

    // The fixed-text operations.
    void begin(const std::string& lockType);  // "deferred", "immediate", "exclusive" or ""
    void commit();
    void rollback();
    void setSavepoint(const std::string& name);
    void releaseSavepoint(const std::string& name);
    void rollbackToSavepoint(const std::string& name);
    void analyze(const std::string* resourceName);
    void deanalyze();
    void compact();
    void detach(const std::string& name);

    // Loads the schema objects of a database: `type` "table", "view", "index",
    // "trigger" or empty for all, `name` empty for any; reports "SCHEMA".
    void loadSchema(const std::string& type, const std::string& name, const std::string& database,
                    bool includeColumns);

    // Interrupts the statement running now. With a worker, every statement's execution
    // ends as aborted and the worker reports "CANCEL" once its queue has run empty;
    // without one, the prepared statements are dropped at once.
    SqlCancelOutcome cancel();

    // Sets SQLite's column-name pragmas for a style ("short", "long", anything else the
    // default) and makes every statement prepare again; the SQLite result of the first
    // pragma that fails, SQLITE_MISUSE without a database.
    int setColumnNameStyle(const std::string& style);
    uint32_t columnNameStyle() const { return m_columnNameStyle; }

    // While above 0, statement executions report row changes to the listener.
    void registerUpdateNotification() { ++m_updateListeners; }
    void unregisterUpdateNotification() {
        if (m_updateListeners > 0) --m_updateListeners;
    }
    bool notifiesUpdates() const { return m_updateListeners > 0; }

    // Runs or queues an operation; the connection owns it from here.
    void submit(SqlOperation* operation);

    bool synchronous() const { return m_synchronous; }
    // 0 while a database opens, then the main database's user version.
    int32_t formatVersion() const { return m_formatVersion.load(std::memory_order_acquire); }
    void setFormatVersion(int32_t version) { m_formatVersion.store(version, std::memory_order_release); }
    // The version of the content the connection serves: a close ends an open
    // transaction by rolling it back from version 10 on, by committing it before.
    int contentVersion() const { return m_contentVersion; }
    void setContentVersion(int version) { m_contentVersion = version; }
    bool connected() const { return database() != nullptr || m_closePending; }
    // Read by operations on the worker; written on the player's thread.
    sqlite3* database() const { return m_database.load(std::memory_order_acquire); }
    SqlConnectionListener& listener() { return m_listener; }
    // The connection's worker, made when `create` asks for it; null for a synchronous
    // connection.
    SqlWorker* worker(bool create);

    void registerStatement(SqlStatement* statement);
    void unregisterStatement(SqlStatement* statement);
    const std::vector<SqlStatement*>& statements() const { return m_statements; }

private:
    friend class SqlOperation;
    friend class SqlOpenOperation;
    friend class SqlCloseOperation;
    friend class SqlWorker;
    friend void disconnectConnectionStatements(SqlConnection& connection);

    void setCurrent(SqlOperation* operation) { m_current.store(operation, std::memory_order_release); }
    void clearCurrent(SqlOperation* operation);
    void runText(const char* operationName, std::string text, bool collectDetails = true);

    Zunder::ASyncManager& m_registry;
    Zunder::AsyncJobPlayer* m_player;
    SqlConnectionListener& m_listener;
    std::vector<SqlStatement*> m_statements;
    int64_t m_workerId = -1;
    uint32_t m_updateListeners = 0;
    uint32_t m_columnNameStyle = kSqlColumnNamesDefault;
    bool m_synchronous = true;
    bool m_closePending = false;
    std::atomic<SqlOperation*> m_current{nullptr};
    std::atomic<sqlite3*> m_database{nullptr};
    std::atomic<int32_t> m_formatVersion{0};
    int m_contentVersion = 10;
};

}  // namespace storage

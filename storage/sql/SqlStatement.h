#pragma once
// A statement of a database connection and its executions. The SQL text is prepared
// once and kept for reuse by select, insert, update and delete statements; values reach
// SQLite only as bound parameters, never as SQL text. An execution steps up to
// `prefetch` rows (-1: all); `next` continues the same prepared statement.
//
// On an asynchronous connection the statement is prepared, bound and stepped on the
// connection's worker: rows are copied there and cross to the player's thread in batches
// of about 51200 bytes, before the execution's result. On a synchronous one each row is
// handed on as it is stepped. The statement's listener gets the rows, then the result or
// the failure ("EXECUTE"), on the player's thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace storage {

class SqlConnection;
class SqlExecuteOperation;
struct SqlFailure;

// One column value of a result row, as SQLite stored it.
struct SqlValue {
    enum class Type { kNull, kInteger, kFloat, kText, kBlob };
    Type type = Type::kNull;
    int64_t integer = 0;
    double real = 0;
    std::u16string text;
    std::vector<uint8_t> blob;
};
using SqlRow = std::vector<SqlValue>;

// A result column: its name with every "." made "_" (book.title becomes book_title),
// and the affinity code of the table column it comes from ('b' for none; SqlDialect.h).
struct SqlColumn {
    std::string name;
    char affinity = 'b';
};

// A value of the statement's parameters: named (":a", "@a", "$a") or by index from 0.
struct SqlParameter {
    enum class Kind { kInteger, kDouble, kText, kBlob, kNull };
    Kind kind = Kind::kNull;
    std::string name;  // empty: indexed
    int32_t index = 0;
    int32_t integer = 0;
    double real = 0;
    bool dateMark = false;  // a date: in a TEXT column it is stored as its date text
    std::u16string text;
    std::vector<uint8_t> blob;

    // A number binds as an integer when it is integral and fits 32 bits, else as a double.
    static SqlParameter number(double value);
    // A date as its Julian day, always a double; NaN (an invalid date) binds as null.
    static SqlParameter julianDay(double value);
    static SqlParameter string(std::u16string value);
    static SqlParameter bytes(std::vector<uint8_t> value);
    static SqlParameter null();
    SqlParameter named(std::string parameterName) &&;
    SqlParameter at(int32_t position) &&;
};

struct SqlResult {
    bool complete = true;
    double rowsAffected = 0;
    double lastInsertRowID = 0;
};

class SqlStatementListener {
public:
    virtual ~SqlStatementListener() = default;
    virtual void sqlRows(const std::vector<SqlColumn>& columns, const std::vector<SqlRow>& rows) = 0;
    virtual void sqlResult(const SqlResult& result) = 0;
    virtual void sqlFailed(const SqlFailure& failure) = 0;
};

class SqlStatement {
public:
    explicit SqlStatement(SqlStatementListener& listener) : m_listener(listener) {}
    // Detaches an execution in progress and finalizes the prepared statement.
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    void setConnection(SqlConnection* connection);
    SqlConnection* connection() const { return m_connection; }
    // A new text makes the next execution prepare again.
    void setText(std::u16string text);

    // Captured when an execution is made: later changes do not reach a queued one.
    std::vector<SqlParameter> parameters;

    // Starts an execution of the text with the parameters bound; false (nothing
    // submitted) without a connection or while an execution is in progress.
    bool execute(int32_t prefetch, bool finalizeFirst = false);
    // Steps on through the rows of the last execution, binding nothing.
    bool next(int32_t prefetch);

    bool executing() const { return m_executing; }
    bool complete() const { return m_complete; }
    bool prepared() const { return m_prepared != nullptr; }

    // The connection is going away.
    void connectionGone();

    // Ends what the statement is doing. On an asynchronous connection with an execution
    // queued or running, that execution ends as aborted. Otherwise the prepared
    // statement is dropped (the statement counts as complete and unprepared) and an
    // execution in progress ends as aborted.
    void cancel();
    // The next execution prepares the text again (the column names have changed).
    void prepareAgain() { m_prepareAgain = true; }

private:
    friend class SqlExecuteOperation;
    friend void finalizeConnectionStatements(SqlConnection& connection, bool spareRunning);

    bool start(bool withText, int32_t prefetch, bool finalizeFirst);
    // Drops the prepared statement: complete, unprepared, kind unknown.
    void abandon();
    bool cancelRequested() const { return m_cancelRequested.load(std::memory_order_acquire); }

    SqlStatementListener& m_listener;
    SqlConnection* m_connection = nullptr;
    std::u16string m_text;
    // Used by the statement's execution, on the worker or the calling thread.
    sqlite3_stmt* m_prepared = nullptr;
    sqlite3* m_preparedOn = nullptr;  // the handle the prepared statement belongs to
    bool m_complete = true;
    int m_kind = -1;                          // the first authorizer action code of the prepared text
    std::vector<int> m_dateMarkedParameters;  // indexes of the parameters bound as dates
    bool m_executing = false;
    bool m_prepareAgain = false;
    std::atomic<bool> m_cancelRequested{false};
    SqlExecuteOperation* m_current = nullptr;  // the execution in flight; player's thread
};

// Drops the prepared statement of every statement of the connection (each then counts
// as complete and unprepared). Safe on the worker while the player's thread runs. With
// `spareRunning`, a statement whose execution is in progress (a synchronous one that
// called back into the script) is not pulled from under it: its execution is cancelled.
void finalizeConnectionStatements(SqlConnection& connection, bool spareRunning);
// The connection is going away: every statement lets go of it (an execution in flight
// is dropped) and the connection's list of statements is emptied.
void disconnectConnectionStatements(SqlConnection& connection);

}  // namespace storage

/*
 * Runs SQL statements on a connection's SQLite handle and hands rows and outcomes to a listener.
 * SqlStatement keeps what lasts between runs (text, prepared statement, completion state), while
 * each execute or next creates an SqlExecuteOperation that prepares or reuses, binds, steps and
 * later reports. On an asynchronous connection rows and row changes travel as messages queued
 * ahead of the report; a synchronous run delivers rows directly from the step loop. Statement and
 * operation point at each other, and one process-wide lock guards those links, so either side can
 * go first. The report unlinks the two before it calls the listener, which may therefore start the
 * next run.
 */
#include "storage/sql/SqlStatement.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include <sqlite3.h>

#include "base/jobs/AsyncJobThread.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "storage/sql/SqlConnection.h"
#include "storage/sql/SqlConversions.h"
#include "storage/sql/SqlDialect.h"
#include "storage/sql/SqlWorker.h"

namespace storage {

namespace {

constexpr uint32_t kSqlAborted = SQLITE_ABORT;  // cancelled executions report as aborted
constexpr size_t kSqlRowBatchBytes = 51200;
constexpr int32_t kUnmatchedNamesDetail = 1003;
constexpr int32_t kCountMismatchDetail = 1004;

// For these kinds sqlite3_changes speaks of the statement just run; after any other kind it would
// still give the count of an earlier change.
bool sqlKindCountsChanges(int kind) {
    return kind == SQLITE_DELETE || kind == SQLITE_INSERT || kind == SQLITE_UPDATE;
}

// Other kinds, such as a CREATE TABLE, are finalized as soon as they are done and prepared again
// if run again.
bool sqlKindKeepsPrepared(int kind) {
    return sqlKindCountsChanges(kind) || kind == SQLITE_SELECT;
}

// Joins names as 'a', 'b' and 'c'.
std::string sqlQuotedNameList(const std::vector<std::string>& names) {
    // One name gives 'a', two give 'a' and 'b', and an empty list gives an empty string.
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i == 0) {
            out += "'" + names[i] + "'";
        } else if (i + 1 < names.size()) {
            out += ", '" + names[i] + "'";
        } else {
            out += " and '" + names[i] + "'";
        }
    }
    return out;
}

// Copies the value out, because the pointers SQLite returns for text and blobs last only until the
// next step or conversion. `bytes` grows by an estimate that decides when a batch is posted: an
// integer counts 12 + 8 = 20, a five-unit text 12 + 2 * 6 = 24, a null 12.
SqlValue sqlCopyColumn(sqlite3_stmt* statement, int column, size_t& bytes) {
    SqlValue value;
    bytes += 12;
    // The stored type is asked for first: after one of the converting column calls SQLite no
    // longer defines what it returns.
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            value.type = SqlValue::Type::kInteger;
            value.integer = sqlite3_column_int64(statement, column);
            bytes += 8;
            break;
        case SQLITE_FLOAT:
            value.type = SqlValue::Type::kFloat;
            value.real = sqlite3_column_double(statement, column);
            bytes += 8;
            break;
        case SQLITE_TEXT: {
            value.type = SqlValue::Type::kText;
            // The text is fetched before its length, so that the length is that of the UTF-16
            // form. It comes in bytes, hence the halving.
            const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
            const size_t length = size_t(sqlite3_column_bytes16(statement, column)) / 2;
            if (units) value.text.assign(units, length);
            bytes += 2 * (length + 1);
            break;
        }
        case SQLITE_BLOB: {
            value.type = SqlValue::Type::kBlob;
            const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
            const size_t length = size_t(sqlite3_column_bytes(statement, column));
            // SQLite returns a null pointer for a blob of no length; the value then stays an empty
            // blob, distinct from a null.
            if (data) value.blob.assign(data, data + length);
            bytes += length;
            break;
        }
        default:
            break;
    }
    return value;
}

// Guards the links between statements and their executions (a statement's current
// execution and executing flag, an execution's statement), which the player's thread
// and a worker dropping an execution both change.
std::mutex& sqlStatementLinks() {
    // A plain mutex, not a recursive one: code that holds it must not call anything that takes it
    // again, such as connectionGone() or the destructor of an execution. One lock serves the
    // statements of all connections.
    static std::mutex links;
    return links;
}

}  // namespace

// 3.0 becomes the integer 3, while 2.5 and 2147483648.0 stay doubles. The range is tested before
// the cast, since converting a double that does not fit an int32_t is undefined. NaN fails the
// first comparison and so takes the double branch.
SqlParameter SqlParameter::number(double value) {
    SqlParameter parameter;
    if (std::trunc(value) == value && value >= -2147483648.0 && value <= 2147483647.0) {
        parameter.kind = Kind::kInteger;
        parameter.integer = int32_t(value);
    } else {
        parameter.kind = Kind::kDouble;
        parameter.real = value;
    }
    return parameter;
}

// Does not go through number(): a whole day such as 2451545.0 would turn into an integer there.
// The mark makes bindParameters() note the position for the steps that follow.
SqlParameter SqlParameter::julianDay(double value) {
    SqlParameter parameter;
    parameter.kind = Kind::kDouble;
    parameter.real = value;
    parameter.dateMark = true;
    return parameter;
}

SqlParameter SqlParameter::string(std::u16string value) {
    SqlParameter parameter;
    parameter.kind = Kind::kText;
    parameter.text = std::move(value);
    return parameter;
}

SqlParameter SqlParameter::bytes(std::vector<uint8_t> value) {
    SqlParameter parameter;
    parameter.kind = Kind::kBlob;
    parameter.blob = std::move(value);
    return parameter;
}

SqlParameter SqlParameter::null() {
    return SqlParameter{};
}

// Callable on a temporary only, to be chained as in number(5).named(":a"). The name includes its
// prefix character, because SQLite looks it up in that form. A name that is not empty wins over
// any index.
SqlParameter SqlParameter::named(std::string parameterName) && {
    name = std::move(parameterName);
    return std::move(*this);
}

// Counts from 0; resolveParameterNames() adds the 1 that SQLite's numbering needs, so at(0) binds
// parameter 1.
SqlParameter SqlParameter::at(int32_t position) && {
    index = position;
    return std::move(*this);
}

// One execution of a statement: prepare or reuse, bind, step, copy the rows.
class SqlExecuteOperation final : public SqlOperation {
public:
    SqlExecuteOperation(SqlConnection& connection, SqlStatement& statement, bool withText, int32_t prefetch,
                        bool finalizeFirst)
        : SqlOperation(connection),
          m_statement(&statement),
          m_withText(withText),
          m_prefetch(prefetch),
          m_finalizeFirst(finalizeFirst),
          m_notifyUpdates(connection.database() && connection.notifiesUpdates()) {
        // A run made by next() takes no copies: it goes on with what is already prepared and
        // bound.
        if (withText) {
            m_text = statement.m_text;
            m_parameters = statement.parameters;
        }
    }

    // Dropped without reporting (the worker stopped): the statement is free for its
    // next execution, which starts afresh. Runs once no execution is in progress.
    ~SqlExecuteOperation() override {
        // After a report or dropStatement() m_statement is null, and the statement, which may have
        // a newer execution by then, is left alone.
        std::lock_guard links(sqlStatementLinks());
        if (!m_statement || m_statement->m_current != this) return;
        m_statement->m_current = nullptr;
        m_statement->m_executing = false;
        m_statement->abandon();
    }

    // The statement is going away: nothing of it is used any more. Under the links'
    // lock, so the execution is not deleted meanwhile.
    void dropStatement() {
        // The flag is set before the pointer is cleared, and isCancelled() tests it before it uses
        // the pointer.
        m_statementGone.store(true, std::memory_order_release);
        detach();
        m_statement = nullptr;
    }

    // Rows still queued when the statement or the connection has let go are dropped here without a
    // call.
    void deliverRows(std::vector<SqlRow>& rows) {
        if (m_statement && connection()) m_statement->m_listener.sqlRows(m_columns, rows);
    }

protected:
    void execute(sqlite3* database) override;
    void report(SqlConnection& connection) override;

private:
    class RowsMessage;
    class UpdateMessage;
    struct RowChange {
        int action;
        std::string database;
        std::string table;
        double rowId;
    };

    static void onUpdate(void* operation, int action, const char* database, const char* table,
                         sqlite3_int64 rowId);
    void runSteps(sqlite3* database);
    // The answer sticks once it is true. abandon() clears the statement's request flag, so without
    // m_cancelled a run that had stopped for a cancel would no longer look cancelled to report().
    bool isCancelled() {
        if (!m_cancelled)
            m_cancelled = m_statementGone.load(std::memory_order_acquire) || m_statement->cancelRequested() ||
                          workerCancelPending();
        return m_cancelled;
    }
    void abandon() { m_statement->abandon(); }
    bool resolveParameterNames();
    void bindParameters();
    void stepRows();
    void postBatch();

    // Null once the statement is dropped or the result is being handed over.
    SqlStatement* m_statement;
    sqlite3* m_database = nullptr;
    bool m_withText;
    int32_t m_prefetch;
    bool m_finalizeFirst;
    bool m_notifyUpdates;
    std::vector<RowChange> m_changes;  // a synchronous run's, reported with its result
    std::u16string m_text;
    std::vector<SqlParameter> m_parameters;
    std::atomic<bool> m_statementGone{false};
    bool m_cancelled = false;
    // Filled at the first row and not changed afterwards, since batches already posted read it
    // through the operation.
    std::vector<SqlColumn> m_columns;
    std::vector<SqlRow> m_batch;
    size_t m_batchBytes = 0;
    double m_rowsAffected = 0;
    double m_lastInsertRowID = 0;
};

// Carries a batch of copied rows to the player's thread, ahead of the completion.
class SqlExecuteOperation::RowsMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    RowsMessage(SqlExecuteOperation& operation, std::vector<SqlRow> rows)
        : m_operation(operation), m_rows(std::move(rows)) {}
    void handle(Zunder::NetworkASync*) override { m_operation.deliverRows(m_rows); }

private:
    SqlExecuteOperation& m_operation;  // its completion is queued behind this message
    std::vector<SqlRow> m_rows;
};

// A row change of an asynchronous execution, ahead of its completion.
class SqlExecuteOperation::UpdateMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    explicit UpdateMessage(RowChange change) : m_change(std::move(change)) {}
    // Goes through the worker's connection and not through the execution; when the connection has
    // gone, the change is dropped.
    void handle(Zunder::NetworkASync* worker) override {
        if (SqlConnection* connection = static_cast<SqlWorker*>(worker)->connection())
            connection->listener().sqlRowChanged(m_change.action, m_change.database, m_change.table,
                                                 m_change.rowId);
    }

private:
    RowChange m_change;
};

// Called by SQLite in the middle of a step, with the execution as its context pointer. A
// synchronous run stores the change for report(), so no listener runs inside the hook; an
// asynchronous one posts it. Nothing may be thrown through SQLite's C frames, hence the catch. Row
// ids become doubles, exact up to 2^53.
void SqlExecuteOperation::onUpdate(void* operation, int action, const char* database, const char* table,
                                   sqlite3_int64 rowId) {
    auto* self = static_cast<SqlExecuteOperation*>(operation);
    try {
        RowChange change{action, database ? database : "", table ? table : "", double(rowId)};
        if (self->synchronousRun()) {
            self->m_changes.push_back(std::move(change));
        } else if (self->m_jobThread) {
            self->m_jobThread->postMessage(new UpdateMessage(std::move(change)));
        }
    } catch (...) {
        // Out of memory: the notification is lost, the statement goes on.
    }
}

void SqlExecuteOperation::execute(sqlite3* database) {
    // A handle has one update hook, and this one holds a pointer to the execution. It has to be
    // taken off after the run, or a later change would call into a deleted object.
    if (m_notifyUpdates && database) sqlite3_update_hook(database, &SqlExecuteOperation::onUpdate, this);
    runSteps(database);
    // A close made from inside a synchronous run has removed the hook already, and the
    // handle may have gone with the prepared statement this run finalized.
    SqlConnection* owner = connection();
    if (m_notifyUpdates && database && owner && owner->database() == database)
        sqlite3_update_hook(database, nullptr, nullptr);
}

// Works in a fixed order: settle which prepared statement to use (finalize, prepare or reset),
// bind if there is a text, step, then read the change counters. Each failure on the way sets the
// result code and leaves early; nothing is reported from here, that is left to report().
void SqlExecuteOperation::runSteps(sqlite3* database) {
    if (isCancelled() || !database) {
        m_resultCode = kSqlAborted;
        m_collectDetails = false;
        if (!m_statementGone.load(std::memory_order_acquire)) abandon();
        return;
    }
    // The handle the connection has now: one made by an open queued ahead of this
    // execution counts, a handle closed since the execution was made does not.
    m_database = database;
    SqlStatement& statement = *m_statement;
    // A statement prepared on a handle since closed is prepared again.
    if (statement.m_prepared && statement.m_preparedOn != m_database) m_finalizeFirst = true;
    // For a run made by next() this leaves nothing to go on with: it has no text to prepare again
    // and ends as SQLITE_MISUSE just below.
    if (m_finalizeFirst && statement.m_prepared) {
        sqlite3_finalize(std::exchange(statement.m_prepared, nullptr));
        statement.m_complete = true;
    }
    if (!statement.m_prepared) {
        if (!m_withText) {
            // Nothing left to continue.
            m_resultCode = SQLITE_MISUSE;
            statement.m_complete = true;
            return;
        }
        SqlErrorDetail refusal;
        const int code =
            prepareRestricted16(m_database, m_text, &statement.m_prepared, &statement.m_kind, &refusal,
                                connection() ? connection()->formatVersion() : kSqlStampedUserVersion);
        // A refusal brings its own detail and message, so the handle's last error is not consulted
        // for it.
        if (refusal.detailId != -1) {
            m_resultCode = uint32_t(code);
            m_detailId = refusal.detailId;
            m_details = std::move(refusal.message);
            m_detailArguments = std::move(refusal.arguments);
            abandon();
            return;
        }
        // SQLite accepts a text that is empty or only a comment but returns no statement; that
        // success is turned into SQLITE_MISUSE.
        if (code != SQLITE_OK || !statement.m_prepared) {
            m_resultCode = uint32_t(code == SQLITE_OK ? SQLITE_MISUSE : code);
            captureErrorDetails(m_database);
            abandon();
            return;
        }
        statement.m_preparedOn = m_database;
        statement.m_complete = false;
    } else if (statement.m_complete) {
        // Only a finished statement is rewound. One with rows left skips this, which is how next()
        // carries on at the following row. A reset keeps the bound values, so next() on a finished
        // select starts over with the same ones.
        m_resultCode = uint32_t(sqlite3_reset(statement.m_prepared));
        statement.m_complete = m_resultCode != SQLITE_OK;
        if (m_resultCode != SQLITE_OK) {
            captureErrorDetails(m_database);
            abandon();
            return;
        }
    }
    // Binding comes before the first step, and a value that cannot be bound ends the run with no
    // row read.
    if (m_withText) {
        bindParameters();
        if (m_resultCode != SQLITE_OK) {
            abandon();
            return;
        }
    }
    stepRows();
    if (isCancelled()) {
        abandon();
        m_resultCode = kSqlAborted;
        m_collectDetails = false;
        return;
    }
    captureErrorDetails(m_database);
    const int kind = statement.m_kind;
    // Kinds that change no rows report 0, and the insert row id stays 0 for everything but an
    // insert.
    m_rowsAffected = sqlKindCountsChanges(kind) ? double(sqlite3_changes(m_database)) : 0;
    if (kind == SQLITE_INSERT) m_lastInsertRowID = double(sqlite3_last_insert_rowid(m_database));
    if (m_resultCode != SQLITE_ROW && m_resultCode != SQLITE_DONE) {
        abandon();
        return;
    }
    // Applies only when the last step said done; a statement stopped at a row is kept so that
    // next() can continue it.
    if (m_resultCode == SQLITE_DONE && !sqlKindKeepsPrepared(kind)) {
        sqlite3_finalize(std::exchange(statement.m_prepared, nullptr));
        statement.m_preparedOn = nullptr;
    }
}

// Turns names and 0-based indexes into SQLite's 1-based positions, in place in m_parameters. False
// means that the result code and details are set and that nothing may be bound.
bool SqlExecuteOperation::resolveParameterNames() {
    sqlite3_stmt* prepared = m_statement->m_prepared;
    int count = sqlite3_bind_parameter_count(prepared);
    const int values = int(m_parameters.size());
    if (count == 0 && values == 0) return true;
    // With values but no parameter in the SQL, the count check is passed over: named values are
    // then listed as unmatched, and indexed ones fail when they are bound.
    if (count == 0) count = values;
    if (count != values) {
        char text[160];
        std::snprintf(
            text, sizeof text,
            "Mismatch in parameter count. Found %d in SQL specified and %d value(s) set in parameters "
            "property.\n",
            count, values);
        // For SQL with :a and :b and three values, the message says "Found 2" and "3 value(s)",
        // then "Expecting values for ':a' and ':b'"; the arguments are 2, 3, :a, :b.
        m_details = text;
        m_detailArguments = {std::to_string(count), std::to_string(values)};
        std::vector<std::string> names;
        for (int position = 1; position <= count; ++position) {
            // Parameters written as a bare "?" have no name and are left out of the list.
            if (const char* name = sqlite3_bind_parameter_name(prepared, position)) names.push_back(name);
        }
        if (!names.empty()) m_details += "Expecting values for " + sqlQuotedNameList(names);
        m_detailArguments.insert(m_detailArguments.end(), names.begin(), names.end());
        m_detailId = kCountMismatchDetail;
        m_resultCode = SQLITE_ERROR;
        m_parameters.clear();
        return false;
    }
    std::vector<std::string> unmatched;
    for (SqlParameter& parameter : m_parameters) {
        if (parameter.name.empty()) {
            parameter.index += 1;
            continue;
        }
        parameter.index = sqlite3_bind_parameter_index(prepared, parameter.name.c_str());
        // Positions start at 1, so 0 means not found. The loop goes on, to name all unmatched
        // parameters in one failure.
        if (parameter.index == 0) unmatched.push_back(parameter.name);
    }
    if (unmatched.empty()) return true;
    m_details = sqlQuotedNameList(unmatched) +
                " parameter name(s) found in parameters property but not in the SQL specified.";
    m_detailArguments = unmatched;
    m_detailId = kUnmatchedNamesDetail;
    m_resultCode = SQLITE_ERROR;
    m_parameters.clear();
    return false;
}

void SqlExecuteOperation::bindParameters() {
    // The marks live in the statement, not in the execution, so that a later next(), which binds
    // nothing, still steps with them. They are emptied here so that those of the previous values
    // do not linger.
    m_statement->m_dateMarkedParameters.clear();
    if (!resolveParameterNames()) return;
    sqlite3_stmt* prepared = m_statement->m_prepared;
    for (const SqlParameter& parameter : m_parameters) {
        int code = SQLITE_OK;
        if (parameter.dateMark) m_statement->m_dateMarkedParameters.push_back(parameter.index);
        switch (parameter.kind) {
            case SqlParameter::Kind::kInteger:
                code = sqlite3_bind_int(prepared, parameter.index, parameter.integer);
                break;
            case SqlParameter::Kind::kDouble:
                code = sqlite3_bind_double(prepared, parameter.index, parameter.real);
                break;
            case SqlParameter::Kind::kText:
                // The length is in bytes, two for each unit. SQLITE_TRANSIENT makes SQLite take
                // its own copy, which is needed because m_parameters is cleared below while the
                // statement may be stepped much later.
                code = sqlite3_bind_text16(prepared, parameter.index, parameter.text.data(),
                                           int(parameter.text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
                break;
            case SqlParameter::Kind::kBlob:
                code = sqlite3_bind_blob(prepared, parameter.index, parameter.blob.data(),
                                         int(parameter.blob.size()), SQLITE_TRANSIENT);
                break;
            case SqlParameter::Kind::kNull:
                code = sqlite3_bind_null(prepared, parameter.index);
                break;
        }
        m_resultCode = uint32_t(code);
        // Stops at the first value that fails, so that its code is not overwritten by a later
        // success.
        if (code != SQLITE_OK) break;
    }
    m_parameters.clear();
    captureErrorDetails(m_database);
}

// Steps until the prefetch is used up, the rows end, a step fails or a cancel is seen. With five
// rows and a prefetch of 2, execute() and the first next() end on SQLITE_ROW, and the second
// next() gets row five and then SQLITE_DONE. If the prefetch equals the rows left, the statement
// still counts as incomplete until one more step finds the end. A prefetch of 0 or below -1 steps
// nothing.
void SqlExecuteOperation::stepRows() {
    if (m_prefetch == 0 || m_prefetch < -1) return;
    sqlite3_stmt* prepared = m_statement->m_prepared;
    for (int32_t fetched = 0; m_prefetch == -1 || fetched < m_prefetch; ++fetched) {
        if (isCancelled()) break;
        {
            // The scope covers the step alone and has ended before a listener can run.
            SqlDateMarkScope marks(m_statement->m_dateMarkedParameters);
            m_resultCode = uint32_t(sqlite3_step(prepared));
        }
        if (m_resultCode != SQLITE_ROW) break;
        const int columns = sqlite3_column_count(prepared);
        // Done once for each execution, at its first row; a run without rows delivers no columns.
        if (m_columns.empty()) {
            for (int column = 0; column < columns; ++column) {
                std::string name = sqlite3_column_name(prepared, column);
                for (char& c : name) {
                    if (c == '.') c = '_';
                }
                m_columns.push_back(SqlColumn{std::move(name), columnAffinity(prepared, column)});
            }
        }
        SqlRow row;
        row.reserve(size_t(columns));
        for (int column = 0; column < columns; ++column)
            row.push_back(sqlCopyColumn(prepared, column, m_batchBytes));
        m_batch.push_back(std::move(row));
        if (synchronousRun()) {
            // The listener runs between two steps here and may cancel; the check at the top of the
            // loop then ends the run.
            deliverRows(m_batch);
            m_batch.clear();
            // The size is tested after a row is added, so a batch goes slightly over the limit:
            // rows of 44 counted bytes are posted after 1164 of them, at 51216.
            m_batchBytes = 0;
        } else if (m_batchBytes >= kSqlRowBatchBytes && !isCancelled()) {
            postBatch();
        }
    }
    // The remainder is posted before the run ends, which keeps it ahead of the completion. A
    // cancelled run discards it.
    if (!m_batch.empty() && !synchronousRun() && !isCancelled()) postBatch();
    m_batch.clear();
}

void SqlExecuteOperation::postBatch() {
    m_jobThread->postMessage(new RowsMessage(*this, std::move(m_batch)));
    // Brings the moved-from vector back to a known empty state before more rows are added.
    m_batch.clear();
    m_batchBytes = 0;
}

// Hands over row changes first, then frees the statement for its next run, and last makes one
// call, either sqlResult or sqlFailed.
void SqlExecuteOperation::report(SqlConnection& connection) {
    // The row changes of a synchronous run, now that SQLite is out of the step.
    std::vector<RowChange> changes;
    changes.swap(m_changes);
    for (const RowChange& change : changes)
        connection.listener().sqlRowChanged(change.action, change.database, change.table, change.rowId);
    // Tested after the row changes, whose listeners may have destroyed or disconnected the
    // statement.
    if (!m_statement) return;
    SqlStatement& statement = *m_statement;
    // Only a cancel the execution saw counts: one asked for after it ran to its end
    // does not make its finished work read as aborted.
    if (m_cancelled) {
        m_resultCode = kSqlAborted;
        m_collectDetails = false;
    }
    const bool succeeded =
        m_resultCode == SQLITE_OK || m_resultCode == SQLITE_ROW || m_resultCode == SQLITE_DONE;
    bool complete = true;
    {
        // Under the links' lock: a cancel on the worker may be dropping the prepared
        // statements now, and one it dropped leaves nothing to continue.
        std::lock_guard links(sqlStatementLinks());
        // Cleared before the listener is called: start() refuses while m_executing is set, so a
        // listener could not otherwise call next() or execute() from its result.
        statement.m_executing = false;
        statement.m_current = nullptr;
        // Only a run that stopped on a row, with its prepared statement still there, can be
        // continued.
        complete = !succeeded || m_resultCode != SQLITE_ROW || !statement.m_prepared;
        statement.m_complete = complete;
    }
    // A cancel that came too late for this run must not abort the following one.
    statement.m_cancelRequested.store(false, std::memory_order_release);
    // Let go before the callback, in which the statement may start a new run or be destroyed; the
    // destructor of this execution then leaves it alone.
    m_statement = nullptr;
    if (succeeded) {
        statement.m_listener.sqlResult(SqlResult{complete, m_rowsAffected, m_lastInsertRowID});
        return;
    }
    // An interrupted step reads as an ordinary cancel, with no details.
    if (m_resultCode == SQLITE_INTERRUPT) {
        m_resultCode = kSqlAborted;
        m_details.clear();
        m_detailId = -1;
        m_detailArguments.clear();
    }
    statement.m_listener.sqlFailed(failure("EXECUTE"));
}

SqlStatement::~SqlStatement() {
    std::lock_guard links(sqlStatementLinks());
    if (m_current) {
        m_cancelRequested.store(true, std::memory_order_release);
        m_current->dropStatement();
    }
    if (m_connection) m_connection->unregisterStatement(this);
    if (m_prepared) sqlite3_finalize(m_prepared);
}

// The prepared statement is not dropped here: the next run compares m_preparedOn with the handle
// it gets and prepares again if they differ.
void SqlStatement::setConnection(SqlConnection* connection) {
    if (connection == m_connection) return;
    std::lock_guard links(sqlStatementLinks());
    if (m_connection) m_connection->unregisterStatement(this);
    m_connection = connection;
    if (m_connection) m_connection->registerStatement(this);
}

void SqlStatement::setText(std::u16string text) {
    // Setting an equal text keeps the prepared statement and any rows still to be read from it.
    if (text == m_text) return;
    m_text = std::move(text);
    std::lock_guard links(sqlStatementLinks());
    if (!m_executing) abandon();
}

bool SqlStatement::execute(int32_t prefetch, bool finalizeFirst) {
    return start(true, prefetch, finalizeFirst);
}

// Prepares and binds nothing; with no prepared statement left, the run is still submitted and
// fails with SQLITE_MISUSE.
bool SqlStatement::next(int32_t prefetch) {
    return start(false, prefetch, false);
}

void SqlStatement::cancel() {
    std::lock_guard links(sqlStatementLinks());
    if (m_current) {
        // Queued or running (a synchronous one is in the middle of its steps): the
        // execution sees the request and ends as aborted.
        if (m_executing || !m_complete) m_cancelRequested.store(true, std::memory_order_release);
        return;
    }
    // With no execution in flight there is nobody to see a request, so the prepared statement is
    // dropped at once.
    abandon();
}

void disconnectConnectionStatements(SqlConnection& connection) {
    std::vector<SqlStatement*> statements;
    {
        // The list is copied under the lock and walked without it, because connectionGone() takes
        // the same lock for each statement.
        std::lock_guard links(sqlStatementLinks());
        statements = connection.statements();
    }
    for (SqlStatement* statement : statements) statement->connectionGone();
    // Under the links' lock: a close or cancel on the worker may be reading the list.
    std::lock_guard links(sqlStatementLinks());
    connection.m_statements.clear();
}

void finalizeConnectionStatements(SqlConnection& connection, bool spareRunning) {
    std::lock_guard links(sqlStatementLinks());
    for (SqlStatement* statement : connection.statements()) {
        if (spareRunning && statement->m_current) {
            statement->m_cancelRequested.store(true, std::memory_order_release);
            continue;
        }
        // Resets what abandon() resets, except the cancel request: one already made for a queued
        // execution stays in force.
        if (statement->m_prepared) sqlite3_finalize(std::exchange(statement->m_prepared, nullptr));
        statement->m_preparedOn = nullptr;
        statement->m_complete = true;
        statement->m_kind = -1;
    }
}

bool SqlStatement::start(bool withText, int32_t prefetch, bool finalizeFirst) {
    SqlExecuteOperation* operation;
    {
        std::lock_guard links(sqlStatementLinks());
        if (!m_connection || m_executing) return false;
        // Only execute() uses up the request to prepare again; next() leaves it standing, as it
        // has no text to prepare.
        if (withText && m_prepareAgain) finalizeFirst = true;
        if (withText) m_prepareAgain = false;
        operation = new SqlExecuteOperation(*m_connection, *this, withText, prefetch, finalizeFirst);
        m_executing = true;
        m_current = operation;
    }
    // Submitted outside the lock, since report() takes that lock too and a synchronous run happens
    // on this thread. The operation is not touched afterwards.
    m_connection->submit(operation);
    return true;
}

// Takes no lock itself, because cancel(), setText(), connectionGone() and the destructor of an
// execution call it with the links' lock held.
void SqlStatement::abandon() {
    if (m_prepared) sqlite3_finalize(std::exchange(m_prepared, nullptr));
    m_preparedOn = nullptr;
    m_complete = true;
    m_kind = -1;
    m_cancelRequested.store(false, std::memory_order_release);
}

void SqlStatement::connectionGone() {
    std::lock_guard links(sqlStatementLinks());
    if (m_current) {
        m_cancelRequested.store(true, std::memory_order_release);
        // The dropped execution finds no statement when it reports, so the listener gets neither a
        // result nor a failure for it.
        m_current->dropStatement();
        m_current = nullptr;
        m_executing = false;
    }
    abandon();
    m_connection = nullptr;
}

}  // namespace storage

#include "storage/sql/SqlConnection.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <sqlite3.h>

#include "base/jobs/AsyncJobContext.h"
#include "base/jobs/AsyncJobPlayer.h"
#include "base/net/ASyncManager.h"
#include "storage/sql/SqlStatement.h"
#include "storage/sql/SqlWorker.h"

namespace storage {

namespace {

constexpr uint32_t kSqlOpenFailed = 14;  // SQLITE_CANTOPEN: how open failures report
constexpr int32_t kDatabaseNotOpenDetail = 1002;

std::string quoted(const std::string& text, char quote) {
    std::string out(1, quote);
    for (char c : text) {
        out += c;
        if (c == quote) out += quote;
    }
    out += quote;
    return out;
}

// Some database of the connection (main, temp or attached) has a transaction open.
bool sqlConnectionInTransaction(sqlite3* database) {
    return sqlite3_txn_state(database, nullptr) != SQLITE_TXN_NONE;
}

}  // namespace

std::string sqlStringLiteral(const std::string& text) {
    return quoted(text, '\'');
}

std::string sqlIdentifier(const std::string& name) {
    return quoted(name, '"');
}

std::string sqlResourceName(const std::string& name) {
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return sqlIdentifier(name);
    return sqlIdentifier(name.substr(0, dot)) + "." + sqlIdentifier(name.substr(dot + 1));
}

// --- operations ---------------------------------------------------------------------

SqlOperation::SqlOperation(SqlConnection& connection, bool collectDetails)
    : m_collectDetails(collectDetails), m_connection(&connection) {}

SqlOperation::~SqlOperation() = default;

void SqlOperation::run(Zunder::AsyncJobContext& context) {
    m_jobThread = &context.jobThread();
    // All of it under the lock: a detach (the connection going away) waits for it, and
    // once detached nothing here touches the connection.
    std::lock_guard hold(m_lock);
    SqlConnection* owner = connection();
    if (!owner) return;
    owner->setCurrent(this);
    execute(owner->database());
    owner->clearCurrent(this);
}

void SqlOperation::runSynchronously() {
    m_synchronousRun = true;
    SqlConnection* owner = connection();
    owner->setCurrent(this);
    execute(owner->database());
    owner->clearCurrent(this);
    complete(nullptr);
}

void SqlOperation::complete(Zunder::NetworkASyncPlayer*) {
    if (SqlConnection* owner = connection()) {
        releaseReferences();
        report(*owner);
    }
}

void SqlOperation::detach() {
    std::lock_guard hold(m_lock);
    releaseReferences();
}

void SqlOperation::releaseReferences() {
    SqlConnection* owner = m_connection.exchange(nullptr, std::memory_order_acq_rel);
    if (owner) owner->clearCurrent(this);
}

void SqlOperation::captureErrorDetails(sqlite3* database) {
    if (!database || !m_collectDetails || m_resultCode == SQLITE_OK || m_resultCode == SQLITE_ROW ||
        m_resultCode == SQLITE_DONE)
        return;
    if (const char* message = sqlite3_errmsg(database)) m_details = message;
}

void SqlOperation::setFailure(uint32_t code, int32_t detailId, std::string details) {
    m_resultCode = code;
    m_detailId = detailId;
    m_details = std::move(details);
}

SqlFailure SqlOperation::failure(const char* operation) const {
    return SqlFailure{operation, m_resultCode, m_details, m_detailId, m_detailArguments};
}

SqlTextOperation::SqlTextOperation(SqlConnection& connection, const char* operationName, std::string text,
                                   bool collectDetails)
    : SqlOperation(connection, collectDetails),
      m_operationName(operationName),
      m_text(std::move(text)),
      m_database(connection.database()) {}

void SqlTextOperation::execute(sqlite3*) {
    if (!m_database) {
        setFailure(SQLITE_ERROR, kDatabaseNotOpenDetail, "Database must be open to perform this operation.");
        return;
    }
    m_resultCode = uint32_t(sqlite3_exec(m_database, m_text.c_str(), nullptr, nullptr, nullptr));
    captureErrorDetails(m_database);
}

void SqlTextOperation::report(SqlConnection& connection) {
    if (m_resultCode == SQLITE_OK) {
        connection.listener().sqlSucceeded(m_operationName);
    } else {
        connection.listener().sqlFailed(failure(m_operationName));
    }
}

// Opens the file where the operation runs and hands the handle to the connection there,
// so the operations queued behind it find it.
class SqlOpenOperation final : public SqlOperation {
public:
    SqlOpenOperation(SqlConnection& connection, std::string path, bool refused)
        : SqlOperation(connection), m_path(std::move(path)), m_refused(refused) {}

protected:
    void execute(sqlite3*) override {
        if (m_refused) {
            m_resultCode = SQLITE_MISUSE;
            return;
        }
        sqlite3* database = nullptr;
        const int code =
            sqlite3_open_v2(m_path.c_str(), &database,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (code != SQLITE_OK) {
            m_resultCode = kSqlOpenFailed;
            if (database) m_details = sqlite3_errmsg(database);
            sqlite3_close_v2(database);
            return;
        }
        // A connection going away waits for its worker's thread, so it is still there.
        SqlConnection* owner = connection();
        if (!owner) {
            sqlite3_close_v2(database);
            return;
        }
        if (m_jobThread) static_cast<SqlWorker*>(m_jobThread)->setDatabaseToClose(database);
        owner->m_database.store(database, std::memory_order_release);
    }
    void report(SqlConnection& connection) override {
        if (m_resultCode != SQLITE_OK) {
            connection.listener().sqlFailed(failure("OPEN"));
        } else {
            connection.listener().sqlSucceeded("OPEN");
        }
    }

private:
    std::string m_path;
    bool m_refused;
};

// Closes the handle the connection had when the close was asked for.
class SqlCloseOperation final : public SqlOperation {
public:
    SqlCloseOperation(SqlConnection& connection, sqlite3* database)
        : SqlOperation(connection), m_database(database) {}
    ~SqlCloseOperation() override {
        if (m_database) sqlite3_close_v2(m_database);
    }

protected:
    void execute(sqlite3*) override {
        if (!m_database) {
            setFailure(SQLITE_ERROR, kDatabaseNotOpenDetail,
                       "Database must be open to perform this operation.");
            return;
        }
        // Statements still holding prepared statements finalize them later; the
        // handle lives on until then.
        m_resultCode = uint32_t(sqlite3_close_v2(std::exchange(m_database, nullptr)));
    }
    void report(SqlConnection& connection) override {
        connection.m_closePending = false;
        if (m_resultCode == SQLITE_OK) {
            connection.listener().sqlSucceeded("CLOSE");
        } else {
            connection.listener().sqlFailed(failure("CLOSE"));
        }
    }

private:
    sqlite3* m_database;
};

// --- the connection ---------------------------------------------------------------

SqlConnection::SqlConnection(Zunder::ASyncManager& registry, Zunder::AsyncJobPlayer* player,
                             SqlConnectionListener& listener)
    : m_registry(registry), m_player(player), m_listener(listener) {}

SqlConnection::~SqlConnection() {
    for (SqlStatement* statement : m_statements) statement->connectionGone();
    m_statements.clear();
    sqlite3* database = m_database.exchange(nullptr);
    if (SqlWorker* live = m_synchronous ? nullptr : worker(false)) {
        // The worker drops what is queued, lets the running operation end and closes
        // the database; nothing of this connection is used once its thread has ended.
        live->forgetConnection(database);
        live->cancel();
        live->stop();
        live->waitUntilStopped();
        return;
    }
    if (SqlOperation* current = m_current.load(std::memory_order_acquire)) current->detach();
    if (!database) return;
    sqlite3_update_hook(database, nullptr, nullptr);
    if (sqlConnectionInTransaction(database)) sqlite3_exec(database, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(database);
}

void SqlConnection::open(const std::string& path, Mode mode) {
    const bool refused = connected();
    if (!refused) m_synchronous = mode == Mode::kSynchronous;
    submit(new SqlOpenOperation(*this, path, refused));
}

void SqlConnection::close() {
    sqlite3* database = m_database.exchange(nullptr);
    if (database) {
        m_closePending = true;
        if (SqlWorker* live = worker(false)) live->setDatabaseToClose(nullptr);
    }
    submit(new SqlCloseOperation(*this, database));
}

void SqlConnection::runText(const char* operationName, std::string text, bool collectDetails) {
    submit(new SqlTextOperation(*this, operationName, std::move(text), collectDetails));
}

void SqlConnection::begin(const std::string& lockType) {
    runText("BEGIN", "begin " + lockType + ";");
}
void SqlConnection::commit() {
    runText("COMMIT", "commit;");
}
void SqlConnection::rollback() {
    runText("ROLLBACK", "rollback;");
}
void SqlConnection::setSavepoint(const std::string& name) {
    runText("SET_SAVEPOINT", "savepoint " + sqlIdentifier(name) + ";");
}
void SqlConnection::releaseSavepoint(const std::string& name) {
    runText("RELEASE_SAVEPOINT", "release savepoint " + sqlIdentifier(name) + ";");
}
void SqlConnection::rollbackToSavepoint(const std::string& name) {
    runText("ROLLBACK_TO_SAVEPOINT", "rollback to " + sqlIdentifier(name) + ";");
}
void SqlConnection::analyze(const std::string* resourceName) {
    runText("ANALYZE", resourceName ? "analyze " + sqlResourceName(*resourceName) + ";" : "analyze;");
}
void SqlConnection::deanalyze() {
    runText("DEANALYZE", "delete from sqlite_stat1;");
}
void SqlConnection::compact() {
    runText("COMPACT", "vacuum;", false);
}
void SqlConnection::detach(const std::string& name) {
    runText("DETACH", "detach " + sqlStringLiteral(name) + ";");
}

void SqlConnection::submit(SqlOperation* operation) {
    if (SqlWorker* live = worker(true)) {
        live->enqueue(operation);
        return;
    }
    std::unique_ptr<SqlOperation> owned(operation);
    owned->runSynchronously();
}

SqlWorker* SqlConnection::worker(bool create) {
    if (m_synchronous || !m_player || m_player->isClosing()) return nullptr;
    if (m_workerId >= 0) {
        if (auto* found = static_cast<SqlWorker*>(m_registry.findById(m_workerId))) return found;
    }
    if (!create) return nullptr;
    auto* made = new SqlWorker(m_registry, m_player, *this);
    made->setDatabaseToClose(database());
    made->start();
    m_workerId = made->id();
    return made;
}

void SqlConnection::clearCurrent(SqlOperation* operation) {
    SqlOperation* expected = operation;
    m_current.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void SqlConnection::registerStatement(SqlStatement* statement) {
    if (std::find(m_statements.begin(), m_statements.end(), statement) == m_statements.end())
        m_statements.push_back(statement);
}

void SqlConnection::unregisterStatement(SqlStatement* statement) {
    m_statements.erase(std::remove(m_statements.begin(), m_statements.end(), statement), m_statements.end());
}

}  // namespace storage

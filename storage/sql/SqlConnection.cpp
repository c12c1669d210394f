#include "storage/sql/SqlConnection.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include <openssl/crypto.h>
#include <sqlite3.h>

#include "base/jobs/AsyncJobContext.h"
#include "base/jobs/AsyncJobPlayer.h"
#include "base/net/ASyncManager.h"
#include "storage/sql/CodecVfs.h"
#include "storage/sql/PageCodec.h"
#include "storage/sql/SqlDialect.h"
#include "storage/sql/SqlStatement.h"
#include "storage/sql/SqlWorker.h"

namespace storage {

namespace {

constexpr uint32_t kSqlOpenFailed = 14;  // SQLITE_CANTOPEN: how open failures report
constexpr int32_t kConnectionClosedDetail = 1001;
constexpr int32_t kDatabaseNotOpenDetail = 1002;
constexpr int32_t kAutoCompactDetail = 1005;
constexpr int32_t kPageSizeDetail = 1006;
constexpr int32_t kNotEncryptedDetail = 1011;
constexpr int32_t kUnableToOpenDetail = 2201;

std::string quoted(const std::string& text, char quote) {
    std::string out(1, quote);
    for (char c : text) {
        out += c;
        if (c == quote) out += quote;
    }
    out += quote;
    return out;
}

// The layout of an existing file from its clear header bytes 16..23.
bool sqlFileHoldsEncryptedPages(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char header[24] = {};
    if (!file.read(header, sizeof header)) return false;
    uint32_t pageSize = uint32_t(uint8_t(header[16])) << 8 | uint8_t(header[17]);
    if (pageSize == 1) pageSize = 65536;
    return isEncryptedPageLayout(pageSize, uint8_t(header[20]));
}

// Some database of the connection (main, temp or attached) has a transaction open.
bool sqlConnectionInTransaction(sqlite3* database) {
    return sqlite3_txn_state(database, nullptr) != SQLITE_TXN_NONE;
}

// A transaction begun by the script holds a read or write transaction: what a close
// ends. A statement still stepping outside one holds a read transaction of its own,
// which no rollback or commit can end.
bool sqlConnectionInExplicitTransaction(sqlite3* database) {
    return sqlite3_get_autocommit(database) == 0 && sqlConnectionInTransaction(database);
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
    const char* message = sqlite3_errmsg(database);
    if (!message) return;
    SqlErrorDetail detail = sqlErrorDetailForMessage(message);
    m_details = std::move(detail.message);
    m_detailId = detail.detailId;
    m_detailArguments = std::move(detail.arguments);
}

bool SqlOperation::requireDatabase(sqlite3* database) {
    if (database) return true;
    setFailure(SQLITE_ERROR, kDatabaseNotOpenDetail, "Database must be open to perform this operation.");
    return false;
}

bool SqlOperation::keyDatabaseFile(const std::string& path, bool fileExisted,
                                   const std::vector<uint8_t>& key) {
    if (key.empty()) {
        // The codec layer may still know the file's key from an earlier open; without a
        // key of its own an encrypted file is no database.
        if (!fileExisted || !sqlFileHoldsEncryptedPages(path)) return true;
        setFailure(SQLITE_NOTADB, -1, "file is not a database");
        return false;
    }
    if (fileExisted && !sqlFileHoldsEncryptedPages(path)) {
        setFailure(kSqlOpenFailed, kNotEncryptedDetail,
                   "An encryption key cannot be specified when the database is not encrypted.");
        return false;
    }
    const int keyed = setDatabaseFileKey(path.c_str(), key.data(), key.size());
    if (keyed == SQLITE_NOTADB) {
        // Open elsewhere with another key: this one does not read it.
        setFailure(SQLITE_NOTADB, -1, "file is not a database");
        return false;
    }
    if (keyed != SQLITE_OK) {
        setFailure(kSqlOpenFailed, -1, "");
        return false;
    }
    return true;
}

void SqlOperation::setFailure(uint32_t code, int32_t detailId, std::string details) {
    m_resultCode = code;
    m_detailId = detailId;
    m_details = std::move(details);
}

void SqlOperation::reportFile(SqlConnection& connection, const char* operation, const std::string& path) {
    if (m_resultCode == SQLITE_OK) {
        connection.listener().sqlSucceeded(operation);
        return;
    }
    if (m_detailId == kUnableToOpenDetail) {
        // The file's name only: its directories are not the script's business.
        const size_t cut = path.find_last_of("/:");
        const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
        m_details = "unable to open database: '" + name + "'";
        m_detailArguments = {name};
    }
    connection.listener().sqlFailed(failure(operation));
}

bool SqlOperation::workerCancelPending() const {
    return m_jobThread && static_cast<SqlWorker*>(m_jobThread)->cancelPending();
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
    if (!requireDatabase(m_database)) return;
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

namespace {

// Reads an integer pragma: the first column of the first row, 0 without one.
int sqlPragmaValueCallback(void* out, int columns, char** values, char**) {
    auto* value = static_cast<int64_t*>(out);
    if (columns > 0 && values[0]) *value = std::strtoll(values[0], nullptr, 10);
    return 1;  // the first row is enough
}

int64_t sqlReadPragma(sqlite3* database, const std::string& name) {
    int64_t value = 0;
    sqlite3_exec(database, ("PRAGMA " + name).c_str(), &sqlPragmaValueCallback, &value, nullptr);
    return value;
}

int sqlSetPragma(sqlite3* database, const std::string& name, int64_t value) {
    return sqlite3_exec(database, ("PRAGMA " + name + " = " + std::to_string(value)).c_str(), nullptr,
                        nullptr, nullptr);
}

}  // namespace

bool sqlPageSizeAccepted(uint32_t pageSize, int openFlags) {
    if (pageSize < 512 || pageSize > 32768 || pageSize % 8 != 0) return false;
    return openFlags != kSqlOpenReadOnly || pageSize == kSqlDefaultPageSize;
}

// Opens the file where the operation runs and hands the handle to the connection there,
// so the operations queued behind it find it.
class SqlOpenOperation final : public SqlOperation {
public:
    SqlOpenOperation(SqlConnection& connection, SqlOpenRequest request, bool refused)
        : SqlOperation(connection), m_request(std::move(request)), m_refused(refused) {}
    ~SqlOpenOperation() override { OPENSSL_cleanse(m_request.key.data(), m_request.key.size()); }

protected:
    void execute(sqlite3*) override {
        if (m_refused) {
            m_resultCode = SQLITE_MISUSE;
            return;
        }
        sqlite3* database = openDatabase();
        OPENSSL_cleanse(m_request.key.data(), m_request.key.size());
        m_request.key.clear();
        if (!database) return;
        // A connection going away waits for its worker's thread, so it is still there.
        SqlConnection* owner = connection();
        if (!owner) {
            sqlite3_close_v2(database);
            return;
        }
        if (m_jobThread) static_cast<SqlWorker*>(m_jobThread)->setDatabaseToClose(database);
        owner->m_database.store(database, std::memory_order_release);
    }
    void report(SqlConnection& connection) override { reportFile(connection, "OPEN", m_request.path); }

private:
    // The steps of an open; null after a failure, which has closed what it opened.
    sqlite3* openDatabase() {
        const std::string path = sqlPlainFileName(m_request.path);
        SqlConnection* owner = connection();
        if (!owner) return nullptr;
        const bool keyed = !m_request.key.empty();
        if (!keyDatabaseFile(path, m_request.fileExisted, m_request.key)) return nullptr;
        sqlite3* database = nullptr;
        const int opened = sqlite3_open_v2(path.c_str(), &database,
                                           m_request.openFlags | SQLITE_OPEN_FULLMUTEX, codecVfsName());
        if (opened == SQLITE_NOTADB) {
            // The codec reads page 1 as the file opens: a wrong key, or no database.
            m_resultCode = SQLITE_NOTADB;
            captureErrorDetails(database);
            sqlite3_close_v2(database);
            return nullptr;
        }
        if (opened != SQLITE_OK) {
            setFailure(kSqlOpenFailed, kConnectionClosedDetail, "Connection closed.");
            sqlite3_close_v2(database);
            return nullptr;
        }
        installSqlBaseAuthorizer(database);
        owner->setFormatVersion(0);
        auto fail = [&](int32_t detailId, const char* details) {
            m_resultCode = kSqlOpenFailed;
            if (detailId != -1) {
                setFailure(kSqlOpenFailed, detailId, details);
            } else {
                captureErrorDetails(database);
            }
            sqlite3_close_v2(database);
            return nullptr;
        };
        if (sqlite3_exec(database, "PRAGMA encoding = 'UTF-16'", nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(-1, nullptr);
        // The page size goes first: turning auto compaction on writes page 1, which fixes
        // it. An unset page size is the layer's default, not the library's.
        const bool setPageSize = m_request.pageSize != kSqlDefaultPageSize || !m_request.fileExisted;
        if (setPageSize && m_request.openFlags != kSqlOpenReadOnly &&
            sqlSetPragma(database, "page_size", m_request.pageSize) != SQLITE_OK)
            return fail(kPageSizeDetail, "The pageSize value could not be set.");
        if (m_request.autoCompact && sqlSetPragma(database, "auto_vacuum", 1) != SQLITE_OK)
            return fail(kAutoCompactDetail, "Auto compact could not be turned on.");
        if (keyed && prepareEncryptedDatabase(database, "main", 0) != SQLITE_OK) return fail(-1, nullptr);
        // Reading the schema finds a wrong key or a file that is no database.
        sqlite3_stmt* schema = nullptr;
        const int code = sqlite3_prepare_v2(database, "select * from sqlite_master;", -1, &schema, nullptr);
        sqlite3_finalize(schema);
        if (code != SQLITE_OK) {
            m_resultCode = uint32_t(code);
            captureErrorDetails(database);
            sqlite3_close_v2(database);
            return nullptr;
        }
        if (m_request.fileExisted) {
            owner->setFormatVersion(int32_t(sqlReadPragma(database, "user_version")));
        } else {
            owner->setFormatVersion(kSqlStampedUserVersion);
            sqlSetPragma(database, sqlIdentifier("main") + ".user_version", kSqlStampedUserVersion);
            // The text encoding reaches the file with its first table, whichever
            // connection makes it: made here, the file keeps this connection's.
            sqlite3_exec(database,
                         "create table \"main\".\"layer format\"(x); drop table \"main\".\"layer format\";",
                         nullptr, nullptr, nullptr);
        }
        return database;
    }

    SqlOpenRequest m_request;
    bool m_refused;
};

// Attaches a database file under a name; a file made by it is stamped like an opened one.
class SqlAttachOperation final : public SqlOperation {
public:
    SqlAttachOperation(SqlConnection& connection, SqlAttachRequest request)
        : SqlOperation(connection), m_request(std::move(request)), m_database(connection.database()) {}
    ~SqlAttachOperation() override { OPENSSL_cleanse(m_request.key.data(), m_request.key.size()); }

protected:
    void execute(sqlite3*) override {
        if (!requireDatabase(m_database)) return;
        const bool keyed = !m_request.key.empty();
        const std::string path = sqlPlainFileName(m_request.path);
        if (!keyDatabaseFile(path, m_request.fileExisted, m_request.key)) return;
        std::string hex;
        static constexpr char kDigits[] = "0123456789abcdef";
        for (uint8_t byte : m_request.key) {
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 15];
        }
        std::string text = "attach " + sqlStringLiteral(path) + " as " + sqlStringLiteral(m_request.name) +
                           " key X'" + hex + "';";
        OPENSSL_cleanse(hex.data(), hex.size());
        m_resultCode = uint32_t(sqlite3_exec(m_database, text.c_str(), nullptr, nullptr, nullptr));
        OPENSSL_cleanse(text.data(), text.size());
        captureErrorDetails(m_database);
        if (m_resultCode == SQLITE_OK && keyed)
            m_resultCode = uint32_t(prepareEncryptedDatabase(m_database, m_request.name.c_str(), 0));
        if (m_resultCode == SQLITE_OK && !m_request.fileExisted)
            sqlSetPragma(m_database, sqlIdentifier(m_request.name) + ".user_version", kSqlStampedUserVersion);
        OPENSSL_cleanse(m_request.key.data(), m_request.key.size());
        m_request.key.clear();
    }
    void report(SqlConnection& connection) override {
        if (m_resultCode == SQLITE_ERROR) m_resultCode = kSqlOpenFailed;
        reportFile(connection, "ATTACH", m_request.path);
    }

private:
    SqlAttachRequest m_request;
    sqlite3* m_database;
};

// Closes the handle the connection had when the close was asked for.
class SqlCloseOperation final : public SqlOperation {
public:
    SqlCloseOperation(SqlConnection& connection, sqlite3* database)
        : SqlOperation(connection), m_database(database), m_contentVersion(connection.contentVersion()) {}
    ~SqlCloseOperation() override {
        if (m_database) sqlite3_close_v2(m_database);
    }

protected:
    void execute(sqlite3*) override {
        if (!requireDatabase(m_database)) return;
        sqlite3_update_hook(m_database, nullptr, nullptr);
        // Every statement lets go of its prepared statement first, so the handle closes
        // now rather than lingering until each statement runs again or goes away.
        if (SqlConnection* owner = connection()) finalizeConnectionStatements(*owner, synchronousRun());
        // An open transaction ends with the close: rolled back for content from version
        // 10 on, committed for older content.
        if (sqlConnectionInExplicitTransaction(m_database)) {
            const char* end = m_contentVersion > 9 ? "rollback;" : "commit;";
            m_resultCode = uint32_t(sqlite3_exec(m_database, end, nullptr, nullptr, nullptr));
            captureErrorDetails(m_database);
            if (m_resultCode != SQLITE_OK) return;
        }
        // A statement spared above (its synchronous execution is still stepping)
        // finalizes its prepared statement when that execution ends; the handle lives
        // on until then.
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
    int m_contentVersion;
};

// Changes the key of the connection's encrypted database.
class SqlRekeyOperation final : public SqlOperation {
public:
    SqlRekeyOperation(SqlConnection& connection, std::vector<uint8_t> key)
        : SqlOperation(connection), m_key(std::move(key)) {}
    ~SqlRekeyOperation() override { OPENSSL_cleanse(m_key.data(), m_key.size()); }

protected:
    void execute(sqlite3* database) override {
        m_resultCode =
            database ? uint32_t(rekeyDatabase(database, m_key.data(), m_key.size())) : SQLITE_MISUSE;
        OPENSSL_cleanse(m_key.data(), m_key.size());
        m_key.clear();
    }
    void report(SqlConnection& connection) override {
        if (m_resultCode == SQLITE_OK) {
            connection.listener().sqlSucceeded("REENCRYPT");
        } else {
            connection.listener().sqlFailed(SqlFailure{"REENCRYPT", m_resultCode, "", -1, {}});
        }
    }

private:
    std::vector<uint8_t> m_key;
};

// --- the connection ---------------------------------------------------------------

SqlConnection::SqlConnection(Zunder::ASyncManager& registry, Zunder::AsyncJobPlayer* player,
                             SqlConnectionListener& listener)
    : m_registry(registry), m_player(player), m_listener(listener) {
    configureSqlLibrary();
}

SqlConnection::~SqlConnection() {
    SqlWorker* live = m_synchronous ? nullptr : worker(false);
    // A cancel on the worker reads the statements: it stops using the connection first.
    if (live) live->detachConnection();
    disconnectConnectionStatements(*this);
    sqlite3* database = m_database.exchange(nullptr);
    if (live) {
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
    SqlOpenRequest request;
    request.path = path;
    request.fileExisted = path != ":memory:" && std::filesystem::exists(path);
    open(std::move(request), mode);
}

void SqlConnection::open(SqlOpenRequest request, Mode mode) {
    const bool refused = connected();
    if (!refused) m_synchronous = mode == Mode::kSynchronous;
    submit(new SqlOpenOperation(*this, std::move(request), refused));
}

void SqlConnection::rekey(std::vector<uint8_t> key) {
    submit(new SqlRekeyOperation(*this, std::move(key)));
}

void SqlConnection::attach(SqlAttachRequest request) {
    submit(new SqlAttachOperation(*this, std::move(request)));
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

SqlCancelOutcome SqlConnection::cancel() {
    sqlite3* handle = database();
    if (handle) sqlite3_interrupt(handle);
    if (SqlWorker* live = worker(false)) {
        for (SqlStatement* statement : std::vector<SqlStatement*>(m_statements)) statement->cancel();
        return live->requestCancel() ? SqlCancelOutcome::kReported : SqlCancelOutcome::kAlreadyPending;
    }
    finalizeConnectionStatements(*this, true);
    return handle && sqlConnectionInTransaction(handle) ? SqlCancelOutcome::kRollBack
                                                        : SqlCancelOutcome::kNothing;
}

int SqlConnection::setColumnNameStyle(const std::string& style) {
    m_columnNameStyle = style == "short"  ? kSqlColumnNamesShort
                        : style == "long" ? kSqlColumnNamesLong
                                          : kSqlColumnNamesDefault;
    const int shortNames = m_columnNameStyle == kSqlColumnNamesShort ? 1 : 0;
    const int fullNames = m_columnNameStyle == kSqlColumnNamesLong ? 1 : 0;
    sqlite3* handle = database();
    int code = handle ? sqlSetPragma(handle, "short_column_names", shortNames) : SQLITE_MISUSE;
    if (code == SQLITE_OK) code = sqlSetPragma(handle, "full_column_names", fullNames);
    for (SqlStatement* statement : m_statements) statement->prepareAgain();
    return code;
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
    if (m_synchronous) return nullptr;
    // The registry first: a connection that outlives its player (collected after the
    // player has gone, which stopped its workers) finds none without asking the player.
    if (m_workerId >= 0) {
        if (auto* found = static_cast<SqlWorker*>(m_registry.findById(m_workerId))) return found;
    }
    if (!create || !m_player || m_player->isClosing()) return nullptr;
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

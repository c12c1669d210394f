#include "storage/sql/SqlWorker.h"

#include <utility>

#include <sqlite3.h>

#include "base/net/NetworkASyncMessageImpl.h"
#include "storage/sql/SqlConnection.h"
#include "storage/sql/SqlStatement.h"

namespace storage {

// The report of a cancel, sent once the worker's queue ran empty.
class SqlWorker::CancelMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    void handle(Zunder::NetworkASync* operation) override {
        static_cast<SqlWorker*>(operation)->deliverCancel();
    }
};

SqlWorker::SqlWorker(Zunder::ASyncManager& registry, Zunder::AsyncJobPlayer* player,
                     SqlConnection& connection)
    : AsyncJobThread(registry, player), m_connection(&connection) {}

void SqlWorker::setDatabaseToClose(sqlite3* database) {
    std::lock_guard hold(m_lock);
    m_databaseToClose = database;
}

void SqlWorker::detachConnection() {
    std::lock_guard hold(m_lock);
    m_connection = nullptr;
}

void SqlWorker::forgetConnection(sqlite3* database) {
    std::lock_guard hold(m_lock);
    m_connection = nullptr;
    m_databaseToClose = database;
}

bool SqlWorker::requestCancel() {
    if (m_cancelPending.exchange(true, std::memory_order_acq_rel)) return false;
    m_cancelWaiting.store(true, std::memory_order_release);
    wake();
    return true;
}

void SqlWorker::onQueueEmpty() {
    if (!m_cancelWaiting.exchange(false, std::memory_order_acq_rel)) return;
    {
        // The connection stays while the lock is held: its destruction detaches it first.
        std::lock_guard hold(m_lock);
        if (m_connection) {
            finalizeConnectionStatements(*m_connection, false);
            sqlite3* database = m_connection->database();
            if (database && sqlite3_txn_state(database, nullptr) != SQLITE_TXN_NONE)
                sqlite3_exec(database, "rollback;", nullptr, nullptr, nullptr);
        }
    }
    postMessage(new CancelMessage);
}

void SqlWorker::deliverCancel() {
    m_cancelPending.store(false, std::memory_order_release);
    if (m_connection) m_connection->listener().sqlSucceeded("CANCEL");
}

void SqlWorker::stop() {
    // The base detaches the running operation, which waits for its execution to end,
    // so nothing uses the database once it returns.
    AsyncJobThread::stop();
    sqlite3* database;
    {
        std::lock_guard hold(m_lock);
        database = std::exchange(m_databaseToClose, nullptr);
    }
    if (!database) return;
    if (m_connection && m_connection->database() == database) m_connection->m_database.store(nullptr);
    sqlite3_close_v2(database);
}

void SqlWorker::onIdle() {
    // Retiring for idleness keeps the database: the next worker is handed it.
    {
        std::lock_guard hold(m_lock);
        m_databaseToClose = nullptr;
    }
    AsyncJobThread::onIdle();
}

}  // namespace storage

#include "storage/sql/SqlWorker.h"

#include <utility>

#include <sqlite3.h>

#include "storage/sql/SqlConnection.h"

namespace storage {

SqlWorker::SqlWorker(Zunder::ASyncManager& registry, Zunder::AsyncJobPlayer* player,
                     SqlConnection& connection)
    : AsyncJobThread(registry, player), m_connection(&connection) {}

void SqlWorker::setDatabaseToClose(sqlite3* database) {
    std::lock_guard hold(m_lock);
    m_databaseToClose = database;
}

void SqlWorker::forgetConnection(sqlite3* database) {
    std::lock_guard hold(m_lock);
    m_connection = nullptr;
    m_databaseToClose = database;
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

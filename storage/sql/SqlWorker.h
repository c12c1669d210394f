#pragma once
// The worker thread of an asynchronous database connection: a job thread of the
// connection's player that runs the connection's operations in submission order. A stop
// (the player's shutdown, or the connection going away) drops the queued operations,
// detaches the running one and then closes the database it was handed; retiring after
// 10 s without work leaves the database open for the connection's next worker.

#include <mutex>

#include "base/jobs/AsyncJobThread.h"

struct sqlite3;

namespace storage {

class SqlConnection;

class SqlWorker final : public Zunder::AsyncJobThread {
public:
    SqlWorker(Zunder::ASyncManager& registry, Zunder::AsyncJobPlayer* player, SqlConnection& connection);

    void stop() override;

    // The database the stop closes; set by a successful open, cleared by close. On the
    // player's thread.
    void setDatabaseToClose(sqlite3* database);
    // The connection is going away: the stop closes `database` and tells it nothing.
    void forgetConnection(sqlite3* database);

protected:
    void onIdle() override;

private:
    std::mutex m_lock;            // guards the database to close
    SqlConnection* m_connection;  // player's thread only
    sqlite3* m_databaseToClose = nullptr;
};

}  // namespace storage

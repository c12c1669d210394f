#pragma once
// The worker thread of an asynchronous database connection: a job thread of the
// connection's player that runs the connection's operations in submission order. A stop
// (the player's shutdown, or the connection going away) drops the queued operations,
// detaches the running one and then closes the database it was handed; retiring after
// 10 s without work leaves the database open for the connection's next worker.
//
// A cancel is pending from its request until its report reaches the player's thread:
// meanwhile every statement execution and schema load of the worker ends as aborted.
// Once the queue runs empty the worker drops the connection's prepared statements,
// rolls back an open transaction and sends the report ("CANCEL").

#include <atomic>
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
    // The connection is going away: the worker uses nothing of it any more.
    void detachConnection();
    // The connection is going away: the stop closes `database` and tells it nothing.
    void forgetConnection(sqlite3* database);

    // On the player's thread: true when this request makes a cancel (none was pending).
    bool requestCancel();
    // Any thread.
    bool cancelPending() const { return m_cancelPending.load(std::memory_order_acquire); }
    // The connection, null once it is going away; player's thread.
    SqlConnection* connection() const { return m_connection; }

protected:
    void onIdle() override;
    bool hasQueueEmptyWork() override { return m_cancelWaiting.load(std::memory_order_acquire); }
    void onQueueEmpty() override;

private:
    class CancelMessage;
    void deliverCancel();

    std::mutex m_lock;            // guards the database to close and the connection link
    SqlConnection* m_connection;  // written on the player's thread under the lock
    sqlite3* m_databaseToClose = nullptr;
    std::atomic<bool> m_cancelPending{false};  // from the request until its report
    std::atomic<bool> m_cancelWaiting{false};  // until the worker has sent the report
};

}  // namespace storage

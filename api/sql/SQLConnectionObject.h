#pragma once
// The native half of an SQLConnection: it owns the engine connection (the SQLite handle,
// its operation queue and, for an asynchronous connection, its worker) and turns the
// operations' reports into responder calls, SQLEvents and SQLErrors.
//
// Each operation the script starts takes its place in a queue of responders (null where
// the call gave none); reports arrive in the same order and each takes the first one.
// A synchronous connection's reports come back while the native call runs; they are
// delivered once the engine call has returned, a failure as a thrown SQLError. While an
// asynchronous operation is outstanding the connection holds itself alive, so its
// report finds it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ApiSlotStorage.h"
#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "storage/sql/SqlConnection.h"

namespace storage {
class ScriptObjectHold;
struct SqlSchemaEntry;
}  // namespace storage

namespace Quenvar {

class ArrayObject;
class ResponderObject;
class String;

class SQLConnectionObject : public EventDispatcherObject, private storage::SqlConnectionListener {
public:
    SQLConnectionObject(VTable* vtable, ScriptObject* delegate);
    ~SQLConnectionObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The engine connection, made on first use; error 2000 when no player runs this core.
    storage::SqlConnection& engineConnection();
    // The engine connection when it exists.
    storage::SqlConnection* existingConnection() const { return m_connection.get(); }

    // ----- natives
    bool get_connected();
    bool get_inTransaction();
    bool get_autoCompact();
    uint32_t get_cacheSize();
    uint32_t get_pageSize();
    double get_totalChanges();
    double internalGetLastInsertRowID();
    // ArgumentError 3113 for a reference that is neither null nor a File, 3114 for an
    // unknown open mode, 3139 for a page size that is not a multiple of 8 from 512 to
    // 32768 (only 1024 when reading), 3735 for a shareable key.
    void internalOpen(Atom reference, String* openMode, bool autoCompact, int32_t pageSize,
                      ScriptObject* encryptionKey);
    void internalOpenAsync(Atom reference, String* openMode, ScriptObject* responder, bool autoCompact,
                           int32_t pageSize, ScriptObject* encryptionKey);
    void internalAttach(String* name, Atom reference, ScriptObject* responder, ScriptObject* encryptionKey);
    // Runs "PRAGMA cache_size = size" on the database; its result is ignored.
    void internalSetCacheSize(int32_t size);
    // Re-encrypts the main database with the key: result 102 (error 3143) for a database
    // that is not encrypted.
    void internalRekey(ScriptObject* newEncryptionKey, ScriptObject* responder);
    void internalDetach(String* name, ScriptObject* responder);
    void internalClose(ScriptObject* responder);
    void internalClean(ScriptObject* responder);
    void internalAnalyze(String* resourceName, ScriptObject* responder);
    void internalDeanalyze(ScriptObject* responder);
    void internalBegin(ScriptObject* responder, String* lockType);
    void internalCommit(ScriptObject* responder);
    void internalRollback(ScriptObject* responder);
    // The names go into the SQL as identifiers, quoted with their quotes doubled.
    void internalSetSavepoint(String* name, ScriptObject* responder);
    void internalReleaseSavepoint(String* name, ScriptObject* responder);
    void internalRollbackSavepoint(String* name, ScriptObject* responder);
    // Interrupts the statement running now and ends the others (see SqlConnection::cancel):
    // an asynchronous connection reports "CANCEL" to the first of the cancels that
    // overlap; a synchronous one with an open transaction rolls it back ("ROLLBACK").
    void internalCancel(ScriptObject* responder);
    // The schema objects of a database as an SQLSchemaResult: to the responder, or kept
    // for getSchemaResult with the SQLEvent "schema".
    void internalLoadSchema(String* type, String* name, String* database, bool includeColumnSchema,
                            ScriptObject* responder);
    // The last result kept, taken from the kept ones; null when none is kept.
    ScriptObject* getSchemaResult();
    String* internalGetColumnNameStyle();
    // Error 2007 for null, ArgumentError 2004 when the pragmas fail (no database).
    void internalSetColumnNameStyle(String* style);
    void registerUpdateNotification() { engineConnection().registerUpdateNotification(); }
    void unregisterUpdateNotification() { engineConnection().unregisterUpdateNotification(); }

    // A report of a statement's synchronous execution waits with the connection's.
    bool synchronous() const { return !m_connection || m_connection->synchronous(); }

    // The script slots of the instance, where the block's native-class row places them;
    // gcTrace traces them.
    abcblock::Api::vantor_data_SQLConnection::instance::Slots m_slots{};

private:
    struct PendingReport {
        bool failed = false;
        storage::SqlFailure failure;
    };

    void sqlSucceeded(const std::string& operation) override;
    void sqlFailed(const storage::SqlFailure& failure) override;
    void sqlRowChanged(int action, const std::string& database, const std::string& table,
                       double rowId) override;
    void sqlSchemaRows(const std::string& database, std::vector<storage::SqlSchemaEntry>& entries,
                       bool last) override;
    // The result the running schema load fills, made by its first object.
    ScriptObject* ensureSchemaResult();
    void addSchemaObject(const std::string& database, const storage::SqlSchemaEntry& entry);

    // Runs one engine operation with its responder queued for its report; a synchronous
    // connection's reports are delivered (or thrown) once it returns.
    template <typename Start>
    void run(ScriptObject* responder, const Start& start);
    void deliver(const PendingReport& report);
    ResponderObject* takeResponder();
    // A null reference is a database in memory.
    void resolvePath(Atom reference, std::string& path, bool& fileExisted);
    std::vector<uint8_t> keyBytes(ScriptObject* key);
    void open(Atom reference, String* openMode, ScriptObject* responder, bool autoCompact, int32_t pageSize,
              ScriptObject* encryptionKey, storage::SqlConnection::Mode mode);
    int32_t pragmaValue(const char* name);

    std::unique_ptr<storage::SqlConnection> m_connection;
    std::unique_ptr<storage::ScriptObjectHold> m_hold;    // while asynchronous reports are due
    Zunder::RCMember<ArrayObject> m_responders;           // of the operations not reported yet
    Zunder::RCMember<ArrayObject> m_results;              // schema results for getSchemaResult
    Zunder::RCMember<ScriptObject> m_schemaResult;        // the one a schema load is filling
    Zunder::RCMember<ResponderObject> m_cancelResponder;  // of the cancel still to report
    std::vector<PendingReport> m_pending;                 // a synchronous run's reports
    int32_t m_running = 0;                                // synchronous engine calls in progress
    uint32_t m_outstanding = 0;                           // operations not reported yet
    // gcTrace names m_responders, m_results, m_schemaResult and m_cancelResponder.
};

}  // namespace Quenvar

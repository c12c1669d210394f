#pragma once
// The native half of an SQLStatement: the engine statement (its SQL text, prepared once
// and reused, with the parameters bound, never written into the text) and the results
// of its executions. Rows become instances of the item class, one public property per
// result column; each execution ends in an SQLResult that waits for `getResult`, with
// the SQLEvent "result", or goes to the execution's responder. A failure is an SQLError:
// thrown on a synchronous connection, else reported like the connection's.

#include <cstdint>
#include <memory>
#include <vector>

#include "ApiSlotStorage.h"
#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "storage/sql/SqlConnection.h"
#include "storage/sql/SqlStatement.h"

namespace storage {
class ScriptObjectHold;
}

namespace Quenvar {

class ArrayObject;
class ResponderObject;
class SQLConnectionObject;
class String;

class SQLStatementObject : public EventDispatcherObject, private storage::SqlStatementListener {
public:
    SQLStatementObject(VTable* vtable, ScriptObject* delegate);
    ~SQLStatementObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    SQLConnectionObject* get_sqlConnection() { return m_sqlConnection; }
    void set_sqlConnection(SQLConnectionObject* connection);
    ScriptObject* get_itemClass();
    // Null is the Object class.
    void set_itemClass(ScriptObject* itemClass);
    // The last result waiting, taken from the waiting ones; null when none waits.
    ScriptObject* getResult();
    bool get_prepared() { return m_statement.prepared(); }
    bool isExecuting() { return m_statement.executing() || !m_statement.complete(); }
    bool isSQLComplete(String* text);
    void internalExecute(String* text, Atom parameters, bool finalizeFirst, int32_t prefetch,
                         ScriptObject* responder);
    void internalNext(int32_t prefetch, ScriptObject* responder);
    // Ends the execution queued or running (it reports "Operation aborted."), or drops
    // the prepared statement.
    void internalCancel();

    // The script slots of the instance, where the block's native-class row places them;
    // gcTrace traces them.
    abcblock::Api::vantor_data_SQLStatement::instance::Slots m_slots{};

private:
    void sqlRows(const std::vector<storage::SqlColumn>& columns,
                 const std::vector<storage::SqlRow>& rows) override;
    void sqlResult(const storage::SqlResult& result) override;
    void sqlFailed(const storage::SqlFailure& failure) override;

    // Starts the engine's execution; a synchronous one is delivered once it has returned.
    template <typename Start>
    void start(ScriptObject* responder, const Start& start);
    void captureParameters(Atom parameters);
    Atom columnValue(const storage::SqlValue& value, char affinity);
    Atom dateFromJulianDay(double julianDay);
    Atom markupFromText(int classId, String* text);
    void deliverResult(const storage::SqlResult& result, ResponderObject* responder);
    void deliverFailure(const storage::SqlFailure& failure, ResponderObject* responder);

    storage::SqlStatement m_statement{*this};
    std::unique_ptr<storage::ScriptObjectHold> m_hold;  // while an asynchronous report is due
    Zunder::RCMember<SQLConnectionObject> m_sqlConnection;
    Zunder::RCMember<ScriptObject> m_itemClass;
    Zunder::RCMember<ResponderObject> m_responder;  // the execution's
    Zunder::RCMember<ArrayObject> m_data;           // the rows of the execution in progress
    Zunder::RCMember<ArrayObject> m_results;        // waiting for getResult
    bool m_synchronousRun = false;
    bool m_reported = false;
    bool m_failed = false;
    storage::SqlResult m_result;
    storage::SqlFailure m_failure;
    // gcTrace names m_sqlConnection, m_itemClass, m_responder, m_data and m_results.
};

}  // namespace Quenvar

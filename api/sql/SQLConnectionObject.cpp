#include "api/sql/SQLConnectionObject.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "ApiCallsPackage.vantor.data.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/filesystem/FileObject.h"
#include "api/net/ResponderObject.h"
#include "api/sql/SqlReport.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "storage/file/ScriptObjectHold.h"
#include "storage/sql/SqlSchema.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// A null string gives an empty one, so a caller that must tell the two apart tests the pointer
// itself, as internalAnalyze does. The copy uses the holder's length, which keeps zero bytes
// inside the text.
std::string sqlConnectionUtf8(String* text) {
    if (!text) return {};
    Utf8StringHolder holder(text);
    return std::string(holder.data, size_t(holder.length));
}

// The first column of the first row, as a decimal integer.
int sqlConnectionFirstValue(void* out, int columns, char** values, char** /*names*/) {
    // An SQL NULL leaves the target untouched, so the start value set by the caller stands.
    if (columns > 0 && values[0]) *static_cast<int32_t*>(out) = int32_t(std::strtol(values[0], nullptr, 10));
    return 1;  // one row is enough
}

}  // namespace

SQLConnectionObject::SQLConnectionObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

SQLConnectionObject::~SQLConnectionObject() {
    // The engine connection has this object as its listener, so it goes first, while the members
    // its reports would touch still exist. Left to the language it would go last of the private
    // members, since they are destroyed in reverse order of declaration.
    m_connection.reset();
    m_hold.reset();
}

// A collected member added to the class has to be traced here too, or the collector does not learn
// of it through this object.
bool SQLConnectionObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_responders);
    gc->traceObjectPointer(m_results);
    gc->traceObjectPointer(m_schemaResult);
    gc->traceObjectPointer(m_cancelResponder);
    m_slots.gcTrace(gc);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

storage::SqlConnection& SQLConnectionObject::engineConnection() {
    if (m_connection) return *m_connection;
    // Each step may come out null: a core of another type, a core with no player, a player with no
    // globals. The one test below covers them all.
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    coreplayer::CoreGlobals* process = player ? player->globals() : nullptr;
    if (!process || !process->asyncManager)
        toplevel()->throwError(coreplayer::PlayerErrorId::NoActiveSecurityContext);
    // The listener base is private, so the conversion has to be made here, inside a member, and
    // not within make_unique.
    m_connection =
        std::make_unique<storage::SqlConnection>(*process->asyncManager, &player->asyncMessageOwner,
                                                 static_cast<storage::SqlConnectionListener&>(*this));
    return *m_connection;
}

// ----- getters: without a database they answer false or 0

bool SQLConnectionObject::get_connected() {
    return m_connection && m_connection->connected();
}

// SQLite leaves autocommit mode between a BEGIN and its COMMIT or ROLLBACK, so a zero means that a
// transaction is open.
bool SQLConnectionObject::get_inTransaction() {
    sqlite3* database = m_connection ? m_connection->database() : nullptr;
    return database && sqlite3_get_autocommit(database) == 0;
}

int32_t SQLConnectionObject::pragmaValue(const char* name) {
    sqlite3* database = m_connection ? m_connection->database() : nullptr;
    if (!database) return 0;
    int32_t value = 0;
    const std::string text = std::string("PRAGMA ") + name;
    sqlite3_exec(database, text.c_str(), &sqlConnectionFirstValue, &value, nullptr);
    return value;
}

// SQLite numbers the auto_vacuum modes 0 for none, 1 for full and 2 for incremental; only full
// counts as compacting here.
bool SQLConnectionObject::get_autoCompact() {
    return get_connected() && pragmaValue("auto_vacuum") == 1;
}

uint32_t SQLConnectionObject::get_cacheSize() {
    return get_connected() ? uint32_t(pragmaValue("cache_size")) : 0;
}

uint32_t SQLConnectionObject::get_pageSize() {
    return get_connected() ? uint32_t(pragmaValue("page_size")) : 0;
}

// The 64-bit count becomes a double, the script's number type, which is exact up to 2 to the power
// of 53.
double SQLConnectionObject::get_totalChanges() {
    sqlite3* database = m_connection ? m_connection->database() : nullptr;
    return database ? double(sqlite3_total_changes64(database)) : 0;
}

double SQLConnectionObject::internalGetLastInsertRowID() {
    sqlite3* database = m_connection ? m_connection->database() : nullptr;
    return database ? double(sqlite3_last_insert_rowid(database)) : 0;
}

// ----- running operations

template <typename Start>
void SQLConnectionObject::run(ScriptObject* responder, const Start& start) {
    // Fetched before anything is queued, because it can throw and must not leave a responder
    // behind for an operation that never began.
    storage::SqlConnection& connection = engineConnection();
    if (!m_responders) m_responders = ArrayClass::of(toplevel())->newArray();
    // A call without a responder still queues a null. Reports are matched by position alone, so a
    // missing entry would hand every later report the responder of the operation after it.
    const Atom queued = responder ? responder->toAtom() : kNullObjectAtom;
    m_responders->push(&queued, 1);
    ++m_outstanding;
    ++m_running;
    // Called once and before run returns, which is why the callers' lambdas may capture their
    // locals by reference.
    start(connection);
    --m_running;
    // Tested after the engine call because an open hands over its mode only inside start. The hold
    // is made once and shared by all outstanding operations.
    if (!connection.synchronous() && m_outstanding > 0 && !m_hold)
        m_hold = std::make_unique<storage::ScriptObjectHold>(this);
    // A nested run leaves its reports in m_pending for the outermost one to deliver.
    if (m_running > 0) return;
    std::vector<PendingReport> reports;
    // The list is emptied before delivery, since a responder or listener may start another
    // operation on this connection. That inner run then finds only its own reports, and a throw
    // from deliver leaves no stale ones for the next call.
    reports.swap(m_pending);
    for (const PendingReport& report : reports) deliver(report);
}

// Gives null both for an empty queue and for the placeholder of a call without a responder, while
// still removing the placeholder so that the queue moves on.
ResponderObject* SQLConnectionObject::takeResponder() {
    if (!m_responders || m_responders->getLength() == 0) return nullptr;
    const Atom first = m_responders->removeAt(0);
    return isObjectAtom(first) && first != kNullObjectAtom ? static_cast<ResponderObject*>(atomObject(first))
                                                           : nullptr;
}

void SQLConnectionObject::sqlSucceeded(const std::string& operation) {
    PendingReport report;
    report.failure.operation = operation;
    // The engine is still inside its call here, so script must not run yet; run delivers the
    // report after the call has returned.
    if (m_running > 0) {
        m_pending.push_back(std::move(report));
        return;
    }
    deliver(report);
}

void SQLConnectionObject::sqlFailed(const storage::SqlFailure& failure) {
    PendingReport report{true, failure};
    if (m_running > 0) {
        m_pending.push_back(std::move(report));
        return;
    }
    deliver(report);
}

// A synchronous failure is thrown; the reports after it, if any, are not delivered.
void SQLConnectionObject::deliver(const PendingReport& report) {
    const std::string& operation = report.failure.operation;
    // A cancel reports when the worker's queue ran empty, after operations asked for
    // later: its responder waits apart from the queue's.
    ResponderObject* responder = nullptr;
    if (operation == "CANCEL") {
        responder = m_cancelResponder;
        m_cancelResponder = nullptr;
    } else {
        responder = takeResponder();
    }
    // The bookkeeping is finished before any script code is called or error thrown, so both leave
    // the counters right. With BEGIN and COMMIT outstanding the count is 2; the first report makes
    // it 1 and keeps the hold, the second makes it 0 and releases it.
    if (m_outstanding > 0) --m_outstanding;
    if (m_outstanding == 0) m_hold.reset();
    // Done on failure as well: a load that ended before its last batch would otherwise leave a
    // half-filled result for the next load to continue.
    if (operation == "SCHEMA") m_schemaResult = nullptr;
    if (!report.failed) {
        // With a responder the result is taken out of the kept ones and passed along; without one
        // it stays there for getSchemaResult, and the usual success report goes out.
        if (operation == "SCHEMA" && responder) {
            ScriptObject* result = getSchemaResult();
            responder->callResult(result ? result->toAtom() : kNullObjectAtom);
            return;
        }
        reportSqlSuccess(this, operation, responder);
        return;
    }
    // Only a synchronous call still has the script's call on the stack to throw into. A responder,
    // if given, gets the failure instead, in either mode.
    if (!responder && synchronous()) throwSqlFailure(toplevel(), report.failure);
    reportSqlFailure(this, report.failure, responder);
}

// ----- row changes and schema objects

void SQLConnectionObject::sqlRowChanged(int action, const std::string& /*database*/, const std::string& table,
                                        double rowId) {
    // A row change is dispatched at once, even while m_running is above zero, so unlike a report
    // it does not wait for the engine call to return.
    AvmCore* vm = core();
    const char* type = action == SQLITE_INSERT   ? "insert"
                       : action == SQLITE_UPDATE ? "update"
                       : action == SQLITE_DELETE ? "delete"
                                                 : "unknown";
    String* tableName =
        vm->newStringUTF8(reinterpret_cast<const uint8_t*>(table.data()), int32_t(table.size()));
    dispatchSQLUpdateEvent(vm->internStringLatin1(type), tableName, rowId);
}

// The result joins m_results as soon as it is made, not when the load ends; addSchemaObject then
// fills that same object through m_schemaResult.
ScriptObject* SQLConnectionObject::ensureSchemaResult() {
    if (m_schemaResult) return m_schemaResult;
    ScriptObject* made = constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_data_SQLSchemaResult::classIndex,
        {kNullObjectAtom, kNullObjectAtom, kNullObjectAtom, kNullObjectAtom});
    m_schemaResult = made;
    if (!m_results) m_results = ArrayClass::of(toplevel())->newArray();
    const Atom value = made ? made->toAtom() : kNullObjectAtom;
    m_results->push(&value, 1);
    return made;
}

// Sorts one entry into the list of its kind in the current result. The four schema classes take
// the same first three arguments and differ in the fourth: tables and views get their columns,
// indices and triggers the name of their table. An index "by_name" on "people" is built from the
// database name, "by_name", its SQL and "people". An entry of another type is dropped.
void SQLConnectionObject::addSchemaObject(const std::string& database, const storage::SqlSchemaEntry& entry) {
    namespace Api = abcblock::Api;
    AvmCore* vm = core();
    Toplevel* top = toplevel();
    ScriptObject* result = ensureSchemaResult();
    if (!result) return;
    auto utf8 = [vm](const std::string& text) {
        return stringToAtom(
            vm->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
    };
    const Atom databaseName = utf8(database);
    const Atom name = utf8(entry.name);
    const Atom sql = utf8(entry.sql);
    const Atom table = utf8(entry.tableName);
    // A lambda, so that the column objects are built only for tables and views. Null says that
    // columns were not asked for, which differs from an empty array.
    auto columns = [&]() -> Atom {
        if (!entry.includeColumns) return kNullObjectAtom;
        ArrayObject* list = ArrayClass::of(top)->newArray(uint32_t(entry.columns.size()));
        for (const storage::SqlColumnRecord& column : entry.columns) {
            // The order of the values is that of the class's constructor parameters. A column
            // declared without a type passes null for it, not an empty string.
            ScriptObject* made = constructBlockClass(
                top, ClassBlock::Api, Api::vantor_data_SQLColumnSchema::classIndex,
                {utf8(column.name), column.primaryKey ? kTrueAtom : kFalseAtom,
                 column.allowNull ? kTrueAtom : kFalseAtom, column.autoIncrement ? kTrueAtom : kFalseAtom,
                 column.hasDataType ? utf8(column.dataType) : kNullObjectAtom, utf8(column.collation)});
            const Atom value = made ? made->toAtom() : kNullObjectAtom;
            list->push(&value, 1);
        }
        return list->toAtom();
    };
    namespace Lists = Api::vantor_data_SQLSchemaResult::instance;
    uint32_t classIndex = 0;
    ScriptObject* list = nullptr;
    bool withColumns = false;
    if (entry.type == "table") {
        classIndex = Api::vantor_data_SQLTableSchema::classIndex;
        list = Lists::get_private_tables_(result);
        withColumns = true;
    } else if (entry.type == "view") {
        classIndex = Api::vantor_data_SQLViewSchema::classIndex;
        list = Lists::get_private_views_(result);
        withColumns = true;
    } else if (entry.type == "index") {
        classIndex = Api::vantor_data_SQLIndexSchema::classIndex;
        list = Lists::get_private_indices_(result);
    } else if (entry.type == "trigger") {
        classIndex = Api::vantor_data_SQLTriggerSchema::classIndex;
        list = Lists::get_private_triggers_(result);
    } else {
        return;
    }
    if (!list) return;
    const Atom fourth = withColumns ? columns() : table;
    ScriptObject* made =
        constructBlockClass(top, ClassBlock::Api, classIndex, {databaseName, name, sql, fourth});
    if (!made) return;
    const Atom value = made->toAtom();
    static_cast<ArrayObject*>(list)->push(&value, 1);
}

void SQLConnectionObject::sqlSchemaRows(const std::string& database,
                                        std::vector<storage::SqlSchemaEntry>& entries, bool last) {
    AvmCore* vm = core();
    // Building the schema objects runs script constructors, which may throw. The error is caught
    // and reported here so that it does not unwind through the engine that called; the remaining
    // entries of this batch are then skipped.
    ExceptionFrame frame(vm);
    try {
        for (const storage::SqlSchemaEntry& entry : entries) addSchemaObject(database, entry);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        reportUncaughtError(vm->currentException);
    }
    entries.clear();
    // Only the pointer used for filling is dropped. The finished result is still in m_results,
    // where deliver or getSchemaResult finds it, and the next load starts a new one.
    if (last) m_schemaResult = nullptr;
}

// Takes the newest first: after two loads kept A and then B, the calls give B, A and then null.
ScriptObject* SQLConnectionObject::getSchemaResult() {
    if (!m_results || m_results->getLength() == 0) return nullptr;
    const Atom last = m_results->pop();
    return isObjectAtom(last) && last != kNullObjectAtom ? atomObject(last) : nullptr;
}

void SQLConnectionObject::internalLoadSchema(String* type, String* name, String* database,
                                             bool includeColumnSchema, ScriptObject* responder) {
    const std::string kind = sqlConnectionUtf8(type);
    const std::string object = sqlConnectionUtf8(name);
    // "main" is SQLite's own name for the database a connection was opened on. A null type or name
    // is passed on as an empty string.
    const std::string schema = database ? sqlConnectionUtf8(database) : std::string("main");
    run(responder, [&](storage::SqlConnection& connection) {
        connection.loadSchema(kind, object, schema, includeColumnSchema);
    });
}

// ----- cancel and the column names

void SQLConnectionObject::internalCancel(ScriptObject* responder) {
    switch (engineConnection().cancel()) {
        case storage::SqlCancelOutcome::kRollBack:
            // The rollback is an ordinary operation, so it queues the responder and counts itself;
            // nothing may be added to the count here.
            internalRollback(responder);
            break;
        case storage::SqlCancelOutcome::kReported:
            // This bypasses run, so the count and the hold are kept by hand. The responder stays
            // out of m_responders because the cancel's report can come after those of operations
            // started later and would take the wrong place there.
            m_cancelResponder = static_cast<ResponderObject*>(responder);
            ++m_outstanding;
            if (!m_hold) m_hold = std::make_unique<storage::ScriptObjectHold>(this);
            break;
        case storage::SqlCancelOutcome::kNothing:
        case storage::SqlCancelOutcome::kAlreadyPending:
            // No report will come for this call, so its responder is neither stored nor counted.
            // While a cancel is pending, the responder of that first one stays in place.
            break;
    }
}

// Answers "default" without making an engine connection, whereas the setter makes one.
String* SQLConnectionObject::internalGetColumnNameStyle() {
    const uint32_t style = m_connection ? m_connection->columnNameStyle() : storage::kSqlColumnNamesDefault;
    const char* name = style == storage::kSqlColumnNamesShort  ? "short"
                       : style == storage::kSqlColumnNamesLong ? "long"
                                                               : "default";
    return core()->newConstantStringLatin1(name);
}

void SQLConnectionObject::internalSetColumnNameStyle(String* style) {
    if (!style) toplevel()->throwNullArgumentError("columnNameStyle");
    if (engineConnection().setColumnNameStyle(sqlConnectionUtf8(style)) != SQLITE_OK)
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
}

// ----- opening and attaching

void SQLConnectionObject::resolvePath(Atom reference, std::string& path, bool& fileExisted) {
    // SQLite takes ":memory:" as the name of a private database in memory. No file can have
    // existed for it.
    if (isNullAtom(reference)) {
        path = ":memory:";
        fileExisted = false;
        return;
    }
    ScriptObject* object = isObjectAtom(reference) ? atomObject(reference) : nullptr;
    // The type test has to come before the cast below, which checks nothing itself.
    if (!object || !isApiInstance(toplevel(), object, abcblock::Api::vantor_filesystem_File::classIndex))
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::SqlReferenceNotFile);
    auto* file = static_cast<FileObject*>(object);
    path = file->checkedNativePath();
    std::error_code ignored;
    // The overload with an error code does not throw for a failed lookup; such a path counts as
    // not existing.
    fileExisted = std::filesystem::exists(path, ignored);
}

// Copies the key, so that the request owns its bytes and later changes to the script's array do
// not reach it. No key gives an empty vector.
std::vector<uint8_t> SQLConnectionObject::keyBytes(ScriptObject* key) {
    if (!key) return {};
    ByteArray& bytes = static_cast<ByteArrayObject*>(key)->byteArray();
    if (bytes.isShareable()) toplevel()->throwArgumentError(ErrorId::SharedByteArrayNotAccepted);
    const uint8_t* data = bytes.readableArray();
    return std::vector<uint8_t>(data, data + bytes.length());
}

void SQLConnectionObject::open(Atom reference, String* openMode, ScriptObject* responder, bool autoCompact,
                               int32_t pageSize, ScriptObject* encryptionKey,
                               storage::SqlConnection::Mode mode) {
    // The request is completed before run is called. Each check below can throw, and a throw after
    // the responder was queued would shift all later reports by one.
    storage::SqlOpenRequest request;
    if (openMode && openMode->equalsLatin1("create"))
        request.openFlags = storage::kSqlOpenCreate;
    else if (openMode && openMode->equalsLatin1("read"))
        request.openFlags = storage::kSqlOpenReadOnly;
    else if (openMode && openMode->equalsLatin1("update"))
        request.openFlags = storage::kSqlOpenReadWrite;
    else
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::SqlInvalidOpenMode);
    // The sign is tested before the cast, which would turn -1 into 4294967295. The open flags take
    // part because the accepted sizes depend on the mode.
    if (pageSize < 0 || !storage::sqlPageSizeAccepted(uint32_t(pageSize), request.openFlags))
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::SqlInvalidPageSize);
    request.key = keyBytes(encryptionKey);
    resolvePath(reference, request.path, request.fileExisted);
    request.autoCompact = autoCompact;
    request.pageSize = uint32_t(pageSize);
    // The request is moved out, key included, which is fine because run calls the lambda a single
    // time.
    run(responder, [&](storage::SqlConnection& connection) { connection.open(std::move(request), mode); });
}

void SQLConnectionObject::internalOpen(Atom reference, String* openMode, bool autoCompact, int32_t pageSize,
                                       ScriptObject* encryptionKey) {
    // Passing no responder is what makes a failed open throw: deliver throws only when there is
    // none.
    open(reference, openMode, nullptr, autoCompact, pageSize, encryptionKey,
         storage::SqlConnection::Mode::kSynchronous);
}

void SQLConnectionObject::internalOpenAsync(Atom reference, String* openMode, ScriptObject* responder,
                                            bool autoCompact, int32_t pageSize, ScriptObject* encryptionKey) {
    open(reference, openMode, responder, autoCompact, pageSize, encryptionKey,
         storage::SqlConnection::Mode::kAsynchronous);
}

void SQLConnectionObject::internalAttach(String* name, Atom reference, ScriptObject* responder,
                                         ScriptObject* encryptionKey) {
    storage::SqlAttachRequest request;
    // Conversion, key copy and path lookup all come before run, for the same reason as in open:
    // two of them can throw.
    request.name = sqlConnectionUtf8(name);
    request.key = keyBytes(encryptionKey);
    resolvePath(reference, request.path, request.fileExisted);
    run(responder, [&](storage::SqlConnection& connection) { connection.attach(std::move(request)); });
}

// ----- the other operations

void SQLConnectionObject::internalSetCacheSize(int32_t size) {
    sqlite3* database = m_connection ? m_connection->database() : nullptr;
    if (!database) return;
    const std::string text = "PRAGMA cache_size = " + std::to_string(size);
    sqlite3_exec(database, text.c_str(), nullptr, nullptr, nullptr);
}

void SQLConnectionObject::internalRekey(ScriptObject* newEncryptionKey, ScriptObject* responder) {
    // Copied outside the lambda so that a rejected key throws before a responder is queued.
    std::vector<uint8_t> key = keyBytes(newEncryptionKey);
    run(responder, [&](storage::SqlConnection& connection) { connection.rekey(std::move(key)); });
}

void SQLConnectionObject::internalDetach(String* name, ScriptObject* responder) {
    const std::string schema = sqlConnectionUtf8(name);
    run(responder, [&](storage::SqlConnection& connection) { connection.detach(schema); });
}

void SQLConnectionObject::internalClose(ScriptObject* responder) {
    // Schema results not fetched by now are given up; getSchemaResult answers null until another
    // load keeps one.
    m_results = nullptr;
    run(responder, [](storage::SqlConnection& connection) { connection.close(); });
}

void SQLConnectionObject::internalClean(ScriptObject* responder) {
    run(responder, [](storage::SqlConnection& connection) { connection.compact(); });
}

void SQLConnectionObject::internalAnalyze(String* resourceName, ScriptObject* responder) {
    const std::string resource = sqlConnectionUtf8(resourceName);
    // The original pointer decides, not the converted text: null means that no resource was named,
    // while an empty name is still passed as a name.
    run(responder,
        [&](storage::SqlConnection& connection) { connection.analyze(resourceName ? &resource : nullptr); });
}

void SQLConnectionObject::internalDeanalyze(ScriptObject* responder) {
    run(responder, [](storage::SqlConnection& connection) { connection.deanalyze(); });
}

void SQLConnectionObject::internalBegin(ScriptObject* responder, String* lockType) {
    // A null lock type reaches the engine as an empty string; no default is filled in here.
    const std::string lock = sqlConnectionUtf8(lockType);
    run(responder, [&](storage::SqlConnection& connection) { connection.begin(lock); });
}

void SQLConnectionObject::internalCommit(ScriptObject* responder) {
    run(responder, [](storage::SqlConnection& connection) { connection.commit(); });
}

void SQLConnectionObject::internalRollback(ScriptObject* responder) {
    run(responder, [](storage::SqlConnection& connection) { connection.rollback(); });
}

void SQLConnectionObject::internalSetSavepoint(String* name, ScriptObject* responder) {
    // The same holds for the three savepoint calls: a null name is passed on as an empty string,
    // and any complaint about it comes back as a report.
    const std::string savepoint = sqlConnectionUtf8(name);
    run(responder, [&](storage::SqlConnection& connection) { connection.setSavepoint(savepoint); });
}

void SQLConnectionObject::internalReleaseSavepoint(String* name, ScriptObject* responder) {
    const std::string savepoint = sqlConnectionUtf8(name);
    run(responder, [&](storage::SqlConnection& connection) { connection.releaseSavepoint(savepoint); });
}

void SQLConnectionObject::internalRollbackSavepoint(String* name, ScriptObject* responder) {
    const std::string savepoint = sqlConnectionUtf8(name);
    run(responder, [&](storage::SqlConnection& connection) { connection.rollbackToSavepoint(savepoint); });
}

}  // namespace Quenvar

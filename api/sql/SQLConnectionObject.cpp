#include "api/sql/SQLConnectionObject.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/ResponderObject.h"
#include "api/sql/SqlReport.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerErrorId.h"
#include "player/core/CoreGlobals.h"
#include "storage/file/FileObject.h"
#include "storage/file/ScriptObjectHold.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

std::string sqlConnectionUtf8(String* text) {
    if (!text) return {};
    Utf8StringHolder holder(text);
    return std::string(holder.data, size_t(holder.length));
}

// The first column of the first row, as a decimal integer.
int sqlConnectionFirstValue(void* out, int columns, char** values, char** /*names*/) {
    if (columns > 0 && values[0]) *static_cast<int32_t*>(out) = int32_t(std::strtol(values[0], nullptr, 10));
    return 1;  // one row is enough
}

}  // namespace

SQLConnectionObject::SQLConnectionObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

SQLConnectionObject::~SQLConnectionObject() {
    m_connection.reset();
    m_hold.reset();
}

bool SQLConnectionObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_responders);
    m_slots.gcTrace(gc);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

storage::SqlConnection& SQLConnectionObject::engineConnection() {
    if (m_connection) return *m_connection;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    coreplayer::CoreGlobals* process = player ? player->globals() : nullptr;
    if (!process || !process->asyncManager)
        toplevel()->throwError(coreplayer::PlayerErrorId::NoActiveSecurityContext);
    m_connection =
        std::make_unique<storage::SqlConnection>(*process->asyncManager, &player->asyncMessageOwner,
                                                 static_cast<storage::SqlConnectionListener&>(*this));
    return *m_connection;
}

// ----- getters: without a database they answer false or 0

bool SQLConnectionObject::get_connected() {
    return m_connection && m_connection->connected();
}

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

bool SQLConnectionObject::get_autoCompact() {
    return get_connected() && pragmaValue("auto_vacuum") == 1;
}

uint32_t SQLConnectionObject::get_cacheSize() {
    return get_connected() ? uint32_t(pragmaValue("cache_size")) : 0;
}

uint32_t SQLConnectionObject::get_pageSize() {
    return get_connected() ? uint32_t(pragmaValue("page_size")) : 0;
}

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
    storage::SqlConnection& connection = engineConnection();
    if (!m_responders) m_responders = ArrayClass::of(toplevel())->newArray();
    const Atom queued = responder ? responder->toAtom() : kNullObjectAtom;
    m_responders->push(&queued, 1);
    ++m_outstanding;
    ++m_running;
    start(connection);
    --m_running;
    if (!connection.synchronous() && m_outstanding > 0 && !m_hold)
        m_hold = std::make_unique<storage::ScriptObjectHold>(this);
    if (m_running > 0) return;
    std::vector<PendingReport> reports;
    reports.swap(m_pending);
    for (const PendingReport& report : reports) deliver(report);
}

ResponderObject* SQLConnectionObject::takeResponder() {
    if (!m_responders || m_responders->getLength() == 0) return nullptr;
    const Atom first = m_responders->removeAt(0);
    return isObjectAtom(first) && first != kNullObjectAtom ? static_cast<ResponderObject*>(atomObject(first))
                                                           : nullptr;
}

void SQLConnectionObject::sqlSucceeded(const std::string& operation) {
    PendingReport report;
    report.failure.operation = operation;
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
    ResponderObject* responder = takeResponder();
    if (m_outstanding > 0) --m_outstanding;
    if (m_outstanding == 0) m_hold.reset();
    if (!report.failed) {
        reportSqlSuccess(this, report.failure.operation, responder);
        return;
    }
    if (!responder && synchronous()) throwSqlFailure(toplevel(), report.failure);
    reportSqlFailure(this, report.failure, responder);
}

// ----- opening and attaching

void SQLConnectionObject::resolvePath(Atom reference, std::string& path, bool& fileExisted) {
    if (isNullAtom(reference)) {
        path = ":memory:";
        fileExisted = false;
        return;
    }
    ScriptObject* object = isObjectAtom(reference) ? atomObject(reference) : nullptr;
    if (!object || !isApiInstance(toplevel(), object, abcblock::Api::vantor_filesystem_File::classIndex))
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::SqlReferenceNotFile);
    auto* file = static_cast<FileObject*>(object);
    path = file->checkedNativePath();
    std::error_code ignored;
    fileExisted = std::filesystem::exists(path, ignored);
}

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
    storage::SqlOpenRequest request;
    if (openMode && openMode->equalsLatin1("create"))
        request.openFlags = storage::kSqlOpenCreate;
    else if (openMode && openMode->equalsLatin1("read"))
        request.openFlags = storage::kSqlOpenReadOnly;
    else if (openMode && openMode->equalsLatin1("update"))
        request.openFlags = storage::kSqlOpenReadWrite;
    else
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::SqlInvalidOpenMode);
    if (pageSize < 0 || !storage::sqlPageSizeAccepted(uint32_t(pageSize), request.openFlags))
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::SqlInvalidPageSize);
    request.key = keyBytes(encryptionKey);
    resolvePath(reference, request.path, request.fileExisted);
    request.autoCompact = autoCompact;
    request.pageSize = uint32_t(pageSize);
    run(responder, [&](storage::SqlConnection& connection) { connection.open(std::move(request), mode); });
}

void SQLConnectionObject::internalOpen(Atom reference, String* openMode, bool autoCompact, int32_t pageSize,
                                       ScriptObject* encryptionKey) {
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
    std::vector<uint8_t> key = keyBytes(newEncryptionKey);
    run(responder, [&](storage::SqlConnection& connection) { connection.rekey(std::move(key)); });
}

void SQLConnectionObject::internalDetach(String* name, ScriptObject* responder) {
    const std::string schema = sqlConnectionUtf8(name);
    run(responder, [&](storage::SqlConnection& connection) { connection.detach(schema); });
}

void SQLConnectionObject::internalClose(ScriptObject* responder) {
    run(responder, [](storage::SqlConnection& connection) { connection.close(); });
}

void SQLConnectionObject::internalClean(ScriptObject* responder) {
    run(responder, [](storage::SqlConnection& connection) { connection.compact(); });
}

void SQLConnectionObject::internalAnalyze(String* resourceName, ScriptObject* responder) {
    const std::string resource = sqlConnectionUtf8(resourceName);
    run(responder,
        [&](storage::SqlConnection& connection) { connection.analyze(resourceName ? &resource : nullptr); });
}

void SQLConnectionObject::internalDeanalyze(ScriptObject* responder) {
    run(responder, [](storage::SqlConnection& connection) { connection.deanalyze(); });
}

void SQLConnectionObject::internalBegin(ScriptObject* responder, String* lockType) {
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

// The compiled bodies of SQLConnection, SQLStatement, SQLResult, the schema records,
// SQLError and Responder.
// The connection and statement check their arguments and state before any native runs,
// so a failed check changes nothing. A connection accepts transaction calls from a
// `begin` or `setSavepoint` on (`_allowCommitRollback`) even while that begin is still
// queued, and keeps the stack of the savepoint names it made up; names go to the natives
// as they are, which write them into the SQL as quoted identifiers.

#include <cstdint>
#include <string>

#include "ApiCallsPackage.vantor.data.h"
#include "ApiCallsPackage.vantor.errors.h"
#include "ApiCallsPackage.vantor.net.h"
#include "ApiCode.h"
#include "api/ApiClassLookup.h"
#include "api/net/ResponderObject.h"
#include "api/sql/SQLConnectionObject.h"
#include "api/sql/SQLStatementObject.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ErrorObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace SQLConnection = vantor_data_SQLConnection;
namespace SQLStatement = vantor_data_SQLStatement;
namespace SQLResult = vantor_data_SQLResult;
namespace SQLSchema = vantor_data_SQLSchema;
namespace SQLSchemaResult = vantor_data_SQLSchemaResult;
namespace SQLColumnSchema = vantor_data_SQLColumnSchema;
namespace SQLIndexSchema = vantor_data_SQLIndexSchema;
namespace SQLTableSchema = vantor_data_SQLTableSchema;
namespace SQLTriggerSchema = vantor_data_SQLTriggerSchema;
namespace SQLViewSchema = vantor_data_SQLViewSchema;
namespace SQLError = vantor_errors_SQLError;
namespace Responder = vantor_net_Responder;

namespace {

namespace Id = coreplayer::PlayerErrorId;

// The names `setSavepoint` makes up: this prefix and the depth of the stack.
constexpr const char* kSqlSavepointPrefix = "$hesk_sp$";

// Makes a script string from a literal. The text must be Latin-1 and should be constant, because
// it goes through the constant-string constructor of the core.
String* sqlLatin1(MethodEnv* env, const char* text) {
    return env->core()->newConstantStringLatin1(text);
}

// Raises an IllegalOperationError and does not return, so callers can write a check as a single
// statement and carry on as if it had passed. The argument fills in the message where the error
// takes one; null means it has none.
[[noreturn]] void sqlIllegal(MethodEnv* env, int32_t errorId, String* argument = nullptr) {
    Toplevel* toplevel = env->toplevel();
    env->core()->throwErrorV(toplevel->builtinClass(Toplevel::kIllegalOperationErrorClass), errorId,
                             argument);
}

// The counterpart of sqlIllegal for bad argument values: it raises an ArgumentError, while
// sqlIllegal is for calls made in the wrong state. It does not return either.
[[noreturn]] void sqlArgument(MethodEnv* env, int32_t errorId) {
    env->toplevel()->throwArgumentError(errorId);
}

// Null and zero length count as the same thing here, so a name or SQL text that was never given
// and one given as "" fail the same check.
bool sqlEmpty(String* text) {
    return !text || text->length() == 0;
}

// Must run before any native that needs an open database. The methods below call it ahead of the
// transaction checks, so a closed connection is reported as not open and not as lacking a
// transaction.
void sqlCheckConnected(SQLConnectionObject* self, MethodEnv* env) {
    if (!self->get_connected()) sqlIllegal(env, Id::SqlNotOpen);
}

// Looks only at the transaction state the connection object reports, not at the private flag, so a
// begin that is still queued does not trip this check.
void sqlCheckNotInTransaction(SQLConnectionObject* self, MethodEnv* env) {
    if (self->get_inTransaction()) sqlIllegal(env, Id::SqlOpenTransaction);
}

void sqlCheckTransactionActive(SQLConnectionObject* self, MethodEnv* env) {
    // Either source is enough. The flag covers a begin or savepoint that was accepted but is not
    // yet reported as open, and get_inTransaction covers a transaction that is open although the
    // flag is down, as it is right after a commit call.
    if (!SQLConnection::instance::get_private_allowCommitRollback_(self) && !self->get_inTransaction())
        sqlIllegal(env, Id::SqlNoTransaction);
}

// A key must have 16 bytes, and a database in memory takes none.
void sqlCheckKey(ScriptObject* key, bool inMemory, MethodEnv* env) {
    // A null key means no encryption was asked for and is accepted for a file as well as for
    // memory. A caller that requires a key has to test for null itself, as reencrypt does.
    if (!key) return;
    // The size is tested before the kind of database: an 8-byte key with a null reference gives
    // the key size error, and a 16-byte key with a null reference gives the unsupported
    // configuration error. The cast relies on the key being a ByteArray.
    if (static_cast<ByteArrayObject*>(key)->get_length() != 16) sqlArgument(env, Id::SqlInvalidKeySize);
    if (inMemory) sqlArgument(env, Id::SqlUnsupportedConfiguration);
}

// Returns the array that holds the made-up names and creates it on first use, so a connection that
// names its own savepoints never allocates one.
ArrayObject* sqlSavepoints(SQLConnectionObject* self, MethodEnv* env) {
    ScriptObject* stack = SQLConnection::instance::get_private_savepoints_(self);
    if (!stack) {
        stack = ArrayClass::of(env->toplevel())->newArray();
        // The new array has to be stored in the slot; otherwise the next call would start another
        // empty stack and the name just pushed could not be found again.
        SQLConnection::instance::set_private_savepoints_(self, stack);
    }
    return static_cast<ArrayObject*>(stack);
}

// A given name as it is (the empty one is refused); without one, a made-up name pushed
// onto the stack (`push`) or the last one taken from it, the empty name when none is left.
String* sqlSavepointName(SQLConnectionObject* self, String* name, bool push, MethodEnv* env) {
    // A name from the caller never touches the stack, in either direction. The caller must pass
    // the same name again to release that savepoint or roll back to it.
    if (name) {
        if (name->length() == 0) sqlArgument(env, Id::SqlUnsupportedConfiguration);
        return name;
    }
    AvmCore* vm = env->core();
    ArrayObject* stack = sqlSavepoints(self, env);
    if (push) {
        // The number is the stack length before the push, so names are unique among those still on
        // the stack. On an empty stack the first name ends in 0 and the next in 1; if the second
        // is popped, the following push makes the name ending in 1 again.
        const std::string made = kSqlSavepointPrefix + std::to_string(stack->getLength());
        String* text = vm->newStringUTF8FromCString(made.c_str());
        // The array takes a pointer to atoms and a count, so the string is boxed into a local
        // first and pushed as a run of one.
        const Atom value = stringToAtom(text);
        stack->push(&value, 1);
        return text;
    }
    // With nothing pushed there is no name to take. The empty string goes on to the native in its
    // place, and no error is raised here.
    if (stack->getLength() == 0) return vm->emptyString;
    // The pop removes the entry, so names come back last in, first out, and each made-up name is
    // handed out for one release or rollback only.
    return vm->convertToString(stack->pop());
}

// The row-change event types whose listeners ask for notifications.
bool sqlIsUpdateType(String* type) {
    // The comparison is exact and case-sensitive, and a null type is simply not a match. Other
    // event types leave the notification registration alone.
    return type &&
           (type->equalsLatin1("update") || type->equalsLatin1("insert") || type->equalsLatin1("delete"));
}

// Gives the record classes an array that is never null: the passed array itself, not a copy, or a
// fresh empty one. The cast is unchecked, so a non-null argument must really be an Array.
ArrayObject* sqlArrayOrNew(ScriptObject* array, MethodEnv* env) {
    return array ? static_cast<ArrayObject*>(array) : ArrayClass::of(env->toplevel())->newArray();
}

}  // namespace

// ----- SQLConnection

Atom vantor_data_SQLConnection_iinit(SQLConnectionObject* self, MethodEnv* env) {
    // The defaults go in before the base constructor runs, so code reached from there already
    // finds the connection's slots, such as the flag and the savepoint stack, in their starting
    // state.
    SQLConnection::instance::storeSlotDefaults(self, env);
    SQLConnection::constructBase(self, nullptr, env);
    return kUndefinedAtom;
}

// A constant answer: it depends on no state and touches neither the class object nor the
// environment.
bool vantor_data_SQLConnection_statics_get_isSupported(SQLConnectionClass* /*self*/, MethodEnv* /*env*/) {
    return true;
}

double vantor_data_SQLConnection_instance_get_lastInsertRowID(SQLConnectionObject* self, MethodEnv* /*env*/) {
    // A closed connection answers 0 without reaching the native, so reading this property does not
    // raise the not-open error.
    return self->get_connected() ? self->internalGetLastInsertRowID() : 0;
}

Atom vantor_data_SQLConnection_instance_open(SQLConnectionObject* self, Atom p_reference, String* p_openMode,
                                             bool p_autoCompact, int32_t p_pageSize,
                                             ScriptObject* p_encryptionKey, MethodEnv* env) {
    // A connection has to be closed before it can be opened again. This comes first, so an open
    // connection gives the already-open error even when the key is bad as well.
    if (self->get_connected()) sqlIllegal(env, Id::SqlAlreadyOpen);
    // A null reference stands for a database in memory, and that is the fact the key check needs.
    // Any other reference is passed on without being examined here.
    sqlCheckKey(p_encryptionKey, isNullAtom(p_reference), env);
    self->internalOpen(p_reference, p_openMode, p_autoCompact, p_pageSize, p_encryptionKey);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_openAsync(SQLConnectionObject* self, Atom p_reference,
                                                  String* p_openMode, ScriptObject* p_responder,
                                                  bool p_autoCompact, int32_t p_pageSize,
                                                  ScriptObject* p_encryptionKey, MethodEnv* env) {
    // These checks match those of open and throw straight to the caller. The responder has not
    // been handed to anything yet, so it is not told about such a failure.
    if (self->get_connected()) sqlIllegal(env, Id::SqlAlreadyOpen);
    sqlCheckKey(p_encryptionKey, isNullAtom(p_reference), env);
    self->internalOpenAsync(p_reference, p_openMode, p_responder, p_autoCompact, p_pageSize, p_encryptionKey);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_close(SQLConnectionObject* self, ScriptObject* p_responder,
                                              MethodEnv* /*env*/) {
    // There is no connected check, so closing a closed connection still reaches the native. The
    // flag goes down first, so that a permission to commit left by an earlier begin does not
    // outlive this call.
    SQLConnection::instance::set_private_allowCommitRollback_(self, false);
    self->internalClose(p_responder);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_compact(SQLConnectionObject* self, ScriptObject* p_responder,
                                                MethodEnv* env) {
    sqlCheckConnected(self, env);
    // Refused while a transaction is open, the same rule that deanalyze, attach, detach, reencrypt
    // and the cache size setter follow.
    sqlCheckNotInTransaction(self, env);
    self->internalClean(p_responder);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_deanalyze(SQLConnectionObject* self, ScriptObject* p_responder,
                                                  MethodEnv* env) {
    // As in compact, both state checks pass before the native sees the responder.
    sqlCheckConnected(self, env);
    sqlCheckNotInTransaction(self, env);
    self->internalDeanalyze(p_responder);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_analyze(SQLConnectionObject* self, String* p_resourceName,
                                                ScriptObject* p_responder, MethodEnv* env) {
    // Unlike deanalyze, this is allowed inside a transaction. The resource name goes through
    // unchecked, null included.
    sqlCheckConnected(self, env);
    self->internalAnalyze(p_resourceName, p_responder);
    return kUndefinedAtom;
}

// Inside an open transaction nothing is sent; the lock type is one of the three names.
Atom vantor_data_SQLConnection_instance_begin(SQLConnectionObject* self, String* p_option,
                                              ScriptObject* p_responder, MethodEnv* env) {
    sqlCheckConnected(self, env);
    if (!self->get_inTransaction()) {
        // Null means no lock type was chosen and is allowed. The match is case-sensitive, so
        // "exclusive" passes and "Exclusive" raises the lock type error. Inside an open
        // transaction this test is skipped, so the option is ignored there.
        if (p_option && !p_option->equalsLatin1("deferred") && !p_option->equalsLatin1("exclusive") &&
            !p_option->equalsLatin1("immediate"))
            sqlArgument(env, Id::SqlInvalidLockType);
        // The native gets a string in either case: the chosen lock type, or the empty string when
        // the caller gave none.
        self->internalBegin(p_responder, p_option ? p_option : env->core()->emptyString);
    }
    // Set once the native has returned, so a begin that throws leaves the flag as it was. It is
    // also set when a transaction was already open and no begin was sent.
    SQLConnection::instance::set_private_allowCommitRollback_(self, true);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_commit(SQLConnectionObject* self, ScriptObject* p_responder,
                                               MethodEnv* env) {
    sqlCheckConnected(self, env);
    // Accepts a commit that directly follows begin on an asynchronous connection, where the
    // transaction may not be reported as open yet.
    sqlCheckTransactionActive(self, env);
    // The flag is taken down before the native call, so from here on only get_inTransaction can
    // let another commit or rollback through. If the native throws, the flag stays down.
    SQLConnection::instance::set_private_allowCommitRollback_(self, false);
    self->internalCommit(p_responder);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_rollback(SQLConnectionObject* self, ScriptObject* p_responder,
                                                 MethodEnv* env) {
    sqlCheckConnected(self, env);
    // Same order as commit: connection first, then transaction, then the flag, then the native.
    // Keep the two methods in step when changing either.
    sqlCheckTransactionActive(self, env);
    SQLConnection::instance::set_private_allowCommitRollback_(self, false);
    self->internalRollback(p_responder);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_setSavepoint(SQLConnectionObject* self, String* p_name,
                                                     ScriptObject* p_responder, MethodEnv* env) {
    sqlCheckConnected(self, env);
    // The name is settled, and pushed if made up, before the native runs. The push has to come
    // first because the later release or rollback finds the name only through the stack.
    self->internalSetSavepoint(sqlSavepointName(self, p_name, true, env), p_responder);
    // A savepoint can be set without a begin, so it must open the way for commit, rollback and the
    // other savepoint calls itself. It does so only once the native has accepted the request.
    SQLConnection::instance::set_private_allowCommitRollback_(self, true);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_releaseSavepoint(SQLConnectionObject* self, String* p_name,
                                                         ScriptObject* p_responder, MethodEnv* env) {
    sqlCheckConnected(self, env);
    sqlCheckTransactionActive(self, env);
    // Without a name this takes the newest made-up one. After two unnamed setSavepoint calls the
    // first unnamed release gets the name ending in 1 and the second the name ending in 0. The
    // flag is left alone, since the transaction may go on after a release.
    self->internalReleaseSavepoint(sqlSavepointName(self, p_name, false, env), p_responder);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_rollbackToSavepoint(SQLConnectionObject* self, String* p_name,
                                                            ScriptObject* p_responder, MethodEnv* env) {
    sqlCheckConnected(self, env);
    sqlCheckTransactionActive(self, env);
    // Finds its name in the same way as releaseSavepoint and draws on the same stack, so an
    // unnamed call here also uses up an entry.
    self->internalRollbackSavepoint(sqlSavepointName(self, p_name, false, env), p_responder);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_attach(SQLConnectionObject* self, String* p_name, Atom p_reference,
                                               ScriptObject* p_responder, ScriptObject* p_encryptionKey,
                                               MethodEnv* env) {
    // The name is checked before the connection, so an empty name on a closed connection raises
    // the ArgumentError and not the not-open error.
    if (sqlEmpty(p_name)) sqlArgument(env, Id::SqlInvalidName);
    sqlCheckConnected(self, env);
    sqlCheckNotInTransaction(self, env);
    // The key rules are those of open, applied to the database being attached: a null reference is
    // a database in memory and takes no key.
    sqlCheckKey(p_encryptionKey, isNullAtom(p_reference), env);
    self->internalAttach(p_name, p_reference, p_responder, p_encryptionKey);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_detach(SQLConnectionObject* self, String* p_name,
                                               ScriptObject* p_responder, MethodEnv* env) {
    // Checks in the same order as attach: name, connection, then transaction.
    if (sqlEmpty(p_name)) sqlArgument(env, Id::SqlInvalidName);
    sqlCheckConnected(self, env);
    sqlCheckNotInTransaction(self, env);
    self->internalDetach(p_name, p_responder);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_reencrypt(SQLConnectionObject* self, ScriptObject* p_newEncryptionKey,
                                                  ScriptObject* p_responder, MethodEnv* env) {
    sqlCheckConnected(self, env);
    sqlCheckNotInTransaction(self, env);
    // The second argument is false because no new database is being named here, so only the size
    // rule applies.
    sqlCheckKey(p_newEncryptionKey, false, env);
    // The key check lets null through, but here a key is required, so null is refused separately.
    // Without this line a null key would reach the rekey native.
    if (!p_newEncryptionKey) env->toplevel()->throwArgumentError(Id::NullParameter, "newEncryptionKey");
    self->internalRekey(p_newEncryptionKey, p_responder);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_set_cacheSize(SQLConnectionObject* self, uint32_t p_value,
                                                      MethodEnv* env) {
    // The cache size can be changed only on an open connection with no open transaction; otherwise
    // the assignment throws and the value is not passed on.
    sqlCheckConnected(self, env);
    sqlCheckNotInTransaction(self, env);
    self->internalSetCacheSize(int32_t(p_value));
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_cancel(SQLConnectionObject* self, ScriptObject* p_responder,
                                               MethodEnv* env) {
    // Needs an open connection but not an active transaction, and does not change the commit flag.
    sqlCheckConnected(self, env);
    self->internalCancel(p_responder);
    return kUndefinedAtom;
}

String* vantor_data_SQLConnection_instance_get_columnNameStyle(SQLConnectionObject* self, MethodEnv* env) {
    // Reading the style of a closed connection gives "default" and does not throw, whereas setting
    // it on a closed connection does throw.
    return self->get_connected() ? self->internalGetColumnNameStyle() : sqlLatin1(env, "default");
}

Atom vantor_data_SQLConnection_instance_set_columnNameStyle(SQLConnectionObject* self, String* p_value,
                                                            MethodEnv* env) {
    sqlCheckConnected(self, env);
    // The value is not compared with any list of styles here; the native receives it as given.
    self->internalSetColumnNameStyle(p_value);
    return kUndefinedAtom;
}

// The kind of schema object is named by its class, compared by identity.
Atom vantor_data_SQLConnection_instance_loadSchema(SQLConnectionObject* self, ScriptObject* p_type,
                                                   String* p_name, String* p_database,
                                                   bool p_includeColumnSchema, ScriptObject* p_responder,
                                                   MethodEnv* env) {
    sqlCheckConnected(self, env);
    // Stays null when no type was given, which the native sees as no restriction chosen by the
    // caller. A type that was given must turn this into one of the four names below or the call
    // fails.
    String* kind = nullptr;
    if (p_type) {
        struct SchemaKind {
            uint32_t classIndex;
            const char* name;
        };
        // Pairs each record class with the word the native takes. A new kind of schema object
        // needs an entry here, otherwise its class is refused as an invalid type.
        static constexpr SchemaKind kKinds[] = {{SQLIndexSchema::classIndex, "index"},
                                                {SQLTableSchema::classIndex, "table"},
                                                {SQLTriggerSchema::classIndex, "trigger"},
                                                {SQLViewSchema::classIndex, "view"}};
        for (const SchemaKind& candidate : kKinds) {
            // The class object is looked up through this toplevel and compared as a pointer.
            // Passing the SQLTableSchema class gives "table"; passing its base SQLSchema, or an
            // instance of a record, matches nothing.
            if (p_type == blockClass(env->toplevel(), ClassBlock::Api, candidate.classIndex)) {
                kind = sqlLatin1(env, candidate.name);
                break;
            }
        }
        if (!kind) sqlArgument(env, Id::SqlInvalidSchemaType);
    }
    self->internalLoadSchema(kind, p_name, p_database, p_includeColumnSchema, p_responder);
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_addEventListener(SQLConnectionObject* self, String* p_type,
                                                         ScriptObject* p_listener, bool p_useCapture,
                                                         int32_t p_priority, bool p_useWeakReference,
                                                         MethodEnv* /*env*/) {
    // Calls the dispatcher's own version by its qualified name, so the listener is really added
    // and the call does not come back to this override.
    self->EventDispatcherObject::addEventListener(p_type, p_listener, p_useCapture, p_priority,
                                                  p_useWeakReference);
    // Asked after the add, so a call that left no listener for the type registers nothing.
    if (sqlIsUpdateType(p_type) && self->hasEventListener(p_type)) self->registerUpdateNotification();
    return kUndefinedAtom;
}

Atom vantor_data_SQLConnection_instance_removeEventListener(SQLConnectionObject* self, String* p_type,
                                                            ScriptObject* p_listener, bool p_useCapture,
                                                            MethodEnv* /*env*/) {
    // Asked before the removal: once the last listener is gone hasEventListener would say no, and
    // the notification would never be unregistered. A type without listeners skips the native.
    if (sqlIsUpdateType(p_type) && self->hasEventListener(p_type)) self->unregisterUpdateNotification();
    self->EventDispatcherObject::removeEventListener(p_type, p_listener, p_useCapture);
    return kUndefinedAtom;
}

// ----- SQLStatement

Atom vantor_data_SQLStatement_iinit(SQLStatementObject* self, MethodEnv* env) {
    // The defaults have to come first, since they would overwrite the text and parameters stored
    // in the next lines.
    SQLStatement::instance::storeSlotDefaults(self, env);
    SQLStatement::instance::set_private_sql_(self, env->core()->emptyString);
    // A plain empty object, so script can set parameters on a new statement without creating the
    // holder itself.
    SQLStatement::instance::set_private_params_(self, env->toplevel()->objectClass()->construct(0, nullptr));
    SQLStatement::constructBase(self, nullptr, env);
    return kUndefinedAtom;
}

String* vantor_data_SQLStatement_instance_get_text(SQLStatementObject* self, MethodEnv* /*env*/) {
    return SQLStatement::instance::get_private_sql_(self);
}

// Every carriage return becomes a line feed, so a CR LF pair becomes two line feeds.
Atom vantor_data_SQLStatement_instance_set_text(SQLStatementObject* self, String* p_value, MethodEnv* env) {
    String* current = SQLStatement::instance::get_private_sql_(self);
    // Assigning equal text is a no-op, and since this test precedes the executing check it is
    // allowed even while the statement runs. It also keeps the finalize flag, and so the prepared
    // statement, as they are.
    if (p_value == current || (p_value && current && p_value->equals(current))) return kUndefinedAtom;
    if (self->isExecuting()) sqlIllegal(env, Id::SqlPropertyWhileExecuting);
    // Records whether a prepared statement for the old text exists. The flag is only a note for
    // the next execute, which passes it to the native; nothing is finalized at this point.
    SQLStatement::instance::set_private_finalize_(self, self->get_prepared());
    String* stored = p_value;
    // Null is stored as null, and execute later reports it as text that was not set.
    if (p_value) {
        std::u16string units;
        units.reserve(size_t(p_value->length()));
        for (int32_t i = 0; i < p_value->length(); ++i) {
            const char16_t unit = char16_t(p_value->charAt(i));
            // Units are replaced one for one, so the length never changes and the reserved size is
            // exact: the four units a, CR, LF, b become a, LF, LF, b.
            units.push_back(unit == u'\r' ? u'\n' : unit);
        }
        stored = env->core()->newStringUTF16(units.data(), int32_t(units.size()));
    }
    SQLStatement::instance::set_private_sql_(self, stored);
    return kUndefinedAtom;
}

Atom vantor_data_SQLStatement_instance_get_parameters(SQLStatementObject* self, MethodEnv* /*env*/) {
    // Hands out the live object, not a copy. What script writes into it is what the next execute
    // passes to the native, until clearParameters puts another object in its place.
    return SQLStatement::instance::get_private_params_(self);
}

bool vantor_data_SQLStatement_instance_get_executing(SQLStatementObject* self, MethodEnv* /*env*/) {
    return self->isExecuting();
}

Atom vantor_data_SQLStatement_instance_clearParameters(SQLStatementObject* self, MethodEnv* env) {
    // Replaces the object and does not empty the old one. A reference script took from the
    // parameters property earlier keeps its values but no longer feeds this statement.
    SQLStatement::instance::set_private_params_(self, env->toplevel()->objectClass()->construct(0, nullptr));
    return kUndefinedAtom;
}

Atom vantor_data_SQLStatement_instance_execute(SQLStatementObject* self, int32_t p_prefetch,
                                               ScriptObject* p_responder, MethodEnv* env) {
    // The checks run from the statement outwards: still executing, no text, no connection,
    // connection closed. The first that fails decides the error, and later lines rely on the text
    // and the connection not being null.
    if (self->isExecuting()) sqlIllegal(env, Id::SqlStatementExecuting);
    String* text = SQLStatement::instance::get_private_sql_(self);
    if (sqlEmpty(text)) sqlIllegal(env, Id::SqlTextNotSet);
    SQLConnectionObject* connection = self->get_sqlConnection();
    if (!connection) sqlIllegal(env, Id::SqlConnectionNotSet);
    if (!connection->get_connected()) sqlIllegal(env, Id::SqlNotOpen);
    // Read into a local because the same value decides about the semicolon and is then passed to
    // the native, while the slot is reset only at the end.
    const bool finalizeFirst = SQLStatement::instance::get_private_finalize_(self);
    // Only text that replaces a prepared statement is completed. For example, if "SELECT 1" is
    // judged incomplete it becomes "SELECT 1;". On a first execute the text goes through as
    // written.
    if (finalizeFirst && !self->isSQLComplete(text)) {
        text = env->core()->concatStrings(text, sqlLatin1(env, ";"));
        // The completed text is stored as well, so the text property shows the semicolon
        // afterwards.
        SQLStatement::instance::set_private_sql_(self, text);
    }
    self->internalExecute(text, SQLStatement::instance::get_private_params_(self), finalizeFirst, p_prefetch,
                          p_responder);
    // Cleared only after the native has returned. If it throws, the flag survives and the next
    // execute still asks for the old statement to be finalized.
    SQLStatement::instance::set_private_finalize_(self, false);
    return kUndefinedAtom;
}

Atom vantor_data_SQLStatement_instance_next(SQLStatementObject* self, int32_t p_prefetch,
                                            ScriptObject* p_responder, MethodEnv* env) {
    // More rows can be fetched only while the statement is executing; after the last result the
    // call fails, and the error message names this method.
    if (!self->isExecuting()) sqlIllegal(env, Id::SqlResultComplete, sqlLatin1(env, "SQLStatement.next"));
    self->internalNext(p_prefetch, p_responder);
    return kUndefinedAtom;
}

Atom vantor_data_SQLStatement_instance_cancel(SQLStatementObject* self, MethodEnv* /*env*/) {
    // Cancelling an idle statement does nothing and raises no error, unlike next.
    if (self->isExecuting()) self->internalCancel();
    return kUndefinedAtom;
}

// ----- SQLResult

Atom vantor_data_SQLResult_iinit(ScriptObject* self, ScriptObject* p_data, double p_rowsAffected,
                                 bool p_complete, double p_rowID, MethodEnv* env) {
    // The object is filled here once; the accessors below only read it, and the class has no
    // setters among these bodies.
    SQLResult::instance::storeSlotDefaults(self, env);
    SQLResult::instance::set_private_data_(self, p_data);
    // The count arrives as a double and is reduced through the 32-bit signed conversion, then
    // reread as unsigned. A count of 3000000000 passes through as -1294967296 and comes out as
    // 3000000000 again; larger values wrap modulo 2 to the power 32.
    SQLResult::instance::set_private_rowsAffected_(
        self, uint32_t(env->core()->toInt32(env->core()->doubleToAtom(p_rowsAffected))));
    SQLResult::instance::set_private_complete_(self, p_complete);
    // Kept as a double, unlike the row count, so it is not cut to 32 bits. Whole numbers are exact
    // up to 2 to the power 53.
    SQLResult::instance::set_private_rowID_(self, p_rowID);
    return kUndefinedAtom;
}

ScriptObject* vantor_data_SQLResult_instance_get_data(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLResult::instance::get_private_data_(self);
}

double vantor_data_SQLResult_instance_get_rowsAffected(ScriptObject* self, MethodEnv* /*env*/) {
    // Widened from unsigned, so counts above 2147483647 are still returned as positive numbers.
    return double(SQLResult::instance::get_private_rowsAffected_(self));
}

bool vantor_data_SQLResult_instance_get_complete(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLResult::instance::get_private_complete_(self);
}

double vantor_data_SQLResult_instance_get_lastInsertRowID(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLResult::instance::get_private_rowID_(self);
}

// ----- the schema records

Atom vantor_data_SQLSchema_iinit(ScriptObject* self, String* p_database, String* p_name, String* p_sql,
                                 MethodEnv* env) {
    // The three strings common to the schema records live in this base class; the table, index and
    // trigger constructors pass them up and store only what they add. Null strings are kept as
    // null.
    SQLSchema::instance::storeSlotDefaults(self, env);
    SQLSchema::instance::set_private_db_(self, p_database);
    SQLSchema::instance::set_private_name_(self, p_name);
    SQLSchema::instance::set_private_sql_(self, p_sql);
    return kUndefinedAtom;
}

String* vantor_data_SQLSchema_instance_get_database(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLSchema::instance::get_private_db_(self);
}

String* vantor_data_SQLSchema_instance_get_name(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLSchema::instance::get_private_name_(self);
}

String* vantor_data_SQLSchema_instance_get_sql(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLSchema::instance::get_private_sql_(self);
}

Atom vantor_data_SQLTableSchema_iinit(ScriptObject* self, String* p_database, String* p_name, String* p_sql,
                                      ScriptObject* p_columns, MethodEnv* env) {
    // A subclass sets its own slot defaults, runs the base constructor, and then stores its own
    // value. The defaults must precede the store or they would wipe it.
    SQLTableSchema::instance::storeSlotDefaults(self, env);
    SQLTableSchema::constructBase(self, p_database, p_name, p_sql, env);
    // A missing column list becomes an empty array, so readers can loop over the columns without a
    // null test.
    SQLTableSchema::instance::set_private_columns_(self, sqlArrayOrNew(p_columns, env));
    return kUndefinedAtom;
}

ScriptObject* vantor_data_SQLTableSchema_instance_get_columns(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLTableSchema::instance::get_private_columns_(self);
}

Atom vantor_data_SQLViewSchema_iinit(ScriptObject* self, String* p_database, String* p_name, String* p_sql,
                                     ScriptObject* p_columns, MethodEnv* env) {
    // Everything, the columns included, goes to the base constructor, and no slot is written here.
    // The handling of a missing column list is therefore the base's concern.
    SQLViewSchema::constructBase(self, p_database, p_name, p_sql, p_columns, env);
    return kUndefinedAtom;
}

Atom vantor_data_SQLIndexSchema_iinit(ScriptObject* self, String* p_database, String* p_name, String* p_sql,
                                      String* p_table, MethodEnv* env) {
    SQLIndexSchema::instance::storeSlotDefaults(self, env);
    SQLIndexSchema::constructBase(self, p_database, p_name, p_sql, env);
    // The table name is stored as given, null included; no empty string is substituted.
    SQLIndexSchema::instance::set_private_table_(self, p_table);
    return kUndefinedAtom;
}

String* vantor_data_SQLIndexSchema_instance_get_table(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLIndexSchema::instance::get_private_table_(self);
}

Atom vantor_data_SQLTriggerSchema_iinit(ScriptObject* self, String* p_database, String* p_name, String* p_sql,
                                        String* p_table, MethodEnv* env) {
    // Built in the same steps as the index record, but with a slot of its own for the table name,
    // so each class needs its own accessor.
    SQLTriggerSchema::instance::storeSlotDefaults(self, env);
    SQLTriggerSchema::constructBase(self, p_database, p_name, p_sql, env);
    SQLTriggerSchema::instance::set_private_table_(self, p_table);
    return kUndefinedAtom;
}

String* vantor_data_SQLTriggerSchema_instance_get_table(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLTriggerSchema::instance::get_private_table_(self);
}

Atom vantor_data_SQLColumnSchema_iinit(ScriptObject* self, String* p_name, bool p_primaryKey,
                                       bool p_allowNull, bool p_autoIncrement, String* p_dataType,
                                       String* p_defaultCollationType, MethodEnv* env) {
    // This record does not run a schema base constructor: a column has its own name slot and no
    // database or SQL text.
    SQLColumnSchema::instance::storeSlotDefaults(self, env);
    SQLColumnSchema::instance::set_private_name_(self, p_name);
    SQLColumnSchema::instance::set_private_primaryKey_(self, p_primaryKey);
    SQLColumnSchema::instance::set_private_allowNull_(self, p_allowNull);
    SQLColumnSchema::instance::set_private_autoInc_(self, p_autoIncrement);
    SQLColumnSchema::instance::set_private_dataType_(self, p_dataType);
    // The slot names differ from the property names here: collSeq holds what script reads as
    // defaultCollationType, and autoInc holds autoIncrement.
    SQLColumnSchema::instance::set_private_collSeq_(self, p_defaultCollationType);
    return kUndefinedAtom;
}

String* vantor_data_SQLColumnSchema_instance_get_name(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLColumnSchema::instance::get_private_name_(self);
}

bool vantor_data_SQLColumnSchema_instance_get_primaryKey(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLColumnSchema::instance::get_private_primaryKey_(self);
}

bool vantor_data_SQLColumnSchema_instance_get_allowNull(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLColumnSchema::instance::get_private_allowNull_(self);
}

bool vantor_data_SQLColumnSchema_instance_get_autoIncrement(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLColumnSchema::instance::get_private_autoInc_(self);
}

String* vantor_data_SQLColumnSchema_instance_get_dataType(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLColumnSchema::instance::get_private_dataType_(self);
}

String* vantor_data_SQLColumnSchema_instance_get_defaultCollationType(ScriptObject* self,
                                                                      MethodEnv* /*env*/) {
    return SQLColumnSchema::instance::get_private_collSeq_(self);
}

Atom vantor_data_SQLSchemaResult_iinit(ScriptObject* self, ScriptObject* p_tables, ScriptObject* p_views,
                                       ScriptObject* p_indices, ScriptObject* p_triggers, MethodEnv* env) {
    SQLSchemaResult::instance::storeSlotDefaults(self, env);
    // Each of the four lists falls back to its own new empty array. They must not share one, or an
    // element added to the tables would also show up among the views.
    SQLSchemaResult::instance::set_private_tables_(self, sqlArrayOrNew(p_tables, env));
    SQLSchemaResult::instance::set_private_views_(self, sqlArrayOrNew(p_views, env));
    SQLSchemaResult::instance::set_private_indices_(self, sqlArrayOrNew(p_indices, env));
    SQLSchemaResult::instance::set_private_triggers_(self, sqlArrayOrNew(p_triggers, env));
    return kUndefinedAtom;
}

ScriptObject* vantor_data_SQLSchemaResult_instance_get_tables(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLSchemaResult::instance::get_private_tables_(self);
}

ScriptObject* vantor_data_SQLSchemaResult_instance_get_views(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLSchemaResult::instance::get_private_views_(self);
}

ScriptObject* vantor_data_SQLSchemaResult_instance_get_indices(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLSchemaResult::instance::get_private_indices_(self);
}

ScriptObject* vantor_data_SQLSchemaResult_instance_get_triggers(ScriptObject* self, MethodEnv* /*env*/) {
    return SQLSchemaResult::instance::get_private_triggers_(self);
}

// ----- SQLError

Atom vantor_errors_SQLError_iinit(ErrorObject* self, String* p_operation, String* p_details,
                                  String* p_message, int32_t p_id, int32_t p_detailID,
                                  ScriptObject* p_detailArgs, MethodEnv* env) {
    SQLError::instance::storeSlotDefaults(self, env);
    // A missing message goes to the Error constructor as a null atom, not as an empty string. The
    // message and id belong to the base; the slots below hold only what SQLError adds.
    SQLError::constructBase(self, p_message ? stringToAtom(p_message) : kNullObjectAtom, intToAtom(p_id),
                            env);
    // Missing details become the empty string, so toString prints two quotes with nothing between
    // them and not the word null.
    SQLError::instance::set_private_details_(self,
                                             sqlEmpty(p_details) ? env->core()->emptyString : p_details);
    SQLError::instance::set_private_detailID_(self, p_detailID);
    // Script can index the detail arguments without a null test, since a missing array is replaced
    // by an empty one.
    SQLError::instance::set_private_detailArgs_(
        self, p_detailArgs ? p_detailArgs : ArrayClass::of(env->toplevel())->newArray());
    // Unlike the details, a null operation is kept as null, and toString then writes it out as the
    // word null.
    SQLError::instance::set_private_operation_(self, p_operation);
    return kUndefinedAtom;
}

String* vantor_errors_SQLError_instance_get_details(ErrorObject* self, MethodEnv* /*env*/) {
    return SQLError::instance::get_private_details_(self);
}

int32_t vantor_errors_SQLError_instance_get_detailID(ErrorObject* self, MethodEnv* /*env*/) {
    return SQLError::instance::get_private_detailID_(self);
}

ScriptObject* vantor_errors_SQLError_instance_get_detailArguments(ErrorObject* self, MethodEnv* /*env*/) {
    return SQLError::instance::get_private_detailArgs_(self);
}

String* vantor_errors_SQLError_instance_get_operation(ErrorObject* self, MethodEnv* /*env*/) {
    return SQLError::instance::get_private_operation_(self);
}

// SQLError: 'message', details:'details', operation:'operation', and the detail id
// when there is one.
String* vantor_errors_SQLError_instance_toString(ErrorObject* self, MethodEnv* env) {
    AvmCore* vm = env->core();
    // Concatenation needs a string on both sides, so a null right side is replaced by the text
    // "null". The left side is always the text built so far and is never null.
    auto join = [&](String* left, String* right) {
        return vm->concatStrings(left, right ? right : vm->nullString);
    };
    String* text = sqlLatin1(env, "SQLError: '");
    // The message is read through the public property, not a native field, so a message that
    // script assigned after construction is the one shown, converted to a string whatever its
    // type.
    text = join(text, vm->convertToString(
                          env->toplevel()->getPublicProperty(self->toAtom(), sqlLatin1(env, "message"))));
    text = join(text, sqlLatin1(env, "', details:'"));
    text = join(text, SQLError::instance::get_private_details_(self));
    text = join(text, sqlLatin1(env, "', operation:'"));
    text = join(text, SQLError::instance::get_private_operation_(self));
    text = join(text, sqlLatin1(env, "'"));
    const int32_t detailId = SQLError::instance::get_private_detailID_(self);
    // The value -1 means there is no detail id, so 0 is printed like any other number. With
    // message m, details d, operation execute and id 7 the result is SQLError: 'm', details:'d',
    // operation:'execute', detailID:'7'; with -1 it ends after 'execute'.
    if (detailId != -1) {
        text = join(text, sqlLatin1(env, ", detailID:'"));
        text = join(text, vm->intToString(detailId));
        text = join(text, sqlLatin1(env, "'"));
    }
    return text;
}

// ----- Responder

Atom vantor_net_Responder_iinit(ResponderObject* self, ScriptObject* p_result, ScriptObject* p_status,
                                MethodEnv* /*env*/) {
    // Both callbacks go to the native object's own initialiser; this body neither checks them nor
    // keeps them in script slots.
    self->ctor(p_result, p_status);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code

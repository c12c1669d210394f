/*
 * Turns engine outcomes into script events, responder calls and SQLError objects. An operation's
 * engine name is looked up in one table that gives both the event type and the name an error
 * shows. Successes go through reportSqlSuccess or reportSqlValue, failures through
 * reportSqlFailure or throwSqlFailure, and both failure paths build their error with newSqlError.
 * A responder, when given, replaces the event.
 */
#include "api/sql/SqlReport.h"

#include <cstring>
#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventDispatcherObject.h"
#include "api/net/ResponderObject.h"
#include "player/script/PlayerErrorMessageTable.h"
#include "storage/sql/SqlConnection.h"
#include "storage/sql/SqlDialect.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// An operation's name, the type of its success event and the operation its errors name.
struct SqlOperationNames {
    const char* operation;
    const char* eventType;
    const char* errorOperation;
};

// Each operation that can be reported needs a row here. The event type and the error name are the
// same word except in two rows: EXECUTE succeeds with "result" but fails as "execute", and CANCEL
// has no error name, so its errors carry a null operation.
constexpr SqlOperationNames kSqlOperationNames[] = {
    {"ANALYZE", "analyze", "analyze"},
    {"ATTACH", "attach", "attach"},
    {"BEGIN", "begin", "begin"},
    {"CANCEL", "cancel", nullptr},
    {"CLOSE", "close", "close"},
    {"COMMIT", "commit", "commit"},
    {"COMPACT", "compact", "compact"},
    {"DEANALYZE", "deanalyze", "deanalyze"},
    {"DETACH", "detach", "detach"},
    {"EXECUTE", "result", "execute"},
    {"OPEN", "open", "open"},
    {"REENCRYPT", "reencrypt", "reencrypt"},
    {"RELEASE_SAVEPOINT", "releaseSavepoint", "releaseSavepoint"},
    {"ROLLBACK", "rollback", "rollback"},
    {"ROLLBACK_TO_SAVEPOINT", "rollbackToSavepoint", "rollbackToSavepoint"},
    {"SCHEMA", "schema", "schema"},
    {"SET_SAVEPOINT", "setSavepoint", "setSavepoint"},
};

// The match is exact and case-sensitive. Callers must handle null for an unknown name:
// reportSqlSuccess then reports nothing, while errors are still built, without an operation.
const SqlOperationNames* sqlOperationNamesOf(const std::string& operation) {
    for (const SqlOperationNames& names : kSqlOperationNames)
        if (operation == names.operation) return &names;
    return nullptr;
}

String* sqlUtf8String(AvmCore* core, const std::string& text) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// A missing String becomes script null; stringToAtom is not given a null pointer.
Atom sqlStringAtom(String* text) {
    return text ? stringToAtom(text) : kNullObjectAtom;
}

// The player's own text for the error id; empty for -1.
String* sqlErrorMessage(AvmCore* core, int32_t errorId) {
    namespace Table = coreplayer::PlayerErrorMessageTable;
    String* message = errorId < 0 ? nullptr
                                  : core->findErrorText(errorId, Table::entries(), Table::messageCount(),
                                                        Table::englishTexts());
    return message ? message : core->emptyString;
}

}  // namespace

ScriptObject* newSqlError(Toplevel* toplevel, const storage::SqlFailure& failure) {
    AvmCore* core = toplevel->core();
    const int32_t errorId = storage::sqlErrorIdForResultCode(failure.resultCode);
    // The detail arguments go into a script Array in their original order.
    ArrayObject* arguments = ArrayClass::of(toplevel)->newArray(uint32_t(failure.detailArguments.size()));
    for (const std::string& argument : failure.detailArguments) {
        const Atom value = sqlStringAtom(sqlUtf8String(core, argument));
        arguments->push(&value, 1);
    }
    const SqlOperationNames* names = sqlOperationNamesOf(failure.operation);
    String* operation =
        names && names->errorOperation ? core->newConstantStringLatin1(names->errorOperation) : nullptr;
    // The values are positional and must follow the parameter order of the SQLError constructor:
    // operation, details, message, error id, detail id, detail arguments.
    return constructBlockClass(toplevel, ClassBlock::Api, abcblock::Api::vantor_errors_SQLError::classIndex,
                               {sqlStringAtom(operation), sqlStringAtom(sqlUtf8String(core, failure.details)),
                                sqlStringAtom(sqlErrorMessage(core, errorId)), intToAtom(errorId),
                                intToAtom(failure.detailId), arguments->toAtom()});
}

void reportSqlSuccess(EventDispatcherObject* target, const std::string& operation,
                      ResponderObject* responder) {
    const SqlOperationNames* names = sqlOperationNamesOf(operation);
    if (!names) return;
    AvmCore* core = target->core();
    String* type = core->internStringLatin1(names->eventType);
    if (!responder) {
        target->dispatchSQLEvent(type);
        return;
    }
    // The responder is called from native code, so a script error thrown in its result function is
    // caught here and reported against the target instead of unwinding into the caller.
    ExceptionFrame frame(core);
    try {
        ScriptObject* event = constructBlockClass(target->toplevel(), ClassBlock::Api,
                                                  abcblock::Api::vantor_events_SQLEvent::classIndex,
                                                  {stringToAtom(type), kFalseAtom, kFalseAtom});
        responder->callResult(event ? event->toAtom() : kNullObjectAtom);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportUncaughtErrorForObject(target, core->currentException);
    }
}

// Without a responder the value itself is not passed on, so the caller must already have stored it
// where listeners can find it, as deliverResult does with m_results. There is no exception frame
// here either; deliverResult calls this inside its own.
void reportSqlValue(EventDispatcherObject* target, ResponderObject* responder, Atom value) {
    if (responder) {
        responder->callResult(value);
        return;
    }
    target->dispatchSQLEvent(target->core()->internStringLatin1("result"));
}

void reportSqlFailure(EventDispatcherObject* target, const storage::SqlFailure& failure,
                      ResponderObject* responder) {
    AvmCore* core = target->core();
    ScriptObject* error = nullptr;
    // Building the error runs script constructors, which may throw themselves. That second error
    // is reported as uncaught, and the database failure then reaches neither responder nor
    // listeners.
    ExceptionFrame frame(core);
    try {
        error = newSqlError(target->toplevel(), failure);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportUncaughtErrorForObject(target, core->currentException);
        return;
    }
    if (!error) return;
    if (responder) {
        responder->callStatus(error->toAtom());
        return;
    }
    const int32_t errorId = storage::sqlErrorIdForResultCode(failure.resultCode);
    const SqlOperationNames* names = sqlOperationNamesOf(failure.operation);
    // The event's text is one line made of id, operation, message and details. For an id of -1, no
    // known operation and no details it reads "-1, operation= , message= , details=". The
    // parentheses are needed because + binds tighter than the conditional.
    std::string detail = std::to_string(errorId) +
                         ", operation=" + (names && names->errorOperation ? names->errorOperation : "") +
                         " , message=";
    String* line = core->concatStrings(sqlUtf8String(core, detail), sqlErrorMessage(core, errorId));
    line = core->concatStrings(line, sqlUtf8String(core, " , details=" + failure.details));
    target->dispatchSQLErrorEvent(core->internStringLatin1("error"), error, line);
}

void throwSqlFailure(Toplevel* toplevel, const storage::SqlFailure& failure) {
    ScriptObject* error = newSqlError(toplevel, failure);
    // If no error object could be made, null is thrown, so the native call still ends in an
    // exception and does not return as if it had succeeded.
    toplevel->core()->throwAtom(error ? error->toAtom() : kNullObjectAtom);
}

}  // namespace Quenvar

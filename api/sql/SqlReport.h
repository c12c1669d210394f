#pragma once
// How a finished database operation reaches the script: a responder's result or status
// function when the call gave one, else an SQLEvent or SQLErrorEvent dispatched on the
// connection or statement. A synchronous connection's failure is thrown instead, as an
// SQLError, from the native call that started the operation.

#include <string>

#include "vm/core/Atom.h"

namespace storage {
struct SqlFailure;
}

namespace Quenvar {

class EventDispatcherObject;
class ResponderObject;
class ScriptObject;
class Toplevel;

// The SQLError of a failure: the error id of its result code (-1 for codes without one),
// the player's message for that id, the operation's SQLErrorOperation name, the details,
// the detail id and the detail arguments as Strings.
ScriptObject* newSqlError(Toplevel* toplevel, const storage::SqlFailure& failure);

// An SQLEvent of the operation's type ("OPEN" is "open", "EXECUTE" is "result") to the
// responder's result function, or dispatched on `target`. Script errors are reported as
// uncaught errors of `target`.
void reportSqlSuccess(EventDispatcherObject* target, const std::string& operation,
                      ResponderObject* responder);
// `value` (an SQLResult) to the responder's result function; without a responder the
// SQLEvent "result" is dispatched on `target`.
void reportSqlValue(EventDispatcherObject* target, ResponderObject* responder, Atom value);

// An asynchronous failure: the SQLError to the responder's status function, or an
// SQLErrorEvent "error" dispatched on `target` (which reports it when nobody hears it).
void reportSqlFailure(EventDispatcherObject* target, const storage::SqlFailure& failure,
                      ResponderObject* responder);

// Throws the SQLError of a synchronous failure.
[[noreturn]] void throwSqlFailure(Toplevel* toplevel, const storage::SqlFailure& failure);

}  // namespace Quenvar

#pragma once
// The helpers that code compiled ahead of time calls instead of carrying out a bytecode
// operation itself. Each one forwards to the operation the interpreter uses for the same
// instruction; what is fixed here is the argument order and the form values take across
// the boundary.
//
// Unless a helper names another first operand, its first parameter is the caller's
// method frame: the helper reads the running environment there, the toplevel through
// the environment's scope chain and the core through the method's pool. A frame that
// holds a code context instead of an environment cannot call them.
//
// Values cross as atoms unless the parameter says otherwise. A call's argument count is
// passed with the receiver included (argc + 1) and `args[0]` is the receiver.
//
// Every error is a script exception raised through the toplevel; a helper that raises
// one never returns.

#include <cstdint>

#include "vm/core/Atom.h"
#include "vm/runtime/ScriptThrow.h"

namespace Quenvar {

class AvmCore;
class ExceptionFrame;
class MethodEnv;
class MethodFrame;
class MethodInfo;
class Multiname;
class Namespace;
class PoolObject;
class ScriptObject;
class String;
class Toplevel;
class Traits;
struct CompiledBlockRecord;

// ----- the frame's world
// The environment of the frame. Compiled code calls the helpers only from frames that
// hold an environment; one that holds a code context stops the process.
MethodEnv* aotEnvOf(MethodFrame* frame);

// ----- properties
// The name that `given` (a runtime-name multiname) means for the runtime value `name`:
// a QName object gives its URI and local name, keeping the attribute flag of `given`;
// any other value is interned as the name and the runtime-name flag is cleared.
void aotMakeRuntimeName(AvmCore* core, const Multiname* given, Atom name, Multiname& out);
// TypeError 1119 when `name` is an XMLList object.
void aotCheckDeleteOperand(MethodFrame* frame, Atom name);

Atom aotGetProperty(MethodFrame* frame, const Multiname* name, Atom object);
Atom aotGetPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameValue, Atom object);
Atom aotGetPropertyRuntimeNs(MethodFrame* frame, const Multiname* name, Atom ns, Atom object);
void aotSetProperty(MethodFrame* frame, const Multiname* name, Atom object, Atom value);
void aotSetPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameValue, Atom object, Atom value);
void aotInitProperty(MethodFrame* frame, const Multiname* name, Atom object, Atom value);
void aotInitPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameValue, Atom object, Atom value);
bool aotDeletePropertyLate(MethodFrame* frame, const Multiname* name, Atom nameValue, Atom object);

Atom aotGetUintProperty(MethodFrame* frame, uint32_t index, Atom object);
Atom aotGetIntProperty(MethodFrame* frame, int32_t index, Atom object);
void aotSetUintProperty(MethodFrame* frame, uint32_t index, Atom object, Atom value);
void aotSetIntProperty(MethodFrame* frame, int32_t index, Atom object, Atom value);
// The object is not null. Negative and non-integral indexes read by their decimal name.
Atom aotGetUintPropertyOfObject(MethodFrame* frame, uint32_t index, ScriptObject* object);
Atom aotGetIntPropertyOfObject(MethodFrame* frame, int32_t index, ScriptObject* object);
Atom aotGetDoublePropertyOfObject(MethodFrame* frame, double index, ScriptObject* object);
void aotSetUintPropertyOfObject(MethodFrame* frame, uint32_t index, ScriptObject* object, Atom value);
void aotSetIntPropertyOfObject(MethodFrame* frame, int32_t index, ScriptObject* object, Atom value);

Atom aotGetSuper(MethodFrame* frame, const Multiname* name, Atom object);
void aotSetSuper(MethodFrame* frame, const Multiname* name, Atom object, Atom value);
Atom aotGetDescendants(MethodFrame* frame, const Multiname* name, Atom object);
// findpropstrict over `scopes[0 .. scopeCount)` (the `with` scopes from `withBase` on;
// -1 for none) and then the environment's scope chain.
Atom aotFindProperty(MethodFrame* frame, const Multiname* name, MethodEnv* env, int32_t withBase,
                     int32_t scopeCount, Atom* scopes);

// ----- calls
Atom aotCallProperty(MethodFrame* frame, const Multiname* name, int32_t argcWithReceiver, Atom* args);
// As aotCallProperty, the binding looked up on the receiver, which is then replaced by
// null.
Atom aotCallPropLex(MethodFrame* frame, const Multiname* name, int32_t argcWithReceiver, Atom* args);
Atom aotCallSuper(MethodFrame* frame, const Multiname* name, int32_t argcWithReceiver, Atom* args);
Atom aotCallFunction(MethodFrame* frame, Atom function, int32_t argcWithReceiver, Atom* args);
Atom aotConstruct(MethodFrame* frame, Atom constructor, int32_t argcWithReceiver, Atom* args);
// `args[0]` is the factory, the type arguments follow.
Atom aotApplyType(MethodFrame* frame, int32_t argcWithFactory, Atom* args);
MethodEnv* aotMethodEnvOf(MethodFrame* frame, uint32_t dispatchIndex, Atom receiver);
MethodEnv* aotStringMethodEnv(MethodFrame* frame, uint32_t dispatchIndex);
MethodEnv* aotNumberMethodEnv(MethodFrame* frame, uint32_t dispatchIndex);
MethodEnv* aotNamespaceMethodEnv(MethodFrame* frame, uint32_t dispatchIndex);
// The environment implementing interface method `method` for the receiver: the content
// of the receiver VTable's interface slot (the method's identity modulo 7), resolved.
MethodEnv* aotResolveInterfaceMethod(MethodFrame* frame, MethodInfo* method, ScriptObject* receiver);

// ----- conversions and comparisons
Atom aotToPrimitive(MethodFrame* frame, Atom value);
double aotToNumber(MethodFrame* frame, Atom value);
int32_t aotToInt(MethodFrame* frame, Atom value);
uint32_t aotToUint(MethodFrame* frame, Atom value);
bool aotToBoolean(MethodFrame* frame, Atom value);
String* aotCoerceToString(MethodFrame* frame, Atom value);
String* aotConvertToString(MethodFrame* frame, Atom value);
// Null for null and undefined; TypeError 1034 for any value that is not a namespace.
Namespace* aotToNamespace(MethodFrame* frame, Atom value);
Traits* aotTraitsOf(MethodFrame* frame, Atom value);
String* aotToXMLString(MethodFrame* frame, Atom value);
bool aotEquals(MethodFrame* frame, Atom a, Atom b);
bool aotStrictEquals(MethodFrame* frame, Atom a, Atom b);
bool aotLessEquals(MethodFrame* frame, Atom a, Atom b);
bool aotGreaterEquals(MethodFrame* frame, Atom a, Atom b);
bool aotStringEquals(MethodFrame* frame, String* a, String* b);
String* aotConcatStrings(MethodFrame* frame, String* a, String* b);
bool aotInstanceOf(MethodFrame* frame, Atom value, Atom classObject);
bool aotIsTypeLate(MethodFrame* frame, Atom value, Atom classObject);
Atom aotAsTypeLate(MethodFrame* frame, Atom value, Atom classObject);
bool aotIn(MethodFrame* frame, Atom name, Atom object);

// A number atom's value: int and uint take an integer atom's low 32 bits and truncate a
// double toward zero into their range (the nearest bound beyond it, 0 for NaN).
int32_t aotUnboxInt(MethodFrame* frame, Atom value);
uint32_t aotUnboxUint(MethodFrame* frame, Atom value);
double aotUnboxNumber(MethodFrame* frame, Atom value);
Atom aotUintToAtom(MethodFrame* frame, uint32_t value);
Atom aotDoubleToAtom(AvmCore* core, double value);
bool aotDoubleToBoolean(MethodFrame* frame, double value);
// ECMAScript ToInt32.
int32_t aotDoubleToInt(double value);
// Toward zero into [0, 2^32 - 1]; NaN and negative values give 0.
uint32_t aotDoubleToUintTrunc(MethodFrame* frame, double value);
double aotModulo(double dividend, double divisor);
void* aotAtomToPointer(MethodFrame* frame, Atom value);
bool aotAtomIsTrue(MethodFrame* frame, Atom value);
Atom aotUndefinedToNull(MethodFrame* frame, Atom value);

// ----- objects and exceptions
// `operands` holds `operandCount` values, a name and a value per property.
Atom aotNewObject(MethodFrame* frame, int32_t operandCount, Atom* operands);
Atom aotNewArray(MethodFrame* frame, int32_t count, const Atom* values);
Atom aotNewArrayWithEnv(MethodEnv* env, const Atom* values, int32_t count);
// The `arguments` Array of `block[1 .. count]` (block[0] the receiver).
Atom aotCreateArguments(MethodEnv* env, Atom* block, int32_t count);
Atom aotNewCatch(MethodFrame* frame, Traits* type);
[[noreturn]] void aotThrow(MethodFrame* frame, Atom value);
[[noreturn]] void aotThrowNullReferenceError(MethodEnv* env);
[[noreturn]] void aotThrowNullOrUndefinedError(MethodEnv* env, Atom value);
Atom aotNextName(MethodFrame* frame, Atom object, int32_t index);
Atom aotNextValue(MethodFrame* frame, Atom object, int32_t index);

// ----- structure
// String `index` of the pool; 0 is the core's empty string.
String* aotGetPoolString(PoolObject* pool, uint32_t index);

// A type that compiled code resolves once and keeps in its frame: the resolved type
// (null until resolved) and the pool index of the type's multiname.
struct AotTypeResolution {
    Traits* cached;
    uint32_t multinameIndex;
};
// Index 0 is Object; any other index names a type through the domain of `env`.
Traits* aotResolveTypeTraits(MethodEnv* env, AotTypeResolution* resolution);

// The pool that the core of `callerPool` made from `record`; null when it made none.
PoolObject* aotPoolForBlock(PoolObject* callerPool, const CompiledBlockRecord* record);

// One record of a compiled method's handler table; the search reads `from` (inclusive)
// and `to` (exclusive), `typeIndex` is the pool index of the catch type, and the last
// three words are the compiled code's own (the handler's code position and its catch
// scope).
struct AotHandlerRecord {
    int32_t from;
    int32_t to;
    int32_t typeIndex;
    int32_t target;
    int32_t scopeTypeIndex;
    int32_t reserved;
};
static_assert(sizeof(AotHandlerRecord) == 24);

// Called by a compiled catch region when `thrown` reached its exception frame. Restores
// what the frame saved, then chooses the first handler whose range covers `position`
// and whose type (null: every value) accepts the thrown value: the frame is entered
// again, the value stored in `caught` and the handler's index returned. Without such a
// handler the exception goes on to the outer frame.
int32_t aotFindExceptionHandler(MethodEnv* env, ExceptionFrame* frame, const ScriptThrow& thrown,
                                int32_t position, int32_t handlerCount, const AotHandlerRecord* handlers,
                                Traits* const* handlerTypes, Atom* caught);

// The prototype function of method `methodIndex` of the environment's pool over the
// scope values; a method without a declaring scope first gets one from the types of
// the current scope entries (the last `withCount` of them `with` scopes).
Atom aotNewFunction(MethodEnv* env, uint32_t methodIndex, Traits* const* scopeTypes, int32_t withCount,
                    int32_t scopeCount, Atom* scopeValues);
// The class object of class `classIndex` of the environment's pool, over the class
// object `base` (null or undefined: none; anything else is VerifyError 1108). A class
// whose scopes are not known yet takes them from the types of the current scope entries
// (the last `withCount` of them `with` scopes); their values extend the environment's
// scope chain for the class's methods.
Atom aotNewClass(MethodEnv* env, uint32_t classIndex, Atom base, Traits* const* scopeTypes, int32_t withCount,
                 int32_t scopeCount, Atom* scopeValues);
// The activation of the running method, its compiled initializer run on it.
ScriptObject* aotNewActivation(MethodEnv* env);

}  // namespace Quenvar

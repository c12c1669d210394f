// The compiled bodies of the Error classes and of their script.

#include <cassert>
#include <initializer_list>

#include "BuiltinCalls.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/builtins/regexp/RegExpObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/StringOutputStream.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/exec/AotSupport.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ErrorClass.h"
#include "vm/runtime/ErrorObject.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace {

using namespace Quenvar;
namespace B = abcblock::Builtin;

using bodies::poolString;

// The innermost entry of the running method's scope chain: the class object for a
// constructor and for a function its class initializer made, the activation for a
// closure of a method with one.
ScriptObject* innermostScope(MethodEnv* env) {
    // A missing chain counts as size 0, which gives undefined below and so ends in the same error
    // as an empty chain.
    ScopeChain* scope = env->scope();
    const uint32_t size = scope ? scope->getSize() : 0;
    const Atom innermost = size > 0 ? scope->getScope(size - 1) : kUndefinedAtom;
    // Catches an empty chain, an entry that is no object and a null object alike, so callers can
    // use the result without a null test.
    if (!isObjectAtom(innermost) || !atomObject(innermost))
        env->raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);
    return atomObject(innermost);
}

// Narrows the innermost scope to a class. It suits constructors and functions made with the class
// as their scope; a closure over an activation must use innermostScope, as its scope object is no
// class.
ClassClosure* scopeClass(MethodEnv* env) {
    ClassClosure* found = innermostScope(env)->asClassClosure();
    if (!found) env->raise(Toplevel::kVerifyErrorClass, ErrorId::CorruptAbc);
    return found;
}

// `name` = the `name` of the prototype of the constructor's own class: what a language
// subclass's constructor does after Error's.
Atom takeNameOfOwnClass(MethodEnv* env, ErrorObject* self) {
    // The class comes from the running constructor's scope and not from the object. For an
    // instance of a script subclass, each language constructor in the chain therefore sets its own
    // class's name, and the last one to run wins.
    ScriptObject* prototype = bodies::prototypeOf(env, scopeClass(env));
    // Read at construction time, so a script that changes the prototype's name affects errors made
    // afterwards, while existing ones keep the name already stored in them.
    const Atom name =
        env->toplevel()->getPublicProperty(prototype->toAtom(), poolString(env, B::strings::name));
    B::Error::instance::set_name(self, name);
    return kUndefinedAtom;
}

// A language subclass's class initializer after its slot defaults: `prototype.name`.
Atom languageErrorCinit(ErrorClass* self, MethodEnv* env, uint32_t nameString) {
    // Shared by the language subclasses. `nameString` is an index into the string pool and not the
    // text, and it is resolved through env.
    ScriptObject* prototype = bodies::prototypeOf(env, self);
    // This is the value that takeNameOfOwnClass reads back whenever an instance is constructed.
    // Unlike Error_cinit, no message and no toString are set on this prototype.
    env->toplevel()->setPublicProperty(prototype->toAtom(), poolString(env, B::strings::name),
                                       stringToAtom(poolString(env, nameString)));
    return kUndefinedAtom;
}

// Every "%" and digit of `text` replaced as String's replace does with a global RegExp
// and a function: `replacer` is called with an undefined receiver, the matched text, its
// index and the subject, and its result goes in as it converts to a string.
String* replacePlaceholders(AvmCore* core, String* text, ScriptObject* replacer) {
    // The matching and the copying of the text in between are left to ErrorClass; the lambda
    // supplies just the replacement for one match.
    return ErrorClass::replacePlaceholders(
        core, text, [&](const RegexMatchView& match, StringOutputStream& out) {
            // Entry 0 is the receiver and is not counted, hence four entries and a count of 3. The
            // match start is converted to a UTF-16 index because script code counts string
            // positions that way.
            Atom argv[4] = {kUndefinedAtom, stringToAtom(match.groupText(0)),
                            intToAtom(match.subject->toUtf16Index(match.groupStart(0))), stringToAtom(text)};
            // The holder keeps the UTF-8 bytes alive until they have been written to the stream on
            // the next line.
            Utf8StringHolder replaced(core->convertToString(replacer->call(3, argv)));
            out.write(replaced.data, size_t(replaced.length));
        });
}

}  // namespace

namespace abcblock::Builtin::code {

// the class initializer of Error
::Quenvar::Atom Error_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) {
    Toplevel* toplevel = env->toplevel();
    // Runs before the prototype is touched, so the class's static slots have their defaults by the
    // time anything else uses them.
    Error::statics::storeSlotDefaults(self, env);
    const Atom prototype = bodies::prototypeOf(env, self)->toAtom();
    const Atom errorText = stringToAtom(poolString(env, strings::Error));
    toplevel->setPublicProperty(prototype, poolString(env, strings::name), errorText);
    // The prototype's message is the same text as its name, so an object that reads message
    // through the prototype gets "Error".
    toplevel->setPublicProperty(prototype, poolString(env, strings::message), errorText);
    ::Quenvar::String* toStringName = poolString(env, strings::toString);
    // The class is passed as the closure's scope; Error_closure_cinit_toString depends on that
    // when it calls scopeClass.
    toplevel->setPublicProperty(prototype, toStringName,
                                bodies::newClosure(env, Error::closure::cinit_toString, self->toAtom()));
    auto* objectClass = static_cast<ObjectClass*>(toplevel->objectClass());
    // Done after the property has been set, so that the mark applies to an existing property; it
    // keeps toString out of for-in loops over errors.
    objectClass->_setPropertyIsEnumerable(prototype, toStringName, false);
    return kUndefinedAtom;
}

// closure toString
::Quenvar::String* Error_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) {
    AvmCore* core = env->core();
    // The instance traits of the class in scope, that is, the type a receiver must have.
    Traits* errorType = scopeClass(env)->ivtable()->traits();
    // The function can be taken off the prototype and called on any value, so the receiver is
    // coerced first; this must come before the typed getters below, which need a real ErrorObject.
    ErrorObject* error = ErrorObject::fromAtom(env->toplevel()->coerce(self, errorType));
    // Null can come through the coercion without being an error object, and is reported here as a
    // null reference.
    if (!error) aotThrowNullReferenceError(env);
    const Atom message = Error::instance::get_message(error);
    const Atom name = Error::instance::get_name(error);
    // Strict equality singles out the empty string. A null or undefined message is not equal to it
    // and goes through the concatenation below.
    if (core->strictEquals(message, stringToAtom(core->emptyString)) == kTrueAtom)
        return core->coerceToString(name);
    const Atom separator = stringToAtom(poolString(env, strings::nameSeparator));
    // The separator is a string, so the first add already concatenates, and so does the second,
    // whatever type the message has.
    return core->coerceToString(core->add(core->add(name, separator), message));
}

// Error get errorID
int32_t Error_instance_get_errorID(::Quenvar::ErrorObject* self, ::Quenvar::MethodEnv* env) {
    // Reads the private slot that Error_iinit filled from its id argument.
    return Error::instance::get_private_errorID_(self);
}

// Error static throwError
::Quenvar::Atom Error_statics_throwError(::Quenvar::ErrorClass* self, ::Quenvar::ScriptObject* p_type,
                                         uint32_t p_index, const ::Quenvar::Atom* rest, uint32_t restCount,
                                         ::Quenvar::MethodEnv* env) {
    AvmCore* core = env->core();
    // The frame is also passed explicitly to aotConstruct and aotThrow at the end, so it has to
    // live for the whole body.
    MethodFrameScope frame(core, env);
    // The activation carries the extra arguments to the replacePlaceholder closure. Each call
    // makes its own, so nested or repeated calls do not see each other's arguments.
    ScriptObject* activation = aotNewActivation(env);
    // Has to be set before replacePlaceholders runs, because the closure reads the list from this
    // activation.
    Error::activation::throwError::set_rest(activation,
                                            atomObject(aotNewArrayWithEnv(env, rest, int32_t(restCount))));
    // The activation becomes the closure's innermost scope, which is where the closure looks for
    // it.
    const Atom replacePlaceholder =
        bodies::newClosure(env, Error::closure::throwError_replacePlaceholder, activation->toAtom());

    ::Quenvar::String* text = self->getErrorMessage(int32_t(p_index));
    // A number without a message ends here, before any replacement is tried.
    if (!text) aotThrowNullReferenceError(env);
    ::Quenvar::String* message = replacePlaceholders(core, text, atomObject(replacePlaceholder));
    // Without a type there is nothing to construct, as for a number without a message.
    if (!p_type) aotThrowNullReferenceError(env);
    // The class itself comes first, followed by the message and the number in the order in which
    // the error constructors take them.
    Atom args[3] = {p_type->toAtom(), stringToAtom(message), uintToAtom(p_index)};
    // Constructs the error and throws it at once. Control does not come back, which is why no
    // return follows.
    aotThrow(frame.frame(), aotConstruct(frame.frame(), args[0], 3, args));
}

// closure replacePlaceholder
::Quenvar::String* Error_closure_throwError_replacePlaceholder(::Quenvar::Atom self,
                                                               const ::Quenvar::Atom* rest,
                                                               uint32_t restCount,
                                                               ::Quenvar::MethodEnv* env) {
    AvmCore* core = env->core();
    // rest[0] is the matched text: "%" and the digit that picks the argument.
    ::Quenvar::String* matched = restCount > 0 ? core->coerceToString(rest[0]) : nullptr;
    // The second character gives the digit: "%3" yields '3' - '0' = 3. A missing or too short
    // match yields -1, which the next test turns away.
    const int32_t digit = matched && matched->length() >= 2 ? int32_t(matched->charAt(1)) - '0' : -1;
    // Placeholders count from 1, so "%0" is replaced by nothing, as is a digit above the limit.
    if (digit < 1 || digit > int32_t(ErrorClass::kPlaceholderCount)) return core->emptyString;
    // The scope here is throwError's activation and not a class, so scopeClass would raise an
    // error.
    ScriptObject* list = Error::activation::throwError::get_rest(innermostScope(env));
    if (!list) return core->emptyString;
    // Turns the digit into a list index: "%1" reads element 0.
    const uint32_t position = uint32_t(digit - 1);
    // A placeholder without an argument vanishes from the message. With one extra argument, "%2"
    // gives position 1, which is not below the length 1, so the result is empty.
    if (list->getLengthProperty() <= position) return core->emptyString;
    return core->coerceToString(list->getUintProperty(position));
}

// the constructor of Error
::Quenvar::Atom Error_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id,
                            ::Quenvar::MethodEnv* env) {
    // Comes first, because defaults stored later would overwrite the message and the id set below.
    Error::instance::storeSlotDefaults(self, env);
    Error::constructBase(self, env);
    Error::instance::set_message(self, p_message);
    // The id may be any value and is stored as a 32-bit integer; undefined, for instance, becomes
    // 0.
    Error::instance::set_private_errorID_(self, env->core()->toInt32(p_id));
    // In a subclass instance this first stores Error's own name, which the subclass's constructor
    // then replaces.
    return takeNameOfOwnClass(env, self);
}

// the class initializer of DefinitionError
::Quenvar::Atom DefinitionError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) {
    DefinitionError::statics::storeSlotDefaults(self, env);
    return languageErrorCinit(self, env, strings::DefinitionError);
}

// the constructor of DefinitionError
::Quenvar::Atom DefinitionError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message,
                                      ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) {
    // The base constructor must run before the name is taken; in the other order Error's name
    // would overwrite this class's.
    DefinitionError::constructBase(self, p_message, p_id, env);
    return takeNameOfOwnClass(env, self);
}

// the class initializer of EvalError
::Quenvar::Atom EvalError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) {
    EvalError::statics::storeSlotDefaults(self, env);
    return languageErrorCinit(self, env, strings::EvalError);
}

// the constructor of EvalError
::Quenvar::Atom EvalError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id,
                                ::Quenvar::MethodEnv* env) {
    EvalError::constructBase(self, p_message, p_id, env);
    return takeNameOfOwnClass(env, self);
}

// the class initializer of RangeError
::Quenvar::Atom RangeError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) {
    RangeError::statics::storeSlotDefaults(self, env);
    return languageErrorCinit(self, env, strings::RangeError);
}

// the constructor of RangeError
::Quenvar::Atom RangeError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message,
                                 ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) {
    // For a new RangeError the name is first "Error", set during this call, and then "RangeError",
    // set by the next line, provided no script has changed the prototypes.
    RangeError::constructBase(self, p_message, p_id, env);
    return takeNameOfOwnClass(env, self);
}

// the class initializer of ReferenceError
::Quenvar::Atom ReferenceError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) {
    ReferenceError::statics::storeSlotDefaults(self, env);
    return languageErrorCinit(self, env, strings::ReferenceError);
}

// the constructor of ReferenceError
::Quenvar::Atom ReferenceError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message,
                                     ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) {
    ReferenceError::constructBase(self, p_message, p_id, env);
    return takeNameOfOwnClass(env, self);
}

// the class initializer of SecurityError
::Quenvar::Atom SecurityError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) {
    SecurityError::statics::storeSlotDefaults(self, env);
    return languageErrorCinit(self, env, strings::SecurityError);
}

// the constructor of SecurityError
::Quenvar::Atom SecurityError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message,
                                    ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) {
    SecurityError::constructBase(self, p_message, p_id, env);
    return takeNameOfOwnClass(env, self);
}

// the class initializer of SyntaxError
::Quenvar::Atom SyntaxError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) {
    SyntaxError::statics::storeSlotDefaults(self, env);
    return languageErrorCinit(self, env, strings::SyntaxError);
}

// the constructor of SyntaxError
::Quenvar::Atom SyntaxError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message,
                                  ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) {
    SyntaxError::constructBase(self, p_message, p_id, env);
    return takeNameOfOwnClass(env, self);
}

// the class initializer of TypeError
::Quenvar::Atom TypeError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) {
    TypeError::statics::storeSlotDefaults(self, env);
    return languageErrorCinit(self, env, strings::TypeError);
}

// the constructor of TypeError
::Quenvar::Atom TypeError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id,
                                ::Quenvar::MethodEnv* env) {
    TypeError::constructBase(self, p_message, p_id, env);
    return takeNameOfOwnClass(env, self);
}

// the class initializer of URIError
::Quenvar::Atom URIError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) {
    URIError::statics::storeSlotDefaults(self, env);
    return languageErrorCinit(self, env, strings::URIError);
}

// the constructor of URIError
::Quenvar::Atom URIError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message, ::Quenvar::Atom p_id,
                               ::Quenvar::MethodEnv* env) {
    URIError::constructBase(self, p_message, p_id, env);
    return takeNameOfOwnClass(env, self);
}

// the class initializer of VerifyError
::Quenvar::Atom VerifyError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) {
    VerifyError::statics::storeSlotDefaults(self, env);
    return languageErrorCinit(self, env, strings::VerifyError);
}

// the constructor of VerifyError
::Quenvar::Atom VerifyError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message,
                                  ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) {
    VerifyError::constructBase(self, p_message, p_id, env);
    return takeNameOfOwnClass(env, self);
}

// the class initializer of UninitializedError
::Quenvar::Atom UninitializedError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) {
    UninitializedError::statics::storeSlotDefaults(self, env);
    return languageErrorCinit(self, env, strings::UninitializedError);
}

// the constructor of UninitializedError
::Quenvar::Atom UninitializedError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message,
                                         ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) {
    UninitializedError::constructBase(self, p_message, p_id, env);
    return takeNameOfOwnClass(env, self);
}

// the class initializer of ArgumentError
::Quenvar::Atom ArgumentError_cinit(::Quenvar::ErrorClass* self, ::Quenvar::MethodEnv* env) {
    ArgumentError::statics::storeSlotDefaults(self, env);
    return languageErrorCinit(self, env, strings::ArgumentError);
}

// the constructor of ArgumentError
::Quenvar::Atom ArgumentError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::Atom p_message,
                                    ::Quenvar::Atom p_id, ::Quenvar::MethodEnv* env) {
    ArgumentError::constructBase(self, p_message, p_id, env);
    return takeNameOfOwnClass(env, self);
}

// the constructor of vantor.errors::IOError
::Quenvar::Atom vantor_errors_IOError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::String* p_message,
                                            int32_t p_id, ::Quenvar::MethodEnv* env) {
    // The typed parameters are boxed because the base constructor takes atoms. No name is taken
    // from a prototype afterwards, so the object keeps the one set during the base call.
    vantor_errors_IOError::constructBase(self, stringToAtom(p_message), intToAtom(p_id), env);
    return kUndefinedAtom;
}

// the constructor of vantor.errors::EOFError
::Quenvar::Atom vantor_errors_EOFError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::String* p_message,
                                             int32_t p_id, ::Quenvar::MethodEnv* env) {
    // The base constructor takes the same String and int types, so nothing is boxed here, unlike
    // in the IOError constructor.
    vantor_errors_EOFError::constructBase(self, p_message, p_id, env);
    return kUndefinedAtom;
}

// the constructor of vantor.errors::MemoryError
::Quenvar::Atom vantor_errors_MemoryError_iinit(::Quenvar::ErrorObject* self, ::Quenvar::String* p_message,
                                                int32_t p_id, ::Quenvar::MethodEnv* env) {
    vantor_errors_MemoryError::constructBase(self, stringToAtom(p_message), intToAtom(p_id), env);
    return kUndefinedAtom;
}

// the constructor of vantor.errors::IllegalOperationError
::Quenvar::Atom vantor_errors_IllegalOperationError_iinit(::Quenvar::ErrorObject* self,
                                                          ::Quenvar::String* p_message, int32_t p_id,
                                                          ::Quenvar::MethodEnv* env) {
    // A null String pointer would be boxed as well, so what the base gets is still an atom.
    vantor_errors_IllegalOperationError::constructBase(self, stringToAtom(p_message), intToAtom(p_id), env);
    return kUndefinedAtom;
}

}  // namespace abcblock::Builtin::code

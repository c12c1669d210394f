// The compiled bodies of String.
//
// The AS3 methods run on the string primitive itself and call the natives through
// String's dispatch tables. The prototype functions accept any receiver: each converts
// it to its text ("null" for null, "undefined" for undefined) and calls the AS3 method
// of the same name on that text, except toString and valueOf, which answer only for a
// string (and for the prototype itself, whose value is the empty string).

#include "BuiltinCalls.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/strings/StringClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Builtin::code {

namespace {

// The block's class namespaces would hide the VM's String.
using ::Quenvar::Atom;
using ::Quenvar::AvmCore;
using ::Quenvar::MethodEnv;
using ::Quenvar::MethodFrameScope;
using ::Quenvar::ScriptObject;
using ::Quenvar::StringClass;
using ::Quenvar::Toplevel;
using VMString = ::Quenvar::String;
namespace bodies = ::Quenvar::bodies;
namespace StringMethods = String::instance;

StringClass* stringClass(MethodEnv* env) {
    return static_cast<StringClass*>(env->toplevel()->builtinClass(StringClass::kClassId));
}

VMString* textOf(MethodEnv* env, Atom value) {
    return env->core()->convertToString(value);
}

// The arguments of a prototype function, as the AS3 method's typed parameters take them.
VMString* stringArgument(MethodEnv* env, Atom value) {
    return env->core()->coerceToString(value);
}
double numberArgument(MethodEnv* env, Atom value) {
    return env->core()->toNumber(value);
}

Atom arrayAtom(ScriptObject* array) {
    return array ? array->toAtom() : ::Quenvar::kNullObjectAtom;
}

// split's limit: one equal to undefined (null too) is none.
uint32_t splitLimit(MethodEnv* env, Atom limit) {
    if (::Quenvar::isNullOrUndefinedAtom(limit)) return StringClass::kNoLimit;
    return uint32_t(env->core()->toInt32(limit));
}

VMString* concatenate(MethodEnv* env, VMString* text, const Atom* rest, uint32_t restCount) {
    for (uint32_t i = 0; i < restCount; ++i) text = VMString::concatStrings(text, textOf(env, rest[i]));
    return text;
}

// A prototype function whose AS3 method takes two Numbers: slice, substring, substr.
using TwoNumberMethod = VMString* (*)(::Quenvar::MethodFrame* frame, VMString* self, double first,
                                      double second);
Atom callWithTwoNumbers(MethodEnv* env, TwoNumberMethod method, Atom self, Atom first, Atom second) {
    MethodFrameScope frame(env->core(), env);
    return method(frame.frame(), textOf(env, self), numberArgument(env, first), numberArgument(env, second))
        ->toAtom();
}

// The receiver of toString and valueOf: the prototype answers the empty string; any
// other value that is not a string is TypeError 1004 naming `functionName`.
Atom stringValueOf(MethodEnv* env, Atom self, uint32_t functionName) {
    MethodFrameScope frame(env->core(), env);
    Toplevel* toplevel = env->toplevel();
    ScriptObject* prototype = toplevel->builtinPrototype(StringClass::kClassId);
    if (prototype && self == prototype->toAtom()) return env->core()->emptyString->toAtom();
    if (!::Quenvar::isStringAtom(self))
        toplevel->throwTypeError(::Quenvar::ErrorId::IncompatibleObject,
                                 bodies::poolString(env, functionName));
    return self;
}

}  // namespace

// the class initializer of String
Atom String_cinit(StringClass* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    String::statics::storeSlotDefaults(self, env);
    namespace closure = String::closure;
    env->toplevel()->setPublicProperty(self->toAtom(), bodies::poolString(env, strings::fromCharCode),
                                       bodies::newClosure(env, closure::cinit_fromCharCode, self->toAtom()));
    bodies::installPrototypeFunctions(env, self,
                                      {{strings::indexOf, closure::cinit_indexOf},
                                       {strings::lastIndexOf, closure::cinit_lastIndexOf},
                                       {strings::charAt, closure::cinit_charAt},
                                       {strings::charCodeAt, closure::cinit_charCodeAt},
                                       {strings::concat, closure::cinit_concat},
                                       {strings::localeCompare, closure::cinit_localeCompare},
                                       {strings::match, closure::cinit_match},
                                       {strings::replace, closure::cinit_replace},
                                       {strings::search, closure::cinit_search},
                                       {strings::slice, closure::cinit_slice},
                                       {strings::split, closure::cinit_split},
                                       {strings::substring, closure::cinit_substring},
                                       {strings::substr, closure::cinit_substr},
                                       {strings::toLowerCase, closure::cinit_toLowerCase},
                                       {strings::toLocaleLowerCase, closure::cinit_toLowerCase},
                                       {strings::toUpperCase, closure::cinit_toUpperCase},
                                       {strings::toLocaleUpperCase, closure::cinit_toUpperCase},
                                       {strings::toString, closure::cinit_toString},
                                       {strings::valueOf, closure::cinit_valueOf}});
    return ::Quenvar::kUndefinedAtom;
}

// ----- the class object's fromCharCode and the prototype functions

// closure fromCharCode: one native call per code.
Atom String_closure_cinit_fromCharCode(Atom /*self*/, const Atom* rest, uint32_t restCount, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    StringClass* strings = stringClass(env);
    VMString* result = env->core()->emptyString;
    for (uint32_t i = 0; i < restCount; ++i)
        result =
            VMString::concatStrings(result, String::statics::call_AS3_fromCharCode(strings, rest + i, 1));
    return result->toAtom();
}

// closure indexOf
Atom String_closure_cinit_indexOf(Atom self, Atom p_s, Atom p_i, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return ::Quenvar::intToAtom(StringMethods::call_AS3_indexOf(
        frame.frame(), textOf(env, self), stringArgument(env, p_s), numberArgument(env, p_i)));
}

// closure lastIndexOf
Atom String_closure_cinit_lastIndexOf(Atom self, Atom p_s, Atom p_i, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return ::Quenvar::intToAtom(StringMethods::call_AS3_lastIndexOf(
        frame.frame(), textOf(env, self), stringArgument(env, p_s), numberArgument(env, p_i)));
}

// closure charAt
Atom String_closure_cinit_charAt(Atom self, Atom p_i, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return StringMethods::call_AS3_charAt(frame.frame(), textOf(env, self), numberArgument(env, p_i))
        ->toAtom();
}

// closure charCodeAt
Atom String_closure_cinit_charCodeAt(Atom self, Atom p_i, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    const double code =
        StringMethods::call_AS3_charCodeAt(frame.frame(), textOf(env, self), numberArgument(env, p_i));
    return env->core()->doubleToAtom(code);
}

// closure concat
Atom String_closure_cinit_concat(Atom self, const Atom* rest, uint32_t restCount, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return StringMethods::call_AS3_concat(frame.frame(), textOf(env, self), rest, restCount)->toAtom();
}

// closure localeCompare
Atom String_closure_cinit_localeCompare(Atom self, Atom p_other, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return ::Quenvar::intToAtom(
        StringMethods::call_AS3_localeCompare(frame.frame(), textOf(env, self), p_other));
}

// closure match
Atom String_closure_cinit_match(Atom self, Atom p_p0, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return arrayAtom(String::statics::call_private_match_(stringClass(env), textOf(env, self), p_p0));
}

// closure replace
Atom String_closure_cinit_replace(Atom self, Atom p_p0, Atom p_p1, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return String::statics::call_private_replace_(stringClass(env), textOf(env, self), p_p0, p_p1)->toAtom();
}

// closure search
Atom String_closure_cinit_search(Atom self, Atom p_p0, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return ::Quenvar::intToAtom(
        String::statics::call_private_search_(stringClass(env), textOf(env, self), p_p0));
}

// closure slice
Atom String_closure_cinit_slice(Atom self, Atom p_start, Atom p_end, MethodEnv* env) {
    return callWithTwoNumbers(env, &StringMethods::call_AS3_slice, self, p_start, p_end);
}

// closure split
Atom String_closure_cinit_split(Atom self, Atom p_p0, Atom p_p1, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return arrayAtom(String::statics::call_private_split_(stringClass(env), textOf(env, self), p_p0,
                                                          splitLimit(env, p_p1)));
}

// closure substring
Atom String_closure_cinit_substring(Atom self, Atom p_start, Atom p_end, MethodEnv* env) {
    return callWithTwoNumbers(env, &StringMethods::call_AS3_substring, self, p_start, p_end);
}

// closure substr
Atom String_closure_cinit_substr(Atom self, Atom p_start, Atom p_count, MethodEnv* env) {
    return callWithTwoNumbers(env, &StringMethods::call_AS3_substr, self, p_start, p_count);
}

// closure toLowerCase, also the prototype's toLocaleLowerCase
Atom String_closure_cinit_toLowerCase(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return StringMethods::call_AS3_toLowerCase(frame.frame(), textOf(env, self))->toAtom();
}

// closure toUpperCase, also the prototype's toLocaleUpperCase
Atom String_closure_cinit_toUpperCase(Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return StringMethods::call_AS3_toUpperCase(frame.frame(), textOf(env, self))->toAtom();
}

// closure toString
Atom String_closure_cinit_toString(Atom self, MethodEnv* env) {
    return stringValueOf(env, self, strings::String_prototype_toString);
}

// closure valueOf
Atom String_closure_cinit_valueOf(Atom self, MethodEnv* env) {
    return stringValueOf(env, self, strings::String_prototype_valueOf);
}

// ----- the AS3 methods

// String valueOf
VMString* String_instance_AS3_valueOf(VMString* self, MethodEnv* /*env*/) {
    return self;
}

// String toString
VMString* String_instance_AS3_toString(VMString* self, MethodEnv* /*env*/) {
    return self;
}

// String toLocaleLowerCase
VMString* String_instance_AS3_toLocaleLowerCase(VMString* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return StringMethods::call_AS3_toLowerCase(frame.frame(), self);
}

// String toLocaleUpperCase
VMString* String_instance_AS3_toLocaleUpperCase(VMString* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return StringMethods::call_AS3_toUpperCase(frame.frame(), self);
}

// String match
ScriptObject* String_instance_AS3_match(VMString* self, Atom p_p0, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return String::statics::call_private_match_(stringClass(env), self, p_p0);
}

// String replace
VMString* String_instance_AS3_replace(VMString* self, Atom p_p0, Atom p_p1, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return String::statics::call_private_replace_(stringClass(env), self, p_p0, p_p1);
}

// String search
int32_t String_instance_AS3_search(VMString* self, Atom p_p0, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return String::statics::call_private_search_(stringClass(env), self, p_p0);
}

// String split
ScriptObject* String_instance_AS3_split(VMString* self, Atom p_p0, Atom p_p1, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return String::statics::call_private_split_(stringClass(env), self, p_p0, splitLimit(env, p_p1));
}

// String concat
VMString* String_instance_AS3_concat(VMString* self, const Atom* rest, uint32_t restCount, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return concatenate(env, self, rest, restCount);
}

// the constructor of String: the value itself is made by the class object's construct.
Atom String_iinit(VMString* self, Atom /*p_p0*/, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return bodies::runBaseConstructor(env, self->toAtom());
}

}  // namespace abcblock::Builtin::code

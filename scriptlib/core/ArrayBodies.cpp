// The compiled bodies of Array.
//
// Almost every member forwards to a static native of ArrayClass with the receiver as an
// explicit first argument, so that the prototype functions work on any object with a
// length. The bodies with logic of their own are the constructor, set_length, _join
// and the prototype's toLocaleString, push and unshift; the last two work element by
// element through ordinary property operations, whatever the receiver is.

#include <algorithm>
#include <cstdint>

#include "BuiltinCalls.h"
#include "scriptlib/core/BodySupport.h"
#include "scriptlib/core/TextLength.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Builtin::code {

namespace {

// The block's class namespaces would hide the VM's String.
using VMString = ::Quenvar::String;

// The behaviour change under which set_length refuses a length that is not a Number.
constexpr int32_t kStrictArrayLengthChange = 661330;
constexpr uint64_t kLargestIndex = ArrayObject::kLargestIndex;

ArrayClass* arrayClassOf(MethodEnv* env) {
    return ArrayClass::of(env->toplevel());
}

// The value as an Array: null for null and undefined, TypeError 1034 for anything else
// that is not one.
ArrayObject* coerceToArray(MethodEnv* env, Atom value) {
    const Atom coerced = env->toplevel()->coerce(value, arrayClassOf(env)->ivtable()->traits());
    return isObjectAtom(coerced) ? atomObject(coerced)->asArray() : nullptr;
}

Atom arrayAtom(ArrayObject* array) {
    return array ? array->toAtom() : kNullObjectAtom;
}

// `uint(object.length)`.
uint32_t lengthOf(MethodEnv* env, Atom object) {
    AvmCore* core = env->core();
    return uint32_t(core->toInt32(env->toplevel()->getPublicProperty(object, core->lengthString)));
}

void setLengthOf(MethodEnv* env, Atom object, uint32_t length) {
    env->toplevel()->setPublicProperty(object, env->core()->lengthString, uintToAtom(length));
}

// An index computed past 2^32 - 1 names an ordinary property (its decimal text), as it
// would in script code; it never wraps onto the low indexes.
VMString* nameOfLargeIndex(AvmCore* core, uint64_t index) {
    return core->internDouble(double(index));
}

void storeAt(MethodEnv* env, Atom object, uint64_t index, Atom value) {
    if (index <= kLargestIndex) {
        env->setpropertyUint(object, uint32_t(index), value);
        return;
    }
    env->toplevel()->setPublicProperty(object, nameOfLargeIndex(env->core(), index), value);
}

void deleteAt(MethodEnv* env, Atom object, uint64_t index) {
    AvmCore* core = env->core();
    if (isObjectAtom(object) && index <= kLargestIndex) {
        atomObject(object)->delUintProperty(uint32_t(index));
        return;
    }
    VMString* name =
        index <= kLargestIndex ? core->internUint32(uint32_t(index)) : nameOfLargeIndex(core, index);
    const Multiname multiname = bodies::poolNameWith(env, multinames::rt_public, name);
    env->delproperty(object, &multiname);
}

// Array$/_join: the elements' string forms with the separator between consecutive
// positions; null and undefined elements contribute nothing. An element may hold the
// array itself, so the conversion recurses on values: the stack check ends that in
// Error 1023. A text that would reach the string length limit is the too-large stop
// before any of it is built.
VMString* joinElements(MethodEnv* env, Atom o, Atom sep) {
    AvmCore* core = env->core();
    AvmCore::checkStack(core, env);
    VMString* separator =
        isUndefinedAtom(sep) ? bodies::poolString(env, strings::comma) : core->convertToString(sep);
    if (isNullOrUndefinedAtom(o)) env->throwNullOrUndefinedError(o);
    const uint32_t length = lengthOf(env, o);
    TextLength(env, TextLength::kText).checkJoin(o, length, separator->length());
    VMString* result = core->emptyString;
    for (uint32_t i = 0; i < length; ++i) {
        const Atom element = env->getpropertyUint(o, i);
        if (!isNullOrUndefinedAtom(element))
            result = core->concatStrings(result, core->convertToString(element));
        if (i + 1 < length) result = core->concatStrings(result, separator);
    }
    return result;
}

}  // namespace

Atom Array_cinit(ArrayClass* self, MethodEnv* env) {
    Array::statics::storeSlotDefaults(self, env);

    namespace closure = Array::closure;
    bodies::installPrototypeFunctions(env, self,
                                      {{strings::join, closure::cinit_join},
                                       {strings::pop, closure::cinit_pop},
                                       {strings::toString, closure::cinit_toString},
                                       {strings::toLocaleString, closure::cinit_toLocaleString},
                                       {strings::push, closure::cinit_push},
                                       {strings::reverse, closure::cinit_reverse},
                                       {strings::concat, closure::cinit_concat},
                                       {strings::shift, closure::cinit_shift},
                                       {strings::slice, closure::cinit_slice},
                                       {strings::unshift, closure::cinit_unshift},
                                       {strings::splice, closure::cinit_splice},
                                       {strings::sort, closure::cinit_sort},
                                       {strings::sortOn, closure::cinit_sortOn},
                                       {strings::indexOf, closure::cinit_indexOf},
                                       {strings::lastIndexOf, closure::cinit_lastIndexOf},
                                       {strings::every, closure::cinit_every},
                                       {strings::filter, closure::cinit_filter},
                                       {strings::forEach, closure::cinit_forEach},
                                       {strings::map, closure::cinit_map},
                                       {strings::some, closure::cinit_some}});
    return kUndefinedAtom;
}

// ----- the prototype functions

VMString* Array_closure_cinit_join(Atom self, Atom p_sep, MethodEnv* env) {
    return joinElements(env, self, p_sep);
}

Atom Array_closure_cinit_pop(Atom self, MethodEnv* env) {
    return arrayClassOf(env)->_pop(self);
}

VMString* Array_closure_cinit_toString(Atom self, MethodEnv* env) {
    const Atom comma = stringToAtom(bodies::poolString(env, strings::comma));
    return joinElements(env, arrayAtom(coerceToArray(env, self)), comma);
}

// The receiver must be an Array. Each element that is neither null nor undefined is
// asked for its own toLocaleString, and the results are joined with commas; the stack
// check ends the recursion of an array that holds itself. A text that would reach the
// string length limit is the too-large stop before any of it is built.
VMString* Array_closure_cinit_toLocaleString(Atom self, MethodEnv* env) {
    AvmCore* core = env->core();
    AvmCore::checkStack(core, env);
    Toplevel* toplevel = env->toplevel();
    ArrayObject* array = coerceToArray(env, self);
    if (!array) env->throwNullOrUndefinedError(kNullObjectAtom);
    const Atom receiver = array->toAtom();
    Multiname toLocaleString;
    env->method()->pool()->qualifiedNameAt(multinames::toLocaleString, toLocaleString, toplevel);
    VMString* separator = bodies::poolString(env, strings::comma);
    VMString* result = core->emptyString;
    const uint32_t length = array->getLengthProperty();
    TextLength(env, TextLength::kLocaleText).checkJoin(receiver, length, separator->length());
    for (uint32_t i = 0; i < length; ++i) {
        Atom argv[1] = {env->getpropertyUint(receiver, i)};
        if (!isNullOrUndefinedAtom(argv[0])) {
            const Atom text =
                toplevel->callproperty(argv[0], &toLocaleString, 0, argv, toplevel->toVTable(argv[0]));
            result = core->concatStrings(result, core->convertToString(text));
        }
        if (i + 1 < length) result = core->concatStrings(result, separator);
    }
    return result;
}

// Works on any receiver through its length and ordinary element stores.
uint32_t Array_closure_cinit_push(Atom self, const Atom* rest, uint32_t restCount, MethodEnv* env) {
    const uint32_t length = lengthOf(env, self);
    for (uint32_t i = 0; i < restCount; ++i) storeAt(env, self, uint64_t(length) + i, rest[i]);
    const uint32_t newLength = length + restCount;
    setLengthOf(env, self, newLength);
    return newLength;
}

Atom Array_closure_cinit_reverse(Atom self, MethodEnv* env) {
    return arrayClassOf(env)->_reverse(self);
}

ArrayObject* Array_closure_cinit_concat(Atom self, const Atom* rest, uint32_t restCount, MethodEnv* env) {
    return arrayClassOf(env)->_concat(self, bodies::restArray(env, rest, restCount));
}

Atom Array_closure_cinit_shift(Atom self, MethodEnv* env) {
    return arrayClassOf(env)->_shift(self);
}

ArrayObject* Array_closure_cinit_slice(Atom self, Atom p_A, Atom p_B, MethodEnv* env) {
    AvmCore* core = env->core();
    const double start = core->toNumber(p_A);
    const double end = core->toNumber(p_B);
    return arrayClassOf(env)->_slice(self, start, end);
}

uint32_t Array_closure_cinit_unshift(Atom self, const Atom* rest, uint32_t restCount, MethodEnv* env) {
    if (isObjectAtom(self) && atomObject(self)->asArray())
        return arrayClassOf(env)->_unshift(self, bodies::restArray(env, rest, restCount));

    // Any other receiver: every present element moves up by the argument count, and the
    // places of missing ones are cleared, so holes stay holes.
    Toplevel* toplevel = env->toplevel();
    const uint32_t length = lengthOf(env, self);
    for (uint32_t k = length; k > 0; --k) {
        const uint64_t to = uint64_t(k) - 1 + restCount;
        if (toplevel->in(uintToAtom(k - 1), self) == kTrueAtom)
            storeAt(env, self, to, env->getpropertyUint(self, k - 1));
        else
            deleteAt(env, self, to);
    }
    for (uint32_t i = 0; i < restCount; ++i) env->setpropertyUint(self, i, rest[i]);
    const uint32_t newLength = length + restCount;
    setLengthOf(env, self, newLength);
    return newLength;
}

// Without arguments nothing is removed and the result is undefined, not an Array.
Atom Array_closure_cinit_splice(Atom self, const Atom* rest, uint32_t restCount, MethodEnv* env) {
    if (restCount == 0) return kUndefinedAtom;
    return arrayAtom(arrayClassOf(env)->_splice(self, bodies::restArray(env, rest, restCount)));
}

Atom Array_closure_cinit_sort(Atom self, const Atom* rest, uint32_t restCount, MethodEnv* env) {
    return arrayClassOf(env)->_sort(self, bodies::restArray(env, rest, restCount));
}

Atom Array_closure_cinit_sortOn(Atom self, Atom p_names, Atom p_options, const Atom* /*rest*/,
                                uint32_t /*restCount*/, MethodEnv* env) {
    return arrayClassOf(env)->_sortOn(self, p_names, p_options);
}

int32_t Array_closure_cinit_indexOf(Atom self, Atom p_searchElement, Atom p_fromIndex, MethodEnv* env) {
    const int32_t fromIndex = env->core()->toInt32(p_fromIndex);
    return arrayClassOf(env)->_indexOf(self, p_searchElement, fromIndex);
}

int32_t Array_closure_cinit_lastIndexOf(Atom self, Atom p_searchElement, Atom p_fromIndex, MethodEnv* env) {
    const int32_t fromIndex = env->core()->toInt32(p_fromIndex);
    return arrayClassOf(env)->_lastIndexOf(self, p_searchElement, fromIndex);
}

bool Array_closure_cinit_every(Atom self, ScriptObject* p_callback, Atom p_thisObject, MethodEnv* env) {
    return arrayClassOf(env)->_every(self, p_callback, p_thisObject);
}

ArrayObject* Array_closure_cinit_filter(Atom self, ScriptObject* p_callback, Atom p_thisObject,
                                        MethodEnv* env) {
    return arrayClassOf(env)->_filter(self, p_callback, p_thisObject);
}

Atom Array_closure_cinit_forEach(Atom self, ScriptObject* p_callback, Atom p_thisObject, MethodEnv* env) {
    arrayClassOf(env)->_forEach(self, p_callback, p_thisObject);
    return kUndefinedAtom;
}

ArrayObject* Array_closure_cinit_map(Atom self, ScriptObject* p_callback, Atom p_thisObject, MethodEnv* env) {
    return arrayClassOf(env)->_map(self, p_callback, p_thisObject);
}

bool Array_closure_cinit_some(Atom self, ScriptObject* p_callback, Atom p_thisObject, MethodEnv* env) {
    return arrayClassOf(env)->_some(self, p_callback, p_thisObject);
}

// ----- the methods in the AS3 namespace

// A Number sets the length to its int32 conversion. Any other value sets the coerced
// length, or raises RangeError 2108 for content under the strict length change.
Atom Array_instance_AS3_set_length(ArrayObject* self, Atom p_value, uint32_t p_length, MethodEnv* env) {
    AvmCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    if (isNumberAtom(p_value)) {
        self->setLengthProperty(uint32_t(core->toInt32(p_value)));
    } else {
        if (Toplevel::bugzilla(toplevel->builtinGlobal(), kStrictArrayLengthChange))
            toplevel->throwRangeError(ErrorId::InvalidArrayLength, core->convertToString(p_value));
        self->setLengthProperty(p_length);
    }
    return kUndefinedAtom;
}

VMString* Array_instance_AS3_join(ArrayObject* self, Atom p_sep, MethodEnv* env) {
    return joinElements(env, self->toAtom(), p_sep);
}

ArrayObject* Array_instance_AS3_reverse(ArrayObject* self, MethodEnv* env) {
    return coerceToArray(env, arrayClassOf(env)->_reverse(self->toAtom()));
}

ArrayObject* Array_instance_AS3_concat(ArrayObject* self, const Atom* rest, uint32_t restCount,
                                       MethodEnv* env) {
    return arrayClassOf(env)->_concat(self->toAtom(), bodies::restArray(env, rest, restCount));
}

Atom Array_instance_AS3_shift(ArrayObject* self, MethodEnv* env) {
    return arrayClassOf(env)->_shift(self->toAtom());
}

ArrayObject* Array_instance_AS3_slice(ArrayObject* self, Atom p_A, Atom p_B, MethodEnv* env) {
    AvmCore* core = env->core();
    const double start = core->toNumber(p_A);
    const double end = core->toNumber(p_B);
    return arrayClassOf(env)->_slice(self->toAtom(), start, end);
}

Atom Array_instance_AS3_splice(ArrayObject* self, const Atom* rest, uint32_t restCount, MethodEnv* env) {
    if (restCount == 0) return kUndefinedAtom;
    return arrayAtom(arrayClassOf(env)->_splice(self->toAtom(), bodies::restArray(env, rest, restCount)));
}

Atom Array_instance_AS3_sort(ArrayObject* self, const Atom* rest, uint32_t restCount, MethodEnv* env) {
    return arrayClassOf(env)->_sort(self->toAtom(), bodies::restArray(env, rest, restCount));
}

Atom Array_instance_AS3_sortOn(ArrayObject* self, Atom p_names, Atom p_options, const Atom* /*rest*/,
                               uint32_t /*restCount*/, MethodEnv* env) {
    return arrayClassOf(env)->_sortOn(self->toAtom(), p_names, p_options);
}

int32_t Array_instance_AS3_indexOf(ArrayObject* self, Atom p_searchElement, Atom p_fromIndex,
                                   MethodEnv* env) {
    const int32_t fromIndex = env->core()->toInt32(p_fromIndex);
    return arrayClassOf(env)->_indexOf(self->toAtom(), p_searchElement, fromIndex);
}

int32_t Array_instance_AS3_lastIndexOf(ArrayObject* self, Atom p_searchElement, Atom p_fromIndex,
                                       MethodEnv* env) {
    const int32_t fromIndex = env->core()->toInt32(p_fromIndex);
    return arrayClassOf(env)->_lastIndexOf(self->toAtom(), p_searchElement, fromIndex);
}

bool Array_instance_AS3_every(ArrayObject* self, ScriptObject* p_callback, Atom p_thisObject,
                              MethodEnv* env) {
    return arrayClassOf(env)->_every(self->toAtom(), p_callback, p_thisObject);
}

ArrayObject* Array_instance_AS3_filter(ArrayObject* self, ScriptObject* p_callback, Atom p_thisObject,
                                       MethodEnv* env) {
    return arrayClassOf(env)->_filter(self->toAtom(), p_callback, p_thisObject);
}

Atom Array_instance_AS3_forEach(ArrayObject* self, ScriptObject* p_callback, Atom p_thisObject,
                                MethodEnv* env) {
    arrayClassOf(env)->_forEach(self->toAtom(), p_callback, p_thisObject);
    return kUndefinedAtom;
}

ArrayObject* Array_instance_AS3_map(ArrayObject* self, ScriptObject* p_callback, Atom p_thisObject,
                                    MethodEnv* env) {
    return arrayClassOf(env)->_map(self->toAtom(), p_callback, p_thisObject);
}

bool Array_instance_AS3_some(ArrayObject* self, ScriptObject* p_callback, Atom p_thisObject, MethodEnv* env) {
    return arrayClassOf(env)->_some(self->toAtom(), p_callback, p_thisObject);
}

VMString* Array_statics_private_join_(ArrayClass* /*self*/, Atom p_o, Atom p_sep, MethodEnv* env) {
    return joinElements(env, p_o, p_sep);
}

Atom Array_iinit(ArrayObject* self, const Atom* rest, uint32_t restCount, MethodEnv* env) {
    Array::constructBase(self, env);
    // A single Number is the length of an empty array: it must be an integer that
    // fits 32 unsigned bits.
    if (restCount == 1 && isNumberAtom(rest[0])) {
        AvmCore* core = env->core();
        const double requested = core->toNumber(rest[0]);
        const uint32_t length = uint32_t(AvmCore::doubleToInt32(requested));
        if (double(length) != requested)
            env->toplevel()->throwRangeError(ErrorId::ArrayIndexNotPositiveInteger,
                                             core->doubleToString(requested));
        self->setLengthProperty(length);
        return kUndefinedAtom;
    }
    self->setLengthProperty(restCount);
    for (uint32_t i = 0; i < restCount; ++i) self->setUintProperty(i, rest[i]);
    return kUndefinedAtom;
}

}  // namespace abcblock::Builtin::code

// The compiled bodies of Date: thin layers over its natives.
//
// The set methods forward exactly the arguments passed, because their number decides
// which fields change. They reach the natives by name, as script code would: a set
// method applies the receiver's `_set...` method, a prototype set function applies the
// receiver's AS3 set method, and an accessor calls the AS3 set method with one
// argument, so a subclass that overrides an AS3 set method is reached from all three.
// The prototype functions coerce their receiver to Date (null and undefined receivers
// fail as a method call on null does).

#include <cmath>

#include "BuiltinCalls.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/date/DateClass.h"
#include "vm/builtins/date/DateObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/date/DateValue.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Builtin::code {

namespace {

using ::Quenvar::Atom;
using ::Quenvar::DateClass;
using ::Quenvar::DateObject;
using ::Quenvar::DateValue;
using ::Quenvar::MethodEnv;
using ::Quenvar::MethodFrameScope;
using ::Quenvar::Multiname;
using ::Quenvar::Toplevel;
namespace ErrorId = ::Quenvar::ErrorId;
namespace bodies = ::Quenvar::bodies;
namespace instance = Date::instance;

// Turns the untyped receiver of a prototype function into a Date pointer, or throws. The AS3
// methods further down get a typed receiver and do not need it.
DateObject* receiverDate(MethodEnv* env, Atom self) {
    ::Quenvar::Toplevel* toplevel = env->toplevel();
    auto* dates = static_cast<DateClass*>(toplevel->builtinClass(DateClass::kClassId));
    // The instance type is wanted here, hence ivtable: the class object's own vtable describes the
    // class and its statics, not a Date.
    const Atom coerced = toplevel->coerce(self, dates->ivtable()->traits());
    // Coercion can let null through, which is not a Date to call on, so it is rejected before the
    // cast. Without this check the cast below would yield a pointer that callers use at once.
    if (!::Quenvar::isObjectAtom(coerced)) toplevel->throwTypeError(ErrorId::NullObjectReference);
    return static_cast<DateObject*>(::Quenvar::atomObject(coerced));
}

// Hides nothing from the shared helpers: bodies is only a namespace alias here, so an unqualified
// poolName means this function. It resolves the entry through qualifiedNameAt and needs the
// toplevel for that, where bodies::poolName decodes the entry as it stands.
Multiname poolName(MethodEnv* env, uint32_t index) {
    Multiname name;
    env->method()->pool()->qualifiedNameAt(index, name, env->toplevel());
    return name;
}

// Boxes a double for the places that must hand over an Atom: the result of valueOf and the
// argument of the property setters.
Atom numberAtom(MethodEnv* env, double value) {
    return env->core()->doubleToAtom(value);
}

// `receiver.name.apply(receiver, arguments)` converted to a Number, where `arguments`
// starts with the receiver and `count` leaves it out. TypeError 1009 or 1010 when the
// property is null or undefined.
double applyByName(MethodEnv* env, Atom receiver, uint32_t name, const Atom* arguments, uint32_t count) {
    // The setters made by DATE_SETTER all come through here. Their declared parameters are left
    // unnamed and unread, because a padded parameter list could not tell an omitted argument from
    // one passed as undefined. The raw arguments and their count keep that difference.
    Toplevel* toplevel = env->toplevel();
    const Multiname methodName = poolName(env, name);
    // The lookup starts from the receiver's own vtable, so a subclass's version of the method is
    // the one found. The prototype function passes the public AS3 name and the AS3 method passes
    // the private name, which gives two lookups in a row when script calls the prototype function.
    const Atom method = toplevel->getproperty(receiver, &methodName, toplevel->toVTable(receiver));
    // Checked before apply is looked up, so the error concerns the missing set method and not a
    // failed lookup of apply on it.
    if (::Quenvar::isNullOrUndefinedAtom(method)) env->throwNullOrUndefinedError(method);
    ::Quenvar::ArrayObject* argumentArray =
        ::Quenvar::ArrayClass::of(toplevel)->newArrayFromValues(arguments + 1, count);
    // The array above skips the receiver in slot 0. For setHours(5, 30) the arguments are the
    // date, 5 and 30 with a count of 2, so the array holds 5 and 30.
    const Multiname apply = poolName(env, multinames::ns_vantor_AS3_builtin_apply_api660);
    // Here the function being called is itself the receiver of apply, so it takes slot 0. The date
    // and the array are apply's two arguments, which is the 2 passed below.
    Atom argv[3] = {method, receiver, argumentArray->toAtom()};
    // An override may return anything, so the result is converted to fit the double these
    // functions are declared to return.
    return env->core()->toNumber(toplevel->callproperty(method, &apply, 2, argv, toplevel->toVTable(method)));
}

// `receiver.name(value)`: exactly one argument.
void callWithOneArgument(MethodEnv* env, DateObject* receiver, uint32_t name, Atom value) {
    // Used by the property setters, where the count must be exactly 1. Assigning 5 to hours
    // becomes setHours(5), so minutes, seconds and milliseconds are not passed at all and keep
    // their values.
    Toplevel* toplevel = env->toplevel();
    const Multiname methodName = poolName(env, name);
    Atom argv[2] = {receiver->toAtom(), value};
    // The name is looked up on the receiver's own vtable at run time, which is what lets an
    // override take part. The count of 1 leaves out the receiver in slot 0, and the returned time
    // is dropped because an assignment has no use for it.
    toplevel->callproperty(argv[0], &methodName, 1, argv, receiver->vtable());
}

}  // namespace

// ===== Date

// the class initializer of Date
::Quenvar::Atom Date_cinit(::Quenvar::DateClass* self, ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // Fills the class object's slots before any function is made over that object as its scope.
    Date::statics::storeSlotDefaults(self, env);
    namespace c = Date::closure;
    // Each row pairs a property name with the method that implements it. Both halves are plain
    // unsigned numbers, so a mismatched pair would still compile and put the wrong function under
    // a name. A new prototype function needs a row here as well as a body below.
    bodies::installPrototypeFunctions(env, self,
                                      {{strings::setTime, c::cinit_setTime},
                                       {strings::valueOf, c::cinit_valueOf},
                                       {strings::toString, c::cinit_toString},
                                       {strings::toDateString, c::cinit_toDateString},
                                       {strings::toTimeString, c::cinit_toTimeString},
                                       {strings::toLocaleString, c::cinit_toLocaleString},
                                       {strings::toLocaleDateString, c::cinit_toLocaleDateString},
                                       {strings::toLocaleTimeString, c::cinit_toLocaleTimeString},
                                       {strings::toUTCString, c::cinit_toUTCString},
                                       {strings::toJSON, c::cinit_toJSON},
                                       {strings::getUTCFullYear, c::cinit_getUTCFullYear},
                                       {strings::getUTCMonth, c::cinit_getUTCMonth},
                                       {strings::getUTCDate, c::cinit_getUTCDate},
                                       {strings::getUTCDay, c::cinit_getUTCDay},
                                       {strings::getUTCHours, c::cinit_getUTCHours},
                                       {strings::getUTCMinutes, c::cinit_getUTCMinutes},
                                       {strings::getUTCSeconds, c::cinit_getUTCSeconds},
                                       {strings::getUTCMilliseconds, c::cinit_getUTCMilliseconds},
                                       {strings::getFullYear, c::cinit_getFullYear},
                                       {strings::getMonth, c::cinit_getMonth},
                                       {strings::getDate, c::cinit_getDate},
                                       {strings::getDay, c::cinit_getDay},
                                       {strings::getHours, c::cinit_getHours},
                                       {strings::getMinutes, c::cinit_getMinutes},
                                       {strings::getSeconds, c::cinit_getSeconds},
                                       {strings::getMilliseconds, c::cinit_getMilliseconds},
                                       {strings::getTimezoneOffset, c::cinit_getTimezoneOffset},
                                       {strings::getTime, c::cinit_getTime},
                                       {strings::setFullYear, c::cinit_setFullYear},
                                       {strings::setMonth, c::cinit_setMonth},
                                       {strings::setDate, c::cinit_setDate},
                                       {strings::setHours, c::cinit_setHours},
                                       {strings::setMinutes, c::cinit_setMinutes},
                                       {strings::setSeconds, c::cinit_setSeconds},
                                       {strings::setMilliseconds, c::cinit_setMilliseconds},
                                       {strings::setUTCFullYear, c::cinit_setUTCFullYear},
                                       {strings::setUTCMonth, c::cinit_setUTCMonth},
                                       {strings::setUTCDate, c::cinit_setUTCDate},
                                       {strings::setUTCHours, c::cinit_setUTCHours},
                                       {strings::setUTCMinutes, c::cinit_setUTCMinutes},
                                       {strings::setUTCSeconds, c::cinit_setUTCSeconds},
                                       {strings::setUTCMilliseconds, c::cinit_setUTCMilliseconds}});
    return ::Quenvar::kUndefinedAtom;
}

// ----- prototype functions

double Date_closure_cinit_setTime(::Quenvar::Atom self, ::Quenvar::Atom p_t, ::Quenvar::MethodEnv* env) {
    // The receiver is resolved first, so a bad one throws before the argument is converted. That
    // order can be observed, since converting an object to a number may run its valueOf.
    DateObject* date = receiverDate(env, self);
    // There is one fixed argument, so no argument list has to be forwarded. Unlike the functions
    // made by DATE_SETTER, this calls the native directly and looks nothing up by name.
    return date->_setTime(env->core()->toNumber(p_t));
}

::Quenvar::Atom Date_closure_cinit_valueOf(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) {
    // Returned as an Atom, not a double as the getters do, so the number has to be boxed.
    return numberAtom(env, receiverDate(env, self)->valueOf());
}

::Quenvar::String* Date_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) {
    // Goes to the native formatter directly, while the other text functions below go through the
    // AS3 method of the same name.
    return receiverDate(env, self)->_toString(DateValue::kToString);
}

::Quenvar::Atom Date_closure_cinit_toJSON(::Quenvar::Atom self, ::Quenvar::String*,
                                          ::Quenvar::MethodEnv* env) {
    // The key argument is ignored, and the text is that of the AS3 toString method. The String is
    // wrapped because this function answers an Atom.
    return instance::call_AS3_toString(receiverDate(env, self))->toAtom();
}

// The name is pasted into both the function defined and the method called: toDateString defines
// Date_closure_cinit_toDateString, which calls call_AS3_toDateString. A name therefore has to
// exist in both sets, spelled the same way.
#define DATE_PROTOTYPE_TEXT(name)                                                                   \
    ::Quenvar::String* Date_closure_cinit_##name(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { \
        return instance::call_AS3_##name(receiverDate(env, self));                                  \
    }
// toString and toJSON are not in this list because they are written out above, and adding them
// would define them twice.
DATE_PROTOTYPE_TEXT(toDateString)
DATE_PROTOTYPE_TEXT(toTimeString)
DATE_PROTOTYPE_TEXT(toLocaleString)
DATE_PROTOTYPE_TEXT(toLocaleDateString)
DATE_PROTOTYPE_TEXT(toLocaleTimeString)
DATE_PROTOTYPE_TEXT(toUTCString)
#undef DATE_PROTOTYPE_TEXT

#define DATE_PROTOTYPE_GETTER(name)                                                     \
    double Date_closure_cinit_##name(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) { \
        return instance::call_AS3_##name(receiverDate(env, self));                      \
    }
DATE_PROTOTYPE_GETTER(getUTCFullYear)
DATE_PROTOTYPE_GETTER(getUTCMonth)
DATE_PROTOTYPE_GETTER(getUTCDate)
DATE_PROTOTYPE_GETTER(getUTCDay)
DATE_PROTOTYPE_GETTER(getUTCHours)
DATE_PROTOTYPE_GETTER(getUTCMinutes)
DATE_PROTOTYPE_GETTER(getUTCSeconds)
DATE_PROTOTYPE_GETTER(getUTCMilliseconds)
DATE_PROTOTYPE_GETTER(getFullYear)
DATE_PROTOTYPE_GETTER(getMonth)
DATE_PROTOTYPE_GETTER(getDate)
DATE_PROTOTYPE_GETTER(getDay)
DATE_PROTOTYPE_GETTER(getHours)
DATE_PROTOTYPE_GETTER(getMinutes)
DATE_PROTOTYPE_GETTER(getSeconds)
DATE_PROTOTYPE_GETTER(getMilliseconds)
DATE_PROTOTYPE_GETTER(getTimezoneOffset)
DATE_PROTOTYPE_GETTER(getTime)
#undef DATE_PROTOTYPE_GETTER

// The set functions and methods; the declared parameters follow the name.
#define DATE_SETTER(name, ...)                                                                            \
    double Date_closure_cinit_##name(::Quenvar::Atom self, __VA_ARGS__, const ::Quenvar::Atom* arguments, \
                                     uint32_t count, ::Quenvar::MethodEnv* env) {                         \
        return applyByName(env, receiverDate(env, self)->toAtom(),                                        \
                           multinames::ns_vantor_AS3_builtin_##name##_api660, arguments, count);          \
    }                                                                                                     \
    double Date_instance_AS3_##name(::Quenvar::DateObject* self, __VA_ARGS__,                             \
                                    const ::Quenvar::Atom* arguments, uint32_t count,                     \
                                    ::Quenvar::MethodEnv* env) {                                          \
        return applyByName(env, self->toAtom(), multinames::private_Date_##name, arguments, count);       \
    }
DATE_SETTER(setFullYear, ::Quenvar::Atom, ::Quenvar::Atom, ::Quenvar::Atom)
DATE_SETTER(setMonth, ::Quenvar::Atom, ::Quenvar::Atom)
DATE_SETTER(setDate, ::Quenvar::Atom)
DATE_SETTER(setHours, ::Quenvar::Atom, ::Quenvar::Atom, ::Quenvar::Atom, ::Quenvar::Atom)
DATE_SETTER(setMinutes, ::Quenvar::Atom, ::Quenvar::Atom, ::Quenvar::Atom)
DATE_SETTER(setSeconds, ::Quenvar::Atom, ::Quenvar::Atom)
DATE_SETTER(setMilliseconds, ::Quenvar::Atom)
DATE_SETTER(setUTCFullYear, ::Quenvar::Atom, ::Quenvar::Atom, ::Quenvar::Atom)
DATE_SETTER(setUTCMonth, ::Quenvar::Atom, ::Quenvar::Atom)
DATE_SETTER(setUTCDate, ::Quenvar::Atom)
DATE_SETTER(setUTCHours, ::Quenvar::Atom, ::Quenvar::Atom, ::Quenvar::Atom, ::Quenvar::Atom)
DATE_SETTER(setUTCMinutes, ::Quenvar::Atom, ::Quenvar::Atom, ::Quenvar::Atom)
DATE_SETTER(setUTCSeconds, ::Quenvar::Atom, ::Quenvar::Atom)
DATE_SETTER(setUTCMilliseconds, ::Quenvar::Atom)
#undef DATE_SETTER

// ----- AS3 methods

double Date_instance_AS3_setTime(::Quenvar::DateObject* self, ::Quenvar::Atom p_t,
                                 ::Quenvar::MethodEnv* env) {
    // The same conversion as the prototype function, but the receiver is already a Date, so there
    // is nothing to coerce. The value returned is the native's.
    return self->_setTime(env->core()->toNumber(p_t));
}

// The second argument is the name of a DateValue constant, pasted after the scope operator. One
// native makes all these texts, and the constant alone selects which, so DATE_TEXT(toUTCString,
// kToUTCString) differs from its neighbours only in that selector.
#define DATE_TEXT(name, format)                                                                       \
    ::Quenvar::String* Date_instance_AS3_##name(::Quenvar::DateObject* self, ::Quenvar::MethodEnv*) { \
        return self->_toString(DateValue::format);                                                    \
    }
// toString belongs in this list, unlike the prototype one, because its AS3 method is not written
// out elsewhere. toJSON reaches this method through call_AS3_toString.
DATE_TEXT(toString, kToString)
DATE_TEXT(toDateString, kToDateString)
DATE_TEXT(toTimeString, kToTimeString)
DATE_TEXT(toLocaleString, kToLocaleString)
DATE_TEXT(toLocaleDateString, kToLocaleDateString)
DATE_TEXT(toLocaleTimeString, kToLocaleTimeString)
DATE_TEXT(toUTCString, kToUTCString)
#undef DATE_TEXT

// ----- accessors: the getters call the method, the setters pass exactly one argument

#define DATE_ACCESSOR(property, getter, setter)                                               \
    double Date_instance_get_##property(::Quenvar::DateObject* self, ::Quenvar::MethodEnv*) { \
        return instance::call_AS3_##getter(self);                                             \
    }                                                                                         \
    ::Quenvar::Atom Date_instance_set_##property(::Quenvar::DateObject* self, double p_value, \
                                                 ::Quenvar::MethodEnv* env) {                 \
        callWithOneArgument(env, self, multinames::ns_vantor_AS3_builtin_##setter##_api660,   \
                            numberAtom(env, p_value));                                        \
        return ::Quenvar::kUndefinedAtom;                                                     \
    }
DATE_ACCESSOR(fullYear, getFullYear, setFullYear)
DATE_ACCESSOR(month, getMonth, setMonth)
DATE_ACCESSOR(date, getDate, setDate)
DATE_ACCESSOR(hours, getHours, setHours)
DATE_ACCESSOR(minutes, getMinutes, setMinutes)
DATE_ACCESSOR(seconds, getSeconds, setSeconds)
DATE_ACCESSOR(milliseconds, getMilliseconds, setMilliseconds)
DATE_ACCESSOR(fullYearUTC, getUTCFullYear, setUTCFullYear)
DATE_ACCESSOR(monthUTC, getUTCMonth, setUTCMonth)
DATE_ACCESSOR(dateUTC, getUTCDate, setUTCDate)
DATE_ACCESSOR(hoursUTC, getUTCHours, setUTCHours)
DATE_ACCESSOR(minutesUTC, getUTCMinutes, setUTCMinutes)
DATE_ACCESSOR(secondsUTC, getUTCSeconds, setUTCSeconds)
DATE_ACCESSOR(millisecondsUTC, getUTCMilliseconds, setUTCMilliseconds)
#undef DATE_ACCESSOR

double Date_instance_get_time(::Quenvar::DateObject* self, ::Quenvar::MethodEnv*) {
    // Follows the pattern of the getters DATE_ACCESSOR makes: the property reads through the
    // method, so the two agree.
    return instance::call_AS3_getTime(self);
}

::Quenvar::Atom Date_instance_set_time(::Quenvar::DateObject* self, double p_value,
                                       ::Quenvar::MethodEnv* env) {
    // Looks setTime up by name, so an override in a subclass runs on assignment. The prototype
    // setTime calls the native and does not take this route.
    callWithOneArgument(env, self, multinames::ns_vantor_AS3_builtin_setTime_api660,
                        numberAtom(env, p_value));
    return ::Quenvar::kUndefinedAtom;
}

double Date_instance_get_timezoneOffset(::Quenvar::DateObject* self, ::Quenvar::MethodEnv*) {
    // Only a getter is defined for this property, as for day and dayUTC below. None of the three
    // has a matching set method among those above.
    return instance::call_AS3_getTimezoneOffset(self);
}

double Date_instance_get_day(::Quenvar::DateObject* self, ::Quenvar::MethodEnv*) {
    // The day of the week follows from the date, so it changes when another field is set and is
    // not set by itself.
    return instance::call_AS3_getDay(self);
}

double Date_instance_get_dayUTC(::Quenvar::DateObject* self, ::Quenvar::MethodEnv*) {
    // Property names end in UTC while method names carry it after the verb, so dayUTC maps to
    // getUTCDay just as fullYearUTC maps to getUTCFullYear in the table above.
    return instance::call_AS3_getUTCDay(self);
}

// the constructor of Date: construction already set the time.
::Quenvar::Atom Date_iinit(::Quenvar::DateObject* self, ::Quenvar::Atom, ::Quenvar::Atom, ::Quenvar::Atom,
                           ::Quenvar::Atom, ::Quenvar::Atom, ::Quenvar::Atom, ::Quenvar::Atom,
                           ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The seven date parameters are unnamed because nothing here reads them; they stay in the
    // signature to match how the constructor is declared and called. What is left to do is run the
    // base constructor, which is given none of them.
    Date::constructBase(self, env);
    return ::Quenvar::kUndefinedAtom;
}

}  // namespace abcblock::Builtin::code

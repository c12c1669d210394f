// The compiled bodies of Number, int, uint and Math, and of Math's script.
//
// Number's AS3 methods format through Number's static natives. int and uint format as
// Numbers: their methods convert the receiver with the global Number function and call
// Number's AS3 method of the same name through Number's dispatch table. The prototype
// functions toString and valueOf accept only values of their class (and the prototype
// itself, which answers for the class's zero); toExponential, toPrecision and toFixed
// convert any receiver.

#include <limits>

#include "BuiltinCalls.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/numbers/IntClass.h"
#include "vm/builtins/numbers/MathClass.h"
#include "vm/builtins/numbers/NumberClass.h"
#include "vm/builtins/numbers/UIntClass.h"
#include "vm/conversion/MathUtils.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/Invocation.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Builtin::code {

namespace {

using ::Quenvar::Atom;
using ::Quenvar::AvmCore;
using ::Quenvar::ClassClosure;
using ::Quenvar::MathUtils;
using ::Quenvar::MethodEnv;
using ::Quenvar::MethodFrame;
using ::Quenvar::MethodFrameScope;
using ::Quenvar::NumberClass;
using ::Quenvar::ScriptObject;
using VMString = ::Quenvar::String;
using ::Quenvar::Toplevel;
namespace bodies = ::Quenvar::bodies;

// "Method %1 was invoked on an incompatible object."
constexpr int32_t kDefaultRadix = 10;

// The cast is unchecked: it relies on the toplevel holding a NumberClass under
// NumberClass::kClassId. The object is needed here because _convert and _numberToString are called
// on it.
NumberClass* numberClass(MethodEnv* env) {
    return static_cast<NumberClass*>(env->toplevel()->builtinClass(NumberClass::kClassId));
}

// ----- the receivers of the prototype functions

// TypeError 1004 naming `functionName` unless `receiver` is a value of the class.
void requireValueOf(MethodEnv* env, int classId, Atom receiver, uint32_t functionName) {
    // Returns normally only when the receiver passes the isType test. The callers go straight on
    // to convert or return the receiver, so throwTypeError must not come back on a mismatch. A
    // class's prototype has to be dealt with before this call, since it is not itself a value of
    // the class.
    Toplevel* toplevel = env->toplevel();
    if (toplevel->builtinClass(classId)->asClassClosure()->isType(receiver)) return;
    toplevel->throwTypeError(ErrorId::IncompatibleObject, bodies::poolString(env, functionName));
}

// ----- Number's AS3 methods, on the unboxed value

VMString* formatNumber(MethodEnv* env, double value, Atom digits, int32_t mode) {
    // `digits` is still the script value here, and toInt32 follows the script rules: 2.9 becomes
    // 2, and undefined becomes 0. The range test is left to _convert, which learns from `mode`
    // whether the count belongs to exponential, precision or fixed notation.
    return numberClass(env)->_convert(value, env->core()->toInt32(digits), mode);
}

// `radix` is the script value; its int conversion is what the native checks.
VMString* numberToString(MethodEnv* env, double value, Atom radix) {
    // A radix of 16.7 reaches the native as 16 and an explicit undefined as 0. The default radix
    // is therefore not filled in here.
    return numberClass(env)->_numberToString(value, env->core()->toInt32(radix));
}

// The global Number function of one argument.
double globalNumber(MethodEnv* env, Atom value) {
    // Follows the script conversion to Number, so the string "12" gives 12 and undefined gives
    // NaN. This is what lets toExponential, toPrecision and toFixed take receivers of other types.
    return env->core()->toNumber(value);
}

// ----- the prototype functions of int and uint, which differ only in their class

struct IntegerClass {
    // Used for both receiver tests, the one for the prototype and the one for values of the class,
    // so the two must agree on the class.
    int classId;
    // This name and the next are read only when a receiver is refused, as the function name in the
    // text of error 1004. They play no part in looking up or calling a function.
    uint32_t toStringName;  // strings of the block
    uint32_t valueOfName;
};
// The id and both names must come from the same class. A mixed entry would still compile, but
// would test against one class and report the error under the other.
constexpr IntegerClass kIntClass{::Quenvar::IntClass::kClassId, strings::int_prototype_toString,
                                 strings::int_prototype_valueOf};
// Differs from the int entry in its data alone; the same two functions below serve both.
constexpr IntegerClass kUintClass{::Quenvar::UIntClass::kClassId, strings::uint_prototype_toString,
                                  strings::uint_prototype_valueOf};

// Example: for the uint 4294967295 and radix 16, the prototype test fails, the class test passes,
// globalNumber gives 4294967295.0, and Number's AS3 toString formats that as "ffffffff".
Atom integerPrototypeToString(const IntegerClass& kind, Atom self, Atom radix, MethodEnv* env) {
    // The scope has to exist before the call at the end, which hands frame.frame() to Number's
    // method.
    MethodFrameScope frame(env->core(), env);
    // The prototype test comes first because the prototype would fail requireValueOf and raise
    // 1004. On this path the radix is never looked at.
    if (bodies::isPrototypeOf(env, kind.classId, self))
        return bodies::poolString(env, strings::zero)->toAtom();
    requireValueOf(env, kind.classId, self, kind.toStringName);
    // The AS3 method returns a string pointer, while a closure returns an Atom, hence the toAtom
    // at the end.
    return Number::instance::call_AS3_toString(frame.frame(), globalNumber(env, self), radix)->toAtom();
}

// Takes the same two steps as integerPrototypeToString, but needs no conversion: a receiver that
// passes is handed back as the very atom that came in.
Atom integerPrototypeValueOf(const IntegerClass& kind, Atom self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The prototype is an object, so returning `self` here would give the caller an object instead
    // of a number.
    if (bodies::isPrototypeOf(env, kind.classId, self)) return ::Quenvar::intToAtom(0);
    requireValueOf(env, kind.classId, self, kind.valueOfName);
    return self;
}

// ----- the prototype functions all three classes share

Atom prototypeToExponential(Atom self, Atom digits, MethodEnv* env) {
    // There is no requireValueOf here, so a receiver of another type is converted, not refused. A
    // prototype gets no special case either: it goes through globalNumber like any other object.
    MethodFrameScope frame(env->core(), env);
    return Number::instance::call_AS3_toExponential(frame.frame(), globalNumber(env, self), digits)->toAtom();
}

Atom prototypeToPrecision(Atom self, Atom digits, MethodEnv* env) {
    // Only the receiver is converted here. `digits` is passed on as an Atom because Number's
    // toPrecision must still be able to tell undefined and null from the number 0.
    MethodFrameScope frame(env->core(), env);
    return Number::instance::call_AS3_toPrecision(frame.frame(), globalNumber(env, self), digits)->toAtom();
}

Atom prototypeToFixed(Atom self, Atom digits, MethodEnv* env) {
    // The frame lives until the string has been turned into an atom, so it covers both the
    // conversion of the receiver and the nested call.
    MethodFrameScope frame(env->core(), env);
    return Number::instance::call_AS3_toFixed(frame.frame(), globalNumber(env, self), digits)->toAtom();
}

// ----- constructors and class initializers

// toString also serves as toLocaleString.
void installNumericPrototype(MethodEnv* env, ClassClosure* classObject, uint32_t toString, uint32_t valueOf,
                             uint32_t toExponential, uint32_t toPrecision, uint32_t toFixed) {
    // The five function arguments are all uint32_t, so the compiler cannot notice two of them
    // swapped; callers must keep the order toString, valueOf, toExponential, toPrecision, toFixed.
    // The table has six entries because toString is entered under two names.
    bodies::installPrototypeFunctions(env, classObject,
                                      {{strings::toString, toString},
                                       {strings::toLocaleString, toString},
                                       {strings::valueOf, valueOf},
                                       {strings::toExponential, toExponential},
                                       {strings::toPrecision, toPrecision},
                                       {strings::toFixed, toFixed}});
}

}  // namespace

// ===== Math

// ===== Number

// the class initializer of Number
::Quenvar::Atom Number_cinit(::Quenvar::NumberClass* self, ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The defaults go in first, so that nothing stored here can replace the MIN_VALUE written by
    // the next statement.
    Number::statics::storeSlotDefaults(self, env);
    // MIN_VALUE is asked of the native at run time and set separately from the slot defaults. int
    // and uint have no such step.
    Number::statics::set_MIN_VALUE(self, NumberClass::_minValue());
    installNumericPrototype(env, self, Number::closure::cinit_toString, Number::closure::cinit_valueOf,
                            Number::closure::cinit_toExponential, Number::closure::cinit_toPrecision,
                            Number::closure::cinit_toFixed);
    return ::Quenvar::kUndefinedAtom;
}

// closure toString
::Quenvar::Atom Number_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::Atom p_p0,
                                              ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // Same order as in integerPrototypeToString: prototype first, class test second. Number does
    // not share that function, because it formats through its own static native.
    if (bodies::isPrototypeOf(env, NumberClass::kClassId, self))
        return bodies::poolString(env, strings::zero)->toAtom();
    requireValueOf(env, NumberClass::kClassId, self, strings::Number_prototype_toString);
    // Goes straight to the native through numberToString, whereas int and uint go through the
    // dispatch table. By now the receiver is known to be a value of the class, so toNumber merely
    // unboxes or widens it.
    return numberToString(env, env->core()->toNumber(self), p_p0)->toAtom();
}

// closure valueOf
::Quenvar::Atom Number_closure_cinit_valueOf(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The zero is boxed as an int atom, without going through doubleToAtom.
    if (bodies::isPrototypeOf(env, NumberClass::kClassId, self)) return ::Quenvar::intToAtom(0);
    requireValueOf(env, NumberClass::kClassId, self, strings::Number_prototype_valueOf);
    // The receiver's own atom is returned, so nothing is boxed again.
    return self;
}

// closure toExponential
::Quenvar::Atom Number_closure_cinit_toExponential(::Quenvar::Atom self, ::Quenvar::Atom p_p0,
                                                   ::Quenvar::MethodEnv* env) {
    // The shared helper opens the frame, so this wrapper does not open one of its own. The same
    // holds for the other closures that only forward.
    return prototypeToExponential(self, p_p0, env);
}

// closure toPrecision
::Quenvar::Atom Number_closure_cinit_toPrecision(::Quenvar::Atom self, ::Quenvar::Atom p_p0,
                                                 ::Quenvar::MethodEnv* env) {
    return prototypeToPrecision(self, p_p0, env);
}

// closure toFixed
::Quenvar::Atom Number_closure_cinit_toFixed(::Quenvar::Atom self, ::Quenvar::Atom p_p0,
                                             ::Quenvar::MethodEnv* env) {
    return prototypeToFixed(self, p_p0, env);
}

// Number toString
::Quenvar::String* Number_instance_AS3_toString(double self, ::Quenvar::Atom p_p0,
                                                ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // This is the end of the path for int and uint as well: their toString methods arrive here
    // with the receiver already widened to double.
    return numberToString(env, self, p_p0);
}

// Number valueOf
double Number_instance_AS3_valueOf(double self, ::Quenvar::MethodEnv* /*env*/) {
    // The receiver arrives unboxed and nothing is called, so neither a frame nor the environment
    // is needed.
    return self;
}

// Number toExponential
::Quenvar::String* Number_instance_AS3_toExponential(double self, ::Quenvar::Atom p_p0,
                                                     ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The three formatting methods differ in the mode they pass. This one has no special case for
    // undefined, which formatNumber turns into 0 digits.
    return formatNumber(env, self, p_p0, MathUtils::DTOSTR_EXPONENTIAL);
}

// Number toPrecision
::Quenvar::String* Number_instance_AS3_toPrecision(double self, ::Quenvar::Atom p_p0,
                                                   ::Quenvar::MethodEnv* env) {
    // The test below must look at the atom before formatNumber does, because toInt32 turns
    // undefined, null and 0 alike into 0. Example: for 1.5, an undefined argument gives the text
    // "1.5" by way of toString with radix 10, while an explicit 0 goes on to the native as a
    // precision of 0.
    MethodFrameScope frame(env->core(), env);
    // An explicit undefined (or null, which equals it) asks for the plain text; the
    // declared default 0 is out of range.
    if (::Quenvar::isNullOrUndefinedAtom(p_p0))
        return Number::instance::call_AS3_toString(frame.frame(), self, ::Quenvar::intToAtom(kDefaultRadix));
    return formatNumber(env, self, p_p0, MathUtils::DTOSTR_PRECISION);
}

// Number toFixed
::Quenvar::String* Number_instance_AS3_toFixed(double self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // Example: 1.005 with the argument "2" reaches _convert as the value 1.005, the count 2 and
    // the fixed mode.
    return formatNumber(env, self, p_p0, MathUtils::DTOSTR_FIXED);
}

// the constructor of Number
::Quenvar::Atom Number_iinit(double self, ::Quenvar::Atom /*p_p0*/, ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The argument is ignored because `self` already is the number. It is boxed only because
    // runBaseConstructor takes an Atom.
    return bodies::runBaseConstructor(env, env->core()->doubleToAtom(self));
}

// ===== int

// the class initializer of int
::Quenvar::Atom int_cinit(::Quenvar::IntClass* self, ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    int_::statics::storeSlotDefaults(self, env);
    // The closures come from int_::closure. Using those of another class would make
    // int.prototype.toString test its receiver against that other class.
    installNumericPrototype(env, self, int_::closure::cinit_toString, int_::closure::cinit_valueOf,
                            int_::closure::cinit_toExponential, int_::closure::cinit_toPrecision,
                            int_::closure::cinit_toFixed);
    return ::Quenvar::kUndefinedAtom;
}

// closure toString
::Quenvar::Atom int_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::Atom p_p0,
                                           ::Quenvar::MethodEnv* env) {
    return integerPrototypeToString(kIntClass, self, p_p0, env);
}

// closure valueOf
::Quenvar::Atom int_closure_cinit_valueOf(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) {
    return integerPrototypeValueOf(kIntClass, self, env);
}

// closure toExponential
::Quenvar::Atom int_closure_cinit_toExponential(::Quenvar::Atom self, ::Quenvar::Atom p_p0,
                                                ::Quenvar::MethodEnv* env) {
    return prototypeToExponential(self, p_p0, env);
}

// closure toPrecision
::Quenvar::Atom int_closure_cinit_toPrecision(::Quenvar::Atom self, ::Quenvar::Atom p_p0,
                                              ::Quenvar::MethodEnv* env) {
    return prototypeToPrecision(self, p_p0, env);
}

// closure toFixed
::Quenvar::Atom int_closure_cinit_toFixed(::Quenvar::Atom self, ::Quenvar::Atom p_p0,
                                          ::Quenvar::MethodEnv* env) {
    return prototypeToFixed(self, p_p0, env);
}

// int toString
::Quenvar::String* int_instance_AS3_toString(int32_t self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // Each int32_t value fits a double exactly, even -2147483648, so formatting as a Number loses
    // no digits. The radix is passed on unconverted, and Number's method converts it once.
    return Number::instance::call_AS3_toString(frame.frame(), double(self), p_p0);
}

// int valueOf
int32_t int_instance_AS3_valueOf(int32_t self, ::Quenvar::MethodEnv* /*env*/) {
    return self;
}

// int toExponential
::Quenvar::String* int_instance_AS3_toExponential(int32_t self, ::Quenvar::Atom p_p0,
                                                  ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return Number::instance::call_AS3_toExponential(frame.frame(), double(self), p_p0);
}

// int toPrecision
::Quenvar::String* int_instance_AS3_toPrecision(int32_t self, ::Quenvar::Atom p_p0,
                                                ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // Passing p_p0 on untouched keeps the undefined case working for int: Number's toPrecision
    // sees the same atom and falls back to plain text.
    return Number::instance::call_AS3_toPrecision(frame.frame(), double(self), p_p0);
}

// int toFixed
::Quenvar::String* int_instance_AS3_toFixed(int32_t self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return Number::instance::call_AS3_toFixed(frame.frame(), double(self), p_p0);
}

// the constructor of int
::Quenvar::Atom int_iinit(int32_t self, ::Quenvar::Atom /*p_p0*/, ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The value is already an int32_t, so intToAtom can box it directly; the script argument is
    // not read again.
    return bodies::runBaseConstructor(env, ::Quenvar::intToAtom(self));
}

// ===== uint

// the class initializer of uint
::Quenvar::Atom uint_cinit(::Quenvar::UIntClass* self, ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    uint::statics::storeSlotDefaults(self, env);
    // Same order of arguments as for Number and int, with the closures taken from uint::closure.
    installNumericPrototype(env, self, uint::closure::cinit_toString, uint::closure::cinit_valueOf,
                            uint::closure::cinit_toExponential, uint::closure::cinit_toPrecision,
                            uint::closure::cinit_toFixed);
    return ::Quenvar::kUndefinedAtom;
}

// closure toString
::Quenvar::Atom uint_closure_cinit_toString(::Quenvar::Atom self, ::Quenvar::Atom p_p0,
                                            ::Quenvar::MethodEnv* env) {
    return integerPrototypeToString(kUintClass, self, p_p0, env);
}

// closure valueOf
::Quenvar::Atom uint_closure_cinit_valueOf(::Quenvar::Atom self, ::Quenvar::MethodEnv* env) {
    return integerPrototypeValueOf(kUintClass, self, env);
}

// closure toExponential
::Quenvar::Atom uint_closure_cinit_toExponential(::Quenvar::Atom self, ::Quenvar::Atom p_p0,
                                                 ::Quenvar::MethodEnv* env) {
    return prototypeToExponential(self, p_p0, env);
}

// closure toPrecision
::Quenvar::Atom uint_closure_cinit_toPrecision(::Quenvar::Atom self, ::Quenvar::Atom p_p0,
                                               ::Quenvar::MethodEnv* env) {
    return prototypeToPrecision(self, p_p0, env);
}

// closure toFixed
::Quenvar::Atom uint_closure_cinit_toFixed(::Quenvar::Atom self, ::Quenvar::Atom p_p0,
                                           ::Quenvar::MethodEnv* env) {
    return prototypeToFixed(self, p_p0, env);
}

// uint toString
::Quenvar::String* uint_instance_AS3_toString(uint32_t self, ::Quenvar::Atom p_p0,
                                              ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The conversion is made from uint32_t, so large values stay positive: 4294967295 becomes
    // 4294967295.0. Going through int32_t first would turn it into -1.
    return Number::instance::call_AS3_toString(frame.frame(), double(self), p_p0);
}

// uint valueOf
uint32_t uint_instance_AS3_valueOf(uint32_t self, ::Quenvar::MethodEnv* /*env*/) {
    return self;
}

// uint toExponential
::Quenvar::String* uint_instance_AS3_toExponential(uint32_t self, ::Quenvar::Atom p_p0,
                                                   ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return Number::instance::call_AS3_toExponential(frame.frame(), double(self), p_p0);
}

// uint toPrecision
::Quenvar::String* uint_instance_AS3_toPrecision(uint32_t self, ::Quenvar::Atom p_p0,
                                                 ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return Number::instance::call_AS3_toPrecision(frame.frame(), double(self), p_p0);
}

// uint toFixed
::Quenvar::String* uint_instance_AS3_toFixed(uint32_t self, ::Quenvar::Atom p_p0, ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    return Number::instance::call_AS3_toFixed(frame.frame(), double(self), p_p0);
}

// the constructor of uint
::Quenvar::Atom uint_iinit(uint32_t self, ::Quenvar::Atom /*p_p0*/, ::Quenvar::MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // Boxed with uintToAtom because the upper half of the range, from 2147483648 on, does not fit
    // an int32_t.
    return bodies::runBaseConstructor(env, ::Quenvar::uintToAtom(self));
}

}  // namespace abcblock::Builtin::code

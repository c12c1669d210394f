// The conversions and comparisons of compiled code. Native numbers cross as int32,
// uint32 and double; truncations into a 32-bit range saturate at its bounds, while
// ECMAScript ToInt32 (`aotDoubleToInt`) wraps.

#include <cmath>
#include <cstdint>

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/RuntimeOperations.h"
#include "vm/exec/SaturatingConversions.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

AvmCore* coreOf(MethodFrame* frame) {
    return aotEnvOf(frame)->core();
}

}  // namespace

Atom aotToPrimitive(MethodFrame* frame, Atom value) {
    return coreOf(frame)->toPrimitive(value);
}
double aotToNumber(MethodFrame* frame, Atom value) {
    return coreOf(frame)->toNumber(value);
}
int32_t aotToInt(MethodFrame* frame, Atom value) {
    return coreOf(frame)->toInt32(value);
}
uint32_t aotToUint(MethodFrame* frame, Atom value) {
    // ToUint32 and ToInt32 give the same 32 bits, so one conversion serves both: -1 becomes
    // 4294967295.
    return uint32_t(coreOf(frame)->toInt32(value));
}
bool aotToBoolean(MethodFrame* /*frame*/, Atom value) {
    return AvmCore::toBoolean(value);
}
String* aotCoerceToString(MethodFrame* frame, Atom value) {
    return coreOf(frame)->coerceToString(value);
}
String* aotConvertToString(MethodFrame* frame, Atom value) {
    return coreOf(frame)->convertToString(value);
}

Namespace* aotToNamespace(MethodFrame* frame, Atom value) {
    // The coercion check comes first and can raise the type error. A value that gets past it
    // without being a namespace comes back as null.
    aotCoerceNamespace(aotEnvOf(frame), value);
    return isNamespaceAtom(value) ? atomNamespace(value) : nullptr;
}

Traits* aotTraitsOf(MethodFrame* frame, Atom value) {
    AvmCore* core = coreOf(frame);
    // Type codes start at 1 and the table at 0, hence the subtraction. Undefined and null are
    // answered here, before the general lookup.
    if (isUndefinedAtom(value)) return core->builtinTraits[kBuiltinTypeVoid - 1];
    if (isNullAtom(value)) return core->builtinTraits[kBuiltinTypeNull - 1];
    return aotEnvOf(frame)->toplevel()->toTraits(value);
}

String* aotToXMLString(MethodFrame* frame, Atom value) {
    return coreOf(frame)->toXMLString(value);
}

bool aotEquals(MethodFrame* frame, Atom a, Atom b) {
    // The runtime answers with a boolean atom, which must be compared and not converted: an atom's
    // bits are not a C++ truth value.
    return coreOf(frame)->equals(a, b) == kTrueAtom;
}
bool aotStrictEquals(MethodFrame* frame, Atom a, Atom b) {
    return coreOf(frame)->strictEquals(a, b) == kTrueAtom;
}

// a <= b is "b < a is false"; an undefined comparison (NaN) is neither false nor true.
bool aotLessEquals(MethodFrame* frame, Atom a, Atom b) {
    return coreOf(frame)->compare(b, a) == kFalseAtom;
}
bool aotGreaterEquals(MethodFrame* frame, Atom a, Atom b) {
    // The same rule with the operands the other way round: 3 >= 3 holds because 3 < 3 is false.
    // With NaN the comparison is undefined, so the answer is false.
    return coreOf(frame)->compare(a, b) == kFalseAtom;
}

bool aotStringEquals(MethodFrame* /*frame*/, String* a, String* b) {
    return String::equalsStrings(a, b);
}
String* aotConcatStrings(MethodFrame* frame, String* a, String* b) {
    return coreOf(frame)->concatStrings(a, b);
}

bool aotInstanceOf(MethodFrame* frame, Atom value, Atom classObject) {
    return aotEnvOf(frame)->toplevel()->instanceof (value, classObject) == kTrueAtom;
}

bool aotIsTypeLate(MethodFrame* frame, Atom value, Atom classObject) {
    MethodEnv* env = aotEnvOf(frame);
    // The class object is turned into the traits of its instances first, since the value is tested
    // against those and not against the class object's own type.
    return env->core()->istype(value, env->toplevel()->toClassITraits(classObject));
}

Atom aotAsTypeLate(MethodFrame* frame, Atom value, Atom classObject) {
    return aotIsTypeLate(frame, value, classObject) ? value : kNullObjectAtom;
}

bool aotIn(MethodFrame* frame, Atom name, Atom object) {
    return aotEnvOf(frame)->toplevel()->in(name, object) == kTrueAtom;
}

// ----- numbers

int32_t aotUnboxInt(MethodFrame* frame, Atom value) {
    if (isNullAtom(value)) return 0;
    // An integer atom keeps its low 32 bits instead of saturating, so 4294967301 would give 5.
    // Doubles take the next branch and stop at the bounds: 3000000000.0 gives 2147483647.
    if (isIntegerAtom(value)) return int32_t(uint32_t(uint64_t(atomInteger(value))));
    if (isDoubleAtom(value)) return saturatingInt32(atomDouble(value));
    return saturatingInt32(coreOf(frame)->toNumber(value));
}

uint32_t aotUnboxUint(MethodFrame* frame, Atom value) {
    if (isNullAtom(value)) return 0;
    // The two number forms differ for negative values: the integer atom -1 wraps to 4294967295,
    // while the double -1.0 saturates to 0.
    if (isIntegerAtom(value)) return uint32_t(uint64_t(atomInteger(value)));
    if (isDoubleAtom(value)) return saturatingUint32(atomDouble(value));
    return saturatingUint32(coreOf(frame)->toNumber(value));
}

double aotUnboxNumber(MethodFrame* frame, Atom value) {
    if (isIntegerAtom(value)) return double(atomInteger(value));
    if (isDoubleAtom(value)) return atomDouble(value);
    // Null has no shortcut here. It goes through the general conversion, as undefined does, which
    // yields NaN.
    return coreOf(frame)->toNumber(value);
}

Atom aotUintToAtom(MethodFrame* /*frame*/, uint32_t value) {
    return uintToAtom(value);
}
Atom aotDoubleToAtom(AvmCore* core, double value) {
    return core->doubleToAtom(value);
}
bool aotDoubleToBoolean(MethodFrame* /*frame*/, double value) {
    // NaN needs its own test because it compares unequal to 0. Negative zero equals 0 and is false
    // too.
    return value != 0 && !std::isnan(value);
}
int32_t aotDoubleToInt(double value) {
    // Wraps modulo 2^32, so 3000000000.0 gives -1294967296, where `aotUnboxInt` would stop at
    // 2147483647.
    return AvmCore::doubleToInt32(value);
}
uint32_t aotDoubleToUintTrunc(MethodFrame* /*frame*/, double value) {
    return saturatingUint32(value);
}
double aotModulo(double dividend, double divisor) {
    // The result takes the sign of the dividend, as ECMAScript asks: -5 modulo 3 is -2. A zero
    // divisor gives NaN.
    return std::fmod(dividend, divisor);
}

void* aotAtomToPointer(MethodFrame* /*frame*/, Atom value) {
    return atomPtr(value);
}
bool aotAtomIsTrue(MethodFrame* /*frame*/, Atom value) {
    // An identity test without conversion: the number 1 is not true here, though `aotToBoolean`
    // would say so.
    return value == kTrueAtom;
}
Atom aotUndefinedToNull(MethodFrame* /*frame*/, Atom value) {
    return isUndefinedAtom(value) ? kNullObjectAtom : value;
}

}  // namespace Quenvar

#include "vm/builtins/numbers/NumberClass.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vm/conversion/MathUtils.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Under this switch a fixed form with no digits after the point drops the point.
constexpr uint32_t kFixedDropsBarePoint = 0x20;

String* textOf(AvmCore* core, const NumberChars& chars) {
    return core->newStringLatin1(chars.data(), chars.length());
}

}  // namespace

NumberClass::NumberClass(VTable* classVTable) : ClassClosure(classVTable) {
    toplevel()->setBuiltinClass(kClassId, this);
    createVanillaPrototype();
}

Atom NumberClass::call(int argc, Atom* argv) {
    return construct(argc, argv);
}

// Number() is 0; Number(x) converts, keeping an int32 value as an integer atom.
Atom NumberClass::construct(int argc, Atom* argv) {
    if (argc < 1) return intToAtom(0);
    return core()->doubleToAtom(core()->toNumber(argv[1]));
}

double NumberClass::min(double x, double y, const Atom* rest, uint32_t restCount) {
    return MathClass::min(core(), x, y, rest, restCount);
}

double NumberClass::max(double x, double y, const Atom* rest, uint32_t restCount) {
    return MathClass::max(core(), x, y, rest, restCount);
}

// The toplevel holds the Math class object from its creation on; a world without one
// has lost a builtin class, and nothing sensible can run in it.
double NumberClass::random() {
    auto* math = dynamic_cast<MathClass*>(toplevel()->builtinClass(MathClass::kClassId));
    if (!math) {
        std::fprintf(stderr, "Number.random: the toplevel has no Math class object\n");
        std::abort();
    }
    return math->random();
}

// toFixed, toExponential and toPrecision: precision 1 to 21 for toPrecision, 0 to 20
// for the others, RangeError 1002 outside; content under the bare-point switch loses
// a trailing point with no digits after it.
String* NumberClass::_convert(double value, int32_t precision, int32_t mode) {
    const bool precisionMode = mode == MathUtils::DTOSTR_PRECISION;
    const int32_t lowest = precisionMode ? 1 : 0;
    const int32_t highest = precisionMode ? 21 : 20;
    if (precision < lowest || precision > highest) toplevel()->throwRangeError(ErrorId::PrecisionOutOfRange);
    AvmCore* core = this->core();
    CompatibilityFlags* flags = core->currentCompatibilityFlags();
    NumberChars chars;
    MathUtils::formatDouble(value, mode, precision, flags && flags->has(kFixedDropsBarePoint), chars);
    return textOf(core, chars);
}

// Radix 10, NaN and the infinities take the ordinary number text; any other radix must
// lie in 2 to 36 (RangeError 1003).
String* NumberClass::_numberToString(double value, int32_t radix) {
    AvmCore* core = this->core();
    if (radix == 10 || std::isnan(value) || std::isinf(value)) return core->doubleToString(value);
    if (radix < 2 || radix > 36)
        toplevel()->throwRangeError(ErrorId::RadixOutOfRange, core->intToString(radix));
    NumberChars chars;
    MathUtils::doubleToRadixString(radix, value, chars);
    return textOf(core, chars);
}

// The smallest denormal, or the smallest normal double on a processor that flushes
// denormals to zero.
double NumberClass::_minValue() {
    volatile double denormal = 5e-324;
    return denormal != 0 ? 5e-324 : 2.2250738585072014e-308;
}

}  // namespace Quenvar

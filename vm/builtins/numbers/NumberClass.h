#pragma once
// The class object of the script class Number. Called or constructed it gives the number
// atom of its first argument (0 without one). Its math statics are Math's natives; the
// others are what its script half formats with: the fixed, precision and exponential
// forms, text in another radix, and the smallest number the processor represents.

#include <cstdint>

#include "BuiltinSlotStorage.h"
#include "vm/builtins/numbers/MathClass.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class String;

class NumberClass : public ClassClosure {
public:
    static constexpr int kClassId = 5;

    // Registers itself with its toplevel and takes a plain prototype.
    explicit NumberClass(VTable* classVTable);

    // As construct: a call converts rather than checks.
    Atom call(int argc, Atom* argv) override;
    // argv[1] is the first argument.
    Atom construct(int argc, Atom* argv) override;

    static double abs(double x) { return MathClass::abs(x); }
    static double acos(double x) { return MathClass::acos(x); }
    static double asin(double x) { return MathClass::asin(x); }
    static double atan(double x) { return MathClass::atan(x); }
    static double atan2(double y, double x) { return MathClass::atan2(y, x); }
    static double ceil(double x) { return MathClass::ceil(x); }
    static double cos(double x) { return MathClass::cos(x); }
    static double exp(double x) { return MathClass::exp(x); }
    static double floor(double x) { return MathClass::floor(x); }
    static double log(double x) { return MathClass::log(x); }
    static double pow(double x, double y) { return MathClass::pow(x, y); }
    static double round(double x) { return MathClass::round(x); }
    static double sin(double x) { return MathClass::sin(x); }
    static double sqrt(double x) { return MathClass::sqrt(x); }
    static double tan(double x) { return MathClass::tan(x); }
    double min(double x, double y, const Atom* rest, uint32_t restCount);
    double max(double x, double y, const Atom* rest, uint32_t restCount);
    // From the generator of the toplevel's Math class object, so both classes draw from
    // one sequence.
    double random();

    // Mode 2 (precision) takes 1 to 21 digits, modes 1 (fixed) and 3 (exponential) 0 to
    // 20; anything else is RangeError 1002.
    String* _convert(double value, int32_t precision, int32_t mode);
    // Radix 10, NaN and the infinities give the normal number text; a radix outside 2 to
    // 36 is RangeError 1003 naming it.
    String* _numberToString(double value, int32_t radix);
    // The smallest denormal when the processor keeps denormals, else the smallest normal.
    static double _minValue();

public:
    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::Number::statics::Slots m_slots;
};

}  // namespace Quenvar

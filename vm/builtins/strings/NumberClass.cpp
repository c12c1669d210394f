/*
 * Checks script-supplied digits and radixes, then formats through MathUtils into a NumberChars
 * buffer that textOf copies into a new string. Values with one standard text skip the buffer and
 * go to the core.
 */
#include "builtins/strings/NumberClass.h"

#include <cmath>

#include "builtins/MathUtils.h"
#include "core/AvmCore.h"
#include "core/String.h"
#include "runtime/CompatibilityFlags.h"
#include "runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Under this switch a fixed form with no digits after the point drops the point.
constexpr uint32_t kFixedDropsBarePoint = 0x20;

String* textOf(AvmCore* core, const NumberChars& chars) {
    return core->newStringLatin1(chars.data(), chars.length());
}

}  // namespace

String* NumberClass::_convert(Toplevel* toplevel, double value, int32_t precision, int32_t mode) {
    const bool precisionMode = mode == MathUtils::DTOSTR_PRECISION;
    const int32_t lowest = precisionMode ? 1 : 0;
    const int32_t highest = precisionMode ? 21 : 20;
    if (precision < lowest || precision > highest) toplevel->throwRangeError(kInvalidPrecisionError);
    AvmCore* core = toplevel->core();
    // No compatibility flags may be current; the switch then counts as off and the point stays.
    CompatibilityFlags* flags = core->currentCompatibilityFlags();
    NumberChars chars;
    MathUtils::formatDouble(value, mode, precision, flags && flags->has(kFixedDropsBarePoint), chars);
    return textOf(core, chars);
}

String* NumberClass::_numberToString(Toplevel* toplevel, double value, int32_t radix) {
    AvmCore* core = toplevel->core();
    // Tested ahead of the radix check, so NaN with radix 99 gives its text and raises nothing.
    if (radix == 10 || std::isnan(value) || std::isinf(value)) return core->doubleToString(value);
    if (radix < 2 || radix > 36) toplevel->throwRangeError(kInvalidRadixError, core->intToString(radix));
    NumberChars chars;
    MathUtils::doubleToRadixString(radix, value, chars);
    return textOf(core, chars);
}

double NumberClass::_minValue() {
    // Volatile forces the comparison to happen at run time; a constant folded by the compiler
    // would not show whether this processor treats denormals as zero.
    volatile double denormal = 5e-324;
    return denormal != 0 ? 5e-324 : 2.2250738585072014e-308;
}

}  // namespace Quenvar

#include "vm/builtins/numbers/MathClass.h"

#include <cmath>

#include "vm/conversion/MathUtils.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Under this switch the first of two equal zeros wins in the two-argument forms.
constexpr uint32_t kFirstZeroWins = 0x400;

bool firstZeroWins(AvmCore* core) {
    CompatibilityFlags* flags = core->currentCompatibilityFlags();
    return flags && flags->has(kFirstZeroWins);
}

bool isNegativeZero(double value) {
    return value == 0 && std::signbit(value);
}
bool isPositiveZero(double value) {
    return value == 0 && !std::signbit(value);
}

}  // namespace

MathClass::MathClass(VTable* classVTable) : ClassClosure(classVTable) {
    toplevel()->setBuiltinClass(kClassId, this);
    createVanillaPrototype();
    m_random.seed();
}

// Volatile stores, so the clearing of memory that is about to die is not optimised away.
MathClass::~MathClass() {
    volatile uint32_t* fields[] = {&m_random.value, &m_random.xorMask, &m_random.sequenceLength};
    for (volatile uint32_t* field : fields) *field = 0;
}

Atom MathClass::call(int /*argc*/, Atom* /*argv*/) {
    toplevel()->throwTypeError(ErrorId::MathIsNotAFunction);
}

Atom MathClass::construct(int /*argc*/, Atom* /*argv*/) {
    toplevel()->throwTypeError(ErrorId::MathIsNotAConstructor);
}

double MathClass::abs(double x) {
    return std::fabs(x);
}
double MathClass::acos(double x) {
    return std::acos(x);
}
double MathClass::asin(double x) {
    return std::asin(x);
}
double MathClass::atan(double x) {
    return std::atan(x);
}
double MathClass::atan2(double y, double x) {
    return std::atan2(y, x);
}
double MathClass::ceil(double x) {
    return std::ceil(x);
}
double MathClass::cos(double x) {
    return std::cos(x);
}
double MathClass::exp(double x) {
    return std::exp(x);
}
double MathClass::floor(double x) {
    return std::floor(x);
}
double MathClass::log(double x) {
    return std::log(x);
}
double MathClass::pow(double x, double y) {
    return MathUtils::pow(x, y);
}
double MathClass::sin(double x) {
    return std::sin(x);
}
double MathClass::sqrt(double x) {
    return std::sqrt(x);
}
double MathClass::tan(double x) {
    return std::tan(x);
}

// floor(x + 0.5) in double arithmetic, so -0.5 and -0 give +0.
double MathClass::round(double x) {
    const double rounded = std::floor(x + 0.5);
    return rounded == 0 ? 0.0 : rounded;
}

// NaN anywhere wins, checked in argument order, and -0 is less than +0. The rest
// arguments are converted one at a time, so a NaN stops the conversions after it.
double MathClass::min(AvmCore* core, double x, double y, const Atom* rest, uint32_t restCount) {
    if (std::isnan(x)) return x;
    if (std::isnan(y)) return y;
    double least = y < x ? y : x;
    if (isNegativeZero(y) && x == y) least = y;
    for (uint32_t i = 0; i < restCount; ++i) {
        const double value = core->toNumber(rest[i]);
        if (std::isnan(value)) return value;
        if (value < least || (isNegativeZero(value) && value == least)) least = value;
    }
    return least;
}

// NaN anywhere wins, checked in argument order, and +0 is greater than -0. The rest
// arguments are converted one at a time, so a NaN stops the conversions after it.
double MathClass::max(AvmCore* core, double x, double y, const Atom* rest, uint32_t restCount) {
    if (std::isnan(x)) return x;
    if (std::isnan(y)) return y;
    double most = y > x ? y : x;
    if (isPositiveZero(y) && x == y) most = y;
    for (uint32_t i = 0; i < restCount; ++i) {
        const double value = core->toNumber(rest[i]);
        if (std::isnan(value)) return value;
        if (value > most || (isPositiveZero(value) && value == most)) most = value;
    }
    return most;
}

double MathClass::min(double x, double y, const Atom* rest, uint32_t restCount) {
    return min(core(), x, y, rest, restCount);
}

double MathClass::max(double x, double y, const Atom* rest, uint32_t restCount) {
    return max(core(), x, y, rest, restCount);
}

// The two-argument form: y unless x is less, so of equal zeros y wins, except that a
// first argument of -0 does under the first-zero switch.
double MathClass::_min(double x, double y) {
    if (std::isnan(x)) return x;
    if (std::isnan(y)) return y;
    if (x < y) return x;
    if (isNegativeZero(x) && y == x) return firstZeroWins(core()) ? x : y;
    return y;
}

// The two-argument form: y unless x is greater, so of equal zeros y wins, except that
// a first argument of +0 does under the first-zero switch.
double MathClass::_max(double x, double y) {
    if (std::isnan(x)) return x;
    if (std::isnan(y)) return y;
    if (x > y) return x;
    if (isPositiveZero(x) && y == x) return firstZeroWins(core()) ? x : y;
    return y;
}

}  // namespace Quenvar

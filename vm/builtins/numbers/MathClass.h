#pragma once
// The class object of the script class Math: the math library's functions with the
// script language's rules for NaN, infinities and negative zero, and the generator
// behind Math.random. Number's statics of the same names are the same natives.
//
// Math is a namespace of functions, not a type of values: its class object refuses
// calls (TypeError 1075) and construction (TypeError 1076).

#include <cstdint>

#include "BuiltinSlotStorage.h"
#include "vm/core/Atom.h"
#include "vm/core/RandomState.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class AvmCore;

class MathClass : public ClassClosure {
public:
    static constexpr int kClassId = 16;

    // Registers itself with its toplevel, takes a plain prototype and seeds its
    // generator from the clock.
    explicit MathClass(VTable* classVTable);
    ~MathClass() override;

    Atom call(int argc, Atom* argv) override;
    Atom construct(int argc, Atom* argv) override;

    static double abs(double x);
    static double acos(double x);
    static double asin(double x);
    static double atan(double x);
    static double atan2(double y, double x);
    static double ceil(double x);
    static double cos(double x);
    static double exp(double x);
    static double floor(double x);
    static double log(double x);
    static double pow(double x, double y);
    static double round(double x);
    static double sin(double x);
    static double sqrt(double x);
    static double tan(double x);

    // With the rest arguments: NaN wins at once (later arguments are not converted), and
    // -0 counts below +0 for min, +0 above -0 for max, in either order.
    double min(double x, double y, const Atom* rest, uint32_t restCount);
    double max(double x, double y, const Atom* rest, uint32_t restCount);
    // The same for callers without a Math class object (Number's statics).
    static double min(AvmCore* core, double x, double y, const Atom* rest, uint32_t restCount);
    static double max(AvmCore* core, double x, double y, const Atom* rest, uint32_t restCount);

    // The two-argument forms; for equal zeros the first argument wins only under the
    // compatibility switch of newer content.
    double _min(double x, double y);
    double _max(double x, double y);

    // In [0, 1), 31 bits of resolution.
    double random() { return m_random.nextDouble(); }

private:
    RandomState m_random;

public:
    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::Math::statics::Slots m_slots;
};

}  // namespace Quenvar

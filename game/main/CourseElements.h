/*
 * Describes the course as constant data that the compiler evaluates, so nothing here runs during
 * play and no row keeps state. Small factory functions build tagged arguments, `rows::row` packs
 * them with a floor, an order and an operation into a fixed-size element, and `rows::onHole` or
 * `rows::whileBlock` may then narrow when that element applies. The finished elements land in
 * `kElements`, grouped by floor and sorted by order. Position in the table and the order number
 * have to agree, since both are written by hand and nothing here compares them. An argument that
 * names a slot holds just the name, so its value has to be looked up afresh for each call.
 */
#pragma once
// The layout of the course: for each floor, the element operations that a sub-step of a
// moving ball on that floor's ground calls, in their order, with their fixed arguments.
// Floors run from 9 down to 1, as the sub-step tests them. An argument is a number, a
// text (a floor or element clip's name, an axis, a two-digit lift number), a hole
// constant, a flag, or a slot of Main read at the moment of the call (negated, negated
// after Math.abs, or with a number added).

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace game::course {

// The operation fixes how many arguments a row has and what kinds they are, but the types do not
// enforce it, so a new row should copy the shape of an existing row with the same operation.
// Except for HoleCheckFlag and Lift, the first argument is the floor clip's name and the second
// the element clip's name.
enum class Operation : uint8_t {
    // Takes a single argument, the hole constant. Each of the 18 holes has exactly one such row,
    // on the floor where its cup lies; floor 5 has none.
    HoleCheckFlag,
    // The longest call, with eleven arguments. Arguments four to nine may be fixed numbers or
    // slots: row 3 of floor 4 reads `pxp`, `pyp` and `pzp` for the first three and passes zeros
    // for the next three, while row 1 of floor 5 adds fixed offsets to `xp` and `yp`.
    HoleCheck,
    // Two clip names, three numbers and a flag. The flag is true in two rows, `vort01` of floor 5
    // and `vort06` of floor 4.
    Vortex,
    // Six arguments, the fifth being the axis as the text "x" or "y". The fourth is 1 or -1, so
    // two ramps can differ in that sign alone, as `ramp05` and `ramp06` of floor 9 do.
    Ramp,
    // Has the same six-argument shape as Ramp, with the axis fifth, but here the third argument is
    // 1 in every row and the signed fourth one varies in size, from -3 to 2.
    Conveyor,
    Damp,
    // Two clip names and two numbers; in every row the first number is negative and the second
    // positive.
    Magnet,
    // Unlike the other clip operations, it gets bare two-digit texts: the first is the floor's
    // number and the second the lift's, so `lev08` would be wrong where "08" is expected.
    Lift,
    Helix,
    // Its last two arguments may be computed or fixed: `block01` of floor 9 passes a value derived
    // from `xv` and then 0, whereas `block01` of floor 8 passes 0 and -10.5.
    Block,
    Platform,
    // The two portal rows, on floors 6 and 5, pass the same six numbers and differ only in their
    // clip names.
    Portal,
    // The number after the clip names repeats the stone's own number, so `stone03` goes with 3;
    // renaming or adding a stone means changing both.
    Stone,
    Airduct,
};

// When a row runs: for every hole, only while one hole is played, or only while the
// moving block of floor 8 is in its true phase.
enum class Condition : uint8_t { Always, WhileHole, WhileBlockState };

// A tagged value: `kind` tells which of the other two fields mean something. It is a plain
// aggregate so that it can be built in constant expressions, and the factories below fill it by
// position, so reordering the fields would break each of them.
struct Argument {
    enum class Kind : uint8_t {
        // As the first enumerator it has the value zero, so a zero-initialised Argument is the
        // number 0.
        Number,          // `number`
        Text,            // `text`
        // Carries both the name and the value, so `hole("e_lake1", kLake1)` holds the text
        // "e_lake1" and the number 9.
        Hole,            // the hole constant `text`, whose value is `number`
        Flag,            // false (0) or true (1) in `number`
        Slot,            // the slot `text`
        NegatedSlot,     // minus the slot `text`
        NegatedAbsSlot,  // minus Math.abs of the slot `text`
        // Uses both fields, as Hole does, but here the number is an offset and the result is not
        // known until the slot is read.
        SlotPlus,        // the slot `text` plus `number`
    };
    Kind kind;
    // Stays 0 for the kinds that use the text alone. Hole numbers and flags are stored as doubles
    // too, which represent such small integers exactly.
    double number;
    // Null for Number and Flag, so check `kind` before reading it. It does not own its characters:
    // the rows pass string literals, which live as long as the program. Compare the characters,
    // not the pointers, because equal literals need not share an address.
    const char* text;
};

constexpr Argument number(double value) {
    return {Argument::Kind::Number, value, nullptr};
}
constexpr Argument text(const char* value) {
    return {Argument::Kind::Text, 0, value};
}
// The name and the number are given separately and nothing ties them together, so a mismatched
// pair such as "e_ice1" with `kIce2` would still compile.
constexpr Argument hole(const char* name, int value) {
    return {Argument::Kind::Hole, double(value), name};
}
constexpr Argument flag(bool value) {
    return {Argument::Kind::Flag, value ? 1.0 : 0.0, nullptr};
}
constexpr Argument slot(const char* name) {
    return {Argument::Kind::Slot, 0, name};
}
// Flips the sign whatever it is: if `yv` is 4 the call gets -4, and if `yv` is -4 it gets 4.
constexpr Argument negated(const char* name) {
    return {Argument::Kind::NegatedSlot, 0, name};
}
// The result is never positive, whichever way the slot points: `xv` of 3 and `xv` of -3 both give
// -3, where `negated` would turn the second into 3.
constexpr Argument negatedAbs(const char* name) {
    return {Argument::Kind::NegatedAbsSlot, 0, name};
}
// The offset is added to the slot's value at the call: `plus("xp", 166)` gives 466 when `xp` is
// 300. The slot itself is only named here, not changed.
constexpr Argument plus(const char* name, double value) {
    return {Argument::Kind::SlotPlus, value, name};
}

// Set by HoleCheck, the operation with the most arguments. An operation that needs more has to
// raise this first, and every element grows with it.
inline constexpr size_t kMostArguments = 11;

// One call to make, stored by value with room for the longest argument list, so the table needs no
// allocation and can be a compile-time constant. `row` fills the fields by position, so their
// order matters.
struct Element {
    // Repeated as text in the arguments of most rows, as in floor 9 with "lev09". Moving a row to
    // another floor therefore means changing the number and the text together.
    uint8_t floor;
    // Gives the place in the sequence, not the number in the clip's name: on floor 2, `ramp11` is
    // fourth and `ramp10` fifth. Conditional rows take up numbers too, so floor 9 goes on at 8
    // after its four rows for single holes. Inserting a row means renumbering those after it on
    // that floor.
    uint8_t order;  // from 1 within the floor
    Condition condition;
    // 0 in rows without that condition, which matches no hole since holes count from 1.
    uint8_t conditionHole;  // the hole of a WhileHole row
    Operation operation;
    // The sole way to tell real arguments from padding, because a padded entry looks exactly like
    // a genuine number 0, such as the last argument of floor 9's `block01`.
    uint8_t argumentCount;
    Argument arguments[kMostArguments];
};

namespace detail {
// Fills the unused tail of an element's argument array, so that each entry has a defined value. It
// is not a marker for the end of the list.
constexpr Argument kNone{Argument::Kind::Number, 0, nullptr};
}

// The hole numbers the rows name.
inline constexpr int kCrater = 1, kField = 2, kField2 = 3, kSnow = 4, kIce1 = 5, kIce2 = 6, kTorpedo1 = 7,
                     kTorpedo2 = 8, kLake1 = 9, kLake2 = 10, kEscher = 11, kAztec = 12, kFossile = 13,
                     kHills1 = 14, kHills2 = 15, kCity1 = 16, kCity2 = 17, kEnd = 18;

namespace rows {
using A = Argument;
// Builds an element that applies to every hole unless told otherwise. The rows of the table leave
// the last two parameters at their defaults and set conditions through the wrappers below, which
// keeps the condition visible at the start of the line.
constexpr Element row(uint8_t floor, uint8_t order, Operation operation, std::initializer_list<A> args,
                      Condition condition = Condition::Always, uint8_t conditionHole = 0) {
    // The count is taken from the list before any padding, so it is the number of arguments
    // actually written. The empty braces initialise the whole array, so the element can be copied
    // and used in a constant expression.
    Element element{floor, order, condition, conditionHole, operation, uint8_t(args.size()), {}};
    size_t i = 0;
    // There is no explicit bounds check. For the constexpr table none is needed: a twelfth
    // argument would write past the array, which is not allowed in constant evaluation, so the
    // build stops there.
    for (const A& a : args) element.arguments[i++] = a;
    // Goes on from where the copy stopped. A Damp row with three arguments fills entries 0 to 2,
    // leaves `i` at 3 and pads entries 3 to 10, while its count stays 3.
    for (; i < kMostArguments; ++i) element.arguments[i] = detail::kNone;
    return element;
}
// Works on its own copy of the element and returns it with both condition fields set; they belong
// together, since the condition means nothing without its hole. In the table it wraps the Ice rows
// of floor 9 and the Lake rows of floor 8, so floor 9's `mag02` applies on hole 5 and `mag01` on
// hole 6.
constexpr Element onHole(uint8_t hole, Element element) {
    element.condition = Condition::WhileHole;
    element.conditionHole = hole;
    return element;
}
// Replaces any condition already set, because an element holds just one: wrapping an `onHole` row
// in this would drop its limit to that hole. The table uses it once, for `block01` of floor 8.
constexpr Element whileBlock(Element element) {
    element.condition = Condition::WhileBlockState;
    return element;
}
using enum Operation;
// A short name that keeps the long rows readable; it makes the same Number argument as `number`,
// and integer literals become doubles on the way in.
constexpr A n(double value) {
    return number(value);
}
// The matching short name for `text`. Clip names, axes and two-digit numbers all go through it, so
// a slot's name passed here would be taken as literal text rather than read from Main.
constexpr A t(const char* value) {
    return text(value);
}
}  // namespace rows

// clang-format off
inline constexpr Element kElements[] = {
    // Floor 9: the cups of e_escher, e_torpedo1, e_ice1 and e_ice2.
    rows::row(9, 1, rows::HoleCheckFlag, {hole("e_escher", kEscher)}),
    rows::row(9, 2, rows::HoleCheckFlag, {hole("e_torpedo1", kTorpedo1)}),
    rows::row(9, 3, rows::HoleCheck, {rows::t("lev09"), rows::t("hole04"), rows::n(7), rows::n(745), rows::n(681), rows::n(650), slot("xv"), rows::n(0), rows::n(0), rows::n(1900), rows::n(-1)}),
    rows::onHole(kIce1, rows::row(9, 4, rows::HoleCheckFlag, {hole("e_ice1", kIce1)})),
    rows::onHole(kIce1, rows::row(9, 5, rows::Magnet, {rows::t("lev09"), rows::t("mag02"), rows::n(-0.03), rows::n(0.03)})),
    rows::onHole(kIce2, rows::row(9, 6, rows::HoleCheckFlag, {hole("e_ice2", kIce2)})),
    rows::onHole(kIce2, rows::row(9, 7, rows::Magnet, {rows::t("lev09"), rows::t("mag01"), rows::n(-0.03), rows::n(0.03)})),
    rows::row(9, 8, rows::Vortex, {rows::t("lev09"), rows::t("vort04"), rows::n(40), rows::n(-1), rows::n(0.2), flag(false)}),
    rows::row(9, 9, rows::Vortex, {rows::t("lev09"), rows::t("vort03"), rows::n(15), rows::n(2), rows::n(0.5), flag(false)}),
    rows::row(9, 10, rows::Vortex, {rows::t("lev09"), rows::t("vort02"), rows::n(30), rows::n(2), rows::n(0.5), flag(false)}),
    rows::row(9, 11, rows::Vortex, {rows::t("lev09"), rows::t("vort05"), rows::n(-20), rows::n(0), rows::n(0), flag(false)}),
    rows::row(9, 12, rows::Vortex, {rows::t("lev09"), rows::t("vort06"), rows::n(-5), rows::n(0), rows::n(0.4), flag(false)}),
    rows::row(9, 13, rows::Ramp, {rows::t("lev09"), rows::t("ramp05"), rows::n(20), rows::n(1), rows::t("y"), rows::n(1)}),
    rows::row(9, 14, rows::Ramp, {rows::t("lev09"), rows::t("ramp06"), rows::n(20), rows::n(-1), rows::t("y"), rows::n(1)}),
    rows::row(9, 15, rows::Ramp, {rows::t("lev09"), rows::t("ramp07"), rows::n(20), rows::n(1), rows::t("y"), rows::n(1)}),
    rows::row(9, 16, rows::Ramp, {rows::t("lev09"), rows::t("ramp08"), rows::n(20), rows::n(-1), rows::t("y"), rows::n(1)}),
    rows::row(9, 17, rows::Ramp, {rows::t("lev09"), rows::t("ramp09"), rows::n(20), rows::n(1), rows::t("y"), rows::n(1)}),
    rows::row(9, 18, rows::Ramp, {rows::t("lev09"), rows::t("ramp10"), rows::n(20), rows::n(-1), rows::t("y"), rows::n(1)}),
    rows::row(9, 19, rows::Ramp, {rows::t("lev09"), rows::t("ramp11"), rows::n(20), rows::n(1), rows::t("y"), rows::n(1)}),
    rows::row(9, 20, rows::Ramp, {rows::t("lev09"), rows::t("ramp12"), rows::n(20), rows::n(-1), rows::t("y"), rows::n(1)}),
    rows::row(9, 21, rows::Ramp, {rows::t("lev09"), rows::t("ramp13"), rows::n(40), rows::n(-1), rows::t("y"), rows::n(-1)}),
    rows::row(9, 22, rows::Ramp, {rows::t("lev09"), rows::t("ramp14"), rows::n(40), rows::n(1), rows::t("y"), rows::n(-1)}),
    rows::row(9, 23, rows::Damp, {rows::t("lev09"), rows::t("damp01"), rows::n(0.04)}),
    rows::row(9, 24, rows::Damp, {rows::t("lev09"), rows::t("damp02"), rows::n(0.04)}),
    rows::row(9, 25, rows::Damp, {rows::t("lev09"), rows::t("damp03"), rows::n(0.04)}),
    rows::row(9, 26, rows::Block, {rows::t("lev09"), rows::t("block01"), negatedAbs("xv"), rows::n(0)}),
    // Floor 8: the cups of e_lake1, e_lake2 and e_hills1.
    rows::onHole(kLake1, rows::row(8, 1, rows::HoleCheckFlag, {hole("e_lake1", kLake1)})),
    rows::onHole(kLake1, rows::row(8, 2, rows::HoleCheck, {rows::t("lev08"), rows::t("hole06"), rows::n(8), slot("oxp"), slot("oyp"), slot("ozp"), slot("oxv"), slot("oyv"), slot("ozv"), rows::n(500), rows::n(-2)})),
    rows::onHole(kLake1, rows::row(8, 3, rows::HoleCheck, {rows::t("lev08"), rows::t("hole09"), rows::n(8), rows::n(762), rows::n(740), rows::n(701), rows::n(3), rows::n(-5), rows::n(10), rows::n(500), rows::n(-2)})),
    rows::onHole(kLake2, rows::row(8, 4, rows::HoleCheckFlag, {hole("e_lake2", kLake2)})),
    rows::onHole(kLake2, rows::row(8, 5, rows::HoleCheck, {rows::t("lev08"), rows::t("hole02"), rows::n(8), slot("oxp"), slot("oyp"), slot("ozp"), slot("oxv"), slot("oyv"), slot("ozv"), rows::n(500), rows::n(-2)})),
    rows::onHole(kLake2, rows::row(8, 6, rows::HoleCheck, {rows::t("lev08"), rows::t("hole03"), rows::n(8), rows::n(762), rows::n(740), rows::n(880), rows::n(0), rows::n(-6), rows::n(19.5), rows::n(500), rows::n(-2)})),
    rows::onHole(kLake2, rows::row(8, 7, rows::HoleCheck, {rows::t("lev08"), rows::t("hole04"), rows::n(7), rows::n(762), rows::n(740), rows::n(701), rows::n(3.8), rows::n(-1.9), rows::n(10), rows::n(500), rows::n(-2)})),
    rows::row(8, 8, rows::HoleCheck, {rows::t("lev08"), rows::t("hole05"), rows::n(9), rows::n(194), rows::n(453), rows::n(800), negated("yv"), rows::n(0), rows::n(0), rows::n(500), rows::n(-1)}),
    rows::row(8, 9, rows::HoleCheckFlag, {hole("e_hills1", kHills1)}),
    rows::row(8, 10, rows::Conveyor, {rows::t("lev08"), rows::t("conv01"), rows::n(1), rows::n(2), rows::t("y"), rows::n(0)}),
    rows::row(8, 11, rows::Conveyor, {rows::t("lev08"), rows::t("conv02"), rows::n(1), rows::n(-1), rows::t("y"), rows::n(0)}),
    rows::row(8, 12, rows::Conveyor, {rows::t("lev08"), rows::t("conv03"), rows::n(1), rows::n(-2), rows::t("x"), rows::n(0)}),
    rows::row(8, 13, rows::Conveyor, {rows::t("lev08"), rows::t("conv04"), rows::n(1), rows::n(2), rows::t("y"), rows::n(0)}),
    rows::row(8, 14, rows::Conveyor, {rows::t("lev08"), rows::t("conv05"), rows::n(1), rows::n(-1), rows::t("x"), rows::n(0)}),
    rows::row(8, 15, rows::Conveyor, {rows::t("lev08"), rows::t("conv06"), rows::n(1), rows::n(1), rows::t("y"), rows::n(0)}),
    rows::row(8, 16, rows::Helix, {rows::t("lev08"), rows::t("helix01"), rows::n(100), rows::n(1), rows::n(90)}),
    rows::whileBlock(rows::row(8, 17, rows::Block, {rows::t("lev08"), rows::t("block01"), rows::n(0), rows::n(-10.5)})),
    rows::row(8, 18, rows::Lift, {rows::t("08"), rows::t("01"), rows::n(2)}),
    rows::row(8, 19, rows::Lift, {rows::t("08"), rows::t("02"), rows::n(2)}),
    rows::row(8, 20, rows::Magnet, {rows::t("lev08"), rows::t("mag01"), rows::n(-0.02), rows::n(0.03)}),
    rows::row(8, 21, rows::Damp, {rows::t("lev08"), rows::t("damp01"), rows::n(0.04)}),
    // Floor 7: the cups of e_torpedo2, e_city1 and e_end.
    rows::row(7, 1, rows::HoleCheckFlag, {hole("e_torpedo2", kTorpedo2)}),
    rows::row(7, 2, rows::HoleCheckFlag, {hole("e_city1", kCity1)}),
    rows::row(7, 3, rows::HoleCheckFlag, {hole("e_end", kEnd)}),
    rows::row(7, 4, rows::Vortex, {rows::t("lev07"), rows::t("vort01"), rows::n(-10), rows::n(0), rows::n(0.3), flag(false)}),
    rows::row(7, 5, rows::Magnet, {rows::t("lev07"), rows::t("mag01"), rows::n(-0.06), rows::n(0.05)}),
    rows::row(7, 6, rows::Lift, {rows::t("07"), rows::t("01"), rows::n(2)}),
    rows::row(7, 7, rows::Lift, {rows::t("07"), rows::t("02"), rows::n(2)}),
    rows::row(7, 8, rows::Ramp, {rows::t("lev07"), rows::t("ramp01"), rows::n(40), rows::n(1), rows::t("x"), rows::n(0)}),
    rows::row(7, 9, rows::Ramp, {rows::t("lev07"), rows::t("ramp02"), rows::n(40), rows::n(-1), rows::t("x"), rows::n(0)}),
    rows::row(7, 10, rows::Ramp, {rows::t("lev07"), rows::t("ramp03"), rows::n(40), rows::n(1), rows::t("x"), rows::n(0)}),
    rows::row(7, 11, rows::Damp, {rows::t("lev07"), rows::t("damp01"), rows::n(0.04)}),
    rows::row(7, 12, rows::Damp, {rows::t("lev07"), rows::t("damp02"), rows::n(0.04)}),
    rows::row(7, 13, rows::Ramp, {rows::t("lev07"), rows::t("ramp07"), rows::n(40), rows::n(-1), rows::t("x"), rows::n(-1)}),
    rows::row(7, 14, rows::Ramp, {rows::t("lev07"), rows::t("ramp08"), rows::n(40), rows::n(1), rows::t("x"), rows::n(-1)}),
    // Floor 6: the cups of e_field and e_field2.
    rows::row(6, 1, rows::Portal, {rows::t("lev06"), rows::t("portal01"), rows::n(445), rows::n(30), rows::n(405), rows::n(5), rows::n(0), rows::n(0)}),
    rows::row(6, 2, rows::HoleCheckFlag, {hole("e_field", kField)}),
    rows::row(6, 3, rows::HoleCheckFlag, {hole("e_field2", kField2)}),
    rows::row(6, 4, rows::Vortex, {rows::t("lev06"), rows::t("vort01"), rows::n(-15), rows::n(-1), rows::n(0.66), flag(false)}),
    rows::row(6, 5, rows::Vortex, {rows::t("lev06"), rows::t("vort02"), rows::n(-30), rows::n(-1), rows::n(0.5), flag(false)}),
    rows::row(6, 6, rows::Magnet, {rows::t("lev06"), rows::t("mag01"), rows::n(-0.02), rows::n(0.02)}),
    rows::row(6, 7, rows::Lift, {rows::t("06"), rows::t("01"), rows::n(3.5)}),
    // Floor 5: no cup.
    rows::row(5, 1, rows::HoleCheck, {rows::t("lev05"), rows::t("hole03"), rows::n(7), plus("xp", 166), plus("yp", 212.3), rows::n(740), slot("xv"), slot("yv"), slot("zv"), rows::n(0), rows::n(-1)}),
    rows::row(5, 2, rows::Vortex, {rows::t("lev05"), rows::t("vort01"), rows::n(-50), rows::n(1), rows::n(0.75), flag(true)}),
    rows::row(5, 3, rows::Damp, {rows::t("lev05"), rows::t("damp01"), rows::n(0.04)}),
    rows::row(5, 4, rows::Portal, {rows::t("lev05"), rows::t("portals"), rows::n(445), rows::n(30), rows::n(405), rows::n(5), rows::n(0), rows::n(0)}),
    rows::row(5, 5, rows::Stone, {rows::t("lev05"), rows::t("stone01"), rows::n(1)}),
    rows::row(5, 6, rows::Stone, {rows::t("lev05"), rows::t("stone02"), rows::n(2)}),
    rows::row(5, 7, rows::Stone, {rows::t("lev05"), rows::t("stone03"), rows::n(3)}),
    rows::row(5, 8, rows::Stone, {rows::t("lev05"), rows::t("stone04"), rows::n(4)}),
    rows::row(5, 9, rows::Stone, {rows::t("lev05"), rows::t("stone05"), rows::n(5)}),
    // Floor 4: the cups of e_crater and e_hills2.
    rows::row(4, 1, rows::HoleCheckFlag, {hole("e_crater", kCrater)}),
    rows::row(4, 2, rows::HoleCheckFlag, {hole("e_hills2", kHills2)}),
    rows::row(4, 3, rows::HoleCheck, {rows::t("lev04"), rows::t("hole03"), slot("pcfloor"), slot("pxp"), slot("pyp"), slot("pzp"), rows::n(0), rows::n(0), rows::n(0), rows::n(500), rows::n(-1)}),
    rows::row(4, 4, rows::Vortex, {rows::t("lev04"), rows::t("vort01"), rows::n(-10), rows::n(1), rows::n(0.3), flag(false)}),
    rows::row(4, 5, rows::Vortex, {rows::t("lev04"), rows::t("vort02"), rows::n(-10), rows::n(1), rows::n(0.3), flag(false)}),
    rows::row(4, 6, rows::Vortex, {rows::t("lev04"), rows::t("vort03"), rows::n(-15), rows::n(1), rows::n(0.3), flag(false)}),
    rows::row(4, 7, rows::Vortex, {rows::t("lev04"), rows::t("vort04"), rows::n(-10), rows::n(0), rows::n(0), flag(false)}),
    rows::row(4, 8, rows::Ramp, {rows::t("lev04"), rows::t("ramp01"), rows::n(100), rows::n(-1), rows::t("x"), rows::n(2)}),
    rows::row(4, 9, rows::Vortex, {rows::t("lev04"), rows::t("vort06"), rows::n(-30), rows::n(1), rows::n(0.85), flag(true)}),
    rows::row(4, 10, rows::Vortex, {rows::t("lev04"), rows::t("vort05"), rows::n(40), rows::n(1), rows::n(0.85), flag(false)}),
    rows::row(4, 11, rows::Vortex, {rows::t("lev04"), rows::t("vort07"), rows::n(-15), rows::n(1), rows::n(0), flag(false)}),
    rows::row(4, 12, rows::Conveyor, {rows::t("lev04"), rows::t("conv01"), rows::n(1), rows::n(-1), rows::t("x"), rows::n(0)}),
    rows::row(4, 13, rows::Damp, {rows::t("lev04"), rows::t("damp01"), rows::n(0.04)}),
    // Floor 3: the cup of e_aztec.
    rows::row(3, 1, rows::HoleCheckFlag, {hole("e_aztec", kAztec)}),
    rows::row(3, 2, rows::Ramp, {rows::t("lev03"), rows::t("ramp01"), rows::n(100), rows::n(-1), rows::t("x"), rows::n(2)}),
    rows::row(3, 3, rows::Conveyor, {rows::t("lev03"), rows::t("conv01"), rows::n(1), rows::n(-1), rows::t("x"), rows::n(0)}),
    // Floor 2: the cups of e_city2 and e_snow.
    rows::row(2, 1, rows::HoleCheckFlag, {hole("e_city2", kCity2)}),
    rows::row(2, 2, rows::HoleCheckFlag, {hole("e_snow", kSnow)}),
    rows::row(2, 3, rows::HoleCheck, {rows::t("lev02"), rows::t("hole01"), rows::n(2), rows::n(340), rows::n(664), rows::n(100), rows::n(6.8), rows::n(0), rows::n(0), rows::n(500), rows::n(-1)}),
    rows::row(2, 4, rows::Ramp, {rows::t("lev02"), rows::t("ramp11"), rows::n(20), rows::n(-1), rows::t("x"), rows::n(-1)}),
    rows::row(2, 5, rows::Ramp, {rows::t("lev02"), rows::t("ramp10"), rows::n(10), rows::n(-1), rows::t("x"), rows::n(1)}),
    rows::row(2, 6, rows::Ramp, {rows::t("lev02"), rows::t("ramp09"), rows::n(10), rows::n(1), rows::t("x"), rows::n(1)}),
    rows::row(2, 7, rows::Platform, {rows::t("lev02"), rows::t("plat01"), rows::n(50)}),
    rows::row(2, 8, rows::Ramp, {rows::t("lev02"), rows::t("ramp08"), rows::n(50), rows::n(1), rows::t("y"), rows::n(0)}),
    rows::row(2, 9, rows::Ramp, {rows::t("lev02"), rows::t("ramp07"), rows::n(50), rows::n(1), rows::t("x"), rows::n(0)}),
    rows::row(2, 10, rows::Ramp, {rows::t("lev02"), rows::t("ramp06"), rows::n(50), rows::n(-1), rows::t("y"), rows::n(0)}),
    rows::row(2, 11, rows::Ramp, {rows::t("lev02"), rows::t("ramp05"), rows::n(50), rows::n(-1), rows::t("x"), rows::n(0)}),
    rows::row(2, 12, rows::Ramp, {rows::t("lev02"), rows::t("ramp04"), rows::n(100), rows::n(-1), rows::t("x"), rows::n(0)}),
    rows::row(2, 13, rows::Ramp, {rows::t("lev02"), rows::t("ramp03"), rows::n(100), rows::n(-1), rows::t("x"), rows::n(0)}),
    rows::row(2, 14, rows::Ramp, {rows::t("lev02"), rows::t("ramp02"), rows::n(100), rows::n(-1), rows::t("x"), rows::n(2)}),
    rows::row(2, 15, rows::Conveyor, {rows::t("lev02"), rows::t("conv01"), rows::n(1), rows::n(-1), rows::t("x"), rows::n(0)}),
    rows::row(2, 16, rows::Conveyor, {rows::t("lev02"), rows::t("conv02"), rows::n(1), rows::n(-3), rows::t("x"), rows::n(1)}),
    rows::row(2, 17, rows::Conveyor, {rows::t("lev02"), rows::t("conv03"), rows::n(1), rows::n(-3), rows::t("y"), rows::n(1)}),
    rows::row(2, 18, rows::Conveyor, {rows::t("lev02"), rows::t("conv04"), rows::n(1), rows::n(-3), rows::t("y"), rows::n(1)}),
    rows::row(2, 19, rows::Conveyor, {rows::t("lev02"), rows::t("conv05"), rows::n(1), rows::n(-3), rows::t("x"), rows::n(1)}),
    rows::row(2, 20, rows::Damp, {rows::t("lev02"), rows::t("damp04"), rows::n(0.04)}),
    rows::row(2, 21, rows::Damp, {rows::t("lev02"), rows::t("damp03"), rows::n(0.04)}),
    rows::row(2, 22, rows::Damp, {rows::t("lev02"), rows::t("damp02"), rows::n(0.04)}),
    rows::row(2, 23, rows::Damp, {rows::t("lev02"), rows::t("damp01"), rows::n(0.04)}),
    rows::row(2, 24, rows::Lift, {rows::t("02"), rows::t("02"), rows::n(2)}),
    rows::row(2, 25, rows::Lift, {rows::t("02"), rows::t("01"), rows::n(2)}),
    rows::row(2, 26, rows::Magnet, {rows::t("lev02"), rows::t("mag02"), rows::n(-0.03), rows::n(0.05)}),
    rows::row(2, 27, rows::Magnet, {rows::t("lev02"), rows::t("mag01"), rows::n(-0.03), rows::n(0.05)}),
    rows::row(2, 28, rows::Airduct, {rows::t("lev02"), rows::t("airduct01"), rows::n(0), rows::n(-0.01)}),
    // Floor 1: the cup of e_fossile.
    rows::row(1, 1, rows::HoleCheckFlag, {hole("e_fossile", kFossile)}),
    rows::row(1, 2, rows::Vortex, {rows::t("lev01"), rows::t("vort06"), rows::n(-20), rows::n(-1), rows::n(0), flag(false)}),
    rows::row(1, 3, rows::Vortex, {rows::t("lev01"), rows::t("vort05"), rows::n(-20), rows::n(-1), rows::n(0), flag(false)}),
    rows::row(1, 4, rows::Vortex, {rows::t("lev01"), rows::t("vort04"), rows::n(-20), rows::n(-1), rows::n(0), flag(false)}),
    rows::row(1, 5, rows::Vortex, {rows::t("lev01"), rows::t("vort03"), rows::n(-20), rows::n(-1), rows::n(0), flag(false)}),
    rows::row(1, 6, rows::Vortex, {rows::t("lev01"), rows::t("vort02"), rows::n(-20), rows::n(-1), rows::n(0), flag(false)}),
    rows::row(1, 7, rows::Vortex, {rows::t("lev01"), rows::t("vort01"), rows::n(-20), rows::n(-1), rows::n(0), flag(false)}),
    rows::row(1, 8, rows::Damp, {rows::t("lev01"), rows::t("damp01"), rows::n(0.04)}),
};
// clang-format on

}  // namespace game::course

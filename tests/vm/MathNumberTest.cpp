// The Math class object and its natives: special values of the math functions, min and
// max with rest arguments, the two-argument forms under the compatibility switch,
// rounding, the generator, and the refusal of calls and construction.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "tests/vm/NumberClassesTestSupport.h"
#include "vm/builtins/numbers/MathClass.h"
#include "vm/builtins/numbers/NumberClass.h"
#include "vm/core/RandomState.h"
#include "vm/runtime/CompatibilityFlags.h"

namespace Quenvar {
namespace {

// Creates the Math class object for each test and wraps its rest-argument natives, so that the
// tables can be written in plain doubles.
class MathNumberTest : public NumberClassesTest {
protected:
    void SetUp() override {
        NumberClassesTest::SetUp();
        math = classObject<MathClass>("Math", "Math$");
    }

    // The first two arguments go in as raw doubles, the others as an array of atoms with a count.
    // An empty list passes a count of 0, whatever pointer data() returns then.
    double min(double x, double y, const std::vector<double>& values) {
        std::vector<Atom> rest;
        for (double value : values) rest.push_back(number(value));
        return math->min(x, y, rest.data(), uint32_t(rest.size()));
    }
    double max(double x, double y, const std::vector<double>& values) {
        std::vector<Atom> rest;
        for (double value : values) rest.push_back(number(value));
        return math->max(x, y, rest.data(), uint32_t(rest.size()));
    }

    MathClass* math = nullptr;
};

TEST_F(MathNumberTest, MinAndMaxFollowTheZeroAndNaNRules) {
    struct Case {
        double x;
        double y;
        std::vector<double> rest;
        double least;
        double most;
    };
    // The order of the zeros matters. For 1, 1, -0, 0 the least value becomes -0 at the third
    // argument, and the 0 after it must not replace it although the two compare equal. A NaN
    // decides the result from any position, even when ordinary numbers follow.
    const std::vector<Case> cases = {
        {kInf, kInf, {}, kInf, kInf},      // Math.min() with its declared defaults
        {-kInf, -kInf, {}, -kInf, -kInf},  // Math.max()
        {1, nan(), {0}, nan(), nan()},    {nan(), 1, {}, nan(), nan()},   {1, 2, {nan(), 0}, nan(), nan()},
        {0, -0.0, {}, -0.0, 0},           {-0.0, 0, {}, -0.0, 0},         {3, 1, {2, -5, 7}, -5, 7},
        {1, 1, {-0.0, 0}, -0.0, 1},       {-1, -2, {0, -0.0}, -2, 0},     {0, 0, {-0.0}, -0.0, 0},
        {-0.0, -0.0, {0}, -0.0, 0},       {-kInf, kInf, {}, -kInf, kInf},
    };
    for (const Case& c : cases) {
        // Ordinary equality would accept 0 where -0 is expected and would reject the NaN rows,
        // hence sameNumber.
        EXPECT_TRUE(sameNumber(min(c.x, c.y, c.rest), c.least)) << c.x << " " << c.y;
        EXPECT_TRUE(sameNumber(max(c.x, c.y, c.rest), c.most)) << c.x << " " << c.y;
    }
}

TEST_F(MathNumberTest, RestArgumentsAreConvertedUntilTheFirstNaN) {
    // Converting an object without valueOf or toString throws; after the NaN it is never
    // converted.
    const Atom unconvertible = newObject(objectType)->toAtom();
    // This is the control: with no NaN in front, the same object does raise a TypeError, so the
    // calls below prove that conversion stopped before it.
    EXPECT_EQ(raised([&] { math->min(1, 2, &unconvertible, 1); }).classId, Toplevel::kTypeErrorClass);
    Atom rest[2] = {name("not a number"), unconvertible};
    EXPECT_TRUE(std::isnan(math->min(1, 2, rest, 2)));
    EXPECT_TRUE(std::isnan(math->max(1, 2, rest, 2)));
    // Strings, booleans and null convert as numbers.
    Atom mixed[3] = {name("-4"), kTrueAtom, kNullObjectAtom};
    // The rest converts to -4, 1 and 0, so the least of all five arguments is -4, and in the next
    // call the greatest is 1.
    EXPECT_EQ(math->min(5, 6, mixed, 3), -4);
    EXPECT_EQ(math->max(-5, -6, mixed, 3), 1);
}

TEST_F(MathNumberTest, TwoArgumentFormsLetTheFirstZeroWinOnlyUnderTheSwitch) {
    // The same math object is used under both settings, so the two-argument forms have to consult
    // the core's current flags when they are called, not when the class object is made.
    core->defaultCompatibilityFlags = CompatibilityFlags::create(gc, 3);  // has 0x400
    EXPECT_TRUE(sameNumber(math->_min(-0.0, 0), -0.0));
    EXPECT_TRUE(sameNumber(math->_max(0, -0.0), 0));
    // The two zeros compare equal, and the second argument is then the result, here -0.
    EXPECT_TRUE(sameNumber(math->_min(0, -0.0), -0.0)) << "only a first -0 is special";
    core->defaultCompatibilityFlags = CompatibilityFlags::create(gc, 1);
    // With the switch off an equal pair yields the second argument, so a leading -0 is lost in
    // _min and a leading 0 in _max.
    EXPECT_TRUE(sameNumber(math->_min(-0.0, 0), 0));
    EXPECT_TRUE(sameNumber(math->_max(0, -0.0), -0.0));
    // NaN is tried in both positions, because a bare x < y ? x : y would give 1 for a leading NaN.
    EXPECT_TRUE(std::isnan(math->_min(nan(), 1)));
    EXPECT_TRUE(std::isnan(math->_min(1, nan())));
    EXPECT_TRUE(std::isnan(math->_max(1, nan())));
    EXPECT_EQ(math->_min(1, 2), 1);
    EXPECT_EQ(math->_min(2, 1), 1);
    EXPECT_EQ(math->_max(1, 2), 2);
    EXPECT_EQ(math->_max(2, 1), 2);
}

TEST_F(MathNumberTest, RoundIsFloorOfXPlusAHalf) {
    struct Case {
        double x;
        double rounded;
    };
    // The addition itself rounds. 0.49999999999999994 plus a half becomes exactly 1, so the result
    // is 1 and not 0. 4503599627370497 is 2^52 + 1, where doubles are 1 apart; adding a half makes
    // a tie that goes to the even neighbour, one higher. Negative halves go up: -2.5 becomes -2. A
    // zero result is +0, even from -0.5 or -0.
    for (auto [x, rounded] : {Case{-0.5, 0.0},
                              {-0.0, 0.0},
                              {2.5, 3},
                              {-2.5, -2},
                              {0.49999999999999994, 1},
                              {kInf, kInf},
                              {-kInf, -kInf},
                              {nan(), nan()},
                              {-1.5, -1},
                              {-0.4, 0.0},
                              {4503599627370497.0, 4503599627370498.0}}) {
        EXPECT_TRUE(sameNumber(MathClass::round(x), rounded)) << x;
        EXPECT_TRUE(sameNumber(NumberClass::round(x), rounded)) << x;
    }
}

TEST_F(MathNumberTest, FunctionsKeepTheirSpecialValues) {
    struct Case {
        const char* name;
        // Plain function pointers suffice because these natives are static. Math and Number offer
        // the same functions, and each row holds both to one result.
        double (*mathFunction)(double);
        double (*numberFunction)(double);
        double x;
        double expected;
    };
    // The nearest double to pi. Halving it is exact, so atan of infinity can be compared bit for
    // bit.
    const double pi = 3.141592653589793;
    const std::vector<Case> cases = {
        {"abs", &MathClass::abs, &NumberClass::abs, -0.0, 0.0},
        {"abs", &MathClass::abs, &NumberClass::abs, -kInf, kInf},
        {"abs", &MathClass::abs, &NumberClass::abs, nan(), nan()},
        {"acos", &MathClass::acos, &NumberClass::acos, 2, nan()},
        {"acos", &MathClass::acos, &NumberClass::acos, 1, 0},
        {"asin", &MathClass::asin, &NumberClass::asin, -0.0, -0.0},
        {"atan", &MathClass::atan, &NumberClass::atan, kInf, pi / 2},
        {"atan", &MathClass::atan, &NumberClass::atan, -0.0, -0.0},
        {"ceil", &MathClass::ceil, &NumberClass::ceil, -0.5, -0.0},
        {"ceil", &MathClass::ceil, &NumberClass::ceil, 1.1, 2},
        {"cos", &MathClass::cos, &NumberClass::cos, kInf, nan()},
        {"cos", &MathClass::cos, &NumberClass::cos, -0.0, 1},
        {"exp", &MathClass::exp, &NumberClass::exp, -kInf, 0},
        {"exp", &MathClass::exp, &NumberClass::exp, kInf, kInf},
        {"floor", &MathClass::floor, &NumberClass::floor, -0.0, -0.0},
        {"floor", &MathClass::floor, &NumberClass::floor, -1.1, -2},
        {"log", &MathClass::log, &NumberClass::log, 0, -kInf},
        {"log", &MathClass::log, &NumberClass::log, -1, nan()},
        {"log", &MathClass::log, &NumberClass::log, 1, 0},
        {"sin", &MathClass::sin, &NumberClass::sin, -0.0, -0.0},
        {"sin", &MathClass::sin, &NumberClass::sin, -kInf, nan()},
        {"sqrt", &MathClass::sqrt, &NumberClass::sqrt, -0.0, -0.0},
        {"sqrt", &MathClass::sqrt, &NumberClass::sqrt, -1, nan()},
        {"sqrt", &MathClass::sqrt, &NumberClass::sqrt, kInf, kInf},
        {"tan", &MathClass::tan, &NumberClass::tan, -0.0, -0.0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameNumber(c.mathFunction(c.x), c.expected)) << "Math." << c.name << "(" << c.x << ")";
        EXPECT_TRUE(sameNumber(c.numberFunction(c.x), c.expected))
            << "Number." << c.name << "(" << c.x << ")";
    }
}

TEST_F(MathNumberTest, TwoArgumentFunctionsKeepTheirSpecialValues) {
    struct Case {
        double (*mathFunction)(double, double);
        double (*numberFunction)(double, double);
        double a;
        double b;
        double expected;
    };
    const double pi = 3.141592653589793;
    // The C library gives 1 for 1 raised to infinity or NaN, the script gives NaN. The exponent
    // -1074 must not be handled as 1 / 2^1074, since that power overflows and the quotient would
    // be 0. The exponent -2147483648 has no positive counterpart in 32 bits, so negating it as an
    // int would go wrong.
    const std::vector<Case> cases = {
        {&MathClass::atan2, &NumberClass::atan2, 0.0, -0.0, pi},
        {&MathClass::atan2, &NumberClass::atan2, -0.0, -0.0, -pi},
        {&MathClass::atan2, &NumberClass::atan2, -0.0, 0.0, -0.0},
        {&MathClass::atan2, &NumberClass::atan2, 1, kInf, 0},
        // The script's power function, not the C library's.
        {&MathClass::pow, &NumberClass::pow, nan(), 0, 1},
        {&MathClass::pow, &NumberClass::pow, 1, kInf, nan()},
        {&MathClass::pow, &NumberClass::pow, -1, -kInf, nan()},
        {&MathClass::pow, &NumberClass::pow, 1, nan(), nan()},
        {&MathClass::pow, &NumberClass::pow, -8, 1.0 / 3, nan()},
        {&MathClass::pow, &NumberClass::pow, 2, -1074, 5e-324},
        {&MathClass::pow, &NumberClass::pow, 0.5, -2147483648.0, kInf},
        {&MathClass::pow, &NumberClass::pow, -kInf, 3, -kInf},
        {&MathClass::pow, &NumberClass::pow, -kInf, -3, -0.0},
        {&MathClass::pow, &NumberClass::pow, -0.0, 3, -0.0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameNumber(c.mathFunction(c.a, c.b), c.expected)) << c.a << ", " << c.b;
        EXPECT_TRUE(sameNumber(c.numberFunction(c.a, c.b), c.expected)) << c.a << ", " << c.b;
    }
}

TEST_F(MathNumberTest, RandomIsInTheUnitIntervalWithThirtyOneBits) {
    bool sawHighHalf = false;
    bool sawLowHalf = false;
    for (int i = 0; i < 2000; ++i) {
        const double value = math->random();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        // Multiplying by 2^31 is exact, so a fraction left over would betray bits beyond the 31
        // allowed.
        const double scaled = value * 2147483648.0;
        ASSERT_EQ(scaled, std::floor(scaled)) << "a multiple of 2^-31";
        (value < 0.5 ? sawLowHalf : sawHighHalf) = true;
    }
    // Values in both halves show that the top bit varies too.
    EXPECT_TRUE(sawLowHalf && sawHighHalf);
}

TEST_F(MathNumberTest, NumberRandomDrawsFromTheMathGenerator) {
    Zunder::VirtualClock clock;
    // The clock must be replaced before the class object below is created, because its generator
    // is seeded at creation.
    Zunder::ScopedClockSource scoped(clock);
    clock.advance(123456789);
    MathClass* seeded = classObject<MathClass>("Math", "Math$");  // seeded from the virtual clock
    NumberClass* numbers = classObject<NumberClass>("Number", "Number$");
    // Seeded while the virtual clock still shows the same time, so it starts from the same state
    // and predicts the draws.
    RandomState expected;
    expected.seed();
    EXPECT_EQ(seeded->random(), expected.nextDouble());
    // The draws alternate on purpose. A generator of Number's own, seeded alike, would repeat the
    // first value here instead of giving the second.
    EXPECT_EQ(numbers->random(), expected.nextDouble());
    EXPECT_EQ(seeded->random(), expected.nextDouble());
    EXPECT_EQ(numbers->random(), expected.nextDouble());
}

TEST_F(MathNumberTest, MathIsNeitherAFunctionNorAConstructor) {
    // The argument count must not change the error: the refusal comes with none, one or two
    // arguments alike.
    for (size_t argc : {0u, 1u, 2u}) {
        const std::vector<Atom> args(argc, intToAtom(1));
        const Raised called = raised([&] { call(math, args); });
        EXPECT_EQ(called.classId, Toplevel::kTypeErrorClass);
        EXPECT_EQ(called.errorId, 1075);
        EXPECT_EQ(called.message, "Error #1075: Math is not a function.");
        const Raised constructed = raised([&] { construct(math, args); });
        EXPECT_EQ(constructed.classId, Toplevel::kTypeErrorClass);
        EXPECT_EQ(constructed.errorId, 1076);
        EXPECT_EQ(constructed.message, "Error #1076: Math is not a constructor.");
    }
}

TEST_F(MathNumberTest, MathRegistersItselfAndGetsAPlainPrototype) {
    // Nothing in the test registers the class; creating it in SetUp was enough for the toplevel to
    // find it by its id.
    EXPECT_EQ(toplevel->builtinClass(MathClass::kClassId), math);
    ScriptObject* prototype = math->prototypePtr();
    ASSERT_NE(prototype, nullptr);
    // Math has a prototype object of its own, one step below Object's, so properties added to it
    // do not land on every object.
    EXPECT_NE(prototype, objectPrototype);
    EXPECT_EQ(prototype->getDelegate(), objectPrototype);
}

}  // namespace
}  // namespace Quenvar

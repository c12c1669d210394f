#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ScriptObjectTestSupport.h"
#include "builtins/strings/MathClass.h"
#include "builtins/strings/NumberClass.h"
#include "runtime/CompatibilityFlags.h"

namespace Quenvar {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

bool sameNumber(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

class MathNumberTest : public ScriptObjectTest {
protected:
    Atom number(double value) { return core->doubleToAtom(value); }
};

TEST_F(MathNumberTest, MinAndMaxFollowTheZeroAndNaNRules) {
    struct Case {
        double x;
        double y;
        std::vector<double> rest;
        double least;
        double most;
    };
    const std::vector<Case> cases = {
        {kInf, kInf, {}, kInf, kInf},
        {-kInf, -kInf, {}, -kInf, -kInf},
        {1, kNaN, {0}, kNaN, kNaN},
        {kNaN, 1, {}, kNaN, kNaN},
        {1, 2, {kNaN, 0}, kNaN, kNaN},
        {0, -0.0, {}, -0.0, 0},
        {-0.0, 0, {}, -0.0, 0},
        {3, 1, {2, -5, 7}, -5, 7},
        {1, 1, {-0.0, 0}, -0.0, 1},
        {-1, -2, {0, -0.0}, -2, 0},
    };
    for (const Case& c : cases) {
        std::vector<Atom> rest;
        for (double value : c.rest) rest.push_back(number(value));
        EXPECT_TRUE(sameNumber(MathClass::min(core, c.x, c.y, rest.data(), uint32_t(rest.size())), c.least))
            << c.x << " " << c.y;
        EXPECT_TRUE(sameNumber(MathClass::max(core, c.x, c.y, rest.data(), uint32_t(rest.size())), c.most))
            << c.x << " " << c.y;
    }
}

TEST_F(MathNumberTest, RestArgumentsAfterANaNAreNotConverted) {
    // Converting an object without valueOf or toString throws; after the NaN it is never
    // converted.
    const Atom unconvertible = newObject(objectType)->toAtom();
    EXPECT_EQ(raised([&] { MathClass::min(core, 1, 2, &unconvertible, 1); }).classId, Toplevel::kTypeErrorClass);
    Atom rest[2] = {name("not a number"), unconvertible};
    EXPECT_TRUE(std::isnan(MathClass::min(core, 1, 2, rest, 2)));
    EXPECT_TRUE(std::isnan(MathClass::max(core, 1, 2, rest, 2)));
}

TEST_F(MathNumberTest, TwoArgumentFormsLetTheFirstZeroWinOnlyUnderTheSwitch) {
    core->defaultCompatibilityFlags = CompatibilityFlags::create(gc, 3);  // has 0x400
    EXPECT_TRUE(sameNumber(MathClass::_min(core, -0.0, 0), -0.0));
    EXPECT_TRUE(sameNumber(MathClass::_max(core, 0, -0.0), 0));
    core->defaultCompatibilityFlags = CompatibilityFlags::create(gc, 1);
    EXPECT_TRUE(sameNumber(MathClass::_min(core, -0.0, 0), 0));
    EXPECT_TRUE(sameNumber(MathClass::_max(core, 0, -0.0), -0.0));
    EXPECT_TRUE(std::isnan(MathClass::_min(core, kNaN, 1)));
    EXPECT_TRUE(std::isnan(MathClass::_max(core, 1, kNaN)));
    EXPECT_EQ(MathClass::_min(core, 1, 2), 1);
    EXPECT_EQ(MathClass::_max(core, 1, 2), 2);
}

TEST_F(MathNumberTest, RoundIsFloorOfXPlusAHalf) {
    struct Case {
        double x;
        double rounded;
    };
    for (auto [x, rounded] : {Case{-0.5, 0.0}, {-0.0, 0.0}, {2.5, 3}, {-2.5, -2}, {0.49999999999999994, 1},
                              {kInf, kInf}, {-kInf, -kInf}, {kNaN, kNaN}, {-1.5, -1}})
        EXPECT_TRUE(sameNumber(MathClass::round(x), rounded)) << x;
}

TEST_F(MathNumberTest, RandomStaysInTheUnitInterval) {
    MathClass math;
    for (int i = 0; i < 1000; ++i) {
        const double value = math.random();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
    }
}

TEST_F(MathNumberTest, ConvertChecksThePrecisionOfEachMode) {
    EXPECT_EQ(textOf(NumberClass::_convert(toplevel, 1, 21, 2)), "1.00000000000000000000");
    EXPECT_EQ(textOf(NumberClass::_convert(toplevel, 3.14159, 2, 1)), "3.14");
    EXPECT_EQ(textOf(NumberClass::_convert(toplevel, 12345, 2, 3)), "1.23e+4");
    struct Case {
        int32_t precision;
        int32_t mode;
    };
    for (auto [precision, mode] : {Case{21, 1}, {0, 2}, {22, 2}, {-1, 3}, {21, 3}}) {
        const Raised raised = this->raised([&] { NumberClass::_convert(toplevel, 1, precision, mode); });
        EXPECT_EQ(raised.classId, Toplevel::kRangeErrorClass) << precision << " " << mode;
        EXPECT_EQ(raised.errorId, 1002);
    }
}

TEST_F(MathNumberTest, RadixTextAndItsErrors) {
    EXPECT_EQ(textOf(NumberClass::_numberToString(toplevel, 255, 16)), "ff");
    EXPECT_EQ(textOf(NumberClass::_numberToString(toplevel, 255, 2)), "11111111");
    EXPECT_EQ(textOf(NumberClass::_numberToString(toplevel, 0.5, 10)), "0.5");
    EXPECT_EQ(textOf(NumberClass::_numberToString(toplevel, kNaN, 2)), "NaN");
    EXPECT_EQ(textOf(NumberClass::_numberToString(toplevel, -kInf, 1)), "-Infinity") << "checked before the radix";
    for (int32_t radix : {1, 37, 0}) {
        const Raised raised = this->raised([&] { NumberClass::_numberToString(toplevel, 5, radix); });
        EXPECT_EQ(raised.errorId, 1003);
        EXPECT_EQ(raised.message, "Error #1003: The radix argument must be between 2 and 36; got " +
                                      std::to_string(radix) + ".");
    }
}

TEST(NumberClassTest, MinValueIsTheSmallestDenormal) { EXPECT_EQ(NumberClass::_minValue(), 5e-324); }

}  // namespace
}  // namespace Quenvar

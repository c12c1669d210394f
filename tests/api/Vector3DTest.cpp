// Vector3D as script sees it, in a world whose core is a player's core, so that code of
// a movie of a given version can run the methods: each operation through a table of
// vectors and the four components read back, the w each one keeps or sets, the null
// vectors that raise TypeError 1009, the shared axis constants, and the cosine clamp of
// angleBetween that only content the compatibility check marks gets.

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/CorePlayerWorld.h"
#include "tests/support/TestNumbers.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

// The first content version of compatibility level 7, for which the check answers true.
constexpr int32_t kClampingVersion = 16;

using Components = std::vector<double>;

// Vectors are built, changed and read back only through script calls on the class object, so a
// test sees what script code would see. Calls run without movie code on the stack unless they are
// wrapped in asContentOfVersion, and angleBetween depends on that difference.
class Vector3DTest : public CorePlayerWorldTest {
protected:
    Atom vectorClass() { return definition("Vector3D", "vantor.geom"); }
    // All four components are passed each time, so w is explicit in every vector made here and a
    // test can give it a value that would show up if an operation wrongly used it.
    Atom vector(double x, double y, double z, double w) {
        return keep(construct(vectorClass(), {number(x), number(y), number(z), number(w)}));
    }
    Atom axis(const char* name) { return keep(get(vectorClass(), name)); }
    // Reads through the script properties in the order x, y, z, w. The expected lists in the tests
    // must use the same order, because they are compared by position.
    Components components(Atom v) {
        Components values;
        for (const char* name : {"x", "y", "z", "w"}) values.push_back(core->toNumber(get(v, name)));
        return values;
    }
    double numberOf(Atom value) { return core->toNumber(value); }
    double angleBetween(Atom a, Atom b) { return numberOf(call(vectorClass(), "angleBetween", {a, b})); }
    // Runs `body` as code of a movie of `swfVersion`.
    template <class Body>
    auto asContentOfVersion(int32_t swfVersion, Body&& body) {
        // The namespace must be spelled out: inside the class the plain name finds this member,
        // which hides the free function of the same name.
        return Quenvar::asContentOfVersion(*this, player.get(), swfVersion, std::forward<Body>(body));
    }
};

// Each case changes `v` or makes a new vector from it; the four components of the result
// are compared exactly, signs of zeros included.
TEST_F(Vector3DTest, EachOperationGivesItsComponentsAndKeepsOrSetsW) {
    struct Case {
        const char* what;
        std::function<Atom()> result;
        Components expected;
    };
    // The lambdas capture by reference and run only in the loop below, so an error raised while
    // building or changing a vector is caught there and reported with the row's name.
    const Case cases[] = {
        {"new Vector3D()", [&] { return keep(construct(vectorClass())); }, {0, 0, 0, 0}},
        {"clone keeps w", [&] { return call(vector(1, kNaN, -0.0, 7), "clone"); }, {1, kNaN, -0.0, 7}},
        {"add has w 0",
         [&] { return call(vector(1, 2, 3, 4), "add", {vector(10, 20, 30, 5)}); },
         {11, 22, 33, 0}},
        {"subtract has w 0",
         [&] { return call(vector(1, 2, 3, 4), "subtract", {vector(10, 20, 30, 5)}); },
         {-9, -18, -27, 0}},
        {"X_AXIS x Y_AXIS has w 1",
         [&] { return call(axis("X_AXIS"), "crossProduct", {axis("Y_AXIS")}); },
         {0, 0, 1, 1}},
        {"crossProduct",
         [&] { return call(vector(1, 2, 3, 9), "crossProduct", {vector(4, 5, 6, 9)}); },
         {2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4, 1}},
        {"X_AXIS + Y_AXIS", [&] { return call(axis("X_AXIS"), "add", {axis("Y_AXIS")}); }, {1, 1, 0, 0}},
        {"scaleBy keeps w",
         [&] {
             // The methods that work in place are checked on the vector itself, not on what the
             // call returns.
             Atom v = vector(1, -2, 3, 4);
             call(v, "scaleBy", {number(2)});
             return v;
         },
         {2, -4, 6, 4}},
        {"incrementBy keeps w",
         [&] {
             Atom v = vector(1, 2, 3, 4);
             call(v, "incrementBy", {vector(10, 20, 30, 40)});
             return v;
         },
         {11, 22, 33, 4}},
        {"decrementBy keeps w",
         [&] {
             Atom v = vector(1, 2, 3, 4);
             call(v, "decrementBy", {vector(10, 20, 30, 40)});
             return v;
         },
         {-9, -18, -27, 4}},
        {"negate keeps w",
         [&] {
             // Negating 0 must give -0.0. The two compare equal, so only the sign check in the
             // loop below tells them apart.
             Atom v = vector(1, 0, -3, 4);
             call(v, "negate");
             return v;
         },
         {-1, -0.0, 3, 4}},
        {"project divides by w and keeps it",
         [&] {
             Atom v = vector(2, 4, 6, 2);
             call(v, "project");
             return v;
         },
         {1, 2, 3, 2}},
        {"project by w 0",
         [&] {
             // A w of 0 raises no error and follows floating-point division: 1/0 is Infinity, 0/0
             // is NaN and -1/0 is -Infinity.
             Atom v = vector(1, 0, -1, 0);
             call(v, "project");
             return v;
         },
         {kInfinity, kNaN, -kInfinity, 0}},
        {"copyFrom keeps w",
         [&] {
             Atom v = vector(1, 2, 3, 4);
             call(v, "copyFrom", {vector(5, 6, 7, 8)});
             return v;
         },
         {5, 6, 7, 4}},
        {"setTo keeps w",
         [&] {
             Atom v = vector(1, 2, 3, 4);
             call(v, "setTo", {number(7), number(8), number(9)});
             return v;
         },
         {7, 8, 9, 4}},
        {"normalize of (0, 0, 0, 5) leaves it",
         [&] {
             // The length comes from x, y and z alone, so w = 5 does not count and normalize
             // returns 0. The components must stay 0; dividing by that length would turn them into
             // NaN.
             Atom v = vector(0, 0, 0, 5);
             EXPECT_EQ(numberOf(call(v, "normalize")), 0);
             return v;
         },
         {0, 0, 0, 5}},
        {"normalize of (0, 3, 4, 1) scales by 1/5",
         [&] {
             // The length is sqrt(9 + 16) = 5. The expected values multiply by 1.0 / 5 because the
             // comparison is exact: 0.2 * 3 is 0.6000000000000001 in doubles, while 3.0 / 5 is
             // 0.6.
             Atom v = vector(0, 3, 4, 1);
             EXPECT_EQ(numberOf(call(v, "normalize")), 5);
             return v;
         },
         {0, (1.0 / 5) * 3, (1.0 / 5) * 4, 1}},
    };
    for (const Case& row : cases) {
        const Outcome outcome = attempt(row.result);
        // Stops the test here, since a call that threw has no result vector to read components
        // from.
        ASSERT_FALSE(outcome.threw) << row.what << ": " << outcome.error.message;
        const Components got = components(outcome.value);
        for (size_t i = 0; i < got.size(); ++i) {
            // NaN is not equal to itself, so it needs its own test; its sign is not compared.
            if (std::isnan(row.expected[i])) {
                EXPECT_TRUE(std::isnan(got[i])) << row.what << " component " << i;
                continue;
            }
            EXPECT_EQ(got[i], row.expected[i]) << row.what << " component " << i;
            EXPECT_EQ(std::signbit(got[i]), std::signbit(row.expected[i])) << row.what << " component " << i;
        }
    }
}

TEST_F(Vector3DTest, LengthsDotProductsAndDistancesLeaveWOut) {
    // 9 + 16 + 144 = 169, whose root is 13. Counting w = 7 would make the square 218.
    const Atom v = vector(3, 4, 12, 7);
    EXPECT_EQ(numberOf(get(v, "length")), 13);
    EXPECT_EQ(numberOf(get(v, "lengthSquared")), 169);
    EXPECT_EQ(numberOf(get(vector(0, 0, 0, 9), "length")), 0);
    EXPECT_TRUE(std::isnan(numberOf(get(vector(kNaN, 0, 0, 0), "length"))));
    // 4 + 10 + 18 = 32; the w values would add -10000.
    EXPECT_EQ(numberOf(call(vector(1, 2, 3, 100), "dotProduct", {vector(4, 5, 6, -100)})), 32);
    // The differences 3, 4 and 12 give 13; the w values differ by 100 and would swamp that.
    EXPECT_EQ(numberOf(call(vectorClass(), "distance", {vector(1, 1, 1, 50), vector(4, 5, 13, -50)})), 13);
    EXPECT_EQ(textOf(call(vector(1, 2, 3, 4), "toString")), "Vector3D(1, 2, 3)");
    EXPECT_EQ(textOf(call(vector(0.5, kNaN, -kInfinity, 0), "toString")), "Vector3D(0.5, NaN, -Infinity)");
}

TEST_F(Vector3DTest, EqualsAndNearEqualsCompareWOnlyWhenAsked) {
    struct Case {
        Components mine, theirs;
        const char* method;
        double tolerance;  // unused by equals
        bool allFour, answer;
    };
    // The nearEquals rows fix a strict comparison: a difference must be below the tolerance. Equal
    // vectors therefore fail with tolerance 0, and 1 against 1.5 fails with 0.5. A NaN component
    // makes both methods answer false, even against another NaN.
    const Case cases[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 5}, "equals", 0, false, true},
        {{1, 2, 3, 4}, {1, 2, 3, 5}, "equals", 0, true, false},
        {{1, 2, 3, 4}, {1, 2, 3, 4}, "equals", 0, true, true},
        {{1, 2, kNaN, 4}, {1, 2, kNaN, 4}, "equals", 0, false, false},
        {{1, 1, 1, 0}, {1.2, 0.9, 1, 9}, "nearEquals", 0.5, false, true},
        {{1, 1, 1, 0}, {1.2, 0.9, 1, 9}, "nearEquals", 0.5, true, false},
        {{1, 1, 1, 0}, {1, 1, 1, 0}, "nearEquals", 0, false, false},
        {{1, 1, 1, 0}, {1, 1, 1, 0}, "nearEquals", -1, false, false},
        {{1, 1, 1, 0}, {1, 1.5, 1, 0}, "nearEquals", 0.5, false, false},
        {{1, 1, 1, 0}, {1, 1, kNaN, 0}, "nearEquals", 100, false, false},
        {{1, 1, 1, 0}, {1, 1, 1, 0.25}, "nearEquals", 0.5, true, true},
    };
    for (const Case& row : cases) {
        const Atom mine = vector(row.mine[0], row.mine[1], row.mine[2], row.mine[3]);
        const Atom theirs = vector(row.theirs[0], row.theirs[1], row.theirs[2], row.theirs[3]);
        // nearEquals takes the tolerance between the other vector and the flag, while equals has
        // no such argument, so the argument list depends on the method.
        const bool near = std::string(row.method) == "nearEquals";
        const std::vector<Atom> args =
            near ? std::vector<Atom>{theirs, number(row.tolerance), row.allFour ? kTrueAtom : kFalseAtom}
                 : std::vector<Atom>{theirs, row.allFour ? kTrueAtom : kFalseAtom};
        // Compares with the Boolean atoms themselves, so a merely truthy result would fail. The
        // case index is a pointer difference, which works only because the loop takes rows by
        // reference.
        EXPECT_EQ(call(mine, row.method, args), row.answer ? kTrueAtom : kFalseAtom)
            << row.method << " " << row.tolerance << " " << row.allFour << " case " << (&row - cases);
    }
}

TEST_F(Vector3DTest, TheAxesAreSharedVectorsOfTheClassThatCannotBeReplaced) {
    EXPECT_EQ(components(axis("X_AXIS")), (Components{1, 0, 0, 0}));
    EXPECT_EQ(components(axis("Y_AXIS")), (Components{0, 1, 0, 0}));
    EXPECT_EQ(components(axis("Z_AXIS")), (Components{0, 0, 1, 0}));
    EXPECT_EQ(get(axis("X_AXIS"), "constructor"), vectorClass());
    set(axis("X_AXIS"), "x", number(5));
    // A fresh lookup sees the 5, so the class hands out one shared object rather than a copy. The
    // checks of the original components have to come before this change.
    EXPECT_EQ(components(axis("X_AXIS")), (Components{5, 0, 0, 0}));
    const Raised replaced = raised([&] { set(vectorClass(), "X_AXIS", vector(1, 0, 0, 0)); });
    EXPECT_EQ(replaced.classId, Toplevel::kReferenceErrorClass);
    // Still 5 and not 1: the refused assignment left the changed vector in place.
    EXPECT_EQ(components(axis("X_AXIS")), (Components{5, 0, 0, 0}));
}

// The cosine rounds to just above 1 for a vector and itself: content that the check
// marks clamps it, other code takes acos of it.
TEST_F(Vector3DTest, AngleBetweenClampsTheCosineOnlyForContentTheCheckMarks) {
    EXPECT_DOUBLE_EQ(angleBetween(axis("X_AXIS"), axis("Y_AXIS")), std::numbers::pi / 2);
    // The cosine is -2 / (1 * 2) = -1 exactly, so the angle can be compared without a tolerance.
    EXPECT_EQ(angleBetween(axis("X_AXIS"), vector(-2, 0, 0, 0)), std::numbers::pi);
    const Atom diagonal = vector(1, 1, 1, 0);
    // The dot product is 3, but sqrt(3) * sqrt(3) rounds to just below 3, so the quotient exceeds
    // 1 and acos gives NaN. This call runs outside any movie's code, which does not get the clamp.
    EXPECT_TRUE(std::isnan(angleBetween(diagonal, diagonal)));
    // Versions 15 and 16 pin both sides of the boundary: the first still gives NaN, while the
    // second clamps the cosine to 1, whose acos is 0.
    EXPECT_TRUE(std::isnan(
        asContentOfVersion(kClampingVersion - 1, [&] { return angleBetween(diagonal, diagonal); })));
    EXPECT_EQ(asContentOfVersion(kClampingVersion, [&] { return angleBetween(diagonal, diagonal); }), 0);
    // With a zero length the cosine is 0 / 0, and the clamp must let that NaN through instead of
    // turning it into an angle.
    EXPECT_TRUE(std::isnan(asContentOfVersion(kClampingVersion, [&] {
        return angleBetween(vector(0, 0, 0, 0), axis("X_AXIS"));
    }))) << "a zero-length vector";
}

TEST_F(Vector3DTest, MethodsRaiseTypeError1009ForANullVectorAndChangeNothing) {
    const Atom v = vector(1, 2, 3, 4);
    const Atom nothing = kNullObjectAtom;
    struct Case {
        const char* what;
        std::function<void()> use;
    };
    // The static methods take two vectors, so each position gets its own null row; one row could
    // not show that both arguments are checked.
    const Case cases[] = {
        {"dotProduct", [&] { call(v, "dotProduct", {nothing}); }},
        {"crossProduct", [&] { call(v, "crossProduct", {nothing}); }},
        {"incrementBy", [&] { call(v, "incrementBy", {nothing}); }},
        {"decrementBy", [&] { call(v, "decrementBy", {nothing}); }},
        {"add", [&] { call(v, "add", {nothing}); }},
        {"subtract", [&] { call(v, "subtract", {nothing}); }},
        {"equals", [&] { call(v, "equals", {nothing}); }},
        {"nearEquals",
         [&] {
             call(v, "nearEquals", {nothing, number(1)});
         }},
        {"copyFrom", [&] { call(v, "copyFrom", {nothing}); }},
        {"distance's first",
         [&] {
             call(vectorClass(), "distance", {nothing, v});
         }},
        {"distance's second",
         [&] {
             call(vectorClass(), "distance", {v, nothing});
         }},
        {"angleBetween's first",
         [&] {
             call(vectorClass(), "angleBetween", {nothing, v});
         }},
        {"angleBetween's second",
         [&] {
             call(vectorClass(), "angleBetween", {v, nothing});
         }},
    };
    for (const Case& row : cases) {
        const Raised error = raised(row.use);
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << row.what;
        EXPECT_EQ(error.errorId, ErrorId::NullObjectReference) << row.what;
    }
    // One check after the loop covers every row because they share v. It matters for incrementBy,
    // decrementBy and copyFrom, which would otherwise write to v: they must raise before storing
    // any component.
    EXPECT_EQ(components(v), (Components{1, 2, 3, 4}));
}

}  // namespace
}  // namespace Quenvar

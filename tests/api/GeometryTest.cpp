// The geometry value classes as script sees them, each through a table of calls and the
// text `toString` gives or the numbers read back, with the null arguments that raise
// TypeError 1009; and the natives' view of them: the integer rectangle and the colour
// transform record made from what scripts stored, NaN, infinities and huge values
// included, without an invalid conversion on the way.

#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "api/geom/ColorTransformObject.h"
#include "api/geom/RectangleObject.h"
#include "base/geom/ColorTransform.h"
#include "base/geom/SRECT.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/support/TestNumbers.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

// Drives the geometry classes through script calls made from C++ and checks the results as text,
// as numbers or as raised errors. Tests build instances with `numbers` and its shorthands, act on
// them with `call`, `get` and `set`, and read them back with `described` or one of the field
// readers. The tables hold lambdas, not finished values, so a row's calls run inside `attempt` or
// `raised` and a script error becomes data to check. The tests of what natives read cast the atom
// to its native object and call its conversion directly. `SetUp` has to load the library before a
// class can be looked up.
class GeometryTest : public WorkerWorldTest {
protected:
    // The base set-up comes first because `loadApiLibrary` works on this fixture, and `geomClass`
    // in turn relies on the loaded library for its lookups in `vantor.geom`.
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }

    Atom geomClass(const char* name) { return definition(name, "vantor.geom"); }
    // The values become positional constructor arguments, so their order has to follow the script
    // constructor's parameters. Passing fewer values leaves the rest to the constructor.
    Atom numbers(const char* className, const std::vector<double>& values) {
        std::vector<Atom> args;
        for (double value : values) args.push_back(number(value));
        return keep(construct(geomClass(className), args));
    }
    Atom point(double x, double y) { return numbers("Point", {x, y}); }
    Atom rect(double x, double y, double width, double height) {
        return numbers("Rectangle", {x, y, width, height});
    }
    // With this argument order a point maps to (a*x + c*y + tx, b*x + d*y + ty). For example (1,
    // 2, 3, 4) without translation takes (1, 1) to (4, 6).
    Atom matrix(double a, double b, double c, double d, double tx, double ty) {
        return numbers("Matrix", {a, b, c, d, tx, ty});
    }
    // Comparing text lets a row expect NaN, which a comparison of two doubles can't do because NaN
    // is unequal to itself.
    std::string described(Atom value) { return textOf(call(value, "toString")); }
    double numberAt(Atom object, const char* name) { return core->toNumber(get(object, name)); }
    // Values come back in the order of `names`. Comparing two such vectors uses `==` on doubles,
    // so -0 matches 0 and a NaN matches nothing; tests that care about either use `std::signbit`
    // or `std::isnan` as well.
    std::vector<double> fields(Atom object, const std::vector<const char*>& names) {
        std::vector<double> values;
        for (const char* name : names) values.push_back(numberAt(object, name));
        return values;
    }
    std::vector<double> pointFields(Atom p) { return fields(p, {"x", "y"}); }
    std::vector<double> matrixFields(Atom m) { return fields(m, {"a", "b", "c", "d", "tx", "ty"}); }
    // This is the order in which the `ColorTransform` constructor takes its arguments, so a vector
    // given to `numbers` can be compared directly with the result.
    std::vector<double> transformFields(Atom t) {
        return fields(t, {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                          "redOffset", "greenOffset", "blueOffset", "alphaOffset"});
    }

    // `make` runs when `expectTexts` reaches the row, not while the table is being built, so
    // objects are fresh and an error is reported under the row's `what`.
    struct TextCase {
        const char* what;
        std::function<Atom()> make;
        const char* text;
    };
    // A failed `ASSERT_FALSE` returns from this helper only: the remaining rows are skipped, but
    // the calling test carries on. It must be fatal here because there is no usable value after a
    // throw. A wrong text is reported with `EXPECT_EQ`, and the following rows still run.
    void expectTexts(const std::vector<TextCase>& cases) {
        for (const TextCase& row : cases) {
            const Outcome outcome = attempt(row.make);
            ASSERT_FALSE(outcome.threw) << row.what << ": " << outcome.error.message;
            EXPECT_EQ(described(outcome.value), row.text) << row.what;
        }
    }
    struct NullCase {
        const char* what;
        std::function<void()> use;
    };
    // Both the class and the id are checked, so a different TypeError, such as a failed coercion,
    // doesn't pass for a null reference.
    void expectNullErrors(const std::vector<NullCase>& cases) {
        for (const NullCase& row : cases) {
            const Raised error = raised(row.use);
            EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << row.what;
            EXPECT_EQ(error.errorId, ErrorId::NullObjectReference) << row.what;
        }
    }
};

// ----- Point

TEST_F(GeometryTest, PointsAreMadeMovedAndCombinedAsTheirTextsShow) {
    // Methods that change the point in place are followed by `return p`, so the text shows the
    // receiver and not the result of the call. `clone`, `add`, `subtract`, `polar` and
    // `interpolate` are described by what they return.
    expectTexts({
        {"new Point()", [&] { return construct(geomClass("Point")); }, "(x=0, y=0)"},
        {"polar(2, 0)",
         [&] {
             return call(geomClass("Point"), "polar", {number(2), number(0)});
         },
         "(x=2, y=0)"},
        {"interpolate halfway",
         [&] {
             // The factor is the weight of the first point: the result is second + f * (first -
             // second). Here x is 4 + 0.5 * (0 - 4) = 2 and y is 2 + 0.5 * (0 - 2) = 1.
             return call(geomClass("Point"), "interpolate", {point(0, 0), point(4, 2), number(0.5)});
         },
         "(x=2, y=1)"},
        {"interpolate at 1 is the first",
         [&] {
             return call(geomClass("Point"), "interpolate", {point(1, 2), point(3, 4), number(1)});
         },
         "(x=1, y=2)"},
        {"interpolate at 0 is the second",
         [&] {
             return call(geomClass("Point"), "interpolate", {point(1, 2), point(3, 4), number(0)});
         },
         "(x=3, y=4)"},
        {"interpolate past 1 extrapolates",
         [&] {
             // The factor isn't clamped to 0..1: x is 3 + 2 * (1 - 3) = -1.
             return call(geomClass("Point"), "interpolate", {point(1, 0), point(3, 0), number(2)});
         },
         "(x=-1, y=0)"},
        {"add", [&] { return call(point(1, 2), "add", {point(10, 20)}); }, "(x=11, y=22)"},
        {"subtract", [&] { return call(point(1, 2), "subtract", {point(10, 20)}); }, "(x=-9, y=-18)"},
        {"clone", [&] { return call(point(1.5, kNaN), "clone"); }, "(x=1.5, y=NaN)"},
        {"offset",
         [&] {
             Atom p = point(1, 2);
             call(p, "offset", {number(3), number(-4)});
             return p;
         },
         "(x=4, y=-2)"},
        {"normalize of (0, 0)",
         [&] {
             // The length is 0, so a plain division would give 1 / 0 * 0 = NaN in both fields. The
             // point has to stay as it was.
             Atom p = point(0, 0);
             call(p, "normalize", {number(1)});
             return p;
         },
         "(x=0, y=0)"},
        {"normalize of a NaN point",
         [&] {
             // The length of this point is NaN. Scaling by it would turn y into NaN too, so the y
             // of 1 shows that the point was left alone.
             Atom p = point(kNaN, 1);
             call(p, "normalize", {number(1)});
             return p;
         },
         "(x=NaN, y=1)"},
        {"copyFrom",
         [&] {
             Atom p = point(0, 0);
             call(p, "copyFrom", {point(-1, kInfinity)});
             return p;
         },
         "(x=-1, y=Infinity)"},
        {"setTo",
         [&] {
             Atom p = point(0, 0);
             call(p, "setTo", {number(7), number(8)});
             return p;
         },
         "(x=7, y=8)"},
    });
}

TEST_F(GeometryTest, PointLengthsDistancesAndNormalizedPointsFollowTheirFormulas) {
    EXPECT_EQ(numberAt(point(3, 4), "length"), 5);
    EXPECT_EQ(core->toNumber(call(geomClass("Point"), "distance", {point(1, 1), point(4, 5)})), 5);
    // `length` is the argument given to `normalize`. A negative one turns the point around: (3, 4)
    // with -2 ends at about (-1.2, -1.6).
    struct Case {
        double x, y, length, expectedX, expectedY;
    };
    // The expected values divide first and multiply second, because the comparison is exact: (1.0
    // / 5) * 3 is 0.6000000000000001, whereas 3.0 / 5 is 0.6.
    for (const Case& row :
         {Case{3, 4, 1, (1.0 / 5) * 3, (1.0 / 5) * 4}, Case{3, 4, -2, (-2.0 / 5) * 3, (-2.0 / 5) * 4}}) {
        Atom p = point(row.x, row.y);
        call(p, "normalize", {number(row.length)});
        EXPECT_EQ(pointFields(p), (std::vector<double>{row.expectedX, row.expectedY})) << row.length;
    }
    // The cosine of the double nearest pi/2 is about 6e-17 and not 0, so the expected x is
    // computed in the same way. The sine rounds to exactly 1, which makes y exactly 2.
    const Atom polar = call(geomClass("Point"), "polar", {number(2), number(std::numbers::pi / 2)});
    EXPECT_EQ(pointFields(polar), (std::vector<double>{2 * std::cos(std::numbers::pi / 2), 2}));
    EXPECT_EQ(call(point(1, 2), "equals", {point(1, 2)}), kTrueAtom);
    // `equals` compares the fields as numbers, so two points holding NaN in the same place are not
    // equal.
    EXPECT_EQ(call(point(kNaN, 0), "equals", {point(kNaN, 0)}), kFalseAtom);
}

TEST_F(GeometryTest, PointMethodsRaiseTypeError1009ForANullPoint) {
    const Atom p = point(1, 2);
    const Atom nothing = kNullObjectAtom;
    // The two-point methods get the null in either position, since checking one argument says
    // nothing about the other.
    expectNullErrors({
        {"equals", [&] { call(p, "equals", {nothing}); }},
        {"add", [&] { call(p, "add", {nothing}); }},
        {"subtract", [&] { call(p, "subtract", {nothing}); }},
        {"copyFrom", [&] { call(p, "copyFrom", {nothing}); }},
        {"interpolate's second",
         [&] {
             // With a factor of 1 the result would equal the first point, yet a null second point
             // still raises: it is read whatever the factor is.
             call(geomClass("Point"), "interpolate", {p, nothing, number(1)});
         }},
        {"interpolate's first",
         [&] {
             call(geomClass("Point"), "interpolate", {nothing, p, number(1)});
         }},
        {"distance's first",
         [&] {
             call(geomClass("Point"), "distance", {nothing, p});
         }},
        {"distance's second",
         [&] {
             call(geomClass("Point"), "distance", {p, nothing});
         }},
    });
    // `p` was the receiver of the first four rows, so this also shows that a `copyFrom` that
    // failed wrote nothing.
    EXPECT_EQ(pointFields(p), (std::vector<double>{1, 2}));
}

// ----- Rectangle

TEST_F(GeometryTest, RectanglesAreChangedAndCombinedAsTheirTextsShow) {
    // An atom refers to its object, so passing `r` by value still lets `change` alter the
    // rectangle that is returned. This turns a setter or a method without a useful result into
    // something `expectTexts` can describe.
    auto changed = [&](Atom r, const std::function<void(Atom)>& change) {
        change(r);
        return r;
    };
    // Setting `left` or `top` moves that edge and keeps the opposite one: top -2 on a height of 10
    // gives 10 - (-2) = 12. Setting `right` or `bottom` changes the size alone. An intersection
    // takes the larger left and top and the smaller right and bottom, so (0, 0, 10, 10) with (5,
    // -5, 10, 10) spans 5..10 by 0..5. A union with an empty side copies the other side, and an
    // intersection with an empty side is all zeros.
    expectTexts({
        {"toString", [&] { return rect(1, 2.5, 3, 4); }, "(x=1, y=2.5, w=3, h=4)"},
        {"new Rectangle()", [&] { return construct(geomClass("Rectangle")); }, "(x=0, y=0, w=0, h=0)"},
        {"left 2 keeps the right edge",
         [&] { return changed(rect(0, 0, 10, 10), [&](Atom r) { set(r, "left", number(2)); }); },
         "(x=2, y=0, w=8, h=10)"},
        {"then right 5",
         [&] {
             // After `left` the rectangle is (2, 0, 8, 10), so `right` 5 leaves a width of 5 - 2 =
             // 3.
             return changed(rect(0, 0, 10, 10), [&](Atom r) {
                 set(r, "left", number(2));
                 set(r, "right", number(5));
             });
         },
         "(x=2, y=0, w=3, h=10)"},
        {"top keeps the bottom edge",
         [&] { return changed(rect(0, 0, 10, 10), [&](Atom r) { set(r, "top", number(-2)); }); },
         "(x=0, y=-2, w=10, h=12)"},
        {"bottom", [&] { return changed(rect(0, 1, 10, 10), [&](Atom r) { set(r, "bottom", number(4)); }); },
         "(x=0, y=1, w=10, h=3)"},
        {"topLeft keeps the bottom right corner",
         [&] { return changed(rect(0, 0, 10, 10), [&](Atom r) { set(r, "topLeft", point(2, 3)); }); },
         "(x=2, y=3, w=8, h=7)"},
        {"bottomRight",
         [&] { return changed(rect(1, 1, 10, 10), [&](Atom r) { set(r, "bottomRight", point(4, 5)); }); },
         "(x=1, y=1, w=3, h=4)"},
        {"size", [&] { return changed(rect(1, 1, 10, 10), [&](Atom r) { set(r, "size", point(4, 5)); }); },
         "(x=1, y=1, w=4, h=5)"},
        {"topLeft getter", [&] { return get(rect(1, 2, 3, 4), "topLeft"); }, "(x=1, y=2)"},
        {"bottomRight getter", [&] { return get(rect(1, 2, 3, 4), "bottomRight"); }, "(x=4, y=6)"},
        {"size getter", [&] { return get(rect(1, 2, 3, 4), "size"); }, "(x=3, y=4)"},
        {"inflate",
         [&] {
             // Both opposite sides move outwards, so the size grows by twice the argument: x is 0
             // - 1, the width is 10 + 2 * 1 and the height is 10 + 2 * 2.
             return changed(rect(0, 0, 10, 10), [&](Atom r) { call(r, "inflate", {number(1), number(2)}); });
         },
         "(x=-1, y=-2, w=12, h=14)"},
        {"inflatePoint",
         [&] { return changed(rect(0, 0, 10, 10), [&](Atom r) { call(r, "inflatePoint", {point(1, 2)}); }); },
         "(x=-1, y=-2, w=12, h=14)"},
        {"inflatePoint by a negative point",
         [&] {
             // Shrinking past the middle isn't clamped: x is 0 + 6 and the width is 10 - 12 = -2,
             // which then counts as empty.
             return changed(rect(0, 0, 10, 10), [&](Atom r) { call(r, "inflatePoint", {point(-6, 0)}); });
         },
         "(x=6, y=0, w=-2, h=10)"},
        {"offsetPoint",
         [&] { return changed(rect(0, 0, 10, 10), [&](Atom r) { call(r, "offsetPoint", {point(1, 2)}); }); },
         "(x=1, y=2, w=10, h=10)"},
        {"setEmpty", [&] { return changed(rect(1, 2, 3, 4), [&](Atom r) { call(r, "setEmpty"); }); },
         "(x=0, y=0, w=0, h=0)"},
        {"copyFrom",
         [&] {
             return changed(rect(0, 0, 0, 0), [&](Atom r) { call(r, "copyFrom", {rect(1, 2, kNaN, 4)}); });
         },
         "(x=1, y=2, w=NaN, h=4)"},
        {"setTo",
         [&] {
             return changed(rect(0, 0, 0, 0), [&](Atom r) {
                 // The negative width is stored as given and not normalized into a positive one
                 // with a moved x.
                 call(r, "setTo", {number(1), number(2), number(-3), number(4)});
             });
         },
         "(x=1, y=2, w=-3, h=4)"},
        {"clone", [&] { return call(rect(1, 2, -3, 4), "clone"); }, "(x=1, y=2, w=-3, h=4)"},
        {"edge-touching intersection is empty",
         [&] { return call(rect(0, 0, 10, 10), "intersection", {rect(10, 0, 10, 10)}); },
         "(x=0, y=0, w=0, h=0)"},
        {"edge-touching union", [&] { return call(rect(0, 0, 10, 10), "union", {rect(10, 0, 10, 10)}); },
         "(x=0, y=0, w=20, h=10)"},
        {"overlapping intersection",
         [&] { return call(rect(0, 0, 10, 10), "intersection", {rect(5, -5, 10, 10)}); },
         "(x=5, y=0, w=5, h=5)"},
        {"an empty receiver's union copies the other, NaN and all",
         [&] { return call(rect(0, 0, 0, 10), "union", {rect(kNaN, 1, 2, 3)}); }, "(x=NaN, y=1, w=2, h=3)"},
        {"a negative width is empty in a union",
         [&] { return call(rect(0, 0, -5, 10), "union", {rect(1, 1, 2, 2)}); }, "(x=1, y=1, w=2, h=2)"},
        {"and the other way round", [&] { return call(rect(1, 1, 2, 2), "union", {rect(0, 0, -5, 10)}); },
         "(x=1, y=1, w=2, h=2)"},
        {"a negative width is empty in an intersection",
         [&] { return call(rect(0, 0, 10, 10), "intersection", {rect(8, 0, -5, 10)}); },
         "(x=0, y=0, w=0, h=0)"},
        {"a NaN overlap is returned as computed",
         [&] { return call(rect(0, 0, 10, 10), "intersection", {rect(kNaN, 0, 5, 5)}); },
         "(x=NaN, y=0, w=NaN, h=5)"},
        {"an empty receiver's intersection with null",
         [&] { return call(rect(0, 0, 0, 0), "intersection", {kNullObjectAtom}); }, "(x=0, y=0, w=0, h=0)"},
    });
}

// The emptiness test behaves like width <= 0 or height <= 0, which is false for NaN; that is why a
// NaN size is not empty and a NaN overlap intersects. For `containsRect` the inner right and
// bottom must lie past the receiver's left and top and not beyond its right and bottom. A
// zero-size rectangle at (0, 0) fails this because 0 > 0 is false, one at (1, 1) passes, and the
// receiver passes against itself.
TEST_F(GeometryTest, RectangleTestsCountTheLeftAndTopEdgesInsideAndNaNSizesAsNotEmpty) {
    struct Case {
        const char* what;
        std::function<Atom()> test;
        bool holds;
    };
    const Case cases[] = {
        {"the right edge is outside",
         [&] {
             // The test on the right side is strict: 10 < 0 + 10 is false although y is well
             // inside.
             return call(rect(0, 0, 10, 10), "contains", {number(10), number(5)});
         },
         false},
        {"the top left corner is inside",
         [&] {
             return call(rect(0, 0, 10, 10), "contains", {number(0), number(0)});
         },
         true},
        {"containsPoint", [&] { return call(rect(0, 0, 10, 10), "containsPoint", {point(9.5, 9.5)}); }, true},
        {"a NaN width is not empty", [&] { return call(rect(0, 0, kNaN, 5), "isEmpty"); }, false},
        {"a negative width is empty", [&] { return call(rect(0, 0, -1, 5), "isEmpty"); }, true},
        {"a zero height is empty", [&] { return call(rect(0, 0, 1, 0), "isEmpty"); }, true},
        {"touching rectangles do not intersect",
         [&] { return call(rect(0, 0, 10, 10), "intersects", {rect(10, 0, 10, 10)}); }, false},
        {"overlapping ones do", [&] { return call(rect(0, 0, 10, 10), "intersects", {rect(9, 9, 10, 10)}); },
         true},
        {"a NaN overlap intersects",
         [&] { return call(rect(0, 0, 10, 10), "intersects", {rect(kNaN, 0, 5, 5)}); }, true},
        {"a negative width intersects nothing",
         [&] { return call(rect(0, 0, 10, 10), "intersects", {rect(5, 0, -2, 5)}); }, false},
        {"an empty receiver intersects nothing, not even null",
         [&] { return call(rect(0, 0, 0, 0), "intersects", {kNullObjectAtom}); }, false},
        {"containsRect of an inner rectangle",
         [&] { return call(rect(0, 0, 10, 10), "containsRect", {rect(1, 1, 2, 2)}); }, true},
        {"containsRect of the receiver itself",
         [&] { return call(rect(0, 0, 10, 10), "containsRect", {rect(0, 0, 10, 10)}); }, true},
        {"a zero-size rectangle on the left edge",
         [&] { return call(rect(0, 0, 10, 10), "containsRect", {rect(0, 0, 0, 0)}); }, false},
        {"a zero-size rectangle inside",
         [&] { return call(rect(0, 0, 10, 10), "containsRect", {rect(1, 1, 0, 0)}); }, true},
        {"an empty receiver contains nothing",
         [&] { return call(rect(0, 0, -10, 10), "containsRect", {rect(-5, 1, 1, 1)}); }, false},
        {"equals", [&] { return call(rect(1, 2, 3, 4), "equals", {rect(1, 2, 3, 4)}); }, true},
        {"NaN equals nothing", [&] { return call(rect(1, 2, kNaN, 4), "equals", {rect(1, 2, kNaN, 4)}); },
         false},
    };
    // Here a failed assertion ends the whole test, as the loop is in the test body. Comparing with
    // `boolToAtom` demands a real boolean atom, so a number that merely converts to true doesn't
    // pass.
    for (const Case& row : cases) {
        const Outcome outcome = attempt(row.test);
        ASSERT_FALSE(outcome.threw) << row.what << ": " << outcome.error.message;
        EXPECT_EQ(outcome.value, boolToAtom(row.holds)) << row.what;
    }
    // `right` is x + width = 1 + 3 and `bottom` is y + height = 2 + 4; neither is a stored size.
    EXPECT_EQ(numberAt(rect(1, 2, 3, 4), "right"), 4);
    EXPECT_EQ(numberAt(rect(1, 2, 3, 4), "bottom"), 6);
}

TEST_F(GeometryTest, RectangleMethodsRaiseTypeError1009ForANullArgumentAndChangeNothing) {
    // Nearly all rows share this one rectangle, so a partial write by a call that raised would
    // show in the text checked at the end.
    const Atom r = rect(1, 2, 3, 4);
    const Atom nothing = kNullObjectAtom;
    // `union` reads its argument even when the receiver is empty, so null raises there.
    // `intersection` and `intersects` look at the receiver first: with an empty one they return
    // (0, 0, 0, 0) and false for null, as the earlier tables show, and raise only for a receiver
    // such as `r` that isn't empty.
    expectNullErrors({
        {"containsPoint", [&] { call(r, "containsPoint", {nothing}); }},
        {"containsRect", [&] { call(r, "containsRect", {nothing}); }},
        {"inflatePoint", [&] { call(r, "inflatePoint", {nothing}); }},
        {"offsetPoint", [&] { call(r, "offsetPoint", {nothing}); }},
        {"equals", [&] { call(r, "equals", {nothing}); }},
        {"copyFrom", [&] { call(r, "copyFrom", {nothing}); }},
        {"topLeft", [&] { set(r, "topLeft", nothing); }},
        {"bottomRight", [&] { set(r, "bottomRight", nothing); }},
        {"size", [&] { set(r, "size", nothing); }},
        {"union", [&] { call(r, "union", {nothing}); }},
        {"an empty receiver's union", [&] { call(rect(0, 0, 0, 0), "union", {nothing}); }},
        {"intersection", [&] { call(r, "intersection", {nothing}); }},
        {"intersects", [&] { call(r, "intersects", {nothing}); }},
    });
    EXPECT_EQ(described(r), "(x=1, y=2, w=3, h=4)");
}

// ----- Matrix

TEST_F(GeometryTest, MatricesAreBuiltInvertedAndConcatenatedAsTheirTextsShow) {
    // The matrix methods used with this alter the receiver, so the lambda hands back the matrix
    // itself for `expectTexts` to describe.
    auto changed = [&](Atom m, const std::function<void(Atom)>& change) {
        change(m);
        return m;
    };
    // `invert` has two paths. With b and c both 0 it takes reciprocals without looking for zero,
    // so a = 0 gives Infinity and tx = -1 * Infinity. Otherwise it uses the determinant, and a
    // zero one, as in 1 * 4 - 2 * 2, gives the identity. For (0, 1, -1, 0, 3, 4) the determinant
    // is 1 and the translation becomes (-4, 3). `transformPoint` adds the translation,
    // `deltaTransformPoint` leaves it out.
    expectTexts({
        {"new Matrix() is the identity", [&] { return construct(geomClass("Matrix")); },
         "(a=1, b=0, c=0, d=1, tx=0, ty=0)"},
        {"invert without shear",
         [&] { return changed(matrix(2, 0, 0, 4, 10, 20), [&](Atom m) { call(m, "invert"); }); },
         "(a=0.5, b=0, c=0, d=0.25, tx=-5, ty=-5)"},
        {"invert of a zero scale gives infinities",
         [&] { return changed(matrix(0, 0, 0, 5, 1, 1), [&](Atom m) { call(m, "invert"); }); },
         "(a=Infinity, b=0, c=0, d=0.2, tx=-Infinity, ty=-0.2)"},
        {"invert of a singular matrix is the identity",
         [&] { return changed(matrix(1, 2, 2, 4, 7, 8), [&](Atom m) { call(m, "invert"); }); },
         "(a=1, b=0, c=0, d=1, tx=0, ty=0)"},
        {"invert with shear",
         [&] { return changed(matrix(0, 1, -1, 0, 3, 4), [&](Atom m) { call(m, "invert"); }); },
         "(a=0, b=-1, c=1, d=0, tx=-4, ty=3)"},
        {"concat of scales and translations",
         [&] {
             // The receiver's transform applies first and the argument's second, so tx is 10 * 1 +
             // 5 = 15.
             return changed(matrix(2, 0, 0, 2, 10, 0),
                            [&](Atom m) { call(m, "concat", {matrix(1, 0, 0, 1, 5, 5)}); });
         },
         "(a=2, b=0, c=0, d=2, tx=15, ty=5)"},
        {"concat in the other order",
         [&] {
             // With the operands swapped the translation of 5 is scaled as well: tx is 5 * 2 + 10
             // = 20 and ty is 5 * 2 + 0 = 10.
             return changed(matrix(1, 0, 0, 1, 5, 5),
                            [&](Atom m) { call(m, "concat", {matrix(2, 0, 0, 2, 10, 0)}); });
         },
         "(a=2, b=0, c=0, d=2, tx=20, ty=10)"},
        {"concat with a rotation is the full product",
         [&] {
             // The receiver's translation (1, 2) goes through the rotation: tx is 0 * 1 + -1 * 2 =
             // -2 and ty is 1 * 1 + 0 * 2 = 1.
             return changed(matrix(1, 0, 0, 1, 1, 2),
                            [&](Atom m) { call(m, "concat", {matrix(0, 1, -1, 0, 0, 0)}); });
         },
         "(a=0, b=1, c=-1, d=0, tx=-2, ty=1)"},
        {"a matrix concatenated with its clone is squared",
         [&] {
             // The clone is made before `concat` starts, so the argument keeps its old values
             // while the receiver changes. The result is a = 2 * 2, d = 3 * 3, tx = 1 * 2 + 1 and
             // ty = 1 * 3 + 1.
             return changed(matrix(2, 0, 0, 3, 1, 1), [&](Atom m) { call(m, "concat", {call(m, "clone")}); });
         },
         "(a=4, b=0, c=0, d=9, tx=3, ty=4)"},
        {"an infinite scale keeps b at 0 through the shortcut",
         [&] {
             // When neither matrix has shear, the products for b and c are skipped. Computing b in
             // full would give Infinity * 0 = NaN, so the 0 in the text proves that the shortcut
             // was taken.
             return changed(matrix(kInfinity, 0, 0, 1, 0, 0),
                            [&](Atom m) { call(m, "concat", {matrix(1, 0, 0, 1, 0, 0)}); });
         },
         "(a=Infinity, b=0, c=0, d=1, tx=0, ty=0)"},
        {"and gives NaN through the full product",
         [&] {
             // The argument's c of 1 forces the full product, where b is Infinity * 0 + 0 * 1 =
             // NaN. The other fields stay free of NaN because a is multiplied by 1 there or isn't
             // used.
             return changed(matrix(kInfinity, 0, 0, 1, 0, 0),
                            [&](Atom m) { call(m, "concat", {matrix(1, 0, 1, 1, 0, 0)}); });
         },
         "(a=Infinity, b=NaN, c=1, d=1, tx=0, ty=0)"},
        {"translate",
         [&] {
             return changed(matrix(1, 0, 0, 1, 1, 1), [&](Atom m) {
                 call(m, "translate", {number(2), number(3)});
             });
         },
         "(a=1, b=0, c=0, d=1, tx=3, ty=4)"},
        {"scale",
         [&] {
             // The x factor applies to a, c and tx and the y factor to b, d and ty, so b is 2 * 10
             // = 20 while c is 3 * 2 = 6. The translation is scaled too.
             return changed(matrix(1, 2, 3, 4, 5, 6), [&](Atom m) {
                 call(m, "scale", {number(2), number(10)});
             });
         },
         "(a=2, b=20, c=6, d=40, tx=10, ty=60)"},
        {"identity", [&] { return changed(matrix(1, 2, 3, 4, 5, 6), [&](Atom m) { call(m, "identity"); }); },
         "(a=1, b=0, c=0, d=1, tx=0, ty=0)"},
        {"copyFrom",
         [&] {
             return changed(matrix(1, 0, 0, 1, 0, 0),
                            [&](Atom m) { call(m, "copyFrom", {matrix(1, 2, 3, 4, 5, kNaN)}); });
         },
         "(a=1, b=2, c=3, d=4, tx=5, ty=NaN)"},
        {"transformPoint", [&] { return call(matrix(1, 0, 0, 1, 10, 20), "transformPoint", {point(1, 1)}); },
         "(x=11, y=21)"},
        {"deltaTransformPoint",
         [&] { return call(matrix(1, 0, 0, 1, 10, 20), "deltaTransformPoint", {point(1, 1)}); },
         "(x=1, y=1)"},
        {"deltaTransformPoint with shear",
         [&] { return call(matrix(1, 2, 3, 4, 10, 20), "deltaTransformPoint", {point(1, 1)}); },
         "(x=4, y=6)"},
    });
}

TEST_F(GeometryTest, BoxesRotationsAndGradientBoxesTakeTheCosineThenTheSine) {
    // The cosine of this value is about 6e-17 and its sine exactly 1, so the expected lists spell
    // out the cosine terms and write the sine as 1.
    const double quarter = std::numbers::pi / 2;
    struct Case {
        const char* what;
        std::function<void(Atom)> build;
        std::vector<double> expected;
    };
    // The box methods replace the whole matrix, so their expected values don't depend on the
    // starting one. `rotate` works on the starting (2, 0, 0, 3, 4, 5), and its expected fields are
    // written as full products, such as cos * 4 - 1 * 5 for tx, so that rounding matches exactly.
    const Case cases[] = {
        {"createBox(2, 3, 0, 5, 6)",
         [&](Atom m) {
             // A rotation of 0 still goes through the sine: c is the negated sine times a scale,
             // hence -0.0, while b is a plain 0.
             call(m, "createBox", {number(2), number(3), number(0), number(5), number(6)});
         },
         {2, 0, -0.0, 3, 5, 6}},
        {"createBox(1, 1, pi/2)",
         [&](Atom m) {
             // The translation arguments are left out here and count as 0.
             call(m, "createBox", {number(1), number(1), number(quarter)});
         },
         {std::cos(quarter), 1, -1, std::cos(quarter), 0, 0}},
        {"createGradientBox(1638.4, 819.2)",
         [&](Atom m) {
             // The scale is the size divided by 1638.4, so 819.2 gives 0.5. The translation is
             // half the size, 819.2 and 409.6, which is where the box has its centre.
             call(m, "createGradientBox", {number(1638.4), number(819.2)});
         },
         {1, 0, -0.0, 0.5, 819.2, 409.6}},
        {"createGradientBox with an offset",
         [&](Atom m) {
             // The offsets are added to the half sizes. The rotation has to be passed as 0 to
             // reach the two arguments after it.
             call(m, "createGradientBox", {number(1638.4), number(1638.4), number(0), number(1), number(2)});
         },
         {1, 0, -0.0, 1, (1638.4 * 0.5) + 1, (1638.4 * 0.5) + 2}},
        {"rotate by pi/2",
         [&](Atom m) { call(m, "rotate", {number(quarter)}); },
         {std::cos(quarter) * 2 - 1 * 0, 1 * 2 + std::cos(quarter) * 0, std::cos(quarter) * 0 - 1 * 3,
          1 * 0 + std::cos(quarter) * 3, std::cos(quarter) * 4 - 1 * 5, 1 * 4 + std::cos(quarter) * 5}},
    };
    for (const Case& row : cases) {
        // Starting from values other than the identity makes a field that a box method forgot to
        // write stand out.
        Atom m = matrix(2, 0, 0, 3, 4, 5);
        row.build(m);
        const std::vector<double> got = matrixFields(m);
        EXPECT_EQ(got, row.expected) << row.what;
        // The comparison above treats -0 and 0 as equal, so the signs need a check of their own;
        // without it the -0.0 entries would test nothing.
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(std::signbit(got[i]), std::signbit(row.expected[i])) << row.what << " field " << i;
    }
}

TEST_F(GeometryTest, MatrixRowAndColumnCopiesTouchANullVectorOnlyWhereTheyUseIt) {
    const Atom m = matrix(1, 2, 3, 4, 5, 6);
    const Atom nothing = kNullObjectAtom;
    // Index 3 names no row or column, so all four methods return before they touch the vector, and
    // null goes unnoticed.
    for (const char* method : {"copyRowTo", "copyColumnTo", "copyRowFrom", "copyColumnFrom"}) {
        const Outcome outcome = attempt([&] { return call(m, method, {number(3), nothing}); });
        EXPECT_FALSE(outcome.threw) << method << ": " << outcome.error.message;
    }
    // The third row is fixed at (0, 0, 1), so there is nothing to store from the vector and it
    // isn't read.
    EXPECT_FALSE(attempt([&] { return call(m, "copyRowFrom", {number(2), nothing}); }).threw);
    // The index decides whether null matters. `copyRowTo` 2 has to write the constants 0, 0, 1
    // into the vector, and `copyColumnFrom` 2 reads tx and ty from it, so both raise where
    // `copyRowFrom` 2 does not.
    expectNullErrors({
        {"copyRowTo 2",
         [&] {
             call(m, "copyRowTo", {number(2), nothing});
         }},
        {"copyColumnTo 0",
         [&] {
             call(m, "copyColumnTo", {number(0), nothing});
         }},
        {"copyRowFrom 1",
         [&] {
             call(m, "copyRowFrom", {number(1), nothing});
         }},
        {"copyColumnFrom 2",
         [&] {
             call(m, "copyColumnFrom", {number(2), nothing});
         }},
        {"concat", [&] { call(m, "concat", {nothing}); }},
        {"copyFrom", [&] { call(m, "copyFrom", {nothing}); }},
        {"deltaTransformPoint", [&] { call(m, "deltaTransformPoint", {nothing}); }},
        {"transformPoint", [&] { call(m, "transformPoint", {nothing}); }},
    });
    // All the calls above used this one matrix, including the copies from null, and none of them
    // may have altered it.
    EXPECT_EQ(matrixFields(m), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

// Rows are (a, c, tx), (b, d, ty), (0, 0, 1) and columns (a, b, 0), (c, d, 0), (tx, ty, 1);
// only x, y and z of the vector are read or written, and the fixed third row, the z of
// a column and every number past 2 are left alone.
TEST_F(GeometryTest, MatrixRowsAndColumnsCopyToAndFromAVectorsXYAndZ) {
    // The fourth value is there to be left alone: the 10 must survive each copy into the vector.
    auto vector = [&](double x, double y, double z, double w) { return numbers("Vector3D", {x, y, z, w}); };
    auto vectorFields = [&](Atom v) { return fields(v, {"x", "y", "z", "w"}); };
    struct Case {
        const char* method;
        uint32_t index;
        // `matrixAfter` is in the order a, b, c, d, tx, ty, so a row lands in alternate places:
        // `copyRowFrom` 0 with (7, 8, 9) sets a, c and tx and gives {7, 2, 8, 4, 9, 6}. A column
        // fills two neighbouring places.
        std::vector<double> matrixAfter, vectorAfter;
    };
    // The matrix starts as (1, 2, 3, 4, 5, 6), the vector as (7, 8, 9, 10).
    const Case cases[] = {
        {"copyRowTo", 0, {1, 2, 3, 4, 5, 6}, {1, 3, 5, 10}},
        {"copyRowTo", 1, {1, 2, 3, 4, 5, 6}, {2, 4, 6, 10}},
        {"copyRowTo", 2, {1, 2, 3, 4, 5, 6}, {0, 0, 1, 10}},
        {"copyRowTo", 3, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10}},
        {"copyColumnTo", 0, {1, 2, 3, 4, 5, 6}, {1, 2, 0, 10}},
        {"copyColumnTo", 1, {1, 2, 3, 4, 5, 6}, {3, 4, 0, 10}},
        {"copyColumnTo", 2, {1, 2, 3, 4, 5, 6}, {5, 6, 1, 10}},
        {"copyColumnTo", 3, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10}},
        {"copyRowFrom", 0, {7, 2, 8, 4, 9, 6}, {7, 8, 9, 10}},
        {"copyRowFrom", 1, {1, 7, 3, 8, 5, 9}, {7, 8, 9, 10}},
        {"copyRowFrom", 2, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10}},
        {"copyRowFrom", 3, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10}},
        {"copyColumnFrom", 0, {7, 8, 3, 4, 5, 6}, {7, 8, 9, 10}},
        {"copyColumnFrom", 1, {1, 2, 7, 8, 5, 6}, {7, 8, 9, 10}},
        {"copyColumnFrom", 2, {1, 2, 3, 4, 7, 8}, {7, 8, 9, 10}},
        {"copyColumnFrom", 3, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10}},
        {"copyColumnFrom", 4294967295u, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10}},
    };
    // Both objects are made anew for each row because the copies change one or the other.
    for (const Case& row : cases) {
        const Atom m = matrix(1, 2, 3, 4, 5, 6);
        const Atom v = vector(7, 8, 9, 10);
        // The index travels as a script number. A double holds 4294967295 exactly, so the last row
        // arrives as the largest unsigned index and not as a rounded one.
        call(m, row.method, {number(double(row.index)), v});
        EXPECT_EQ(matrixFields(m), row.matrixAfter) << row.method << " " << row.index;
        EXPECT_EQ(vectorFields(v), row.vectorAfter) << row.method << " " << row.index;
    }
    // A translation of a fraction and NaN pass through unchanged.
    const Atom m = matrix(1, 0, 0, 1, 0, 0);
    call(m, "copyColumnFrom", {number(2), vector(0.25, kNaN, 5, 5)});
    const std::vector<double> after = matrixFields(m);
    // Entries 4 and 5 are tx and ty. The NaN has to be tested with `std::isnan`, since an equality
    // check would fail even when it was copied correctly.
    EXPECT_EQ(after[4], 0.25);
    EXPECT_TRUE(std::isnan(after[5]));
    // The index is valid and the argument isn't null, so what fails is the conversion of a `Point`
    // to the vector type, which has its own error id.
    const Raised wrongType = raised([&] { call(m, "copyRowTo", {number(0), point(1, 1)}); });
    EXPECT_EQ(wrongType.errorId, ErrorId::TypeCoercionFailed);
}

// ----- ColorTransform

TEST_F(GeometryTest, ColorTransformsDescribeAllEightFieldsAndConcatenateTheSecondFirst) {
    auto transform = [&](const std::vector<double>& values) { return numbers("ColorTransform", values); };
    // The fields keep fractions, NaN and negative offsets just as given; truncation to integers
    // happens when the native record is made, not when the values are stored.
    expectTexts({
        {"the default", [&] { return construct(geomClass("ColorTransform")); },
         "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, "
         "greenOffset=0, "
         "blueOffset=0, alphaOffset=0)"},
        {"NaN and fractions",
         [&] {
             return transform({kNaN, 0.5, 1, 1, -1, 2.25, 0, 255});
         },
         "(redMultiplier=NaN, greenMultiplier=0.5, blueMultiplier=1, alphaMultiplier=1, redOffset=-1, "
         "greenOffset=2.25, blueOffset=0, alphaOffset=255)"},
    });
    struct Case {
        const char* what;
        std::vector<double> first, second, expected;
    };
    // The argument applies first. Multipliers are multiplied, and an offset becomes first.offset +
    // first.multiplier * second.offset. In the first row red is 10 + 2 * 4 = 18 and alpha 20 + 0.5
    // * 8 = 24; in the second green is 2 + 3 * 20 = 62.
    const Case cases[] = {
        {"a.concat(b)",
         {2, 1, 1, 0.5, 10, 0, 0, 20},
         {0.5, 1, 1, 0.5, 4, 0, 0, 8},
         {1, 1, 1, 0.25, 18, 0, 0, 24}},
        {"every channel",
         {2, 3, 4, 5, 1, 2, 3, 4},
         {1, 2, 3, 4, 10, 20, 30, 40},
         {2, 6, 12, 20, 21, 62, 123, 204}},
    };
    for (const Case& row : cases) {
        Atom first = transform(row.first);
        call(first, "concat", {transform(row.second)});
        EXPECT_EQ(transformFields(first), row.expected) << row.what;
    }
    Atom t = transform({2, 3, 1, 0.5, 10, 20, 0, 4});
    // Receiver and argument are the same object, so the old multiplier must be used for the offset
    // before it is overwritten: red is 10 + 2 * 10 = 30, whereas using the new multiplier of 4
    // would give 50.
    call(t, "concat", {t});
    EXPECT_EQ(transformFields(t), (std::vector<double>{4, 9, 1, 0.25, 30, 80, 0, 6}));

    Atom unchanged = transform({2, 1, 1, 1, 5, 0, 0, 0});
    expectNullErrors({{"concat", [&] { call(unchanged, "concat", {kNullObjectAtom}); }}});
    EXPECT_EQ(transformFields(unchanged), (std::vector<double>{2, 1, 1, 1, 5, 0, 0, 0}));
    const Raised wrongType = raised([&] { call(unchanged, "concat", {point(1, 1)}); });
    EXPECT_EQ(wrongType.errorId, ErrorId::TypeCoercionFailed);
}

TEST_F(GeometryTest, TheColorPacksTheOffsetsUnmaskedAndItsSetterMakesASolidFill) {
    struct Case {
        double red, green, blue;
        uint32_t color;
    };
    // Each offset is converted to a 32-bit integer and the three are combined as red << 16, green
    // << 8 and blue, without cutting them to a byte. So 255.9 counts as 255, a red of 256 reaches
    // bit 24, a blue of -1 sets all the bits, NaN and infinities count as 0, and 2^32 + 5 wraps to
    // 5.
    const Case reads[] = {
        {0x33, 0x66, 0x99, 0x336699},
        {255.9, 0, 0, 255u * 65536},
        {0, kNaN, 1, 1},
        {256, 0, 0, 1u << 24},
        {0, 0, -1, 0xFFFFFFFF},
        {kInfinity, -kInfinity, 0, 0},
        {4294967296.0 + 5, 0, 0, 5u << 16},
    };
    for (const Case& row : reads) {
        Atom t = numbers("ColorTransform", {1, 1, 1, 1, row.red, row.green, row.blue, 0});
        // Going through a signed and then an unsigned 32-bit integer compares the bits, so it
        // doesn't matter whether the getter reports the top bit as a sign.
        EXPECT_EQ(uint32_t(core->toInt32(get(t, "color"))), row.color)
            << row.red << " " << row.green << " " << row.blue;
    }
    // The multipliers of 2 and offsets of 1 are chosen to differ from what the setter writes, so
    // each field it must replace is visible.
    Atom t = numbers("ColorTransform", {2, 2, 2, 0.5, 1, 1, 1, 10});
    set(t, "color", number(double(0xFF336699u)));
    // The setter zeroes the three colour multipliers and puts the bytes of the number into the
    // offsets, dropping the top byte 0xFF. Alpha keeps its 0.5 and 10.
    EXPECT_EQ(transformFields(t), (std::vector<double>{0, 0, 0, 0.5, 0x33, 0x66, 0x99, 10}));
    EXPECT_EQ(uint32_t(core->toInt32(get(t, "color"))), 0x336699u);
}

// ----- subclasses

TEST_F(GeometryTest, OverridesTakePartWhereMethodsCallThemAndNewValuesArePlainInstances) {
    const Atom longPoint = keep(construct(definition("LongPoint", "test.geom")));
    // `normalize` asks the overridden `length`, which returns 10, and so scales by 5 / 10. That
    // turns (3, 4) into (1.5, 2); the real length of 5 would have left the point unchanged.
    call(longPoint, "normalize", {number(5)});
    EXPECT_EQ(described(longPoint), "(x=1.5, y=2)");
    const Atom plainCopy = keep(call(longPoint, "clone"));
    // The clone is a plain `Point` and so computes its own length, the root of 2.25 + 4, instead
    // of returning the override's 10.
    EXPECT_EQ(numberAt(plainCopy, "length"), 2.5);
    EXPECT_EQ(get(plainCopy, "constructor"), geomClass("Point"));

    const Atom emptyRectangle = keep(construct(definition("EmptyRectangle", "test.geom")));
    // The override says the rectangle is empty whatever its size, and the union returns the other
    // one from either side. `union` therefore asks `isEmpty` of the receiver and of the argument
    // and doesn't test the stored width and height itself.
    EXPECT_EQ(described(call(emptyRectangle, "union", {rect(1, 2, 3, 4)})), "(x=1, y=2, w=3, h=4)");
    EXPECT_EQ(described(call(rect(1, 2, 3, 4), "union", {emptyRectangle})), "(x=1, y=2, w=3, h=4)");
    EXPECT_EQ(call(rect(0, 0, 10, 10), "intersects", {emptyRectangle}), kFalseAtom);
    // The x comes from the overridden `right`, which returns 100, while y uses the normal
    // `bottom`.
    EXPECT_EQ(described(get(emptyRectangle, "bottomRight")), "(x=100, y=10)");
    EXPECT_EQ(get(call(emptyRectangle, "clone"), "constructor"), geomClass("Rectangle"));

    const Atom sevenMatrix = keep(construct(definition("SevenMatrix", "test.geom")));
    // The matrix is singular, so `invert` falls back to `identity`. The override sets a to 7 and
    // nothing else, and the remaining fields keep their old values, which shows that the fallback
    // is a call to the method and not a direct write of the identity.
    call(sevenMatrix, "invert");
    EXPECT_EQ(described(sevenMatrix), "(a=7, b=2, c=2, d=4, tx=7, ty=8)");
    EXPECT_EQ(get(call(sevenMatrix, "clone"), "constructor"), geomClass("Matrix"));
}

// ----- what natives read

struct EdgeCase {
    // The numbers are as a script stores them. `edges` is filled in the order xmin, xmax, ymin,
    // ymax, which is not the order of the four doubles.
    double x, y, width, height;
    Zunder::SRECT edges;
};

TEST_F(GeometryTest, ARectangleBecomesClampedEdgesRoundedToEvenWithNaNAsZero) {
    // This is 2^30 - 1. The lower limit is its negative, so the range is symmetric.
    constexpr int32_t kLargest = 1073741823;
    // The far edge is the sum of the doubles, rounded and clamped afterwards: 1.5 + 10 = 11.5
    // rounds to 12 and 0.5 to 0. Adding already converted integers would differ, as the last row
    // shows, where -Infinity + 5 stays at the lower limit and isn't 5 above it. A NaN position
    // makes the far edge NaN as well, so both edges become 0.
    const EdgeCase cases[] = {
        {0.5, 1.5, 10, 10, {0, 10, 2, 12}},
        {-5, 0, 3, 3, {-5, -2, 0, 3}},
        {0, 0, -3, 3, {0, -3, 0, 3}},
        {0, 0, 1e12, 1, {0, kLargest, 0, 1}},
        {-1e12, 0, 0, 1, {-kLargest, -kLargest, 0, 1}},
        {1e12, 0, -1e12, 1, {kLargest, 0, 0, 1}},
        {kNaN, 0, 4, kNaN, {0, 0, 0, 0}},
        {0, kNaN, kInfinity, 4, {0, kLargest, 0, 0}},
        {-kInfinity, 2, 5, 2, {-kLargest, -kLargest, 2, 4}},
    };
    for (const EdgeCase& row : cases) {
        const Atom r = rect(0, 0, 0, 0);
        set(r, "x", number(row.x));
        set(r, "y", number(row.y));
        set(r, "width", number(row.width));
        set(r, "height", number(row.height));
        // The flags accumulate until cleared, so anything left by building the rectangle has to go
        // just before the conversion under test. `FE_INVALID` is raised when a NaN or an
        // out-of-range double is converted to an integer, which means the clamping must come
        // before the conversion.
        std::feclearexcept(FE_ALL_EXCEPT);
        const Zunder::SRECT edges = static_cast<RectangleObject*>(atomObject(r))->toSRECT();
        EXPECT_FALSE(std::fetestexcept(FE_INVALID)) << row.x << " " << row.width;
        EXPECT_EQ(edges.xmin, row.edges.xmin) << row.x << " " << row.width;
        EXPECT_EQ(edges.xmax, row.edges.xmax) << row.x << " " << row.width;
        EXPECT_EQ(edges.ymin, row.edges.ymin) << row.y << " " << row.height;
        EXPECT_EQ(edges.ymax, row.edges.ymax) << row.y << " " << row.height;
    }
}

TEST_F(GeometryTest, AColorTransformBecomesSaturatedSixteenBitFieldsWithTheirFlags) {
    using Channel = Zunder::ColorTransform::Channel;
    struct Case {
        const char* what;
        std::vector<double> fields;  // red, green, blue, alpha multipliers, then offsets
        // The pairs are a multiplier and an offset, listed with alpha first, whereas `fields` has
        // alpha last in each group of four.
        int16_t alpha[2], red[2], green[2], blue[2];
        int32_t flags;
    };
    // Multipliers are scaled by 256 and truncated, offsets just truncated: 1.5 gives 384 and 0.999
    // gives 255. The low 16 bits are kept, so 200 * 256 = 51200 becomes -14336. Values beyond 32
    // bits saturate first, which leaves -1 at the top and 0 at the bottom. Flag 1 means some
    // multiplier isn't 256 and flag 2 some offset isn't 0, judged after conversion: a NaN offset
    // doesn't set flag 2.
    const Case cases[] = {
        {"identity", {1, 1, 1, 1, 0, 0, 0, 0}, {256, 0}, {256, 0}, {256, 0}, {256, 0}, 0},
        {"a red pair", {1.5, 1, 1, 1, 20.7, 0, 0, 0}, {256, 0}, {384, 20}, {256, 0}, {256, 0}, 3},
        {"truncated multipliers",
         {0.999, 0.999, 0.999, 0.999, 0, 0, 0, 0},
         {255, 0},
         {255, 0},
         {255, 0},
         {255, 0},
         1},
        {"only offsets", {1, 1, 1, 1, 0, -20.9, 0, 0}, {256, 0}, {256, 0}, {256, -20}, {256, 0}, 2},
        {"an alpha multiplier of 200 wraps",
         {1, 1, 1, 200, 0, 0, 0, 0},
         {-14336, 0},
         {256, 0},
         {256, 0},
         {256, 0},
         1},
        {"an offset of 40000 wraps",
         {1, 1, 1, 1, 0, 0, 40000, 0},
         {256, 0},
         {256, 0},
         {256, 0},
         {256, -25536},
         2},
        {"NaN is 0", {kNaN, 1, 1, 1, kNaN, 0, 0, 0}, {256, 0}, {0, 0}, {256, 0}, {256, 0}, 1},
        {"infinities saturate before the low bits are kept",
         {kInfinity, -kInfinity, 1, 1, 0, 0, kInfinity, -kInfinity},
         {256, 0},
         {-1, 0},
         {0, 0},
         {256, -1},
         3},
        {"1e12 saturates", {1, 1, 1, 1, 1e12, -1e12, 0, 0}, {256, 0}, {256, -1}, {256, 0}, {256, 0}, 2},
    };
    for (const Case& row : cases) {
        const Atom t = numbers("ColorTransform", {1, 1, 1, 1, 0, 0, 0, 0});
        const char* names[] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                               "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset"};
        // The values are assigned through the properties one by one, starting from an identity
        // transform, so the record is made from what scripts can store later and not just from
        // constructor arguments.
        for (size_t i = 0; i < 8; ++i) set(t, names[i], number(row.fields[i]));
        Zunder::ColorTransform record;
        // Starting with all bits set shows that the conversion assigns the flags; if it merely
        // added bits, the identity row could not come out as 0.
        record.flags = -1;
        std::feclearexcept(FE_ALL_EXCEPT);
        static_cast<ColorTransformObject*>(atomObject(t))->toColorTransform(record);
        EXPECT_FALSE(std::fetestexcept(FE_INVALID)) << row.what;
        // Taking the array by reference keeps its length of two in the type, and `channel` selects
        // the record's pair by its enumerator, independent of the order in the table.
        auto expectPair = [&](Channel channel, const int16_t(&pair)[2], const char* name) {
            EXPECT_EQ(record.pairs[channel].multiplier, pair[0]) << row.what << " " << name;
            EXPECT_EQ(record.pairs[channel].offset, pair[1]) << row.what << " " << name;
        };
        expectPair(Channel::kAlpha, row.alpha, "alpha");
        expectPair(Channel::kRed, row.red, "red");
        expectPair(Channel::kGreen, row.green, "green");
        expectPair(Channel::kBlue, row.blue, "blue");
        EXPECT_EQ(record.flags, row.flags) << row.what;
    }
}

}  // namespace
}  // namespace Quenvar

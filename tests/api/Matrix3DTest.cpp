// Matrix3D as script sees it: raw data in and out (lengths, indices, transposition), the
// builders against the same products worked out in double precision, decomposition in
// the three orientation styles and back, interpolation with its clamped percentage, and
// the errors the natives raise before changing anything; and PerspectiveProjection
// unbound, its field of view and focal length.

#include <cmath>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <string>
#include <vector>

#include "player/script/PlayerErrorId.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/CorePlayerWorld.h"
#include "tests/api/ScriptVectors.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

using Numbers = std::vector<double>;

// Fixture shared by the matrix, projection and Utils3D tests. Its helpers turn C++ numbers into
// script objects and read results back through script properties, so the tests compare plain lists
// of doubles instead of atoms.
class Matrix3DTest : public CorePlayerWorldTest {
protected:
    Atom matrixClass() { return definition("Matrix3D", "vantor.geom"); }
    Atom vectorClass() { return definition("Vector3D", "vantor.geom"); }
    Atom numberVector(const Numbers& values) { return keep(numberVectorAtom(toplevel, values)); }
    // Reads the length and then each index by name, the way script does, so a vector that grew or
    // kept its old size shows up in the list's size as well as in its values.
    Numbers numbersOf(Atom vector) {
        Numbers values;
        const uint32_t length = uint32_t(core->toNumber(get(vector, "length")));
        for (uint32_t i = 0; i < length; ++i)
            values.push_back(core->toNumber(get(vector, std::to_string(i).c_str())));
        return values;
    }
    // An empty list is passed on as null, not as an empty vector, and the constructor answers null
    // with the identity. A test that wants a zero matrix has to pass sixteen zeros.
    Atom matrix(const Numbers& raw = {}) {
        return keep(construct(matrixClass(), {raw.empty() ? kNullObjectAtom : numberVector(raw)}));
    }
    Atom vector3D(double x, double y, double z, double w = 0) {
        return keep(construct(vectorClass(), {number(x), number(y), number(z), number(w)}));
    }
    Numbers raw(Atom m) { return numbersOf(keep(get(m, "rawData"))); }
    // The result has four entries with w last, so an expected list must give w too, even where
    // only x, y and z matter.
    Numbers components(Atom v) {
        Numbers values;
        for (const char* name : {"x", "y", "z", "w"}) values.push_back(core->toNumber(get(v, name)));
        return values;
    }
    // The second argument is a count, not an end: sequence(4, 16) is 4 to 19.
    static Numbers sequence(int first, int count) {
        Numbers values;
        for (int i = 0; i < count; ++i) values.push_back(first + i);
        return values;
    }
    // Compares element by element and prints the index of each one that is off.
    static void expectNear(const Numbers& actual, const Numbers& expected, double tolerance) {
        // The size has to match before the loop runs, since the loop indexes expected by actual's
        // size. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
    }
};

// Four columns of four, with the translation at indices 12 to 14. The identity is its own
// transpose, so comparing with it can't show a mix-up of rows and columns; the tests of layout use
// sequences instead.
const Numbers kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(Matrix3DTest, RawDataIsTakenOnlyWhenItHasSixteenValues) {
    EXPECT_EQ(raw(matrix()), kIdentity);
    // One value short is not an error: the constructor falls back to the identity.
    EXPECT_EQ(raw(matrix(sequence(1, 15))), kIdentity);
    EXPECT_EQ(raw(matrix(sequence(1, 16))), sequence(1, 16));
    const Atom m = matrix(sequence(1, 16));
    set(m, "rawData", numberVector(sequence(5, 17)));
    EXPECT_EQ(raw(m), sequence(1, 16)) << "seventeen values are ignored";
    set(m, "rawData", numberVector(sequence(0, 16)));
    // The columns of 0 to 15 each differ from the one before by (4, 4, 4, 4), so they are linearly
    // dependent and the determinant is 0.
    EXPECT_EQ(raw(m), sequence(0, 16)) << "an unbound matrix takes even a singular one";
}

// copyRawDataFrom needs sixteen values from the index on; copyRawDataTo grows the
// vector to reach index + 16 and leaves what lies before the index alone.
TEST_F(Matrix3DTest, RawDataRunsAreCopiedFromAndToAnIndex) {
    const Atom m = matrix();
    // Nineteen values from index 4 on leave fifteen, one too few. The call must raise and leave
    // the identity in place; with twenty values the run 4 to 19 fits exactly.
    const Raised short19 = raised([&] {
        call(m, "copyRawDataFrom", {numberVector(sequence(0, 19)), number(4), kFalseAtom});
    });
    EXPECT_EQ(short19.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(short19.errorId, ErrorId::InvalidParam);
    EXPECT_EQ(raw(m), kIdentity);
    call(m, "copyRawDataFrom", {numberVector(sequence(0, 20)), number(4), kFalseAtom});
    EXPECT_EQ(raw(m), sequence(4, 16));

    // Starting empty with index 3, the vector has to grow to 19 elements, and the three slots
    // before the run read as 0.
    const Atom empty = numberVector({});
    call(m, "copyRawDataTo", {empty, number(3), kFalseAtom});
    Numbers expected = {0, 0, 0};
    for (double v : sequence(4, 16)) expected.push_back(v);
    EXPECT_EQ(numbersOf(empty), expected);

    // Element k of the run goes to 4·(k mod 4) + k div 4.
    call(m, "copyRawDataFrom", {numberVector(sequence(0, 16)), number(0), kTrueAtom});
    // Element 6, for instance, goes to 4·(6 mod 4) + 6 div 4 = 9, and index 9 here holds 6.
    EXPECT_EQ(raw(m), (Numbers{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));
    const Atom out = numberVector({});
    // The matrix now holds the transposed run, so transposing again on the way out gives back 0 to
    // 15. This checks that both directions use the same mapping.
    call(m, "copyRawDataTo", {out, number(0), kTrueAtom});
    EXPECT_EQ(numbersOf(out), sequence(0, 16));
}

// Rows are read across the columns, columns are four consecutive elements.
TEST_F(Matrix3DTest, RowsAndColumnsCopyIntoAndOutOfVectors) {
    // Each element equals its own index, so the values read back name the positions they came
    // from: row 1 is 1, 5, 9, 13 and column 2 is 8 to 11.
    const Atom m = matrix(sequence(0, 16));
    const Atom v = vector3D(0, 0, 0);
    call(m, "copyRowTo", {number(1), v});
    EXPECT_EQ(components(v), (Numbers{1, 5, 9, 13}));
    call(m, "copyColumnTo", {number(2), v});
    EXPECT_EQ(components(v), (Numbers{8, 9, 10, 11}));
    // Row 0 covers indices 0, 4, 8 and 12, and column 3 covers 12 to 15, so they meet at 12. The
    // column is written last, which is why index 12 ends as 7 and not -4; swapping the two calls
    // would change the expected list.
    call(m, "copyRowFrom", {number(0), vector3D(-1, -2, -3, -4)});
    call(m, "copyColumnFrom", {number(3), vector3D(7, 7, 7, 7)});
    EXPECT_EQ(raw(m), (Numbers{-1, 1, 2, 3, -2, 5, 6, 7, -3, 9, 10, 11, 7, 7, 7, 7}));
}

// Each builder's matrix against the product worked out by hand: appending applies after
// the matrix, prepending before; a point is carried as (x, y, z, 1).
TEST_F(Matrix3DTest, BuildersAppendAfterAndPrependBefore) {
    // One row of the table: build runs on a fresh identity, and the point is then sent through the
    // result.
    struct Case {
        const char* what;
        std::function<void(Atom)> build;
        Numbers point;     // a point carried through the built matrix
        Numbers expected;  // transformVector's four components
    };
    // The first two rows use the same numbers to show the order. Appended, the scale acts on the
    // moved point: (1 + 1)·2, (1 + 2)·3, (1 + 3)·4 = 4, 9, 16. Prepended, it acts before the move:
    // 2 + 1, 3 + 2, 4 + 3 = 3, 5, 7.
    const Case cases[] = {
        {"translate then scale",
         [&](Atom m) {
             call(m, "appendTranslation", {number(1), number(2), number(3)});
             call(m, "appendScale", {number(2), number(3), number(4)});
         },
         {1, 1, 1},
         {4, 9, 16, 1}},
        {"scale prepended to a translation",
         [&](Atom m) {
             call(m, "appendTranslation", {number(1), number(2), number(3)});
             call(m, "prependScale", {number(2), number(3), number(4)});
         },
         {1, 1, 1},
         {3, 5, 7, 1}},
        {"a quarter turn about z, then a move",
         [&](Atom m) {
             // Angles are in degrees here. The turn takes (1, 0, 0) to (0, 1, 0), and the move
             // then adds 10 to x.
             call(m, "appendRotation", {number(90), keep(get(vectorClass(), "Z_AXIS"))});
             call(m, "appendTranslation", {number(10), number(0), number(0)});
         },
         {1, 0, 0},
         {10, 1, 0, 1}},
        {"a move prepended to a quarter turn",
         [&](Atom m) {
             // The prepended move comes first and makes the point (11, 0, 0), which the quarter
             // turn carries to (0, 11, 0).
             call(m, "appendRotation", {number(90), keep(get(vectorClass(), "Z_AXIS"))});
             call(m, "prependTranslation", {number(10), number(0), number(0)});
         },
         {1, 0, 0},
         {0, 11, 0, 1}},
        {"a half turn about y around the pivot (5, 0, 0)",
         [&](Atom m) {
             // Relative to the pivot x is 1 - 5 = -4; the half turn makes it 4, and adding the
             // pivot back gives 9.
             call(m, "appendRotation", {number(180), keep(get(vectorClass(), "Y_AXIS")), vector3D(5, 0, 0)});
         },
         {1, 0, 0},
         {9, 0, 0, 1}},
        {"position replaces the translation",
         [&](Atom m) {
             // This translation must leave no trace once position is set. The 99 given as w must
             // not reach the matrix either, as the transformed origin still has w = 1.
             call(m, "appendTranslation", {number(1), number(2), number(3)});
             set(m, "position", vector3D(-4, 5, 6, 99));
         },
         {0, 0, 0},
         {-4, 5, 6, 1}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const Atom m = matrix();
        row.build(m);
        // The vector's own w is 7 on purpose: the point must be carried with w = 1, otherwise the
        // translations would count seven times.
        const Atom out =
            keep(call(m, "transformVector", {vector3D(row.point[0], row.point[1], row.point[2], 7)}));
        expectNear(components(out), row.expected, 1e-5);
    }
    // The delta form leaves the translation out.
    const Atom m = matrix();
    // With the translation the result would be (7, 9, 11); without it only the doubling remains,
    // and w is 0.
    call(m, "appendScale", {number(2), number(2), number(2)});
    call(m, "appendTranslation", {number(5), number(5), number(5)});
    expectNear(components(keep(call(m, "deltaTransformVector", {vector3D(1, 2, 3)}))), {2, 4, 6, 0}, 1e-6);
}

TEST_F(Matrix3DTest, InvertTransposeAndTheDeterminant) {
    // Scales of 2, 4 and 8 with a translation of (1, 2, 3). The determinant is 2·4·8 = 64. The
    // inverse has the reciprocal scales and the translation -1/2, -2/4, -3/8.
    const Atom m = matrix({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1});
    EXPECT_DOUBLE_EQ(core->toNumber(get(m, "determinant")), 64);
    EXPECT_EQ(call(m, "invert"), kTrueAtom);
    expectNear(raw(m), {0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.125, 0, -0.5, -0.5, -0.375, 1}, 1e-7);
    // Failure is reported by the return value, not by an error, so callers must look at it before
    // using the matrix.
    const Atom singular = matrix(Numbers(16, 0));
    EXPECT_EQ(call(singular, "invert"), kFalseAtom);
    EXPECT_EQ(raw(singular), Numbers(16, 0)) << "a singular matrix is left as it was";
    const Atom t = matrix(sequence(0, 16));
    call(t, "transpose");
    EXPECT_EQ(raw(t), (Numbers{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));
}

// The identity decomposes to no rotation in every style; recompose builds scale, then
// rotation, then translation, and an axis-angle rotation's angle is divided by the
// axis's length with it.
TEST_F(Matrix3DTest, DecomposeAndRecomposeInEachOrientationStyle) {
    const Atom identity = matrix();
    // A style's name and the four rotation components it gives for no rotation. Only the
    // quaternion has a non-zero part, w = 1.
    struct Style {
        const char* name;
        Numbers rotation;
    };
    for (const Style& style : {Style{"eulerAngles", {0, 0, 0, 0}}, Style{"axisAngle", {0, 0, 0, 0}},
                               Style{"quaternion", {0, 0, 0, 1}}}) {
        SCOPED_TRACE(style.name);
        // The result is a vector of three Vector3D: translation at 0, rotation at 1, scale at 2.
        const Atom parts = keep(call(identity, "decompose", {text(style.name)}));
        EXPECT_EQ(components(keep(get(parts, "1"))), style.rotation);
        EXPECT_EQ(components(keep(get(parts, "2"))), (Numbers{1, 1, 1, 0}));
    }
    // Builds the argument for recompose by decomposing the identity, which yields a vector of the
    // right type and length, and then replacing its three elements. Each list must hold four
    // numbers, because index 3 is read. The style given here doesn't matter, as the rotation is
    // overwritten.
    auto components3 = [&](Numbers t, Numbers r, Numbers s) {
        const Atom parts = keep(call(identity, "decompose", {text("eulerAngles")}));
        set(parts, "0", vector3D(t[0], t[1], t[2], t[3]));
        set(parts, "1", vector3D(r[0], r[1], r[2], r[3]));
        set(parts, "2", vector3D(s[0], s[1], s[2], s[3]));
        return parts;
    };
    const Atom m = matrix();
    const double pi = std::numbers::pi;
    // The axis (0, 0, 2) has length 2, so the angle pi is halved to a quarter turn. The point (1,
    // 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (10, 22, 30).
    EXPECT_EQ(
        call(m, "recompose", {components3({10, 20, 30, 0}, {0, 0, 2, pi}, {2, 2, 2, 0}), text("axisAngle")}),
        kTrueAtom);
    // Scale 2, a quarter turn about z, then the move: (1, 0, 0) goes to (10, 22, 30).
    expectNear(components(keep(call(m, "transformVector", {vector3D(1, 0, 0)}))), {10, 22, 30, 1}, 1e-5);
    // Without a style the rotation comes back as Euler angles. They are in radians, so the quarter
    // turn reads pi / 2, unlike the degrees that appendRotation takes.
    const Atom euler = keep(call(m, "decompose", {}));
    expectNear(components(keep(get(euler, "0"))), {10, 20, 30, 0}, 1e-5);
    expectNear(components(keep(get(euler, "1"))), {0, 0, pi / 2, 0}, 1e-6);
    expectNear(components(keep(get(euler, "2"))), {2, 2, 2, 0}, 1e-6);

    // The two quaternions bracket the tolerance on unit length: 1.00002 is refused with an error,
    // while 1.000004 is accepted.
    const Raised notUnit = raised([&] {
        call(m, "recompose",
             {components3({0, 0, 0, 0}, {0, 0, 0, 1.00002}, {1, 1, 1, 0}), text("quaternion")});
    });
    EXPECT_EQ(notUnit.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(notUnit.errorId, ErrorId::InvalidParam);
    EXPECT_EQ(call(m, "recompose",
                   {components3({0, 0, 0, 0}, {0, 0, 0, 1.000004}, {1, 1, 1, 0}), text("quaternion")}),
              kTrueAtom);
    // Recompose replaces the whole matrix: nothing of the earlier scale, turn and move is left.
    EXPECT_EQ(raw(m), kIdentity);
    // Two parts are answered with false, where the quaternion that isn't of unit length raises.
    const Atom two = keep(call(identity, "decompose", {}));
    call(two, "pop");
    EXPECT_EQ(call(m, "recompose", {two}), kFalseAtom) << "fewer than three parts";
}

// The percentage is clamped to [0, 1]: past the ends the result is the matrix at that
// end, rotation and translation only.
TEST_F(Matrix3DTest, InterpolationClampsItsPercentage) {
    // The ends differ in both rotation axis and translation, so a result that took only one of the
    // two from the right end would not match.
    const Atom from = matrix();
    call(from, "appendRotation", {number(30), keep(get(vectorClass(), "Z_AXIS"))});
    call(from, "appendTranslation", {number(4), number(5), number(6)});
    const Atom to = matrix();
    call(to, "appendRotation", {number(90), keep(get(vectorClass(), "X_AXIS"))});
    call(to, "appendTranslation", {number(-8), number(0), number(2)});
    const Atom before = keep(call(matrixClass(), "interpolate", {from, to, number(-1)}));
    expectNear(raw(before), raw(from), 1e-6);
    // interpolateTo changes the matrix it is called on, whereas the static interpolate returns a
    // new one. The clone keeps from unchanged for the halfway check below.
    const Atom past = keep(call(from, "clone"));
    call(past, "interpolateTo", {to, number(2)});
    expectNear(raw(past), raw(to), 1e-6);
    // The translation is interpolated linearly: (4 - 8) / 2, (5 + 0) / 2, (6 + 2) / 2 = -2, 2.5,
    // 4.
    const Atom half = keep(call(matrixClass(), "interpolate", {from, to, number(0.5)}));
    expectNear(components(keep(get(half, "position"))), {-2, 2.5, 4, 0}, 1e-5);
}

TEST_F(Matrix3DTest, TransformVectorsCarriesWholeTriplesAndGrowsTheOutput) {
    const Atom m = matrix();
    call(m, "appendTranslation", {number(1), number(2), number(3)});
    const Atom out = numberVector({});
    // Seven numbers make two triples, and the 9 left over is ignored. The empty output grows to
    // six elements, not seven.
    call(m, "transformVectors", {numberVector({0, 0, 0, 1, 1, 1, 9}), out});
    EXPECT_EQ(numbersOf(out), (Numbers{1, 2, 3, 2, 3, 4}));
    // Input and output may be the same vector: (1, 1, 1) plus (1, 2, 3) is written back in place.
    const Atom same = numberVector({1, 1, 1});
    call(m, "transformVectors", {same, same});
    EXPECT_EQ(numbersOf(same), (Numbers{2, 3, 4}));
}

TEST_F(Matrix3DTest, RefusedArgumentsRaiseAndChangeNothing) {
    const Atom m = matrix(sequence(1, 16));
    struct Case {
        const char* what;
        std::function<void()> use;
        int classId;
        int32_t errorId;
    };
    // Valid rows and columns are 0 to 3, so 4 is the first index past the end. One zero among the
    // three scales is enough to be refused. The rows with null raise a TypeError, while the wrong
    // style raises a plain Error.
    const Case cases[] = {
        {"copyRowTo row 4",
         [&] {
             call(m, "copyRowTo", {number(4), vector3D(0, 0, 0)});
         },
         Toplevel::kArgumentErrorClass, ErrorId::InvalidParam},
        {"copyColumnFrom column 4",
         [&] {
             call(m, "copyColumnFrom", {number(4), vector3D(0, 0, 0)});
         },
         Toplevel::kArgumentErrorClass, ErrorId::InvalidParam},
        {"appendScale with a zero",
         [&] {
             call(m, "appendScale", {number(1), number(0), number(1)});
         },
         Toplevel::kArgumentErrorClass, coreplayer::PlayerErrorId::ZeroScale},
        {"prependScale with a zero",
         [&] {
             call(m, "prependScale", {number(0), number(1), number(1)});
         },
         Toplevel::kArgumentErrorClass, coreplayer::PlayerErrorId::ZeroScale},
        {"decompose in an unknown style", [&] { call(m, "decompose", {text("bad")}); }, Toplevel::kErrorClass,
         coreplayer::PlayerErrorId::InvalidOrientationStyle},
        {"append null", [&] { call(m, "append", {kNullObjectAtom}); }, Toplevel::kTypeErrorClass,
         coreplayer::PlayerErrorId::NullParameter},
        {"appendRotation without an axis",
         [&] {
             call(m, "appendRotation", {number(1), kNullObjectAtom});
         },
         Toplevel::kTypeErrorClass, coreplayer::PlayerErrorId::NullParameter},
        {"copyRawDataTo at 2^28",
         [&] {
             // The index is 2^28 and the vector is empty, so accepting it would mean growing the
             // vector to 2^28 + 16 elements; the call must raise instead.
             call(m, "copyRawDataTo", {numberVector({}), number(268435456)});
         },
         Toplevel::kArgumentErrorClass, ErrorId::InvalidParam},
    };
    for (const Case& row : cases) {
        const Raised error = raised(row.use);
        EXPECT_EQ(error.classId, row.classId) << row.what;
        EXPECT_EQ(error.errorId, row.errorId) << row.what;
    }
    // The rows share one matrix, so a partial write by any of the refused calls would show here.
    EXPECT_EQ(raw(m), sequence(1, 16));
}

// A projection bound to nothing spans a 500 x 500-pixel stage: 55 degrees, centred, a
// focal length of 250 / tan(27.5°); the focal length and the field of view set each other.
TEST_F(Matrix3DTest, APerspectiveProjectionOfItsOwnSpansTheDefaultStage) {
    const Atom pp = keep(construct(definition("PerspectiveProjection", "vantor.geom")));
    EXPECT_NEAR(core->toNumber(get(pp, "fieldOfView")), 55, 1e-9);
    // Half of 500 pixels over the tangent of half the angle, about 480.2.
    EXPECT_NEAR(core->toNumber(get(pp, "focalLength")), 250 / std::tan(27.5 * std::numbers::pi / 180), 1e-3);
    const Atom centre = keep(get(pp, "projectionCenter"));
    EXPECT_EQ((Numbers{core->toNumber(get(centre, "x")), core->toNumber(get(centre, "y"))}),
              (Numbers{250, 250}));
    set(pp, "fieldOfView", number(90));
    // At 90 degrees the tangent of the half angle is 1, so the focal length equals half the stage,
    // 250.
    EXPECT_NEAR(core->toNumber(get(pp, "focalLength")), 250, 1e-3);
    set(pp, "focalLength", number(500));
    // The same relation the other way round: 250 / 500 = 0.5, and twice its arctangent is about
    // 53.13 degrees.
    EXPECT_NEAR(core->toNumber(get(pp, "fieldOfView")), 2 * std::atan(0.5) * 180 / std::numbers::pi, 1e-4);
    // The projection matrix maps z into w.
    const Numbers projection = raw(keep(call(pp, "toMatrix3D")));
    // Index 11 is the factor of z in w, and index 15 is the constant part. With 1 and 0, w is z
    // itself whenever x and y add nothing to it.
    EXPECT_EQ(projection[11], 1);
    EXPECT_EQ(projection[15], 0);
    struct Case {
        const char* what;
        std::function<void()> use;
        int32_t errorId;
    };
    // The field of view must lie strictly between 0 and 180, so both ends are refused. NaN has a
    // row of its own because it compares false with every bound.
    const Case cases[] = {
        {"fieldOfView 180", [&] { set(pp, "fieldOfView", number(180)); },
         coreplayer::PlayerErrorId::InvalidFieldOfView},
        {"fieldOfView 0", [&] { set(pp, "fieldOfView", number(0)); },
         coreplayer::PlayerErrorId::InvalidFieldOfView},
        {"fieldOfView NaN", [&] { set(pp, "fieldOfView", number(std::nan(""))); },
         coreplayer::PlayerErrorId::InvalidFieldOfView},
        {"focalLength 0", [&] { set(pp, "focalLength", number(0)); },
         coreplayer::PlayerErrorId::InvalidFocalLength},
        {"focalLength infinite", [&] { set(pp, "focalLength", number(INFINITY)); },
         coreplayer::PlayerErrorId::InvalidFocalLength},
        {"projectionCenter null", [&] { set(pp, "projectionCenter", kNullObjectAtom); },
         coreplayer::PlayerErrorId::NullParameter},
    };
    for (const Case& row : cases) {
        const Raised error = raised(row.use);
        // Null is a TypeError; the numbers out of range are ArgumentErrors.
        EXPECT_EQ(error.classId, row.errorId == coreplayer::PlayerErrorId::NullParameter
                                     ? Toplevel::kTypeErrorClass
                                     : Toplevel::kArgumentErrorClass)
            << row.what;
        EXPECT_EQ(error.errorId, row.errorId) << row.what;
    }
    // 500 is the last value that was accepted, before the table ran.
    EXPECT_NEAR(core->toNumber(get(pp, "focalLength")), 500, 1e-2) << "refused values change nothing";
}

// ----- Utils3D

class Utils3DTest : public Matrix3DTest {
protected:
    Atom utils() { return definition("Utils3D", "vantor.geom"); }
    // The identity with m[11] = 0.5, so w = z / 2 + 1.
    Atom depthMatrix() {
        // Works on a copy, since kIdentity is shared and const. Index 11 sits in the z column and
        // the w row.
        Numbers values = kIdentity;
        values[11] = 0.5;
        return matrix(values);
    }
};

TEST_F(Utils3DTest, ProjectVectorDividesByWAndKeepsIt) {
    // Here w is 6 / 2 + 1 = 4, so (2, 4, 6) becomes (0.5, 1, 1.5) and the result carries the 4 as
    // its w. The 9 given as the input's w plays no part.
    const Atom projected = call(utils(), "projectVector", {depthMatrix(), vector3D(2, 4, 6, 9)});
    EXPECT_EQ(components(projected), (Numbers{0.5, 1, 1.5, 4}));
}

// Whole triples only; the outputs grow first, and nothing is projected when the texture
// coordinates are shorter than the vertices after growing.
TEST_F(Utils3DTest, ProjectVectorsFillsXYOverWAndOneOverW) {
    // uvtsBefore is what the texture vector holds before the call; projected and uvts are what
    // both outputs must hold after it.
    struct Case {
        Numbers vertices;
        Numbers uvtsBefore;
        Numbers projected;
        Numbers uvts;
    };
    // The two vertices have w = 4 and w = 2, so 1/w is 0.25 and 0.5, written to each third slot of
    // uvts. In the second row u, v and the surplus seventh element survive. In the third, seven
    // numbers grow uvts only to six, which is shorter than the vertices, so the outputs stay zero.
    // Two numbers hold no triple at all, and both outputs stay empty.
    const Case cases[] = {
        {{2, 4, 6, 0, 0, 2}, {}, {0.5, 1, 0, 0}, {0, 0, 0.25, 0, 0, 0.5}},
        {{2, 4, 6, 0, 0, 2}, {9, 8, 7, 6, 5, 4, 3}, {0.5, 1, 0, 0}, {9, 8, 0.25, 6, 5, 0.5, 3}},
        {{2, 4, 6, 0, 0, 2, 1}, {}, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {{2, 4}, {}, {}, {}},
    };
    for (const Case& row : cases) {
        const Atom projected = numberVector({});
        const Atom uvts = numberVector(row.uvtsBefore);
        call(utils(), "projectVectors", {depthMatrix(), numberVector(row.vertices), projected, uvts});
        EXPECT_EQ(numbersOf(projected), row.projected) << row.vertices.size();
        EXPECT_EQ(numbersOf(uvts), row.uvts) << row.vertices.size();
    }
}

TEST_F(Utils3DTest, PointTowardsInterpolatesACopyTowardTheTurnedMatrix) {
    Numbers moved = kIdentity;
    // Indices 12 to 14 are the position. It is away from the origin so that a turn which also
    // disturbed the position would show.
    moved[12] = 10, moved[13] = 20, moved[14] = 30;
    const Atom from = matrix(moved);
    const Atom target = vector3D(40, -5, 12);
    // The reference for a full turn: pointAt changes this second matrix in place, while from stays
    // as it was made.
    const Atom turned = matrix(moved);
    call(turned, "pointAt", {target});
    // Past 1 the percentage has no further effect: 2 must give the same matrix as 1. Below, -1
    // must give the same as 0.
    for (double percent : {1.0, 2.0}) {
        const Atom result = call(utils(), "pointTowards", {number(percent), from, target});
        EXPECT_NE(result, from);
        expectNear(raw(result), raw(turned), 1e-5);
    }
    for (double percent : {0.0, -1.0})
        expectNear(raw(call(utils(), "pointTowards", {number(percent), from, target})), moved, 1e-6);
    EXPECT_EQ(raw(from), moved) << "the given matrix is left alone";
    // Both ends have the same position, so it holds halfway too, and only the rotation lies
    // between. The exact halfway rotation isn't pinned down, merely that it differs from both
    // ends.
    const Atom half = call(utils(), "pointTowards", {number(0.5), from, target});
    const Numbers halfway = raw(half);
    EXPECT_NEAR(halfway[12], 10, 1e-5);
    EXPECT_NEAR(halfway[13], 20, 1e-5);
    EXPECT_NEAR(halfway[14], 30, 1e-5);
    EXPECT_NE(halfway, moved);
    EXPECT_NE(halfway, raw(turned));
}

TEST_F(Utils3DTest, ATargetAtTheMatrixOwnPositionGivesAPlainCopy) {
    Numbers moved = kIdentity;
    moved[12] = 1, moved[13] = 2, moved[14] = 3;
    // Matrix and target share the position (1, 2, 3), so there is no direction to turn to. Even at
    // the full percentage the result equals the input exactly.
    const Atom result = call(utils(), "pointTowards", {number(1), matrix(moved), vector3D(1, 2, 3)});
    EXPECT_EQ(raw(result), moved);
}

TEST_F(Utils3DTest, RequiredArgumentsAreNamedAndTheClassHasNoInstances) {
    const Atom m = depthMatrix();
    const Atom v = vector3D(1, 2, 3);
    const Atom numbers = numberVector({1, 2, 3});
    // Each call passes null for one required argument and valid values for the rest, so the error
    // can only come from that one. The vector numbers may fill several places at once, since these
    // calls must raise before projecting.
    const std::vector<std::function<void()>> calls = {
        [&] {
            call(utils(), "projectVector", {kNullObjectAtom, v});
        },
        [&] {
            call(utils(), "projectVector", {m, kNullObjectAtom});
        },
        [&] {
            call(utils(), "projectVectors", {m, kNullObjectAtom, numbers, numbers});
        },
        [&] {
            call(utils(), "projectVectors", {m, numbers, numbers, kNullObjectAtom});
        },
        [&] {
            call(utils(), "pointTowards", {number(1), kNullObjectAtom, v});
        },
        [&] {
            call(utils(), "pointTowards", {number(1), m, kNullObjectAtom});
        },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        const Raised error = raised(calls[i]);
        // A null argument here raises NullPointer, not the NullParameter error that Matrix3D's own
        // methods raise.
        EXPECT_EQ(error.errorId, ErrorId::NullPointer) << i;
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << i;
    }
    // Utils3D offers its functions on the class itself, so constructing it must raise.
    EXPECT_EQ(raised([&] { construct(utils()); }).errorId, ErrorId::CannotInstantiate);
}

}  // namespace
}  // namespace Quenvar

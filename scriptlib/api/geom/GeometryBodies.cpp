// The compiled bodies of the geometry value classes: Point, Rectangle, Matrix,
// ColorTransform and Vector3D, and the constructor of Transform. All arithmetic is on doubles in the
// grouping the methods state, and nothing is rounded, clamped or validated. A call
// written on the receiver or on an argument as a method (`isEmpty`, `clone`, `length`,
// `right`, `identity`, ...) goes through the receiver's method table, so a subclass's
// override takes part; a field is read and written in its slot. New values are plain
// instances of the class, made through its manifest position, whatever the receiver's
// class is.

#include <initializer_list>
#include <utility>

#include "ApiCallsPackage.vantor.geom.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/geom/ColorTransformObject.h"
#include "api/geom/Matrix3DObject.h"
#include "api/geom/MatrixObject.h"
#include "api/geom/PointObject.h"
#include "api/geom/ProjectionObject.h"
#include "api/geom/RectangleObject.h"
#include "api/geom/TransformObject.h"
#include "api/geom/Vector3DClass.h"
#include "api/geom/Vector3DObject.h"
#include "api/utils/VantorUtilScript.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/numbers/MathClass.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Point = vantor_geom_Point;
namespace Rectangle = vantor_geom_Rectangle;
namespace Matrix = vantor_geom_Matrix;
namespace ColorTransform = vantor_geom_ColorTransform;
namespace Matrix3D = vantor_geom_Matrix3D;
namespace PerspectiveProjection = vantor_geom_PerspectiveProjection;
namespace Transform = vantor_geom_Transform;
namespace Vector3D = vantor_geom_Vector3D;

namespace {

// TypeError 1009 for a null object argument, as a script's use of its members raises.
template <class T>
T* requireObject(MethodEnv* env, T* object) {
    // The throw leaves the calling method, so whatever is returned here is non-null. That lets a
    // call sit directly inside a field read, as interpolate and angleBetween do, and decides which
    // of two null arguments is reported first.
    if (!object) env->throwNullOrUndefinedError(kNullObjectAtom);
    return object;
}

// Boxes the coordinates as atoms and runs them through the class's constructor, in the argument
// order of vantor_geom_Point_iinit. The cast is unchecked and holds because classIndex names the
// Point class.
PointObject* newPoint(MethodEnv* env, double x, double y) {
    AvmCore* core = env->core();
    return static_cast<PointObject*>(constructBlockClass(env->toplevel(), ClassBlock::Api, Point::classIndex,
                                                         {core->doubleToAtom(x), core->doubleToAtom(y)}));
}

// Builds by way of the constructor, as newPoint does, so a negative or NaN size arrives in the
// slots unchanged. Intersection and union start from an all-zero instance and fill it in
// afterwards.
RectangleObject* newRectangle(MethodEnv* env, double x, double y, double width, double height) {
    AvmCore* core = env->core();
    return static_cast<RectangleObject*>(
        constructBlockClass(env->toplevel(), ClassBlock::Api, Rectangle::classIndex,
                            {core->doubleToAtom(x), core->doubleToAtom(y), core->doubleToAtom(width),
                             core->doubleToAtom(height)}));
}

// The builtin Math.min and Math.max of two numbers: NaN when either is NaN.
double mathMin(MethodEnv* env, double x, double y) {
    // The null pointer and 0 stand for an empty list of further arguments. A plain `x < y ? x : y`
    // would drop a NaN in x, while the overlap tests of Rectangle depend on NaN coming through.
    return MathClass::min(env->core(), x, y, nullptr, 0);
}
double mathMax(MethodEnv* env, double x, double y) {
    return MathClass::max(env->core(), x, y, nullptr, 0);
}

// "<label><value><label><value>...)": each label a string of the block, each value in
// the default number-to-string form.
String* describeNumbers(MethodEnv* env, std::initializer_list<std::pair<uint32_t, double>> fields) {
    // Label and value alternate and the closing string is added once at the end, so separators
    // belong to the labels and not to this loop. A type with four fields passes four pairs, and
    // the same label may be passed twice, as Vector3D does for y and z.
    AvmCore* core = env->core();
    String* text = bodies::poolString(env, 0);
    for (const auto& [label, value] : fields) {
        text = core->concatStrings(text, bodies::poolString(env, label));
        text = core->concatStrings(text, core->doubleToString(value));
    }
    return core->concatStrings(text, bodies::poolString(env, strings::descriptionClose));
}

}  // namespace

// ----- Point

Atom vantor_geom_Point_iinit(PointObject* self, double p_x, double p_y, MethodEnv* env) {
    // Defaults go into the slots first, then the base constructor runs, and the arguments are
    // written last. Storing the defaults any later would overwrite the coordinates the caller
    // gave.
    Point::instance::storeSlotDefaults(self, env);
    Point::constructBase(self, env);
    Point::instance::set_x(self, p_x);
    Point::instance::set_y(self, p_y);
    return kUndefinedAtom;
}

double vantor_geom_Point_instance_get_length(PointObject* self, MethodEnv* /*env*/) {
    const double x = Point::instance::get_x(self);
    const double y = Point::instance::get_y(self);
    // The squares are summed without scaling: (3, 4) gives sqrt(9 + 16) = 5, while a coordinate of
    // 1e200 squares to infinity and makes the length infinite.
    return MathClass::sqrt(x * x + y * y);
}

PointObject* vantor_geom_Point_instance_clone(PointObject* self, MethodEnv* env) {
    return newPoint(env, Point::instance::get_x(self), Point::instance::get_y(self));
}

Atom vantor_geom_Point_instance_offset(PointObject* self, double p_dx, double p_dy, MethodEnv* /*env*/) {
    // Each coordinate depends only on its own old value, so the two writes need no temporary
    // copies. A NaN delta makes just that coordinate NaN.
    Point::instance::set_x(self, Point::instance::get_x(self) + p_dx);
    Point::instance::set_y(self, Point::instance::get_y(self) + p_dy);
    return kUndefinedAtom;
}

bool vantor_geom_Point_instance_equals(PointObject* self, PointObject* p_toCompare, MethodEnv* env) {
    requireObject(env, p_toCompare);
    // These are plain numeric comparisons: 0 and -0 are equal, and a point with a NaN coordinate
    // is unequal even to itself.
    return Point::instance::get_x(p_toCompare) == Point::instance::get_x(self) &&
           Point::instance::get_y(p_toCompare) == Point::instance::get_y(self);
}

PointObject* vantor_geom_Point_instance_subtract(PointObject* self, PointObject* p_v, MethodEnv* env) {
    requireObject(env, p_v);
    return newPoint(env, Point::instance::get_x(self) - Point::instance::get_x(p_v),
                    Point::instance::get_y(self) - Point::instance::get_y(p_v));
}

PointObject* vantor_geom_Point_instance_add(PointObject* self, PointObject* p_v, MethodEnv* env) {
    requireObject(env, p_v);
    return newPoint(env, Point::instance::get_x(self) + Point::instance::get_x(p_v),
                    Point::instance::get_y(self) + Point::instance::get_y(p_v));
}

// A zero or NaN length leaves the point as it is.
Atom vantor_geom_Point_instance_normalize(PointObject* self, double p_thickness, MethodEnv* /*env*/) {
    // The length is asked through the method table, so a subclass that overrides it decides the
    // scale used here. The test below is written as a negation because NaN > 0 is false, which
    // sends NaN down the same early return as 0.
    const double length = Point::instance::call_get_length(self);
    if (!(length > 0)) return kUndefinedAtom;
    // One factor scales both coordinates and so keeps the direction: (3, 4) with a thickness of 10
    // has length 5, k = 2 and becomes (6, 8). A negative thickness turns the point to the opposite
    // side of the origin.
    const double k = p_thickness / length;
    Point::instance::set_x(self, k * Point::instance::get_x(self));
    Point::instance::set_y(self, k * Point::instance::get_y(self));
    return kUndefinedAtom;
}

::Quenvar::String* vantor_geom_Point_instance_toString(PointObject* self, MethodEnv* env) {
    return describeNumbers(env, {{strings::xOpen, Point::instance::get_x(self)},
                                 {strings::yNext, Point::instance::get_y(self)}});
}

Atom vantor_geom_Point_instance_copyFrom(PointObject* self, PointObject* p_sourcePoint, MethodEnv* env) {
    // The null test comes before the first write, so a failed copy leaves the receiver as it was.
    requireObject(env, p_sourcePoint);
    Point::instance::set_x(self, Point::instance::get_x(p_sourcePoint));
    Point::instance::set_y(self, Point::instance::get_y(p_sourcePoint));
    return kUndefinedAtom;
}

Atom vantor_geom_Point_instance_setTo(PointObject* self, double p_xa, double p_ya, MethodEnv* /*env*/) {
    Point::instance::set_x(self, p_xa);
    Point::instance::set_y(self, p_ya);
    return kUndefinedAtom;
}

// The second point is read, and so tested, first.
PointObject* vantor_geom_Point_statics_interpolate(PointClass* /*self*/, PointObject* p_pt1,
                                                   PointObject* p_pt2, double p_f, MethodEnv* env) {
    const double x2 = Point::instance::get_x(requireObject(env, p_pt2));
    const double x1 = Point::instance::get_x(requireObject(env, p_pt1));
    // Both points have passed their null test by now, so the y reads need none.
    const double y2 = Point::instance::get_y(p_pt2);
    const double y1 = Point::instance::get_y(p_pt1);
    // The fraction weighs the first point: 1 gives p_pt1 and 0 gives p_pt2. From p_pt1 x = 10 and
    // p_pt2 x = 0, a fraction of 0.25 gives 0 + (10 - 0) * 0.25 = 2.5. A fraction outside 0..1
    // runs on past the ends of the segment.
    return newPoint(env, x2 + (x1 - x2) * p_f, y2 + (y1 - y2) * p_f);
}

double vantor_geom_Point_statics_distance(PointClass* /*self*/, PointObject* p_pt1, PointObject* p_pt2,
                                          MethodEnv* env) {
    // The second point is passed on untested, because the subtract body above makes that test
    // itself. The call goes through the method table, so an override may answer null, which is why
    // the difference is tested before its length is asked.
    PointObject* difference = Point::instance::call_subtract(requireObject(env, p_pt1), p_pt2);
    return Point::instance::call_get_length(requireObject(env, difference));
}

PointObject* vantor_geom_Point_statics_polar(PointClass* /*self*/, double p_len, double p_angle,
                                             MethodEnv* env) {
    // The angle is in radians, measured from the positive x axis. A length of 2 at angle 0 gives
    // (2, 0), and a negative length lands on the opposite side of the origin.
    const double cosA = MathClass::cos(p_angle);
    const double sinA = MathClass::sin(p_angle);
    return newPoint(env, p_len * cosA, p_len * sinA);
}

// ----- Rectangle

Atom vantor_geom_Rectangle_iinit(RectangleObject* self, double p_x, double p_y, double p_width,
                                 double p_height, MethodEnv* env) {
    // The same order as in Point's constructor: defaults, base, arguments. A negative width or
    // height is stored as given, and isEmpty then answers true for it.
    Rectangle::instance::storeSlotDefaults(self, env);
    Rectangle::constructBase(self, env);
    Rectangle::instance::set_x(self, p_x);
    Rectangle::instance::set_y(self, p_y);
    Rectangle::instance::set_width(self, p_width);
    Rectangle::instance::set_height(self, p_height);
    return kUndefinedAtom;
}

double vantor_geom_Rectangle_instance_get_left(RectangleObject* self, MethodEnv* /*env*/) {
    return Rectangle::instance::get_x(self);
}

// The right edge stays.
Atom vantor_geom_Rectangle_instance_set_left(RectangleObject* self, double p_value, MethodEnv* /*env*/) {
    // The width has to change first, because it needs the old x. With x 10 and width 20, a left of
    // 15 gives width 20 + (10 - 15) = 15 and then x 15, so the right edge stays at 30. Writing x
    // first would make the difference 0 and move that edge to 35. A left beyond the right edge
    // gives a negative width.
    Rectangle::instance::set_width(
        self, Rectangle::instance::get_width(self) + (Rectangle::instance::get_x(self) - p_value));
    Rectangle::instance::set_x(self, p_value);
    return kUndefinedAtom;
}

double vantor_geom_Rectangle_instance_get_right(RectangleObject* self, MethodEnv* /*env*/) {
    // The right edge is derived on each call and has no slot of its own, so code that moves x
    // without correcting the width moves this edge too. A negative width puts it to the left of x.
    return Rectangle::instance::get_x(self) + Rectangle::instance::get_width(self);
}

Atom vantor_geom_Rectangle_instance_set_right(RectangleObject* self, double p_value, MethodEnv* /*env*/) {
    // Here x is the fixed side and only the width changes: with x 10, a right of 25 gives width
    // 15, and a right of 5 gives width -5, which counts as empty.
    Rectangle::instance::set_width(self, p_value - Rectangle::instance::get_x(self));
    return kUndefinedAtom;
}

double vantor_geom_Rectangle_instance_get_top(RectangleObject* self, MethodEnv* /*env*/) {
    return Rectangle::instance::get_y(self);
}

// The bottom edge stays.
Atom vantor_geom_Rectangle_instance_set_top(RectangleObject* self, double p_value, MethodEnv* /*env*/) {
    // The height is corrected while y still holds the old value, as in the left setter. With y 5
    // and height 10, a top of 0 gives height 15 and then y 0, and the bottom stays at 15.
    Rectangle::instance::set_height(
        self, Rectangle::instance::get_height(self) + (Rectangle::instance::get_y(self) - p_value));
    Rectangle::instance::set_y(self, p_value);
    return kUndefinedAtom;
}

double vantor_geom_Rectangle_instance_get_bottom(RectangleObject* self, MethodEnv* /*env*/) {
    // Derived from y and height like the right edge, with the axis pointing down in the sense that
    // a positive height puts the bottom at the larger y.
    return Rectangle::instance::get_y(self) + Rectangle::instance::get_height(self);
}

Atom vantor_geom_Rectangle_instance_set_bottom(RectangleObject* self, double p_value, MethodEnv* /*env*/) {
    // The top stays and the height absorbs the change. A bottom above the top is accepted and
    // leaves a negative height.
    Rectangle::instance::set_height(self, p_value - Rectangle::instance::get_y(self));
    return kUndefinedAtom;
}

PointObject* vantor_geom_Rectangle_instance_get_topLeft(RectangleObject* self, MethodEnv* env) {
    return newPoint(env, Rectangle::instance::get_x(self), Rectangle::instance::get_y(self));
}

Atom vantor_geom_Rectangle_instance_set_topLeft(RectangleObject* self, PointObject* p_value, MethodEnv* env) {
    requireObject(env, p_value);
    // Moves the top-left corner while the opposite one stays. From (10, 10, 20, 20), a value of
    // (0, 5) gives width 30 and height 25, and the far corner is still (30, 30). Both sizes are
    // computed before x and y are overwritten, since they need the old position.
    const double x = Point::instance::get_x(p_value);
    const double y = Point::instance::get_y(p_value);
    Rectangle::instance::set_width(
        self, Rectangle::instance::get_width(self) + (Rectangle::instance::get_x(self) - x));
    Rectangle::instance::set_height(
        self, Rectangle::instance::get_height(self) + (Rectangle::instance::get_y(self) - y));
    Rectangle::instance::set_x(self, x);
    Rectangle::instance::set_y(self, y);
    return kUndefinedAtom;
}

PointObject* vantor_geom_Rectangle_instance_get_bottomRight(RectangleObject* self, MethodEnv* env) {
    // The two edges are asked through the method table, so a subclass that overrides `right` or
    // `bottom` shapes this point. The setter below works on the slots and does not consult those
    // overrides.
    const double right = Rectangle::instance::call_get_right(self);
    const double bottom = Rectangle::instance::call_get_bottom(self);
    return newPoint(env, right, bottom);
}

Atom vantor_geom_Rectangle_instance_set_bottomRight(RectangleObject* self, PointObject* p_value,
                                                    MethodEnv* env) {
    requireObject(env, p_value);
    // The top-left corner stays, and the sizes become the distances from it to the given point. A
    // point to the left of or above that corner gives a negative size.
    Rectangle::instance::set_width(self, Point::instance::get_x(p_value) - Rectangle::instance::get_x(self));
    Rectangle::instance::set_height(self, Point::instance::get_y(p_value) - Rectangle::instance::get_y(self));
    return kUndefinedAtom;
}

PointObject* vantor_geom_Rectangle_instance_get_size(RectangleObject* self, MethodEnv* env) {
    // The size travels as a Point whose x holds the width and whose y holds the height; the setter
    // below reads it back in the same way. The result is a new object, so changing it does not
    // resize the rectangle.
    return newPoint(env, Rectangle::instance::get_width(self), Rectangle::instance::get_height(self));
}

Atom vantor_geom_Rectangle_instance_set_size(RectangleObject* self, PointObject* p_value, MethodEnv* env) {
    requireObject(env, p_value);
    Rectangle::instance::set_width(self, Point::instance::get_x(p_value));
    Rectangle::instance::set_height(self, Point::instance::get_y(p_value));
    return kUndefinedAtom;
}

RectangleObject* vantor_geom_Rectangle_instance_clone(RectangleObject* self, MethodEnv* env) {
    return newRectangle(env, Rectangle::instance::get_x(self), Rectangle::instance::get_y(self),
                        Rectangle::instance::get_width(self), Rectangle::instance::get_height(self));
}

// A NaN width or height does not make the rectangle empty.
bool vantor_geom_Rectangle_instance_isEmpty(RectangleObject* self, MethodEnv* /*env*/) {
    // One side at or below 0 is enough, so a negative size counts as empty just as 0 does. A NaN
    // comparison is false, which means that NaN by 5 is not empty but NaN by 0 is.
    return Rectangle::instance::get_width(self) <= 0 || Rectangle::instance::get_height(self) <= 0;
}

Atom vantor_geom_Rectangle_instance_setEmpty(RectangleObject* self, MethodEnv* /*env*/) {
    // The position is cleared along with the size. Intersection relies on this to return (0, 0, 0,
    // 0) and not an empty rectangle at a leftover position.
    Rectangle::instance::set_x(self, 0);
    Rectangle::instance::set_y(self, 0);
    Rectangle::instance::set_width(self, 0);
    Rectangle::instance::set_height(self, 0);
    return kUndefinedAtom;
}

Atom vantor_geom_Rectangle_instance_inflate(RectangleObject* self, double p_dx, double p_dy,
                                            MethodEnv* /*env*/) {
    // The position moves out by the delta and the size grows by twice that, so the centre stays.
    // From x 10 and width 20, a dx of 5 gives x 5 and width 30. A negative delta shrinks, and past
    // half the size it goes negative: a dx of -15 gives x 25 and width -10.
    Rectangle::instance::set_x(self, Rectangle::instance::get_x(self) - p_dx);
    Rectangle::instance::set_y(self, Rectangle::instance::get_y(self) - p_dy);
    Rectangle::instance::set_width(self, Rectangle::instance::get_width(self) + (p_dx + p_dx));
    Rectangle::instance::set_height(self, Rectangle::instance::get_height(self) + (p_dy + p_dy));
    return kUndefinedAtom;
}

Atom vantor_geom_Rectangle_instance_inflatePoint(RectangleObject* self, PointObject* p_point,
                                                 MethodEnv* env) {
    requireObject(env, p_point);
    // This calls the inflate body directly and not through the method table, so a subclass's
    // override of inflate is not used here. The same holds for offsetPoint and containsPoint with
    // the bodies they call.
    return vantor_geom_Rectangle_instance_inflate(self, Point::instance::get_x(p_point),
                                                  Point::instance::get_y(p_point), env);
}

Atom vantor_geom_Rectangle_instance_offset(RectangleObject* self, double p_dx, double p_dy,
                                           MethodEnv* /*env*/) {
    // Only the position changes; the right and bottom edges follow because they are derived from
    // it.
    Rectangle::instance::set_x(self, Rectangle::instance::get_x(self) + p_dx);
    Rectangle::instance::set_y(self, Rectangle::instance::get_y(self) + p_dy);
    return kUndefinedAtom;
}

Atom vantor_geom_Rectangle_instance_offsetPoint(RectangleObject* self, PointObject* p_point, MethodEnv* env) {
    requireObject(env, p_point);
    return vantor_geom_Rectangle_instance_offset(self, Point::instance::get_x(p_point),
                                                 Point::instance::get_y(p_point), env);
}

// The left and top edges are inside, the right and bottom edges outside.
bool vantor_geom_Rectangle_instance_contains(RectangleObject* self, double p_x, double p_y,
                                             MethodEnv* /*env*/) {
    // With x 0 and width 10, the value 0 is inside and 10 is outside, so two rectangles that share
    // an edge do not both claim a point on it. A zero or negative size contains nothing, and a NaN
    // anywhere in the comparisons answers false.
    const double x = Rectangle::instance::get_x(self);
    const double y = Rectangle::instance::get_y(self);
    return x <= p_x && p_x < x + Rectangle::instance::get_width(self) && y <= p_y &&
           p_y < y + Rectangle::instance::get_height(self);
}

bool vantor_geom_Rectangle_instance_containsPoint(RectangleObject* self, PointObject* p_point,
                                                  MethodEnv* env) {
    requireObject(env, p_point);
    return vantor_geom_Rectangle_instance_contains(self, Point::instance::get_x(p_point),
                                                   Point::instance::get_y(p_point), env);
}

bool vantor_geom_Rectangle_instance_containsRect(RectangleObject* self, RectangleObject* p_rect,
                                                 MethodEnv* env) {
    requireObject(env, p_rect);
    const double x = Rectangle::instance::get_x(self);
    const double y = Rectangle::instance::get_y(self);
    // The names ending in 2 are the receiver's far edges, and those ending in 1 below are the
    // argument's.
    const double right2 = x + Rectangle::instance::get_width(self);
    const double bottom2 = y + Rectangle::instance::get_height(self);
    const double rx = Rectangle::instance::get_x(p_rect);
    const double ry = Rectangle::instance::get_y(p_rect);
    const double right1 = rx + Rectangle::instance::get_width(p_rect);
    const double bottom1 = ry + Rectangle::instance::get_height(p_rect);
    // On each axis the argument must start in [x, right2) and end in (x, right2], so a rectangle
    // of positive size contains itself. There is no emptiness test: inside a receiver spanning 0
    // to 10, a zero-width argument at 5 passes, while one at 0 fails on right1 > x and one at 10
    // fails on rx < right2.
    return rx >= x && rx < right2 && ry >= y && ry < bottom2 && right1 <= right2 && right1 > x &&
           bottom1 > y && bottom1 <= bottom2;
}

// An empty receiver gives the empty rectangle before `toIntersect` is tested for null.
RectangleObject* vantor_geom_Rectangle_instance_intersection(RectangleObject* self,
                                                             RectangleObject* p_toIntersect, MethodEnv* env) {
    // The result is a fresh object made before the emptiness tests, so each path returns something
    // the caller may change without touching either operand.
    RectangleObject* overlap = newRectangle(env, 0, 0, 0, 0);
    if (Rectangle::instance::call_isEmpty(self) ||
        Rectangle::instance::call_isEmpty(requireObject(env, p_toIntersect))) {
        Rectangle::instance::call_setEmpty(overlap);
        return overlap;
    }
    const double x = Rectangle::instance::get_x(self);
    const double y = Rectangle::instance::get_y(self);
    const double rx = Rectangle::instance::get_x(p_toIntersect);
    const double ry = Rectangle::instance::get_y(p_toIntersect);
    // The overlap starts at the larger of the two near edges and ends at the smaller of the two
    // far edges. For (0, 0, 10, 10) and (5, 5, 10, 10) it starts at 5, ends at min(10, 15) = 10
    // and is 5 wide. The position is stored first because the sizes below read it back.
    Rectangle::instance::set_x(overlap, mathMax(env, x, rx));
    Rectangle::instance::set_y(overlap, mathMax(env, y, ry));
    Rectangle::instance::set_width(overlap, mathMin(env, x + Rectangle::instance::get_width(self),
                                                    rx + Rectangle::instance::get_width(p_toIntersect)) -
                                                Rectangle::instance::get_x(overlap));
    Rectangle::instance::set_height(overlap, mathMin(env, y + Rectangle::instance::get_height(self),
                                                     ry + Rectangle::instance::get_height(p_toIntersect)) -
                                                 Rectangle::instance::get_y(overlap));
    // Operands that touch or lie apart give a size of 0 or less: spans 0..10 and 20..30 start at
    // 20 and end at 10, a width of -10. The whole result is then cleared, position included. A NaN
    // size passes both comparisons and is returned as computed.
    if (Rectangle::instance::get_height(overlap) <= 0 || Rectangle::instance::get_width(overlap) <= 0)
        Rectangle::instance::call_setEmpty(overlap);
    return overlap;
}

// Rectangles that only touch along an edge do not intersect; a NaN overlap counts as
// intersecting.
bool vantor_geom_Rectangle_instance_intersects(RectangleObject* self, RectangleObject* p_toIntersect,
                                               MethodEnv* env) {
    // An empty receiver answers false before the argument is looked at, so a null argument raises
    // nothing in that case, the same order as in intersection.
    if (Rectangle::instance::call_isEmpty(self)) return false;
    if (Rectangle::instance::call_isEmpty(requireObject(env, p_toIntersect))) return false;
    const double x = Rectangle::instance::get_x(self);
    const double y = Rectangle::instance::get_y(self);
    const double rx = Rectangle::instance::get_x(p_toIntersect);
    const double ry = Rectangle::instance::get_y(p_toIntersect);
    // The same arithmetic as in intersection, held in locals so that no rectangle has to be made
    // for a yes or no answer. For spans 0..10 and 10..20, left is 10 and width is 10 - 10 = 0,
    // which is no intersection.
    const double left = mathMax(env, x, rx);
    const double top = mathMax(env, y, ry);
    const double width = mathMin(env, x + Rectangle::instance::get_width(self),
                                 rx + Rectangle::instance::get_width(p_toIntersect)) -
                         left;
    const double height = mathMin(env, y + Rectangle::instance::get_height(self),
                                  ry + Rectangle::instance::get_height(p_toIntersect)) -
                          top;
    // The negated form matters: rewriting it as `width > 0 && height > 0` would turn the answer
    // for a NaN overlap from true to false.
    return !(width <= 0 || height <= 0);
}

// The receiver's emptiness is asked before `toUnion` is tested for null.
RectangleObject* vantor_geom_Rectangle_instance_union_(RectangleObject* self, RectangleObject* p_toUnion,
                                                       MethodEnv* env) {
    const bool receiverIsEmpty = Rectangle::instance::call_isEmpty(self);
    requireObject(env, p_toUnion);
    // An empty operand adds nothing, not even its position, so the other one is copied. When both
    // are empty the result is a copy of p_toUnion. The copy comes from that object's own clone,
    // reached through the method table, so its class may differ from the plain instance built
    // below.
    if (receiverIsEmpty) return Rectangle::instance::call_clone(p_toUnion);
    if (Rectangle::instance::call_isEmpty(p_toUnion)) return Rectangle::instance::call_clone(self);
    const double x = Rectangle::instance::get_x(self);
    const double y = Rectangle::instance::get_y(self);
    const double rx = Rectangle::instance::get_x(p_toUnion);
    const double ry = Rectangle::instance::get_y(p_toUnion);
    RectangleObject* both = newRectangle(env, 0, 0, 0, 0);
    // The union starts at the smaller near edges and ends at the larger far edges, gaps included.
    // For (0, 0, 10, 10) and (20, 5, 10, 10) it is (0, 0, 30, 15). As in intersection, the
    // position must be stored before the sizes that subtract it.
    Rectangle::instance::set_x(both, mathMin(env, x, rx));
    Rectangle::instance::set_y(both, mathMin(env, y, ry));
    Rectangle::instance::set_width(both, mathMax(env, x + Rectangle::instance::get_width(self),
                                                 rx + Rectangle::instance::get_width(p_toUnion)) -
                                             Rectangle::instance::get_x(both));
    Rectangle::instance::set_height(both, mathMax(env, y + Rectangle::instance::get_height(self),
                                                  ry + Rectangle::instance::get_height(p_toUnion)) -
                                              Rectangle::instance::get_y(both));
    return both;
}

bool vantor_geom_Rectangle_instance_equals(RectangleObject* self, RectangleObject* p_toCompare,
                                           MethodEnv* env) {
    requireObject(env, p_toCompare);
    // The slots are compared one by one, so two empty rectangles at different positions are
    // unequal, and a NaN field makes the answer false.
    return Rectangle::instance::get_x(p_toCompare) == Rectangle::instance::get_x(self) &&
           Rectangle::instance::get_y(p_toCompare) == Rectangle::instance::get_y(self) &&
           Rectangle::instance::get_width(p_toCompare) == Rectangle::instance::get_width(self) &&
           Rectangle::instance::get_height(p_toCompare) == Rectangle::instance::get_height(self);
}

::Quenvar::String* vantor_geom_Rectangle_instance_toString(RectangleObject* self, MethodEnv* env) {
    return describeNumbers(env, {{strings::xOpen, Rectangle::instance::get_x(self)},
                                 {strings::yNext, Rectangle::instance::get_y(self)},
                                 {strings::wNext, Rectangle::instance::get_width(self)},
                                 {strings::hNext, Rectangle::instance::get_height(self)}});
}

Atom vantor_geom_Rectangle_instance_copyFrom(RectangleObject* self, RectangleObject* p_sourceRect,
                                             MethodEnv* env) {
    requireObject(env, p_sourceRect);
    // The four source values are read before setTo writes the first one, so copying a rectangle
    // onto itself leaves it unchanged. The body is called directly, past any override of setTo.
    return vantor_geom_Rectangle_instance_setTo(
        self, Rectangle::instance::get_x(p_sourceRect), Rectangle::instance::get_y(p_sourceRect),
        Rectangle::instance::get_width(p_sourceRect), Rectangle::instance::get_height(p_sourceRect), env);
}

Atom vantor_geom_Rectangle_instance_setTo(RectangleObject* self, double p_xa, double p_ya, double p_widtha,
                                          double p_heighta, MethodEnv* /*env*/) {
    Rectangle::instance::set_x(self, p_xa);
    Rectangle::instance::set_y(self, p_ya);
    Rectangle::instance::set_width(self, p_widtha);
    Rectangle::instance::set_height(self, p_heighta);
    return kUndefinedAtom;
}

// ----- Matrix

namespace {

// A copy of the six fields, so a formula can go on using the old values while the new ones are
// worked out. A point maps as x' = a * x + c * y + tx and y' = b * x + d * y + ty. The braced
// lists below fill it by position, so the order of the fields must not change.
struct MatrixValues {
    double a, b, c, d, tx, ty;
};

// No null test is made here: callers pass the receiver or an argument that requireObject has
// already passed.
MatrixValues valuesOf(MatrixObject* matrix) {
    return {Matrix::instance::get_a(matrix),  Matrix::instance::get_b(matrix),
            Matrix::instance::get_c(matrix),  Matrix::instance::get_d(matrix),
            Matrix::instance::get_tx(matrix), Matrix::instance::get_ty(matrix)};
}

// The caller has computed the whole set before the first slot is written, which is what makes it
// possible to pass a matrix to its own concat.
void store(MatrixObject* matrix, const MatrixValues& values) {
    Matrix::instance::set_a(matrix, values.a);
    Matrix::instance::set_b(matrix, values.b);
    Matrix::instance::set_c(matrix, values.c);
    Matrix::instance::set_d(matrix, values.d);
    Matrix::instance::set_tx(matrix, values.tx);
    Matrix::instance::set_ty(matrix, values.ty);
}

// A vector's x, y and z; its w is never read or written.
struct VectorValues {
    double x, y, z;
};

// The null test is part of the read, so the place of this call in a method decides when a null
// vector raises an error.
VectorValues readVector(MethodEnv* env, Vector3DObject* vector) {
    requireObject(env, vector);
    return {Vector3D::instance::get_x(vector), Vector3D::instance::get_y(vector),
            Vector3D::instance::get_z(vector)};
}

void writeVector(MethodEnv* env, Vector3DObject* vector, const VectorValues& values) {
    requireObject(env, vector);
    Vector3D::instance::set_x(vector, values.x);
    Vector3D::instance::set_y(vector, values.y);
    Vector3D::instance::set_z(vector, values.z);
}

}  // namespace

Atom vantor_geom_Matrix_iinit(MatrixObject* self, double p_a, double p_b, double p_c, double p_d, double p_tx,
                              double p_ty, MethodEnv* env) {
    Matrix::instance::storeSlotDefaults(self, env);
    Matrix::constructBase(self, env);
    store(self, {p_a, p_b, p_c, p_d, p_tx, p_ty});
    return kUndefinedAtom;
}

MatrixObject* vantor_geom_Matrix_instance_clone(MatrixObject* self, MethodEnv* env) {
    // The six values go to the constructor in the order a, b, c, d, tx, ty that it takes.
    const MatrixValues m = valuesOf(self);
    AvmCore* core = env->core();
    return static_cast<MatrixObject*>(
        constructBlockClass(env->toplevel(), ClassBlock::Api, Matrix::classIndex,
                            {core->doubleToAtom(m.a), core->doubleToAtom(m.b), core->doubleToAtom(m.c),
                             core->doubleToAtom(m.d), core->doubleToAtom(m.tx), core->doubleToAtom(m.ty)}));
}

// This matrix followed by `m`. Without shear in either, the product keeps b and c at 0,
// which the full product would not do for an infinite a or d; a NaN shear takes the full
// product.
Atom vantor_geom_Matrix_instance_concat(MatrixObject* self, MatrixObject* p_m, MethodEnv* env) {
    // Both operands are copied out before anything is stored, so `m.concat(m)` squares the matrix
    // correctly instead of reading half-updated fields.
    const MatrixValues m = valuesOf(requireObject(env, p_m));
    const MatrixValues t = valuesOf(self);
    if (t.b == 0 && t.c == 0 && m.b == 0 && m.c == 0) {
        // With scale and translation only, the receiver's offset is scaled by m and m's own offset
        // is added. A receiver with a = 2 and tx = 3 followed by m with a = 10 and tx = 1 gives a
        // = 20 and tx = 10 * 3 + 1 = 31.
        store(self, {t.a * m.a, 0, 0, t.d * m.d, (m.a * t.tx) + m.tx, (m.d * t.ty) + m.ty});
        return kUndefinedAtom;
    }
    // The old translation passes through m's linear part before m's translation is added, so tx
    // becomes m.a * tx + m.c * ty + m.tx. The parentheses fix the order of the additions;
    // floating-point sums are not associative, and regrouping them can change the last digits.
    store(self, {(t.a * m.a) + (t.b * m.c), (t.a * m.b) + (t.b * m.d), (t.c * m.a) + (t.d * m.c),
                 (t.d * m.d) + (t.c * m.b), ((m.a * t.tx) + m.tx) + (m.c * t.ty),
                 ((m.d * t.ty) + m.ty) + (m.b * t.tx)});
    return kUndefinedAtom;
}

// Without shear no singularity test is made, so a zero scale gives infinities; with shear
// a zero determinant makes the identity (a NaN one goes on).
Atom vantor_geom_Matrix_instance_invert(MatrixObject* self, MethodEnv* /*env*/) {
    const MatrixValues t = valuesOf(self);
    if (t.b == 0 && t.c == 0) {
        // Each axis is undone by itself: a = 2 with tx = 6 gives a = 0.5 and tx = -(0.5 * 6) = -3,
        // so that 6 maps back to 0.
        const double a = 1 / t.a;
        const double d = 1 / t.d;
        store(self, {a, 0, 0, d, -(a * t.tx), -(d * t.ty)});
        return kUndefinedAtom;
    }
    const double determinant = (t.a * t.d) - (t.b * t.c);
    if (determinant == 0) {
        // The translation is lost along with the rest, and the reset goes through the method
        // table, so an override of identity takes part. A script gets no error or return value
        // that tells it the matrix could not be inverted.
        Matrix::instance::call_identity(self);
        return kUndefinedAtom;
    }
    // The reciprocal is taken once and multiplied in, which can round differently from dividing
    // each entry by the determinant.
    const double k = 1 / determinant;
    const double a = t.d * k;
    const double b = -(t.b * k);
    const double c = -(t.c * k);
    const double d = t.a * k;
    // The new translation is the old one sent through the inverted linear part and negated. For
    // (2, 1, 1, 1, 3, 4) the determinant is 1 and the inverse is (1, -1, -1, 2, 1, -5), which
    // takes (3, 4) back to (0, 0).
    store(self, {a, b, c, d, -((a * t.tx) + (c * t.ty)), -((d * t.ty) + (b * t.tx))});
    return kUndefinedAtom;
}

Atom vantor_geom_Matrix_instance_identity(MatrixObject* self, MethodEnv* /*env*/) {
    store(self, {1, 0, 0, 1, 0, 0});
    return kUndefinedAtom;
}

Atom vantor_geom_Matrix_instance_createBox(MatrixObject* self, double p_scaleX, double p_scaleY,
                                           double p_rotation, double p_tx, double p_ty, MethodEnv* /*env*/) {
    // All six fields are replaced, so earlier contents do not matter. The result equals identity,
    // rotate, scale and translate in that order: the rotation happens first and the scales act on
    // the rotated axes, which is why a and c carry p_scaleX while b and d carry p_scaleY.
    const double cosR = MathClass::cos(p_rotation);
    const double sinR = MathClass::sin(p_rotation);
    store(self, {cosR * p_scaleX, sinR * p_scaleY, -(sinR * p_scaleX), cosR * p_scaleY, p_tx, p_ty});
    return kUndefinedAtom;
}

// Gradients are defined in a square of 32768 twips, 1638.4 pixels on a side.
Atom vantor_geom_Matrix_instance_createGradientBox(MatrixObject* self, double p_width, double p_height,
                                                   double p_rotation, double p_tx, double p_ty,
                                                   MethodEnv* /*env*/) {
    constexpr double kGradientSquareSide = 1638.4;
    // The gradient square is centred on the origin, so half the size is added to make p_tx and
    // p_ty the corner of the box. A width of 100 with p_tx = 10 gives a scale of 100 / 1638.4 and
    // a translation of 60, which spans 10 to 110 when there is no rotation. An override of
    // createBox takes part.
    Matrix::instance::call_createBox(self, p_width / kGradientSquareSide, p_height / kGradientSquareSide,
                                     p_rotation, (p_width * 0.5) + p_tx, (p_height * 0.5) + p_ty);
    return kUndefinedAtom;
}

Atom vantor_geom_Matrix_instance_rotate(MatrixObject* self, double p_angle, MethodEnv* /*env*/) {
    const double cosR = MathClass::cos(p_angle);
    const double sinR = MathClass::sin(p_angle);
    // Each new entry mixes two old ones, so all of them are copied first; updating a in place
    // would spoil the value of b.
    const MatrixValues t = valuesOf(self);
    // The rotation is applied after the existing transform, so the translation turns with it: a
    // quarter turn takes tx = 10, ty = 0 to about (0, 10), exact but for the rounding of the
    // cosine.
    store(self, {cosR * t.a - sinR * t.b, sinR * t.a + cosR * t.b, cosR * t.c - sinR * t.d,
                 sinR * t.c + cosR * t.d, cosR * t.tx - sinR * t.ty, sinR * t.tx + cosR * t.ty});
    return kUndefinedAtom;
}

Atom vantor_geom_Matrix_instance_translate(MatrixObject* self, double p_dx, double p_dy, MethodEnv* /*env*/) {
    // The shift is added after the existing transform and is not scaled by it. Scaling by 2 and
    // then translating by 5 leaves tx at 5, while the opposite order leaves it at 10.
    Matrix::instance::set_tx(self, Matrix::instance::get_tx(self) + p_dx);
    Matrix::instance::set_ty(self, Matrix::instance::get_ty(self) + p_dy);
    return kUndefinedAtom;
}

Atom vantor_geom_Matrix_instance_scale(MatrixObject* self, double p_sx, double p_sy, MethodEnv* /*env*/) {
    const MatrixValues t = valuesOf(self);
    // The factors apply after the existing transform, so the translation is scaled as well. The
    // entries that feed x (a, c, tx) take p_sx and those that feed y (b, d, ty) take p_sy.
    store(self, {t.a * p_sx, t.b * p_sy, t.c * p_sx, t.d * p_sy, t.tx * p_sx, t.ty * p_sy});
    return kUndefinedAtom;
}

PointObject* vantor_geom_Matrix_instance_deltaTransformPoint(MatrixObject* self, PointObject* p_point,
                                                             MethodEnv* env) {
    requireObject(env, p_point);
    const MatrixValues t = valuesOf(self);
    const double x = Point::instance::get_x(p_point);
    const double y = Point::instance::get_y(p_point);
    // The translation is left out, which suits a distance or direction and not a position. With
    // (2, 0, 0, 3, 10, 10), the point (1, 1) gives (2, 3) here and (12, 13) in transformPoint.
    return newPoint(env, (x * t.a) + (y * t.c), (y * t.d) + (x * t.b));
}

PointObject* vantor_geom_Matrix_instance_transformPoint(MatrixObject* self, PointObject* p_point,
                                                        MethodEnv* env) {
    requireObject(env, p_point);
    const MatrixValues t = valuesOf(self);
    const double x = Point::instance::get_x(p_point);
    const double y = Point::instance::get_y(p_point);
    // The linear part is summed first and the translation added last, so for finite values without
    // overflow the result differs from deltaTransformPoint by just that final addition.
    return newPoint(env, t.tx + ((x * t.a) + (y * t.c)), t.ty + ((y * t.d) + (x * t.b)));
}

::Quenvar::String* vantor_geom_Matrix_instance_toString(MatrixObject* self, MethodEnv* env) {
    const MatrixValues t = valuesOf(self);
    return describeNumbers(env, {{strings::aOpen, t.a},
                                 {strings::bNext, t.b},
                                 {strings::cNext, t.c},
                                 {strings::dNext, t.d},
                                 {strings::txNext, t.tx},
                                 {strings::tyNext, t.ty}});
}

Atom vantor_geom_Matrix_instance_copyFrom(MatrixObject* self, MatrixObject* p_sourceMatrix, MethodEnv* env) {
    // The source is tested and read in full before the first write, so a null source leaves the
    // receiver unchanged.
    store(self, valuesOf(requireObject(env, p_sourceMatrix)));
    return kUndefinedAtom;
}

Atom vantor_geom_Matrix_instance_setTo(MatrixObject* self, double p_aa, double p_ba, double p_ca, double p_da,
                                       double p_txa, double p_tya, MethodEnv* /*env*/) {
    store(self, {p_aa, p_ba, p_ca, p_da, p_txa, p_tya});
    return kUndefinedAtom;
}

// Rows and columns of the 3x3 form, whose rows are (a, c, tx), (b, d, ty) and (0, 0, 1).
// A number with no row or column returns without touching the vector, so a null vector
// is an error only where it would be used.
Atom vantor_geom_Matrix_instance_copyRowTo(MatrixObject* self, uint32_t p_row, Vector3DObject* p_vector3D,
                                           MethodEnv* env) {
    const MatrixValues t = valuesOf(self);
    switch (p_row) {
        case 0:
            // A row holds the factors of one output coordinate, so row 0 pairs a with c and not
            // with b. A matrix that only translates by (5, 6) gives (1, 0, 5) here.
            writeVector(env, p_vector3D, {t.a, t.c, t.tx});
            break;
        case 1:
            writeVector(env, p_vector3D, {t.b, t.d, t.ty});
            break;
        case 2:
            writeVector(env, p_vector3D, {0, 0, 1});
            break;
        default:
            break;
    }
    return kUndefinedAtom;
}

Atom vantor_geom_Matrix_instance_copyColumnTo(MatrixObject* self, uint32_t p_column,
                                              Vector3DObject* p_vector3D, MethodEnv* env) {
    const MatrixValues t = valuesOf(self);
    switch (p_column) {
        case 0:
            // The first two entries come from the matrix and the third from the fixed bottom row
            // (0, 0, 1). That is why columns 0 and 1 end in 0 and the translation column ends in
            // 1.
            writeVector(env, p_vector3D, {t.a, t.b, 0});
            break;
        case 1:
            writeVector(env, p_vector3D, {t.c, t.d, 0});
            break;
        case 2:
            writeVector(env, p_vector3D, {t.tx, t.ty, 1});
            break;
        default:
            break;
    }
    return kUndefinedAtom;
}

// The third row is fixed.
Atom vantor_geom_Matrix_instance_copyRowFrom(MatrixObject* self, uint32_t p_row, Vector3DObject* p_vector3D,
                                             MethodEnv* env) {
    // Row 2 and numbers beyond it return before the vector is looked at, so a null vector raises
    // nothing there. copyRowTo differs for row 2: it writes the fixed row and does need a vector.
    if (p_row > 1) return kUndefinedAtom;
    const VectorValues v = readVector(env, p_vector3D);
    // The six values are read, three are replaced and all are stored again, so the other row is
    // written back with the values it had.
    MatrixValues t = valuesOf(self);
    if (p_row == 0) {
        // The vector's z lands in the translation, the third entry of the row, in line with what
        // copyRowTo writes there.
        t.a = v.x, t.c = v.y, t.tx = v.z;
    } else {
        t.b = v.x, t.d = v.y, t.ty = v.z;
    }
    store(self, t);
    return kUndefinedAtom;
}

// The third entry of every column is fixed, so z is not read.
Atom vantor_geom_Matrix_instance_copyColumnFrom(MatrixObject* self, uint32_t p_column,
                                                Vector3DObject* p_vector3D, MethodEnv* env) {
    // Column 2 is accepted although row 2 is not, because tx and ty in that column can change;
    // only its last entry is fixed.
    if (p_column > 2) return kUndefinedAtom;
    requireObject(env, p_vector3D);
    const double x = Vector3D::instance::get_x(p_vector3D);
    const double y = Vector3D::instance::get_y(p_vector3D);
    MatrixValues t = valuesOf(self);
    if (p_column == 0) {
        t.a = x, t.b = y;
    } else if (p_column == 1) {
        t.c = x, t.d = y;
    } else {
        t.tx = x, t.ty = y;
    }
    store(self, t);
    return kUndefinedAtom;
}

// ----- ColorTransform

Atom vantor_geom_ColorTransform_iinit(ColorTransformObject* self, double p_redMultiplier,
                                      double p_greenMultiplier, double p_blueMultiplier,
                                      double p_alphaMultiplier, double p_redOffset, double p_greenOffset,
                                      double p_blueOffset, double p_alphaOffset, MethodEnv* env) {
    ColorTransform::instance::storeSlotDefaults(self, env);
    ColorTransform::constructBase(self, env);
    // Each channel has a pair of numbers that take a value v to v * multiplier + offset; concat
    // below composes the pairs by that rule. They are kept as given, so negative multipliers and
    // offsets beyond 255 are stored too.
    ColorTransform::instance::set_redMultiplier(self, p_redMultiplier);
    ColorTransform::instance::set_greenMultiplier(self, p_greenMultiplier);
    ColorTransform::instance::set_blueMultiplier(self, p_blueMultiplier);
    ColorTransform::instance::set_alphaMultiplier(self, p_alphaMultiplier);
    ColorTransform::instance::set_redOffset(self, p_redOffset);
    ColorTransform::instance::set_greenOffset(self, p_greenOffset);
    ColorTransform::instance::set_blueOffset(self, p_blueOffset);
    ColorTransform::instance::set_alphaOffset(self, p_alphaOffset);
    return kUndefinedAtom;
}

// Each colour offset by the script's integer conversion (NaN and infinities 0, fractions
// cut, modulo 2^32), not masked to a byte, so an offset outside 0..255 sets bits of its
// neighbours.
uint32_t vantor_geom_ColorTransform_instance_get_color(ColorTransformObject* self, MethodEnv* /*env*/) {
    // The cast to unsigned makes the shifts plain bit moves even for negative offsets. Offsets
    // 255, 128 and 0 give 0xFF8000, while a blue offset of -1 sets all 32 bits of the result. The
    // multipliers play no part in it.
    const auto red = uint32_t(AvmCore::doubleToInt32(ColorTransform::instance::get_redOffset(self)));
    const auto green = uint32_t(AvmCore::doubleToInt32(ColorTransform::instance::get_greenOffset(self)));
    const auto blue = uint32_t(AvmCore::doubleToInt32(ColorTransform::instance::get_blueOffset(self)));
    return (red << 16) | (green << 8) | blue;
}

// A solid fill of the colour; the alpha pair stays and the top byte is ignored.
Atom vantor_geom_ColorTransform_instance_set_color(ColorTransformObject* self, uint32_t p_newColor,
                                                   MethodEnv* /*env*/) {
    // With a multiplier of 0 the incoming value drops out and only the offset remains. For
    // 0x80FF8000 the offsets become 255, 128 and 0, and reading the colour back gives 0xFF8000.
    ColorTransform::instance::set_redMultiplier(self, 0);
    ColorTransform::instance::set_greenMultiplier(self, 0);
    ColorTransform::instance::set_blueMultiplier(self, 0);
    ColorTransform::instance::set_redOffset(self, (p_newColor >> 16) & 0xFF);
    ColorTransform::instance::set_greenOffset(self, (p_newColor >> 8) & 0xFF);
    ColorTransform::instance::set_blueOffset(self, p_newColor & 0xFF);
    return kUndefinedAtom;
}

// `second` applied first, then this transform. Each channel's offset is computed before
// its multiplier changes and the channels do not meet, so `t.concat(t)` is the same as
// concatenating a copy of t.
Atom vantor_geom_ColorTransform_instance_concat(ColorTransformObject* self, ColorTransformObject* p_second,
                                                MethodEnv* env) {
    requireObject(env, p_second);
    namespace Slots = ColorTransform::instance;
    // Putting v * m2 + o2 into v * m1 + o1 gives the multiplier m1 * m2 and the offset o1 + m1 *
    // o2. With 0.5 and 10 here and 2 and 20 in p_second, the offset is 10 + 0.5 * 20 = 20 and the
    // multiplier is 1. Updating the multiplier first would give 10 + 1 * 20 = 30.
    Slots::set_alphaOffset(self, Slots::get_alphaOffset(self) +
                                     Slots::get_alphaMultiplier(self) * Slots::get_alphaOffset(p_second));
    Slots::set_alphaMultiplier(self, Slots::get_alphaMultiplier(self) * Slots::get_alphaMultiplier(p_second));
    Slots::set_redOffset(
        self, Slots::get_redOffset(self) + Slots::get_redMultiplier(self) * Slots::get_redOffset(p_second));
    Slots::set_redMultiplier(self, Slots::get_redMultiplier(self) * Slots::get_redMultiplier(p_second));
    Slots::set_greenOffset(self, Slots::get_greenOffset(self) +
                                     Slots::get_greenMultiplier(self) * Slots::get_greenOffset(p_second));
    Slots::set_greenMultiplier(self, Slots::get_greenMultiplier(self) * Slots::get_greenMultiplier(p_second));
    Slots::set_blueOffset(self, Slots::get_blueOffset(self) +
                                    Slots::get_blueMultiplier(self) * Slots::get_blueOffset(p_second));
    Slots::set_blueMultiplier(self, Slots::get_blueMultiplier(self) * Slots::get_blueMultiplier(p_second));
    return kUndefinedAtom;
}

::Quenvar::String* vantor_geom_ColorTransform_instance_toString(ColorTransformObject* self, MethodEnv* env) {
    namespace Slots = ColorTransform::instance;
    return describeNumbers(env, {{strings::redMultiplierOpen, Slots::get_redMultiplier(self)},
                                 {strings::greenMultiplierNext, Slots::get_greenMultiplier(self)},
                                 {strings::blueMultiplierNext, Slots::get_blueMultiplier(self)},
                                 {strings::alphaMultiplierNext, Slots::get_alphaMultiplier(self)},
                                 {strings::redOffsetNext, Slots::get_redOffset(self)},
                                 {strings::greenOffsetNext, Slots::get_greenOffset(self)},
                                 {strings::blueOffsetNext, Slots::get_blueOffset(self)},
                                 {strings::alphaOffsetNext, Slots::get_alphaOffset(self)}});
}

// ----- Vector3D

namespace {

// The caller must choose w, because the methods differ: clone passes the receiver's, crossProduct
// passes 1, and add and subtract pass 0.
Vector3DObject* newVector(MethodEnv* env, double x, double y, double z, double w) {
    AvmCore* core = env->core();
    return static_cast<Vector3DObject*>(constructBlockClass(
        env->toplevel(), ClassBlock::Api, Vector3D::classIndex,
        {core->doubleToAtom(x), core->doubleToAtom(y), core->doubleToAtom(z), core->doubleToAtom(w)}));
}

// The axis vectors are made by the class being initialized, which the manifest does not
// hand out yet.
Vector3DObject* newAxis(Vector3DClass* cls, double x, double y, double z) {
    // The first entry of argv is the receiver's place and is not counted, so five entries go with
    // a count of 4. The last of them makes w 0 for an axis.
    AvmCore* core = cls->core();
    Atom argv[] = {kNullObjectAtom, core->doubleToAtom(x), core->doubleToAtom(y), core->doubleToAtom(z),
                   core->doubleToAtom(0)};
    return static_cast<Vector3DObject*>(atomObject(cls->construct(4, argv)));
}

// One component of `self` minus the other's, as a magnitude; false unless it is below the
// tolerance, so a NaN difference fails.
bool componentIsNear(double mine, double theirs, double tolerance) {
    // The sign is removed before the comparison, so 1 against 1.05 and 1.05 against 1 both give
    // about 0.05 and pass a tolerance of 0.1. Two equal infinities subtract to NaN and therefore
    // fail, although equals accepts them.
    double difference = mine - theirs;
    if (difference < 0) difference = 0 - difference;
    return difference < tolerance;
}

}  // namespace

Atom vantor_geom_Vector3D_cinit(Vector3DClass* self, MethodEnv* /*env*/) {
    // The axes are ordinary Vector3D instances held in static slots, so an in-place method such as
    // scaleBy called on one changes it for everyone who reads that static afterwards.
    Vector3D::statics::set_X_AXIS(self, newAxis(self, 1, 0, 0));
    Vector3D::statics::set_Y_AXIS(self, newAxis(self, 0, 1, 0));
    Vector3D::statics::set_Z_AXIS(self, newAxis(self, 0, 0, 1));
    return kUndefinedAtom;
}

Atom vantor_geom_Vector3D_iinit(Vector3DObject* self, double p_x, double p_y, double p_z, double p_w,
                                MethodEnv* env) {
    Vector3D::instance::storeSlotDefaults(self, env);
    Vector3D::constructBase(self, env);
    // The arguments follow the defaults and the base constructor, since a later default would
    // overwrite them.
    Vector3D::instance::set_x(self, p_x);
    Vector3D::instance::set_y(self, p_y);
    Vector3D::instance::set_z(self, p_z);
    Vector3D::instance::set_w(self, p_w);
    return kUndefinedAtom;
}

double vantor_geom_Vector3D_instance_get_lengthSquared(Vector3DObject* self, MethodEnv* /*env*/) {
    namespace Slots = Vector3D::instance;
    const double x = Slots::get_x(self), y = Slots::get_y(self), z = Slots::get_z(self);
    // w takes no part: (1, 2, 3) gives 14 whatever its w is. The result stays NaN or infinity if a
    // square does.
    return (x * x + y * y) + z * z;
}

// A NaN square gives NaN; only a square at or below 0 gives 0.
double vantor_geom_Vector3D_instance_get_length(Vector3DObject* self, MethodEnv* env) {
    // The body is called directly, so overriding lengthSquared in a subclass does not change the
    // length; the length itself has to be overridden.
    const double squared = vantor_geom_Vector3D_instance_get_lengthSquared(self, env);
    if (squared <= 0) return 0;
    return MathClass::sqrt(squared);
}

Vector3DObject* vantor_geom_Vector3D_instance_clone(Vector3DObject* self, MethodEnv* env) {
    namespace Slots = Vector3D::instance;
    return newVector(env, Slots::get_x(self), Slots::get_y(self), Slots::get_z(self), Slots::get_w(self));
}

double vantor_geom_Vector3D_instance_dotProduct(Vector3DObject* self, Vector3DObject* p_a, MethodEnv* env) {
    namespace Slots = Vector3D::instance;
    requireObject(env, p_a);
    // Only x, y and z take part: (1, 2, 3) with (4, 5, 6) gives (4 + 10) + 18 = 32.
    return (Slots::get_x(self) * Slots::get_x(p_a) + Slots::get_y(self) * Slots::get_y(p_a)) +
           Slots::get_z(self) * Slots::get_z(p_a);
}

// The result's w is 1.
Vector3DObject* vantor_geom_Vector3D_instance_crossProduct(Vector3DObject* self, Vector3DObject* p_a,
                                                           MethodEnv* env) {
    namespace Slots = Vector3D::instance;
    requireObject(env, p_a);
    const double x = Slots::get_x(self), y = Slots::get_y(self), z = Slots::get_z(self);
    const double ax = Slots::get_x(p_a), ay = Slots::get_y(p_a), az = Slots::get_z(p_a);
    // The result is perpendicular to both operands, and swapping them flips its sign. The x axis
    // crossed with the y axis gives 1 * 1 - 0 * 0 = 1 in z, which is the z axis.
    return newVector(env, y * az - z * ay, z * ax - x * az, x * ay - y * ax, 1);
}

// Answers the length before normalising; a zero vector stays zero and w is kept.
double vantor_geom_Vector3D_instance_normalize(Vector3DObject* self, MethodEnv* /*env*/) {
    namespace Slots = Vector3D::instance;
    // Taken before any slot changes, since it is also the return value, and asked through the
    // method table so that an override counts.
    const double length = Slots::call_get_length(self);
    // A factor of 0 avoids multiplying 0 by an infinite reciprocal, which would give NaN. The
    // vector (0, 3, 4) answers 5 and becomes about (0, 0.6, 0.8). A NaN length is not equal to 0,
    // so it makes x, y and z NaN, whereas Point's normalize leaves such a point alone.
    const double k = length == 0 ? 0 : 1 / length;
    Slots::set_x(self, Slots::get_x(self) * k);
    Slots::set_y(self, k * Slots::get_y(self));
    Slots::set_z(self, k * Slots::get_z(self));
    return length;
}

Atom vantor_geom_Vector3D_instance_scaleBy(Vector3DObject* self, double p_s, MethodEnv* /*env*/) {
    namespace Slots = Vector3D::instance;
    // w is not scaled. The other in-place methods, incrementBy, decrementBy and negate, leave it
    // alone in the same way.
    Slots::set_x(self, Slots::get_x(self) * p_s);
    Slots::set_y(self, Slots::get_y(self) * p_s);
    Slots::set_z(self, Slots::get_z(self) * p_s);
    return kUndefinedAtom;
}

Atom vantor_geom_Vector3D_instance_incrementBy(Vector3DObject* self, Vector3DObject* p_a, MethodEnv* env) {
    namespace Slots = Vector3D::instance;
    requireObject(env, p_a);
    // Each write depends on one component alone, so a vector added to itself is doubled correctly,
    // and one passed to its own decrementBy becomes zero if its components are finite.
    Slots::set_x(self, Slots::get_x(self) + Slots::get_x(p_a));
    Slots::set_y(self, Slots::get_y(self) + Slots::get_y(p_a));
    Slots::set_z(self, Slots::get_z(self) + Slots::get_z(p_a));
    return kUndefinedAtom;
}

Atom vantor_geom_Vector3D_instance_decrementBy(Vector3DObject* self, Vector3DObject* p_a, MethodEnv* env) {
    namespace Slots = Vector3D::instance;
    requireObject(env, p_a);
    Slots::set_x(self, Slots::get_x(self) - Slots::get_x(p_a));
    Slots::set_y(self, Slots::get_y(self) - Slots::get_y(p_a));
    Slots::set_z(self, Slots::get_z(self) - Slots::get_z(p_a));
    return kUndefinedAtom;
}

// The result's w is 0 whatever the operands' w.
Vector3DObject* vantor_geom_Vector3D_instance_add(Vector3DObject* self, Vector3DObject* p_a, MethodEnv* env) {
    namespace Slots = Vector3D::instance;
    requireObject(env, p_a);
    return newVector(env, Slots::get_x(self) + Slots::get_x(p_a), Slots::get_y(self) + Slots::get_y(p_a),
                     Slots::get_z(self) + Slots::get_z(p_a), 0);
}

Vector3DObject* vantor_geom_Vector3D_instance_subtract(Vector3DObject* self, Vector3DObject* p_a,
                                                       MethodEnv* env) {
    namespace Slots = Vector3D::instance;
    requireObject(env, p_a);
    // The receiver is the left operand, so swapping the two flips the signs. w is 0 here as in
    // add, even when both operands carry another value.
    return newVector(env, Slots::get_x(self) - Slots::get_x(p_a), Slots::get_y(self) - Slots::get_y(p_a),
                     Slots::get_z(self) - Slots::get_z(p_a), 0);
}

Atom vantor_geom_Vector3D_instance_negate(Vector3DObject* self, MethodEnv* /*env*/) {
    namespace Slots = Vector3D::instance;
    // The unary minus turns 0 into -0; equals still treats the two as the same number.
    Slots::set_x(self, -Slots::get_x(self));
    Slots::set_y(self, -Slots::get_y(self));
    Slots::set_z(self, -Slots::get_z(self));
    return kUndefinedAtom;
}

bool vantor_geom_Vector3D_instance_equals(Vector3DObject* self, Vector3DObject* p_toCompare, bool p_allFour,
                                          MethodEnv* env) {
    namespace Slots = Vector3D::instance;
    requireObject(env, p_toCompare);
    // w is compared only when p_allFour is set, so by default of that flag being false two vectors
    // that differ just in w are equal. A NaN among the compared components answers false.
    return Slots::get_x(self) == Slots::get_x(p_toCompare) &&
           Slots::get_y(self) == Slots::get_y(p_toCompare) &&
           Slots::get_z(self) == Slots::get_z(p_toCompare) &&
           (!p_allFour || Slots::get_w(self) == Slots::get_w(p_toCompare));
}

// The test is strict, so a tolerance of 0 or less never matches.
bool vantor_geom_Vector3D_instance_nearEquals(Vector3DObject* self, Vector3DObject* p_toCompare,
                                              double p_tolerance, bool p_allFour, MethodEnv* env) {
    namespace Slots = Vector3D::instance;
    requireObject(env, p_toCompare);
    // The tolerance holds for each component separately and not for the distance: with 0.1, (0, 0,
    // 0) and (0.09, 0.09, 0.09) are near, although they lie about 0.156 apart.
    return componentIsNear(Slots::get_x(self), Slots::get_x(p_toCompare), p_tolerance) &&
           componentIsNear(Slots::get_y(self), Slots::get_y(p_toCompare), p_tolerance) &&
           componentIsNear(Slots::get_z(self), Slots::get_z(p_toCompare), p_tolerance) &&
           (!p_allFour || componentIsNear(Slots::get_w(self), Slots::get_w(p_toCompare), p_tolerance));
}

// w is kept; a w of 0 gives infinite or NaN coordinates.
Atom vantor_geom_Vector3D_instance_project(Vector3DObject* self, MethodEnv* /*env*/) {
    namespace Slots = Vector3D::instance;
    // Divides x, y and z by w: (4, 6, 8) with a w of 2 becomes (2, 3, 4). Because w remains 2, a
    // second call divides again and gives (1, 1.5, 2).
    const double r = 1 / Slots::get_w(self);
    Slots::set_x(self, Slots::get_x(self) * r);
    Slots::set_y(self, r * Slots::get_y(self));
    Slots::set_z(self, r * Slots::get_z(self));
    return kUndefinedAtom;
}

// w is not shown.
::Quenvar::String* vantor_geom_Vector3D_instance_toString(Vector3DObject* self, MethodEnv* env) {
    namespace Slots = Vector3D::instance;
    return describeNumbers(env, {{strings::vectorOpen, Slots::get_x(self)},
                                 {strings::componentNext, Slots::get_y(self)},
                                 {strings::componentNext, Slots::get_z(self)}});
}

Atom vantor_geom_Vector3D_instance_copyFrom(Vector3DObject* self, Vector3DObject* p_sourceVector3D,
                                            MethodEnv* env) {
    namespace Slots = Vector3D::instance;
    requireObject(env, p_sourceVector3D);
    // w keeps the receiver's value, unlike clone, which carries it over. After this copy the two
    // vectors can still differ in an equals call that compares all four.
    Slots::set_x(self, Slots::get_x(p_sourceVector3D));
    Slots::set_y(self, Slots::get_y(p_sourceVector3D));
    Slots::set_z(self, Slots::get_z(p_sourceVector3D));
    return kUndefinedAtom;
}

Atom vantor_geom_Vector3D_instance_setTo(Vector3DObject* self, double p_xa, double p_ya, double p_za,
                                         MethodEnv* /*env*/) {
    // There is no argument for w, so a vector that is reused keeps the w it had before.
    Vector3D::instance::set_x(self, p_xa);
    Vector3D::instance::set_y(self, p_ya);
    Vector3D::instance::set_z(self, p_za);
    return kUndefinedAtom;
}

// The dot product is taken here, not through dotProduct. Content the compatibility check
// marks clamps the cosine to [-1, 1], so rounding just past 1 gives 0 instead of NaN.
double vantor_geom_Vector3D_statics_angleBetween(Vector3DClass* self, Vector3DObject* p_a,
                                                 Vector3DObject* p_b, MethodEnv* env) {
    namespace Slots = Vector3D::instance;
    // Reading the two x values first also fixes the order of the null tests: p_a is reported
    // before p_b. The reads that follow can then do without a test.
    const double ax = Slots::get_x(requireObject(env, p_a));
    const double bx = Slots::get_x(requireObject(env, p_b));
    const double dot =
        (ax * bx + Slots::get_y(p_a) * Slots::get_y(p_b)) + Slots::get_z(p_a) * Slots::get_z(p_b);
    // A zero-length operand makes this 0 / 0, so the angle is NaN. The lengths go through the
    // method table, while the dot product uses the slots, so an override of length changes the
    // quotient.
    double cosA = dot / (Slots::call_get_length(p_a) * Slots::call_get_length(p_b));
    // mathMax and mathMin pass NaN through, so the clamp corrects a cosine just outside the range
    // but does not hide the NaN of a zero vector.
    if (VantorUtilScript::watson(self, VantorUtilScript::kWatsonQuery))
        cosA = mathMin(env, mathMax(env, cosA, -1), 1);
    // The angle is in radians from 0 to pi and has no sign. For (1, 0, 0) and (0, 2, 0) the cosine
    // is 0 and the answer is pi / 2.
    return MathClass::acos(cosA);
}

double vantor_geom_Vector3D_statics_distance(Vector3DClass* /*self*/, Vector3DObject* p_pt1,
                                             Vector3DObject* p_pt2, MethodEnv* env) {
    // Arranged like Point's distance: the null test of p_pt2 is left to subtract, and an
    // overriding subtract may answer null, so the difference is tested as well. w does not affect
    // the base result.
    Vector3DObject* difference = Vector3D::instance::call_subtract(requireObject(env, p_pt1), p_pt2);
    return Vector3D::instance::call_get_length(requireObject(env, difference));
}

// ----- Transform

Atom vantor_geom_Matrix3D_iinit(Matrix3DObject* self, ScriptObject* p_v, MethodEnv* env) {
    // No slot defaults are stored in this constructor or the two below. The base constructor runs
    // first, and the private constructor then takes over the rest of the setup with the argument
    // as given, without a null test here.
    Matrix3D::constructBase(self, env);
    Matrix3D::instance::call_private_ctor(self, p_v);
    return kUndefinedAtom;
}

Atom vantor_geom_PerspectiveProjection_iinit(ProjectionObject* self, MethodEnv* env) {
    PerspectiveProjection::constructBase(self, env);
    PerspectiveProjection::instance::call_private_ctor(self);
    return kUndefinedAtom;
}

Atom vantor_geom_Transform_iinit(TransformObject* self, ScriptObject* p_displayObject, MethodEnv* env) {
    Transform::constructBase(self, env);
    // The display object is handed on without a test, so how a null one is treated is up to the
    // private constructor.
    Transform::instance::call_private_ctor(self, p_displayObject);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code

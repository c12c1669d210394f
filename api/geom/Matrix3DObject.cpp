/*
 * Implements the script 3D matrix: sixteen floats stored column by column, with the translation in
 * elements 12 to 14, optionally bound to a display object's 3D transform. Arithmetic runs on
 * m_matrix in pixels; pushToDisplayObject hands the result to the bound node in twips, and
 * pullFromDisplayObject brings the node's values back. Products go through MATRIX3D::concat(out,
 * first, second), where the first factor acts on a point before the second, so appending puts the
 * new factor second and prepending puts it first. Script vectors hold doubles, which are narrowed
 * to float on the way in.
 */
#include "api/geom/Matrix3DObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "ApiCallsPackage.vantor.geom.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/geom/Vector3DObject.h"
#include "base/geom/CoordinateUnits.h"
#include "display/node/SObject.h"
#include "display/node/SObjectTransform3D.h"
#include "player/script/PlayerCompatibilityFlags.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using Zunder::MATRIX3D;
using Zunder::Vector4;
namespace Vector3DSlots = abcblock::Api::vantor_geom_Vector3D::instance;

namespace {

constexpr uint32_t kRawLength = 16;
// copyRawDataTo refuses an index from which sixteen more elements would not fit.
constexpr uint32_t kLargestRawIndex = uint32_t(1) << 28;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// Compatibility bits tested through runningCodeHas, so the same call on the same matrix can answer
// differently depending on which script code is running.
constexpr uint64_t kExactDeterminant = uint64_t(1) << 9;
constexpr uint64_t kNormalisedRotationAxis = uint64_t(1) << 13;
// A quaternion handed to recompose must be of unit length within this.
constexpr float kQuaternionNormLow = 0.99999f, kQuaternionNormHigh = 1.00001f;

// Element k of a run of sixteen in transposed order.
uint32_t transposedIndex(uint32_t k) {
    // Element 1 maps to 4 and element 6 to 9. The map is its own inverse (4 gives 1, 9 gives 6),
    // so copying in and copying out can both use it.
    return 4 * (k % 4) + k / 4;
}

// The vector's own w is ignored in favour of the one given. fourOf keeps it, for callers to whom w
// carries data such as an angle or the fourth element of a row.
Vector4 pointOf(Vector3DObject* v, float w) {
    return Vector4{float(Vector3DSlots::get_x(v)), float(Vector3DSlots::get_y(v)),
                   float(Vector3DSlots::get_z(v)), w};
}

Vector4 fourOf(Vector3DObject* v) {
    return Vector4{float(Vector3DSlots::get_x(v)), float(Vector3DSlots::get_y(v)),
                   float(Vector3DSlots::get_z(v)), float(Vector3DSlots::get_w(v))};
}

void setVector3D(Vector3DObject* v, double x, double y, double z, double w) {
    Vector3DSlots::set_x(v, x);
    Vector3DSlots::set_y(v, y);
    Vector3DSlots::set_z(v, z);
    Vector3DSlots::set_w(v, w);
}

MATRIX3D translation(float x, float y, float z) {
    MATRIX3D t;
    t.setOrAppendTranslation(MATRIX3D::Compose::Set, x, y, z);
    return t;
}

MATRIX3D scale(float x, float y, float z) {
    MATRIX3D s;
    s.setOrAppendScale(MATRIX3D::Compose::Set, x, y, z);
    return s;
}

// The two look-at steps that turn `work` so its local `at` direction points at
// `target`; false, with `work` as it was, when either step fails.
bool turnTowards(MATRIX3D& work, const Vector4& target, const Vector4& at, const Vector4& up) {
    // The first lookAt changes work, so a failure of the second has to put this copy back. pointAt
    // passes its live m_matrix here and relies on that.
    const MATRIX3D kept = work;
    if (!work.lookAt(target, Vector4{0.0f, -1.0f, 0.0f, 0.0f})) return false;
    MATRIX3D local;
    if (!local.lookAt(at, up)) {
        work = kept;
        return false;
    }
    // The transpose of a rotation is its inverse, so this undoes the local look-at. As the first
    // factor of the product it acts on a point before the turn toward the target does.
    local.transpose();
    MATRIX3D::concat(work, local, work);
    return true;
}

// The default `at` and `up` of the orientation natives, with given vectors' x, y, z.
void orientationVectors(Vector3DObject* at, Vector3DObject* up, Vector4& atOut, Vector4& upOut) {
    atOut = at ? pointOf(at, 1.0f) : Vector4{0.0f, 1.0f, 0.0f, 1.0f};
    upOut = up ? pointOf(up, 1.0f) : Vector4{0.0f, 0.0f, 1.0f, 1.0f};
}

}  // namespace

Matrix3DObject::Matrix3DObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

Matrix3DObject::~Matrix3DObject() {
    // The node is let go without a pull, unlike unbinding through setDisplayObject, since m_matrix
    // goes away with this object.
    m_displayObject = nullptr;
}

bool Matrix3DObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    // Reports the bound node to the collector as reachable from this matrix; the base class then
    // traces the rest and gives the answer.
    gc->traceObjectPointer(m_displayObject);
    return ScriptObject::gcTrace(gc, cursor);
}

float Matrix3DObject::interpolationFactor(double percent) {
    // std::clamp gives no guarantee for NaN, so NaN bypasses it and reaches the interpolation as
    // NaN. Other values are limited: -0.2 becomes 0 and 1.5 becomes 1.
    if (percent != percent) return float(percent);
    return float(std::clamp(percent, 0.0, 1.0));
}

Matrix3DObject* Matrix3DObject::create(Toplevel* toplevel, const MATRIX3D& matrix) {
    auto* made = static_cast<Matrix3DObject*>(
        constructBlockClass(toplevel, ClassBlock::Api, abcblock::Api::vantor_geom_Matrix3D::classIndex, {}));
    // The values go in after construction because ctor resets the matrix to identity. The new
    // object is bound to no node.
    if (made) made->m_matrix = matrix;
    return made;
}

// ----- binding

void Matrix3DObject::setDisplayObject(coreplayer::SObject* node) {
    if (node == m_displayObject.get()) return;
    // Unbinding takes the node's last values first, so the script's matrix keeps them. This must
    // happen while m_displayObject is still set, as the pull reads through it. Binding to another
    // node copies no values in either direction.
    if (!node) pullFromDisplayObject();
    m_displayObject = node;
}

void Matrix3DObject::pushToDisplayObject() {
    coreplayer::SObject* node = m_displayObject;
    if (!node) return;
    // A node that has lost its 3D transform ends the binding. m_matrix keeps its values and works
    // on as an unbound matrix.
    if (!node->transform3D) {
        m_displayObject = nullptr;
        return;
    }
    coreplayer::SObjectTransform3D& transform = *node->transform3D;
    transform.matrix = m_matrix;
    // Only the translation has a length unit, so elements 12 to 14 alone are converted from pixels
    // to twips. With twenty twips to the pixel, a move of 10 is stored as 200.
    for (int i = 12; i < 15; ++i) transform.matrix.m[i] = m_matrix.m[i] * float(coreplayer::kTwipsPerPixel);
    // Any decomposition the transform holds was made from the previous matrix and must not be used
    // again.
    transform.decompositionValid = false;
    node->setDirty(coreplayer::SObject::kDirty);
}

// The reverse of pushToDisplayObject, with the translation going from twips back to pixels. The
// natives below work on m_matrix without pulling first, so a change made on the node reaches them
// only after a call of this. It too drops the binding when the node has no 3D transform.
void Matrix3DObject::pullFromDisplayObject() {
    coreplayer::SObject* node = m_displayObject;
    if (!node) return;
    if (!node->transform3D) {
        m_displayObject = nullptr;
        return;
    }
    m_matrix = node->transform3D->matrix;
    for (int i = 12; i < 15; ++i)
        m_matrix.m[i] = node->transform3D->matrix.m[i] * coreplayer::kPixelsPerTwipFloat;
}

// ----- helpers

bool Matrix3DObject::runningCodeHas(uint64_t mask) const {
    // Code without player flags counts as having none of the bits, which selects the behaviour for
    // a cleared bit.
    const auto* flags = coreplayer::PlayerCompatibilityFlags::of(core()->currentCompatibilityFlags());
    return flags && flags->hasPlayerBits(mask);
}

Vector3DObject* Matrix3DObject::newVector3D(double x, double y, double z, double w) {
    AvmCore* avm = core();
    return static_cast<Vector3DObject*>(constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_geom_Vector3D::classIndex,
        {avm->doubleToAtom(x), avm->doubleToAtom(y), avm->doubleToAtom(z), avm->doubleToAtom(w)}));
}

Matrix3DObject::OrientationStyle Matrix3DObject::parseOrientationStyle(String* style) {
    // Interned strings with equal text are the same object, so the comparisons below can be made
    // on pointers. The match is exact, including letter case.
    String* interned = core()->internString(style);
    if (interned == core()->internStringLatin1("eulerAngles")) return OrientationStyle::EulerAngles;
    if (interned == core()->internStringLatin1("axisAngle")) return OrientationStyle::AxisAngle;
    if (interned == core()->internStringLatin1("quaternion")) return OrientationStyle::Quaternion;
    // Has to leave by throwing, since no style is returned after it.
    toplevel()->throwError(coreplayer::PlayerErrorId::InvalidOrientationStyle, style);
}

// With a pivot the angle is rounded to float first when appending, and converted with
// the float value of pi / 180 when prepending.
MATRIX3D Matrix3DObject::rotation(double degrees, Vector3DObject* axis, Vector3DObject* pivot,
                                  bool appending) {
    Vector4 direction = pointOf(axis, 1.0f);
    // Without this compatibility bit the axis goes to setRotation exactly as the script gave it,
    // whatever its length.
    if (runningCodeHas(kNormalisedRotationAxis)) Zunder::normalizeXYZW(direction);
    MATRIX3D turn;
    if (!pivot) {
        turn.setRotation(direction, MATRIX3D::Compose::Set, degrees * kRadiansPerDegree);
        return turn;
    }
    // The two forms round at different points, so their results may differ in the last bits.
    // Merging them would change numbers that scripts can read back.
    const double radians = appending ? double(float(degrees)) * kRadiansPerDegree
                                     : double(float(degrees * double(float(kRadiansPerDegree))));
    const Vector4 p = pointOf(pivot, 1.0f);
    // Moves the pivot to the origin, turns there, then moves it back, so the pivot itself stays
    // fixed: a pivot of (10, 0, 0) goes to (0, 0, 0), is unchanged by the turn and returns to (10,
    // 0, 0).
    turn.setOrAppendTranslation(MATRIX3D::Compose::Set, -p.x, -p.y, -p.z);
    MATRIX3D about;
    about.setRotation(direction, MATRIX3D::Compose::Set, radians);
    MATRIX3D::concat(turn, turn, about);
    turn.setOrAppendTranslation(MATRIX3D::Compose::Append, p.x, p.y, p.z);
    return turn;
}

// ----- natives

void Matrix3DObject::ctor(ScriptObject* v) {
    m_displayObject = nullptr;
    m_matrix = MATRIX3D::identity();
    auto* values = static_cast<DoubleVectorObject*>(v);
    // Null, or a vector of any length other than sixteen, is not an error and leaves the identity
    // set above.
    if (!values || values->getLength() != kRawLength) return;
    for (uint32_t i = 0; i < kRawLength; ++i) m_matrix.m[i] = float(values->getNativeUintProperty(i));
}

Matrix3DObject* Matrix3DObject::clone() {
    return create(toplevel(), m_matrix);
}

void Matrix3DObject::copyToMatrix3D(Matrix3DObject* dest) {
    if (!dest) toplevel()->throwNullArgumentError("dest");
    // Only values are copied, never the binding. The matrix that changed is dest, so it is dest's
    // node, if it has one, that gets the push.
    dest->m_matrix = m_matrix;
    dest->pushToDisplayObject();
}

void Matrix3DObject::copyFrom(Matrix3DObject* source) {
    if (!source) toplevel()->throwNullArgumentError("source");
    m_matrix = source->m_matrix;
    pushToDisplayObject();
}

void Matrix3DObject::copyRawDataFrom(ScriptObject* vector, uint32_t index, bool transpose) {
    if (!vector) toplevel()->throwNullArgumentError("source");
    auto* values = static_cast<DoubleVectorObject*>(vector);
    const uint32_t length = values->getLength();
    // The first test keeps the unsigned subtraction from wrapping when index lies past the end.
    // With 20 elements, index 4 leaves exactly 16 and is accepted, while index 5 leaves 15 and
    // throws.
    if (length <= index || length - index < kRawLength) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    for (uint32_t k = 0; k < kRawLength; ++k)
        m_matrix.m[transpose ? transposedIndex(k) : k] = float(values->getNativeUintProperty(index + k));
    pushToDisplayObject();
}

void Matrix3DObject::copyRawDataTo(ScriptObject* vector, uint32_t index, bool transpose) {
    if (!vector) toplevel()->throwNullArgumentError("dest");
    // This bound also keeps index + 16 from overflowing 32 bits.
    if (index >= kLargestRawIndex) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    auto* values = static_cast<DoubleVectorObject*>(vector);
    const uint32_t needed = index + kRawLength;
    // A short vector grows to end right after the sixteenth element: index 4 needs a length of 20.
    // Elements before index and beyond the copied run are not written.
    if (values->getLength() < needed) values->setLength(needed);
    for (uint32_t k = 0; k < kRawLength; ++k)
        values->setNativeUintProperty(index + k, m_matrix.m[transpose ? transposedIndex(k) : k]);
}

void Matrix3DObject::copyRowTo(uint32_t row, Vector3DObject* vector3D) {
    if (!vector3D) toplevel()->throwNullArgumentError("vector3D");
    if (row >= 4) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    const float* m = m_matrix.m;
    // Elements of one row lie four apart. Row 0 is m[0], m[4], m[8] and m[12], so the x
    // translation arrives in the vector's w.
    setVector3D(vector3D, m[row], m[row + 4], m[row + 8], m[row + 12]);
}

void Matrix3DObject::copyColumnTo(uint32_t column, Vector3DObject* vector3D) {
    if (!vector3D) toplevel()->throwNullArgumentError("vector3D");
    if (column >= 4) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    // The four elements of a column are adjacent: column 3 starts at m[12] and holds the
    // translation, with m[15] going to w.
    const float* m = m_matrix.m + 4 * column;
    setVector3D(vector3D, m[0], m[1], m[2], m[3]);
}

void Matrix3DObject::copyRowFrom(uint32_t row, Vector3DObject* vector3D) {
    if (!vector3D) toplevel()->throwNullArgumentError("vector3D");
    if (row >= 4) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    // All four components are used here, w included, so a row taken with copyRowTo can be put back
    // whole.
    const Vector4 v = fourOf(vector3D);
    float* m = m_matrix.m;
    m[row] = v.x;
    m[row + 4] = v.y;
    m[row + 8] = v.z;
    m[row + 12] = v.w;
}

void Matrix3DObject::copyColumnFrom(uint32_t column, Vector3DObject* vector3D) {
    if (!vector3D) toplevel()->throwNullArgumentError("vector3D");
    if (column >= 4) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    const Vector4 v = fourOf(vector3D);
    float* m = m_matrix.m + 4 * column;
    m[0] = v.x;
    m[1] = v.y;
    m[2] = v.z;
    m[3] = v.w;
}

ScriptObject* Matrix3DObject::get_rawData() {
    // The result is a new vector on each read. Changing its elements does not affect the matrix
    // until the vector is assigned to rawData again.
    auto* numbers = static_cast<DoubleVectorClass*>(toplevel()->builtinClass(DoubleVectorKind::kClassId));
    auto* values = static_cast<DoubleVectorObject*>(numbers->newVector(kRawLength));
    for (uint32_t i = 0; i < kRawLength; ++i) values->setNativeUintProperty(i, m_matrix.m[i]);
    return values;
}

// A bound matrix refuses values it could not invert, keeping the old ones.
void Matrix3DObject::set_rawData(ScriptObject* v) {
    auto* values = static_cast<DoubleVectorObject*>(v);
    // Null or a wrong length is ignored without an error, as in ctor, and the matrix stays as it
    // was.
    if (!values || values->getLength() != kRawLength) return;
    const MATRIX3D old = m_matrix;
    for (uint32_t i = 0; i < kRawLength; ++i) m_matrix.m[i] = float(values->getNativeUintProperty(i));
    // An unbound matrix may hold any sixteen values, so the determinant is tested only when there
    // is a node to receive them.
    if (!m_displayObject) return;
    if (m_matrix.determinant() == 0.0f) {
        // The new values are already in m_matrix, so the old ones must be restored before the
        // throw leaves the method.
        m_matrix = old;
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::SingularRawMatrix);
    }
    pushToDisplayObject();
}

void Matrix3DObject::append(Matrix3DObject* lhs) {
    if (!lhs) toplevel()->throwNullArgumentError("lhs");
    // The argument acts after this matrix. If this one moves x by 10 and the argument doubles it,
    // x = 1 becomes (1 + 10) * 2 = 22; prepend would give 1 * 2 + 10 = 12.
    MATRIX3D::concat(m_matrix, m_matrix, lhs->m_matrix);
    pushToDisplayObject();
}

void Matrix3DObject::prepend(Matrix3DObject* rhs) {
    if (!rhs) toplevel()->throwNullArgumentError("rhs");
    MATRIX3D::concat(m_matrix, rhs->m_matrix, m_matrix);
    pushToDisplayObject();
}

bool Matrix3DObject::invert() {
    const bool inverted = m_matrix.invert();
    // When there is no inverse the node is left untouched and the script gets false instead of an
    // error.
    if (inverted) pushToDisplayObject();
    return inverted;
}

void Matrix3DObject::identity() {
    m_matrix = MATRIX3D::identity();
    pushToDisplayObject();
}

// A matrix that cannot be decomposed answers zero vectors.
ScriptObject* Matrix3DObject::decompose(String* orientationStyle) {
    if (!orientationStyle) toplevel()->throwNullArgumentError("orientationStyle");
    // The style is checked before the matrix is looked at, so an unknown style throws even when
    // the matrix cannot be decomposed.
    const OrientationStyle style = parseOrientationStyle(orientationStyle);
    Vector4 moved;
    MATRIX3D turn;
    Zunder::AxisScales scales;
    Vector4 turned{};
    if (!m_matrix.decompose(moved, turn, scales)) {
        // Discards whatever a failed decompose left in its outputs; turned is still zero from its
        // initialisation.
        moved = Vector4{};
        scales = Zunder::AxisScales{0.0f, 0.0f, 0.0f};
    } else if (style == OrientationStyle::EulerAngles) {
        const Zunder::EulerAngles euler = Zunder::rotationToEuler(turn);
        turned = Vector4{euler.x, euler.y, euler.z, 0.0f};
    } else if (style == OrientationStyle::AxisAngle) {
        double angle = 0;
        Zunder::quaternionToAxisAngle(turn.toQuaternion(false), turned, angle);
        // The axis fills x, y and z, which leaves w to carry the angle in radians. recompose reads
        // it from the same place.
        turned.w = float(angle);
    } else {
        const Zunder::Quaternion q = turn.toQuaternion(false);
        turned = Vector4{q.x, q.y, q.z, q.w};
    }
    ClassClosure* vector3DClass =
        blockClass(toplevel(), ClassBlock::Api, abcblock::Api::vantor_geom_Vector3D::classIndex);
    auto* vectors =
        static_cast<ObjectVectorClass*>(VectorClass::of(toplevel())->getTypedVectorClass(vector3DClass));
    // The vector starts empty and each store at its current length makes it one longer, so the
    // three must be written in the order 0, 1, 2: translation, rotation, scale.
    auto* result = static_cast<ObjectVectorObject*>(vectors->newVector(0));
    result->setUintProperty(0, newVector3D(moved.x, moved.y, moved.z, 0)->toAtom());
    result->setUintProperty(1, newVector3D(turned.x, turned.y, turned.z, turned.w)->toAtom());
    result->setUintProperty(2, newVector3D(scales.x, scales.y, scales.z, 0)->toAtom());
    return result;
}

// Scale first, then the rotation, then the translation.
bool Matrix3DObject::recompose(ScriptObject* components, String* orientationStyle) {
    if (!components) toplevel()->throwNullArgumentError("components");
    if (!orientationStyle) toplevel()->throwNullArgumentError("orientationStyle");
    const OrientationStyle style = parseOrientationStyle(orientationStyle);
    auto* parts = static_cast<ObjectVectorObject*>(components);
    // Too few components, or a null or undefined one among the first three, answers false with the
    // matrix unchanged. Elements after the third are ignored.
    if (parts->getLength() < 3) return false;
    Vector3DObject* given[3];
    for (uint32_t i = 0; i < 3; ++i) {
        const Atom part = parts->getNativeUintProperty(i);
        if (isNullOrUndefinedAtom(part)) return false;
        given[i] = static_cast<Vector3DObject*>(atomObject(part));
    }
    const Vector4 moved = fourOf(given[0]);
    Vector4 turned = fourOf(given[1]);
    const Vector4 scales = fourOf(given[2]);
    MATRIX3D turn;
    if (style == OrientationStyle::AxisAngle) {
        Zunder::normalizeXYZW(turned);
        // w is taken as radians, the unit that rotation() also passes to setRotation, not as
        // degrees.
        turn.setRotation(turned, MATRIX3D::Compose::Set, turned.w);
    } else if (style == OrientationStyle::Quaternion) {
        const float norm =
            turned.x * turned.x + turned.y * turned.y + turned.z * turned.z + turned.w * turned.w;
        // norm is the squared length, so no root is needed. Writing the test as a negated range
        // also rejects NaN, for which both comparisons are false.
        if (!(norm >= kQuaternionNormLow && norm <= kQuaternionNormHigh))
            toplevel()->throwArgumentError(ErrorId::InvalidParam);
        turn.setFromQuaternion(Zunder::Quaternion{turned.x, turned.y, turned.z, turned.w},
                               MATRIX3D::Compose::Set);
    } else {
        // Each prepended turn acts before those already there, so a point turns about X first,
        // then Y, then Z.
        turn.prependAxisRotation(MATRIX3D::Axis::Z, turned.z);
        turn.prependAxisRotation(MATRIX3D::Axis::Y, turned.y);
        turn.prependAxisRotation(MATRIX3D::Axis::X, turned.x);
    }
    // m_matrix is first written here, after the last point at which the call can refuse its input,
    // so a refused call keeps the old matrix. Set replaces the old contents; the two steps after
    // it build on the scale.
    m_matrix.setOrAppendScale(MATRIX3D::Compose::Set, scales.x, scales.y, scales.z);
    MATRIX3D::concat(m_matrix, m_matrix, turn);
    m_matrix.setOrAppendTranslation(MATRIX3D::Compose::Append, moved.x, moved.y, moved.z);
    pushToDisplayObject();
    return true;
}

Vector3DObject* Matrix3DObject::get_position() {
    return newVector3D(m_matrix.m[12], m_matrix.m[13], m_matrix.m[14], 0);
}

void Matrix3DObject::set_position(Vector3DObject* pos) {
    // Null is ignored here rather than thrown. The vector's w is not used either, and m[15] keeps
    // its value.
    if (!pos) return;
    const Vector4 p = pointOf(pos, 0.0f);
    m_matrix.m[12] = p.x;
    m_matrix.m[13] = p.y;
    m_matrix.m[14] = p.z;
    pushToDisplayObject();
}

// The projective row is not consulted: only the three translation elements move.
void Matrix3DObject::appendTranslation(double x, double y, double z) {
    m_matrix.m[12] += float(x);
    m_matrix.m[13] += float(y);
    m_matrix.m[14] += float(z);
    pushToDisplayObject();
}

void Matrix3DObject::prependTranslation(double x, double y, double z) {
    // The offset acts before the existing matrix and is scaled and turned by it: on a matrix that
    // doubles x, prepending 10 moves the result by 20, while appendTranslation would move it by
    // 10.
    MATRIX3D::concat(m_matrix, translation(float(x), float(y), float(z)), m_matrix);
    pushToDisplayObject();
}

void Matrix3DObject::appendScale(double xScale, double yScale, double zScale) {
    // A zero factor would flatten an axis and leave a matrix that cannot be inverted, so it is
    // refused before anything changes.
    if (xScale == 0 || yScale == 0 || zScale == 0)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::ZeroScale);
    MATRIX3D::concat(m_matrix, m_matrix, scale(float(xScale), float(yScale), float(zScale)));
    pushToDisplayObject();
}

void Matrix3DObject::prependScale(double xScale, double yScale, double zScale) {
    if (xScale == 0 || yScale == 0 || zScale == 0)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::ZeroScale);
    MATRIX3D::concat(m_matrix, scale(float(xScale), float(yScale), float(zScale)), m_matrix);
    pushToDisplayObject();
}

void Matrix3DObject::appendRotation(double degrees, Vector3DObject* axis, Vector3DObject* pivotPoint) {
    if (!axis) toplevel()->throwNullArgumentError("axis");
    MATRIX3D::concat(m_matrix, m_matrix, rotation(degrees, axis, pivotPoint, true));
    pushToDisplayObject();
}

void Matrix3DObject::prependRotation(double degrees, Vector3DObject* axis, Vector3DObject* pivotPoint) {
    if (!axis) toplevel()->throwNullArgumentError("axis");
    MATRIX3D::concat(m_matrix, rotation(degrees, axis, pivotPoint, false), m_matrix);
    pushToDisplayObject();
}

// All four components of m × (x, y, z, 1), without a division by w.
Vector3DObject* Matrix3DObject::transformVector(Vector3DObject* v) {
    if (!v) toplevel()->throwNullArgumentError("vector");
    const Vector4 p = pointOf(v, 1.0f);
    Vector4 out;
    m_matrix.transformPoint(out, p.x, p.y, p.z);
    return newVector3D(out.x, out.y, out.z, out.w);
}

Vector3DObject* Matrix3DObject::deltaTransformVector(Vector3DObject* v) {
    if (!v) toplevel()->throwNullArgumentError("vector");
    const Vector4 p = pointOf(v, 1.0f);
    Vector4 out;
    m_matrix.transformPoint(out, p.x, p.y, p.z);
    const float* m = m_matrix.m;
    // Taking the last column off again removes the translation, so only scale and rotation act on
    // the vector. With x doubled and moved by 10, an input x of 3 gives 16 and then 6.
    return newVector3D(out.x - m[12], out.y - m[13], out.z - m[14], out.w - m[15]);
}

// Whole triples of `vin` through the affine part into `vout`, which grows to hold them.
void Matrix3DObject::transformVectors(ScriptObject* vin, ScriptObject* vout) {
    if (!vin) toplevel()->throwNullArgumentError("vin");
    if (!vout) toplevel()->throwNullArgumentError("vout");
    auto* in = static_cast<DoubleVectorObject*>(vin);
    auto* out = static_cast<DoubleVectorObject*>(vout);
    // Integer division drops an incomplete last triple: 7 numbers make 2 points and the seventh is
    // ignored.
    const uint32_t count = in->getLength() / 3;
    if (out->getLength() < 3 * count) out->setLength(3 * count);
    // The output length is read again after the growth above, so if the vector is still too short
    // nothing is written.
    if (in->getLength() < 3 || count > out->getLength() / 3) return;
    // Input is copied out completely before any output is stored, so vin and vout may be the same
    // vector.
    std::vector<double> points(size_t(count) * 3);
    for (uint32_t i = 0; i < 3 * count; ++i) points[i] = in->getNativeUintProperty(i);
    m_matrix.transformPointsInPlace(points.data(), count);
    for (uint32_t i = 0; i < 3 * count; ++i) out->setNativeUintProperty(i, points[i]);
}

double Matrix3DObject::get_determinant() {
    // The two calculations can round differently, so code without the bit keeps getting the
    // Laplace result.
    return runningCodeHas(kExactDeterminant) ? m_matrix.determinant() : m_matrix.determinantLaplace();
}

void Matrix3DObject::transpose() {
    // The translation moves from elements 12 to 14 into elements 3, 7 and 11, where it acts on w
    // instead of on position.
    m_matrix.transpose();
    pushToDisplayObject();
}

void Matrix3DObject::pointAt(Vector3DObject* pos, Vector3DObject* at, Vector3DObject* up) {
    if (!pos) toplevel()->throwNullArgumentError("position");
    Vector4 atDirection, upDirection;
    orientationVectors(at, up, atDirection, upDirection);
    // turnTowards works directly on m_matrix and leaves it as it was on failure, in which case the
    // node needs no update.
    if (!turnTowards(m_matrix, pointOf(pos, 1.0f), atDirection, upDirection)) return;
    pushToDisplayObject();
}

Vector3DObject* Matrix3DObject::projectVector(Vector3DObject* v) {
    const Vector4 p = pointOf(v, 1.0f);
    Vector4 out;
    m_matrix.transformPoint(out, p.x, p.y, p.z);
    // The perspective division is done in double, and w itself is returned as the fourth
    // component: a transformed (8, 4, 2, 2) gives (4, 2, 1, 2). A w of zero gives infinities or
    // NaN, not an error.
    const double w = out.w;
    return newVector3D(out.x / w, out.y / w, out.z / w, w);
}

void Matrix3DObject::projectVectors(ScriptObject* verts, ScriptObject* projectedVerts, ScriptObject* uvts) {
    auto* in = static_cast<DoubleVectorObject*>(verts);
    auto* projected = static_cast<DoubleVectorObject*>(projectedVerts);
    auto* textureCoordinates = static_cast<DoubleVectorObject*>(uvts);
    const uint32_t count = in->getLength() / 3;
    // Each point takes two numbers in projectedVerts and a triple in uvts, so 4 points need
    // lengths of at least 8 and 12. Longer vectors are not shortened.
    if (projected->getLength() < 2 * count) projected->setLength(2 * count);
    if (textureCoordinates->getLength() < 3 * count) textureCoordinates->setLength(3 * count);
    if (in->getLength() < 3 || count > projected->getLength() / 2 ||
        in->getLength() > textureCoordinates->getLength())
        return;
    std::vector<Vector4> points(count), moved(count);
    for (uint32_t i = 0; i < count; ++i)
        points[i] =
            Vector4{float(in->getNativeUintProperty(3 * i)), float(in->getNativeUintProperty(3 * i + 1)),
                    float(in->getNativeUintProperty(3 * i + 2)), 1.0f};
    m_matrix.transformVector4s(moved.data(), points.data(), count);
    for (uint32_t i = 0; i < count; ++i) {
        const double w = moved[i].w;
        projected->setNativeUintProperty(2 * i, moved[i].x / w);
        projected->setNativeUintProperty(2 * i + 1, moved[i].y / w);
        // Only the third number of each triple is written. The first two, the texture coordinates
        // supplied by the caller, stay as they are.
        textureCoordinates->setNativeUintProperty(3 * i + 2, 1.0 / w);
    }
}

// The turn runs on a work matrix that keeps only this matrix's last column, so the
// result keeps the translation while the interpolation moves the rest toward the turn.
Matrix3DObject* Matrix3DObject::pointTowards(double percent, Vector3DObject* pos, Vector3DObject* at,
                                             Vector3DObject* up) {
    // Starts as a copy, so this matrix and its node are never changed, and a turn that fails
    // returns the copy as it is.
    MATRIX3D result = m_matrix;
    MATRIX3D work;
    std::copy(m_matrix.m + 12, m_matrix.m + 16, work.m + 12);
    Vector4 atDirection, upDirection;
    orientationVectors(at, up, atDirection, upDirection);
    if (turnTowards(work, pointOf(pos, 1.0f), atDirection, upDirection)) {
        // The turn may have changed the last column, so it is restored before interpolating. Both
        // ends then share the same translation.
        std::copy(m_matrix.m + 12, m_matrix.m + 16, work.m + 12);
        result.interpolate(work, interpolationFactor(percent));
    }
    return create(toplevel(), result);
}

void Matrix3DObject::interpolateTo(Matrix3DObject* toMat, double percent) {
    if (!toMat) toplevel()->throwNullArgumentError("toMat");
    // Changes this matrix in place and updates its node, whereas the static interpolate of the
    // class returns a new matrix. toMat is only read.
    m_matrix.interpolate(toMat->m_matrix, interpolationFactor(percent));
    pushToDisplayObject();
}

}  // namespace Quenvar

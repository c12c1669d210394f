#pragma once
// The native half of a Matrix3D: sixteen floats in raw order (column j is m[4j] ..
// m[4j+3], the translation in m[12] to m[14], in pixels), and the display object's node
// it is bound to, or null.
//
// Binding: a bound matrix is the one `Transform.matrix3D` answers for its node, and
// every native that changes the matrix pushes it into the node's 3D transform (the
// translation times 20, pixels to twips) unless its row says it does not. Reads use the
// matrix as it was last pushed or pulled. A push that finds the node without a 3D
// transform drops the binding. On unbinding from a node that still has its 3D
// transform the matrix first takes the node's values, so it keeps what it showed.

#include "base/geom/MATRIX3D.h"
#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {
struct SObject;
}  // namespace coreplayer

namespace Quenvar {

class String;
class Vector3DObject;

class Matrix3DObject : public ScriptObject {
public:
    Matrix3DObject(VTable* vtable, ScriptObject* delegate);
    ~Matrix3DObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    const Zunder::MATRIX3D& matrix() const { return m_matrix; }
    void setMatrix(const Zunder::MATRIX3D& matrix) { m_matrix = matrix; }
    coreplayer::SObject* displayObject() const { return m_displayObject; }

    // ----- binding, for Transform
    void setDisplayObject(coreplayer::SObject* node);
    void pushToDisplayObject();
    void pullFromDisplayObject();

    // A new unbound Matrix3D made by the class with no argument.
    static Matrix3DObject* create(Toplevel* toplevel, const Zunder::MATRIX3D& matrix);
    // The interpolation percentage clamped to [0, 1]; NaN stays NaN.
    static float interpolationFactor(double percent);

    // ----- natives
    void ctor(ScriptObject* v);
    Matrix3DObject* clone();
    void copyToMatrix3D(Matrix3DObject* dest);
    void copyFrom(Matrix3DObject* source);
    void copyRawDataFrom(ScriptObject* vector, uint32_t index, bool transpose);
    void copyRawDataTo(ScriptObject* vector, uint32_t index, bool transpose);
    void copyRowTo(uint32_t row, Vector3DObject* vector3D);
    void copyColumnTo(uint32_t column, Vector3DObject* vector3D);
    void copyRowFrom(uint32_t row, Vector3DObject* vector3D);
    void copyColumnFrom(uint32_t column, Vector3DObject* vector3D);
    ScriptObject* get_rawData();
    void set_rawData(ScriptObject* v);
    void append(Matrix3DObject* lhs);
    void prepend(Matrix3DObject* rhs);
    bool invert();
    void identity();
    ScriptObject* decompose(String* orientationStyle);
    bool recompose(ScriptObject* components, String* orientationStyle);
    Vector3DObject* get_position();
    void set_position(Vector3DObject* pos);
    void appendTranslation(double x, double y, double z);
    void prependTranslation(double x, double y, double z);
    void appendScale(double xScale, double yScale, double zScale);
    void prependScale(double xScale, double yScale, double zScale);
    void appendRotation(double degrees, Vector3DObject* axis, Vector3DObject* pivotPoint);
    void prependRotation(double degrees, Vector3DObject* axis, Vector3DObject* pivotPoint);
    Vector3DObject* transformVector(Vector3DObject* v);
    Vector3DObject* deltaTransformVector(Vector3DObject* v);
    void transformVectors(ScriptObject* vin, ScriptObject* vout);
    double get_determinant();
    void transpose();
    void pointAt(Vector3DObject* pos, Vector3DObject* at, Vector3DObject* up);
    void interpolateTo(Matrix3DObject* toMat, double percent);

    // ----- for Utils3D
    // m × (v.x, v.y, v.z, 1) divided by its w, with that w as the fourth component; w is
    // not tested, so a zero w gives infinities or NaN.
    Vector3DObject* projectVector(Vector3DObject* v);
    // The whole triples of `verts` projected: x/w and y/w into `projectedVerts`, 1/w into
    // every third element of `uvts` (its u and v stay). The outputs first grow to hold them;
    // nothing is projected unless there is a triple, `projectedVerts` holds two numbers per
    // triple and `uvts` is at least as long as `verts`.
    void projectVectors(ScriptObject* verts, ScriptObject* projectedVerts, ScriptObject* uvts);
    // A new unbound copy of this matrix interpolated by `percent` (clamped to [0, 1]) toward
    // the same translation turned so its local `at` direction points at `pos`; the plain
    // copy when the turn is undefined.
    Matrix3DObject* pointTowards(double percent, Vector3DObject* pos, Vector3DObject* at, Vector3DObject* up);

private:
    enum class OrientationStyle { EulerAngles = 1, AxisAngle = 2, Quaternion = 3 };
    // Error 2187 naming the style for any other string.
    OrientationStyle parseOrientationStyle(String* style);
    // The rotation by `degrees` about `axis` (about `pivot` when given), as the
    // append and prepend forms build it.
    Zunder::MATRIX3D rotation(double degrees, Vector3DObject* axis, Vector3DObject* pivot, bool appending);
    // Whether the running code's compatibility record has the player bit `mask`.
    bool runningCodeHas(uint64_t mask) const;
    Vector3DObject* newVector3D(double x, double y, double z, double w);

    Zunder::MATRIX3D m_matrix;
    Zunder::GCMember<coreplayer::SObject> m_displayObject;
    // gcTrace names m_displayObject.
};

}  // namespace Quenvar

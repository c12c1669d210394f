#pragma once
// The native half of a Transform: a live view onto the transformation state of one
// display object's node. It caches nothing: every getter builds a new value from the
// node as it is now, and every setter writes through to the node, marks it changed and,
// for the matrix and the colour transform, marks it script-transformed
// (`SObject::kScriptControlled`), after which timeline placements no longer move it.
//
// A Transform always names its display object once its constructor ran: `ctor` refuses
// null, and every native raises TypeError 2007 ("displayObject") without one. A display
// object without a node answers null and ignores the setters.
//
// 3D mode: a node is in 3D mode while it has a 3D transform (`SObject::transform3D`).
// Then `matrix` and `concatenatedMatrix` answer null. Setting a matrix leaves 3D mode;
// setting null enters it from SWF 10 content on, moving the 2D matrix into the 3D
// transform and leaving the identity in its place. `matrix3D` answers the Matrix3D
// bound to the node (made and bound on the first read in 3D mode); assigning one binds
// it and enters 3D mode, assigning null leaves it. `perspectiveProjection` answers a new
// projection bound to the node's own one (a movie root gets the 55-degree default on the
// first read), and assigning one copies it into the node's own.

#include "base/geom/MATRIX3D.h"
#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {
struct SObject;
}  // namespace coreplayer

namespace Quenvar {

class ColorTransformObject;
class DisplayObject;
class Matrix3DObject;
class MatrixObject;
class ProjectionObject;
class RectangleObject;

class TransformObject : public ScriptObject {
public:
    // Content of this version and earlier may not set a null matrix.
    static constexpr int32_t kLastVersionWithout3D = 9;

    TransformObject(VTable* vtable, ScriptObject* delegate);
    ~TransformObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The node of the display object; null without one.
    coreplayer::SObject* getSObject() const;

    // ----- natives
    // The script class types the argument, so it is a DisplayObject or null.
    void ctor(ScriptObject* displayObject);
    MatrixObject* get_matrix();
    void set_matrix(MatrixObject* value);
    ColorTransformObject* get_colorTransform();
    void set_colorTransform(ColorTransformObject* value);
    MatrixObject* get_concatenatedMatrix();
    ColorTransformObject* get_concatenatedColorTransform();
    RectangleObject* get_pixelBounds();
    Matrix3DObject* get_matrix3D();
    void set_matrix3D(Matrix3DObject* m);
    Matrix3DObject* getRelativeMatrix3D(ScriptObject* relativeTo);
    ProjectionObject* get_perspectiveProjection();
    void set_perspectiveProjection(ProjectionObject* pm);

private:
    // The display object's node; TypeError 2007 ("displayObject") before `ctor` ran.
    coreplayer::SObject* requireNode();
    void markScriptTransformed(coreplayer::SObject* node);
    // The node's matrix moved into a new 3D transform, the identity left in its place.
    void enter3D(coreplayer::SObject* node);
    // The node's local twips to the stage's as a Matrix3D in pixels; false when none
    // comes out.
    static bool toStageInPixels(coreplayer::SObject* node, Zunder::MATRIX3D& out);

    Zunder::RCMember<DisplayObject> m_displayObject;
    // gcTrace names m_displayObject.
};

}  // namespace Quenvar

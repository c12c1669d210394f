#pragma once
// The native half of a script projection object: a projection record of its own and the
// display object's node it is bound to, or null.
//
// The record the natives read and change is the bound node's own projection while the
// node has one, else the embedded record, which then also mirrors the node's after every
// change. A change recomputes the record for the bound node's stage (its movie's frame,
// its anti-aliasing scale and the stage-to-screen matrix), or for a 500 x 500-pixel
// stage at AA 4 with a unit stage-to-screen matrix while unbound.

#include "base/memory/GCMember.h"
#include "display/draw/ProjectionParams.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {
struct SObject;
}  // namespace coreplayer

namespace Quenvar {

class Matrix3DObject;
class PointObject;

class ProjectionObject : public ScriptObject {
public:
    ProjectionObject(VTable* vtable, ScriptObject* delegate);
    ~ProjectionObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // A new projection bound to `node`, which has a projection of its own.
    static ProjectionObject* createBound(Toplevel* toplevel, coreplayer::SObject* node);
    // The bound node's own record when it has one (marking the node changed with
    // `markChanged`), else the embedded record.
    coreplayer::ProjectionParams& getProjection(bool markChanged);

    // ----- natives
    void ctor();
    double get_fieldOfView();
    void set_fieldOfView(double degrees);
    PointObject* get_projectionCenter();
    void set_projectionCenter(PointObject* p);
    double get_focalLength();
    void set_focalLength(double value);
    Matrix3DObject* toMatrix3D();

private:
    void setDisplayObject(coreplayer::SObject* node);
    void updateProjection(coreplayer::ProjectionParams& record);

    coreplayer::ProjectionParams m_record;
    Zunder::GCMember<coreplayer::SObject> m_displayObject;
    // gcTrace names m_displayObject.
};

}  // namespace Quenvar

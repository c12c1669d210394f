/*
 * Implements the script projection natives over a projection record that lives either in the bound
 * display node or in the object itself. Getters and setters reach the record through
 * getProjection, so script sees and edits the node's live values. The fieldOfView and
 * projectionCenter setters validate first, then write their field and call updateProjection to
 * derive the rest from the stage. The focalLength setter converts to an angle and goes through the
 * fieldOfView setter.
 */
#include "api/geom/ProjectionObject.h"

#include <cmath>
#include <numbers>

#include "ApiCallsPackage.vantor.geom.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/geom/Matrix3DObject.h"
#include "api/geom/PointObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::ProjectionParams;
namespace PointSlots = abcblock::Api::vantor_geom_Point::instance;

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// Stage twips onto device units one to one: the stage of a projection bound to nothing.
Zunder::MATRIX unitStageToScreen() {
    Zunder::MATRIX unit;
    unit.setFloatIdentity();
    return unit;
}

}  // namespace

ProjectionObject::ProjectionObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate), m_record(unitStageToScreen()) {}

ProjectionObject::~ProjectionObject() {
    m_displayObject = nullptr;
}

bool ProjectionObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_displayObject);
    return ScriptObject::gcTrace(gc, cursor);
}

ProjectionObject* ProjectionObject::createBound(Toplevel* toplevel, coreplayer::SObject* node) {
    // Binding comes after construction because ctor clears the binding and resets the embedded
    // record.
    auto* made = static_cast<ProjectionObject*>(constructBlockClass(
        toplevel, ClassBlock::Api, abcblock::Api::vantor_geom_PerspectiveProjection::classIndex, {}));
    if (made) made->setDisplayObject(node);
    return made;
}

void ProjectionObject::setDisplayObject(coreplayer::SObject* node) {
    m_displayObject = node;
    // The copy gives getProjection values to fall back on should the node later have no projection
    // of its own.
    if (node && node->ownProjection) m_record = *node->ownProjection;
}

// Returns a reference, not a copy: writes through it change the node's projection directly, so
// callers about to write pass true to have the node marked dirty.
ProjectionParams& ProjectionObject::getProjection(bool markChanged) {
    coreplayer::SObject* node = m_displayObject;
    if (!node || !node->ownProjection) return m_record;
    if (markChanged) node->setDirty(coreplayer::SObject::kDirty);
    return *node->ownProjection;
}

// For the bound node the stage is its movie's frame at its anti-aliasing scale, placed
// by the display list's stage matrix.
void ProjectionObject::updateProjection(ProjectionParams& record) {
    coreplayer::SObject* node = m_displayObject;
    coreplayer::CorePlayer* owner = node ? node->player : nullptr;
    record.valid = false;
    if (!owner) {
        record.update(ProjectionParams::kDefaultStageTwips, ProjectionParams::kDefaultStageTwips, 4,
                      unitStageToScreen());
    } else {
        coreplayer::DisplayList& list = owner->displayList;
        // An empty frame falls back to the default stage size, but the node's anti-aliasing scale
        // and stage matrix still apply.
        const Zunder::SRECT frame = list.projectionFrame();
        const bool known = !frame.isEmpty();
        record.update(known ? frame.xmax - frame.xmin : ProjectionParams::kDefaultStageTwips,
                      known ? frame.ymax - frame.ymin : ProjectionParams::kDefaultStageTwips,
                      node->getAntialiasScale(), list.stageMatrix);
    }
    // When the record is the node's own, the embedded one is brought level with it; when it is the
    // embedded one there is nothing to copy.
    if (&record != &m_record) m_record = record;
}

void ProjectionObject::ctor() {
    m_displayObject = nullptr;
    m_record.copyFrom(nullptr, unitStageToScreen());
}

double ProjectionObject::get_fieldOfView() {
    return getProjection(false).fieldOfView * kDegreesPerRadian;
}

void ProjectionObject::set_fieldOfView(double degrees) {
    // Written as a negated range test so that NaN is refused too. It runs before
    // getProjection(true), so a refused angle neither alters the record nor marks the node dirty.
    if (!(degrees > 0 && degrees < 180))
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidFieldOfView);
    ProjectionParams& record = getProjection(true);
    record.fieldOfView = degrees / kDegreesPerRadian;
    updateProjection(record);
}

PointObject* ProjectionObject::get_projectionCenter() {
    const ProjectionParams& record = getProjection(false);
    coreplayer::PlayerToplevel* owner = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    // Gives null when the toplevel is not the player's, since createPoint belongs to
    // PlayerToplevel.
    if (!owner) return nullptr;
    return static_cast<PointObject*>(atomObject(owner->createPoint(record.centreX, record.centreY)));
}

void ProjectionObject::set_projectionCenter(PointObject* p) {
    if (!p) toplevel()->throwNullArgumentError("point");
    ProjectionParams& record = getProjection(true);
    // The centre is kept in single precision, so a coordinate read back may differ slightly from
    // the double that was set.
    record.centreX = float(PointSlots::get_x(p));
    record.centreY = float(PointSlots::get_y(p));
    updateProjection(record);
}

double ProjectionObject::get_focalLength() {
    const ProjectionParams& record = getProjection(false);
    // The record's focal length includes the anti-aliasing scale; dividing it out keeps the
    // script's value independent of that scale.
    return double(record.focalLength) / record.aaScale;
}

// The field of view that gives the focal length over the record's half width, set as
// the fieldOfView setter sets it.
void ProjectionObject::set_focalLength(double value) {
    // The negated comparison catches NaN along with zero and negatives; infinity needs its own
    // test.
    if (!(value > 0) || std::isinf(value)) {
        AvmCore* avm = core();
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidFocalLength,
                                       avm->doubleToString(value));
    }
    // Read without marking the node, as nothing is written here; set_fieldOfView does the marking.
    const ProjectionParams& record = getProjection(false);
    const float halfWidth = float(record.halfWidth) / record.aaScale;
    const double length = std::sqrt(value * value + double(halfWidth) * halfWidth);
    // Twice the angle whose tangent is half width over focal length. With both at 250, length is
    // about 353.55, atan2 gives 45 degrees, and the result is 2 * (90 - 45) = 90 degrees.
    const double degrees =
        2.0 * (std::numbers::pi / 2.0 - std::atan2(value / length, halfWidth / length)) * kDegreesPerRadian;
    set_fieldOfView(degrees);
}

Matrix3DObject* ProjectionObject::toMatrix3D() {
    const ProjectionParams& record = getProjection(false);
    // Works on a copy, so that the scale appended below does not reach the record.
    Zunder::MATRIX3D m = record.projectionMatrix;
    const float unscale = 1.0f / record.aaScale;
    // Takes the anti-aliasing scale out of x and y only; at a scale of 4 both are multiplied by
    // 0.25 and z is left as it is.
    m.setOrAppendScale(Zunder::MATRIX3D::Compose::Append, unscale, unscale, 1.0f);
    return Matrix3DObject::create(toplevel(), m);
}

}  // namespace Quenvar

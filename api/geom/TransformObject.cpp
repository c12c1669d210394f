/*
 * Answers script's questions about one display object's node and writes script's changes back to
 * it. The members fetch the node through `requireNode` and then convert between the node's records
 * and script objects. Two free functions, `concatenatedStageMatrix` and `stagePixelBounds`, walk
 * the ancestors and take the antialias scale out of the result. The setters make their argument
 * checks before touching the node, and those for the matrices and the colour end in
 * `markScriptTransformed`.
 */
#include "api/geom/TransformObject.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>

#include "api/display/DisplayObject.h"
#include "api/geom/ColorTransformObject.h"
#include "api/geom/Matrix3DObject.h"
#include "api/geom/MatrixObject.h"
#include "api/geom/ProjectionObject.h"
#include "api/geom/RectangleObject.h"
#include "api/geom/StageGeometry.h"
#include "base/geom/CoordinateUnits.h"
#include "display/draw/ProjectionParams.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/node/SObjectTransform3D.h"
#include "display/swf/SCharacter.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::SObject;

namespace {

// Null when the toplevel is of another kind; the getters that build their result through it then
// answer null.
coreplayer::PlayerToplevel* ownerToplevelOf(const ScriptObject* object) {
    return dynamic_cast<coreplayer::PlayerToplevel*>(object->toplevel());
}

// Stage values scaled back can leave the ranges of the matrix's fields; they saturate.
int32_t saturatedTwips(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

double saturatedLinear(double value) {
    return std::clamp(value, -double(FLT_MAX), double(FLT_MAX));
}

// The cast is unchecked, so the atom must hold a T; the callers pass what the matching create
// method just returned.
template <class T>
T* objectOf(Atom value) {
    return static_cast<T*>(atomObject(value));
}

}  // namespace

// Leaves `out` untouched when it answers false: without a player, or in 3D mode, where the 2D
// matrix no longer holds the placement.
bool concatenatedStageMatrix(SObject* node, Zunder::MATRIX& out) {
    coreplayer::CorePlayer* owner = node->player;
    if (!owner || node->transform3D) return false;
    Zunder::MATRIX concatenated = owner->withAncestorMatrices(node->matrix, node, true);
    const int32_t scale = owner->displayList.getAntialiasScale();
    // Ancestor matrices lead to device units, which are antialiased pixels. Multiplying by twips
    // per pixel and dividing by the scale gives stage twips: with 20 twips to a pixel and a scale
    // of 4, a tx of 400 becomes 400 * 20 / 4 = 2000. The product is taken in 64 bits because it
    // can pass the 32-bit range before the division.
    const double linearFactor = double(coreplayer::kTwipsPerPixel) / scale;
    auto linear = [&](double value) { return saturatedLinear(value * linearFactor); };
    concatenated.setComponents(saturatedTwips(int64_t(concatenated.tx) * coreplayer::kTwipsPerPixel / scale),
                               saturatedTwips(int64_t(concatenated.ty) * coreplayer::kTwipsPerPixel / scale),
                               linear(concatenated.getA()), linear(concatenated.getB()),
                               linear(concatenated.getC()), linear(concatenated.getD()));
    out = concatenated;
    return true;
}

// Bounds on the stage in whole pixels; false only when the node has no player.
bool stagePixelBounds(SObject* node, PixelRect& out) {
    coreplayer::CorePlayer* owner = node->player;
    if (!owner) return false;
    Zunder::MATRIX toDevice = owner->ancestorMatrix(node, true);
    Zunder::SRECT bounds;
    node->getBoundsInParentSpace(&toDevice, bounds, false, false);
    const int64_t scale = owner->displayList.getAntialiasScale();
    // A node with nothing to measure still has a position: its own origin, carried through its
    // matrix and then its ancestors', is answered with zero width and height.
    if (bounds.isEmpty()) {
        Zunder::MATRIX own = node->matrix;
        Zunder::MATRIX full;
        Zunder::MATRIX::concat(own, toDevice, full);
        Zunder::SPOINT origin;
        full.transformPoint(Zunder::SPOINT{0, 0}, origin);
        out = PixelRect{int32_t(origin.x / scale), int32_t(origin.y / scale), 0, 0};
        return true;
    }
    out.x = int32_t(bounds.xmin / scale);
    out.y = int32_t(bounds.ymin / scale);
    // The size rounds up so that a partly covered pixel counts. With a scale of 4, xmin 5 and xmax
    // 14 give x = 5 / 4 = 1 and width = (9 + 3) / 4 = 3. The subtraction is done in 64 bits, since
    // the two edges can lie further apart than an int32_t can hold.
    out.width = int32_t((int64_t(bounds.xmax) - bounds.xmin + scale - 1) / scale);
    out.height = int32_t((int64_t(bounds.ymax) - bounds.ymin + scale - 1) / scale);
    return true;
}

TransformObject::TransformObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

TransformObject::~TransformObject() {
    m_displayObject = nullptr;
}

// A collected member added to this class has to be traced here too, or the collector may free an
// object still in use.
bool TransformObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_displayObject);
    return ScriptObject::gcTrace(gc, cursor);
}

SObject* TransformObject::getSObject() const {
    DisplayObject* object = m_displayObject;
    return object ? object->sobject() : nullptr;
}

// Two different absences: no display object raises the error, while a display object without a
// node gives null, which callers must test for.
SObject* TransformObject::requireNode() {
    if (!m_displayObject) toplevel()->throwNullArgumentError("displayObject");
    return getSObject();
}

// Call this after the change is made. The dirty flag gets the node redrawn, and the other flag
// keeps the timeline from overriding what script set.
void TransformObject::markScriptTransformed(SObject* node) {
    node->setDirty(SObject::kDirty);
    node->flags |= SObject::kScriptControlled;
}

// The order matters: the 3D transform takes over the 2D matrix, so resetting that matrix first
// would lose the node's placement.
void TransformObject::enter3D(SObject* node) {
    node->ensureTransform3D();
    node->matrix.setIdentity(node->player);
}

void TransformObject::ctor(ScriptObject* displayObject) {
    if (!displayObject) toplevel()->throwNullArgumentError("displayObject");
    m_displayObject = static_cast<DisplayObject*>(displayObject);
}

// The node's own matrix, relative to its parent.
MatrixObject* TransformObject::get_matrix() {
    SObject* node = requireNode();
    coreplayer::PlayerToplevel* toplevel = ownerToplevelOf(this);
    if (!node || !toplevel || node->transform3D) return nullptr;
    return objectOf<MatrixObject>(toplevel->createMatrix(node->matrix));
}

// The version check asks for the caller's context first, so a null matrix set with no
// code running raises SecurityError 2000 whatever the node.
void TransformObject::set_matrix(MatrixObject* value) {
    SObject* node = requireNode();
    coreplayer::PlayerToplevel* toplevel = ownerToplevelOf(this);
    // The caller's version is looked up only for a null matrix. Version 9 raises here, even for a
    // display object without a node; version 10 goes on and enters 3D mode.
    if (!value && toplevel && toplevel->getCallerSecurityContext()->swfVersion <= kLastVersionWithout3D)
        toplevel->throwNullArgumentError("matrix");
    if (!node) return;
    if (value) {
        // 3D mode ends first, so that the new matrix is the last thing written to the node.
        node->end3D();
        node->setMatrix(value->toMATRIX(node->player));
    } else {
        enter3D(node);
    }
    markScriptTransformed(node);
}

// A node that never had a colour transform reads the shared identity.
ColorTransformObject* TransformObject::get_colorTransform() {
    SObject* node = requireNode();
    coreplayer::PlayerToplevel* toplevel = ownerToplevelOf(this);
    if (!node || !toplevel) return nullptr;
    return objectOf<ColorTransformObject>(toplevel->createColorTransform(node->aux().colorTransform));
}

// A null argument raises even when there is no node to write to, because that check comes before
// the quiet return.
void TransformObject::set_colorTransform(ColorTransformObject* value) {
    SObject* node = requireNode();
    if (!value) toplevel()->throwNullArgumentError("colorTransform");
    if (!node) return;
    Zunder::ColorTransform record;
    value->toColorTransform(record);
    node->setColorTransform(record);
    markScriptTransformed(node);
}

MatrixObject* TransformObject::get_concatenatedMatrix() {
    SObject* node = requireNode();
    coreplayer::PlayerToplevel* toplevel = ownerToplevelOf(this);
    Zunder::MATRIX concatenated;
    if (!node || !toplevel || !concatenatedStageMatrix(node, concatenated)) return nullptr;
    return objectOf<MatrixObject>(toplevel->createMatrix(concatenated));
}

ColorTransformObject* TransformObject::get_concatenatedColorTransform() {
    SObject* node = requireNode();
    coreplayer::PlayerToplevel* toplevel = ownerToplevelOf(this);
    if (!node || !toplevel) return nullptr;
    Zunder::ColorTransform concatenated;
    node->getConcatenatedColorTransform(concatenated);
    return objectOf<ColorTransformObject>(toplevel->createColorTransform(concatenated));
}

// Unlike the 2D matrix getters, this one also answers in 3D mode, since `stagePixelBounds` does
// not look at the 3D transform itself.
RectangleObject* TransformObject::get_pixelBounds() {
    SObject* node = requireNode();
    coreplayer::PlayerToplevel* toplevel = ownerToplevelOf(this);
    PixelRect bounds;
    if (!node || !toplevel || !stagePixelBounds(node, bounds)) return nullptr;
    return objectOf<RectangleObject>(
        toplevel->createRectangle(bounds.x, bounds.y, bounds.width, bounds.height));
}

// ----- 3D

Matrix3DObject* TransformObject::get_matrix3D() {
    SObject* node = requireNode();
    if (!node) return nullptr;
    // An existing binding is returned as it is, so repeated reads give script the same object.
    if (node->boundMatrix3D) return static_cast<Matrix3DObject*>(node->boundMatrix3D.get());
    if (!node->transform3D) return nullptr;
    Matrix3DObject* made = Matrix3DObject::create(toplevel(), Zunder::MATRIX3D::identity());
    if (!made) return nullptr;
    // Binding comes before the pull: `pullFromDisplayObject` is given no node and has to find it
    // through the binding. The identity it was created with is only a placeholder until then.
    node->setBoundMatrix3D(made);
    made->pullFromDisplayObject();
    return made;
}

// The checks come before any change: a matrix bound elsewhere, or one that cannot be
// inverted, is refused.
void TransformObject::set_matrix3D(Matrix3DObject* m) {
    SObject* node = requireNode();
    if (m) {
        // Reassigning the matrix already bound here changes nothing and is not an error. Without
        // the test of `node`, an unbound matrix on a display object with no node would match null
        // against null and skip the determinant check.
        if (node && m->displayObject() == node) return;
        if (m->displayObject())
            toplevel()->throwArgumentError(coreplayer::PlayerErrorId::Matrix3DAlreadyAssigned);
        if (m->matrix().determinant() == 0.0f)
            toplevel()->throwArgumentError(coreplayer::PlayerErrorId::SingularRawMatrix);
    }
    if (!node) return;
    if (m) {
        // Only a node still in 2D is converted; one already in 3D keeps its transform until the
        // push overwrites it. The push comes after the binding, through which the matrix reaches
        // its node.
        if (!node->transform3D) enter3D(node);
        node->setBoundMatrix3D(m);
        m->pushToDisplayObject();
    } else {
        node->end3D();
    }
    markScriptTransformed(node);
}

// Takes one of two routes. A parentless node without a 3D surface uses its 2D ancestor matrices,
// already in twips; any other node uses its concatenated 3D matrix, which is in antialiased device
// units.
bool TransformObject::toStageInPixels(SObject* node, Zunder::MATRIX3D& out) {
    if (!node->has3DSurface() && !node->parent) {
        if (!node->player) return false;
        out.setFromMATRIX(node->player->withAncestorMatrices(node->matrix, node, false));
        // Elements 12 to 14 are the translation, the only part that carries a unit here, so the
        // rest stays as it is.
        for (int i = 12; i < 15; ++i) out.m[i] *= coreplayer::kPixelsPerTwipFloat;
        return true;
    }
    if (!node->getConcatenatedMatrix3D(out)) return false;
    // With 20 twips to a pixel and a scale of 4 the factor is 5: a translation of 40 device units
    // becomes 200 twips, and the loop below makes that 10 pixels.
    const float toTwips = float(coreplayer::kTwipsPerPixel) / float(node->getAntialiasScale());
    out.setOrAppendScale(Zunder::MATRIX3D::Compose::Append, toTwips, toTwips, toTwips);
    for (int i = 12; i < 15; ++i) out.m[i] *= coreplayer::kPixelsPerTwipFloat;
    return true;
}

// This node's space onto the stage, then back into `relativeTo`'s; a singular way back
// is used as it is.
// The script class types the argument, so it is a DisplayObject or null.
Matrix3DObject* TransformObject::getRelativeMatrix3D(ScriptObject* relativeTo) {
    SObject* node = requireNode();
    if (!relativeTo) toplevel()->throwNullArgumentError("relativeTo");
    SObject* other = static_cast<DisplayObject*>(relativeTo)->sobject();
    // Only this node has to be in 3D mode; the other may be flat, as `toStageInPixels` handles
    // both.
    if (!node || !node->transform3D || !other) return nullptr;
    Zunder::MATRIX3D toStage, otherToStage;
    if (!toStageInPixels(node, toStage) || !toStageInPixels(other, otherToStage)) return nullptr;
    otherToStage.invert();
    Zunder::MATRIX3D relative;
    Zunder::MATRIX3D::concat(relative, toStage, otherToStage);
    return Matrix3DObject::create(toplevel(), relative);
}

ProjectionObject* TransformObject::get_perspectiveProjection() {
    SObject* node = requireNode();
    if (!node || !node->player) return nullptr;
    // Reading can write: a main movie clip without a projection is given the display list's root
    // projection before the bound object is made. Other nodes without their own answer null and
    // stay unchanged.
    if (!node->ownProjection) {
        if (node->characterType != int32_t(coreplayer::CharacterType::MainMovieClip)) return nullptr;
        node->setPerspectiveProjection(node->player->displayList.rootProjection());
    }
    return ProjectionObject::createBound(toplevel(), node);
}

// Null is passed on as a null projection. This method does not call `markScriptTransformed`.
void TransformObject::set_perspectiveProjection(ProjectionObject* pm) {
    SObject* node = requireNode();
    if (!node) return;
    node->setPerspectiveProjection(pm ? &pm->getProjection(false) : nullptr);
}

}  // namespace Quenvar

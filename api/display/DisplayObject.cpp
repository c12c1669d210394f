/*
 * Implements what display objects have in common by reading and changing the node each is linked
 * to. Many members answer a default or do nothing while that link is null. Position, scale and
 * rotation go through the player for a flat node and through the node's 3D transform once it has
 * one, with the same accessors choosing between the two. Script lengths are pixels and the node's
 * are twips, so values are converted as they pass. Events travel along a path of ancestors
 * collected before the first listener runs, and contentAccessResult decides who joins it, as it
 * decides access elsewhere.
 */
#include "api/display/DisplayObject.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "ApiCallsPackage.vantor.geom.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/ContainerObject.h"
#include "api/display/LoaderInfoObject.h"
#include "api/events/EventObject.h"
#include "api/filters/FilterObjects.h"
#include "api/geom/Matrix3DObject.h"
#include "api/geom/MatrixObject.h"
#include "api/geom/RectangleObject.h"
#include "api/geom/TransformObject.h"
#include "base/geom/CoordinateUnits.h"
#include "display/draw/ProjectionParams.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/node/SObjectTransform3D.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/ClipProperty.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "render/soft/filters/FilterList.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/exec/SaturatingConversions.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::kAlpha, coreplayer::kHeight, coreplayer::kRotation, coreplayer::kVisibility,
    coreplayer::kWidth, coreplayer::kX, coreplayer::kXMouse, coreplayer::kXScale, coreplayer::kY,
    coreplayer::kYMouse, coreplayer::kYScale;
using coreplayer::kTwipsPerPixel;
using coreplayer::SObject;

namespace {

// The player's clip properties count scale and alpha in percent while scripts use fractions: a
// scaleX of 0.5 is 50 there.
constexpr double kPercent = 100.0;
// Alpha 1.0 is the 8.8 multiplier 256.
constexpr double kAlphaUnit = 256.0;

// NaN and both infinities become 0, so no scale or rotation set through the flat properties, and
// no 3D rotation, is given a value that is not finite.
double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0;
}

// Answers null when the toplevel is of another kind; callers test for that before they create
// script objects through it.
coreplayer::PlayerToplevel* playerToplevelOf(const ScriptObject* object) {
    return dynamic_cast<coreplayer::PlayerToplevel*>(object->toplevel());
}

}  // namespace

// An object the queued step constructs for a node a timeline placed takes that node, and
// its name is the timeline's from then on; the classes below make a node of their own
// only when there is none.
DisplayObject::DisplayObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate), m_securityContext(callerSecurityContext()) {
    // Without a player core there is no node to take over, and the object stays without one for
    // now.
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (!playerCore) return;
    if (SObject* node = playerCore->takeNodeUnderConstruction()) {
        setSObject(this, node);
        // This flag is what makes set_name refuse a new name later.
        setFlag(kTimelinePlaced, true);
    }
}

DisplayObject::~DisplayObject() {
    m_sobject = nullptr;
    m_metaData = nullptr;
    m_accessibilityProperties = nullptr;
    m_blendShader = nullptr;
    m_flags = 0;
}

bool DisplayObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    // Each collected member has to be reported here, or the collector could free an object this
    // one still points to. A new member of that sort needs its own line.
    gc->traceObjectPointer(m_sobject);
    gc->traceObjectPointer(m_metaData);
    gc->traceObjectPointer(m_accessibilityProperties);
    gc->traceObjectPointer(m_blendShader);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void DisplayObject::setSObject(DisplayObject* object, SObject* node) {
    // Links both ways: the object to its node and the node back to the object. A null node clears
    // only this object's side.
    object->m_sobject = node;
    if (node) node->linkScriptObject(object);
}

coreplayer::CorePlayer* DisplayObject::player() const {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

int32_t DisplayObject::pixelsToTwipsSaturated(double pixels) {
    // At 20 twips to a pixel, 1.5 pixels give 30 twips; a product outside the 32-bit range stops
    // at the nearest limit.
    return saturatingInt32(pixels * kTwipsPerPixel);
}

int32_t DisplayObject::contentAccessResult(const coreplayer::SecurityContext* caller,
                                           const coreplayer::SecurityContext* target) {
    // Answers 1 for access and 0 for none. A missing context on either side counts as access, and
    // otherwise the domains must be equal. The application test looks at the caller alone, so the
    // answer can differ when the two are exchanged; propagationPath therefore asks both ways.
    if (!caller || !target || caller == target) return 1;
    if (caller->sandboxType == coreplayer::SecurityContext::kApplication) return 1;
    return caller->domain == target->domain ? 1 : 0;
}

coreplayer::SecurityContext* DisplayObject::callerSecurityContext() const {
    auto* context = dynamic_cast<coreplayer::PlayerCodeContext*>(core()->codeContext());
    // Null when the running code has no player context, which contentAccessResult then takes as
    // access.
    return context ? context->securityContext() : nullptr;
}

void DisplayObject::checkAccessTo(const DisplayObject* target, const char* member) const {
    coreplayer::SecurityContext* caller = callerSecurityContext();
    if (contentAccessResult(caller, target->securityContext()) == 1) return;
    coreplayer::PlayerToplevel* toplevel = playerToplevelOf(this);
    if (!toplevel) return;
    AvmCore* avm = core();
    // Called only after access was refused. That needs two contexts that are not null, so both
    // urls can be read.
    auto url = [&](const coreplayer::SecurityContext* context) {
        return avm->newStringUTF8FromCString(context->url.c_str());
    };
    toplevel->throwSecurityError(coreplayer::PlayerErrorId::SecuritySandboxViolation,
                                 avm->newStringLatin1(member), url(caller), url(target->securityContext()));
}

// A script-made node starts detached at the identity transform, visible, held by script
// alone: it lives while this object or something else collected reaches it. Its kind is
// its character's; a sprite's own timeline runs in the current movie, so the node's
// version and script kind are that movie's.
SObject* DisplayObject::createNode(coreplayer::SCharacter* character, SObject* made) {
    coreplayer::CorePlayer* owner = player();
    if (!owner || !character) return nullptr;
    // A caller may pass a node it has made itself; otherwise one is created here. Either way it is
    // set up from the start below.
    SObject* node = made ? made : SObject::create(owner);
    node->setCharacter(character);
    node->matrix.setIdentity(owner);
    node->depth = SObject::kScriptDepth;
    // The flags are assigned whole, which drops any that a passed node had. Flags that must last,
    // like kAs3Object below, are added after this line.
    node->flags = SObject::kDetached | SObject::kVisible;
    if (character->type == coreplayer::CharacterType::Sprite) {
        // A sprite needs a timeline even when no movie placed it. It gets one of a single frame,
        // rooted at this node and running in the character's movie.
        coreplayer::ScriptThread* thread = coreplayer::ScriptThread::create(owner);
        thread->reset();
        thread->setMovie(character->movie);
        thread->setRootObject(node);
        thread->frameCount = 1;
        node->setTimeline(thread);
    }
    node->flags |= SObject::kAs3Object;
    owner->holdForScript(node);
    // Linking comes last, so the object gets its node only after character, flags and timeline are
    // in place.
    setSObject(this, node);
    return node;
}

// ----- events

// A node joins while it has a script object that the target may reach and be reached
// by; the walk ends at the first that fails, at the top of the tree.
ArrayObject* DisplayObject::propagationPath() {
    ArrayObject* path = ArrayClass::of(toplevel())->newArray(0);
    // Index 0 is this object and the ancestors follow, nearest first: a button in a sprite under
    // the root gives button, sprite, root. The event code below relies on that order and starts at
    // 1 for ancestors.
    const Atom self = toAtom();
    path->push(&self, 1);
    for (SObject* at = m_sobject ? m_sobject->parent.get() : nullptr; at; at = at->parent) {
        DisplayObject* object = at->getScriptObject();
        // Access is asked in both directions because contentAccessResult is not symmetric: an
        // application ancestor may reach this object without this object being able to reach it.
        if (!object || contentAccessResult(securityContext(), object->securityContext()) != 1 ||
            contentAccessResult(object->securityContext(), securityContext()) != 1)
            break;
        const Atom ancestor = object->toAtom();
        path->push(&ancestor, 1);
    }
    return path;
}

bool DisplayObject::hasListenersFor(String* type, bool checkAccess) {
    // The object's own listeners are asked first, which saves building the path when there is one.
    if (EventDispatcherObject::hasListenersFor(type, checkAccess)) return true;
    ArrayObject* path = propagationPath();
    for (uint32_t i = 1; i < path->getLength(); ++i) {
        auto* object = static_cast<EventDispatcherObject*>(atomObject(path->getUintProperty(i)));
        // The qualified call asks the ancestor for its own listeners only. A virtual call would
        // land in this method again and build a path for each ancestor.
        if (object->EventDispatcherObject::hasListenersFor(type, checkAccess)) return true;
    }
    return false;
}

// An ancestor whose node was destroyed meanwhile is passed over.
bool DisplayObject::deliverAt(EventObject* event, ScriptObject* object) {
    auto* dispatcher = static_cast<EventDispatcherObject*>(object);
    auto* displayObject = dynamic_cast<DisplayObject*>(object);
    if (displayObject && !displayObject->sobject()) return true;
    event->setCurrentTarget(dispatcher);
    dispatcher->invokeListeners(event);
    // Tells the caller whether the event goes on to the next object. It is read after this
    // object's listeners have run, so any one of them can stop the walk.
    return !event->propagationStopped();
}

void DisplayObject::dispatchAlongPath(EventObject* event) {
    // The target is asked for and may be another object than this one; it is what listeners see
    // and what the at-target phase delivers to.
    ScriptObject* target = eventTarget();
    event->setTarget(target);
    coreplayer::CorePlayer* owner = player();
    const uint16_t limit = owner ? owner->maxScriptDepth : 256;
    // The depth counts nested dispatches on this one object. With a limit of 256, the 257th raises
    // the error, and further ones at that depth return silently while m_recursionErrorRaised is
    // set, so one runaway listener does not raise an error at every attempt.
    if (m_dispatchDepth >= limit) {
        if (m_recursionErrorRaised) return;
        m_recursionErrorRaised = true;
        toplevel()->throwError(ErrorId::EventDispatchRecursionOverflow);
    }
    // Collected before any listener runs, so a listener that moves objects in the tree does not
    // change who receives this event.
    ArrayObject* path = propagationPath();
    const uint32_t length = path->getLength();
    // The destructor restores the depth on every way out, be it a stopped event or an exception
    // from a listener. It also clears the error flag, so a later overflow is reported again.
    struct DepthScope {
        DisplayObject* self;
        explicit DepthScope(DisplayObject* object) : self(object) { ++self->m_dispatchDepth; }
        ~DepthScope() {
            --self->m_dispatchDepth;
            self->m_recursionErrorRaised = false;
        }
    } depth(this);
    auto nodeAt = [&](uint32_t i) { return atomObject(path->getUintProperty(i)); };
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    ScriptObject* stage = playerCore ? playerCore->stage() : nullptr;
    // A Stage that is its own target has no ancestors to capture through, so its capturing
    // listeners are served here before the at-target phase.
    if (length == 1 && this == stage) {
        event->setEventPhase(EventObject::kCapturing);
        if (!deliverAt(event, this)) return;
    }
    event->setEventPhase(EventObject::kCapturing);
    // Counts down from the topmost ancestor and leaves out the target: with a length of 3 the body
    // sees 2 and then 1.
    for (uint32_t i = length; i-- > 1;)
        if (!deliverAt(event, nodeAt(i))) return;
    event->setEventPhase(EventObject::kAtTarget);
    // The event ends here when a target's listener stopped it or when it does not bubble;
    // otherwise the ancestors are visited again, nearest first.
    if (!deliverAt(event, target) || !event->get_bubbles()) return;
    event->setEventPhase(EventObject::kBubbling);
    for (uint32_t i = 1; i < length; ++i)
        if (!deliverAt(event, nodeAt(i))) return;
}

// ----- numeric properties

double DisplayObject::numericProperty(int index) {
    SObject* node = m_sobject;
    coreplayer::CorePlayer* owner = player();
    // 0 stands for every property without a node or player, so such an object reads as invisible
    // and with no size.
    if (!node || !owner) return 0;
    return owner->getNumericClipProperty(node, index);
}

void DisplayObject::setNumericProperty(int index, double value) {
    SObject* node = m_sobject;
    coreplayer::CorePlayer* owner = player();
    if (!node || !owner) return;
    owner->setClipPropertyByIndex(node, index, value);
}

// ----- 3D properties: through the node's 3D transform once it has one

bool DisplayObject::has3D() const {
    return m_sobject && m_sobject->transform3D;
}

double DisplayObject::translation3D(Axis3D axis) {
    if (!has3D()) return axis == Axis3D::Z ? 0 : numericProperty(axis == Axis3D::X ? kX : kY);
    // Elements 12, 13 and 14 of the matrix are the x, y and z translation in twips, so the axis
    // value is added to 12.
    return m_sobject->transform3D->matrix.m[12 + int(axis)] / double(kTwipsPerPixel);
}

void DisplayObject::setTranslation3D(Axis3D axis, double pixels) {
    SObject* node = m_sobject;
    if (!node) return;
    // The value is limited to the float range first, since converting a double beyond it to float
    // is undefined.
    const double twips = saturatingFloatRange(pixels * kTwipsPerPixel);
    // ensureTransform3D makes the transform when there is none. So setting z, even to 0, turns a
    // flat object into a 3D one, and from then on x, y, scale and rotation go through the 3D
    // branch too.
    node->ensureTransform3D()->matrix.m[12 + int(axis)] = float(twips);
    node->setDirty(SObject::kDirty);
}

// A matrix that cannot be decomposed answers scale 1.
double DisplayObject::scale3D(Axis3D axis) {
    // A flat node has no depth scale and answers 1 for Z; for X and Y the player's percentage
    // becomes a fraction, 150 giving 1.5.
    if (!has3D())
        return axis == Axis3D::Z ? 1.0 : numericProperty(axis == Axis3D::X ? kXScale : kYScale) / kPercent;
    coreplayer::SObjectTransform3D* transform = m_sobject->transform3D;
    if (!transform->decompose()) return 1.0;
    return axis == Axis3D::X ? transform->scaleX : axis == Axis3D::Y ? transform->scaleY : transform->scaleZ;
}

void DisplayObject::setScale3D(Axis3D axis, double value) {
    SObject* node = m_sobject;
    if (!node) return;
    double scale = saturatingFloatRange(value);
    // A scale of 0 would collapse the matrix so that its parts could not be taken out of it again.
    // Any value closer to 0 than the limit, negative ones included, becomes the positive limit.
    if (std::fabs(scale) < coreplayer::SObjectTransform3D::kSmallestScale)
        scale = coreplayer::SObjectTransform3D::kSmallestScale;
    coreplayer::SObjectTransform3D* transform = node->ensureTransform3D();
    // The matrix is split into its parts first, so that the other scales and the rotations hold
    // their current values when recompose builds the matrix from all of them.
    transform->decompose();
    (axis == Axis3D::X   ? transform->scaleX
     : axis == Axis3D::Y ? transform->scaleY
                         : transform->scaleZ) = scale;
    transform->recompose();
    node->setDirty(SObject::kDirty);
}

// A matrix that cannot be decomposed answers 0.
double DisplayObject::rotation3D(Axis3D axis) {
    // A flat node can turn only about Z, so the other two axes answer 0.
    if (!has3D()) return axis == Axis3D::Z ? numericProperty(kRotation) : 0;
    coreplayer::SObjectTransform3D* transform = m_sobject->transform3D;
    if (!transform->decompose()) return 0;
    return axis == Axis3D::X   ? transform->rotationX
           : axis == Axis3D::Y ? transform->rotationY
                               : transform->rotationZ;
}

void DisplayObject::setRotation3D(Axis3D axis, double degrees) {
    SObject* node = m_sobject;
    if (!node) return;
    coreplayer::SObjectTransform3D* transform = node->ensureTransform3D();
    // The parts are refreshed before one rotation is replaced, as in setScale3D, or recompose
    // would write old values back for the others.
    transform->decompose();
    (axis == Axis3D::X   ? transform->rotationX
     : axis == Axis3D::Y ? transform->rotationY
                         : transform->rotationZ) = finiteOrZero(degrees);
    transform->recompose();
    node->setDirty(SObject::kDirty);
}

double DisplayObject::get_x() {
    return translation3D(Axis3D::X);
}
double DisplayObject::get_y() {
    return translation3D(Axis3D::Y);
}
double DisplayObject::get_z() {
    return m_sobject ? translation3D(Axis3D::Z) : 0;
}
void DisplayObject::set_z(double value) {
    setTranslation3D(Axis3D::Z, value);
}

void DisplayObject::set_x(double value) {
    // The 3D matrix holds the position once there is one, so the player's flat placement is used
    // only without it. The bool passed to setPositionTwips picks the axis: false for x, true for
    // y.
    if (has3D()) return setTranslation3D(Axis3D::X, value);
    if (SObject* node = m_sobject; node && player())
        player()->setPositionTwips(node, false, pixelsToTwipsSaturated(value));
}

void DisplayObject::set_y(double value) {
    if (has3D()) return setTranslation3D(Axis3D::Y, value);
    if (SObject* node = m_sobject; node && player())
        player()->setPositionTwips(node, true, pixelsToTwipsSaturated(value));
}

double DisplayObject::get_scaleX() {
    return m_sobject ? scale3D(Axis3D::X) : 0;
}
double DisplayObject::get_scaleY() {
    return m_sobject ? scale3D(Axis3D::Y) : 0;
}
double DisplayObject::get_scaleZ() {
    // Without a node the answer is 0, where scale3D by itself would answer 1 for Z.
    return m_sobject ? scale3D(Axis3D::Z) : 0;
}
void DisplayObject::set_scaleZ(double value) {
    setScale3D(Axis3D::Z, value);
}

void DisplayObject::set_scaleX(double value) {
    if (has3D()) return setScale3D(Axis3D::X, value);
    // A fraction becomes a percentage: 1.5 is passed as 150, and NaN as 0.
    setNumericProperty(kXScale, finiteOrZero(value) * kPercent);
}

void DisplayObject::set_scaleY(double value) {
    if (has3D()) return setScale3D(Axis3D::Y, value);
    setNumericProperty(kYScale, finiteOrZero(value) * kPercent);
}

double DisplayObject::get_rotation() {
    return m_sobject ? rotation3D(Axis3D::Z) : 0;
}

void DisplayObject::set_rotation(double value) {
    if (has3D()) return setRotation3D(Axis3D::Z, value);
    setNumericProperty(kRotation, finiteOrZero(value));
}

double DisplayObject::get_rotationX() {
    return m_sobject ? rotation3D(Axis3D::X) : 0;
}
double DisplayObject::get_rotationY() {
    return m_sobject ? rotation3D(Axis3D::Y) : 0;
}
double DisplayObject::get_rotationZ() {
    return m_sobject ? rotation3D(Axis3D::Z) : 0;
}
void DisplayObject::set_rotationX(double value) {
    // There is no flat form of this property, so any assignment, 0 included, gives the node a 3D
    // transform. The same holds for rotationY and rotationZ, while the plain rotation stays flat
    // on a flat node.
    setRotation3D(Axis3D::X, value);
}
void DisplayObject::set_rotationY(double value) {
    setRotation3D(Axis3D::Y, value);
}
void DisplayObject::set_rotationZ(double value) {
    setRotation3D(Axis3D::Z, value);
}

double DisplayObject::get_alpha() {
    return m_sobject ? numericProperty(kAlpha) / kPercent : 0;
}

void DisplayObject::set_alpha(double value) {
    SObject* node = m_sobject;
    if (!node || !player()) return;
    // 0.5 becomes the multiplier 128 and 2.0 becomes 512, so values above 1 are kept and not cut
    // to full opacity.
    const int32_t multiplier = saturatingInt32(value * kAlphaUnit);
    // The multiplier is stored in 16 bits: an alpha of 200 gives 51200, which is held at 32767.
    // Adding 0 makes both limits int, because clamp needs all its arguments of one type.
    player()->setAlphaMultiplier(node, int16_t(std::clamp(multiplier, INT16_MIN + 0, INT16_MAX + 0)));
}

bool DisplayObject::get_visible() {
    return numericProperty(kVisibility) != 0;
}
void DisplayObject::set_visible(bool value) {
    setNumericProperty(kVisibility, value ? 1.0 : 0.0);
}
double DisplayObject::get_width() {
    return numericProperty(kWidth);
}
void DisplayObject::set_width(double value) {
    setNumericProperty(kWidth, value);
}
double DisplayObject::get_height() {
    return numericProperty(kHeight);
}
void DisplayObject::set_height(double value) {
    setNumericProperty(kHeight, value);
}
double DisplayObject::get_mouseX() {
    return numericProperty(kXMouse);
}
double DisplayObject::get_mouseY() {
    return numericProperty(kYMouse);
}

// ----- name and relatives

String* DisplayObject::get_name() {
    SObject* node = m_sobject;
    // An unnamed node answers null and not an empty string.
    if (!node || node->name.empty()) return nullptr;
    return core()->newStringUTF8FromCString(node->name.c_str());
}

void DisplayObject::set_name(String* value) {
    // Null is refused before the timeline test, so it raises the TypeError even on an object whose
    // name is fixed.
    if (!value)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter, core()->newStringLatin1("name"));
    if (hasFlag(kTimelinePlaced))
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::TimelinePlacedNameFixed);
    if (SObject* node = m_sobject) {
        Utf8StringHolder text(value);
        // The bytes are copied with their length; get_name reads them back only as far as the
        // first NUL.
        node->setName(std::string(text.data, size_t(text.length)));
    }
}

// The root of the display list is answered without an access test.
ContainerObject* DisplayObject::get_parent() {
    SObject* node = m_sobject;
    SObject* parentNode = node ? node->parent.get() : nullptr;
    // Null when there is no parent node, when it has no script object, or when that object is no
    // container.
    auto* parent = parentNode ? dynamic_cast<ContainerObject*>(parentNode->getScriptObject()) : nullptr;
    if (!parent) return nullptr;
    coreplayer::DisplayList* list = parentNode->getDisplayList();
    if (!(list && list->getRoot() == parentNode)) checkAccessTo(parent, "parent");
    return parent;
}

// The nearest node, this one first, that roots a movie's main timeline.
DisplayObject* DisplayObject::get_root() {
    for (SObject* at = m_sobject; at; at = at->parent) {
        coreplayer::ScriptThread* thread = at->timeline;
        // Comparing rootObject with the node makes sure that the timeline is counted only at the
        // node it is rooted at.
        if (thread && thread->isMainTimeline() && thread->rootObject == at) return at->getScriptObject();
    }
    return nullptr;
}

LoaderInfoObject* DisplayObject::get_loaderInfo() {
    DisplayObject* root = get_root();
    SObject* node = root ? root->sobject() : nullptr;
    // The movie is that of the root's main timeline, so an object whose chain of parents holds no
    // such root has no LoaderInfo.
    coreplayer::ScriptPlayer* movie = node && node->timeline ? node->timeline->movie.get() : nullptr;
    if (!movie) return nullptr;
    // The frame is set up before the try so that a script error thrown while the LoaderInfo is
    // fetched can be caught natively. The error ends here, and the script reads null.
    ExceptionFrame frame(core());
    try {
        return rootLoaderInfoOf(movie, toplevel());
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return nullptr;
    }
}

ScriptObject* DisplayObject::get_stage() {
    SObject* node = m_sobject;
    coreplayer::CorePlayer* owner = player();
    if (!node || !owner) return nullptr;
    SObject* top = node;
    while (top->parent) top = top->parent;
    // An object is on the stage only when the top of its parent chain is the display list's root;
    // a detached subtree ends at a node of its own and answers null.
    if (top != owner->displayList.getRoot()) return nullptr;
    // The static cast holds because player() has already found the core to be a PlayerAvmCore, or
    // owner would be null.
    return static_cast<coreplayer::PlayerAvmCore*>(core())->stage();
}

// A node that is a mask names the object it masks in the same field: only a masked
// node answers its mask.
DisplayObject* DisplayObject::get_mask() {
    SObject* node = m_sobject;
    if (!node || (node->flags & SObject::kIsMask)) return nullptr;
    SObject* mask = node->aux().maskPartner;
    return mask ? mask->getScriptObject() : nullptr;
}

void DisplayObject::set_mask(DisplayObject* value) {
    // Null clears the mask, and so does an object that has no node.
    if (SObject* node = m_sobject) node->setMask(value ? value->sobject() : nullptr);
}

String* DisplayObject::get_blendMode() {
    SObject* node = m_sobject;
    std::string name;
    if (!node || !node->getBlendModeName(name) || name.empty()) return nullptr;
    return core()->internStringLatin1(name.c_str());
}

void DisplayObject::set_blendMode(String* value) {
    if (!value)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->newStringLatin1("blendMode"));
    // From here on the local name hides the method toplevel(), so the null check above has to use
    // the method first.
    coreplayer::PlayerToplevel* toplevel = playerToplevelOf(this);
    SObject* node = m_sobject;
    if (!toplevel || !node) return;
    const int32_t mode = toplevel->toBlendMode(core()->internString(value));
    // Setting the mode that already applies returns before the node is marked dirty and so causes
    // no redraw.
    if (node->aux().blendMode == mode) return;
    node->setBlendMode(uint8_t(mode));
    node->setDirty(SObject::kDirty);
}

// ----- surface requests and metadata, kept on the node's side record for the
// cached-surface code

// Filters cache the object as a bitmap whether or not it was asked for.
bool DisplayObject::get_cacheAsBitmap() {
    using Bits = coreplayer::SObjectAuxiliaryData;
    SObject* node = m_sobject;
    return node && (node->aux().surfaceBits & (Bits::kCacheAsBitmap | Bits::kFilters));
}

void DisplayObject::set_cacheAsBitmap(bool value) {
    if (SObject* node = m_sobject) node->setCacheAsBitmap(value);
}

Atom DisplayObject::get_opaqueBackground() {
    SObject* node = m_sobject;
    if (!node || !(node->aux().surfaceBits & coreplayer::SObjectAuxiliaryData::kOpaqueBackground))
        return kNullObjectAtom;
    // The stored bits are read as a signed number, so a value with its top bit set comes back
    // negative.
    return intToAtom(int32_t(node->aux().opaqueBackground));
}

// Null or undefined clears the colour; any other value is taken as a 32-bit integer.
void DisplayObject::set_opaqueBackground(Atom value) {
    SObject* node = m_sobject;
    if (!node) return;
    if (isNullOrUndefinedAtom(value)) return node->setOpaqueBackground(false, 0);
    // The conversion keeps the low 32 bits: 0xFFFFFFFF becomes -1 as a signed integer and the same
    // bits again after the cast.
    node->setOpaqueBackground(true, uint32_t(core()->toInt32(value)));
}

ScriptObject* DisplayObject::get_filters() {
    // A new array on each call. Adding to it or removing from it does not change the object until
    // the array is assigned back.
    ArrayObject* array = ArrayClass::of(toplevel())->newArray(0);
    SObject* node = m_sobject;
    const render::FilterList* list = node ? node->filterList() : nullptr;
    if (!list) return array;
    // The index advances only for records that get a script object, so the array has no gaps.
    uint32_t index = 0;
    for (const render::BitmapFilter* record = list->head; record; record = record->nextFilter)
        if (BitmapFilterObject* filter = BitmapFilterObject::createScriptFilter(toplevel(), *record))
            array->setUintProperty(index++, filter->toAtom());
    return array;
}

// The list is replaced element by element: an element that is no filter is refused
// with ArgumentError 2005, and the filters before it stay the object's.
void DisplayObject::set_filters(ScriptObject* value) {
    // With a null value the list stays empty, and assigning it below clears the filters.
    render::FilterList list;
    if (value) {
        const uint32_t length = value->getLengthProperty();
        for (uint32_t i = 0; i < length; ++i) {
            const Atom element = value->getUintProperty(i);
            auto* filter =
                isObjectAtom(element) ? dynamic_cast<BitmapFilterObject*>(atomObject(element)) : nullptr;
            if (!filter) {
                // The filters gathered so far are set before the error is raised, since the throw
                // leaves the method. For blur, 5, glow the object ends up with the blur alone.
                if (SObject* node = m_sobject) node->setFilters(list);
                toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidParameterType,
                                               core()->newStringLatin1("0"),
                                               core()->newStringLatin1("Filter"));
            }
            // The engine filter is a copy owned by the unique_ptr until release hands it to the
            // list. An element that yields no copy is passed over.
            if (std::unique_ptr<render::BitmapFilter> copy = filter->copyEngineFilter())
                list.append(copy.release());
        }
    }
    if (SObject* node = m_sobject) node->setFilters(list);
}

// Twips back to whole pixels, truncated toward zero.
ScriptObject* DisplayObject::get_scrollRect() {
    SObject* node = m_sobject;
    coreplayer::PlayerToplevel* toplevel = playerToplevelOf(this);
    if (!node || !toplevel || !(node->aux().surfaceBits & coreplayer::SObjectAuxiliaryData::kScrollRect))
        return nullptr;
    const coreplayer::SObjectAuxiliaryData::ScrollRect& rect = node->aux().scrollRect;
    return atomObject(toplevel->createRectangle(rect.x / kTwipsPerPixel, rect.y / kTwipsPerPixel,
                                                rect.width / kTwipsPerPixel, rect.height / kTwipsPerPixel));
}

// The Rectangle's edges become whole pixels (RectangleObject::toSRECT); a negative width
// or height becomes 0, and the twips saturate.
void DisplayObject::set_scrollRect(ScriptObject* value) {
    SObject* node = m_sobject;
    if (!node) return;
    auto* rectangle = dynamic_cast<RectangleObject*>(value);
    // Null and any object that is no Rectangle both turn the scroll rectangle off.
    if (!rectangle) return node->setScrollRect(false, {});
    const Zunder::SRECT edges = rectangle->toSRECT();
    // Taken in 64 bits because the edges can lie up to 4294967295 apart, which does not fit in 32
    // signed bits.
    const int64_t width = std::max<int64_t>(0, int64_t(edges.xmax) - edges.xmin);
    const int64_t height = std::max<int64_t>(0, int64_t(edges.ymax) - edges.ymin);
    node->setScrollRect(true,
                        {pixelsToTwipsSaturated(edges.xmin), pixelsToTwipsSaturated(edges.ymin),
                         pixelsToTwipsSaturated(double(width)), pixelsToTwipsSaturated(double(height))});
}

ScriptObject* DisplayObject::get_scale9Grid() {
    SObject* node = m_sobject;
    coreplayer::PlayerToplevel* toplevel = playerToplevelOf(this);
    if (!node || !toplevel || node->aux().scale9Grid.isEmpty()) return nullptr;
    const Zunder::SRECT& grid = node->aux().scale9Grid;
    // Saturated edges lie 2^32 twips apart at most, which fits in pixels.
    auto pixels = [](int64_t twips) { return int32_t(twips / kTwipsPerPixel); };
    return atomObject(toplevel->createRectangle(pixels(grid.xmin), pixels(grid.ymin),
                                                pixels(int64_t(grid.xmax) - grid.xmin),
                                                pixels(int64_t(grid.ymax) - grid.ymin)));
}

void DisplayObject::set_scale9Grid(ScriptObject* value) {
    SObject* node = m_sobject;
    if (!node) return;
    auto* rectangle = dynamic_cast<RectangleObject*>(value);
    if (!rectangle) {
        // Clearing a grid that is already empty returns before the node is marked dirty.
        if (node->aux().scale9Grid.isEmpty()) return;
        Zunder::SRECT none;
        none.setEmpty();
        node->setScale9Grid(none);
        node->setDirty(SObject::kDirty);
        return;
    }
    const auto& slots = rectangle->m_slots;
    // Edges are rounded to the nearest twip, not truncated. An x of 10 and a width of 50 give the
    // edges 200 and 1200.
    auto twips = [](double pixels) { return saturatingInt32(std::nearbyint(pixels * kTwipsPerPixel)); };
    const Zunder::SRECT grid = {twips(slots.x), twips(slots.x + slots.width), twips(slots.y),
                                twips(slots.y + slots.height)};
    node->setScale9Grid(grid);
    node->setDirty(SObject::kDirty);
    // The fit is tested after the grid is stored, so a grid that does not fit raises the
    // ArgumentError and still stays set.
    if (!node->scale9GridFits(grid)) toplevel()->throwArgumentError(ErrorId::InvalidParam);
}

ScriptObject* DisplayObject::get_cacheAsBitmapMatrix() {
    SObject* node = m_sobject;
    coreplayer::PlayerToplevel* toplevel = playerToplevelOf(this);
    if (!node || !toplevel || !node->aux().cacheAsBitmapMatrix) return nullptr;
    return atomObject(toplevel->createMatrix(*node->aux().cacheAsBitmapMatrix));
}

// The linear part is taken in float form and the translation becomes twips truncated
// toward zero, NaN giving 0 and the rest saturating (MatrixObject::toFloatMATRIX).
void DisplayObject::set_cacheAsBitmapMatrix(ScriptObject* value) {
    SObject* node = m_sobject;
    coreplayer::CorePlayer* owner = player();
    if (!node || !owner) return;
    if (!value) return node->setCacheAsBitmapMatrix(nullptr);
    const Zunder::MATRIX matrix = static_cast<MatrixObject*>(value)->toFloatMATRIX();
    Zunder::MATRIX inverse;
    // The inverse itself is not used; computing it shows whether the matrix can be undone. One
    // with a scale of 0 cannot, and then any earlier matrix is cleared before the error is raised.
    if (!matrix.invert(inverse, owner)) {
        node->setCacheAsBitmapMatrix(nullptr);
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
    }
    node->setCacheAsBitmapMatrix(&matrix);
}

// Only an object is kept: TypeError 2004 for any other value, null included.
void DisplayObject::set_metaData(Atom value) {
    // The throw leaves the method, so the previous metadata stays when the value is refused.
    if (!isObjectAtom(value)) toplevel()->throwTypeError(ErrorId::InvalidParam);
    m_metaData = atomObject(value);
}

// The shader's data is its public `data` property, which a Shader has once its byte
// code was parsed.
void DisplayObject::set_blendShader(ScriptObject* value) {
    AvmCore* avm = core();
    if (!value)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   avm->newStringLatin1("blendShader"));
    String* data = avm->internStringLatin1("data");
    const Multiname name(avm->publicNamespace, data);
    const Atom shader = value->toAtom();
    // Existence is asked before the value is read, so that a missing property and a null one end
    // in the same TypeError, naming "data".
    if (!toplevel()->hasproperty(shader, &name, toplevel()->toVTable(shader)) ||
        isNullOrUndefinedAtom(toplevel()->getPublicProperty(shader, data)))
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter, avm->newStringLatin1("data"));
    m_blendShader = value;
}

// ----- transforms

ScriptObject* DisplayObject::get_transform() {
    // Each read makes a new Transform around this object, so two reads do not give the same
    // object.
    return constructBlockClass(toplevel(), ClassBlock::Api, abcblock::Api::vantor_geom_Transform::classIndex,
                               {toAtom()});
}

void DisplayObject::set_transform(ScriptObject* value) {
    if (!value)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->newStringLatin1("transform"));
    SObject* node = m_sobject;
    SObject* source = static_cast<TransformObject*>(value)->getSObject();
    // Assigning an object's own transform changes nothing, and neither does one without a node
    // behind it.
    if (!node || !source || source == node) return;
    node->setMatrix(source->matrix);
    if (source->transform3D) {
        coreplayer::SObjectTransform3D* transform = node->ensureTransform3D();
        transform->matrix = source->transform3D->matrix;
        // The parts kept beside the matrix belong to the old one; marking them invalid makes the
        // next decompose derive them from the copied matrix.
        transform->decompositionValid = false;
        // A Matrix3D already handed to scripts for this node takes over the new values. This has
        // to follow the copy above, or it would pull the old matrix.
        if (node->boundMatrix3D)
            static_cast<Matrix3DObject*>(node->boundMatrix3D.get())->pullFromDisplayObject();
    } else if (source->ownProjection) {
        node->setPerspectiveProjection(source->ownProjection);
    }
    node->setColorTransform(source->aux().colorTransform);
    node->setDirty(SObject::kDirty);
}

// ----- coordinates, bounds and hit tests

void DisplayObject::pointInTwips(ScriptObject* point, int32_t& x, int32_t& y) {
    if (!point)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->newStringLatin1("point"));
    AvmCore* avm = core();
    auto coordinate = [&](const char* name) {
        // Fractions of a pixel count here, unlike in the container's objectsUnderPoint: 1.25
        // pixels are 25 twips. The coordinates are read by name, so any object with x and y will
        // do.
        return pixelsToTwipsSaturated(
            avm->toNumber(toplevel()->getPublicProperty(point->toAtom(), avm->internStringLatin1(name))));
    };
    x = coordinate("x");
    y = coordinate("y");
}

// From the stage into the node's own space: the inverse of its matrix and its ancestors'.
Zunder::MATRIX DisplayObject::stageToLocalMatrix(SObject* node) {
    // The player is used without a test, so this may only be called for a node of an object that
    // has one.
    coreplayer::CorePlayer* owner = player();
    Zunder::MATRIX toStage = owner->withAncestorMatrices(node->matrix, node, false);
    Zunder::MATRIX fromStage;
    toStage.invert(fromStage, owner);
    return fromStage;
}

// Under a 3D transform the point is carried through the projection onto the plane.
Zunder::SPOINT DisplayObject::stageToLocal(SObject* node, int32_t x, int32_t y) {
    Zunder::SPOINT at;
    // Answers the point itself when a projection applies; on false the flat chain of matrices is
    // used instead.
    if (node->projectStagePoint(Zunder::SPOINT{x, y}, at)) return at;
    stageToLocalMatrix(node).transformPoint(Zunder::SPOINT{x, y}, at);
    return at;
}

ScriptObject* DisplayObject::convertPoint(ScriptObject* point, bool toGlobal) {
    int32_t x = 0, y = 0;
    // The point is read before the node is looked at, so a null point raises the TypeError even on
    // an object without a node.
    pointInTwips(point, x, y);
    coreplayer::PlayerToplevel* toplevel = playerToplevelOf(this);
    SObject* node = m_sobject;
    if (!toplevel || !node) return nullptr;
    Zunder::SPOINT at{x, y};
    // localToGlobal changes the point in place, which is why it starts out as the input.
    if (toGlobal)
        player()->localToGlobal(node, at, 0);
    else
        at = stageToLocal(node, x, y);
    // Dividing by a double keeps the fraction: 25 twips come back as 1.25 pixels.
    return atomObject(toplevel->createPoint(at.x / double(kTwipsPerPixel), at.y / double(kTwipsPerPixel)));
}

// The stage point goes onto the object's plane as for globalToLocal: through the
// projection when the object or an ancestor is in 3D, else the flat chain of matrices.
ScriptObject* DisplayObject::globalToLocal3D(ScriptObject* point) {
    int32_t x = 0, y = 0;
    pointInTwips(point, x, y);
    // has3D is false without a node as well, so m_sobject can be used below this line.
    if (!has3D()) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    const Zunder::SPOINT at = stageToLocal(m_sobject, x, y);
    AvmCore* avm = core();
    return constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_geom_Vector3D::classIndex,
        {avm->doubleToAtom(at.x / double(kTwipsPerPixel)), avm->doubleToAtom(at.y / double(kTwipsPerPixel)),
         avm->doubleToAtom(0), avm->doubleToAtom(1)});
}

// The point is projected through the node's 3D matrices into the perspective that
// applies to it, onto whole device units, and taken back to the stage; a node without a
// 3D transform, or off every movie root's tree, answers the origin.
ScriptObject* DisplayObject::local3DToGlobal(ScriptObject* point3d) {
    if (!point3d)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->newStringLatin1("position"));
    coreplayer::PlayerToplevel* toplevel = playerToplevelOf(this);
    SObject* node = m_sobject;
    if (!toplevel || !node) return nullptr;
    // Without a 3D transform no projection is asked for, and the next line answers the origin.
    coreplayer::ProjectionParams* projection = node->transform3D ? node->getPerspectiveProjection() : nullptr;
    if (!projection) return atomObject(toplevel->createPoint(0, 0));
    Zunder::MATRIX3D toEye;
    if (!node->getConcatenatedMatrix3D(toEye, projection)) return nullptr;
    namespace Vector3DSlots = abcblock::Api::vantor_geom_Vector3D::instance;
    // The 3D matrix works in twips, so the script's pixels are converted before the projection.
    const float local[3] = {float(Vector3DSlots::get_x(point3d) * kTwipsPerPixel),
                            float(Vector3DSlots::get_y(point3d) * kTwipsPerPixel),
                            float(Vector3DSlots::get_z(point3d) * kTwipsPerPixel)};
    int32_t device[3];
    Zunder::MATRIX3D::projectPointToInts(toEye, local, device, &projection->screenMatrix);
    Zunder::MATRIX fromDevice;
    // The projection ends in device units; the inverse of the stage matrix brings them back to
    // stage twips. Only the first two of the three projected values are used.
    player()->displayList.stageMatrix.invert(fromDevice, player());
    Zunder::SPOINT stage;
    fromDevice.transformPoint(Zunder::SPOINT{device[0], device[1]}, stage);
    return atomObject(
        toplevel->createPoint(stage.x / double(kTwipsPerPixel), stage.y / double(kTwipsPerPixel)));
}

ScriptObject* DisplayObject::localToGlobal(ScriptObject* point) {
    return convertPoint(point, true);
}
ScriptObject* DisplayObject::globalToLocal(ScriptObject* point) {
    return convertPoint(point, false);
}

// Bounds are measured in stage space and then carried into the target's space through
// its corners; an empty result is the rectangle (0, 0, 0, 0).
ScriptObject* DisplayObject::boundsIn(DisplayObject* targetCoordinateSpace, bool edgesOnly) {
    coreplayer::PlayerToplevel* toplevel = playerToplevelOf(this);
    SObject* node = m_sobject;
    if (!toplevel || !node) return nullptr;
    // Without a target the bounds are given in this object's own space. A target that has no node
    // leaves the result at zeros.
    SObject* target = targetCoordinateSpace ? targetCoordinateSpace->sobject() : node;
    // Measured in the stage root's twips, the space the stage-to-local conversion
    // starts from; the display list's stage matrix would put them in device units.
    Zunder::SRECT bounds;
    const Zunder::MATRIX toRoot = player()->ancestorMatrix(node, false);
    node->getBoundsInParentSpace(&toRoot, bounds, false, edgesOnly);
    coreplayer::PlayerToplevel::Bounds result{0, 0, 0, 0};
    if (!bounds.isEmpty() && target) {
        Zunder::SRECT inTarget;
        // The result is upright in the target's space and encloses all four corners: a box of 100
        // by 100 seen from a space turned by 45 degrees comes out at about 141 by 141.
        stageToLocalMatrix(target).transformRect(bounds, inTarget);
        result = {inTarget.xmin / double(kTwipsPerPixel), inTarget.ymin / double(kTwipsPerPixel),
                  inTarget.xmax / double(kTwipsPerPixel), inTarget.ymax / double(kTwipsPerPixel)};
    }
    return atomObject(toplevel->createRectangleFromBounds(result));
}

ScriptObject* DisplayObject::getBounds(DisplayObject* targetCoordinateSpace) {
    return boundsIn(targetCoordinateSpace, false);
}

ScriptObject* DisplayObject::getRect(DisplayObject* targetCoordinateSpace) {
    // The same measurement as getBounds but by the edges of the shapes alone, without the width of
    // their lines.
    return boundsIn(targetCoordinateSpace, true);
}

// Points are stage pixels, carried through the display list's stage matrix into the
// raster the bounds and shapes are measured in; bounds that touch count as a hit. The
// shape test covers the object and its whole subtree as drawn at their current frames,
// shown or not, so hidden clips answer as well.
bool DisplayObject::_hitTest(bool usePoint, double x, double y, bool useShape, DisplayObject* hitTestObject) {
    // The other object is needed only for the object test; with a point it may be null.
    if (!usePoint && !hitTestObject)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->newStringLatin1("hitTestObject"));
    SObject* node = m_sobject;
    if (!node) return false;
    Zunder::SRECT bounds;
    // Both objects are measured with the same arguments, so their bounds lie in one space and can
    // be compared directly.
    node->getBoundsInSpace(bounds, true, false);
    if (!usePoint) {
        SObject* other = hitTestObject->sobject();
        if (!other || bounds.isEmpty()) return false;
        Zunder::SRECT otherBounds;
        other->getBoundsInSpace(otherBounds, true, false);
        if (otherBounds.isEmpty()) return false;
        // The ranges must meet on both axes. Spans of 0 to 100 and 100 to 200 share the value 100
        // and so count as a hit.
        return bounds.xmin <= otherBounds.xmax && otherBounds.xmin <= bounds.xmax &&
               bounds.ymin <= otherBounds.ymax && otherBounds.ymin <= bounds.ymax;
    }
    const Zunder::SPOINT stagePoint{pixelsToTwipsSaturated(x), pixelsToTwipsSaturated(y)};
    // The untransformed point is the starting value and stays in use when the node has no display
    // list.
    Zunder::SPOINT point = stagePoint;
    if (coreplayer::DisplayList* list = node->getDisplayList())
        list->stageMatrix.transformPoint(stagePoint, point);
    // In 3D the flat bounds say nothing of where the drawing lies.
    if (useShape)
        if (const std::optional<bool> in3D = node->hitTestShapeIn3D(point)) return *in3D;
    // A point outside the bounds is turned away before the walk through the subtree. This has to
    // stay after the 3D test, which does not go by these bounds.
    if (bounds.isEmpty() || point.x < bounds.xmin || point.x > bounds.xmax || point.y < bounds.ymin ||
        point.y > bounds.ymax)
        return false;
    if (!useShape) return true;
    // The shapes of the object and of everything below it, hidden ones included: a hidden
    // clip still answers for its outline.
    return node->hitTestOwnTree(point);
}

}  // namespace Quenvar

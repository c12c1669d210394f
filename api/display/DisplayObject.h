#pragma once
// The native half of a DisplayObject and of every class below it: it ties a script
// object to its node of the display list, an `SObject`. A script object names its node
// in `m_sobject` and the node names it back (SObject.h): `setSObject` sets both sides
// and `SObject::destroy` clears both. An object whose node was never made answers null,
// 0 or false and ignores its setters.
//
// Lengths the node stores are twips, kTwipsPerPixel to a pixel; script values are
// pixels. A pixel value becomes twips through `pixelsToTwipsSaturated`: NaN gives 0, and
// values past the 32-bit range saturate, so no value reaches an integer conversion it
// does not fit.
//
// Events: an event dispatched at a display object travels its propagation path, the
// target and the ancestors that have script objects and that the target may reach and
// be reached by, fixed before the first listener runs: capture from the outermost down
// to the target's parent, the target, then, for a bubbling event, the bubble phase
// back out. A stop ends the dispatch after the current object's listeners, an
// immediate stop after the current listener. Dispatches nested on one object past the
// player's script recursion limit raise Error 2094 once, and the deeper ones do
// nothing until the outermost ends.
//
// Access: a display object remembers the security context of the code that made it.
// The running code may reach another object's relatives only when `contentAccessResult`
// allows it; a refusal is SecurityError 2047. The stand-in of this player allows
// application content, code of one security domain, and engine code (no running
// context).

#include <cstdint>

#include "api/events/EventDispatcherObject.h"
#include "base/geom/MATRIX.h"
#include "base/memory/GCMember.h"

namespace coreplayer {
class CorePlayer;
class DisplayList;
struct SCharacter;
struct SObject;
struct SecurityContext;
}  // namespace coreplayer

namespace Quenvar {

class ArrayObject;
class ContainerObject;
class LoaderInfoObject;

class DisplayObject : public EventDispatcherObject {
public:
    enum Flag : uint32_t {
        kMouseEnabled = 1u << 0,
        kMouseChildren = 1u << 1,
        kButtonMode = 1u << 2,
        kChildrenConstructed = 1u << 3,
        kIsMovieClip = 1u << 4,
        // The node was placed by a timeline: its name is fixed.
        kTimelinePlaced = 1u << 5,
        kDoubleClickEnabled = 1u << 6,
        kNeedsSoftKeyboard = 1u << 7,
        // A direct child of the stage that places a native view over the stage: the
        // display list calls its `updateNativeOverlay` whenever the stage matrix changes.
        kNativeOverlay = 1u << 8,
    };

    DisplayObject(VTable* vtable, ScriptObject* delegate);
    ~DisplayObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Links `object` and `node` both ways; a null node only clears the object's side.
    static void setSObject(DisplayObject* object, coreplayer::SObject* node);
    coreplayer::SObject* sobject() const { return m_sobject; }
    // The player whose core runs this object; null for a core that is no player's.
    coreplayer::CorePlayer* player() const;
    coreplayer::SecurityContext* securityContext() const { return m_securityContext; }
    void setSecurityContext(coreplayer::SecurityContext* context) { m_securityContext = context; }
    bool hasFlag(Flag flag) const { return (m_flags & flag) != 0; }
    void setFlag(Flag flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~uint32_t(flag)); }

    // The native classes this object is an instance of, each set by that class's
    // constructor: the pointer searches ask for them of every object they pass, where a
    // dynamic_cast would cost more than the rest of the search.
    enum NativeKind : uint8_t {
        kInteractiveKind = 1u << 0,
        kContainerKind = 1u << 1,
        kSpriteKind = 1u << 2,
        kSimpleButtonKind = 1u << 3,
    };
    bool isNativeKind(NativeKind kind) const { return (m_nativeKinds & kind) != 0; }

    static int32_t pixelsToTwipsSaturated(double pixels);
    // 1 when code of `caller` may reach content of `target`, else 0.
    static int32_t contentAccessResult(const coreplayer::SecurityContext* caller,
                                       const coreplayer::SecurityContext* target);
    // The context of the running code; null when no movie's code runs.
    coreplayer::SecurityContext* callerSecurityContext() const;
    // SecurityError 2047 naming `member` unless the running code may reach `target`.
    void checkAccessTo(const DisplayObject* target, const char* member) const;

    // Whether this object or an object on its propagation path listens for `type`.
    bool hasListenersFor(String* type, bool checkAccess) override;
    void dispatchAlongPath(EventObject* event) override;

    // The frame work the player's queued step asks of an object its timeline queued:
    // whether a frame script waits for its current frame or for a frame, running one with
    // the timeline's current frame, and then the goto that script asked for. An object
    // without a timeline has none.
    virtual bool hasFrameScriptForCurrentFrame() { return false; }
    // Places the native view this object stands for again (kNativeOverlay objects).
    virtual void updateNativeOverlay() {}
    // The object's node, with its tree, now draws into another display list (never
    // called for a node that leaves every list).
    virtual void displayListChanged(coreplayer::DisplayList* /*list*/) {}
    virtual bool hasFrameScript(int32_t /*frame*/) { return false; }
    virtual void runFrameScript(int32_t /*frame*/) {}
    virtual void applyPendingGoto() {}

    // ----- natives
    double get_x();
    void set_x(double value);
    double get_y();
    void set_y(double value);
    double get_scaleX();
    void set_scaleX(double value);
    double get_scaleY();
    void set_scaleY(double value);
    double get_rotation();
    void set_rotation(double value);
    double get_z();
    void set_z(double value);
    double get_scaleZ();
    void set_scaleZ(double value);
    double get_rotationX();
    void set_rotationX(double value);
    double get_rotationY();
    void set_rotationY(double value);
    double get_rotationZ();
    void set_rotationZ(double value);
    double get_alpha();
    void set_alpha(double value);
    bool get_visible();
    void set_visible(bool value);
    double get_width();
    void set_width(double value);
    double get_height();
    void set_height(double value);
    double get_mouseX();
    double get_mouseY();
    String* get_name();
    void set_name(String* value);
    ContainerObject* get_parent();
    DisplayObject* get_root();
    // The LoaderInfo of the movie whose main timeline the root is: no Loader exists, so
    // it is the one the movie keeps. Null without a root, or when making it raised.
    LoaderInfoObject* get_loaderInfo();
    ScriptObject* get_stage();
    DisplayObject* get_mask();
    void set_mask(DisplayObject* value);
    String* get_blendMode();
    void set_blendMode(String* value);
    bool get_cacheAsBitmap();
    void set_cacheAsBitmap(bool value);
    Atom get_opaqueBackground();
    void set_opaqueBackground(Atom value);
    ScriptObject* get_scrollRect();
    void set_scrollRect(ScriptObject* value);
    // New filter objects of the node's records each time; assigning keeps copies of the
    // records of the Array's filters, so later changes to the Array or its filters show
    // nothing until the next assignment. Null clears the list.
    ScriptObject* get_filters();
    void set_filters(ScriptObject* value);
    // A new Rectangle of the grid in whole pixels, truncated toward zero, on each read;
    // null while none is set. Null clears the grid; another is stored in twips rounded to
    // nearest (NaN 0, the rest saturating) and then, when it cannot slice the object
    // (`SObject::scale9GridFits`), refused with ArgumentError 2004 while it stays stored.
    ScriptObject* get_scale9Grid();
    void set_scale9Grid(ScriptObject* value);
    // A new Matrix of the node's cache matrix on each read, null when none is set; null
    // clears it, and one that cannot be inverted is cleared and refused with
    // ArgumentError 2004.
    ScriptObject* get_cacheAsBitmapMatrix();
    void set_cacheAsBitmapMatrix(ScriptObject* value);
    // Stored and answered unchanged; the script class types the value.
    ScriptObject* get_accessibilityProperties() { return m_accessibilityProperties; }
    void set_accessibilityProperties(ScriptObject* value) { m_accessibilityProperties = value; }
    Atom get_metaData() { return m_metaData ? m_metaData->toAtom() : kNullObjectAtom; }
    void set_metaData(Atom value);
    // TypeError 2007 naming "blendShader" for null, and naming "data" for a shader
    // without shader data; otherwise the shader is kept. No shader program is made on
    // this platform, so the object blends as its blend mode says.
    void set_blendShader(ScriptObject* value);
    ScriptObject* blendShader() const { return m_blendShader; }
    // A new Transform over this object on every read.
    ScriptObject* get_transform();
    // Copies the other object's 2D matrix, its 3D transform when it has one (a Matrix3D
    // bound to this node then reads the new values) or else its own perspective
    // projection when it has one, and its colour transform into this node; the script
    // class types the value a Transform.
    void set_transform(ScriptObject* value);
    ScriptObject* globalToLocal(ScriptObject* point);
    ScriptObject* localToGlobal(ScriptObject* point);
    // A stage point carried into the node's space as a new Vector3D (x, y, 0, 1);
    // ArgumentError 2004 for an object without a 3D transform.
    ScriptObject* globalToLocal3D(ScriptObject* point);
    // A new Point of the projected position. No node has a perspective projection in
    // this build, so every node answers (0, 0).
    ScriptObject* local3DToGlobal(ScriptObject* point3d);
    ScriptObject* getBounds(DisplayObject* targetCoordinateSpace);
    ScriptObject* getRect(DisplayObject* targetCoordinateSpace);
    bool _hitTest(bool usePoint, double x, double y, bool useShape, DisplayObject* hitTestObject);

protected:
    void addNativeKind(NativeKind kind) { m_nativeKinds = uint8_t(m_nativeKinds | kind); }
    // A detached node of `character` for an object that script code makes, linked to
    // this object and kept by the player until it is placed or the player goes. A sprite
    // character gets a timeline of its own, rooted at the node.
    // `made`: a node of a kind of its own the caller created for the player (null: a
    // plain node).
    coreplayer::SObject* createNode(coreplayer::SCharacter* character, coreplayer::SObject* made = nullptr);
    // A stage point in twips carried into the node's space.
    Zunder::SPOINT stageToLocal(coreplayer::SObject* node, int32_t x, int32_t y);
    // The x and y of a Point in twips; TypeError 2007 naming "point" for null.
    void pointInTwips(ScriptObject* point, int32_t& x, int32_t& y);

private:
    double numericProperty(int index);
    void setNumericProperty(int index, double value);
    // A node's 3D properties, by axis (0 x, 1 y, 2 z); the setters make the node's 3D
    // transform when it has none.
    enum class Axis3D : int { X = 0, Y = 1, Z = 2 };
    double translation3D(Axis3D axis);
    void setTranslation3D(Axis3D axis, double pixels);
    double scale3D(Axis3D axis);
    void setScale3D(Axis3D axis, double value);
    double rotation3D(Axis3D axis);
    void setRotation3D(Axis3D axis, double degrees);
    bool has3D() const;
    ScriptObject* boundsIn(DisplayObject* targetCoordinateSpace, bool edgesOnly);
    Zunder::MATRIX stageToLocalMatrix(coreplayer::SObject* node);
    // A new Point of the point carried to the stage, or from it with `toGlobal` false.
    ScriptObject* convertPoint(ScriptObject* point, bool toGlobal);

    // The script objects of the propagation path, target first, in a new Array.
    ArrayObject* propagationPath();
    // Runs the listeners of `object` for the event's phase; false once a stop ends the
    // dispatch.
    static bool deliverAt(EventObject* event, ScriptObject* object);

    Zunder::GCMember<coreplayer::SObject> m_sobject;
    Zunder::RCMember<ScriptObject> m_metaData;
    Zunder::RCMember<ScriptObject> m_accessibilityProperties;
    Zunder::RCMember<ScriptObject> m_blendShader;
    uint32_t m_flags = kMouseEnabled | kMouseChildren;
    uint16_t m_dispatchDepth = 0;
    bool m_recursionErrorRaised = false;
    uint8_t m_nativeKinds = 0;
    // The player's table owns the contexts for the player's life.
    coreplayer::SecurityContext* m_securityContext = nullptr;
    // gcTrace names m_sobject, m_metaData, m_accessibilityProperties and m_blendShader.
};

}  // namespace Quenvar

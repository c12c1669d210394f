// The compiled bodies of DisplayObject and the classes below it down to Sprite, Shape and
// MovieClip: constructors that run their bases (a Sprite then constructs its children),
// the two hit-test front ends of the native test, InteractiveObject's context menu and
// the current scene's labels; and the constructors and getters of FrameLabel and Scene.

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/FrameLabelObject.h"
#include "api/display/InteractiveObject.h"
#include "api/display/MorphShapeObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/ShapeObject.h"
#include "api/display/SpriteObject.h"
#include "api/events/MouseEventObject.h"
#include "api/ui/MenuObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace DisplayObjectBodies = vantor_display_DisplayObject;

Atom vantor_display_DisplayObject_iinit(DisplayObject* self, MethodEnv* env) {
    DisplayObjectBodies::constructBase(self, nullptr, env);
    return kUndefinedAtom;
}

bool vantor_display_DisplayObject_instance_hitTestObject(DisplayObject* self, DisplayObject* p_obj,
                                                         MethodEnv* env) {
    return DisplayObjectBodies::instance::call_private_hitTest_(self, false, 0, 0, false, p_obj);
}

bool vantor_display_DisplayObject_instance_hitTestPoint(DisplayObject* self, double p_x, double p_y,
                                                        bool p_shapeFlag, MethodEnv* env) {
    return DisplayObjectBodies::instance::call_private_hitTest_(self, true, p_x, p_y, p_shapeFlag, nullptr);
}

// ----- InteractiveObject: the context menu

namespace {

namespace InteractiveObjectBodies = vantor_display_InteractiveObject;

// The object's own `onContextMenuEvent`, bound to it, for "contextMenu" at priority -1
// and weakly, after the default listeners of the object's class.
void listenForContextMenu(InteractiveObject* self, MethodEnv* env) {
    const Atom listener = eventBodies::getProperty(
        env, self->toAtom(), multinames::private_vantor_display_InteractiveObject_onContextMenuEvent);
    vantor_events_EventDispatcher::instance::call_addEventListener(
        self, bodies::poolString(env, strings::contextMenu), atomObject(listener), false, -1, true);
}

}  // namespace

// A container listens only once its menu is assigned.
Atom vantor_display_InteractiveObject_iinit(InteractiveObject* self, MethodEnv* env) {
    InteractiveObjectBodies::instance::storeSlotDefaults(self, env);
    InteractiveObjectBodies::constructBase(self, env);
    if (!dynamic_cast<ContainerObject*>(self)) listenForContextMenu(self, env);
    return kUndefinedAtom;
}

// Editable text builds its default edit menu here on first read; no object is editable
// text until text fields exist, so the menu is the assigned one.
ScriptObject* vantor_display_InteractiveObject_instance_get_contextMenu(InteractiveObject* self,
                                                                        MethodEnv* /*env*/) {
    return InteractiveObjectBodies::instance::get_private_m_contextMenu(self);
}

// A repeated registration of the same listener is the dispatcher's to ignore.
Atom vantor_display_InteractiveObject_instance_set_contextMenu(InteractiveObject* self, ScriptObject* p_value,
                                                               MethodEnv* env) {
    listenForContextMenu(self, env);
    InteractiveObjectBodies::instance::set_private_m_contextMenu(self, p_value);
    return kUndefinedAtom;
}

// An event whose default an earlier listener prevented is left alone; otherwise the menu
// hears the selection, is shown at the event's stage point (this platform shows nothing)
// and the event goes no further.
Atom vantor_display_InteractiveObject_instance_private_onContextMenuEvent(InteractiveObject* self,
                                                                          ScriptObject* p_event,
                                                                          MethodEnv* env) {
    if (!p_event) env->throwNullOrUndefinedError(kNullObjectAtom);
    auto* event = static_cast<MouseEventObject*>(p_event);
    if (event->isDefaultPrevented()) return kUndefinedAtom;
    auto* menu = static_cast<MenuObject*>(InteractiveObjectBodies::instance::call_get_contextMenu(self));
    if (!menu) return kUndefinedAtom;
    vantor_display_NativeMenu::instance::call_dispatchContextMenuSelect(menu, event);
    vantor_display_NativeMenu::instance::call_display(
        menu, self->get_stage(), vantor_events_MouseEvent::instance::call_get_stageX(event),
        vantor_events_MouseEvent::instance::call_get_stageY(event));
    event->stopPropagation();
    return kUndefinedAtom;
}

Atom vantor_display_Shape_iinit(ShapeObject* self, MethodEnv* env) {
    vantor_display_Shape::constructBase(self, env);
    return kUndefinedAtom;
}

Atom vantor_display_MorphShape_iinit(MorphShapeObject* self, MethodEnv* env) {
    vantor_display_MorphShape::constructBase(self, env);
    return kUndefinedAtom;
}

Atom vantor_display_DisplayObjectContainer_iinit(ContainerObject* self, MethodEnv* env) {
    vantor_display_DisplayObjectContainer::constructBase(self, env);
    return kUndefinedAtom;
}

Atom vantor_display_Sprite_iinit(SpriteObject* self, MethodEnv* env) {
    vantor_display_Sprite::constructBase(self, env);
    vantor_display_Sprite::instance::call_private_constructChildren(self);
    return kUndefinedAtom;
}

Atom vantor_display_MovieClip_iinit(MovieClipObject* self, MethodEnv* env) {
    vantor_display_MovieClip::constructBase(self, env);
    return kUndefinedAtom;
}

// TypeError 1009 for a clip without a timeline, whose current scene is null.
ScriptObject* vantor_display_MovieClip_instance_get_currentLabels(MovieClipObject* self, MethodEnv* env) {
    ScriptObject* scene = vantor_display_MovieClip::instance::call_get_currentScene(self);
    if (!scene) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    return vantor_display_Scene::instance::call_get_labels(scene);
}

Atom vantor_display_FrameLabel_iinit(FrameLabelObject* self, ::Quenvar::String* p_name, int32_t p_frame,
                                     MethodEnv* env) {
    vantor_display_FrameLabel::constructBase(self, nullptr, env);
    vantor_display_FrameLabel::instance::call_private_ctor(self, p_name, p_frame);
    return kUndefinedAtom;
}

Atom vantor_display_Scene_iinit(ScriptObject* self, ::Quenvar::String* p_name, ScriptObject* p_labels,
                                int32_t p_numFrames, MethodEnv* env) {
    namespace Instance = vantor_display_Scene::instance;
    Instance::storeSlotDefaults(self, env);
    vantor_display_Scene::constructBase(self, env);
    Instance::set_private_name_(self, p_name);
    Instance::set_private_labels_(self, p_labels);
    Instance::set_private_numFrames_(self, p_numFrames);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_display_Scene_instance_get_name(ScriptObject* self, MethodEnv*) {
    return vantor_display_Scene::instance::get_private_name_(self);
}

ScriptObject* vantor_display_Scene_instance_get_labels(ScriptObject* self, MethodEnv*) {
    return vantor_display_Scene::instance::get_private_labels_(self);
}

int32_t vantor_display_Scene_instance_get_numFrames(ScriptObject* self, MethodEnv*) {
    return vantor_display_Scene::instance::get_private_numFrames_(self);
}

}  // namespace abcblock::Api::code

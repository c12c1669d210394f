// The compiled bodies of DisplayObject and the classes below it down to Sprite, Shape and
// MovieClip: constructors that run their bases (a Sprite then constructs its children),
// the two hit-test front ends of the native test, InteractiveObject's context menu and
// the current scene's labels; and the constructors and getters of FrameLabel and Scene.

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.net.h"
#include "ApiCallsPackage.vantor.ui.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/FrameLabelObject.h"
#include "api/display/InteractiveObject.h"
#include "api/display/MorphShapeObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/ShapeObject.h"
#include "api/display/SpriteObject.h"
#include "api/events/MouseEventObject.h"
#include "api/ui/MenuItemObject.h"
#include "api/ui/MenuObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/Atom.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/AotSupport.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/MethodFrame.h"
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
namespace ContextMenu = vantor_ui_ContextMenu;
namespace ClipboardItems = vantor_ui_ContextMenuClipboardItems;
namespace MenuItem = vantor_display_NativeMenuItem;

// The object's own `onContextMenuEvent`, bound to it, for "contextMenu" at priority -1
// and weakly, after the default listeners of the object's class.
void listenForContextMenu(InteractiveObject* self, MethodEnv* env) {
    const Atom listener = eventBodies::getProperty(
        env, self->toAtom(), multinames::private_vantor_display_InteractiveObject_onContextMenuEvent);
    vantor_events_EventDispatcher::instance::call_addEventListener(
        self, bodies::poolString(env, strings::contextMenu), atomObject(listener), false, -1, true);
}

// A value of the sequence used as an object: TypeError 1009 for null, 1010 for undefined.
ScriptObject* objectOf(MethodEnv* env, Atom value) {
    if (isNullOrUndefinedAtom(value)) env->throwNullOrUndefinedError(value);
    return atomObject(value);
}

Atom menuValue(InteractiveObject* self) {
    return eventBodies::objectAtom(InteractiveObjectBodies::instance::get_private_m_contextMenu(self));
}

// Object's hasOwnProperty of "clipboardItems" on the menu.
bool hasClipboardItems(MethodEnv* env, ScriptObject* menu) {
    auto* objects = static_cast<ObjectClass*>(env->toplevel()->objectClass());
    return objects->_hasOwnProperty(menu->toAtom(), bodies::poolString(env, strings::clipboardItems));
}

// The object's `configureClipboardItems`, read by name, called on it with `items`.
void configureByName(MethodEnv* env, InteractiveObject* self, Atom items) {
    const Atom configure = eventBodies::getProperty(env, self->toAtom(), multinames::configureClipboardItems);
    Atom argv[] = {self->toAtom(), items};
    objectOf(env, configure)->call(1, argv);
}

// What a default menu item's selection runs: the edit command on the object the menu
// was built for.
Atom runMenuCommand(MethodEnv* env, uint32_t command) {
    auto* owner = static_cast<InteractiveObject*>(bodies::closureReceiver(env));
    InteractiveObjectBodies::instance::call_private_doCommand_(owner, bodies::poolString(env, command));
    return kUndefinedAtom;
}

}  // namespace

// A container listens only once its menu is assigned.
Atom vantor_display_InteractiveObject_iinit(InteractiveObject* self, MethodEnv* env) {
    InteractiveObjectBodies::instance::storeSlotDefaults(self, env);
    InteractiveObjectBodies::constructBase(self, env);
    if (!dynamic_cast<ContainerObject*>(self)) listenForContextMenu(self, env);
    return kUndefinedAtom;
}

// Editable text gets its default edit menu on the first read: a ContextMenu showing the
// clipboard items, set from the text state, where the menu class offers them; the
// classic edit menu otherwise.
ScriptObject* vantor_display_InteractiveObject_instance_get_contextMenu(InteractiveObject* self,
                                                                        MethodEnv* env) {
    if (InteractiveObjectBodies::instance::call_private_isRichTextEditor_(self) &&
        !InteractiveObjectBodies::instance::get_private_m_contextMenu(self)) {
        auto* menu = static_cast<ScriptObject*>(
            constructBlockClass(env->toplevel(), ClassBlock::Api, ContextMenu::classIndex, {}));
        if (hasClipboardItems(env, menu)) {
            InteractiveObjectBodies::instance::set_private_m_contextMenu(self, menu);
            const Atom stored = menu->toAtom();
            eventBodies::setProperty(
                env, stored, multinames::clipboardItems,
                eventBodies::getProperty(env, self->toAtom(), multinames::clipboardItems));
            eventBodies::setProperty(env, stored, multinames::clipboardMenu, kTrueAtom);
            configureByName(env, self, eventBodies::getProperty(env, stored, multinames::clipboardItems));
        } else {
            InteractiveObjectBodies::instance::set_private_m_contextMenu(
                self, InteractiveObjectBodies::instance::call_private_defaultKR9ContextMenu_(self));
        }
    }
    return InteractiveObjectBodies::instance::get_private_m_contextMenu(self);
}

// A repeated registration of the same listener is the dispatcher's to ignore.
Atom vantor_display_InteractiveObject_instance_set_contextMenu(InteractiveObject* self, ScriptObject* p_value,
                                                               MethodEnv* env) {
    listenForContextMenu(self, env);
    InteractiveObjectBodies::instance::set_private_m_contextMenu(self, p_value);
    return kUndefinedAtom;
}

ScriptObject* vantor_display_InteractiveObject_instance_get_clipboardItems(InteractiveObject* /*self*/,
                                                                           MethodEnv* env) {
    return constructBlockClass(env->toplevel(), ClassBlock::Api, ClipboardItems::classIndex, {});
}

// Each question is asked before its item is set, so null items fail after the first.
Atom vantor_display_InteractiveObject_instance_configureClipboardItems(InteractiveObject* self,
                                                                       ScriptObject* p_items,
                                                                       MethodEnv* env) {
    namespace Self = InteractiveObjectBodies::instance;
    const bool cut = Self::call_private_textCanCut_(self);
    if (!p_items) env->throwNullOrUndefinedError(kNullObjectAtom);
    ClipboardItems::instance::call_set_cut(p_items, cut);
    ClipboardItems::instance::call_set_copy(p_items, Self::call_private_textCanCopy_(self));
    ClipboardItems::instance::call_set_paste(p_items, Self::call_private_textCanPaste_(self));
    ClipboardItems::instance::call_set_clear(p_items, Self::call_private_textCanClear_(self));
    ClipboardItems::instance::call_set_selectAll(p_items, true);
    return kUndefinedAtom;
}

// Cut, Copy, Paste, Delete and Select All, each captioned by its key, kept in its slot and
// running its command on this object when selected; Select All is always enabled.
ScriptObject* vantor_display_InteractiveObject_instance_private_defaultKR9ContextMenu_(
    InteractiveObject* self, MethodEnv* env) {
    namespace Self = InteractiveObjectBodies::instance;
    namespace Closures = InteractiveObjectBodies::closure;
    MethodFrameScope frame(env->core(), env);
    ScriptObject* activation = aotNewActivation(env);
    auto* menu = static_cast<MenuObject*>(
        constructBlockClass(env->toplevel(), ClassBlock::Api, vantor_display_NativeMenu::classIndex, {}));
    activation->setSlotAtom(InteractiveObjectBodies::activation::private_defaultKR9ContextMenu_::menu,
                            menu->toAtom());
    struct Row {
        uint32_t key;
        uint32_t closure;
        void (*store)(ScriptObject*, ScriptObject*);
        bool (*enabled)(InteractiveObject*);
    };
    const Row rows[] = {
        {strings::EDIT_CUT, Closures::private_defaultKR9ContextMenu_cutCommand, Self::set_private_cutItem_,
         Self::call_private_textCanCut_},
        {strings::EDIT_COPY, Closures::private_defaultKR9ContextMenu_copyCommand, Self::set_private_copyItem_,
         Self::call_private_textCanCopy_},
        {strings::EDIT_PASTE, Closures::private_defaultKR9ContextMenu_pasteCommand,
         Self::set_private_pasteItem_, Self::call_private_textCanPaste_},
        {strings::EDIT_DELETE, Closures::private_defaultKR9ContextMenu_clearCommand,
         Self::set_private_deleteItem_, Self::call_private_textCanClear_},
        {strings::EDIT_SELECT_ALL, Closures::private_defaultKR9ContextMenu_selectAllCommand,
         Self::set_private_selectAllItem_, nullptr},
    };
    for (const Row& row : rows) {
        String* caption = Self::call_private_getEditString_(self, bodies::poolString(env, row.key));
        auto* item = static_cast<MenuItemObject*>(constructBlockClass(
            env->toplevel(), ClassBlock::Api, MenuItem::classIndex, {stringToAtom(caption), kFalseAtom}));
        row.store(self, item);
        vantor_display_NativeMenu::instance::call_addItem(menu, item);
        vantor_events_EventDispatcher::instance::call_addEventListener(
            item, bodies::poolString(env, strings::select),
            bodies::closureOver(env, row.closure, self, activation), false, 0, false);
        MenuItem::instance::call_set_enabled(item, row.enabled ? row.enabled(self) : true);
    }
    return menu;
}

// The five item closures: each runs its edit command.
#define EDIT_MENU_COMMAND(closure, command)                                                \
    Atom vantor_display_InteractiveObject_closure_private_defaultKR9ContextMenu_##closure( \
        Atom, ScriptObject*, MethodEnv* env) {                                             \
        return runMenuCommand(env, strings::command);                                      \
    }
EDIT_MENU_COMMAND(cutCommand, cut)
EDIT_MENU_COMMAND(copyCommand, copy)
EDIT_MENU_COMMAND(pasteCommand, paste)
EDIT_MENU_COMMAND(clearCommand, clear)
EDIT_MENU_COMMAND(selectAllCommand, selectAll)
#undef EDIT_MENU_COMMAND

// An event whose default an earlier listener prevented is left alone. Otherwise this
// object owns the menu being opened; editable text refreshes its clipboard items (or its
// edit items) and the menu's link from the text; the menu hears the selection, is shown
// at the event's stage point (this platform shows nothing) and the event goes no further.
Atom vantor_display_InteractiveObject_instance_private_onContextMenuEvent(InteractiveObject* self,
                                                                          ScriptObject* p_event,
                                                                          MethodEnv* env) {
    namespace Self = InteractiveObjectBodies::instance;
    if (!p_event) env->throwNullOrUndefinedError(kNullObjectAtom);
    auto* event = static_cast<MouseEventObject*>(p_event);
    if (event->isDefaultPrevented()) return kUndefinedAtom;
    auto* menu = static_cast<MenuObject*>(Self::call_get_contextMenu(self));
    if (!menu) return kUndefinedAtom;
    Self::call_private_setContextMenuOwner_(self);
    if (Self::call_private_isRichTextEditor_(self)) {
        ScriptObject* own = objectOf(env, menuValue(self));
        if (hasClipboardItems(env, own)) {
            const Atom items = eventBodies::getProperty(env, own->toAtom(), multinames::clipboardItems);
            if (!isNullOrUndefinedAtom(items)) configureByName(env, self, items);
            String* link = Self::call_private_getTextLinkAtMouse_(self, event);
            ScriptObject* request =
                link && link->length() > 0
                    ? constructBlockClass(env->toplevel(), ClassBlock::Api, vantor_net_URLRequest::classIndex,
                                          {stringToAtom(link)})
                    : nullptr;
            eventBodies::setProperty(env, own->toAtom(), multinames::link, eventBodies::objectAtom(request));
        } else if (Self::get_private_cutItem_(self)) {
            auto enable = [&](ScriptObject* (*item)(ScriptObject*), bool value) {
                MenuItem::instance::call_set_enabled(static_cast<MenuItemObject*>(item(self)), value);
            };
            enable(Self::get_private_cutItem_, Self::call_private_textCanCut_(self));
            enable(Self::get_private_copyItem_, Self::call_private_textCanCopy_(self));
            enable(Self::get_private_pasteItem_, Self::call_private_textCanPaste_(self));
            enable(Self::get_private_deleteItem_, Self::call_private_textCanClear_(self));
            enable(Self::get_private_selectAllItem_, true);
        }
    }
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

// The compiled bodies of the menu classes and of the context-menu event. This platform
// shows no menus, so every member of a menu, an item or an option set gives its fixed
// answer and keeps nothing: getters answer null, false, 0 or -1, setters and the other
// operations do nothing, and the copies are new objects made from no state. The
// context-menu event follows the other events: its constructor stores its values, `clone`
// copies them and `toString` describes them through `formatToString`.

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.ui.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventObject.h"
#include "api/ui/ContextMenuClass.h"
#include "api/ui/ContextMenuItemClass.h"
#include "api/ui/ContextMenuItemObject.h"
#include "api/ui/ContextMenuObject.h"
#include "api/ui/MenuClass.h"
#include "api/ui/MenuItemClass.h"
#include "api/ui/MenuItemObject.h"
#include "api/ui/MenuObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace ContextMenuClipboardItems = vantor_ui_ContextMenuClipboardItems;
namespace ContextMenuEvent = vantor_events_ContextMenuEvent;
namespace NativeMenuItem = vantor_display_NativeMenuItem;

namespace {

// A new instance of the API class at `classIndex`, made by its constructor.
template <typename Instance>
Instance* construct(MethodEnv* env, uint32_t classIndex, std::initializer_list<Atom> arguments = {}) {
    // The cast is unchecked, so the caller must pair `Instance` with a class index whose objects
    // have that type. Left-out arguments reach the constructor as an empty list.
    return static_cast<Instance*>(
        constructBlockClass(env->toplevel(), ClassBlock::Api, classIndex, arguments));
}

}  // namespace

// ----- NativeMenu

bool vantor_display_NativeMenu_statics_get_isSupported(MenuClass* /*self*/, MethodEnv* /*env*/) {
    // Scripts can ask this before they build a menu; the answer agrees with the members below,
    // which keep no items.
    return false;
}

// No parent is ever recorded, because addSubmenu and addSubmenuAt drop the menu they are given.
MenuObject* vantor_display_NativeMenu_instance_get_parent(MenuObject* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

// The count stays 0 however many items were added, in step with containsItem, which answers false,
// and getItemIndex, which answers -1.
int32_t vantor_display_NativeMenu_instance_get_numItems(MenuObject* /*self*/, MethodEnv* /*env*/) {
    return 0;
}

// The answer is null and not an empty list, so a script that wants to walk the items has to test
// for null even though numItems is 0.
ScriptObject* vantor_display_NativeMenu_instance_get_items(MenuObject* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

// The assigned list is neither read nor checked, so null or a list of wrong elements raises no
// error here. The undefined atom stands for the missing result, as in the other setters.
Atom vantor_display_NativeMenu_instance_set_items(MenuObject* /*self*/, ScriptObject* /*p_value*/,
                                                  MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// Answers null and not the item passed in, so a caller cannot go on working with the returned
// value. The item itself is left untouched.
MenuItemObject* vantor_display_NativeMenu_instance_addItem(MenuObject* /*self*/, MenuItemObject* /*p_item*/,
                                                           MethodEnv* /*env*/) {
    return nullptr;
}

// The index is not checked, so a negative or very large one is accepted just as quietly as 0.
MenuItemObject* vantor_display_NativeMenu_instance_addItemAt(MenuObject* /*self*/, MenuItemObject* /*p_item*/,
                                                             int32_t /*p_index*/, MethodEnv* /*env*/) {
    return nullptr;
}

// Stays false even for an item that was passed to addItem just before.
bool vantor_display_NativeMenu_instance_containsItem(MenuObject* /*self*/, MenuItemObject* /*p_item*/,
                                                     MethodEnv* /*env*/) {
    return false;
}

// With no items, no index is in range; the answer is null and not a range error.
MenuItemObject* vantor_display_NativeMenu_instance_getItemAt(MenuObject* /*self*/, int32_t /*p_index*/,
                                                             MethodEnv* /*env*/) {
    return nullptr;
}

// The name is not looked at, so null and an unknown name get the same answer.
MenuItemObject* vantor_display_NativeMenu_instance_getItemByName(MenuObject* /*self*/,
                                                                 ::Quenvar::String* /*p_name*/,
                                                                 MethodEnv* /*env*/) {
    return nullptr;
}

// Answers null and not the removed item, also for an item that was added earlier.
MenuItemObject* vantor_display_NativeMenu_instance_removeItem(MenuObject* /*self*/,
                                                              MenuItemObject* /*p_item*/,
                                                              MethodEnv* /*env*/) {
    return nullptr;
}

// As in getItemAt, an index outside the range is not reported, although numItems is 0.
MenuItemObject* vantor_display_NativeMenu_instance_removeItemAt(MenuObject* /*self*/, int32_t /*p_index*/,
                                                                MethodEnv* /*env*/) {
    return nullptr;
}

// There is nothing to release, because the add operations store nothing.
Atom vantor_display_NativeMenu_instance_removeAllItems(MenuObject* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// A later getItemIndex still answers -1, whatever index was given here.
Atom vantor_display_NativeMenu_instance_setItemIndex(MenuObject* /*self*/, MenuItemObject* /*p_item*/,
                                                     int32_t /*p_index*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// With -1 the item counts as absent; 0 would name the first position and contradict numItems.
int32_t vantor_display_NativeMenu_instance_getItemIndex(MenuObject* /*self*/, MenuItemObject* /*p_item*/,
                                                        MethodEnv* /*env*/) {
    return -1;
}

// The submenu and the label are dropped and no item is made to hold them, so a caller that wants
// to configure the new item receives null.
MenuItemObject* vantor_display_NativeMenu_instance_addSubmenu(MenuObject* /*self*/, MenuObject* /*p_submenu*/,
                                                              ::Quenvar::String* /*p_label*/,
                                                              MethodEnv* /*env*/) {
    return nullptr;
}

// Behaves as addSubmenu does; the index adds no range check.
MenuItemObject* vantor_display_NativeMenu_instance_addSubmenuAt(MenuObject* /*self*/,
                                                                MenuObject* /*p_submenu*/,
                                                                int32_t /*p_index*/,
                                                                ::Quenvar::String* /*p_label*/,
                                                                MethodEnv* /*env*/) {
    return nullptr;
}

// Returns at once without using the stage or the position, so nothing waits for a choice by the
// user.
Atom vantor_display_NativeMenu_instance_display(MenuObject* /*self*/, ScriptObject* /*p_stage*/,
                                                double /*p_stageX*/, double /*p_stageY*/,
                                                MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// The copy is a separate object made by the constructor without arguments. Nothing is read from
// the original, as it has no items to pass on.
MenuObject* vantor_display_NativeMenu_instance_clone(MenuObject* /*self*/, MethodEnv* env) {
    return construct<MenuObject>(env, vantor_display_NativeMenu::classIndex);
}

// The event is not forwarded, so no listener is called from here.
Atom vantor_display_NativeMenu_instance_dispatchContextMenuSelect(MenuObject* /*self*/,
                                                                  ScriptObject* /*p_event*/,
                                                                  MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// Answers false without reading the event, which agrees with performKeyEquivalent: no key press is
// claimed by a menu.
bool vantor_display_NativeMenu_instance_willPerformKeyEquivalent(MenuObject* /*self*/,
                                                                 ScriptObject* /*p_event*/,
                                                                 MethodEnv* /*env*/) {
    return false;
}

// False tells the caller that the key was not handled here, so it can go on treating it as an
// ordinary key press.
bool vantor_display_NativeMenu_instance_performKeyEquivalent(MenuObject* /*self*/, ScriptObject* /*p_event*/,
                                                             int32_t /*p_index*/, MethodEnv* /*env*/) {
    return false;
}

// ----- NativeMenuItem

MenuObject* vantor_display_NativeMenuItem_instance_get_menu(MenuItemObject* /*self*/, MethodEnv* /*env*/) {
    // An item reports no owning menu, even after it was passed to addItem, since that call records
    // nothing.
    return nullptr;
}

// Stays null after set_submenu, so an item never appears to open a further menu.
MenuObject* vantor_display_NativeMenuItem_instance_get_submenu(MenuItemObject* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

// The menu is not linked to the item, so its get_parent is unaffected and goes on answering null.
Atom vantor_display_NativeMenuItem_instance_set_submenu(MenuItemObject* /*self*/, MenuObject* /*p_value*/,
                                                        MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

::Quenvar::String* vantor_display_NativeMenuItem_instance_get_name(MenuItemObject* /*self*/,
                                                                   MethodEnv* /*env*/) {
    // Null and not an empty string, so a script has to test the name before it uses it as a
    // string.
    return nullptr;
}

// The name is lost at once; getItemByName could not find the item by it either.
Atom vantor_display_NativeMenuItem_instance_set_name(MenuItemObject* /*self*/, ::Quenvar::String* /*p_value*/,
                                                     MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

::Quenvar::String* vantor_display_NativeMenuItem_instance_get_label(MenuItemObject* /*self*/,
                                                                    MethodEnv* /*env*/) {
    // The clone of ContextMenuItem reads this value to get the caption for its copy.
    return nullptr;
}

// Setting "Open" and reading the label back gives null.
Atom vantor_display_NativeMenuItem_instance_set_label(MenuItemObject* /*self*/,
                                                      ::Quenvar::String* /*p_value*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

::Quenvar::String* vantor_display_NativeMenuItem_instance_get_keyEquivalent(MenuItemObject* /*self*/,
                                                                            MethodEnv* /*env*/) {
    // No shortcut is reported, in line with the key-equivalent operations, which answer false.
    return nullptr;
}

Atom vantor_display_NativeMenuItem_instance_set_keyEquivalent(MenuItemObject* /*self*/,
                                                              ::Quenvar::String* /*p_value*/,
                                                              MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// Answers null and not an empty list of modifiers, so the value has to be tested before it is
// walked.
ScriptObject* vantor_display_NativeMenuItem_instance_get_keyEquivalentModifiers(MenuItemObject* /*self*/,
                                                                                MethodEnv* /*env*/) {
    return nullptr;
}

Atom vantor_display_NativeMenuItem_instance_set_keyEquivalentModifiers(MenuItemObject* /*self*/,
                                                                       ScriptObject* /*p_value*/,
                                                                       MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// The property can hold a value of any type, so the empty answer is the null atom and not a null
// pointer.
Atom vantor_display_NativeMenuItem_instance_get_data(MenuItemObject* /*self*/, MethodEnv* /*env*/) {
    return kNullObjectAtom;
}

// The value is not stored, so the item does not keep an object passed here alive.
Atom vantor_display_NativeMenuItem_instance_set_data(MenuItemObject* /*self*/, Atom /*p_value*/,
                                                     MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// False for each item, whatever was passed to its constructor.
bool vantor_display_NativeMenuItem_instance_get_isSeparator(MenuItemObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

bool vantor_display_NativeMenuItem_instance_get_checked(MenuItemObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

// A script that toggles the mark by assigning the opposite of what it reads assigns true each
// time, because get_checked stays false.
Atom vantor_display_NativeMenuItem_instance_set_checked(MenuItemObject* /*self*/, bool /*p_value*/,
                                                        MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// Items report themselves as disabled, and assigning true does not change that.
bool vantor_display_NativeMenuItem_instance_get_enabled(MenuItemObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

Atom vantor_display_NativeMenuItem_instance_set_enabled(MenuItemObject* /*self*/, bool /*p_value*/,
                                                        MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// This answer is 0 and not the -1 that getItemIndex gives; it does not depend on the label or on
// an index set before.
int32_t vantor_display_NativeMenuItem_instance_get_mnemonicIndex(MenuItemObject* /*self*/,
                                                                 MethodEnv* /*env*/) {
    return 0;
}

Atom vantor_display_NativeMenuItem_instance_set_mnemonicIndex(MenuItemObject* /*self*/, int32_t /*p_value*/,
                                                              MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// Both arguments are fixed and nothing is read from the original. An item whose label was set to
// "Open" is therefore copied just like one that never had a label.
MenuItemObject* vantor_display_NativeMenuItem_instance_clone(MenuItemObject* /*self*/, MethodEnv* env) {
    return construct<MenuItemObject>(env, NativeMenuItem::classIndex,
                                     {stringToAtom(env->core()->emptyString), kFalseAtom});
}

::Quenvar::String* vantor_display_NativeMenuItem_instance_toString(MenuItemObject* /*self*/, MethodEnv* env) {
    // The text is one constant from the string pool. It does not depend on the item, so two items
    // cannot be told apart by it.
    return bodies::poolString(env, strings::itemDescription);
}

// The event is not examined, so the answer is the same for each key.
bool vantor_display_NativeMenuItem_instance_willPerformKeyEquivalent(MenuItemObject* /*self*/,
                                                                     ScriptObject* /*p_event*/,
                                                                     MethodEnv* /*env*/) {
    return false;
}

// The index is ignored as well; the item's action is not started from here.
bool vantor_display_NativeMenuItem_instance_performKeyEquivalent(MenuItemObject* /*self*/,
                                                                 ScriptObject* /*p_event*/,
                                                                 int32_t /*p_index*/, MethodEnv* /*env*/) {
    return false;
}

// ----- ContextMenu

bool vantor_ui_ContextMenu_statics_get_isSupported(ContextMenuClass* /*self*/, MethodEnv* /*env*/) {
    // Gives the same answer as the static of NativeMenu, so a script may ask either class.
    return false;
}

// Each read makes a new option set, unlike customItems and link, which answer null. A script can
// therefore write `menu.builtInItems.zoom = false` without a null test, but two reads give two
// different objects.
ScriptObject* vantor_ui_ContextMenu_instance_get_builtInItems(ContextMenuObject* /*self*/, MethodEnv* env) {
    return construct<ScriptObject>(env, vantor_ui_ContextMenuBuiltInItems::classIndex);
}

// The assigned set is dropped; the next read makes a new object and does not return this one.
Atom vantor_ui_ContextMenu_instance_set_builtInItems(ContextMenuObject* /*self*/, ScriptObject* /*p_value*/,
                                                     MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// Null and not an empty list, so a script that appends its own items has to create the list
// itself.
ScriptObject* vantor_ui_ContextMenu_instance_get_customItems(ContextMenuObject* /*self*/,
                                                             MethodEnv* /*env*/) {
    return nullptr;
}

// Items in the assigned list are not looked at, and reading the property back still gives null.
Atom vantor_ui_ContextMenu_instance_set_customItems(ContextMenuObject* /*self*/, ScriptObject* /*p_value*/,
                                                    MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// No link target is reported, also after one was assigned.
ScriptObject* vantor_ui_ContextMenu_instance_get_link(ContextMenuObject* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

Atom vantor_ui_ContextMenu_instance_set_link(ContextMenuObject* /*self*/, ScriptObject* /*p_value*/,
                                             MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// Stays false after true was assigned, although clipboardItems still answers an option set.
bool vantor_ui_ContextMenu_instance_get_clipboardMenu(ContextMenuObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

Atom vantor_ui_ContextMenu_instance_set_clipboardMenu(ContextMenuObject* /*self*/, bool /*p_value*/,
                                                      MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// A new option set on every read, its selection of everything switched off.
ScriptObject* vantor_ui_ContextMenu_instance_get_clipboardItems(ContextMenuObject* /*self*/, MethodEnv* env) {
    ScriptObject* items = construct<ScriptObject>(env, ContextMenuClipboardItems::classIndex);
    // The value agrees with get_selectAll, which answers false for each option set.
    ContextMenuClipboardItems::instance::call_set_selectAll(items, false);
    return items;
}

// The next read of clipboardItems builds a new set, so changes made to the assigned one do not
// show up there.
Atom vantor_ui_ContextMenu_instance_set_clipboardItems(ContextMenuObject* /*self*/, ScriptObject* /*p_value*/,
                                                       MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// Nothing has to be hidden: the options of builtInItems read as false already.
Atom vantor_ui_ContextMenu_instance_hideBuiltInItems(ContextMenuObject* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// Uses the ContextMenu index, so the copy is a ContextMenu and not a plain NativeMenu. The
// declared result is the base type, as in the NativeMenu clone.
MenuObject* vantor_ui_ContextMenu_instance_clone(ContextMenuObject* /*self*/, MethodEnv* env) {
    return construct<ContextMenuObject>(env, vantor_ui_ContextMenu::classIndex);
}

// Neither the item list nor the clipboard options are read, and the caller gets null and not a
// list.
ScriptObject* vantor_ui_ContextMenu_instance_configureCustomItems(ContextMenuObject* /*self*/,
                                                                  ScriptObject* /*p_items*/, bool /*p_p1*/,
                                                                  bool /*p_p2*/,
                                                                  ScriptObject* /*p_clipboardItems*/,
                                                                  MethodEnv* /*env*/) {
    return nullptr;
}

// ----- ContextMenuItem

::Quenvar::String* vantor_ui_ContextMenuItem_instance_get_caption(ContextMenuItemObject* /*self*/,
                                                                  MethodEnv* /*env*/) {
    // The caption and the label agree: both read as null, whichever of them was assigned.
    return nullptr;
}

Atom vantor_ui_ContextMenuItem_instance_set_caption(ContextMenuItemObject* /*self*/,
                                                    ::Quenvar::String* /*p_value*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// No separator is reported, in line with isSeparator of NativeMenuItem.
bool vantor_ui_ContextMenuItem_instance_get_separatorBefore(ContextMenuItemObject* /*self*/,
                                                            MethodEnv* /*env*/) {
    return false;
}

Atom vantor_ui_ContextMenuItem_instance_set_separatorBefore(ContextMenuItemObject* /*self*/, bool /*p_value*/,
                                                            MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// False even for an item that was just constructed, so a script cannot use this to learn which
// items it left visible.
bool vantor_ui_ContextMenuItem_instance_get_visible(ContextMenuItemObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

Atom vantor_ui_ContextMenuItem_instance_set_visible(ContextMenuItemObject* /*self*/, bool /*p_value*/,
                                                    MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// The copy's caption is the item's label, which is always null.
MenuItemObject* vantor_ui_ContextMenuItem_instance_clone(ContextMenuItemObject* self, MethodEnv* env) {
    ::Quenvar::String* label = NativeMenuItem::instance::call_get_label(self);
    // The arguments go in constructor order, with the caption first. The null test keeps a null
    // label out of stringToAtom. The three flags are constants and not readings: separatorBefore,
    // enabled and visible would each read as false on the original.
    return construct<ContextMenuItemObject>(
        env, vantor_ui_ContextMenuItem::classIndex,
        {label ? stringToAtom(label) : kNullObjectAtom, kFalseAtom, kTrueAtom, kTrueAtom});
}

// ----- ContextMenuBuiltInItems

bool vantor_ui_ContextMenuBuiltInItems_instance_get_save(ScriptObject* /*self*/, MethodEnv* /*env*/) {
    // Each option of this class reads as false and each setter drops its value. Assigning true to
    // `save` and reading it back gives false.
    return false;
}

Atom vantor_ui_ContextMenuBuiltInItems_instance_set_save(ScriptObject* /*self*/, bool /*p_value*/,
                                                         MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// Reads as false on a set that was just made as well, so a script cannot tell it from one where
// zoom was switched off.
bool vantor_ui_ContextMenuBuiltInItems_instance_get_zoom(ScriptObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

Atom vantor_ui_ContextMenuBuiltInItems_instance_set_zoom(ScriptObject* /*self*/, bool /*p_value*/,
                                                         MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

bool vantor_ui_ContextMenuBuiltInItems_instance_get_quality(ScriptObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

Atom vantor_ui_ContextMenuBuiltInItems_instance_set_quality(ScriptObject* /*self*/, bool /*p_value*/,
                                                            MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

bool vantor_ui_ContextMenuBuiltInItems_instance_get_play(ScriptObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

// Has no effect on playback; the value is dropped before anything could act on it.
Atom vantor_ui_ContextMenuBuiltInItems_instance_set_play(ScriptObject* /*self*/, bool /*p_value*/,
                                                         MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

bool vantor_ui_ContextMenuBuiltInItems_instance_get_loop(ScriptObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

Atom vantor_ui_ContextMenuBuiltInItems_instance_set_loop(ScriptObject* /*self*/, bool /*p_value*/,
                                                         MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

bool vantor_ui_ContextMenuBuiltInItems_instance_get_rewind(ScriptObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

Atom vantor_ui_ContextMenuBuiltInItems_instance_set_rewind(ScriptObject* /*self*/, bool /*p_value*/,
                                                           MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

bool vantor_ui_ContextMenuBuiltInItems_instance_get_forwardAndBack(ScriptObject* /*self*/,
                                                                   MethodEnv* /*env*/) {
    return false;
}

// One option covers both directions; the assigned value is dropped like the others.
Atom vantor_ui_ContextMenuBuiltInItems_instance_set_forwardAndBack(ScriptObject* /*self*/, bool /*p_value*/,
                                                                   MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// Does not tell whether the platform can print; the answer is a constant.
bool vantor_ui_ContextMenuBuiltInItems_instance_get_print(ScriptObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

Atom vantor_ui_ContextMenuBuiltInItems_instance_set_print(ScriptObject* /*self*/, bool /*p_value*/,
                                                          MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// ----- ContextMenuClipboardItems

bool vantor_ui_ContextMenuClipboardItems_instance_get_cut(ScriptObject* /*self*/, MethodEnv* /*env*/) {
    // The clipboard options behave like the built-in ones: the getters are constant and the
    // setters keep nothing, so an option set carries no state from one call to the next.
    return false;
}

Atom vantor_ui_ContextMenuClipboardItems_instance_set_cut(ScriptObject* /*self*/, bool /*p_value*/,
                                                          MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

bool vantor_ui_ContextMenuClipboardItems_instance_get_copy(ScriptObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

// Assigning true does not enable the operation; get_copy goes on answering false.
Atom vantor_ui_ContextMenuClipboardItems_instance_set_copy(ScriptObject* /*self*/, bool /*p_value*/,
                                                           MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// Independent of the clipboard, which is not consulted.
bool vantor_ui_ContextMenuClipboardItems_instance_get_paste(ScriptObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

Atom vantor_ui_ContextMenuClipboardItems_instance_set_paste(ScriptObject* /*self*/, bool /*p_value*/,
                                                            MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

bool vantor_ui_ContextMenuClipboardItems_instance_get_clear(ScriptObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

Atom vantor_ui_ContextMenuClipboardItems_instance_set_clear(ScriptObject* /*self*/, bool /*p_value*/,
                                                            MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

bool vantor_ui_ContextMenuClipboardItems_instance_get_selectAll(ScriptObject* /*self*/, MethodEnv* /*env*/) {
    return false;
}

// ContextMenu calls this setter with false on each set it hands out.
Atom vantor_ui_ContextMenuClipboardItems_instance_set_selectAll(ScriptObject* /*self*/, bool /*p_value*/,
                                                                MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// Answers null, unlike the clones of menus and items, so a caller has to test the result before
// using it.
ScriptObject* vantor_ui_ContextMenuClipboardItems_instance_clone(ScriptObject* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

// ----- ContextMenuEvent

Atom vantor_events_ContextMenuEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                          bool p_cancelable, ScriptObject* p_mouseTarget,
                                          ScriptObject* p_contextMenuOwner, MethodEnv* env) {
    // Writes the declared defaults into the event's own slots. It has to come before the two
    // stores below, which it would otherwise undo. The inaccessible flag is not a parameter, so it
    // keeps its default until its setter is called.
    ContextMenuEvent::instance::storeSlotDefaults(self, env);
    // The type and the two flags belong to the base event and are handled there; the two objects
    // remain for this class.
    ContextMenuEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    ContextMenuEvent::instance::set_private_m_mouseTarget(self, p_mouseTarget);
    ContextMenuEvent::instance::set_private_m_contextMenuOwner(self, p_contextMenuOwner);
    return kUndefinedAtom;
}

// Whether the mouse target is inaccessible is not copied.
ScriptObject* vantor_events_ContextMenuEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = ContextMenuEvent::instance;
    // The two atoms follow the order of the constructor's last parameters, mouse target and then
    // owner; swapped, they would still compile. The copy refers to the same two objects as the
    // original, not to copies of them.
    return eventBodies::cloneEvent(env, ContextMenuEvent::classIndex, self,
                                   {eventBodies::objectAtom(Instance::get_private_m_mouseTarget(self)),
                                    eventBodies::objectAtom(Instance::get_private_m_contextMenuOwner(self))});
}

::Quenvar::String* vantor_events_ContextMenuEvent_instance_toString(EventObject* self, MethodEnv* env) {
    // The list sets which properties appear in the text and in what order. The inaccessible flag
    // is not among them, so the text does not show it.
    return eventBodies::describeEvent(env, self, strings::ContextMenuEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::eventPhase, strings::mouseTarget, strings::contextMenuOwner});
}

ScriptObject* vantor_events_ContextMenuEvent_instance_get_mouseTarget(EventObject* self, MethodEnv* /*env*/) {
    return ContextMenuEvent::instance::get_private_m_mouseTarget(self);
}

// The target can be replaced after construction, and a clone made later takes the new one because
// it reads the same slot.
Atom vantor_events_ContextMenuEvent_instance_set_mouseTarget(EventObject* self, ScriptObject* p_value,
                                                             MethodEnv* /*env*/) {
    ContextMenuEvent::instance::set_private_m_mouseTarget(self, p_value);
    return kUndefinedAtom;
}

// Reads the slot directly, so the answer is the object last stored by the constructor or by the
// setter, or null if null was stored.
ScriptObject* vantor_events_ContextMenuEvent_instance_get_contextMenuOwner(EventObject* self,
                                                                           MethodEnv* /*env*/) {
    return ContextMenuEvent::instance::get_private_m_contextMenuOwner(self);
}

// The new owner is not compared with the mouse target; the two slots are independent.
Atom vantor_events_ContextMenuEvent_instance_set_contextMenuOwner(EventObject* self, ScriptObject* p_value,
                                                                  MethodEnv* /*env*/) {
    ContextMenuEvent::instance::set_private_m_contextMenuOwner(self, p_value);
    return kUndefinedAtom;
}

// The flag is stored on its own and not worked out from the target, so a null mouse target does
// not turn it on.
bool vantor_events_ContextMenuEvent_instance_get_isMouseTargetInaccessible(EventObject* self,
                                                                           MethodEnv* /*env*/) {
    return ContextMenuEvent::instance::get_private_m_isMouseTargetInaccessible(self);
}

// This is the one place here that changes the flag after the defaults. Code that clones an event
// and needs the flag has to set it on the copy itself.
Atom vantor_events_ContextMenuEvent_instance_set_isMouseTargetInaccessible(EventObject* self, bool p_value,
                                                                           MethodEnv* /*env*/) {
    ContextMenuEvent::instance::set_private_m_isMouseTargetInaccessible(self, p_value);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code

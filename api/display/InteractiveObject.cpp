/*
 * Script-facing side of an interactive display object: tab order, focus rectangle, soft keyboard,
 * and the text answers and commands of a context menu. Most methods start from the object's node,
 * go on to its display list, view or text field, and fall back to a neutral answer when a link in
 * that chain is absent. Names are compared as interned strings by pointer, so script strings are
 * interned before a lookup. The cut, copy, paste and clear questions and the link lookup concern
 * the field that has focus in the list, which need not be this object.
 */
#include "api/display/InteractiveObject.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "ApiCallsPackage.vantor.desktop.h"
#include "api/ApiClassLookup.h"
#include "api/events/MouseEventObject.h"
#include "api/system/ApplicationClass.h"
#include "api/system/ApplicationObject.h"
#include "base/geom/CoordinateUnits.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerErrorId.h"
#include "player/view/View.h"
#include "text/classic/RichEdit.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The focus-rectangle state read as a value: -1 none of its own, else 0 or 1.
constexpr int32_t kFocusRectUnset = -1;

// Gives null when the core is not a player core. Callers allow for that: the tab setters then send
// no event, and the name searches find no match.
String* playerString(AvmCore* core, uint32_t index) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    return playerCore ? playerCore->constantString(index) : nullptr;
}

// The soft keyboard types' names by their codes.
constexpr uint32_t kSoftKeyboardTypeNames[] = {coreplayer::kDefaultString, coreplayer::kPunctuationString,
                                               coreplayer::kUrlString,     coreplayer::kNumberString,
                                               coreplayer::kContactString, coreplayer::kEmailString};

// The view of the player's own display list when its client offers a soft keyboard.
coreplayer::View* playerSoftKeyboardView(const DisplayObject& object) {
    // Goes through the player's own display list, whereas requestSoftKeyboard uses the list the
    // node is on. Null covers a missing player, view or client as well as a client without a soft
    // keyboard.
    coreplayer::CorePlayer* owner = object.player();
    coreplayer::View* view = owner ? owner->displayList.view.get() : nullptr;
    coreplayer::ViewClient* client = view ? view->getClient() : nullptr;
    return client && client->hasSoftKeyboard() ? view : nullptr;
}

}  // namespace

// The members held here are traced on every call, whatever the cursor; the base class alone
// interprets the cursor and decides the result. A new collected member has to be traced here too.
bool InteractiveObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    gc->traceObjectPointer(m_softKeyboardInputAreaOfInterest);
    return DisplayObject::gcTrace(gc, cursor);
}

// An unchanged flag returns early, so repeated assignments of the same value keep the cached mouse
// target.
void InteractiveObject::setFlagDroppingHitTest(Flag flag, bool value) {
    if (hasFlag(flag) == value) return;
    setFlag(flag, value);
    dropHitTestCache();
}

void InteractiveObject::dropHitTestCache() {
    coreplayer::SObject* node = sobject();
    if (coreplayer::DisplayList* list = node ? node->getDisplayList() : nullptr)
        list->resetMouseTargetCache();
}

void InteractiveObject::setLegacyBooleanProperty(LegacyProperty property, bool value) {
    m_legacyBooleans[size_t(property)] = value ? LegacyBoolean::True : LegacyBoolean::False;
}

// The stored state has three values. Until a script assigns one, the answer comes from
// tabEnabledWhenUndefined and may differ between kinds of object.
bool InteractiveObject::get_tabEnabled() {
    const LegacyBoolean stored = legacyBooleanProperty(LegacyProperty::TabEnabled);
    return stored == LegacyBoolean::Undefined ? tabEnabledWhenUndefined() : stored == LegacyBoolean::True;
}

void InteractiveObject::set_tabEnabled(bool value) {
    // Read before the store, since the comparison is between effective values. If the default is
    // false and a script assigns false, the state goes from undefined to false, but no event is
    // sent.
    const bool old = get_tabEnabled();
    setLegacyBooleanProperty(LegacyProperty::TabEnabled, value);
    if (old == value) return;
    if (String* type = playerString(core(), coreplayer::kTabEnabledChangeString))
        dispatchPlainEvent(type, true);
}

int32_t InteractiveObject::get_tabIndex() {
    coreplayer::SObject* node = sobject();
    return node ? node->aux().tabIndex : -1;
}

// -1 stands for no tab index; anything lower is refused.
void InteractiveObject::set_tabIndex(int32_t value) {
    // The check precedes the node lookup, so -2 throws even for an object without a node, while -1
    // passes.
    if (value < -1)
        toplevel()->throwRangeError(coreplayer::PlayerErrorId::NegativeParameter,
                                    core()->newStringLatin1("tabIndex"), core()->intToString(value));
    coreplayer::SObject* node = sobject();
    if (!node || node->aux().tabIndex == value) return;
    node->setTabIndex(value);
    if (String* type = playerString(core(), coreplayer::kTabIndexChangeString))
        dispatchPlainEvent(type, true);
}

Atom InteractiveObject::get_focusRect() {
    coreplayer::SObject* node = sobject();
    const int32_t state = node ? node->getFocusRect() : kFocusRectUnset;
    if (state == kFocusRectUnset) return kNullObjectAtom;
    return state ? kTrueAtom : kFalseAtom;
}

// Null or undefined clears the setting; only the value true sets true, anything else
// (false, numbers, strings, objects) false.
void InteractiveObject::set_focusRect(Atom value) {
    coreplayer::SObject* node = sobject();
    if (!node) return;
    const int32_t state = isNullOrUndefinedAtom(value) ? kFocusRectUnset : value == kTrueAtom ? 1 : 0;
    node->setFocusRect(state);
}

// ----- soft keyboard

bool InteractiveObject::requestSoftKeyboard() {
    // Focus moves only after the object has asked for a keyboard and a view with a client is
    // found; an earlier false leaves the focus alone.
    if (!get_needsSoftKeyboard()) return false;
    coreplayer::SObject* node = sobject();
    coreplayer::DisplayList* list = node ? node->getDisplayList() : nullptr;
    coreplayer::View* view = list ? list->view.get() : nullptr;
    if (!view || !view->getClient()) return false;
    list->setScriptFocus(node);
    // The focus listeners may have changed the view.
    view = list->view.get();
    const bool shown = view && view->getClient()->hasSoftKeyboard() && view->showSoftKeyboard(true);
    // Focus is set to the node again after the attempt, whether or not the keyboard was shown; the
    // result was already taken above.
    list->setScriptFocus(node);
    return shown;
}

String* InteractiveObject::get_softKeyboard() {
    coreplayer::SObject* node = sobject();
    const textclassic::RichEdit* edit = node ? node->richEdit() : nullptr;
    // Code 0 is the default name, so an object without a text field, or a player without a soft
    // keyboard, reports the default type whatever was stored.
    const uint32_t code = edit && playerSoftKeyboardView(*this) ? edit->softKeyboardType : 0;
    if (code > 0 && code < std::size(kSoftKeyboardTypeNames))
        return playerString(core(), kSoftKeyboardTypeNames[code]);
    String* name = playerString(core(), coreplayer::kDefaultString);
    return name ? name : core()->internStringLatin1("default");
}

void InteractiveObject::set_softKeyboard(String* value) {
    coreplayer::View* view = playerSoftKeyboardView(*this);
    // Without a soft keyboard the assignment is ignored before the name is looked at, so even an
    // unknown name raises no error.
    if (!view) return;
    String* interned = value ? core()->internString(value) : nullptr;
    uint32_t code = 0;
    // The position in the table is the code: the number name stops the search at 3. A null value
    // matches nothing and runs to the end, which raises the error below.
    while (code < std::size(kSoftKeyboardTypeNames) &&
           (!interned || playerString(core(), kSoftKeyboardTypeNames[code]) != interned))
        ++code;
    if (code == std::size(kSoftKeyboardTypeNames))
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "softKeyboardType");
    // The name has been checked by now, so a bad one throws even when this object has no text
    // field to store it in.
    coreplayer::SObject* node = sobject();
    textclassic::RichEdit* edit = node ? node->richEdit() : nullptr;
    if (!edit) return;
    edit->softKeyboardType = code;
    view->setSoftKeyboardType(int32_t(code));
}

// ----- the text field answers of the default context menu

textclassic::RichEdit* InteractiveObject::focusedRichEdit() const {
    coreplayer::SObject* node = sobject();
    coreplayer::DisplayList* list = node ? node->getDisplayList() : nullptr;
    coreplayer::SObject* focus = list ? list->focusedObject.get() : nullptr;
    // The focused object counts only while it is alive and still on the same list as this object.
    if (!focus || focus->destroyed || focus->getDisplayList() != list) return nullptr;
    return focus->richEdit();
}

bool InteractiveObject::_isRichTextEditor() {
    // Asks this object's own field, not the focused one.
    coreplayer::SObject* node = sobject();
    const textclassic::RichEdit* edit = node ? node->richEdit() : nullptr;
    return edit && edit->isSelectable();
}

bool InteractiveObject::focusedFieldCan(bool (textclassic::RichEdit::*question)() const) const {
    const textclassic::RichEdit* edit = focusedRichEdit();
    return edit && (edit->*question)();
}

bool InteractiveObject::_textCanCut() {
    return focusedFieldCan(&textclassic::RichEdit::canCut);
}
bool InteractiveObject::_textCanCopy() {
    return focusedFieldCan(&textclassic::RichEdit::canCopy);
}
bool InteractiveObject::_textCanPaste() {
    return focusedFieldCan(&textclassic::RichEdit::canPaste);
}
bool InteractiveObject::_textCanClear() {
    return focusedFieldCan(&textclassic::RichEdit::canClear);
}

// The event's stage point, truncated to whole pixels, reaches the field as the pointer
// does: through the stage matrix into the raster, then as a view position.
String* InteractiveObject::_getTextLinkAtMouse(ScriptObject* event) {
    auto* mouse = dynamic_cast<MouseEventObject*>(event);
    textclassic::RichEdit* edit = mouse ? focusedRichEdit() : nullptr;
    // sobject() can be used unchecked here: focusedRichEdit returns a field only when this object
    // has a node on a display list.
    coreplayer::DisplayList* list = edit ? sobject()->getDisplayList() : nullptr;
    if (!list) return nullptr;
    // Truncation is toward zero, so 10.9 pixels becomes 10, or 200 twips, and -3.7 becomes -3.
    const Zunder::SPOINT stage{pixelsToTwipsSaturated(std::trunc(mouse->getStageX())),
                               pixelsToTwipsSaturated(std::trunc(mouse->getStageY()))};
    Zunder::SPOINT raster;
    list->stageMatrix.transformPoint(stage, raster);
    // The raster is larger than the view by the antialias scale. The lower bound of 1 keeps the
    // division below defined; with a scale of 4, raster x 7 gives view x 1.
    const int32_t aa = std::max(1, list->getAntialiasScale());
    // Brings the field's matrix up to date before pointerToField converts the point.
    edit->updateTextMatrix();
    const Zunder::SPOINT field = edit->pointerToField({raster.x / aa, raster.y / aa});
    std::string target;
    const std::optional<std::u16string> url = edit->linkAtPoint(field.x, field.y, target);
    if (!url) return nullptr;
    return core()->newStringUTF16(url->data(), int32_t(url->size()));
}

String* InteractiveObject::_getEditString(String* key) {
    coreplayer::CorePlayer* owner = key ? player() : nullptr;
    if (!owner) return core()->emptyString;
    // The UTF-8 holder is a temporary that lives to the end of this statement, so its data is
    // valid for the call only and must not be kept.
    const std::string text = owner->getUIText(Utf8StringHolder(key).data);
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

void InteractiveObject::_doCommand(String* command) {
    auto* applicationClass = static_cast<ApplicationClass*>(
        apiClass(toplevel(), abcblock::Api::vantor_desktop_NativeApplication::classIndex));
    ApplicationObject* application = applicationClass ? applicationClass->singleton() : nullptr;
    // Without an application object or a command name nothing is run.
    if (!application || !command) return;
    using Command = bool (ApplicationObject::*)();
    static constexpr std::pair<uint32_t, Command> kCommands[] = {
        {coreplayer::kCutString, &ApplicationObject::cut},
        {coreplayer::kCopyString, &ApplicationObject::copy},
        {coreplayer::kPasteString, &ApplicationObject::paste},
        {coreplayer::kClearString, &ApplicationObject::clear},
        {coreplayer::kSelectAllString, &ApplicationObject::selectAll},
    };
    // Interning makes the pointer comparison below valid. A name outside the table falls through
    // the loop with no effect.
    String* name = core()->internString(command);
    for (const auto& [index, run] : kCommands) {
        if (playerString(core(), index) != name) continue;
        (application->*run)();
        return;
    }
}

void InteractiveObject::_setContextMenuOwner() {
    if (auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core()))
        playerCore->setContextMenuOwner(this);
}

}  // namespace Quenvar

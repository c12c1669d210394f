// The legacy button and text focus tracking of one pointer position: a press on an edit
// text gives it the text focus and its press; a press elsewhere takes the focus to the
// object pressed (or away) in newer content; then the button under the pointer is
// tracked, a text field counting as none.

#include "api/display/ContainerObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/view/View.h"
#include "text/classic/RichEdit.h"

namespace coreplayer {

namespace {

// From this version the pressed object's own movie decides whether a press moves the
// focus; below it the root movie does.
constexpr int32_t kFirstVersionOwnMovieDecides = 10;

bool heldBefore(CorePlayer& player) {
    const CoreGlobals* globals = player.globals();
    return globals && globals->mouseButtonDown;
}

// An ancestor whose tabChildren is false keeps the press from focusing what lies in it.
bool insideClosedContainer(const SObject* object) {
    for (const SObject* at = object ? object->parent : nullptr; at; at = at->parent) {
        auto* container = dynamic_cast<Quenvar::ContainerObject*>(at->getScriptObject());
        if (container && !container->get_tabChildren()) return true;
    }
    return false;
}

}  // namespace

bool View::isEditText(const SObject* object) {
    return object && object->characterType == int32_t(CharacterType::EditText);
}

// A field under the pointer shows a link there, or else its text when it can be
// selected; an image of the field is a target of its own and shows neither.
int32_t View::textCursorStateOver(SObject* target, Zunder::SPOINT point) {
    textclassic::RichEdit* edit = isEditText(target) && !target->destroyed ? target->richEdit() : nullptr;
    if (!edit) return DisplayList::kNoText;
    edit->updateTextMatrix();
    const Zunder::SPOINT field = edit->pointerToField(point);
    std::string linkTarget;
    if (edit->linkAtPoint(field.x, field.y, linkTarget)) return DisplayList::kOverLink;
    return edit->isSelectable() ? DisplayList::kOverSelectableText : DisplayList::kNoText;
}

bool View::trackButtons(Zunder::SPOINT point, bool buttonDown, int32_t clickCount) {
    DisplayList* list = display.get();
    if (!list) return false;
    if (buttonDown && clickCount > 0 && !trackTextPress(point, clickCount)) return false;
    SObject* target = list->mouseTargetAt(point);
    list->textCursorState = textCursorStateOver(target, point);
    const bool changed = list->trackButton(DisplayList::buttonOf(target), buttonDown, 0);
    if (changed && canShowCursor()) updateCursor();
    return changed;
}

// False when a listener kept the focus from an edit text pressed: nothing more is
// tracked for the press.
bool View::trackTextPress(Zunder::SPOINT point, int32_t clickCount) {
    DisplayList* list = display.get();
    SObject* hit = list->mouseTargetAt(point);
    const int32_t version = player->getEffectiveSwfVersion();
    const bool held = heldBefore(*player);
    using Reason = DisplayList::FocusReason;
    // A field converted from static text swallows the press, as the dispatch does.
    if (isEditText(hit) && hit->character && (hit->character->editTextFlags & SCharacter::kEditTextWasStatic))
        return true;
    if (isEditText(hit)) {
        if (version >= kFirstVersionWithFocusEvents && list->dispatchFocusChange(hit, Reason::kMouse, 0))
            return false;
        if (hit->destroyed) return true;
        if (list->liveFocusedTextField() != hit && !held) list->setTextFocus(hit, true);
        if (SObject* field = list->liveFocusedTextField())
            field->trackTextFieldPointer(point, textclassic::RichEdit::kPress, clickCount);
        return true;
    }
    hit = list->hitTestInput(point);
    const bool focusAllowed =
        version < kFirstVersionWithFocusEvents || held || !list->dispatchFocusChange(hit, Reason::kMouse, 0);
    if (version < kFirstVersionWithFocusEvents) {
        SObject* field = list->liveFocusedTextField();
        textclassic::RichEdit* edit = field ? field->richEdit() : nullptr;
        if (edit && !edit->dragSelecting) list->setTextFocus(nullptr, true);
    }
    ScriptPlayer* movie =
        version >= kFirstVersionOwnMovieDecides && hit && hit->character && hit->character->movie
            ? hit->character->movie
            : player->rootMovie;
    if (!movie || !movie->isAS3 || held || !focusAllowed) return true;
    list->setButtonFocus(nullptr, false, Reason::kKeyboard);
    if (!hit || insideClosedContainer(hit) || !DisplayList::isTabEnabled(hit, nullptr)) {
        list->focusRectOwner = nullptr;
        list->focusRectBounds.setEmpty();
        list->setTabFocus(nullptr, Reason::kKeyboard);
    } else {
        list->setTabFocus(hit, Reason::kMouse);
    }
    return true;
}

}  // namespace coreplayer

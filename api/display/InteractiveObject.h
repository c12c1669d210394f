#pragma once
// The native half of an InteractiveObject: the base of the display objects that take
// input. Its flags word holds `mouseEnabled`, `doubleClickEnabled` and
// `needsSoftKeyboard`; the node's side record holds `tabIndex` (-1: none) and the
// focus rectangle (null until set). A change of what the hit test reads (`mouseEnabled`,
// a container's `mouseChildren`, a Sprite's `buttonMode` and `hitArea`) drops the display
// list's cached mouse target.
//
// Legacy properties: "useHandCursor", "enabled", "trackAsMenu" and "tabEnabled" belong
// to the node's legacy script object, which this player does not make, so the object
// keeps them itself, each undefined until a setter writes it. An undefined "tabEnabled"
// reads as `tabEnabledWhenUndefined`: a Sprite's `buttonMode`, false for any other.
//
// Soft keyboard: `requestSoftKeyboard` gives an object that needs one the key focus and
// asks the view of its display list to show it. The keyboard type is kept only by text
// fields, in their `RichEdit`, and passed to the view; where the player's view offers no
// soft keyboard `softKeyboard` reads "default" and its setter does nothing, without
// checking the name.
//
// The context menu is the script half's (DisplayBodies.cpp): every object that is no
// container listens for "contextMenu" from its construction, a container from the first
// assignment of `contextMenu`; editable text gets a default edit menu.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "ApiSlotStorage.h"
#include "api/display/DisplayObject.h"
#include "base/geom/SRECT.h"

namespace coreplayer {
class View;
}
namespace textclassic {
class RichEdit;
}

namespace Quenvar {

class InteractiveObject : public DisplayObject {
public:
    // The legacy boolean properties, by their index.
    enum class LegacyProperty : uint8_t { UseHandCursor = 0, Enabled = 1, TrackAsMenu = 2, TabEnabled = 3 };
    enum class LegacyBoolean : uint8_t { Undefined, False, True };

    InteractiveObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate) {
        addNativeKind(kInteractiveKind);
    }
    // The object as an InteractiveObject, or null when it is none.
    static InteractiveObject* from(DisplayObject* object) {
        return object && object->isNativeKind(kInteractiveKind) ? static_cast<InteractiveObject*>(object)
                                                                : nullptr;
    }
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    void setLegacyBooleanProperty(LegacyProperty property, bool value);
    LegacyBoolean legacyBooleanProperty(LegacyProperty property) const {
        return m_legacyBooleans[size_t(property)];
    }

    // ----- natives
    bool get_mouseEnabled() { return hasFlag(kMouseEnabled); }
    void set_mouseEnabled(bool value) { setFlagDroppingHitTest(kMouseEnabled, value); }
    bool get_doubleClickEnabled() { return hasFlag(kDoubleClickEnabled); }
    void set_doubleClickEnabled(bool value) { setFlag(kDoubleClickEnabled, value); }
    bool get_needsSoftKeyboard() { return hasFlag(kNeedsSoftKeyboard); }
    void set_needsSoftKeyboard(bool value) { setFlag(kNeedsSoftKeyboard, value); }
    bool get_tabEnabled();
    void set_tabEnabled(bool value);
    int32_t get_tabIndex();
    void set_tabIndex(int32_t value);
    Atom get_focusRect();
    void set_focusRect(Atom value);
    String* get_softKeyboard();
    // ArgumentError 2008 naming "softKeyboardType" for a name that is no keyboard type.
    void set_softKeyboard(String* value);
    ScriptObject* get_softKeyboardInputAreaOfInterest() { return m_softKeyboardInputAreaOfInterest; }
    void set_softKeyboardInputAreaOfInterest(ScriptObject* value) {
        m_softKeyboardInputAreaOfInterest = value;
    }
    // True when the keyboard was shown; false without the need, a view or a keyboard.
    bool requestSoftKeyboard();

    // ----- the text field answers of the default context menu
    // The edit commands ask after the text field that has the key focus in the display
    // list of this object's node: false when there is no such list, focus or field.
    bool _isRichTextEditor();
    bool _textCanCut();
    bool _textCanCopy();
    bool _textCanPaste();
    bool _textCanClear();
    // The URL of the link under the event's stage point in the focused text field;
    // null without an event, a focused field or a link there.
    String* _getTextLinkAtMouse(ScriptObject* event);
    // The runtime's user-interface text for an edit-command key. This runtime keeps no
    // table of such texts, so every key reads as one the table lacks: the empty text.
    String* _getEditString(String* key);
    // "cut", "copy", "paste", "clear" or "selectAll" goes to the application object's
    // native of that name; any other text, or no application object yet, does nothing.
    void _doCommand(String* command);
    // This object becomes the owner of the context menu being opened.
    void _setContextMenuOwner();

    // ----- text-input client operations (InteractiveObjectTextInput.cpp)
    // How a platform text-input service talks to the script client (an IIMEClient) that
    // the view of the object's display list holds. Each answers false and does nothing
    // when the object draws into no display list with a view; a script error inside a
    // client call is absorbed and the operation answers as the failure. The platform
    // composes text itself, so `updateComposition` and `getSelectionRange` return at
    // once. "textInput" sent by `insertText` or `confirmComposition` cannot insert or
    // confirm again from its listeners: the nested call answers false or does nothing.
    virtual bool insertText(const std::u16string& text);
    virtual void updateComposition(const std::u16string& text, int32_t selectionStart, int32_t selectionEnd);
    // The client confirms the text and "textInput" carries it; the client is then gone.
    virtual void confirmComposition(const std::u16string& text, bool preserveSelection);
    virtual bool getTextBounds(int32_t start, int32_t end, Zunder::SRECT& bounds);
    // True for a range that starts at 0 or later and is not empty.
    virtual bool getCompositionRange(int32_t& start, int32_t& end);
    // True unless the client answers exactly false.
    virtual bool isVerticalTextLayout();
    virtual bool getSelectionRange(int32_t& start, int32_t& end, bool& hasClient);
    virtual void selectRange(int32_t start, int32_t end);
    // A null or empty text, or an error, also lets the client go.
    virtual bool getTextInRange(int32_t start, int32_t end, std::u16string& text);
    virtual bool hasCompositionListener();

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_display_InteractiveObject::instance::Slots m_slots;

protected:
    virtual bool tabEnabledWhenUndefined() { return false; }
    // The text field of the node that has the key focus in this node's display list.
    textclassic::RichEdit* focusedRichEdit() const;
    // That field's answer to `question`; false without one.
    bool focusedFieldCan(bool (textclassic::RichEdit::*question)() const) const;
    // The view of the display list the node draws into; null without one.
    coreplayer::View* textInputView() const;
    // The view's client called by its public method name, inside an exception guard:
    // false when the call raised a script error.
    bool callImeClient(ScriptObject* client, const char* method, std::initializer_list<Atom> arguments,
                       Atom* result);
    bool readImeClient(ScriptObject* client, const char* property, Atom* result);
    // A flag the hit test reads: a change makes the display list the node draws into
    // forget its cached mouse target.
    void setFlagDroppingHitTest(Flag flag, bool value);
    void dropHitTestCache();

private:
    std::array<LegacyBoolean, 4> m_legacyBooleans{};
    Zunder::RCMember<ScriptObject> m_softKeyboardInputAreaOfInterest;
    // gcTrace names m_slots and m_softKeyboardInputAreaOfInterest.
};

}  // namespace Quenvar

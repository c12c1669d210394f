#pragma once
// The native half of a TextField: the script face of a classic text field. The field
// itself (text, formats, layout, scrolling, selection) is the `RichEdit` its display node
// owns; every native reaches it through the node and keeps no text state of its own, so
// a field a timeline placed and one made by `new TextField()` behave alike. A field made
// by script gets a node of the movie's script text-field character: dynamic, selectable,
// 100 by 100 pixels, its HTML bit set.
//
// Units: the field keeps lengths in twips of field space, or in device units after its
// text matrix; scripts see pixels (`pixelsFromDevice`, `deviceFromPixels`).
//
// Style sheet: while one is attached the field is read-only for script edits, and this
// object holds the sheet (`m_styleSheet`), which the field reaches through a plain
// pointer for as long as it is attached.
//
// Errors: TypeError 2007 for a null argument, ArgumentError 2008 for a string outside
// an enumeration (`type`, `autoSize`), RangeError 2006 for an index outside its range,
// IllegalOperationError 2009 for a text or format edit while a style sheet is attached,
// ArgumentError 2005 for a run range that is empty after clamping.

#include <cstdint>
#include <string>

#include "api/display/InteractiveObject.h"
#include "base/memory/GCMember.h"

namespace textclassic {
class RichEdit;
}

namespace Quenvar {

class StyleSheetObject;

class TextFieldObject : public InteractiveObject {
public:
    TextFieldObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The node's field; null only for a node that is not edit text or whose side record
    // could not be made.
    textclassic::RichEdit* field() const;

    // The script character's node given to a field made by script, and the edit-text
    // settings such a field starts with.
    static constexpr int32_t kScriptFieldTwips = 2000;

    // The field's events, sent by the editing code and the platform editor: "change"
    // (bubbling), "scroll" and "textInteractionModeChange" (bubbling), none cancelable.
    void dispatchChange();
    void dispatchScroll();
    void dispatchTextInteractionModeChange();

    // ----- natives
    bool get_alwaysShowSelection();
    void set_alwaysShowSelection(bool value);
    String* get_antiAliasType();
    void set_antiAliasType(String* value);
    String* get_autoSize();
    void set_autoSize(String* value);
    bool get_background();
    void set_background(bool value);
    uint32_t get_backgroundColor();
    void set_backgroundColor(uint32_t value);
    bool get_border();
    void set_border(bool value);
    uint32_t get_borderColor();
    void set_borderColor(uint32_t value);
    int32_t get_bottomScrollV();
    int32_t get_caretIndex();
    bool get_condenseWhite();
    void set_condenseWhite(bool value);
    ScriptObject* get_defaultTextFormat();
    void set_defaultTextFormat(ScriptObject* format);
    bool get_displayAsPassword();
    void set_displayAsPassword(bool value);
    bool get_embedFonts();
    void set_embedFonts(bool value);
    String* get_gridFitType();
    void set_gridFitType(String* value);
    String* get_htmlText();
    void set_htmlText(String* value);
    int32_t get_length();
    int32_t get_maxChars();
    void set_maxChars(int32_t value);
    int32_t get_maxScrollH();
    int32_t get_maxScrollV();
    bool get_mouseWheelEnabled() { return false; }
    void set_mouseWheelEnabled(bool /*value*/) {}
    bool get_multiline();
    void set_multiline(bool value);
    int32_t get_numLines();
    String* get_restrict();
    void set_restrict(String* value);
    int32_t get_scrollH();
    void set_scrollH(int32_t value);
    int32_t get_scrollV();
    void set_scrollV(int32_t value);
    bool get_selectable();
    void set_selectable(bool value);
    int32_t get_selectionBeginIndex();
    int32_t get_selectionEndIndex();
    double get_sharpness();
    void set_sharpness(double value);
    ScriptObject* get_styleSheet();
    void set_styleSheet(ScriptObject* value);
    String* get_text();
    void set_text(String* value);
    uint32_t get_textColor();
    void set_textColor(uint32_t value);
    double get_textHeight();
    String* get_textInteractionMode();
    double get_textWidth();
    double get_thickness();
    void set_thickness(double value);
    String* get_type();
    void set_type(String* value);
    bool get_useRichTextClipboard();
    void set_useRichTextClipboard(bool value);
    bool get_wordWrap();
    void set_wordWrap(bool value);
    ScriptObject* getCharBoundaries(int32_t charIndex);
    int32_t getCharIndexAtPoint(double x, double y);
    int32_t getCharIndexNearestPoint(double x, double y);
    int32_t getFirstCharInParagraph(int32_t charIndex);
    ScriptObject* getImageReference(String* id);
    int32_t getLineIndexAtPoint(double x, double y);
    int32_t getLineIndexOfChar(int32_t charIndex);
    int32_t getLineLength(int32_t lineIndex);
    ScriptObject* getLineMetrics(int32_t lineIndex);
    int32_t getLineOffset(int32_t lineIndex);
    String* getLineText(int32_t lineIndex);
    int32_t getParagraphLength(int32_t charIndex);
    String* getRawText();
    ScriptObject* getTextFormat(int32_t beginIndex, int32_t endIndex);
    ScriptObject* getTextRuns(int32_t beginIndex, int32_t endIndex);
    void replaceSelectedText(String* value);
    void replaceText(int32_t beginIndex, int32_t endIndex, String* newText);
    void setSelection(int32_t beginIndex, int32_t endIndex);
    void setTextFormat(ScriptObject* format, int32_t beginIndex, int32_t endIndex);

protected:
    // Only input fields take focus by tab when the legacy property was never set.
    bool tabEnabledWhenUndefined() override;

private:
    // The node's field, or an empty detached one while there is none, so that a native
    // never reaches a null field.
    textclassic::RichEdit& fieldOrEmpty();
    // Marks the node changed; the field's pending relayout runs first.
    void markChanged();
    bool hasEditFlags(uint32_t mask);
    void setEditFlag(uint32_t mask, bool on);
    // A length in device units as pixels, and pixels as device units.
    double pixelsFromDevice(double value);
    int32_t deviceFromPixels(double value);
    void setTextFromScript(String* value, bool html);
    void refuseWithStyleSheet();
    // The focus node of the node's display list is this field's node.
    bool isFocusObject() const;
    // Whether a new selection shows now (the field's display list is not the active
    // window's, the field has the focus, or it always shows its selection).
    bool selectionShowsNow() const;
    // The range the format natives name: both -1 is the whole text, an end of -1 one
    // character from the beginning; anything else outside the text is RangeError 2006.
    void formatRange(int32_t beginIndex, int32_t endIndex, int64_t& from, int64_t& to);
    void checkLineIndex(int32_t lineIndex);
    String* stringOfUtf16(const std::u16string& units);

    Zunder::RCMember<StyleSheetObject> m_styleSheet;
    // gcTrace names m_styleSheet.
};

}  // namespace Quenvar

#pragma once
// The native half of a StyleSheet: the style table (`_styles`), an Object that maps
// lower-case style keys to TextFormat objects, and the CSS scanning the script half
// builds its styles from. Text fields read a style's record through
// `getStyleFormat`, which never lets a script error out: a failed lookup is reported and
// reads as no style.
//
// Errors: ArgumentError 2005 for a style table that is not an Object and, inside the
// lookup, for a table entry that is not a TextFormat.

#include <cstdint>

#include "ApiSlotStorage.h"
#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "storage/sharedobject/TextFormatRecord.h"
#include "text/classic/StyleSheet.h"

namespace Quenvar {

class String;

// A text field reads the sheet through its `StyleSheetImpl` face; the TextField object
// that attached it holds it for as long as it is attached.
class StyleSheetObject : public EventDispatcherObject, public textclassic::StyleSheetImpl {
public:
    StyleSheetObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The record of the TextFormat stored under `key` (lower-cased here), or null.
    virtual const storage::TextFormatRecord* getStyleFormat(std::string_view key);
    const storage::TextFormatRecord* getStyle(std::string_view key) override { return getStyleFormat(key); }

    // ----- natives
    Atom get__styles();
    void set__styles(Atom value);
    // Every text field on a display list of the player that uses this sheet imports
    // its text again through it and is marked changed; a field on no display list takes
    // the change at its next text import.
    void _update();
    Atom _parseCSSInternal(String* css);
    String* _parseCSSFontFamily(String* value);
    uint32_t _parseColor(String* value);

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_text_StyleSheet::instance::Slots m_slots{};

private:
    Zunder::RCMember<ScriptObject> m_styles;
    // gcTrace names m_slots and m_styles.
};

}  // namespace Quenvar

#pragma once
// The fields of a DefineEditText record after its character id and bounds, read in
// record order (little-endian). Each optional group is present when its flag bit is; a
// record that ends inside its layout group leaves the missing layout values 0, and one
// that ends inside a string leaves that string and everything after it absent.

#include <cstdint>
#include <optional>
#include <string>

#include "base/geom/SRECT.h"

namespace coreplayer {
struct SCharacter;
}

namespace textclassic {

enum EditFlag : uint32_t {
    kHasFont = 0x0001,
    kHasMaxChars = 0x0002,
    kHasTextColor = 0x0004,
    kReadOnly = 0x0008,
    kPassword = 0x0010,
    kMultiline = 0x0020,
    kWordWrap = 0x0040,
    kHasInitialText = 0x0080,
    kEmbeddedFonts = 0x0100,
    kHtml = 0x0200,
    kWasStatic = 0x0400,
    kBorder = 0x0800,
    kNotSelectable = 0x1000,
    kHasLayout = 0x2000,
    kAutoSize = 0x4000,
    kHasFontClass = 0x8000,
    // Set while the platform's text editor edits the field: only its box is drawn.
    kDrawSuppress = 0x020000,
    kScriptScrollH = 0x080000,
    kRichClipboard = 0x100000,
    kBackground = 0x200000,
};

struct EditTextRecord {
    Zunder::SRECT bounds{};
    uint16_t flags = 0;
    uint16_t fontId = 0;
    std::string fontClass;
    uint16_t fontHeight = 0;
    uint32_t colorRgba = 0;  // the four bytes as stored: red, green, blue, alpha
    uint16_t maxChars = 0;
    uint8_t align = 0;
    uint16_t leftMargin = 0;
    uint16_t rightMargin = 0;
    int16_t indent = 0;
    int16_t leading = 0;
    std::string variableName;
    std::optional<std::string> initialText;

    bool has(EditFlag flag) const { return (flags & flag) != 0; }
};

// `fontClasses`: the movie runs scripts of the current generation, which may name the
// font by a class instead of an id.
EditTextRecord readEditTextRecord(const uint8_t* data, int64_t length, bool fontClasses);

// The record of an edit-text character from its movie's buffer; none for another kind of
// character or one whose data is not in the buffer.
std::optional<EditTextRecord> editTextRecordOf(const coreplayer::SCharacter& character);

}  // namespace textclassic

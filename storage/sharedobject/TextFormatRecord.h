#pragma once
// The native value behind a script TextFormat and the formats the older text-field
// natives build: every property optional. `setMask` has one bit per property that has a
// value (TextFormatBit); a clear bit reads as undefined, so a new record reports every
// property undefined. `display` has no bit: it always has a value (0, block).
//
// The three strings belong to `core` and start as its empty string; the record lives
// inside a collected object (or on the stack), so its string members are traced with
// it, and they are written through the barrier. The tab stops are owned.

#include <cstdint>
#include <memory>

#include "base/memory/GCMember.h"
#include "vm/core/String.h"

namespace Quenvar {
class AvmCore;
}

namespace storage {

enum TextFormatBit : uint32_t {
    kFontSet = 0x1,
    kSizeSet = 0x2,
    kColorSet = 0x4,
    kBoldSet = 0x8,
    kItalicSet = 0x10,
    kUnderlineSet = 0x20,
    kUrlSet = 0x40,
    kTargetSet = 0x80,
    kAlignSet = 0x100,
    kLeftMarginSet = 0x200,
    kRightMarginSet = 0x400,
    kIndentSet = 0x800,
    kLeadingSet = 0x1000,
    kBlockIndentSet = 0x2000,
    kTabStopsSet = 0x4000,
    kBulletSet = 0x8000,
    kKerningSet = 0x20000,
    kLetterSpacingSet = 0x40000,
};

constexpr int32_t kFontNameLimit = 64;

enum class TextAlign : int32_t { Left = 0, Right = 1, Center = 2, Justify = 3 };
enum class TextDisplay : int32_t { Block = 0, Inline = 1, None = 2, Other = 3 };

struct TextFormatRecord {
    explicit TextFormatRecord(Quenvar::AvmCore* owner);
    TextFormatRecord(const TextFormatRecord&) = delete;
    TextFormatRecord& operator=(const TextFormatRecord&) = delete;

    // A copy of `count` positions (none for a null list or a count below 1); the tab
    // stops count as set either way.
    void setTabStops(const int32_t* positions, int32_t count);
    // Empties the tab stop list and leaves their set bit as it was.
    void clearTabStops();
    // The name up to its first character that no font name holds (a control character,
    // DEL, a quotation mark, "<", ">" or a backslash), at most kFontNameLimit units of it.
    void setFont(Quenvar::String* name);
    bool isSet(TextFormatBit bit) const { return (setMask & bit) != 0; }

    std::unique_ptr<int32_t[]> tabStops;
    int32_t tabCount = 0;
    Quenvar::AvmCore* const core;
    Zunder::RCMember<Quenvar::String> font;
    int32_t size = 0;
    int32_t color = 0;
    Zunder::RCMember<Quenvar::String> url;
    Zunder::RCMember<Quenvar::String> target;
    uint8_t bold = 0, italic = 0, underline = 0;
    TextAlign align = TextAlign::Left;
    int32_t leftMargin = 0, rightMargin = 0, indent = 0, blockIndent = 0, leading = 0;
    uint8_t bullet = 0;
    uint32_t setMask = 0;
    TextDisplay display = TextDisplay::Block;
    uint8_t kerning = 0;
    double letterSpacing = 0;
};

}  // namespace storage

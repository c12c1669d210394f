#pragma once
// The records of a glyph buffer. A `GlyphRecord` is one element of a text block (a
// character that becomes a glyph, a nested group or an inline graphic); it is plain data
// copied by value whenever the buffer is edited. Whatever is large or rarely set lives in
// a `GlyphExtension`: every record starts out pointing at one shared default, which is
// never written, and gets a private copy on its first write (copy on write). A record
// owns its private extension, and the extension owns its ligature component list and
// its saved replacement.
//
// `ClusterMapEntry` ties an element back to the source text: entry i belongs to element
// i, and the entry one past the last element always exists and carries the end position.
// An element's source range runs from its entry to the next entry that starts a source
// character.

#include <cstdint>

namespace coreplayer {

struct GlyphBuffer;

// Element kinds (flags bits 0-2). Kinds below 4 are text.
enum GlyphKind : uint32_t {
    kGlyphKindCharacter = 0,
    kGlyphKindGlyph = 1,
    kGlyphKindSkippedGlyph = 2,
    kGlyphKindSkippedGlyphAlternate = 3,
    kGlyphKindGroup = 4,
    kGlyphKindGraphic = 7,
};

// The break and justification class of an element after the line end.
constexpr uint32_t kLineEndClass = 2;

// Flags word.
constexpr uint32_t kFlagKindMask = 0x7;
constexpr uint32_t kFlagParagraphParity = 1u << 3;
constexpr uint32_t kFlagLevelShift = 4;
constexpr uint32_t kFlagLevelMask = 0x7Fu << kFlagLevelShift;
constexpr uint32_t kFlagUseParagraphParity = 1u << 11;
constexpr uint32_t kFlagDirectionMarkShift = 12;
constexpr uint32_t kFlagDirectionMarkMask = 0x3u << kFlagDirectionMarkShift;
constexpr uint32_t kFlagRotationShift = 14;
constexpr uint32_t kFlagRotationMask = 0x7u << kFlagRotationShift;
constexpr uint32_t kFlagClassShift = 17;
constexpr uint32_t kFlagClassMask = 0x7Fu << kFlagClassShift;
constexpr uint32_t kFlagInvisible = 1u << 24;
constexpr uint32_t kFlagMergedIgnorable = 1u << 25;
constexpr uint32_t kFlagFallbackFace = 1u << 26;

// Format bits word.
constexpr uint32_t kFormatWidthClassMask = 0x3;
constexpr uint32_t kFormatCaseShift = 2;
constexpr uint32_t kFormatCaseMask = 0x7u << kFormatCaseShift;
constexpr uint32_t kFormatTitleVariant = 1u << 5;
constexpr uint32_t kFormatDigitCaseShift = 6;
constexpr uint32_t kFormatDigitCaseMask = 0x3u << kFormatDigitCaseShift;
constexpr uint32_t kFormatDigitWidthShift = 8;
constexpr uint32_t kFormatDigitWidthMask = 0x3u << kFormatDigitWidthShift;
constexpr uint32_t kFormatSlashedZero = 1u << 10;
constexpr uint32_t kFormatMarkAdjustmentPending = 1u << 11;
constexpr uint32_t kFormatScriptShift = 12;
constexpr uint32_t kFormatScriptMask = 0xFFu << kFormatScriptShift;
constexpr uint32_t kFormatShapingClassShift = 20;
constexpr uint32_t kFormatShapingClassMask = 0xFFu << kFormatShapingClassShift;

constexpr uint32_t kUnknownScript = 255;
constexpr uint32_t kDefaultWidthClass = 3;
constexpr uint32_t kDefaultFormatBits = kUnknownScript << kFormatScriptShift | kDefaultWidthClass;
constexpr int32_t kDefaultFontSize = 2048;

// Feature selection bits of an extension.
constexpr uint16_t kFeatureEastAsianVariantMask = 0xF;
constexpr uint16_t kFeatureKanaVariant = 1u << 4;
constexpr uint16_t kFeatureWidthVariantShift = 5;
constexpr uint16_t kFeatureWidthVariantMask = 0x7u << kFeatureWidthVariantShift;
constexpr uint16_t kFeatureProportionalKana = 1u << 8;
constexpr uint16_t kFeatureProportionalAlternates = 1u << 9;
constexpr uint16_t kFeatureItalic = 1u << 10;

// Cluster map position word.
constexpr uint32_t kMapSourceIndexMask = 0x0FFFFFFF;
constexpr uint32_t kMapAtomBoundary = 1u << 29;
constexpr uint32_t kMapWordBoundary = 1u << 30;
constexpr uint32_t kMapSourceStart = 1u << 31;

// Cluster map position flags.
constexpr uint16_t kLigatureRequired = 1, kLigatureCommon = 2, kLigatureDiscretionary = 4,
                   kLigatureHistorical = 8;
constexpr uint16_t kPositionLigatureMask = 0xF;
constexpr uint16_t kPositionBreakShift = 4;
constexpr uint16_t kPositionBreakMask = 0x3u << kPositionBreakShift;
enum BreakValue : uint16_t { kBreakUndecided = 0, kBreakNone = 1, kBreakAllowed = 2, kBreakMandatory = 3 };
constexpr uint16_t kPositionLineEnd = 1u << 6;
constexpr uint16_t kPositionKerningShift = 7;
constexpr uint16_t kPositionKerningMask = 0x3u << kPositionKerningShift;
constexpr uint16_t kPositionAttached = 1u << 9;
constexpr uint16_t kDefaultPositionFlags = 0x0300;

struct ClusterMapEntry {
    uint32_t word = 0;
    uint16_t flags = kDefaultPositionFlags;
    uint16_t reserved = 1;
};

// An inline graphic's box, in layout units relative to its origin.
struct GraphicBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A ligature's component list: `count` boundaries followed by one tail, each pair
// {component flags, map word}. A boundary pair carries the map word of an atom or word
// boundary that fell inside the ligature; bit 0 of its flags says that at least one
// component since the previous boundary is visible. The tail holds the flags of the
// components after the last boundary (its word is 0).
struct LigatureComponent {
    uint32_t flags = 0;
    uint32_t word = 0;
};
constexpr uint32_t kComponentVisible = 1;
struct LigatureComponents {
    uint32_t count = 0;
    LigatureComponent pairs[1];  // count + 1 entries
};

struct GlyphExtension {
    int32_t baselineShift = 0;
    uint8_t dominantBaseline = 3;
    uint8_t alignmentBaseline = 3;
    GlyphBuffer* savedReplacement = nullptr;
    int32_t replacedCount = 0;
    LigatureComponents* ligatureComponents = nullptr;
    int32_t trackingRight = 0;
    int32_t trackingLeft = 0;
    int32_t verticalOffset = 0;
    int32_t xPlacement = 0;
    int32_t yPlacement = 0;
    int32_t yAdvance = 0;
    int32_t boxStart = 0;
    int32_t extraAdvance = 0;
    uint16_t componentIndex = 0;
    uint16_t componentCount = 1;
    uint16_t featureSelection = 0;
};

// The shared default every record starts with.
const GlyphExtension* defaultGlyphExtension();

// A default record is the template of every appended character: a space with the
// default size and format bits and the shared extension. What measuring a line reads
// (kind and class, extension, advance and delta) comes first, and the fields are in an
// order that leaves no padding.
struct GlyphRecord {
    uint32_t code = 0x20;
    uint32_t flags = 0;
    const GlyphExtension* extension = defaultGlyphExtension();
    int32_t advance = 0;
    int32_t justificationDelta = 0;
    int32_t fontSize = kDefaultFontSize;
    uint32_t formatBits = kDefaultFormatBits;
    const void* face = nullptr;
    // The interned locale of a character or glyph, the nested `GlyphBuffer` of a group,
    // the `GraphicBox` of a graphic.
    void* localeOrObject = nullptr;
    void* fallbackContext = nullptr;
    int32_t boxEnd = 0;
    // Colour (24 bits) with alpha in the top byte, then four rendering settings; for a
    // graphic the first two words hold the graphic object.
    uint32_t renderAttributes[5] = {};

    uint32_t kind() const { return flags & kFlagKindMask; }
    void setKind(uint32_t kind) { flags = (flags & ~kFlagKindMask) | (kind & kFlagKindMask); }
    bool isText() const { return kind() < kGlyphKindGroup; }
    uint32_t bidiLevel() const { return (flags & kFlagLevelMask) >> kFlagLevelShift; }
    void setBidiLevel(uint32_t level) { setField(flags, kFlagLevelMask, kFlagLevelShift, level); }
    // The level whose parity gives the element's direction: the paragraph parity (bit 3)
    // for elements after the line end, the embedding level otherwise.
    uint32_t resolvedLevel() const {
        return (flags & kFlagUseParagraphParity) ? (flags & kFlagParagraphParity ? 1 : 0) : bidiLevel();
    }
    uint32_t directionMarks() const { return (flags & kFlagDirectionMarkMask) >> kFlagDirectionMarkShift; }
    void setDirectionMarks(uint32_t marks) {
        setField(flags, kFlagDirectionMarkMask, kFlagDirectionMarkShift, marks);
    }
    uint32_t rotation() const { return (flags & kFlagRotationMask) >> kFlagRotationShift; }
    void setRotation(uint32_t rotation) { setField(flags, kFlagRotationMask, kFlagRotationShift, rotation); }
    uint32_t breakClass() const { return (flags & kFlagClassMask) >> kFlagClassShift; }
    void setBreakClass(uint32_t value) { setField(flags, kFlagClassMask, kFlagClassShift, value); }
    bool isInvisible() const { return flags & kFlagInvisible; }

    uint32_t widthClass() const { return formatBits & kFormatWidthClassMask; }
    void setWidthClass(uint32_t value) { setField(formatBits, kFormatWidthClassMask, 0, value); }
    uint32_t caseClass() const { return (formatBits & kFormatCaseMask) >> kFormatCaseShift; }
    void setCaseClass(uint32_t value) { setField(formatBits, kFormatCaseMask, kFormatCaseShift, value); }
    uint32_t digitCase() const { return (formatBits & kFormatDigitCaseMask) >> kFormatDigitCaseShift; }
    void setDigitCase(uint32_t value) {
        setField(formatBits, kFormatDigitCaseMask, kFormatDigitCaseShift, value);
    }
    uint32_t digitWidth() const { return (formatBits & kFormatDigitWidthMask) >> kFormatDigitWidthShift; }
    void setDigitWidth(uint32_t value) {
        setField(formatBits, kFormatDigitWidthMask, kFormatDigitWidthShift, value);
    }
    uint32_t scriptCode() const { return (formatBits & kFormatScriptMask) >> kFormatScriptShift; }
    void setScriptCode(uint32_t value) { setField(formatBits, kFormatScriptMask, kFormatScriptShift, value); }
    uint32_t shapingClass() const {
        return (formatBits & kFormatShapingClassMask) >> kFormatShapingClassShift;
    }
    void setShapingClass(uint32_t value) {
        setField(formatBits, kFormatShapingClassMask, kFormatShapingClassShift, value);
    }

    static void setField(uint32_t& word, uint32_t mask, uint32_t shift, uint32_t value) {
        word = (word & ~mask) | ((value << shift) & mask);
    }
};

inline uint32_t mapSourceIndex(const ClusterMapEntry& entry) {
    return entry.word & kMapSourceIndexMask;
}
inline BreakValue mapBreakValue(const ClusterMapEntry& entry) {
    return static_cast<BreakValue>((entry.flags & kPositionBreakMask) >> kPositionBreakShift);
}

}  // namespace coreplayer

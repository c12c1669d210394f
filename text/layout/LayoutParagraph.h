#pragma once
// `LayoutParagraph`: the text block's handle on the layout library. It owns one
// `GlyphBuffer` (the paragraph's characters, their formats and, once shaped, their
// glyphs) and drives the stages over it in the order a text block needs them: text and
// per-character formats, the justifier's classes and break preparation, analysis,
// shaping with fallback faces, and line breaking through the line fitter with tab stops.
// Lines cut from it are `LayoutLine`s (`LayoutLine.h`).
//
// Indexes are element indexes of the buffer ("characters"); before shaping one element
// is one code point. Lengths and positions are layout units, 2048 to the pixel. Every
// failure goes to the buffer's error cell (the paragraph's status, first error wins);
// nothing throws, and an operation on a paragraph in error does nothing.

#include <cstdint>

#include "text/layout/GlyphBuffer.h"
#include "text/layout/LineFitter.h"
#include "text/layout/LineJustifier.h"
#include "text/layout/ShapingDriver.h"

namespace coreplayer {

struct LineEndAlternativesProvider;
struct LocaleEntry;
struct SfntFont;

// The character information word: the source index in the low 28 bits (with the map
// word's boundary bits) and the position flags (ligature level, break value, kerning)
// in the high half.
inline uint32_t charInfoSourceIndex(uint64_t word) {
    return static_cast<uint32_t>(word) & kMapSourceIndexMask;
}

// Tab stop alignments answered by the tab callback.
enum LayoutTabAlignment : uint32_t {
    kLayoutTabStart = 1,
    kLayoutTabCenter = 2,
    kLayoutTabDecimal = 3,
    kLayoutTabEnd = 4,
};

struct LayoutTabStop {
    int32_t position = 0;
    uint32_t alignment = kLayoutTabStart;
    // The decimal alignment token.
    const char16_t* token = nullptr;
    int32_t tokenLength = 0;
};

// The tab callbacks of a line break: `nextTabStop` answers the first stop after a
// position (measured from the paragraph's start of the line plus `startOffset`), false
// when there is none (the tab then takes no room).
struct LayoutTabCallbacks {
    bool (*nextTabStop)(void* client, int32_t position, LayoutTabStop* stop) = nullptr;
    void* client = nullptr;
    int32_t startOffset = 0;
};

// Whether the source text at `position` equals `text` over `length` UTF-16 units (the
// decimal tab's token search).
struct LayoutElementCallbacks {
    bool (*textEquals)(void* client, uint32_t position, const char16_t* text, int32_t length) = nullptr;
    void* client = nullptr;
};

struct LayoutBreakResult {
    int32_t contentEnd = 0;  // the end without the spaces hanging past the width
    int32_t lineEnd = 0;
    int32_t unjustifiedWidth = 0;
    int32_t textWidth = 0;
    bool hasTabs = false;
    // The line keeps another form of the text at its end (a hyphenated word), which a
    // break of an earlier line gives back: it has to be broken again after one.
    bool rebreak = false;
};

// The six baseline positions of a font at a size, upwards from the chosen one, by
// baseline code (0 ideographic top, 1 ideographic centre, 2 ideographic bottom,
// 3 roman, 4 ascent, 5 descent), then the distances from the chosen baseline up to the
// ascent and down to the descent.
enum LayoutBaseline : uint32_t {
    kLayoutBaselineIdeographicTop = 0,
    kLayoutBaselineIdeographicCentre = 1,
    kLayoutBaselineIdeographicBottom = 2,
    kLayoutBaselineRoman = 3,
    kLayoutBaselineAscent = 4,
    kLayoutBaselineDescent = 5,
};

struct LayoutLineMetrics {
    int32_t baselines[6] = {};
    int32_t ascent = 0;
    int32_t descent = 0;
};

// The shaping flag word of scaled (non-linear) font metrics.
constexpr uint32_t kShapeScaledMetrics = kShapeScaledMetricsFlag;

struct LayoutParagraph {
    GlyphBuffer* buffer = nullptr;
    // What one line's fitting leaves for the next.
    LineFitterModels fitterModels;

    // A new empty paragraph with the paragraph embedding level (or
    // `kAutomaticParagraphLevel`); null with `error` set when memory is refused.
    static LayoutParagraph* create(FontAllocator* allocator, TextEngineError* error, uint32_t bidiLevel);
    static void destroy(LayoutParagraph* paragraph);
    // Makes room for a text of about `units` UTF-16 units before it is appended, so that
    // the appends need not move what came before.
    static void reserveText(LayoutParagraph* paragraph, int32_t units);

    // Appends the code points of text[begin, end) read by `reader`, each tagged with its
    // source index: `sourceBase` for text[begin], counting UTF-16 units from there. A
    // reader failure is kind 3.
    static void appendText(LayoutParagraph* paragraph, const char16_t* text, int32_t begin, int32_t end,
                           NextCodePointReader reader, uint32_t sourceBase);
    // An inline object of one character at `sourceIndex`: `object` is handed back by the
    // line's inline-object callback, `box` is its extent around its origin.
    static void appendInlineObject(LayoutParagraph* paragraph, uint32_t sourceIndex, void* object,
                                   const GraphicBox& box);

    // Changes the text characters of [begin, end) to another case: 1 upper, 2 lower, 3
    // capitals with small capitals (lower-case letters become capitals of case class 3,
    // drawn by a font's capitals-to-small-capitals forms). One code point stays one, so
    // source indexes keep; a character's locale with its own case rules (Turkish,
    // Azerbaijani) maps the dotted and dotless i as its language does.
    static void applyCaseTransform(LayoutParagraph* paragraph, int32_t begin, int32_t end, uint32_t caseCode);

    static uint32_t charKind(const LayoutParagraph* paragraph, int32_t index);
    static void setCharKind(LayoutParagraph* paragraph, int32_t index, uint32_t kind);
    static bool isTextChar(const LayoutParagraph* paragraph, int32_t index);

    // The 2-bit break value before the character (1: no break allowed, so a line that
    // ends there ends in an emergency break).
    static uint32_t breakAttribute(const LayoutParagraph* paragraph, int32_t index);

    // The justifier's classes over [begin, end) and the break opportunities from them.
    static void setJustifier(LayoutParagraph* paragraph, int32_t begin, int32_t end,
                             const LineJustifier* justifier);
    // The per-character pass before analysis: the text characters of [begin, end) whose
    // face is a symbol font take the code its character map holds them under (a code
    // below 256 it lacks moves to the private-use page it has, U+F000 to U+F2FF); nested
    // runs included.
    static void prePass(LayoutParagraph* paragraph, int32_t begin, int32_t end);
    static void analyzeText(LayoutParagraph* paragraph, int32_t begin, int32_t end);
    // The rotation of the text characters of automatic rotation (4) in [begin, end):
    // `vertical` (1 when the line is turned a quarter clockwise, so that they stand
    // upright in it) for the characters of upright vertical orientation, `other` for the
    // rest; nested runs take 0 for both.
    static void setVertical(LayoutParagraph* paragraph, int32_t begin, int32_t end, uint32_t vertical,
                            uint32_t other);
    // Shapes [begin, end); returns the shaped end. `flags` is the shaping driver's
    // position flag: `kShapeScaledMetrics` gives glyphs the advances of the face
    // scaled to whole pixels rather than its linear ones.
    static int32_t shape(LayoutParagraph* paragraph, int32_t begin, int32_t end,
                         const FallbackFaces* fallback, uint32_t flags);

    // Fits the line from `start` into `width`; the result's ends are element indexes. A
    // line that cannot take even its first cluster ends at `start` unless `forceFit`.
    // `alternatives` offers other forms of a word that overflows the line (hyphenated
    // ones); the paragraph then holds the form kept.
    static void breakLine(LayoutParagraph* paragraph, int32_t start, int32_t end, int32_t width,
                          bool forceFit, LineJustifier* justifier, const LayoutTabCallbacks* tabs,
                          const LayoutElementCallbacks* elements, LayoutBreakResult* result,
                          const LineEndAlternativesProvider* alternatives = nullptr);

    // Places the elements of the line [start, end) across it by their baselines
    // (`alignBaselines`) against the line's metrics.
    static void finishLineRange(LayoutParagraph* paragraph, int32_t start, int32_t end,
                                const LayoutLineMetrics& metrics);
    // The metrics of a line of `face` at `size`, relative to the baseline of code
    // `baselineZero`.
    static void lineMetrics(const SfntFont* face, int32_t size, uint32_t baselineZero, bool vertical,
                            LayoutLineMetrics* out);

    // The source index of the first atom (or word) boundary strictly after (before)
    // `sourceIndex`; `kNoBoundary` when there is none.
    static uint32_t nextBoundary(LayoutParagraph* paragraph, uint32_t sourceIndex, bool wordMode);
    static uint32_t previousBoundary(LayoutParagraph* paragraph, uint32_t sourceIndex, bool wordMode);
};

TextEngineError runStatus(const LayoutParagraph* paragraph);
int32_t runLength(const LayoutParagraph* paragraph);
FontAllocator* runAllocator(const LayoutParagraph* paragraph);
// The map word in the low half, the position flags in bits 32-47.
uint64_t runCharInfo(const LayoutParagraph* paragraph, int32_t index);

// Per-character formats; an index outside the paragraph is ignored. A text block sets
// each of them for every character, so they are worked out where they are called.
inline bool isParagraphIndex(const LayoutParagraph* paragraph, int32_t index) {
    return paragraph && paragraph->buffer && index >= 0 && index < paragraph->buffer->count;
}
inline void setCharFont(LayoutParagraph* paragraph, int32_t index, const SfntFont* face) {
    if (isParagraphIndex(paragraph, index)) paragraph->buffer->records[index].face = face;
}
inline void setCharFontSize(LayoutParagraph* paragraph, int32_t index, int32_t size) {
    if (isParagraphIndex(paragraph, index)) paragraph->buffer->records[index].fontSize = size;
}
inline void setCharLocale(LayoutParagraph* paragraph, int32_t index, const LocaleEntry* locale) {
    if (!isParagraphIndex(paragraph, index)) return;
    GlyphRecord& record = paragraph->buffer->records[index];
    if (record.isText()) record.localeOrObject = const_cast<LocaleEntry*>(locale);
}
// The extension fields below are shared until an element changes one: the same value
// again changes nothing.
inline void setCharTrackingLeft(LayoutParagraph* paragraph, int32_t index, int32_t tracking) {
    if (isParagraphIndex(paragraph, index) &&
        paragraph->buffer->records[index].extension->trackingLeft != tracking)
        setTrackingLeft(paragraph->buffer, index, tracking);
}
inline void setCharTrackingRight(LayoutParagraph* paragraph, int32_t index, int32_t tracking) {
    if (isParagraphIndex(paragraph, index) &&
        paragraph->buffer->records[index].extension->trackingRight != tracking)
        setTrackingRight(paragraph->buffer, index, tracking);
}
inline void setCharPositionField(LayoutParagraph* paragraph, int32_t index, uint16_t mask, uint32_t shift,
                                 uint32_t value) {
    if (!isParagraphIndex(paragraph, index)) return;
    ClusterMapEntry& entry = paragraph->buffer->map[index];
    entry.flags = static_cast<uint16_t>((entry.flags & ~mask) | ((value << shift) & mask));
}
inline void setCharBreakAttribute(LayoutParagraph* paragraph, int32_t index, uint32_t value) {
    setCharPositionField(paragraph, index, kPositionBreakMask, kPositionBreakShift, value);
}
inline void setCharLigatureLevel(LayoutParagraph* paragraph, int32_t index, uint32_t levels) {
    setCharPositionField(paragraph, index, kPositionLigatureMask, 0, levels);
}
// 0 off, 1 on, 2 automatic.
inline void setCharKerning(LayoutParagraph* paragraph, int32_t index, uint32_t mode) {
    setCharPositionField(paragraph, index, kPositionKerningMask, kPositionKerningShift, mode);
}
// Dominant baseline, alignment baseline and baseline shift (layout units, positive up).
inline void setCharBaseline(LayoutParagraph* paragraph, int32_t index, uint8_t dominant, uint8_t alignment,
                            int32_t shift) {
    if (!isParagraphIndex(paragraph, index)) return;
    GlyphBuffer* buffer = paragraph->buffer;
    if (buffer->records[index].extension->dominantBaseline != dominant)
        setDominantBaseline(buffer, index, dominant);
    if (buffer->records[index].extension->alignmentBaseline != alignment)
        setAlignmentBaseline(buffer, index, alignment);
    if (buffer->records[index].extension->baselineShift != shift) setBaselineShift(buffer, index, shift);
}
inline void setCharCase(LayoutParagraph* paragraph, int32_t index, uint32_t caseClass) {
    if (isParagraphIndex(paragraph, index)) paragraph->buffer->records[index].setCaseClass(caseClass);
}
inline void setCharDigitCase(LayoutParagraph* paragraph, int32_t index, uint32_t digitCase) {
    if (isParagraphIndex(paragraph, index)) paragraph->buffer->records[index].setDigitCase(digitCase);
}
inline void setCharDigitWidth(LayoutParagraph* paragraph, int32_t index, uint32_t digitWidth) {
    if (isParagraphIndex(paragraph, index)) paragraph->buffer->records[index].setDigitWidth(digitWidth);
}
inline void setCharRotation(LayoutParagraph* paragraph, int32_t index, uint32_t rotation) {
    if (isParagraphIndex(paragraph, index)) paragraph->buffer->records[index].setRotation(rotation);
}
inline uint32_t charRotation(const LayoutParagraph* paragraph, int32_t index) {
    return isParagraphIndex(paragraph, index) ? paragraph->buffer->records[index].rotation() : 0;
}
// The colour word (alpha in the top byte) and the hinting and rendering codes the
// line's glyph callback hands back.
inline void setCharStyle(LayoutParagraph* paragraph, int32_t index, uint32_t argb, uint32_t hinting,
                         uint32_t rendering) {
    if (!isParagraphIndex(paragraph, index)) return;
    GlyphRecord& record = paragraph->buffer->records[index];
    if (!record.isText()) return;
    record.renderAttributes[0] = argb & 0xFFFFFF;
    record.renderAttributes[1] = argb >> 24;
    record.renderAttributes[2] = hinting;
    record.renderAttributes[3] = rendering;
}

}  // namespace coreplayer

#pragma once
// `GlyphBuffer`: the element array with its parallel cluster map in which all layout of
// one text block happens. The glue fills it from the block's content elements, the
// analysis, break, shaping and fitting stages annotate and rewrite it in place, and the
// render-list encoder reads the final glyphs and positions.
//
// Invariants:
// - `map` has capacity + 1 entries and entry `count` always exists: it carries the end
//   position of the text. Every edit keeps element i paired with entry i.
// - Growth is exact: an append or a multiple substitution reserves precisely what it
//   needs, never a doubled capacity. `capacity` is that exact reservation; the arrays
//   themselves may hold `allocated` >= capacity elements, so that a run of appends does
//   not move them each time.
// - Every failure goes into the buffer's own `error` cell (the first one wins), and an
//   operation that needs memory leaves the buffer as it was when that memory is refused.
//   Operations that start from a buffer in error state do nothing; so does an edit whose
//   indexes lie outside the elements.
// - A record owns its private extension, a group its nested buffer and a graphic its
//   box; `destroyGlyphBuffer` frees them all, recursively.
// - `lastReplacement` is the highest index whose extension holds a saved replacement,
//   or -1.

#include <cstdint>

#include "text/layout/GlyphRecord.h"
#include "text/layout/TextEngineError.h"
#include "text/layout/fonts/FixedPoint.h"

namespace coreplayer {

constexpr uint32_t kAutomaticParagraphLevel = 0xFFFFFFFF;
constexpr uint32_t kNoBoundary = 0xFFFFFFFF;

struct GlyphBuffer {
    TextEngineError error = 0;
    FontAllocator* allocator = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t allocated = 0;  // elements the arrays hold (map: one more)
    GlyphRecord* records = nullptr;
    ClusterMapEntry* map = nullptr;
    uint32_t paragraphLevel = 0;
    // Every map word carrying an atom boundary, in text order, nested groups and
    // ligature component lists included; built by the first boundary lookup and dropped
    // by every edit of the map.
    int32_t boundaryCount = -1;  // -1 until built
    uint32_t* boundaryCache = nullptr;
    uint32_t trackingUsed = 0;
    int32_t lastReplacement = -1;
    // A nested run's metrics as its owner measured them (the six baselines, its ascent
    // and its descent, upwards from its baseline); a run turned a quarter takes its
    // ascent to its descent as its advance along the line.
    bool hasRunMetrics = false;
    int32_t runMetrics[8] = {};
};

// Reads one code point of `text` at `*position` (never at or past `end`), advances
// `*position` by the UTF-16 units it used and returns the scalar, or a negative value
// for malformed text.
using NextCodePointReader = int32_t (*)(const char16_t* text, int32_t* position, int32_t end);

// Life cycle and storage.
GlyphBuffer* createGlyphBuffer(FontAllocator* allocator, TextEngineError* error, uint32_t paragraphLevel);
void destroyGlyphBuffer(GlyphBuffer* buffer);
bool reserveGlyphs(GlyphBuffer* buffer, int32_t n);
// Makes room for `n` elements in all without reserving them, so that appends up to
// that many do not move the arrays; refused memory is left for those appends to meet.
void reserveGlyphRoom(GlyphBuffer* buffer, int32_t n);
void appendText(GlyphBuffer* buffer, const char16_t* text, int32_t start, int32_t end,
                NextCodePointReader reader, uint32_t sourceIndex);
inline int32_t glyphCount(const GlyphBuffer* buffer) {
    return buffer->count;
}
inline TextEngineError glyphBufferError(const GlyphBuffer* buffer) {
    return buffer->error;
}
inline void setGlyphBufferError(GlyphBuffer* buffer, TextEngineError code) {
    setFirstError(&buffer->error, code);
}
inline FontAllocator* glyphBufferAllocator(const GlyphBuffer* buffer) {
    return buffer->allocator;
}

// Plain fields are read and written in place through these.
inline GlyphRecord& glyphAt(GlyphBuffer* buffer, int32_t index) {
    return buffer->records[index];
}
inline const GlyphRecord& glyphAt(const GlyphBuffer* buffer, int32_t index) {
    return buffer->records[index];
}
inline ClusterMapEntry& mapEntryAt(GlyphBuffer* buffer, int32_t index) {
    return buffer->map[index];
}
inline const ClusterMapEntry& mapEntryAt(const GlyphBuffer* buffer, int32_t index) {
    return buffer->map[index];
}
// Frees the boundary cache; the next boundary lookup builds it again.
void releaseBoundaryCache(GlyphBuffer* buffer);
// Writes a position word and drops the boundary cache that may hold the old one.
inline void setMapWord(GlyphBuffer* buffer, int32_t index, uint32_t word) {
    if (index < 0 || index > buffer->count) return;
    buffer->map[index].word = word;
    if (buffer->boundaryCount >= 0 || buffer->boundaryCache) releaseBoundaryCache(buffer);
}

// Extension fields. Reads go through the shared default until a first write; each
// setter makes the private copy first (kind 1 when that fails, and the write is dropped)
// and does nothing when the value is unchanged.
inline const GlyphExtension& glyphExtension(const GlyphBuffer* buffer, int32_t index) {
    return *buffer->records[index].extension;
}
bool hasPrivateExtension(const GlyphBuffer* buffer, int32_t index);
void setBaselineShift(GlyphBuffer* buffer, int32_t index, int32_t shift);
void setDominantBaseline(GlyphBuffer* buffer, int32_t index, uint8_t kind);
void setAlignmentBaseline(GlyphBuffer* buffer, int32_t index, uint8_t kind);
// Tracking in 1/2048 of the font size; a non-zero value sets the buffer's tracking flag.
void setTrackingRight(GlyphBuffer* buffer, int32_t index, int32_t tracking);
void setTrackingLeft(GlyphBuffer* buffer, int32_t index, int32_t tracking);
void setVerticalOffset(GlyphBuffer* buffer, int32_t index, int32_t offset);
void setBoxStart(GlyphBuffer* buffer, int32_t index, int32_t start);
void setExtraAdvance(GlyphBuffer* buffer, int32_t index, int32_t advance);
void setComponentPosition(GlyphBuffer* buffer, int32_t index, uint16_t componentIndex,
                          uint16_t componentCount);
void setFeatureSelection(GlyphBuffer* buffer, int32_t index, uint16_t bits);
// Adds to (or sets) x placement, y placement, the x advance (the extra advance) and the
// y advance. Adding a vertical placement clears the pending mark-attachment adjustment.
void addPositionAdjustment(GlyphBuffer* buffer, int32_t index, int32_t dxPlacement, int32_t dyPlacement,
                           int32_t dxAdvance, int32_t dyAdvance);
void setPositionAdjustment(GlyphBuffer* buffer, int32_t index, int32_t xPlacement, int32_t yPlacement,
                           int32_t xAdvance, int32_t yAdvance);

// Graphics and groups.
void setGraphicBox(GlyphBuffer* buffer, int32_t index, const GraphicBox& box);
const GraphicBox* graphicBox(const GlyphBuffer* buffer, int32_t index);
void setGraphicObject(GlyphBuffer* buffer, int32_t index, void* object);
void* graphicObject(const GlyphBuffer* buffer, int32_t index);
inline GlyphBuffer* groupBuffer(const GlyphBuffer* buffer, int32_t index) {
    const GlyphRecord& record = buffer->records[index];
    return record.kind() == kGlyphKindGroup ? static_cast<GlyphBuffer*>(record.localeOrObject) : nullptr;
}
// advance + justification delta + extra advance; for a group the sum over its nested
// elements whose class is not the line-end class, or, for a group turned a quarter
// that has run metrics, its ascent to its descent.
int32_t groupTotalAdvance(const GlyphBuffer* buffer, int32_t index);
inline int32_t totalAdvance(const GlyphBuffer* buffer, int32_t index) {
    const GlyphRecord& record = buffer->records[index];
    if (record.kind() == kGlyphKindGroup && record.localeOrObject) return groupTotalAdvance(buffer, index);
    return addSaturated(addSaturated(record.advance, record.justificationDelta),
                        record.extension->extraAdvance);
}
// The total advance without the justification delta an earlier fitting left on the
// element (a group's nested deltas count): what fitting measures.
inline int32_t naturalAdvance(const GlyphBuffer* buffer, int32_t index) {
    const GlyphRecord& record = buffer->records[index];
    if (record.kind() == kGlyphKindGroup) return totalAdvance(buffer, index);
    // Most elements carry no delta, which the total would add and take away again.
    if (record.justificationDelta == 0) return addSaturated(record.advance, record.extension->extraAdvance);
    return subSaturated(totalAdvance(buffer, index), record.justificationDelta);
}
// The length of a nested run along its own baseline: the sum of the advances of its
// elements whose class is not the line-end class.
int32_t nestedRunLength(const GlyphBuffer* nested);
// Stores the metrics of the group at `index` (nothing for another element).
void setRunMetrics(GlyphBuffer* buffer, int32_t index, const int32_t metrics[8]);

// Navigation.
inline int32_t nextClusterStart(const GlyphBuffer* buffer, int32_t index, int32_t end) {
    if (end > buffer->count) end = buffer->count;
    for (int32_t i = index + 1 > 0 ? index + 1 : 0; i < end; ++i)
        if (buffer->map[i].word & kMapAtomBoundary) return i;
    return end;
}
int32_t previousClusterStart(const GlyphBuffer* buffer, int32_t index);
// The source index of the nearest boundary strictly after (before) `sourceIndex`: a word
// boundary in word mode, an atom boundary otherwise; `kNoBoundary` when there is none.
uint32_t findNextBoundary(GlyphBuffer* buffer, uint32_t sourceIndex, bool wordMode);
uint32_t findPreviousBoundary(GlyphBuffer* buffer, uint32_t sourceIndex, bool wordMode);

// Editing.
void replaceWithGlyphs(GlyphBuffer* buffer, int32_t index, const uint32_t* glyphs, int32_t n);
void ligateRange(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t glyph);
void ligateSet(GlyphBuffer* buffer, const int32_t* indexes, int32_t n, uint32_t glyph);
void deleteGlyph(GlyphBuffer* buffer, int32_t index);
void moveGlyphs(GlyphBuffer* buffer, int32_t from, int32_t count, int32_t to);
void makeGroup(GlyphBuffer* buffer, int32_t start, int32_t end);
// Moves the source's [sourceStart, sourceEnd) into [start, end) and keeps the replaced
// elements as the first new element's saved replacement. False (and nothing changed)
// for an empty source range or a failure.
bool replaceRange(GlyphBuffer* buffer, int32_t start, int32_t end, GlyphBuffer* source, int32_t sourceStart,
                  int32_t sourceEnd);
// Elements held out of a buffer while the elements before them are edited, so that an
// edit there moves only what comes before the held ones. The buffer keeps [0, from) and
// its map entry `from` as the end entry (the first held element's own); held elements
// come back in order with their map entries. Holding needs a buffer without saved
// replacements; `holdGlyphs` answers false for any other, and with kind 1 in the buffer
// when the storage is refused (the buffer then as it was).
struct HeldGlyphs {
    void* block = nullptr;  // the storage the held elements lie in, freed on release
    GlyphRecord* records = nullptr;
    ClusterMapEntry* map = nullptr;  // the entry after each held element's own
    int32_t count = 0;
    int32_t returned = 0;
    int32_t remaining() const { return count - returned; }
};
bool holdGlyphs(GlyphBuffer* buffer, int32_t from, HeldGlyphs* held);
// Appends the next n held elements (fewer when fewer are held); when the arrays must grow
// they grow once for everything still held, and a refusal (kind 1) keeps them held.
bool returnHeldGlyphs(GlyphBuffer* buffer, HeldGlyphs* held, int32_t n);
// Appends everything still held and frees the storage; elements that find no room
// because memory was refused are freed with what they own.
void releaseHeldGlyphs(GlyphBuffer* buffer, HeldGlyphs* held);
// Puts back the saved replacement of the element at `index`, or with `all` every saved
// replacement from the last one down to `index`; returns the change in element count.
int32_t restoreReplacement(GlyphBuffer* buffer, int32_t index, bool all);

// Feature support: one bit per value of every format property present in a range.
struct FeatureProperties {
    uint32_t masks[2] = {0, 0};
    bool has(uint32_t group, uint32_t bit) const {
        return group < 2 && bit < 32 && (masks[group] >> bit & 1);
    }
};
// Bit positions: the property's base plus its value.
enum FeaturePropertyBase : uint32_t {
    // masks[0]
    kPropertyCaseClass = 0,     // values 0-4
    kPropertyTitleVariant = 5,  // 0-1
    kPropertyDigitCase = 7,     // 0-2
    kPropertyDigitWidth = 10,   // 0-2
    kPropertySlashedZero = 13,  // 0-1
    kPropertyKerning = 15,      // 0-3
    // masks[1]
    kPropertyEastAsianVariant = 0,         // 0-10
    kPropertyKanaVariant = 11,             // 0-1
    kPropertyWidthVariant = 13,            // 0-5
    kPropertyProportionalKana = 19,        // 0-1
    kPropertyProportionalAlternates = 21,  // 0-1
    kPropertyItalic = 23,                  // 0-1
};
FeatureProperties collectFeatureProperties(const GlyphBuffer* buffer, int32_t start, int32_t end);

}  // namespace coreplayer

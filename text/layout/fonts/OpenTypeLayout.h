#pragma once
// The table-driven half of shaping: feature selection in a font's GSUB or GPOS table for
// one script and language system, the merged lookup list in LookupList order, and every
// lookup subtable type of both tables applied to a glyph run that belongs to the text
// layout engine. GDEF supplies glyph classes, mark attachment classes, mark glyph sets
// and ligature carets.
//
// Every read goes through the table's stream (an offset outside the table is a kind 0x06
// error in the run's status, which ends the application). Nested lookups of contexts go
// at most `kLayoutNestingLimit` levels deep (deeper records are not applied, so a lookup
// that names itself ends there), and one `layoutApply` tries at most
// `kLayoutWorkBudget` subtables and inserts at most that many glyphs before it stops
// with `kLayoutBudgetExhausted`.

#include <cstddef>
#include <cstdint>

#include "text/layout/fonts/FontStream.h"

namespace coreplayer {

struct SfntFont;

constexpr uint32_t kTableGsub = fontTag('G', 'S', 'U', 'B');
constexpr uint32_t kTableGpos = fontTag('G', 'P', 'O', 'S');
constexpr uint32_t kLayoutNestingLimit = 16;
constexpr uint32_t kLayoutWorkBudget = 4000000;
constexpr uint32_t kLayoutBudgetExhausted = fontErrorCode(0x901, 0x14, kFontLimit);

// One glyph's positioning values in font units.
struct GlyphPosition {
    int32_t xPlacement = 0, yPlacement = 0, xAdvance = 0, yAdvance = 0;
    bool operator==(const GlyphPosition&) const = default;
};

// The glyph run the lookups edit: the layout engine's representation behind the
// operations the lookups need. Edits that need memory record their failure in `status`.
class LayoutGlyphRun {
public:
    virtual ~LayoutGlyphRun() = default;
    virtual FontStatus* status() = 0;
    virtual FontAllocator* allocator() = 0;
    virtual int32_t length() = 0;
    virtual uint32_t glyph(int32_t index) = 0;
    virtual void setGlyph(int32_t index, uint32_t glyph) = 0;
    // Replaces the glyph at `index` by `count` glyphs.
    virtual void replaceWithGlyphs(int32_t index, const uint32_t* glyphs, int32_t count) = 0;
    // Replaces [start, end) by one glyph.
    virtual void ligateRange(int32_t start, int32_t end, uint32_t glyph) = 0;
    // Replaces the glyphs at the ascending `indices` by one glyph at the first of them;
    // the glyphs between them stay, after it.
    virtual void ligateSet(const int32_t* indices, int32_t count, uint32_t glyph) = 0;
    virtual uint32_t componentIndex(int32_t index) = 0;
    virtual uint32_t componentCount(int32_t index) = 0;
    virtual void setComponentIndex(int32_t index, uint32_t component) = 0;
    virtual void setComponentCount(int32_t index, uint32_t count) = 0;
    virtual uint32_t bidiLevel(int32_t index) = 0;
    virtual GlyphPosition position(int32_t index) = 0;
    virtual void setPosition(int32_t index, const GlyphPosition& position) = 0;
    // The character carries the no-mark flag: no mark can attach to or be this glyph.
    virtual bool noMark(int32_t index) = 0;
    virtual void clearAttachmentPending(int32_t index) = 0;
    virtual void markAttached(int32_t index) = 0;
    virtual bool aborted() = 0;

    // The glyph at `index`, read in place when the run keeps its glyph ids in memory at
    // a fixed stride, else asked of `glyph`. Always inlined: the lookups' walks read every
    // glyph through it.
    [[gnu::always_inline]] uint32_t glyphAt(int32_t index) const {
        if (glyphIds_) return *reinterpret_cast<const uint32_t*>(glyphIds_ + size_t(index) * glyphStride_);
        return const_cast<LayoutGlyphRun*>(this)->glyph(index);
    }
    // Whether `glyphAt` reads in place, without asking the run.
    bool readsGlyphsInPlace() const { return glyphIds_ != nullptr; }
    // Where `glyphAt` reads in place (null when it asks), with the distance in bytes
    // between neighbours in `stride`.
    const uint8_t* glyphIdsInPlace(size_t* stride) const {
        *stride = glyphStride_;
        return glyphIds_;
    }

protected:
    // Where the run's glyph ids lie (the first one's address and the distance in bytes
    // between neighbours), or null; the run keeps them current across its edits.
    const uint8_t* glyphIds_ = nullptr;
    size_t glyphStride_ = 0;
};

// Asked before a lookup acts on the glyphs at `indices`; 0 forbids the action.
// `features` are the indices (into the caller's requested tags) of the features that
// brought the lookup.
using LayoutFilter = int (*)(void* object, LayoutGlyphRun* run, const int32_t* indices, int32_t count,
                             const uint32_t* features, int32_t featureCount);

// The first class range of a format 2 GDEF glyph class definition.
struct GdefTable {
    FontAllocator* allocator = nullptr;
    uint32_t firstStart = 0, firstEnd = 0, firstClass = 0;
};

struct LayoutFeature {
    uint32_t tag = 0;
    uint32_t lookupCount = 0;
    uint16_t* lookups = nullptr;  // ascending
};

struct FeatureSet {
    FontAllocator* allocator = nullptr;
    uint32_t lookupListOffset = 0;
    uint32_t count = 0;
    LayoutFeature* features = nullptr;
};

struct LookupEntry {
    uint32_t offset = 0;   // of the Lookup table
    uint32_t feature = 0;  // index of the requested tag
    uint32_t index = 0;    // lookup index
};

struct LookupList {
    FontAllocator* allocator = nullptr;
    uint32_t count = 0;
    LookupEntry* entries = nullptr;
};

GdefTable* gdefOpen(FontAllocator* allocator, FontStatus* status, FontStream* gdef);
void gdefClose(GdefTable* table);

int layoutHasScript(FontStatus* status, const SfntFont* font, bool gsub, uint32_t script);
int layoutHasLookups(const SfntFont* font, FontStatus* status, uint32_t table, uint32_t script,
                     uint32_t language, const uint32_t* features, uint32_t featureCount);
// Applies the requested features' lookups to [rangeStart, rangeEnd) of the run, with
// backtrack and lookahead bounded by [contextStart, contextEnd); returns the new range end.
int32_t layoutApply(SfntFont* font, uint32_t table, uint32_t script, uint32_t language,
                    const uint32_t* features, uint32_t featureCount, LayoutGlyphRun* run,
                    int32_t contextStart, int32_t contextEnd, int32_t rangeStart, int32_t rangeEnd,
                    LayoutFilter filter, void* filterObject);
int32_t ligatureCarets(FontStatus* status, const SfntFont* font, uint32_t glyph, int32_t* carets,
                       int32_t capacity);

FeatureSet* featureSetOpen(FontAllocator* allocator, FontStatus* status, FontStream* table, uint32_t script,
                           uint32_t language, bool vertical, uint32_t tableTag);
void featureSetClose(FeatureSet* set);
LookupList* lookupListOpen(FontAllocator* allocator, FontStatus* status, FontStream* table,
                           const FeatureSet* set, const uint32_t* features, uint32_t featureCount);
void lookupListClose(LookupList* list);
uint32_t lookupListCount(FontStatus* status, const LookupList* list);

// Frees what `layoutApply` keeps of a face between calls: the lookup digests (quick
// coverage tests per lookup), the last merged lookup list of each table and the GDEF
// glyph classes, made again on their next use.
void releaseLookupDigests(SfntFont* font);

uint32_t coverageIndex(FontStream* stream, FontStatus* status, uint32_t glyph, uint32_t coverage);
uint32_t glyphClass(FontStream* stream, FontStatus* status, uint32_t glyph, uint32_t classDef);

}  // namespace coreplayer

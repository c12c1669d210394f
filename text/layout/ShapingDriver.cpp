/*
 * Shapes a glyph buffer in place, run by run, turning characters into positioned glyphs in layout
 * units. `shapeGlyphBuffer` cuts the buffer into text runs of one script and bidi level, lets the
 * script's shaper substitute characters, maps them to glyphs with fallback faces, then positions
 * stretches that share a face and size. The shapers come back through `applyOpenTypeFeatures`,
 * which runs GSUB, reads advances, then applies kerning and GPOS in font units; mark correction
 * and scaling follow. Steps that change the element count return the new end, and callers must
 * carry it on. The buffer's error field stops the later steps.
 */
#include "text/layout/ShapingDriver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>

#include "text/layout/ScriptShapers.h"
#include "text/layout/UnicodeProperties.h"
#include "text/layout/fonts/FixedPoint.h"
#include "text/layout/fonts/FontAllocator.h"
#include "text/layout/fonts/OpenTypeLayout.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {
namespace {

// Both the lookup calls and the kern query pass this language tag, so the choice of lookups
// depends on the script tag and the features, not on the text's locale.
constexpr uint32_t kShapingLanguage = fontTag('d', 'f', 'l', 't');
constexpr uint32_t kShapingKernFeature = fontTag('k', 'e', 'r', 'n');
// Bounds two arrays that must agree: the entries in `SelectedFeatures` and the tags in
// `applyFeatureList`. Raising it also raises the stack use of both functions.
constexpr int32_t kShapingFeatureLimit = 64;
// Up to this many elements from where shaping starts, it edits the buffer in place.
constexpr int32_t kShapingHoldAtLeast = 64;

// The glyph buffer as the lookup engine's run: buffer indexes are run indexes, and the
// lookup engine allocates through the buffer's own memory record.
class ShapingBufferRun final : public LayoutGlyphRun {
public:
    // The run keeps a raw pointer to the first record's code and the record size as stride, so
    // glyph ids can be read by stepping through the records. Whatever moves the record array must
    // be followed by `keepGlyphIds`, or the pointer is left dangling.
    explicit ShapingBufferRun(GlyphBuffer* buffer) : buffer_(buffer) { keepGlyphIds(); }
    FontStatus* status() override { return &buffer_->error; }
    FontAllocator* allocator() override { return buffer_->allocator; }
    int32_t length() override { return buffer_->count; }
    uint32_t glyph(int32_t index) override { return buffer_->records[index].code; }
    void setGlyph(int32_t index, uint32_t glyph) override { buffer_->records[index].code = glyph; }
    void replaceWithGlyphs(int32_t index, const uint32_t* glyphs, int32_t count) override {
        coreplayer::replaceWithGlyphs(buffer_, index, glyphs, count);
        keepGlyphIds();  // the records may have moved
    }
    void ligateRange(int32_t start, int32_t end, uint32_t glyph) override {
        coreplayer::ligateRange(buffer_, start, end, glyph);
    }
    void ligateSet(const int32_t* indices, int32_t count, uint32_t glyph) override {
        coreplayer::ligateSet(buffer_, indices, count, glyph);
    }
    uint32_t componentIndex(int32_t index) override { return glyphExtension(buffer_, index).componentIndex; }
    uint32_t componentCount(int32_t index) override { return glyphExtension(buffer_, index).componentCount; }
    // `setComponentPosition` writes index and count together, so each of these two setters reads
    // the other value back and passes it on unchanged. Both values are narrowed to 16 bits.
    void setComponentIndex(int32_t index, uint32_t component) override {
        setComponentPosition(buffer_, index, static_cast<uint16_t>(component),
                             glyphExtension(buffer_, index).componentCount);
    }
    void setComponentCount(int32_t index, uint32_t count) override {
        setComponentPosition(buffer_, index, glyphExtension(buffer_, index).componentIndex,
                             static_cast<uint16_t>(count));
    }
    uint32_t bidiLevel(int32_t index) override { return buffer_->records[index].resolvedLevel(); }
    // The engine's x advance is the extension's `extraAdvance`, an adjustment kept apart from the
    // advance in the record. A pair adjustment added from the kern table is therefore already
    // visible here when GPOS runs.
    GlyphPosition position(int32_t index) override {
        const GlyphExtension& e = glyphExtension(buffer_, index);
        return {e.xPlacement, e.yPlacement, e.extraAdvance, e.yAdvance};
    }
    void setPosition(int32_t index, const GlyphPosition& p) override {
        setPositionAdjustment(buffer_, index, p.xPlacement, p.yPlacement, p.xAdvance, p.yAdvance);
    }
    bool noMark(int32_t) override { return false; }
    // Works as a pair with `markAttached`: `correctMarkPlacements` moves a glyph only if this bit
    // is cleared and `kPositionAttached` is set. `applyOpenTypeFeatures` puts both back to the
    // unattached state before GPOS.
    void clearAttachmentPending(int32_t index) override {
        buffer_->records[index].formatBits &= ~kFormatMarkAdjustmentPending;
    }
    void markAttached(int32_t index) override { buffer_->map[index].flags |= kPositionAttached; }
    bool aborted() override { return failed(&buffer_->error); }

private:
    void keepGlyphIds() {
        glyphIds_ = buffer_->records ? reinterpret_cast<const uint8_t*>(&buffer_->records->code) : nullptr;
        glyphStride_ = sizeof(GlyphRecord);
    }

    GlyphBuffer* buffer_;
};

// Lives on the stack of `applyFeatureList` for one lookup pass. `entries` must have the same order
// as the tag array given to `layoutApply`, because the filter gets feature numbers, not tags.
struct ShapingFilterState {
    const GlyphBuffer* buffer;
    const FeatureEntry* entries;
};

// A lookup brought by several features acts when one of them accepts the match.
int shapingFeatureFilter(void* object, LayoutGlyphRun*, const int32_t* indices, int32_t count,
                         const uint32_t* features, int32_t featureCount) {
    // Each number in `features` indexes `entries`. An entry without a predicate accepts at once;
    // otherwise the predicate sees the buffer indexes of the whole match. If all the features
    // refuse, the result 0 keeps the lookup from acting there.
    auto* state = static_cast<ShapingFilterState*>(object);
    for (int32_t k = 0; k < featureCount; ++k) {
        const FeatureEntry& entry = state->entries[features[k]];
        if (!entry.predicate || entry.predicate(state->buffer, indices, count, entry.required)) return 1;
    }
    return 0;
}

// Runs the test over the matched buffer indexes, which need not be adjacent, and stops at the
// first glyph that fails. One refusing glyph thus blocks the whole match, and an empty match
// passes.
template <typename Field>
bool everyGlyph(const GlyphBuffer* buffer, const int32_t* indexes, int32_t count, Field field) {
    for (int32_t k = 0; k < count; ++k)
        if (!field(buffer->records[indexes[k]], buffer->map[indexes[k]])) return false;
    return true;
}

uint32_t eastAsianVariant(const GlyphRecord& r) {
    return r.extension->featureSelection & kFeatureEastAsianVariantMask;
}
uint32_t widthVariant(const GlyphRecord& r) {
    return (r.extension->featureSelection & kFeatureWidthVariantMask) >> kFeatureWidthVariantShift;
}
bool selectionFlag(const GlyphRecord& r, uint16_t flag) {
    return (r.extension->featureSelection & flag) != 0;
}

bool caseClassIs(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t v) {
    return everyGlyph(b, x, n,
                      [v](const GlyphRecord& r, const ClusterMapEntry&) { return r.caseClass() == v; });
}
// Case class 1 counts as both upper case and title case, so a glyph of class 1 satisfies this
// predicate and `titleCase` alike. The last parameter is unused, but the signature has to fit
// `FeaturePredicate`.
bool upperCase(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t) {
    return everyGlyph(b, x, n, [](const GlyphRecord& r, const ClusterMapEntry&) {
        return r.caseClass() == 1 || r.caseClass() == 2;
    });
}
bool titleCase(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t) {
    return everyGlyph(b, x, n, [](const GlyphRecord& r, const ClusterMapEntry&) {
        return r.caseClass() == 1 || (r.formatBits & kFormatTitleVariant);
    });
}
bool eastAsianIs(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t v) {
    return everyGlyph(b, x, n,
                      [v](const GlyphRecord& r, const ClusterMapEntry&) { return eastAsianVariant(r) == v; });
}
// Needs two things of each glyph: the kana selection flag and the rotation in `v`. This is how one
// selection serves two features, 'hkna' at rotation 0 and 'vkna' at rotation 1.
bool kanaRotation(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t v) {
    return everyGlyph(b, x, n, [v](const GlyphRecord& r, const ClusterMapEntry&) {
        return selectionFlag(r, kFeatureKanaVariant) && r.rotation() == v;
    });
}
bool rotationIs(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t v) {
    return everyGlyph(b, x, n,
                      [v](const GlyphRecord& r, const ClusterMapEntry&) { return r.rotation() == v; });
}
bool alternatesRotation(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t v) {
    return everyGlyph(b, x, n, [v](const GlyphRecord& r, const ClusterMapEntry&) {
        return selectionFlag(r, kFeatureProportionalAlternates) && r.rotation() == v;
    });
}
bool widthIs(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t v) {
    return everyGlyph(b, x, n,
                      [v](const GlyphRecord& r, const ClusterMapEntry&) { return widthVariant(r) == v; });
}
bool digitCaseIs(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t v) {
    return everyGlyph(b, x, n,
                      [v](const GlyphRecord& r, const ClusterMapEntry&) { return r.digitCase() == v; });
}
bool digitWidthIs(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t v) {
    return everyGlyph(b, x, n,
                      [v](const GlyphRecord& r, const ClusterMapEntry&) { return r.digitWidth() == v; });
}
bool slashedZero(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t) {
    return everyGlyph(b, x, n, [](const GlyphRecord& r, const ClusterMapEntry&) {
        return (r.formatBits & kFormatSlashedZero) != 0;
    });
}
bool proportionalKana(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t) {
    return everyGlyph(b, x, n, [](const GlyphRecord& r, const ClusterMapEntry&) {
        return selectionFlag(r, kFeatureProportionalKana);
    });
}
bool italic(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t) {
    return everyGlyph(b, x, n, [](const GlyphRecord& r, const ClusterMapEntry&) {
        return selectionFlag(r, kFeatureItalic);
    });
}
// Kerning is a property of the position before a glyph: the first glyph of a pair is
// not asked.
bool kerningAfterFirst(const GlyphBuffer* b, const int32_t* x, int32_t n, uint8_t v) {
    // With n = 3 the glyphs at x[1] and x[2] are tested and x[0] is skipped. A match of a single
    // glyph has no position between glyphs to ask about and is accepted.
    return n <= 1 || everyGlyph(b, x + 1, n - 1, [v](const GlyphRecord&, const ClusterMapEntry& e) {
               return ((e.flags & kPositionKerningMask) >> kPositionKerningShift) == v;
           });
}

constexpr uint8_t kGroupText = 0, kGroupEastAsian = 1;

// `group` and `bit` name the run property that must be present for the entry to be chosen at all,
// while `predicate` and `required` later decide match by match. The default group skips the first
// test. The bit is stored in 8 bits, so property numbers must stay below 256.
constexpr FeatureEntry commonEntry(char a, char b, char c, char d, FeaturePredicate predicate = nullptr,
                                   uint8_t required = 0, uint8_t group = kFeatureAlwaysPresent,
                                   uint32_t bit = 0) {
    return {fontTag(a, b, c, d), predicate, required, group, static_cast<uint8_t>(bit)};
}
// The variant number does double duty: it is the value the predicate compares with and the offset
// of the property bit. Variant 3, for example, gives 'jp90' the bit `kPropertyEastAsianVariant +
// 3`.
constexpr FeatureEntry eastAsianEntry(char a, char b, char c, char d, uint8_t variant) {
    return commonEntry(a, b, c, d, &eastAsianIs, variant, kGroupEastAsian,
                       kPropertyEastAsianVariant + variant);
}
constexpr FeatureEntry widthEntry(char a, char b, char c, char d, uint8_t variant) {
    return commonEntry(a, b, c, d, &widthIs, variant, kGroupEastAsian, kPropertyWidthVariant + variant);
}

constexpr uint32_t kCaseTag = fontTag('c', 'a', 's', 'e'), kTitleTag = fontTag('t', 'i', 't', 'l'),
                   kCapitalSpacingTag = fontTag('c', 'p', 's', 'p');

const FeatureEntry kCommonGsubFeatures[] = {
    commonEntry('c', 'a', 's', 'e', &upperCase),
    commonEntry('t', 'i', 't', 'l', &titleCase),
    commonEntry('c', 'c', 'm', 'p'),
    commonEntry('l', 'o', 'c', 'l'),
    commonEntry('v', 'e', 'r', 't', &rotationIs, 1),
    commonEntry('l', 'n', 'u', 'm', &digitCaseIs, 1, kGroupText, kPropertyDigitCase + 1),
    commonEntry('o', 'n', 'u', 'm', &digitCaseIs, 2, kGroupText, kPropertyDigitCase + 2),
    commonEntry('p', 'n', 'u', 'm', &digitWidthIs, 1, kGroupText, kPropertyDigitWidth + 1),
    commonEntry('t', 'n', 'u', 'm', &digitWidthIs, 2, kGroupText, kPropertyDigitWidth + 2),
    commonEntry('z', 'e', 'r', 'o', &slashedZero, 0, kGroupText, kPropertySlashedZero + 1),
    commonEntry('c', '2', 's', 'c', &caseClassIs, 3, kGroupText, kPropertyCaseClass + 3),
    commonEntry('s', 'm', 'c', 'p', &caseClassIs, 4, kGroupText, kPropertyCaseClass + 4),
    eastAsianEntry('j', 'p', '7', '8', 1),
    eastAsianEntry('j', 'p', '8', '3', 2),
    eastAsianEntry('j', 'p', '9', '0', 3),
    eastAsianEntry('j', 'p', '0', '4', 4),
    eastAsianEntry('e', 'x', 'p', 't', 5),
    eastAsianEntry('h', 'o', 'j', 'o', 6),
    eastAsianEntry('n', 'l', 'c', 'k', 7),
    eastAsianEntry('t', 'r', 'a', 'd', 8),
    eastAsianEntry('t', 'n', 'a', 'm', 9),
    eastAsianEntry('s', 'i', 'm', 'p', 10),
    commonEntry('h', 'k', 'n', 'a', &kanaRotation, 0, kGroupEastAsian, kPropertyKanaVariant + 1),
    commonEntry('v', 'k', 'n', 'a', &kanaRotation, 1, kGroupEastAsian, kPropertyKanaVariant + 1),
    widthEntry('f', 'w', 'i', 'd', 1),
    widthEntry('h', 'w', 'i', 'd', 2),
    widthEntry('q', 'w', 'i', 'd', 3),
    widthEntry('t', 'w', 'i', 'd', 4),
    widthEntry('p', 'w', 'i', 'd', 5),
    commonEntry('p', 'k', 'n', 'a', &proportionalKana, 0, kGroupEastAsian, kPropertyProportionalKana + 1),
    commonEntry('i', 't', 'a', 'l', &italic, 0, kGroupEastAsian, kPropertyItalic + 1),
    commonEntry('r', 'l', 'i', 'g', &everyLigatureLevel, kLigatureRequired),
    commonEntry('l', 'i', 'g', 'a', &everyLigatureLevel, kLigatureCommon),
    commonEntry('c', 'l', 'i', 'g', &everyLigatureLevel, kLigatureCommon),
    commonEntry('d', 'l', 'i', 'g', &everyLigatureLevel, kLigatureDiscretionary),
    commonEntry('h', 'l', 'i', 'g', &everyLigatureLevel, kLigatureHistorical),
};
// `selectFeatures` copies common entries without a bounds check, so this count must stay within
// `kShapingFeatureLimit`. With 36 of 64 places taken at most, at least 28 remain for the shaper's
// own entries.
static_assert(std::size(kCommonGsubFeatures) == 36);

const FeatureEntry kCommonGposFeatures[] = {
    commonEntry('c', 'p', 's', 'p', &upperCase),
    commonEntry('p', 'a', 'l', 't', &alternatesRotation, 0, kGroupEastAsian,
                kPropertyProportionalAlternates + 1),
    commonEntry('v', 'p', 'a', 'l', &alternatesRotation, 1, kGroupEastAsian,
                kPropertyProportionalAlternates + 1),
    commonEntry('m', 'a', 'r', 'k'),
    commonEntry('m', 'k', 'm', 'k'),
    commonEntry('k', 'e', 'r', 'n', &kerningAfterFirst, 1, kGroupText, kPropertyKerning + 1),
};
static_assert(std::size(kCommonGposFeatures) == 6);

// Room for the entries `selectFeatures` chooses, left unset: a run reads only those it
// wrote, and setting all of them first would cost more than choosing.
class SelectedFeatures {
public:
    // The pointer leads to raw storage: an entry may be read only after `selectFeatures` has
    // constructed it, that is, below the count it returned.
    FeatureEntry* entries() { return std::launder(reinterpret_cast<FeatureEntry*>(storage_)); }

private:
    alignas(FeatureEntry) std::byte storage_[sizeof(FeatureEntry) * kShapingFeatureLimit];
};

// The common entries of one table that the run's properties keep, then the shaper's.
int32_t selectFeatures(const FeatureEntry* common, int32_t commonCount, const FeatureProperties& properties,
                       const FeatureEntry* extra, int32_t extraCount, FeatureEntry* out) {
    // An entry can name a single property bit, but these features depend on either of two: 'case'
    // and 'cpsp' on case class 1 or 2, 'titl' on class 1 or the title variant. They are therefore
    // marked as always present in the tables and sorted out by tag in the loop below.
    bool upper = properties.has(kGroupText, kPropertyCaseClass + 1) ||
                 properties.has(kGroupText, kPropertyCaseClass + 2);
    bool title = properties.has(kGroupText, kPropertyCaseClass + 1) ||
                 properties.has(kGroupText, kPropertyTitleVariant + 1);
    int32_t n = 0;
    for (int32_t k = 0; k < commonCount; ++k) {
        const FeatureEntry& entry = common[k];
        if (entry.propertyGroup != kFeatureAlwaysPresent &&
            !properties.has(entry.propertyGroup, entry.propertyBit))
            continue;
        if ((entry.tag == kCaseTag || entry.tag == kCapitalSpacingTag) && !upper) continue;
        if (entry.tag == kTitleTag && !title) continue;
        new (&out[n++]) FeatureEntry(entry);
    }
    // Entries of the shaper that no longer fit are dropped without an error, the last ones first.
    // A shaper should therefore list the features it can least do without at the front.
    for (int32_t k = 0; k < extraCount && n < kShapingFeatureLimit; ++k)
        new (&out[n++]) FeatureEntry(extra[k]);
    return n;
}

// The glyphs the faces of the block being shaped map characters beyond ASCII to, and the
// advances of the glyphs it measures, kept by face and value while the outermost
// `shapeGlyphBuffer` runs (nested groups share their block's): every text asks for its
// characters again and again. Only an answer read without an error is kept; a newer one
// takes an older one's slot.
class FaceAnswers {
public:
    // ASCII goes straight to `glyphForChar` and takes no slot. After a failure the lookup is also
    // passed on, so the tables are neither read nor filled. A result of 0 is kept like any other,
    // so a character the face lacks is not searched for again while its slot lasts.
    uint32_t glyphFor(FontStatus* status, const SfntFont* face, uint32_t code) {
        if (failed(status) || code < 0x80) return glyphForChar(status, face, code);
        Answer& slot = slotFor(glyphs_, face, code);
        if (slot.face == face && slot.value == code) return uint32_t(slot.answer);
        const uint32_t glyph = glyphForChar(status, face, code);
        if (!failed(status)) slot = {face, code, int32_t(glyph)};
        return glyph;
    }
    int32_t advanceOf(FontStatus* status, const SfntFont* face, uint32_t glyph) {
        if (failed(status)) return horizontalAdvance(status, face, glyph);
        Answer& slot = slotFor(advances_, face, glyph);
        if (slot.face == face && slot.value == glyph) return slot.answer;
        const int32_t advance = horizontalAdvance(status, face, glyph);
        if (!failed(status)) slot = {face, glyph, advance};
        return advance;
    }

private:
    // A null `face` marks an unused slot. The callers here look up with a non-null face, so an
    // unused slot cannot be taken for an answer.
    struct Answer {
        const SfntFont* face = nullptr;
        uint32_t value = 0;
        int32_t answer = 0;
    };
    static constexpr uint32_t kAnswers = 256;
    // Each pair of face and value has exactly one slot, so two pairs that meet there simply
    // displace each other. The shift by 24 leaves the top 8 bits, an index from 0 to 255;
    // `kAnswers` and the shift must be changed together.
    static Answer& slotFor(Answer* table, const SfntFont* face, uint32_t value) {
        const uint32_t mixed = (value ^ uint32_t(reinterpret_cast<uintptr_t>(face) >> 4)) * 0x9E3779B1u;
        return table[mixed >> 24];
    }
    Answer glyphs_[kAnswers];
    Answer advances_[kAnswers];
};

// Points into the stack frame of the outermost `shapeGlyphBuffer` on this thread and is null
// outside it. Code that uses it needs a path without the tables, as `glyphOf` has.
thread_local FaceAnswers* t_faceAnswers = nullptr;

// Makes the answers of an outermost `shapeGlyphBuffer` and ends them with the call.
class FaceAnswersScope {
public:
    // Only the outermost call keeps answers: nested calls for groups use its tables.
    FaceAnswersScope() {
        // A nested scope finds the pointer set and leaves its own `answers_` empty, which is also
        // how the destructor knows not to clear a pointer that belongs to an outer call.
        if (!t_faceAnswers) t_faceAnswers = &answers_.emplace();
    }
    ~FaceAnswersScope() {
        if (answers_ && t_faceAnswers == &*answers_) t_faceAnswers = nullptr;
    }
    // The thread's pointer refers to a member of this object, so a copy would leave it pointing at
    // the wrong tables.
    FaceAnswersScope(const FaceAnswersScope&) = delete;
    FaceAnswersScope& operator=(const FaceAnswersScope&) = delete;

private:
    std::optional<FaceAnswers> answers_;
};

uint32_t glyphOf(GlyphBuffer* buffer, const SfntFont* face, uint32_t code) {
    return t_faceAnswers ? t_faceAnswers->glyphFor(&buffer->error, face, code)
                         : glyphForChar(&buffer->error, face, code);
}

const SfntFont* faceOf(const GlyphBuffer* buffer, int32_t index) {
    return static_cast<const SfntFont*>(buffer->records[index].face);
}

// Checks without changing anything, so it can try one candidate after another. Elements that are
// not characters are passed over, and a cluster with no characters left therefore counts as
// mapped.
bool mapsWholeCluster(const SfntFont* face, GlyphBuffer* buffer, int32_t start, int32_t end) {
    if (!face) return false;
    for (int32_t i = start; i < end; ++i) {
        const GlyphRecord& record = buffer->records[i];
        if (record.kind() == kGlyphKindCharacter && !glyphOf(buffer, face, record.code)) return false;
    }
    return true;
}

// Changes the element's kind from character to glyph, since `code` holds a glyph id from here on.
// A second pass would skip these elements rather than map a glyph id as if it were a character. A
// null face yields glyph 0.
void mapCluster(GlyphBuffer* buffer, int32_t start, int32_t end, const SfntFont* face, bool fallback) {
    for (int32_t i = start; i < end; ++i) {
        GlyphRecord& record = buffer->records[i];
        if (record.kind() != kGlyphKindCharacter) continue;
        record.code = face ? glyphOf(buffer, face, record.code) : 0;
        record.face = face;
        record.setKind(kGlyphKindGlyph);
        if (fallback) record.flags |= kFlagFallbackFace;
    }
}

// A cluster of up to `kShortCluster` elements that `face` maps whole is mapped with the
// glyphs found while checking it; false (nothing changed) for a longer one or one the face
// does not map whole.
constexpr int32_t kShortCluster = 8;
bool mapsShortClusterWhole(const SfntFont* face, GlyphBuffer* buffer, int32_t start, int32_t end) {
    if (!face || end - start > kShortCluster) return false;
    // Left unset for elements that are not characters. The second loop skips by the same kind test
    // and so never reads those places.
    uint32_t glyphs[kShortCluster];
    for (int32_t i = start; i < end; ++i) {
        const GlyphRecord& record = buffer->records[i];
        if (record.kind() != kGlyphKindCharacter) continue;
        glyphs[i - start] = glyphOf(buffer, face, record.code);
        if (!glyphs[i - start]) return false;
    }
    // Writing starts only once the last character has been found. Had the first loop stored glyphs
    // as it went, a failure at the third character would leave two elements mapped, and the
    // fallback faces would no longer see them as characters.
    for (int32_t i = start; i < end; ++i) {
        GlyphRecord& record = buffer->records[i];
        if (record.kind() != kGlyphKindCharacter) continue;
        record.code = glyphs[i - start];
        record.face = face;
        record.setKind(kGlyphKindGlyph);
    }
    return true;
}

// Maps the characters of [start, end) cluster by cluster: the element's face, then the
// fallback faces in order; a cluster nothing maps takes the missing glyph.
void mapRun(GlyphBuffer* buffer, int32_t start, int32_t end, const FallbackFaces* fallback) {
    for (int32_t c = start; c < end && !failed(&buffer->error);) {
        // Taking at least `c + 1` guarantees progress even if no later cluster start is reported.
        int32_t next = std::max(nextClusterStart(buffer, c, end), c + 1);
        const GlyphRecord& first = buffer->records[c];
        const SfntFont* face = faceOf(buffer, c);
        if (mapsShortClusterWhole(face, buffer, c, next)) {
            // Mapped as it was checked.
        } else if (next - c > kShortCluster && mapsWholeCluster(face, buffer, c, next)) {
            mapCluster(buffer, c, next, face, false);
        } else {
            const SfntFont* chosen = nullptr;
            if (fallback && fallback->face) {
                // Candidates are asked for by number until one maps the whole cluster or the
                // callback returns null, so the callback must return null at some n. A cluster is
                // never split: if a base is covered by its own face but its mark is not, both go
                // to the fallback face.
                for (int32_t n = 0; !failed(&buffer->error); ++n) {
                    const SfntFont* candidate =
                        fallback->face(fallback->context, first.scriptCode(), first.code,
                                       first.localeOrObject, first.formatBits, n);
                    if (!candidate) break;
                    if (mapsWholeCluster(candidate, buffer, c, next)) {
                        chosen = candidate;
                        break;
                    }
                }
            }
            // With no taker, the cluster stays with its own face and without the fallback flag.
            // Characters that face does know still get their glyphs; the others get glyph 0.
            mapCluster(buffer, c, next, chosen ? chosen : face, chosen != nullptr);
        }
        c = next;
    }
}

// Finds how far one call of a shaper's `position` may reach. Feature lookup takes the face from
// the first element of its range, so a range with two faces would apply one font's tables to
// another font's glyphs.
bool samePositioning(const GlyphBuffer* buffer, int32_t a, int32_t b) {
    const GlyphRecord& x = buffer->records[a];
    const GlyphRecord& y = buffer->records[b];
    const GlyphExtension& ex = *x.extension;
    const GlyphExtension& ey = *y.extension;
    return x.fontSize == y.fontSize && x.face == y.face && x.localeOrObject == y.localeOrObject &&
           x.rotation() == y.rotation() && ex.baselineShift == ey.baselineShift &&
           ex.dominantBaseline == ey.dominantBaseline && ex.alignmentBaseline == ey.alignmentBaseline;
}

// GPOS places a mark against its base's pen position; the glyphs between them still
// advance the pen, so the mark moves back (forward in right-to-left text) by their
// advances.
void correctMarkPlacements(GlyphBuffer* buffer, int32_t start, int32_t end) {
    // Starts after the first element, which has nothing before it to attach to. Glyph advances and
    // placements must both still be in font units here, which is why this runs before
    // `convertToLayoutUnits`.
    for (int32_t i = start + 1; i < end; ++i) {
        const GlyphRecord& mark = buffer->records[i];
        if ((mark.formatBits & kFormatMarkAdjustmentPending) || !(buffer->map[i].flags & kPositionAttached))
            continue;
        // Walks back over other attached glyphs, so stacked marks share one base. In left-to-right
        // text with a base advance of 600 and two marks of advance 50, the marks move by -600 and
        // -650. At an odd level the sum runs from after the base through the mark itself: 50 and
        // 100.
        int32_t base = i - 1;
        while (base > start && (buffer->map[base].flags & kPositionAttached)) --base;
        int32_t shift = 0;
        if (mark.resolvedLevel() % 2 == 0) {
            for (int32_t k = base; k < i; ++k) shift -= buffer->records[k].advance;
        } else {
            for (int32_t k = base + 1; k <= i; ++k) shift += buffer->records[k].advance;
        }
        if (shift) addPositionAdjustment(buffer, i, shift, 0, 0, 0);
    }
}

// The advance of a glyph along a horizontal run with scaled metrics: the face's advance
// at the whole pixel size nearest the font size (its device widths where it has them,
// else its linear advance rounded to a pixel), scaled back to the font size.
int32_t scaledAdvance(GlyphBuffer* buffer, const SfntFont* face, uint32_t glyph, int32_t size,
                      int32_t linear) {
    // Sizes count 2048 units to the pixel. Size 25600 is 12.5 pixels and gives (25600 + 1024) /
    // 2048 = 13. If the device advance there is 7 pixels, the result is 7 × 2048 × 25600 / (13 ×
    // 2048), about 13785 units. A size below 1024 rounds to 0 pixels and keeps the linear advance.
    const int32_t pixelsPerEm = (size + 1024) / 2048;
    if (pixelsPerEm <= 0) return linear;
    const int32_t pixels = deviceAdvance(&buffer->error, face, glyph, static_cast<uint32_t>(pixelsPerEm));
    const int64_t units = std::clamp<int64_t>(int64_t{pixels} * 2048, INT32_MIN, INT32_MAX);
    return fixMulDiv(static_cast<int32_t>(units), size, pixelsPerEm * 2048);
}

// Scales the values where they stand, so it must run exactly once over each element.
// `shapeGlyphBuffer` ensures this by calling it on one positioned stretch and then moving past it.
void convertToLayoutUnits(GlyphBuffer* buffer, int32_t start, int32_t end, bool scaledMetrics) {
    for (int32_t i = start; i < end; ++i) {
        GlyphRecord& record = buffer->records[i];
        if (record.kind() == kGlyphKindSkippedGlyphAlternate || !record.isText()) continue;
        const SfntFont* face = faceOf(buffer, i);
        int32_t upem = static_cast<int32_t>(unitsPerEm(face) & 0x1FFFFF);
        if (!upem) continue;
        int32_t size = record.fontSize;
        const GlyphExtension& e = glyphExtension(buffer, i);
        const int32_t advance = toLayoutUnits(record.advance, size, upem);
        int32_t change = 0;
        // Scaled metrics come from horizontal device widths, so a glyph turned a quarter whose
        // face has vertical metrics keeps its plain scaled advance.
        const bool vertical = (record.rotation() == 1 || record.rotation() == 3) && hasVerticalMetrics(face);
        if (scaledMetrics && record.kind() == kGlyphKindGlyph && !vertical)
            change = scaledAdvance(buffer, face, record.code, size, advance) - advance;
        // The box end equals the advance for ordinary glyphs, and the scaled value is then reused
        // instead of being computed again. `change` is added to both, so the pixel correction
        // moves the box end along with the pen.
        const int32_t boxEnd =
            record.boxEnd == record.advance ? advance : toLayoutUnits(record.boxEnd, size, upem);
        record.advance = addSaturated(advance, change);
        record.boxEnd = addSaturated(boxEnd, change);
        // Zero values stay zero: an element without any is left as it is.
        if (e.xPlacement | e.yPlacement | e.extraAdvance | e.yAdvance)
            setPositionAdjustment(
                buffer, i, toLayoutUnits(e.xPlacement, size, upem), toLayoutUnits(e.yPlacement, size, upem),
                toLayoutUnits(e.extraAdvance, size, upem), toLayoutUnits(e.yAdvance, size, upem));
        if (const int32_t boxStart = glyphExtension(buffer, i).boxStart)
            setBoxStart(buffer, i, toLayoutUnits(boxStart, size, upem));
    }
}

// Shapes the nested buffer as a line of its own, with the same fallback faces and flags, then
// treats the group as one element of the outer line. The advance can be read only afterwards,
// since it depends on the nested glyphs. A nested error is copied outward and so ends the outer
// loop too.
void shapeGroup(GlyphBuffer* buffer, int32_t index, const FallbackFaces* fallback, uint32_t positionFlag) {
    GlyphBuffer* nested = groupBuffer(buffer, index);
    if (!nested) return;
    shapeGlyphBuffer(nested, 0, nested->count, fallback, positionFlag);
    if (failed(&nested->error)) setGlyphBufferError(buffer, nested->error);
    // A run turned a quarter takes its stored extent across it along the line.
    const int32_t advance = totalAdvance(buffer, index);
    buffer->records[index].advance = advance;
    buffer->records[index].boxEnd = advance;
}

void shapeGraphic(GlyphBuffer* buffer, int32_t index) {
    const GraphicBox* box = graphicBox(buffer, index);
    if (!box) return;
    GlyphRecord& record = buffer->records[index];
    // Takes the extent along the line after turning. For a box with left 0, top -30, right 20 and
    // bottom 10, rotations 0 to 3 give a left edge of 0, -10, -20 and -30 and a width of 20, 40,
    // 20 and 40.
    int32_t left = box->left, width = box->right - box->left;
    switch (record.rotation()) {
        case 1:
            left = -box->bottom, width = box->bottom - box->top;
            break;
        case 2:
            left = -box->right;
            break;
        case 3:
            left = box->top, width = box->bottom - box->top;
            break;
        default:
            break;
    }
    record.advance = width;
    // Subtracting the left edge puts the box's start at the stored box start. With a left edge of
    // -10, a width of 40 and a stored start of 0, the start becomes 10 and the end 50. The end is
    // read from the updated start, so the order of these two lines matters.
    setBoxStart(buffer, index, glyphExtension(buffer, index).boxStart - left);
    record.boxEnd = glyphExtension(buffer, index).boxStart + width;
}

}  // namespace

// The scale is value × 2048 × size over unitsPerEm × 2048, rounded as `fixMulDiv`. The
// 2048s cancel, rounding included, so while value × 2048 needs no clamp, value × size
// fits 31 bits and unitsPerEm × 2048 fits an int32_t, one 32-bit division gives the same
// quotient; anything else takes the 64-bit one.
int32_t toLayoutUnits(int32_t value, int32_t fontSize, int32_t unitsPerEm) {
    if (value == 0) return 0;
    constexpr int32_t kUnclampedValue = 1 << 20;
    // For value 1200, size 24576 (12 pixels) and 2048 units per em, the product 29491200 fits 31
    // bits and the result is 14400, just over 7 pixels. A zero size or a unitsPerEm that is not
    // positive fails the test below and goes to `fixMulDiv`.
    const int64_t product = int64_t{value} * fontSize;
    if (value > -kUnclampedValue && value < kUnclampedValue && unitsPerEm > 0 && unitsPerEm < (1 << 20) &&
        product != 0 && product > INT32_MIN && product <= INT32_MAX) {
        const bool positive = product > 0;
        const auto magnitude = static_cast<uint32_t>(positive ? product : -product);
        const auto divisor = static_cast<uint32_t>(unitsPerEm);
        // Exact halves round upward for both signs. With a divisor of 1000, a product of 2500
        // gives (2500 + 500) / 1000 = 3, while -2500 gives (2500 + 499) / 1000 = 2, negated to -2.
        // The sum cannot overflow: the magnitude is below 2^31 and the addend below 2^19.
        const uint32_t q = (magnitude + ((divisor - (positive ? 0 : 1)) >> 1)) / divisor;
        return positive ? static_cast<int32_t>(q) : -static_cast<int32_t>(q);
    }
    int64_t scaled = std::clamp<int64_t>(int64_t{value} * 2048, INT32_MIN, INT32_MAX);
    return fixMulDiv(static_cast<int32_t>(scaled), fontSize, unitsPerEm * 2048);
}

bool everyShapingClass(const GlyphBuffer* buffer, const int32_t* indexes, int32_t count, uint8_t required) {
    return everyGlyph(buffer, indexes, count, [required](const GlyphRecord& r, const ClusterMapEntry&) {
        return r.shapingClass() == required;
    });
}

// `required` is a bit mask, not a value to equal: a position passes if it has at least one of the
// bits. A ligature is refused as soon as one of its glyphs lacks the level, which is how flags set
// on a single position can keep a ligature from forming there.
bool everyLigatureLevel(const GlyphBuffer* buffer, const int32_t* indexes, int32_t count, uint8_t required) {
    return everyGlyph(buffer, indexes, count, [required](const GlyphRecord&, const ClusterMapEntry& e) {
        return (e.flags & required) != 0;
    });
}

uint32_t scriptTagFor(uint32_t scriptCode) {
    struct ScriptTag {
        uint8_t code;
        char tag[5];
    };
    // OpenType tags have four characters, hence the trailing space in "lao "; the fifth char of
    // the array holds the terminator. Several codes may share a tag, as 27, 28 and 30 do, and a
    // code not listed falls through to the default script.
    static constexpr ScriptTag kTags[] = {
        {1, "arab"},  {2, "armn"},  {4, "bng2"},  {5, "bopo"},  {6, "brai"},  {9, "cans"},  {10, "cher"},
        {13, "cyrl"}, {14, "dev2"}, {16, "ethi"}, {17, "geor"}, {20, "grek"}, {21, "gjr2"}, {22, "gur2"},
        {23, "hang"}, {24, "hani"}, {26, "hebr"}, {27, "kana"}, {28, "kana"}, {30, "kana"}, {32, "khmr"},
        {33, "knd2"}, {34, "lao "}, {35, "latn"}, {38, "mlm2"}, {39, "mong"}, {40, "mymr"}, {42, "ogam"},
        {43, "ory2"}, {47, "runr"}, {49, "sinh"}, {51, "syrc"}, {55, "tml2"}, {56, "tel2"}, {59, "thaa"},
        {60, "thai"}, {61, "tibt"},
    };
    for (const ScriptTag& entry : kTags)
        if (entry.code == scriptCode) return fontTag(entry.tag[0], entry.tag[1], entry.tag[2], entry.tag[3]);
    return fontTag('D', 'F', 'L', 'T');
}

// Returns the range's new end, which differs from `end` once lookups have merged or split glyphs.
// If there is nothing to do, or the face lacks the table, `end` comes back unchanged. The first
// element's face serves the whole range, so the range must hold one face.
int32_t applyFeatureList(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t table, uint32_t scriptTag,
                         const FeatureEntry* entries, int32_t count) {
    if (failed(&buffer->error) || start >= end || count <= 0) return end;
    auto* face = const_cast<SfntFont*>(faceOf(buffer, start));
    if (!face || !(table == kTableGsub ? hasGsub(face) : hasGpos(face))) return end;
    uint32_t tags[kShapingFeatureLimit];
    count = std::min(count, kShapingFeatureLimit);
    // Tag k must stand for entry k, since the filter uses the engine's feature number as an index
    // into `entries`.
    for (int32_t k = 0; k < count; ++k) tags[k] = entries[k].tag;
    ShapingBufferRun run(buffer);
    ShapingFilterState state{buffer, entries};
    return layoutApply(face, table, scriptTag, kShapingLanguage, tags, static_cast<uint32_t>(count), &run,
                       start, end, start, end, &shapingFeatureFilter, &state);
}

int32_t applyOpenTypeFeatures(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t, uint32_t scriptTag,
                              const FeatureEntry* gsub, int32_t gsubCount, const FeatureEntry* gpos,
                              int32_t gposCount) {
    if (!buffer || failed(&buffer->error) || start >= end) return end;
    const SfntFont* face = faceOf(buffer, start);
    // Collected once, before substitution, and used for the GSUB choice, the kerning test and the
    // GPOS choice alike.
    FeatureProperties properties = collectFeatureProperties(buffer, start, end);
    SelectedFeatures selection;
    FeatureEntry* selected = selection.entries();
    if (face && hasGsub(face)) {
        int32_t n = selectFeatures(kCommonGsubFeatures, std::size(kCommonGsubFeatures), properties, gsub,
                                   gsubCount, selected);
        end = applyFeatureList(buffer, start, end, kTableGsub, scriptTag, selected, n);
        if (failed(&buffer->error)) return end;
    }
    // Advances from the face's metrics; every glyph waits for a mark attachment.
    for (int32_t i = start; i < end; ++i) {
        GlyphRecord& record = buffer->records[i];
        if (!record.isText() || record.kind() == kGlyphKindCharacter) continue;
        bool vertical =
            (record.rotation() == 1 || record.rotation() == 3) && face && hasVerticalMetrics(face);
        int32_t advance = !face           ? 0
                          : vertical      ? verticalAdvance(&buffer->error, face, record.code)
                          : t_faceAnswers ? t_faceAnswers->advanceOf(&buffer->error, face, record.code)
                                          : horizontalAdvance(&buffer->error, face, record.code);
        record.advance = advance;
        record.boxEnd = advance;
        record.formatBits |= kFormatMarkAdjustmentPending;
        buffer->map[i].flags &= ~kPositionAttached;
    }
    if (face && hasKern(face) && properties.has(kGroupText, kPropertyKerning + 1)) {
        // If GPOS has kerning lookups for this script, the kern table is left alone; applying both
        // would move each pair twice.
        bool gposKerns = false;
        if (hasGpos(face)) {
            gposKerns = layoutHasLookups(face, &buffer->error, kTableGpos, scriptTag, kShapingLanguage,
                                         &kShapingKernFeature, 1) != 0;
        }
        for (int32_t i = start; !gposKerns && i + 1 < end; ++i) {
            // Kerning permission sits on the position before the right glyph, so it is read at i +
            // 1, while the value is added to the left glyph's extra advance. The pair is skipped
            // unless both elements are plain glyphs.
            if (((buffer->map[i + 1].flags & kPositionKerningMask) >> kPositionKerningShift) != 1) continue;
            const GlyphRecord& left = buffer->records[i];
            const GlyphRecord& right = buffer->records[i + 1];
            if (left.kind() != kGlyphKindGlyph || right.kind() != kGlyphKindGlyph) continue;
            int32_t value = kernPair(&buffer->error, face, left.code, right.code).horizontal;
            if (value) addPositionAdjustment(buffer, i, 0, 0, value, 0);
        }
    }
    if (face && hasGpos(face) && !failed(&buffer->error)) {
        // Reuses the storage of the GSUB selection, which is possible because that pass has
        // finished with its entries.
        int32_t n = selectFeatures(kCommonGposFeatures, std::size(kCommonGposFeatures), properties, gpos,
                                   gposCount, selected);
        end = applyFeatureList(buffer, start, end, kTableGpos, scriptTag, selected, n);
    }
    return end;
}

// Returns the end adjusted for elements added or removed. `start` and `end` are first clamped to
// the buffer. `end` counts elements held aside as if they were in place, so it may lie beyond
// `buffer->count` during the loop.
int32_t shapeGlyphBuffer(GlyphBuffer* buffer, int32_t start, int32_t end, const FallbackFaces* fallback,
                         uint32_t positionFlag) {
    if (!buffer) return end;
    const FaceAnswersScope answers;
    end = std::min(end, buffer->count);
    int32_t i = std::max(start, 0);
    // A long buffer is shaped with the elements after the current run held aside (all
    // but the one right after it, which some shapers look at), so that a ligature or a
    // deletion moves only the elements before them; they come back run by run.
    HeldGlyphs held;
    const bool holding = buffer->count - i > kShapingHoldAtLeast && holdGlyphs(buffer, i + 1, &held);
    // Looks ahead without bringing held elements back. If 10 elements have been returned and a
    // ligature has since shortened the buffer from 11 to 9, index 12 reads held record 10 + 12 - 9
    // = 13. Indexes thus always refer to the buffer as it now stands.
    auto elementAt = [&](int32_t j) -> const GlyphRecord& {
        return j < buffer->count ? buffer->records[j] : held.records[held.returned + j - buffer->count];
    };
    while (i < end && !failed(&buffer->error)) {
        // Makes sure element i itself is present; a count of zero or less means it already is. The
        // record reference below must be taken after this call, since returning elements changes
        // the record array.
        if (holding && !returnHeldGlyphs(buffer, &held, i + 1 - buffer->count)) break;
        GlyphRecord& record = buffer->records[i];
        if (record.kind() == kGlyphKindGroup) {
            shapeGroup(buffer, i++, fallback, positionFlag);
            continue;
        }
        if (record.kind() == kGlyphKindGraphic) {
            shapeGraphic(buffer, i++);
            continue;
        }
        if (!record.isText()) {
            ++i;
            continue;
        }
        // Script and level are copied out of the record because the return of held elements below
        // may leave the reference behind.
        uint32_t script = record.scriptCode(), level = record.bidiLevel();
        int32_t runEnd = i + 1;
        while (runEnd < end && elementAt(runEnd).isText() && elementAt(runEnd).scriptCode() == script &&
               elementAt(runEnd).bidiLevel() == level)
            ++runEnd;
        // Brings back the run and one element after it, for the shapers that look past their end.
        // The rest stays aside until a later round.
        if (holding && !returnHeldGlyphs(buffer, &held, runEnd + 1 - buffer->count)) break;
        const ScriptShaper& shaper = shaperForScript(script);
        int32_t substituted = shaper.substitute(buffer, i, runEnd);
        // If substitution grows a run ending at 10 to end at 12, an overall end of 20 becomes 22.
        // Leaving `end` as it was would drop the last two elements from shaping.
        end += substituted - runEnd;
        runEnd = substituted;
        if (failed(&buffer->error)) break;
        mapRun(buffer, i, runEnd, fallback);
        // Splits the mapped run again, because fallback may have given its clusters different
        // faces. When a ligature makes a stretch one shorter, both ends shrink by one and the next
        // stretch starts at `positioned`, not at the old `m`.
        for (int32_t k = i; k < runEnd && !failed(&buffer->error);) {
            int32_t m = k + 1;
            while (m < runEnd && samePositioning(buffer, k, m)) ++m;
            int32_t positioned = shaper.position(buffer, k, m, positionFlag);
            runEnd += positioned - m;
            end += positioned - m;
            correctMarkPlacements(buffer, k, positioned);
            convertToLayoutUnits(buffer, k, positioned,
                                 (positionFlag & kShapeScaledMetricsFlag) == kShapeScaledMetricsFlag);
            k = positioned;
        }
        i = runEnd;
    }
    // The loop is left by `break` on errors, not by `return`, so that held elements reach this
    // call on those paths as well.
    if (holding) releaseHeldGlyphs(buffer, &held);
    return end;
}

// One pass: a text element of automatic rotation starts a cluster whose elements, up to
// the next atom boundary and whatever they are, take its rotation; a group outside such a
// cluster is turned on its own.
void autoRotate(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t upright, uint32_t other) {
    if (!buffer) return;
    end = std::min(end, buffer->count);
    bool inCluster = false;
    uint32_t rotation = 0;
    for (int32_t i = std::max(start, 0); i < end; ++i) {
        GlyphRecord& record = buffer->records[i];
        // A cluster's rotation is decided by its first element alone. A mark after a turned base
        // turns with it, even if its own orientation would differ, and a group inside the cluster
        // takes the rotation without its contents being visited.
        if (inCluster && !(buffer->map[i].word & kMapAtomBoundary)) {
            record.setRotation(rotation);
            continue;
        }
        inCluster = false;
        if (record.kind() == kGlyphKindGroup) {
            // Inside a group that stands on its own, both rotations are 0, so its automatic
            // elements are resolved as horizontal text whatever the outer line does.
            if (GlyphBuffer* nested = groupBuffer(buffer, i)) autoRotate(nested, 0, nested->count, 0, 0);
            continue;
        }
        // Rotation 4 stands for automatic. Elements with a rotation already set keep it, so a
        // second call finds nothing left to resolve among them.
        if (!record.isText() || record.rotation() != 4) continue;
        // Horizontal text turns every orientation the same way.
        rotation = upright;
        if (upright != other) {
            uint32_t orientation = verticalOrientationOf(record.code);
            rotation = orientation == 1 || orientation == 3 ? upright : other;
        }
        record.setRotation(rotation);
        inCluster = true;
    }
}

// Gives the six baselines relative to baseline `index`, in layout units. If that one lies at 300
// and another at 1800, they come out as 0 and 1500. An `index` of 6 or more uses origin 0 and so
// gives the plain values.
void baselineOffsets(const SfntFont* face, bool vertical, int32_t size, uint32_t index, int32_t out[6]) {
    // The output is cleared first, so a null face or one without units per em still leaves six
    // defined zeros.
    for (int32_t k = 0; k < 6; ++k) out[k] = 0;
    if (!face || !unitsPerEm(face)) return;
    // Read errors stay in this local status and are not reported to the caller.
    FontStatus status = 0;
    int32_t upem = static_cast<int32_t>(unitsPerEm(face) & 0x1FFFFF);
    int32_t values[6];
    for (uint32_t k = 0; k < 6; ++k)
        values[k] = toLayoutUnits(baseline(&status, face, k, vertical), size, upem);
    int32_t origin = index < 6 ? values[index] : 0;
    for (int32_t k = 0; k < 6; ++k) out[k] = values[k] - origin;
}

}  // namespace coreplayer

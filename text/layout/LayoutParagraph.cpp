/*
 * Wraps the stages that work on one glyph buffer, and adds the parts that belong to a paragraph:
 * tab stops, case mapping and the result of a line break. Most stage methods test the buffer's
 * error first, cut the end to the element count and pass the range on, so a failure early on turns
 * the later stages into no-ops. Tabs are handled twice: `measureCluster` gives their width to the
 * line fitter, and `breakLine` then writes the final width into the records. Shaping and line-end
 * alternatives may change the elements, so indexes taken before them must not be reused blindly.
 */
#include "text/layout/LayoutParagraph.h"

#include <algorithm>

#include "base/text/UnicodeCase.h"
#include "text/layout/BreakPreparation.h"
#include "text/layout/LineFitter.h"
#include "text/layout/LocaleTable.h"
#include "text/layout/TextAnalysis.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {

namespace {

constexpr uint32_t kParagraphModule = kTextModuleGlyphBuffer;
constexpr uint32_t kParagraphSiteCreate = 0x60;
constexpr char16_t kObjectReplacement[] = u"\uFFFC";

// Reads one UTF-16 unit and joins no surrogates, which is enough for the single replacement
// character it is used on. The end is ignored because that call covers exactly one unit.
int32_t paragraphReadUnit(const char16_t* text, int32_t* position, int32_t) {
    return text[(*position)++];
}

// The running measurement of a line being fitted: tabs take the room up to their stop
// (less, for centred, end and decimal stops, the text after them), everything else its
// natural advance (without an earlier fitting's justification). The fitter measures the clusters of one walk
// in order from the line's start, so the pen restarts whenever the first cluster comes again.
struct ParagraphTabMeasure {
    const LayoutTabCallbacks* tabs = nullptr;
    const LayoutElementCallbacks* elements = nullptr;
    // The first element of the line; a cluster at or before it restarts the pen.
    int32_t start = 0;
    // The end of the range offered for breaking, not of the fitted line, which is unknown while
    // measuring.
    int32_t end = 0;
    // Distance from the start of the line, without the tab callbacks' `startOffset`.
    int32_t pen = 0;
};

// A tab is known by its justification class, not by its character code, so the classes have to be
// set before a line is broken.
bool isTabElement(const GlyphBuffer* buffer, int32_t index) {
    return buffer->records[index].breakClass() == kJustifyClassTab;
}

// The natural width of the text after the tab at `index` that a non-start stop aligns:
// up to the next tab or the end, or up to the decimal token.
int32_t alignedTextWidth(const ParagraphTabMeasure& measure, const GlyphBuffer* buffer, int32_t index,
                         const LayoutTabStop& stop) {
    int32_t width = 0;
    for (int32_t k = index + 1; k < measure.end && !isTabElement(buffer, k); ++k) {
        // The token is looked for only at elements that start a source character, as the
        // comparison needs a source position. Without a token or a `textEquals` callback nothing
        // stops the loop early, and a decimal stop then behaves like an end stop.
        if (stop.alignment == kLayoutTabDecimal && measure.elements && measure.elements->textEquals &&
            stop.token && stop.tokenLength > 0 && (buffer->map[k].word & kMapSourceStart) &&
            measure.elements->textEquals(measure.elements->client, mapSourceIndex(buffer->map[k]), stop.token,
                                         stop.tokenLength))
            break;
        width += naturalAdvance(buffer, k);
    }
    return width;
}

// With pen 3000, start offset 1000 and a stop at 10000, a start stop leaves 6000. If 4000 of text
// follows, a centred stop leaves 4000 and an end stop 2000.
int32_t tabAdvance(const ParagraphTabMeasure& measure, const GlyphBuffer* buffer, int32_t index) {
    LayoutTabStop stop;
    int32_t here = measure.pen + measure.tabs->startOffset;
    if (!measure.tabs->nextTabStop || !measure.tabs->nextTabStop(measure.tabs->client, here, &stop)) return 0;
    int32_t room = stop.position - here;
    if (stop.alignment != kLayoutTabStart) {
        int32_t aligned = alignedTextWidth(measure, buffer, index, stop);
        room -= stop.alignment == kLayoutTabCenter ? aligned / 2 : aligned;
    }
    // Text wider than the space before its stop would give a negative room. The tab then shrinks
    // to nothing, so the text starts at the pen and runs past the stop.
    return std::max(room, 0);
}

int32_t measureCluster(void* context, const GlyphBuffer* buffer, int32_t index, int32_t next) {
    auto* measure = static_cast<ParagraphTabMeasure*>(context);
    if (index <= measure->start) measure->pen = 0;
    int32_t advance = 0;
    for (int32_t k = index; k < next; ++k) {
        int32_t one = measure->tabs && isTabElement(buffer, k) ? tabAdvance(*measure, buffer, k)
                                                               : naturalAdvance(buffer, k);
        // The pen moves inside the loop so that a second tab in the same cluster looks for its
        // stop from where the first one ended.
        measure->pen += one;
        advance += one;
    }
    return advance;
}

}  // namespace

LayoutParagraph* LayoutParagraph::create(FontAllocator* allocator, TextEngineError* error,
                                         uint32_t bidiLevel) {
    auto* paragraph = fontNew<LayoutParagraph>(allocator);
    if (!paragraph) {
        setFirstError(error, fontErrorCode(kParagraphSiteCreate, kParagraphModule, kTextEngineNoMemory));
        return nullptr;
    }
    // The buffer gets the caller's error cell, so a failure here is reported through it and only
    // the wrapper has to be freed.
    paragraph->buffer = createGlyphBuffer(allocator, error, bidiLevel);
    if (!paragraph->buffer) {
        fontDelete(allocator, paragraph);
        return nullptr;
    }
    return paragraph;
}

void LayoutParagraph::destroy(LayoutParagraph* paragraph) {
    if (!paragraph) return;
    // The allocator is reached through the buffer, so it is fetched before the buffer is
    // destroyed; the paragraph itself is freed with it last.
    FontAllocator* allocator = paragraph->buffer->allocator;
    releaseLineFitterModels(&paragraph->fitterModels);
    destroyGlyphBuffer(paragraph->buffer);
    fontDelete(allocator, paragraph);
}

void LayoutParagraph::reserveText(LayoutParagraph* paragraph, int32_t units) {
    reserveGlyphRoom(paragraph->buffer, units);
}

void LayoutParagraph::appendText(LayoutParagraph* paragraph, const char16_t* text, int32_t begin, int32_t end,
                                 NextCodePointReader reader, uint32_t sourceBase) {
    // The qualified name is needed: inside this class a plain `appendText` would find the member
    // instead of the free function.
    coreplayer::appendText(paragraph->buffer, text, begin, end, reader, sourceBase);
}

// The object enters as an ordinary character, which gives it a map entry and a source index, and
// its record is then turned into a graphic.
void LayoutParagraph::appendInlineObject(LayoutParagraph* paragraph, uint32_t sourceIndex, void* object,
                                         const GraphicBox& box) {
    GlyphBuffer* buffer = paragraph->buffer;
    int32_t index = buffer->count;
    coreplayer::appendText(buffer, kObjectReplacement, 0, 1, paragraphReadUnit, sourceIndex);
    // If the append failed or did not add exactly one element, `index` may not name the new
    // record, so nothing is changed.
    if (buffer->error || buffer->count != index + 1) return;
    buffer->records[index].setKind(kGlyphKindGraphic);
    setGraphicBox(buffer, index, box);
    setGraphicObject(buffer, index, object);
}

namespace {

// The range test in `applyCaseTransform` relies on these three codes being consecutive.
constexpr uint32_t kCaseUpper = 1, kCaseLower = 2, kCaseCapsAndSmallCaps = 3;
constexpr uint32_t kCaseClassSmallCapsFromCapitals = 3;

// The three Turkic cases come first because the general mapping knows no language: upper-casing
// 'i' must give 0x130 there, not 'I'. Codes above 0xFFFF are returned unchanged, as the general
// mapping takes a single UTF-16 unit.
uint32_t caseMapped(uint32_t code, bool upper, bool turkic) {
    if (turkic) {
        if (upper && code == 'i') return 0x130;
        if (!upper && code == 'I') return 0x131;
        if (!upper && code == 0x130) return 'i';
    }
    if (code > 0xFFFF) return code;
    return upper ? Zunder::unicharToUpper(char16_t(code)) : Zunder::unicharToLower(char16_t(code));
}

}  // namespace

void LayoutParagraph::applyCaseTransform(LayoutParagraph* paragraph, int32_t begin, int32_t end,
                                         uint32_t caseCode) {
    GlyphBuffer* buffer = paragraph->buffer;
    if (buffer->error || caseCode < kCaseUpper || caseCode > kCaseCapsAndSmallCaps) return;
    // An empty or inverted range needs no test of its own, since the loop then does not run.
    begin = std::max(begin, 0);
    end = std::min(end, buffer->count);
    for (int32_t i = begin; i < end; ++i) {
        GlyphRecord& record = buffer->records[i];
        // Shaped glyphs hold glyph codes, which must not be mapped as letters, so the transform
        // has to run before shaping. The test also guards the next line, whose field is shared
        // between a locale and an object.
        if (record.kind() != kGlyphKindCharacter) continue;
        const auto* locale = static_cast<const LocaleEntry*>(record.localeOrObject);
        const bool turkic = locale && (locale->flags & kLocaleAlternativeCase);
        const uint32_t mapped = caseMapped(record.code, caseCode != kCaseLower, turkic);
        // Compared before the code is overwritten, so that just the letters that changed are
        // marked. "aB" becomes "AB", with the small-capitals class on the first letter alone.
        if (caseCode == kCaseCapsAndSmallCaps && mapped != record.code)
            record.setCaseClass(kCaseClassSmallCapsFromCapitals);
        record.code = mapped;
    }
}

uint32_t LayoutParagraph::charKind(const LayoutParagraph* paragraph, int32_t index) {
    return isParagraphIndex(paragraph, index) ? paragraph->buffer->records[index].kind() : 0;
}

void LayoutParagraph::setCharKind(LayoutParagraph* paragraph, int32_t index, uint32_t kind) {
    if (isParagraphIndex(paragraph, index)) paragraph->buffer->records[index].setKind(kind);
}

bool LayoutParagraph::isTextChar(const LayoutParagraph* paragraph, int32_t index) {
    // Relies on the text kinds being numbered below the group kind. An index outside the paragraph
    // is judged as kind 0.
    return charKind(paragraph, index) < kGlyphKindGroup;
}

uint32_t LayoutParagraph::breakAttribute(const LayoutParagraph* paragraph, int32_t index) {
    // Unlike the per-character accessors, this accepts an index equal to the count: the map's end
    // entry holds the break value after the last element.
    if (!paragraph || index < 0 || index > paragraph->buffer->count) return kBreakUndecided;
    return mapBreakValue(paragraph->buffer->map[index]);
}

void LayoutParagraph::setJustifier(LayoutParagraph* paragraph, int32_t begin, int32_t end,
                                   const LineJustifier* justifier) {
    GlyphBuffer* buffer = paragraph->buffer;
    end = std::min(end, buffer->count);
    if (buffer->error || begin >= end) return;
    prepareBreaks(buffer, begin, end, justifier);
}

void LayoutParagraph::prePass(LayoutParagraph* paragraph, int32_t begin, int32_t end) {
    GlyphBuffer* buffer = paragraph->buffer;
    if (buffer->error) return;
    // The callback returns true when it has replaced the code. The buffer travels as its context,
    // so a failed lookup in the font can be recorded as the paragraph's error; the character then
    // keeps its code.
    CharacterSubstitution symbols{buffer, [](void* context, const void* face, uint32_t* code) {
                                      const auto* font = static_cast<const SfntFont*>(face);
                                      if (!isSymbolFont(font)) return false;
                                      auto* owner = static_cast<GlyphBuffer*>(context);
                                      FontStatus status = 0;
                                      const uint32_t mapped = symbolRemap(&status, font, *code);
                                      if (status) setGlyphBufferError(owner, status);
                                      if (status || mapped == *code) return false;
                                      *code = mapped;
                                      return true;
                                  }};
    prepareCharacters(buffer, begin, end, symbols);
}

void LayoutParagraph::setVertical(LayoutParagraph* paragraph, int32_t begin, int32_t end, uint32_t vertical,
                                  uint32_t other) {
    GlyphBuffer* buffer = paragraph->buffer;
    if (buffer->error) return;
    autoRotate(buffer, begin, end, vertical, other);
}

void LayoutParagraph::analyzeText(LayoutParagraph* paragraph, int32_t begin, int32_t end) {
    GlyphBuffer* buffer = paragraph->buffer;
    end = std::min(end, buffer->count);
    if (buffer->error || begin >= end) return;
    coreplayer::analyzeText(buffer, begin, end);
}

int32_t LayoutParagraph::shape(LayoutParagraph* paragraph, int32_t begin, int32_t end,
                               const FallbackFaces* fallback, uint32_t flags) {
    GlyphBuffer* buffer = paragraph->buffer;
    end = std::min(end, buffer->count);
    // With nothing to shape, the end, already cut to the buffer, is returned as the shaped end.
    // After real shaping the element count may differ, so callers must go on from the returned
    // index, not from the one they passed.
    if (buffer->error || begin >= end) return end;
    return shapeGlyphBuffer(buffer, begin, end, fallback, flags);
}

void LayoutParagraph::breakLine(LayoutParagraph* paragraph, int32_t start, int32_t end, int32_t width,
                                bool forceFit, LineJustifier* justifier, const LayoutTabCallbacks* tabs,
                                const LayoutElementCallbacks* elements, LayoutBreakResult* result,
                                const LineEndAlternativesProvider* alternatives) {
    GlyphBuffer* buffer = paragraph->buffer;
    *result = LayoutBreakResult{start, start};
    end = std::min(end, buffer->count);
    // The result is already an empty line at `start`, so a caller sees no progress when the
    // paragraph is in error or the range is empty.
    if (buffer->error || start < 0 || start >= end) return;
    ParagraphTabMeasure measure{tabs, elements, start, end, 0};
    // Without tab stops a cluster measures as its elements' advances.
    LineMeasuring measuring{&measure, &measureCluster, tabs == nullptr};
    FittedLine fitted;
    int32_t lineEnd = fitLine(buffer, start, end, width, forceFit, alternatives == nullptr, justifier,
                              &measuring, &fitted, alternatives, &paragraph->fitterModels);
    // Fitting can fail part way; the result then still says an empty line, and no tab has been
    // changed.
    if (buffer->error) return;
    // The tabs of the line keep the room they were measured with (without tab stops
    // there is nothing to keep).
    measure.pen = 0;
    // Here the pen follows the total advances, whereas fitting used the natural ones. A tab after
    // justified text therefore takes the room that remains once that text has its final width.
    for (int32_t k = start; tabs && k < lineEnd; ++k) {
        int32_t advance = totalAdvance(buffer, k);
        if (tabs && isTabElement(buffer, k)) {
            int32_t room = tabAdvance(measure, buffer, k);
            GlyphRecord& record = buffer->records[k];
            // The total advance can hold more than the record's own, so the record takes the
            // difference rather than the room itself. If the total is 500 with 300 in the record
            // and the room is 2000, the record becomes 1800 and the total 2000.
            record.advance += room - advance;
            advance = room;
            result->hasTabs = true;
        }
        measure.pen += advance;
    }
    const LineJustifierOperations* ops = justifier ? justifier->operations : nullptr;
    int32_t contentEnd = lineEnd;
    // Steps back over the trailing elements the justifier lets hang. With a justifier that hangs
    // spaces, a line [0, 6) of four letters and two spaces gets a content end of 4, and a line of
    // spaces alone gets `start`. Without a justifier the content ends where the line does.
    while (contentEnd > start && ops && ops->hangsAtLineEnd &&
           ops->hangsAtLineEnd(justifier, buffer->records[contentEnd - 1].breakClass()))
        --contentEnd;
    result->contentEnd = contentEnd;
    result->lineEnd = lineEnd;
    result->unjustifiedWidth = fitted.naturalWidth;
    result->textWidth = fitted.width;
    // The line keeps another form of its end (a hyphenated word), which a break of an
    // earlier line gives back.
    result->rebreak = buffer->lastReplacement >= start;
}

void LayoutParagraph::finishLineRange(LayoutParagraph* paragraph, int32_t start, int32_t end,
                                      const LayoutLineMetrics& metrics) {
    // Has to run before `LayoutLine::create`, which copies the vertical positions into its
    // entries; a later call would not reach a line already made.
    alignBaselines(paragraph->buffer, start, end, metrics.baselines);
}

void LayoutParagraph::lineMetrics(const SfntFont* face, int32_t size, uint32_t baselineZero, bool vertical,
                                  LayoutLineMetrics* out) {
    *out = LayoutLineMetrics{};
    baselineOffsets(face, vertical, size, baselineZero, out->baselines);
    out->ascent = out->baselines[kLayoutBaselineAscent];
    // Baselines are positions measured upwards, so a descent below the chosen baseline is negative
    // there. The sign is turned to give a distance: -400 becomes 400.
    out->descent = -out->baselines[kLayoutBaselineDescent];
}

uint32_t LayoutParagraph::nextBoundary(LayoutParagraph* paragraph, uint32_t sourceIndex, bool wordMode) {
    return findNextBoundary(paragraph->buffer, sourceIndex, wordMode);
}

uint32_t LayoutParagraph::previousBoundary(LayoutParagraph* paragraph, uint32_t sourceIndex, bool wordMode) {
    return findPreviousBoundary(paragraph->buffer, sourceIndex, wordMode);
}

TextEngineError runStatus(const LayoutParagraph* paragraph) {
    return paragraph->buffer->error;
}

int32_t runLength(const LayoutParagraph* paragraph) {
    return paragraph->buffer->count;
}

FontAllocator* runAllocator(const LayoutParagraph* paragraph) {
    return paragraph->buffer->allocator;
}

uint64_t runCharInfo(const LayoutParagraph* paragraph, int32_t index) {
    // The count itself is a valid index here and reads the map's end entry, which lets a caller
    // ask for the source index where the text ends.
    if (!paragraph || index < 0 || index > paragraph->buffer->count) return 0;
    const ClusterMapEntry& entry = paragraph->buffer->map[index];
    // The flags are widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // Word 0x5 with flags 0x3 gives 0x300000005.
    return uint64_t{entry.word} | uint64_t{entry.flags} << 32;
}

}  // namespace coreplayer

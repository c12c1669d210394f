/*
 * Turns a block's content into a chain of text lines, one line per call. creationState tracks the
 * work: 0 means nothing is prepared, 1 that the paragraph is built and 2 that it is shaped;
 * createLine moves it forward, then breaks, measures and links a line. Setters that affect layout
 * go through invalidateLines, which marks lines invalid and returns the state to 0. Line creation
 * holds the text engine lock and gives it up before an error is reported or children are placed,
 * since both may run script.
 */
#include "api/text/engine/TextBlockObject.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/text/engine/TextEngineContent.h"
#include "api/text/engine/TextEngineFormats.h"
#include "api/text/engine/TextLineObject.h"
#include "base/memory/GCWeakRef.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "text/layout/LayoutLine.h"
#include "text/layout/LayoutParagraph.h"
#include "text/layout/LineJustifier.h"
#include "text/layout/TextEngineGlue.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/SaturatingConversions.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The codes do not rise with the angle: 1 is "rotate270" and 3 is "rotate90". createLine treats 1
// and 3 as vertical and shapeRange tests for 3, so these numbers cannot be changed here alone.
constexpr EngineName kBlockRotations[] = {
    {0, "rotate0"}, {1, "rotate270"}, {2, "rotate180"}, {3, "rotate90"}};
constexpr EngineName kBlockBaselines[] = {
    {0, "ideographicTop"}, {1, "ideographicCenter"}, {2, "ideographicBottom"}, {3, "roman"}, {4, "ascent"},
    {5, "descent"}};

// The array's length is taken from its type, so the count handed on cannot disagree with the
// table.
template <size_t N>
uint32_t blockSettingCode(Toplevel* toplevel, String* value, const EngineName (&names)[N],
                          const char* property) {
    return engineNameCode(toplevel, value, names, N, property);
}

template <size_t N>
String* blockSettingName(AvmCore* core, uint32_t code, const EngineName (&names)[N]) {
    return engineCodeName(core, code, names, N);
}

// A line of this block's chain, or null.
TextLineObject* blockLineOf(ScriptObject* object) {
    return dynamic_cast<TextLineObject*>(object);
}

}  // namespace

int32_t textEngineUnits(double pixels) {
    return saturatingInt32(pixels * 2048.0 + 0.5);
}

TextBlockObject::TextBlockObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

TextBlockObject::~TextBlockObject() {
    // The paragraph and the justifier are library objects held by plain pointers, which the
    // collector does not free.
    freeLayoutData();
}

bool TextBlockObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    // Each collected object the block refers to has to be named here; the library's paragraph and
    // justifier are left out because they are not collector objects.
    gc->traceObjectPointer(m_baselineFontDescription);
    gc->traceObjectPointer(m_content);
    gc->traceObjectPointer(m_firstInvalidLine);
    gc->traceObjectPointer(m_firstLine);
    gc->traceObjectPointer(m_lastLine);
    gc->traceObjectPointer(m_textJustifier);
    gc->traceObjectPointer(m_tabStops);
    gc->traceObjectPointer(m_textLineCreationResult);
    gc->traceObjectPointer(m_lastCreatedLine);
    m_slots.gcTrace(gc);
    return ScriptObject::gcTrace(gc, cursor);
}

// Null without a player core or a player, so callers that can run in that state test the result.
coreplayer::TextEngineGlue* TextBlockObject::glue() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* owner = playerCore ? playerCore->player() : nullptr;
    return owner ? owner->getTextEngineGlue() : nullptr;
}

uint32_t TextBlockObject::compatibilityWord() {
    CompatibilityFlags* flags = core()->currentCompatibilityFlags();
    return flags ? flags->bits() : 0;
}

int32_t TextBlockObject::rawTextLength() {
    return m_content ? m_content->rawTextLength() : 0;
}

String* TextBlockObject::rawText() {
    return m_content ? m_content->rawText() : nullptr;
}

// Freeing only returns the paragraph's and the justifier's memory to the glue's
// allocator, which takes its own locks: a block reaped while this thread lays out text
// must not wait for the text engine lock.
void TextBlockObject::freeLayoutData() {
    coreplayer::LayoutParagraph::destroy(m_paragraph);
    m_paragraph = nullptr;
    coreplayer::destroyJustifier(m_libraryJustifier);
    m_libraryJustifier = nullptr;
}

// Reads the status the library left on the paragraph and turns an error into a script exception.
// It is called right after a library step, so that later code can count on the step having worked.
void TextBlockObject::throwLayoutError(bool fromTextInsertion) {
    if (!m_paragraph) return;
    const coreplayer::TextEngineError error = coreplayer::runStatus(m_paragraph);
    if (!error) return;
    const int32_t id = coreplayer::textEngineScriptErrorId(error, fromTextInsertion);
    // Id 1000 is raised as a MemoryError; other ids go through the general throw.
    if (id == 1000) toplevel()->throwMemoryError(ErrorId::OutOfMemory);
    toplevel()->throwError(id);
}

// ----- settings

void TextBlockObject::set_baselineFontDescription(ScriptObject* value) {
    m_baselineFontDescription = static_cast<FontDescriptionObject*>(value);
}

void TextBlockObject::set_baselineFontSize(double value) {
    if (value < 0) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    baselineFontSize = value;
}

String* TextBlockObject::get_baselineZero() {
    return blockSettingName(core(), baselineZero, kBlockBaselines);
}

void TextBlockObject::set_baselineZero(String* value) {
    baselineZero = blockSettingCode(toplevel(), value, kBlockBaselines, "baselineZero");
}

void TextBlockObject::set_content(ScriptObject* object) {
    auto* value = static_cast<ContentElementObject*>(object);
    if (value) {
        const bool kind = dynamic_cast<TextElementObject*>(value) ||
                          dynamic_cast<GroupElementObject*>(value) ||
                          dynamic_cast<GraphicElementObject*>(value);
        // An element that already sits in a group cannot also be a block's content. The test comes
        // before any change, so a refused value leaves the block as it was.
        if (!kind || value->groupElement()) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    }
    // The old content is detached first. Setting the same element again therefore finds no owner
    // below and simply attaches it anew.
    if (m_content) m_content->setTextBlock(nullptr);
    if (value) {
        // An element is the content of one block at a time.
        if (auto* previous = dynamic_cast<TextBlockObject*>(value->textBlock());
            previous && previous != this) {
            // The block that loses the element has its lines marked invalid and its state reset,
            // so it does not go on using a paragraph built from that text.
            previous->invalidateLines(previous->m_firstLine, previous->m_lastLine, true);
            previous->m_content = nullptr;
        }
        value->setTextBlock(this);
    }
    m_content = value;
    // Needed even when the block has no lines yet: the call still resets creationState, so the
    // next line is built from the new content.
    invalidateLines(m_firstLine, m_lastLine, true);
}

void TextBlockObject::set_bidiLevel(int32_t value) {
    if (value < 0) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    bidiLevel = value;
    invalidateLines(m_firstLine, m_lastLine, true);
}

String* TextBlockObject::get_lineRotation() {
    return blockSettingName(core(), lineRotation, kBlockRotations);
}

void TextBlockObject::set_lineRotation(String* value) {
    lineRotation = blockSettingCode(toplevel(), value, kBlockRotations, "lineRotation");
    invalidateLines(m_firstLine, m_lastLine, true);
}

void TextBlockObject::setTextJustifier(ScriptObject* value) {
    if (!value) toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "textJustifier");
    if (!dynamic_cast<SpaceJustifierObject*>(value) && !dynamic_cast<EastAsianJustifierObject*>(value))
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
    m_textJustifier = static_cast<TextJustifierObject*>(value);
    // The cached library justifier was made from the previous settings. Dropping it makes
    // libraryJustifier build one from the new object on next use.
    if (m_libraryJustifier) {
        coreplayer::TextEngineLockScope lock;
        coreplayer::destroyJustifier(m_libraryJustifier);
        m_libraryJustifier = nullptr;
    }
    invalidateLines(m_firstLine, m_lastLine, true);
}

ScriptObject* TextBlockObject::getTabStops() {
    return m_tabStops.get();
}

void TextBlockObject::setTabStops(ScriptObject* object) {
    auto* value = static_cast<ObjectVectorObject*>(object);
    if (value) {
        // Positions may repeat but not fall, and the start at 0 refuses a negative first one: 10,
        // 10, 40 passes and 40, 10 throws. The list is stored only after the loop, so a refused
        // one leaves the old stops in place.
        double previous = 0;
        for (uint32_t i = 0, n = value->getLength(); i < n; ++i) {
            const Atom entry = value->getNativeUintProperty(i);
            auto* stop = isObjectAtom(entry) ? dynamic_cast<TabStopObject*>(atomObject(entry)) : nullptr;
            if (!stop || stop->position < previous) toplevel()->throwArgumentError(ErrorId::InvalidParam);
            previous = stop->position;
        }
    }
    m_tabStops = value;
    invalidateLines(m_firstLine, m_lastLine, true);
}

// The library's justifier of the block's: kind, locale and settings, made on first use.
coreplayer::LineJustifier* TextBlockObject::libraryJustifier() {
    // Returns the cached justifier, or null when no text justifier has been set.
    if (m_libraryJustifier || !m_textJustifier) return m_libraryJustifier;
    coreplayer::TextEngineGlue* support = glue();
    if (!support) return nullptr;
    std::string locale;
    if (String* tag = m_textJustifier->get_locale())
        for (int32_t i = 0; i < tag->length(); ++i) locale.push_back(char(tag->charAt(i) & 0x7F));
    coreplayer::TextEngineError error = 0;
    if (auto* eastAsian = dynamic_cast<EastAsianJustifierObject*>(m_textJustifier.get())) {
        m_libraryJustifier =
            coreplayer::createEastAsianJustifier(support->allocator(), &error, locale.c_str());
        if (m_libraryJustifier) {
            coreplayer::setJustificationStyle(m_libraryJustifier, eastAsian->justificationStyle);
            // The sense is reversed: composing trailing spaces means not hanging them.
            coreplayer::setHangIdeographicSpace(m_libraryJustifier,
                                                eastAsian->composeTrailingIdeographicSpaces ? 0 : 1);
        }
    } else {
        auto* space = static_cast<SpaceJustifierObject*>(m_textJustifier.get());
        m_libraryJustifier = coreplayer::createSpaceJustifier(support->allocator(), &error, locale.c_str());
        // A failed creation leaves a null pointer, which the cast keeps null, so this test also
        // covers the failure.
        if (auto* spaces = static_cast<coreplayer::SpaceLineJustifier*>(m_libraryJustifier)) {
            spaces->space.minimum = textEngineUnits(space->minimumSpacing);
            spaces->space.optimum = textEngineUnits(space->optimumSpacing);
            spaces->space.maximum = textEngineUnits(space->maximumSpacing);
            if (space->letterSpacing) spaces->letter = coreplayer::JustificationRecord{2, 0, 0, 2048, 2, 2};
        }
    }
    if (m_libraryJustifier)
        coreplayer::setLineJustification(m_libraryJustifier, m_textJustifier->lineJustification);
    return m_libraryJustifier;
}

// ----- lines

void TextBlockObject::markInvalidLineCacheStale() {
    // The search for the first invalid line is put off until someone asks; the old answer is
    // dropped at once.
    m_firstInvalidLineStale = true;
    m_firstInvalidLine = nullptr;
}

TextLineObject* TextBlockObject::get_firstInvalidLine() {
    if (m_firstInvalidLineStale) {
        // Cleared before the walk, so a result of null (all lines valid) is remembered as well and
        // the chain is not walked again.
        m_firstInvalidLineStale = false;
        m_firstInvalidLine = nullptr;
        for (TextLineObject* line = m_firstLine; line; line = line->nextLine())
            if (!line->isValid()) {
                m_firstInvalidLine = line;
                break;
            }
    }
    return m_firstInvalidLine;
}

// With allMode the marking starts one line before `from` and runs to the end of the chain, and the
// prepared state is dropped. Without it only `from` to `to` become invalid, and usable lines after
// them become "possiblyInvalid". For lines A, B, C, D and the range B to C, the first mode makes
// all four invalid; the second makes B and C invalid, D possibly invalid and leaves A alone.
void TextBlockObject::invalidateLines(TextLineObject* from, TextLineObject* to, bool allMode) {
    // With no lines to mark, the prepared paragraph still has to be given up in allMode.
    if (!from || !to) {
        if (allMode) {
            creationState = 0;
            m_textLineCreationResult = nullptr;
        }
        return;
    }
    String* invalid = core()->internStringLatin1("invalid");
    String* possiblyInvalid = core()->internStringLatin1("possiblyInvalid");
    // The line before is included because changed text at the start of a line can alter where the
    // line before it breaks.
    TextLineObject* line = allMode && from->previousLine() ? from->previousLine() : from;
    bool afterTo = false;
    for (; line; line = line->nextLine()) {
        if (!allMode && afterTo) {
            String* now = line->validity();
            // A line that was already invalid, or has no validity, is not raised to
            // "possiblyInvalid".
            const bool keep = now && (now->equalsLatin1("valid") || now->equalsLatin1("possiblyInvalid"));
            line->setValidity(keep ? possiblyInvalid : invalid, false);
        } else {
            line->setValidity(invalid, false);
        }
        // Set after the line is marked, so `to` itself still counts as part of the range.
        if (line == to) afterTo = true;
    }
    markInvalidLineCacheStale();
    if (allMode) {
        creationState = 0;
        m_textLineCreationResult = nullptr;
    }
}

void TextBlockObject::invalidateRange(int32_t begin, int32_t length, bool allMode) {
    TextLineObject* from = lineAtCharIndex(begin, true);
    // The last character of the range is looked up, not the one after it: begin 10 and length 5
    // look up 10 and 14. An empty range uses `begin` for both ends.
    TextLineObject* to = lineAtCharIndex(length > 0 ? begin + length - 1 : begin, true);
    // An end that no line covers yet stretches the range to the last line.
    if (!to) to = m_lastLine;
    invalidateLines(from, to, allMode);
}

void TextBlockObject::invalidateFrom(int32_t index) {
    TextLineObject* from = lineAtCharIndex(index, true);
    // When no line holds the index, both ends are null and only the prepared state is reset.
    invalidateLines(from, from ? m_lastLine.get() : nullptr, true);
}

// Adds up line lengths until the sum passes the index. With lines of 5 and 7 characters, index 5
// belongs to the second line: 5 is not greater than 5, but 12 is. A silent call answers null where
// the other kind throws for a bad index or falls back to the last line. Without content both give
// null.
TextLineObject* TextBlockObject::lineAtCharIndex(int32_t index, bool silent) {
    if (!m_content) return nullptr;
    if (index < 0 || index >= rawTextLength()) {
        if (silent) return nullptr;
        toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    }
    if (!m_firstLine) return silent ? nullptr : m_lastLine.get();
    int32_t sum = 0;
    for (TextLineObject* line = m_firstLine; line; line = line->nextLine()) {
        sum += line->rawTextLength();
        if (sum > index) return line;
    }
    return silent ? nullptr : m_lastLine.get();
}

int32_t TextBlockObject::findBoundary(int32_t index, bool forward, bool wordMode) {
    if (index < 0 || index >= rawTextLength()) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    // The boundaries come from the paragraph, so a position on an invalid line is refused instead
    // of being answered.
    if (TextLineObject* line = lineAtCharIndex(index, false); line && !line->isValid())
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::TextLineInvalid);
    // Boundaries need only the built paragraph, so the state stops at 1 and shaping is left to
    // createLine.
    if (creationState == 0) {
        // An optional, so that the catch block can release the lock before the error report, which
        // may run script.
        std::optional<coreplayer::TextEngineLockScope> lock;
        lock.emplace();
        ExceptionFrame frame(core());
        try {
            prepareLineCreationData();
            creationState = 1;
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            lock.reset();
            reportLayoutError();
        }
    }
    // Stays at this value when preparing left no paragraph, and the call then ends in the
    // ArgumentError below.
    uint32_t found = coreplayer::kNoBoundary;
    if (m_paragraph) {
        coreplayer::TextEngineLockScope lock;
        found = forward
                    ? coreplayer::LayoutParagraph::nextBoundary(m_paragraph, uint32_t(index), wordMode)
                    : coreplayer::LayoutParagraph::previousBoundary(m_paragraph, uint32_t(index), wordMode);
    }
    if (found == coreplayer::kNoBoundary) toplevel()->throwArgumentError(ErrorId::IndexOutOfBounds);
    return int32_t(found);
}

void TextBlockObject::releaseLineCreationData() {
    coreplayer::TextEngineLockScope lock;
    dropParagraph();
}

// Takes no lock of its own; releaseLineCreationData is the form that does.
void TextBlockObject::dropParagraph() {
    coreplayer::LayoutParagraph::destroy(m_paragraph);
    m_paragraph = nullptr;
    hasSurrogates = false;
    m_hasSoftHyphens = false;
    // Without this the next line creation would skip preparing and work on a paragraph that is
    // gone.
    creationState = 0;
}

void TextBlockObject::shapeParagraph() {
    const int32_t length = coreplayer::runLength(m_paragraph);
    // The justifier has to be on the paragraph before it is shaped.
    coreplayer::LayoutParagraph::setJustifier(m_paragraph, 0, length, libraryJustifier());
    if (m_hasSoftHyphens) suppressSoftHyphenBreaks();
    shapeRange(m_paragraph, length, shapingFlags(true));
    throwLayoutError(false);
    // Reached only if shaping raised no error; after a failure the state stays at 1 and the next
    // call shapes again.
    creationState = 2;
}

uint32_t TextBlockObject::shapingFlags(bool wholeParagraph) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* owner = playerCore ? playerCore->player() : nullptr;
    if (!owner || !owner->scalesFontMetrics()) return 0;
    // For a whole paragraph, mode 2 asks for scaling outright, mode 0 follows the block's setting
    // and other modes refuse it. For a part, the setting alone decides.
    const bool asked = wholeParagraph ? scalingMode == 2 || (scalingMode == 0 && applyNonLinearFontScaling)
                                      : applyNonLinearFontScaling;
    return asked ? coreplayer::kShapeScaledMetrics : 0;
}

int32_t TextBlockObject::shapeRange(coreplayer::LayoutParagraph* paragraph, int32_t length, uint32_t flags) {
    coreplayer::LayoutParagraph::setVertical(paragraph, 0, length, lineRotation == 3 ? 1 : 0, 0);
    coreplayer::RegistryFallbackFaces state;
    coreplayer::FallbackStyle style;
    coreplayer::TextEngineError error = 0;
    // glue() must not be null here; createLine checks it before any shaping starts. `state` backs
    // the fallback faces, so it is released only after the shape call.
    coreplayer::FallbackFaces fallback = glue()->fallbackFaces(&state, &style, &error);
    const int32_t shaped = coreplayer::LayoutParagraph::shape(paragraph, 0, length, &fallback, flags);
    coreplayer::releaseRegistryFallbackFaces(&state);
    return shaped;
}

int32_t TextBlockObject::sourceIndexOf(int32_t index) {
    // An index at or past the paragraph's end maps to the end of the text, so the last line's end
    // equals rawTextLength(). Earlier indices go through the character info, because paragraph and
    // source positions can differ.
    if (!m_paragraph || index >= coreplayer::runLength(m_paragraph)) return rawTextLength();
    return int32_t(coreplayer::charInfoSourceIndex(coreplayer::runCharInfo(m_paragraph, index)));
}

bool TextBlockObject::nextTabStopCallback(void* client, int32_t position, coreplayer::LayoutTabStop* stop) {
    // The library knows only the client pointer, which breakFrom sets to this block.
    auto* block = static_cast<TextBlockObject*>(client);
    const double offset = block->m_startOffset;
    ObjectVectorObject* stops = block->m_tabStops;
    if (stops)
        for (uint32_t i = 0, n = stops->getLength(); i < n; ++i) {
            const Atom entry = stops->getNativeUintProperty(i);
            auto* tab = isObjectAtom(entry) ? dynamic_cast<TabStopObject*>(atomObject(entry)) : nullptr;
            if (!tab) continue;
            // Stops are measured from the block's edge, the library's positions from the line's
            // start. A stop at 100 pixels with an offset of 20 gives 204800 - 40960 = 163840
            // units, which is 80 pixels into the line.
            const int32_t at = int32_t(tab->position * 2048 + 0.5) - int32_t(offset * 2048 + 0.5);
            // A stop at the present position is passed over too, so that a tab always moves
            // forward.
            if (at <= position) continue;
            stop->position = at;
            static constexpr uint32_t kAlignments[] = {
                coreplayer::kLayoutTabStart, coreplayer::kLayoutTabCenter, coreplayer::kLayoutTabEnd,
                coreplayer::kLayoutTabDecimal};
            // The mask keeps the index inside the table of four.
            stop->alignment = kAlignments[tab->alignment & 3];
            stop->token = nullptr;
            stop->tokenLength = 0;
            if (tab->alignment == 3)
                if (String* token = tab->decimalAlignmentToken()) {
                    // The token is kept in a member because the stop points into it after this
                    // function returns. The next decimal stop overwrites it.
                    block->m_tabToken.clear();
                    for (int32_t k = 0; k < token->length(); ++k)
                        block->m_tabToken.push_back(token->charAt(k));
                    stop->token = block->m_tabToken.data();
                    stop->tokenLength = int32_t(block->m_tabToken.size());
                }
            return true;
        }
    // Past the last set stop there is one every 48 pixels from the block's edge. With an offset of
    // 20, a position of 50 pixels lies at 70, the next stop is at 96, and the result is 76 pixels
    // into the line.
    const double pixels = double(position) / 2048.0 + offset;
    stop->position = textEngineUnits(std::floor(pixels / 48.0) * 48.0 + 48.0 - offset);
    stop->alignment = coreplayer::kLayoutTabStart;
    stop->token = nullptr;
    stop->tokenLength = 0;
    return true;
}

bool TextBlockObject::textEqualsCallback(void* client, uint32_t position, const char16_t* text,
                                         int32_t length) {
    String* raw = static_cast<TextBlockObject*>(client)->rawText();
    // The sum is taken in 64 bits so that a large position cannot wrap, and text running past the
    // end is a mismatch.
    if (!raw || int64_t(position) + length > raw->length()) return false;
    for (int32_t i = 0; i < length; ++i)
        if (raw->charAt(int32_t(position) + i) != text[i]) return false;
    return true;
}

bool TextBlockObject::breakFrom(int32_t start, double width, double startOffset, bool forceFit,
                                coreplayer::LayoutBreakResult* out, uint32_t /*compatibility*/) {
    // Kept on the block because nextTabStopCallback has no other way to learn the offset.
    m_startOffset = startOffset;
    coreplayer::LayoutTabCallbacks tabs;
    tabs.nextTabStop = &TextBlockObject::nextTabStopCallback;
    tabs.client = this;
    tabs.startOffset = textEngineUnits(startOffset);
    coreplayer::LayoutElementCallbacks elements;
    elements.textEquals = &TextBlockObject::textEqualsCallback;
    elements.client = this;
    *out = coreplayer::LayoutBreakResult{};
    coreplayer::LayoutParagraph::breakLine(m_paragraph, start, coreplayer::runLength(m_paragraph),
                                           textEngineUnits(width), forceFit, libraryJustifier(), &tabs,
                                           &elements, out, softHyphens());
    // Failure leaves by this exception; the returned value is true whenever the call returns.
    throwLayoutError(false);
    return true;
}

TextLineObject* TextBlockObject::DoCreateTextLine(ScriptObject* previousObject, double width,
                                                  double startOffset, bool forceFit,
                                                  ScriptObject* reuseObject) {
    TextLineObject* previousLine = blockLineOf(previousObject);
    TextLineObject* reuse = blockLineOf(reuseObject);
    // A line to be reused is first taken out of the block that holds it. The release is silent, so
    // a line missing from that block's chain raises no error.
    if (reuse && reuse->textBlock()) reuse->textBlock()->releaseLineRange(reuse, reuse, true);
    const uint32_t compatibility = compatibilityWord();
    // The lock is released before an error is reported: the report may run script
    // handlers that lay out text themselves.
    std::optional<coreplayer::TextEngineLockScope> lock;
    lock.emplace();
    ExceptionFrame frame(core());
    try {
        TextLineObject* line = createLine(previousLine, width, startOffset, forceFit, reuse, compatibility);
        // The line's children change (with their events, whose handlers may lay out text
        // themselves) only once the lock is released.
        lock.reset();
        // A reused line has its children placed even when no line was made, since createLine may
        // have emptied it.
        if (TextLineObject* changed = line ? line : reuse) changed->placeChildren();
        return line;
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        lock.reset();
        reportLayoutError();
        // The error has been reported by now, so the caller sees null and no exception.
        return nullptr;
    }
}

// Breaking a line again gives back the forms the paragraph held for the lines after it
// (a hyphenated word); so after an earlier line was made again, the lines from the first
// that kept such a form up to `previousLine` are broken again before a line follows
// them, which puts their forms back.
int32_t TextBlockObject::rebreakLaterLines(TextLineObject* previousLine, double startOffset,
                                           uint32_t compatibility, int32_t end) {
    // The reference is weak, so the line may have been collected; then nothing is broken again.
    auto* lastCreated = m_lastCreatedLine ? static_cast<TextLineObject*>(m_lastCreatedLine->get()) : nullptr;
    // Only when the line made last begins before `previousLine` can later forms have been given
    // back.
    if (!lastCreated || lastCreated->get_textBlockBeginIndex() >= previousLine->get_textBlockBeginIndex())
        return end;
    bool rebreaking = false;
    for (TextLineObject* line = lastCreated->nextLine(); line && line->isValid(); line = line->nextLine()) {
        // `previousLine` is the last line broken again; the one after it is about to be replaced.
        if (line->previousLine() == previousLine) break;
        // Stays true once set: each line after the first that kept such a form starts where a
        // rebroken line ends, so it is broken again too.
        rebreaking = rebreaking || line->rebreak();
        if (!rebreaking) continue;
        TextLineObject* before = line->previousLine();
        coreplayer::LayoutBreakResult again;
        breakFrom(before ? before->libraryEnd() : 0, line->specifiedWidth(), startOffset, line->forceFit(),
                  &again, compatibility);
        // Read anew after each break, because putting a form back can change the paragraph's
        // length.
        end = coreplayer::runLength(m_paragraph);
    }
    return end;
}

// Hands the current exception to the player as an uncaught one and returns, so the caller carries
// on.
void TextBlockObject::reportLayoutError() {
    if (auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core()))
        playerCore->reportUncaughtException(core()->currentException, nullptr, toplevel(), nullptr);
}

// Makes or refills one line after `previousLine` and records how it went in
// m_textLineCreationResult: "success" or "emergency" with a line, "complete" or
// "insufficientWidth" with null. The caller must hold the text engine lock and an exception frame.
TextLineObject* TextBlockObject::createLine(TextLineObject* previousLine, double width, double startOffset,
                                            bool forceFit, TextLineObject* reuse, uint32_t compatibility) {
    if (!glue()) toplevel()->throwError(coreplayer::PlayerErrorId::TextLayoutInternal);
    if (creationState == 0) {
        prepareLineCreationData();
        creationState = 1;
    }
    if (creationState == 1) shapeParagraph();
    int32_t end = coreplayer::runLength(m_paragraph);
    const bool vertical = lineRotation == 1 || lineRotation == 3;
    // A new line always takes this path. A reused one takes it only if there is content and either
    // a width or forceFit; otherwise it is emptied at the end.
    if (!reuse || (m_content && (width != 0 || forceFit))) {
        const int32_t start = previousLine ? previousLine->libraryEnd() : 0;
        // The line before already reaches the end of the paragraph, so no text is left.
        if (start >= end) {
            m_textLineCreationResult = core()->internStringLatin1("complete");
            return nullptr;
        }
        if (previousLine) end = rebreakLaterLines(previousLine, startOffset, compatibility, end);
        coreplayer::LayoutBreakResult result;
        breakFrom(start, width, startOffset, forceFit, &result, compatibility);
        // Not one character fitted. Nothing has been linked or marked yet, so the existing chain
        // stays as it was.
        if (result.lineEnd == start) {
            m_textLineCreationResult = core()->internStringLatin1("insufficientWidth");
            return nullptr;
        }
        coreplayer::LayoutLineMetrics metrics;
        computeLineMetrics(start, result.lineEnd, vertical, &metrics);
        coreplayer::LayoutParagraph::finishLineRange(m_paragraph, start, result.lineEnd, metrics);
        throwLayoutError(false);
        // From here on b and e count characters of the source text, while start and result.lineEnd
        // count positions in the paragraph.
        const int32_t b = sourceIndexOf(start), e = sourceIndexOf(result.lineEnd);
        // The old line holding the first character after the new one. It is looked up now, while
        // the old chain is still whole.
        TextLineObject* next = e < rawTextLength() ? lineAtCharIndex(e, true) : nullptr;
        if (next == reuse) next = nullptr;
        // The text length that stood before `next` in the old chain, compared below with the
        // length that stands before it now.
        int32_t sumBefore = 0;
        if (next)
            for (TextLineObject* line = m_firstLine; line && line != next; line = line->nextLine())
                sumBefore += line->rawTextLength();
        // Old lines under the new text become invalid, and usable ones after them only possibly
        // invalid, so they can be confirmed further down.
        invalidateRange(b, e - b, false);

        TextLineObject* line = reuse;
        if (!line) {
            ClassClosure* lineClass = blockClass(toplevel(), ClassBlock::Api,
                                                 abcblock::Api::vantor_text_engine_TextLine::classIndex);
            line = lineClass ? static_cast<TextLineClass*>(lineClass)->createLine() : nullptr;
            if (!line) toplevel()->throwError(coreplayer::PlayerErrorId::TextLayoutInternal);
        }
        // The line's old neighbours must stop pointing at it before it is placed anew.
        if (line->previousLine()) line->previousLine()->setNextLine(nullptr);
        if (line->nextLine()) line->nextLine()->setPreviousLine(nullptr);
        line->setPreviousLine(nullptr);
        line->setNextLine(nullptr);
        m_lastCreatedLine = core()->gc->getWeakRef(line);
        // Old lines lying between `previousLine` and `next` are cut off at both ends here.
        if (previousLine && previousLine->nextLine()) previousLine->nextLine()->setPreviousLine(nullptr);
        if (next && next->previousLine()) next->previousLine()->setNextLine(nullptr);

        TextLineBreakArguments arguments;
        arguments.block = this;
        arguments.previous = previousLine;
        arguments.next = next;
        arguments.libraryStart = start;
        arguments.begin = b;
        arguments.end = e;
        arguments.width = width;
        arguments.metrics = &metrics;
        arguments.result = &result;
        arguments.forceFit = forceFit;
        arguments.reused = reuse != nullptr;
        // Bit value 2 of the compatibility word turns the render settings off; a word of 0, as
        // without flags, leaves them on.
        arguments.useRenderSettings = !(compatibility & 2u);
        arguments.deviceTextAsOutlines = scalingMode == 3;
        line->initFromBreak(arguments);

        if (!previousLine) m_firstLine = line;
        if (!next) {
            m_lastLine = line;
        } else {
            int32_t upTo = 0;
            bool allValid = true;
            for (TextLineObject* at = line; at; at = at->previousLine()) {
                upTo += at->rawTextLength();
                if (!at->isValid()) allValid = false;
            }
            // Where the new line ends inside an old one, `next` keeps only its remaining text.
            // With old lines of 10 and 10 and a new first line of 15, sumBefore is 10 and upTo is
            // 15, so `next` shrinks from 10 to 5 and still ends at 20.
            if (sumBefore != upTo) {
                next->setRawTextLength(next->rawTextLength() + (sumBefore - upTo));
            } else if (allValid) {
                // The new line ends exactly where the old one did and no line before it is
                // invalid, so the following run of possibly invalid lines still holds and becomes
                // valid again, up to the first line in another state.
                String* valid = core()->internStringLatin1("valid");
                for (TextLineObject* at = next; at; at = at->nextLine()) {
                    String* now = at->validity();
                    if (!now || !now->equalsLatin1("possiblyInvalid")) break;
                    at->setValidity(valid, false);
                }
            }
        }
        markInvalidLineCacheStale();
        // The line was cut where no break is allowed and text still follows, as inside a long
        // word.
        const bool emergency = coreplayer::LayoutParagraph::breakAttribute(m_paragraph, result.lineEnd) ==
                                   coreplayer::kBreakNone &&
                               result.lineEnd < end;
        m_textLineCreationResult = core()->internStringLatin1(emergency ? "emergency" : "success");
        return line;
    }
    // Only reached with a line to reuse, since the test above lets a null one in.
    reuse->initEmpty(this);
    if (width == 0) m_textLineCreationResult = core()->internStringLatin1("insufficientWidth");
    return nullptr;
}

void TextBlockObject::releaseLines(ScriptObject* firstObject, ScriptObject* lastObject) {
    if (!firstObject)
        toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "firstLine");
    if (!lastObject) toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "lastLine");
    // An object that is no text line turns into null here and is reported as a null parameter.
    releaseLineRange(blockLineOf(firstObject), blockLineOf(lastObject), false);
}

void TextBlockObject::releaseLineRange(TextLineObject* first, TextLineObject* last, bool silent) {
    if (!first || !last) {
        if (silent) return;
        toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter,
                                           first ? "lastLine" : "firstLine");
    }
    // The position in the chain serves two ends: -1 shows that a line is not in this block, and
    // the order shows whether the arguments are reversed.
    int32_t firstAt = -1, lastAt = -1, at = 0;
    for (TextLineObject* line = m_firstLine; line; line = line->nextLine(), ++at) {
        if (line == first) firstAt = at;
        if (line == last) lastAt = at;
    }
    if (firstAt < 0 || lastAt < 0) {
        if (silent) return;
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
    }
    if (lastAt < firstAt) std::swap(first, last);
    TextLineObject* before = first->previousLine();
    TextLineObject* after = last->nextLine();
    String* invalid = core()->internStringLatin1("invalid");
    // Runs past `last` to the end of the chain, so the lines that stay after the gap become
    // invalid too. It needs the links, which the next loop clears.
    for (TextLineObject* line = first; line; line = line->nextLine()) line->setValidity(invalid, false);
    for (TextLineObject* line = first; line;) {
        // Read before the links are cleared, and compared with `last` so that the lines after the
        // range stay linked.
        TextLineObject* following = line == last ? nullptr : line->nextLine();
        line->setTextBlock(nullptr);
        line->setNextLine(nullptr);
        line->setPreviousLine(nullptr);
        line = following;
    }
    // Closes the gap: inside the chain the neighbours are joined, at the start `after` becomes the
    // first line or the chain becomes empty, and at the end `before` becomes the last line.
    if (before && after) {
        before->setNextLine(after);
        after->setPreviousLine(before);
    } else if (!before) {
        m_firstLine = after;
        if (after) {
            after->setPreviousLine(nullptr);
        } else {
            m_lastLine = nullptr;
        }
    } else {
        before->setNextLine(nullptr);
        m_lastLine = before;
    }
    markInvalidLineCacheStale();
}

String* TextBlockObject::dump() {
    std::string text = "<?xml version='1.0' encoding='UTF-8'?>\n<block>\n";
    // Stops at the first line that is not valid, so valid lines further on are left out.
    for (TextLineObject* line = m_firstLine; line && line->isValid(); line = line->nextLine())
        line->appendDump(&text, 1);
    text += "</block>\n";
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

TextBlockClass::TextBlockClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TextBlockObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar

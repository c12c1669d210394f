#pragma once
// The native half of a text block: its content tree, tab stops, justifier and layout
// settings, the layout library's paragraph built from the content (TextBlockParagraph.cpp)
// and the chain of lines cut from it one at a time (TextBlockObject.cpp).
//
// The paragraph goes through three states: none (0), built from the content but not
// shaped (1, after a boundary search), shaped and ready for breaking (2). Every change
// of the content or of a setting lines depend on drops back to 0 and makes every line
// "invalid"; a change inside the content makes the lines from the one it touches on
// "invalid" and the later ones "possiblyInvalid".
//
// Indexes scripts see count UTF-16 units of the content's raw text; the paragraph counts
// code points and keeps, per character, the UTF-16 index it came from. Lengths go to the
// library in layout units, 2048 to the pixel.

#include <cstdint>
#include <string>

#include "ApiSlotStorage.h"
#include "base/memory/GCMember.h"
#include "text/layout/LineFitter.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace Zunder {
class GCWeakRef;
}

namespace coreplayer {
struct GlyphBuffer;
struct LayoutBreakResult;
struct LayoutParagraph;
struct LayoutLineMetrics;
struct LayoutTabStop;
struct LineEndAlternatives;
struct LineEndAlternativesProvider;
struct LineJustifier;
struct SfntFont;
class TextEngineGlue;
}  // namespace coreplayer

namespace Quenvar {

class ContentElementObject;
class ElementFormatObject;
class FontDescriptionObject;
class ObjectVectorObject;
class TextJustifierObject;
class TextLineObject;

// A pixel length in layout units (2048 to the pixel, rounded), saturated; NaN is 0.
int32_t textEngineUnits(double pixels);

class TextBlockObject : public ScriptObject {
public:
    TextBlockObject(VTable* vtable, ScriptObject* delegate);
    ~TextBlockObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Codes: rotation 0 "rotate0", 1 "rotate270", 2 "rotate180", 3 "rotate90";
    // baselines 0 "ideographicTop" .. 5 "descent" as ElementFormat's.
    uint32_t lineRotation = 0;
    uint32_t baselineZero = 3;
    bool applyNonLinearFontScaling = true;
    // No setter changes it; 2 and 3 select the scaled shaping and outline-drawn device
    // glyphs.
    uint32_t scalingMode = 0;
    double baselineFontSize = 12.0;
    int32_t bidiLevel = 0;
    uint32_t creationState = 0;
    bool hasEventMirrors = false;
    bool hasSurrogates = false;

    ContentElementObject* content() const { return m_content; }
    TextLineObject* firstLine() const { return m_firstLine; }
    TextLineObject* lastLine() const { return m_lastLine; }
    // The length of the content's raw text, 0 without content.
    int32_t rawTextLength();
    // The block's content raw text, null without content.
    String* rawText();

    // ----- natives
    bool get_applyNonLinearFontScaling() { return applyNonLinearFontScaling; }
    void set_applyNonLinearFontScaling(bool value) { applyNonLinearFontScaling = value; }
    FontDescriptionObject* get_baselineFontDescription() { return m_baselineFontDescription; }
    void set_baselineFontDescription(ScriptObject* value);
    double get_baselineFontSize() { return baselineFontSize; }
    void set_baselineFontSize(double value);
    String* get_baselineZero();
    void set_baselineZero(String* value);
    ContentElementObject* get_content() { return m_content; }
    void set_content(ScriptObject* value);
    int32_t get_bidiLevel() { return bidiLevel; }
    void set_bidiLevel(int32_t value);
    TextLineObject* get_firstInvalidLine();
    TextLineObject* get_firstLine() { return m_firstLine; }
    TextLineObject* get_lastLine() { return m_lastLine; }
    String* get_textLineCreationResult() { return m_textLineCreationResult; }
    String* get_lineRotation();
    void set_lineRotation(String* value);
    TextJustifierObject* getTextJustifier() { return m_textJustifier; }
    void setTextJustifier(ScriptObject* value);
    ScriptObject* getTabStops();
    void setTabStops(ScriptObject* value);
    int32_t findNextAtomBoundary(int32_t index) { return findBoundary(index, true, false); }
    int32_t findPreviousAtomBoundary(int32_t index) { return findBoundary(index, false, false); }
    int32_t findNextWordBoundary(int32_t index) { return findBoundary(index, true, true); }
    int32_t findPreviousWordBoundary(int32_t index) { return findBoundary(index, false, true); }
    TextLineObject* getTextLineAtCharIndex(int32_t index) { return lineAtCharIndex(index, false); }
    TextLineObject* DoCreateTextLine(ScriptObject* previousLine, double width, double startOffset,
                                     bool forceFit, ScriptObject* reuseLine);
    void releaseLineCreationData();
    void releaseLines(ScriptObject* firstLine, ScriptObject* lastLine);
    String* dump();

    // ----- used by the elements and the lines
    // Lines from `from` (in all mode, from the line before it) to the end of the chain
    // become "invalid"; in range mode the lines after `to` become "possiblyInvalid"
    // when they were valid. All mode also drops the paragraph.
    void invalidateLines(TextLineObject* from, TextLineObject* to, bool allMode);
    // The lines over [begin, begin + length).
    void invalidateRange(int32_t begin, int32_t length, bool allMode);
    // Every line from the one that holds `index` on; with no such line only the
    // paragraph is dropped.
    void invalidateFrom(int32_t index);
    // Every line from the first on; without lines only the paragraph is dropped.
    void invalidateFromFirstLine() {
        invalidateLines(m_firstLine, m_firstLine ? m_lastLine.get() : nullptr, true);
    }
    void markInvalidLineCacheStale();
    // The line that holds `index`: strict mode throws RangeError 2006 for an index
    // outside the text and answers the last line when the chain ends first; silent
    // mode answers null for both.
    TextLineObject* lineAtCharIndex(int32_t index, bool silent);
    // Takes the lines [first, last] out of the chain; strict mode throws for lines
    // that are not this block's.
    void releaseLineRange(TextLineObject* first, TextLineObject* last, bool silent);
    void setFirstLine(TextLineObject* line) { m_firstLine = line; }
    void setLastLine(TextLineObject* line) { m_lastLine = line; }

    // ----- soft hyphens (TextBlockParagraph.cpp)
    // A word with soft hyphens (U+00AD) breaks only at them, with a visible hyphen-minus:
    // the soft hyphens of the paragraph take no break of their own, and the line breaker
    // is offered, for a word that overflows its line, the word hyphenated at each of its
    // soft hyphens in turn.
    void suppressSoftHyphenBreaks();
    const coreplayer::LineEndAlternativesProvider* softHyphens();
    // The word [s, e) of the raw text as a shaped temporary paragraph, the soft hyphen at
    // h replaced by a hyphen-minus; null with `error` set when it fails.
    coreplayer::LayoutParagraph* hyphenatedWord(int32_t s, int32_t h, int32_t e,
                                                coreplayer::TextEngineError* error, int32_t* length);
    // Applies the formats of the elements over the UTF-16 range [begin, end) to the
    // paragraph's characters from `cursor` on.
    void applyFormatsInRange(ContentElementObject* element, int32_t begin, int32_t end, int32_t& cursor);
    static coreplayer::LineEndAlternatives* createHyphenIterator(void* context,
                                                                 coreplayer::TextEngineError* error,
                                                                 uint32_t chosenSource,
                                                                 uint32_t overflowSource);
    static void releaseHyphenIterator(void* context, coreplayer::LineEndAlternatives* iterator);

    abcblock::Api::vantor_text_engine_TextBlock::instance::Slots m_slots{};

    // ----- paragraph building (TextBlockParagraph.cpp)
    // The font of a description: embedded fonts by name and style, else device fonts;
    // the glue's not-defined-glyph font when no name in the list is found. Under the
    // text engine lock.
    static const coreplayer::SfntFont* resolveFont(Toplevel* toplevel, coreplayer::TextEngineGlue* glue,
                                                   FontDescriptionObject* description);
    // The two lookups of one name (UTF-8): the movie's fourth-form font of that name and
    // style with font data that opens, and the device face ("_sans" and the other
    // generic names mapped first). Null when there is none. Under the lock.
    static const coreplayer::SfntFont* embeddedFont(Toplevel* toplevel, coreplayer::TextEngineGlue* glue,
                                                    const std::string& name, bool bold, bool italic);
    static const coreplayer::SfntFont* deviceFont(coreplayer::TextEngineGlue* glue, const std::string& name,
                                                  bool bold, bool italic);
    // The text of a script string as UTF-8.
    static std::string utf8Of(String* text);
    // The eight metrics of the paragraph characters [start, end).
    void computeLineMetrics(int32_t start, int32_t end, bool vertical, coreplayer::LayoutLineMetrics* out);
    coreplayer::LayoutParagraph* paragraph() const { return m_paragraph; }
    coreplayer::TextEngineGlue* glue();

private:
    int32_t findBoundary(int32_t index, bool forward, bool wordMode);
    // Builds the paragraph from the content (state 0 to 1).
    void prepareLineCreationData();
    // Justifier, vertical flag and shaping over the whole paragraph (state 1 to 2).
    void shapeParagraph();
    // Shapes [0, length) of `paragraph` with the block's justifier, the upright
    // characters of a line turned a quarter clockwise, the glue's fallback faces and the
    // shaping flag word; answers the shaped end.
    int32_t shapeRange(coreplayer::LayoutParagraph* paragraph, int32_t length, uint32_t flags);
    // The shaping flag word: scaled metrics when the player offers them and the block
    // asks for them (`scalingMode` 2, or 0 with `applyNonLinearFontScaling`); the
    // temporary paragraphs of hyphenated words ask with `applyNonLinearFontScaling`
    // alone.
    uint32_t shapingFlags(bool wholeParagraph);

    // Appends `element` (recursively); `last` is the last element appended.
    void buildContent(ContentElementObject* element, ContentElementObject*& last, uint32_t compatibility);
    void applyElementFormat(int32_t begin, int32_t end, ElementFormatObject* format);
    // Makes [p, q) a nested run turned by `rotation`, with the metrics of its text and
    // inline graphics.
    void makeRotatedRun(int32_t p, int32_t q, uint32_t rotation);
    // The first font of the largest size among the text characters of [start, end),
    // nested runs included; throws 2161 for an element of an unexpected kind.
    void largestFontIn(const coreplayer::GlyphBuffer* buffer, int32_t start, int32_t end,
                       const coreplayer::SfntFont** font, int32_t* size);
    void applyBreakAttributes(int32_t first, int32_t last, ElementFormatObject* format);
    // Drops the paragraph and the justifier the library made of the block's.
    void freeLayoutData();
    // Drops the paragraph (under the lock): back to state 0.
    void dropParagraph();
    // Throws a library error of the paragraph as the script error it maps to.
    void throwLayoutError(bool fromTextInsertion);
    coreplayer::LineJustifier* libraryJustifier();
    TextLineObject* createLine(TextLineObject* previousLine, double width, double startOffset, bool forceFit,
                               TextLineObject* reuse, uint32_t compatibility);
    // Breaks the line after `previousLine`; used by the re-break of later lines too.
    bool breakFrom(int32_t start, double width, double startOffset, bool forceFit,
                   coreplayer::LayoutBreakResult* out, uint32_t compatibility);
    // Breaks again the lines between the last line made and `previousLine` from the first
    // whose break asked for it; answers the paragraph's end after them.
    int32_t rebreakLaterLines(TextLineObject* previousLine, double startOffset, uint32_t compatibility,
                              int32_t end);
    // The UTF-16 index of paragraph character `index` (the raw text length at the end).
    int32_t sourceIndexOf(int32_t index);
    uint32_t compatibilityWord();
    // Reports the script error being caught as uncaught.
    void reportLayoutError();
    static bool nextTabStopCallback(void* client, int32_t position, coreplayer::LayoutTabStop* stop);
    static bool textEqualsCallback(void* client, uint32_t position, const char16_t* text, int32_t length);

    coreplayer::LayoutParagraph* m_paragraph = nullptr;
    coreplayer::LineJustifier* m_libraryJustifier = nullptr;
    double m_startOffset = 0;
    std::u16string m_tabToken;  // the decimal token a tab stop answer points into
    bool m_firstInvalidLineStale = false;
    bool m_hasSoftHyphens = false;  // some text of the paragraph holds U+00AD
    coreplayer::LineEndAlternativesProvider m_softHyphenProvider;
    Zunder::RCMember<FontDescriptionObject> m_baselineFontDescription;
    Zunder::RCMember<ContentElementObject> m_content;
    Zunder::RCMember<TextLineObject> m_firstInvalidLine;
    Zunder::RCMember<TextLineObject> m_firstLine;
    Zunder::RCMember<TextLineObject> m_lastLine;
    Zunder::RCMember<TextJustifierObject> m_textJustifier;
    Zunder::RCMember<ObjectVectorObject> m_tabStops;
    Zunder::RCMember<String> m_textLineCreationResult;
    Zunder::GCMember<Zunder::GCWeakRef> m_lastCreatedLine;
};

class TextBlockClass : public ClassClosure {
public:
    explicit TextBlockClass(VTable* classVTable);
};

}  // namespace Quenvar

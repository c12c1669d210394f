#pragma once
// The native half of a text line: one line a text block cut from its paragraph. It is a
// display object container (its children are the holders of the line's inline
// graphics) and keeps the layout library's line (`LayoutLine`), from which the glyphs
// are drawn and the atoms (the units a line is split by for hit tests and carets: a
// character, a cluster drawn as one, an inline graphic) are answered in visual order.
//
// A line knows its block and its neighbours in the block's chain and its validity:
// "valid" when made, "possiblyInvalid" or "invalid" after a change of the content,
// "static" when a script detaches it from its block for good. Lengths are kept in layout
// units (2048 to the pixel) and answered in pixels; boxes in twips.
//
// Mirror regions are the parts of the line whose elements have an event mirror
// (TextLineMirrorRegionObject).

#include <cstdint>
#include <string>

#include "ApiSlotStorage.h"
#include "api/display/ContainerObject.h"
#include "api/text/engine/TextBlockObject.h"
#include "base/memory/GCMember.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {
struct LayoutBreakResult;
struct LayoutLine;
struct LayoutLineCallbacks;
struct LayoutLineMetrics;
struct SfntFont;
}  // namespace coreplayer

namespace Quenvar {

// Whether a line's glyphs of this face are the device's (drawn by the text device)
// rather than outlines the movie or the script brought.
bool lineFaceIsDevice(const coreplayer::SfntFont* face);

class ArrayObject;
class ContentElementObject;
class GraphicElementObject;
class ObjectVectorObject;
class TextLineMirrorRegionObject;

// What a line is made from: the break of its block and the block's settings.
struct TextLineBreakArguments {
    TextBlockObject* block = nullptr;
    class TextLineObject* previous = nullptr;
    class TextLineObject* next = nullptr;
    int32_t libraryStart = 0;
    int32_t begin = 0;  // UTF-16 index of the first character
    int32_t end = 0;    // UTF-16 index after the last character
    double width = 0;
    const coreplayer::LayoutLineMetrics* metrics = nullptr;
    const coreplayer::LayoutBreakResult* result = nullptr;
    bool forceFit = false;
    bool reused = false;
    bool useRenderSettings = true;
    bool deviceTextAsOutlines = false;
};

class TextLineObject : public ContainerObject {
public:
    TextLineObject(VTable* vtable, ScriptObject* delegate);
    ~TextLineObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    static constexpr int32_t kNoInk = 0x7FFFFFF;

    // Fills the line from a break: fields, links, metrics, bounds, the library's line
    // and its glyph counts, the inline graphics and the mirror regions.
    void initFromBreak(const TextLineBreakArguments& arguments);
    // Empties a reused line that got no text.
    void initEmpty(TextBlockObject* block);
    // After line creation, outside the text engine lock: a reused line loses its old
    // children, then the inline graphics take their places.
    void placeChildren();
    // Stores the validity; "static" detaches the line from its block. With `notify`
    // the block's first-invalid-line cache is marked stale.
    void setValidity(String* value, bool notify);
    String* validity() const { return m_validity; }
    bool isValid();
    TextBlockObject* textBlock() const { return m_textBlock; }
    void setTextBlock(TextBlockObject* block) { m_textBlock = block; }
    TextLineObject* nextLine() const { return m_nextLine; }
    TextLineObject* previousLine() const { return m_previousLine; }
    void setNextLine(TextLineObject* line) { m_nextLine = line; }
    void setPreviousLine(TextLineObject* line) { m_previousLine = line; }
    int32_t libraryEnd() const { return m_libraryEnd; }
    int32_t rawTextLength() const { return m_rawTextLength; }
    void setRawTextLength(int32_t length) { m_rawTextLength = length; }
    bool rebreak() const { return m_rebreak; }
    bool forceFit() const { return m_forceFit; }
    double specifiedWidth() const { return m_specifiedWidth; }
    const coreplayer::LayoutLine* layoutLine() const { return m_layoutLine; }
    // Walks the library's line for the display node; nothing without one. The caller
    // holds the text engine lock.
    void enumerateLayoutLine(const coreplayer::LayoutLineCallbacks& callbacks);
    uint32_t rotation() const { return m_rotation; }
    uint32_t deviceGlyphCount() const { return m_deviceGlyphCount; }
    uint32_t outlineGlyphCount() const { return m_outlineGlyphCount; }
    bool deviceTextAsOutlines() const { return m_deviceTextAsOutlines; }
    bool useRenderSettings() const { return m_useRenderSettings; }
    // xmin, xmax, ymin, ymax in twips.
    const int32_t* inkBounds() const { return m_inkBounds; }
    const int32_t* lineBounds() const { return m_lineBounds; }

    // ----- natives
    TextBlockObject* get_textBlock() { return m_textBlock; }
    bool get_hasGraphicElement();
    bool get_hasTabs() { return m_hasTabs; }
    TextLineObject* get_nextLine() { return m_nextLine; }
    TextLineObject* get_previousLine() { return m_previousLine; }
    double get_ascent();
    double get_descent();
    double get_textHeight() { return get_ascent() + get_descent(); }
    double get_textWidth() { return m_textWidth; }
    double get_totalAscent();
    double get_totalDescent();
    double get_totalHeight() { return get_totalAscent() + get_totalDescent(); }
    int32_t get_textBlockBeginIndex() { return m_textBlockBeginIndex; }
    int32_t get_rawTextLength() { return m_rawTextLength; }
    double get_specifiedWidth() { return m_specifiedWidth; }
    double get_unjustifiedTextWidth() { return m_unjustifiedTextWidth; }
    int32_t get_atomCount() { return int32_t(m_atomCount); }
    ScriptObject* get_mirrorRegions();
    String* get_validity() { return m_validity; }
    void set_validity(String* value);
    int32_t getAtomIndexAtPoint(double x, double y);
    int32_t getAtomIndexAtCharIndex(int32_t index);
    ScriptObject* getAtomBounds(int32_t index);
    int32_t getAtomBidiLevel(int32_t index);
    String* getAtomTextRotation(int32_t index);
    int32_t getAtomTextBlockBeginIndex(int32_t index);
    int32_t getAtomTextBlockEndIndex(int32_t index);
    double getAtomCenter(int32_t index);
    bool getAtomWordBoundaryOnLeft(int32_t index);
    ScriptObject* getAtomGraphic(int32_t index);
    double getBaselinePosition(String* baseline);
    String* dump();
    // Appends the line's XML (without the XML declaration) at nesting level `depth`.
    void appendDump(std::string* out, int depth);

    abcblock::Api::vantor_text_engine_TextLine::instance::Slots m_slots{};

private:
    struct AtomCache {
        int32_t index = -1;
        int32_t left = 0, bottom = 0, right = 0, top = 0;
        int32_t centre = 0;
        uint32_t begin = 0, end = 0;
        uint32_t rotation = 0;
        uint32_t bidiLevel = 0;
        bool wordBoundaryOnLeft = false;
        GraphicElementObject* graphic = nullptr;
    };
    // Walks the atoms for the one at a point (mode 0), holding a character (mode 1) or
    // of a number (mode 2) into the cache; answers its index or -1.
    int32_t findAtom(int mode, int32_t x, int32_t y, int32_t value);
    // RangeError 2006 for an index outside the atoms; fills the cache.
    void requireAtom(int32_t index);
    void buildGlyphLayout();
    void placeInlineGraphics();
    // The regions of the elements with event mirrors (and of the groups with one) over
    // the line's atoms.
    void buildMirrorRegions();
    // A new region of `mirror` for `element` over the box (layout units, y downwards),
    // linked after the element's previous region.
    void addMirrorRegion(ScriptObject* mirror, ContentElementObject* element, const int32_t box[4]);
    void freeLayoutLine();
    void dropNodeShape();
    // The index among the line's children of the holder of the element's graphic; -1 when
    // the graphic is not shown in this line.
    int32_t holderIndexOf(GraphicElementObject* element);

    Zunder::RCMember<TextBlockObject> m_textBlock;
    Zunder::RCMember<TextLineObject> m_nextLine;
    Zunder::RCMember<TextLineObject> m_previousLine;
    Zunder::RCMember<String> m_validity;
    int32_t m_libraryStart = 0;
    int32_t m_contentEnd = 0;
    Zunder::RCMember<ObjectVectorObject> m_mirrorRegions;
    bool m_rebreak = false;
    bool m_forceFit = false;
    Zunder::RCMember<String> m_rawText;
    int32_t m_rawTextLength = 0;
    double m_specifiedWidth = 0;
    double m_unjustifiedTextWidth = 0;
    int32_t m_textBlockBeginIndex = 0;
    double m_textWidth = 0;
    int32_t m_libraryEnd = 0;
    bool m_hasTabs = false;
    bool m_clearChildren = false;  // a reused line's old children go when it is placed
    int32_t m_inkBounds[4] = {kNoInk, kNoInk, kNoInk, kNoInk};
    int32_t m_lineBounds[4] = {};
    uint32_t m_deviceGlyphCount = 0;
    uint32_t m_outlineGlyphCount = 0;
    uint32_t m_atomCount = 0;
    bool m_useRenderSettings = true;
    bool m_deviceTextAsOutlines = false;
    // The graphic elements whose placeholders lie on the line, in line order.
    Zunder::RCMember<ArrayObject> m_graphics;
    AtomCache m_atom;
    uint32_t m_queryDepth = 0;
    coreplayer::LayoutLine* m_layoutLine = nullptr;
    int32_t m_baselines[6] = {};
    int32_t m_ascent = 0;
    int32_t m_descent = 0;
    uint32_t m_rotation = 0;
    int32_t m_graphicsAscent = 0;
    int32_t m_graphicsDescent = 0;
};

class TextLineMirrorRegionObject : public ScriptObject {
public:
    TextLineMirrorRegionObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    void fill(TextLineObject* line, ScriptObject* mirror, ContentElementObject* element,
              ScriptObject* bounds);
    void setNextRegion(TextLineMirrorRegionObject* region) { m_nextRegion = region; }
    void setPreviousRegion(TextLineMirrorRegionObject* region) { m_previousRegion = region; }
    ContentElementObject* element() const { return m_element; }
    ScriptObject* mirror() const { return m_mirror; }

    // ----- natives
    TextLineObject* get_textLine() { return m_textLine; }
    TextLineMirrorRegionObject* get_nextRegion() { return m_nextRegion; }
    TextLineMirrorRegionObject* get_previousRegion() { return m_previousRegion; }
    ScriptObject* get_mirror() { return m_mirror; }
    ContentElementObject* get_element() { return m_element; }
    ScriptObject* get_bounds() { return m_bounds; }

private:
    Zunder::RCMember<TextLineObject> m_textLine;
    Zunder::RCMember<TextLineMirrorRegionObject> m_nextRegion;
    Zunder::RCMember<TextLineMirrorRegionObject> m_previousRegion;
    Zunder::RCMember<ScriptObject> m_mirror;
    Zunder::RCMember<ContentElementObject> m_element;
    Zunder::RCMember<ScriptObject> m_bounds;
};

class TextLineClass : public ClassClosure {
public:
    explicit TextLineClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // A new line without its script constructor.
    TextLineObject* createLine();

    abcblock::Api::vantor_text_engine_TextLine::statics::Slots m_slots{};
};

class TextLineMirrorRegionClass : public ClassClosure {
public:
    explicit TextLineMirrorRegionClass(VTable* classVTable);
    TextLineMirrorRegionObject* createRegion();
};

}  // namespace Quenvar

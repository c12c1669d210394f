/*
 * Turns one broken line of a text block into a script object that can be measured, queried, drawn
 * and dumped. `initFromBreak` stores the breaker's ranges and metrics, `buildGlyphLayout` makes a
 * `LayoutLine` from them and walks it for counts, ink box and inline graphics, and a further walk
 * yields the mirror regions. Later queries walk the same `LayoutLine`, with a `LineFrameStack`
 * following the nested runs, and keep the atom they found in `m_atom`. Layout values are 2048 to
 * the pixel, metrics counted upwards from the baseline and boxes downwards; the node's bounds are
 * twips, and script gets pixels. While a walk runs `m_queryDepth` is above zero, and a rebuild is
 * refused.
 */
#include "api/text/engine/TextLineObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/ScriptCharacters.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextEngineContent.h"
#include "api/text/engine/TextLineDisplayObject.h"
#include "api/text/engine/TextLineFrames.h"
#include "base/geom/CoordinateUnits.h"
#include "base/text/TextEncoding.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"
#include "text/layout/LayoutLine.h"
#include "text/layout/LayoutParagraph.h"
#include "text/layout/LineDump.h"
#include "text/layout/TextEngineGlue.h"
#include "text/layout/fonts/FontSource.h"
#include "text/layout/fonts/SfntFont.h"
#include "text/layout/fonts/SfntNameTable.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Indexed by rotation code, so the order is part of the meaning: code 1 is 270 degrees and code 3
// is 90, as in `lineTurn` and in the degrees `placeInlineGraphics` uses.
constexpr const char* kLineRotationNames[] = {"rotate0", "rotate270", "rotate180", "rotate90"};
// In the order of the six entries of `m_baselines`; `getBaselinePosition` uses the index of the
// matching name to pick the value.
constexpr const char* kLineBaselineNames[] = {
    "ideographicTop", "ideographicCenter", "ideographicBottom", "roman", "ascent", "descent"};

// Division in C++ cuts towards zero, so a quotient with a remainder and unlike signs is taken one
// lower: -1 by 2048 divides to 0 and becomes -1. Bounds need this to grow outwards on the negative
// side.
int32_t lineFloorDiv(int64_t value, int64_t by) {
    int64_t q = value / by;
    if ((value % by != 0) && ((value < 0) != (by < 0))) --q;
    return int32_t(q);
}

// Rounds up by flooring the negated value: 1 by 2048 becomes -1 by 2048, floored to -1, negated to
// 1.
int32_t lineCeilDiv(int64_t value, int64_t by) {
    return -lineFloorDiv(-value, by);
}

// An atom's box (left, right, top, bottom; y downwards): its advance along the line and
// the line's ascent and descent across it, an inline graphic's height included, turned
// by the line's rotation.
void lineAtomBox(const LineFrame& frame, int32_t ascent, int32_t descent, uint32_t rotation,
                 const coreplayer::LayoutLineAtom& atom, int32_t box[4]) {
    // `left` and `right` are relative to the run's origin, hence the frame's x. The y values come
    // from the line's metrics, which count upwards, so their sign is turned: a descent of -4096
    // gives a lower edge of 4096.
    box[0] = frame.x + atom.left;
    box[1] = frame.x + atom.right;
    box[2] = -ascent;
    box[3] = -descent;
    // The smaller y is the higher edge, so a graphic can raise the top but not lower it: with an
    // ascent of 16384, a graphic 10 pixels high moves it from -16384 to -20480.
    if (auto* element = static_cast<GraphicElementObject*>(atom.object))
        box[2] = std::min(box[2], -int32_t(element->get_elementHeight() * 2048 + 0.5));
    // The frame's x is added before this turn, so the box is first laid out along an unturned line
    // and then turned as a whole.
    lineTurnBox(rotation, box);
}

// Works for any walk struct that has a `LineFrameStack` named `frames`; the client pointer has to
// be exactly such a struct, as the cast is unchecked.
template <typename Walk>
int linePushFrame(void* client, int32_t x, int32_t y, uint32_t rotation) {
    static_cast<Walk*>(client)->frames.push(x, y, rotation);
    return 0;
}

template <typename Walk>
int linePopFrame(void* client) {
    static_cast<Walk*>(client)->frames.pop();
    return 0;
}

// Walks `line`'s render list with `walk` as the client of `callbacks`, its frames
// following the nested runs; `depth` counts the walks in progress.
template <typename Walk>
void walkLayoutLine(const coreplayer::LayoutLine* line, uint32_t& depth, Walk& walk,
                    coreplayer::LayoutLineCallbacks callbacks) {
    // `callbacks` is a copy, so the client and transform entries a caller may have set are
    // replaced for this walk without touching the caller's own.
    callbacks.client = &walk;
    callbacks.pushTransform = &linePushFrame<Walk>;
    callbacks.popTransform = &linePopFrame<Walk>;
    // `depth` is the line's `m_queryDepth`; while it is raised, `buildGlyphLayout` throws instead
    // of freeing the render list under the walk.
    ++depth;
    coreplayer::LayoutLine::enumerate(line, callbacks);
    --depth;
}

// The glyph walk of a new line: glyph counts, the glyph box and the inline graphics.
struct LineLayoutWalk {
    TextLineObject* line = nullptr;
    const coreplayer::SfntFont* notdef = nullptr;
    LineFrameStack frames;
    // Tells whether the box below holds a glyph yet; its zeros are no box, and a line without
    // glyphs gets `kNoInk` instead.
    bool anyGlyph = false;
    int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;  // y upwards
    uint32_t deviceGlyphs = 0, outlineGlyphs = 0, atoms = 0;
    // Upwards from the baseline like the line's own metrics. Both start at 0, so the ascent stays
    // at or above it and the descent at or below it.
    int32_t graphicsAscent = 0, graphicsDescent = 0;
    ArrayObject* graphics = nullptr;
    Toplevel* toplevel = nullptr;
};

// Counts the glyph by its kind of face and widens the walk's box by the glyph's extent. The extent
// comes from the box of the whole font, not from the single outline, so it is an outer estimate
// that needs no outline to be read.
int lineLayoutGlyph(void* client, const coreplayer::LayoutLineGlyph& glyph) {
    auto* walk = static_cast<LineLayoutWalk*>(client);
    const coreplayer::SfntFont* face = glyph.face;
    if (lineFaceIsDevice(face)) {
        ++walk->deviceGlyphs;
    } else {
        ++walk->outlineGlyphs;
    }
    // The pen is moved from the nested run's coordinates into the line's: turned by the run's
    // rotation first, then shifted by its origin, as `LineFrameStack::place` does.
    int32_t x = glyph.x, y = glyph.y;
    lineTurn(walk->frames.frame.rotation, x, y);
    x += walk->frames.frame.x;
    y += walk->frames.frame.y;
    // The glyph's extent: the font's box at the glyph's size, upwards.
    int32_t box[4] = {0, 0, 0, 0};
    // Without a face or an em size the extent stays empty and the glyph adds just its pen
    // position; the test also keeps the division from meeting zero.
    if (face && face->unitsPerEm) {
        const int64_t em = face->unitsPerEm;
        // Font units times size over em, in 64 bits because the product can pass 32. Entry 3 is
        // the font's top and entry 1 its bottom, upwards, so both change sign. With an em of 1000,
        // a top of 900 and a size of 24576 (12 pixels), `box[2]` is -22118.
        box[0] = int32_t(int64_t(face->fontBox[0]) * glyph.size / em);
        box[1] = int32_t(int64_t(face->fontBox[2]) * glyph.size / em);
        box[2] = -int32_t(int64_t(face->fontBox[3]) * glyph.size / em);
        box[3] = -int32_t(int64_t(face->fontBox[1]) * glyph.size / em);
        // The glyph's own rotation is combined with the run's, since a glyph may be turned inside
        // a run that is turned as well.
        lineTurnBox(coreplayer::composeRotation(walk->frames.frame.rotation, glyph.rotation), box);
    }
    // From here y counts upwards: with the pen at y 0 and `box[2]` at -22118, `top` is 22118.
    const int32_t left = x + box[0], right = x + box[1], top = -(y + box[2]), bottom = -(y + box[3]);
    // The first glyph sets the box outright. Merging it with the initial zeros would stretch the
    // box to the line's origin even where no glyph is near it.
    if (!walk->anyGlyph) {
        walk->anyGlyph = true;
        walk->minX = left;
        walk->maxX = right;
        walk->minY = bottom;
        walk->maxY = top;
    } else {
        walk->minX = std::min(walk->minX, left);
        walk->maxX = std::max(walk->maxX, right);
        walk->minY = std::min(walk->minY, bottom);
        walk->maxY = std::max(walk->maxY, top);
    }
    return 0;
}

// Collects an inline graphic into the line's `m_graphics` and widens the ascent and descent that
// `get_totalAscent` and `get_totalDescent` report. An object without an element is left out of
// both.
int lineLayoutObject(void* client, const coreplayer::LayoutLineObject& object) {
    auto* walk = static_cast<LineLayoutWalk*>(client);
    auto* element = static_cast<GraphicElementObject*>(object.object);
    if (!element) return 0;
    // Adding a half before the cut rounds a positive size to the nearest unit: 0.1 pixel is 204.8
    // units and becomes 205.
    const int32_t width = int32_t(element->get_elementWidth() * 2048 + 0.5);
    const int32_t height = int32_t(element->get_elementHeight() * 2048 + 0.5);
    // Before the turn the graphic stands on the baseline and reaches upwards by its height.
    // Unturned at y 0, one of 10 pixels gives a top of 20480 and a bottom of 0.
    int32_t box[4] = {0, width, -height, 0};
    lineTurnBox(coreplayer::composeRotation(walk->frames.frame.rotation, object.rotation), box);
    const int32_t top = -(object.y + walk->frames.frame.y + box[2]);
    const int32_t bottom = -(object.y + walk->frames.frame.y + box[3]);
    walk->graphicsAscent = std::max(walk->graphicsAscent, top);
    walk->graphicsDescent = std::min(walk->graphicsDescent, bottom);
    const Atom value = element->toAtom();
    walk->graphics->push(&value, 1);
    return 0;
}

// Has to pass over the same atoms as `lineAtomVisit`: the count made here is the range
// `requireAtom` checks, and the counter there gives the numbers inside it.
int lineLayoutAtom(void* client, const coreplayer::LayoutLineAtom&) {
    auto* walk = static_cast<LineLayoutWalk*>(client);
    if (walk->frames.passesOverAtom()) return 0;
    ++walk->atoms;
    return 0;
}

// The atom walk of a query: mode 0 a point, 1 a character index, 2 an atom number.
struct LineAtomWalk {
    int mode = 0;
    int32_t x = 0, y = 0;  // y downwards
    // The character index or atom number looked for on the way in; after a hit, the number of the
    // atom found, whatever the mode was.
    int32_t value = 0;
    int32_t counter = 0;
    int32_t ascent = 0, descent = 0;  // upwards; descent negative
    uint32_t rotation = 0;
    LineFrameStack frames;
    bool found = false;
    coreplayer::LayoutLineAtom atom;
    int32_t box[4] = {};  // left, right, top, bottom; y downwards
};

// Numbers the atoms in the order the walk meets them and stops looking at the first that fits,
// copying what `findAtom` needs out of the callback's argument.
int lineAtomVisit(void* client, const coreplayer::LayoutLineAtom& atom) {
    auto* walk = static_cast<LineAtomWalk*>(client);
    if (walk->frames.passesOverAtom()) return 0;
    // Counted after the pass-over test, so a run's own atom uses up no number.
    const int32_t number = walk->counter++;
    int32_t box[4];
    lineAtomBox(walk->frames.frame, walk->ascent, walk->descent, walk->rotation, atom, box);
    bool hit = false;
    switch (walk->mode) {
        case 0:
            // Both edges are inside, so a point exactly on the border of two neighbours belongs to
            // the one the walk meets first.
            hit = walk->x >= box[0] && walk->x <= box[1] && walk->y >= box[2] && walk->y <= box[3];
            break;
        case 1:
            // `begin` and `end` may come in either order, so they are sorted here. The range
            // excludes its upper end: an atom from 3 to 5 answers for characters 3 and 4, not 5.
            hit = uint32_t(walk->value) >= std::min(atom.begin, atom.end) &&
                  uint32_t(walk->value) < std::max(atom.begin, atom.end);
            break;
        default:
            hit = number == walk->value;
            break;
    }
    if (!hit) return 0;
    walk->found = true;
    walk->atom = atom;
    walk->value = number;
    std::copy(box, box + 4, walk->box);
    // A hit answers 1 where misses answer 0. `findAtom` reads the frame after the walk, so the
    // walk has to end while the frame is still that of the atom found.
    return 1;
}

}  // namespace

// A missing face or a face without a source counts as an outline face, so `lineLayoutGlyph` adds
// such glyphs to the outline count.
bool lineFaceIsDevice(const coreplayer::SfntFont* face) {
    return face && face->source && face->source->kind == coreplayer::kDeviceFontSource;
}

// Leaves the line "valid" but without a layout; `initFromBreak` supplies that. The display node is
// made here unless the base class already has one.
TextLineObject::TextLineObject(VTable* vtable, ScriptObject* delegate) : ContainerObject(vtable, delegate) {
    m_validity = core()->internStringLatin1("valid");
    coreplayer::CorePlayer* owner = player();
    coreplayer::SCharacter* character =
        owner ? scriptCharacter(owner, coreplayer::CharacterType::TextLine) : nullptr;
    // Without a player or its text-line character the line stays without a node, which is why
    // `dropNodeShape` and `getAtomIndexAtPoint` test for one.
    if (sobject() || !character) return;
    // A line's node is named as the timeline names the objects it places.
    if (coreplayer::SObject* node = createNode(character, coreplayer::TextLineDisplayObject::create(owner)))
        owner->assignInstanceName(node);
}

// Walks the line for a caller that brings its own callbacks and client. Frames are not followed
// here, so a caller that needs positions inside nested runs sets the transform callbacks itself.
// Without a layout no callback is called.
void TextLineObject::enumerateLayoutLine(const coreplayer::LayoutLineCallbacks& callbacks) {
    if (!m_layoutLine) return;
    ++m_queryDepth;
    coreplayer::LayoutLine::enumerate(m_layoutLine, callbacks);
    --m_queryDepth;
}

TextLineObject::~TextLineObject() {
    freeLayoutLine();
}

// Neighbouring lines are traced in both directions, so a line that script holds keeps the lines
// linked to it reachable too.
bool TextLineObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_textBlock);
    gc->traceObjectPointer(m_nextLine);
    gc->traceObjectPointer(m_previousLine);
    gc->traceObjectPointer(m_validity);
    gc->traceObjectPointer(m_mirrorRegions);
    gc->traceObjectPointer(m_rawText);
    gc->traceObjectPointer(m_graphics);
    m_slots.gcTrace(gc);
    return ContainerObject::gcTrace(gc, cursor);
}

// Only memory goes back to the glue's allocator (which locks for itself), so a line
// reaped during text layout does not wait for the text engine lock.
void TextLineObject::freeLayoutLine() {
    if (!m_layoutLine) return;
    coreplayer::LayoutLine::destroy(m_layoutLine);
    // Null stands for "no layout" throughout the class: queries, placement and mirror regions test
    // it and return early. It also lets this method be called again, as the destructor does after
    // `initEmpty`.
    m_layoutLine = nullptr;
}

// "possiblyInvalid" counts as not valid here, so such a line gives no dump and is not searched for
// a preceding mirror region.
bool TextLineObject::isValid() {
    return m_validity && m_validity->equalsLatin1("valid");
}

ScriptObject* TextLineObject::get_mirrorRegions() {
    return m_mirrorRegions.get();
}

// The array is null after `initEmpty` and empty after a break without graphics; both mean no.
bool TextLineObject::get_hasGraphicElement() {
    return m_graphics && m_graphics->getLength() > 0;
}

// Fills the line from one result of the line breaker. The order matters: `buildGlyphLayout` reads
// the block, the library indices and the metrics set here, and `buildMirrorRegions` needs the
// finished layout and the link to the previous line. `block`, `result` and `metrics` must not be
// null.
void TextLineObject::initFromBreak(const TextLineBreakArguments& a) {
    m_textBlock = a.block;
    m_textBlockBeginIndex = a.begin;
    m_rawTextLength = a.end - a.begin;
    m_rawText = nullptr;
    // An empty range leaves the raw text null rather than an empty string.
    if (m_rawTextLength > 0)
        if (String* raw = a.block->rawText()) m_rawText = raw->substring(a.begin, a.end);
    m_specifiedWidth = a.width;
    m_previousLine = a.previous;
    // Links are set on both sides, so the neighbour sees this line as soon as this line sees the
    // neighbour.
    if (a.previous) a.previous->m_nextLine = this;
    m_nextLine = a.next;
    if (a.next) a.next->m_previousLine = this;
    m_libraryStart = a.libraryStart;
    m_forceFit = a.forceFit;
    m_mirrorRegions = nullptr;
    // A fresh array for this break, made before `buildGlyphLayout` because its walk pushes the
    // inline graphics into it.
    m_graphics = ArrayClass::of(toplevel())->newArray(0);
    m_useRenderSettings = a.useRenderSettings;
    m_deviceTextAsOutlines = a.deviceTextAsOutlines;
    m_deviceGlyphCount = m_outlineGlyphCount = m_atomCount = 0;
    m_unjustifiedTextWidth = a.result->unjustifiedWidth / 2048.0;
    m_textWidth = a.result->textWidth / 2048.0;
    m_libraryEnd = a.result->lineEnd;
    m_hasTabs = a.result->hasTabs;
    m_contentEnd = a.result->contentEnd;
    m_rebreak = a.result->rebreak;
    // Atom numbers start again with the new layout. A cache left from the old one would let
    // `requireAtom` accept its index and answer with the old line's atom.
    m_atom = AtomCache{};
    std::copy(a.metrics->baselines, a.metrics->baselines + 6, m_baselines);
    m_ascent = a.metrics->ascent;
    m_descent = a.metrics->descent;
    m_rotation = a.block->lineRotation;
    m_graphicsAscent = m_graphicsDescent = 0;
    // The line's box in twips: the ascent above, the descent below and the width.
    const int32_t top = lineFloorDiv(-int64_t(m_ascent) * coreplayer::kTwipsPerPixel, 2048);
    // Top is floored and bottom is rounded up, so the box never cuts into the line. At 20 twips to
    // the pixel, an ascent of 20000 gives -195.3 and so -196, and a descent of -5000 gives 48.8
    // and so 49.
    const int32_t bottom = lineCeilDiv(-int64_t(m_descent) * coreplayer::kTwipsPerPixel, 2048);
    const int32_t w = int32_t(std::ceil(coreplayer::pixelsToTwips(m_textWidth)));
    // Sorting against 0 keeps left at or below right even for a negative width.
    m_lineBounds[0] = std::min(0, w);
    m_lineBounds[1] = std::max(0, w);
    m_lineBounds[2] = std::min(top, bottom);
    m_lineBounds[3] = std::max(top, bottom);
    lineTurnBox(m_rotation, m_lineBounds);
    // A reused line may carry children, a position and a look given to it in its earlier use. The
    // properties are put back at once; the children are only marked and go at the next
    // `placeChildren`.
    if (a.reused) {
        m_clearChildren = true;
        set_x(0);
        set_y(0);
        set_rotation(0);
        set_alpha(1);
        set_visible(true);
        // Set directly, since `set_validity` refuses to go from "invalid" back to "valid".
        m_validity = core()->internStringLatin1("valid");
    }
    buildGlyphLayout();
    if (a.block->hasEventMirrors && a.block->content()) buildMirrorRegions();
}

// The node's shape was built from the old line: it is built again when next drawn.
void TextLineObject::dropNodeShape() {
    if (coreplayer::SObject* node = sobject()) {
        node->freeCache();
        node->setDirty();
    }
}

// Takes the line out of use: layout, links, texts and metrics go, and the validity becomes
// "invalid". Only this line's side of the links is cleared; the neighbours' pointers are not
// touched here. The object can be filled again by `initFromBreak`.
void TextLineObject::initEmpty(TextBlockObject* /*block*/) {
    freeLayoutLine();
    dropNodeShape();
    m_textBlock = nullptr;
    m_previousLine = nullptr;
    m_nextLine = nullptr;
    m_rawText = nullptr;
    m_rawTextLength = 0;
    m_textWidth = m_unjustifiedTextWidth = 0;
    m_libraryStart = m_libraryEnd = m_contentEnd = 0;
    m_deviceGlyphCount = m_outlineGlyphCount = m_atomCount = 0;
    m_graphics = nullptr;
    m_mirrorRegions = nullptr;
    std::fill(m_baselines, m_baselines + 6, 0);
    m_ascent = m_descent = 0;
    m_graphicsAscent = m_graphicsDescent = 0;
    std::fill(m_inkBounds, m_inkBounds + 4, kNoInk);
    std::fill(m_lineBounds, m_lineBounds + 4, 0);
    m_atom = AtomCache{};
    // Children are not removed here; the flag makes the next `placeChildren` do it.
    m_clearChildren = true;
    m_validity = core()->internStringLatin1("invalid");
}

// Makes the `LayoutLine` from the block's paragraph and the stored indices and metrics, then walks
// it once for the counts, graphics extents and ink box. It reads the line's own fields and no
// break arguments, so those fields must be in place first.
void TextLineObject::buildGlyphLayout() {
    // A walk in progress holds pointers into the render list that the next statement frees, so a
    // rebuild from inside a callback ends in a script error.
    if (m_queryDepth > 0) toplevel()->throwError(coreplayer::PlayerErrorId::TextLayoutInternal);
    freeLayoutLine();
    dropNodeShape();
    coreplayer::LayoutParagraph* paragraph = m_textBlock ? m_textBlock->paragraph() : nullptr;
    // A line without a block, or whose block has no paragraph, is left with `m_layoutLine` null.
    if (!paragraph) return;
    // The line's metrics go back in as they were stored, so the layout agrees with the ascent,
    // descent and baselines that script reads.
    coreplayer::LayoutLineMetrics metrics;
    std::copy(m_baselines, m_baselines + 6, metrics.baselines);
    metrics.ascent = m_ascent;
    metrics.descent = m_descent;
    m_layoutLine =
        coreplayer::LayoutLine::create(paragraph, m_libraryStart, m_contentEnd, m_libraryEnd, metrics);
    if (!m_layoutLine) {
        // The paragraph's status tells why creation failed. A status that maps to no script error
        // (0) is reported as an internal layout error, so the failure does not pass silently.
        const int32_t id = coreplayer::textEngineScriptErrorId(coreplayer::runStatus(paragraph), false);
        toplevel()->throwError(id ? id : coreplayer::PlayerErrorId::TextLayoutInternal);
    }
    LineLayoutWalk walk;
    walk.line = this;
    walk.graphics = m_graphics;
    walk.toplevel = toplevel();
    coreplayer::LayoutLineCallbacks callbacks;
    callbacks.glyph = &lineLayoutGlyph;
    callbacks.inlineObject = &lineLayoutObject;
    callbacks.atom = &lineLayoutAtom;
    walkLayoutLine(m_layoutLine, m_queryDepth, walk, callbacks);
    m_deviceGlyphCount = walk.deviceGlyphs;
    m_outlineGlyphCount = walk.outlineGlyphs;
    m_atomCount = walk.atoms;
    m_graphicsAscent = walk.graphicsAscent;
    m_graphicsDescent = walk.graphicsDescent;
    // The walk's y counts upwards and the ink box downwards, so `maxY` gives the top and `minY`
    // the bottom. At 20 twips to the pixel, a `maxX` of 20480 (10 pixels) gives 220 on the right,
    // 11 pixels with the margin, while a `minX` of 0 stays 0.
    if (walk.anyGlyph) {
        // One pixel of margin on the far sides.
        int32_t box[4] = {lineFloorDiv(int64_t(walk.minX) * coreplayer::kTwipsPerPixel, 2048),
                          lineCeilDiv((int64_t(walk.maxX) + 2048) * coreplayer::kTwipsPerPixel, 2048),
                          lineFloorDiv(-int64_t(walk.maxY) * coreplayer::kTwipsPerPixel, 2048),
                          lineCeilDiv((2048 - int64_t(walk.minY)) * coreplayer::kTwipsPerPixel, 2048)};
        // The walk starts from an unturned frame, so the line's own rotation is applied here,
        // once, to the finished box.
        lineTurnBox(m_rotation, box);
        std::copy(box, box + 4, m_inkBounds);
    } else {
        std::fill(m_inkBounds, m_inkBounds + 4, kNoInk);
    }
}

// Old children have to go before the graphics are placed; in the other order the removal would
// take the newly added holders with it.
void TextLineObject::placeChildren() {
    if (m_clearChildren) {
        m_clearChildren = false;
        // The end index is the largest 32-bit integer, so the range covers the children whatever
        // their count.
        removeChildren(0, 2147483647);
    }
    placeInlineGraphics();
}

// Makes the holder of each inline graphic a child of this line, positioned and turned to fit the
// text. Objects without an element or holder are passed over.
void TextLineObject::placeInlineGraphics() {
    if (!m_layoutLine || !get_hasGraphicElement()) return;
    struct Placement {
        TextLineObject* line;
        LineFrame frame;
    } placement{this, {}};
    coreplayer::LayoutLineCallbacks callbacks;
    callbacks.client = &placement;
    callbacks.inlineObject = [](void* client, const coreplayer::LayoutLineObject& object) {
        auto* me = static_cast<Placement*>(client);
        auto* element = static_cast<GraphicElementObject*>(object.object);
        ContainerObject* holder = element ? element->holder() : nullptr;
        if (!holder) return 0;
        // The holder may still hang under another parent, or under this line from an earlier
        // placement; it is detached first and added again below.
        if (ContainerObject* parent = holder->get_parent()) parent->removeChild(holder);
        // `box.top` leads from the object's baseline position to its upper edge. The point is
        // turned by the line's rotation in layout units and then becomes pixels.
        int32_t x = object.x, y = object.y + object.box.top;
        lineTurn(me->line->m_rotation, x, y);
        holder->set_x((x + me->frame.x) / 2048.0);
        holder->set_y((y + me->frame.y) / 2048.0);
        // The holder carries both the line's rotation and the element's own, because the graphic
        // inside it has to follow the two together.
        const uint32_t turn = coreplayer::composeRotation(me->line->m_rotation, element->textRotation);
        static constexpr double kDegrees[] = {0, 270, 180, 90};
        holder->set_rotation(kDegrees[turn & 3]);
        me->line->addChild(holder);
        return 0;
    };
    ++m_queryDepth;
    coreplayer::LayoutLine::enumerate(m_layoutLine, callbacks);
    --m_queryDepth;
}

// ----- validity

void TextLineObject::setValidity(String* value, bool notify) {
    // Makes the change without asking whether it is allowed; the rules for script are in
    // `set_validity`.
    m_validity = value;
    // A static line lets go of its block but keeps its layout, so atoms and metrics can still be
    // asked for. With the block gone, the test below does not notify it.
    if (value && value->equalsLatin1("static")) {
        m_textBlock = nullptr;
        placeInlineGraphics();
    }
    if (m_textBlock && notify) m_textBlock->markInvalidLineCacheStale();
}

void TextLineObject::set_validity(String* value) {
    if (!value) toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "validity");
    // Interning gives equal names one pointer, so the comparison below is enough to spot an
    // unchanged value, which is accepted quietly in every state.
    value = core()->internString(value);
    if (value == m_validity.get()) return;
    String* now = m_validity;
    bool allowed = true;
    // Changes allowed to script: from "static" nothing, from "invalid" only "static", from
    // "possiblyInvalid" or "valid" either "invalid" or "static". So script cannot make a line
    // valid again.
    if (now && now->equalsLatin1("static")) {
        allowed = false;
    } else if (now && now->equalsLatin1("invalid")) {
        allowed = value->equalsLatin1("static");
    } else if (now && now->equalsLatin1("possiblyInvalid")) {
        allowed = !value->equalsLatin1("valid");
    } else {
        allowed = !value->equalsLatin1("possiblyInvalid");
    }
    // Only the four names are values of a line's validity.
    if (!value->equalsLatin1("valid") && !value->equalsLatin1("possiblyInvalid") &&
        !value->equalsLatin1("invalid") && !value->equalsLatin1("static"))
        allowed = false;
    if (!allowed) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "validity");
    setValidity(value, true);
}

// ----- metrics

double TextLineObject::get_ascent() {
    return m_ascent / 2048.0;
}

double TextLineObject::get_descent() {
    // The stored descent counts upwards and is negative below the baseline; script gets it
    // positive: -4096 becomes 2.
    return -m_descent / 2048.0;
}

double TextLineObject::get_totalAscent() {
    // A graphic counts only where it rises above the text: with an ascent of 8 pixels, a graphic
    // of 10 gives 10 and one of 6 leaves 8.
    return std::max(get_ascent(), m_graphicsAscent / 2048.0);
}

double TextLineObject::get_totalDescent() {
    return std::max(get_descent(), -m_graphicsDescent / 2048.0);
}

// Positions are stored upwards but returned with y downwards, so a baseline 16384 units above the
// origin is reported as -8. A null or unknown name throws.
double TextLineObject::getBaselinePosition(String* baseline) {
    if (!baseline) toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "baseline");
    for (int k = 0; k < 6; ++k)
        if (baseline->equalsLatin1(kLineBaselineNames[k])) return -m_baselines[k] / 2048.0;
    toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "baseline");
}

// ----- atoms

int32_t TextLineObject::findAtom(int mode, int32_t x, int32_t y, int32_t value) {
    // Answers the number of the atom that fits and leaves its details in `m_atom`, or -1 without a
    // layout or a hit. A miss leaves `m_atom` as it was, so it still describes the atom whose
    // index it carries.
    if (!m_layoutLine) return -1;
    LineAtomWalk walk;
    walk.mode = mode;
    walk.x = x;
    walk.y = y;
    walk.value = value;
    walk.ascent = m_ascent;
    walk.descent = m_descent;
    walk.rotation = m_rotation;
    coreplayer::LayoutLineCallbacks callbacks;
    callbacks.atom = &lineAtomVisit;
    {
        // The text engine lock is held just for the walk; the results are read from the walk
        // struct after it is released.
        coreplayer::TextEngineLockScope lock;
        walkLayoutLine(m_layoutLine, m_queryDepth, walk, callbacks);
    }
    if (!walk.found) return -1;
    m_atom.index = walk.value;
    m_atom.left = walk.box[0];
    m_atom.right = walk.box[1];
    m_atom.top = walk.box[2];
    m_atom.bottom = walk.box[3];
    // The centre is relative to the run's origin, so it needs the frame the walk ended in. Unlike
    // the box it is not turned: it stays a distance along the line.
    m_atom.centre = walk.frames.frame.x + walk.atom.centre;
    m_atom.begin = std::min(walk.atom.begin, walk.atom.end);
    m_atom.end = std::max(walk.atom.begin, walk.atom.end);
    m_atom.rotation = walk.atom.rotation;
    m_atom.bidiLevel = walk.atom.bidiLevel;
    m_atom.wordBoundaryOnLeft = walk.atom.wordBoundaryOnLeft;
    m_atom.graphic = static_cast<GraphicElementObject*>(walk.atom.object);
    return walk.value;
}

// Called first by the getters that take an atom number; afterwards `m_atom` describes that atom.
// After `initEmpty` the count is 0, so each index is out of range.
void TextLineObject::requireAtom(int32_t index) {
    if (index < 0 || index >= int32_t(m_atomCount)) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    // Asking several things about one atom walks the line once, since the cached index then
    // matches.
    if (m_atom.index != index && findAtom(2, 0, 0, index) < 0)
        toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
}

int32_t TextLineObject::getAtomIndexAtPoint(double x, double y) {
    // Only NaN differs from itself. It has to be replaced before the clamp, which lets it through,
    // as converting it to an integer is undefined; infinities are handled by the clamp.
    if (x != x) x = 0;
    if (y != y) y = 0;
    coreplayer::SObject* node = sobject();
    if (!node) return -1;
    const Zunder::SPOINT local =
        stageToLocal(node, int32_t(std::clamp(coreplayer::pixelsToTwips(x), -2147483647.0, 2147483647.0)),
                     int32_t(std::clamp(coreplayer::pixelsToTwips(y), -2147483647.0, 2147483647.0)));
    // Twips to layout units, multiplied before dividing and in 64 bits, so no precision is lost
    // early and the product cannot overflow: at 20 twips to the pixel, 100 twips become 10240,
    // which is 5 pixels.
    return findAtom(0, int32_t(int64_t(local.x) * 2048 / coreplayer::kTwipsPerPixel),
                    int32_t(int64_t(local.y) * 2048 / coreplayer::kTwipsPerPixel), 0);
}

// The index counts characters of the text block, not of the line, as the atoms' `begin` and `end`
// do.
int32_t TextLineObject::getAtomIndexAtCharIndex(int32_t index) {
    return findAtom(1, 0, 0, index);
}

// The rectangle is in the line's own coordinates with its rotation already applied, so in a line
// turned by 90 degrees the width is the extent across the text.
ScriptObject* TextLineObject::getAtomBounds(int32_t index) {
    requireAtom(index);
    AvmCore* vm = core();
    return constructBlockClass(toplevel(), ClassBlock::Api, abcblock::Api::vantor_geom_Rectangle::classIndex,
                               {vm->doubleToAtom(m_atom.left / 2048.0), vm->doubleToAtom(m_atom.top / 2048.0),
                                vm->doubleToAtom((m_atom.right - m_atom.left) / 2048.0),
                                vm->doubleToAtom((m_atom.bottom - m_atom.top) / 2048.0)});
}

int32_t TextLineObject::getAtomBidiLevel(int32_t index) {
    requireAtom(index);
    return int32_t(m_atom.bidiLevel);
}

String* TextLineObject::getAtomTextRotation(int32_t index) {
    requireAtom(index);
    // The mask keeps the code inside the table of four names.
    return core()->internStringLatin1(kLineRotationNames[m_atom.rotation & 3]);
}

int32_t TextLineObject::getAtomTextBlockBeginIndex(int32_t index) {
    requireAtom(index);
    return int32_t(m_atom.begin);
}

int32_t TextLineObject::getAtomTextBlockEndIndex(int32_t index) {
    requireAtom(index);
    return int32_t(m_atom.end);
}

double TextLineObject::getAtomCenter(int32_t index) {
    requireAtom(index);
    return m_atom.centre / 2048.0;
}

bool TextLineObject::getAtomWordBoundaryOnLeft(int32_t index) {
    requireAtom(index);
    return m_atom.wordBoundaryOnLeft;
}

ScriptObject* TextLineObject::getAtomGraphic(int32_t index) {
    requireAtom(index);
    return m_atom.graphic ? m_atom.graphic->get_graphic() : nullptr;
}

namespace {

// Receives a family name of `length` UTF-16 units and stores it as UTF-8, at most 99 bytes. A
// negative result of the conversion becomes 0 and so an empty name.
int lineDumpFamily(const uint16_t* text, uint32_t length, bool bold, bool italic, uint32_t, void* context) {
    auto* font = static_cast<coreplayer::LineDumpFont*>(context);
    char bytes[100];
    const int32_t written = Zunder::utf16ToUtf8(reinterpret_cast<const char16_t*>(text), int32_t(length),
                                                bytes, sizeof bytes - 1);
    font->name.assign(bytes, size_t(std::max(written, 0)));
    font->bold = bold;
    font->italic = italic;
    return 0;
}

// What the dump asks of the line: its glue for the fonts, and the child index of each
// inline graphic's holder in the order the line's walk meets them.
struct LineDumpContext {
    coreplayer::TextEngineGlue* glue = nullptr;
    std::vector<int32_t> children;
    size_t next = 0;
};

// Names a face for the dump. A device face is asked for its own family names; other faces are
// looked up in the glue's embedded identities.
void lineDumpFont(void* context, const coreplayer::SfntFont* face, coreplayer::LineDumpFont* out) {
    coreplayer::TextEngineGlue* glue = static_cast<LineDumpContext*>(context)->glue;
    if (lineFaceIsDevice(face)) {
        out->embedded = false;
        coreplayer::FontStatus status = 0;
        coreplayer::enumerateFamilyNames(&status, const_cast<coreplayer::SfntFont*>(face), &lineDumpFamily,
                                         out);
        return;
    }
    out->embedded = true;
    // The name that stays when there is no glue or the glue does not know the face.
    out->name = "Builtin-Notdef";
    if (const auto* identity = glue ? glue->embeddedIdentity(face) : nullptr) {
        out->name = identity->name;
        out->bold = identity->bold;
        out->italic = identity->italic;
    }
}

// Hands out the collected indices one by one and ignores the graphic it is asked about. This rests
// on the dump meeting the graphics in the same order as the collecting walk; when the list runs
// out it answers -1.
int32_t lineDumpGraphicChild(void* context, void*) {
    auto* dump = static_cast<LineDumpContext*>(context);
    return dump->next < dump->children.size() ? dump->children[dump->next++] : -1;
}

}  // namespace

// Goes from the graphic to its holder and checks that the holder is a child of this very line. A
// graphic that is missing, has not been placed or has moved to another line gives -1.
int32_t TextLineObject::holderIndexOf(GraphicElementObject* element) {
    auto* graphic = element ? dynamic_cast<DisplayObject*>(element->get_graphic()) : nullptr;
    ContainerObject* holder = graphic ? graphic->get_parent() : nullptr;
    return holder && holder->get_parent() == this ? getChildIndex(holder) : -1;
}

void TextLineObject::appendDump(std::string* out, int depth) {
    struct Collect {
        TextLineObject* line;
        LineDumpContext* dump;
    };
    // Filled completely before the writer starts, because the writer's callbacks get this context
    // and not the line, and so could not look up a child index themselves.
    LineDumpContext dump;
    coreplayer::CorePlayer* owner = player();
    dump.glue = owner ? owner->getTextEngineGlue() : nullptr;
    Collect collect{this, &dump};
    coreplayer::LayoutLineCallbacks graphics;
    graphics.client = &collect;
    graphics.inlineObject = [](void* client, const coreplayer::LayoutLineObject& object) {
        auto* me = static_cast<Collect*>(client);
        me->dump->children.push_back(
            me->line->holderIndexOf(static_cast<GraphicElementObject*>(object.object)));
        return 0;
    };
    enumerateLayoutLine(graphics);
    coreplayer::LineDumpClient client;
    client.context = &dump;
    client.font = &lineDumpFont;
    client.graphicChild = &lineDumpGraphicChild;
    coreplayer::TextEngineLockScope lock;
    // The writer is not started through `walkLayoutLine`, so the depth is raised by hand to keep
    // the layout from being rebuilt under it.
    ++m_queryDepth;
    coreplayer::writeLineDump(out, m_layoutLine, m_ascent, m_descent, m_rotation, client, depth);
    --m_queryDepth;
}

String* TextLineObject::dump() {
    // A line in another state than "valid" answers null instead of XML.
    if (!isValid()) return nullptr;
    std::string text = "<?xml version='1.0' encoding='UTF-8'?>\n";
    appendDump(&text, 0);
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// ----- mirror regions

namespace {

// One atom as `buildMirrorRegions` compares it: its character range in the block, with `begin` at
// or below `end`, and its box in the line, already turned.
struct LineAtomBox {
    uint32_t begin = 0, end = 0;
    int32_t box[4] = {};  // left, right, top, bottom; y downwards
};

int lineCollectAtom(void* client, const coreplayer::LayoutLineAtom& atom);

struct LineAtomList {
    std::vector<LineAtomBox> atoms;
    int32_t ascent = 0, descent = 0;
    uint32_t rotation = 0;
    LineFrameStack frames;
};

int lineCollectAtom(void* client, const coreplayer::LayoutLineAtom& atom) {
    auto* list = static_cast<LineAtomList*>(client);
    if (list->frames.passesOverAtom()) return 0;
    LineAtomBox entry;
    entry.begin = std::min(atom.begin, atom.end);
    entry.end = std::max(atom.begin, atom.end);
    lineAtomBox(list->frames.frame, list->ascent, list->descent, list->rotation, atom, entry.box);
    list->atoms.push_back(entry);
    return 0;
}

// Whether two boxes touch: one's left edge within 0.1 pixel of the other's right, or one's
// top within 0.1 pixel of the other's bottom.
bool lineBoxesTouch(const int32_t a[4], const int32_t b[4]) {
    // Closeness on one axis is enough, since neighbours share an edge along the line or, in a
    // turned line, across it. A right edge at 20480 touches a left edge at 20600 (120 apart) but
    // not one at 20700 (220 apart).
    constexpr int32_t kNear = 205;  // 0.1 pixel
    return std::abs(a[0] - b[1]) <= kNear || std::abs(b[0] - a[1]) <= kNear ||
           std::abs(a[2] - b[3]) <= kNear || std::abs(b[2] - a[3]) <= kNear;
}

}  // namespace

// Collects the line's atoms once, then goes through the block's content tree and makes one region
// for each stretch of touching atoms under an element with a mirror, its own or that of a group
// around it. The block must still be attached.
void TextLineObject::buildMirrorRegions() {
    if (!m_layoutLine) return;
    LineAtomList list;
    list.ascent = m_ascent;
    list.descent = m_descent;
    list.rotation = m_rotation;
    coreplayer::LayoutLineCallbacks callbacks;
    callbacks.atom = &lineCollectAtom;
    walkLayoutLine(m_layoutLine, m_queryDepth, list, callbacks);

    const int32_t lineBegin = m_textBlockBeginIndex, lineEnd = m_textBlockBeginIndex + m_rawTextLength;
    std::vector<ContentElementObject*> mirrors;  // the groups with a mirror, outermost first
    // Walks the tree in order; answers false once an element begins after the line.
    std::function<bool(ContentElementObject*)> walk = [&](ContentElementObject* element) -> bool {
        const int32_t begin = element->beginIndex(), end = begin + element->rawTextLength();
        // For a line from 10 to 20, an element from 0 to 10 is skipped and the walk goes on, while
        // one from 20 to 25 ends the whole walk, since later elements lie further on. An empty
        // element at the end does not stop it.
        if (begin >= lineEnd && end > begin) return false;
        if (end <= lineBegin) return true;
        if (auto* group = dynamic_cast<GroupElementObject*>(element)) {
            // While the group's children are visited its mirror stays on the stack, so a leaf
            // below it makes regions for it even without a mirror of its own.
            const bool pushed = group->get_eventMirror() != nullptr;
            if (pushed) mirrors.push_back(group);
            bool more = true;
            for (int32_t i = 0; more && i < group->count(); ++i)
                if (ContentElementObject* child = group->childAt(i)) more = walk(child);
            // Popped also when a child has ended the walk, so that the stack matches the nesting
            // on the way out.
            if (pushed) mirrors.pop_back();
            return more;
        }
        const bool own = element->get_eventMirror() != nullptr;
        // With no mirror on the leaf or around it there is nobody to report to, so the atoms need
        // not be searched.
        if (!own && mirrors.empty()) return true;
        if (auto* graphic = dynamic_cast<GraphicElementObject*>(element); graphic && !graphic->get_graphic())
            return true;
        // One stretch makes a region for each mirror concerned, the outermost group first and the
        // element itself last.
        auto region = [&](const int32_t box[4]) {
            for (ContentElementObject* group : mirrors) addMirrorRegion(group->get_eventMirror(), group, box);
            if (own) addMirrorRegion(element->get_eventMirror(), element, box);
        };
        bool open = false;
        int32_t box[4] = {};
        // Atoms come in the order of the render list. For an element with atoms at 0 to 1000, 1000
        // to 2000 and 5000 to 6000, the first two merge into 0 to 2000 and the gap starts a second
        // region. An atom of another element in between also closes the open box.
        for (const LineAtomBox& atom : list.atoms) {
            const bool inside = int32_t(atom.begin) >= begin && int32_t(atom.begin) < end;
            if (inside && open && lineBoxesTouch(box, atom.box)) {
                box[0] = std::min(box[0], atom.box[0]);
                box[1] = std::max(box[1], atom.box[1]);
                box[2] = std::min(box[2], atom.box[2]);
                box[3] = std::max(box[3], atom.box[3]);
                continue;
            }
            if (open) region(box);
            open = inside;
            if (inside) std::copy(atom.box, atom.box + 4, box);
        }
        // The last stretch has no following atom to close it.
        if (open) region(box);
        return true;
    };
    if (ContentElementObject* content = m_textBlock->content()) walk(content);
}

void TextLineObject::addMirrorRegion(ScriptObject* mirror, ContentElementObject* element,
                                     const int32_t box[4]) {
    ClassClosure* regionClass = blockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_text_engine_TextLineMirrorRegion::classIndex);
    if (!regionClass) return;
    // The vector is made with the first region, so `mirrorRegions` stays null on a line that has
    // none.
    if (!m_mirrorRegions) {
        auto* vectors =
            static_cast<ObjectVectorClass*>(VectorClass::of(toplevel())->getTypedVectorClass(regionClass));
        m_mirrorRegions = vectors->newVector();
    }
    AvmCore* vm = core();
    ScriptObject* bounds = constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_geom_Rectangle::classIndex,
        {vm->doubleToAtom(box[0] / 2048.0), vm->doubleToAtom(box[2] / 2048.0),
         vm->doubleToAtom((box[1] - box[0]) / 2048.0), vm->doubleToAtom((box[3] - box[2]) / 2048.0)});
    TextLineMirrorRegionObject* made = static_cast<TextLineMirrorRegionClass*>(regionClass)->createRegion();
    made->fill(this, mirror, element, bounds);
    // The previous region of the element: on this line, else on the line before when it
    // is valid.
    TextLineMirrorRegionObject* previous = nullptr;
    // Searches from the end, so it finds the latest region with the same element and the same
    // mirror; an element's regions and those of a group around it thus form separate chains.
    auto lastOf = [&](TextLineObject* line) -> TextLineMirrorRegionObject* {
        auto* regions = line ? static_cast<ObjectVectorObject*>(line->get_mirrorRegions()) : nullptr;
        if (!regions) return nullptr;
        for (uint32_t i = regions->getLength(); i-- > 0;) {
            const Atom entry = regions->getNativeUintProperty(i);
            auto* region =
                isObjectAtom(entry) ? dynamic_cast<TextLineMirrorRegionObject*>(atomObject(entry)) : nullptr;
            if (region && region->element() == element && region->mirror() == mirror) return region;
        }
        return nullptr;
    };
    // Searched before the new region is pushed, otherwise the region would find itself as its own
    // predecessor.
    previous = lastOf(this);
    // This carries a chain over a line break, and needs `m_previousLine` to be set already, as
    // `initFromBreak` does before it builds the regions.
    if (!previous && m_previousLine && m_previousLine->isValid()) previous = lastOf(m_previousLine);
    if (previous) {
        previous->setNextRegion(made);
        made->setPreviousRegion(previous);
    }
    const Atom value = made->toAtom();
    m_mirrorRegions->push(&value, 1);
}

TextLineMirrorRegionObject::TextLineMirrorRegionObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

bool TextLineMirrorRegionObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_textLine);
    gc->traceObjectPointer(m_nextRegion);
    gc->traceObjectPointer(m_previousRegion);
    gc->traceObjectPointer(m_mirror);
    gc->traceObjectPointer(m_element);
    gc->traceObjectPointer(m_bounds);
    return ScriptObject::gcTrace(gc, cursor);
}

void TextLineMirrorRegionObject::fill(TextLineObject* line, ScriptObject* mirror,
                                      ContentElementObject* element, ScriptObject* bounds) {
    // Sets what belongs to the region itself; the links to the next and previous region are made
    // by `addMirrorRegion`.
    m_textLine = line;
    m_mirror = mirror;
    m_element = element;
    m_bounds = bounds;
}

// ----- classes

TextLineClass::TextLineClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TextLineObject>) {
    createVanillaPrototype();
}

bool TextLineClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

// The new line has its node, if one could be made, but no text yet; `initFromBreak` has to follow
// before it shows anything.
TextLineObject* TextLineClass::createLine() {
    return static_cast<TextLineObject*>(createNativeInstance<TextLineObject>(this));
}

TextLineMirrorRegionClass::TextLineMirrorRegionClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TextLineMirrorRegionObject>) {
    createVanillaPrototype();
}

// Gives an empty region; `addMirrorRegion` calls `fill` on it before linking it or handing it to
// script.
TextLineMirrorRegionObject* TextLineMirrorRegionClass::createRegion() {
    return static_cast<TextLineMirrorRegionObject*>(createNativeInstance<TextLineMirrorRegionObject>(this));
}

}  // namespace Quenvar

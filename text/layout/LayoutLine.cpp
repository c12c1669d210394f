/*
 * Flattens a range of a shaped paragraph into a list of entries in visual order and replays that
 * list to a client later. `LayoutLine::create` clamps the range, marks the hanging elements, lets
 * a `LineEntryWriter` walk the buffer and its nested runs recursively, then copies the result into
 * a block from the paragraph's allocator. An atom's entry follows the entries of what it shows,
 * and a nested run stands between a push and a pop. Errors met at any depth go to the outermost
 * buffer, which `create` tests again after the walk. `enumerate` reads just the copied list, and
 * `destroy` returns it to the allocator kept in the line.
 */
#include "text/layout/LayoutLine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "text/layout/LineRenderList.h"
#include "text/layout/fonts/FixedPoint.h"

namespace coreplayer {

enum LayoutLineEntryKind : uint8_t {
    kLineEntryGlyph,
    kLineEntryObject,
    kLineEntryPush,
    kLineEntryPop,
    kLineEntryAtom,
};

// The kind says which members hold data; the others keep their defaults. `create` copies entries
// as raw bytes and `destroy` frees them without running destructors, so a member that owns memory
// or needs a copy constructor must not be added here.
struct LayoutLineEntry {
    uint8_t kind = kLineEntryGlyph;
    LayoutLineGlyph glyph;    // glyphs; x, y and rotation of a push
    LayoutLineObject object;  // inline objects
    LayoutLineAtom atom;      // atoms
};

namespace {

constexpr uint32_t kLineSiteEntries = 0x61;
constexpr uint32_t kLineSiteUnshaped = 0x62;
constexpr uint32_t kLineSiteRecord = 0x63;

// The source index after element `i`: the next entry that starts a source character.
uint32_t lineNextSource(const GlyphBuffer* buffer, int32_t i) {
    // Elements that continue a source character are stepped over. If element 4 starts a character
    // and 5 does not, the answer for 4 is the source index of 6.
    for (int32_t k = i + 1; k < buffer->count; ++k)
        if (buffer->map[k].word & kMapSourceStart) return mapSourceIndex(buffer->map[k]);
    // The map has one entry more than there are elements; that last one gives the source index
    // where the text ends.
    return mapSourceIndex(buffer->map[buffer->count]);
}

// Collects the entries of one line. The counters run on through nested runs, while pens and atoms
// are local to one `writeRange` call, so the recursion does not disturb the outer run's position.
class LineEntryWriter {
public:
    explicit LineEntryWriter(GlyphBuffer* root) : m_root(root) {}
    std::vector<LayoutLineEntry> entries;
    int32_t glyphs = 0, objects = 0, atoms = 0;

    // Writes [start, end) of `buffer` in visual order from pen 0; returns the pen after.
    // `baselines` are the six baseline positions of the run holding the range (upwards
    // from its baseline), null when it has none.
    int32_t writeRange(GlyphBuffer* buffer, int32_t start, int32_t end, const int32_t* baselines) {
        // The logical element that starts the atom of each element.
        std::vector<int32_t> atomOf(static_cast<size_t>(end - start));
        // The first element of the range starts an atom even without a boundary bit, because a
        // line may be cut inside one. With bits on elements 0 and 2 of four, the result is 0, 0,
        // 2, 2. This is worked out in text order first, since the walk below goes in visual order.
        for (int32_t i = start; i < end; ++i)
            atomOf[i - start] =
                i == start || (buffer->map[i].word & kMapAtomBoundary) ? i : atomOf[i - start - 1];
        int32_t pen = 0;
        bool open = false;
        LayoutLineAtom atom;
        int32_t atomKey = -1, atomLast = -1;
        for (int32_t i : visualElementOrder(buffer, start, end)) {
            const GlyphRecord& record = buffer->records[i];
            int32_t key = atomOf[i - start];
            // Elements of one atom share a key, so a change of key is the sign that the open atom
            // has ended. It is closed before the new element writes anything, which keeps its
            // entry behind its own glyphs.
            if (open && key != atomKey) closeAtom(buffer, atomLast, atom, &open);
            if (!open) {
                open = true;
                atomKey = key;
                atomLast = i;
                atom = LayoutLineAtom{};
                atom.begin = mapSourceIndex(buffer->map[i]);
                atom.end = atom.begin;
                atom.left = pen;
                atom.bidiLevel = record.resolvedLevel();
                atom.rotation = record.rotation();
                // The boundary bits come from the atom's first element in text order, not from the
                // one drawn leftmost. In right-to-left text, "left" in these flags therefore means
                // before the atom's text.
                atom.wordBoundaryOnLeft = buffer->map[key].word & kMapWordBoundary;
                atom.cursorOnLeft = key == 0 || (buffer->map[key].word & kMapAtomBoundary);
            }
            // Right-to-left elements arrive last first, so the text range has to grow in both
            // directions. Visiting element 6 and then 5 leaves `atomLast` at 6 and `begin` at the
            // lower of the two source indexes.
            atomLast = std::max(atomLast, i);
            atom.begin = std::min(atom.begin, mapSourceIndex(buffer->map[i]));
            atom.end = std::max(atom.end, lineNextSource(buffer, i));
            int32_t advance = totalAdvance(buffer, i);
            // A group element shows nothing of its own: its nested buffer is written between a
            // push and a pop. The nested walk starts again from pen 0, relative to the pushed
            // origin. The pen it returns is not used, because the group's own advance decides the
            // room taken in this run.
            if (GlyphBuffer* nested = groupBuffer(buffer, i)) {
                LayoutLineEntry push;
                push.kind = kLineEntryPush;
                placeNestedRun(record, nested, pen, advance, baselines, &push.glyph.x, &push.glyph.y);
                push.glyph.rotation = record.rotation();
                entries.push_back(push);
                writeRange(nested, 0, nested->count, nested->hasRunMetrics ? nested->runMetrics : nullptr);
                LayoutLineEntry pop;
                pop.kind = kLineEntryPop;
                entries.push_back(pop);
            } else {
                writeElement(buffer, i, pen, &atom);
            }
            pen = addSaturated(pen, advance);
            atom.right = pen;
        }
        // No later element closes the last atom in the range, so it is done here.
        if (open) closeAtom(buffer, atomLast, atom, &open);
        return pen;
    }

private:
    // The origin of a nested run that takes [pen, pen + advance) of the line: a run
    // turned a half turn starts at the far end, its ascent down where the line's is up;
    // a run turned a quarter stands across the line with its ascent (turned 270
    // degrees, towards the start) or its descent (turned 90 degrees) next to the pen,
    // and is centred along its length on the baseline of its dominant kind.
    static void placeNestedRun(const GlyphRecord& record, const GlyphBuffer* nested, int32_t pen,
                               int32_t advance, const int32_t* baselines, int32_t* x, int32_t* y) {
        *x = (record.rotation() & 3) == 2 ? addSaturated(pen, advance) : pen;
        *y = 0;
        // Without run metrics there is no ascent or length to place by, so the origin stays on the
        // baseline at the pen, or at the far end for a half turn.
        if (!nested->hasRunMetrics) return;
        const int32_t ascent = nested->runMetrics[6], descent = nested->runMetrics[7];
        const uint32_t dominant = record.extension->dominantBaseline;
        // Baselines are measured upwards and y downwards, hence the sign: a baseline 700 up gives
        // -700. The test against 6 keeps the index inside the baseline array; a higher code uses
        // the line's own baseline.
        const int32_t lineOffset = baselines && dominant < 6 ? -baselines[dominant] : 0;
        const int32_t half = nestedRunLength(nested) / 2;
        switch (record.rotation() & 3) {
            case 1:
                *x = addSaturated(pen, ascent);
                *y = addSaturated(lineOffset, half);
                break;
            case 2:
                *y = -addSaturated(ascent, descent);
                break;
            case 3:
                *x = addSaturated(pen, -descent);
                *y = addSaturated(lineOffset, -half);
                break;
            default:
                break;
        }
    }

    // `last` is the atom's last element in text order.
    void closeAtom(const GlyphBuffer* buffer, int32_t last, LayoutLineAtom& atom, bool* open) {
        const uint32_t after = buffer->map[last + 1].word;
        atom.wordBoundaryOnRight = after & kMapWordBoundary;
        // The end of the buffer counts as a caret position without a bit. The end of a line inside
        // the buffer does not: if the cut falls within an atom, this stays false.
        atom.cursorOnRight = last + 1 >= buffer->count || (after & kMapAtomBoundary);
        // Halving the difference avoids adding two large positions: 2000000000 and 2100000000 give
        // 2050000000, though their sum would not fit in 32 bits.
        atom.centre = atom.left + (atom.right - atom.left) / 2;
        LayoutLineEntry entry;
        entry.kind = kLineEntryAtom;
        entry.atom = atom;
        entries.push_back(entry);
        ++atoms;
        *open = false;
    }

    void writeElement(GlyphBuffer* buffer, int32_t i, int32_t pen, LayoutLineAtom* atom) {
        const GlyphRecord& record = buffer->records[i];
        const GlyphExtension& extension = *record.extension;
        // Placement moves what is drawn but not the pen, which the caller advances by the
        // element's total advance.
        int32_t x = addSaturated(pen, extension.xPlacement);
        int32_t y = addSaturated(extension.verticalOffset, extension.yPlacement);
        LayoutLineEntry entry;
        switch (record.kind()) {
            case kGlyphKindCharacter:
                // The walk goes on after this error; `create` sees it on the root buffer
                // afterwards and drops the whole list.
                setGlyphBufferError(
                    m_root, fontErrorCode(kLineSiteUnshaped, kTextModuleRenderList, kTextEngineBadInput));
                return;
            case kGlyphKindGlyph:
                entry.kind = kLineEntryGlyph;
                // The face is stored as a bare pointer, so it must outlive the line even though
                // the paragraph need not.
                entry.glyph.face = static_cast<const SfntFont*>(record.face);
                entry.glyph.glyph = record.code;
                entry.glyph.size = record.fontSize;
                // Puts together again what `setCharStyle` split: alpha 0x80 and colour 0x112233
                // give 0x80112233.
                entry.glyph.style.colour =
                    record.renderAttributes[1] << 24 | (record.renderAttributes[0] & 0xFFFFFF);
                entry.glyph.style.hinting = record.renderAttributes[2];
                entry.glyph.style.rendering = record.renderAttributes[3];
                entry.glyph.x = x;
                entry.glyph.y = y;
                entry.glyph.rotation = record.rotation();
                entries.push_back(entry);
                ++glyphs;
                return;
            case kGlyphKindGraphic:
                entry.kind = kLineEntryObject;
                entry.object.object = graphicObject(buffer, i);
                entry.object.x = x;
                entry.object.y = y;
                if (const GraphicBox* box = graphicBox(buffer, i)) entry.object.box = *box;
                entry.object.rotation = record.rotation();
                // The atom carries the object too, so a client that handles atoms alone can still
                // recognise it.
                atom->object = entry.object.object;
                entries.push_back(entry);
                ++objects;
                return;
            default:  // skipped glyphs show nothing but keep their room
                return;
        }
    }

    GlyphBuffer* m_root;
};

}  // namespace

LayoutLine* LayoutLine::create(LayoutParagraph* paragraph, int32_t start, int32_t contentEnd, int32_t lineEnd,
                               const LayoutLineMetrics& metrics) {
    GlyphBuffer* buffer = paragraph->buffer;
    if (buffer->error) return nullptr;
    // The order matters, since each bound is limited by the one before. With 10 elements, a start
    // of 12 and a line end of 20 become 10 and 10, which gives an empty line rather than an
    // inverted range.
    lineEnd = std::clamp(lineEnd, 0, buffer->count);
    start = std::clamp(start, 0, lineEnd);
    contentEnd = std::clamp(contentEnd, start, lineEnd);
    // Must precede the walk, which reads the resolved levels: the hanging elements have to carry
    // the paragraph's direction by then.
    markLineEndElements(buffer, contentEnd, lineEnd);
    LineEntryWriter writer(buffer);
    int32_t advance = writer.writeRange(buffer, start, lineEnd, metrics.baselines);
    if (buffer->error) return nullptr;
    FontAllocator* allocator = buffer->allocator;
    auto* line = fontNew<LayoutLine>(allocator);
    if (!line) {
        setGlyphBufferError(buffer,
                            fontErrorCode(kLineSiteRecord, kTextModuleRenderList, kTextEngineNoMemory));
        return nullptr;
    }
    line->allocator = allocator;
    // A line without entries keeps a null list and a count of 0, and `enumerate` then has nothing
    // to walk.
    if (!writer.entries.empty()) {
        size_t bytes = writer.entries.size() * sizeof(LayoutLineEntry);
        line->entries = static_cast<LayoutLineEntry*>(allocator->alloc(allocator, bytes));
        if (!line->entries) {
            // The half-built line is released before returning, so a refused block leaves nothing
            // behind but the error on the buffer.
            fontDelete(allocator, line);
            setGlyphBufferError(buffer,
                                fontErrorCode(kLineSiteEntries, kTextModuleRenderList, kTextEngineNoMemory));
            return nullptr;
        }
        std::memcpy(static_cast<void*>(line->entries), writer.entries.data(), bytes);
        line->entryCount = static_cast<int32_t>(writer.entries.size());
    }
    // These are the clamped bounds, which can differ from the arguments.
    line->start = start;
    line->contentEnd = contentEnd;
    line->lineEnd = lineEnd;
    line->metrics = metrics;
    line->advance = advance;
    line->glyphCount = writer.glyphs;
    line->objectCount = writer.objects;
    line->atomCount = writer.atoms;
    return line;
}

// A null line and a missing callback both count as 0, so the walk goes on or ends normally. A
// client that stops the walk inside a nested run gets no matching pop and must restore its own
// transform state.
int LayoutLine::enumerate(const LayoutLine* line, const LayoutLineCallbacks& callbacks) {
    if (!line) return 0;
    for (int32_t k = 0; k < line->entryCount; ++k) {
        const LayoutLineEntry& entry = line->entries[k];
        int result = 0;
        switch (entry.kind) {
            case kLineEntryGlyph:
                if (callbacks.glyph) result = callbacks.glyph(callbacks.client, entry.glyph);
                break;
            case kLineEntryObject:
                if (callbacks.inlineObject) result = callbacks.inlineObject(callbacks.client, entry.object);
                break;
            case kLineEntryPush:
                if (callbacks.pushTransform)
                    result = callbacks.pushTransform(callbacks.client, entry.glyph.x, entry.glyph.y,
                                                     entry.glyph.rotation);
                break;
            case kLineEntryPop:
                if (callbacks.popTransform) result = callbacks.popTransform(callbacks.client);
                break;
            case kLineEntryAtom:
                if (callbacks.atom) result = callbacks.atom(callbacks.client, entry.atom);
                break;
        }
        if (result) return result;
    }
    return 0;
}

void LayoutLine::destroy(LayoutLine* line) {
    if (!line) return;
    // Read first, because the pointer lives in the line that is about to be freed.
    FontAllocator* allocator = line->allocator;
    allocator->free(allocator, line->entries);
    fontDelete(allocator, line);
}

}  // namespace coreplayer

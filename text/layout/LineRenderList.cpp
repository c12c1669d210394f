/*
 * Encodes a line of a glyph buffer as a compact stream of opcodes and operands, and plays that
 * stream back through callbacks. Building walks the elements in visual order and keeps a
 * prediction of the player's state, so that a value is written only when it differs from what the
 * player will already hold. Building, replay and destruction must therefore agree on the starting
 * state, on what each opcode changes and on how many operand words it takes. The list also owns
 * one reference for each graphic object written, which destruction finds by walking the stream
 * again.
 */
#include "text/layout/LineRenderList.h"

#include <algorithm>
#include <new>
#include <vector>

#include "text/layout/fonts/FixedPoint.h"

namespace coreplayer {
namespace {

// The two site numbers tell a failed allocation from a character that was never turned into a
// glyph.
constexpr uint32_t kRenderSiteGrowth = 1;
constexpr uint32_t kRenderSiteCharacter = 2;
// The most one element adds: face, object, x, y, four run values, colour, two text
// indexes, a glyph and the advance.
constexpr int32_t kRenderOpcodesPerElement = 14;
// A glyph needs at most 11 words: two for the face, three run values, the colour, x, y, two text
// indexes and a wide glyph number. The emit functions do not check capacity, so this bound must
// grow with anything added to encodeElement.
constexpr int32_t kRenderOperandsPerElement = 16;

// The buffer here is the outermost one, so errors met inside nested groups are reported there.
struct RenderEncoder {
    GlyphBuffer* buffer = nullptr;
    LineRenderList* list = nullptr;
    // Both counts include nested elements; their ratio drives the capacity estimate in
    // grownCapacity.
    int64_t totalElements = 0;
    int64_t processed = 0;
    bool failed = false;
    // The decoder's state as the encoder predicts it.
    // The decoder starts with everything 0 and the next text index 1.
    const void* face = nullptr;
    // These starting values must equal those in replayLineRenderList, or the first omitted value
    // would be wrong on replay.
    int32_t x = 0, y = 0;
    uint32_t textIndex = 0, nextTextIndex = 1, colour = 0;
    uint32_t runValues[3] = {};
};

// The capacity after growing a full array of `count` entries that needs `needed` more.
int32_t grownCapacity(int64_t count, int64_t needed, int64_t total, int64_t processed) {
    // Scales the use so far to the whole line and adds a tenth. With 108 entries after 20 of 40
    // elements: 40 * (1188 - 88) / 200 + 8 = 228.
    int64_t predicted =
        processed > 0 ? total * (count * 11 - 88) / (processed * 10) + 8 : (16 * total - 16) / 10 + 8;
    // The estimate can be negative early on: for 100 elements, an empty array and one element
    // begun it is -872, and the 14 opcodes needed decide instead.
    int64_t capacity = std::max({count + 6, count + needed, predicted});
    return static_cast<int32_t>(std::min<int64_t>(capacity, 0x3FFFFFFF));
}

// On failure the array and its capacity stay as they were, the buffer gets the error and the
// failed flag stops the encoding; buildLineRenderList then destroys the list.
template <typename T>
bool growArray(RenderEncoder* e, T** array, int32_t count, int32_t* capacity, int32_t needed) {
    if (count + needed <= *capacity) return true;
    int32_t grown = grownCapacity(count, needed, e->totalElements, e->processed);
    FontAllocator* allocator = e->list->allocator;
    void* block = allocator->realloc(allocator, *array, static_cast<size_t>(grown) * sizeof(T), nullptr);
    if (!block) {
        setGlyphBufferError(e->buffer,
                            fontErrorCode(kRenderSiteGrowth, kTextModuleRenderList, kTextEngineNoMemory));
        e->failed = true;
        return false;
    }
    *array = static_cast<T*>(block);
    *capacity = grown;
    return true;
}

// Makes room for the worst case in both arrays before an element writes anything, so an opcode is
// never stored without its operands.
bool reserveElement(RenderEncoder* e) {
    LineRenderList* list = e->list;
    return growArray(e, &list->opcodes, list->opcodeCount, &list->opcodeCapacity, kRenderOpcodesPerElement) &&
           growArray(e, &list->operands, list->operandCount, &list->operandCapacity,
                     kRenderOperandsPerElement);
}

// Does not check capacity; the caller must have reserved room.
void emit(RenderEncoder* e, uint8_t opcode) {
    e->list->opcodes[e->list->opcodeCount++] = opcode;
}
void emit(RenderEncoder* e, uint8_t opcode, uint32_t operand) {
    emit(e, opcode);
    e->list->operands[e->list->operandCount++] = operand;
}
// Writes the low word first, the order in which readPointer joins them, and takes two words on
// 32-bit platforms as well.
void emitPointer(RenderEncoder* e, uint8_t opcode, const void* pointer) {
    uint64_t value = reinterpret_cast<uintptr_t>(pointer);
    emit(e, opcode, static_cast<uint32_t>(value));
    e->list->operands[e->list->operandCount++] = static_cast<uint32_t>(value >> 32);
}

// Puts 24 bits of the first attribute above 8 bits of the second: 0x112233 and 0xFF give
// 0x112233FF.
uint32_t packedColour(const GlyphRecord& record) {
    return (record.renderAttributes[0] & 0xFFFFFF) << 8 | (record.renderAttributes[1] & 0xFF);
}

// Writes nothing when the player's own advance has already brought it to the right place, as with
// plain glyphs in a row on one baseline.
void emitPosition(RenderEncoder* e, int32_t x, int32_t y) {
    if (x != e->x) emit(e, kRenderX, static_cast<uint32_t>(x));
    if (y != e->y) emit(e, kRenderY, static_cast<uint32_t>(y));
    e->x = x;
    e->y = y;
}

// The index goes first because setting it makes the player reset the next index to index + 1. If 4
// is already expected and the glyph covers sources 4 and 5, only the next index, 6, is written.
void emitTextIndexes(RenderEncoder* e, uint32_t index, uint32_t next) {
    if (index != e->textIndex) {
        emit(e, kRenderTextIndex, index);
        e->textIndex = index;
        e->nextTextIndex = index + 1;
    }
    if (next != e->nextTextIndex) {
        emit(e, kRenderNextTextIndex, next);
        e->nextTextIndex = next;
    }
}

// The source index of the text after element `i`: the next entry that starts a source
// character.
uint32_t nextSourceIndex(const GlyphBuffer* buffer, int32_t i) {
    // Runs up to and including the entry at count, which closes the map and ends the search even
    // without a source-start mark.
    for (int32_t k = i + 1; k <= buffer->count; ++k)
        if (buffer->map[k].word & kMapSourceStart || k == buffer->count)
            return mapSourceIndex(buffer->map[k]);
    return mapSourceIndex(buffer->map[buffer->count]);
}

int32_t rangeAdvance(const GlyphBuffer* buffer, int32_t start, int32_t end) {
    int32_t sum = 0;
    for (int32_t i = start; i < end; ++i) sum = addSaturated(sum, totalAdvance(buffer, i));
    return sum;
}

// Declared ahead because encodeRange and encodeElement call each other for nested groups.
void encodeRange(RenderEncoder* e, GlyphBuffer* buffer, int32_t start, int32_t end, int32_t* pen);

void encodeElement(RenderEncoder* e, GlyphBuffer* buffer, int32_t i, int32_t* pen) {
    GlyphRecord& record = buffer->records[i];
    const GlyphExtension& extension = *record.extension;
    // Counted before any growth, so grownCapacity has a nonzero divisor while elements are being
    // encoded.
    ++e->processed;
    if (GlyphBuffer* nested = groupBuffer(buffer, i)) {
        // The group's content moves a copy of the pen. The outer pen then moves by the group's own
        // total advance, which need not equal the sum of its content.
        int32_t inner = *pen;
        encodeRange(e, nested, 0, nested->count, &inner);
        *pen = addSaturated(*pen, totalAdvance(buffer, i));
        return;
    }
    if (!reserveElement(e)) return;
    int32_t x = addSaturated(*pen, extension.xPlacement);
    int32_t y = addSaturated(extension.verticalOffset, extension.yPlacement);
    int32_t advance = totalAdvance(buffer, i);
    switch (record.kind()) {
        case kGlyphKindCharacter:
            // Records the error but does not set the failed flag: encoding goes on and the
            // character still takes up its advance.
            setGlyphBufferError(
                e->buffer, fontErrorCode(kRenderSiteCharacter, kTextModuleRenderList, kTextEngineBadInput));
            break;
        case kGlyphKindGraphic: {
            void* object = graphicObject(buffer, i);
            if (object) {
                // Written for each graphic without comparing to the previous one. Each object
                // opcode is matched by one retain here and one release in destroyLineRenderList.
                emitPointer(e, kRenderObject, object);
                if (e->list->references.retain)
                    e->list->references.retain(e->list->references.context, object);
            }
            // Carries its own position and leaves the player's x and y alone, so the predicted
            // position is not changed either.
            emit(e, kRenderGraphic, static_cast<uint32_t>(x));
            e->list->operands[e->list->operandCount++] = static_cast<uint32_t>(y);
            // The graphic extent is measured from the pen, without the placement offset that the
            // drawing position includes.
            e->list->graphicStart = std::min(e->list->graphicStart, *pen);
            e->list->graphicEnd = std::max(e->list->graphicEnd, addSaturated(*pen, advance));
            break;
        }
        case kGlyphKindGlyph: {
            // All state changes must come before the glyph opcode, because the player calls the
            // glyph callback as soon as it reads that opcode.
            if (record.face != e->face) {
                emitPointer(e, kRenderFace, record.face);
                e->face = record.face;
            }
            for (int k = 0; k < 3; ++k) {
                uint32_t value = record.renderAttributes[2 + k];
                if (value == e->runValues[k]) continue;
                emit(e, static_cast<uint8_t>(kRenderRunValue0 + k), value);
                e->runValues[k] = value;
            }
            uint32_t colour = packedColour(record);
            if (colour != e->colour) {
                emit(e, kRenderColour, colour);
                e->colour = colour;
            }
            emitPosition(e, x, y);
            emitTextIndexes(e, mapSourceIndex(buffer->map[i]), nextSourceIndex(buffer, i));
            // Low glyph numbers are folded into the opcode byte and need no operand; the others
            // take one word.
            if (record.code < kRenderShortGlyphLimit)
                emit(e, static_cast<uint8_t>(kRenderFirstGlyph + record.code));
            else
                emit(e, kRenderWideGlyph, record.code);
            emit(e, kRenderAdvance);
            // The decoder moves x by the glyph's own advance.
            e->x = addSaturated(e->x, record.advance);
            // Repeats what the player does on an advance, so that a following glyph with the next
            // source index needs no index opcode.
            e->textIndex = e->nextTextIndex;
            e->nextTextIndex = e->textIndex + 1;
            break;
        }
        default:  // skipped glyphs draw nothing
            break;
    }
    *pen = addSaturated(*pen, advance);
}

// Each nested buffer is put in visual order by itself, so a group moves as one element within its
// parent.
void encodeRange(RenderEncoder* e, GlyphBuffer* buffer, int32_t start, int32_t end, int32_t* pen) {
    for (int32_t i : visualElementOrder(buffer, start, end)) {
        if (e->failed) return;
        encodeElement(e, buffer, i, pen);
    }
}

// Counts a group as well as its content, in step with how encodeElement raises the processed
// count.
int64_t countElements(const GlyphBuffer* buffer, int32_t start, int32_t end) {
    int64_t n = 0;
    for (int32_t i = start; i < end; ++i) {
        ++n;
        if (const GlyphBuffer* nested = groupBuffer(buffer, i)) n += countElements(nested, 0, nested->count);
    }
    return n;
}

uint64_t readPointer(const uint32_t* operands) {
    return uint64_t{operands[0]} | uint64_t{operands[1]} << 32;
}

}  // namespace

// [start, end) in visual order: runs reversed from the highest level down to the lowest
// odd one.
std::vector<int32_t> visualElementOrder(const GlyphBuffer* buffer, int32_t start, int32_t end) {
    std::vector<int32_t> order;
    // Without an odd level the lower bound stays at 0xFF, the loop below does not run and the
    // logical order is kept.
    uint32_t highest = 0, lowestOdd = 0xFF;
    for (int32_t i = start; i < end; ++i) {
        order.push_back(i);
        uint32_t level = buffer->records[i].resolvedLevel();
        highest = std::max(highest, level);
        if (level & 1) lowestOdd = std::min(lowestOdd, level);
    }
    // For levels 0 1 2 2 1 the pass at level 2 gives 0 1 3 2 4, and the pass at level 1 then gives
    // 0 4 2 3 1. Levels are read through the current order, since earlier passes have moved the
    // indexes.
    for (uint32_t level = highest; level >= lowestOdd && level > 0; --level) {
        for (size_t k = 0; k < order.size();) {
            if (buffer->records[order[k]].resolvedLevel() < level) {
                ++k;
                continue;
            }
            size_t runEnd = k;
            while (runEnd < order.size() && buffer->records[order[runEnd]].resolvedLevel() >= level) ++runEnd;
            std::reverse(order.begin() + static_cast<ptrdiff_t>(k),
                         order.begin() + static_cast<ptrdiff_t>(runEnd));
            k = runEnd;
        }
    }
    return order;
}

// Flags the elements past the line end to use the paragraph's parity, nested content included. A
// nested buffer takes the parity from its own paragraph level; with an automatic level the parity
// bit is left as it is.
void markLineEndElements(GlyphBuffer* buffer, int32_t from, int32_t end) {
    bool odd = buffer->paragraphLevel != kAutomaticParagraphLevel && (buffer->paragraphLevel & 1);
    for (int32_t i = std::max(from, 0); i < end; ++i) {
        GlyphRecord& record = buffer->records[i];
        record.flags |= kFlagUseParagraphParity;
        if (buffer->paragraphLevel != kAutomaticParagraphLevel)
            record.flags = odd ? record.flags | kFlagParagraphParity : record.flags & ~kFlagParagraphParity;
        if (GlyphBuffer* nested = groupBuffer(buffer, i)) markLineEndElements(nested, 0, nested->count);
    }
}

// Returns null for a null buffer, a buffer already in error or a failed allocation. The caller
// owns the list and must hand it to destroyLineRenderList with the buffer's allocator.
LineRenderList* buildLineRenderList(GlyphBuffer* buffer, int32_t start, int32_t end, int32_t lineEnd,
                                    const RenderObjectReferences* references) {
    if (!buffer || buffer->error) return nullptr;
    // The order matters, since each clamp uses the bound before it. With 10 records, start 4, end
    // 20 and line end 2 become 4, 10 and 4, so the whole range counts as tail.
    end = std::clamp(end, 0, buffer->count);
    start = std::clamp(start, 0, end);
    lineEnd = std::clamp(lineEnd, start, end);
    FontAllocator* allocator = buffer->allocator;
    void* block = allocator->alloc(allocator, sizeof(LineRenderList));
    if (!block) {
        setGlyphBufferError(buffer,
                            fontErrorCode(kRenderSiteGrowth, kTextModuleRenderList, kTextEngineNoMemory));
        return nullptr;
    }
    auto* list = new (block) LineRenderList{};
    list->allocator = allocator;
    if (references) list->references = *references;

    // A line built earlier may have marked elements that now lie inside this one.
    for (int32_t i = start; i < lineEnd; ++i) buffer->records[i].flags &= ~kFlagUseParagraphParity;
    // Must run before the encoding, because encodeRange reads the resolved levels when it orders
    // the elements.
    markLineEndElements(buffer, lineEnd, end);
    RenderEncoder e;
    e.buffer = buffer;
    e.list = list;
    e.totalElements = countElements(buffer, start, end);
    bool oddParagraph = buffer->paragraphLevel != kAutomaticParagraphLevel && (buffer->paragraphLevel & 1);
    int32_t pen = 0;
    if (oddParagraph) {
        // The hanging tail goes first, so that the line itself still starts at 0.
        pen = -rangeAdvance(buffer, lineEnd, end);
        encodeRange(&e, buffer, lineEnd, end, &pen);
        encodeRange(&e, buffer, start, lineEnd, &pen);
    } else {
        // Line and tail are ordered in separate calls, so reordering never mixes hanging elements
        // into the line.
        encodeRange(&e, buffer, start, lineEnd, &pen);
        encodeRange(&e, buffer, lineEnd, end, &pen);
    }
    // Reserves the closing opcode separately, as the elements' own reservations do not cover it.
    // For an empty range this is the first allocation of the array.
    if (!e.failed && growArray(&e, &list->opcodes, list->opcodeCount, &list->opcodeCapacity, 1))
        emit(&e, kRenderEnd);
    if (e.failed) {
        // Also releases the references retained before the failure.
        destroyLineRenderList(allocator, list);
        return nullptr;
    }
    return list;
}

// State persists from glyph to glyph, and an opcode changes just its own part of it. The glyph
// callback must return the glyph's own advance, since the encoder left out positions on that
// assumption.
void replayLineRenderList(const LineRenderList* list, const LineRenderCallbacks& callbacks) {
    if (!list) return;
    RenderedGlyph state;
    void* object = nullptr;
    int32_t nextX = 0;
    bool haveNextX = false;
    int32_t lastAdvance = 0;
    state.textIndex = 0;
    uint32_t nextTextIndex = 1;
    const uint32_t* operand = list->operands;
    for (int32_t k = 0; k < list->opcodeCount; ++k) {
        uint8_t op = list->opcodes[k];
        switch (op) {
            case kRenderEnd:
                return;
            case kRenderFace:
                state.face = reinterpret_cast<const void*>(static_cast<uintptr_t>(readPointer(operand)));
                operand += 2;
                break;
            case kRenderRunValue0:
            case kRenderRunValue1:
            case kRenderRunValue2:
                state.runValues[op - kRenderRunValue0] = *operand++;
                break;
            case kRenderObject:
                object = reinterpret_cast<void*>(static_cast<uintptr_t>(readPointer(operand)));
                operand += 2;
                break;
            case kRenderX:
                state.x = static_cast<int32_t>(*operand++);
                break;
            case kRenderY:
                state.y = static_cast<int32_t>(*operand++);
                break;
            case kRenderNextX:
                nextX = static_cast<int32_t>(*operand++);
                haveNextX = true;
                state.y = static_cast<int32_t>((int64_t{state.x} + nextX) / 2);
                break;
            case kRenderTextIndex:
                state.textIndex = *operand++;
                nextTextIndex = state.textIndex + 1;
                break;
            case kRenderNextTextIndex:
                nextTextIndex = *operand++;
                break;
            case kRenderColour:
                state.colour = *operand++;
                break;
            case kRenderGraphic:
                // The operands are skipped even without a callback; otherwise all later opcodes
                // would read the wrong words.
                if (callbacks.graphic)
                    callbacks.graphic(callbacks.context, object, static_cast<int32_t>(operand[0]),
                                      static_cast<int32_t>(operand[1]));
                operand += 2;
                break;
            case kRenderRule: {
                int32_t box[4];
                for (int n = 0; n < 4; ++n) box[n] = static_cast<int32_t>(operand[n]);
                if (callbacks.rule) callbacks.rule(callbacks.context, box);
                operand += 4;
                break;
            }
            case kRenderLineBreak:
                if (callbacks.lineBreak) callbacks.lineBreak(callbacks.context);
                break;
            case kRenderAdvance:
                // An explicit next x replaces the glyph's advance once and is then forgotten.
                state.x = haveNextX ? nextX : addSaturated(state.x, lastAdvance);
                haveNextX = false;
                lastAdvance = 0;
                state.textIndex = nextTextIndex;
                nextTextIndex = state.textIndex + 1;
                break;
            case kRenderFlagOff:
            case kRenderFlagOn:
                if (callbacks.flag) callbacks.flag(callbacks.context, op == kRenderFlagOn);
                break;
            // Any opcode without a case above is taken as a glyph, so a new opcode needs a case
            // here and a word count in destroyLineRenderList.
            default:
                state.glyph = op == kRenderWideGlyph ? *operand++ : uint32_t{op} - kRenderFirstGlyph;
                lastAdvance = callbacks.glyph ? callbacks.glyph(callbacks.context, state) : 0;
                break;
        }
    }
}

// Also handles a partly built list, since an opcode and its operands are written under one
// reservation. The allocator must be the one that built the list.
void destroyLineRenderList(FontAllocator* allocator, LineRenderList* list) {
    if (!list) return;
    const RenderObjectReferences& references = list->references;
    // Every opcode 5 holds one reference; walk the operands alongside to find them.
    const uint32_t* operand = list->operands;
    for (int32_t k = 0; k < list->opcodeCount; ++k) {
        uint8_t op = list->opcodes[k];
        // Must match the words that replayLineRenderList reads for the same opcode; a wrong count
        // would release a pointer made from unrelated operands.
        int32_t words = 0;
        switch (op) {
            case kRenderFace:
            case kRenderGraphic:
                words = 2;
                break;
            case kRenderObject:
                if (references.release)
                    references.release(references.context,
                                       reinterpret_cast<void*>(static_cast<uintptr_t>(readPointer(operand))));
                words = 2;
                break;
            case kRenderRule:
                words = 4;
                break;
            case kRenderRunValue0:
            case kRenderRunValue1:
            case kRenderRunValue2:
            case kRenderX:
            case kRenderY:
            case kRenderNextX:
            case kRenderTextIndex:
            case kRenderNextTextIndex:
            case kRenderColour:
            case kRenderWideGlyph:
                words = 1;
                break;
            // Short glyphs, advances and the end mark have no operands.
            default:
                break;
        }
        operand += words;
    }
    allocator->free(allocator, list->opcodes);
    allocator->free(allocator, list->operands);
    allocator->free(allocator, list);
}

}  // namespace coreplayer

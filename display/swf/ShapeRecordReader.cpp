/*
 * Decodes shape tag bodies: style arrays go into the slots of `ShapeReaderState`, then bit-packed
 * records drive a path sink, and the finished mesh takes the styles out of the slots. A static
 * shape repeats this for each style group and hands the pen on through `carriedX` and `carriedY`.
 * A morph shape has one group, whose start and end records are read by two parsers in step. Styles
 * come before records both in the data and in the calls, because their counts are given to the
 * sink when it begins. Read errors show in the parser's `overrun`, so a mesh counts as good only
 * once that has been tested.
 */
#include "display/swf/ShapeRecordReader.h"

#include <new>
#include <utility>

#include "display/swf/SParser.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/gpu/tess/MorphShapeRecord.h"
#include "render/gpu/tess/MorphStyles.h"
#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/ShapePathSink.h"

namespace render {

namespace {

// Masks for the five flag bits of a style-change record. The static reader applies them to a
// six-bit value whose top bit, the edge bit, is clear; the morph reader takes the edge bit first
// and applies them to the five bits left.
constexpr uint32_t kRecordMoveTo = 0x01;
constexpr uint32_t kRecordFill0 = 0x02;
constexpr uint32_t kRecordFill1 = 0x04;
constexpr uint32_t kRecordLine = 0x08;
constexpr uint32_t kRecordNewStyles = 0x10;
// Opaque red, alpha in the top byte. It stands in for a bitmap the lookup does not find, so an
// unknown id does not fail the whole shape.
constexpr uint32_t kMissingBitmapColor = 0xFFFF0000;

// A style array count: one byte, 255 announcing a 16-bit count.
uint32_t readStyleCount(coreplayer::SParser& parser) {
    uint32_t count = parser.getByte();
    // As 0xFF is the escape, a count of exactly 255 needs the long form too. The result stays
    // within 0..65535, which bounds the slots `readStyleArray` allocates.
    if (count == 0xFF) count = parser.getWord();
    return count;
}

// Bits 6-7 of a gradient header: 1 reflects, 2 repeats, 0 and 3 pad.
uint32_t gradientSpreadOf(uint8_t header) {
    switch (header >> 6) {
        case 1:
            return kMeshSpreadReflect;
        case 2:
            return kMeshSpreadRepeat;
        default:
            return kMeshSpreadPad;
    }
}

std::unique_ptr<FillStyle> readGradient(ShapeReaderState& state, coreplayer::SParser& parser, uint8_t type) {
    Zunder::MATRIX matrix;
    parser.getMatrix(matrix);
    // One byte packs three fields: spread in bits 6-7, interpolation in bits 4-5, stop count in
    // bits 0-3. For example 0x53 is spread 1 (reflect), interpolation 1 and 3 stops.
    const uint8_t header = parser.getByte();
    // The mask is the only bound on the loop below, so `kMaxStops` must not be less than 15.
    const uint32_t count = header & 0x0F;
    uint32_t colors[GradientStops::kMaxStops] = {};
    uint8_t ratios[GradientStops::kMaxStops] = {};
    for (uint32_t i = 0; i < count; ++i) {
        ratios[i] = parser.getByte();
        // `withAlpha` also decides how many bytes a colour takes, so a wrong setting would
        // misplace everything read after it.
        colors[i] = parser.getColor(state.withAlpha);
    }
    auto style = std::make_unique<GradientFillStyle>();
    // Linear 0x10 becomes 0, radial 0x12 becomes 1 and focal 0x13 becomes 2. `readFillStyle`
    // passes no other type here.
    style->setType(type == 0x10 ? 0 : type == 0x12 ? 1 : 2);
    // Only the value 1 selects the other interpolation; 2 and 3 count as 0.
    style->setInterpolation(((header >> 4) & 3) == 1 ? 1 : 0);
    style->setSpread(gradientSpreadOf(header));
    style->setStops(count, colors, ratios);
    if (type == 0x13) {
        // The focal point follows the stops, and only type 0x13 has it. The cast to a signed
        // 16-bit value comes before widening so that negative positions keep their sign.
        const int16_t focal = int16_t(parser.getWord());
        // The 8.8 value times 256 is 16.16, which is then scaled to a float: 128 gives 32768 /
        // 65535, about 0.5, and -256 gives just under -1.
        style->setFocalPoint(float(int32_t(focal) * 256) / 65535.0f);
    }
    style->setGradientMatrix(matrix);
    return style;
}

std::unique_ptr<FillStyle> readBitmapFill(ShapeReaderState& state, coreplayer::SParser& parser,
                                          uint8_t type) {
    const uint16_t id = parser.getWord();
    Zunder::MATRIX matrix;
    // Read before the lookup, so that the parser stands after this fill even when the bitmap is
    // missing and a solid colour is returned.
    parser.getMatrix(matrix);
    bool translucent = false;
    // Without a lookup object every bitmap fill takes the missing-bitmap path.
    TextureSource* bitmap = state.bitmaps ? state.bitmaps->bitmapFor(id, &translucent) : nullptr;
    if (!bitmap) {
        auto solid = std::make_unique<SolidFillStyle>();
        solid->setColor(kMissingBitmapColor);
        return solid;
    }
    auto style = std::make_unique<BitmapFillStyle>();
    style->bitmap = bitmap;
    style->translucent = translucent;
    // 0x40 and 0x42 repeat, 0x41 and 0x43 do not. The next line splits the types the other way:
    // 0x40 and 0x41 are smoothed regardless, while 0x42 and 0x43 follow `smoothingAllowed`.
    style->repeat = (type == 0x40 || type == 0x42) ? 1 : 0;
    style->smoothing = (type == 0x40 || type == 0x41) ? 1 : uint8_t(state.smoothingAllowed);
    style->setMatrix(matrix);
    return style;
}

// The extended line style's two flag bytes (caps, join, scale flags) and its miter
// limit; true when a fill style follows instead of a colour.
bool readStrokeFlags(coreplayer::SParser& parser, LineStyle& style) {
    const uint8_t flags = parser.getByte();
    const uint8_t second = parser.getByte();
    // The unassigned value 3 falls back to 0 for both caps and the join. For example flags 0x68
    // give start cap 1, join 2, scale mode 0 and a fill to follow.
    style.stroke.startCap = StrokeCap(flags >> 6 == 3 ? 0 : flags >> 6);
    const uint32_t join = (flags >> 4) & 3;
    style.stroke.join = StrokeJoin(join == 3 ? 0 : join);
    // The two bits are kept in place, not shifted down, so the enumerators of `StrokeScaleMode`
    // have to be 0, 2, 4 and 6.
    style.stroke.scaleMode = StrokeScaleMode(flags & 0x06);
    style.stroke.endCap = StrokeCap((second & 3) == 3 ? 0 : second & 3);
    // The limit word is in the data only for join 2. Reading it for another join would swallow the
    // start of the colour or fill that follows.
    style.setMiterLimit(join == 2 ? parser.getWord() : 0);
    return (flags & 0x08) != 0;
}

// Reads one style array into the state's slots 1..count; false on a style that cannot
// be read or storage that cannot be had.
template <typename Style, typename ReadOne>
bool readStyleArray(coreplayer::SParser& parser, std::vector<std::unique_ptr<Style>>& slots, uint32_t& count,
                    ReadOne readOne) {
    count = readStyleCount(parser);
    // Tested before allocating, so that a count read past the data does not size the slots.
    if (parser.overrun) return false;
    try {
        // Clearing first destroys styles left from an earlier or failed read, so each slot starts
        // out null after the resize.
        slots.clear();
        // One more than the count, since records number styles from 1 and use 0 for no style.
        slots.resize(size_t{count} + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t i = 1; i <= count; ++i) {
        slots[i] = readOne();
        // A failure leaves the count set and later slots null, so the caller has to give up the
        // read and not use the arrays.
        if (!slots[i] || parser.overrun) return false;
    }
    return true;
}

// The line array begins where the fill array ends, so once a fill fails there is no known place to
// read lines from.
bool readShapeStyleArrays(ShapeReaderState& state, coreplayer::SParser& parser, bool extendedLines) {
    if (!readStyleArray(parser, state.fillStyles, state.fillStyleCount,
                        [&] { return readFillStyle(state, parser); }))
        return false;
    return readStyleArray(parser, state.lineStyles, state.lineStyleCount,
                          [&] { return readLineStyle(state, parser, extendedLines); });
}

// The bit reader fills its word with zero bits past the data; a record that used any of
// them ran past the shape and counts as a read error.
bool recordsWithinData(coreplayer::SParser& parser) {
    // `pos` counts bytes already fetched into the bit word, so the whole bytes still unused there
    // are taken off. With `pos` 104 and 17 bits left, 17 / 8 is 2 and the records reach byte 102;
    // a limit of 102 passes, 101 fails. A partly used byte counts as used.
    if (int64_t{parser.pos} - parser.bitCount / 8 > parser.readLimit()) parser.overrun = 1;
    return parser.overrun == 0;
}

// Reads records until the end of the shape, new styles or an error; `plain` records
// select no styles of their own.
std::unique_ptr<ShapeMesh> readRecords(ShapeReaderState& state, ShapePathSink& sink,
                                       coreplayer::SParser& parser, bool wide, uint32_t fillCount,
                                       uint32_t lineCount, bool& done) {
    sink.setWideArithmetic(wide ? 1 : 0);
    parser.initBits();
    const int fillBits = int(parser.getBits(4));
    const int lineBits = int(parser.getBits(4));
    // The result is not needed here, because the loop condition tests the `overrun` this call may
    // set.
    recordsWithinData(parser);
    // With zero bits for both index kinds no record can select a style, so edges only move the pen
    // and are kept from the sink.
    const bool drawsEdges = fillBits != 0 || lineBits != 0;
    sink.begin(fillCount, lineCount);
    int32_t x = state.carriedX, y = state.carriedY;
    sink.moveTo(x, y);
    // The carried position is used up here. Only a record with new styles sets it again, so
    // nothing stale reaches a later group.
    state.carriedX = state.carriedY = 0;
    while (!parser.overrun) {
        // Six bits cover either kind of record: a clear edge bit with five flags, or a set edge
        // bit with the straight bit and a four-bit size.
        const uint32_t type = parser.getBits(6);
        if (!recordsWithinData(parser)) break;
        if (type < 32) {
            if (type == 0) {
                // Hands back whole bytes fetched but not used, so that the parser stands right
                // after the shape for whatever is read next.
                parser.unreadBufferedBytes();
                done = true;
                return sink.end();
            }
            // Defaults to the current pen, so a new-styles record without a MoveTo still carries
            // the right position over.
            int32_t moveX = x, moveY = y;
            if (type & kRecordMoveTo) {
                const int n = int(parser.getBits(5));
                // MoveTo coordinates are absolute in the shape's space, unlike the edge deltas
                // below, and so replace the pen instead of adding to it.
                moveX = parser.getSBits(n);
                moveY = parser.getSBits(n);
            }
            // The indices are read even when the record brings new styles and they are dropped,
            // because their bits lie before the new style arrays.
            const uint32_t fill0 = (type & kRecordFill0) ? parser.getBits(fillBits) : 0;
            const uint32_t fill1 = (type & kRecordFill1) ? parser.getBits(fillBits) : 0;
            const uint32_t line = (type & kRecordLine) ? parser.getBits(lineBits) : 0;
            if (!recordsWithinData(parser)) break;
            if (type & kRecordNewStyles) {
                // The next group's pen starts where this record leaves it.
                state.carriedX = moveX;
                state.carriedY = moveY;
                // Leaves with `done` still false, which tells `readShape` to read another pair of
                // style arrays. The buffered bytes are handed back below, so those arrays are read
                // from the right byte.
                break;
            }
            // The flag is tested rather than the index, as an index of 0 is a real selection (no
            // style) and differs from a record that leaves the style alone.
            if (type & kRecordFill0) sink.setFill0(fill0, state.evenOdd);
            if (type & kRecordFill1) sink.setFill1(fill1, state.evenOdd);
            if (type & kRecordLine) sink.setLine(line);
            if (type & kRecordMoveTo) {
                sink.moveTo(moveX, moveY);
                x = moveX;
                y = moveY;
            }
            continue;
        }
        // The stored size is two less than the bit width of the deltas. For example 0x35 is a
        // straight edge with size 5, hence 7-bit deltas.
        const int n = int(type & 0x0F) + 2;
        if (type & 0x10) {
            int32_t dx = 0, dy = 0;
            // A set bit means both deltas follow. Otherwise a second bit tells a vertical line (1)
            // from a horizontal one (0), and the other delta stays 0.
            if (parser.getBit()) {
                dx = parser.getSBits(n);
                dy = parser.getSBits(n);
            } else if (parser.getBit()) {
                dy = parser.getSBits(n);
            } else {
                dx = parser.getSBits(n);
            }
            if (!recordsWithinData(parser)) break;
            // Added as unsigned so that extreme coordinates wrap, since signed overflow would be
            // undefined behaviour.
            x = int32_t(uint32_t(x) + uint32_t(dx));
            y = int32_t(uint32_t(y) + uint32_t(dy));
            if (drawsEdges) sink.lineTo(x, y);
        } else {
            const int32_t cdx = parser.getSBits(n), cdy = parser.getSBits(n);
            const int32_t adx = parser.getSBits(n), ady = parser.getSBits(n);
            if (!recordsWithinData(parser)) break;
            const int32_t cx = int32_t(uint32_t(x) + uint32_t(cdx)),
                          cy = int32_t(uint32_t(y) + uint32_t(cdy));
            // The anchor is relative to the control point, not to the pen: from (100, 100) with
            // deltas (50, 0) and (0, 50) the control is (150, 100) and the anchor (150, 150).
            x = int32_t(uint32_t(cx) + uint32_t(adx));
            y = int32_t(uint32_t(cy) + uint32_t(ady));
            if (drawsEdges) sink.curveTo(cx, cy, x, y);
        }
    }
    parser.unreadBufferedBytes();
    // An error also sets `done`, and a mesh may still come back with it, so callers have to test
    // `overrun` before they use the mesh.
    done = parser.overrun != 0;
    return sink.end();
}

}  // namespace

std::unique_ptr<FillStyle> readFillStyle(ShapeReaderState& state, coreplayer::SParser& parser) {
    const uint8_t type = parser.getByte();
    if (parser.overrun) return nullptr;
    std::unique_ptr<FillStyle> style;
    switch (type) {
        case 0x00: {
            auto solid = std::make_unique<SolidFillStyle>();
            solid->setColor(parser.getColor(state.withAlpha));
            style = std::move(solid);
            break;
        }
        case 0x10:
        case 0x12:
        case 0x13:
            style = readGradient(state, parser, type);
            break;
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
            style = readBitmapFill(state, parser, type);
            break;
        default:
            // The length of an unknown style is unknown too, so nothing after it could be located
            // and the read has to fail.
            return nullptr;
    }
    if (parser.overrun) return nullptr;
    return style;
}

std::unique_ptr<LineStyle> readLineStyle(ShapeReaderState& state, coreplayer::SParser& parser,
                                         bool extended) {
    auto style = std::make_unique<LineStyle>();
    style->setWidth(parser.getWord());
    if (!extended) {
        auto solid = std::make_unique<SolidFillStyle>();
        solid->setColor(parser.getColor(state.withAlpha));
        style->setFill(std::move(solid));
        // The explicit move is needed: in a conditional expression the named pointer would
        // otherwise have to be copied, which `unique_ptr` forbids.
        return parser.overrun ? nullptr : std::move(style);
    }
    // The data holds either a fill style or a plain colour, so exactly one of them is read.
    if (readStrokeFlags(parser, *style)) {
        std::unique_ptr<FillStyle> fill = readFillStyle(state, parser);
        if (!fill) return nullptr;
        style->setFill(std::move(fill));
    } else {
        auto solid = std::make_unique<SolidFillStyle>();
        solid->setColor(parser.getColor(state.withAlpha));
        style->setFill(std::move(solid));
    }
    return parser.overrun ? nullptr : std::move(style);
}

// Works on the counts left by the last `readShapeStyleArrays`, and leaves `evenOdd` and the
// carried pen as it finds them. A caller other than `readShape` has to set these up itself.
std::unique_ptr<ShapeMesh> readShapeRecords(ShapeReaderState& state, ShapePathSink& sink,
                                            coreplayer::SParser& parser, bool wide, bool& done) {
    return readRecords(state, sink, parser, wide, state.fillStyleCount, state.lineStyleCount, done);
}

std::unique_ptr<ShapeMesh> readShapeRecordsPlain(ShapeReaderState& state, ShapePathSink& sink,
                                                 coreplayer::SParser& parser, bool wide) {
    // Resets what an earlier shape may have left, so one state can serve many glyphs.
    state.evenOdd = false;
    state.carriedX = state.carriedY = 0;
    bool done = false;
    // `done` is not looked at afterwards, so a record with new styles simply ends the glyph with
    // the edges read so far.
    std::unique_ptr<ShapeMesh> mesh = readRecords(state, sink, parser, wide, 1, 0, done);
    if (parser.overrun) return nullptr;
    return mesh;
}

std::unique_ptr<ShapeMeshGroup> readShape(ShapeReaderState& state, ShapePathSink& sink,
                                          coreplayer::SParser& parser, bool extendedLines, bool wide) {
    state.evenOdd = !state.nonZeroWinding;
    state.carriedX = state.carriedY = 0;
    std::unique_ptr<ShapeMeshGroup> group;
    for (;;) {
        if (!readShapeStyleArrays(state, parser, extendedLines)) return nullptr;
        bool done = false;
        std::unique_ptr<ShapeMesh> mesh = readShapeRecords(state, sink, parser, wide, done);
        // A failure in a later group also discards the groups already collected; no partial shape
        // is returned.
        if (!mesh || parser.overrun) return nullptr;
        // The styles move into the mesh before the next pass, whose `readStyleArray` clears the
        // slots. Slot 0 is skipped because it holds nothing.
        for (uint32_t i = 1; i <= state.fillStyleCount; ++i)
            mesh->setFillStyle(i, std::move(state.fillStyles[i]));
        for (uint32_t i = 1; i <= state.lineStyleCount; ++i)
            mesh->setLineStyle(i, std::move(state.lineStyles[i]));
        if (!group) group = std::make_unique<ShapeMeshGroup>();
        group->append(std::move(mesh));
        if (done) return group;
    }
}

namespace {

std::unique_ptr<FillStyle> readMorphGradient(coreplayer::SParser& parser, uint8_t type) {
    auto style = std::make_unique<MorphGradientFillStyle>();
    parser.getMatrix(style->startMatrix);
    parser.getMatrix(style->endMatrix);
    const uint8_t header = parser.getByte();
    // At most 15 stops, so the four stop arrays of the style need room for 15 entries each.
    const uint32_t count = header & 0x0F;
    for (uint32_t i = 0; i < count; ++i) {
        style->startRatios[i] = parser.getByte();
        // Morph colours are read with alpha whatever `withAlpha` says. Each stop holds its start
        // ratio and colour, then its end pair, so both ends share one count.
        style->startColors[i] = parser.getColor(true);
        style->endRatios[i] = parser.getByte();
        style->endColors[i] = parser.getColor(true);
    }
    style->startCount = style->endCount = count;
    style->setType(type == 0x10 ? 0 : type == 0x12 ? 1 : 2);
    if (type == 0x13) {
        // Kept as the raw signed 8.8 value, where `readGradient` converts to a float at once.
        style->startFocal = int16_t(parser.getWord());
        style->endFocal = int16_t(parser.getWord());
    }
    // Bit 6 is tested first, so a header with both bits set reflects here, while
    // `gradientSpreadOf` pads it.
    style->setSpread((header & 0x40)   ? kMeshSpreadReflect
                     : (header & 0x80) ? kMeshSpreadRepeat
                                       : kMeshSpreadPad);
    return style;
}

std::unique_ptr<FillStyle> readMorphBitmapFill(ShapeReaderState& state, coreplayer::SParser& parser,
                                               uint8_t type) {
    const uint16_t id = parser.getWord();
    Zunder::MATRIX startMatrix, endMatrix;
    parser.getMatrix(startMatrix);
    parser.getMatrix(endMatrix);
    bool translucent = false;
    TextureSource* bitmap = state.bitmaps ? state.bitmaps->bitmapFor(id, &translucent) : nullptr;
    if (!bitmap) {
        auto solid = std::make_unique<MorphSolidFillStyle>();
        solid->startColor = solid->endColor = kMissingBitmapColor;
        solid->setColor(kMissingBitmapColor);
        return solid;
    }
    auto style = std::make_unique<MorphBitmapFillStyle>();
    style->bitmap = bitmap;
    style->translucent = translucent;
    style->repeat = (type == 0x40 || type == 0x42) ? 1 : 0;
    style->smoothing = (type == 0x40 || type == 0x41) ? 1 : uint8_t(state.smoothingAllowed);
    style->startMatrix = startMatrix;
    // The end matrix is consumed from the data in either case; when matrices do not move, the
    // start matrix takes its place.
    style->endMatrix = state.morphBitmapMatricesMove ? endMatrix : startMatrix;
    style->setMatrix(startMatrix);
    return style;
}

// Fills the same slots as the static reader, but with the morph kinds of the styles, held through
// their base class pointers.
bool readMorphStyleArrays(ShapeReaderState& state, coreplayer::SParser& parser, bool extendedLines) {
    if (!readStyleArray(parser, state.fillStyles, state.fillStyleCount,
                        [&] { return readMorphFillStyle(state, parser); }))
        return false;
    return readStyleArray(parser, state.lineStyles, state.lineStyleCount,
                          [&] { return readMorphLineStyle(state, parser, extendedLines); });
}

// One edge of a morph's start or end shape, after its type bit: the pen moves to the
// anchor; a straight edge's control is the midpoint of where it starts and ends.
struct MorphEdge {
    // Absolute positions, already added to the pen, and filled for straight edges too so that any
    // edge can be passed on as a curve.
    MorphPoint control, anchor;
    bool curved = false;
};

MorphEdge readMorphEdge(coreplayer::SParser& parser, MorphPoint& pen) {
    MorphEdge edge;
    // The edge bit itself has been consumed by `readMorphStyleChanges`, so the straight bit comes
    // next.
    const bool straight = parser.getBit();
    const int n = int(parser.getBits(4)) + 2;
    if (straight) {
        int32_t dx = 0, dy = 0;
        if (parser.getBit()) {
            dx = parser.getSBits(n);
            dy = parser.getSBits(n);
        } else if (parser.getBit()) {
            dy = parser.getSBits(n);
        } else {
            dx = parser.getSBits(n);
        }
        edge.anchor = {int32_t(uint32_t(pen.x) + uint32_t(dx)), int32_t(uint32_t(pen.y) + uint32_t(dy))};
        // Summed in 64 bits because two large coordinates can exceed 32 bits. The shift rounds
        // down: 0 and 3 give 1, 0 and -3 give -2.
        edge.control = {int32_t((int64_t{pen.x} + edge.anchor.x) >> 1),
                        int32_t((int64_t{pen.y} + edge.anchor.y) >> 1)};
    } else {
        const int32_t cdx = parser.getSBits(n), cdy = parser.getSBits(n);
        const int32_t adx = parser.getSBits(n), ady = parser.getSBits(n);
        edge.control = {int32_t(uint32_t(pen.x) + uint32_t(cdx)), int32_t(uint32_t(pen.y) + uint32_t(cdy))};
        edge.anchor = {int32_t(uint32_t(edge.control.x) + uint32_t(adx)),
                       int32_t(uint32_t(edge.control.y) + uint32_t(ady))};
        edge.curved = true;
    }
    pen = edge.anchor;
    return edge;
}

// Style-change records up to the next edge. The pen takes every MoveTo (and `moved` is
// set); the style indices go to `select` when given, else are dropped. True when an
// edge follows, false at the end of the shape (or an error).
template <typename Select>
bool readMorphStyleChanges(coreplayer::SParser& parser, int fillBits, int lineBits, MorphPoint& pen,
                           bool& moved, Select select) {
    while (recordsWithinData(parser)) {
        if (parser.getBit()) return recordsWithinData(parser);
        const uint32_t flags = parser.getBits(5);
        // A morph has a single set of styles, so a record announcing new ones ends the shape just
        // as an all-zero record does.
        if (flags == 0 || (flags & kRecordNewStyles)) return false;
        if (flags & kRecordMoveTo) {
            const int n = int(parser.getBits(5));
            pen.x = parser.getSBits(n);
            pen.y = parser.getSBits(n);
            // Set but not cleared here, since the caller shares one flag between the start and end
            // shapes.
            moved = true;
        }
        const uint32_t fill0 = (flags & kRecordFill0) ? parser.getBits(fillBits) : 0;
        const uint32_t fill1 = (flags & kRecordFill1) ? parser.getBits(fillBits) : 0;
        const uint32_t line = (flags & kRecordLine) ? parser.getBits(lineBits) : 0;
        if (!recordsWithinData(parser)) return false;
        select(flags, fill0, fill1, line);
    }
    return false;
}

// The records of both shapes into the recorder; false when they do not pair or the
// data runs out.
bool readMorphRecords(MorphPathSink& sink, coreplayer::SParser& start, coreplayer::SParser& end) {
    start.initBits();
    const int fillBits = int(start.getBits(4));
    const int lineBits = int(start.getBits(4));
    end.initBits();
    const int endFillBits = int(end.getBits(4));
    const int endLineBits = int(end.getBits(4));
    if (!recordsWithinData(start) || !recordsWithinData(end)) return false;
    // Only the start shape's widths matter, because the end shape's selections are ignored.
    const bool drawsEdges = fillBits != 0 || lineBits != 0;
    MorphPoint startPen, endPen;
    sink.moveTo(startPen, endPen);
    const auto ignore = [](uint32_t, uint32_t, uint32_t, uint32_t) {};
    for (;;) {
        // Fresh for each pair of edges, so a MoveTo breaks the path once.
        bool moved = false;
        const bool startEdge =
            readMorphStyleChanges(start, fillBits, lineBits, startPen, moved,
                                  [&](uint32_t flags, uint32_t fill0, uint32_t fill1, uint32_t line) {
                                      if (flags & kRecordFill0) sink.setFill0(fill0);
                                      if (flags & kRecordFill1) sink.setFill1(fill1);
                                      if (flags & kRecordLine) sink.setLine(line);
                                  });
        // Has to come before the comparison below: an error also returns false, and two false
        // results would pass for a proper common end.
        if (start.overrun) return false;
        const bool endEdge = readMorphStyleChanges(end, endFillBits, endLineBits, endPen, moved, ignore);
        if (end.overrun) return false;
        // Every start edge needs an end edge, and the end shape may keep none after the
        // start shape's last.
        if (startEdge != endEdge) return false;
        if (!startEdge) return true;
        // A MoveTo in either shape starts a new path in both; the shape that did not move passes
        // its unchanged pen.
        if (moved) sink.moveTo(startPen, endPen);
        const MorphEdge a = readMorphEdge(start, startPen);
        const MorphEdge b = readMorphEdge(end, endPen);
        if (!recordsWithinData(start) || !recordsWithinData(end)) return false;
        // The edges are still read when nothing is drawn, to keep the parsers in step and check
        // that the shapes pair up.
        if (!drawsEdges) continue;
        // One curved side is enough to send both as curves; the straight side supplies its
        // midpoint as the control.
        if (a.curved || b.curved)
            sink.curveTo(a.control, a.anchor, b.control, b.anchor);
        else
            sink.lineTo(a.anchor, b.anchor);
    }
}

}  // namespace

std::unique_ptr<FillStyle> readMorphFillStyle(ShapeReaderState& state, coreplayer::SParser& parser) {
    const uint8_t type = parser.getByte();
    if (parser.overrun) return nullptr;
    std::unique_ptr<FillStyle> style;
    switch (type) {
        case 0x00: {
            auto solid = std::make_unique<MorphSolidFillStyle>();
            solid->startColor = parser.getColor(true);
            solid->endColor = parser.getColor(true);
            // The current colour begins as the start colour, the look at the start of the morph.
            solid->setColor(solid->startColor);
            style = std::move(solid);
            break;
        }
        case 0x10:
        case 0x12:
        case 0x13:
            style = readMorphGradient(parser, type);
            break;
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
            style = readMorphBitmapFill(state, parser, type);
            break;
        default:
            return nullptr;
    }
    if (parser.overrun) return nullptr;
    return style;
}

std::unique_ptr<LineStyle> readMorphLineStyle(ShapeReaderState& state, coreplayer::SParser& parser,
                                              bool extended) {
    auto style = std::make_unique<MorphLineStyle>();
    style->startWidth = parser.getWord();
    style->endWidth = parser.getWord();
    // The current width begins as the start width; both ends stay stored beside it.
    style->setWidth(style->startWidth);
    bool hasFill = false;
    if (extended) {
        hasFill = readStrokeFlags(parser, *style);
    }
    // Without the extended form no flags are read, so this falls through to the pair of colours.
    if (hasFill) {
        std::unique_ptr<FillStyle> fill = readMorphFillStyle(state, parser);
        if (!fill) return nullptr;
        style->setFill(std::move(fill));
    } else {
        auto solid = std::make_unique<MorphSolidFillStyle>();
        solid->startColor = parser.getColor(true);
        solid->endColor = parser.getColor(true);
        solid->setColor(solid->startColor);
        style->setFill(std::move(solid));
    }
    return parser.overrun ? nullptr : std::move(style);
}

std::unique_ptr<MorphMeshGroup> readMorphShape(ShapeReaderState& state, MorphPathSink& sink,
                                               coreplayer::SParser& parser, bool extendedLines, bool wide) {
    const uint32_t offset = parser.getDWord();
    // The offset counts from just after its own field: with `pos` 20 after the read, an offset of
    // 100 puts the end records at byte 120. The 64-bit sum keeps a huge offset from wrapping round
    // to a small position that would pass the limit test.
    const int64_t endPos = int64_t{parser.pos} + offset;
    if (parser.overrun || endPos > parser.readLimit() || !parser.buffer) return nullptr;
    coreplayer::SParser end;
    // A second parser over the same buffer reads the end records, while `parser` goes on to the
    // style arrays and the start records behind them.
    end.attachShared(parser, int32_t(endPos), parser.readLimit());
    if (!readMorphStyleArrays(state, parser, extendedLines)) return nullptr;
    sink.setWideArithmetic(wide ? 1 : 0);
    sink.begin(state.fillStyleCount, state.lineStyleCount);
    const bool paired = readMorphRecords(sink, parser, end);
    // The recording is ended even when the shapes did not pair, so the sink is not left in the
    // middle of one; the result is judged afterwards.
    std::unique_ptr<MorphShapeRecord> record = sink.end();
    if (!paired || !record || parser.overrun) return nullptr;
    for (uint32_t i = 1; i <= state.fillStyleCount; ++i)
        record->setFillStyle(i, std::move(state.fillStyles[i]));
    for (uint32_t i = 1; i <= state.lineStyleCount; ++i)
        record->setLineStyle(i, std::move(state.lineStyles[i]));
    auto group = std::make_unique<MorphMeshGroup>();
    group->append(std::move(record));
    return group;
}

}  // namespace render

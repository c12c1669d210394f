/*
 * Turns shape, morph and glyph descriptions into the byte bodies of SWF definitions. A shape body
 * goes out strictly in order: id, bounds, style arrays, then the path records from RecordWriter,
 * whose index fields are sized by the lengths of those arrays. RecordWriter carries the pen
 * position and the current array lengths from record to record, so one instance serves one path. A
 * morph first writes its styles and start path to a separate buffer, because their size has to
 * precede them. Style counts and curve deltas too large for their fields throw
 * std::invalid_argument.
 */
#include "tools/swf/ShapeWriter.h"

#include <algorithm>
#include <stdexcept>

namespace swfwriter {
namespace {

// Edge deltas carry a UB[4] bit count plus 2.
constexpr int kMostEdgeBits = 17;

// 0xFF is the escape to the wide form, so it cannot be a count itself: 254 styles take the single
// byte 0xFE, while 255 take 0xFF and then a 16-bit 255.
void writeStyleCount(ByteWriter& out, size_t count) {
    if (count > 0xFFFF) throw std::invalid_argument("a style array holds at most 65535 styles");
    if (count < 0xFF) {
        out.u8(uint8_t(count));
    } else {
        out.u8(0xFF);
        out.u16(uint16_t(count));
    }
}

// Packs spread into the top two bits, interpolation into the next two and the stop count into the
// low four, hence the limit of 15. Spread 1, interpolation 1 and 3 stops give 0x40 | 0x10 | 3 =
// 0x53.
uint8_t gradientHeader(uint8_t spreadMode, uint8_t interpolationMode, size_t stops) {
    if (stops > 15) throw std::invalid_argument("a gradient holds at most 15 stops");
    return uint8_t(spreadMode << 6 | (interpolationMode & 3) << 4 | stops);
}

void writeColor(ByteWriter& out, const Rgba& color, bool withAlpha) {
    if (withAlpha)
        writeRgba(out, color);
    else
        writeRgb(out, color);
}

void writeFillStyle(ByteWriter& out, const FillStyle& fill, bool withAlpha) {
    out.u8(uint8_t(fill.kind));
    if (isGradient(fill.kind)) {
        writeMatrix(out, fill.matrix);
        out.u8(gradientHeader(fill.spreadMode, fill.interpolationMode, fill.stops.size()));
        for (const GradientStop& stop : fill.stops) {
            out.u8(stop.ratio);
            writeColor(out, stop.color, withAlpha);
        }
        // The focal point trails the stops and exists for this one kind; writing it for another
        // gradient would shift every byte after it.
        if (fill.kind == FillKind::FocalGradient) out.u16(uint16_t(fill.focalPoint));
    } else if (isBitmap(fill.kind)) {
        out.u16(fill.bitmapId);
        writeMatrix(out, fill.matrix);
    } else {
        writeColor(out, fill.color, withAlpha);
    }
}

// The low byte holds start cap, join, fill flag, scale flags and hinting; end cap and no-close sit
// above bit 7, so the one-byte form can simply drop them. Start cap 1, join 2 and a fill give 0x40
// | 0x20 | 0x08 = 0x68.
uint16_t strokeFlags(const StrokeOptions& stroke, bool hasFill) {
    return uint16_t((stroke.startCap & 3) << 6 | (stroke.join & 3) << 4 | (hasFill ? 1 : 0) << 3 |
                    stroke.noHorizontalScale << 2 | stroke.noVerticalScale << 1 | stroke.pixelHinting |
                    (stroke.endCap & 3) << 8 | stroke.noClose << 10);
}

void writeStrokeOptions(ByteWriter& out, const StrokeOptions& stroke, bool hasFill,
                        LineFlagsForm form = LineFlagsForm::TwoBytes) {
    uint16_t flags = strokeFlags(stroke, hasFill);
    if (form == LineFlagsForm::OneByte) {
        // Narrowing the flags would lose these two settings silently, so the short form is
        // accepted only when the end cap equals the start cap and the path may close.
        if (stroke.endCap != stroke.startCap || stroke.noClose)
            throw std::invalid_argument(
                "one-byte line flags have no end cap of their own and no no-close flag");
        out.u8(uint8_t(flags));
    } else {
        out.u16(flags);
    }
    // The miter limit is present only for join 2, and a reader decides from the join bits whether
    // to expect it.
    if (stroke.join == 2) out.u16(stroke.miterLimit);
}

void writeStyleArrays(ByteWriter& out, const StyleArrays& styles, int version, LineFlagsForm form) {
    bool withAlpha = version >= 3;
    writeStyleCount(out, styles.fills.size());
    for (const FillStyle& fill : styles.fills) writeFillStyle(out, fill, withAlpha);
    writeStyleCount(out, styles.lines.size());
    for (const LineStyle& line : styles.lines) {
        out.u16(line.width);
        // Before version 4 a line is just width and colour, so its stroke options and fill are not
        // written.
        if (version < 4) {
            writeColor(out, line.color, withAlpha);
            continue;
        }
        writeStrokeOptions(out, line.stroke, line.fill.has_value(), form);
        // The has-fill flag written just above must agree with this choice, since it tells the
        // reader whether a fill style or a colour follows. Only version 4 gets here, so alpha is
        // always included.
        if (line.fill)
            writeFillStyle(out, *line.fill, true);
        else
            writeRgba(out, line.color);
    }
}

void writeMorphFillStyle(ByteWriter& out, const MorphFillStyle& fill) {
    out.u8(uint8_t(fill.kind));
    if (isGradient(fill.kind)) {
        writeMatrix(out, fill.startMatrix);
        writeMatrix(out, fill.endMatrix);
        out.u8(gradientHeader(fill.spreadMode, fill.interpolationMode, fill.stops.size()));
        // Start and end values alternate within each stop, so both ends share one stop count and
        // no second header is needed.
        for (const MorphGradientStop& stop : fill.stops) {
            out.u8(stop.startRatio);
            writeRgba(out, stop.startColor);
            out.u8(stop.endRatio);
            writeRgba(out, stop.endColor);
        }
        if (fill.kind == FillKind::FocalGradient) {
            out.u16(uint16_t(fill.startFocalPoint));
            out.u16(uint16_t(fill.endFocalPoint));
        }
    } else if (isBitmap(fill.kind)) {
        out.u16(fill.bitmapId);
        writeMatrix(out, fill.startMatrix);
        writeMatrix(out, fill.endMatrix);
    } else {
        writeRgba(out, fill.startColor);
        writeRgba(out, fill.endColor);
    }
}

void writeMorphStyleArrays(ByteWriter& out, const MorphShape& morph) {
    writeStyleCount(out, morph.fills.size());
    for (const MorphFillStyle& fill : morph.fills) writeMorphFillStyle(out, fill);
    writeStyleCount(out, morph.lines.size());
    for (const MorphLineStyle& line : morph.lines) {
        out.u16(line.startWidth);
        out.u16(line.endWidth);
        // Version 1 has neither stroke options nor line fills: a fill set on such a line is passed
        // over and its two colours are written instead.
        if (morph.version >= 2) writeStrokeOptions(out, line.stroke, line.fill.has_value());
        if (morph.version >= 2 && line.fill) {
            writeMorphFillStyle(out, *line.fill);
        } else {
            writeRgba(out, line.startColor);
            writeRgba(out, line.endColor);
        }
    }
}

// Writes the records of one path: the two index bit counts, every record,
// the end record, then byte alignment. The style counts are those of the
// arrays the records index; new arrays inside the path replace them.
class RecordWriter {
public:
    RecordWriter(ByteWriter& out, int shapeVersion, LineFlagsForm lineFlags, ShapeFaults faults)
        : m_out(out),
          m_shapeVersion(shapeVersion),
          m_lineFlags(lineFlags),
          m_badIndexPending(faults.badStyleIndex) {}

    void write(const ShapePath& path, size_t fillCount, size_t lineCount) {
        // Settled before startArrays, which needs to know whether the fill or the line field must
        // have room for the bad index.
        if (m_badIndexPending) m_badIndexIsLine = firstSelectionIsLine(path);
        startArrays(fillCount, lineCount);
        for (const ShapeRecord& record : path.records) {
            if (const auto* change = std::get_if<StyleChange>(&record))
                writeStyleChange(*change);
            else
                writeEdge(std::get<Edge>(record));
        }
        // The end record is a zero type bit and five zero flags, the same pattern as a style
        // change that changes nothing.
        m_out.unsignedBits(0, 6);
        m_out.alignToByte();
    }

private:
    // Index 0 means no style, so an index runs from 0 to the count: 3 fills need two bits, but 3
    // fills plus the bad index 4 need three. The widths go into 4-bit fields, so 32767 styles is
    // the most a path can index, although a style array may be longer.
    void startArrays(size_t fillCount, size_t lineCount) {
        m_fillCount = fillCount;
        m_lineCount = lineCount;
        // With the fault to come, its index field is wide enough for it.
        size_t extraFill = m_badIndexPending && !m_badIndexIsLine ? 1 : 0;
        size_t extraLine = m_badIndexPending && m_badIndexIsLine ? 1 : 0;
        m_fillBits = unsignedBitsFor(uint32_t(fillCount + extraFill));
        m_lineBits = unsignedBitsFor(uint32_t(lineCount + extraLine));
        if (m_fillBits > 15 || m_lineBits > 15)
            throw std::invalid_argument("too many styles for the index fields");
        m_out.unsignedBits(m_fillBits, 4);
        m_out.unsignedBits(m_lineBits, 4);
    }

    // Follows the order in which writeStyleChange emits selections: fills come before the line, so
    // a record that selects both counts as a fill. A path without selections also reports a fill.
    static bool firstSelectionIsLine(const ShapePath& path) {
        for (const ShapeRecord& record : path.records)
            if (const auto* change = std::get_if<StyleChange>(&record)) {
                if (change->fill0 || change->fill1) return false;
                if (change->line) return true;
            }
        return false;
    }

    uint32_t selection(uint32_t index, size_t count) {
        if (!m_badIndexPending) return index;
        // Cleared on first use, so one index alone is replaced: with 3 styles in the array it
        // becomes 4, and later selections pass through unchanged.
        m_badIndexPending = false;
        return uint32_t(count + 1);
    }

    void writeStyleChange(const StyleChange& change) {
        int flags = (change.newStyles ? 0x10 : 0) | (change.line ? 0x08 : 0) | (change.fill1 ? 0x04 : 0) |
                    (change.fill0 ? 0x02 : 0) | (change.move ? 0x01 : 0);
        if (flags == 0) return;  // it would read as the end record
        m_out.unsignedBits(0, 1);
        m_out.unsignedBits(flags, 5);
        if (change.move) {
            // A move holds absolute coordinates, unlike the edges, which hold deltas. Both values
            // share one width, so the larger one decides it.
            int bits = signedBitsFor({change.moveX, change.moveY});
            m_out.unsignedBits(bits, 5);
            m_out.signedBits(change.moveX, bits);
            m_out.signedBits(change.moveY, bits);
            // The deltas of the next edge are taken from this point.
            m_x = change.moveX;
            m_y = change.moveY;
        }
        // These indices precede any new arrays of the same record, so they still use the old field
        // widths.
        if (change.fill0) m_out.unsignedBits(selection(*change.fill0, m_fillCount), m_fillBits);
        if (change.fill1) m_out.unsignedBits(selection(*change.fill1, m_fillCount), m_fillBits);
        if (change.line) m_out.unsignedBits(selection(*change.line, m_lineCount), m_lineBits);
        if (change.newStyles) {
            if (m_shapeVersion < 0) throw std::invalid_argument("a morph shape path cannot bring new styles");
            // Style arrays are byte-based, so the bit stream is aligned before them. The two new
            // widths follow the arrays, and startArrays also replaces the counts for the records
            // to come.
            m_out.alignToByte();
            writeStyleArrays(m_out, *change.newStyles, m_shapeVersion, m_lineFlags);
            startArrays(change.newStyles->fills.size(), change.newStyles->lines.size());
        }
    }

    void writeEdge(const Edge& edge) {
        if (edge.curved) {
            // The control point is relative to the pen and the anchor to the control point. From
            // (0,0) through (100,0) to (100,100) the deltas are 100, 0, 0, 100: eight bits each
            // with the sign, stored as 6.
            int32_t controlDx = edge.controlX - m_x, controlDy = edge.controlY - m_y;
            int32_t anchorDx = edge.x - edge.controlX, anchorDy = edge.y - edge.controlY;
            // The field stores the width minus 2, so a narrower width could not be expressed.
            int bits = std::max(2, signedBitsFor({controlDx, controlDy, anchorDx, anchorDy}));
            if (bits > kMostEdgeBits) throw std::invalid_argument("a curve spans more than 65535 twips");
            m_out.unsignedBits(0b10, 2);
            m_out.unsignedBits(bits - 2, 4);
            for (int32_t delta : {controlDx, controlDy, anchorDx, anchorDy}) m_out.signedBits(delta, bits);
        } else {
            writeStraightEdge(edge.x - m_x, edge.y - m_y);
        }
        // Moved only after the record is written, since its deltas start from the old position.
        m_x = edge.x;
        m_y = edge.y;
    }

    // A line too long for one record is written as two halves.
    void writeStraightEdge(int32_t dx, int32_t dy) {
        int bits = std::max(2, signedBitsFor({dx, dy}));
        if (bits > kMostEdgeBits) {
            writeStraightEdge(dx / 2, dy / 2);
            // The second half takes what the truncating division left over, so the end point stays
            // exact: 100001 splits into 50000 and 50001. A half that is still too long is split
            // again.
            writeStraightEdge(dx - dx / 2, dy - dy / 2);
            return;
        }
        m_out.unsignedBits(0b11, 2);
        m_out.unsignedBits(bits - 2, 4);
        // An axis-aligned line stores one delta instead of two. A line of zero length counts as
        // vertical with delta 0.
        bool general = dx != 0 && dy != 0;
        m_out.bit(general);
        if (general) {
            m_out.signedBits(dx, bits);
            m_out.signedBits(dy, bits);
        } else {
            bool vertical = dx == 0;
            m_out.bit(vertical);
            m_out.signedBits(vertical ? dy : dx, bits);
        }
    }

    ByteWriter& m_out;
    int m_shapeVersion;  // -1 for a morph shape
    LineFlagsForm m_lineFlags;
    // True until the first selection has been written.
    bool m_badIndexPending;
    bool m_badIndexIsLine = false;
    size_t m_fillCount = 0, m_lineCount = 0;
    int m_fillBits = 0, m_lineBits = 0;
    // The pen, in absolute twips; a path starts at the origin until it moves.
    int32_t m_x = 0, m_y = 0;
};

int32_t widestLine(const StyleArrays& styles) {
    int32_t widest = 0;
    for (const LineStyle& line : styles.lines) widest = std::max<int32_t>(widest, line.width);
    return widest;
}

// Continues from the widest line found so far and adds the arrays brought in mid-path, which the
// shape's own styles do not include.
int32_t widestLine(const ShapePath& path, int32_t widest) {
    for (const ShapeRecord& record : path.records)
        if (const auto* change = std::get_if<StyleChange>(&record); change && change->newStyles)
            widest = std::max(widest, widestLine(*change->newStyles));
    return widest;
}

// Bit 1 marks strokes that do not scale on some axis and bit 0 those that do; a mix sets both, and
// no strokes give 0.
uint8_t strokeUsage(const std::vector<StrokeOptions>& strokes) {
    uint8_t flags = 0;
    for (const StrokeOptions& stroke : strokes)
        flags |= (stroke.noHorizontalScale || stroke.noVerticalScale) ? 0x02 : 0x01;
    return flags;
}

}  // namespace

std::vector<uint8_t> glyphShapeBody(const ShapePath& outline) {
    ByteWriter out;
    // No style arrays are written here, so the outline itself has to select fill 1.
    RecordWriter(out, 1, LineFlagsForm::TwoBytes, {}).write(outline, 1, 0);
    return out.data();
}

Rect pathBounds(const ShapePath& path, int32_t margin) {
    bool any = false;
    Rect box;
    auto include = [&](int32_t x, int32_t y) {
        if (!any) {
            // Seeded from the first point, in xmin, xmax, ymin, ymax order; starting from a zero
            // box would pull the origin into every result.
            box = {x, x, y, y};
            any = true;
        }
        box.xmin = std::min(box.xmin, x);
        box.xmax = std::max(box.xmax, x);
        box.ymin = std::min(box.ymin, y);
        box.ymax = std::max(box.ymax, y);
    };
    for (const ShapeRecord& record : path.records) {
        if (const auto* change = std::get_if<StyleChange>(&record)) {
            if (change->move) include(change->moveX, change->moveY);
            continue;
        }
        const Edge& edge = std::get<Edge>(record);
        if (edge.curved) include(edge.controlX, edge.controlY);
        include(edge.x, edge.y);
    }
    // A path that visits no point gives the default box, without the margin.
    if (!any) return {};
    return {box.xmin - margin, box.xmax + margin, box.ymin - margin, box.ymax + margin};
}

std::vector<uint8_t> defineShapeBody(const Shape& shape, ShapeFaults faults) {
    if (shape.version < 1 || shape.version > 4) throw std::invalid_argument("a shape is of version 1 to 4");
    ByteWriter out;
    out.u16(shape.id);
    Rect edges = shape.edgeBounds.value_or(pathBounds(shape.path, 0));
    // A stroke reaches half its width to each side of the path, so a widest line of 40 twips grows
    // the box by 20. Bounds given explicitly are used as they are.
    writeRect(out, shape.bounds.value_or(
                       pathBounds(shape.path, widestLine(shape.path, widestLine(shape.styles)) / 2)));
    if (shape.version == 4) {
        writeRect(out, edges);
        std::vector<StrokeOptions> strokes;
        for (const LineStyle& line : shape.styles.lines) strokes.push_back(line.stroke);
        out.u8(uint8_t(strokeUsage(strokes) | (shape.nonZeroWinding ? 0x04 : 0)));
    }
    writeStyleArrays(out, shape.styles, shape.version, shape.lineFlags);
    RecordWriter(out, shape.version, shape.lineFlags, faults)
        .write(shape.path, shape.styles.fills.size(), shape.styles.lines.size());
    return out.data();
}

std::vector<uint8_t> defineMorphShapeBody(const MorphShape& morph, ShapeFaults faults) {
    if (morph.version < 1 || morph.version > 2)
        throw std::invalid_argument("a morph shape is of version 1 or 2");
    // The end path is written with zero styles and so without index bits; its style selections
    // would have nowhere to go.
    for (const ShapeRecord& record : morph.endPath.records)
        if (const auto* change = std::get_if<StyleChange>(&record);
            change && (change->fill0 || change->fill1 || change->line || change->newStyles))
            throw std::invalid_argument("the end path of a morph shape may only move and draw");
    int32_t startMargin = 0, endMargin = 0;
    for (const MorphLineStyle& line : morph.lines) {
        startMargin = std::max<int32_t>(startMargin, line.startWidth / 2);
        endMargin = std::max<int32_t>(endMargin, line.endWidth / 2);
    }
    ByteWriter out;
    out.u16(morph.id);
    writeRect(out, morph.startBounds.value_or(pathBounds(morph.startPath, startMargin)));
    writeRect(out, morph.endBounds.value_or(pathBounds(morph.endPath, endMargin)));
    if (morph.version == 2) {
        // The edge boxes of version 2 come from the paths without a margin, even when explicit
        // outer bounds were given.
        writeRect(out, pathBounds(morph.startPath, 0));
        writeRect(out, pathBounds(morph.endPath, 0));
        std::vector<StrokeOptions> strokes;
        for (const MorphLineStyle& line : morph.lines) strokes.push_back(line.stroke);
        out.u8(strokeUsage(strokes));
    }
    ByteWriter styledStart;
    writeMorphStyleArrays(styledStart, morph);
    // The version of -1 makes the writer reject new styles inside the path.
    RecordWriter(styledStart, -1, LineFlagsForm::TwoBytes, faults)
        .write(morph.startPath, morph.fills.size(), morph.lines.size());
    // Counts the bytes from just after this field to the end edges, which is how a reader finds
    // them.
    out.u32(uint32_t(styledStart.size()));
    out.bytes(styledStart.data());
    const size_t endStart = out.size();
    RecordWriter(out, -1, LineFlagsForm::TwoBytes, {}).write(morph.endPath, 0, 0);
    std::vector<uint8_t> body = out.data();
    // Halves the end records alone: 20 bytes become 10, while the offset above still points at
    // their start.
    if (faults.cutEndEdges) body.resize(endStart + (body.size() - endStart) / 2);
    return body;
}

}  // namespace swfwriter

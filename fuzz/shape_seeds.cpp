// Writes the seed inputs of fuzz_shape_records into the given folder: shape bodies of
// every version from the movie writer, each behind the target's switch byte and without
// its id and bounds.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "display/swf/SParser.h"
#include "tools/swf/ShapeWriter.h"

namespace {

// Writes the body from past its id and `rects` bounds (and `flagBytes` more bytes)
// behind the switch byte.
void writeSeedBody(const std::string& folder, const std::string& name, std::vector<uint8_t> body, int rects,
                   int flagBytes, uint8_t switches) {
    // The bounds have to be parsed to find their end: a rectangle is bit-packed and varies in
    // length, so no fixed offset would do.
    coreplayer::SParser parser;
    parser.attach(body.data(), 0, int32_t(body.size()));
    parser.getWord();
    Zunder::SRECT bounds;
    for (int i = 0; i < rects; ++i) parser.getRect(bounds);
    for (int i = 0; i < flagBytes; ++i) parser.getByte();
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.put(char(switches));
    // `parser.pos` now stands just past the skipped head, and the rest of the body goes out from
    // there.
    out.write(reinterpret_cast<const char*>(body.data() + parser.pos),
              std::streamsize(body.size() - parser.pos));
}

void writeShapeSeed(const std::string& folder, const std::string& name, const swfwriter::Shape& shape,
                    uint8_t switches) {
    const bool v4 = shape.version == 4;
    // Version 4 has a second rectangle and a flag byte ahead of its styles. The switch byte holds
    // the version less one in its low two bits and the winding rule in the bit of value 4: version
    // 2 with switches 0x20 gives 0x21, version 4 with 0x40 gives 0x40 | 3 | 4 = 0x47.
    writeSeedBody(folder, name, swfwriter::defineShapeBody(shape), v4 ? 2 : 1, v4 ? 1 : 0,
                  uint8_t(switches | (shape.version - 1) | (shape.nonZeroWinding ? 4 : 0)));
}

// A morph body after its id and both bounds (and, for version 2, the edge bounds and
// flags), behind the switch byte of a morph.
void writeMorphSeed(const std::string& folder, const std::string& name, const swfwriter::MorphShape& morph) {
    const bool v2 = morph.version == 2;
    // Version 2 has four rectangles to skip instead of two. The switch byte comes out as 0x90 for
    // version 1 and 0x91 for version 2.
    writeSeedBody(folder, name, swfwriter::defineMorphShapeBody(morph), v2 ? 4 : 2, v2 ? 1 : 0,
                  uint8_t(0x80 | 0x10 | (morph.version - 1)));
}

swfwriter::FillStyle shapeSeedSolid(uint8_t red) {
    swfwriter::FillStyle fill;
    fill.color = swfwriter::Rgba{red, 0, 0, 200};
    return fill;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    for (int version = 1; version <= 4; ++version) {
        swfwriter::Shape shape;
        shape.version = version;
        shape.nonZeroWinding = version == 4;
        swfwriter::FillStyle gradient;
        gradient.kind = swfwriter::FillKind::RadialGradient;
        gradient.stops = {{0, swfwriter::Rgba{255, 0, 0, 255}}, {255, swfwriter::Rgba{0, 0, 255, 255}}};
        shape.styles.fills = {shapeSeedSolid(255), gradient};
        swfwriter::LineStyle line;
        line.width = 80;
        line.stroke.join = uint8_t(version == 4 ? 2 : 0);
        line.stroke.startCap = 2;
        shape.styles.lines = {line};
        // Style numbers count from 1 in the arrays above, so fill 1 is the solid and fill 2 the
        // gradient.
        shape.path.fill1(1)
            .line(1)
            .moveTo(0, 0)
            .lineTo(2000, 0)
            .curveTo(2500, 1000, 2000, 2000)
            .lineTo(0, 2000);
        // Closes the first outline, then draws a gradient figure whose diagonals cross at (1000,
        // 1000), so the path intersects itself.
        shape.path.lineTo(0, 0)
            .fill1(2)
            .moveTo(500, 500)
            .lineTo(1500, 1500)
            .lineTo(1500, 500)
            .lineTo(500, 1500);
        shape.path.lineTo(500, 500);
        // New style arrays restart the numbering: fill 1 is now the solid of red 9, and there is
        // no line style to select.
        shape.path.newStyles(swfwriter::StyleArrays{{shapeSeedSolid(9)}, {}}).fill0(1).moveTo(-900, -900);
        shape.path.curveTo(-100, -1200, 300, -300).lineTo(-900, -900);
        writeShapeSeed(folder, "shape" + std::to_string(version), shape, uint8_t(version << 4));
    }
    for (int version = 1; version <= 2; ++version) {
        swfwriter::MorphShape morph;
        morph.version = version;
        swfwriter::MorphFillStyle fill;
        fill.startColor = swfwriter::Rgba{255, 0, 0, 255};
        fill.endColor = swfwriter::Rgba{0, 0, 255, 128};
        morph.fills.push_back(fill);
        swfwriter::MorphLineStyle line;
        line.startWidth = 20;
        line.endWidth = 200;
        morph.lines.push_back(line);
        // Start and end path have three edges each, which pair up in order: line with curve, curve
        // with line, line with line. The styles are selected on the start path alone.
        morph.startPath.fill0(1)
            .line(1)
            .moveTo(0, 0)
            .lineTo(2000, 0)
            .curveTo(2500, 1000, 2000, 2000)
            .lineTo(0, 0);
        morph.endPath.moveTo(100, 300).curveTo(1000, -500, 1800, 200).lineTo(1500, 1500).lineTo(100, 300);
        writeMorphSeed(folder, "morph" + std::to_string(version), morph);
    }
    return 0;
}

#pragma once
// The morph movie of the morph drawing tests, apart from the rendering fixtures so that
// tests without the picture tools can play it too: a solid morph that moves, grows and
// bends, outlined by a line that thickens and changes colour, and a DefineMorphShape2
// gradient morph under it, both placed at one ratio on a 300 x 250 pixel stage.

#include <cstdint>

#include "tests/display/WriterPlacement.h"
#include "tools/swf/MovieWriter.h"

namespace rendertest {

inline const swfwriter::Rgba kMorphStart{255, 0, 0, 255}, kMorphEnd{0, 100, 200, 255};

// A solid rectangle that moves and grows, its bottom edge bending into a curve, with an
// outline that thickens and changes colour.
inline swfwriter::MorphShape solidMorph(uint16_t id) {
    swfwriter::MorphShape morph;
    morph.id = id;
    swfwriter::MorphFillStyle fill;
    fill.startColor = kMorphStart;
    fill.endColor = kMorphEnd;
    morph.fills.push_back(fill);
    swfwriter::MorphLineStyle line;
    line.startWidth = 50;
    line.endWidth = 110;
    line.startColor = swfwriter::Rgba{0, 0, 0, 255};
    line.endColor = swfwriter::Rgba{0, 160, 0, 255};
    morph.lines.push_back(line);
    morph.startPath.fill0(1)
        .line(1)
        .moveTo(0, 0)
        .lineTo(2000, 0)
        .lineTo(2000, 1500)
        .lineTo(0, 1500)
        .lineTo(0, 0);
    morph.endPath.moveTo(600, 300)
        .lineTo(3000, 300)
        .lineTo(3000, 2400)
        .curveTo(1800, 3000, 600, 2400)
        .lineTo(600, 300);
    return morph;
}

// A DefineMorphShape2 rectangle whose linear gradient moves, widens and changes both
// stop colours.
inline swfwriter::MorphShape gradientMorph(uint16_t id) {
    swfwriter::MorphShape morph;
    morph.id = id;
    morph.version = 2;
    swfwriter::MorphFillStyle fill;
    fill.kind = swfwriter::FillKind::LinearGradient;
    fill.startMatrix.a = fill.startMatrix.d = 0x3000;
    fill.startMatrix.tx = 1000;
    fill.endMatrix.a = fill.endMatrix.d = 0x5000;
    fill.endMatrix.tx = 1500;
    fill.stops = {{0, swfwriter::Rgba{255, 255, 0, 255}, 0, swfwriter::Rgba{0, 0, 255, 255}},
                  {255, swfwriter::Rgba{255, 0, 0, 255}, 200, swfwriter::Rgba{0, 160, 0, 255}}};
    morph.fills.push_back(fill);
    morph.startPath.fill0(1).moveTo(0, 0).lineTo(2400, 0).lineTo(2400, 1400).lineTo(0, 1400).lineTo(0, 0);
    morph.endPath.moveTo(0, 0).lineTo(2400, 0).lineTo(2400, 1400).lineTo(0, 1400).lineTo(0, 0);
    return morph;
}

inline swfwriter::MovieDescription morphMovie(uint16_t ratio) {
    swfwriter::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = swfwriter::Rect{0, 300 * 20, 0, 250 * 20};
    swfwriter::PlaceObject solid = placement(1, 1, 200, 200), gradient = placement(2, 2, 200, 2800);
    solid.ratio = gradient.ratio = ratio;
    movie.frames.push_back(swfwriter::Frame{std::nullopt,
                                            {swfwriter::BackgroundColor{swfwriter::Rgba{255, 255, 255, 255}},
                                             solidMorph(1), gradientMorph(2), solid, gradient}});
    return movie;
}

}  // namespace rendertest

#pragma once
// The grid movies of the scale-9 tests: a 3 x 3 grid of coloured cells, as nine shapes
// in a sprite with a scaling grid on its middle cell or as content drawn by script.

#include <cstdint>
#include <optional>
#include <vector>

#include "display/draw/GraphicsCommandList.h"
#include "display/node/SObject.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/WriterPlacement.h"
#include "tools/swf/MovieDescription.h"
#include "tools/swf/SolidShape.h"

namespace rendertest {

namespace sw = swfwriter;

constexpr int32_t kCell = 200;  // twips: 10 pixels
constexpr uint16_t kGridSprite = 10;
// One colour a cell, row-major.
constexpr uint32_t kColours[9] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF,
                                  0x00FFFF, 0x800000, 0x008000, 0x000080};

inline sw::Rgba rgba(uint32_t rgb) {
    return sw::Rgba{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
}

// The 3 x 3 grid of cells placed at (200, 300) twips, scaled `scaleX` times across and
// `scaleY` times down: as nine shapes in a sprite with a scaling grid on its middle
// cell, or (with `drawn`) as an empty shape the caller draws into.
inline sw::MovieDescription gridMovie(int32_t scaleX, int32_t scaleY, bool drawn) {
    sw::MovieDescription movie;
    movie.version = 13;
    movie.frameSize = sw::Rect{0, 4000, 0, 3000};
    std::vector<sw::Tag> tags = {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}};
    sw::Frame inside{std::nullopt, {}};
    for (uint16_t cell = 0; cell < 9; ++cell) {
        const int32_t x = (cell % 3) * kCell, y = (cell / 3) * kCell;
        sw::Shape shape = sw::solidShape(uint16_t(cell + 1), rgba(kColours[cell]));
        shape.path.moveTo(x, y)
            .lineTo(x + kCell, y)
            .lineTo(x + kCell, y + kCell)
            .lineTo(x, y + kCell)
            .lineTo(x, y);
        if (drawn && cell > 0) continue;
        if (drawn) shape.path = sw::solidShape(1, rgba(0)).path;
        tags.push_back(shape);
        inside.tags.push_back(placement(uint16_t(cell + 1), uint16_t(cell + 1), 0, 0));
    }
    sw::PlaceObject place = placement(drawn ? 1 : kGridSprite, 1, 200, 300);
    place.matrix->a = scaleX << 16;
    place.matrix->d = scaleY << 16;
    if (!drawn) {
        tags.push_back(sw::Sprite{kGridSprite, {inside}});
        tags.push_back(sw::ScalingGrid{kGridSprite, sw::Rect{kCell, 2 * kCell, kCell, 2 * kCell}});
    }
    tags.push_back(place);
    movie.frames.push_back(sw::Frame{std::nullopt, tags});
    return movie;
}

// A black-to-white linear gradient `width` twips across, centred on (centre, centre):
// the gradient square's 32768 units onto `width`. As the fill, or (`lineFill`) as the
// line style's colour.
inline void beginBlackToWhite(SObject* object, int32_t width, int32_t centre, bool lineFill) {
    const uint32_t colours[2] = {0x000000, 0xFFFFFF};
    double alphas[2] = {100, 100};
    const int32_t ratios[2] = {0, 255};
    Zunder::MATRIX square;
    square.setFixedIdentity();
    square._fixed = {2 * width, 0, 0, 2 * width};
    square.tx = square.ty = centre;
    object->ensureGraphics()->beginGradientFill(object, GraphicsCommandList::kLinearGradient, 2, colours,
                                                alphas, ratios, square, 0, lineFill);
}

// The nine cells drawn by script, each in its colour, or with `gradientCentre` the
// centre through beginGradientFill: black to white across the cell.
inline void drawCells(SObject* object, bool gradientCentre = false) {
    GraphicsCommandList& list = *object->ensureGraphics();
    for (int cell = 0; cell < 9; ++cell) {
        const int32_t x = (cell % 3) * kCell, y = (cell / 3) * kCell;
        if (gradientCentre && cell == 4) {
            beginBlackToWhite(object, kCell, 300, false);
        } else {
            list.beginFill(object, int32_t(kColours[cell]), false, 100.0f);
        }
        list.moveTo(object, x, y);
        list.lineTo(object, x + kCell, y);
        list.lineTo(object, x + kCell, y + kCell);
        list.lineTo(object, x, y + kCell);
        list.lineTo(object, x, y);
        list.endFill(object);
    }
}

inline SObject* gridSprite(RenderedMovie& movie) {
    return movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
}

inline SObject* gridCell(RenderedMovie& movie, int cell) {
    SObject* sprite = gridSprite(movie);
    return sprite ? sprite->childAtDepth(uint16_t(cell + 1)) : nullptr;
}

}  // namespace rendertest

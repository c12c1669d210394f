#pragma once
// Writer movies of the display tests, shared by the tests that play them: solid shapes
// and outlines at overlapping depths, and nested sprites with a colour transform, each
// moving something in its second frame.

#include <cstdint>

#include "tests/display/RenderedMovie.h"
#include "tests/display/WriterShapes.h"
#include "tools/swf/MovieWriter.h"

namespace rendertest {

namespace sw = swfwriter;

inline sw::PlaceObject moveTo(uint16_t depth, sw::Matrix matrix) {
    sw::PlaceObject move;
    move.move = true;
    move.depth = depth;
    move.matrix = matrix;
    return move;
}

inline sw::MovieDescription baseMovie() {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, 200 * 20, 0, 150 * 20};
    return movie;
}

// Opaque and translucent solid fills with outlines at overlapping depths; the front
// one moves in the second frame.
inline sw::MovieDescription solidsAndStrokes() {
    sw::MovieDescription movie = baseMovie();
    sw::Shape square = rectangleShape(1, sw::Rgba{255, 0, 0, 255}, 1600, 1200);
    sw::LineStyle outline;
    outline.width = 50;
    outline.color = sw::Rgba{0, 0, 0, 255};
    square.styles.lines.push_back(outline);
    square.path = sw::ShapePath{};
    square.path.fill0(1).line(1).moveTo(0, 0).lineTo(1600, 0).lineTo(1600, 1200).lineTo(0, 1200).lineTo(0, 0);
    movie.frames.push_back(sw::Frame{std::nullopt,
                                     {sw::BackgroundColor{sw::Rgba{0x33, 0x66, 0x99, 255}}, square,
                                      blobShape(2, sw::Rgba{0, 200, 0, 128}, sw::Rgba{255, 255, 0, 255}, 500),
                                      placement(1, 1, 400, 400), placement(2, 2, 1800, 1400)}});
    sw::Matrix moved;
    moved.tx = 2600;
    moved.ty = 1700;
    movie.frames.push_back(sw::Frame{std::nullopt, {moveTo(2, moved)}});
    return movie;
}

// A sprite of two shapes, one rotated, placed twice: plain and scaled with a colour
// transform; the plain one moves in the second frame.
inline sw::MovieDescription nestedSprites() {
    sw::MovieDescription movie = baseMovie();
    sw::Sprite sprite;
    sprite.id = 10;
    sw::PlaceObject rotated = placement(1, 1, 300, 0);
    rotated.matrix->a = rotated.matrix->d = int32_t(0.8660254 * 65536);
    rotated.matrix->b = int32_t(0.5 * 65536);
    rotated.matrix->c = -int32_t(0.5 * 65536);
    sprite.frames.push_back(sw::Frame{std::nullopt, {rotated, placement(2, 2, 900, 700)}});
    sw::PlaceObject tinted = placement(10, 2, 2000, 1200);
    tinted.matrix->a = tinted.matrix->d = 0x8000;
    tinted.colorTransform = sw::ColorTransform{};
    tinted.colorTransform->multiply[0] = 128;
    tinted.colorTransform->add[2] = 100;
    movie.frames.push_back(sw::Frame{std::nullopt,
                                     {rectangleShape(1, sw::Rgba{255, 0, 0, 255}, 800, 600),
                                      blobShape(2, sw::Rgba{0, 0, 255, 255}, sw::Rgba{0, 0, 0, 255}, 300),
                                      sprite, placement(10, 1, 200, 200), tinted}});
    sw::Matrix moved;
    moved.tx = 500;
    moved.ty = 900;
    movie.frames.push_back(sw::Frame{std::nullopt, {moveTo(1, moved)}});
    return movie;
}

}  // namespace rendertest

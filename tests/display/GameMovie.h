#pragma once
// The game-like writer movie of the display-list benchmark, a 1024x768 stage: 320
// placed shapes (filled rectangles and curved blobs, some translucent, many with
// outlines) under the stage and inside four sprites of twelve shapes each. The frame
// checksum test plays the same movie.
//
// GameMoviePlayer plays it into a memory canvas at an anti-aliasing shift, moving the
// four sprites each frame.

#include <cmath>
#include <cstdint>
#include <vector>

#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"

namespace gamemovie {

namespace sw = swfwriter;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// A shape of one solid fill, outlined in `lineColour` when `lineWidth` is not 0; the
// caller adds the path.
inline sw::Shape rectangle(uint16_t id, sw::Rgba colour, int32_t width, int32_t height, bool outlined) {
    sw::Shape shape = sw::solidShape(id, colour, outlined ? 40 : 0, sw::Rgba{20, 20, 20, 255});
    shape.path.moveTo(0, 0).lineTo(width, 0).lineTo(width, height).lineTo(0, height).lineTo(0, 0);
    return shape;
}

inline sw::Shape blob(uint16_t id, sw::Rgba colour, int32_t radius, bool outlined) {
    sw::Shape shape = sw::solidShape(id, colour, outlined ? 60 : 0, sw::Rgba{255, 255, 255, 255});
    const int32_t r = radius, k = radius * 14 / 10;
    shape.path.moveTo(r, 0)
        .curveTo(k, k, 0, r)
        .curveTo(-k, k, -r, 0)
        .curveTo(-k, -k, 0, -r)
        .curveTo(k, -k, r, 0);
    return shape;
}

inline sw::PlaceObject place(uint16_t id, uint16_t depth, int32_t x, int32_t y, double angle = 0) {
    sw::PlaceObject placement;
    placement.depth = depth;
    placement.characterId = id;
    placement.matrix = sw::Matrix{};
    placement.matrix->a = placement.matrix->d = int32_t(std::lround(std::cos(angle) * 65536));
    placement.matrix->b = int32_t(std::lround(std::sin(angle) * 65536));
    placement.matrix->c = -placement.matrix->b;
    placement.matrix->tx = x;
    placement.matrix->ty = y;
    return placement;
}

// 40 shape definitions, four sprites of twelve shapes, and 272 placements on the stage
// around them: 320 shapes in all.
inline sw::MovieDescription gameScene() {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, kWidth * 20, 0, kHeight * 20};
    std::vector<sw::Tag> tags;
    tags.push_back(sw::BackgroundColor{sw::Rgba{40, 110, 60, 255}});
    for (uint16_t id = 1; id <= 40; ++id) {
        const sw::Rgba colour{uint8_t(37 * id), uint8_t(255 - 5 * id), uint8_t(90 + 4 * id),
                              uint8_t(id % 5 ? 255 : 170)};
        if (id % 2)
            tags.push_back(rectangle(id, colour, 600 + 40 * id, 400 + 25 * id, id % 3 == 0));
        else
            tags.push_back(blob(id, colour, 300 + 15 * id, id % 4 == 0));
    }
    for (uint16_t sprite = 0; sprite < 4; ++sprite) {
        sw::Sprite definition;
        definition.id = uint16_t(100 + sprite);
        sw::Frame frame;
        for (uint16_t i = 0; i < 12; ++i)
            frame.tags.push_back(place(uint16_t(1 + (sprite * 7 + i) % 40), uint16_t(i + 1), 500 * (i % 4),
                                       400 * (i / 4), 0.1 * i));
        definition.frames.push_back(frame);
        tags.push_back(definition);
    }
    uint16_t depth = 1;
    for (int i = 0; i < 272; ++i, ++depth)
        tags.push_back(place(uint16_t(1 + (i * 11) % 40), depth, (i * 3701) % (kWidth * 20),
                             (i * 2903) % (kHeight * 20), 0.05 * (i % 13)));
    for (uint16_t sprite = 0; sprite < 4; ++sprite, ++depth)
        tags.push_back(place(uint16_t(100 + sprite), depth, 2000 + 4000 * sprite, 4000 + 2000 * sprite));
    movie.frames.push_back(sw::Frame{std::nullopt, tags});
    return movie;
}

// The movie loaded into a player whose display list draws into a memory canvas.
struct GameMoviePlayer {
    explicit GameMoviePlayer(int32_t aaShift) : compositor(kWidth, kHeight) {
        using namespace coreplayer;
        ScriptPlayer& movie = *ScriptPlayer::create(&player);
        player.rootMovie = &movie;
        const std::vector<uint8_t> file = sw::writeMovie(gameScene());
        movie.onStreamData(file.data(), int32_t(file.size()));
        movie.onStreamComplete();
        DisplayList& list = player.displayList;
        list.updateStageMatrix({0, kWidth * 20, 0, kHeight * 20}, {0, kWidth, 0, kHeight}, aaShift,
                               DisplayList::kExactFit);
        list.setGPUCompositor(&compositor);
        for (SObject* child = movie.rootObject->firstChild; child; child = child->nextSibling)
            if (child->characterType == int32_t(CharacterType::Sprite)) sprites.push_back(child);
    }
    ~GameMoviePlayer() { player.displayList.setGPUCompositor(nullptr); }
    GameMoviePlayer(const GameMoviePlayer&) = delete;
    GameMoviePlayer& operator=(const GameMoviePlayer&) = delete;

    // Moves the sprites to their places of frame `frame` and draws the dirty rectangles.
    void render(int frame) {
        for (size_t i = 0; i < sprites.size(); ++i) {
            Zunder::MATRIX m = sprites[i]->matrix;
            m.tx = 2000 + int32_t(i) * 4000 + int32_t(1500 * std::sin(0.05 * frame + double(i)));
            m.ty = 4000 + int32_t(i) * 2000 + int32_t(1200 * std::cos(0.04 * frame + double(i)));
            sprites[i]->setMatrix(m);
            sprites[i]->setDirty();
        }
        player.displayList.render();
    }

    coreplayer::CorePlayer player;
    rendertest::MemoryDisplayContext compositor;
    std::vector<coreplayer::SObject*> sprites;
};

}  // namespace gamemovie

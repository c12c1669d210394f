// A game-like writer movie played through the display list into a 1024x768 canvas:
// 320 placed shapes (filled rectangles and curved blobs, some translucent, many with
// outlines) under the stage and inside four sprites of twelve shapes each, and each
// frame the four sprites move. One iteration is one frame (calc, the dirty rectangles
// redrawn), so the reported time is the time per frame; 300 frames on the calling
// thread alone, the first a full redraw.
//
// Run under `taskset -c 0` for the one-core figure.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/CorePlayer.h"
#include "player/ScriptPlayer.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"

namespace {

namespace sw = swfwriter;
using namespace coreplayer;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kFrames = 300;

// A shape of one solid fill, outlined in `lineColour` when `lineWidth` is not 0; the
// caller adds the path.
sw::Shape rectangle(uint16_t id, sw::Rgba colour, int32_t width, int32_t height, bool outlined) {
    sw::Shape shape = sw::solidShape(id, colour, outlined ? 40 : 0, sw::Rgba{20, 20, 20, 255});
    shape.path.moveTo(0, 0).lineTo(width, 0).lineTo(width, height).lineTo(0, height).lineTo(0, 0);
    return shape;
}

sw::Shape blob(uint16_t id, sw::Rgba colour, int32_t radius, bool outlined) {
    sw::Shape shape = sw::solidShape(id, colour, outlined ? 60 : 0, sw::Rgba{255, 255, 255, 255});
    const int32_t r = radius, k = radius * 14 / 10;
    shape.path.moveTo(r, 0)
        .curveTo(k, k, 0, r)
        .curveTo(-k, k, -r, 0)
        .curveTo(-k, -k, 0, -r)
        .curveTo(k, -k, r, 0);
    return shape;
}

sw::PlaceObject place(uint16_t id, uint16_t depth, int32_t x, int32_t y, double angle = 0) {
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
sw::MovieDescription gameScene() {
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

void DisplayListFrame(benchmark::State& state) {
    CorePlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    player.rootMovie = &movie;
    const std::vector<uint8_t> file = sw::writeMovie(gameScene());
    movie.onStreamData(file.data(), int32_t(file.size()));
    movie.onStreamComplete();
    rendertest::MemoryDisplayContext compositor(kWidth, kHeight);
    DisplayList& list = player.displayList;
    list.updateStageMatrix({0, kWidth * 20, 0, kHeight * 20}, {0, kWidth, 0, kHeight},
                           int32_t(state.range(0)), DisplayList::kExactFit);
    list.setGPUCompositor(&compositor);
    std::vector<SObject*> sprites;
    for (SObject* child = movie.rootObject->firstChild; child; child = child->nextSibling)
        if (child->characterType == int32_t(CharacterType::Sprite)) sprites.push_back(child);
    if (sprites.size() != 4) state.SkipWithError("the scene has no moving sprites");
    int frame = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < sprites.size(); ++i) {
            Zunder::MATRIX m = sprites[i]->matrix;
            m.tx = 2000 + int32_t(i) * 4000 + int32_t(1500 * std::sin(0.05 * frame + double(i)));
            m.ty = 4000 + int32_t(i) * 2000 + int32_t(1200 * std::cos(0.04 * frame + double(i)));
            sprites[i]->setMatrix(m);
            sprites[i]->setDirty();
        }
        list.render();
        ++frame;
    }
    list.setGPUCompositor(nullptr);
}

// The argument is the anti-aliasing shift: 1 for the stage's default scale of 2, 2 for 4.
BENCHMARK(DisplayListFrame)->Arg(1)->Arg(2)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    benchmark::Initialize(&argc, argv);
    std::printf("checks: the scene holds its four moving sprites before frames are timed\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Zunder::GCHeap::destroy();
    return 0;
}

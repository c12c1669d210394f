// Script display objects moved every frame: a writer movie places 1,000 shapes of 20
// symbols on a 1024x768 stage, each gets its Shape script object, and each frame sets
// x, y, rotation and alpha of every one through the natives' generated calls (the calls
// compiled script code makes), then the stage is drawn once by the software renderer.
// `DisplayTransformSetters` times the 4,000 setter calls of a frame alone,
// `DisplayTransformFrame` the setters and the render; an iteration is one frame, on the
// calling thread alone.
//
// The timeline does not make script objects of its symbols yet, so each placed node is
// linked to a new Shape here, whose own placeholder node is dropped.
//
// Run under `taskset -c 0` for the one-core figure.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/DisplayObject.h"
#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace {

namespace sw = swfwriter;
using namespace coreplayer;
using Quenvar::DisplayObject;
namespace Display = abcblock::Api::vantor_display_DisplayObject;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kObjects = 1000;
constexpr int kSymbols = 20;
constexpr int kFrames = 200;

// Rectangles and diamonds of one solid fill each, every third outlined.
sw::Shape symbol(uint16_t id) {
    const sw::Rgba colour{uint8_t(47 * id), uint8_t(255 - 9 * id), uint8_t(60 + 7 * id),
                          uint8_t(id % 4 ? 255 : 160)};
    sw::Shape shape = sw::solidShape(id, colour, id % 3 ? 0 : 30, sw::Rgba{10, 10, 10, 255});
    const int32_t size = 300 + 20 * id;
    if (id % 2)
        shape.path.moveTo(-size, -size / 2)
            .lineTo(size, -size / 2)
            .lineTo(size, size / 2)
            .lineTo(-size, size / 2)
            .lineTo(-size, -size / 2);
    else
        shape.path.moveTo(0, -size).lineTo(size, 0).lineTo(0, size).lineTo(-size, 0).lineTo(0, -size);
    return shape;
}

sw::MovieDescription scene() {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, kWidth * 20, 0, kHeight * 20};
    std::vector<sw::Tag> tags{sw::BackgroundColor{sw::Rgba{30, 60, 90, 255}}};
    for (uint16_t id = 1; id <= kSymbols; ++id) tags.push_back(symbol(id));
    for (int i = 0; i < kObjects; ++i) {
        sw::PlaceObject placement;
        placement.depth = uint16_t(i + 1);
        placement.characterId = uint16_t(1 + i % kSymbols);
        placement.matrix = sw::Matrix{};
        placement.matrix->tx = (i * 3701) % (kWidth * 20);
        placement.matrix->ty = (i * 2903) % (kHeight * 20);
        tags.push_back(placement);
    }
    movie.frames.push_back(sw::Frame{std::nullopt, tags});
    return movie;
}

// A player with the scene and a Shape script object for each placed shape, drawing into
// a memory canvas; the nodes keep their script objects alive.
struct ScriptScene {
    ScriptScene() : compositor(kWidth, kHeight) {
        Zunder::GCEnterScope collector(player.heap());
        movie.securityContext = player.securityContexts.getContext("app://bench/scene.swf", 10, true, 1);
        player.rootMovie = &movie;
        const std::vector<uint8_t> file = sw::writeMovie(scene());
        movie.onStreamData(file.data(), int32_t(file.size()));
        movie.onStreamComplete();
        PlayerAvmCore* core = player.ensureAvmCore();
        orStop(core, [&] {
            PlayerToplevel* toplevel = core->playerToplevelForMovie(&movie);
            for (SObject* placed = movie.rootObject->firstChild; placed; placed = placed->nextSibling)
                objects.push_back(shapeFor(toplevel, placed));
        });
        DisplayList& list = player.displayList;
        list.updateStageMatrix({0, kWidth * 20, 0, kHeight * 20}, {0, kWidth, 0, kHeight}, 2,
                               DisplayList::kExactFit);
        list.setGPUCompositor(&compositor);
    }
    ~ScriptScene() { player.displayList.setGPUCompositor(nullptr); }

    DisplayObject* shapeFor(PlayerToplevel* toplevel, SObject* placed) {
        auto* shape = static_cast<DisplayObject*>(Quenvar::constructBlockClass(
            toplevel, Quenvar::ClassBlock::Api, abcblock::Api::vantor_display_Shape::classIndex, {}));
        SObject* placeholder = shape->sobject();
        std::erase(player.detachedObjects, placeholder);
        placeholder->destroy();
        DisplayObject::setSObject(shape, placed);
        return shape;
    }

    template <class Body>
    static void orStop(Quenvar::AvmCore* core, Body&& body) {
        Quenvar::ExceptionFrame frame(core);
        try {
            body();
        } catch (const Quenvar::ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            std::fprintf(stderr, "the scene threw a script error\n");
            std::exit(1);
        }
    }

    // Every object moves on its own circle, turns and fades.
    void moveObjects(int frame) {
        for (size_t i = 0; i < objects.size(); ++i) {
            const double phase = 0.05 * frame + 0.01 * double(i);
            DisplayObject* object = objects[i];
            Display::instance::call_set_x(object, double(i * 37 % kWidth) + 40 * std::sin(phase));
            Display::instance::call_set_y(object, double(i * 29 % kHeight) + 30 * std::cos(phase));
            Display::instance::call_set_rotation(object, std::fmod(7.0 * frame + double(i), 360.0) - 180.0);
            Display::instance::call_set_alpha(object, 0.5 + 0.5 * std::sin(phase * 0.7));
        }
    }

    CorePlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    rendertest::MemoryDisplayContext compositor;
    std::vector<DisplayObject*> objects;
};

void DisplayTransformSetters(benchmark::State& state) {
    ScriptScene scene;
    if (scene.objects.size() != size_t(kObjects)) state.SkipWithError("the scene lacks its shapes");
    Zunder::GCEnterScope collector(scene.player.heap());
    int frame = 0;
    for (auto _ : state) scene.moveObjects(frame++);
    state.counters["setters"] = double(4 * scene.objects.size());
}

void DisplayTransformFrame(benchmark::State& state) {
    ScriptScene scene;
    if (scene.objects.size() != size_t(kObjects)) state.SkipWithError("the scene lacks its shapes");
    Zunder::GCEnterScope collector(scene.player.heap());
    int frame = 0;
    for (auto _ : state) {
        scene.moveObjects(frame++);
        scene.player.displayList.render();
    }
}

BENCHMARK(DisplayTransformSetters)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(DisplayTransformFrame)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    std::printf(
        "checks: the scene runs without a script error and holds all its shapes before frames are timed\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Zunder::GCHeap::destroy();
    return 0;
}

// A 1024x768 frame rebuilt by script each frame through the drawing API: `clear`, 200
// filled circles and 100 stroked polylines of 20 segments (2 pixels wide, round caps
// and joints), all through the natives' generated calls (the calls compiled script code
// makes) on one Shape, then the stage drawn by the software renderer. Cairo draws the
// same paths in the same run: each circle as the eight quadratic arcs `drawCircle`
// makes, raised to cubics. An iteration is one frame on the calling thread alone.
//
// Run under `taskset -c 0` for the one-core figure.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ApiCallsPackage.vantor.display.h"
#include "api/ApiClassLookup.h"
#include "api/display/DisplayObject.h"
#include "api/display/GraphicsObject.h"
#include "api/display/ShapeObject.h"
#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "bench/RatioReporter.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace {

namespace sw = swfwriter;
using namespace coreplayer;
namespace Graphics = abcblock::Api::vantor_display_Graphics;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kCircles = 200;
constexpr int kPolylines = 100;
constexpr int kSegments = 20;

// Centre and radius are in pixels and rgb is packed as 0xRRGGBB; both renderers read the same
// values.
struct Circle {
    double x, y, radius;
    uint32_t rgb;
};
// Twenty segments need 21 points, hence the extra slot.
struct Polyline {
    double points[kSegments + 1][2];
    uint32_t rgb;
};

// The moduli keep each circle inside the canvas: centres run from 40 to 983 across and 40 to 727
// down, and radii stop at 39. Circle 10, for example, has x = 40 + 970 % 944 = 66, y = 650 and
// radius 20. Nothing is random, so each call gives the same list and frames can be compared
// exactly.
std::vector<Circle> circles() {
    std::vector<Circle> out;
    for (int i = 0; i < kCircles; ++i)
        out.push_back({40.0 + (i * 97) % 944, 40.0 + (i * 61) % 688, 10.0 + i % 30,
                       uint32_t((i * 0x3A1F37) & 0xFFFFFF)});
    return out;
}

std::vector<Polyline> polylines() {
    std::vector<Polyline> out;
    for (int j = 0; j < kPolylines; ++j) {
        Polyline line{};
        const double x0 = (j * 131) % 600 + 20.0, y0 = (j * 71) % 700 + 30.0;
        for (int k = 0; k <= kSegments; ++k) {
            line.points[k][0] = x0 + 20.0 * k;
            line.points[k][1] = y0 + (k % 2 ? 15.0 : -15.0) + (j % 5);
        }
        line.rgb = uint32_t((j * 0x1F3B5D) & 0xFFFFFF);
        out.push_back(line);
    }
    return out;
}

// A player whose stage holds one Shape (a placed empty character linked to a script
// Shape), drawing into a memory canvas.
struct DrawingScene {
    DrawingScene() : compositor(kWidth, kHeight) {
        // This scope ends with the constructor, so code that later calls rebuild() opens its own
        // on the same heap.
        Zunder::GCEnterScope collector(player.heap());
        movie.securityContext = player.securityContexts.getContext("app://bench/drawing.swf", 10, true, 1);
        player.rootMovie = &movie;
        sw::MovieDescription description;
        description.version = 10;
        // Movie sizes are in twentieths of a pixel, so the 1024-pixel width is written as 20480.
        description.frameSize = sw::Rect{0, kWidth * 20, 0, kHeight * 20};
        sw::PlaceObject place;
        place.characterId = 1;
        place.matrix = sw::Matrix{};
        description.frames.push_back(sw::Frame{std::nullopt,
                                               {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}},
                                                sw::solidShape(1, sw::Rgba{0, 0, 0, 255}), place}});
        // The movie is serialized and fed through the normal stream path; the placed node read
        // below as the root's first child comes from that load.
        const std::vector<uint8_t> file = sw::writeMovie(description);
        movie.onStreamData(file.data(), int32_t(file.size()));
        movie.onStreamComplete();
        // orStop builds its exception frame from core, so core has to be set before the first
        // orStop call.
        core = player.ensureAvmCore();
        orStop([&] {
            PlayerToplevel* toplevel = core->playerToplevelForMovie(&movie);
            auto* made = static_cast<Quenvar::ShapeObject*>(Quenvar::constructBlockClass(
                toplevel, Quenvar::ClassBlock::Api, abcblock::Api::vantor_display_Shape::classIndex, {}));
            // The new Shape arrives with a node of its own. That node leaves the detached list
            // before it is destroyed, so the list keeps no pointer to it, and then the Shape is
            // tied to the node the movie placed on the stage.
            SObject* placeholder = made->sobject();
            std::erase(player.detachedObjects, placeholder);
            placeholder->destroy();
            Quenvar::DisplayObject::setSObject(made, movie.rootObject->firstChild);
            shape = made;
            graphics = static_cast<Quenvar::GraphicsObject*>(
                abcblock::Api::vantor_display_Shape::instance::call_get_graphics(made));
        });
        DisplayList& list = player.displayList;
        list.updateStageMatrix({0, kWidth * 20, 0, kHeight * 20}, {0, kWidth, 0, kHeight}, 2,
                               DisplayList::kExactFit);
        list.setGPUCompositor(&compositor);
    }
    // Members are destroyed in reverse order, so the compositor goes before the player. Detaching
    // it here keeps the display list from holding a pointer to a dead compositor.
    ~DrawingScene() { player.displayList.setGPUCompositor(nullptr); }

    // Runs body under a script exception frame. The frame stands outside the try block because the
    // handler needs it for beginCatch. A script error ends the whole process with status 1, so
    // callers never go on with a half-built drawing.
    template <class Body>
    void orStop(Body&& body) {
        Quenvar::ExceptionFrame frame(core);
        try {
            body();
        } catch (const Quenvar::ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            std::fprintf(stderr, "the drawing threw a script error\n");
            std::exit(1);
        }
    }

    void rebuild() {
        orStop([&] {
            // Starts each frame from an empty drawing; otherwise shapes would pile up and the last
            // frame could not be compared with the first.
            Graphics::instance::call_clear(graphics);
            for (const Circle& c : m_circles) {
                Graphics::instance::call_beginFill(graphics, c.rgb, 1.0);
                Graphics::instance::call_drawCircle(graphics, c.x, c.y, c.radius);
            }
            // Closes the last circle's fill so that the polylines after it are strokes only.
            Graphics::instance::call_endFill(graphics);
            for (const Polyline& line : m_lines) {
                Graphics::instance::call_lineStyle(graphics, 2, line.rgb, 1.0, false, nullptr, nullptr,
                                                   nullptr, 3);
                Graphics::instance::call_moveTo(graphics, line.points[0][0], line.points[0][1]);
                for (int k = 1; k <= kSegments; ++k)
                    Graphics::instance::call_lineTo(graphics, line.points[k][0], line.points[k][1]);
            }
        });
    }
    void frame() {
        rebuild();
        player.displayList.render();
    }
    // Reads the canvas row by row from the top left, the order cairoPixels also uses, so one index
    // means the same pixel in both lists.
    std::vector<uint32_t> pixels() const {
        std::vector<uint32_t> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) out.push_back(compositor.pixel(x, y));
        return out;
    }

    // Initialization follows declaration order: movie is created from the player's address, so
    // player has to stay above it.
    CorePlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    rendertest::MemoryDisplayContext compositor;
    PlayerAvmCore* core = nullptr;
    Quenvar::ShapeObject* shape = nullptr;
    Quenvar::GraphicsObject* graphics = nullptr;
    std::vector<Circle> m_circles = circles();
    std::vector<Polyline> m_lines = polylines();
};

// The circle as drawCircle's round rectangle: eight 45-degree quadratic arcs.
void cairoCircle(cairo_t* cr, const Circle& c) {
    constexpr double kPi = 3.14159265358979323846;
    // The control point lies where the tangents at the arc's two ends meet, at radius / cos(22.5°)
    // from the centre. For radius 10 that is about 10.82, which puts the first control point at
    // (10, 4.14) from the centre and the arc's end at (7.07, 7.07).
    const double control = c.radius / std::cos(kPi / 8);
    double x0 = c.x + c.radius, y0 = c.y;
    cairo_move_to(cr, x0, y0);
    for (int i = 0; i < 8; ++i) {
        const double middle = (2 * i + 1) * kPi / 8, end = (i + 1) * kPi / 4;
        const double cx = c.x + control * std::cos(middle), cy = c.y + control * std::sin(middle);
        const double x = c.x + c.radius * std::cos(end), y = c.y + c.radius * std::sin(end);
        // Raising a quadratic to a cubic puts each cubic control point two thirds of the way from
        // an end point to the quadratic's control point, which leaves the curve unchanged. For
        // radius 10 the first arc gets (10, 2.76) and (9.02, 5.12).
        cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x + 2.0 / 3 * (cx - x),
                       y + 2.0 / 3 * (cy - y), x, y);
        x0 = x;
        y0 = y;
    }
    cairo_close_path(cr);
}

// Draws in the order rebuild() uses, circles and then polylines, since later shapes cover earlier
// ones. The white paint matches the movie's background and wipes the previous frame.
void paintCairo(cairo_t* cr, const std::vector<Circle>& circleList, const std::vector<Polyline>& lineList) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    auto source = [&](uint32_t rgb) {
        cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                             (rgb & 0xFF) / 255.0);
    };
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (const Circle& c : circleList) {
        source(c.rgb);
        cairo_new_path(cr);
        cairoCircle(cr, c);
        cairo_fill(cr);
    }
    // Width, caps and joins have to match the script side's line style, or the picture check in
    // main would count the differences along every stroke.
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const Polyline& line : lineList) {
        source(line.rgb);
        cairo_new_path(cr);
        cairo_move_to(cr, line.points[0][0], line.points[0][1]);
        for (int k = 1; k <= kSegments; ++k) cairo_line_to(cr, line.points[k][0], line.points[k][1]);
        cairo_stroke(cr);
    }
}

std::vector<uint32_t> cairoPixels(cairo_surface_t* surface) {
    // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint32_t> out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            out.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x]);
    return out;
}

// The share of pixels whose red, green or blue differs by more than 32 levels.
double shareOff(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs) {
    size_t off = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        int worst = 0;
        for (int shift : {0, 8, 16})
            worst =
                std::max(worst, std::abs(int((ours[i] >> shift) & 0xFF) - int((theirs[i] >> shift) & 0xFF)));
        off += worst > 32;
    }
    return double(off) / double(ours.size());
}

// Reference frames that main fills before the benchmarks run; each benchmark compares its last
// frame with its own side's reference.
std::vector<uint32_t> s_ourFrame, s_cairoFrame;

void DrawingApiFrame(benchmark::State& state) {
    DrawingScene scene;
    Zunder::GCEnterScope collector(scene.player.heap());
    for (auto _ : state) scene.frame();
    // The comparison is exact and sits after the timed loop, so reading back the canvas adds
    // nothing to the frame time.
    if (scene.pixels() != s_ourFrame)
        state.SkipWithError("the last frame differs from the frame drawn alone");
}

void CairoFrame(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    const std::vector<Circle> circleList = circles();
    const std::vector<Polyline> lineList = polylines();
    for (auto _ : state) {
        paintCairo(cr, circleList, lineList);
        // Flushing inside the loop charges any pending drawing to the frame that caused it.
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    if (cairoPixels(surface) != s_cairoFrame)
        state.SkipWithError("the last frame differs from the frame drawn alone");
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Of the 786,432 pixels, 39,321 may be off; one more fails the check.
constexpr double kMostPixelsOff = 0.05;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The heap has to exist before a DrawingScene is built and outlive the last one, which is why
    // the reference scene below sits in its own block.
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    {
        DrawingScene scene;
        Zunder::GCEnterScope collector(scene.player.heap());
        scene.frame();
        s_ourFrame = scene.pixels();
    }
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cairo_t* cr = cairo_create(surface);
        paintCairo(cr, circles(), polylines());
        s_cairoFrame = cairoPixels(surface);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    const double off = shareOff(s_ourFrame, s_cairoFrame);
    std::printf(
        "checks: the drawn frame has at most %.0f%% of its pixels more than 32 levels off cairo's (%.2f%% "
        "are); "
        "after each run, each side's last frame equals the frame it drew alone\n",
        100 * kMostPixelsOff, 100 * off);
    if (off > kMostPixelsOff) {
        std::printf("check failed: the two frames are not the same picture\n");
        Zunder::GCHeap::destroy();
        return 1;
    }
    // Registration waits until the picture check has passed, so differing pictures are never
    // timed. The names are repeated in addPair below and have to stay the same in both places.
    benchmark::RegisterBenchmark("DrawingApi/frame", DrawingApiFrame)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Cairo/frame", CairoFrame)->Unit(benchmark::kMillisecond);
    bench::RatioReporter reporter;
    reporter.addPair("Drawing API / cairo, 1024x768 frame rebuilt each frame", "DrawingApi/frame",
                     "Cairo/frame");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Zunder::GCHeap::destroy();
    return 0;
}

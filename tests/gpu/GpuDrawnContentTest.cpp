// Drawing-API content through the GPU drawing context on Mesa: each drawing made on an
// object of a software player and of a GPU player alike, the two frames compared where
// the software frame is smooth; the list's mesh group kept across frames, rebuilt after
// the list changes, and released from the mesh cache by whichever of list and cache
// goes first.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/draw/GraphicsCommandList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "player/script/PlayerBitmapHost.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "tests/display/WriterPlacement.h"
#include "tests/gpu/GpuFrameMovies.h"

namespace {

namespace sw = swfwriter;
using DrawnList = coreplayer::GraphicsCommandList;
using gputest::GpuTreeMovies;
using gputest::GpuTreePlayedMovie;

constexpr uint16_t kDrawnBitmapId = 2;

// A 160 x 120 pixel movie whose depth 1 shows an empty shape at the origin (the object
// drawn into) and which holds an 8 x 6 bitmap of evenly stepping opaque colours.
sw::MovieDescription gpuDrawnMovie(uint32_t background) {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, 160 * 20, 0, 120 * 20};
    sw::Shape empty;
    empty.id = 1;
    empty.version = 4;
    movie.frames.push_back(
        sw::Frame{std::nullopt,
                  {sw::BackgroundColor{sw::Rgba{uint8_t(background >> 16), uint8_t(background >> 8),
                                                uint8_t(background), 255}},
                   gputest::gpuTreeRampBitmap(kDrawnBitmapId), empty, rendertest::placement(1, 1, 0, 0)}});
    return movie;
}

coreplayer::SObject* gpuDrawnObject(GpuTreePlayedMovie& played) {
    return played.player.displayList.getRoot()->firstChild->childAtDepth(1);
}

// What a drawing does to the object's list, given the object and a core sharing the
// movie's bitmap.
using GpuDrawing =
    std::function<void(DrawnList&, coreplayer::SObject*, const std::shared_ptr<render::BitmapDataCore>&)>;

// Draws on the object of `played`, as the script drawing methods would.
void gpuDrawOn(GpuTreePlayedMovie& played, const GpuDrawing& drawing) {
    coreplayer::SObject* object = gpuDrawnObject(played);
    ASSERT_NE(object, nullptr);
    if (!played.bitmapHost)
        played.bitmapHost = std::make_unique<coreplayer::PlayerBitmapHost>(&played.player);
    coreplayer::SCharacter* library = played.movie.findCharacter(kDrawnBitmapId);
    ASSERT_NE(library, nullptr);
    auto core = std::make_shared<render::BitmapDataCore>(*played.bitmapHost,
                                                         library->libraryPixels(*played.bitmapHost));
    drawing(*object->ensureGraphics(), object, core);
}

void gpuDrawnRect(DrawnList& list, coreplayer::SObject* object, int32_t x, int32_t y, int32_t w, int32_t h) {
    list.moveTo(object, x, y);
    list.lineTo(object, x + w, y);
    list.lineTo(object, x + w, y + h);
    list.lineTo(object, x, y + h);
    list.lineTo(object, x, y);
}

Zunder::MATRIX gpuDrawnFixed(int32_t a, int32_t d, int32_t tx, int32_t ty) {
    Zunder::MATRIX m;
    m.setFixedIdentity();
    m._fixed = {a, 0, 0, d};
    m.tx = tx;
    m.ty = ty;
    return m;
}

void gpuDrawnGradient(DrawnList& list, coreplayer::SObject* object, DrawnList::GradientType type,
                      uint32_t flags) {
    uint32_t colours[3] = {0xFF0000, 0x00C800, 0x0000FF};
    double alphas[3] = {100, 100, 100};
    int32_t ratios[3] = {0, 128, 255};
    list.beginGradientFill(object, type, 3, colours, alphas, ratios,
                           gpuDrawnFixed(0x2000, 0x2000, 1600, 1200), flags, false);
}

struct GpuDrawnCase {
    const char* name;
    GpuDrawing drawing;
    // As for shapes: one unit of rounding for solid colours, three for gradient ramps
    // and two for smoothed bitmaps.
    int tolerance;
    int minColoured;
};

std::vector<GpuDrawnCase> gpuDrawnCases() {
    using Core = std::shared_ptr<render::BitmapDataCore>;
    std::vector<GpuDrawnCase> cases;
    cases.push_back({"overlapping solid fills, one translucent",
                     [](DrawnList& list, coreplayer::SObject* o, const Core&) {
                         list.beginFill(o, 0xCC3300, false, 100);
                         gpuDrawnRect(list, o, 200, 200, 1800, 1400);
                         list.endFill(o);
                         list.beginFill(o, 0x0033CC, false, 50);
                         gpuDrawnRect(list, o, 1200, 800, 1600, 1200);
                         list.endFill(o);
                     },
                     1, 3000});
    cases.push_back({"a rectangle with a hole, left open",
                     [](DrawnList& list, coreplayer::SObject* o, const Core&) {
                         list.beginFill(o, 0x118811, false, 100);
                         gpuDrawnRect(list, o, 100, 100, 2800, 2000);
                         list.moveTo(o, 800, 600);
                         list.lineTo(o, 2000, 600);
                         list.lineTo(o, 2000, 1500);
                         list.lineTo(o, 800, 1500);
                     },
                     1, 3000});
    cases.push_back({"a filled and stroked rectangle",
                     [](DrawnList& list, coreplayer::SObject* o, const Core&) {
                         list.lineStyle(o, 6, 0x000000, false, 0, 0x300, 100);
                         list.beginFill(o, 0xFFCC00, false, 100);
                         gpuDrawnRect(list, o, 400, 400, 2200, 1400);
                         list.endFill(o);
                     },
                     1, 2500});
    cases.push_back({"a curved blob",
                     [](DrawnList& list, coreplayer::SObject* o, const Core&) {
                         list.beginFill(o, 0x8800AA, false, 100);
                         list.moveTo(o, 1600, 200);
                         list.curveTo(o, 2800, 200, 2800, 1200);
                         list.curveTo(o, 2800, 2200, 1600, 2200);
                         list.curveTo(o, 400, 2200, 400, 1200);
                         list.curveTo(o, 400, 200, 1600, 200);
                         list.endFill(o);
                     },
                     1, 3000});
    cases.push_back({"an open stroke of round caps and joins",
                     [](DrawnList& list, coreplayer::SObject* o, const Core&) {
                         list.lineStyle(o, 14, 0x224488, false, 0, 0x300, 100);
                         list.moveTo(o, 300, 1800);
                         list.lineTo(o, 900, 600);
                         list.lineTo(o, 1500, 1800);
                         list.lineTo(o, 2100, 600);
                     },
                     1, 800});
    cases.push_back({"a linear gradient fill",
                     [](DrawnList& list, coreplayer::SObject* o, const Core&) {
                         gpuDrawnGradient(list, o, DrawnList::kLinearGradient, 0);
                         gpuDrawnRect(list, o, 200, 200, 2800, 2000);
                         list.endFill(o);
                     },
                     3, 4000});
    cases.push_back({"a radial gradient fill",
                     [](DrawnList& list, coreplayer::SObject* o, const Core&) {
                         gpuDrawnGradient(list, o, DrawnList::kRadialGradient, 0);
                         gpuDrawnRect(list, o, 200, 200, 2800, 2000);
                         list.endFill(o);
                     },
                     // The GPU's radial ramp lies up to 7 from the software's, for a
                     // shape character's radial fill alike (measured).
                     7, 4000});
    cases.push_back({"a repeating bitmap fill",
                     [](DrawnList& list, coreplayer::SObject* o, const Core& bitmap) {
                         list.beginBitmapFill(o, bitmap, gpuDrawnFixed(240 << 16, 240 << 16, 300, 200), false,
                                              false, false);
                         gpuDrawnRect(list, o, 100, 100, 2900, 2100);
                         list.endFill(o);
                     },
                     1, 4000});
    cases.push_back({"a non-zero path of two squares turning one way",
                     [](DrawnList& list, coreplayer::SObject* o, const Core&) {
                         list.beginFill(o, 0x336600, false, 100);
                         const int32_t commands[] = {1, 2, 2, 2, 2, 1, 2, 2, 2, 2};
                         const double data[] = {10, 10, 90,  10, 90,  80,  10, 80,  10, 10,
                                                50, 40, 140, 40, 140, 110, 50, 110, 50, 40};
                         list.drawPath(o, commands, 10, data, 20, DrawnList::kNonZeroWinding);
                         list.endFill(o);
                     },
                     1, 3000});
    cases.push_back({"solid triangles",
                     [](DrawnList& list, coreplayer::SObject* o, const Core&) {
                         list.beginFill(o, 0xAA2266, false, 100);
                         const double vertices[] = {10, 10, 120, 20, 40, 100, 150, 110, 90, 30};
                         const int32_t indices[] = {0, 1, 2, 3, 4, 2};
                         list.drawTriangles(o, vertices, 10, indices, 6, nullptr, 0, 0);
                         list.endFill(o);
                     },
                     1, 3000});
    // Culling 1 drops the triangles wound one way (the second here), 2 the other way.
    for (int32_t culling : {1, 2})
        cases.push_back(
            {culling == 1 ? "solid triangles culled one way" : "solid triangles culled the other way",
             [culling](DrawnList& list, coreplayer::SObject* o, const Core&) {
                 list.beginFill(o, 0x2266AA, false, 100);
                 const double vertices[] = {10, 10, 70, 10, 40, 100, 90, 10, 120, 100, 150, 10};
                 list.drawTriangles(o, vertices, 12, nullptr, 0, nullptr, 0, culling);
                 list.endFill(o);
             },
             1, 1500});
    cases.push_back({"a translucent stroke turning sharply",
                     [](DrawnList& list, coreplayer::SObject* o, const Core&) {
                         list.lineStyle(o, 12, 0x1144CC, false, 0, 0x300, 50);
                         list.moveTo(o, 300, 2000);
                         list.lineTo(o, 1500, 300);
                         list.lineTo(o, 2000, 2000);
                         list.lineTo(o, 300, 2000);
                     },
                     1, 1500});
    return cases;
}

TEST(GpuDrawnContentOnMesa, FramesMatchTheSoftwareFramesWhereTheyAreSmooth) {
    for (const GpuDrawnCase& c : gpuDrawnCases()) {
        SCOPED_TRACE(c.name);
        GpuTreeMovies movies(gpuDrawnMovie(0xFFFFFF));
        if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
        movies.prepare([&](GpuTreePlayedMovie& played) { gpuDrawOn(played, c.drawing); });
        std::vector<uint32_t> want, got;
        const gputest::GpuFrameComparison result = gputest::compareBothFrames(movies, want, got);
        EXPECT_LE(result.worst, c.tolerance);
        EXPECT_GT(result.compared, movies.width * movies.height / 2);
        EXPECT_GE(result.coloured, c.minColoured);
        EXPECT_NE(gpuDrawnObject(movies.gpu)->graphics()->gpuMesh(), nullptr) << "the list keeps its mesh";
    }
}

uint32_t gpuDrawnPixel(const std::vector<uint32_t>& frame, int32_t x, int32_t y) {
    return frame[size_t(y) * 160 + x];
}

// Drawing again reuses the list's mesh group; a clear takes it out of the cache at
// once, and what is drawn after the clear gets a mesh of its own.
TEST(GpuDrawnContentOnMesa, ARedrawReusesTheMeshAndAClearRebuildsIt) {
    GpuTreeMovies movies(gpuDrawnMovie(0xFFFFFF));
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    render::MeshCache& cache = movies.world.context->meshCache;
    gpuDrawOn(movies.gpu, [](DrawnList& list, coreplayer::SObject* o, const auto&) {
        list.beginFill(o, 0xCC0000, false, 100);
        gpuDrawnRect(list, o, 200, 200, 1000, 1000);
        list.endFill(o);
    });
    DrawnList& list = *gpuDrawnObject(movies.gpu)->graphics();
    const std::vector<uint32_t> first = movies.gpuFrame();
    render::MeshCacheEntry* mesh = list.gpuMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(cache.newest(), mesh);
    EXPECT_EQ(gpuDrawnPixel(first, 30, 30), 0xCC0000u);

    movies.gpu.displayList().invalidateAll();
    EXPECT_EQ(movies.gpuFrame(), first);
    EXPECT_EQ(list.gpuMesh(), mesh) << "the second frame draws the same mesh";

    coreplayer::SObject* object = gpuDrawnObject(movies.gpu);
    list.clear(object);
    EXPECT_EQ(list.gpuMesh(), nullptr);
    EXPECT_EQ(cache.newest(), nullptr) << "the cleared list's mesh left the cache";
    EXPECT_EQ(cache.totalSize(), 0u);
    list.beginFill(object, 0x0000CC, false, 100);
    gpuDrawnRect(list, object, 2000, 1000, 800, 800);
    list.endFill(object);
    const std::vector<uint32_t> redrawn = movies.gpuFrame();
    EXPECT_NE(list.gpuMesh(), nullptr);
    EXPECT_EQ(gpuDrawnPixel(redrawn, 30, 30), 0xFFFFFFu) << "the old drawing is gone";
    EXPECT_EQ(gpuDrawnPixel(redrawn, 120, 70), 0x0000CCu) << "the new one is drawn";

    // Appending to a list whose mesh is cached drops the mesh too.
    list.lineTo(object, 100, 100);
    EXPECT_EQ(list.gpuMesh(), nullptr);
    EXPECT_EQ(cache.newest(), nullptr);
}

// A list that goes takes its mesh out of the cache, and a cache that empties first
// leaves the list remembering nothing.
TEST(GpuDrawnContentOnMesa, ListAndCacheForgetEachOthersMeshWhicheverGoesFirst) {
    gputest::MesaLayerWorld world(32, 32);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    render::GLDrawContext& gpu = *world.context;
    render::DrawState state;
    state.matrix.setFixedIdentity();
    auto list = std::make_unique<DrawnList>();
    list->beginFill(nullptr, 0x00FF00, false, 100);
    gpuDrawnRect(*list, nullptr, 0, 0, 200, 200);
    list->endFill(nullptr);
    ASSERT_TRUE(list->drawWithGPU(gpu, state, nullptr, false));
    ASSERT_NE(list->gpuMesh(), nullptr);
    EXPECT_EQ(list->hasGpuMesh, 1);
    list.reset();
    EXPECT_EQ(gpu.meshCache.newest(), nullptr);

    DrawnList kept;
    kept.beginFill(nullptr, 0x00FF00, false, 100);
    gpuDrawnRect(kept, nullptr, 0, 0, 200, 200);
    ASSERT_TRUE(kept.drawWithGPU(gpu, state, nullptr, false));
    gpu.meshCache.clear();
    EXPECT_EQ(kept.gpuMesh(), nullptr);
    EXPECT_EQ(kept.hasGpuMesh, 0);
}

// Bitmap triangles with uv data become one textured mesh: a square of two triangles
// with uv running 0..1 shows each texel of the 8 x 6 bitmap over its own eighth and
// sixth of the square.
TEST(GpuDrawnContentOnMesa, BitmapTrianglesMapTheirUvCornersOntoTheBitmap) {
    GpuTreeMovies movies(gpuDrawnMovie(0xFFFFFF));
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    gpuDrawOn(movies.gpu, [](DrawnList& list, coreplayer::SObject* o, const auto& bitmap) {
        list.beginBitmapFill(o, bitmap, gpuDrawnFixed(1 << 16, 1 << 16, 0, 0), false, false, false);
        const double vertices[] = {0, 0, 160, 0, 160, 120, 0, 120};
        const int32_t indices[] = {0, 1, 2, 0, 2, 3};
        const double uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
        list.drawTriangles(o, vertices, 8, indices, 6, uv, 8, 0);
        list.endFill(o);
    });
    const std::vector<uint32_t> frame = movies.gpuFrame();
    const render::MeshCacheEntry* mesh = gpuDrawnObject(movies.gpu)->graphics()->gpuMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(static_cast<const render::ShapeMeshGroup*>(mesh)->meshes().size(), 1u) << "one textured mesh";
    for (int ty = 0; ty < 6; ++ty)
        for (int tx = 0; tx < 8; ++tx) {
            const uint32_t texel =
                uint32_t(40 + 24 * tx) << 16 | uint32_t(30 + 30 * ty) << 8 | uint32_t(200 - 12 * tx);
            EXPECT_EQ(gpuDrawnPixel(frame, 20 * tx + 10, 20 * ty + 10), texel) << tx << ", " << ty;
        }
}

// Bitmap triangles with uv data under a scale-9 grid: a 60-pixel square of three by
// three quads on the grid's lines (uv in thirds), the grid on its middle third and the
// object scaled twice across. Each vertex lands where the grid puts it and keeps its uv
// corner: the corner columns stay 20 pixels wide with the first and last 8 / 3 texels
// (7.5 pixels a texel), the middle one stretches to 80 pixels (30 a texel); rows keep
// their 10 pixels a texel. Probes: the texel column each pixel across shows, on the
// first and third texel rows.
TEST(GpuDrawnContentOnMesa, BitmapTrianglesUnderAGridKeepTheirUvCornersInTheirCells) {
    GpuTreeMovies movies(gpuDrawnMovie(0xFFFFFF));
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    gpuDrawOn(movies.gpu, [](DrawnList& list, coreplayer::SObject* o, const auto& bitmap) {
        list.beginBitmapFill(o, bitmap, gpuDrawnFixed(1 << 16, 1 << 16, 0, 0), true, false, false);
        std::vector<double> vertices, uv;
        std::vector<int32_t> indices;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) {
                vertices.insert(vertices.end(), {20.0 * column, 20.0 * row});
                uv.insert(uv.end(), {column / 3.0, row / 3.0});
            }
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                const int32_t corner = 4 * row + column;
                indices.insert(indices.end(),
                               {corner, corner + 1, corner + 5, corner, corner + 5, corner + 4});
            }
        list.drawTriangles(o, vertices.data(), uint32_t(vertices.size()), indices.data(),
                           uint32_t(indices.size()), uv.data(), uint32_t(uv.size()), 0);
        list.endFill(o);
        o->setScale9Grid(Zunder::SRECT{400, 800, 400, 800});
        o->matrix.setComponents(0, 0, 2, 0, 0, 1);
        o->setDirty();
    });
    const std::vector<uint32_t> frame = movies.gpuFrame();
    const struct {
        int x, texelColumn;
    } probes[] = {{3, 0}, {10, 1}, {25, 2}, {45, 3}, {75, 4}, {97, 5}, {110, 6}, {117, 7}};
    for (const int ty : {0, 2})
        for (const auto& p : probes) {
            const int tx = p.texelColumn;
            const uint32_t texel =
                uint32_t(40 + 24 * tx) << 16 | uint32_t(30 + 30 * ty) << 8 | uint32_t(200 - 12 * tx);
            EXPECT_EQ(gpuDrawnPixel(frame, p.x, 10 * ty + 5), texel) << p.x << ", row " << ty;
        }
}

// A solid fill whose colour had all 32 bits set opens no fill.
TEST(GpuDrawnContentOnMesa, AFillWhoseColourHadAllBitsSetDrawsNothing) {
    GpuTreeMovies movies(gpuDrawnMovie(0xFFFFFF));
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    gpuDrawOn(movies.gpu, [](DrawnList& list, coreplayer::SObject* o, const auto&) {
        list.beginFill(o, -1, true, 100);
        gpuDrawnRect(list, o, 200, 200, 1000, 1000);
        list.endFill(o);
    });
    const std::vector<uint32_t> frame = movies.gpuFrame();
    EXPECT_EQ(gpuDrawnPixel(frame, 30, 30), 0xFFFFFFu);
}

}  // namespace

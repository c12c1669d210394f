#pragma once
// Written movies played twice, one player drawn by the rasterizer into a memory canvas
// and one through the GPU drawing context on Mesa, and the comparison of their frames
// where the software frame is locally smooth (edges are sampled differently by the two).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "base/memory/GCHeap.h"
#include "display/list/DisplayList.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerBitmapHost.h"
#include "render/gpu/context/IGPUCompositing.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tests/gpu/MesaLayerWorld.h"
#include "tools/swf/MovieWriter.h"

namespace gputest {

namespace sw = swfwriter;

// A writer movie played by a player of its own whose stage is drawn at one device pixel
// per 20 twips, four sub-pixels a pixel, into a memory canvas.
struct GpuTreePlayedMovie {
    // With `globals`, the player belongs to that process from the start (its text engine
    // draws device text).
    GpuTreePlayedMovie(const std::vector<uint8_t>& file, int32_t pixelWidth, int32_t pixelHeight,
                       coreplayer::CoreGlobals* globals = nullptr)
        : width(pixelWidth), height(pixelHeight), context(width, height) {
        if (globals) player.attachGlobals(*globals);
        player.rootMovie = &movie;
        movie.onStreamData(file.data(), int32_t(file.size()));
        movie.onStreamComplete();
        const Zunder::SRECT movieRect{0, width * 20, 0, height * 20};
        player.displayList.updateStageMatrix(movieRect, {0, width, 0, height}, 2,
                                             coreplayer::DisplayList::kExactFit);
        player.displayList.setGPUCompositor(&context);
    }
    explicit GpuTreePlayedMovie(const sw::MovieDescription& description,
                                coreplayer::CoreGlobals* globals = nullptr)
        : GpuTreePlayedMovie(sw::writeMovie(description), description.frameSize.xmax / 20,
                             description.frameSize.ymax / 20, globals) {}
    ~GpuTreePlayedMovie() { player.displayList.setGPUCompositor(nullptr); }
    coreplayer::DisplayList& displayList() { return player.displayList; }
    // The memory canvas as RGB words, rows top first.
    std::vector<uint32_t> frame() const {
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) pixels.push_back(context.pixel(x, y) & 0xFFFFFF);
        return pixels;
    }

    int32_t width, height;
    // Made by the first Bitmap object; declared before the player, so the bitmaps its
    // movie keeps go before it.
    std::unique_ptr<coreplayer::PlayerBitmapHost> bitmapHost;
    coreplayer::CorePlayer player;
    coreplayer::ScriptPlayer& movie = *coreplayer::ScriptPlayer::create(&player);
    rendertest::MemoryDisplayContext context;
};

// The played movies' stage is drawn at four sub-pixels a pixel.
constexpr int32_t kGpuTreeAntialiasScale = 4;

// The GPU side of a played movie, drawn as the shell's GPU mode draws its stage: into the
// screen's target at the stage's anti-alias scale, with the samples the shell's screen
// takes there.
// `antialiasScale` below the stage's takes the screen's samples at that scale instead.
struct GpuTreeWorld : MesaLayerWorld {
    GpuTreeWorld(int32_t width, int32_t height, int32_t antialiasScale = kGpuTreeAntialiasScale)
        : MesaLayerWorld(width, height, nullptr, antialiasScale) {}
};

// The GPU-mode compositor of a test: the display list keeps a memory canvas as its
// stage surface's canvas, and the frame itself is drawn through the drawing context.
class GpuTreeCompositor final : public render::IGPUCompositing {
public:
    GpuTreeCompositor(MesaLayerWorld& world) : world(world), memory(world.width, world.height) {}
    render::Canvas* getCanvas() override { return memory.getCanvas(); }
    bool beginFrame(int32_t) override { return true; }
    void endFrame() override {}
    render::GLDrawContext* gpuRenderInterface() override { return world.context.get(); }
    render::DrawSurface* gpuDrawSurface() override { return world.screen.get(); }

    MesaLayerWorld& world;
    rendertest::MemoryDisplayContext memory;
};

// A movie played twice: once drawn by the rasterizer, once through the GPU.
struct GpuTreeMovies {
    explicit GpuTreeMovies(const sw::MovieDescription& description,
                           coreplayer::CoreGlobals* globals = nullptr,
                           int32_t antialiasScale = kGpuTreeAntialiasScale)
        : width(description.frameSize.xmax / 20),
          height(description.frameSize.ymax / 20),
          world(width, height, antialiasScale),
          software(description, globals),
          gpu(description, globals) {
        ready = world.ready;
        if (!ready) return;
        compositor = std::make_unique<GpuTreeCompositor>(world);
        gpu.displayList().setGPUCompositor(compositor.get());
    }
    ~GpuTreeMovies() { gpu.displayList().setGPUCompositor(nullptr); }

    // Runs on both players before their first frame.
    void prepare(const std::function<void(GpuTreePlayedMovie&)>& step) {
        step(software);
        step(gpu);
    }
    std::vector<uint32_t> softwareFrame() {
        software.displayList().render();
        return software.frame();
    }
    // RGB words, rows top first.
    std::vector<uint32_t> gpuFrame() {
        gpu.displayList().render();
        std::vector<uint32_t> frame = world.read();
        for (uint32_t& pixel : frame) pixel &= 0xFFFFFF;
        return frame;
    }

    int32_t width, height;
    GpuTreeWorld world;
    GpuTreePlayedMovie software;
    GpuTreePlayedMovie gpu;
    std::unique_ptr<GpuTreeCompositor> compositor;
    bool ready = false;
};

inline int gpuTreeChannel(uint32_t argb, int channel) {
    return int(argb >> (16 - 8 * channel)) & 255;
}

// Largest channel difference between the pixel and its eight neighbours.
inline int gpuTreeRoughness(const std::vector<uint32_t>& frame, int32_t width, int32_t x, int32_t y) {
    const uint32_t centre = frame[size_t(y) * width + x];
    int rough = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const uint32_t other = frame[size_t(y + dy) * width + x + dx];
            for (int c = 0; c < 3; ++c)
                rough = std::max(rough, std::abs(gpuTreeChannel(other, c) - gpuTreeChannel(centre, c)));
        }
    return rough;
}

// An opaque 8 x 6 bitmap whose colours step evenly across and down, so a smoothed
// enlargement stays locally smooth.
inline sw::Bitmap gpuTreeRampBitmap(uint16_t id) {
    sw::Bitmap bitmap;
    bitmap.id = id;
    bitmap.width = 8;
    bitmap.height = 6;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            bitmap.pixels.push_back(
                sw::Rgba{uint8_t(40 + 24 * x), uint8_t(30 + 30 * y), uint8_t(200 - 12 * x), 255});
    return bitmap;
}

// The largest channel difference between two frames over the pixels where `want` is
// smooth (no neighbour differs by more than 8 in a channel), the number of pixels
// compared and how many of them are not `want`'s top-left colour.
struct GpuFrameComparison {
    int worst = 0;
    int compared = 0;
    int coloured = 0;
};
inline GpuFrameComparison compareWhereSmooth(const std::vector<uint32_t>& want,
                                             const std::vector<uint32_t>& got, int32_t width,
                                             int32_t height) {
    GpuFrameComparison result;
    const uint32_t background = want[0];
    for (int32_t y = 1; y + 1 < height; ++y)
        for (int32_t x = 1; x + 1 < width; ++x) {
            if (gpuTreeRoughness(want, width, x, y) > 8) continue;
            const uint32_t w = want[size_t(y) * width + x], g = got[size_t(y) * width + x];
            for (int channel = 0; channel < 3; ++channel)
                result.worst =
                    std::max(result.worst, std::abs(gpuTreeChannel(w, channel) - gpuTreeChannel(g, channel)));
            ++result.compared;
            if (w != background) ++result.coloured;
        }
    return result;
}

// The movie's software frame and then its GPU frame, into `want` and `got`, compared
// where the software frame is smooth.
inline GpuFrameComparison compareBothFrames(GpuTreeMovies& movies, std::vector<uint32_t>& want,
                                            std::vector<uint32_t>& got) {
    want = movies.softwareFrame();
    got = movies.gpuFrame();
    return compareWhereSmooth(want, got, movies.width, movies.height);
}

// Halves red, adds to blue and takes alpha to 160/256: every channel of what it tints
// changes, and what is drawn is translucent.
inline sw::ColorTransform gpuTranslucentTint() {
    sw::ColorTransform tint;
    tint.multiply[0] = 128;
    tint.add[2] = 100;
    tint.multiply[3] = 160;
    return tint;
}

// The largest channel difference between two frames over all their pixels.
inline int worstChannelDifference(const std::vector<uint32_t>& want, const std::vector<uint32_t>& got) {
    int worst = 0;
    for (size_t i = 0; i < want.size() && i < got.size(); ++i)
        for (int channel = 0; channel < 3; ++channel)
            worst =
                std::max(worst, std::abs(gpuTreeChannel(want[i], channel) - gpuTreeChannel(got[i], channel)));
    return worst;
}

// A process with the engine heap and globals, whose text engine gives the device's faces
// to the players made in it.
struct GpuTextProcess {
    GpuTextProcess() {
        if (ownsHeap) Zunder::GCHeap::init(Zunder::GCHeapConfig());
        globals.init();
    }
    ~GpuTextProcess() {
        globals.shutdown();
        if (ownsHeap) Zunder::GCHeap::destroy();
    }
    const bool ownsHeap = !Zunder::GCHeap::instance();
    coreplayer::CoreGlobals globals;
};

}  // namespace gputest

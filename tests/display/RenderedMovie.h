#pragma once
// A movie from the writer played by a player whose display list draws into a memory
// canvas, through a compositor that exists only here; and the SVG picture of each frame
// rendered by rsvg-convert, both as ARGB pixels for comparison.

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/CorePlayer.h"
#include "player/ScriptPlayer.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SceneSvg.h"

namespace rendertest {

using namespace coreplayer;

// ARGB pixels row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

inline void writePng(const Picture& picture, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = picture.at(x, y) | 0xFF000000u;
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

// The SVG rendered by rsvg-convert, composited over white.
inline Picture renderSvg(const std::string& svg, const std::string& name) {
    const std::filesystem::path folder = RENDERED_FRAMES_DIR;
    std::filesystem::create_directories(folder);
    const std::string svgPath = (folder / (name + ".svg")).string();
    const std::string pngPath = (folder / (name + "-svg.png")).string();
    std::ofstream(svgPath) << svg;
    const std::string command =
        std::string(RSVG_CONVERT) + " -b white '" + svgPath + "' -o '" + pngPath + "'";
    Picture picture;
    if (std::system(command.c_str()) != 0) return picture;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(pngPath.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        picture.width = cairo_image_surface_get_width(surface);
        picture.height = cairo_image_surface_get_height(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.pixels.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] |
                                         0xFF000000u);
    }
    cairo_surface_destroy(surface);
    return picture;
}

// A player with one root movie whose stage is drawn at one device pixel per 20 twips
// with the given anti-aliasing scale.
struct RenderedMovie {
    explicit RenderedMovie(const swfwriter::MovieDescription& description, int32_t aaShift = 2)
        : RenderedMovie(swfwriter::writeMovie(description), description.frameSize.xmax / 20,
                        description.frameSize.ymax / 20, aaShift) {}
    RenderedMovie(const std::vector<uint8_t>& file, int32_t pixelWidth, int32_t pixelHeight,
                  int32_t aaShift = 2)
        : width(pixelWidth), height(pixelHeight), context(width, height) {
        player.rootMovie = &movie;
        movie.onStreamData(file.data(), int32_t(file.size()));
        movie.onStreamComplete();
        const Zunder::SRECT movieRect{0, width * 20, 0, height * 20};
        player.displayList.updateStageMatrix(movieRect, {0, width, 0, height}, aaShift,
                                             DisplayList::kExactFit);
        player.displayList.setGPUCompositor(&context);
    }
    ~RenderedMovie() { player.displayList.setGPUCompositor(nullptr); }

    Picture frame() const {
        Picture picture{width, height, {}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) picture.pixels.push_back(context.pixel(x, y));
        return picture;
    }
    DisplayList& displayList() { return player.displayList; }

    int32_t width, height;
    CorePlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    MemoryDisplayContext context;
};

// A placement of a character at a depth, translated by (x, y) twips.
inline swfwriter::PlaceObject placement(uint16_t id, uint16_t depth, int32_t x, int32_t y) {
    swfwriter::PlaceObject place;
    place.depth = depth;
    place.characterId = id;
    place.matrix = swfwriter::Matrix{};
    place.matrix->tx = x;
    place.matrix->ty = y;
    return place;
}

}  // namespace rendertest

#pragma once
// Frames as ARGB pixels for comparison: PNG files written from them and read back, and
// the SVG picture of a frame rendered by rsvg-convert.

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace rendertest {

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

// A PNG file's pixels; none when it cannot be read.
inline Picture readPng(const std::string& path) {
    Picture picture;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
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

// The SVG rendered by rsvg-convert, composited over white, at its own size or at the
// width and height given.
inline Picture renderSvg(const std::string& svg, const std::string& name, int width = 0, int height = 0) {
    const std::filesystem::path folder = RENDERED_FRAMES_DIR;
    std::filesystem::create_directories(folder);
    const std::string svgPath = (folder / (name + ".svg")).string();
    const std::string pngPath = (folder / (name + "-svg.png")).string();
    std::ofstream(svgPath) << svg;
    std::string command = std::string(RSVG_CONVERT) + " -b white '" + svgPath + "' -o '" + pngPath + "'";
    if (width > 0 && height > 0) command += " -w " + std::to_string(width) + " -h " + std::to_string(height);
    if (std::system(command.c_str()) != 0) return Picture{};
    return readPng(pngPath);
}

}  // namespace rendertest

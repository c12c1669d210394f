#pragma once
// Image bytes for the image-tag tests: JPEG through the movie writer's encoder, PNG
// and zlib through the system's libraries, and a tag taken out of a written movie.

#include <cstdint>
#include <vector>

namespace imagefixture {

using Bytes = std::vector<uint8_t>;

// A smooth RGB picture: three bytes per pixel, row by row.
Bytes gradientRgb(int width, int height);
Bytes encodeJpeg(const Bytes& rgb, int width, int height);
// The same image as a tables-only stream and an image stream without tables.
void encodeAbbreviatedJpeg(const Bytes& rgb, int width, int height, Bytes& tables, Bytes& image);
// libjpeg's own decode into RGB.
Bytes decodeJpegRgb(const Bytes& jpeg);
// Non-premultiplied RGBA, four bytes per pixel.
Bytes encodePng(const Bytes& rgba, int width, int height);
Bytes zlib(const Bytes& data);

// The bytes of the first tag of `code` in a movie file without compression, header
// included.
Bytes tagOf(const Bytes& movie, uint16_t code);

}  // namespace imagefixture

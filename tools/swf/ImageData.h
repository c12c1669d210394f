#pragma once

// The bytes of the image tags' data: JPEG through the system's libjpeg (whole, or as
// the movie's shared tables and an image without them), the deblocking segment the
// player's JPEG decoder reads, and GIF files of palette indices.

#include <cstdint>
#include <vector>

#include "tools/swf/Records.h"

namespace swfwriter {

struct JpegOptions {
    int quality = 85;
    bool progressive = false;
    bool grayscale = false;
};

// Pixels row by row from the top; alpha is ignored (an image tag carries it apart).
std::vector<uint8_t> encodeJpeg(uint32_t width, uint32_t height, const std::vector<Rgba>& pixels,
                                const JpegOptions& options = {});
// The same image as a tables-only stream (for JpegTables) and an image stream without
// tables (for DefineBits).
void encodeAbbreviatedJpeg(uint32_t width, uint32_t height, const std::vector<Rgba>& pixels,
                           std::vector<uint8_t>& tables, std::vector<uint8_t>& image,
                           const JpegOptions& options = {});
// The JPEG with the deblocking segment after its start-of-image marker: an APP14
// segment whose data is the five bytes "GHDBF", a 16-bit zero and the big-endian
// strength (1/256 units).
std::vector<uint8_t> withDeblockingSegment(const std::vector<uint8_t>& jpeg, uint16_t strength);
// A GIF89a file of one image covering the screen: `indices` row by row into `palette`
// (2 to 256 colours, as the global table), `transparent` the transparent index or -1.
std::vector<uint8_t> encodeGif(uint16_t width, uint16_t height, const std::vector<Rgba>& palette,
                               const std::vector<uint8_t>& indices, int transparent = -1);

}  // namespace swfwriter

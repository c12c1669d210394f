#pragma once
// Turns a 32-bit BGRA image into DXT1 (8 bytes per 4x4 block) or DXT5 (16 bytes per
// block) texture data in one integer-only pass per block: one bounding box, one split
// on the widest colour channel, two endpoints from the two halves and one fixed-point
// projection per pixel.
//
// Blocks come out in raster order, packed, as little-endian 64-bit words: a colour
// block is color0 and color1 in RGB565 and then sixteen 2-bit codes, pixel (x, y) of
// the block at bits 2 * (4y + x) of the code field; a DXT5 block is an alpha word
// (alpha0, alpha1, sixteen 3-bit codes at bits 3 * (4y + x)) before the colour block.
// Every colour block with two distinct endpoints has color0 > color1 (four-colour
// mode), and every alpha block with two distinct alphas has alpha0 > alpha1
// (eight-value mode).
//
// The image is cut into bands of block rows; each band reads only its block rows and
// writes only its blocks, so bands run on background workers and on the calling thread
// at once without a lock, and the output does not depend on how many ran where.

#include <cstdint>

#include "base/jobs/BackgroundJobTargets.h"

namespace Zunder {
class BackgroundThreadManager;
}

namespace Quenvar {

enum DXTFormatCode : int32_t {
    kDXTFormatDXT1 = 1,
    kDXTFormatDXT1Alternate = 2,  // the same output as kDXTFormatDXT1
    kDXTFormatDXT5 = 5,
};

using DXTBlockEncoder = void (*)(const uint8_t* block, uint32_t stride, uint64_t* out);

// One band of block rows. Running it moves `output` and `pixels` past the band, so a
// record runs once.
struct DXTCompressJob final : Zunder::BlockCompressionJob {
    DXTBlockEncoder encodeBlock = nullptr;
    int32_t blockRows = 0;
    int32_t blockColumns = 0;         // of the whole image
    uint32_t wordsPerBlock = 0;       // 1 for DXT1, 2 for DXT5
    uint64_t* output = nullptr;       // the next block to write
    const uint8_t* pixels = nullptr;  // the first pixel of the current block row
    uint32_t stride = 0;              // bytes between pixel rows

    void compressBand() override;
};

// Encodes the image; on true `*outBuffer` is a new buffer of `*outSize` bytes holding
// every block, which the caller releases with `vmpiFree`. False, with nothing stored or
// allocated, for a null pointer, an empty image, a stride below width * 4, an output
// that does not fit in 32 bits or a format other than 1, 2 and 5. `threads` may be null;
// the call returns after every band is done.
bool compressToDXT(const uint8_t* pixels, int32_t width, int32_t height, uint32_t stride, int32_t format,
                   uint8_t** outBuffer, uint32_t* outSize, Zunder::BackgroundThreadManager* threads);

void runDXTCompressJob(DXTCompressJob& job);

// The pixel at column x, row y of the block is read at byte 4x + y * stride.
void encodeDXT1Block(const uint8_t* block, uint32_t stride, uint64_t* out);
// Writes the alpha word to out[0] and the colour block to out[1].
void encodeDXT5Block(const uint8_t* block, uint32_t stride, uint64_t* out);

}  // namespace Quenvar

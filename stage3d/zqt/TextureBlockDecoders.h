#pragma once
// CPU decoders of the GPU block families a ZQT texture carries: ETC1, ETC2 with its EAC
// alpha blocks, DXT1, DXT5 and PVRTC 4 bpp, and the YCoCg-to-RGB conversion of the
// YCoCg formats.
//
// Every decoder writes a level of w x h pixels as 32-bit little-endian words 0xAARRGGBB
// (bytes blue, green, red, alpha), rows w x 4 bytes apart, and never writes a pixel
// outside the level: a block that reaches past the level's edge is decoded whole and
// only its visible pixels are stored, each with the index bits of its own position in
// the block. The decoders never fail: every bit pattern decodes to some colour.
//
// Block counts: DXT and ETC levels have max(w/4, 1) x max(h/4, 1) blocks row by row
// (ETC1 rounds up, which is the same for the power-of-two sides of ZQT); PVRTC levels
// have max(w/4, 2) x max(h/4, 2) blocks in twiddled order.
//
// The alpha-only flag of the ETC1 and PVRTC decoders decodes a second block image whose
// green channel is the alpha: only the alpha byte of each pixel is written.
//
// The decoders keep no state apart from the EAC product table, which the first ETC2
// RGBA decode builds once (other threads wait for it) and which lives for the process,
// so any number of threads may decode at once.

#include <cstdint>

namespace stage3d {

void decodeDxt1ToArgb(const uint8_t* blocks, uint8_t* pixels, uint32_t width, uint32_t height);
void decodeDxt5ToArgb(const uint8_t* blocks, uint8_t* pixels, uint32_t width, uint32_t height);
void decodeEtc1ToArgb(const uint8_t* blocks, uint8_t* pixels, uint32_t width, uint32_t height,
                      bool alphaOnly);
// With `withAlpha` each block is 16 bytes, an EAC alpha block and then the colour
// block. The colour blocks write blue, green and red only: without alpha the alpha
// bytes keep what the output held.
void decodeEtc2ToArgb(const uint8_t* blocks, uint8_t* pixels, uint32_t width, uint32_t height,
                      bool withAlpha);
void decodePvrtc4ToArgb(const uint8_t* blocks, uint8_t* pixels, uint32_t width, uint32_t height,
                        bool alphaOnly);
// Source pixels hold the bytes a, Cg, Co, Y (lowest first); `source` and `destination`
// may be the same.
void convertYCoCgToArgb(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height);

// The index of PVRTC block (column, row) in the twiddled order of a level of
// `columns` x `rows` blocks: the low bits of the row and the column interleave (row
// bits at the even positions), and the remaining high bits of the longer side follow.
uint32_t pvrtcTwiddleIndex(uint32_t column, uint32_t row, uint32_t columns, uint32_t rows);

}  // namespace stage3d

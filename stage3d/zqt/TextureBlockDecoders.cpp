/*
 * Turns DXT, ETC and PVRTC texture blocks, and YCoCg pixels, into packed four-byte pixels in the
 * order blue, green, red, alpha. The DXT and ETC decoders walk the blocks in row order, decode
 * each one alone and let forVisiblePixels clip it to the level. PVRTC goes pixel by pixel, since a
 * pixel's colours come from up to four blocks. With `alphaOnly` just the alpha byte is written,
 * taken from green, so such a pass has to follow the colour pass over the same buffer, which sets
 * that byte itself. The only shared mutable state is the EAC product table.
 */
#include "stage3d/zqt/TextureBlockDecoders.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace stage3d {

namespace {

// A decoded 4 x 4 block: pixel (column, row) at index row x 4 + column, channels red,
// green, blue.
struct BlockPixels {
    uint8_t rgb[16][3];
};

// Colours are computed in signed 32 bits and may leave the byte range on either side: 250 + 183
// becomes 255, 10 - 42 becomes 0.
uint8_t clampToByte(int32_t value) {
    return uint8_t(std::clamp(value, 0, 255));
}

// Built byte by byte, so the source needs no alignment and the host's byte order does not matter.
// DXT and PVRTC words are read this way.
uint32_t littleEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The ETC formats store their words with the most significant byte first.
uint32_t bigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// The expand functions repeat the high bits in the freed low bits, so that 0 stays 0 and the
// largest value reaches 255. Here 10 becomes 170.
uint8_t expand4(uint32_t v) {
    return uint8_t(v << 4 | v);
}

// 16 becomes 128 | 4 = 132, and 31 becomes 248 | 7 = 255.
uint8_t expand5(uint32_t v) {
    return uint8_t(v << 3 | v >> 2);
}

uint8_t expand6(uint32_t v) {
    return uint8_t(v << 2 | v >> 4);
}

uint8_t expand7(uint32_t v) {
    return uint8_t(v << 1 | v >> 6);
}

// Visits the pixels of one block that lie inside a level of width x height, with the
// block's own pixel index (row x 4 + column) and the output pixel's address.
template <typename Visit>
void forVisiblePixels(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t blockX, uint32_t blockY,
                      Visit&& visit) {
    // The block must start inside the level, otherwise the unsigned subtraction wraps round. In a
    // level 6 wide, block column 1 has min(4, 6 - 4) = 2 visible columns.
    const uint32_t columns = std::min(4u, width - blockX * 4);
    const uint32_t rows = std::min(4u, height - blockY * 4);
    for (uint32_t row = 0; row < rows; ++row) {
        // Rows follow each other without padding, `width` x 4 bytes apart.
        uint8_t* out = pixels + (size_t(blockY * 4 + row) * width + blockX * 4) * 4;
        for (uint32_t column = 0; column < columns; ++column, out += 4) visit(row * 4 + column, out);
    }
}

// ----- DXT -----

struct DxtColours {
    // Kept in output byte order, so a pixel is a plain three-byte copy.
    uint8_t bgr[4][3];
    bool threeColour;
};

// Colours 0 and 1 of a DXT colour block and the two derived from them; in the
// three-colour case (colour 0 not above colour 1) colour 3 is black.
DxtColours dxtColours(const uint8_t* block) {
    // Each colour is a little-endian 5:6:5 word with blue in the low bits.
    const uint32_t c0 = uint32_t(block[0]) | uint32_t(block[1]) << 8;
    const uint32_t c1 = uint32_t(block[2]) | uint32_t(block[3]) << 8;
    DxtColours colours;
    for (int i = 0; i < 2; ++i) {
        const uint32_t c = i == 0 ? c0 : c1;
        colours.bgr[i][0] = expand5(c & 31);
        colours.bgr[i][1] = expand6(c >> 5 & 63);
        colours.bgr[i][2] = expand5(c >> 11);
    }
    // The stored words are compared, before expansion to 8 bits; their order is how the block
    // selects its mode.
    colours.threeColour = c0 <= c1;
    for (int channel = 0; channel < 3; ++channel) {
        const uint32_t a = colours.bgr[0][channel], b = colours.bgr[1][channel];
        if (!colours.threeColour) {
            // Thirds, with 1 added for rounding: from 255 and 0 come 170 and 85. The midpoint in
            // the other branch rounds down, giving 127.
            colours.bgr[2][channel] = uint8_t((2 * a + b + 1) / 3);
            colours.bgr[3][channel] = uint8_t((a + 2 * b + 1) / 3);
        } else {
            colours.bgr[2][channel] = uint8_t((a + b) / 2);
            colours.bgr[3][channel] = 0;
        }
    }
    return colours;
}

// The eight alphas of a DXT5 alpha block.
void dxt5Alphas(const uint8_t* block, uint8_t alphas[8]) {
    // The order of the two stored alphas selects the mode. With 255 and 0 there are six steps
    // between them, the first (6 x 255 + 3) / 7 = 219. With 0 and 255 there are four, the first
    // (255 + 2) / 5 = 51, and the last two entries are fixed at 0 and 255.
    const uint32_t a0 = block[0], a1 = block[1];
    alphas[0] = uint8_t(a0);
    alphas[1] = uint8_t(a1);
    if (a0 > a1) {
        for (uint32_t i = 1; i <= 6; ++i) alphas[i + 1] = uint8_t(((7 - i) * a0 + i * a1 + 3) / 7);
    } else {
        for (uint32_t i = 1; i <= 4; ++i) alphas[i + 1] = uint8_t(((5 - i) * a0 + i * a1 + 2) / 5);
        alphas[6] = 0;
        alphas[7] = 255;
    }
}

uint64_t dxt5AlphaIndices(const uint8_t* block) {
    uint64_t bits = 0;
    // Byte 7 ends up on top and byte 2 at the bottom, so the index of pixel p sits at bit 3 x p of
    // the 48-bit result.
    for (int i = 7; i >= 2; --i) bits = bits << 8 | block[i];
    return bits;
}

// ----- ETC -----

constexpr int32_t kEtcModifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                         {18, 60}, {24, 80}, {33, 106}, {47, 183}};
// The eight values of a signed 3-bit field: 3 is +3, 4 is -4 and 7 is -1.
constexpr int32_t kEtcDeltas[8] = {0, 1, 2, 3, -4, -3, -2, -1};
constexpr int32_t kEtc2Distances[8] = {3, 6, 11, 16, 23, 32, 41, 64};

// The EAC modifier table of the ETC2 standard (its alpha and R11 block definition):
// sixteen rows of eight modifiers, chosen by the table index and a 3-bit pixel index.
constexpr int8_t kEacModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8}};

// Row multiplier x 16 + table index holds each modifier times the multiplier, so that
// an alpha is one addition. Built once, by the first ETC2 RGBA decode, and kept.
int16_t eacProducts[256][8];
// Makes simultaneous first decodes wait until the table is complete.
std::once_flag eacProductsBuilt;

// The row number equals the second byte of an EAC block, multiplier in the high half and table in
// the low half, so decodeEacAlpha can index with that byte directly. Products run from -225 to
// 210, too wide for 8 bits.
void buildEacProducts() {
    for (int multiplier = 0; multiplier < 16; ++multiplier)
        for (int table = 0; table < 16; ++table)
            for (int index = 0; index < 8; ++index)
                eacProducts[multiplier * 16 + table][index] =
                    int16_t(kEacModifiers[table][index] * multiplier);
}

// The pixel index of an ETC block at position p = column x 4 + row: bit p of the
// index word and bit p + 16 as its high bit.
uint32_t etcPixelIndex(uint32_t indexWord, uint32_t position) {
    return (indexWord >> position & 1) | (indexWord >> (position + 16) & 1) << 1;
}

// From row-by-row to column-by-column numbering: pixel 6 is column 2, row 1, so its position is 2
// x 4 + 1 = 9.
uint32_t etcPosition(uint32_t blockPixel) {
    return (blockPixel & 3) * 4 + (blockPixel >> 2);
}

// Individual and differential blocks: two sub-blocks, each a base colour and a code
// word. In differential mode the second base is the first plus a signed 3-bit delta,
// the sum taken modulo 256 and expanded without a validity check.
void decodeEtcIndividualDifferential(const uint8_t* block, BlockPixels& out) {
    uint8_t bases[2][3];
    // Bit 1 of byte 3 selects differential mode, bit 0 the split direction.
    const bool differential = block[3] & 2;
    for (int channel = 0; channel < 3; ++channel) {
        const uint32_t byte = block[channel];
        if (differential) {
            const uint32_t base = byte >> 3;
            // Base 2 with delta -4 gives 254 after the mask.
            const uint32_t sum = uint32_t(int32_t(base) + kEtcDeltas[byte & 7]) & 255;
            bases[0][channel] = expand5(base);
            // For sums of 0 to 31 this equals expand5. The sum 254 from above yields 30 << 3 | 7 =
            // 247. Such sums can arrive here from ETC1 data, while decodeEtc2ColourBlock sends
            // those blocks to another mode.
            bases[1][channel] = uint8_t((sum & 31) << 3 | (sum >> 2 & 7));
        } else {
            bases[0][channel] = expand4(byte >> 4);
            bases[1][channel] = expand4(byte & 15);
        }
    }
    const uint32_t codeWords[2] = {uint32_t(block[3]) >> 5, uint32_t(block[3]) >> 2 & 7};
    const bool flip = block[3] & 1;
    const uint32_t indexWord = bigEndian32(block + 4);
    for (uint32_t pixel = 0; pixel < 16; ++pixel) {
        const uint32_t column = pixel & 3, row = pixel >> 2;
        // With `flip` the halves lie one above the other, otherwise side by side.
        const int subBlock = flip ? row >= 2 : column >= 2;
        const int32_t* modifiers = kEtcModifiers[codeWords[subBlock]];
        const uint32_t index = etcPixelIndex(indexWord, etcPosition(pixel));
        // Bit 0 of the index takes the larger modifier, bit 1 negates it. For code word 0 the
        // indices 0 to 3 mean +2, +8, -2 and -8, added alike to all three channels.
        const int32_t modifier = (index & 1) ? modifiers[1] : modifiers[0];
        const int32_t signedModifier = (index & 2) ? -modifier : modifier;
        for (int channel = 0; channel < 3; ++channel)
            out.rgb[pixel][channel] = clampToByte(bases[subBlock][channel] + signedModifier);
    }
}

// T, H: each pixel's 2-bit index picks one of four paint colours.
void paintEtcBlock(const uint8_t* block, const int32_t paints[4][3], BlockPixels& out) {
    const uint32_t indexWord = bigEndian32(block + 4);
    for (uint32_t pixel = 0; pixel < 16; ++pixel) {
        const uint32_t index = etcPixelIndex(indexWord, etcPosition(pixel));
        // Paint colours arrive unclamped from both mode decoders, so the clamp belongs here.
        for (int channel = 0; channel < 3; ++channel)
            out.rgb[pixel][channel] = clampToByte(paints[index][channel]);
    }
}

void decodeEtc2TMode(const uint8_t* block, BlockPixels& out) {
    const uint32_t b0 = block[0], b1 = block[1], b2 = block[2], b3 = block[3];
    // The first red is split around bit 2 of byte 0, because the remaining bits must make the red
    // sum overflow to signal this mode. Parts 2 and 1 join to 9, which expands to 153.
    const int32_t base1[3] = {expand4((b0 >> 3 & 3) << 2 | (b0 & 3)), expand4(b1 >> 4), expand4(b1 & 15)};
    const int32_t base2[3] = {expand4(b2 >> 4), expand4(b2 & 15), expand4(b3 >> 4)};
    // Bit 1 is skipped, as it is the differential flag. Low bits 1011 give index 2 x 2 + 1 = 5, a
    // distance of 32.
    const int32_t distance = kEtc2Distances[(b3 >> 2 & 3) << 1 | (b3 & 1)];
    int32_t paints[4][3];
    for (int channel = 0; channel < 3; ++channel) {
        paints[0][channel] = base1[channel];
        paints[1][channel] = base2[channel] + distance;
        paints[2][channel] = base2[channel];
        paints[3][channel] = base2[channel] - distance;
    }
    paintEtcBlock(block, paints, out);
}

void decodeEtc2HMode(const uint8_t* block, BlockPixels& out) {
    const uint32_t b0 = block[0], b1 = block[1], b2 = block[2], b3 = block[3];
    // The two 4:4:4 colours are packed around the bits that force the green overflow, so the first
    // green and blue come in pieces from neighbouring bytes.
    const uint32_t r1 = b0 >> 3 & 15, g1 = (b0 & 7) << 1 | (b1 >> 4 & 1);
    const uint32_t bl1 = (b1 >> 3 & 1) << 3 | (b1 & 3) << 1 | b2 >> 7;
    const uint32_t r2 = b2 >> 3 & 15, g2 = (b2 & 7) << 1 | b3 >> 7, bl2 = b3 >> 3 & 15;
    // Only two distance bits are stored; the order of the two colours, compared as 12-bit numbers
    // with red on top, supplies the third. It must use the 4-bit values, before expansion.
    const bool firstNotBelow = (r1 << 8 | g1 << 4 | bl1) >= (r2 << 8 | g2 << 4 | bl2);
    const int32_t distance = kEtc2Distances[(b3 >> 2 & 1) << 2 | (b3 & 1) << 1 | (firstNotBelow ? 1 : 0)];
    const int32_t base1[3] = {expand4(r1), expand4(g1), expand4(bl1)};
    const int32_t base2[3] = {expand4(r2), expand4(g2), expand4(bl2)};
    int32_t paints[4][3];
    for (int channel = 0; channel < 3; ++channel) {
        paints[0][channel] = base1[channel] + distance;
        paints[1][channel] = base1[channel] - distance;
        paints[2][channel] = base2[channel] + distance;
        paints[3][channel] = base2[channel] - distance;
    }
    paintEtcBlock(block, paints, out);
}

// Planar blocks: an origin colour O and the colours H and V at the block's right and
// bottom edges, blended per pixel.
void decodeEtc2Planar(const uint8_t* block, BlockPixels& out) {
    // Bit 63 is the top bit of byte 0.
    const uint64_t bits = uint64_t(bigEndian32(block)) << 32 | bigEndian32(block + 4);
    // Takes `count` bits downward from bit `high`: field(62, 6) is bits 62 to 57.
    auto field = [bits](int high, int count) {
        return uint32_t(bits >> (high - count + 1)) & ((1u << count) - 1);
    };
    // Fields are broken up where bits are needed to force the blue overflow; bit 33, the
    // differential flag, is likewise left out of the horizontal red below.
    const int32_t origin[3] = {expand6(field(62, 6)), expand7(field(56, 1) << 6 | field(54, 6)),
                               expand6(field(48, 1) << 5 | field(44, 2) << 3 | field(41, 3))};
    const int32_t horizontal[3] = {expand6(field(38, 5) << 1 | field(32, 1)), expand7(field(31, 7)),
                                   expand6(field(24, 6))};
    const int32_t vertical[3] = {expand6(field(18, 6)), expand7(field(12, 7)), expand6(field(5, 6))};
    for (uint32_t pixel = 0; pixel < 16; ++pixel) {
        const int32_t x = int32_t(pixel & 3), y = int32_t(pixel >> 2);
        for (int channel = 0; channel < 3; ++channel) {
            const int32_t o = origin[channel];
            // The edge colours belong to position 4, just outside the block. With origin 100 and
            // horizontal 140, pixel x = 3, y = 0 gives (120 + 400 + 2) >> 2 = 130. Steep falls go
            // below zero, hence the clamp.
            out.rgb[pixel][channel] =
                clampToByte((x * (horizontal[channel] - o) + y * (vertical[channel] - o) + 4 * o + 2) >> 2);
        }
    }
}

bool outsideFiveBits(uint32_t byte) {
    // One unsigned comparison covers both ends: 3 - 4 wraps to a huge value, and 30 + 2 = 32 is
    // just too large.
    return uint32_t(int32_t(byte >> 3) + kEtcDeltas[byte & 7]) > 31;
}

void decodeEtc2ColourBlock(const uint8_t* block, BlockPixels& out) {
    // Modes are signalled by sums that overflow, and the order red, green, blue is binding: in a
    // block whose red overflows, the green and blue bytes hold other data and may overflow by
    // chance.
    if (!(block[3] & 2))
        decodeEtcIndividualDifferential(block, out);
    else if (outsideFiveBits(block[0]))
        decodeEtc2TMode(block, out);
    else if (outsideFiveBits(block[1]))
        decodeEtc2HMode(block, out);
    else if (outsideFiveBits(block[2]))
        decodeEtc2Planar(block, out);
    else
        decodeEtcIndividualDifferential(block, out);
}

// An EAC block into the alpha bytes of the visible pixels: sixteen 3-bit indices, most
// significant first, pixel p = column x 4 + row.
void decodeEacAlpha(const uint8_t* block, uint8_t* pixels, uint32_t width, uint32_t height, uint32_t blockX,
                    uint32_t blockY) {
    const int32_t base = block[0];
    // The table must be built before this, which decodeEtc2ToArgb sees to.
    const int16_t* products = eacProducts[block[1]];
    uint64_t indices = 0;
    for (int i = 2; i < 8; ++i) indices = indices << 8 | block[i];
    forVisiblePixels(pixels, width, height, blockX, blockY, [&](uint32_t pixel, uint8_t* out) {
        // Position 0 has the top three of the 48 bits, at shift 45, and position 15 the lowest
        // three, at shift 0.
        const uint32_t index = uint32_t(indices >> (45 - 3 * etcPosition(pixel))) & 7;
        out[3] = clampToByte(base + products[index]);
    });
}

// ----- PVRTC -----

// A colour of a PVRTC block in the common widths: 5-bit red, green and blue, 4-bit
// alpha.
struct PvrtcColour {
    int32_t r, g, b, a;
};

// Repeats the value until `to` bits are covered, then drops the surplus low bits. From 4 to 5
// bits, 1011 becomes 10111011, shifted right by 3 to 10111, so 11 becomes 23.
uint32_t expandBits(uint32_t v, int from, int to) {
    uint32_t result = 0;
    for (int filled = 0; filled < to; filled += from) result = result << from | v;
    return result >> ((to + from - 1) / from * from - to);
}

// Colour A (bits 1-15 of the colour word, opaque flag bit 15) or colour B (bits 16-31,
// opaque flag bit 31). Opaque colours are 5:5:5 (colour A 5:5:4) with alpha 15;
// translucent ones 3-bit alpha with 4:4:4 (colour A 4:4:3).
PvrtcColour pvrtcColour(uint32_t colourWord, bool colourB) {
    const uint32_t bits = colourB ? colourWord >> 16 : colourWord & 0xFFFF;
    PvrtcColour colour;
    if (bits & 0x8000) {
        colour.r = int32_t(bits >> 10 & 31);
        colour.g = int32_t(bits >> 5 & 31);
        // Colour A has one blue bit fewer because bit 0 of the colour word is the block's
        // punch-through flag.
        colour.b = int32_t(colourB ? bits & 31 : expandBits(bits >> 1 & 15, 4, 5));
        colour.a = 15;
    } else {
        colour.a = int32_t(expandBits(bits >> 12 & 7, 3, 4));
        colour.r = int32_t(expandBits(bits >> 8 & 15, 4, 5));
        colour.g = int32_t(expandBits(bits >> 4 & 15, 4, 5));
        colour.b = int32_t(colourB ? expandBits(bits & 15, 4, 5) : expandBits(bits >> 1 & 7, 3, 5));
    }
    return colour;
}

// Blends the A (or B) colours of the four neighbouring blocks bilinearly; the result is
// in sixteenths of the common widths. `weightX` and `weightY` are the quarters toward
// the second column and row.
PvrtcColour pvrtcInterpolateColours(const uint32_t colourWords[4], bool colourB, int32_t weightX,
                                    int32_t weightY) {
    // The four weights always add up to 16. Weights 1 and 0 give 12, 4, 0, 0; weights 2 and 2 give
    // 4 each.
    const int32_t weights[4] = {(4 - weightX) * (4 - weightY), weightX * (4 - weightY),
                                (4 - weightX) * weightY, weightX * weightY};
    PvrtcColour sum{0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const PvrtcColour c = pvrtcColour(colourWords[i], colourB);
        sum.r += c.r * weights[i];
        sum.g += c.g * weights[i];
        sum.b += c.b * weights[i];
        sum.a += c.a * weights[i];
    }
    return sum;
}

// Sixteenths of a 5-bit value (0-496) and of a 4-bit value (0-240) to 8 bits.
uint8_t pvrtcColourByte(int32_t sixteenths) {
    // The top value 496 gives 248 + 7 = 255, so full intensity survives without a division.
    return uint8_t((sixteenths >> 1) + (sixteenths >> 6));
}

uint8_t pvrtcAlphaByte(int32_t sixteenths) {
    // 240 + 15 = 255.
    return uint8_t(sixteenths + (sixteenths >> 4));
}

// Block colours sit at pixel 2 of each block, where the share of the second block is 0. This table
// and the shift by 2 in pvrtcNeighbours belong together and must change together.
constexpr int32_t kPvrtcTowardSecond[4] = {2, 3, 0, 1};
// Share of colour B in eighths, by modulation value. In the punch-through table values 1 and 2
// both mean half; value 2 also makes the pixel transparent.
constexpr int32_t kPvrtcStandardWeights[4] = {0, 3, 5, 8};
constexpr int32_t kPvrtcPunchThroughWeights[4] = {0, 4, 4, 8};

// The two block rows (or columns) a pixel coordinate interpolates between; there is no
// wrap-around at the level's edges.
void pvrtcNeighbours(uint32_t coordinate, uint32_t side, uint32_t blocks, uint32_t& first, uint32_t& second) {
    // Pixel 5 shifts to 3, so it lies between blocks 0 and 1, three quarters toward the second.
    const uint32_t shifted = std::min(coordinate >= 2 ? coordinate - 2 : 0u, side - 1);
    first = std::min(shifted / 4, blocks - 1);
    // At the far edge both neighbours are the same block: in a level of 16, pixel 15 gets block 3
    // twice.
    second = std::min(first + 1, blocks - 1);
}

}  // namespace

// Gives a block's place in the interleaved storage order. Sides are taken to be powers of two,
// otherwise blocks may share an index or leave gaps.
uint32_t pvrtcTwiddleIndex(uint32_t column, uint32_t row, uint32_t columns, uint32_t rows) {
    const uint32_t smaller = std::min(columns, rows);
    uint32_t index = 0;
    int shared = 0;
    while ((1u << (shared + 1)) <= smaller) ++shared;
    // Row bits go to the even places and column bits to the odd ones: column 1, row 2 of a 4 x 4
    // grid is 2 + 4 = 6.
    for (int k = 0; k < shared; ++k) {
        index |= (row >> k & 1) << (2 * k);
        index |= (column >> k & 1) << (2 * k + 1);
    }
    // The longer side's remaining bits go on top, so the grid is a run of squares. In 8 columns by
    // 4 rows, column 5, row 0 is 2 + (1 << 4) = 18.
    const uint32_t rest = rows < columns ? column >> shared : row >> shared;
    return index | rest << (2 * shared);
}

void decodeDxt1ToArgb(const uint8_t* blocks, uint8_t* pixels, uint32_t width, uint32_t height) {
    // A side below 4 still has one whole block; of it, a level 2 wide shows two columns.
    const uint32_t blockColumns = std::max(width / 4, 1u), blockRows = std::max(height / 4, 1u);
    for (uint32_t by = 0; by < blockRows; ++by) {
        for (uint32_t bx = 0; bx < blockColumns; ++bx) {
            const uint8_t* block = blocks + (size_t(by) * blockColumns + bx) * 8;
            const DxtColours colours = dxtColours(block);
            const uint32_t indices = littleEndian32(block + 4);
            forVisiblePixels(pixels, width, height, bx, by, [&](uint32_t pixel, uint8_t* out) {
                // Two bits per pixel, with pixel 0 in the lowest.
                std::memcpy(out, colours.bgr[indices >> (2 * pixel) & 3], 3);
                out[3] = 255;
            });
        }
    }
}

void decodeDxt5ToArgb(const uint8_t* blocks, uint8_t* pixels, uint32_t width, uint32_t height) {
    const uint32_t blockColumns = std::max(width / 4, 1u), blockRows = std::max(height / 4, 1u);
    for (uint32_t by = 0; by < blockRows; ++by) {
        for (uint32_t bx = 0; bx < blockColumns; ++bx) {
            // Sixteen bytes per block: the alpha half first, then a colour half laid out as in
            // DXT1.
            const uint8_t* block = blocks + (size_t(by) * blockColumns + bx) * 16;
            uint8_t alphas[8];
            dxt5Alphas(block, alphas);
            const uint64_t alphaIndices = dxt5AlphaIndices(block);
            const DxtColours colours = dxtColours(block + 8);
            const uint32_t indices = littleEndian32(block + 12);
            forVisiblePixels(pixels, width, height, bx, by, [&](uint32_t pixel, uint8_t* out) {
                std::memcpy(out, colours.bgr[indices >> (2 * pixel) & 3], 3);
                out[3] = alphas[alphaIndices >> (3 * pixel) & 7];
            });
        }
    }
}

void decodeEtc1ToArgb(const uint8_t* blocks, uint8_t* pixels, uint32_t width, uint32_t height,
                      bool alphaOnly) {
    // Rounded up, unlike in the DXT and ETC2 decoders, so a level 6 wide has two block columns.
    const uint32_t blockColumns = (width + 3) / 4, blockRows = (height + 3) / 4;
    BlockPixels decoded;
    for (uint32_t by = 0; by < blockRows; ++by) {
        for (uint32_t bx = 0; bx < blockColumns; ++bx) {
            decodeEtcIndividualDifferential(blocks + (size_t(by) * blockColumns + bx) * 8, decoded);
            forVisiblePixels(pixels, width, height, bx, by, [&](uint32_t pixel, uint8_t* out) {
                const uint8_t* rgb = decoded.rgb[pixel];
                if (alphaOnly) {
                    // Green serves as the alpha value, and the colour bytes keep what the buffer
                    // held.
                    out[3] = rgb[1];
                    return;
                }
                out[0] = rgb[2];
                out[1] = rgb[1];
                out[2] = rgb[0];
                out[3] = 255;
            });
        }
    }
}

void decodeEtc2ToArgb(const uint8_t* blocks, uint8_t* pixels, uint32_t width, uint32_t height,
                      bool withAlpha) {
    // Has to precede the loop, since decodeEacAlpha reads the table without checking it.
    if (withAlpha) std::call_once(eacProductsBuilt, buildEacProducts);
    const uint32_t blockColumns = std::max(width / 4, 1u), blockRows = std::max(height / 4, 1u);
    const size_t blockBytes = withAlpha ? 16 : 8;
    BlockPixels decoded;
    for (uint32_t by = 0; by < blockRows; ++by) {
        for (uint32_t bx = 0; bx < blockColumns; ++bx) {
            const uint8_t* block = blocks + (size_t(by) * blockColumns + bx) * blockBytes;
            if (withAlpha) {
                decodeEacAlpha(block, pixels, width, height, bx, by);
                // The alpha half comes first; the colour half follows 8 bytes later.
                block += 8;
            }
            decodeEtc2ColourBlock(block, decoded);
            // Writes colour only. The fourth byte was set by decodeEacAlpha or, without alpha,
            // keeps what the buffer held.
            forVisiblePixels(pixels, width, height, bx, by, [&](uint32_t pixel, uint8_t* out) {
                out[0] = decoded.rgb[pixel][2];
                out[1] = decoded.rgb[pixel][1];
                out[2] = decoded.rgb[pixel][0];
            });
        }
    }
}

void decodePvrtc4ToArgb(const uint8_t* blocks, uint8_t* pixels, uint32_t width, uint32_t height,
                        bool alphaOnly) {
    // PVRTC stores at least 2 x 2 blocks, so even a 4 x 4 level reads 32 bytes of source.
    const uint32_t blockColumns = std::max(width / 4, 2u), blockRows = std::max(height / 4, 2u);
    auto blockAt = [&](uint32_t column, uint32_t row) {
        return blocks + size_t(pvrtcTwiddleIndex(column, row, blockColumns, blockRows)) * 8;
    };
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t row0, row1;
        pvrtcNeighbours(y, height, blockRows, row0, row1);
        const int32_t weightY = kPvrtcTowardSecond[y & 3];
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t column0, column1;
            pvrtcNeighbours(x, width, blockColumns, column0, column1);
            // The second word of a block holds its colours, the first its modulation bits.
            const uint32_t colourWords[4] = {
                littleEndian32(blockAt(column0, row0) + 4), littleEndian32(blockAt(column1, row0) + 4),
                littleEndian32(blockAt(column0, row1) + 4), littleEndian32(blockAt(column1, row1) + 4)};
            const int32_t weightX = kPvrtcTowardSecond[x & 3];
            const PvrtcColour a = pvrtcInterpolateColours(colourWords, false, weightX, weightY);
            const PvrtcColour b = pvrtcInterpolateColours(colourWords, true, weightX, weightY);

            // Modulation and mode come from the block that contains the pixel, without the shift
            // by 2 used for the colours.
            const uint8_t* own = blockAt(std::min(x / 4, blockColumns - 1), std::min(y / 4, blockRows - 1));
            const uint32_t modulation = littleEndian32(own) >> (2 * ((y & 3) * 4 + (x & 3))) & 3;
            const bool punchThrough = own[4] & 1;
            const int32_t weight =
                (punchThrough ? kPvrtcPunchThroughWeights : kPvrtcStandardWeights)[modulation];
            // Blends in eighths and stays in sixteenths of the common width: 496 toward 0 with
            // weight 3 is 310, which pvrtcColourByte turns into 159.
            auto mix = [weight](int32_t from, int32_t to) { return (from * (8 - weight) + to * weight) / 8; };

            uint8_t* out = pixels + (size_t(y) * width + x) * 4;
            const uint8_t green = pvrtcColourByte(mix(a.g, b.g));
            if (alphaOnly) {
                out[3] = green;
                continue;
            }
            out[0] = pvrtcColourByte(mix(a.b, b.b));
            out[1] = green;
            out[2] = pvrtcColourByte(mix(a.r, b.r));
            // A transparent pixel keeps its blended colour; only its alpha is zeroed.
            out[3] = punchThrough && modulation == 2 ? 0 : pvrtcAlphaByte(mix(a.a, b.a));
        }
    }
}

void convertYCoCgToArgb(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height) {
    const size_t count = size_t(width) * height;
    for (size_t i = 0; i < count; ++i, source += 4, destination += 4) {
        // Luma sits in the fourth byte and alpha in the first, and both chroma values are centred
        // on 128. All four are read before anything is written, so source and destination may be
        // the same buffer.
        const int32_t a = source[0], cg = source[1] - 128, co = source[2] - 128, y = source[3];
        // With luma 100, `co` 30 and `cg` 10, blue is 60, green 110 and red 120.
        destination[0] = clampToByte(y - co - cg);
        destination[1] = clampToByte(y + cg);
        destination[2] = clampToByte(y + co - cg);
        destination[3] = uint8_t(a);
    }
}

}  // namespace stage3d

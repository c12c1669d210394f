#pragma once
// The variable-length code tables of ITU-T H.263 that Sorenson Spark video uses, in one
// stored form: a count, the value of the first entry, then per entry its code length in
// bits and its code, right-aligned. Entry i codes the value base + i.

#include <cstdint>

namespace coreplayer {

struct CodeTableEntry {
    int16_t length;
    int16_t code;
};

struct CodeTable {
    int16_t count;
    int16_t base;
    const CodeTableEntry* entries;
};

namespace H263 {

// MCBPC of I pictures: value = 4 x type (0 intra, 1 intra with quantiser change) + CBPC;
// 8 is stuffing.
extern const CodeTable kIntraMcbpc;
// MCBPC of P pictures: value = 4 x type (0 inter, 1 with quantiser change, 2 four
// vectors, 3 intra, 4 intra with quantiser change) + CBPC; 20 is stuffing.
extern const CodeTable kInterMcbpc;
// CBPY as read for an intra macroblock.
extern const CodeTable kCbpy;
// Motion vector differences in half-pel units, -32 to 31.
extern const CodeTable kMvd;
// Transform coefficient events without their sign bit: 0 to 101, then 102 = ESCAPE.
extern const CodeTable kTcoef;
constexpr int32_t kTcoefEscape = 102;
constexpr int32_t kTcoefFirstLast = 58;
extern const int8_t kTcoefLevel[102];
extern const int8_t kTcoefRun[102];
// The scan order of transform coefficients: scan position to raster index of the 8x8 block.
extern const uint8_t kZigzag[64];

}  // namespace H263

}  // namespace coreplayer

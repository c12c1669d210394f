#pragma once
// The integer lifting steps of the JPEG XR transforms: the core transform of 4 x 4
// blocks and the overlap filters across block edges. Every shift right is arithmetic
// and every step works in place on the values it is given by pointer, so a caller
// filters across macroblock and tile buffers without copying.
//
// The core transform's 16 values are in the order the transform works in: position
// i of a block is the sample kCoreToRaster[i] in raster order (the four values of
// each 2 x 2 corner of the block together).

#include <cstdint>

namespace codecs::jpegxr {

extern const uint8_t kCoreToRaster[16];

inline void jxrSwap(int32_t& a, int32_t& b) {
    const int32_t t = a;
    a = b;
    b = t;
}
inline void jxrLiftForward2(int32_t& a, int32_t& b) {
    a -= (b + 1) >> 1;
    b += a;
}
inline void jxrLiftInverse2(int32_t& a, int32_t& b) {
    b -= a;
    a += (b + 1) >> 1;
}
void jxrHadamard2x2(int32_t& c0, int32_t& c1, int32_t& c2, int32_t& c3);
void jxrOverlapRotatePost(int32_t& a, int32_t& b);
void jxrOverlapRotatePre(int32_t& a, int32_t& b);
void jxrOverlapPostFilter2(int32_t& a, int32_t& b);
void jxrOverlapPreFilter2(int32_t& a, int32_t& b);
void jxrOverlapPostFilter2x2(int32_t& a, int32_t& b, int32_t& c, int32_t& d);
void jxrOverlapPreFilter2x2(int32_t& a, int32_t& b, int32_t& c, int32_t& d);
void jxrOverlapPostFilter4Edge(int32_t& a, int32_t& b, int32_t& c, int32_t& d);
void jxrOverlapPreFilter4Edge(int32_t& a, int32_t& b, int32_t& c, int32_t& d);
// The 16 samples around a corner shared by four blocks, p[0]-p[3] the first row.
void jxrOverlapPostFilter4x4(int32_t* const p[16]);
// The second-stage inverse core transform of a macroblock: 16 values whose
// coefficients are in the transform's order in, the DC of block (row r, column c) at
// 4c + r out.
void jxrInverseCoreTransformOfBlockDcs(int32_t* values);
// The inverse core transform of one block, in the transform's order.
void jxrInverseCoreTransform4x4InPlace(int32_t* c);

}  // namespace codecs::jpegxr

#pragma once
// The integer lifting steps of the JPEG XR transforms: the core transform of 4 x 4
// blocks and the overlap filters across block edges. Every shift right is arithmetic
// and every step works in place on the values it is given by pointer, so a caller
// filters across macroblock and tile buffers without copying.
//
// The core transform takes its 16 values in column-major order of the 4 x 4 grid (of
// samples in a block, or of blocks in a macroblock), the DC first, and leaves the
// results in the same order.

#include <cstdint>

namespace codecs::jpegxr {

inline void jxrSwap(int32_t& a, int32_t& b) {
    const int32_t t = a;
    a = b;
    b = t;
}
// Sums and differences wrap around as 32-bit arithmetic (damaged data stays defined).
inline void jxrLiftForward2(int32_t& a, int32_t& b) {
    a = int32_t(uint32_t(a) - uint32_t((int64_t(b) + 1) >> 1));
    b = int32_t(uint32_t(b) + uint32_t(a));
}
inline void jxrLiftInverse2(int32_t& a, int32_t& b) {
    b = int32_t(uint32_t(b) - uint32_t(a));
    a = int32_t(uint32_t(a) + uint32_t((int64_t(b) + 1) >> 1));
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
// Its exact inverse, the encoder's.
void jxrOverlapPreFilter4x4(int32_t* const p[16]);
// The inverse core transform of 16 values; the result at (row r, column c) of the
// grid lands at 4c + r.
void jxrInverseCoreTransform4x4InPlace(int32_t* values);
// The same for 16 values of which only the DC (values[0]) may be nonzero, in a few
// steps: `values` is written whole.
void jxrInverseCoreTransformDcOnly(int32_t dc, int32_t* values);
// The forward core transform, its exact integer inverse: 16 values in the same
// column-major order in, the DC at 0 and the 15 others in the inverse's input order out.
void jxrForwardCoreTransform4x4(int32_t* values);

}  // namespace codecs::jpegxr

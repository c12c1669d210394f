// The encoder's forward core transform and 4 x 4 overlap pre-filter: every lifting
// step of the decoder's inverse transform and post-filter undone in the opposite
// order, so that the decoder gets the samples back exactly.

#include "codecs/image/jpegxr/JxrTransform.h"

namespace codecs::jpegxr {

namespace {

// Undoes the inverse transform's first butterfly (the one rounding up).
void forwardHadamardUp(int32_t& a, int32_t& b, int32_t& c, int32_t& d) {
    a += d;
    b -= c;
    const int32_t t = (a - b + 1) >> 1;
    const int32_t oldC = c;
    c = t - d;
    d = t - oldC;
    a -= d;
    b += c;
}

// Undoes the inverse transform's odd part.
void forwardOdd(int32_t& a, int32_t& b, int32_t& c, int32_t& d) {
    a += d;
    b -= c;
    d = ((a + 1) >> 1) - d;
    c += (b + 1) >> 1;
    d -= (c * 3 + 4) >> 3;
    c += (d * 3 + 4) >> 3;
    b -= (a * 3 + 4) >> 3;
    a += (b * 3 + 4) >> 3;
    c -= (a + 1) >> 1;
    d += b >> 1;
    a += c;
    b -= d;
}

// Undoes the rotation of an odd-odd quadrant, whose first two lifts round by
// `firstRounding` and `secondRounding` (they differ between the core transform and
// the overlap filter).
void undoRotateOddOdd(int32_t& a, int32_t& b, int32_t& c, int32_t& d, int32_t firstRounding,
                      int32_t secondRounding) {
    d += a;
    c -= b;
    const int32_t t1 = d >> 1;
    const int32_t t2 = c >> 1;
    a -= t1;
    b += t2;
    a += (b * 3 + 4) >> 3;
    b -= (a * 3 + secondRounding) >> 2;
    a += (b * 3 + firstRounding) >> 3;
    b -= t2;
    a += t1;
    c += b;
    d -= a;
}

// Undoes the inverse transform's odd-odd rotation.
void forwardOddOdd(int32_t& a, int32_t& b, int32_t& c, int32_t& d) {
    b = -b;
    c = -c;
    undoRotateOddOdd(a, b, c, d, 3, 3);
}

// Undoes the rotation between two groups' single differences.
void undoRotateDifferences(int32_t& a, int32_t& b) {
    b -= (a + 1) >> 1;
    a += (b + 1) >> 1;
}

// Undoes the 4 x 4 post-filter's last step: the scaling of one group's sum and double
// difference folded into the butterfly back to samples.
void undoScaleAndRecombine(int32_t& sum, int32_t& across, int32_t& down, int32_t& difference) {
    const int32_t d1 = down, c1 = difference;
    const int32_t a1 = sum + c1, b1 = across - d1;
    const int32_t c = ((a1 - b1) >> 1) - c1;
    const int32_t d = d1 + (b1 >> 1);
    sum = a1 - ((d * 3 + 4) >> 3);
    across = b1 + c;
    down = c;
    difference = d;
}

}  // namespace

void jxrOverlapPreFilter4x4(int32_t* const p[16]) {
    // The groups of the post-filter, and its steps undone from the last.
    int32_t* const tl[4] = {p[5], p[4], p[1], p[0]};
    int32_t* const tr[4] = {p[6], p[7], p[2], p[3]};
    int32_t* const bl[4] = {p[9], p[8], p[13], p[12]};
    int32_t* const br[4] = {p[10], p[11], p[14], p[15]};
    for (int i = 0; i < 4; ++i) undoScaleAndRecombine(*tl[i], *tr[i], *bl[i], *br[i]);
    for (int i = 0; i < 4; ++i) jxrOverlapRotatePre(*tl[i], *br[i]);
    undoRotateDifferences(*tr[0], *tr[2]);
    undoRotateDifferences(*tr[1], *tr[3]);
    undoRotateDifferences(*bl[0], *bl[1]);
    undoRotateDifferences(*bl[2], *bl[3]);
    undoRotateOddOdd(*br[0], *br[1], *br[2], *br[3], 6, 2);
    for (int i = 0; i < 4; ++i) jxrHadamard2x2(*tl[i], *tr[i], *bl[i], *br[i]);
}

void jxrForwardCoreTransform4x4(int32_t* b) {
    // The 2 x 2 butterflies are their own inverses.
    jxrHadamard2x2(b[5], b[9], b[6], b[10]);
    jxrHadamard2x2(b[1], b[13], b[2], b[14]);
    jxrHadamard2x2(b[4], b[8], b[7], b[11]);
    jxrHadamard2x2(b[0], b[12], b[3], b[15]);
    forwardOddOdd(b[10], b[14], b[11], b[15]);
    forwardOdd(b[8], b[12], b[9], b[13]);
    forwardOdd(b[2], b[3], b[6], b[7]);
    forwardHadamardUp(b[0], b[4], b[1], b[5]);
}

}  // namespace codecs::jpegxr

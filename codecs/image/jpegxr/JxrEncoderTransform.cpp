// The encoder's forward core transform: every lifting step of the inverse transform
// undone in the opposite order, so that the decoder gets the samples back exactly.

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

// Undoes the inverse transform's odd-odd rotation.
void forwardOddOdd(int32_t& a, int32_t& b, int32_t& c, int32_t& d) {
    b = -b;
    c = -c;
    d += a;
    c -= b;
    const int32_t t1 = d >> 1;
    const int32_t t2 = c >> 1;
    a -= t1;
    b += t2;
    a += (b * 3 + 4) >> 3;
    b -= (a * 3 + 3) >> 2;
    a += (b * 3 + 3) >> 3;
    b -= t2;
    a += t1;
    c += b;
    d -= a;
}

}  // namespace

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

#include "codecs/image/jpegxr/JxrTransform.h"

namespace codecs::jpegxr {

namespace {

// A 32-bit value whose sums, differences and products wrap around instead of
// overflowing, and whose right shifts are arithmetic: the lifting steps give the same
// results as plain 32-bit arithmetic on valid data and stay defined on damaged data.
struct WrappingValue {
    uint32_t bits;
    WrappingValue(int32_t v) : bits(uint32_t(v)) {}  // NOLINT: integers lift implicitly
    int32_t value() const { return int32_t(bits); }
    friend WrappingValue operator+(WrappingValue a, WrappingValue b) { return fromBits(a.bits + b.bits); }
    friend WrappingValue operator-(WrappingValue a, WrappingValue b) { return fromBits(a.bits - b.bits); }
    friend WrappingValue operator*(WrappingValue a, WrappingValue b) { return fromBits(a.bits * b.bits); }
    friend WrappingValue operator>>(WrappingValue a, int n) { return WrappingValue(a.value() >> n); }
    WrappingValue operator-() const { return fromBits(0u - bits); }
    WrappingValue& operator+=(WrappingValue b) { return *this = *this + b; }
    WrappingValue& operator-=(WrappingValue b) { return *this = *this - b; }
    static WrappingValue fromBits(uint32_t b) { return WrappingValue(int32_t(b)); }
};

}  // namespace

namespace {

// The steps of the transforms and filters, inlined into each of them.
[[gnu::always_inline]] inline void hadamard2x2(int32_t& c0Ref, int32_t& c1Ref, int32_t& c2Ref,
                                               int32_t& c3Ref) {
    WrappingValue c0 = c0Ref, c1 = c1Ref, c2 = c2Ref, c3 = c3Ref;
    const WrappingValue s = c0 + c3;
    const WrappingValue t = c1 - c2;
    const WrappingValue h = (s - t) >> 1;
    const WrappingValue oldC2 = c2, oldC3 = c3;
    c2 = h - oldC3;
    c3 = h - oldC2;
    c0 = s - c3;
    c1 = t + c2;
    c0Ref = c0.value();
    c1Ref = c1.value();
    c2Ref = c2.value();
    c3Ref = c3.value();
}

[[gnu::always_inline]] inline void rotatePostValues(int32_t& aRef, int32_t& bRef) {
    WrappingValue a = aRef, b = bRef;
    a += b;
    b = (a >> 1) - b;
    a += (3 * b) >> 3;
    b -= a >> 10;
    b += a >> 7;
    b += (3 * a) >> 4;
    aRef = a.value();
    bRef = b.value();
}

}  // namespace

void jxrHadamard2x2(int32_t& c0, int32_t& c1, int32_t& c2, int32_t& c3) {
    hadamard2x2(c0, c1, c2, c3);
}

void jxrOverlapRotatePost(int32_t& a, int32_t& b) {
    rotatePostValues(a, b);
}

void jxrOverlapRotatePre(int32_t& aRef, int32_t& bRef) {
    WrappingValue a = aRef, b = bRef;
    b -= (3 * a) >> 4;
    b -= a >> 7;
    b += a >> 10;
    a -= (3 * b) >> 3;
    b = (a >> 1) - b;
    a -= b;
    aRef = a.value();
    bRef = b.value();
}

namespace {

[[gnu::always_inline]] inline void rotatePost(WrappingValue& a, WrappingValue& b) {
    int32_t x = a.value(), y = b.value();
    rotatePostValues(x, y);
    a = x, b = y;
}

[[gnu::always_inline]] inline void rotatePre(WrappingValue& a, WrappingValue& b) {
    int32_t x = a.value(), y = b.value();
    jxrOverlapRotatePre(x, y);
    a = x, b = y;
}

}  // namespace

void jxrOverlapPostFilter2(int32_t& aRef, int32_t& bRef) {
    WrappingValue a = aRef, b = bRef;
    b += (a + 2) >> 2;
    a += (b + 1) >> 1;
    a += b >> 5;
    a += b >> 9;
    a += b >> 13;
    b += (a + 2) >> 2;
    aRef = a.value();
    bRef = b.value();
}

void jxrOverlapPreFilter2(int32_t& aRef, int32_t& bRef) {
    WrappingValue a = aRef, b = bRef;
    b -= (a + 2) >> 2;
    a -= b >> 13;
    a -= b >> 9;
    a -= b >> 5;
    a -= (b + 1) >> 1;
    b -= (a + 2) >> 2;
    aRef = a.value();
    bRef = b.value();
}

namespace {

// The 2 x 2 filters: the same butterflies around the 2-point filter of their direction.
[[gnu::always_inline]] inline void overlap2x2(int32_t& aRef, int32_t& bRef, int32_t& cRef, int32_t& dRef,
                                              void (*filter2)(int32_t&, int32_t&)) {
    WrappingValue a = aRef, b = bRef, c = cRef, d = dRef;
    a += d;
    b += c;
    d -= (a + 1) >> 1;
    c -= (b + 1) >> 1;
    aRef = a.value(), bRef = b.value();
    filter2(aRef, bRef);
    a = aRef, b = bRef;
    d += (a + 1) >> 1;
    c += (b + 1) >> 1;
    a -= d;
    b -= c;
    aRef = a.value(), bRef = b.value(), cRef = c.value(), dRef = d.value();
}

}  // namespace

void jxrOverlapPostFilter2x2(int32_t& a, int32_t& b, int32_t& c, int32_t& d) {
    overlap2x2(a, b, c, d, jxrOverlapPostFilter2);
}

void jxrOverlapPreFilter2x2(int32_t& a, int32_t& b, int32_t& c, int32_t& d) {
    overlap2x2(a, b, c, d, jxrOverlapPreFilter2);
}

void jxrOverlapPostFilter4Edge(int32_t& aRef, int32_t& bRef, int32_t& cRef, int32_t& dRef) {
    WrappingValue a = aRef, b = bRef, c = cRef, d = dRef;
    a += d;
    b += c;
    d -= (a + 1) >> 1;
    c -= (b + 1) >> 1;
    rotatePost(a, d);
    rotatePost(b, c);
    a += (3 * d + 4) >> 3;
    b += (3 * c + 4) >> 3;
    d -= a >> 1;
    c -= b >> 1;
    a += d;
    b += c;
    d = -d;
    c = -c;
    c -= (d + 1) >> 1;
    d += (c + 1) >> 1;
    d += (a + 1) >> 1;
    c += (b + 1) >> 1;
    a -= d;
    b -= c;
    aRef = a.value();
    bRef = b.value();
    cRef = c.value();
    dRef = d.value();
}

void jxrOverlapPreFilter4Edge(int32_t& aRef, int32_t& bRef, int32_t& cRef, int32_t& dRef) {
    WrappingValue a = aRef, b = bRef, c = cRef, d = dRef;
    a += d;
    b += c;
    d -= (a + 1) >> 1;
    c -= (b + 1) >> 1;
    d -= (c + 1) >> 1;
    c += (d + 1) >> 1;
    d = -d;
    c = -c;
    a -= d;
    b -= c;
    d += a >> 1;
    c += b >> 1;
    a -= (3 * d + 4) >> 3;
    b -= (3 * c + 4) >> 3;
    rotatePre(a, d);
    rotatePre(b, c);
    d += (a + 1) >> 1;
    c += (b + 1) >> 1;
    a -= d;
    b -= c;
    aRef = a.value();
    bRef = b.value();
    cRef = c.value();
    dRef = d.value();
}

namespace {

// The rotation of an odd-odd quadrant between two butterflies; the roundings of its
// first two lifts differ between the core transform and the overlap filter.
[[gnu::always_inline]] inline void rotateOddOdd(int32_t& aRef, int32_t& bRef, int32_t& cRef, int32_t& dRef,
                                                int32_t firstRounding, int32_t secondRounding) {
    WrappingValue a = aRef, b = bRef, c = cRef, d = dRef;
    d += a;
    c -= b;
    const WrappingValue t1 = d >> 1;
    const WrappingValue t2 = c >> 1;
    a -= t1;
    b += t2;
    a -= (b * 3 + firstRounding) >> 3;
    b += (a * 3 + secondRounding) >> 2;
    a -= (b * 3 + 4) >> 3;
    b -= t2;
    a += t1;
    c += b;
    d -= a;
    aRef = a.value();
    bRef = b.value();
    cRef = c.value();
    dRef = d.value();
}

// The odd-odd quadrant's rotation inside the 4 x 4 overlap filter.
[[gnu::always_inline]] inline void rotateOddOddPost(int32_t& a, int32_t& b, int32_t& c, int32_t& d) {
    rotateOddOdd(a, b, c, d, 6, 2);
}

// The core transform's odd and odd-odd parts.
[[gnu::always_inline]] inline void inverseOdd(int32_t& aRef, int32_t& bRef, int32_t& cRef, int32_t& dRef) {
    WrappingValue a = aRef, b = bRef, c = cRef, d = dRef;
    b += d;
    a -= c;
    d -= b >> 1;
    c += (a + 1) >> 1;
    a -= (b * 3 + 4) >> 3;
    b += (a * 3 + 4) >> 3;
    c -= (d * 3 + 4) >> 3;
    d += (c * 3 + 4) >> 3;
    c -= (b + 1) >> 1;
    d = ((a + 1) >> 1) - d;
    b += c;
    a -= d;
    aRef = a.value();
    bRef = b.value();
    cRef = c.value();
    dRef = d.value();
}

[[gnu::always_inline]] inline void inverseOddOdd(int32_t& a, int32_t& b, int32_t& c, int32_t& d) {
    rotateOddOdd(a, b, c, d, 3, 3);
    b = (-WrappingValue(b)).value();
    c = (-WrappingValue(c)).value();
}

// The first butterfly of the inverse transform, rounding up.
[[gnu::always_inline]] inline void hadamardUp(int32_t& aRef, int32_t& bRef, int32_t& cRef, int32_t& dRef) {
    WrappingValue a = aRef, b = bRef, c = cRef, d = dRef;
    a += d;
    b -= c;
    const WrappingValue t = (a - b + 1) >> 1;
    const WrappingValue oldC = c;
    c = t - d;
    d = t - oldC;
    a -= d;
    b += c;
    aRef = a.value();
    bRef = b.value();
    cRef = c.value();
    dRef = d.value();
}

// The last step of the 4 x 4 filter: the scaling of the sum and the double difference
// of one group, folded into the inverse butterfly that brings the group back to
// samples.
[[gnu::always_inline]] inline void scaleAndRecombine(int32_t& sum, int32_t& across, int32_t& down,
                                                     int32_t& difference) {
    WrappingValue a = sum, b = across, c = down, d = difference;
    b -= c;
    a += (d * 3 + 4) >> 3;
    d -= b >> 1;
    c = ((a - b) >> 1) - c;
    down = d.value();
    difference = c.value();
    sum = (a - c).value();
    across = (b + d).value();
}

// The rotation between two groups' single differences.
[[gnu::always_inline]] inline void rotateDifferences(int32_t& aRef, int32_t& bRef) {
    WrappingValue a = aRef, b = bRef;
    a -= (b + 1) >> 1;
    b += (a + 1) >> 1;
    aRef = a.value();
    bRef = b.value();
}

}  // namespace

void jxrOverlapPostFilter4x4(int32_t* const p[16]) {
    // The four groups of samples placed alike around the corner, each taken from its
    // quadrant: nearest the corner, along the row, along the column, diagonal. They are
    // filtered as local values, which stay in registers, and stored at the end.
    int32_t tl[4] = {*p[5], *p[4], *p[1], *p[0]};
    int32_t tr[4] = {*p[6], *p[7], *p[2], *p[3]};
    int32_t bl[4] = {*p[9], *p[8], *p[13], *p[12]};
    int32_t br[4] = {*p[10], *p[11], *p[14], *p[15]};
    // Butterflies: the sums land in the top-left quadrant, the double differences in
    // the bottom-right one.
    for (int i = 0; i < 4; ++i) hadamard2x2(tl[i], tr[i], bl[i], br[i]);
    rotateOddOddPost(br[0], br[1], br[2], br[3]);
    rotateDifferences(bl[2], bl[3]);
    rotateDifferences(bl[0], bl[1]);
    rotateDifferences(tr[1], tr[3]);
    rotateDifferences(tr[0], tr[2]);
    for (int i = 0; i < 4; ++i) rotatePostValues(tl[i], br[i]);
    for (int i = 0; i < 4; ++i) scaleAndRecombine(tl[i], tr[i], bl[i], br[i]);
    *p[5] = tl[0], *p[4] = tl[1], *p[1] = tl[2], *p[0] = tl[3];
    *p[6] = tr[0], *p[7] = tr[1], *p[2] = tr[2], *p[3] = tr[3];
    *p[9] = bl[0], *p[8] = bl[1], *p[13] = bl[2], *p[12] = bl[3];
    *p[10] = br[0], *p[11] = br[1], *p[14] = br[2], *p[15] = br[3];
}

void jxrInverseCoreTransform4x4InPlace(int32_t* b) {
    hadamardUp(b[0], b[4], b[1], b[5]);
    inverseOdd(b[2], b[3], b[6], b[7]);
    inverseOdd(b[8], b[12], b[9], b[13]);
    inverseOddOdd(b[10], b[14], b[11], b[15]);
    hadamard2x2(b[0], b[12], b[3], b[15]);
    hadamard2x2(b[4], b[8], b[7], b[11]);
    hadamard2x2(b[1], b[13], b[2], b[14]);
    hadamard2x2(b[5], b[9], b[6], b[10]);
}

void jxrInverseCoreTransformDcOnly(int32_t dc, int32_t* b) {
    // The first butterfly leaves d - t at 0 and t at 4, 1 and 5 (t = (d + 1) / 2), the
    // odd parts stay zero, and each last butterfly with one nonzero input x gives
    // x - x / 2 to its first place and x / 2 to its other three.
    const WrappingValue d = dc;
    const WrappingValue t = (d + 1) >> 1;
    const WrappingValue a = d - t;
    const int32_t aHalf = (a >> 1).value(), tHalf = (t >> 1).value();
    const int32_t aFirst = (a - aHalf).value(), tFirst = (t - tHalf).value();
    b[0] = aFirst, b[12] = b[3] = b[15] = aHalf;
    b[4] = b[1] = b[5] = tFirst;
    b[8] = b[7] = b[11] = b[13] = b[2] = b[14] = b[9] = b[6] = b[10] = tHalf;
}

}  // namespace codecs::jpegxr

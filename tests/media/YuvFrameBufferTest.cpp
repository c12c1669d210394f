/*
 * Checks how YuvFrameBuffer stores copied pictures, when it replaces its converter, and which
 * matrix computeYuvToRgbMatrix returns for two colour spaces. The copy test fills whole planes
 * with one value derived from a seed, so a single sample tells both the picture and the plane it
 * came from. The matrix test works its expected values out in double from the luma coefficients
 * and the primaries.
 */
#include "media/video/YuvFrameBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace coreplayer;

namespace {

// The handle points into this object's vectors, so a copy's handle would still refer to the
// source. Strides are wider than the rows, and chroma sizes round up: 20x9 gives strides 28 and 14
// and five chroma rows.
struct Picture {
    std::vector<uint8_t> y, u, v;
    SoftwareVideoHandle handle;
    Picture(int32_t width, int32_t height, uint8_t seed) {
        const uint32_t lumaStride = uint32_t(width) + 8, chromaStride = uint32_t(width + 1) / 2 + 4;
        y.assign(size_t(lumaStride) * height, seed);
        u.assign(size_t(chromaStride) * ((height + 1) / 2), uint8_t(seed + 1));
        v.assign(u.size(), uint8_t(seed + 2));
        handle.width = width;
        handle.height = height;
        handle.planes = {y.data(), u.data(), v.data(), nullptr};
        handle.lumaStride = lumaStride;
        handle.chromaStride = chromaStride;
    }
};

}  // namespace

TEST(YuvFrameBuffer, SameGeometryKeepsItsAllocationAndAnotherHeightReallocates) {
    YuvFrameBuffer buffer;
    Picture first(20, 9, 10), second(20, 9, 50), taller(20, 12, 90);
    buffer.copyPlanes(first.handle, 0, 0);
    ASSERT_EQ(buffer.layout(), YuvFrameBuffer::kLayoutThreePlanes);
    const uint8_t* allocation = buffer.allocation();
    buffer.copyPlanes(second.handle, 0, 0);
    // The same pointer proves reuse, and the 50 below proves that the second picture's samples
    // replaced the first's.
    EXPECT_EQ(buffer.allocation(), allocation);
    EXPECT_EQ(buffer.planes().y[0], 50);
    // An odd height gets (height + 1) / 2 chroma rows, all copied.
    EXPECT_EQ(buffer.planes().v[4 * buffer.chromaStride()], 52);
    buffer.copyPlanes(taller.handle, 0, 0);
    EXPECT_EQ(buffer.height(), 12u);
    // Twelve luma rows give six chroma rows; row 5 is the last, and 91 is the seed plus one for U.
    EXPECT_EQ(buffer.planes().u[5 * buffer.chromaStride()], 91);
    buffer.copyPlanes(taller.handle, 20, 0);
    EXPECT_EQ(buffer.width(), 20u);
    SoftwareVideoHandle empty;
    buffer.copyPlanes(empty, 0, 0);
    EXPECT_EQ(buffer.layout(), YuvFrameBuffer::kLayoutEmpty);
}

TEST(YuvFrameBuffer, ColourSpaceChangesDropTheConverter) {
    YuvFrameBuffer buffer;
    YuvRgbConverter* first = buffer.converter();
    ASSERT_NE(first, nullptr);
    // A fresh buffer already has space 0 in studio range, so this call changes nothing and the
    // converter must survive.
    buffer.setColorSpace(0, false);
    EXPECT_EQ(buffer.converter(), first);
    buffer.setColorSpace(1, false);
    // A new converter may land on the old one's address, so the matrix is compared, not the
    // pointer.
    YuvRgbConverter* second = buffer.converter();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->matrix(), 1);
    // An out-of-range space falls back to 0, while the range flag still takes effect.
    buffer.setColorSpace(UINT32_MAX, true);
    EXPECT_EQ(buffer.colourSpace(), 0u);
    EXPECT_TRUE(buffer.converter()->fullRange());
}

TEST(YuvFrameBuffer, MatrixTakesTheCoefficientsThroughThePrimaries) {
    // BT.709's primaries are those the XYZ to RGB matrix inverts, so its matrix stays the
    // plain coefficient matrix; BT.601's primaries move it.
    const double chroma = 255.0 / 224.0, kb = 0.0722, kr = 0.2126, kg = 1 - kb - kr;
    // Rows are blue, green, red and columns luma, Cb, Cr. The Cb gain of blue is (2 - 2 * 0.0722)
    // * 255 / 224, about 2.112.
    const double bt709[9] = {1.1643835,
                             (2 - 2 * kb) * chroma,
                             0,
                             1.1643835,
                             -kb * (2 - 2 * kb) * chroma / kg,
                             -kr * (2 - 2 * kr) * chroma / kg,
                             1.1643835,
                             0,
                             (2 - 2 * kr) * chroma};
    float m[9];
    computeYuvToRgbMatrix(1, false, m);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], bt709[i], 0.01) << i;
    computeYuvToRgbMatrix(1, true, m);
    EXPECT_NEAR(m[0], 1.0, 0.01);
    EXPECT_NEAR(m[1], 2 - 2 * kb, 0.01);

    float bt601[9];
    computeYuvToRgbMatrix(0, false, bt601);
    // Row 0 of the coefficient matrix (1.1643835, 2.0172, 0) times the space-0 primaries,
    // then column 0 of the XYZ to RGB matrix.
    const double l = 1.1643835, c = (2 - 2 * 0.114) * chroma;
    const double x = l * 0.4306 + c * 0.2220, y = l * 0.3415 + c * 0.7066, z = l * 0.1783 + c * 0.0713;
    EXPECT_NEAR(bt601[0], x * 3.2405 + y * -0.9683 + z * 0.0556, 1e-4);
    // Guards against the primaries being left out: the expected entry is about 1.330, against
    // 1.164 in the plain coefficient matrix.
    EXPECT_GT(std::fabs(bt601[0] - 1.1643835), 0.02);
}

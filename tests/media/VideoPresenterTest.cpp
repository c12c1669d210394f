// The software presenter of stage video and its surfaces: the front bitmap outlives a
// surface's resize until the next present, pictures convert into an even number of
// columns, in bands over the pool for tall ones, the converter follows the plane's
// colour matrix, RGB rows copy in opaque, and the software-presentation setting marks
// every surface.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/jobs/BackgroundThreadManager.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/vmpi/SpinLock.h"
#include "media/video/VideoPresenter.h"
#include "media/video/YuvFrameBuffer.h"
#include "render/bitmaps/SBitmapCore.h"

namespace coreplayer {
namespace {

// Y, U and V planes of a gradient, tightly packed.
struct Planes {
    // Chroma rounds up in both directions, so a 7 by 4 picture gets 4 by 2 samples in U and V, and
    // an odd last column or row still has a sample to read.
    Planes(int32_t width, int32_t height) : width(width), height(height) {
        y.resize(size_t(width) * height);
        const size_t chroma = size_t((width + 1) / 2) * ((height + 1) / 2);
        u.resize(chroma);
        v.resize(chroma);
        // The cast wraps the gradient: sample 79 is 253 and sample 80 is 0, so large pictures run
        // through dark and bright values repeatedly.
        for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(16 + i * 3);
        for (size_t i = 0; i < chroma; ++i) {
            u[i] = uint8_t(90 + i * 5);
            v[i] = uint8_t(170 - i * 7);
        }
    }
    // The pointers lead into this object's vectors, so the Planes must stay alive and unresized
    // while a surface reads the table.
    PlaneTable table() const { return {y.data(), u.data(), v.data(), nullptr}; }
    uint32_t chromaStride() const { return uint32_t((width + 1) / 2); }
    // Pixel (x, row) as the converter of `space` and `fullRange` gives it.
    uint32_t expected(int32_t x, int32_t row, int32_t space = 0, bool fullRange = false) const {
        // The expected colour comes from the same converter class the surface uses, so a
        // comparison checks which samples, matrix and range were chosen, not the colour arithmetic
        // itself.
        std::unique_ptr<YuvRgbConverter> converter(YuvRgbConverter::create(space, fullRange));
        // Halving both coordinates shares one chroma sample among a 2 by 2 block. In a 7 wide
        // picture, pixel (5, 3) takes chroma row 1, column 2, which is index 1 * 4 + 2 = 6.
        const size_t c = size_t(row / 2) * chromaStride() + size_t(x / 2);
        return converter->convert(y[size_t(row) * width + x], u[c], v[c]);
    }

    int32_t width, height;
    std::vector<uint8_t> y, u, v;
};

// Reads one pixel as a 32-bit word, with the bits locked just for the copy. The offset is computed
// in 64 bits, and memcpy avoids reading a byte pointer through a wider type.
uint32_t pixelAt(render::SBitmapCore& bitmap, int32_t x, int32_t y) {
    bitmap.lockBits(false);
    uint32_t word;
    std::memcpy(&word, bitmap.getBits() + int64_t(y) * bitmap.rowBytes.get() + int64_t(x) * 4, 4);
    bitmap.unlockBits();
    return word;
}

class VideoPresenterTest : public ::testing::Test {
protected:
    // Sizes the presenter and makes buffer 0 current before returning that same surface, so what a
    // test puts in the surface is what its next present() hands back.
    VideoSurface& surfaceOf(VideoPresenter& presenter, int32_t width, int32_t height) {
        presenter.resize(width, height);
        presenter.currentBuffer = 0;
        return *presenter.surfaceAt(0);
    }
};

TEST_F(VideoPresenterTest, TheFrontBitmapOutlivesAResizeUntilTheNextPresent) {
    VideoPresenter presenter(nullptr, false, nullptr);
    VideoSurface& surface = surfaceOf(presenter, 8, 6);
    render::SBitmapCore* front = presenter.present();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->getWidth(), 8);
    // Resizes the surface directly, after its bitmap has been handed out as the front. If the
    // resize dropped that bitmap at once, the next two checks would read a bitmap that is gone.
    surface.resize(16, 12);
    EXPECT_EQ(front->getWidth(), 8) << "the bitmap on screen is left to the presenter";
    EXPECT_TRUE(front->hasBits());
    render::SBitmapCore* next = presenter.present();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getWidth(), 16);
    // The old pointer is passed here just to be looked up. Nothing may read through it after the
    // second present().
    EXPECT_FALSE(presenter.holdsBitmap(front)) << "the old front went at the present";
    EXPECT_TRUE(presenter.holdsBitmap(next));
}

TEST_F(VideoPresenterTest, AnOddWidthConvertsOneColumnLess) {
    VideoPresenter presenter(nullptr, false, nullptr);
    VideoSurface& surface = surfaceOf(presenter, 7, 4);
    const Planes planes(7, 4);
    surface.convert(planes.table(), 0, 4, 7, planes.chromaStride());
    EXPECT_FALSE(surface.converted()) << "nothing converts without a new frame";
    YuvFrameBuffer frame;
    // The planes supply the pixels. Taking even an empty frame is what lets the following
    // convert() do its work.
    surface.takeFrame(&frame);
    // The range begins at row 1 and reaches past the picture's four rows. It has to be cut to the
    // surface: rows 1 to 3 are written and row 0 keeps its zeros.
    surface.convert(planes.table(), 1, 10, 7, planes.chromaStride());
    EXPECT_TRUE(surface.converted());
    render::SBitmapCore& bitmap = *presenter.present();
    // Width 7 converts as 6 columns, so column 6 stays zero in every row, alpha byte included.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(pixelAt(bitmap, x, y), y >= 1 && x < 6 ? planes.expected(x, y) : 0u) << x << "," << y;
    EXPECT_FALSE(surface.converted()) << "given to the compositor";
}

TEST_F(VideoPresenterTest, TallPicturesConvertInBandsToTheSamePixels) {
    // The pool needs a heap, which may already exist in this process. The test creates one if
    // there is none and later destroys it just in that case, leaving a heap set up elsewhere
    // alone.
    const bool ownHeap = Zunder::GCHeap::instance() == nullptr;
    if (ownHeap) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    {
        // The inner scope makes the presenter, then the pool, then the lock go away before the
        // heap is destroyed. Declaring the presenter last means it is destroyed while its pool
        // still exists.
        Zunder::SpinLock acquisition;
        Zunder::BackgroundThreadManager pool(acquisition);
        VideoPresenter presenter(nullptr, false, &pool);
        VideoSurface& surface = surfaceOf(presenter, 20, 130);
        const Planes planes(20, 130);
        YuvFrameBuffer frame;
        surface.takeFrame(&frame);
        surface.convert(planes.table(), 0, 130, 20, planes.chromaStride());
        render::SBitmapCore& bitmap = *presenter.present();
        // Counting keeps a wrong band from printing up to 2600 separate failures.
        int mismatches = 0;
        for (int32_t y = 0; y < 130; ++y)
            for (int32_t x = 0; x < 20; ++x) mismatches += pixelAt(bitmap, x, y) != planes.expected(x, y);
        EXPECT_EQ(mismatches, 0);
    }
    if (ownHeap) Zunder::GCHeap::destroy();
}

// The plane's matrix names the colour space: BT.709 and SMPTE 240M by their Cb-to-blue
// entry, in either range, anything else BT.601. SMPTE 240M's entry is 1.8149 once its
// primaries are converted, not the bare 1.826.
TEST_F(VideoPresenterTest, TheConverterFollowsThePlanesColourMatrix) {
    struct Case {
        int32_t space;
        bool fullRange;
        int32_t chosen;
    };
    // Spaces 0 to 2 must come back as themselves, while space 3 must fall back to converter 0 and
    // still keep its full range.
    for (const Case c :
         {Case{1, false, 1}, Case{1, true, 1}, Case{2, false, 2}, Case{0, false, 0}, Case{3, true, 0}}) {
        SCOPED_TRACE(std::to_string(c.space) + (c.fullRange ? " full" : " limited"));
        VideoPresenter presenter(nullptr, false, nullptr);
        // As a frame source hands its plane its colour matrix.
        float matrix[9];
        computeYuvToRgbMatrix(uint32_t(c.space), c.fullRange, matrix);
        // Space 1 goes in as 17 with 0 for full range, and as 1 with 16 for limited range.
        presenter.setColorSpace(matrix, c.space + (c.fullRange ? 16 : 0), c.fullRange ? 0.0f : 16.0f);
        VideoSurface& surface = surfaceOf(presenter, 4, 2);
        const Planes planes(4, 2);
        YuvFrameBuffer frame;
        surface.takeFrame(&frame);
        surface.convert(planes.table(), 0, 2, 4, planes.chromaStride());
        // This has to stop the test on null, because the next two checks call through the
        // converter.
        ASSERT_NE(surface.converter(), nullptr);
        EXPECT_EQ(surface.converter()->matrix(), c.chosen);
        EXPECT_EQ(surface.converter()->fullRange(), c.fullRange);
        // The expectation uses the chosen space, not the one passed in. Pixel (3, 1) of the 4 by 2
        // picture reads the second chroma sample, so a wrong chroma column shows as well.
        EXPECT_EQ(pixelAt(*presenter.present(), 3, 1), planes.expected(3, 1, c.chosen, c.fullRange));
    }
}

TEST_F(VideoPresenterTest, RgbRowsCopyInOpaque) {
    VideoPresenter presenter(nullptr, false, nullptr);
    VideoSurface& surface = surfaceOf(presenter, 3, 2);
    // Each row is three 3-byte pixels and three bytes of padding, which gives the stride of 12
    // passed below. Ignoring the padding would shift the second row.
    const uint8_t rows24[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,
                              10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
    surface.copyRgb(rows24, 12, true);
    render::SBitmapCore& bitmap = *presenter.present();
    // The first byte lands in the lowest eight bits and the missing alpha is filled with 0xFF, so
    // bytes 1, 2, 3 become 0xFF030201.
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0xFF030201u);
    EXPECT_EQ(pixelAt(bitmap, 2, 0), 0xFF090807u) << "the last pixel of a row too";
    EXPECT_EQ(pixelAt(bitmap, 1, 1), 0xFF0F0E0Du);
    const uint32_t rows32[] = {0x80102030u, 1, 2, 3, 4, 5};
    surface.copyRgb(reinterpret_cast<const uint8_t*>(rows32), 12, false);
    // 32-bit words keep their own top byte: 0x80 stays, where the 24-bit copy puts 0xFF.
    EXPECT_EQ(pixelAt(*presenter.present(), 0, 0), 0x80102030u);
    int64_t rowBytes = 0;
    // The pointer is to column 1 of row 1. With three pixels to a row that is word 1 * 3 + 1 = 4
    // of rows32, whose value is 4.
    uint8_t* corner = surface.lockPixels(1, 1, rowBytes);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(rowBytes, 12);
    uint32_t word;
    std::memcpy(&word, corner, 4);
    EXPECT_EQ(word, 4u) << "row 1 is the second row of three pixels";
    // Column 3 is one past the last column of a 3 wide surface, so there is no pixel to point at.
    EXPECT_EQ(surface.lockPixels(3, 0, rowBytes), nullptr);
}

TEST_F(VideoPresenterTest, TheSoftwarePresentationSettingMarksEverySurface) {
    for (bool setting : {false, true}) {
        SCOPED_TRACE(setting ? "on" : "off");
        VideoPresenter presenter(nullptr, setting, nullptr);
        VideoSurface& surface = surfaceOf(presenter, 12, 8);
        YuvFrameBuffer frame;
        surface.takeFrame(&frame);
        surface.mark();
        EXPECT_TRUE(surface.marked());
        render::SBitmapCore& bitmap = *presenter.present();
        // With the setting off, mark() still leaves the surface marked, but no pixel changes.
        const uint32_t blue = setting ? 0xFF0000FFu : 0u;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                // The mark is two 4 by 4 squares in rows 1 to 4, at columns 1 to 4 and 6 to 9,
                // with column 5 left clear between them.
                const bool inMark = y >= 1 && y <= 4 && ((x >= 1 && x <= 4) || (x >= 6 && x <= 9));
                EXPECT_EQ(pixelAt(bitmap, x, y), inMark ? blue : 0u) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace coreplayer

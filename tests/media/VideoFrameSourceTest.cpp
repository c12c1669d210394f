// The picture conversion of video frame sources: whole pictures into 32-bit bitmaps on
// the calling thread and in bands over the background pool, the rasterizer's row and
// pixel reads, the scratch slots, the play state's count of running videos, and the
// Sorenson frame source decoding ffmpeg's Spark frames to the decoder's own pictures.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/jobs/BackgroundThreadManager.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/vmpi/SpinLock.h"
#include "media/video/ScreenVideoFrameSource.h"
#include "media/video/SorensonFrameSource.h"
#include "media/video/VideoFrameSource.h"
#include "media/video/Vp6FrameSource.h"
#include "media/video/codec/QuantTables.h"
#include "media/video/codec/SparkDecoder.h"
#include "media/video/codec/Vp6Decoder.h"
#include "render/bitmaps/SBitmapCore.h"
#include "tests/media/FfmpegOracle.h"
#include "tests/media/Vp6StreamWriter.h"

namespace coreplayer {
namespace {

// A planar 4:2:0 picture of gradients, each plane with a stride wider than its row.
struct TestPicture {
    // Builds the planes with padding after each row, so a row start worked out from the width
    // would read the wrong samples. At 37x479 the luma stride is 44, the chroma stride is 18
    // rounded up to 19 plus 5 = 24, and there are 240 chroma rows.
    TestPicture(int32_t width, int32_t height, bool withAlpha) {
        handle.width = width;
        handle.height = height;
        handle.lumaStride = uint32_t(width + 7);
        handle.chromaStride = uint32_t((width + 1) / 2 + 5);
        // Without alpha both the stride is 0 and the plane pointer is null.
        handle.alphaStride = withAlpha ? handle.lumaStride : 0;
        luma.resize(size_t(handle.lumaStride) * height);
        alpha.resize(withAlpha ? luma.size() : 0);
        const size_t chromaRows = size_t(height + 1) / 2;
        cb.resize(handle.chromaStride * chromaRows);
        cr.resize(cb.size());
        // The sums run past 255 and the casts keep the low byte, so the gradients repeat. The row
        // term makes the start of each luma row differ from a plain continuation of the row
        // before.
        for (size_t i = 0; i < luma.size(); ++i) luma[i] = uint8_t(i * 7 + i / handle.lumaStride * 3);
        for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i * 13);
        for (size_t i = 0; i < cb.size(); ++i) {
            cb[i] = uint8_t(64 + i * 5);
            // The subtraction goes below zero in unsigned arithmetic and still has a defined low
            // byte: i = 70 gives 200 - 210, stored as 246.
            cr[i] = uint8_t(200 - i * 3);
        }
        converter.reset(YuvRgbConverter::create(0, false));
        // The handle borrows the converter and the planes from this object, so the TestPicture has
        // to stay alive as long as anything reads through the handle.
        handle.converter = converter.get();
        handle.planes = {luma.data(), cb.data(), cr.data(), withAlpha ? alpha.data() : nullptr};
    }
    // The picture converted whole by the converter's own routine, top row first.
    std::vector<uint32_t> reference() const {
        // The rows are packed at four bytes a pixel, which lets the tests find pixel (x, y) at y *
        // width + x.
        std::vector<uint32_t> words(size_t(handle.width) * handle.height);
        PixelBufferDesc dest;
        dest.width = uint32_t(handle.width);
        dest.height = uint32_t(handle.height);
        dest.stride = uint32_t(handle.width) * 4;
        dest.pixels = reinterpret_cast<uint8_t*>(words.data());
        convertPictureToBuffer(&handle, &dest);
        return words;
    }

    SoftwareVideoHandle handle;
    std::vector<uint8_t> luma, cb, cr, alpha;
    std::unique_ptr<YuvRgbConverter> converter;
};

// Copies a 32-bit bitmap into packed words, top row first. Rows are found through rowBytes and
// only getWidth() pixels are taken from each, so padding never reaches a comparison.
std::vector<uint32_t> bitmapWords(render::SBitmapCore& bitmap) {
    std::vector<uint32_t> words;
    // The bits are read only between lock and unlock, so the words are copied out before the
    // unlock.
    bitmap.lockBits(false);
    const uint8_t* bits = bitmap.getBits();
    for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
        // The row number is widened to 64 bits before it is multiplied, so the byte offset cannot
        // overflow.
        const auto* row = reinterpret_cast<const uint32_t*>(bits + int64_t(y) * bitmap.rowBytes.get());
        words.insert(words.end(), row, row + bitmap.getWidth());
    }
    bitmap.unlockBits();
    return words;
}

// Makes a bitmap with its pixels allocated. A failed allocation marks the test as failed, but the
// bitmap is still returned.
std::unique_ptr<render::SBitmapCore> bitmapOf(int32_t format, int32_t width, int32_t height) {
    auto bitmap = std::make_unique<render::SBitmapCore>();
    EXPECT_TRUE(bitmap->allocBits(format, width, height, nullptr, false, true));
    return bitmap;
}

// Pictures of 480 rows and more go out in bands of whole chroma rows over the pool's
// workers, which are there when they are there; the bitmap is the same as one
// converted on the calling thread, for odd sizes and an alpha plane too.
TEST(VideoFrameConversionTest, BandsOverThePoolGiveThePictureConvertedWhole) {
    // The workers run their loop inside a heap entry frame.
    const bool ownHeap = Zunder::GCHeap::instance() == nullptr;
    // The heap is shared by the process, so it is made only if no other test has left one, and
    // only then destroyed at the end.
    if (ownHeap) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    Zunder::SpinLock acquisition;
    // The pool is built on the lock above, which is declared first and therefore outlives it.
    auto pool = std::make_unique<Zunder::BackgroundThreadManager>(acquisition);
    struct Case {
        int32_t width, height;
        bool alpha;
    };
    // The heights lie on both sides of the 480-row limit: 479 is just under it and 480 just on it.
    // 33x721 adds an odd width, an odd height and alpha to the banded path, and 16x9 is a small
    // picture with an odd height.
    for (const Case c :
         {Case{37, 479, false}, Case{40, 480, false}, Case{33, 721, true}, Case{16, 9, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TestPicture picture(c.width, c.height, c.alpha);
        auto bitmap = bitmapOf(render::SBitmapCore::kARGB32, c.width, c.height);
        ASSERT_TRUE(convertPictureToBitmap(picture.handle, *bitmap, pool.get()));
        EXPECT_EQ(bitmapWords(*bitmap), picture.reference());
    }
    // The workers have to be gone before the heap is destroyed, because their loops run inside it.
    pool.reset();
    if (ownHeap) Zunder::GCHeap::destroy();
}

// The calling thread takes a share too, so the height is divided by threads + 1 and rounded down
// to an even number; an odd band would split two rows that share a chroma row. 726 rows with 3
// threads give 181, then 180; 500 rows with 15 threads give 31, then 30. Rows left over, such as
// the last one of 721, are not part of the value.
TEST(VideoFrameConversionTest, BandsAreEqualSharesOfEvenRows) {
    struct Case {
        int32_t height, threads, rows;
    };
    for (const Case c : {Case{720, 3, 180}, Case{721, 3, 180}, Case{726, 3, 180}, Case{480, 15, 30},
                         Case{500, 15, 30}, Case{481, 0, 480}})
        EXPECT_EQ(conversionBandRows(c.height, c.threads), c.rows) << c.height << " rows, " << c.threads;
}

// Rows [first, end) alone, into a top-down and a bottom-up buffer, from an odd first
// row: each row keeps the chroma row of its own pair.
TEST(VideoFrameConversionTest, ARowRangeConvertsOnlyItsRowsInEitherRowOrder) {
    TestPicture picture(10, 12, false);
    const std::vector<uint32_t> whole = picture.reference();
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        // The filler shows which pixels were written: rows outside the range have to keep it.
        std::vector<uint32_t> out(whole.size(), 0x12345678u);
        uint8_t* memory = reinterpret_cast<uint8_t*>(out.data());
        const int64_t rowBytes = 10 * 4;
        // The pointer names picture row 0, not the first row converted. Bottom-up, that is byte 11
        // * 40 = 440, and row 3 lands at 440 - 3 * 40 = 320, which is memory row 8.
        uint8_t* firstRow = bottomUp ? memory + 11 * rowBytes : memory;
        // Row 3 is the second row of its pair and uses chroma row 1; row 4 starts the next pair
        // with chroma row 2. Counting the pairs from the first converted row would give wrong
        // colours here.
        convertPictureRows(picture.handle, firstRow, bottomUp ? -rowBytes : rowBytes, 10, 3, 8);
        for (int32_t y = 0; y < 12; ++y) {
            const int32_t memoryRow = bottomUp ? 11 - y : y;
            for (int32_t x = 0; x < 10; ++x) {
                const uint32_t got = out[size_t(memoryRow) * 10 + x];
                // Rows 3 to 7 must equal the whole conversion; row 8 is the end of the range and
                // stays untouched.
                EXPECT_EQ(got, y >= 3 && y < 8 ? whole[size_t(y) * 10 + x] : 0x12345678u) << x << "," << y;
            }
        }
    }
}

// One missing chroma plane is enough to refuse the picture. The second half uses a complete
// picture, so that refusal can come only from the 16-bit bitmap.
TEST(VideoFrameConversionTest, ConversionNeedsAllThreePlanes) {
    TestPicture picture(8, 8, false);
    picture.handle.planes.v = nullptr;
    auto bitmap = bitmapOf(render::SBitmapCore::kARGB32, 8, 8);
    EXPECT_FALSE(convertPictureToBitmap(picture.handle, *bitmap, nullptr));
    TestPicture whole(8, 8, false);
    auto sixteen = bitmapOf(render::SBitmapCore::kRGB555, 8, 8);
    EXPECT_FALSE(convertPictureToBitmap(whole.handle, *sixteen, nullptr)) << "only into 32-bit pixels";
}

// A source whose current picture the test sets.
class PictureSource final : public VideoFrameSource {
public:
    // The count may be null, as in the tests that do not look at the play state.
    explicit PictureSource(std::atomic<int32_t>* runningVideos) : VideoFrameSource(runningVideos, nullptr) {}
    const SoftwareVideoHandle* currentPicture() const override { return picture; }
    // Borrowed from the test; null means that the source has no picture.
    const SoftwareVideoHandle* picture = nullptr;

private:
    // Private, so a source cannot live on the stack or be deleted directly: it goes through
    // release().
    ~PictureSource() override = default;
};

// Lets unique_ptr give a source back with release() instead of delete, also when a failed ASSERT
// leaves the test early.
struct SourceDeleter {
    void operator()(VideoFrameSource* source) const { source->release(); }
};
using HeldSource = std::unique_ptr<PictureSource, SourceDeleter>;

TEST(VideoFrameSourceTest, TheRasterizersReadsNeedAPicture) {
    HeldSource source(new PictureSource(nullptr));
    uint32_t words[4] = {1, 2, 3, 4};
    uint16_t halves[4] = {1, 2, 3, 4};
    EXPECT_FALSE(source->sampleRow32(0, 0, 4, words));
    EXPECT_FALSE(source->samplePixel32(0, 0, words));
    EXPECT_FALSE(source->sampleRow16(0, 0, 4, halves, true));
    EXPECT_FALSE(source->samplePixel16(0, 0, halves, false));
    // A read that fails must leave the caller's memory as it was.
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(halves[0], 1u);
    auto bitmap = bitmapOf(render::SBitmapCore::kARGB32, 4, 4);
    EXPECT_FALSE(source->convertFrameToBitmap(*bitmap));

    TestPicture picture(8, 4, false);
    source->picture = &picture.handle;
    const std::vector<uint32_t> whole = picture.reference();
    // Coordinates are 16.16 fixed point, so 2 << 16 is column 2 and 1 << 16 is row 1. In a picture
    // 8 wide the four pixels start at word 8 + 2 = 10.
    ASSERT_TRUE(source->sampleRow32(2 << 16, 1 << 16, 4, words));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(words[i], whole[8 + 2 + size_t(i)]);
    // The last pixel of the picture: column 7 of row 3, word 31.
    ASSERT_TRUE(source->samplePixel32(7 << 16, 3 << 16, words));
    EXPECT_EQ(words[0], whole[3 * 8 + 7]);
    // 5-6-5 when asked, 5-5-5 otherwise: the same pixel's red in different bits.
    uint16_t wide = 0, narrow = 0;
    ASSERT_TRUE(source->samplePixel16(0, 0, &wide, true));
    ASSERT_TRUE(source->samplePixel16(0, 0, &narrow, false));
    // Shifting the 32-bit pixel by 19 leaves the top five bits of its red byte. They sit above bit
    // 11 in 5-6-5 and above bit 10 in 5-5-5; the second check also needs bit 15 to be clear.
    EXPECT_EQ(wide >> 11, (whole[0] >> 19) & 31);
    EXPECT_EQ(narrow >> 10, (whole[0] >> 19) & 31);
    // A bitmap narrower than the picture takes the columns it has.
    ASSERT_TRUE(source->convertFrameToBitmap(*bitmap));
    // The expected words are columns 0 to 3 of each row: words 0 to 3, then 8 to 11, and so on.
    // The picture is cut off at the right, not scaled.
    std::vector<uint32_t> left;
    for (size_t y = 0; y < 4; ++y)
        left.insert(left.end(), whole.begin() + long(y * 8), whole.begin() + long(y * 8 + 4));
    EXPECT_EQ(bitmapWords(*bitmap), left);
    auto sixteen = bitmapOf(render::SBitmapCore::kRGB555, 8, 4);
    ASSERT_TRUE(source->convertFrameTo16BitBitmap(*sixteen));
    sixteen->lockBits(false);
    // Converting a whole bitmap and reading a single pixel must agree on the 5-5-5 value.
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(sixteen->getBits())[0], narrow);
    sixteen->unlockBits();
}

// Follows slot 3 through its life. The order of the calls matters, because scratchNeedsRefill also
// records the tag and length it is given: a true answer obliges the caller to fill the buffer,
// since the same question is answered false from then on.
TEST(VideoFrameSourceTest, AScratchSlotGrowsOnlyAndTellsWhenItMustBeRefilled) {
    HeldSource source(new PictureSource(nullptr));
    uint8_t* buffer = source->scratchBuffer(3, 64);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(source->scratchBuffer(3, 16), buffer) << "a smaller size keeps the buffer";
    EXPECT_TRUE(source->scratchNeedsRefill(3, 7, 40));
    EXPECT_FALSE(source->scratchNeedsRefill(3, 7, 40));
    EXPECT_FALSE(source->scratchNeedsRefill(3, 7, 12)) << "a shorter length is already there";
    // The recorded length was 40, so one more byte needs a refill even under the same tag.
    EXPECT_TRUE(source->scratchNeedsRefill(3, 7, 41));
    EXPECT_TRUE(source->scratchNeedsRefill(3, 8, 1)) << "another tag";
    // The new tag replaced the old record entirely: the length is now 1, not the 41 recorded
    // before.
    EXPECT_EQ(source->scratchLength(3), 1u);
    // 128 bytes do not fit in the 64 the slot had, so the buffer is replaced and its contents no
    // longer count.
    source->scratchBuffer(3, 128);
    EXPECT_EQ(source->scratchLength(3), 0u) << "a grown slot is empty";
    // Tag and length are the same as in the last record, but growing the slot has dropped that
    // record.
    EXPECT_TRUE(source->scratchNeedsRefill(3, 8, 1));
    // Slot 16 is out of range, and a negative size is refused even for a valid slot.
    EXPECT_EQ(source->scratchBuffer(16, 8), nullptr);
    EXPECT_EQ(source->scratchBuffer(0, -1), nullptr);
}

// Playing and paused sources count as running videos (the player's count); inactive ones do
// not. A busy source only records the state it is given.
TEST(VideoFrameSourceTest, ThePlayStateKeepsThePlayersRunningVideoCount) {
    // Starting from 3 shows that the source adds and removes only itself and leaves the other
    // videos' share alone.
    std::atomic<int32_t> running{3};
    const int32_t base = running;
    {
        HeldSource source(new PictureSource(&running));
        EXPECT_EQ(source->playState(), VideoFrameSource::kPlaying);
        // A new source is playing from its construction and has already counted itself.
        EXPECT_EQ(running, base + 1);
        source->setPlayState(true, true);
        EXPECT_EQ(source->playState(), VideoFrameSource::kPlaying)
            << "pausing a playing source changes nothing";
        source->setPlayState(false, false);
        EXPECT_EQ(source->playState(), VideoFrameSource::kInactive);
        EXPECT_EQ(running, base);
        // Stopping twice must not take the source off the count twice.
        source->setPlayState(false, false);
        EXPECT_EQ(running, base);
        // The event moves an inactive source on to the waiting state, from which the busy part of
        // the test starts.
        source->playStateEvent();
        EXPECT_EQ(source->playState(), VideoFrameSource::kInactiveWaiting);
        source->setBusy(true);
        source->setPlayState(true, true);
        EXPECT_EQ(source->playState(), VideoFrameSource::kInactiveWaiting) << "only recorded while busy";
        // Ending the busy state applies the recorded request: the source goes from waiting to
        // paused and joins the count again.
        source->setBusy(false);
        EXPECT_EQ(source->playState(), VideoFrameSource::kPaused);
        EXPECT_EQ(running, base + 1);
    }
    // The source was paused and counted when the scope released it, so the count goes from 4 back
    // to 3.
    EXPECT_EQ(running, base) << "a source that goes stops counting";
}

// The Sorenson source decodes ffmpeg's frames to the Spark decoder's pictures, made
// again at the stream's size (it starts at 320 x 240); a cut frame gives no picture
// and keeps the one before.
TEST(SorensonFrameSourceTest, FramesDecodeToTheSparkDecodersPictures) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    const auto stream =
        mediatest::makeOracleStream("frame-source-spark", 96, 64, 5, "flv", "-q:v 4 -g 5", "yuv420p");
    ASSERT_EQ(stream.payloads.size(), 5u);
    // The bare reference decoder needs the shared table, so the table is taken before the decoder
    // is made and given back only after it is destroyed.
    acquireDequantTable();
    SparkDecoder* reference = SparkDecoder::create(96, 64);
    std::unique_ptr<VideoFrameSource, SourceDeleter> source(new SorensonFrameSource(nullptr, nullptr));
    std::string description;
    EXPECT_TRUE(source->getDescription(description));
    EXPECT_EQ(description, "Software,Sorenson,Sorenson,,");
    EXPECT_EQ(source->layerCodec(0), 2u);
    // There is a single layer, and an index past it gives all ones.
    EXPECT_EQ(source->layerCodec(1), 0xFFFFFFFFu);
    auto bitmap = bitmapOf(render::SBitmapCore::kARGB32, 96, 64);
    auto expected = bitmapOf(render::SBitmapCore::kARGB32, 96, 64);
    for (size_t i = 0; i < stream.payloads.size(); ++i) {
        const std::vector<uint8_t>& payload = stream.payloads[i];
        // The first payload byte holds the frame type and codec; this source is given only the
        // coded data after it.
        const uint8_t* data = payload.data() + 1;
        const uint32_t length = uint32_t(payload.size() - 1);
        // The key frame interval equals the five frames, so only the first one is a key frame.
        EXPECT_EQ(source->isKeyFrame(data, length), i == 0) << i;
        EXPECT_TRUE(source->checkFrameHeader(data, length));
        // No target is needed: the source keeps a planar picture, and convertFrameToBitmap draws
        // it later.
        ASSERT_TRUE(source->decodeFrame(nullptr, data, length)) << i;
        // The reference gets each frame too, in the same order, because inter frames build on the
        // picture before. It returns 0 on success.
        ASSERT_EQ(reference->decode(data, length), 0);
        ASSERT_TRUE(source->convertFrameToBitmap(*bitmap));
        ASSERT_TRUE(convertPictureToBitmap(*reference, *expected, nullptr));
        EXPECT_EQ(bitmapWords(*bitmap), bitmapWords(*expected)) << "frame " << i;
    }
    EXPECT_EQ(source->decodedFrames(), 5u);
    const std::vector<uint32_t> last = bitmapWords(*bitmap);
    // Six bytes of the second frame are too few to decode. The conversion afterwards still
    // succeeds, from the picture of the fifth frame.
    EXPECT_FALSE(source->decodeFrame(nullptr, stream.payloads[1].data() + 1, 6));
    ASSERT_TRUE(source->convertFrameToBitmap(*bitmap));
    EXPECT_EQ(bitmapWords(*bitmap), last) << "the cut frame left the picture as it was";
    EXPECT_EQ(source->decodedFrames(), 5u);
    SparkDecoder::destroy(reference);
    releaseDequantTable();
}

TEST(SorensonFrameSourceTest, TheCharactersDeblockingBitsChooseTheSparkMode) {
    struct Case {
        uint8_t flags;
        uint32_t mode;
    };
    // The lowest bit has no effect: 0 and 1 give mode 0, 2 and 3 give mode 1. Both 4 and 14 give
    // mode 2, so the higher bits do not lead to further modes.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{14, 2}})
        EXPECT_EQ(SorensonFrameSource::deblockingOption(c.flags), c.mode) << int(c.flags);
}

// A display object's bitmap as a frame source sees it: made at the size asked.
class BitmapTarget final : public VideoFrameTarget {
public:
    // Keeps one bitmap and returns it again, with its old pixels, while the size stays the same.
    // Only the size is compared; the format matters just when a new bitmap is made. The target
    // owns the bitmap, and the source gets a plain pointer that lasts until the next change of
    // size.
    render::SBitmapCore* prepareBitmap(int32_t width, int32_t height, bool alpha, int32_t format) override {
        ++prepared;
        if (!bitmap || bitmap->getWidth() != width || bitmap->getHeight() != height) {
            bitmap = std::make_unique<render::SBitmapCore>();
            // A failed allocation is reported to the source as null.
            if (!bitmap->allocBits(format, width, height, nullptr, false, true)) return nullptr;
        }
        // Set on each call, because a reused bitmap would otherwise keep the alpha setting of an
        // earlier frame.
        bitmap->transparent = alpha;
        return bitmap.get();
    }
    uint8_t videoFlags() const override { return flags; }
    int32_t displayWidth() const override { return width; }
    int32_t displayHeight() const override { return height; }

    std::unique_ptr<render::SBitmapCore> bitmap;
    uint8_t flags = 0;
    // The display size a source may draw at. The screen video tests leave it at 0, and their
    // bitmap has the stream's own size.
    int32_t width = 0, height = 0;
    int prepared = 0;
};

// Lossless: ffmpeg's screen video frames draw ffmpeg's own pictures exactly, partial
// blocks at the right and top edges included.
TEST(ScreenVideoFrameSourceTest, FramesDrawFfmpegsPicturesExactly) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    constexpr int kWide = 150, kHigh = 100, kCount = 4;
    const auto stream =
        mediatest::makeOracleStream("frame-source-screen", kWide, kHigh, kCount, "flashsv", "-g 2", "bgr24");
    ASSERT_EQ(stream.payloads.size(), size_t(kCount));
    std::unique_ptr<VideoFrameSource, SourceDeleter> source(new ScreenVideoFrameSource(nullptr, nullptr));
    // This source names two codecs, 3 and 6, one for each layer index; the next index gives all
    // ones.
    EXPECT_EQ(source->layerCodec(0), 3u);
    EXPECT_EQ(source->layerCodec(1), 6u);
    EXPECT_EQ(source->layerCodec(2), 0xFFFFFFFFu);
    BitmapTarget target;
    const size_t pictureBytes = size_t(kWide) * kHigh * 3;
    for (size_t frame = 0; frame < stream.payloads.size(); ++frame) {
        const std::vector<uint8_t>& payload = stream.payloads[frame];
        // Here the whole payload goes in, first byte included, unlike the Sorenson source. With a
        // key frame interval of 2, frames 0 and 2 are the key frames.
        EXPECT_EQ(source->isKeyFrame(payload.data(), uint32_t(payload.size())), frame % 2 == 0) << frame;
        ASSERT_TRUE(source->decodeFrame(&target, payload.data(), uint32_t(payload.size()))) << frame;
        ASSERT_NE(target.bitmap, nullptr);
        const std::vector<uint32_t> drawn = bitmapWords(*target.bitmap);
        int mismatches = 0;
        // Both pictures are packed and start at the top row, so a single index serves both: word i
        // against the three bytes at i * 3.
        for (size_t i = 0; i < drawn.size(); ++i) {
            const uint8_t* bgr = stream.decoded.data() + pictureBytes * frame + i * 3;
            mismatches += drawn[i] != (0xFF000000u | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0]);
        }
        EXPECT_EQ(mismatches, 0) << "frame " << frame;
    }
    EXPECT_EQ(source->decodedFrames(), uint32_t(kCount));
    EXPECT_EQ(source->currentPicture(), nullptr) << "an RGB picture has no planes to convert";
}

TEST(ScreenVideoFrameSourceTest, ABadPacketDecodesNothing) {
    std::unique_ptr<VideoFrameSource, SourceDeleter> source(new ScreenVideoFrameSource(nullptr, nullptr));
    BitmapTarget target;
    // Frame type 0; too short; an image of 0 x 16; a block whose length runs past the packet.
    const std::vector<std::vector<uint8_t>> packets = {
        {0x03, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00},
        {0x13, 0x00, 0x10, 0x00},
        {0x13, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00},
        {0x13, 0x00, 0x10, 0x00, 0x10, 0x40, 0x00, 0x78},
    };
    // decodeFrame itself reports failure for these packets. One source takes all four, so the
    // count below shows that none of them was counted.
    for (size_t i = 0; i < packets.size(); ++i)
        EXPECT_FALSE(source->decodeFrame(&target, packets[i].data(), uint32_t(packets[i].size()))) << i;
    EXPECT_EQ(source->decodedFrames(), 0u);
}

// The VP6 source shows its pictures at the character's size, not the coded one: a
// 48 x 32 stream on a 40 x 30 character draws the decoder's picture delivered at
// 40 x 30; with alpha (codec 5) the alpha frame after the main one is the picture's
// alpha, and an offset past the data decodes nothing.
TEST(Vp6FrameSourceTest, PicturesShowAtTheCharactersSize) {
    mediatest::Vp6FrameLayout key;
    mediatest::Vp6FrameLayout inter = key;
    inter.key = false;
    inter.seed = 7;
    const std::vector<std::vector<uint8_t>> frames = {mediatest::makeVp6Frame(key),
                                                      mediatest::makeVp6Frame(inter)};
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "codec 5" : "codec 4");
        std::unique_ptr<VideoFrameSource, SourceDeleter> source(new Vp6FrameSource(alpha, nullptr, nullptr));
        // The expected picture comes from bare decoders fed the same frames: one for the main
        // picture and, for codec 5, a second one for alpha.
        Vp6Decoder* reference = Vp6Decoder::create();
        Vp6Decoder* referenceAlpha = alpha ? Vp6Decoder::create() : nullptr;
        BitmapTarget target;
        // Smaller than the coded 48 x 32 in both directions, so a source that drew at the coded
        // size would fail the size checks below.
        target.width = 40;
        target.height = 30;
        std::string description;
        EXPECT_TRUE(source->getDescription(description));
        EXPECT_EQ(description, "Software,VP6,On2,,");
        for (size_t i = 0; i < frames.size(); ++i) {
            std::vector<uint8_t> data;
            if (alpha) {
                // The data starts with the main frame's length in three bytes, high byte first:
                // 300 would be 0, 1, 44. No adjustment byte comes before it here.
                const uint32_t offset = uint32_t(frames[i].size());
                data = {uint8_t(offset >> 16), uint8_t(offset >> 8), uint8_t(offset)};
            }
            data.insert(data.end(), frames[i].begin(), frames[i].end());
            // The same frame serves as the alpha frame, so the picture's alpha is its own luma.
            if (alpha) data.insert(data.end(), frames[i].begin(), frames[i].end());
            // With alpha the frame starts three bytes in, so the key frame test has to look past
            // the offset.
            EXPECT_EQ(source->isKeyFrame(data.data(), uint32_t(data.size())), i == 0);
            ASSERT_TRUE(source->decodeFrame(&target, data.data(), uint32_t(data.size()))) << i;
            ASSERT_NE(target.bitmap, nullptr);
            EXPECT_EQ(target.bitmap->getWidth(), 40);
            EXPECT_EQ(target.bitmap->getHeight(), 30);
            std::vector<uint32_t> expected(40 * 30);
            PixelBufferDesc dest;
            dest.width = 40;
            dest.height = 30;
            dest.stride = 40 * 4;
            dest.pixels = reinterpret_cast<uint8_t*>(expected.data());
            // The alpha picture is decoded and delivered first, at the same 40 x 30 and without a
            // destination of its own, so that it is ready when the main decoder delivers colour
            // and alpha together.
            if (referenceAlpha) {
                ASSERT_EQ(referenceAlpha->decodeFrame(frames[i].data(), uint32_t(frames[i].size())), 0u);
                ASSERT_EQ(referenceAlpha->getFrame(nullptr, 40, 30, nullptr, nullptr), 0u);
            }
            // Null for codec 4, which leaves the main decoder without an alpha picture.
            reference->attachAlpha(referenceAlpha);
            ASSERT_EQ(reference->decodeFrame(frames[i].data(), uint32_t(frames[i].size())), 0u);
            ASSERT_EQ(reference->getFrame(&dest, 40, 30, nullptr, nullptr), 0u);
            EXPECT_EQ(bitmapWords(*target.bitmap), expected) << "frame " << i;
        }
        if (alpha) {
            // The offset says 200, but only two bytes follow it.
            const std::vector<uint8_t> pastTheEnd = {0, 0, 200, 0x80, 0};
            EXPECT_FALSE(source->decodeFrame(&target, pastTheEnd.data(), uint32_t(pastTheEnd.size())));
        }
        // The two good frames are counted; the refused data of the codec 5 run is not.
        EXPECT_EQ(source->decodedFrames(), 2u);
        // The main decoder goes first, because the alpha decoder is still attached to it. In the
        // codec 4 run the second call gets null.
        Vp6Decoder::destroy(reference);
        Vp6Decoder::destroy(referenceAlpha);
    }
}

}  // namespace
}  // namespace coreplayer

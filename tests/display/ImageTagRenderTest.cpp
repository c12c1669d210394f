// A movie's JPEG and GIF image tags filling a shape: the frame shows the pixels the
// image decoders give for the tag's data, one device pixel per image pixel, with the
// shared tables of DefineBits, the deblocking of DefineBitsJPEG4 and of the data's own
// segment, and GIF palettes with their transparent entry.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "codecs/ImageCodecs.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/WriterMovies.h"
#include "tools/swf/ImageData.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;

// Puts an image tag in a one-frame movie, fills a shape with it, renders the frame and compares
// the image's pixels with what the codec library returns for the same bytes. cases() derives both
// sides from one small image: the tags that go into the movie, and the expected words, which come
// from decodedJpeg() for JPEG data and from the palette for the GIF. One test renders each case.
// The other compares expected words between cases by their index, so the order in which cases()
// fills its list matters.
constexpr int kImageWidth = 24, kImageHeight = 16;
constexpr int kImageLeft = 10, kImageTop = 12;

// Red and blue are ramps that stay within a byte (23 * 10 = 230, 15 * 15 = 225). Green flips
// between 20 and 230 on 4-pixel squares, which puts hard edges both on the borders of the 8 x 8
// JPEG blocks and inside them.
std::vector<sw::Rgba> picture() {
    std::vector<sw::Rgba> pixels;
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x)
            pixels.push_back(
                sw::Rgba{uint8_t(x * 10), uint8_t((x / 4 + y / 4) % 2 ? 230 : 20), uint8_t(y * 15), 255});
    return pixels;
}

sw::Shape imageSquare(uint16_t id, uint16_t bitmapId) {
    return bitmapRectangleShape(id, bitmapId, sw::FillKind::ClippedBitmapNotSmoothed, kImageWidth,
                                kImageHeight);
}

// The words the JPEG decoder makes of the data, as the tag would ask for them.
std::vector<uint32_t> decodedJpeg(const std::vector<uint8_t>& data, const std::vector<uint8_t>* tables,
                                  uint32_t deblocking) {
    codecs::ImageSource source;
    source.data = data.data();
    source.length = data.size();
    // Only abbreviated data comes with tables; for the other data the source's table fields keep
    // their defaults.
    if (tables) {
        source.tables = tables->data();
        source.tablesLength = tables->size();
    }
    source.deblocking = deblocking;
    codecs::ImageHeader header;
    EXPECT_EQ(codecs::readImageHeader(codecs::ImageKind::kJpeg, source, header), codecs::DecodeStatus::kDone);
    std::vector<uint32_t> words(size_t(kImageWidth) * kImageHeight);
    EXPECT_EQ(header.width, kImageWidth);
    // The stride is 24 * 4 = 96 bytes, one 32-bit word per pixel without padding, so the words can
    // be indexed as y * kImageWidth + x.
    EXPECT_EQ(codecs::decodeImage(codecs::ImageKind::kJpeg, source, header,
                                  reinterpret_cast<uint8_t*>(words.data()), kImageWidth * 4),
              codecs::DecodeStatus::kDone);
    return words;
}

// The name also goes into the file name of the written frame, so it must be unique and usable in a
// path. The expected words are opaque ARGB, row by row from the top.
struct Case {
    std::string name;
    std::vector<sw::Tag> tags;
    std::vector<uint32_t> expected;
};

std::vector<Case> cases() {
    const std::vector<sw::Rgba> pixels = picture();
    const sw::JpegOptions lowQuality{20};
    const std::vector<uint8_t> jpeg = sw::encodeJpeg(kImageWidth, kImageHeight, pixels, lowQuality);
    std::vector<uint8_t> tables, abbreviated;
    sw::encodeAbbreviatedJpeg(kImageWidth, kImageHeight, pixels, tables, abbreviated, lowQuality);
    // The strength 512 travels inside the data here. The case passes 0 both in the tag and to the
    // decoder, so a change in the pixels can only come from the segment.
    const std::vector<uint8_t> segmented = sw::withDeblockingSegment(jpeg, 512);
    std::vector<Case> out;
    auto image = [](uint16_t code, std::vector<uint8_t> data, uint16_t deblocking = 0) {
        sw::ImageTag tag;
        tag.id = 1;
        tag.code = code;
        tag.image = std::move(data);
        tag.deblocking = deblocking;
        // These two tags carry an alpha plane of one byte per pixel. It is 255 throughout, so the
        // stage does not show through and the plain JPEG decode remains the right expectation.
        if (code == sw::TagCode::DefineBitsJpeg3 || code == sw::TagCode::DefineBitsJpeg4)
            tag.alpha.assign(size_t(kImageWidth) * kImageHeight, 255);
        return tag;
    };
    out.push_back({"DefineBits",
                   {sw::JpegTables{tables}, image(sw::TagCode::DefineBits, abbreviated)},
                   decodedJpeg(abbreviated, &tables, 0)});
    out.push_back(
        {"DefineBitsJPEG2", {image(sw::TagCode::DefineBitsJpeg2, jpeg)}, decodedJpeg(jpeg, nullptr, 0)});
    out.push_back(
        {"DefineBitsJPEG3", {image(sw::TagCode::DefineBitsJpeg3, jpeg)}, decodedJpeg(jpeg, nullptr, 0)});
    out.push_back({"DefineBitsJPEG4",
                   {image(sw::TagCode::DefineBitsJpeg4, jpeg, 256)},
                   decodedJpeg(jpeg, nullptr, 256)});
    out.push_back(
        {"segment", {image(sw::TagCode::DefineBitsJpeg2, segmented)}, decodedJpeg(segmented, nullptr, 0)});
    // A GIF of four colours, the last transparent over the white stage.
    const std::vector<sw::Rgba> palette = {
        {200, 0, 0, 255}, {0, 150, 0, 255}, {0, 0, 250, 255}, {9, 9, 9, 255}};
    std::vector<uint8_t> indices;
    std::vector<uint32_t> expected;
    for (int y = 0; y < kImageHeight; ++y) {
        for (int x = 0; x < kImageWidth; ++x) {
            // Three-pixel runs shift by one index per row: x = 9, y = 0 gives index 3, the
            // transparent entry, and x = 3, y = 1 gives index 2.
            const uint8_t index = uint8_t((x / 3 + y) % 4);
            indices.push_back(index);
            // Index 3 expects the stage's white, not its palette colour of 9, 9, 9, so a renderer
            // that drew the transparent entry would fail.
            const sw::Rgba c = index == 3 ? sw::Rgba{255, 255, 255, 255} : palette[index];
            expected.push_back(0xFF000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
        }
    }
    out.push_back(
        {"GIF",
         {image(sw::TagCode::DefineBitsJpeg2, sw::encodeGif(kImageWidth, kImageHeight, palette, indices, 3))},
         expected});
    return out;
}

TEST(ImageTagFills, AShapeShowsTheDecodedPixelsOfItsImageTag) {
    for (Case& c : cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.expected.size(), size_t(kImageWidth) * kImageHeight);
        sw::MovieDescription description = baseMovie();
        // The GIF case counts on this white background. The image tags follow it, then the shape
        // that refers to bitmap 1, then its placement, so each character is defined before it is
        // used.
        std::vector<sw::Tag> tags = {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}};
        tags.insert(tags.end(), c.tags.begin(), c.tags.end());
        tags.push_back(imageSquare(2, 1));
        // Positions are in twips, 20 to a pixel: 10 * 20 = 200 and 12 * 20 = 240 put the image's
        // corner exactly on a device pixel.
        tags.push_back(placement(2, 1, kImageLeft * 20, kImageTop * 20));
        description.frames.push_back(sw::Frame{std::nullopt, tags});
        RenderedMovie movie(description);
        movie.displayList().render();
        const Picture frame = movie.frame();
        writePng(frame, std::string(RENDERED_FRAMES_DIR) + "/ImageTag-" + c.name + ".png");
        // Mismatches are counted, so a bad case reports one number instead of up to 24 * 16 = 384
        // failures.
        int wrong = 0;
        for (int y = 0; y < kImageHeight; ++y)
            for (int x = 0; x < kImageWidth; ++x)
                wrong += frame.at(kImageLeft + x, kImageTop + y) != c.expected[size_t(y) * kImageWidth + x];
        EXPECT_EQ(wrong, 0);
        // The pixel just left of the image must still be background, which catches a fill that
        // reaches one column too far.
        EXPECT_EQ(frame.at(kImageLeft - 1, kImageTop), 0xFFFFFFFFu);
    }
}

// The deblocked tags differ from the plain decode: the strength reaches the decoder.
TEST(ImageTagFills, DeblockingChangesTheDecodedPixels) {
    const std::vector<Case> all = cases();
    // Index 1 is the plain DefineBitsJPEG2 case, 3 is DefineBitsJPEG4 with strength 256 and 4 is
    // the data with its own segment. All three start from the same JPEG bytes.
    EXPECT_NE(all[1].expected, all[3].expected);
    EXPECT_NE(all[1].expected, all[4].expected);
    // The segment's 512 alone and the tag's 256 alone are different strengths.
    EXPECT_NE(all[3].expected, all[4].expected);
}

}  // namespace
}  // namespace rendertest

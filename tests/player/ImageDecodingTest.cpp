// The image tags of movies decoded into bitmaps: lossless pixels exactly, JPEG as the
// system's libjpeg decodes it with the alpha plane merged, hostile headers refused
// before any allocation, half-size levels against a 2x2 average model, and the
// background decode against the synchronous one.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "base/containers/SharedDataBuffer.h"
#include "base/memory/GCHeap.h"
#include "base/memory/HeapEntryFrame.h"
#include "codecs/ImageCodecs.h"
#include "codecs/image/jpegxr/JxrImage.h"
#include "render/bitmaps/BitmapCache.h"
#include "render/bitmaps/ImageDecoding.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/raster/PixelTables.h"
#include "stage3d/zqt/JxrBitmapDecoder.h"
#include "tests/player/ImageFixtures.h"
#include "tests/player/MovieTestPlayer.h"
#include "tools/swf/MovieWriter.h"

namespace {

namespace sw = swfwriter;
using imagefixture::Bytes;
using render::SBitmapCore;

// Stands in for the player behind the decoder and counts what the decoder asks and reports, so a
// test can tell a refused size from broken data, or one decode from two.
struct FakeHost final : render::BitmapDecodeHost {
    bool isBitmapSizeAllowed(int32_t width, int32_t height) override {
        ++sizeQuestions;
        if (abortOnSizeQuestion) {
            // As the heap's out-of-memory abort does: unwind, then leave for the frame.
            Zunder::HeapEntryFrame* frame = Zunder::HeapEntryFrame::current();
            // The unwinding has to come before the throw: it runs the cleanup registered on the
            // frame, which the C++ exception alone would not do.
            frame->unwindAbortObjects();
            throw Zunder::OutOfMemoryAbort{frame};
        }
        return width >= 0 && height >= 0 && width <= maxSide && height <= maxSide;
    }
    void signalResourceLimitHit() override { ++limitHits; }
    render::BitmapCache* bitmapCache() override { return &cache; }
    // Answers false when no tables were set, which is how the tag 6 case without tables is made to
    // fail.
    bool jpegTables(const uint8_t*& data, size_t& length) override {
        if (tables.empty()) return false;
        data = tables.data();
        length = tables.size();
        return true;
    }

    int32_t maxSide = 1024;
    bool abortOnSizeQuestion = false;
    // Counted before the abort, so a question that ends in an abort is included.
    int sizeQuestions = 0;
    int limitHits = 0;
    Bytes tables;
    render::BitmapCache cache;
};

// A bitmap over the bytes of one defining tag.
struct TagBitmap {
    // Member order matters: `tag` is built before the bitmap that points into its bytes and is
    // destroyed after it. The release gives up the creator's reference to the buffer, leaving the
    // bitmap to keep what it needs.
    explicit TagBitmap(Bytes bytes) : tag(std::move(bytes)) {
        auto* buffer = Zunder::SharedDataBuffer::create(tag.data(), int32_t(tag.size()), false, nullptr);
        bitmap = std::make_unique<SBitmapCore>(buffer, tag.data(), int32_t(tag.size()));
        buffer->release();
    }
    Bytes tag;
    std::unique_ptr<SBitmapCore> bitmap;
};

// The host is declared first because the decoder is constructed with it. Tests declare a world
// before their bitmaps, so bitmaps that are linked in the host's cache are destroyed while that
// cache still exists.
struct DecodeWorld {
    FakeHost host;
    render::ImageTagDecoder decoder{host};
};

// Packs a pixel as 0xAARRGGBB, the layout in which the expected words below are written.
uint32_t wordOf(const render::RGBI& p) {
    return uint32_t(p.alpha) << 24 | uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue;
}

// Reads the pixels row by row through a read lock. Locking also makes the pixels of a bitmap that
// was only described so far, so a test that wants to see `bits` still null must check it before
// calling this.
std::vector<uint32_t> fetchedWords(SBitmapCore& bitmap) {
    std::vector<uint32_t> words;
    bitmap.lockBits(false);
    for (int32_t y = 0; y < bitmap.getHeight(); ++y)
        for (int32_t x = 0; x < bitmap.getWidth(); ++x) words.push_back(wordOf(bitmap.fetch(x, y)));
    bitmap.unlockBits();
    return words;
}

Bytes imageMovieWith(std::vector<sw::Tag> tags) {
    sw::MovieDescription movie;
    movie.frames.push_back(sw::Frame{std::nullopt, std::move(tags)});
    return sw::writeMovie(movie);
}

// Writes a whole movie around the tag and takes the tag back out, so the bytes carry the record
// header a real movie would have.
Bytes tagBytes(const sw::Tag& tag, uint16_t code) {
    return imagefixture::tagOf(imageMovieWith({tag}), code);
}

// A repeatable colour from a multiplicative hash; the unsigned product wraps by definition. Pixel
// 1 gives red 121, green 55, blue 158 and alpha 177. Indexes divisible by 3 are opaque, so a
// bitmap mixes opaque and translucent pixels.
sw::Rgba pixelAt(int i) {
    const uint32_t h = uint32_t(i) * 2654435761u;
    return sw::Rgba{uint8_t(h >> 8), uint8_t(h >> 16), uint8_t(h >> 24), uint8_t(i % 3 == 0 ? 255 : h)};
}

// Describes a bitmap of the given format; format 3 fills the palette and indices, the others the
// pixels. The caller may change the id afterwards, as the movie test does to avoid a clash.
sw::Bitmap lossless(int version, uint8_t format, uint16_t width, uint16_t height) {
    sw::Bitmap bitmap;
    bitmap.id = 3;
    bitmap.version = version;
    bitmap.format = format;
    bitmap.width = width;
    bitmap.height = height;
    const int count = width * height;
    if (format == 3) {
        for (int i = 0; i < 5; ++i) bitmap.palette.push_back(pixelAt(100 + i));
        // Steps through the five entries as 0, 2, 4, 1, 3 and repeats, so neighbouring pixels
        // differ and a shifted row is noticed.
        for (int i = 0; i < count; ++i) bitmap.indices.push_back(uint8_t(i * 7 % 5));
    } else {
        for (int i = 0; i < count; ++i) bitmap.pixels.push_back(pixelAt(i));
    }
    return bitmap;
}

uint16_t losslessCode(int version) {
    return version == 1 ? sw::TagCode::DefineBitsLossless : sw::TagCode::DefineBitsLossless2;
}

// What each lossless pixel must read as, from the description alone.
uint32_t expectedLossless(const sw::Bitmap& bitmap, int i) {
    const bool alpha = bitmap.version == 2;
    // Palette colours are expected just as they were written, with no multiplication by alpha,
    // unlike the 32-bit pixels below. Version 1 has no alpha, so its entries read as opaque.
    if (bitmap.format == 3) {
        const sw::Rgba& c = bitmap.palette[bitmap.indices[size_t(i)]];
        return uint32_t(alpha ? c.alpha : 255) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 |
               c.blue;
    }
    const sw::Rgba& c = bitmap.pixels[size_t(i)];
    // Only the top five bits of each channel survive in this format, and the table widens them to
    // eight again. The alpha of the description is dropped.
    if (bitmap.format == 4) {
        return 0xFF000000u | uint32_t(render::Expand5[c.red >> 3]) << 16 |
               uint32_t(render::Expand5[c.green >> 3]) << 8 | render::Expand5[c.blue >> 3];
    }
    if (!alpha) return 0xFF000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
    // Adding 127 rounds to the nearest value: 121 * 177 = 21417, and (21417 + 127) / 255 gives 84,
    // where plain division would give 83.
    auto premultiplied = [&](uint8_t channel) { return uint32_t((channel * c.alpha + 127) / 255); };
    return uint32_t(c.alpha) << 24 | premultiplied(c.red) << 16 | premultiplied(c.green) << 8 |
           premultiplied(c.blue);
}

TEST(ImageTags, LosslessBitmapsDecodeToTheirExactPixels) {
    struct Case {
        int version;
        uint8_t format;
        uint16_t width;
    };
    // The odd widths force padding: indexed rows of 5 or 3 bytes and 15-bit rows of 6 bytes are
    // filled up to a multiple of four in the tag. A decoder that forgot this would shift the
    // second and third rows.
    for (const Case& c : {Case{1, 3, 5}, Case{2, 3, 3}, Case{1, 4, 3}, Case{1, 5, 3}, Case{2, 5, 5}}) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " format " + std::to_string(c.format));
        DecodeWorld world;
        const sw::Bitmap description = lossless(c.version, c.format, c.width, 3);
        TagBitmap source(tagBytes(description, losslessCode(c.version)));
        // The second argument asks for the header only; false makes the pixels as well.
        world.decoder.decodeSync(*source.bitmap, false);
        SBitmapCore& bitmap = *source.bitmap;
        ASSERT_NE(bitmap.bits.get(), nullptr);
        EXPECT_EQ(bitmap.format.get(), c.format);
        EXPECT_EQ(bitmap.transparent, c.version == 2);
        // A successful decode enters the bitmap in the host's cache; the hostile tags below check
        // the opposite.
        EXPECT_TRUE(bitmap.cacheItem->isLinked());
        const std::vector<uint32_t> words = fetchedWords(bitmap);
        for (int i = 0; i < int(words.size()); ++i)
            EXPECT_EQ(words[size_t(i)], expectedLossless(description, i)) << "pixel " << i;
    }
}

// An empty `alpha` means that no bytes follow the image, which tag 90 reads as an opaque picture.
Bytes jpegTag(uint16_t code, const Bytes& image, Bytes alpha = {}) {
    sw::ImageTag tag;
    tag.id = 4;
    tag.code = code;
    tag.image = image;
    tag.alpha = std::move(alpha);
    return tagBytes(tag, code);
}

// Neither side is a multiple of 8, so the last JPEG blocks of a row and of a column are only
// partly visible and the decoder has to crop them.
constexpr int kJpegWidth = 12, kJpegHeight = 10;

// Alpha must match exactly, while colours may differ by 2. The reference colour is lowered to the
// alpha before comparing: a red of 200 under alpha 37 is expected near 37. With alpha 255 the
// lowering changes nothing.
void expectNear(uint32_t word, const uint8_t* rgb, uint32_t alpha, const std::string& where) {
    constexpr int kTolerance = 2;
    const int red = int(word >> 16 & 255), green = int(word >> 8 & 255), blue = int(word & 255);
    EXPECT_EQ(word >> 24, alpha) << where;
    EXPECT_NEAR(red, std::min<int>(rgb[0], int(alpha)), kTolerance) << where;
    EXPECT_NEAR(green, std::min<int>(rgb[1], int(alpha)), kTolerance) << where;
    EXPECT_NEAR(blue, std::min<int>(rgb[2], int(alpha)), kTolerance) << where;
}

// Tag 6 reads the movie's tables; tag 90 without bytes after its image is opaque.
TEST(ImageTags, JpegTagsDecodeAsLibjpegDoes) {
    const Bytes rgb = imagefixture::gradientRgb(kJpegWidth, kJpegHeight);
    const Bytes jpeg = imagefixture::encodeJpeg(rgb, kJpegWidth, kJpegHeight);
    // One reference serves the three cases, because the abbreviated stream holds the same picture
    // with its tables moved elsewhere.
    const Bytes reference = imagefixture::decodeJpegRgb(jpeg);
    Bytes tables, abbreviated;
    imagefixture::encodeAbbreviatedJpeg(rgb, kJpegWidth, kJpegHeight, tables, abbreviated);
    struct Case {
        uint16_t code;
        const Bytes* image;
    };
    for (const Case& c :
         {Case{sw::TagCode::DefineBitsJpeg2, &jpeg}, Case{sw::TagCode::DefineBitsJpeg4, &jpeg},
          Case{sw::TagCode::DefineBits, &abbreviated}}) {
        SCOPED_TRACE("tag " + std::to_string(c.code));
        DecodeWorld world;
        // The tables are offered in each case, so the check of `usesSharedJpegTables` shows that
        // only tag 6 takes them.
        world.host.tables = tables;
        TagBitmap source(jpegTag(c.code, *c.image));
        world.decoder.decodeSync(*source.bitmap, false);
        ASSERT_NE(source.bitmap->bits.get(), nullptr);
        EXPECT_EQ(source.bitmap->transparent, 0);
        EXPECT_EQ(source.bitmap->usesSharedJpegTables, c.code == sw::TagCode::DefineBits);
        const std::vector<uint32_t> words = fetchedWords(*source.bitmap);
        // Without this check a bitmap with no pixels would pass the loop below untested.
        ASSERT_EQ(words.size(), size_t(kJpegWidth * kJpegHeight));
        for (size_t i = 0; i < words.size(); ++i)
            expectNear(words[i], &reference[3 * i], 255, "pixel " + std::to_string(i));
    }
}

// Colours above their pixel's alpha are lowered to it; rows the alpha stream does not
// reach get alpha 0.
TEST(ImageTags, JpegAlphaIsMergedWithColoursClampedToIt) {
    const Bytes rgb = imagefixture::gradientRgb(kJpegWidth, kJpegHeight);
    const Bytes jpeg = imagefixture::encodeJpeg(rgb, kJpegWidth, kJpegHeight);
    const Bytes reference = imagefixture::decodeJpegRgb(jpeg);
    Bytes alpha;
    // The product wraps at 256, giving 0, 37, 74 and so on, with 3 at pixel 7. Low and high alphas
    // are thus spread over the picture, and the clamp is exercised both ways.
    for (int i = 0; i < kJpegWidth * kJpegHeight; ++i) alpha.push_back(uint8_t(i * 37));
    // Two rows are 24 of the 120 alpha bytes, a valid stream that simply ends early.
    const Bytes twoRows(alpha.begin(), alpha.begin() + 2 * kJpegWidth);
    struct Case {
        uint16_t code;
        const Bytes* alpha;
        int rows;  // rows the stream covers
    };
    for (const Case& c : {Case{sw::TagCode::DefineBitsJpeg3, &alpha, kJpegHeight},
                          Case{sw::TagCode::DefineBitsJpeg4, &alpha, kJpegHeight},
                          Case{sw::TagCode::DefineBitsJpeg3, &twoRows, 2}}) {
        SCOPED_TRACE("tag " + std::to_string(c.code) + " rows " + std::to_string(c.rows));
        DecodeWorld world;
        TagBitmap source(jpegTag(c.code, jpeg, *c.alpha));
        world.decoder.decodeSync(*source.bitmap, false);
        ASSERT_NE(source.bitmap->bits.get(), nullptr);
        EXPECT_EQ(source.bitmap->transparent, 1);
        const std::vector<uint32_t> words = fetchedWords(*source.bitmap);
        for (size_t i = 0; i < words.size(); ++i) {
            // Past the covered rows the expected alpha is 0, which also pulls the expected colours
            // down to 0.
            const uint32_t a = int(i) < c.rows * kJpegWidth ? alpha[i] : 0;
            expectNear(words[i], &reference[3 * i], a, "pixel " + std::to_string(i));
        }
    }
}

// Tag 21 can carry other image kinds than JPEG, so the decoder has to go by the data and not by
// the tag code. Four of the twelve pixels are opaque and the rest go through the multiplication.
TEST(ImageTags, PngDataInAJpegTagDecodesPremultiplied) {
    constexpr int kWidth = 4, kHeight = 3;
    Bytes rgba;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const sw::Rgba p = pixelAt(i);
        rgba.insert(rgba.end(), {p.red, p.green, p.blue, p.alpha});
    }
    DecodeWorld world;
    TagBitmap source(jpegTag(sw::TagCode::DefineBitsJpeg2, imagefixture::encodePng(rgba, kWidth, kHeight)));
    world.decoder.decodeSync(*source.bitmap, false);
    ASSERT_NE(source.bitmap->bits.get(), nullptr);
    EXPECT_EQ(source.bitmap->transparent, 1);
    const std::vector<uint32_t> words = fetchedWords(*source.bitmap);
    for (size_t i = 0; i < words.size(); ++i) {
        const uint8_t* p = &rgba[4 * i];
        // Opaque pixels are kept as they are; the others take (c * a) >> 8.
        auto premultiplied = [&](uint8_t channel) {
            // The opaque case has to be separate, as 255 * 255 >> 8 is 254. Pixel 1's red gives
            // 121 * 177 >> 8 = 83, one less than the rounded 84 of the lossless tags, so the two
            // formulas cannot be shared.
            return p[3] == 255 ? uint32_t(channel) : uint32_t((channel * p[3]) >> 8);
        };
        EXPECT_EQ(words[i], uint32_t(p[3]) << 24 | premultiplied(p[0]) << 16 | premultiplied(p[1]) << 8 |
                                premultiplied(p[2]))
            << "pixel " << i;
    }
}

// A file of the JPEG XR corpus with an alpha plane, written by the reference encoder,
// and the words the codec makes of it.
struct AlphaPlaneJxr {
    // A file that is absent or cannot be decoded leaves `words` empty instead of failing here,
    // since a constructor cannot stop the test. Users must therefore assert that `words` is not
    // empty before comparing.
    AlphaPlaneJxr() {
        std::ifstream in(std::string(JXR_CORPUS_DIR) + "/alpha-plane.jxr", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        codecs::jpegxr::JxrImage image(file.data(), file.size(), nullptr);
        if (file.empty() || image.readHeader() != 0) return;
        width = image.width();
        height = image.height();
        words.resize(size_t(width) * height);
        // A status of 0 means success. The pixels are written as 32-bit words, with rows `width *
        // 4` bytes apart and no gap between them.
        if (image.decode(reinterpret_cast<uint8_t*>(words.data()), width * 4) != 0) words.clear();
    }
    Bytes file;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> words;
};

// No tolerance is needed, as both sides come from the same codec; the test is about the tag's path
// adding no conversion of its own.
TEST(ImageTags, JpegXrDataInAJpegTagDecodesAsTheCodecDoes) {
    const AlphaPlaneJxr image;
    const Bytes& file = image.file;
    ASSERT_FALSE(image.words.empty());
    const std::vector<uint32_t>& expected = image.words;
    DecodeWorld world;
    TagBitmap source(jpegTag(sw::TagCode::DefineBitsJpeg2, file));
    world.decoder.decodeSync(*source.bitmap, false);
    ASSERT_NE(source.bitmap->bits.get(), nullptr);
    EXPECT_EQ(source.bitmap->width.get(), image.width);
    EXPECT_EQ(source.bitmap->transparent, 1);
    EXPECT_EQ(fetchedWords(*source.bitmap), expected);
}

// A JPEG XR file loaded where a movie was asked for becomes a movie of the image's size
// whose bitmap character holds the codec's pixels.
TEST(ImageTags, AJpegXrFileLoadedAsAMovieIsAMovieOfItsImage) {
    const AlphaPlaneJxr image;
    const Bytes& file = image.file;
    ASSERT_FALSE(image.words.empty());
    coreplayer::CorePlayer player;
    coreplayer::ScriptPlayer& movie = *coreplayer::ScriptPlayer::create(&player);
    player.rootMovie = &movie;
    movie.swfVersion = 10;
    // Pieces of 300 bytes make the player recognise and gather the file across several calls, as a
    // download would deliver it. The last piece is whatever remains: 700 bytes would arrive as
    // 300, 300 and 100.
    for (size_t at = 0; at < file.size(); at += 300)
        movie.onStreamData(file.data() + at, int32_t(std::min<size_t>(300, file.size() - at)));
    movie.onStreamComplete();
    EXPECT_EQ(movie.contentKind, coreplayer::ScriptPlayer::kJpegXrContent);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(movie.getFrameSizeInPixels(width, height));
    EXPECT_EQ(width, image.width);
    EXPECT_EQ(height, image.height);
    // The image has no movie tag to name it; its character is found under id 1.
    coreplayer::SCharacter* bitmap = movie.findCharacter(1);
    ASSERT_NE(bitmap, nullptr);
    SBitmapCore* decoded = bitmap->decodedBitmap();
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(fetchedWords(*decoded), image.words);
}

// JPEG XR tags go through the decoder of kind 4: the header alone describes the bitmap
// (format 5, its alpha known before decoding); a size above the player's limit is
// refused before any pixels are made and reported; a broken file fails without one.
TEST(ImageTags, JpegXrTagsDescribeAndRefuseThroughTheirDecoder) {
    std::ifstream in(std::string(JXR_CORPUS_DIR) + "/alpha-plane.jxr", std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty());
    stage3d::JxrBitmapDecoder decoder(file.data(), file.size(), nullptr);
    // The decoder is first used directly, to learn the size and alpha that the tag's bitmap must
    // then report.
    ASSERT_TRUE(decoder.readHeader());
    EXPECT_TRUE(decoder.hasAlpha());
    EXPECT_FALSE(decoder.transparencyAfterDecode());
    {
        DecodeWorld world;
        TagBitmap source(jpegTag(sw::TagCode::DefineBitsJpeg2, file));
        world.decoder.decodeSync(*source.bitmap, true);
        EXPECT_EQ(source.bitmap->bits.get(), nullptr);
        EXPECT_EQ(source.bitmap->format.get(), int32_t(SBitmapCore::kARGB32));
        EXPECT_EQ(source.bitmap->getWidth(), decoder.width());
        EXPECT_EQ(source.bitmap->getHeight(), decoder.height());
        EXPECT_EQ(source.bitmap->transparent, 1);
        EXPECT_EQ(source.bitmap->transparencyAfterDecode, 0);
        // Describing a bitmap allocates no pixels, so the host is not asked about the size at this
        // stage.
        EXPECT_EQ(world.host.sizeQuestions, 0);
    }
    Bytes broken = file;
    broken.resize(broken.size() / 2);
    struct Case {
        const char* name;
        Bytes data;
        // One pixel less than the image's width is enough for the host to refuse it. The cut file
        // stays under the limit, so its failure must not be reported as a limit hit.
        int32_t maxSide;
        int limitHits;
    } cases[] = {{"larger than the limit", file, decoder.width() - 1, 1}, {"cut in half", broken, 1024, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeWorld world;
        world.host.maxSide = c.maxSide;
        TagBitmap source(jpegTag(sw::TagCode::DefineBitsJpeg2, c.data));
        world.decoder.decodeSync(*source.bitmap, false);
        EXPECT_EQ(source.bitmap->bits.get(), nullptr);
        EXPECT_EQ(world.host.limitHits, c.limitHits);
    }
    // Garbage has no header, and nothing decodes before a header is read.
    const Bytes garbage = {'I', 'I', 0xBC, 0x01, 0, 0, 0, 0};
    stage3d::JxrBitmapDecoder none(garbage.data(), garbage.size(), nullptr);
    SBitmapCore bitmap;
    // Decoding is tried before the header on purpose: it has to return false, and without claiming
    // that a limit was hit.
    EXPECT_FALSE(none.decode(bitmap));
    EXPECT_FALSE(none.limitHit());
    EXPECT_FALSE(none.readHeader());
    EXPECT_FALSE(none.limitHit());
}

// With the second argument of decodeSync true, a tag yields format, size and transparency but no
// pixels, and the size limit is not consulted.
TEST(ImageTags, HeaderOnlyDecodesDescribeWithoutPixels) {
    const Bytes rgb = imagefixture::gradientRgb(kJpegWidth, kJpegHeight);
    const Bytes jpeg = imagefixture::encodeJpeg(rgb, kJpegWidth, kJpegHeight);
    // Signature and screen description only, 13 bytes in all: width 7 and height 5 in
    // little-endian order, no colour table and no frame.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 7, 0, 5, 0, 0, 0, 0};
    struct Case {
        std::string name;
        Bytes tag;
        int32_t format, width, height;
        uint8_t transparent, transparencyAfterDecode;
    };
    // Tag 35 counts as transparent even when no alpha bytes follow, while tag 90 does so only when
    // they do. The GIF sets both flags, because its header alone cannot settle whether a pixel is
    // transparent; the other kinds know it at once.
    const Case cases[] = {
        {"lossless2", tagBytes(lossless(2, 5, 6, 4), sw::TagCode::DefineBitsLossless2), 5, 6, 4, 1, 0},
        {"lossless indexed", tagBytes(lossless(1, 3, 5, 2), sw::TagCode::DefineBitsLossless), 3, 5, 2, 0, 0},
        {"jpeg2", jpegTag(sw::TagCode::DefineBitsJpeg2, jpeg), 5, kJpegWidth, kJpegHeight, 0, 0},
        {"jpeg3", jpegTag(sw::TagCode::DefineBitsJpeg3, jpeg), 5, kJpegWidth, kJpegHeight, 1, 0},
        {"jpeg4 without alpha", jpegTag(sw::TagCode::DefineBitsJpeg4, jpeg), 5, kJpegWidth, kJpegHeight, 0,
         0},
        {"jpeg4 with alpha", jpegTag(sw::TagCode::DefineBitsJpeg4, jpeg, Bytes(120, 9)), 5, kJpegWidth,
         kJpegHeight, 1, 0},
        {"gif", jpegTag(sw::TagCode::DefineBitsJpeg2, gif), 3, 7, 5, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeWorld world;
        TagBitmap source(c.tag);
        world.decoder.decodeSync(*source.bitmap, true);
        EXPECT_EQ(source.bitmap->bits.get(), nullptr);
        EXPECT_EQ(source.bitmap->format.get(), c.format);
        EXPECT_EQ(source.bitmap->getWidth(), c.width);
        EXPECT_EQ(source.bitmap->getHeight(), c.height);
        EXPECT_EQ(source.bitmap->transparent, c.transparent);
        EXPECT_EQ(source.bitmap->transparencyAfterDecode, c.transparencyAfterDecode);
        EXPECT_EQ(world.host.sizeQuestions, 0);
    }
}

// Builds the tag by hand, since the movie writer would not produce broken contents. `afterId`
// starts at the format byte, and the character id is fixed at 3.
Bytes losslessBody(uint16_t code, const Bytes& afterId) {
    // Six low bits of ones announce the long form of the record header, where a 32-bit length
    // follows. Code 36 becomes 0x093F, stored as 3F 09.
    Bytes tag = {uint8_t((code << 6 | 0x3F) & 0xFF), uint8_t(code >> 2)};
    // The two bytes of the id count towards the length.
    const uint32_t length = uint32_t(afterId.size() + 2);
    for (int shift = 0; shift < 32; shift += 8) tag.push_back(uint8_t(length >> shift));
    tag.insert(tag.end(), {3, 0});
    tag.insert(tag.end(), afterId.begin(), afterId.end());
    return tag;
}

Bytes imageConcat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every hostile tag fails with no pixels and stays out of the cache; sizes beyond the
// player's limits are refused before anything is allocated and reported once.
TEST(ImageTags, HostileTagsFailWithinTheirBytes) {
    const Bytes jpeg =
        imagefixture::encodeJpeg(imagefixture::gradientRgb(kJpegWidth, kJpegHeight), kJpegWidth, kJpegHeight);
    Bytes hugeJpeg = jpeg;
    // Looks for the baseline frame marker FF C0. Two length bytes and the precision come after it,
    // so the height sits at i + 5 and the width at i + 7, each with its high byte first.
    for (size_t i = 0; i + 8 < hugeJpeg.size(); ++i) {
        if (hugeJpeg[i] == 0xFF && hugeJpeg[i + 1] == 0xC0) {
            // 0xFFDC is 65500, the largest side libjpeg accepts. The header is thus still read,
            // and it is the host's limit that has to refuse the picture.
            hugeJpeg[i + 5] = hugeJpeg[i + 7] = 0xFF;
            hugeJpeg[i + 6] = hugeJpeg[i + 8] = 0xDC;  // 65500 x 65500
            break;
        }
    }
    Bytes cutTag = tagBytes(lossless(2, 5, 8, 8), sw::TagCode::DefineBitsLossless2);
    // Six bytes of record header, two of id, one of format and two of width leave a single byte
    // for the height.
    cutTag.resize(12);
    // Tag 35 with an image length of 0x80000000, which is negative as a signed 32-bit number. The
    // record also claims 8 bytes where 6 follow.
    const Bytes negativeLength = {uint8_t(35 << 6 | 0x3F), uint8_t(35 >> 2), 8, 0, 0, 0, 4, 0, 0, 0, 0, 0x80};
    const uint16_t L2 = sw::TagCode::DefineBitsLossless2;
    struct Case {
        std::string name;
        Bytes tag;
        bool limitHit;
        bool rowsDoneStay = false;  // a broken stream keeps what was inflated before it broke
    };
    // The long colour table asks for 256 entries of 4 bytes, 1024 in all, where only 10 bytes
    // inflate. At 65535 a side, 32-bit pixels would need about 17 GB, far beyond a 32-bit byte
    // count. The cut GIF has 10 of the 13 bytes its screen description needs.
    const Case cases[] = {
        {"65535 x 65535",
         losslessBody(L2, imageConcat({5, 0xFF, 0xFF, 0xFF, 0xFF}, imagefixture::zlib(Bytes(64)))), true},
        {"jpeg of 65500 x 65500", jpegTag(sw::TagCode::DefineBitsJpeg2, hugeJpeg), true},
        {"colour table longer than the data",
         losslessBody(L2, imageConcat({3, 4, 0, 4, 0, 255}, imagefixture::zlib(Bytes(10, 1)))), false},
        {"format 7", losslessBody(L2, imageConcat({7, 4, 0, 4, 0}, imagefixture::zlib(Bytes(64)))), false},
        {"format 6", losslessBody(L2, imageConcat({6, 4, 0, 4, 0}, imagefixture::zlib(Bytes(64)))), false},
        {"not zlib", losslessBody(L2, {5, 4, 0, 4, 0, 1, 2, 3, 4, 5, 6}), false, true},
        {"header cut after the id", losslessBody(L2, {5, 4}), false},
        {"tag cut inside its header", cutTag, false},
        {"negative image length", negativeLength, true},
        {"not an image", jpegTag(sw::TagCode::DefineBitsJpeg2, Bytes(40, 0x5A)), false},
        {"gif cut inside its screen",
         jpegTag(sw::TagCode::DefineBitsJpeg2, {'G', 'I', 'F', '8', '7', 'a', 2, 0, 2, 0}), false},
        {"gif screen of 5000 x 5000",
         jpegTag(sw::TagCode::DefineBitsJpeg2,
                 {'G', 'I', 'F', '8', '9', 'a', 0x88, 0x13, 0x88, 0x13, 0,    0,    0, 0x2C, 0,
                  0,   0,   0,   1,   0,   1,   0,    0,    2,    2,    0x44, 0x01, 0, 0x3B}),
         true},
        {"jpeg xr without an image",
         jpegTag(sw::TagCode::DefineBitsJpeg2, {'I', 'I', 0xBC, 0x01, 0, 0, 0, 0}), false},
        {"tag 6 without tables", jpegTag(sw::TagCode::DefineBits, jpeg), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeWorld world;
        // Smaller than the GIF screen of 5000 and far larger than the 4 x 4 tags, so those can
        // fail only because of their contents.
        world.host.maxSide = 4096;
        TagBitmap source(c.tag);
        world.decoder.decodeSync(*source.bitmap, false);
        EXPECT_EQ(source.bitmap->bits.get() != nullptr, c.rowsDoneStay);
        // Holds even for the stream that keeps its pixels: a failed decode must not be entered in
        // the cache.
        EXPECT_FALSE(source.bitmap->cacheItem->isLinked());
        EXPECT_EQ(world.host.limitHits, c.limitHit ? 1 : 0);
    }
}

// A stream with more bytes than the bitmap fills only its rows; one that ends early
// leaves the later rows 0.
TEST(ImageTags, LosslessStreamsFillExactlyTheirRows) {
    // The bitmap needs 64 bytes and gets 1064; writing the rest would run past its last row. The
    // words come back as stored, with no multiplication by their alpha of 0x11.
    Bytes rows(4 * 4 * 4 + 1000, 0x11);
    DecodeWorld world;
    TagBitmap longer(losslessBody(sw::TagCode::DefineBitsLossless2,
                                  imageConcat({5, 4, 0, 4, 0}, imagefixture::zlib(rows))));
    world.decoder.decodeSync(*longer.bitmap, false);
    ASSERT_NE(longer.bitmap->bits.get(), nullptr);
    for (uint32_t word : fetchedWords(*longer.bitmap)) EXPECT_EQ(word, 0x11111111u);
    // The stream inflates to 24 bytes, six pixels: the whole first row and two pixels of the
    // second. The remaining ten have to read 0 and not leftover memory.
    TagBitmap shorter(losslessBody(sw::TagCode::DefineBitsLossless2,
                                   imageConcat({5, 4, 0, 4, 0}, imagefixture::zlib(Bytes(4 * 4 + 8, 0x22)))));
    world.decoder.decodeSync(*shorter.bitmap, false);
    ASSERT_NE(shorter.bitmap->bits.get(), nullptr);
    const std::vector<uint32_t> words = fetchedWords(*shorter.bitmap);
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i], i < 6 ? 0x22222222u : 0u) << i;
    Bytes varied;
    // Bytes without a simple pattern compress badly, so half of the stream cannot reach the last
    // pixel. That pixel would start with 231, and reading 0 shows it was never filled.
    for (int i = 0; i < 4 * 4 * 4; ++i) varied.push_back(uint8_t(i * 73 + (i >> 3) * 29));
    Bytes cut = imagefixture::zlib(varied);
    cut.resize(cut.size() / 2);
    TagBitmap truncated(losslessBody(sw::TagCode::DefineBitsLossless2, imageConcat({5, 4, 0, 4, 0}, cut)));
    world.decoder.decodeSync(*truncated.bitmap, false);
    ASSERT_NE(truncated.bitmap->bits.get(), nullptr);
    EXPECT_EQ(fetchedWords(*truncated.bitmap).back(), 0u);
}

// The model: each level pixel is the lane-wise truncated mean of its 2x2 block above.
std::vector<uint32_t> halved(const std::vector<uint32_t>& words, int width, int height) {
    // An odd last row or column has no full block and is dropped.
    std::vector<uint32_t> out;
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            uint32_t word = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += words[size_t((2 * y + dy) * width + 2 * x + dx)] >> shift & 255;
                // The four channels are averaged apart, so no carry passes from one to the next.
                // The division truncates: 1, 2, 2 and 2 sum to 7 and give 1.
                word |= sum / 4 << shift;
            }
            out.push_back(word);
        }
    }
    return out;
}

TEST(ImageTags, HalfSizeLevelsAverageTheirBlocks) {
    // Format 3 shows that colours are averaged and not palette indexes, whose mean would name an
    // unrelated entry.
    for (const uint8_t format : {uint8_t(5), uint8_t(3)}) {
        SCOPED_TRACE("format " + std::to_string(format));
        DecodeWorld world;
        TagBitmap source(tagBytes(lossless(2, format, 8, 8), sw::TagCode::DefineBitsLossless2));
        SBitmapCore& top = *source.bitmap;
        world.decoder.decodeSync(top, true);
        // The top was only described above; this read makes its pixels, from which the model is
        // computed.
        const std::vector<uint32_t> topWords = fetchedWords(top);
        const std::vector<uint32_t> level1Model = halved(topWords, 8, 8);
        // Asking for a level creates it without pixels. They are made when it is first locked.
        SBitmapCore* level1 = top.getHalfSizeLevel(&world.host.cache, &world.decoder);
        ASSERT_NE(level1, nullptr);
        SBitmapCore* level2 = level1->getHalfSizeLevel(&world.host.cache, &world.decoder);
        ASSERT_NE(level2, nullptr);
        // Built straight from the top, through the missing level between.
        EXPECT_EQ(fetchedWords(*level2), halved(level1Model, 4, 4));
        // Must be checked before the next read, which locks level 1 and builds its pixels.
        EXPECT_EQ(level1->bits.get(), nullptr);
        EXPECT_EQ(fetchedWords(*level1), level1Model);
        EXPECT_TRUE(level1->cacheItem->isLinked());
        // A second request returns the same level instead of building another.
        EXPECT_EQ(top.getHalfSizeLevel(&world.host.cache, &world.decoder), level1);
    }
    DecodeWorld world;
    // A width of 5 cannot be divided into 2 x 2 blocks, so no level is offered.
    TagBitmap odd(tagBytes(lossless(2, 5, 5, 4), sw::TagCode::DefineBitsLossless2));
    world.decoder.decodeSync(*odd.bitmap, false);
    EXPECT_EQ(odd.bitmap->getHalfSizeLevel(&world.host.cache, &world.decoder), nullptr);
}

// The JPEG decoder's words at 1/factor, as a tag's level would be decoded.
std::vector<uint32_t> jpegAtScale(const Bytes& jpeg, int32_t reduction) {
    // The reduction is set before the header is read, so the header already gives the reduced
    // size: a 64 x 48 picture at 8 gives 8 x 6. The buffer is sized from it.
    codecs::ImageSource source;
    source.data = jpeg.data();
    source.length = jpeg.size();
    source.reduction = reduction;
    codecs::ImageHeader header;
    // EXPECT and not ASSERT, because the fatal form can only be used in functions that return
    // nothing.
    EXPECT_EQ(codecs::readImageHeader(codecs::ImageKind::kJpeg, source, header), codecs::DecodeStatus::kDone);
    std::vector<uint32_t> words(size_t(header.width) * size_t(header.height));
    EXPECT_EQ(codecs::decodeImage(codecs::ImageKind::kJpeg, source, header,
                                  reinterpret_cast<uint8_t*>(words.data()), header.width * 4),
              codecs::DecodeStatus::kDone);
    return words;
}

// Without the top's pixels, the levels of a JPEG tag are decoded at their own scale
// (1/2, 1/4, 1/8), a smaller one is halved from the eighth, and an alpha plane is
// averaged over each level pixel's block; the top stays undecoded.
TEST(ImageTags, JpegLevelsDecodeAtTheirOwnScale) {
    // Both sides divide evenly by 16, so four levels exist: 32 x 24, 16 x 12, 8 x 6 and 4 x 3.
    constexpr int kWidth = 64, kHeight = 48;
    const Bytes jpeg = imagefixture::encodeJpeg(imagefixture::gradientRgb(kWidth, kHeight), kWidth, kHeight);
    Bytes alpha;
    // A ramp from 0 to 252 across each row. The first pixel of level 1 averages 0, 4, 0 and 4 to
    // alpha 2, and low values on the left make the clamp take effect.
    for (int i = 0; i < kWidth * kHeight; ++i) alpha.push_back(uint8_t(i % kWidth * 4));
    for (const uint16_t code : {sw::TagCode::DefineBitsJpeg2, sw::TagCode::DefineBitsJpeg3}) {
        const bool withAlpha = code == sw::TagCode::DefineBitsJpeg3;
        for (int index = 0; index < 4; ++index) {
            SCOPED_TRACE("tag " + std::to_string(code) + " level " + std::to_string(index + 1));
            // Each level from a bitmap of its own, so no larger level has pixels.
            DecodeWorld world;
            TagBitmap source(jpegTag(code, jpeg, withAlpha ? alpha : Bytes{}));
            SBitmapCore& top = *source.bitmap;
            // Only the header, so the top has no pixels from which a level could be halved.
            world.decoder.decodeSync(top, true);
            SBitmapCore* level = &top;
            for (int i = 0; i <= index; ++i) {
                level = level->getHalfSizeLevel(&world.host.cache, &world.decoder);
                ASSERT_NE(level, nullptr);
            }
            // The factors are 2, 4, 8 and 8: the last level starts from the picture at one eighth,
            // the smallest scale used here.
            const int factor = std::min(2 << index, 8);
            const int width = kWidth / factor, height = kHeight / factor;
            std::vector<uint32_t> expected = jpegAtScale(jpeg, factor);
            // Tag 21 has no alpha plane, so the loop is skipped and the words stay opaque as
            // decoded.
            for (int y = 0; withAlpha && y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    uint32_t sum = 0;
                    for (int dy = 0; dy < factor; ++dy)
                        for (int dx = 0; dx < factor; ++dx)
                            sum += alpha[size_t(y * factor + dy) * kWidth + size_t(x * factor + dx)];
                    // The alpha plane is stored at full size, so it is averaged over 4, 16 or 64
                    // values, truncated.
                    const uint32_t a = sum / uint32_t(factor * factor);
                    uint32_t& word = expected[size_t(y) * width + x];
                    uint32_t clamped = a << 24;
                    // The clamp comes after the averaging: each colour is lowered to the mean
                    // alpha, not to the alpha of single pixels.
                    for (int shift : {0, 8, 16}) clamped |= std::min(word >> shift & 255, a) << shift;
                    word = clamped;
                }
            }
            // The sixteenth is halved from the eighth.
            if (index == 3) expected = halved(expected, width, height);
            // For the smallest level, alpha is merged at one eighth and then halved with the
            // colours; the other order could round differently.
            EXPECT_EQ(fetchedWords(*level), expected);
            EXPECT_EQ(top.bits.get(), nullptr);
        }
    }
}

TEST(ImageTags, ADirtyRectangleRebuildsOnlyItsHalvedPart) {
    DecodeWorld world;
    TagBitmap source(tagBytes(lossless(2, 5, 8, 8), sw::TagCode::DefineBitsLossless2));
    SBitmapCore& top = *source.bitmap;
    world.decoder.decodeSync(top, false);
    SBitmapCore* level = top.getHalfSizeLevel(&world.host.cache, &world.decoder);
    // This read also builds the level's pixels; without them there would be nothing old to keep.
    const std::vector<uint32_t> before = fetchedWords(*level);
    // A write lock, as the pixels are changed in place.
    top.lockBits(true);
    // Whole rows of 8 pixels, 32 bytes, turn white, although only a corner is announced as dirty
    // below.
    for (int y = 0; y < 8; ++y) std::memset(top.lockedBits.get() + y * top.rowBytes.get(), 0xFF, 32);
    top.unlockBits();
    top.propagateDirtyRect(&world.decoder, 0, 0, 3, 1);
    const std::vector<uint32_t> after = fetchedWords(*level);
    for (int i = 0; i < 16; ++i) {
        // The rectangle 0, 0, 3, 1 touches only the blocks of level pixels 0 and 1 in the first
        // row. The others keep their old values although the top changed beneath them, which shows
        // that no more than the announced part was rebuilt.
        const bool inside = i % 4 <= 1 && i / 4 == 0;
        EXPECT_EQ(after[size_t(i)], inside ? 0xFFFFFFFFu : before[size_t(i)]) << i;
    }
}

// The main thread's decode waits for the job instead of decoding again.
TEST(ImageTags, BackgroundDecodeGivesTheSynchronousBytes) {
    const Bytes tag = tagBytes(lossless(2, 5, 64, 48), sw::TagCode::DefineBitsLossless2);
    DecodeWorld world;
    TagBitmap synchronous(tag), background(tag);
    world.decoder.decodeSync(*synchronous.bitmap, false);
    // The host is asked about the size once per decode, so this count reveals whether the picture
    // was decoded a second time.
    const int questionsBefore = world.host.sizeQuestions;
    bool ready = false;
    render::BitmapDecodeJob* job =
        world.decoder.startBackgroundDecode(*background.bitmap, [&](SBitmapCore&) { ready = true; });
    ASSERT_NE(job, nullptr);
    // A bitmap already queued cannot be queued again.
    EXPECT_EQ(world.decoder.startBackgroundDecode(*background.bitmap, {}), nullptr);
    // The worker has to be started before the call below, which waits for the queued job and would
    // otherwise block.
    std::thread worker([job] { job->runDecode(); });
    world.decoder.decodeSync(*background.bitmap, false);
    worker.join();
    // Called after the join, on the thread that started the job; this is what runs the callback
    // that sets `ready`.
    job->complete(nullptr);
    delete job;
    EXPECT_TRUE(ready);
    // One question for two callers: either the worker ran first or the main thread waited for it.
    EXPECT_EQ(world.host.sizeQuestions, questionsBefore + 1);
    EXPECT_EQ(background.bitmap->decodeQueued, 0);
    EXPECT_TRUE(background.bitmap->cacheItem->isLinked());
    const int64_t bytes = int64_t(synchronous.bitmap->rowBytes.get()) * synchronous.bitmap->getHeight();
    ASSERT_EQ(bytes, int64_t(background.bitmap->rowBytes.get()) * background.bitmap->getHeight());
    EXPECT_EQ(std::memcmp(synchronous.bitmap->bits.get(), background.bitmap->bits.get(), size_t(bytes)), 0);

    TagBitmap cancelled(tag);
    render::BitmapDecodeJob* never = world.decoder.startBackgroundDecode(*cancelled.bitmap, {});
    // Cancelling before the run makes runDecode leave the bitmap alone, and the queue flag is
    // cleared, so a later synchronous decode neither waits nor is refused.
    never->cancel();
    never->runDecode();
    delete never;
    EXPECT_EQ(cancelled.bitmap->decodeQueued, 0);
    EXPECT_EQ(cancelled.bitmap->bits.get(), nullptr);
    world.decoder.decodeSync(*cancelled.bitmap, false);
    EXPECT_NE(cancelled.bitmap->bits.get(), nullptr);
}

// An out-of-memory abort that ends a background decode on its job thread skips the
// rest of the decode, yet leaves the bitmap's decode flags clear: the job's cancel and
// a later synchronous decode do not wait for it forever.
TEST(ImageTags, AnAbortThroughABackgroundDecodeClearsItsDecodeFlags) {
    // Another test may have left a heap in place. Only a heap made here is destroyed at the end,
    // after the inner block has ended and the objects in it are gone.
    const bool ownHeap = !Zunder::GCHeap::instance();
    if (ownHeap) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    {
        DecodeWorld world;
        TagBitmap aborted(tagBytes(lossless(2, 5, 16, 8), sw::TagCode::DefineBitsLossless2));
        render::BitmapDecodeJob* job = world.decoder.startBackgroundDecode(*aborted.bitmap, {});
        ASSERT_NE(job, nullptr);
        world.host.abortOnSizeQuestion = true;
        // Each starts with the value that would fail its check, so a worker that never got that
        // far cannot pass.
        bool completed = true, active = false;
        std::thread worker([&] {
            // The frame lives on the worker's own stack, because the host's abort leaves for the
            // current frame. run() catches it there and returns false.
            Zunder::HeapEntryFrame frame;
            active = frame.isActive();
            completed = frame.run([&] { job->runDecode(); });
        });
        // Joined before the first assertion: leaving the test with a thread still joinable would
        // end the process.
        worker.join();
        ASSERT_TRUE(active);
        EXPECT_FALSE(completed) << "the abort ended the decode";
        EXPECT_EQ(aborted.bitmap->decodeQueued, 0);
        EXPECT_EQ(aborted.bitmap->decodeRunning, 0);
        // The later decode runs on this thread outside any frame of this test, so the host has to
        // answer normally again.
        world.host.abortOnSizeQuestion = false;
        // Would hang if the abort had left the decode marked as running.
        job->cancel();
        delete job;
        world.decoder.decodeSync(*aborted.bitmap, false);
        EXPECT_NE(aborted.bitmap->bits.get(), nullptr);
    }
    if (ownHeap) Zunder::GCHeap::destroy();
}

// A movie's bitmap characters answer their decoded bitmaps; tag 6 uses the movie's
// shared tables.
TEST(ImageTags, MovieCharactersAnswerTheirDecodedBitmaps) {
    const Bytes rgb = imagefixture::gradientRgb(kJpegWidth, kJpegHeight);
    const Bytes reference =
        imagefixture::decodeJpegRgb(imagefixture::encodeJpeg(rgb, kJpegWidth, kJpegHeight));
    Bytes tables, abbreviated;
    imagefixture::encodeAbbreviatedJpeg(rgb, kJpegWidth, kJpegHeight, tables, abbreviated);
    sw::ImageTag image;
    image.id = 9;
    image.code = sw::TagCode::DefineBits;
    image.image = abbreviated;
    // Made before the local variable named `lossless` hides the function.
    sw::Bitmap bitmap = lossless(2, 5, 6, 4);
    bitmap.id = 7;
    movietest::LoadedMovie loaded;
    // The tables come before the image that needs them, as in a real movie.
    loaded.feed(imageMovieWith({sw::JpegTables{tables}, image, bitmap}));

    coreplayer::SCharacter* lossless = loaded.movie.findCharacter(7);
    ASSERT_NE(lossless, nullptr);
    SBitmapCore* decoded = lossless->decodedBitmap();
    ASSERT_NE(decoded, nullptr);
    // Asking twice gives the same bitmap, not a second copy.
    EXPECT_EQ(lossless->decodedBitmap(), decoded);
    EXPECT_EQ(decoded->getWidth(), 6);
    // Looking a character up only describes its bitmap; the read that follows makes the pixels.
    EXPECT_EQ(decoded->bits.get(), nullptr);
    const std::vector<uint32_t> words = fetchedWords(*decoded);
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i], expectedLossless(bitmap, int(i))) << i;

    SBitmapCore* jpeg = loaded.movie.findCharacter(9)->decodedBitmap();
    ASSERT_NE(jpeg, nullptr);
    const std::vector<uint32_t> jpegWords = fetchedWords(*jpeg);
    // The size check keeps the loop from passing on an empty bitmap. Tag 6 found its tables
    // through the movie here, with no fake host involved.
    ASSERT_EQ(jpegWords.size(), size_t(kJpegWidth * kJpegHeight));
    for (size_t i = 0; i < jpegWords.size(); ++i)
        expectNear(jpegWords[i], &reference[3 * i], 255, "pixel " + std::to_string(i));
    EXPECT_EQ(loaded.movie.findCharacter(9)->type, coreplayer::CharacterType::Bitmap);
}

}  // namespace

/*
 * Feeds synthetic VP6 frames to the decoder and checks result codes, published planes and decoded
 * luma. Each frame is built from a Vp6FrameLayout, so a test changes just the fields it is about;
 * the default layout codes 48 by 32 pixels, three macroblocks by two. Data goes in through
 * decodeFrame(), where 0 means success, and getFrame() then publishes the picture at a display
 * size or converts it into a pixel buffer. Inter frames build on the picture already held, so a
 * key frame must come first. A second decoder can be attached as the alpha plane.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/video/codec/Vp6Decoder.h"
#include "tests/media/Vp6StreamWriter.h"

using namespace coreplayer;
using mediatest::Vp6FrameLayout;

namespace {

// Decoders come from Vp6Decoder::create(), so the smart pointer must give them back through
// destroy() and not through delete.
struct DecoderDeleter {
    void operator()(Vp6Decoder* decoder) const { Vp6Decoder::destroy(decoder); }
};
using DecoderPtr = std::unique_ptr<Vp6Decoder, DecoderDeleter>;

// An empty vector goes in with length 0 and possibly a null data pointer, which the truncation
// test relies on.
uint32_t decode(Vp6Decoder* decoder, const std::vector<uint8_t>& frame) {
    return decoder->decodeFrame(frame.data(), uint32_t(frame.size()));
}

// Copies row by row because the stride may be larger than the width. Bytes between rows stay out
// of the comparisons.
std::vector<uint8_t> lumaOf(const Vp6Picture& picture) {
    std::vector<uint8_t> luma;
    for (uint32_t row = 0; row < picture.height; ++row)
        luma.insert(luma.end(), picture.y + size_t(row) * picture.lumaStride,
                    picture.y + size_t(row) * picture.lumaStride + picture.width);
    return luma;
}

// Works on its own copy of the layout, so the inter frame keeps the size and profile of the key
// frame it follows and the caller's layout stays a key frame.
Vp6FrameLayout interOf(Vp6FrameLayout layout, uint32_t seed) {
    layout.key = false;
    layout.seed = seed;
    return layout;
}

}  // namespace

TEST(Vp6Decoder, RejectedHeadersFailTheFrame) {
    struct Case {
        const char* name;
        Vp6FrameLayout layout;
    };
    // Each layout below departs from the default in a single field, so a rejection can be traced
    // to that field.
    Vp6FrameLayout version9;
    version9.version = 9;
    Vp6FrameLayout interlaced;
    interlaced.interlace = true;
    Vp6FrameLayout noRows;
    noRows.mbRows = 0;
    Vp6FrameLayout noColumns;
    noColumns.mbColumns = 0;
    Vp6FrameLayout interFirst;
    interFirst.key = false;
    const Case cases[] = {{"version 9", version9},
                          {"interlace bit", interlaced},
                          {"no macroblock rows", noRows},
                          {"no macroblock columns", noColumns},
                          {"inter frame before any size", interFirst}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new decoder for each case keeps state from leaking between them. The inter frame case
        // depends on it, as it needs a decoder that has never learned a size.
        DecoderPtr decoder(Vp6Decoder::create());
        const auto frame = mediatest::makeVp6Frame(c.layout);
        uint32_t width = 1, height = 1;
        EXPECT_EQ(decoder->parseHeader(frame.data(), uint32_t(frame.size()), &width, &height),
                  Vp6Result::kBadHeader);
        // The same bad header has two codes: parseHeader() names it, while decodeFrame() reports
        // the general failure. getFrame() then fails too, even for a small display size.
        EXPECT_EQ(decode(decoder.get(), frame), Vp6Result::kDecodeFailed);
        EXPECT_EQ(decoder->getFrame(nullptr, 16, 16, nullptr, nullptr), Vp6Result::kDecodeFailed);
    }
    DecoderPtr decoder(Vp6Decoder::create());
    // A one-byte key frame: every later field reads as zero, a size of 0 x 0 included.
    const uint8_t shortKey = 0x4D;
    EXPECT_EQ(decoder->decodeFrame(&shortKey, 1), Vp6Result::kDecodeFailed);
    const uint8_t empty = 0;
    // Length 0 must fail for a valid pointer as well as for null.
    EXPECT_EQ(decoder->decodeFrame(&empty, 0), Vp6Result::kDecodeFailed);
    EXPECT_EQ(decoder->decodeFrame(nullptr, 0), Vp6Result::kDecodeFailed);
}

TEST(Vp6Decoder, VersionSevenAndEightReadTheirFilterSettings) {
    // A version 8 key frame carries a 4-bit filter selection after the filter flags; a
    // version 7 one does not, so a version 7 header written with one is misread only in
    // its later fields, never rejected. Both decode to their coded size.
    for (uint32_t version : {7u, 8u}) {
        SCOPED_TRACE(version);
        Vp6FrameLayout layout;
        layout.version = version;
        layout.profile = 3;
        layout.multistream = true;
        layout.filterMode = 2;
        layout.varianceThreshold = 31;
        layout.maxVectorLength = 7;
        layout.filterSelection = 15;
        // Macroblocks are 16 pixels square, so 5 columns by 4 rows give the 80 by 64 expected
        // below.
        layout.mbRows = 4;
        layout.mbColumns = 5;
        DecoderPtr decoder(Vp6Decoder::create());
        const auto frame = mediatest::makeVp6Frame(layout);
        uint32_t width = 0, height = 0;
        // Parsing the header first must not disturb the decoder, since the same frame is decoded
        // right after.
        ASSERT_EQ(decoder->parseHeader(frame.data(), uint32_t(frame.size()), &width, &height), 0u);
        EXPECT_EQ(width, 80u);
        EXPECT_EQ(height, 64u);
        EXPECT_EQ(decode(decoder.get(), frame), 0u);
    }
}

TEST(Vp6Decoder, FailedDecodeClearsThePictureButKeepsTheAlphaPlane) {
    DecoderPtr decoder(Vp6Decoder::create()), alpha(Vp6Decoder::create());
    Vp6FrameLayout layout;
    const auto frame = mediatest::makeVp6Frame(layout);
    ASSERT_EQ(decode(alpha.get(), frame), 0u);
    // The alpha decoder publishes its own picture before it is attached, because its luma plane is
    // what the main decoder exposes as alpha.
    ASSERT_EQ(alpha->getFrame(nullptr, 48, 32, nullptr, nullptr), 0u);
    ASSERT_EQ(decode(decoder.get(), frame), 0u);
    ASSERT_EQ(decoder->attachAlpha(alpha.get()), 0u);
    // Attaching changes the alpha decoder as well: its core is switched to luma only.
    EXPECT_TRUE(alpha->core()->lumaOnly());
    ASSERT_EQ(decoder->getFrame(nullptr, 48, 32, nullptr, nullptr), 0u);
    // Kept to show later that the failed frame leaves this very pointer in place.
    const uint8_t* alphaPlane = decoder->planes.a;
    ASSERT_NE(alphaPlane, nullptr);

    Vp6FrameLayout bad = layout;
    bad.version = 9;
    const auto badFrame = mediatest::makeVp6Frame(bad);
    EXPECT_EQ(decode(decoder.get(), badFrame), Vp6Result::kDecodeFailed);
    EXPECT_EQ(decoder->getFrame(nullptr, 48, 32, nullptr, nullptr), Vp6Result::kDecodeFailed);
    // The colour planes are cleared so that the previous picture cannot be mistaken for the failed
    // one. The alpha plane belongs to the other decoder, which did not fail.
    EXPECT_EQ(decoder->planes.y, nullptr);
    EXPECT_EQ(decoder->planes.u, nullptr);
    EXPECT_EQ(decoder->planes.v, nullptr);
    EXPECT_EQ(decoder->planes.a, alphaPlane);
    EXPECT_EQ(decoder->width, 0);

    // The next good frame delivers again.
    EXPECT_EQ(decode(decoder.get(), frame), 0u);
    // The alpha decoder is still attached, so delivery resumes without another attachAlpha().
    EXPECT_EQ(decoder->getFrame(nullptr, 48, 32, nullptr, nullptr), 0u);
}

TEST(Vp6Decoder, DisplaySizeLimits) {
    struct Case {
        int32_t width, height;
        uint32_t result;
    };
    // The coded size is 48 by 32. A smaller display size crops it, one pixel more in either
    // direction is refused, and so is a negative width.
    const Case cases[] = {{48, 32, 0},
                          {45, 30, 0},
                          {49, 32, Vp6Result::kDecodeFailed},
                          {48, 33, Vp6Result::kDecodeFailed},
                          {-1, 32, Vp6Result::kDecodeFailed}};
    DecoderPtr decoder(Vp6Decoder::create());
    ASSERT_EQ(decode(decoder.get(), mediatest::makeVp6Frame(Vp6FrameLayout{})), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(decoder->getFrame(nullptr, c.width, c.height, nullptr, nullptr), c.result);
        // The two accepted sizes come first, so the planes are already set when 49 by 32 is
        // refused, and this check shows that a refusal clears them.
        EXPECT_EQ(decoder->planes.y != nullptr, c.result == 0);
    }
    // Into a 32-bit buffer, and a format the converter does not write.
    std::vector<uint32_t> pixels(45 * 30, 0);
    // The rows are tightly packed, 45 * 4 = 180 bytes each, matching the 45 * 30 pixels allocated.
    PixelBufferDesc dest{
        PixelBufferDesc::kFormat32, 45, 30, 0, 45 * 4, reinterpret_cast<uint8_t*>(pixels.data())};
    EXPECT_EQ(decoder->getFrame(&dest, 45, 30, nullptr, nullptr), 0u);
    EXPECT_EQ(pixels[0] >> 24, 0xFFu);
    // The buffer and size stay valid, so the format alone causes the failure, which has its own
    // code apart from a decode failure.
    dest.format = PixelBufferDesc::kFormat24;
    EXPECT_EQ(decoder->getFrame(&dest, 45, 30, nullptr, nullptr), Vp6Result::kConversionFailed);
}

TEST(Vp6Decoder, RowCallbackSeesTheWholePicture) {
    DecoderPtr decoder(Vp6Decoder::create());
    ASSERT_EQ(decode(decoder.get(), mediatest::makeVp6Frame(Vp6FrameLayout{})), 0u);
    // The starting value 99 cannot pass for the expected first row 0, so the checks also prove
    // that the callback ran.
    struct Seen {
        uint32_t first = 99, count = 0, lumaStride = 0;
        const uint8_t* y = nullptr;
    } seen;
    // A lambda without captures can be passed as a plain function pointer, so its results travel
    // through the context argument. A repeated call would overwrite them, which means the last
    // call alone must cover all 32 rows.
    auto callback = [](void* context, uint32_t first, uint32_t count, const uint8_t* const planes[4],
                       uint32_t luma, uint32_t) {
        auto* s = static_cast<Seen*>(context);
        s->first = first;
        s->count = count;
        s->lumaStride = luma;
        s->y = planes[0];
    };
    // The callback runs even when the display size is then refused.
    EXPECT_EQ(decoder->getFrame(nullptr, 64, 32, &seen, callback), Vp6Result::kDecodeFailed);
    EXPECT_EQ(seen.first, 0u);
    EXPECT_EQ(seen.count, 32u);
    // The callback is given the core's own picture memory, not a copy.
    EXPECT_EQ(seen.y, decoder->core()->picture().y);
    EXPECT_EQ(seen.lumaStride, decoder->core()->picture().lumaStride);
}

TEST(Vp6Decoder, NewSizeKeyFrameReallocatesAndInterFramesFollowIt) {
    DecoderPtr decoder(Vp6Decoder::create());
    Vp6FrameLayout small;
    ASSERT_EQ(decode(decoder.get(), mediatest::makeVp6Frame(small)), 0u);
    Vp6FrameLayout large;
    // Five rows and seven columns of 16 pixels give 112 by 80, larger than the first picture in
    // both directions, so its buffers cannot serve.
    large.mbRows = 5;
    large.mbColumns = 7;
    large.seed = 44;
    const auto key = mediatest::makeVp6Frame(large);
    uint32_t width = 0, height = 0;
    ASSERT_EQ(decoder->parseHeader(key.data(), uint32_t(key.size()), &width, &height), 0u);
    EXPECT_EQ(width, 112u);
    EXPECT_EQ(height, 80u);
    ASSERT_EQ(decode(decoder.get(), key), 0u);
    ASSERT_EQ(decoder->getFrame(nullptr, 112, 80, nullptr, nullptr), 0u);
    // A second decoder that only ever saw the large size gives the same pictures.
    DecoderPtr fresh(Vp6Decoder::create());
    ASSERT_EQ(decode(fresh.get(), key), 0u);
    // Both decoders receive the same key and inter frames from here on. Anything left over from
    // the small size, such as old vectors or contexts, would make their luma differ.
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const auto inter = mediatest::makeVp6Frame(interOf(large, seed));
        ASSERT_EQ(decode(decoder.get(), inter), 0u);
        ASSERT_EQ(decode(fresh.get(), inter), 0u);
        EXPECT_EQ(lumaOf(decoder->core()->picture()), lumaOf(fresh->core()->picture()));
    }
}

TEST(Vp6Decoder, AlphaOfAnotherSizeIsRefused) {
    DecoderPtr decoder(Vp6Decoder::create()), alpha(Vp6Decoder::create());
    Vp6FrameLayout layout;
    ASSERT_EQ(decode(decoder.get(), mediatest::makeVp6Frame(layout)), 0u);
    ASSERT_EQ(decoder->getFrame(nullptr, 48, 32, nullptr, nullptr), 0u);
    Vp6FrameLayout other = layout;
    // Four columns make the alpha picture 64 wide against the main picture's 48.
    other.mbColumns = 4;
    ASSERT_EQ(decode(alpha.get(), mediatest::makeVp6Frame(other)), 0u);
    ASSERT_EQ(alpha->getFrame(nullptr, 64, 32, nullptr, nullptr), 0u);
    EXPECT_EQ(decoder->attachAlpha(alpha.get()), Vp6Result::kAlphaSize);
    const uint8_t* planeTable[4] = {};
    // The alpha stride starts at 1 so that the 0 expected below has to be written by getPlanes().
    // The colour planes must survive the refused attachment.
    uint32_t luma = 0, chroma = 0, alphaStride = 1;
    decoder->getPlanes(planeTable, &luma, &chroma, &alphaStride);
    EXPECT_EQ(planeTable[3], nullptr);
    EXPECT_EQ(alphaStride, 0u);
    EXPECT_NE(planeTable[0], nullptr);
    EXPECT_EQ(luma, decoder->core()->picture().lumaStride);

    // An attached alpha of a size the display then differs from.
    DecoderPtr main(Vp6Decoder::create());
    ASSERT_EQ(decode(main.get(), mediatest::makeVp6Frame(other)), 0u);
    // Attaching succeeds before main has published any picture, so the comparison with the display
    // size is left to getFrame().
    ASSERT_EQ(main->attachAlpha(alpha.get()), 0u);
    // 48 by 32 would fit inside the coded 64 by 32, but the alpha plane was published 64 wide, so
    // the result is the alpha code and not kDecodeFailed.
    EXPECT_EQ(main->getFrame(nullptr, 48, 32, nullptr, nullptr), Vp6Result::kAlphaSize);
    EXPECT_EQ(main->getFrame(nullptr, 64, 32, nullptr, nullptr), 0u);
    // The alpha plane is the other decoder's luma pointer itself, so it is good no longer than
    // that decoder's picture. Here alpha is declared before main and therefore outlives it.
    EXPECT_EQ(main->planes.a, alpha->planes.y);
}

TEST(Vp6Decoder, PostProcessingLeavesPicturesUnchanged) {
    Vp6FrameLayout layout;
    layout.version = 8;
    layout.profile = 3;
    layout.filterMode = 1;
    std::vector<std::vector<uint8_t>> frames = {mediatest::makeVp6Frame(layout)};
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        auto inter = interOf(layout, seed);
        inter.loopFilter = 2;
        inter.filterMode = -1;
        frames.push_back(mediatest::makeVp6Frame(inter));
    }
    std::vector<uint8_t> reference;
    // Level 0 runs first and supplies the reference. Level -1 must be stored as 0, while 3 and 7
    // are stored as given.
    for (int level : {0, -1, 3, 7}) {
        SCOPED_TRACE(level);
        DecoderPtr decoder(Vp6Decoder::create());
        EXPECT_EQ(decoder->setPostProcessing(level, 1), 0u);
        EXPECT_EQ(decoder->postProcessing(), level == -1 ? 0 : level);
        // The luma of all four frames is joined, 4 * 48 * 32 = 6144 bytes. A change in an early
        // picture would also carry into the inter frames predicted from it.
        std::vector<uint8_t> pictures;
        for (const auto& frame : frames) {
            ASSERT_EQ(decode(decoder.get(), frame), 0u);
            const auto luma = lumaOf(decoder->core()->picture());
            pictures.insert(pictures.end(), luma.begin(), luma.end());
        }
        if (reference.empty()) reference = pictures;
        EXPECT_EQ(pictures, reference);
    }
}

TEST(Vp6Decoder, TruncatedAndCorruptedFramesEndCleanly) {
    Vp6FrameLayout layout;
    layout.profile = 1;
    layout.version = 8;
    layout.filterMode = 2;
    layout.varianceThreshold = 1;
    const auto key = mediatest::makeVp6Frame(layout);
    const auto inter = mediatest::makeVp6Frame(interOf(layout, 9));
    DecoderPtr decoder(Vp6Decoder::create());
    // Results are ignored here because a cut frame may fail or still decode. One decoder takes all
    // the pieces, so each starts from whatever state the last one left, beginning with an empty
    // frame.
    for (size_t length = 0; length <= key.size(); length += 7) {
        std::vector<uint8_t> part(key.begin(), key.begin() + long(length));
        decode(decoder.get(), part);
        // The cut length follows the key frame, so it is held to the inter frame's size to keep
        // the iterator from passing its end.
        std::vector<uint8_t> tail(inter.begin(), inter.begin() + long(std::min(length, inter.size())));
        decode(decoder.get(), tail);
    }
    // Bytes flipped all through an inter frame, vectors far out of bounds included.
    ASSERT_EQ(decode(decoder.get(), key), 0u);
    // Byte 0 stays intact. No key frame comes between the corrupted frames, so each predicts from
    // the damaged picture before it, and damage in the coded data must still return success.
    for (size_t at = 1; at < inter.size(); at += 5) {
        auto corrupted = inter;
        corrupted[at] ^= 0xFF;
        EXPECT_EQ(decode(decoder.get(), corrupted), 0u);
        // The picture has 3 * 2 = 6 macroblocks, so corrupted data must not drive the decoder past
        // the last one.
        EXPECT_LE(decoder->core()->macroblocksDecoded(), 6u);
    }
    // After all that damage the decoder still holds a picture of the right size and can deliver
    // it.
    EXPECT_EQ(decoder->getFrame(nullptr, 48, 32, nullptr, nullptr), 0u);
}

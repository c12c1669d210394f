// The engine's PNG writer: libpng reads its files back to the source pixels, pngcheck
// finds nothing wrong with them, the filters are chosen as the writer says, and a sink
// that fails at any byte fails the encode with the canvas unlocked.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "codecs/image/png/PngEncoder.h"
#include "tests/player/PngTestSupport.h"

namespace {

using namespace pngtest;
using codecs::png::PngCanvas;
using codecs::png::PngRect;

// A canvas over a vector of words. The stride stays that of the whole bitmap even when the lock
// starts inside it: with width 37, a lock at left 5, top 3 points at word 3 * 37 + 5 = 116 and
// steps 148 bytes per row.
struct WordCanvas final : PngCanvas {
    WordCanvas(int32_t w, int32_t h, Kind k) : width(w), height(h), canvasKind(k), words(size_t(w) * h) {}
    Kind kind() const override { return canvasKind; }
    const uint8_t* lock(int32_t left, int32_t top, int32_t& rowBytes) override {
        // A refusal returns before the count goes up, so locks and unlocks must stay equal after a
        // refused lock too: an unlock that follows no successful lock shows as 1 against 0.
        if (refuseLock) return nullptr;
        ++locks;
        rowBytes = 4 * width;
        return reinterpret_cast<const uint8_t*>(words.data() + size_t(top) * width + left);
    }
    void unlock() override { ++unlocks; }

    int32_t width, height;
    Kind canvasKind;
    std::vector<uint32_t> words;
    bool refuseLock = false;
    int locks = 0, unlocks = 0;
};

// A premultiplied word from straight channels, as the bitmaps hold them.
uint32_t stored(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    if (a == 0) return 0;
    if (a == 255) return 0xFF000000u | r << 16 | g << 8 | b;
    // The division truncates: channel 200 at alpha 128 is stored as 25600 / 255 = 100, and
    // expectedStraight turns that back into 100 * 256 / 128 = 200. Other values may not return
    // exactly, so the tests compare with expectedStraight of the stored word and not with the
    // channels that went in.
    return a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
}

// What the writer gives back for a stored word: min(255, c * 256 / a).
void expectedStraight(uint32_t word, uint8_t* rgba) {
    const uint32_t a = word >> 24;
    for (int c = 0; c < 3; ++c) {
        const uint32_t value = word >> (16 - 8 * c) & 0xFF;
        // Alpha 0 is taken out first because it would divide by zero. The minimum is taken on 32
        // bits before the cast: value 1 at alpha 1 gives 256, which a bare cast to a byte would
        // turn into 0.
        rgba[c] = uint8_t(a == 0 || a == 255 ? value : std::min<uint32_t>(255, value * 256 / a));
    }
    rgba[3] = uint8_t(a);
}

WordCanvas picture(int32_t width, int32_t height, PngCanvas::Kind kind, bool withAlpha) {
    WordCanvas canvas(width, height, kind);
    // The seed is fixed, so equal arguments give equal pictures. The failing sink test needs this:
    // it makes a new canvas for each byte position and relies on the file length measured with the
    // first one.
    uint32_t seed = 7;
    for (uint32_t& word : canvas.words) {
        seed = seed * 1103515245u + 12345u;
        // The top byte of the seed picks the alpha: a multiple of 4 gives 0, remainder 1 gives
        // 255, and other values serve as the alpha themselves, so 0x06 gives alpha 6. Transparent,
        // opaque and partly transparent pixels thus get mixed within the rows.
        const uint32_t a = withAlpha ? (seed >> 24) % 4 == 0   ? 0
                                       : (seed >> 24) % 4 == 1 ? 255
                                                               : seed >> 24
                                     : 255;
        word = stored(a, seed >> 8 & 0xFF, seed >> 13 & 0xFF, (seed >> 3 & 0x3F) * 4);
    }
    return canvas;
}

Bytes encoded(WordCanvas& canvas, const PngRect& rect, bool fast, bool& ok) {
    MemorySink sink;
    // The bytes are returned even when the encode fails, so a caller has to look at ok before it
    // uses them.
    ok = codecs::png::encodePng(canvas, rect, sink, fast);
    return sink.bytes;
}

// The inflated image data of a file and its colour type.
Bytes imageData(const Bytes& png, uint8_t& colourType) {
    // The image data is one zlib stream that may be split over several IDAT chunks, so their
    // contents are joined before inflating.
    Bytes stream;
    // The colour type sits at byte 25: 8 bytes of signature, 8 of chunk length and type, 4 each of
    // width and height, and 1 of bit depth come before it.
    colourType = png.size() > 25 ? png[25] : 0;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT")
            stream.insert(stream.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
    }
    // A fixed megabyte bounds what can be inflated; a larger image makes uncompress fail and the
    // result empty. The largest picture inflated here takes 23 * (1 + 37 * 4) = 3427 bytes.
    Bytes raw(1 << 20);
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, stream.data(), uLong(stream.size())) != Z_OK) return {};
    raw.resize(size);
    return raw;
}

TEST(PngWriter, LibpngReadsBackTheSourcePixels) {
    struct Case {
        const char* name;
        PngCanvas::Kind kind;
        bool alpha, fast;
        // Braces fill it as left, right, top, bottom, so {5, 30, 3, 4} is 25 pixels wide and 1 row
        // high.
        PngRect rect;
        uint8_t colourType;
    };
    // The two cases of opaque pixels in a transparent bitmap differ only in speed: the best mode
    // is expected to drop the unneeded alpha and write colour type 2 (RGB), the fast mode to keep
    // type 6 (RGBA).
    const Case cases[] = {
        {"opaque, best", PngCanvas::Kind::kOpaque, false, false, {0, 37, 0, 23}, 2},
        {"opaque, fast", PngCanvas::Kind::kOpaque, false, true, {0, 37, 0, 23}, 2},
        {"alpha, best", PngCanvas::Kind::kTransparent, true, false, {0, 37, 0, 23}, 6},
        {"alpha, fast", PngCanvas::Kind::kTransparent, true, true, {0, 37, 0, 23}, 6},
        {"opaque pixels of a transparent bitmap, best",
         PngCanvas::Kind::kTransparent,
         false,
         false,
         {0, 37, 0, 23},
         2},
        {"opaque pixels of a transparent bitmap, fast",
         PngCanvas::Kind::kTransparent,
         false,
         true,
         {0, 37, 0, 23},
         6},
        {"inner rectangle", PngCanvas::Kind::kTransparent, true, false, {5, 30, 3, 4}, 6},
    };
    for (const Case& c : cases) {
        WordCanvas canvas = picture(37, 23, c.kind, c.alpha);
        bool ok = false;
        const Bytes png = encoded(canvas, c.rect, c.fast, ok);
        ASSERT_TRUE(ok) << c.name;
        // One lock has to serve the whole encode, however often the pixels are gone over.
        EXPECT_EQ(canvas.locks, 1) << c.name;
        EXPECT_EQ(canvas.unlocks, 1) << c.name;
        Oracle oracle;
        ASSERT_TRUE(decodeWithLibpng(png, oracle)) << c.name;
        EXPECT_EQ(oracle.colourType, c.colourType) << c.name;
        const int32_t width = c.rect.right - c.rect.left, height = c.rect.bottom - c.rect.top;
        ASSERT_EQ(oracle.width, uint32_t(width)) << c.name;
        ASSERT_EQ(oracle.height, uint32_t(height)) << c.name;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint8_t expected[4];
                expectedStraight(canvas.words[size_t(c.rect.top + y) * 37 + c.rect.left + x], expected);
                // Type 2 stores no alpha, and decodeWithLibpng fills the fourth byte with 255.
                if (c.colourType == 2) expected[3] = 255;
                const uint8_t* got = &oracle.rgba[4 * (size_t(y) * width + x)];
                ASSERT_EQ(Bytes(got, got + 4), Bytes(expected, expected + 4))
                    << c.name << " at " << x << "," << y;
            }
        // Fast rows go unfiltered.
        uint8_t colourType = 0;
        const Bytes raw = imageData(png, colourType);
        // Each row is a filter byte followed by its pixels. The size has to be right before the
        // loop below, which takes raw.size() / height as the distance between filter bytes; filter
        // 0 is None.
        ASSERT_EQ(raw.size(), size_t(height) * (1 + width * (colourType == 6 ? 4 : 3))) << c.name;
        if (c.fast) {
            for (int32_t y = 0; y < height; ++y) EXPECT_EQ(raw[size_t(y) * raw.size() / height], 0) << c.name;
        }
    }
}

TEST(PngWriter, PngcheckFindsTheFilesClean) {
    for (bool fast : {false, true}) {
        WordCanvas canvas = picture(64, 40, PngCanvas::Kind::kTransparent, true);
        bool ok = false;
        const Bytes png = encoded(canvas, {0, 64, 0, 40}, fast, ok);
        ASSERT_TRUE(ok);
        const std::string path = std::string(PNG_WRITTEN_DIR) + (fast ? "/fast.png" : "/best.png");
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before pngcheck opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        const std::string command = std::string(PNGCHECK) + " -q " + path;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

// One row of 4 pixels, written best, and the filter type its data starts with.
uint8_t filterOfOneRow(std::initializer_list<uint32_t> words) {
    WordCanvas canvas(int32_t(words.size()), 1, PngCanvas::Kind::kOpaque);
    canvas.words.assign(words);
    bool ok = false;
    const Bytes png = encoded(canvas, {0, int32_t(words.size()), 0, 1}, false, ok);
    uint8_t colourType = 0;
    const Bytes raw = imageData(png, colourType);
    // PNG filter types run from 0 to 4, so 0xFF for a failed encode or empty data can't match an
    // expected filter.
    return ok && !raw.empty() ? raw[0] : 0xFF;
}

// Filtered bytes count by their absolute value as signed bytes, so 0xFF counts 1. For the first
// row None and Up sum to 12 * 16 = 192, Average to 48 + 9 * 8 = 120, Sub and Paeth to 48. For the
// last row None, Up and Average give 6, while Sub and Paeth give 9.
TEST(PngWriter, EachRowTakesTheFilterOfTheLeastSignedSum) {
    // Identical bytes: Sub (and Paeth, whose predictor on the first row is the left
    // byte) leave only the first pixel; the lower type wins the tie.
    EXPECT_EQ(filterOfOneRow({0xFF101010u, 0xFF101010u, 0xFF101010u, 0xFF101010u}), 1);
    // All zeros: every sum is 0 and None wins.
    EXPECT_EQ(filterOfOneRow({0xFF000000u, 0xFF000000u, 0xFF000000u}), 0);
    // Small bytes that change from pixel to pixel: None is least, tied by Up (zeros
    // above) and Average.
    EXPECT_EQ(filterOfOneRow({0xFF010101u, 0xFF000000u, 0xFF010101u}), 0);
}

TEST(PngWriter, UnpremultipliedChannelsAreClampedTo255) {
    WordCanvas canvas(2, 1, PngCanvas::Kind::kTransparent);
    // The first word has red 1 at alpha 1, which gives 256 and is clamped to 255; the second has
    // 0x40 at alpha 0x80, which gives 64 * 256 / 128 = 128.
    canvas.words = {0x01010000u, 0x80404040u};
    bool ok = false;
    const Bytes png = encoded(canvas, {0, 2, 0, 1}, false, ok);
    ASSERT_TRUE(ok);
    Oracle oracle;
    ASSERT_TRUE(decodeWithLibpng(png, oracle));
    EXPECT_EQ(oracle.rgba, (Bytes{255, 0, 0, 1, 128, 128, 128, 128}));
}

TEST(PngWriter, ASinkFailingAtAnyByteFailsTheEncode) {
    for (bool fast : {false, true}) {
        WordCanvas canvas = picture(19, 13, PngCanvas::Kind::kTransparent, true);
        bool ok = false;
        const Bytes whole = encoded(canvas, {0, 19, 0, 13}, fast, ok);
        ASSERT_TRUE(ok);
        // The loop stops before whole.size() because a sink with that limit takes the complete
        // file: it refuses a write only when the write would go beyond failAt bytes.
        for (uint64_t k = 0; k < whole.size(); ++k) {
            WordCanvas failing = picture(19, 13, PngCanvas::Kind::kTransparent, true);
            MemorySink sink;
            sink.failAt = k;
            EXPECT_FALSE(codecs::png::encodePng(failing, {0, 19, 0, 13}, sink, fast)) << "failing at " << k;
            // Compared with the locks and not with 1, as the sink may fail before the canvas is
            // locked.
            EXPECT_EQ(failing.unlocks, failing.locks) << "failing at " << k;
        }
    }
}

TEST(PngWriter, RefusalsBeforeWritingFail) {
    WordCanvas refused = picture(4, 4, PngCanvas::Kind::kOpaque, false);
    refused.refuseLock = true;
    WordCanvas other = picture(4, 4, PngCanvas::Kind::kOther, false);
    WordCanvas empty = picture(4, 4, PngCanvas::Kind::kOpaque, false);
    struct Case {
        const char* name;
        WordCanvas* canvas;
        PngRect rect;
    };
    for (const Case& c :
         {Case{"lock refused", &refused, {0, 4, 0, 4}}, Case{"other kind", &other, {0, 4, 0, 4}},
          Case{"empty rectangle", &empty, {2, 2, 0, 4}}}) {
        MemorySink sink;
        EXPECT_FALSE(codecs::png::encodePng(*c.canvas, c.rect, sink, false)) << c.name;
        // Not even the signature may be written: each of these reasons to refuse has to be found
        // before the first write.
        EXPECT_TRUE(sink.bytes.empty()) << c.name;
        EXPECT_EQ(c.canvas->unlocks, c.canvas->locks) << c.name;
    }
}

}  // namespace

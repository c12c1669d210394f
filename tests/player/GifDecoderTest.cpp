// The GIF decoder against the GIF library's own reader: files written at test time with
// the library's encoder, or code by code where the encoder cannot make them, decode to
// the indices and palettes its DGifSlurp gives.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codecs/image/gif/GifDecoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Target final : codecs::GifTarget {
    uint8_t* allocateIndexed(int32_t w, int32_t h, const uint32_t* paletteWithCount, bool hasAlpha,
                             int32_t& rowBytes) override {
        if (refuse) return nullptr;
        width = w;
        height = h;
        alpha = hasAlpha;
        palette.assign(paletteWithCount, paletteWithCount + 257);
        pixels.assign(size_t(w) * size_t(h), 0xEE);
        rowBytes = w;
        return pixels.data();
    }
    bool refuse = false;
    int32_t width = 0, height = 0;
    bool alpha = false;
    std::vector<uint32_t> palette;
    Bytes pixels;
};

int writeBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct ReadCursor {
    const Bytes* bytes;
    size_t pos;
};

int readBytes(GifFileType* gif, GifByteType* data, int length) {
    auto* cursor = static_cast<ReadCursor*>(gif->UserData);
    const size_t n = std::min(size_t(length), cursor->bytes->size() - cursor->pos);
    std::memcpy(data, cursor->bytes->data() + cursor->pos, n);
    cursor->pos += n;
    return int(n);
}

ColorMapObject* rampMap(int count, int seed) {
    ColorMapObject* map = GifMakeMapObject(count, nullptr);
    for (int i = 0; i < count; ++i)
        map->Colors[i] = {GifByteType(i * 7 + seed), GifByteType(255 - i * 3), GifByteType(i ^ seed)};
    return map;
}

struct GifSpec {
    const char* name;
    int screenWidth, screenHeight, background;
    int left, top, width, height;
    int globalColours;  // 0: no global table
    int localColours;   // 0: no local table
    bool interlaced;
    int transparent;  // -1: no graphic control extension
    bool noise;       // random indices, so the code table fills and is cleared
};

// The picture's index at (x, y).
int indexAt(const GifSpec& s, int x, int y, uint32_t& seed) {
    const int colours = s.localColours ? s.localColours : s.globalColours;
    if (s.noise) {
        seed = seed * 1103515245u + 12345u;
        return int(seed >> 16) % colours;
    }
    return (x / 3 + y * 2) % colours;
}

Bytes writeGif(const GifSpec& s, Bytes& picture) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeBytes, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = s.globalColours ? rampMap(s.globalColours, 1) : nullptr;
    EGifPutScreenDesc(gif, s.screenWidth, s.screenHeight, 8, s.background, global);
    if (s.transparent >= 0) {
        GraphicsControlBlock control{};
        control.TransparentColor = s.transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    }
    // A comment before the image is skipped.
    EGifPutComment(gif, "skipped");
    ColorMapObject* local = s.localColours ? rampMap(s.localColours, 9) : nullptr;
    EGifPutImageDesc(gif, s.left, s.top, s.width, s.height, s.interlaced, local);
    picture.assign(size_t(s.width) * s.height, 0);
    uint32_t seed = 77;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) picture[size_t(y) * s.width + x] = uint8_t(indexAt(s, x, y, seed));
    // The encoder writes rows in the order given: interlaced files get theirs by pass.
    std::vector<int> order;
    if (s.interlaced) {
        const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = starts[pass]; y < s.height; y += steps[pass]) order.push_back(y);
    } else {
        for (int y = 0; y < s.height; ++y) order.push_back(y);
    }
    for (int y : order) EGifPutLine(gif, picture.data() + size_t(y) * s.width, s.width);
    // A second image is never decoded. The encoder forgets its copy of a local table
    // without freeing it when the next image has none, so it is freed here.
    GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = nullptr;
    EGifPutImageDesc(gif, 0, 0, 1, 1, false, nullptr);
    GifPixelType one = 0;
    EGifPutLine(gif, &one, 1);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(global);
    GifFreeMapObject(local);
    return out;
}

// What DGifSlurp makes of the file, laid out on the screen as our decoder lays it.
struct Slurped {
    bool ok = false;
    Bytes screen;
    std::vector<uint32_t> palette;
};

Slurped slurp(const Bytes& file) {
    Slurped result;
    ReadCursor cursor{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&cursor, readBytes, &error);
    if (!gif) return result;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        DGifCloseFile(gif, &error);
        return result;
    }
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &control);
    result.palette.assign(257, 0);
    if (map) {
        result.palette[0] = uint32_t(map->ColorCount);
        for (int i = 0; i < map->ColorCount; ++i)
            result.palette[1 + i] = 0xFF000000u | uint32_t(map->Colors[i].Red) << 16 |
                                    uint32_t(map->Colors[i].Green) << 8 | map->Colors[i].Blue;
    }
    if (control.TransparentColor >= 0) result.palette[1 + control.TransparentColor] = 0;
    result.screen.assign(size_t(gif->SWidth) * gif->SHeight, uint8_t(gif->SBackGroundColor));
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x)
            if (d.Left + x < gif->SWidth && d.Top + y < gif->SHeight)
                result.screen[size_t(d.Top + y) * gif->SWidth + d.Left + x] =
                    image.RasterBits[size_t(y) * d.Width + x];
    result.ok = true;
    DGifCloseFile(gif, &error);
    return result;
}

const GifSpec kFiles[] = {
    {"global", 16, 8, 0, 0, 0, 16, 8, 8, 0, false, -1, false},
    {"interlaced", 13, 21, 2, 0, 0, 13, 21, 16, 0, true, -1, false},
    {"interlacedOneRow", 9, 1, 0, 0, 0, 9, 1, 4, 0, true, -1, false},
    {"localAtAnOffset", 20, 12, 5, 3, 2, 11, 7, 8, 32, false, -1, false},
    {"transparentLocal", 10, 10, 1, 0, 0, 10, 10, 4, 16, false, 3, false},
    {"transparentGlobal", 10, 6, 0, 0, 0, 10, 6, 64, 0, true, 7, false},
    {"fullCodeTable", 96, 96, 0, 0, 0, 96, 96, 256, 0, false, -1, true},
    {"twoColours", 7, 5, 1, 0, 0, 7, 5, 2, 0, false, -1, true},
};

TEST(GifDecoding, IndicesAndPalettesEqualTheGifLibrarys) {
    for (const GifSpec& s : kFiles) {
        SCOPED_TRACE(s.name);
        Bytes picture;
        const Bytes file = writeGif(s, picture);
        const Slurped expected = slurp(file);
        ASSERT_TRUE(expected.ok);
        Target target;
        codecs::GifDecoder decoder(file.data(), file.size(), &target);
        ASSERT_TRUE(decoder.readHeader());
        ASSERT_TRUE(decoder.decodeFirstImage());
        EXPECT_EQ(target.width, s.screenWidth);
        EXPECT_EQ(target.height, s.screenHeight);
        EXPECT_EQ(target.alpha, s.transparent >= 0);
        EXPECT_TRUE(target.pixels == expected.screen);
        EXPECT_TRUE(target.palette == expected.palette);
        // The global table keeps its transparent entry when a local table is in use.
        if (s.localColours && s.transparent >= 0) {
            EXPECT_NE(decoder.globalPalette()[1 + s.transparent], 0u);
        }
        // The image itself, unshifted, is the picture written.
        EXPECT_EQ(target.pixels[size_t(s.top) * s.screenWidth + s.left], picture[0]);
    }
}

// A GIF whose image data is given as LZW codes, each written in `bits` bits.
struct CodeWriter {
    Bytes data;
    uint32_t accumulator = 0;
    int count = 0;
    void put(int code, int bits) {
        accumulator |= uint32_t(code) << count;
        count += bits;
        while (count >= 8) {
            data.push_back(uint8_t(accumulator));
            accumulator >>= 8;
            count -= 8;
        }
    }
    Bytes file(int width, int height, int minimumSize) const {
        Bytes codes = data;
        if (count) codes.push_back(uint8_t(accumulator));
        Bytes out = {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), 0, uint8_t(height), 0, 0x81, 0, 0};
        for (int i = 0; i < 4; ++i) out.insert(out.end(), {uint8_t(i * 60), uint8_t(i), uint8_t(200 - i)});
        out.insert(out.end(),
                   {0x2C, 0, 0, 0, 0, uint8_t(width), 0, uint8_t(height), 0, 0, uint8_t(minimumSize)});
        // Sub-blocks of 5 bytes, so codes straddle them.
        for (size_t at = 0; at < codes.size(); at += 5) {
            const size_t n = std::min<size_t>(5, codes.size() - at);
            out.push_back(uint8_t(n));
            out.insert(out.end(), codes.begin() + ptrdiff_t(at), codes.begin() + ptrdiff_t(at + n));
        }
        out.insert(out.end(), {0x00, 0x3B});
        return out;
    }
};

TEST(GifDecoding, CodesAfterTheEndAreIgnored) {
    CodeWriter writer;
    // Clear 4, then 1 2 3 0 with the table growing (codes 6 and 7 defined at 3 bits,
    // then 4 bits from code 8), the end code 5, then codes the decoder must skip.
    writer.put(4, 3);
    writer.put(1, 3);
    writer.put(2, 3);
    writer.put(6, 3);  // "1 2"
    writer.put(3, 4);
    writer.put(5, 4);
    for (int i = 0; i < 12; ++i) writer.put(i % 4, 4);
    const Bytes file = writer.file(5, 1, 2);
    const Slurped expected = slurp(file);
    ASSERT_TRUE(expected.ok);
    Target target;
    codecs::GifDecoder decoder(file.data(), file.size(), &target);
    ASSERT_TRUE(decoder.readHeader());
    EXPECT_TRUE(decoder.decodeFirstImage());
    EXPECT_EQ(target.pixels, (Bytes{1, 2, 1, 2, 3}));
    EXPECT_TRUE(target.pixels == expected.screen);
}

TEST(GifDecoding, BrokenStreamsFailWithinTheirBytes) {
    Bytes picture;
    const Bytes good = writeGif(kFiles[0], picture);
    struct Case {
        const char* name;
        Bytes file;
        bool header;
        bool decodes;
    };
    Bytes badVersion = good;
    badVersion[4] = '8';
    Bytes trailerFirst(good.begin(), good.begin() + 13 + 8 * 3);
    trailerFirst.push_back(0x3B);
    CodeWriter undefined;
    undefined.put(4, 3);
    undefined.put(7, 3);  // a code beyond the next free one with no string before it
    CodeWriter clearOnly;
    clearOnly.put(4, 3);
    // A root code size of 12 leaves no room in the 12-bit table for the clear and end codes.
    CodeWriter wideRoots;
    wideRoots.put(4096, 13);
    const Case cases[] = {
        {"badVersion", badVersion, false, false},
        {"shortScreen", Bytes(good.begin(), good.begin() + 12), false, false},
        {"shortGlobalTable", Bytes(good.begin(), good.begin() + 20), false, false},
        {"trailerFirst", trailerFirst, true, false},
        {"cutInImageData", Bytes(good.begin(), good.begin() + ptrdiff_t(good.size() / 2)), true, false},
        {"undefinedCode", undefined.file(4, 1, 2), true, false},
        {"clearThenTerminator", clearOnly.file(4, 2, 2), true, true},
        {"rootCodeSizeOf12", wideRoots.file(4, 1, 12), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target;
        codecs::GifDecoder decoder(c.file.data(), c.file.size(), &target);
        ASSERT_EQ(decoder.readHeader(), c.header);
        if (c.header) {
            EXPECT_EQ(decoder.decodeFirstImage(), c.decodes);
        }
    }
    // A stream ending right after the clear code leaves the background.
    Target target;
    const Bytes file = clearOnly.file(4, 2, 2);
    codecs::GifDecoder decoder(file.data(), file.size(), &target);
    ASSERT_TRUE(decoder.readHeader());
    ASSERT_TRUE(decoder.decodeFirstImage());
    EXPECT_EQ(target.pixels, Bytes(8, 0));
    // A target that refuses the size fails the decode.
    Target refusing;
    refusing.refuse = true;
    codecs::GifDecoder refused(good.data(), good.size(), &refusing);
    ASSERT_TRUE(refused.readHeader());
    EXPECT_FALSE(refused.decodeFirstImage());
}

}  // namespace

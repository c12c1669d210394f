// The engine's PNG reader against libpng over a generated corpus of every colour type,
// bit depth and interlacing, with palettes, tRNS and colour keys; broken CRCs and cut
// files; IDAT split anywhere; and the chunk rules of hand-made files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/player/PngTestSupport.h"

namespace {

using namespace pngtest;

std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(PNG_CORPUS_DIR))
        if (entry.path().extension() == ".png") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Every word the engine stored equals libpng's pixel, premultiplied as the engine keeps it.
void expectLikeLibpng(const Bytes& png, const std::string& name) {
    Oracle oracle;
    ASSERT_TRUE(decodeWithLibpng(png, oracle)) << name;
    Decoded ours;
    decodeWithEngine(png, ours);
    ASSERT_TRUE(ours.header) << name;
    ASSERT_TRUE(ours.decoded) << name;
    ASSERT_EQ(uint32_t(ours.width), oracle.width) << name;
    ASSERT_EQ(uint32_t(ours.height), oracle.height) << name;
    EXPECT_EQ(ours.alpha, oracle.hasTransparency || (oracle.colourType & 4) != 0) << name;
    ASSERT_EQ(ours.target.words.size(), size_t(oracle.width) * oracle.height) << name;
    for (size_t i = 0; i < ours.target.words.size(); ++i) {
        ASSERT_EQ(ours.target.words[i], premultipliedWord(&oracle.rgba[4 * i]))
            << name << " pixel " << i % oracle.width << "," << i / oracle.width;
    }
}

// The offsets and lengths of a file's chunks.
struct ChunkAt {
    size_t offset;
    uint32_t length;
    std::string type;
};
std::vector<ChunkAt> chunksOf(const Bytes& png) {
    std::vector<ChunkAt> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        chunks.push_back({at, length, std::string(png.begin() + at + 4, png.begin() + at + 8)});
        at += 12 + length;
    }
    return chunks;
}

// The whole zlib stream of a file's IDAT chunks, and the chunks before the first.
void splitFile(const Bytes& png, Bytes& head, Bytes& stream) {
    bool seen = false;
    for (const ChunkAt& c : chunksOf(png)) {
        if (c.type == "IDAT") {
            seen = true;
            stream.insert(stream.end(), png.begin() + c.offset + 8, png.begin() + c.offset + 8 + c.length);
        } else if (!seen) {
            head.insert(head.end(), png.begin() + c.offset, png.begin() + c.offset + 12 + c.length);
        }
    }
    head.insert(head.begin(), png.begin(), png.begin() + 8);
}

TEST(PngReader, EveryCorpusFileDecodesToLibpngsPixelsPremultiplied) {
    const std::vector<std::string> files = corpusFiles();
    ASSERT_FALSE(files.empty()) << "no corpus in " << PNG_CORPUS_DIR;
    for (const std::string& file : files) expectLikeLibpng(pngtest::readFile(file), file);
}

TEST(PngReader, IdatSplitAtAnyByteDecodesTheSame) {
    const Bytes png = pngtest::readFile(std::string(PNG_CORPUS_DIR) + "/c6_d8_i_13x11.png");
    Decoded whole;
    decodeWithEngine(png, whole);
    ASSERT_TRUE(whole.decoded);
    Bytes head, stream;
    splitFile(png, head, stream);
    for (size_t k = 0; k <= stream.size(); ++k) {
        Bytes file = head;
        for (const Bytes& piece :
             {Bytes(stream.begin(), stream.begin() + k), Bytes(stream.begin() + k, stream.end())}) {
            const Bytes idat = chunk("IDAT", piece);
            file.insert(file.end(), idat.begin(), idat.end());
        }
        const Bytes end = chunk("IEND", {});
        file.insert(file.end(), end.begin(), end.end());
        Decoded split;
        decodeWithEngine(file, split);
        ASSERT_TRUE(split.decoded) << "split at " << k;
        ASSERT_EQ(split.target.words, whole.target.words) << "split at " << k;
    }
}

// A cut file draws the rows its whole IDAT chunks inflated and leaves the rows they
// did not reach transparent black; no cut reads outside the bytes (the sanitizer builds watch that).
TEST(PngReader, CutFilesDrawOnlyWhatTheirWholeChunksHold) {
    const Bytes png = pngtest::readFile(std::string(PNG_CORPUS_DIR) + "/c6_d8_n_split.png");
    Decoded whole;
    decodeWithEngine(png, whole);
    ASSERT_TRUE(whole.decoded);
    const int32_t width = whole.width;
    size_t drawnBefore = 0;
    for (size_t cut = 0; cut < png.size(); ++cut) {
        const Bytes file(png.begin(), png.begin() + cut);
        Decoded part;
        decodeWithEngine(file, part);
        if (!part.header || !part.decoded || part.target.words.empty()) continue;
        // Pixels equal the full decode up to the row the data ends in; every row after
        // it is transparent black.
        size_t drawn = 0;
        while (drawn < part.target.words.size() && part.target.words[drawn] == whole.target.words[drawn])
            ++drawn;
        const size_t rowEnd = std::min(part.target.words.size(), (drawn / size_t(width) + 1) * size_t(width));
        for (size_t i = rowEnd; i < part.target.words.size(); ++i)
            ASSERT_EQ(part.target.words[i], 0u) << "cut " << cut << " pixel " << i;
        ASSERT_GE(drawn + size_t(width), drawnBefore) << "cut " << cut;
        drawnBefore = std::max(drawnBefore, drawn);
    }
}

// A chunk whose CRC does not match ends the walk: the header refuses a broken IHDR,
// and the IDAT data from the broken chunk on is never drawn.
TEST(PngReader, ABrokenCrcEndsTheChunkWalk) {
    const Bytes png = pngtest::readFile(std::string(PNG_CORPUS_DIR) + "/c6_d8_n_split.png");
    const std::vector<ChunkAt> chunks = chunksOf(png);
    {
        Bytes broken = png;
        broken[chunks[0].offset + 8 + 13] ^= 1;
        Decoded decoded;
        decodeWithEngine(broken, decoded);
        EXPECT_FALSE(decoded.header);
    }
    // A broken IDAT reads as if the file ended just before it.
    for (size_t n = 0; n < chunks.size(); ++n) {
        if (chunks[n].type != "IDAT") continue;
        Bytes broken = png;
        broken[chunks[n].offset + 8 + chunks[n].length] ^= 0x80;  // the stored CRC
        Bytes ended(png.begin(), png.begin() + chunks[n].offset);
        const Bytes end = chunk("IEND", {});
        ended.insert(ended.end(), end.begin(), end.end());
        Decoded decoded, reference;
        decodeWithEngine(broken, decoded);
        decodeWithEngine(ended, reference);
        ASSERT_TRUE(decoded.decoded) << "chunk " << n;
        ASSERT_EQ(decoded.target.allocations, reference.target.allocations) << "chunk " << n;
        ASSERT_EQ(decoded.target.words, reference.target.words) << "chunk " << n;
    }
}

// A small file: IHDR, the given chunks, one IDAT of `raw` (filter bytes included), IEND.
Bytes smallFile(const Bytes& header, std::initializer_list<Bytes> chunks, const Bytes& raw) {
    Bytes file = signature();
    file.insert(file.end(), header.begin(), header.end());
    for (const Bytes& c : chunks) file.insert(file.end(), c.begin(), c.end());
    for (const Bytes& c : {chunk("IDAT", zlibOf(raw)), chunk("IEND", {})})
        file.insert(file.end(), c.begin(), c.end());
    return file;
}

// The same with the given chunks after the IDAT.
Bytes lateFile(const Bytes& header, std::initializer_list<Bytes> before, const Bytes& raw,
               std::initializer_list<Bytes> after) {
    Bytes file = signature();
    file.insert(file.end(), header.begin(), header.end());
    for (const Bytes& c : before) file.insert(file.end(), c.begin(), c.end());
    const Bytes idat = chunk("IDAT", zlibOf(raw));
    file.insert(file.end(), idat.begin(), idat.end());
    for (const Bytes& c : after) file.insert(file.end(), c.begin(), c.end());
    const Bytes end = chunk("IEND", {});
    file.insert(file.end(), end.begin(), end.end());
    return file;
}

TEST(PngReader, ChunkRulesOfSmallFiles) {
    const Bytes palette = chunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255});
    // Two palette pixels of 8 bits: indices 0 and 2; a short tRNS gives entry 0 alpha 0x40.
    const Bytes indexed = {0, 0, 2};
    struct Case {
        const char* name;
        Bytes file;
        bool header, decoded;
        std::vector<uint32_t> words;  // empty: nothing drawn
    };
    const Case cases[] = {
        {"palette", smallFile(ihdr(2, 1, 8, 3), {palette}, indexed), true, true, {0xFFFF0000u, 0xFF0000FFu}},
        {"short tRNS keeps later entries opaque", smallFile(ihdr(2, 1, 8, 3), {palette, chunk("tRNS", {0x40})}, indexed),
         true, true, {0x403F0000u, 0xFF0000FFu}},
        {"index past the palette is transparent", smallFile(ihdr(2, 1, 8, 3), {palette}, {0, 1, 7}), true, true,
         {0xFF00FF00u, 0}},
        {"palette type without PLTE", smallFile(ihdr(2, 1, 8, 3), {}, indexed), true, false, {}},
        {"PLTE not a multiple of 3", smallFile(ihdr(2, 1, 8, 3), {chunk("PLTE", {1, 2, 3, 4})}, indexed), true, false,
         {}},
        {"gAMA of 5 bytes", smallFile(ihdr(1, 1, 8, 0), {chunk("gAMA", {0, 0, 0, 1, 2})}, {0, 9}), true, false, {}},
        {"tRNS of 3 bytes on gray", smallFile(ihdr(1, 1, 8, 0), {chunk("tRNS", {0, 0, 0})}, {0, 9}), true, false, {}},
        {"gray key 0 makes black transparent", smallFile(ihdr(2, 1, 8, 0), {chunk("tRNS", {0, 0})}, {0, 0, 9}), true,
         true, {0, 0xFF090909u}},
        {"2-bit gray key 1 is 0x55", smallFile(ihdr(4, 1, 2, 0), {chunk("tRNS", {0, 1})}, {0, 0x1B}), true, true,
         {0xFF000000u, 0, 0xFFAAAAAAu, 0xFFFFFFFFu}},
        {"16-bit alpha 0x80 premultiplies by 128/256",
         smallFile(ihdr(1, 1, 16, 6), {}, {0, 0xFF, 0x12, 0x81, 0, 0x03, 0x00, 0x80, 0xFF}), true, true,
         {0x807F4001u}},
        {"filter 5 leaves the row as it is", smallFile(ihdr(2, 1, 8, 0), {}, {5, 10, 20}), true, true,
         {0xFF0A0A0Au, 0xFF141414u}},
        {"Paeth on the first row predicts from the left", smallFile(ihdr(3, 1, 8, 0), {}, {4, 10, 5, 5}), true, true,
         {0xFF0A0A0Au, 0xFF0F0F0Fu, 0xFF141414u}},
        {"interlaced 1x1 has only pass 1", smallFile(ihdr(1, 1, 8, 2, 1), {}, {0, 1, 2, 3}), true, true,
         {0xFF010203u}},
        {"tRNS after IDAT keys every pixel", lateFile(ihdr(2, 2, 8, 0), {}, {0, 0, 9, 2, 0, 0}, {chunk("tRNS", {0, 9})}),
         true, true, {0xFF000000u, 0, 0xFF000000u, 0}},
        {"PLTE after IDAT colours the pixels", lateFile(ihdr(2, 1, 8, 3), {}, indexed, {palette}), true, true,
         {0xFFFF0000u, 0xFF0000FFu}},
        {"a second PLTE after IDAT wins", lateFile(ihdr(2, 1, 8, 3), {chunk("PLTE", {1, 1, 1})}, indexed, {palette}),
         true, true, {0xFFFF0000u, 0xFF0000FFu}},
        {"bit depth 3", smallFile(ihdr(1, 1, 3, 0), {}, {0, 0}), false, false, {}},
        {"RGB of 4 bits", smallFile(ihdr(1, 1, 4, 2), {}, {0, 0}), false, false, {}},
        {"interlace method 2", smallFile(ihdr(1, 1, 8, 0, 2), {}, {0, 0}), false, false, {}},
        {"zero width", smallFile(ihdr(0, 1, 8, 0), {}, {0}), false, false, {}},
        {"negative height", smallFile(ihdr(1, 0x80000000u, 8, 0), {}, {0}), false, false, {}},
        {"broken zlib stream", [&] {
             Bytes bad = signature();
             const Bytes h = ihdr(1, 1, 8, 0), idat = chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF}), end = chunk("IEND", {});
             for (const Bytes* c : {&h, &idat, &end}) bad.insert(bad.end(), c->begin(), c->end());
             return bad;
         }(),
         true, false, {}},
    };
    for (const Case& c : cases) {
        Decoded decoded;
        decodeWithEngine(c.file, decoded);
        EXPECT_EQ(decoded.header, c.header) << c.name;
        if (!c.header) continue;
        EXPECT_EQ(decoded.decoded, c.decoded) << c.name;
        if (c.decoded) {
            EXPECT_EQ(decoded.target.words, c.words) << c.name;
        }
    }
}

// A 16-bit colour key matches a pixel only when every sample equals it in all 16 bits:
// each file holds the key, the key with a low byte changed, and with a high byte changed.
TEST(PngReader, SixteenBitColourKeysCompareWholeSamples) {
    struct Case {
        const char* name;
        Bytes file;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {"gray",
         smallFile(ihdr(3, 1, 16, 0), {chunk("tRNS", {0x12, 0x34})}, {0, 0x12, 0x34, 0x12, 0x35, 0x13, 0x34}),
         {0, 0xFF121212u, 0xFF131313u}},
        {"RGB",
         smallFile(ihdr(3, 1, 16, 2), {chunk("tRNS", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC})},
                   {0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBD, 0x13, 0x34,
                    0x56, 0x78, 0x9A, 0xBC}),
         {0, 0xFF12569Au, 0xFF13569Au}},
    };
    for (const Case& c : cases) {
        expectLikeLibpng(c.file, c.name);
        Decoded decoded;
        decodeWithEngine(c.file, decoded);
        EXPECT_EQ(decoded.target.words, c.words) << c.name;
    }
}

TEST(PngReader, WithoutIdatNothingIsDrawnAndTheDecodeSucceeds) {
    Bytes file = signature();
    for (const Bytes& c : {ihdr(3, 2, 8, 6), chunk("IEND", {})}) file.insert(file.end(), c.begin(), c.end());
    Decoded decoded;
    decodeWithEngine(file, decoded);
    EXPECT_TRUE(decoded.decoded);
    EXPECT_EQ(decoded.target.allocations, 0);
}

// The last chunk's CRC ending exactly at the end of the data counts as the end, so an
// IDAT there without an IEND after it is not read.
TEST(PngReader, AChunkEndingAtTheDataEndIsTheEnd) {
    Bytes file = signature();
    for (const Bytes& c : {ihdr(1, 1, 8, 0), chunk("IDAT", zlibOf({0, 7}))})
        file.insert(file.end(), c.begin(), c.end());
    Decoded decoded;
    decodeWithEngine(file, decoded);
    EXPECT_TRUE(decoded.decoded);
    EXPECT_EQ(decoded.target.allocations, 0);
    file.push_back(0);
    Decoded longer;
    decodeWithEngine(file, longer);
    EXPECT_EQ(longer.target.words, std::vector<uint32_t>{0xFF070707u});
}

// The size is asked before anything of it is made, and pixels the bitmap cannot give
// fail the decode instead of reporting a blank success.
TEST(PngReader, SizeLimitAndRefusedPixelsFail) {
    const Bytes file = smallFile(ihdr(40, 30, 8, 0), {}, Bytes(30 * 41, 0));
    Decoded refusedSize;
    refusedSize.target.maxPixels = 40 * 30 - 1;
    decodeWithEngine(file, refusedSize);
    EXPECT_FALSE(refusedSize.header);
    EXPECT_EQ(refusedSize.target.sizeQuestions, 1);
    EXPECT_EQ(refusedSize.target.allocations, 0);

    Decoded refusedPixels;
    refusedPixels.target.refuseAllocation = true;
    decodeWithEngine(file, refusedPixels);
    EXPECT_TRUE(refusedPixels.header);
    EXPECT_FALSE(refusedPixels.decoded);
    EXPECT_EQ(refusedPixels.target.allocations, 1);
}

}  // namespace

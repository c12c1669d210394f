// The JPEG XR decoder against the reference decoder's output: files written by the
// reference encoder (jxr_corpus.py, at build time) decode to the same pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "codecs/ImageCodecs.h"
#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrContainer.h"
#include "codecs/image/jpegxr/JxrEncoderImage.h"
#include "codecs/image/jpegxr/JxrImage.h"
#include "codecs/image/jpegxr/JxrPixelFormats.h"
#include "codecs/image/jpegxr/JxrStream.h"
#include "tests/player/JxrTestSupport.h"

using namespace codecs::jpegxr;
using namespace jxrtest;

namespace {

// Where the codestream's output colour format and bit depth byte lies.
size_t findHeaderByte(const std::vector<uint8_t>& file) {
    static const char kSignature[] = "WMPHOTO";
    const auto at = std::search(file.begin(), file.end(), kSignature, kSignature + 8);
    return at == file.end() ? 0 : size_t(at - file.begin()) + 11;
}

}  // namespace

TEST(JxrDecoder, ReferenceEncodedFilesDecodeToTheReferencePixels) {
    const std::string directory = JXR_CORPUS_DIR;
    std::ifstream manifest(directory + "/manifest.txt");
    ASSERT_TRUE(manifest) << directory;
    std::string line;
    int files = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string coded, reference;
        fields >> coded >> reference;
        const std::string options = line.substr(coded.size() + reference.size() + 2);
        SCOPED_TRACE(coded + " " + options);
        JxrPicture expected;
        ASSERT_TRUE(readPicture(directory + "/" + reference, expected));
        const std::vector<uint8_t> file = readJxrFile(directory + "/" + coded);
        // Other bit depths than 8 (and the packed formats) are drawn after their samples
        // are made 8-bit; the reference's samples give the words.
        const bool deep =
            endsWith(reference, ".tif") || endsWith(reference, ".hdr") || coded.compare(0, 6, "packed") == 0;
        const codecs::ImageSource source{file.data(), file.size()};
        // The reference decoder writes the packed formats' first component in the lowest
        // bits, the field its BMP header names blue.
        if (coded.compare(0, 6, "packed") == 0)
            for (size_t i = 0; i + 2 < expected.samples.size(); i += 3)
                std::swap(expected.samples[i], expected.samples[i + 2]);
        if (deep) {
            codecs::ImageHeader header;
            ASSERT_EQ(codecs::readImageHeader(codecs::ImageKind::kJpegXr, source, header),
                      codecs::DecodeStatus::kDone);
            std::vector<uint32_t> words(size_t(header.width) * header.height);
            ASSERT_EQ(codecs::decodeImage(codecs::ImageKind::kJpegXr, source, header,
                                          reinterpret_cast<uint8_t*>(words.data()), header.width * 4),
                      codecs::DecodeStatus::kDone);
            auto container = JxrContainer::create();
            container->parse(file.data(), int32_t(file.size()));
            const uint32_t format = container->getPixelFormatIndex(0);
            const uint32_t depth = file[findHeaderByte(file)] & 15u;
            size_t wrongWords = 0;
            for (size_t i = 0; i < words.size(); ++i) {
                const uint32_t want =
                    expectedJxrWord(format, depth, &expected.samples[i * expected.channels]);
                if (!wordsWithin(words[i], want, 1) && wrongWords++ == 0)
                    ADD_FAILURE() << "pixel " << i << ": " << std::hex << words[i] << " for " << want;
            }
            EXPECT_EQ(wrongWords, 0u);
        } else {
            // Through the image codecs, as a bitmap of premultiplied words.
            ASSERT_EQ(codecs::imageKindOf(file.data(), file.size()), codecs::ImageKind::kJpegXr);
            codecs::ImageHeader header;
            ASSERT_EQ(codecs::readImageHeader(codecs::ImageKind::kJpegXr, source, header),
                      codecs::DecodeStatus::kDone);
            ASSERT_EQ(header.width, expected.width);
            ASSERT_EQ(header.height, expected.height);
            EXPECT_EQ(header.alpha, expected.channels == 4);
            std::vector<uint32_t> words(size_t(header.width) * header.height);
            ASSERT_EQ(codecs::decodeImage(codecs::ImageKind::kJpegXr, source, header,
                                          reinterpret_cast<uint8_t*>(words.data()), header.width * 4),
                      codecs::DecodeStatus::kDone);
            size_t wrongWords = 0;
            for (size_t i = 0; i < words.size(); ++i) {
                const int32_t* e = &expected.samples[i * expected.channels];
                const uint32_t straight = expected.channels == 1 ? 0xFF000000u | e[0] * 0x10101u
                                          : expected.channels == 3
                                              ? 0xFF000000u | e[0] << 16 | e[1] << 8 | e[2]
                                              : uint32_t(e[3]) << 24 | e[0] << 16 | e[1] << 8 | e[2];
                wrongWords += words[i] != codecs::premultipliedArgb(straight);
            }
            EXPECT_EQ(wrongWords, 0u);
        }
        if (options.find("-a 2") != std::string::npos) continue;  // the alpha is a second codestream
        const JxrDecoded decoded = decodeFile(file);
        ASSERT_EQ(decoded.result, 0);
        ASSERT_EQ(int(decoded.width), expected.width);
        ASSERT_EQ(int(decoded.height), expected.height);
        ASSERT_EQ(int(decoded.stride), expected.channels);
        size_t differences = 0, first = 0;
        for (size_t i = 0; i < expected.samples.size(); ++i)
            if (decoded.samples[i] != expected.samples[i]) {
                if (differences++ == 0) first = i;
                if (getenv("JXR_DEBUG") && differences < 40)
                    fprintf(stderr, "  %zu (%zu,%zu,c%zu): %d want %d\n", i,
                            i / expected.channels % expected.width, i / expected.channels / expected.width,
                            i % expected.channels, decoded.samples[i], expected.samples[i]);
            }
        EXPECT_EQ(differences, 0u) << "first at sample " << first << " (pixel "
                                   << first / expected.channels % expected.width << ", "
                                   << first / expected.channels / expected.width
                                   << "): " << decoded.samples[first] << " for "
                                   << int(expected.samples[first]);
        ++files;
    }
    EXPECT_GT(files, 0);
}

namespace {

std::vector<uint8_t> corpusFile(const char* name) {
    return readJxrFile(std::string(JXR_CORPUS_DIR) + "/" + name);
}

// The codestream of a file and the codec that reads it, told what the container says.
struct Codestream {
    std::vector<uint8_t> file;
    uint32_t offset = 0, count = 0;
    JxrCodec::Owned codec;
};

Codestream codestreamOf(std::vector<uint8_t> file) {
    Codestream stream;
    stream.file = std::move(file);
    auto container = JxrContainer::create();
    container->parse(stream.file.data(), int32_t(stream.file.size()));
    stream.offset = container->getImageOffset(0);
    stream.count = container->getImageByteCount(0);
    stream.codec.reset(JxrCodec::create());
    stream.codec->setContainerInfo(container->getPixelFormatIndex(0), container->getImageWidth(0),
                                   container->getImageHeight(0), 0, 255, 255, 0);
    return stream;
}

int32_t decodeCodestream(Codestream& stream, uint32_t flags = 0) {
    return stream.codec->decodeImage(stream.file.data() + stream.offset, stream.count, flags);
}

// Writes the reference encoder's file for these options from the corpus's RGB source.
std::vector<uint8_t> encodedWith(const std::string& name, const std::string& options) {
    const std::string directory = JXR_CORPUS_DIR;
    const std::string target = directory + "/" + name + ".jxr";
    const std::string command = std::string(JXR_ENCODER) + " -i " + directory + "/rgb.pnm -o " + target +
                                " -c 9 " + options + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return readJxrFile(target);
}

}  // namespace

TEST(JxrDecoder, HeaderAloneGivesTheSizeAndMargins) {
    Codestream stream = codestreamOf(corpusFile("case00.jxr"));
    ASSERT_EQ(decodeCodestream(stream, 1), 0);
    EXPECT_EQ(stream.codec->getWidth(), 37u);
    EXPECT_EQ(stream.codec->getHeight(), 21u);
    EXPECT_EQ(stream.codec->getPaddedWidth(), 48u);
    EXPECT_EQ(stream.codec->getPaddedHeight(), 32u);
    EXPECT_EQ(stream.codec->rightMargin, 11);
    EXPECT_EQ(stream.codec->bottomMargin, 11);
    // A second header of the same codec is refused.
    EXPECT_EQ(decodeCodestream(stream, 1), -5);
    EXPECT_EQ(decodeCodestream(stream), -5);
}

TEST(JxrDecoder, RefusesWhatItDoesNotDecodeAndContradictions) {
    // A plane header naming band sets above 3 (all bands, without flexbits, without
    // highpass, DC only): the header alone reads, the image is refused. The plane
    // header of these short, untiled, unwindowed streams starts at byte 16; its low four
    // bits are BANDS_PRESENT.
    for (uint8_t bands : {4, 9, 15}) {
        Codestream stream = codestreamOf(encodedWith("bands", "-s 1 -l 0 -q 20"));
        ASSERT_FALSE(stream.file.empty());
        uint8_t& planeByte = stream.file[stream.offset + 16];
        ASSERT_EQ(planeByte & 15, 1);
        planeByte = uint8_t((planeByte & 0xF0) | bands);
        EXPECT_EQ(
            codestreamOf(stream.file).codec->decodeImage(stream.file.data() + stream.offset, stream.count, 1),
            0);
        EXPECT_EQ(decodeCodestream(stream), -5) << int(bands);
        EXPECT_EQ(stream.codec->getError(), -5) << int(bands);
    }
    // A container whose size is not the codestream's.
    Codestream mismatched = codestreamOf(corpusFile("case00.jxr"));
    mismatched.codec.reset(JxrCodec::create());
    mismatched.codec->setContainerInfo(48, 36, 21, 0, 255, 255, 0);
    EXPECT_EQ(decodeCodestream(mismatched, 1), -5);
    // A container announcing RGB for a gray codestream.
    mismatched.codec.reset(JxrCodec::create());
    mismatched.codec->setContainerInfo(0, 37, 21, 0, 255, 255, 0);
    EXPECT_EQ(decodeCodestream(mismatched, 1), -5);
}

TEST(JxrDecoder, BadSignatureIsNotStored) {
    Codestream stream = codestreamOf(corpusFile("case00.jxr"));
    stream.file[stream.offset + 3] ^= 1;
    EXPECT_EQ(decodeCodestream(stream), -2);
    EXPECT_EQ(stream.codec->getError(), 0);
}

TEST(JxrDecoder, CutAndDamagedStreamsStayInsideTheData) {
    // Every cut of a small file (with an alpha plane) and a damaged byte at every
    // position either decodes or is refused; the reader reads ones past the end and
    // never leaves the data.
    const std::vector<uint8_t> whole = corpusFile("alpha-plane.jxr");
    ASSERT_FALSE(whole.empty());
    struct Limit : codecs::ImageSizeLimit {
        bool isSizeAllowed(int32_t width, int32_t height) override {
            return int64_t(width) * height <= 1 << 16;
        }
    } limit;
    int decoded = 0;
    for (size_t cut = 0; cut < whole.size(); cut += 3) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
        codecs::jpegxr::JxrImage image(part.data(), part.size(), &limit);
        if (image.readHeader() == 0) {
            std::vector<uint32_t> words(size_t(image.width()) * image.height());
            decoded += image.decode(reinterpret_cast<uint8_t*>(words.data()), image.width() * 4) == 0;
        }
    }
    for (size_t at = 0; at < whole.size(); ++at) {
        std::vector<uint8_t> damaged = whole;
        damaged[at] ^= 0x5A;
        codecs::jpegxr::JxrImage image(damaged.data(), damaged.size(), &limit);
        if (image.readHeader() != 0) continue;
        std::vector<uint32_t> words(size_t(image.width()) * image.height());
        image.decode(reinterpret_cast<uint8_t*>(words.data()), image.width() * 4);
    }
    EXPECT_GT(decoded, 0);
    // Overlap filtering across hard tiles, and float output, through the codec alone:
    // cut or damaged, they decode or are refused.
    // The LP band's run-level blocks, patterns and quantiser indices likewise: spatial,
    // frequency order with an alpha plane, and hard tiles.
    // The HP band's coded block patterns, run-level blocks and flexbits: 4:2:2 chroma in
    // spatial order with trimmed flexbits, frequency order with an alpha plane, and hard
    // tiles.
    for (const char* name :
         {"hard-tiles.jxr", "float-overlap.jxr", "lowpass-spatial.jxr", "lowpass-alpha.jxr",
          "lowpass-tiles.jxr", "highpass-spatial.jxr", "highpass-alpha.jxr", "highpass-tiles.jxr"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = corpusFile(name);
        ASSERT_FALSE(file.empty());
        Codestream intact = codestreamOf(file);
        ASSERT_EQ(decodeCodestream(intact), 0);
        const uint32_t offset = intact.offset, count = intact.count;
        for (uint32_t at = 0; at < count; at += 2) {
            Codestream damaged = codestreamOf(file);
            damaged.file[offset + at] ^= 0xA5;
            damaged.codec->setSizeLimit(&limit);
            decodeCodestream(damaged);
            Codestream cut = codestreamOf(file);
            cut.count = at;
            decodeCodestream(cut);
        }
    }
}

// A picture with alpha in the codestream, coded as straight 32bppBGRA, decodes to the
// colours premultiplied; the same codestream announced as 32bppPBGRA is premultiplied
// already, so its colours are kept, each cut to its alpha.
TEST(JxrDecoder, APremultipliedPictureKeepsItsColoursWithinItsAlpha) {
    // One colour a macroblock (the DC band codes each exactly): colours above their alpha,
    // below it, and opaque.
    const uint32_t colours[3] = {0x80C04090u, 0x40102030u, 0xFF123456u};
    constexpr uint32_t kWidth = 48, kHeight = 16;
    std::vector<uint32_t> words(size_t(kWidth) * kHeight);
    for (uint32_t i = 0; i < words.size(); ++i) words[i] = colours[(i % kWidth) / 16];
    JxrEncodeSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.pixels = reinterpret_cast<const uint8_t*>(words.data());
    settings.rowBytes = kWidth * 4;
    settings.quantization = 0;
    settings.bands = 3;
    settings.alpha = true;
    std::vector<uint8_t> file;
    ASSERT_EQ(encodeJxrFile(settings, file), 0);

    uint8_t straightGuid[16], premultipliedGuid[16];
    writePixelFormatGuid(11, straightGuid);
    writePixelFormatGuid(17, premultipliedGuid);
    const auto at = std::search(file.begin(), file.end(), straightGuid, straightGuid + 16);
    ASSERT_NE(at, file.end()) << "the container names 32bppBGRA";
    std::vector<uint8_t> announcedPremultiplied = file;
    std::copy(premultipliedGuid, premultipliedGuid + 16,
              announcedPremultiplied.begin() + (at - file.begin()));

    auto decoded = [](const std::vector<uint8_t>& data) {
        JxrImage image(data.data(), data.size(), nullptr);
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        EXPECT_EQ(image.readHeader(), 0);
        EXPECT_EQ(image.decode(reinterpret_cast<uint8_t*>(pixels.data()), kWidth * 4), 0);
        return pixels;
    };
    const std::vector<uint32_t> straight = decoded(file), premultiplied = decoded(announcedPremultiplied);
    for (uint32_t block = 0; block < 3; ++block) {
        SCOPED_TRACE(block);
        const uint32_t colour = colours[block], alpha = colour >> 24;
        uint32_t cut = colour & 0xFF000000u;
        for (int shift : {16, 8, 0}) cut |= std::min((colour >> shift) & 0xFF, alpha) << shift;
        EXPECT_EQ(straight[block * 16], codecs::premultipliedArgb(colour));
        EXPECT_EQ(premultiplied[block * 16], cut);
    }
}

TEST(JxrDecoder, TheSizeLimitRefusesBeforeAllocating) {
    struct Limit : codecs::ImageSizeLimit {
        int asked = 0;
        bool isSizeAllowed(int32_t, int32_t) override { return ++asked, false; }
    } limit;
    const std::vector<uint8_t> file = corpusFile("case00.jxr");
    codecs::jpegxr::JxrImage image(file.data(), file.size(), &limit);
    EXPECT_EQ(image.readHeader(), -6);
    EXPECT_EQ(limit.asked, 1);
    Codestream stream = codestreamOf(file);
    stream.codec->setSizeLimit(&limit);
    EXPECT_EQ(decodeCodestream(stream), -6);
}

namespace {

// Every macroblock the sink received, by its position.
struct Delivered {
    std::vector<std::pair<uint32_t, uint32_t>> positions;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<int32_t>> pixels;
};

int recordMacroblock(JxrCodec& codec, uint32_t column, uint32_t row, const int32_t* pixels) {
    auto& delivered = *static_cast<Delivered*>(codec.getUserData());
    delivered.positions.emplace_back(column, row);
    const uint32_t stride = codec.getChannelCount() + (codec.alphaCodec ? 1 : 0);
    delivered.pixels[{column, row}].assign(pixels, pixels + 256 * stride);
    return 0;
}

Delivered deliveredFor(const std::vector<uint8_t>& file, int32_t tileRow) {
    Codestream stream = codestreamOf(file);
    Delivered delivered;
    stream.codec->setDecodeTileRow(tileRow);
    stream.codec->setUserData(&delivered);
    stream.codec->setMacroblockSink(recordMacroblock);
    EXPECT_EQ(decodeCodestream(stream), 0);
    return delivered;
}

}  // namespace

TEST(JxrDecoder, ASelectedTileRowDeliversOnlyItsRows) {
    // Tiled files: 70 x 40 pixels in 2 x 2 tiles (macroblock rows 0-1 and 2), spatial
    // with 4:4:4 and frequency order with 4:2:0 chroma.
    for (const char* options : {"-s 3 -l 0 -U 2 2", "-s 3 -l 0 -d 1 -f -U 2 2"}) {
        SCOPED_TRACE(options);
        const std::string wide = std::string(JXR_CORPUS_DIR) + "/wide.pnm";
        const std::string target = std::string(JXR_CORPUS_DIR) + "/selected.jxr";
        ASSERT_EQ(std::system((std::string(JXR_ENCODER) + " -i " + wide + " -o " + target + " -c 9 " +
                               options + " > /dev/null 2>&1")
                                  .c_str()),
                  0);
        const std::vector<uint8_t> file = readJxrFile(target);
        const Delivered whole = deliveredFor(file, -1);
        ASSERT_EQ(whole.positions.size(), 15u);
        const Delivered second = deliveredFor(file, 1);
        std::vector<std::pair<uint32_t, uint32_t>> expected;
        for (uint32_t x = 0; x < 5; ++x) expected.emplace_back(x, 2);
        EXPECT_EQ(second.positions, expected);
        for (const auto& position : second.positions)
            EXPECT_EQ(second.pixels.at(position), whole.pixels.at(position)) << position.first;
        const Delivered first = deliveredFor(file, 0);
        EXPECT_EQ(first.positions.size(), 10u);
        EXPECT_EQ(first.positions.front(), std::make_pair(0u, 0u));
        EXPECT_TRUE(deliveredFor(file, 2).positions.empty());
    }
}

TEST(JxrDecoder, AnIndexTableLongerThanTheDataIsRefusedBeforeItIsStored) {
    // A 65536 x 65536 gray header with 4096 x 4096 tiles of one macroblock, frequency
    // order, DC only, and nothing after it: sixteen million index entries announced
    // by a few bytes (read on, the table would be stored and the image refused later
    // for its size, -6).
    JxrStream out;
    for (char c : std::string("WMPHOTO", 8)) out.writeByte(uint8_t(c));
    out.write4Bits(1);      // codec version
    out.writeBit(0);        // hard tiling
    out.write3Bits(1);      // reserved
    out.writeByte(0xC4);    // tiling, frequency order, index table
    out.writeByte(0x80);    // short header
    out.writeByte(0x01);    // gray, 8-bit
    out.writeU16(65535);    // width - 1
    out.writeU16(65535);    // height - 1
    out.write12Bits(4095);  // tile columns - 1
    out.write12Bits(4095);  // tile rows - 1
    for (int i = 0; i < 2 * 4095; ++i) out.writeByte(1);
    out.write3Bits(0);  // Y only
    out.writeBit(1);    // scaled
    out.write4Bits(3);  // DC only
    out.writeBit(1);    // DC uniform
    out.writeByte(0);   // DC quantiser
    out.flushWriteBits();
    out.writeByte(0);
    out.writeByte(1);
    out.flushWriteBits();
    JxrCodec::Owned codec(JxrCodec::create());
    EXPECT_EQ(codec->decodeImage(out.writtenBytes(), uint32_t(out.length()), 0), -5);
    EXPECT_EQ(codec->indexTable, nullptr);
}

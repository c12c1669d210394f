// The JPEG XR encoder against the reference decoder (JxrDecApp, a test-only oracle):
// our files decode there to the pixels we gave, exactly when lossless, and our own
// decoder reads them to the same pixels where it decodes the bands written.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrContainer.h"
#include "codecs/image/jpegxr/JxrEncoderImage.h"
#include "codecs/image/jpegxr/JxrImage.h"
#include "codecs/image/jpegxr/JxrStream.h"
#include "codecs/image/jpegxr/JxrTransform.h"

using namespace codecs::jpegxr;

namespace {

// Straight RGBA pixels of a test picture.
struct EncoderPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// A smooth picture with seeded noise, and alpha varying across it when asked.
EncoderPicture encoderPicture(uint32_t width, uint32_t height, uint32_t seed, bool alpha) {
    EncoderPicture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    std::mt19937 random(seed);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &picture.rgba[(size_t(y) * width + x) * 4];
            const uint32_t noise = random() % 24;
            p[0] = uint8_t((x * 7 + y * 2 + noise) & 255);
            p[1] = uint8_t((x * 3 + y * 5 + 60 + noise / 2) & 255);
            p[2] = uint8_t((200 - x * 2 + y * 3 + noise) & 255);
            p[3] = alpha ? uint8_t((x * 11 + y * 13 + noise) & 255) : 255;
        }
    return picture;
}

std::vector<uint8_t> encodePicture(const EncoderPicture& picture, JxrEncodeSettings settings,
                                   int32_t& result) {
    settings.width = picture.width;
    settings.height = picture.height;
    settings.pixels = picture.rgba.data();
    settings.rowBytes = int64_t(picture.width) * 4;
    std::vector<uint8_t> out;
    result = encodeJxrFile(settings, out);
    return out;
}

// The reference decoder's pixels of a file: RGB (and A from a 32-bit BMP).
struct DecodedPicture {
    uint32_t width = 0, height = 0, channels = 0;
    std::vector<uint8_t> samples;
};

DecodedPicture referenceDecoded(const std::vector<uint8_t>& file, const std::string& name, bool alpha) {
    const std::string base = std::string(JXR_CORPUS_DIR) + "/encoded-" + name;
    const std::string coded = base + ".jxr", decoded = base + (alpha ? ".bmp" : ".pnm");
    std::ofstream(coded, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    std::remove(decoded.c_str());
    const std::string command =
        std::string(JXR_DECODER) + " -i " + coded + " -o " + decoded + " > /dev/null 2>&1";
    DecodedPicture picture;
    if (std::system(command.c_str()) != 0) return picture;
    std::ifstream in(decoded, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!alpha) {
        std::string text(bytes.begin(), bytes.end());
        std::istringstream header(text);
        std::string magic;
        int maximum = 0;
        header >> magic >> picture.width >> picture.height >> maximum;
        if (magic != "P6") return {};
        const size_t start = size_t(header.tellg()) + 1;
        picture.channels = 3;
        picture.samples.assign(bytes.begin() + std::ptrdiff_t(start), bytes.end());
        return picture;
    }
    if (bytes.size() < 54 || bytes[0] != 'B') return {};
    const auto u32 = [&](size_t at) {
        return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24);
    };
    picture.width = u32(18);
    const int32_t height = int32_t(u32(22));
    picture.height = uint32_t(height < 0 ? -height : height);
    picture.channels = 4;
    const uint32_t bits = bytes[28];
    const size_t stride = (size_t(picture.width) * bits / 8 + 3) & ~size_t(3);
    const uint32_t offset = u32(10);
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint32_t row = height < 0 ? y : picture.height - 1 - y;
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = &bytes[offset + row * stride + x * bits / 8];
            picture.samples.insert(picture.samples.end(),
                                   {p[2], p[1], p[0], bits == 32 ? p[3] : uint8_t(255)});
        }
    }
    return picture;
}

// The peak signal-to-noise ratio of the colour channels against the source.
double encoderPsnr(const EncoderPicture& source, const DecodedPicture& decoded) {
    double squares = 0;
    size_t count = 0;
    for (size_t i = 0; i < size_t(source.width) * source.height; ++i)
        for (uint32_t c = 0; c < 3; ++c) {
            const double d = double(source.rgba[i * 4 + c]) - decoded.samples[i * decoded.channels + c];
            squares += d * d;
            ++count;
        }
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(count) / squares);
}

}  // namespace

TEST(JxrEncoder, DcOnlyExperiment) {
    const EncoderPicture picture = encoderPicture(37, 21, 7, false);
    JxrEncodeSettings settings;
    settings.quantization = 0;
    settings.bands = 3;
    int32_t result = 0;
    const std::vector<uint8_t> file = encodePicture(picture, settings, result);
    ASSERT_EQ(result, 0);
    const DecodedPicture decoded = referenceDecoded(file, "dc-experiment", false);
    ASSERT_EQ(decoded.width, 37u);
    std::printf("psnr %.2f size %zu first %d %d %d vs %d %d %d\n", encoderPsnr(picture, decoded), file.size(),
                decoded.samples[0], decoded.samples[1], decoded.samples[2], picture.rgba[0], picture.rgba[1],
                picture.rgba[2]);
}

namespace {

// Our decoder's pixels of a file, as straight R, G, B, A.
DecodedPicture ownDecoded(const std::vector<uint8_t>& file) {
    JxrImage image(file.data(), file.size(), nullptr);
    DecodedPicture picture;
    if (image.readHeader() != 0) return picture;
    std::vector<uint32_t> words(size_t(image.width()) * image.height());
    if (image.decode(reinterpret_cast<uint8_t*>(words.data()), image.width() * 4) != 0) return picture;
    picture.width = uint32_t(image.width());
    picture.height = uint32_t(image.height());
    picture.channels = 4;
    for (uint32_t word : words)
        picture.samples.insert(picture.samples.end(),
                               {uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), uint8_t(word >> 24)});
    return picture;
}

}  // namespace

TEST(JxrEncoder, DcOnlyOwnExperiment) {
    const EncoderPicture picture = encoderPicture(37, 21, 7, false);
    JxrEncodeSettings settings;
    settings.quantization = 0;
    settings.bands = 3;
    int32_t result = 0;
    const std::vector<uint8_t> file = encodePicture(picture, settings, result);
    const DecodedPicture reference = referenceDecoded(file, "dc-experiment", false);
    const DecodedPicture own = ownDecoded(file);
    ASSERT_EQ(own.width, 37u);
    int differ = 0;
    for (size_t i = 0; i < 37 * 21; ++i)
        for (int c = 0; c < 3; ++c) differ += own.samples[i * 4 + c] != reference.samples[i * 3 + c];
    EXPECT_EQ(differ, 0);
}

// Images loaded where a movie was asked for: the movie written around the image shows
// the image decoder's pixels on the stage, has the image's size, one frame at 12 frames
// a second, and the tags of its kind of load; data that is no image of its kind, or an
// image larger than the player's bitmap limit, makes no movie.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "api/display/LoaderInfo.h"
#include "codecs/ImageCodecs.h"
#include "tests/display/RenderedMovie.h"
#include "tools/swf/ImageData.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;
using Bytes = std::vector<uint8_t>;

constexpr int kPictureWidth = 24, kPictureHeight = 16;

std::vector<sw::Rgba> mediaPicture(int width = kPictureWidth, int height = kPictureHeight) {
    std::vector<sw::Rgba> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(
                sw::Rgba{uint8_t(x * 10), uint8_t((x / 4 + y / 4) % 2 ? 230 : 20), uint8_t(y * 15), 255});
    return pixels;
}

void appendBigEndian(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void appendChunk(Bytes& out, const char* type, const Bytes& body) {
    appendBigEndian(out, uint32_t(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    appendBigEndian(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

// An 8-bit RGB PNG of the pixels, each row unfiltered.
Bytes encodePng(int width, int height, const std::vector<sw::Rgba>& pixels) {
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const sw::Rgba& p = pixels[size_t(y) * width + x];
            raw.insert(raw.end(), {p.red, p.green, p.blue});
        }
    }
    uLongf packedLength = compressBound(uLong(raw.size()));
    Bytes packed(packedLength);
    EXPECT_EQ(compress(packed.data(), &packedLength, raw.data(), uLong(raw.size())), Z_OK);
    packed.resize(packedLength);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    appendBigEndian(header, uint32_t(width));
    appendBigEndian(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

const std::vector<sw::Rgba> kPalette = {{200, 0, 0, 255}, {0, 150, 0, 255}, {0, 0, 250, 255}, {9, 9, 9, 255}};

Bytes gifImage(std::vector<uint32_t>* expected) {
    std::vector<uint8_t> indices;
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            const uint8_t index = uint8_t((x / 3 + y) % 4);
            indices.push_back(index);
            const sw::Rgba& c = kPalette[index];
            if (expected)
                expected->push_back(0xFF000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
        }
    }
    return sw::encodeGif(kPictureWidth, kPictureHeight, kPalette, indices, -1);
}

// The words the decoder makes of the image: what the stage must show.
std::vector<uint32_t> decoded(codecs::ImageKind kind, const Bytes& data) {
    codecs::ImageSource source;
    source.data = data.data();
    source.length = data.size();
    codecs::ImageHeader header;
    EXPECT_EQ(codecs::readImageHeader(kind, source, header), codecs::DecodeStatus::kDone);
    std::vector<uint32_t> words(size_t(header.width) * header.height);
    EXPECT_EQ(
        codecs::decodeImage(kind, source, header, reinterpret_cast<uint8_t*>(words.data()), header.width * 4),
        codecs::DecodeStatus::kDone);
    return words;
}

class TestLoaderInfo final : public LoaderInfo {
public:
    bool reloadRequested() const override { return false; }
    SecurityContext* securityContext() const override { return nullptr; }
    bool loadedFromBytes() const override { return false; }
    bool awaitsContent() const override { return false; }
    double deblockingFilter() const override { return deblocking; }
    void dispatchIOError(int32_t) override {}
    void dispatchSecurityError(int32_t, const std::string&, const std::string&) override {}
    void throwSecurityError(int32_t) override {}
    void stopLoad() override {}
    void detachContent() override {}
    void handOverContent(ScriptPlayer*, SecurityContext*) override {}
    void setContent(SObject*) override {}
    void contentReady() override {}
    double deblocking = 0;
};

// A root movie that receives the bytes in chunks, after a transfer that declared
// `declaredTotal` bytes when it is not 0; its stage shows the movie's rectangle `shown`
// at one device pixel per 20 twips.
struct LoadedImage {
    LoadedImage(const Bytes& file, int32_t version, LoaderInfo* info, Zunder::SRECT shown,
                size_t chunk = 1000, uint32_t declaredTotal = 0)
        : width((shown.xmax - shown.xmin) / 20),
          height((shown.ymax - shown.ymin) / 20),
          context(width, height) {
        player.rootMovie = &movie;
        movie.swfVersion = version;
        // A script loader's load has the script VM's core.
        if (info) {
            player.ensureAvmCore();
            movie.setLoaderInfo(info);
        }
        if (declaredTotal) movie.setBytesTotal(declaredTotal);
        for (size_t at = 0; at < file.size(); at += chunk) {
            movie.onStreamData(file.data() + at, int32_t(std::min(chunk, file.size() - at)));
            largestSniffRoom = std::max(largestSniffRoom, movie.sniffCapacity);
        }
        movie.onStreamComplete();
        player.displayList.updateStageMatrix(shown, {0, width, 0, height}, 2, DisplayList::kExactFit);
        player.displayList.setGPUCompositor(&context);
    }
    ~LoadedImage() { player.displayList.setGPUCompositor(nullptr); }

    int wrongPixels(const std::vector<uint32_t>& expected, int left, int top, int w, int h) {
        player.displayList.render();
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += context.pixel(left + x, top + y) != expected[size_t(y) * w + x];
        return wrong;
    }
    // The written movie's tag codes in order.
    std::vector<uint16_t> tagCodes() const {
        std::vector<uint16_t> codes;
        forEachTag([&](uint16_t code, const uint8_t*, int32_t) { codes.push_back(code); });
        return codes;
    }
    template <typename Visit>
    void forEachTag(Visit visit) const {
        const uint8_t* data = movie.parser.bytesAt(0);
        const int32_t end = movie.bytesAvailable;
        int32_t at = 8 + rectBytes(data + 8) + 4;
        while (at + 2 <= end) {
            const uint16_t code = uint16_t((data[at] | data[at + 1] << 8) >> 6);
            int32_t length = data[at] & 0x3F, header = 2;
            if (length == 0x3F) {
                length = int32_t(data[at + 2] | data[at + 3] << 8 | data[at + 4] << 16 |
                                 uint32_t(data[at + 5]) << 24);
                header = 6;
            }
            visit(code, data + at + header, length);
            at += header + length;
        }
    }
    static int32_t rectBytes(const uint8_t* rect) { return (5 + 4 * (rect[0] >> 3) + 7) / 8; }

    int32_t width, height;
    int32_t largestSniffRoom = 0;  // the most the bytes collected before the image's end held room for
    CorePlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    MemoryDisplayContext context;
};

constexpr Zunder::SRECT kCentred{-kPictureWidth * 10, kPictureWidth * 10, -kPictureHeight * 10,
                                 kPictureHeight * 10};
constexpr Zunder::SRECT kAtOrigin{0, kPictureWidth * 20, 0, kPictureHeight * 20};

struct ImageCase {
    const char* name;
    Bytes file;
    std::vector<uint32_t> expected;
};

std::vector<ImageCase> imageCases() {
    const std::vector<sw::Rgba> pixels = mediaPicture();
    std::vector<ImageCase> cases;
    const Bytes jpeg = sw::encodeJpeg(kPictureWidth, kPictureHeight, pixels, sw::JpegOptions{60});
    cases.push_back({"JPEG", jpeg, decoded(codecs::ImageKind::kJpeg, jpeg)});
    const Bytes png = encodePng(kPictureWidth, kPictureHeight, pixels);
    cases.push_back({"PNG", png, decoded(codecs::ImageKind::kPng, png)});
    std::vector<uint32_t> gifPixels;
    Bytes gif = gifImage(&gifPixels);
    cases.push_back({"GIF", gif, gifPixels});
    return cases;
}

// The movie a script loader gets puts an end and a start marker before the JPEG's own
// start: the decoder passes over them to the same pixels.
TEST(MediaMovies, AJpegAfterAnEndAndAStartMarkerDecodesAsTheJpegAlone) {
    const Bytes jpeg = sw::encodeJpeg(kPictureWidth, kPictureHeight, mediaPicture(), sw::JpegOptions{60});
    Bytes prefixed = {0xFF, 0xD9, 0xFF, 0xD8};
    prefixed.insert(prefixed.end(), jpeg.begin(), jpeg.end());
    EXPECT_EQ(decoded(codecs::ImageKind::kJpeg, prefixed), decoded(codecs::ImageKind::kJpeg, jpeg));
}

// A legacy load centres the image on the clip's origin; a script loader's places it at
// the origin. Either way the stage shows the decoder's pixels one for one.
TEST(MediaMovies, AnImageLoadedAsAMovieShowsTheDecodedPixels) {
    TestLoaderInfo loader;
    for (const ImageCase& c : imageCases()) {
        ASSERT_EQ(c.expected.size(), size_t(kPictureWidth) * kPictureHeight) << c.name;
        for (bool script : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (script ? " through a loader" : " as a legacy load"));
            LoadedImage loaded(c.file, 10, script ? &loader : nullptr, script ? kAtOrigin : kCentred);
            ASSERT_EQ(loaded.movie.status, 0);
            int32_t width = 0, height = 0;
            ASSERT_TRUE(loaded.movie.getFrameSizeInPixels(width, height));
            EXPECT_EQ(width, kPictureWidth);
            EXPECT_EQ(height, kPictureHeight);
            EXPECT_EQ(loaded.movie.frameRate, 12);
            EXPECT_EQ(loaded.movie.frameCount, 1);
            EXPECT_EQ(loaded.wrongPixels(c.expected, 0, 0, kPictureWidth, kPictureHeight), 0);
        }
    }
}

// The length a transfer declares is a hint: a few hundred bytes of image under a
// declared 1 GB, 2 GB or 4 GB become the same movie as without one, collected in a block
// that follows the bytes that came rather than the declared length.
TEST(MediaMovies, ADeclaredLengthFarBeyondTheImageAllocatesOnlyWhatArrives) {
    for (const ImageCase& c : imageCases()) {
        for (uint32_t declared : {1u << 30, 1u << 31, 0xFFFFFFFEu}) {
            SCOPED_TRACE(std::string(c.name) + " declared as " + std::to_string(declared));
            LoadedImage loaded(c.file, 10, nullptr, kCentred, 100, declared);
            ASSERT_EQ(loaded.movie.status, 0);
            EXPECT_LT(loaded.largestSniffRoom, 1 << 20);
            int32_t width = 0, height = 0;
            ASSERT_TRUE(loaded.movie.getFrameSizeInPixels(width, height));
            EXPECT_EQ(width, kPictureWidth);
            EXPECT_EQ(height, kPictureHeight);
            EXPECT_EQ(loaded.wrongPixels(c.expected, 0, 0, kPictureWidth, kPictureHeight), 0);
        }
    }
}

TEST(MediaMovies, TheWrittenMovieHasTheTagsOfItsKindOfLoad) {
    const Bytes jpeg = sw::encodeJpeg(1, 1, {{10, 20, 30, 255}}, sw::JpegOptions{90});
    const Bytes png = encodePng(1, 1, {{10, 20, 30, 255}});
    struct Case {
        const char* name;
        const Bytes* file;
        int32_t version;
        bool script;
        int32_t writtenVersion;
        std::vector<uint16_t> tags;
        uint8_t fillType;
    };
    const Case cases[] = {
        {"legacy JPEG, version 7", &jpeg, 7, false, 7, {21, 2, 26, 1}, 0x41},
        {"legacy JPEG, version 8", &jpeg, 8, false, 8, {21, 2, 26, 1}, 0x43},
        {"legacy JPEG, version 6 or below writes 6", &jpeg, 5, false, 6, {21, 2, 26, 1}, 0x41},
        {"script PNG, version 8 writes 9", &png, 8, true, 9, {69, 90, 85, 1}, 0},
        {"script JPEG, version 12", &jpeg, 12, true, 12, {69, 90, 85, 1}, 0},
    };
    TestLoaderInfo loader;
    loader.deblocking = 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedImage loaded(*c.file, c.version, c.script ? &loader : nullptr, {-10, 10, -10, 10});
        ASSERT_EQ(loaded.movie.status, 0);
        EXPECT_EQ(loaded.movie.swfVersion, c.writtenVersion);
        EXPECT_EQ(loaded.movie.frameRect.xmax, 20);
        EXPECT_EQ(loaded.movie.frameRect.ymax, 20);
        EXPECT_EQ(loaded.tagCodes(), c.tags);
        loaded.forEachTag([&](uint16_t code, const uint8_t* body, int32_t length) {
            if (code == 2) {
                EXPECT_EQ(body[2 + LoadedImage::rectBytes(body + 2) + 1], c.fillType);
            }
            if (code == 90) {
                const bool isJpeg = c.file == &jpeg;
                const uint32_t imageLength = uint32_t(body[2] | body[3] << 8 | body[4] << 16 | body[5] << 24);
                EXPECT_EQ(imageLength, c.file->size() + (isJpeg ? 6 : 2));
                EXPECT_EQ(body[6] | body[7] << 8, 128) << "the loader's deblocking times 256";
                EXPECT_EQ(length, int32_t(8 + c.file->size() + (isJpeg ? 4 : 0)));
                if (isJpeg) {
                    EXPECT_EQ(Bytes(body + 8, body + 12), (Bytes{0xFF, 0xD9, 0xFF, 0xD8}));
                }
            }
        });
        if (!c.script) {
            // The shape is centred on the clip's origin: half a pixel left and up.
            SObject* placed = loaded.movie.rootObject ? loaded.movie.rootObject->childAtDepth(1) : nullptr;
            ASSERT_NE(placed, nullptr);
            EXPECT_EQ(placed->matrix.tx, -10);
            EXPECT_EQ(placed->matrix.ty, -10);
        }
    }
}

// A wide legacy image still lands centred: its half width does not fit 16 bits.
TEST(MediaMovies, AWideLegacyImageIsCentredOnTheOrigin) {
    constexpr int kWide = 3400, kTall = 2;
    std::vector<sw::Rgba> pixels(size_t(kWide) * kTall, sw::Rgba{0, 0, 200, 255});
    for (int y = 0; y < kTall; ++y) pixels[size_t(y) * kWide] = sw::Rgba{200, 0, 0, 255};
    const Bytes png = encodePng(kWide, kTall, pixels);
    LoadedImage loaded(png, 10, nullptr, {-kWide * 10, -kWide * 10 + 40, -kTall * 10, kTall * 10});
    ASSERT_EQ(loaded.movie.status, 0);
    SObject* placed = loaded.movie.rootObject->childAtDepth(1);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->matrix.tx, -kWide * 10);
    EXPECT_EQ(loaded.wrongPixels({0xFFC80000u, 0xFF0000C8u, 0xFFC80000u, 0xFF0000C8u}, 0, 0, 2, 2), 0);
}

// Data whose header is not an image of its kind, a header cut short, and an image the
// bitmap limit refuses make no movie: nothing is pushed and nothing is drawn.
TEST(MediaMovies, ImagesWithoutAReadableOrAllowedHeaderMakeNoMovie) {
    const Bytes jpeg = sw::encodeJpeg(kPictureWidth, kPictureHeight, mediaPicture(), sw::JpegOptions{60});
    const Bytes png = encodePng(kPictureWidth, kPictureHeight, mediaPicture());
    const Bytes gif = gifImage(nullptr);
    Bytes garbage(200, 0x5A);
    auto withPrefix = [&](const Bytes& prefix) {
        Bytes file = prefix;
        file.insert(file.end(), garbage.begin(), garbage.end());
        return file;
    };
    // PNG headers of large sizes over the pixels of a 1 x 1 image.
    auto pngHeaderOf = [](uint32_t width, uint32_t height) {
        Bytes png = encodePng(1, 1, {{1, 2, 3, 255}});
        for (int i = 0; i < 4; ++i) {
            png[size_t(16 + i)] = uint8_t(width >> (24 - 8 * i));
            png[size_t(20 + i)] = uint8_t(height >> (24 - 8 * i));
        }
        const uint32_t headerCrc = uint32_t(crc32(0, png.data() + 12, 17));
        for (int i = 0; i < 4; ++i) png[size_t(29 + i)] = uint8_t(headerCrc >> (24 - 8 * i));
        return png;
    };
    // Over the limit of version 9 content, within that of version 13.
    Bytes hugePng = pngHeaderOf(3000, 3000);
    Bytes hugeGif = gif;
    hugeGif[6] = hugeGif[8] = 3000 & 0xFF;
    hugeGif[7] = hugeGif[9] = 3000 >> 8;
    struct Case {
        const char* name;
        Bytes file;
        int32_t version;
    };
    const Case cases[] = {
        {"a JPEG start of image and garbage", withPrefix({0xFF, 0xD8}), 10},
        {"a PNG signature and garbage", withPrefix(Bytes(png.begin(), png.begin() + 8)), 10},
        {"a GIF signature and garbage", withPrefix({'G', 'I', 'F', '8', '9', 'a', 0, 0}), 10},
        {"a JPEG cut inside its header", Bytes(jpeg.begin(), jpeg.begin() + 30), 10},
        {"a PNG cut inside its header", Bytes(png.begin(), png.begin() + 20), 10},
        {"a GIF cut inside its header", Bytes(gif.begin(), gif.begin() + 9), 10},
        {"a PNG of 3000 x 3000 in version 9", hugePng, 9},
        // Within the bitmap limit of version 13, but wider than a frame rectangle holds.
        {"a PNG of 60,000,000 x 1 in version 13", pngHeaderOf(60000000, 1), 13},
        {"a GIF of 3000 x 3000 in version 9", hugeGif, 9},
        {"a texture container, which has no decoder", withPrefix({'Z', 'Q', 'T'}), 10},
    };
    TestLoaderInfo loader;
    for (const Case& c : cases) {
        for (bool script : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (script ? " through a loader" : ""));
            LoadedImage loaded(c.file, c.version, script ? &loader : nullptr, kAtOrigin, 7);
            EXPECT_NE(loaded.movie.contentKind, ScriptPlayer::kUnknownContent);
            EXPECT_EQ(loaded.movie.headerCount, 0) << "nothing was pushed";
            EXPECT_EQ(loaded.movie.sniffBuffer, nullptr);
            EXPECT_EQ(loaded.movie.status, 0);
            loaded.player.displayList.render();
        }
    }
    // The same headers within the limit of version 13 content do make movies.
    for (const Bytes* file : {&hugePng, &hugeGif}) {
        LoadedImage loaded(*file, 13, nullptr, kAtOrigin);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(loaded.movie.getFrameSizeInPixels(width, height));
        EXPECT_EQ(width, 3000);
        EXPECT_EQ(height, 3000);
    }
}

// A JPEG whose header arrived whole but whose scans are cut still becomes a movie of the
// image's size; its bitmap draws what the decoder makes of the bytes, and nothing crashes.
TEST(MediaMovies, AnImageCutAfterItsHeaderStillBecomesAMovieOfItsSize) {
    const Bytes jpeg = sw::encodeJpeg(kPictureWidth, kPictureHeight, mediaPicture(), sw::JpegOptions{60});
    const Bytes png = encodePng(kPictureWidth, kPictureHeight, mediaPicture());
    for (const Bytes* file : {&jpeg, &png}) {
        const Bytes cut(file->begin(), file->end() - 40);
        LoadedImage loaded(cut, 10, nullptr, kCentred);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(loaded.movie.getFrameSizeInPixels(width, height));
        EXPECT_EQ(width, kPictureWidth);
        EXPECT_EQ(height, kPictureHeight);
        loaded.player.displayList.render();
    }
}

}  // namespace
}  // namespace rendertest

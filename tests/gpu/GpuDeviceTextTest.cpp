// Static device text through the GPU drawing context on Mesa: a DefineText whose font
// names the device's "_sans" (its glyphs drawn with the device face, Nimbus Sans here),
// plain and under a translucent colour transform, against the software frame; and a
// static text whose font is not a device font, which stays on the outline road. (Fields
// with device faces are among the edit text cases.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "display/swf/SCharacter.h"
#include "tests/display/WriterPlacement.h"
#include "tests/gpu/GpuFrameMovies.h"
#include "tools/swf/FreeTypeFont.h"

namespace {

namespace sw = swfwriter;
using gputest::GpuTreeMovies;

constexpr uint16_t kDeviceFontId = 1;
constexpr uint16_t kDeviceObjectId = 2;

sw::MovieDescription gpuDeviceBaseMovie() {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, 200 * 20, 0, 100 * 20};
    return movie;
}

// Large glyphs, so that most of each is interior: "Hitag" at 45 pixels in the device's
// "_sans" (its DefineFontInfo flags 0x10, the device road's), advances from the face.
sw::MovieDescription gpuDeviceStaticMovie(std::optional<sw::ColorTransform> tint, bool withInfo) {
    sw::MovieDescription movie = gpuDeviceBaseMovie();
    const std::u16string codes = u"Hitag";
    sw::Font font;
    if (withInfo) {
        font.id = kDeviceFontId;
        font.version = 1;
        font.name = "_sans";
        for (char16_t code : codes) font.glyphs.push_back(sw::Font::Glyph{uint16_t(code), 0, {}, {}});
    } else {
        font = sw::fontFromFile(sw::defaultFontFile(), kDeviceFontId, 3, codes);
    }
    sw::FontInfo info;
    info.fontId = kDeviceFontId;
    info.name = "_sans";
    info.moreFlags = 0x10;
    for (char16_t code : codes) info.codes.push_back(code);
    sw::Text text;
    text.id = kDeviceObjectId;
    text.version = 1;
    text.bounds = {0, 3400, -1100, 500};
    sw::TextRecord record;
    record.fontId = kDeviceFontId;
    record.height = 900;
    record.color = sw::Rgba{200, 0, 0, 255};
    for (uint32_t i = 0; i < codes.size(); ++i) record.glyphs.push_back({i, 600});
    text.records.push_back(record);
    sw::PlaceObject place = rendertest::placement(kDeviceObjectId, 1, 300, 1300);
    place.colorTransform = tint;
    sw::Frame frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, font}};
    if (withInfo) frame.tags.push_back(info);
    frame.tags.push_back(text);
    frame.tags.push_back(place);
    movie.frames.push_back(frame);
    return movie;
}

// The device draws its faces through the rasterizer, so the GPU frame holds the
// rasterizer's pixels of the object, blended with the rounding of the GPU's blend.
TEST(GpuDeviceTextOnMesa, StaticDeviceTextMatchesTheSoftwareFrame) {
    gputest::GpuTextProcess process;
    struct Case {
        const char* name;
        sw::MovieDescription movie;
    };
    const Case cases[] = {
        {"static text", gpuDeviceStaticMovie(std::nullopt, true)},
        {"static text under a colour transform", gpuDeviceStaticMovie(gputest::gpuTranslucentTint(), true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuTreeMovies movies(c.movie, &process.globals);
        if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
        std::vector<uint32_t> want, got;
        const gputest::GpuFrameComparison result = gputest::compareBothFrames(movies, want, got);
        EXPECT_LE(result.worst, 1);
        EXPECT_GE(result.coloured, 150) << "the glyph interiors are compared";
        EXPECT_LE(gputest::worstChannelDifference(want, got), 2) << "edges agree too";
        movies.gpu.displayList().invalidateAll();
        EXPECT_EQ(movies.gpuFrame(), got) << "a second frame draws the text again";
    }
}

// The device road is chosen by the text's fonts: a font that is not a device font is
// drawn from its outlines (the glyph meshes its font character keeps), and the text
// of a device font keeps none.
TEST(GpuDeviceTextOnMesa, OnlyTextWithDeviceFontsTakesTheDeviceRoad) {
    gputest::GpuTextProcess process;
    for (const bool withInfo : {true, false}) {
        SCOPED_TRACE(withInfo ? "device font" : "embedded outlines");
        GpuTreeMovies movies(gpuDeviceStaticMovie(std::nullopt, withInfo), &process.globals);
        if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
        const std::vector<uint32_t> got = movies.gpuFrame();
        const coreplayer::SCharacter* text = movies.gpu.movie.findCharacter(kDeviceObjectId);
        coreplayer::SCharacter* font = movies.gpu.movie.findCharacter(kDeviceFontId);
        ASSERT_NE(text, nullptr);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(text->deviceTextScan == 1, withInfo);
        EXPECT_EQ(font->findGpuCacheEntry(0) != nullptr, !withInfo);
        const size_t inked =
            size_t(std::count_if(got.begin(), got.end(), [](uint32_t p) { return p != 0xFFFFFF; }));
        EXPECT_GT(inked, 500u);
    }
}

}  // namespace

// Text fields without embedded fonts, measured and drawn with the device's faces: a
// writer movie's "_sans" field (the device's Helvetica, Nimbus Sans here) against the same
// glyphs rendered by FreeType from the face's file at the pens the field's layout gives,
// and the run widths against the face's own advances.

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "base/memory/GCHeap.h"
#include "display/draw/BitmapDrawing.h"
#include "display/draw/RenderClipState.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "render/bitmaps/HeapCanvas.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/SamplingBound.h"
#include "tests/display/WriterMovies.h"
#include "text/classic/EDevice.h"
#include "text/classic/RichEdit.h"
#include "text/layout/CTFontCache.h"
#include "text/layout/CTTextDevice.h"
#include "text/layout/TextEngineGlue.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;
using textclassic::RichEdit;

constexpr const char* kDeviceTextSansFile = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
constexpr uint16_t kDeviceTextFontId = 1;
constexpr uint16_t kDeviceTextFieldId = 2;
constexpr uint16_t kDeviceTextHeight = 600;  // twips: 30 pixels
// The face the device answers for names it has no face of.
constexpr const char* kSystemFace = ".SFUIText-Regular";

// A process with the engine heap and globals: the text engine the device's faces come from.
struct DeviceTextProcess {
    DeviceTextProcess() {
        if (ownsHeap) Zunder::GCHeap::init(Zunder::GCHeapConfig());
        globals.init();
    }
    ~DeviceTextProcess() {
        globals.shutdown();
        if (ownsHeap) Zunder::GCHeap::destroy();
    }
    const bool ownsHeap = !Zunder::GCHeap::instance();
    CoreGlobals globals;
};

// A writer movie played in a process of its own, drawn once; `object` is the thing at
// depth 1.
struct DeviceTextFrame {
    explicit DeviceTextFrame(const sw::MovieDescription& description)
        : movie(description, kAntialiasShift, &process.globals) {
        movie.displayList().render();
        object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    }
    DeviceTextProcess process;
    RenderedMovie movie;
    SObject* object = nullptr;
};

sw::MovieDescription deviceTextFieldMovie(const std::string& fontName, const std::string& text,
                                          uint16_t flags) {
    sw::MovieDescription movie = baseMovie();
    sw::Font font;
    font.id = kDeviceTextFontId;
    font.name = fontName;
    sw::EditText field;
    field.id = kDeviceTextFieldId;
    field.bounds = {0, 3000, 0, 900};
    field.flags = flags;
    field.font = {{kDeviceTextFontId, kDeviceTextHeight}};
    field.color = sw::Rgba{200, 0, 0, 255};
    field.layout = sw::EditText::Layout{0, 0, 0, 0, 0};
    field.initialText = text;
    movie.frames.push_back(sw::Frame{std::nullopt,
                                     {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, font, field,
                                      placement(kDeviceTextFieldId, 1, 300, 600)}});
    return movie;
}

// FreeType's coverage of the face's unhinted glyphs at `pixels`, each at its pen.
struct DeviceTextOracle {
    DeviceTextOracle() {
        FT_Init_FreeType(&library);
        if (FT_New_Face(library, kDeviceTextSansFile, 0, &face) != 0) face = nullptr;
    }
    ~DeviceTextOracle() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    double advance(char16_t code, int pixels) const {
        FT_Load_Char(face, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
        return double(face->glyph->metrics.horiAdvance) * pixels / face->units_per_EM;
    }
    // Coverage 0..255 per pixel of a width × height picture.
    std::vector<int> coverage(const std::u16string& text, const std::vector<double>& pens, int baseline,
                              int pixels, int width, int height) const {
        std::vector<int> out(size_t(width) * height, 0);
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
        for (size_t i = 0; i < text.size(); ++i) {
            FT_Vector shift{FT_Pos(std::lround((pens[i] - std::floor(pens[i])) * 64)), 0};
            FT_Set_Transform(face, nullptr, &shift);
            if (FT_Load_Char(face, text[i], FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const int left = int(std::floor(pens[i])) + face->glyph->bitmap_left;
            const int top = baseline - face->glyph->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row)
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    const int x = left + int(column), y = top + int(row);
                    if (x < 0 || y < 0 || x >= width || y >= height) continue;
                    int& cell = out[size_t(y) * width + x];
                    cell = std::min(255, cell + bitmap.buffer[row * bitmap.pitch + column]);
                }
        }
        FT_Set_Transform(face, nullptr, nullptr);
        return out;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Our frame against the oracle's coverage: the pixels the oracle covers wholly, how many
// of them we inked at least three quarters (green falls from 255 to 0 over the red), and
// our inked pixels farther than a pixel from any of the oracle's ink.
struct DeviceTextInkMatch {
    int solid = 0, solidInked = 0, stray = 0;
};
DeviceTextInkMatch matchDeviceTextInk(const Picture& ours, const std::vector<int>& expected) {
    DeviceTextInkMatch match;
    auto green = [&](int x, int y) { return int((ours.at(x, y) >> 8) & 0xFF); };
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x) {
            if (expected[size_t(y) * ours.width + x] == 255) {
                ++match.solid;
                match.solidInked += green(x, y) <= 64;
            }
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < ours.width && ny < ours.height &&
                           expected[size_t(ny) * ours.width + nx] > 0;
                }
            match.stray += green(x, y) < 128 && !near;
        }
    return match;
}

TEST(DeviceTextDraw, SansFieldInksWhereTheFacesGlyphsLie) {
    DeviceTextOracle oracle;
    ASSERT_NE(oracle.face, nullptr) << kDeviceTextSansFile;
    const std::u16string text = u"Hitag";
    DeviceTextFrame frame(deviceTextFieldMovie("_sans", "Hitag", 0));
    RenderedMovie& movie = frame.movie;
    SObject* object = frame.object;
    ASSERT_NE(object, nullptr);
    RichEdit& field = *object->richEdit();
    ASSERT_FALSE(movie.player.resourceLimitHit);

    // Layout: the pens step by the face's advances at 30 pixels, the baseline sits the
    // face's ascent below the text area's top.
    std::vector<double> pens;
    for (int32_t column = 0; column < int32_t(text.size()); ++column)
        pens.push_back(field.columnX(0, column));
    double expectedWidth = 0;
    for (char16_t code : text) expectedWidth += oracle.advance(code, 30);
    EXPECT_NEAR(field.columnX(0, int32_t(text.size())) - pens[0], expectedWidth, 1.0);
    const int ascent = int(double(oracle.face->ascender) * 30 / oracle.face->units_per_EM);
    const RichEdit::LineMetrics metrics = field.lineMetrics(0);
    EXPECT_NEAR(metrics.ascent, ascent, 1);
    const int baseline = field.bounds.ymin + metrics.ascent;

    // One run: its glyphs follow each other by their unrounded advances.
    std::vector<double> glyphPens{pens[0]};
    for (size_t i = 0; i + 1 < text.size(); ++i)
        glyphPens.push_back(glyphPens.back() + oracle.advance(text[i], 30));
    const Picture ours = movie.frame();
    writePng(ours, std::string(RENDERED_FRAMES_DIR) + "/DeviceTextSansField.png");
    const std::vector<int> expected = oracle.coverage(text, glyphPens, baseline, 30, ours.width, ours.height);
    const DeviceTextInkMatch match = matchDeviceTextInk(ours, expected);
    EXPECT_GT(match.solid, 60);
    EXPECT_GE(match.solidInked, match.solid * 90 / 100) << match.solidInked << " of " << match.solid;
    EXPECT_EQ(match.stray, 0);
}

// Faces by name: the generic names, and the first name of a list that is UTF-8, which
// gives the system font when the device has no face of that name; a list without such a
// name falls back to the default family.
TEST(DeviceTextDraw, FormatsResolveToTheFacesOfTheirNames) {
    struct Case {
        const char* name;
        const char* fontName;
        const char* sameFaceAs;
    };
    const Case cases[] = {
        {"generic sans", "_sans", "Helvetica"},
        {"generic sans in capitals", "_SANS", "Helvetica"},
        {"generic serif", "_serif", "Times New Roman"},
        {"a name that only begins with a generic one", "_sans2", kSystemFace},
        {"a list whose first name is unknown", "NoSuchFace, Arial", kSystemFace},
        {"an unknown name", "NoSuchFace", kSystemFace},
        {"a list whose first name is empty", " , Arial", "Arial"},
        {"a list whose first name is not UTF-8", "\xff\xfe, Arial", "Arial"},
        {"no name that is UTF-8", "\xff, \xc3", "Times New Roman"},
    };
    DeviceTextFrame frame(deviceTextFieldMovie("_sans", "Hi", 0));
    RenderedMovie& movie = frame.movie;
    SObject* object = frame.object;
    ASSERT_NE(object, nullptr);
    RichEdit& field = *object->richEdit();
    auto faceOf = [&](const char* fontName) {
        textclassic::ECharFormat format = field.charFormat;
        format.setFontName(fontName, field.contentVersion());
        return textclassic::resolveDeviceFace(movie.player.getTextEngineGlue(), field, format);
    };
    for (const Case& each : cases) {
        const coreplayer::SfntFont* face = faceOf(each.fontName);
        ASSERT_NE(face, nullptr) << each.name;
        EXPECT_EQ(face, faceOf(each.sameFaceAs)) << each.name;
    }
    EXPECT_NE(faceOf("Arial"), faceOf("Times New Roman"));
    EXPECT_NE(faceOf("Arial"), faceOf(kSystemFace));
    EXPECT_EQ(textclassic::mapGenericFontName("_sans2"), "_sans2");
    EXPECT_EQ(textclassic::mapGenericFontName("_Typewriter"), "Courier New");
}

// A field whose record names a first-form font with a second-form font-info record of a
// language.
sw::MovieDescription deviceLanguageMovie(uint8_t language) {
    sw::MovieDescription movie = deviceTextFieldMovie("Unused", "Hi", 0);
    sw::Frame& frame = movie.frames.back();
    for (auto& tag : frame.tags)
        if (auto* font = std::get_if<sw::Font>(&tag)) font->version = 1;
    sw::FontInfo info;
    info.fontId = kDeviceTextFontId;
    info.name = "Unused";
    info.second = true;
    info.language = language;
    frame.tags.insert(frame.tags.begin() + 2, info);
    return movie;
}

// A list without a usable name falls back by the language of the field's font; the
// Japanese families the movie format names in Shift-JIS cannot be named on the device,
// so Japanese ends at the Gothic family whatever the name asked for.
TEST(DeviceTextDraw, UnusableNamesFallBackByTheLanguageOfTheFieldsFont) {
    struct Case {
        uint8_t language;
        const char* fontName;
        const char* sameFaceAs;
    };
    const Case cases[] = {
        {1, "\xff", "Times New Roman"},
        {2, "\xff", "Hiragino Kaku Gothic ProN"},
        {2, "\x96\xbe\x92\xa9", "Hiragino Kaku Gothic ProN"},
        {3, "\xff", "AppleGothic"},
        {4, "\xff", "Heiti SC"},
        {5, "\xff", "Heiti TC"},
        {9, "\xff", "Times New Roman"},
        {3, "Arial", "Arial"},
    };
    for (const Case& each : cases) {
        DeviceTextFrame frame(deviceLanguageMovie(each.language));
        ASSERT_NE(frame.object, nullptr);
        RichEdit& field = *frame.object->richEdit();
        EXPECT_EQ(field.getFontLanguageCode(), each.language);
        auto faceOf = [&](const char* fontName) {
            textclassic::ECharFormat format = field.charFormat;
            format.setFontName(fontName, field.contentVersion());
            return textclassic::resolveDeviceFace(frame.movie.player.getTextEngineGlue(), field, format);
        };
        const coreplayer::SfntFont* face = faceOf(each.fontName);
        ASSERT_NE(face, nullptr) << int(each.language) << " " << each.sameFaceAs;
        EXPECT_EQ(face, faceOf(each.sameFaceAs)) << int(each.language) << " " << each.sameFaceAs;
    }
}

// The player keeps the four fonts asked for last, by name without regard to case, size
// and style; a fifth request drops the least recent, which is made again on its next use.
TEST(DeviceTextDraw, ThePlayerCachesTheFourFontsAskedForLast) {
    DeviceTextFrame frame(deviceTextFieldMovie("_sans", "Hi", 0));
    coreplayer::CorePlayer& player = frame.movie.player;
    coreplayer::TextEngineGlue* glue = player.getTextEngineGlue();
    ASSERT_NE(glue, nullptr);
    player.deviceFontCache = coreplayer::CTFontCache();
    const coreplayer::TextEngineLockScope lock;
    auto ask = [&](const char* name, uint32_t style, int32_t size) {
        return textclassic::findOrCreateDeviceFont(glue, &player, name, style, size);
    };
    auto cached = [&] {
        std::vector<std::string> names;
        for (const coreplayer::CTFontCacheItem& item : player.deviceFontCache.items())
            names.push_back(item.name + "/" + std::to_string(item.style) + "/" +
                            std::to_string(int(item.size)));
        return names;
    };
    const coreplayer::SfntFont* arial = ask("Arial", 0, 12);
    EXPECT_EQ(ask("ARIAL", 0, 12), arial) << "a hit ignores the case of the name";
    EXPECT_EQ(cached(), std::vector<std::string>{"Arial/0/12"});
    ask("Arial", 2, 12);
    ask("Arial", 0, 13);
    ask("Verdana", 0, 12);
    EXPECT_EQ(cached(), (std::vector<std::string>{"Verdana/0/12", "Arial/0/13", "Arial/2/12", "Arial/0/12"}));
    ask("arial", 0, 12);
    EXPECT_EQ(cached(), (std::vector<std::string>{"Arial/0/12", "Verdana/0/12", "Arial/0/13", "Arial/2/12"}))
        << "a hit moves to the front";
    ask("Georgia", 1, 20);
    EXPECT_EQ(cached(),
              (std::vector<std::string>{"Georgia/1/20", "Arial/0/12", "Verdana/0/12", "Arial/0/13"}));
    ask("Arial", 2, 12);
    EXPECT_EQ(cached(),
              (std::vector<std::string>{"Arial/2/12", "Georgia/1/20", "Arial/0/12", "Verdana/0/12"}))
        << "the dropped font is made again";
    EXPECT_NE(ask("Arial", 2, 12), arial) << "bold is another face";
}

// Every UTF-8 name is available, the system font standing in for names the device lacks;
// the device's families are listed without the hidden ones.
TEST(DeviceTextDraw, DeviceFontsAreAvailableByNameAndListedByFamily) {
    DeviceTextFrame frame(deviceTextFieldMovie("_sans", "Hi", 0));
    coreplayer::TextEngineGlue* glue = frame.movie.player.getTextEngineGlue();
    struct Case {
        const char* name;
        bool available;
    };
    for (const Case& each :
         {Case{"Arial", true}, Case{"NoSuchFace", true}, Case{"", true},
          Case{"\xe6\x98\x8e\xe6\x9c\x9d", true}, Case{"\x96\xbe\x92\xa9", false}, Case{"Ari\xc3", false}})
        EXPECT_EQ(textclassic::isDeviceFontAvailable(glue, each.name), each.available) << each.name;
    EXPECT_FALSE(textclassic::isDeviceFontAvailable(nullptr, "Arial")) << "no text engine";

    const std::vector<std::string> families = textclassic::enumerateDeviceFonts();
    for (const char* family :
         {"Arial", "Times New Roman", "Courier New", "Helvetica", "Hiragino Kaku Gothic ProN", "AppleGothic",
          "Heiti SC", "Heiti TC", "Geeza Pro", "Thonburi"})
        EXPECT_NE(std::find(families.begin(), families.end(), family), families.end()) << family;
    for (const std::string& family : families) EXPECT_NE(family[0], '.') << family;
}

// Static text whose font is a first-form font with device-font information: the glyph
// shapes are empty, so any ink comes from the device road.
struct DeviceStaticCase {
    std::string name;
    uint8_t moreFlags = 0x10;
    int textVersion = 1;
    bool rotated = false;
    bool withInfo = true;
    // The font's device information cut to this many bytes after loading (0: whole).
    uint32_t cutInfoTo = 0;
    // What the road answers: the text's scan word, the font's probe word, the resource
    // limit, and whether glyphs were inked.
    uint8_t scan = 1, probe = 1;
    bool limitHit = false;
    bool inked = true;
};

constexpr uint16_t kDeviceStaticFontId = 1;
constexpr uint16_t kDeviceStaticTextId = 2;
constexpr uint16_t kDeviceStaticHeight = 600;

sw::MovieDescription deviceStaticMovie(const DeviceStaticCase& each, const DeviceTextOracle& oracle) {
    sw::MovieDescription movie = baseMovie();
    sw::Font font;
    font.id = kDeviceStaticFontId;
    font.version = 1;
    font.name = "_sans";
    const std::u16string codes = u"Hitag";
    for (char16_t code : codes) font.glyphs.push_back(sw::Font::Glyph{uint16_t(code), 0, {}, {}});
    sw::FontInfo info;
    info.fontId = kDeviceStaticFontId;
    info.name = "_sans";
    info.moreFlags = each.moreFlags;
    for (char16_t code : codes) info.codes.push_back(code);
    sw::Text text;
    text.id = kDeviceStaticTextId;
    text.version = each.textVersion;
    text.bounds = {0, 3000, -800, 400};
    sw::TextRecord record;
    record.fontId = kDeviceStaticFontId;
    record.height = kDeviceStaticHeight;
    record.color = sw::Rgba{200, 0, 0, 255};
    record.x = 0;
    record.y = 0;
    for (uint32_t i = 0; i < codes.size(); ++i)
        record.glyphs.push_back({i, int32_t(std::lround(oracle.advance(codes[i], 30) * 20))});
    text.records.push_back(record);
    sw::PlaceObject place = placement(kDeviceStaticTextId, 1, 400, 1200);
    if (each.rotated) {
        place.matrix->a = place.matrix->d = int32_t(0.8660254 * 65536);
        place.matrix->b = int32_t(0.5 * 65536);
        place.matrix->c = -int32_t(0.5 * 65536);
    }
    sw::Frame frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, font}};
    if (each.withInfo) frame.tags.push_back(info);
    frame.tags.push_back(text);
    frame.tags.push_back(place);
    movie.frames.push_back(frame);
    return movie;
}

TEST(DeviceTextDraw, StaticTextTakesTheDeviceRoadOnlyForUsableDeviceFonts) {
    DeviceTextOracle oracle;
    ASSERT_NE(oracle.face, nullptr);
    const DeviceStaticCase cases[] = {
        {.name = "usable device font"},
        {.name = "flags high nibble 3", .moreFlags = 0x30, .scan = 2, .probe = 2, .inked = false},
        {.name = "flags high nibble 0", .moreFlags = 0x08, .scan = 2, .probe = 2, .inked = false},
        // A name length byte past the tag fails the movie's load; a font whose kept
        // information ends inside its name stands for it.
        {.name = "name shorter than its length byte",
         .cutInfoTo = 3,
         .scan = 0,
         .probe = 0,
         .limitHit = true,
         .inked = false},
        {.name = "DefineText2", .textVersion = 2, .scan = 0, .probe = 0, .inked = false},
        {.name = "rotated", .rotated = true, .scan = 0, .probe = 0, .inked = false},
        {.name = "no device-font information", .withInfo = false, .scan = 0, .probe = 0, .inked = false},
    };
    for (const DeviceStaticCase& each : cases) {
        DeviceTextProcess process;
        RenderedMovie movie(deviceStaticMovie(each, oracle), kAntialiasShift, &process.globals);
        coreplayer::SCharacter* font = movie.movie.findCharacter(kDeviceStaticFontId);
        ASSERT_NE(font, nullptr) << each.name;
        if (each.cutInfoTo) font->deviceFontInfo.length = each.cutInfoTo;
        movie.displayList().render();
        SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
        ASSERT_NE(object, nullptr) << each.name;
        ASSERT_NE(object->character, nullptr) << each.name;
        EXPECT_EQ(object->character->deviceTextScan, each.scan) << each.name;
        EXPECT_EQ(font->deviceProbe, each.probe) << each.name;
        EXPECT_EQ(movie.player.resourceLimitHit, each.limitHit) << each.name;
        const Picture picture = movie.frame();
        int ink = 0;
        for (uint32_t pixel : picture.pixels) ink += ((pixel >> 8) & 0xFF) <= 64;
        if (each.limitHit) continue;  // the player halts: nothing of it is drawn
        if (each.inked) {
            EXPECT_GT(ink, 100) << each.name;
        } else {
            EXPECT_EQ(ink, 0) << each.name;
        }
    }
}

// The device road draws the run where the face's glyphs lie: from the record's pen at
// (20, 60) pixels, 30 pixels high.
TEST(DeviceTextDraw, StaticDeviceTextInksWhereTheFacesGlyphsLie) {
    DeviceTextOracle oracle;
    ASSERT_NE(oracle.face, nullptr);
    const DeviceStaticCase usable{.name = "usable"};
    DeviceTextFrame shown(deviceStaticMovie(usable, oracle));
    RenderedMovie& movie = shown.movie;
    const Picture ours = movie.frame();
    writePng(ours, std::string(RENDERED_FRAMES_DIR) + "/DeviceTextStatic.png");
    const std::u16string text = u"Hitag";
    std::vector<double> pens{20};
    int32_t sum = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        sum += int32_t(std::lround(oracle.advance(text[i], 30) * 20));
        pens.push_back(20 + sum / 20);  // device advances are whole pixels
    }
    const std::vector<int> expected = oracle.coverage(text, pens, 60, 30, ours.width, ours.height);
    const DeviceTextInkMatch match = matchDeviceTextInk(ours, expected);
    EXPECT_GT(match.solid, 60);
    EXPECT_GE(match.solidInked, match.solid * 90 / 100) << match.solidInked << " of " << match.solid;
    EXPECT_EQ(match.stray, 0);
}

// A record of more than 126 glyphs is drawn as several runs, each from where the one
// before it ended: the glyphs after the 126th still ink at their pens.
TEST(DeviceTextDraw, LongStaticRecordsAreDrawnInRunsThatFollowEachOther) {
    DeviceTextOracle oracle;
    ASSERT_NE(oracle.face, nullptr);
    DeviceStaticCase usable{.name = "long"};
    sw::MovieDescription description = deviceStaticMovie(usable, oracle);
    sw::Frame& frame = description.frames[0];
    for (sw::Tag& tag : frame.tags)
        if (auto* text = std::get_if<sw::Text>(&tag)) {
            sw::TextRecord& record = text->records[0];
            record.height = 120;  // 6 pixels: 'i' is about a pixel and a third wide
            record.glyphs.clear();
            for (int i = 0; i < 130; ++i) record.glyphs.push_back({1, 20});  // 'i' every pixel
        }
    DeviceTextFrame shown(description);
    RenderedMovie& movie = shown.movie;
    ASSERT_FALSE(movie.player.resourceLimitHit);
    const Picture picture = movie.frame();
    // The record's pen is at x = 20 pixels; glyph n is at 20 + n.
    auto inkBetween = [&](int from, int to) {
        int ink = 0;
        for (int y = 40; y < 70; ++y)
            for (int x = from; x < to && x < picture.width; ++x)
                ink += ((picture.at(x, y) >> 8) & 0xFF) < 200;
        return ink;
    };
    EXPECT_GT(inkBetween(20, 40), 0) << "the first run";
    EXPECT_GT(inkBetween(20 + 127, 20 + 130), 0) << "the second run";
    EXPECT_EQ(inkBetween(20 + 133, picture.width), 0) << "nothing after the last glyph";
}

// A device-text field is taken by the device road when it needs a layer: from version 10
// on a colour transform that changes alpha; before that, and without one, it is drawn as
// vectors by the walk.
TEST(DeviceTextDraw, FieldsNeedingALayerTakeTheDeviceRoadFromVersion10) {
    struct Case {
        const char* name;
        int version;
        int16_t alphaMultiplier;
        bool taken;
    };
    const Case cases[] = {
        {"version 10, faded", 10, 128, true},
        {"version 10, opaque", 10, 256, false},
        {"version 9, faded", 9, 128, false},
    };
    for (const Case& each : cases) {
        sw::MovieDescription description = deviceTextFieldMovie("_sans", "Hi", 0);
        description.version = each.version;
        DeviceTextFrame shown(description);
        SObject* object = shown.object;
        ASSERT_NE(object, nullptr) << each.name;
        object->freeCache();
        object->richEdit()->freeDrawCaches();
        RenderClipState state;
        state.colorTransform.pairs[Zunder::ColorTransform::kAlpha].multiplier = each.alphaMultiplier;
        state.colorTransform.updateFlags();
        EXPECT_EQ(object->drawTextFieldDevice(state, nullptr, 0), each.taken) << each.name;
        EXPECT_EQ(object->edgeCache != nullptr, each.taken) << each.name << ": glyph edges in the cache";
        object->freeCache();
        object->richEdit()->freeDrawCaches();
    }
}

// A bitmap drawing (BitmapData.draw, and the GPU road's painted objects) paints device
// text with its own rasterizer: the glyphs' colours are prepared for that rasterizer, so
// it inks the pixels the frame inks.
TEST(DeviceTextDraw, ABitmapDrawingPaintsDeviceTextAsTheFrameDoes) {
    DeviceTextOracle oracle;
    ASSERT_NE(oracle.face, nullptr);
    struct Case {
        const char* name;
        sw::MovieDescription movie;
    };
    const Case cases[] = {
        {"field", deviceTextFieldMovie("_sans", "Hitag", 0)},
        {"static text", deviceStaticMovie(DeviceStaticCase{.name = "static"}, oracle)},
    };
    for (const Case& each : cases) {
        DeviceTextFrame frame(each.movie);
        ASSERT_NE(frame.object, nullptr) << each.name;
        const Picture shown = frame.movie.frame();
        RenderClipState state;
        Zunder::MATRIX stage = frame.movie.player.displayList.stageMatrix, own = frame.object->matrix;
        Zunder::MATRIX::concat(own, stage, state.matrix);
        render::HeapCanvas canvas(nullptr, shown.width, shown.height, render::Canvas::kAlpha32);
        ASSERT_TRUE(frame.movie.player.displayList.bitmapDrawing().drawObjectAt(
            *frame.object, canvas, state, 1 << kAntialiasShift, nullptr))
            << each.name;
        int inkedInFrame = 0, inkedInBitmap = 0;
        ASSERT_TRUE(canvas.lock(nullptr, 0));
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x) {
                inkedInFrame += (shown.at(x, y) & 0xFFFFFF) != 0xFFFFFF;
                const uint8_t* pixel = canvas.getPixelAddress(x, y);
                inkedInBitmap += pixel && (pixel[0] | pixel[1] | pixel[2] | pixel[3]) != 0;
            }
        canvas.unlock(0);
        EXPECT_GT(inkedInFrame, 100) << each.name;
        EXPECT_GE(inkedInBitmap, inkedInFrame * 9 / 10) << each.name;
        EXPECT_LE(inkedInBitmap, inkedInFrame * 11 / 10) << each.name;
    }
}

// A character the face has no glyph for takes a fallback face of its script for that
// character alone: an ideograph in a Latin face measures about an em, and the Latin
// letters around it keep the face's advances.
TEST(DeviceTextDraw, CharactersMissingFromTheFaceTakeAFallbackFace) {
    DeviceTextOracle oracle;
    ASSERT_NE(oracle.face, nullptr);
    DeviceTextFrame frame(deviceTextFieldMovie("_sans", "A", 0));
    SObject* object = frame.object;
    ASSERT_NE(object, nullptr);
    RichEdit& field = *object->richEdit();
    auto width = [&](const std::u16string& text) {
        std::vector<textclassic::EChar> cells;
        for (char16_t code : text) cells.push_back({uint16_t(code), 0, 0});
        textclassic::EDevice& device = field.device();
        const textclassic::DeviceBracket bracket(device);
        device.selectFormat(field.charFormat);
        return device.measureText(cells.data(), 0, int32_t(cells.size()), nullptr);
    };
    const double letters = width(u"AA");
    EXPECT_NEAR(letters, std::trunc(2 * oracle.advance(u'A', 30)), 1.0);
    const double mixed = width(u"A\u4E2DA");
    EXPECT_GT(mixed - letters, 30 * 0.8) << "the ideograph is about an em wide";
    EXPECT_LT(mixed - letters, 30 * 1.2);
}

}  // namespace
}  // namespace rendertest

// Text lines on the display list. Text blocks of kerned Latin (the device Verdana, DejaVu
// Sans here), Arabic, Devanagari and Thai (device faces played by Noto) and a fourth-form
// font the movie embeds (CFF outlines, fontLookup "embeddedCFF") are laid out, each line
// placed alone on a white stage and drawn by the software renderer. Every picture is
// written as PNG into the build tree and compared pixel for pixel with the golden picture
// committed beside this test (tests/api/golden/), which was checked by eye: legible,
// shaped and in order. Device-font glyphs are drawn by the text device; the embedded
// font's glyphs at 28 pixels are coverage images. The tests of the outline roads (coverage
// images, filled outlines, the anti-aliased glyph engine of lines whose content's
// switches give them render settings) use blocks that ask for device text as outlines. A
// line's bounds are its glyphs' ink box, and a shape hit test finds its glyphs, not the
// gaps between them.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "api/display/DisplayObject.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextLineDisplayObject.h"
#include "api/text/engine/TextLineObject.h"
#include "display/node/SObject.h"
#include "player/globals/CoreGlobals.h"
#include "render/bitmaps/BitmapCache.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/fills/GlyphBatch.h"
#include "render/soft/fills/RColor.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tests/display/Picture.h"
#include "tests/display/SfntFixtures.h"
#include "text/classic/maravex/GlyphCache.h"
#include "text/classic/maravex/MaravexEngine.h"
#include "text/classic/maravex/SMaravexRenderer.h"
#include "tools/swf/MovieDescription.h"
#include "tools/swf/MovieWriter.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/runtime/CompatibilityFlags.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;

// The block's scaling mode that draws device text as outlines.
constexpr uint32_t kDeviceTextAsOutlines = 3;
constexpr int kTextLineStageWidth = 360;
constexpr int kTextLineStageHeight = 64;
constexpr const char* kTextLineEmbeddedName = "EmbeddedSans";
constexpr const char* kTextLineEmbeddedFile = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// A white stage with a fourth-form font of CFF outlines.
std::vector<uint8_t> textLineMovie() {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, kTextLineStageWidth * 20, 0, kTextLineStageHeight * 20};
    sw::Font4 embedded;
    embedded.id = 1;
    embedded.name = kTextLineEmbeddedName;
    embedded.data = coreplayer::fonttest::readFontFile(kTextLineEmbeddedFile);
    movie.frames.push_back(
        sw::Frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, embedded}});
    return sw::writeMovie(movie);
}

struct TextLineCase {
    const char* name;
    const char* font;
    bool embedded;
    std::u16string text;
    uint32_t colour;
    // "cff" glyphs are coverage images at these sizes; "normal" ones filled outlines.
    const char* renderingMode = "cff";
};

const std::vector<TextLineCase>& textLineCases() {
    static const std::vector<TextLineCase> cases = {
        {"latin-kerned", "Verdana", false, u"AVATAR WAVE Toyota", 0x000000},
        {"arabic", "Geeza Pro", false,
         u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", 0x003366},
        {"devanagari", "Devanagari Sangam MN", false,
         u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E \u0915\u094D\u0937",
         0x660000},
        {"thai", "Thonburi", false,
         u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E0A\u0E32\u0E27\u0E42\u0E25\u0E01", 0x004400},
        {"embedded-cff", kTextLineEmbeddedName, true, u"Embedded CFF: Waves", 0x2040C0},
        {"latin-outlines", "Verdana", false, u"Outlines: AVATAR Toyota", 0x800080, "normal"},
    };
    return cases;
}

class TextLineDisplayTest : public PlayerStageWorld<> {
protected:
    void beforeStage() override {
        globals.init();
        player->attachGlobals(globals);
        loadRootMovie(*this, *player, textLineMovie());
        player->displayList.updateStageMatrix(
            Zunder::SRECT{0, kTextLineStageWidth * 20, 0, kTextLineStageHeight * 20},
            {0, kTextLineStageWidth, 0, kTextLineStageHeight}, 2, coreplayer::DisplayList::kExactFit);
        player->displayList.setGPUCompositor(&screen);
    }
    void TearDown() override {
        player->displayList.setGPUCompositor(nullptr);
        PlayerStageWorld::TearDown();
        globals.shutdown();
    }
    Atom engine(const char* name, const std::vector<Atom>& args = {}) {
        return keep(construct(definition(name, "vantor.text.engine"), args));
    }
    Atom utf16(const std::u16string& units) {
        return keep(core->newStringUTF16(units.data(), int32_t(units.size()))->toAtom());
    }
    // The block, asking for device text as outlines.
    static Atom asOutlines(Atom block) {
        static_cast<TextBlockObject*>(atomObject(block))->scalingMode = kDeviceTextAsOutlines;
        return block;
    }
    // A line of the text in the font at 28 pixels, placed with its baseline at y 44.
    Atom placedLine(const TextLineCase& c, double size = 28, bool outlines = false) {
        const Atom description = engine("FontDescription", {text(c.font)});
        if (c.embedded) set(description, "fontLookup", text("embeddedCFF"));
        set(description, "renderingMode", text(c.renderingMode));
        const Atom format = engine("ElementFormat", {description, number(size)});
        set(format, "color", number(c.colour));
        Atom block = engine("TextBlock", {engine("TextElement", {utf16(c.text), format})});
        if (outlines) block = asOutlines(block);
        const Atom line = keep(call(block, "createTextLine", {kNullObjectAtom, number(1000)}));
        EXPECT_NE(line, kNullObjectAtom) << c.name;
        if (line == kNullObjectAtom) return line;
        set(line, "x", number(8));
        set(line, "y", number(44));
        call(stage, "addChild", {line});
        return line;
    }
    rendertest::Picture drawnPicture() {
        player->displayList.invalidateAll();
        player->displayList.render();
        rendertest::Picture picture{kTextLineStageWidth, kTextLineStageHeight, {}};
        for (int y = 0; y < kTextLineStageHeight; ++y)
            for (int x = 0; x < kTextLineStageWidth; ++x) picture.pixels.push_back(screen.pixel(x, y));
        return picture;
    }
    static bool inked(uint32_t pixel) { return (pixel & 0xFFFFFF) != 0xFFFFFF; }

    // The painted pixels of the columns [from, to): their count and the outermost one on
    // each side.
    struct Ink {
        int painted = 0, left = 0, right = -1, top = 0, bottom = -1;
        int leftY = 0, rightY = 0, topX = 0, bottomX = 0;
    };
    static Ink inkIn(const rendertest::Picture& drawn, int from, int to) {
        Ink ink;
        ink.left = to;
        ink.top = drawn.height;
        for (int y = 0; y < drawn.height; ++y)
            for (int x = from; x < to; ++x) {
                if (!inked(drawn.at(x, y))) continue;
                ++ink.painted;
                if (x < ink.left) ink.left = x, ink.leftY = y;
                if (x > ink.right) ink.right = x, ink.rightY = y;
                if (y < ink.top) ink.top = y, ink.topX = x;
                if (y > ink.bottom) ink.bottom = y, ink.bottomX = x;
            }
        return ink;
    }

    coreplayer::CoreGlobals globals;
    rendertest::MemoryDisplayContext screen{kTextLineStageWidth, kTextLineStageHeight};
};

TEST_F(TextLineDisplayTest, LinesDrawTheirGlyphsAsTheGoldenPicturesShow) {
    for (const TextLineCase& c : textLineCases()) {
        const Atom line = placedLine(c);
        if (line == kNullObjectAtom) continue;
        const rendertest::Picture drawn = drawnPicture();
        const std::string name = std::string("textline-") + c.name;
        rendertest::writePng(drawn, std::string(RENDERED_FRAMES_DIR) + "/" + name + ".png");
        const std::string goldenPath = std::string(TEXT_LINE_GOLDEN_DIR) + "/" + name + ".png";
        const rendertest::Picture golden = rendertest::readPng(goldenPath);
        call(stage, "removeChild", {line});
        if (golden.width != drawn.width || golden.height != drawn.height) {
            ADD_FAILURE() << goldenPath << " missing or of another size";
            continue;
        }
        int differing = 0;
        for (size_t i = 0; i < drawn.pixels.size(); ++i) differing += golden.pixels[i] != drawn.pixels[i];
        EXPECT_EQ(differing, 0) << name << ": see " << RENDERED_FRAMES_DIR;
    }
}

// The line's bounds are its ink box (the glyphs' extent with a pixel of margin on the far
// sides): its width and height hold everything it paints, and a bounds hit test finds
// the outermost painted pixels on every side.
TEST_F(TextLineDisplayTest, TheInkOfALineLiesInsideItsBounds) {
    for (const TextLineCase& c : textLineCases()) {
        const Atom line = placedLine(c);
        if (line == kNullObjectAtom) continue;
        const rendertest::Picture drawn = drawnPicture();
        const auto [painted, left, right, top, bottom, leftY, rightY, topX, bottomX] =
            inkIn(drawn, 0, drawn.width);
        ASSERT_GT(painted, 100) << c.name;
        EXPECT_GE(core->toNumber(get(line, "width")), right + 1 - left) << c.name;
        EXPECT_GE(core->toNumber(get(line, "height")), bottom + 1 - top) << c.name;
        auto inBounds = [&](int x, int y) {
            return call(line, "hitTestPoint", {number(x + 0.5), number(y + 0.5), kFalseAtom}) == kTrueAtom;
        };
        EXPECT_TRUE(inBounds(left, leftY)) << c.name;
        EXPECT_TRUE(inBounds(right, rightY)) << c.name;
        EXPECT_TRUE(inBounds(topX, top)) << c.name;
        EXPECT_TRUE(inBounds(bottomX, bottom)) << c.name;
        call(stage, "removeChild", {line});
    }
}

// A shape hit test answers where glyphs are drawn; between words only the bounds hold.
TEST_F(TextLineDisplayTest, AShapeHitTestFindsTheGlyphsAndNotTheGaps) {
    const TextLineCase bars{"bars", "Verdana", false, u"I I", 0x000000};
    const Atom line = placedLine(bars, 40);
    ASSERT_NE(line, kNullObjectAtom);
    EXPECT_EQ(textOf(get(line, "name")).rfind("instance", 0), 0u) << "named as placed objects are";
    const rendertest::Picture drawn = drawnPicture();
    // The first solid pixel of the baseline row and the middle of the gap after it.
    int stroke = -1, gapEnd = -1;
    for (int x = 0; x < drawn.width; ++x) {
        const bool ink = (drawn.at(x, 40) & 0xFF) < 0x40;
        if (ink && stroke < 0) stroke = x;
        if (!inked(drawn.at(x, 40)) && stroke >= 0 && gapEnd < 0 && x > stroke + 1) {
            for (gapEnd = x; gapEnd < drawn.width && !inked(drawn.at(gapEnd, 40)); ++gapEnd) {
            }
            gapEnd = (x + gapEnd) / 2;
        }
    }
    ASSERT_GE(stroke, 0);
    ASSERT_GT(gapEnd, stroke);
    auto hits = [&](int x, bool shape) {
        return call(line, "hitTestPoint", {number(x + 0.5), number(40.5), shape ? kTrueAtom : kFalseAtom}) ==
               kTrueAtom;
    };
    EXPECT_TRUE(hits(stroke, true));
    EXPECT_FALSE(hits(gapEnd, true));
    EXPECT_TRUE(hits(gapEnd, false));
    EXPECT_FALSE(hits(drawn.width - 2, false));
}

// A line without render settings draws runs of at most 100 pixels on the device as
// coverage images (one grey glyph fill) and larger ones, or runs whose renderingMode is
// "normal", as filled outlines (solid fills).
TEST_F(TextLineDisplayTest, RunsUpTo100DevicePixelsAreDrawnAsRasterGlyphs) {
    struct Case {
        double size, scale;
        const char* renderingMode;
        bool raster;
    };
    for (const Case& c : {Case{100, 1, "cff", true}, Case{101, 1, "cff", false}, Case{50, 2, "cff", true},
                          Case{51, 2, "cff", false}, Case{20, 1, "normal", false}}) {
        const Atom description = engine("FontDescription", {text("Verdana")});
        set(description, "renderingMode", text(c.renderingMode));
        const Atom format = engine("ElementFormat", {description, number(c.size)});
        const Atom block = asOutlines(engine("TextBlock", {engine("TextElement", {text("Hx"), format})}));
        const Atom line = keep(call(block, "createTextLine", {kNullObjectAtom, number(1000)}));
        ASSERT_NE(line, kNullObjectAtom);
        set(line, "scaleX", number(c.scale));
        set(line, "scaleY", number(c.scale));
        set(line, "y", number(60));
        call(stage, "addChild", {line});
        drawnPicture();
        const coreplayer::SObject* node = static_cast<DisplayObject*>(atomObject(line))->sobject();
        ASSERT_NE(node, nullptr);
        int grey = 0, solid = 0;
        for (const render::RColor* fill = node->colorList; fill; fill = fill->nextInShape) {
            grey += fill->kind == render::RColor::kGreyGlyphs;
            solid += fill->kind == render::RColor::kSolid;
        }
        EXPECT_EQ(grey, c.raster ? 1 : 0) << c.size << " x " << c.scale << " " << c.renderingMode;
        EXPECT_EQ(solid, c.raster ? 0 : 1) << c.size << " x " << c.scale << " " << c.renderingMode;
        call(stage, "removeChild", {line});
    }
}

// A block's line rotation turns the line's glyphs and its bounds about the line's
// origin: each of the four rotations paints only inside the line's bounds, both as
// coverage images (20 pixels) and as outlines ("normal" rendering).
TEST_F(TextLineDisplayTest, RotatedLinesPaintInsideTheirTurnedBounds) {
    for (const char* rendering : {"cff", "normal"}) {
        std::vector<Atom> lines;
        for (const char* rotation : {"rotate0", "rotate90", "rotate180", "rotate270"}) {
            const Atom description = engine("FontDescription", {text("Verdana")});
            set(description, "renderingMode", text(rendering));
            const Atom format = engine("ElementFormat", {description, number(20)});
            const Atom block = engine("TextBlock", {engine("TextElement", {text("Hi"), format}),
                                                    kNullObjectAtom, kNullObjectAtom, text(rotation)});
            const Atom line = keep(call(block, "createTextLine", {kNullObjectAtom, number(1000)}));
            ASSERT_NE(line, kNullObjectAtom);
            set(line, "x", number(40 + 80 * double(lines.size())));
            set(line, "y", number(32));
            call(stage, "addChild", {line});
            lines.push_back(line);
        }
        const rendertest::Picture drawn = drawnPicture();
        rendertest::writePng(drawn,
                             std::string(RENDERED_FRAMES_DIR) + "/textline-rotations-" + rendering + ".png");
        // Each line paints within 40 pixels of its origin; the outermost painted pixels of
        // that column band lie inside its bounds.
        for (size_t k = 0; k < lines.size(); ++k) {
            const int from = 40 + 80 * int(k) - 40, to = from + 80;
            const auto [painted, left, right, top, bottom, leftY, rightY, topX, bottomX] =
                inkIn(drawn, from, to);
            ASSERT_GT(painted, 40) << rendering << " line " << k;
            auto inBounds = [&](int x, int y) {
                return call(lines[k], "hitTestPoint", {number(x + 0.5), number(y + 0.5), kFalseAtom}) ==
                       kTrueAtom;
            };
            EXPECT_TRUE(inBounds(left, leftY)) << rendering << " line " << k;
            EXPECT_TRUE(inBounds(right, rightY)) << rendering << " line " << k;
            EXPECT_TRUE(inBounds(topX, top)) << rendering << " line " << k;
            EXPECT_TRUE(inBounds(bottomX, bottom)) << rendering << " line " << k;
        }
        for (Atom line : lines) call(stage, "removeChild", {line});
    }
}

// A line made again over an old one draws its new glyphs, not the shape of its old
// layout: it looks as a new line of the same text does.
TEST_F(TextLineDisplayTest, ALineMadeAgainDrawsItsNewLayout) {
    auto lineOf = [&](Atom block, Atom reused, double width) {
        const Atom made = reused == kNullObjectAtom
                              ? call(block, "createTextLine", {kNullObjectAtom, number(width)})
                              : call(block, "recreateTextLine", {reused, kNullObjectAtom, number(width)});
        EXPECT_NE(made, kNullObjectAtom);
        set(made, "x", number(8));
        set(made, "y", number(44));
        return keep(made);
    };
    auto blockOf = [&]() {
        const Atom format =
            engine("ElementFormat", {engine("FontDescription", {text("Verdana")}), number(28)});
        return engine("TextBlock", {engine("TextElement", {text("Waves of text"), format})});
    };
    const Atom first = lineOf(blockOf(), kNullObjectAtom, 1000);
    call(stage, "addChild", {first});
    const rendertest::Picture whole = drawnPicture();
    const Atom again = lineOf(blockOf(), first, 110);
    EXPECT_EQ(again, first);
    const rendertest::Picture remade = drawnPicture();
    call(stage, "removeChild", {first});
    const Atom fresh = lineOf(blockOf(), kNullObjectAtom, 110);
    call(stage, "addChild", {fresh});
    const rendertest::Picture made = drawnPicture();
    EXPECT_NE(remade.pixels, whole.pixels);
    EXPECT_EQ(remade.pixels, made.pixels);
}

// A line of more glyphs than a run keeps without heap memory draws every one of them.
TEST_F(TextLineDisplayTest, ALineOfManyGlyphsDrawsThemAll) {
    const TextLineCase many{"many", "Verdana", false, std::u16string(70, u'l'), 0x000000};
    const Atom line = placedLine(many, 12);
    ASSERT_NE(line, kNullObjectAtom);
    const rendertest::Picture drawn = drawnPicture();
    int strokes = 0;
    for (int x = 1; x < drawn.width; ++x) {
        const bool ink = (drawn.at(x, 40) & 0xFF) < 0x80;
        const bool before = (drawn.at(x - 1, 40) & 0xFF) < 0x80;
        strokes += ink && !before;
    }
    EXPECT_EQ(strokes, 70);
}

// The device pass's road: through the surface on the GPU road, for a 16-bit canvas, a clip
// that fails the clip test and pending clip masks; else straight into a target that takes
// direct drawing, through the surface into one that does not, and nothing without one.
TEST(DevicePassChoiceTest, TheRoadFollowsTheTargetAndItsClips) {
    using coreplayer::DevicePassConditions;
    using Road = coreplayer::DevicePassRoad;
    DevicePassConditions direct;
    direct.hasTarget = direct.targetDrawsDirectly = true;
    auto with = [&](bool DevicePassConditions::*field, bool value, DevicePassConditions from) {
        from.*field = value;
        return from;
    };
    DevicePassConditions none;
    struct Case {
        const char* name;
        DevicePassConditions conditions;
        Road road;
    };
    const Case cases[] = {
        {"direct", direct, Road::kDirect},
        {"GPU", with(&DevicePassConditions::gpu, true, direct), Road::kSurface},
        {"GPU without a target", with(&DevicePassConditions::gpu, true, none), Road::kSurface},
        {"canvas of kind 0", with(&DevicePassConditions::canvasKind0, true, direct), Road::kSurface},
        {"failed clip test", with(&DevicePassConditions::clipFailsTest, true, direct), Road::kSurface},
        {"pending clip masks", with(&DevicePassConditions::pendingClipMasks, true, direct), Road::kSurface},
        {"masks pending without a target", with(&DevicePassConditions::pendingClipMasks, true, none),
         Road::kSurface},
        {"a target not drawn into directly", with(&DevicePassConditions::targetDrawsDirectly, false, direct),
         Road::kSurface},
        {"no target", none, Road::kNothing},
    };
    for (const Case& c : cases) EXPECT_EQ(coreplayer::chooseDevicePassRoad(c.conditions), c.road) << c.name;
}

class TextLineDevicePassTest : public TextLineDisplayTest {
protected:
    static coreplayer::TextLineDisplayObject* nodeOf(Atom line) {
        return dynamic_cast<coreplayer::TextLineDisplayObject*>(
            static_cast<DisplayObject*>(atomObject(line))->sobject());
    }
    // A sprite of a filled rectangle on the stage, to mask with.
    Atom maskOver(double x, double y, double width, double height) {
        const Atom sprite = keep(construct(definition("Sprite", "vantor.display")));
        const Atom graphics = get(sprite, "graphics");
        call(graphics, "beginFill", {number(0xFF0000)});
        call(graphics, "drawRect", {number(x), number(y), number(width), number(height)});
        call(graphics, "endFill", {});
        call(stage, "addChild", {sprite});
        return sprite;
    }
    struct Fills {
        int solid = 0, grey = 0;
        size_t batchGlyphs = 0;
    };
    static Fills fillsOf(const coreplayer::SObject& node) {
        Fills fills;
        for (const render::RColor* fill = node.colorList; fill; fill = fill->nextInShape) {
            fills.solid += fill->kind == render::RColor::kSolid;
            if (const render::GlyphBatch* batch = fill->glyphBatch()) {
                ++fills.grey;
                fills.batchGlyphs += batch->glyphs().size();
            }
        }
        return fills;
    }
    static int worstDifference(const rendertest::Picture& a, const rendertest::Picture& b, int x0, int y0,
                               int x1, int y1) {
        int worst = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int shift = 0; shift < 24; shift += 8)
                    worst = std::max(
                        worst, std::abs(int(a.at(x, y) >> shift & 0xFF) - int(b.at(x, y) >> shift & 0xFF)));
        return worst;
    }
};

// A plain line's device glyphs are drawn straight into the stage; a masked one's through
// its device surface (the mask is pending while it draws), which lands on the same pixels:
// inside the mask the two frames agree, outside it the masked one paints nothing.
TEST_F(TextLineDevicePassTest, AMaskedLineDrawsThroughItsSurfaceOntoTheSamePixels) {
    const TextLineCase latin = textLineCases()[0];
    const Atom line = placedLine(latin);
    ASSERT_NE(line, kNullObjectAtom);
    const rendertest::Picture direct = drawnPicture();
    coreplayer::TextLineDisplayObject* node = nodeOf(line);
    EXPECT_EQ(node->lastDevicePassRoad(), coreplayer::DevicePassRoad::kDirect);
    EXPECT_EQ(node->deviceSurface(), nullptr);
    EXPECT_EQ(fillsOf(*node).solid, 1) << "one run, one colour of the device";
    ASSERT_GT(inkIn(direct, 0, direct.width).painted, 300);

    set(line, "mask", maskOver(60, 0, 120, kTextLineStageHeight));
    const rendertest::Picture masked = drawnPicture();
    EXPECT_EQ(node->lastDevicePassRoad(), coreplayer::DevicePassRoad::kSurface);
    ASSERT_NE(node->deviceSurface(), nullptr);
    // The surface's pixels are premultiplied: a unit of rounding.
    EXPECT_LE(worstDifference(direct, masked, 61, 0, 179, kTextLineStageHeight), 1);
    EXPECT_EQ(inkIn(masked, 0, 59).painted + inkIn(masked, 181, masked.width).painted, 0);
    EXPECT_GT(inkIn(masked, 61, 179).painted, 100);
}

// The surface is kept while its size holds and listed in the player's bitmap cache (kind
// 13) with its bytes; a purge lets it go, and the next frame paints a new one as before.
// A line scaled wider gets a surface of its new size.
TEST_F(TextLineDevicePassTest, TheSurfaceIsKeptWhileItsSizeHoldsAndLetGoOnPurge) {
    constexpr uint32_t kSurfaceKind = 13;
    const Atom line = placedLine(textLineCases()[0]);
    ASSERT_NE(line, kNullObjectAtom);
    set(line, "mask", maskOver(0, 0, kTextLineStageWidth, kTextLineStageHeight));
    const rendertest::Picture first = drawnPicture();
    coreplayer::TextLineDisplayObject* node = nodeOf(line);
    render::Canvas* surface = node->deviceSurface();
    ASSERT_NE(surface, nullptr);
    const int32_t width = surface->width.get();
    const uint32_t bytes = uint32_t(width * surface->height.get() * 4);
    render::BitmapCache& cache = player->bitmapCache;
    EXPECT_EQ(cache.counts[kSurfaceKind], 1u);
    EXPECT_EQ(cache.bytes[kSurfaceKind], bytes);
    EXPECT_GE(node->memorySize(), sizeof(coreplayer::TextLineDisplayObject) + bytes);
    EXPECT_EQ(drawnPicture().pixels, first.pixels);
    EXPECT_EQ(node->deviceSurface(), surface) << "kept while its size holds";

    cache.purgeOlderThan(render::BitmapCache::kEverything);
    EXPECT_EQ(node->deviceSurface(), nullptr);
    EXPECT_EQ(cache.counts[kSurfaceKind], 0u);
    EXPECT_EQ(cache.bytes[kSurfaceKind], 0u);
    EXPECT_LT(node->memorySize(), sizeof(coreplayer::TextLineDisplayObject) + bytes);
    EXPECT_EQ(drawnPicture().pixels, first.pixels) << "painted again after the purge";
    ASSERT_NE(node->deviceSurface(), nullptr);

    set(line, "scaleX", number(1.1));
    drawnPicture();
    ASSERT_NE(node->deviceSurface(), nullptr);
    EXPECT_GT(node->deviceSurface()->width.get(), width + 20);
    EXPECT_EQ(cache.counts[kSurfaceKind], 1u);
}

// A line of a device and an embedded font draws each run once by its own road: the
// device's run as one device colour, the embedded one's glyphs as coverage images only.
// Asking for device text as outlines sends both runs through the outline pass, so the
// device's glyphs join the coverage images and the device draws nothing.
TEST_F(TextLineDevicePassTest, EachRunIsDrawnOnceByTheRoadOfItsFont) {
    for (bool outlines : {false, true}) {
        SCOPED_TRACE(outlines ? "device text as outlines" : "device pass");
        auto formatOf = [&](const char* font, bool embedded) {
            const Atom description = engine("FontDescription", {text(font)});
            if (embedded) set(description, "fontLookup", text("embeddedCFF"));
            return engine("ElementFormat", {description, number(28)});
        };
        ClassClosure* elementClass =
            static_cast<ClassClosure*>(atomObject(definition("ContentElement", "vantor.text.engine")));
        auto* vectors =
            static_cast<ObjectVectorClass*>(VectorClass::of(toplevel)->getTypedVectorClass(elementClass));
        ObjectVectorObject* children = vectors->newVector();
        children->setUintProperty(0, engine("TextElement", {text("Device"), formatOf("Verdana", false)}));
        children->setUintProperty(
            1, engine("TextElement", {text("Embedded"), formatOf(kTextLineEmbeddedName, true)}));
        Atom block = engine("TextBlock", {engine("GroupElement", {keep(children->toAtom())})});
        if (outlines) block = asOutlines(block);
        const Atom line = keep(call(block, "createTextLine", {kNullObjectAtom, number(1000)}));
        ASSERT_NE(line, kNullObjectAtom);
        set(line, "x", number(8));
        set(line, "y", number(44));
        call(stage, "addChild", {line});
        const rendertest::Picture drawn = drawnPicture();
        const coreplayer::TextLineDisplayObject* node = nodeOf(line);
        const Fills fills = fillsOf(*node);
        EXPECT_EQ(fills.grey, 1);
        if (outlines) {
            EXPECT_EQ(fills.solid, 0);
            EXPECT_EQ(fills.batchGlyphs, 14u);
            EXPECT_EQ(node->lastDevicePassRoad(), coreplayer::DevicePassRoad::kNothing);
        } else {
            EXPECT_EQ(fills.solid, 1);
            EXPECT_EQ(fills.batchGlyphs, 8u);
            EXPECT_EQ(node->lastDevicePassRoad(), coreplayer::DevicePassRoad::kDirect);
        }
        EXPECT_EQ(node->deviceSurface(), nullptr);
        EXPECT_GT(inkIn(drawn, 0, drawn.width).painted, 600);
        call(stage, "removeChild", {line});
    }
}

// Content of the first versions lays its lines out with render settings.
class TextLineRenderSettingsTest : public TextLineDisplayTest {
protected:
    void beforeStage() override {
        TextLineDisplayTest::beforeStage();
        m_savedFlags = core->defaultCompatibilityFlags;
        core->defaultCompatibilityFlags = CompatibilityFlags::create(core->gc, 1);
    }
    void TearDown() override {
        core->defaultCompatibilityFlags = m_savedFlags;
        TextLineDisplayTest::TearDown();
    }
    static textclassic::MaravexGlyphBatch* engineBatch(const coreplayer::SObject& node) {
        for (const render::RColor* fill = node.colorList; fill; fill = fill->nextInShape)
            if (fill->kind == render::RColor::kGreyGlyphs)
                return dynamic_cast<textclassic::MaravexGlyphBatch*>(fill->glyphBatch());
        return nullptr;
    }
    static coreplayer::SObject* nodeOf(Atom line) {
        return static_cast<DisplayObject*>(atomObject(line))->sobject();
    }

private:
    CompatibilityFlags* m_savedFlags = nullptr;
};

// Anti-aliased runs of at most 2000 twips at the glyph engine's scale take the engine: one
// grey glyph fill whose batch holds a rendered image for each glyph, fitted to whole
// pixels when the run's hinting is "horizontalStem". Larger runs, and "normal" ones, are
// filled outlines.
TEST_F(TextLineRenderSettingsTest, RunsUpTo2000TwipsAtTheEnginesScaleAreDrawnThroughTheGlyphEngine) {
    struct Case {
        double size, scale;
        const char* renderingMode;
        const char* hinting;
        bool engine;
        uint8_t gridFit;
    };
    for (const Case& c :
         {Case{100, 1, "cff", "none", true, 0}, Case{101, 1, "cff", "none", false, 0},
          Case{50, 2, "cff", "none", true, 0}, Case{51, 2, "cff", "none", false, 0},
          Case{20, 1, "normal", "none", false, 0}, Case{20, 1, "cff", "horizontalStem", true, 1}}) {
        const std::string label = std::to_string(c.size) + " x " + std::to_string(c.scale) + " " +
                                  c.renderingMode + " " + c.hinting;
        const Atom description = engine("FontDescription", {text("Verdana")});
        set(description, "renderingMode", text(c.renderingMode));
        set(description, "cffHinting", text(c.hinting));
        const Atom format = engine("ElementFormat", {description, number(c.size)});
        const Atom block = asOutlines(engine("TextBlock", {engine("TextElement", {text("Hx"), format})}));
        const Atom line = keep(call(block, "createTextLine", {kNullObjectAtom, number(1000)}));
        ASSERT_NE(line, kNullObjectAtom);
        ASSERT_TRUE(static_cast<TextLineObject*>(atomObject(line))->useRenderSettings());
        set(line, "scaleX", number(c.scale));
        set(line, "scaleY", number(c.scale));
        set(line, "y", number(60));
        call(stage, "addChild", {line});
        drawnPicture();
        const coreplayer::SObject* node = nodeOf(line);
        ASSERT_NE(node, nullptr);
        int solid = 0;
        for (const render::RColor* fill = node->colorList; fill; fill = fill->nextInShape)
            solid += fill->kind == render::RColor::kSolid;
        textclassic::MaravexGlyphBatch* batch = engineBatch(*node);
        EXPECT_EQ(batch != nullptr, c.engine) << label;
        EXPECT_EQ(solid, c.engine ? 0 : 1) << label;
        if (batch) {
            ASSERT_EQ(batch->items.size(), 2u) << label;
            for (const textclassic::MaravexGlyphItem& item : batch->items) {
                EXPECT_NE(item.bitmap, nullptr) << label;
                EXPECT_EQ(item.face, nullptr) << label << ": faces are let go once drawn";
                EXPECT_EQ(item.gridFit, c.gridFit) << label;
            }
        }
        call(stage, "removeChild", {line});
    }
}

// The engine's glyphs land where the outlines do and cover about as much: device and
// embedded faces at 28 pixels, drawn once through the engine and once as outlines
// ("normal"), have the same ink box within a pixel.
TEST_F(TextLineRenderSettingsTest, EngineGlyphsCoverWhatTheirOutlinesCover) {
    for (const TextLineCase& c : {textLineCases()[0], textLineCases()[4]}) {
        Ink inks[2];
        for (int outlines = 0; outlines < 2; ++outlines) {
            TextLineCase drawnCase = c;
            drawnCase.renderingMode = outlines ? "normal" : "cff";
            const Atom line = placedLine(drawnCase, 28, true);
            ASSERT_NE(line, kNullObjectAtom);
            const rendertest::Picture drawn = drawnPicture();
            rendertest::writePng(drawn, std::string(RENDERED_FRAMES_DIR) + "/textline-engine-" + c.name +
                                            (outlines ? "-outlines" : "") + ".png");
            EXPECT_EQ(engineBatch(*nodeOf(line)) != nullptr, outlines == 0) << c.name;
            inks[outlines] = inkIn(drawn, 0, drawn.width);
            call(stage, "removeChild", {line});
        }
        const Ink& engineInk = inks[0];
        const Ink& outlineInk = inks[1];
        ASSERT_GT(outlineInk.painted, 100) << c.name;
        EXPECT_NEAR(engineInk.left, outlineInk.left, 1) << c.name;
        EXPECT_NEAR(engineInk.right, outlineInk.right, 1) << c.name;
        EXPECT_NEAR(engineInk.top, outlineInk.top, 1) << c.name;
        EXPECT_NEAR(engineInk.bottom, outlineInk.bottom, 1) << c.name;
        EXPECT_NEAR(double(engineInk.painted) / outlineInk.painted, 1.0, 0.25) << c.name;
    }
    ASSERT_TRUE(player->hasMaravex());
    ASSERT_NE(player->getMaravex()->glyphImages, nullptr);
    EXPECT_GT(player->getMaravex()->glyphImages->count, 10u);
}

// A block's line rotation turns the engine's glyphs as it turns their outlines: for each
// of the four rotations the engine's ink box is the outlines' within a pixel.
TEST_F(TextLineRenderSettingsTest, RotatedLinesTurnTheEnginesGlyphs) {
    for (const char* rotation : {"rotate0", "rotate90", "rotate180", "rotate270"}) {
        Ink inks[2];
        for (int outlines = 0; outlines < 2; ++outlines) {
            const Atom description = engine("FontDescription", {text("Verdana")});
            set(description, "renderingMode", text(outlines ? "normal" : "cff"));
            const Atom format = engine("ElementFormat", {description, number(20)});
            const Atom block =
                asOutlines(engine("TextBlock", {engine("TextElement", {text("Hig"), format}), kNullObjectAtom,
                                                kNullObjectAtom, text(rotation)}));
            const Atom line = keep(call(block, "createTextLine", {kNullObjectAtom, number(1000)}));
            ASSERT_NE(line, kNullObjectAtom);
            set(line, "x", number(180));
            set(line, "y", number(32));
            call(stage, "addChild", {line});
            const rendertest::Picture drawn = drawnPicture();
            textclassic::MaravexGlyphBatch* batch = engineBatch(*nodeOf(line));
            EXPECT_EQ(batch != nullptr, outlines == 0) << rotation;
            if (batch) {
                EXPECT_EQ(batch->items.size(), 3u) << rotation;
            }
            inks[outlines] = inkIn(drawn, 0, drawn.width);
            call(stage, "removeChild", {line});
        }
        ASSERT_GT(inks[1].painted, 40) << rotation;
        EXPECT_NEAR(inks[0].left, inks[1].left, 1) << rotation;
        EXPECT_NEAR(inks[0].right, inks[1].right, 1) << rotation;
        EXPECT_NEAR(inks[0].top, inks[1].top, 1) << rotation;
        EXPECT_NEAR(inks[0].bottom, inks[1].bottom, 1) << rotation;
    }
}

// A translucent run's engine glyphs are coloured as its outlines are: the colour reaches
// the glyph fill unpremultiplied, as the fill takes it (premultiplied, the blue of a half
// transparent blue run would fade towards the white below).
TEST_F(TextLineRenderSettingsTest, TranslucentRunsKeepTheirColourThroughTheEngine) {
    int lowest[2][3] = {{255, 255, 255}, {255, 255, 255}};
    for (int outlines = 0; outlines < 2; ++outlines) {
        const Atom description = engine("FontDescription", {text("Verdana")});
        set(description, "renderingMode", text(outlines ? "normal" : "cff"));
        const Atom format = engine("ElementFormat", {description, number(40)});
        set(format, "color", number(0x0000FF));
        set(format, "alpha", number(0.5));
        const Atom block = asOutlines(engine("TextBlock", {engine("TextElement", {text("IH"), format})}));
        const Atom line = keep(call(block, "createTextLine", {kNullObjectAtom, number(1000)}));
        ASSERT_NE(line, kNullObjectAtom);
        set(line, "x", number(8));
        set(line, "y", number(50));
        call(stage, "addChild", {line});
        const rendertest::Picture drawn = drawnPicture();
        EXPECT_EQ(engineBatch(*nodeOf(line)) != nullptr, outlines == 0);
        for (uint32_t pixel : drawn.pixels)
            for (int channel = 0; channel < 3; ++channel)
                lowest[outlines][channel] =
                    std::min(lowest[outlines][channel], int(pixel >> (8 * channel) & 0xFF));
        call(stage, "removeChild", {line});
    }
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(lowest[0][channel], lowest[1][channel], 8) << channel;
    // One channel is the run's blue, untouched; the other two are half of the white.
    EXPECT_EQ(std::max({lowest[1][0], lowest[1][1], lowest[1][2]}), 255);
    EXPECT_LT(std::min({lowest[1][0], lowest[1][1], lowest[1][2]}), 160);
}

}  // namespace
}  // namespace Quenvar

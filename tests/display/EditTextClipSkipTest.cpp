// A field whose glyphs lie wholly within the whole pixels of its text area draws them
// without the text-area clip. That must change no pixel: each placement here is drawn
// with the skip allowed and with every glyph forced through the clip, and the frames
// must be the same bytes, whether the glyphs sit inside the area, cross one of its
// edges, or the area's edges fall inside pixels, and whether the glyphs are opaque or
// translucent (or faded) over other fills.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

#include "display/draw/EditTextDraw.h"
#include "display/node/SObject.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/WriterMovies.h"
#include "text/classic/RichEdit.h"
#include "tools/swf/FreeTypeFont.h"

namespace rendertest::clipskip {
namespace {

namespace sw = swfwriter;

const std::u16string kCharacters = u"Haghiot";  // sorted: the code table is searched
constexpr uint16_t kFontId = 1;
constexpr uint16_t kFieldId = 2;

struct Placement {
    const char* name;
    uint16_t flags;
    int32_t x, y;           // twips
    int32_t width, height;  // twips
    const char* text;
    uint8_t alpha = 255;
    std::function<void(textclassic::RichEdit&)> prepare{};
    int32_t fade = 256;  // the placement's alpha multiplier
    sw::Rgba stage{255, 255, 255, 255};
    // A rectangle under the field's first line, none when transparent.
    sw::Rgba under{0, 0, 0, 0};
};

sw::MovieDescription fieldMovie(const Placement& c) {
    static const sw::Font font = sw::fontFromFile(sw::defaultFontFile(), kFontId, 3, kCharacters);
    sw::MovieDescription movie = baseMovie();
    sw::EditText text;
    text.id = kFieldId;
    text.bounds = {0, c.width, 0, c.height};
    text.flags = c.flags;
    text.font = {{kFontId, 600}};
    text.color = sw::Rgba{200, 0, 0, c.alpha};
    text.initialText = c.text;
    sw::PlaceObject place = placement(kFieldId, 1, c.x, c.y);
    if (c.fade != 256) {
        place.colorTransform = sw::ColorTransform{};
        place.colorTransform->multiply[3] = c.fade;
    }
    place.depth = 2;
    sw::Frame frame{std::nullopt, {sw::BackgroundColor{c.stage}, font, text}};
    if (c.under.alpha) {
        frame.tags.push_back(rectangleShape(5, c.under, 1500, 500));
        frame.tags.push_back(placement(5, 1, c.x + 100, c.y + 150));
    }
    frame.tags.push_back(place);
    movie.frames.push_back(frame);
    return movie;
}

// The box of the end and control points of every edge in the field's render cache.
bool cacheBoxIsTheWalkedOne(SObject& object) {
    Zunder::SRECT walked{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    for (const render::REdge* e = object.edgeCache; e; e = e->next) {
        walked.xmin = std::min({walked.xmin, e->x1, e->cx, e->x2});
        walked.xmax = std::max({walked.xmax, e->x1, e->cx, e->x2});
        walked.ymin = std::min({walked.ymin, e->y1, e->cy, e->y2});
        walked.ymax = std::max({walked.ymax, e->y1, e->cy, e->y2});
    }
    const Zunder::SRECT kept = object.richEdit()->cacheBox.cover(object.edgeCache);
    return kept.xmin == walked.xmin && kept.xmax == walked.xmax && kept.ymin == walked.ymin &&
           kept.ymax == walked.ymax;
}

Picture drawn(const Placement& c, int32_t aaShift, bool clipAlways) {
    clipTextGlyphsAlways = clipAlways;
    RenderedMovie movie(fieldMovie(c), aaShift);
    movie.displayList().render();
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(2);
    // The box the glyphs' placements grew is the box of the cached edges, first drawn and
    // drawn again after a change.
    if (object && object->richEdit()) {
        EXPECT_TRUE(cacheBoxIsTheWalkedOne(*object)) << c.name;
    }
    if (object && object->richEdit() && c.prepare) {
        c.prepare(*object->richEdit());
        object->setDirty(SObject::kDirty);
        movie.displayList().render();
        EXPECT_TRUE(cacheBoxIsTheWalkedOne(*object)) << c.name << " drawn again";
    }
    clipTextGlyphsAlways = false;
    return movie.frame();
}

int inked(const Picture& picture) {
    int count = 0;
    for (uint32_t pixel : picture.pixels) count += pixel != picture.pixels[0];
    return count;
}

TEST(EditTextClipSkip, FramesAreTheSameBytesAsThroughTheClip) {
    using namespace textclassic;
    const uint16_t lines = kEmbeddedFonts | kMultiline;
    // clang-format off
    const Placement cases[] = {
        {"Inside", lines, 300, 600, 2400, 1800, "Hitag\rhoti"},
        {"InsideOffPixel", lines, 307, 613, 2411, 1797, "Hitag\rhoti"},
        {"InsideTranslucent", lines, 313, 607, 2400, 1800, "Hitag\rhoti", 128},
        {"CrossingRight", kEmbeddedFonts, 300, 600, 900, 900, "HitagHitagHitag"},
        {"CrossingLeft", kEmbeddedFonts, 311, 600, 1200, 900, "HitagHitagHitag",
         255, [](RichEdit& field) { field.setScrollH(700); }},
        {"CrossingBottom", lines, 300, 609, 2400, 430, "Hitag\rhoti"},
        {"Scrolled", lines, 300, 600, 2400, 1100, "Hitag\rhoti\rgoat\rhat",
         255, [](RichEdit& field) { field.setScrollV(1); }},
        {"CrossingTop", lines, 300, 606, 2400, 260, "Hitag"},
        {"TranslucentOverColour", lines, 300, 600, 2400, 1800, "Hitag\rhoti", 90, {}, 256, {30, 120, 200, 255}},
        {"FadedOverColour", lines, 307, 603, 2400, 1800, "Hitag\rhoti", 255, {}, 141, {30, 120, 200, 255}},
        {"FadedOverBackground", uint16_t(lines | kBackground), 300, 600, 2400, 1800, "Hitag\rhoti", 220,
         [](RichEdit& field) { field.backgroundColor = 0xFF204060; }, 190},
        {"OverTranslucentShape", lines, 305, 600, 2400, 1800, "Hitag\rhoti", 255, {}, 256,
         {255, 255, 255, 255}, {20, 160, 40, 120}},
        {"TranslucentOverShape", lines, 300, 600, 2400, 1800, "Hitag\rhoti", 150, {}, 256, {255, 255, 255, 255},
         {20, 160, 40, 255}},
        {"FadedOverTranslucentShape", lines, 303, 607, 2400, 1800, "Hitag\rhoti", 255, {}, 100,
         {255, 255, 255, 255}, {20, 160, 40, 120}},
    };
    // clang-format on
    for (const int32_t aaShift : {0, 1, 2, 3, 4}) {
        for (const Placement& c : cases) {
            const std::string where = std::string(c.name) + " at scale " + std::to_string(1 << aaShift);
            const Picture skipped = drawn(c, aaShift, false);
            const Picture clipped = drawn(c, aaShift, true);
            EXPECT_GT(inked(clipped), 20) << where;
            EXPECT_TRUE(skipped.pixels == clipped.pixels) << where;
        }
    }
}

}  // namespace
}  // namespace rendertest::clipskip

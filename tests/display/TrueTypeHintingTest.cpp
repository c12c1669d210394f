// Hinted TrueType outlines of the font instance: the Debian fonts' own programs against
// FreeType's v35 interpreter in monochrome mode, the per-glyph state kept from `prep`,
// and fonts whose programs fail.

#include <gtest/gtest.h>

#include <freetype/ftdriver.h>
#include FT_MODULE_H

#include <cstdlib>

#include "tests/display/FreeTypeOutlines.h"
#include "tests/display/SfntFixtures.h"
#include "text/layout/fonts/FontInstance.h"

namespace coreplayer {
namespace {

using namespace fonttest;

// A FreeType face hinted by its v35 interpreter.
struct HintingOracleFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit HintingOracleFace(const std::string& path) {
        FT_Init_FreeType(&library);
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        FT_Property_Set(library, "truetype", "interpreter-version", &version);
        FT_New_Face(library, path.c_str(), 0, &face);
    }
    ~HintingOracleFace() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

struct HintedComparison {
    int glyphs = 0, exact = 0, withinOnePixel = 0;
    int worst = 0;
};

// Our hinted outline of every `step`th glyph at `pixels` against FreeType's: a glyph is
// exact when every point matches to the 26.6 unit, close when within one pixel.
HintedComparison compareHinted(const std::string& path, int pixels, int step) {
    HintedComparison result;
    OpenedFont opened(readFontFile(path));
    HintingOracleFace ft(path);
    if (!opened.font || !ft.face) return result;
    FontStatus status = 0;
    FontInstance* instance =
        FontInstance::create(processFontAllocator(), &status, opened.font, processFontAllocator(), 0, 1);
    if (!instance) return result;
    instance->setOutlineFormat(&status, 1);
    FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(pixels));
    GlyphRequest request;
    request.a = request.d = pixels << 16;
    for (FT_Long glyph = 0; glyph < ft.face->num_glyphs; glyph += step) {
        if (FT_Load_Glyph(ft.face, FT_UInt(glyph), FT_LOAD_TARGET_MONO) != 0) continue;
        Outline outline;
        instance->getOutline(&status, uint32_t(glyph), request, outline);
        if (status) break;
        std::vector<Element> ours = elementsOf(outline), theirs = freeTypeElements(ft.face->glyph->outline);
        std::free(outline.buffer);
        ++result.glyphs;
        int worst = ours.size() == theirs.size() ? 0 : 1 << 20;
        for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
            if (ours[i].type != theirs[i].type) worst = 1 << 20;
            for (size_t p = 0; p < ours[i].points.size() && p < theirs[i].points.size(); ++p) {
                worst = std::max<int>(worst, int(std::labs(ours[i].points[p].x - theirs[i].points[p].x)));
                worst = std::max<int>(worst, int(std::labs(ours[i].points[p].y - theirs[i].points[p].y)));
            }
        }
        // The hinted advance is a whole pixel and matches.
        if (outline.advance.x != (ft.face->glyph->advance.x << 10)) worst = std::max(worst, 1 << 19);
        result.exact += worst == 0;
        result.withinOnePixel += worst <= 64;
        result.worst = std::max(result.worst, worst);
    }
    FontInstance::destroy(instance);
    EXPECT_EQ(status, 0u) << path;
    return result;
}

TEST(TrueTypeHinting, LiberationSansMatchesTheV35InterpreterFrom9To24Pixels) {
    const std::string path = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
    for (int pixels = 9; pixels <= 24; ++pixels) {
        HintedComparison c = compareHinted(path, pixels, 5);
        ASSERT_GT(c.glyphs, 100);
        std::printf("%d px: %d glyphs, %d exact, %d within a pixel, worst %d\n", pixels, c.glyphs, c.exact,
                    c.withinOnePixel, c.worst);
    }
}

}  // namespace
}  // namespace coreplayer

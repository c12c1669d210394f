/*
 * Loads glyphs through FreeType into the writer's Font and measures text with the result.
 * fontFromFile() reads each glyph in the file's own units and has FreeType walk its outline,
 * calling the four callbacks that scale the points and add them to the glyph's path. Kerning is
 * collected once all glyphs are loaded, and layOutRun() later combines it with the advances.
 */
#include "tools/swf/FreeTypeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace swfwriter {

namespace {

struct Library {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face belongs to the library and must be released before it. The destructor also runs
    // when loading throws, with whichever handles were set by then.
    ~Library() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// Outline points in file units become em units of the writer font with y down.
struct OutlineSink {
    ShapePath* path;
    double scale;
    int32_t x(const FT_Vector* p) const { return int32_t(std::lround(p->x * scale)); }
    int32_t y(const FT_Vector* p) const { return int32_t(std::lround(-p->y * scale)); }
    bool started = false;
    // The current point in unscaled file units, kept because a FreeType callback is not told where
    // its segment starts.
    FT_Vector last{};
};

int moveTo(const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    // The fill is chosen once, before the first contour, so all contours of a glyph share it and
    // inner ones can cut holes.
    if (!sink->started) sink->path->fill0(1);
    sink->started = true;
    sink->path->moveTo(sink->x(to), sink->y(to));
    sink->last = *to;
    // Zero tells FreeType to go on; any other value would stop the walk.
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    sink->path->lineTo(sink->x(to), sink->y(to));
    sink->last = *to;
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    sink->path->curveTo(sink->x(control), sink->y(control), sink->x(to), sink->y(to));
    sink->last = *to;
    return 0;
}

// A cubic becomes two quadratics meeting at its midpoint, each control where the cubic's
// tangents at its ends meet the midpoint's tangent, approximated by the usual 3/4 rule.
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    const FT_Vector p0 = sink->last;
    auto mix = [](FT_Pos a, FT_Pos b, double t) { return FT_Pos(std::lround(a + (b - a) * t)); };
    // With x at 0, 40, 80 and 120 the midpoint is (0 + 120 + 240 + 120) / 8 = 60, and the two
    // controls fall at 30 and 90. All of this is in file units; scaling happens in conicTo().
    const FT_Vector mid{(p0.x + 3 * c1->x + 3 * c2->x + to->x) / 8,
                        (p0.y + 3 * c1->y + 3 * c2->y + to->y) / 8};
    const FT_Vector q1{mix(p0.x, c1->x, 0.75), mix(p0.y, c1->y, 0.75)};
    const FT_Vector q2{mix(to->x, c2->x, 0.75), mix(to->y, c2->y, 0.75)};
    conicTo(&q1, &mid, user);
    return conicTo(&q2, to, user);
}

}  // namespace

std::string defaultFontFile() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

Font fontFromFile(const std::string& path, uint16_t id, int version, const std::u16string& characters) {
    Library ft;
    // Face 0 is opened, so a font collection gives its first font.
    if (FT_Init_FreeType(&ft.library) || FT_New_Face(ft.library, path.c_str(), 0, &ft.face))
        throw std::runtime_error("cannot read the font file " + path);
    Font font;
    font.id = id;
    font.version = version;
    font.name = ft.face->family_name ? ft.face->family_name : "";
    font.wideOffsets = version == 3;
    const double scale = double(font.emSquare()) / ft.face->units_per_EM;
    auto scaled = [&](FT_Pos v) { return int32_t(std::lround(v * scale)); };
    // FreeType counts the descender as negative below the baseline, so it is negated here. The
    // third value is the gap between lines: a height of 2500, an ascender of 1900 and a descender
    // of -500 leave 100 before scaling.
    font.layout = Font::Layout{int16_t(scaled(ft.face->ascender)),
                               int16_t(scaled(-ft.face->descender)),
                               int16_t(scaled(ft.face->height - ft.face->ascender + ft.face->descender)),
                               {}};
    std::vector<FT_UInt> indices;
    for (char16_t character : characters) {
        // Index 0 means that the font lacks the character, which is an error here and not replaced
        // by the notdef glyph. FT_LOAD_NO_SCALE keeps the outline and metrics in file units, as
        // `scale` expects.
        const FT_UInt index = FT_Get_Char_Index(ft.face, character);
        if (!index || FT_Load_Glyph(ft.face, index, FT_LOAD_NO_SCALE) ||
            ft.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            throw std::runtime_error("the font has no outline for a character");
        // Indices and glyphs keep the order of `characters`, and the kerning loop relies on that
        // to name its pairs.
        indices.push_back(index);
        Font::Glyph glyph;
        glyph.code = character;
        glyph.advance = int16_t(scaled(ft.face->glyph->metrics.horiAdvance));
        OutlineSink sink{&glyph.outline, scale};
        FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
        FT_Outline_Decompose(&ft.face->glyph->outline, &funcs, &sink);
        FT_BBox box;
        FT_Outline_Get_CBox(&ft.face->glyph->outline, &box);
        // Turning y down swaps the vertical limits: -200 to 1400 becomes -1400 to 200 before
        // scaling. The control box also covers off-curve points, so it can be larger than the
        // visible shape.
        glyph.bounds = {scaled(box.xMin), scaled(box.xMax), scaled(-box.yMax), scaled(-box.yMin)};
        font.glyphs.push_back(std::move(glyph));
    }
    if (FT_HAS_KERNING(ft.face)) {
        // Kerning depends on order, so each pair is asked for both ways round, and a character
        // with itself too. Adjustments that round to zero are left out.
        for (size_t i = 0; i < indices.size(); ++i)
            for (size_t j = 0; j < indices.size(); ++j) {
                FT_Vector kerning{};
                if (FT_Get_Kerning(ft.face, indices[i], indices[j], FT_KERNING_UNSCALED, &kerning) == 0 &&
                    scaled(kerning.x) != 0)
                    font.layout->kerning.emplace_back(characters[i], characters[j],
                                                      int16_t(scaled(kerning.x)));
            }
    }
    return font;
}

// Gives a glyph index and an advance for each character, and throws for one that the font does not
// hold.
std::vector<std::pair<uint32_t, int32_t>> layOutRun(const Font& font, const std::u16string& text,
                                                    uint16_t height) {
    auto indexOf = [&](char16_t character) {
        for (size_t i = 0; i < font.glyphs.size(); ++i)
            if (font.glyphs[i].code == character) return uint32_t(i);
        throw std::invalid_argument("a character the font does not hold");
    };
    std::vector<std::pair<uint32_t, int32_t>> run;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t index = indexOf(text[i]);
        int32_t units = font.glyphs[index].advance;
        // The adjustment for a pair goes into the advance of its first glyph, so the last glyph
        // has none.
        if (font.layout && i + 1 < text.size())
            for (const auto& [first, second, adjustment] : font.layout->kerning)
                if (first == text[i] && second == text[i + 1]) units += adjustment;
        // Each advance is rounded by itself. With an em square of 1024, 600 units less 50 of
        // kerning at height 20 give 10.74, stored as 11.
        run.emplace_back(index, int32_t(std::lround(double(units) * height / font.emSquare())));
    }
    return run;
}

}  // namespace swfwriter

/*
 * Turns a movie description into SVG text, one standalone document per frame. FrameRenderer first
 * indexes the movie's characters by id, then replays the tags frame by frame into a display list
 * keyed by depth, and draws that list after each frame's tags. Coordinates stay in twips
 * throughout; the picture's width and height alone are given in pixels. While the body is drawn,
 * gradients, patterns and clip paths collect in a separate stream under ids from one counter, so
 * the body has to be complete before the document is put together. The same drawing methods also
 * write clip paths, in a mode that leaves out paint, strokes and groups.
 */
#include "tools/swf/SceneSvg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tools/swf/MorphAtRatio.h"
#include "tools/swf/PngEncoder.h"

namespace swfwriter {
namespace {

// Integer coordinates, so equality is exact; contours() relies on that to find the segment that
// starts where another ended.
struct SvgPoint {
    int32_t x = 0, y = 0;
    bool operator==(const SvgPoint&) const = default;
};

// A straight line or a quadratic curve. The control point counts only when curved is set, and it
// stays the same when the direction is reversed because a quadratic curve traced backwards has the
// same control point.
struct Segment {
    SvgPoint from;
    bool curved = false;
    SvgPoint control, to;
    Segment reversed() const { return {to, curved, control, from}; }
};

// What a depth of a display list holds.
struct Placement {
    uint16_t characterId = 0;
    Matrix matrix;
    ColorTransform colorTransform;
    // Read for morph shapes alone, where it selects the in-between shape.
    uint16_t ratio = 0;
    // Zero marks an ordinary character; any other value makes this a clip layer reaching up to and
    // including that depth.
    uint16_t clipDepth = 0;
    bool visible = true;
    // Counted in the timeline that owns the display list, be it the movie's or a sprite's.
    // spriteList() measures a sprite's own time from here.
    size_t placedAtFrame = 0;
};

using DisplayList = std::map<uint16_t, Placement>;

// Ten significant digits without trailing zeros: 0.5 gives "0.5" and 20.0 gives "20". The buffer
// has room for the sign, point and exponent as well.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// Three bytes become four digits, and a short last group is padded with '='. The single byte 0x4D
// gives the group 0x4D0000, whose top six-bit values are 19 and 16, so the result is "TQ==". Empty
// input gives an empty string.
std::string base64(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= bytes[i + 2];
        out += digits[group >> 18];
        out += digits[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return out;
}

// Alpha is left out; callers that need it write it as a separate opacity attribute. The eight
// characters are '#', six digits and the terminator.
std::string hexColor(const Rgba& color) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color.red, color.green, color.blue);
    return text;
}

// A matrix in doubles, for composing the matrices of nested clip layers.
struct Affine {
    // Maps x to a*x + c*y + tx and y to b*x + d*y + ty, the order in which SVG's matrix() takes
    // its six numbers. The defaults are the identity.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // This matrix applied after the other.
    Affine operator*(const Matrix& inner) const {
        // The four factors of a Matrix are 16.16 fixed point, so 65536 becomes 1.0. The
        // translation is already in whole units and is used as it is.
        double ia = inner.a / 65536.0, ib = inner.b / 65536.0, ic = inner.c / 65536.0, id = inner.d / 65536.0;
        return {a * ia + c * ib,
                b * ia + d * ib,
                a * ic + c * id,
                b * ic + d * id,
                a * inner.tx + c * inner.ty + tx,
                b * inner.tx + d * inner.ty + ty};
    }
    // The same product for two matrices already in doubles, such as the glyph scale in
    // drawGlyph(), which has no fixed-point form.
    Affine operator*(const Affine& inner) const {
        return {a * inner.a + c * inner.b,        b * inner.a + d * inner.b,
                a * inner.c + c * inner.d,        b * inner.c + d * inner.d,
                a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
    }
    std::string svg() const;
};

std::string Affine::svg() const {
    return "matrix(" + number(a) + " " + number(b) + " " + number(c) + " " + number(d) + " " + number(tx) +
           " " + number(ty) + ")";
}

// Converts as Affine's product with a Matrix does: a factor of 32768 is written as 0.5, while tx
// and ty go out unscaled.
std::string svgMatrix(const Matrix& m) {
    return "matrix(" + number(m.a / 65536.0) + " " + number(m.b / 65536.0) + " " + number(m.c / 65536.0) +
           " " + number(m.d / 65536.0) + " " + number(m.tx) + " " + number(m.ty) + ")";
}

// The multiplier is 8.8 fixed point, with 256 leaving the value unchanged. A value of 200 with
// multiply 128 and add 10 gives 100 + 10 = 110; with multiply 512 and add 0 it gives 400, clamped
// to 255.
uint8_t transformChannel(int32_t value, int32_t multiply, int32_t add) {
    return uint8_t(std::clamp(value * multiply / 256 + add, 0, 255));
}

// Applies the transforms in list order, innermost first. The result is clamped after each one, so
// they can't be merged or reordered freely: 200 with +100 and then -100 ends at 155, not 200. An
// empty list returns the colour unchanged.
Rgba transformed(Rgba color, const std::vector<ColorTransform>& transforms) {
    for (const ColorTransform& t : transforms) {
        color = {transformChannel(color.red, t.multiply[0], t.add[0]),
                 transformChannel(color.green, t.multiply[1], t.add[1]),
                 transformChannel(color.blue, t.multiply[2], t.add[2]),
                 transformChannel(color.alpha, t.multiply[3], t.add[3])};
    }
    return color;
}

// What a character is drawn with: the colour transforms from its own
// outward, and the matrix from its coordinates to the picture's.
struct Context {
    // The innermost transform comes first, as transformed() expects.
    std::vector<ColorTransform> transforms;
    // The body gets its positions from nested groups, not from this matrix. It is used for stroke
    // widths that must not scale and, in clip paths, as the transform written on the path itself.
    Affine toPicture;
};

// Keeps a reference to the movie and pointers to the tags inside it, so the movie must outlive the
// renderer and its frames and tags must not be moved meanwhile.
class FrameRenderer {
public:
    // Indexes the definitions in the movie's own frames before anything is drawn. When an id is
    // defined twice, the later definition replaces the earlier one for all frames.
    FrameRenderer(const MovieDescription& movie) : m_movie(movie) {
        for (const Frame& frame : movie.frames)
            for (const Tag& tag : frame.tags) {
                if (const auto* shape = std::get_if<Shape>(&tag)) m_shapes[shape->id] = shape;
                if (const auto* morph = std::get_if<MorphShape>(&tag)) m_morphs[morph->id] = morph;
                if (const auto* sprite = std::get_if<Sprite>(&tag)) m_sprites[sprite->id] = sprite;
                if (const auto* bitmap = std::get_if<Bitmap>(&tag)) m_bitmaps[bitmap->id] = bitmap;
                if (const auto* font = std::get_if<Font>(&tag)) m_fonts[font->id] = font;
                if (const auto* text = std::get_if<Text>(&tag)) m_texts[text->id] = text;
                if (const auto* field = std::get_if<EditText>(&tag)) m_fields[field->id] = field;
            }
    }

    // The display list and the background carry over from frame to frame, so frames must be
    // replayed in order from the first. A picture is taken once all tags of its frame have been
    // applied. The background is white until a tag sets it.
    std::vector<std::string> everyFrame() {
        std::vector<std::string> pictures;
        DisplayList list;
        Rgba background{255, 255, 255, 255};
        for (size_t frame = 0; frame < m_movie.frames.size(); ++frame) {
            for (const Tag& tag : m_movie.frames[frame].tags) {
                if (const auto* color = std::get_if<BackgroundColor>(&tag)) background = color->color;
                apply(list, tag, frame);
            }
            pictures.push_back(picture(list, background, frame));
        }
        return pictures;
    }

private:
    // Applies one tag to a display list; tags other than placing and removing are ignored. It is
    // static and takes the list as an argument because spriteList() uses it for a sprite's
    // timeline too.
    static void apply(DisplayList& list, const Tag& tag, size_t frame) {
        if (const auto* remove = std::get_if<RemoveObject>(&tag)) {
            list.erase(remove->depth);
            return;
        }
        const auto* place = std::get_if<PlaceObject>(&tag);
        if (!place) return;
        // A move needs an occupied depth. On an empty one the tag counts as a fresh placement, and
        // then it must name a character to have any effect.
        bool moving = place->version > 1 && place->move && list.count(place->depth);
        // A move starts from what the depth already holds, so the fields the tag leaves out keep
        // their values; a fresh placement starts from the defaults.
        Placement placement = moving ? list[place->depth] : Placement{};
        if (!moving) placement.placedAtFrame = frame;
        if (place->characterId) {
            // Swapping in another character restarts its time, while naming the same one again
            // lets a sprite play on.
            if (moving && placement.characterId != *place->characterId) placement.placedAtFrame = frame;
            placement.characterId = *place->characterId;
        }
        if (place->matrix) placement.matrix = *place->matrix;
        if (place->colorTransform) {
            placement.colorTransform = *place->colorTransform;
            // A PlaceObject's colour transform has no alpha terms.
            if (place->version == 1) {
                placement.colorTransform.multiply[3] = 256;
                placement.colorTransform.add[3] = 0;
            }
        }
        if (place->ratio) placement.ratio = *place->ratio;
        if (place->clipDepth) placement.clipDepth = *place->clipDepth;
        if (place->visible) placement.visible = *place->visible != 0;
        // Leaves before the list is written, so a tag without a character doesn't create an entry
        // at an empty depth.
        if (!moving && !place->characterId) return;  // nothing to place
        list[place->depth] = placement;
    }

    // Clears the definitions and the id counter first, since every picture is a document of its
    // own and ids need to be unique only within it.
    std::string picture(const DisplayList& list, const Rgba& background, size_t frame) {
        m_definitions.str("");
        m_nextId = 0;
        const Rect& size = m_movie.frameSize;
        std::ostringstream body;
        body << "<rect x=\"" << size.xmin << "\" y=\"" << size.ymin << "\" width=\"" << size.xmax - size.xmin
             << "\" height=\"" << size.ymax - size.ymin << "\" fill=\"" << hexColor(background) << "\"/>\n";
        // Must run before m_definitions is read below, because drawing is what fills it. The empty
        // context means no colour transforms and the identity matrix.
        drawList(body, list, frame, {});
        std::ostringstream svg;
        // Twenty twips make a pixel: a frame of 11000 by 8000 twips is shown at 550 by 400, with a
        // viewBox that keeps the twips.
        svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
               "width=\""
            << number((size.xmax - size.xmin) / 20.0) << "\" height=\""
            << number((size.ymax - size.ymin) / 20.0) << "\" viewBox=\"" << size.xmin << ' ' << size.ymin
            << ' ' << size.xmax - size.xmin << ' ' << size.ymax - size.ymin << "\">\n"
            << "<defs>\n"
            << m_definitions.str() << "</defs>\n"
            << body.str() << "</svg>\n";
        return svg.str();
    }

    // Depths in order; a clip layer opens a group clipped to its shape that
    // holds every depth up to its clip depth.
    void drawList(std::ostream& out, const DisplayList& list, size_t frame, const Context& outer) {
        // The clip depths of the groups still open, innermost last.
        std::vector<uint16_t> openClips;
        for (const auto& [depth, placement] : list) {
            // With a clip layer at depth 3 and clip depth 5, depths 4 and 5 go inside its group,
            // and the group is closed when depth 6 is reached.
            while (!openClips.empty() && openClips.back() < depth) {
                out << "</g>\n";
                openClips.pop_back();
            }
            if (placement.clipDepth) {
                std::string id = "clip" + std::to_string(m_nextId++);
                m_definitions << "<clipPath id=\"" << id << "\">\n";
                // Starts from the identity rather than outer.toPicture: the clip path is used by a
                // group that already lies within the parents' transforms, so including them here
                // would apply them twice.
                clipPaths(placement, frame, Affine{} * placement.matrix);
                m_definitions << "</clipPath>\n";
                out << "<g clip-path=\"url(#" << id << ")\">\n";
                openClips.push_back(placement.clipDepth);
                // A clip layer is not painted itself.
                continue;
            }
            if (!placement.visible) continue;
            // The placement's own colour transform goes first and the outer ones follow, which
            // keeps the innermost-first order.
            Context inner{{placement.colorTransform}, outer.toPicture * placement.matrix};
            inner.transforms.insert(inner.transforms.end(), outer.transforms.begin(), outer.transforms.end());
            out << "<g transform=\"" << svgMatrix(placement.matrix) << "\">\n";
            drawCharacter(out, placement, frame, inner);
            out << "</g>\n";
        }
        // Closes the groups whose clip depth lies at or beyond the last occupied depth.
        for (size_t i = 0; i < openClips.size(); ++i) out << "</g>\n";
    }

    // The display list a sprite shows at a frame of its parent, and that frame
    // of its own.
    std::pair<DisplayList, size_t> spriteList(const Sprite& sprite, const Placement& placement,
                                              size_t frame) {
        // The sprite loops: placed at frame 3 with 4 frames of its own, it shows frame (9 - 3) % 4
        // = 2 at its parent's frame 9. The sprite must have at least one frame, which callers
        // check first. The subtraction can't wrap, as a placement is made no later than the frame
        // being drawn.
        size_t own = (frame - placement.placedAtFrame) % sprite.frames.size();
        DisplayList list;
        // Rebuilds the list from the sprite's first frame, as nothing is kept between pictures.
        // Sprites nested inside therefore start afresh whenever this one loops.
        for (size_t k = 0; k <= own; ++k)
            for (const Tag& tag : sprite.frames[k].tags) apply(list, tag, k);
        return {list, own};
    }

    // Finds the character's kind by looking its id up in one map after another. An id found in
    // none of them draws nothing.
    void drawCharacter(std::ostream& out, const Placement& placement, size_t frame, const Context& context) {
        if (auto shape = m_shapes.find(placement.characterId); shape != m_shapes.end()) {
            drawShape(out, *shape->second, context, false);
        } else if (auto morph = m_morphs.find(placement.characterId); morph != m_morphs.end()) {
            drawShape(out, shapeAtRatio(*morph->second, placement.ratio), context, false);
        } else if (auto sprite = m_sprites.find(placement.characterId); sprite != m_sprites.end()) {
            if (sprite->second->frames.empty()) return;
            auto [list, own] = spriteList(*sprite->second, placement, frame);
            // Passes the sprite's own frame on, because the placements in this list count their
            // time in the sprite's timeline.
            drawList(out, list, own, context);
        } else if (auto text = m_texts.find(placement.characterId); text != m_texts.end()) {
            drawText(out, *text->second, context, false);
        } else if (auto field = m_fields.find(placement.characterId); field != m_fields.end()) {
            drawField(out, *field->second, context, false);
        }
    }

    // A clip path holds only paths, so each carries the whole matrix from the
    // clip layer down.
    void clipPaths(const Placement& placement, size_t frame, const Affine& matrix) {
        if (auto shape = m_shapes.find(placement.characterId); shape != m_shapes.end()) {
            drawShape(m_definitions, *shape->second, {{}, matrix}, true);
        } else if (auto morph = m_morphs.find(placement.characterId); morph != m_morphs.end()) {
            drawShape(m_definitions, shapeAtRatio(*morph->second, placement.ratio), {{}, matrix}, true);
        } else if (auto sprite = m_sprites.find(placement.characterId); sprite != m_sprites.end()) {
            // spriteList() divides by the number of frames, so an empty sprite has to stop here.
            if (sprite->second->frames.empty()) return;
            auto [list, own] = spriteList(*sprite->second, placement, frame);
            // Gathers the children's paths into the one open clip path, composing their matrices
            // on the way down. Clip layers inside the sprite are passed over.
            for (const auto& [depth, child] : list)
                if (!child.clipDepth) clipPaths(child, own, matrix * child.matrix);
        } else if (auto text = m_texts.find(placement.characterId); text != m_texts.end()) {
            drawText(m_definitions, *text->second, {{}, matrix}, true);
        } else if (auto field = m_fields.find(placement.characterId); field != m_fields.end()) {
            drawField(m_definitions, *field->second, {{}, matrix}, true);
        }
    }

    // One glyph's outline as a one-fill shape in `colour`, scaled from the em square to
    // `height` at the pen position (x, y) of the coordinates `toText` maps.
    void drawGlyph(std::ostream& out, const Font& font, size_t index, uint16_t height, int32_t x, int32_t y,
                   Rgba colour, const Affine& toText, const Context& context, bool asClip) {
        // A height of 240 with an em square of 1024 gives a scale of 0.234375.
        const double scale = double(height) / font.emSquare();
        // Read from right to left: the outline is scaled, moved to the pen position, then mapped
        // by the text's matrix.
        const Affine toGlyph = toText * Affine{scale, 0, 0, scale, double(x), double(y)};
        Shape glyph;
        // drawShape() makes colours opaque below version 3, which would discard the alpha of
        // `colour`.
        glyph.version = 3;
        FillStyle fill;
        fill.color = colour;
        glyph.styles.fills.push_back(fill);
        // The shape has a single fill and no line styles, so outline edges that use an index other
        // than 1 draw nothing.
        glyph.path = font.glyphs[index].outline;
        // A clip path can't contain a group, so there the glyph's matrix is folded into the
        // context instead of being written around the path.
        if (asClip) {
            drawShape(out, glyph, {{}, context.toPicture * toGlyph}, true);
        } else {
            out << "<g transform=\"" << toGlyph.svg() << "\">\n";
            drawShape(out, glyph, context, false);
            out << "</g>\n";
        }
    }

    // A text field's initial text as the player lays out plain text in an embedded font:
    // each line (a carriage return or line feed starts the next) aligned within the
    // bounds less the 2-pixel gutters and the margins, its baseline the font's ascent
    // below the top gutter, the next line the ascent, descent and leading further down,
    // each glyph advancing by its advance at the field's height, truncated to twips; the
    // glyphs are clipped to the text area, and a line after the first is drawn only when
    // it fits in the area whole. A field without an embedded font, of HTML text or of no
    // text shows nothing, and a password shows a star per character.
    void drawField(std::ostream& out, const EditText& field, const Context& context, bool asClip) {
        constexpr uint16_t kPassword = 0x0010, kHtml = 0x0200, kEmbeddedOutlines = 0x0100;
        constexpr int32_t kGutter = 40;
        if (!field.font || !field.initialText || (field.flags & kHtml) || !(field.flags & kEmbeddedOutlines))
            return;
        auto found = m_fonts.find(field.font->first);
        // Without the font's layout there is no ascent or descent to place the lines by.
        if (found == m_fonts.end() || !found->second->layout) return;
        const Font& font = *found->second;
        const uint16_t height = field.font->second;
        const EditText::Layout layout = field.layout.value_or(EditText::Layout{});
        // Multiplies in 64 bits before dividing, so large values don't overflow. An advance of 500
        // at height 240 in an em square of 1024 gives 117.
        auto scaled = [&](int32_t units) { return int32_t(int64_t(units) * height / font.emSquare()); };
        // Returns the number of glyphs when the font has none for the character. The cast keeps
        // bytes above 127 from comparing as negative numbers where char is signed.
        auto glyphOf = [&](char code) {
            for (size_t i = 0; i < font.glyphs.size(); ++i)
                if (font.glyphs[i].code == uint8_t(code)) return i;
            return font.glyphs.size();
        };
        // The gutter of 40 twips is the 2 pixels taken off on every side.
        const int32_t areaLeft = field.bounds.xmin + kGutter, areaRight = field.bounds.xmax - kGutter;
        const int32_t areaTop = field.bounds.ymin + kGutter, areaBottom = field.bounds.ymax - kGutter;
        const int32_t area = areaRight - areaLeft - layout.leftMargin - layout.rightMargin;
        const int32_t ascent = scaled(uint16_t(font.layout->ascent));
        const int32_t descent = scaled(uint16_t(font.layout->descent));
        // The font's measures are scaled to the field's height, but the field's leading is added
        // as it stands.
        const int32_t lineHeight = ascent + descent + layout.leading;
        // The glyphs are held back here so that the clipped group can be written around them at
        // the end. For a clip path they go straight to `out`.
        std::ostringstream clipped;
        std::ostream* target = asClip ? &out : &clipped;
        int32_t top = areaTop;
        std::string line;
        const std::string& text = *field.initialText;
        // Runs one step past the last character so that the final line is laid out without needing
        // a line break after it; the bound is tested before text[at] is read.
        for (size_t at = 0; at <= text.size(); ++at) {
            if (at < text.size() && text[at] != '\r' && text[at] != '\n') {
                line += (field.flags & kPassword) ? '*' : text[at];
                continue;
            }
            // With an area 400 high, ascent plus descent 180 and leading 20, the second line ends
            // at 200 + 180 = 380 and is drawn; the third would end at 580 and stops the loop. The
            // first line is exempt.
            if (top > areaTop && top + ascent + descent > areaBottom) break;
            // Adds up the same truncated advances that move the pen below, so a right-aligned line
            // ends exactly at the margin.
            int32_t width = 0;
            for (char code : line)
                if (size_t index = glyphOf(code); index < font.glyphs.size())
                    width += scaled(font.glyphs[index].advance);
            int32_t x = areaLeft + layout.leftMargin;
            // Align 1 is right and 2 is centred; other values start at the left margin.
            if (layout.align == 1) x += area - width;
            if (layout.align == 2) x += (area - width) / 2;
            for (char code : line) {
                const size_t index = glyphOf(code);
                // A character without a glyph takes no space, in agreement with the width measured
                // above.
                if (index == font.glyphs.size()) continue;
                drawGlyph(*target, font, index, height, x, top + ascent,
                          field.color.value_or(Rgba{0, 0, 0, 255}), Affine{}, context, asClip);
                x += scaled(font.glyphs[index].advance);
            }
            line.clear();
            top += lineHeight;
        }
        if (asClip) return;
        const std::string id = "clip" + std::to_string(m_nextId++);
        // The rectangle is in the field's own coordinates, as is the group that refers to it. A
        // field smaller than its gutters gets a size of zero, since SVG doesn't allow a negative
        // one.
        m_definitions << "<clipPath id=\"" << id << "\"><rect x=\"" << areaLeft << "\" y=\"" << areaTop
                      << "\" width=\"" << std::max(0, areaRight - areaLeft) << "\" height=\""
                      << std::max(0, areaBottom - areaTop) << "\"/></clipPath>\n";
        out << "<g clip-path=\"url(#" << id << ")\">\n" << clipped.str() << "</g>\n";
    }

    // Each glyph is its outline as a one-fill shape in the run's colour, scaled from the
    // em square to the run's height at the pen position, in the text's matrix. A glyph
    // without a font only advances; an index past the font's glyphs neither draws nor
    // advances.
    void drawText(std::ostream& out, const Text& text, const Context& context, bool asClip) {
        // Font, height, colour and pen position carry over from record to record; a record changes
        // just the ones it names.
        const Font* font = nullptr;
        Rgba colour;
        int32_t x = 0, y = 0;
        uint16_t height = 0;
        const Affine toText = Affine{} * text.matrix;
        for (const TextRecord& record : text.records) {
            if (record.fontId) {
                auto found = m_fonts.find(*record.fontId);
                // An unknown font becomes null, so its glyphs still move the pen but draw nothing.
                font = found == m_fonts.end() ? nullptr : found->second;
                height = record.height;
            }
            if (record.color) {
                colour = *record.color;
                // Version 1 text has no alpha, so its colour is made opaque here; drawGlyph()
                // passes alpha through.
                if (text.version == 1) colour.alpha = 255;
            }
            if (record.x) x = *record.x;
            if (record.y) y = *record.y;
            for (const auto& [index, advance] : record.glyphs) {
                if (font && index >= font->glyphs.size()) continue;
                if (font) drawGlyph(out, *font, index, height, x, y, colour, toText, context, asClip);
                x += advance;
            }
        }
    }

    // A pattern of the bitmap's pixels, colour-transformed, in bitmap pixels
    // mapped by the fill's matrix; a fill whose id names no bitmap is opaque red.
    std::string bitmapPaint(const FillStyle& fill, const std::vector<ColorTransform>& transforms,
                            const char* property) {
        auto found = m_bitmaps.find(fill.bitmapId);
        if (found == m_bitmaps.end()) return std::string(property) + "=\"#ff0000\"";
        const Bitmap& bitmap = *found->second;
        std::vector<Rgba> pixels;
        for (Rgba pixel : bitmap.pixels) {
            // Done before the colour transforms, which may still make the pixel translucent.
            if (bitmap.version == 1) pixel.alpha = 255;
            pixels.push_back(transformed(pixel, transforms));
        }
        // A new pattern is made for every use, because the transformed colours are part of its
        // pixels.
        std::string id = "paint" + std::to_string(m_nextId++);
        m_definitions << "<pattern id=\"" << id << "\" patternUnits=\"userSpaceOnUse\" width=\""
                      << bitmap.width << "\" height=\"" << bitmap.height << "\" patternTransform=\""
                      << svgMatrix(fill.matrix) << "\">";
        // Bit 0x02 of the fill kind asks for hard pixel edges.
        bool smoothed = !(uint8_t(fill.kind) & 0x02);
        if (smoothed) {
            m_definitions << "<image width=\"" << bitmap.width << "\" height=\"" << bitmap.height
                          << "\" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,"
                          << base64(encodePng(bitmap.width, bitmap.height, pixels)) << "\"/>";
        } else {
            // Renderers smooth images whatever they are asked, so each pixel is a square.
            // An opaque square reaches half a pixel into its right and lower neighbours,
            // which are drawn after it, so no seam of the background shows between them.
            for (size_t i = 0; i < pixels.size(); ++i) {
                // A translucent square keeps to its own pixel, since an overlap would be blended
                // twice and show as a darker or denser line.
                const char* side = pixels[i].alpha == 255 ? "1.5" : "1";
                // Pixels are stored row by row: in a bitmap 4 wide, pixel 6 lies at x 2, y 1.
                m_definitions << "\n<rect x=\"" << i % bitmap.width << "\" y=\"" << i / bitmap.width
                              << "\" width=\"" << side << "\" height=\"" << side << "\" fill=\""
                              << hexColor(pixels[i]) << "\" fill-opacity=\""
                              << number(pixels[i].alpha / 255.0) << "\"/>";
            }
        }
        m_definitions << "</pattern>\n";
        return std::string(property) + "=\"url(#" + id + ")\"";
    }

    // Returns the attributes for `property`, which is "fill" or "stroke". Gradients and bitmaps
    // also add an element to m_definitions for the attribute to refer to, so this must not be
    // called while a clip path is being written there.
    std::string paint(const FillStyle& fill, const std::vector<ColorTransform>& transforms,
                      const char* property) {
        if (isBitmap(fill.kind)) return bitmapPaint(fill, transforms, property);
        if (!isGradient(fill.kind)) {
            Rgba color = transformed(fill.color, transforms);
            return std::string(property) + "=\"" + hexColor(color) + "\" " + property + "-opacity=\"" +
                   number(color.alpha / 255.0) + "\"";
        }
        // Four entries, so that the mask with 3 can't run past the end; the value 3 falls back to
        // "pad".
        static const char* spreads[] = {"pad", "reflect", "repeat", "pad"};
        std::string id = "paint" + std::to_string(m_nextId++);
        bool linear = fill.kind == FillKind::LinearGradient;
        // The gradient square is written scaled by the matrix's own scale k and the matrix
        // divided by it: the same paint, whose coordinates stay near those of the shape, as
        // renderers with fixed-point gradients need far from the origin.
        const Matrix& m = fill.matrix;
        // With a and d at 32768 and no skew, k is 0.5: the gradient reaches to 8192 instead of
        // 16384 and the matrix is written with factors of 1. The products are taken in doubles
        // because they would overflow 32 bits.
        double k = std::sqrt(std::fabs(double(m.a) * m.d - double(m.b) * m.c)) / 65536.0;
        // A matrix that flattens everything has no scale to divide by and is written as it is.
        if (!(k > 0)) k = 1;
        const double edge = 16384 * k;
        m_definitions << '<' << (linear ? "linearGradient" : "radialGradient") << " id=\"" << id
                      << "\" gradientUnits=\"userSpaceOnUse\" gradientTransform=\"matrix("
                      << number(m.a / 65536.0 / k) << " " << number(m.b / 65536.0 / k) << " "
                      << number(m.c / 65536.0 / k) << " " << number(m.d / 65536.0 / k) << " " << number(m.tx)
                      << " " << number(m.ty) << ")\" spreadMethod=\"" << spreads[fill.spreadMode & 3] << '"';
        if (fill.interpolationMode == 1) m_definitions << " color-interpolation=\"linearRGB\"";
        // The gradient runs from -edge to edge, or outwards to a radius of edge. A focalPoint of
        // 128 puts the focus halfway from the centre to the rim, and 0 leaves it at the centre.
        if (linear)
            m_definitions << " x1=\"" << number(-edge) << "\" y1=\"0\" x2=\"" << number(edge)
                          << "\" y2=\"0\">\n";
        else
            m_definitions << " cx=\"0\" cy=\"0\" r=\"" << number(edge) << "\" fx=\""
                          << number(fill.focalPoint / 256.0 * edge) << "\" fy=\"0\">\n";
        // Ratios from 0 to 255 become offsets from 0 to 1. The colour transforms act on the stops,
        // and the renderer blends between the results.
        for (const GradientStop& stop : fill.stops) {
            Rgba color = transformed(stop.color, transforms);
            m_definitions << "<stop offset=\"" << number(stop.ratio / 255.0) << "\" stop-color=\""
                          << hexColor(color) << "\" stop-opacity=\"" << number(color.alpha / 255.0)
                          << "\"/>\n";
        }
        m_definitions << "</" << (linear ? "linearGradient" : "radialGradient") << ">\n";
        return std::string(property) + "=\"url(#" + id + ")\"";
    }

    // Without startsSubpath the path must already have reached segment.from, as that point is not
    // written.
    static void appendSegment(std::string& d, const Segment& segment, bool startsSubpath) {
        if (startsSubpath) d += "M" + number(segment.from.x) + " " + number(segment.from.y);
        if (segment.curved)
            d += " Q" + number(segment.control.x) + " " + number(segment.control.y) + " " +
                 number(segment.to.x) + " " + number(segment.to.y);
        else
            d += " L" + number(segment.to.x) + " " + number(segment.to.y);
    }

    // Joins a fill's edges, each turned so its fill lies on one side, into
    // closed contours.
    static std::string contours(std::vector<Segment> segments) {
        std::string d;
        std::vector<bool> used(segments.size());
        // Starts a contour at the first segment not yet used and follows end to start. Edges A-B,
        // C-A and B-C come out as the single contour A, B, C.
        for (size_t first = 0; first < segments.size(); ++first) {
            if (used[first]) continue;
            used[first] = true;
            appendSegment(d, segments[first], true);
            SvgPoint at = segments[first].to;
            while (!(at == segments[first].from)) {
                // Searches all segments in their given order, so where several start at the same
                // point the earliest unused one is taken. The time grows with the square of the
                // number of edges.
                size_t next = 0;
                while (next < segments.size() && (used[next] || !(segments[next].from == at))) ++next;
                // A gap in the outline ends the walk, and the Z below closes the contour with a
                // straight line.
                if (next == segments.size()) break;
                used[next] = true;
                appendSegment(d, segments[next], false);
                at = segments[next].to;
            }
            d += " Z ";
        }
        return d;
    }

    // The edges drawn under one pair of style arrays. A shape may replace its styles midway, after
    // which the same index means another style, so the edges are kept apart by set.
    struct StyleSet {
        StyleArrays styles;
        // Keyed by style index, which counts from 1; the map's order makes lower indices paint
        // first.
        std::map<uint32_t, std::vector<Segment>> fillEdges, lineEdges;
    };

    // Colours before DefineShape3 are stored without alpha.
    static void makeOpaque(StyleArrays& styles) {
        for (FillStyle& fill : styles.fills) {
            fill.color.alpha = 255;
            for (GradientStop& stop : fill.stops) stop.color.alpha = 255;
        }
        for (LineStyle& line : styles.lines) line.color.alpha = 255;
    }

    // Into a clip path: fills only, no paint, each path with the context's
    // matrix.
    void drawShape(std::ostream& out, const Shape& shape, const Context& context, bool asClip) {
        std::vector<StyleSet> sets(1);
        sets[0].styles = shape.styles;
        bool opaque = shape.version < 3;
        if (opaque) makeOpaque(sets[0].styles);
        // Zero means no style. The three indices and the pen position hold from record to record
        // until a style change sets them.
        uint32_t fill0 = 0, fill1 = 0, line = 0;
        SvgPoint at;
        for (const ShapeRecord& record : shape.path.records) {
            if (const auto* change = std::get_if<StyleChange>(&record)) {
                if (change->move) at = {change->moveX, change->moveY};
                if (change->fill0) fill0 = *change->fill0;
                if (change->fill1) fill1 = *change->fill1;
                if (change->line) line = *change->line;
                // The indices set just above belong to the new arrays: edges that follow are
                // stored in the new set and looked up there.
                if (change->newStyles) {
                    sets.push_back({*change->newStyles, {}, {}});
                    if (opaque) makeOpaque(sets.back().styles);
                }
                continue;
            }
            const Edge& edge = std::get<Edge>(record);
            Segment segment{at, edge.curved, {edge.controlX, edge.controlY}, {edge.x, edge.y}};
            StyleSet& set = sets.back();
            // An edge has fill0 on one side and fill1 on the other, so it is stored backwards for
            // fill0. An edge between fills 1 and 2 thus enters both lists in opposite directions,
            // and the edges of one fill can be chained end to start.
            if (fill0) set.fillEdges[fill0].push_back(segment.reversed());
            if (fill1) set.fillEdges[fill1].push_back(segment);
            if (line) set.lineEdges[line].push_back(segment);
            at = segment.to;
        }
        // Sets are painted in the order they appeared, and within a set the lines come after the
        // fills and lie over them.
        for (const StyleSet& set : sets) {
            for (const auto& [index, segments] : set.fillEdges) {
                if (index > set.styles.fills.size()) continue;  // a bad index fills nothing
                out << "<path fill-rule=\"evenodd\" d=\"" << contours(segments) << "\" ";
                // Inside a clip path clip-rule decides what is covered, not fill-rule. Here `out`
                // is m_definitions itself, so calling paint() would put a gradient or pattern into
                // the middle of the path element.
                if (asClip)
                    out << "clip-rule=\"evenodd\" transform=\"" << context.toPicture.svg() << "\"";
                else
                    out << paint(set.styles.fills[index - 1], context.transforms, "fill");
                out << "/>\n";
            }
            // Strokes add nothing to a clip.
            if (asClip) continue;
            for (const auto& [index, segments] : set.lineEdges) {
                if (index > set.styles.lines.size()) continue;
                drawLine(out, set.styles.lines[index - 1], segments, context, shape.version == 4);
            }
        }
    }

    void drawLine(std::ostream& out, const LineStyle& line, const std::vector<Segment>& segments,
                  const Context& context, bool wide) {
        // SVG's names by cap and join number; the mask with 3 keeps the index inside the tables.
        static const char* caps[] = {"round", "butt", "square", "round"};
        static const char* joins[] = {"round", "bevel", "miter", "round"};
        std::string d;
        // A segment that begins where the one before it ended continues the subpath, so the corner
        // gets a join rather than two caps.
        for (size_t i = 0; i < segments.size(); ++i)
            appendSegment(d, segments[i], i == 0 || !(segments[i - 1].to == segments[i].from));
        FillStyle solid;
        solid.color = line.color;
        out << "<path fill=\"none\" d=\"" << d << "\" "
            << paint(wide && line.fill ? *line.fill : solid, context.transforms, "stroke");
        // A hairline is one pixel wide at any scale, and a wide line style that
        // scales on neither axis keeps its width: both are divided by the scale
        // the matrices apply (the square root of their determinant).
        double scale = std::sqrt(
            std::fabs(context.toPicture.a * context.toPicture.d - context.toPicture.b * context.toPicture.c));
        // Twenty twips on the picture are one pixel: under a scale of 2 the width is written as 10
        // and shows as 20. A scale of zero can't be divided by and leaves the width as stored.
        if (line.width == 0 && scale > 0)
            out << " stroke-width=\"" << number(20 / scale) << '"';
        else if (wide && line.stroke.noHorizontalScale && line.stroke.noVerticalScale && scale > 0)
            out << " stroke-width=\"" << number(line.width / scale) << '"';
        else
            out << " stroke-width=\"" << line.width << '"';
        // Caps and joins are taken from the style for version 4 shapes; the others are drawn
        // round. SVG has one cap setting for both ends, and the start cap supplies it.
        if (wide) {
            out << " stroke-linecap=\"" << caps[line.stroke.startCap & 3] << "\" stroke-linejoin=\""
                << joins[line.stroke.join & 3] << '"';
            // The limit is 8.8 fixed point, so 768 is written as 3.
            if (line.stroke.join == 2)
                out << " stroke-miterlimit=\"" << number(line.stroke.miterLimit / 256.0) << '"';
        } else {
            out << " stroke-linecap=\"round\" stroke-linejoin=\"round\"";
        }
        out << "/>\n";
    }

    const MovieDescription& m_movie;
    std::map<uint16_t, const Shape*> m_shapes;
    std::map<uint16_t, const MorphShape*> m_morphs;
    std::map<uint16_t, const Sprite*> m_sprites;
    std::map<uint16_t, const Bitmap*> m_bitmaps;
    std::map<uint16_t, const Font*> m_fonts;
    std::map<uint16_t, const Text*> m_texts;
    std::map<uint16_t, const EditText*> m_fields;
    // Filled while the body is drawn, and written ahead of it in the finished document.
    std::ostringstream m_definitions;
    // Shared by clip paths and paints, and reset for every picture.
    int m_nextId = 0;
};

}  // namespace

// The result has one document per frame, in order, and is empty for a movie without frames. The
// renderer lives only for this call, so the movie needn't be kept afterwards.
std::vector<std::string> frameSvgs(const MovieDescription& movie) {
    return FrameRenderer(movie).everyFrame();
}

}  // namespace swfwriter

// A text block's paragraph: the content tree appended as layout characters (one per code
// point of a text element, one inline object per graphic element), each carrying the
// attributes of its element's format, then analysed; the fonts of font descriptions;
// and the metrics of a line from the fonts in it.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "api/display/ScriptCharacters.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextEngineContent.h"
#include "api/text/engine/TextEngineFormats.h"
#include "api/text/engine/TextLineObject.h"
#include "base/text/ByteString.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "text/layout/GlyphBuffer.h"
#include "text/layout/LayoutLine.h"
#include "text/layout/LayoutParagraph.h"
#include "text/layout/LineFitter.h"
#include "text/layout/LocaleTable.h"
#include "text/layout/TextEngineGlue.h"
#include "text/layout/fonts/SfntFont.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

using coreplayer::LayoutParagraph;

// Raw-text unit that buildContent notes in m_hasSoftHyphens and that the hyphen iterator looks
// for. The replacement word shows a plain "-" in its place.
constexpr char16_t kSoftHyphen = 0x00AD;
// Raw-text unit whose presence in an overflowing word makes createHyphenIterator offer no
// alternatives.
constexpr char16_t kGraphicCharacter = 0xFDEF;
constexpr uint8_t kFourthFormItalic = 0x02;
constexpr uint8_t kFourthFormBold = 0x01;
// The compatibility switch of the per-character pass before analysis.
constexpr uint32_t kCompatibilityPrePass = 0x10000;

// The code points of UTF-16 text; an unpaired surrogate reads as -1 (the library's
// input error).
int32_t paragraphUtf16Reader(const char16_t* text, int32_t* position, int32_t end) {
    // The position has already moved past the first unit when the second is examined, and the
    // second is consumed only if it completes a pair before end. D83D DE00 gives 0x10000 + 0xF400
    // + 0x200 = 0x1F600. A pair cut in two by end reads as -1.
    const char16_t unit = text[(*position)++];
    if (unit >= 0xD800 && unit < 0xDC00 && *position < end && text[*position] >= 0xDC00 &&
        text[*position] < 0xE000)
        return 0x10000 + ((unit - 0xD800) << 10) + (text[(*position)++] - 0xDC00);
    return unit >= 0xD800 && unit < 0xE000 ? -1 : unit;
}

// A null string gives an empty result, so callers need no null test of their own.
std::u16string paragraphUnits(String* text) {
    std::u16string units;
    if (!text) return units;
    units.reserve(size_t(text->length()));
    for (int32_t i = 0; i < text->length(); ++i) units.push_back(text->charAt(i));
    return units;
}

// Joins surrogate pairs before encoding, so a supplementary character becomes one four-byte
// sequence and not two of three bytes. An unpaired surrogate falls through to the three-byte
// branch.
std::string paragraphUtf8(const std::u16string& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            // Shifts bind tighter than | here, so the high bits are taken first. U+00E9 gives 0xC0
            // | 3 = C3, then 0x80 | 0x29 = A9.
            out.push_back(char(0xC0 | c >> 6));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | c >> 12));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | c >> 18));
            out.push_back(char(0x80 | (c >> 12 & 0x3F)));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool paragraphNameIs(const std::string& name, const char* generic) {
    return Zunder::stringsEqual(name.c_str(), generic, false);
}

// The device family of a generic name as the text engine takes it: "_sans" is Arial here,
// the other generic names are the device text's.
std::string paragraphDeviceFamily(const std::string& name) {
    if (paragraphNameIs(name, "_sans")) return "Arial";
    if (paragraphNameIs(name, "_serif")) return "Times New Roman";
    if (paragraphNameIs(name, "_typewriter")) return "Courier New";
    return name;
}

}  // namespace

// The face of the fourth-form font of a name and style among the fonts of the movie
// whose code runs, then of the root movie; null when neither has one with font data.
const coreplayer::SfntFont* TextBlockObject::embeddedFont(Toplevel* toplevel,
                                                          coreplayer::TextEngineGlue* glue,
                                                          const std::string& name, bool bold, bool italic) {
    // Without a player behind the toplevel there is no movie to search. The null result makes
    // resolveFont go on to the next name in its list.
    auto* owner = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel);
    coreplayer::PlayerAvmCore* vm = owner ? owner->playerCore() : nullptr;
    coreplayer::CorePlayer* player = vm ? vm->player() : nullptr;
    if (!player) return nullptr;
    // Any test that fails moves on to the next movie instead of ending the search, so a font
    // without data in the running movie does not hide a usable one in the root movie.
    for (coreplayer::ScriptPlayer* movie : {scriptCharacterMovie(player), player->rootMovie}) {
        if (!movie || !movie->parser.buffer) continue;
        const coreplayer::SCharacter* font =
            movie->findFont(name.c_str(), (bold ? 1 : 0) | (italic ? 2 : 0), true, false);
        if (!font || font->tagCode != coreplayer::TagCode::DefineFont4 ||
            !(font->fontFlags & coreplayer::SCharacter::kFourthFormHasData) || font->dataPos < 0)
            continue;
        // The font's declared length is cut to the bytes left after its position: with 1000 bytes
        // in the buffer, a position of 900 and a declared 200, the face gets 100. The 64-bit
        // arithmetic keeps the subtraction from overflowing.
        const int64_t available = movie->parser.bufferLength() - int64_t(font->dataPos);
        const int64_t length = std::min<int64_t>(int64_t(font->dataLength), available);
        if (length <= 0) continue;
        // The face gets a pointer straight into the movie's buffer, and its bold and italic come
        // from the font's own flags, not from the style that was asked for.
        if (const coreplayer::SfntFont* face =
                glue->embeddedFace(movie->parser.buffer->data + font->dataPos, size_t(length), name.c_str(),
                                   font->fontFlags & kFourthFormBold, font->fontFlags & kFourthFormItalic))
            return face;
    }
    return nullptr;
}

// Looks up one name only, in two steps: the generic name becomes a family, then the family and
// style go through the device font mapping. The caller moves to its next name when the result is
// null.
const coreplayer::SfntFont* TextBlockObject::deviceFont(coreplayer::TextEngineGlue* glue,
                                                        const std::string& name, bool bold, bool italic) {
    const std::string family = paragraphDeviceFamily(name);
    const char* mapped = coreplayer::mapDeviceFontName(family.c_str(), bold, italic);
    std::u16string key16;
    // The cast through uint8_t keeps a byte of 0x80 or more from being sign-extended where char is
    // signed: E9 becomes 0x00E9, not 0xFFE9.
    for (const char* c = mapped; *c; ++c) key16.push_back(char16_t(uint8_t(*c)));
    coreplayer::DeviceFontKey key;
    // The key only points into key16, so that string has to stay alive and unchanged until
    // deviceFace returns.
    key.name = reinterpret_cast<const uint16_t*>(key16.data());
    key.length = uint32_t(key16.size());
    key.bold = bold;
    key.italic = italic;
    coreplayer::TextEngineError error = 0;
    return glue->deviceFace(&error, key);
}

std::string TextBlockObject::utf8Of(String* text) {
    return paragraphUtf8(paragraphUnits(text));
}

// Walks a comma-separated list of names and returns the first that gives a face. For "Foo, _sans"
// it tries Foo, then _sans with the blank trimmed. One description uses either embedded or device
// fonts for its whole list, never a mixture. When the names run out, the glue's notdef font stands
// in, so null from an unmatched list is not the normal outcome.
const coreplayer::SfntFont* TextBlockObject::resolveFont(Toplevel* toplevel, coreplayer::TextEngineGlue* glue,
                                                         FontDescriptionObject* description) {
    if (!glue) return nullptr;
    String* fontName = description ? description->fontName() : nullptr;
    if (!fontName) return glue->notdefFont();
    const std::u16string names = paragraphUnits(fontName);
    const bool bold = description->fontWeight == 1, italic = description->fontPosture == 1;
    size_t at = 0;
    for (;;) {
        while (at < names.size() && (names[at] == u' ' || names[at] == u'\t')) ++at;
        // Leading blanks have been skipped already, so at is the first character of the name, or
        // the comma itself when the entry is blank.
        size_t comma = names.find(u',', at);
        const bool last = comma == std::u16string::npos;
        size_t end = last ? names.size() : comma;
        while (end > at && (names[end - 1] == u' ' || names[end - 1] == u'\t')) --end;
        // A blank entry ends the search at once: in "A,,B" the name B is not tried once A has
        // failed.
        if (end == at) return glue->notdefFont();
        const std::string name = paragraphUtf8(names.substr(at, end - at));
        if (const coreplayer::SfntFont* face = description->fontLookup == 1
                                                   ? embeddedFont(toplevel, glue, name, bold, italic)
                                                   : deviceFont(glue, name, bold, italic))
            return face;
        if (last) return glue->notdefFont();
        at = comma + 1;
    }
}

// Rebuilds m_paragraph from the content. The order matters: characters and their formats first,
// then the break attributes at the two ends, then the optional pre-pass, and analysis last, since
// it works on the finished text and attributes.
void TextBlockObject::prepareLineCreationData() {
    dropParagraph();
    coreplayer::TextEngineGlue* support = glue();
    if (!support) toplevel()->throwError(coreplayer::PlayerErrorId::TextLayoutInternal);
    coreplayer::TextEngineError error = 0;
    m_paragraph = LayoutParagraph::create(support->allocator(), &error, uint32_t(bidiLevel));
    if (!m_paragraph) {
        // An error with no script error of its own maps to 0, and the general layout error is
        // thrown in its place.
        const int32_t id = coreplayer::textEngineScriptErrorId(error, false);
        toplevel()->throwError(id ? id : coreplayer::PlayerErrorId::TextLayoutInternal);
    }
    const uint32_t compatibility = compatibilityWord();
    // Follows the latest element that added characters, through all levels of the recursion. After
    // the build it is the last leaf of the content, or null if nothing was appended.
    ContentElementObject* last = nullptr;
    if (m_content) {
        // Room for the whole content at once: its elements are appended one by one.
        LayoutParagraph::reserveText(m_paragraph, m_content->rawTextLength());
        buildContent(m_content, last, compatibility);
    }
    // Counted in paragraph characters, which can be fewer than the raw text's units because a
    // surrogate pair is one character.
    const int32_t length = coreplayer::runLength(m_paragraph);
    auto* group = dynamic_cast<GroupElementObject*>(m_content.get());
    // A formatted root group governs the breaks at both ends of the text. Index length is one past
    // the last character and stands for the end boundary. Otherwise only that end is set, from the
    // last leaf's format, as the start already has the first leaf's own.
    if (group && group->elementFormat()) {
        applyBreakAttributes(0, 0, group->elementFormat());
        applyBreakAttributes(length, length, group->elementFormat());
    } else if (last && last->elementFormat()) {
        applyBreakAttributes(length, length, last->elementFormat());
    }
    if (compatibility & kCompatibilityPrePass) LayoutParagraph::prePass(m_paragraph, 0, length);
    // The analysis result is not returned here; throwLayoutError after it turns a recorded failure
    // into a script error.
    LayoutParagraph::analyzeText(m_paragraph, 0, length);
    throwLayoutError(false);
}

// Appends one element, and through recursion its descendants, to the end of m_paragraph. Each leaf
// formats its own characters and then corrects the boundary with the leaf before it, which is why
// last is passed by reference through all levels.
void TextBlockObject::buildContent(ContentElementObject* element, ContentElementObject*& last,
                                   uint32_t compatibility) {
    if (element->get_eventMirror()) hasEventMirrors = true;
    // The element's first character. Together with the length read after appending it bounds what
    // this element added.
    const int32_t p = coreplayer::runLength(m_paragraph);
    if (auto* text = dynamic_cast<TextElementObject*>(element)) {
        String* raw = text->text();
        // Empty text returns before last is changed, so the next leaf forms its boundary with the
        // leaf before the empty one. It also needs no element format.
        if (!raw || raw->length() == 0) return;
        if (!text->elementFormat())
            toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::NullElementFormat);
        const std::u16string units = paragraphUnits(raw);
        LayoutParagraph::appendText(m_paragraph, units.data(), 0, int32_t(units.size()), paragraphUtf16Reader,
                                    uint32_t(text->beginIndex()));
        throwLayoutError(true);
        const int32_t q = coreplayer::runLength(m_paragraph);
        // Fewer characters than units means that pairs were joined: three units holding one pair
        // add two characters. applyFormatsInRange then has to count code points instead of
        // subtracting indices.
        if (q - p < int32_t(units.size())) hasSurrogates = true;
        if (units.find(kSoftHyphen) != std::u16string::npos) m_hasSoftHyphens = true;
        applyElementFormat(p, q, text->elementFormat());
        if (last) {
            // The boundary with the previous element takes the breaks of the nearest
            // group holding both when it has a format, else the previous element's.
            ElementFormatObject* boundary = last->elementFormat();
            // Climbs from the innermost group of the text and stops at the first that also holds
            // the previous leaf. With A[B[t1], t2], the boundary before t2 finds A, not B. That
            // group ends the climb even when it has no format, and t1's format is then kept.
            for (GroupElementObject* g = text->groupElement(); g; g = g->groupElement()) {
                bool holdsLast = false;
                for (ContentElementObject* up = last; up; up = up->groupElement())
                    if (up == g) holdsLast = true;
                if (holdsLast) {
                    if (g->elementFormat()) boundary = g->elementFormat();
                    break;
                }
            }
            // Has to follow applyElementFormat, which has just given position p the breaks of the
            // text's own format. Here they are replaced for that one position.
            if (boundary) applyBreakAttributes(p, p, boundary);
        }
        last = element;
    } else if (auto* groupElement = dynamic_cast<GroupElementObject*>(element)) {
        for (int32_t i = 0; i < groupElement->count(); ++i)
            if (ContentElementObject* child = groupElement->childAt(i))
                buildContent(child, last, compatibility);
    } else if (auto* graphic = dynamic_cast<GraphicElementObject*>(element)) {
        // Without this compatibility bit an element that has no graphic adds no character, and
        // last stays as it was.
        if (!(compatibility & 4u) && !graphic->get_graphic()) return;
        ElementFormatObject* format = graphic->elementFormat();
        if (!format) toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::NullElementFormat);
        // The box stands on the origin with y growing downwards, so its height goes into a
        // negative top: a height of 10 gives top = -textEngineUnits(10) and bottom = 0.
        coreplayer::GraphicBox box;
        box.left = 0;
        box.right = textEngineUnits(graphic->get_elementWidth());
        box.top = -textEngineUnits(graphic->get_elementHeight());
        box.bottom = 0;
        LayoutParagraph::appendInlineObject(m_paragraph, uint32_t(graphic->beginIndex()), graphic, box);
        throwLayoutError(true);
        applyElementFormat(p, p + 1, format);
        // applyElementFormat leaves the rotation of non-text characters alone, so the graphic's
        // own is set here on its single character. The return below then keeps the graphic from
        // also being wrapped in a rotated run.
        coreplayer::setCharRotation(m_paragraph, p, graphic->textRotation);
        if (last && last->elementFormat()) applyBreakAttributes(p, p, last->elementFormat());
        last = element;
        return;
    } else {
        toplevel()->throwArgumentError(ErrorId::ParameterOfWrongType);
    }
    const int32_t q = coreplayer::runLength(m_paragraph);
    // The range is wrapped only after its characters are formatted, since the run's metrics are
    // read from their fonts and sizes. A group that added nothing gets no run.
    if (q > p && element->textRotation != 0) makeRotatedRun(p, q, element->textRotation);
}

namespace {

// A box (y downwards) turned by a rotation code about its origin.
coreplayer::GraphicBox paragraphTurnedBox(const coreplayer::GraphicBox& box, uint32_t rotation) {
    // A turn can swap or negate the edges, so all four corners are turned and the result is
    // rebuilt from their extremes. Starting at the opposite integer limits makes the first corner
    // set every edge.
    int32_t xs[2] = {box.left, box.right}, ys[2] = {box.top, box.bottom};
    coreplayer::GraphicBox out{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t x : xs)
        for (int32_t y : ys) {
            int32_t tx = x, ty = y;
            coreplayer::turnLayoutPoint(rotation, tx, ty);
            out.left = std::min(out.left, tx);
            out.right = std::max(out.right, tx);
            out.top = std::min(out.top, ty);
            out.bottom = std::max(out.bottom, ty);
        }
    return out;
}

}  // namespace

// Measures characters [p, q) while they are still separate records, then groups them and stores
// the rotation and metrics at the group's first index. Grouping any earlier would change what the
// index loop reads.
void TextBlockObject::makeRotatedRun(int32_t p, int32_t q, uint32_t rotation) {
    // The run's metrics are those of its text, grown to hold its inline graphics where
    // their baselines place them (upwards from the run's baseline).
    coreplayer::LayoutLineMetrics metrics;
    computeLineMetrics(p, q, false, &metrics);
    // The baselines are copied before the loop. Graphics are placed against them and they are
    // stored unchanged; only ascent and descent grow.
    const int32_t values[6] = {metrics.baselines[0], metrics.baselines[1], metrics.baselines[2],
                               metrics.baselines[3], metrics.baselines[4], metrics.baselines[5]};
    coreplayer::GlyphBuffer* buffer = m_paragraph->buffer;
    for (int32_t i = p; i < q && i < buffer->count; ++i) {
        const coreplayer::GraphicBox* box = coreplayer::graphicBox(buffer, i);
        if (LayoutParagraph::charKind(m_paragraph, i) != coreplayer::kGlyphKindGraphic || !box) continue;
        const coreplayer::GraphicBox turned =
            paragraphTurnedBox(*box, coreplayer::charRotation(m_paragraph, i));
        const coreplayer::GlyphExtension& extension = coreplayer::glyphExtension(buffer, i);
        // The object's edges upwards: y0 is where its bottom was, y1 its top.
        const int32_t y0 = turned.bottom, y1 = turned.top;
        // The dominant baseline picks which part of the box is brought to zero: its top for 2 and
        // 3, its middle for 1, its bottom for 0. With y0 = 0 and y1 = -9 the middle case gives
        // -((-9 + 1) >> 1) = 4. Other values leave base at 0.
        const uint32_t dominant = extension.dominantBaseline, alignment = extension.alignmentBaseline;
        int32_t base = 0;
        if (dominant == 2 || dominant == 3) {
            base = -y1;
        } else if (dominant == 1) {
            base = -int32_t((int64_t{y0} + y1 + 1) >> 1);
        } else if (dominant == 0) {
            base = -y0;
        }
        // The sum is made in 64 bits and clamped, so extreme shifts cannot overflow. Only
        // alignments 0 to 5 index the baselines; a larger value adds nothing.
        const int32_t offset = int32_t(std::clamp<int64_t>(
            int64_t{base} + extension.baselineShift + (alignment < 6 ? values[alignment] : 0), INT32_MIN,
            INT32_MAX));
        metrics.ascent = std::max(metrics.ascent,
                                  int32_t(std::clamp<int64_t>(int64_t{offset} + y0, INT32_MIN, INT32_MAX)));
        metrics.descent = std::min(metrics.descent,
                                   int32_t(std::clamp<int64_t>(int64_t{offset} + y1, INT32_MIN, INT32_MAX)));
    }
    coreplayer::makeGroup(buffer, p, q);
    coreplayer::setCharRotation(m_paragraph, p, rotation);
    // Layout of the stored metrics: the six baselines in order, then ascent, then descent.
    const int32_t stored[8] = {values[0], values[1], values[2],      values[3],
                               values[4], values[5], metrics.ascent, metrics.descent};
    coreplayer::setRunMetrics(buffer, p, stored);
}

// Writes a format onto characters [begin, end) of whatever m_paragraph currently is.
// hyphenatedWord relies on that to format a temporary word. Values that are the same for the whole
// range, above all the font lookup, are worked out once before the loop.
void TextBlockObject::applyElementFormat(int32_t begin, int32_t end, ElementFormatObject* format) {
    coreplayer::TextEngineGlue* support = glue();
    // A size of 0 becomes 12, which also keeps the tracking divisions below from dividing by zero.
    const double size = format->fontSize == 0 ? 12.0 : format->fontSize;
    FontDescriptionObject* description = format->fontDescription();
    const coreplayer::SfntFont* font = resolveFont(toplevel(), support, description);
    // An alignment of 6 means that the dominant baseline is used for the alignment as well.
    const uint32_t alignment =
        format->alignmentBaseline == 6 ? format->dominantBaseline : format->alignmentBaseline;
    const int32_t shift = -textEngineUnits(format->baselineShift);
    // Tracking is stored relative to the font size, in 2048ths of it: 1 at size 12 is 170.67,
    // stored as 171.
    const int32_t trackingRight = int32_t(format->trackingRight / size * 2048 + 0.5);
    const int32_t trackingLeft = int32_t(format->trackingLeft / size * 2048 + 0.5);
    // Alpha goes in the top byte above the 24-bit colour. Alpha 0.5 is 127.5, cut to 0x7F, so
    // colour 0xFF8000 gives 0x7FFF8000.
    const uint32_t argb = (format->color & 0xFFFFFFu) | uint32_t(int32_t(format->alpha * 255) & 0xFF) << 24;
    const uint32_t hinting = description ? description->cffHinting : 1;
    const uint32_t rendering = description ? description->renderingMode : 0;
    const coreplayer::LocaleEntry* locale = nullptr;
    if (String* tag = format->locale()) {
        const std::string utf8 = paragraphUtf8(paragraphUnits(tag));
        locale = coreplayer::localeLookup(utf8.c_str(), int32_t(utf8.size()));
    }
    for (int32_t i = begin; i < end; ++i) {
        coreplayer::setCharBaseline(m_paragraph, i, uint8_t(format->dominantBaseline), uint8_t(alignment),
                                    shift);
        coreplayer::setCharTrackingRight(m_paragraph, i, trackingRight);
        coreplayer::setCharTrackingLeft(m_paragraph, i, trackingLeft);
        coreplayer::setCharFontSize(m_paragraph, i, textEngineUnits(size));
        coreplayer::setCharStyle(m_paragraph, i, argb, hinting, rendering);
        // Inline objects take the baseline, tracking, size and style set above, but not the
        // attributes below, which are for text characters only.
        if (!LayoutParagraph::isTextChar(m_paragraph, i)) continue;
        coreplayer::setCharFont(m_paragraph, i, font);
        coreplayer::setCharLocale(m_paragraph, i, locale);
        coreplayer::setCharDigitCase(m_paragraph, i, format->digitCase);
        coreplayer::setCharDigitWidth(m_paragraph, i, format->digitWidth);
        coreplayer::setCharRotation(m_paragraph, i, format->textRotation);
        // Cases 0 to 3 are kept as a character attribute, while larger ones are handled after the
        // loop by a transform over the whole range, numbered from 1.
        if (format->typographicCase <= 3) coreplayer::setCharCase(m_paragraph, i, format->typographicCase);
    }
    // Uppercase, lowercase and caps with small caps (4 to 6) change the characters.
    if (format->typographicCase >= 4)
        LayoutParagraph::applyCaseTransform(m_paragraph, begin, end, format->typographicCase - 3);
    // The break range includes its last index, hence end - 1. For an empty range that lies before
    // begin and nothing is written.
    applyBreakAttributes(begin, end - 1, format);
}

// Both ends are included, unlike the half-open ranges used elsewhere here. A caller passes the
// same index twice to set a single boundary, and that index may be the run length, for the end of
// the text.
void TextBlockObject::applyBreakAttributes(int32_t first, int32_t last, ElementFormatObject* format) {
    for (int32_t i = first; i <= last; ++i) {
        coreplayer::setCharBreakAttribute(m_paragraph, i, format->breakOpportunity);
        coreplayer::setCharLigatureLevel(m_paragraph, i, format->ligatureLevel);
        coreplayer::setCharKerning(m_paragraph, i, format->kerning);
    }
}

// Takes font and size as a running maximum, so the caller starts with null and 0 and nested groups
// continue the same search. The comparison is strict: of sizes 12, 18, 18 the first 18 wins, and a
// character of size 0 is never chosen.
void TextBlockObject::largestFontIn(const coreplayer::GlyphBuffer* buffer, int32_t start, int32_t end,
                                    const coreplayer::SfntFont** font, int32_t* size) {
    for (int32_t i = std::max(start, 0); i < end && i < buffer->count; ++i) {
        const coreplayer::GlyphRecord& record = buffer->records[i];
        const uint32_t kind = record.kind();
        if (kind == coreplayer::kGlyphKindGraphic) continue;
        if (const coreplayer::GlyphBuffer* nested = coreplayer::groupBuffer(buffer, i)) {
            largestFontIn(nested, 0, nested->count, font, size);
            continue;
        }
        // What is neither a graphic, a group nor text has no font to compare and is treated as an
        // internal layout error.
        if (!record.isText()) toplevel()->throwError(coreplayer::PlayerErrorId::TextLayoutInternal);
        if (record.fontSize > *size) {
            *size = record.fontSize;
            *font = static_cast<const coreplayer::SfntFont*>(record.face);
        }
    }
}

// An explicit baseline font takes precedence over the fonts in the range. If no font is found, for
// instance in a range holding only graphics, the result stays all zero.
void TextBlockObject::computeLineMetrics(int32_t start, int32_t end, bool vertical,
                                         coreplayer::LayoutLineMetrics* out) {
    *out = coreplayer::LayoutLineMetrics{};
    const coreplayer::SfntFont* font = nullptr;
    int32_t size = 0;
    if (m_baselineFontDescription) {
        font = resolveFont(toplevel(), glue(), m_baselineFontDescription);
        size = textEngineUnits(baselineFontSize);
    } else if (m_paragraph) {
        largestFontIn(m_paragraph->buffer, start, end, &font, &size);
    }
    if (!font) return;
    LayoutParagraph::lineMetrics(font, size, baselineZero, vertical, out);
    // Ascent and descent are taken from the baseline set and replace what lineMetrics put there:
    // entries 0 and 2 when baselineZero is at most 2, entries 4 and 5 otherwise.
    if (baselineZero <= 2) {
        out->ascent = out->baselines[0];
        out->descent = out->baselines[2];
    } else {
        out->ascent = out->baselines[4];
        out->descent = out->baselines[5];
    }
}

// ----- soft hyphens

namespace {

// The line breaker's alternatives for one overflowing word [s, e): the word hyphenated at
// each of its soft hyphens, first to last. A soft hyphen counts from the word's second
// unit up to its last but one, the spaces after the word not counted.
struct SoftHyphenIterator {
    coreplayer::LineEndAlternatives alternatives;  // first, so that the record is its iterator
    TextBlockObject* block = nullptr;
    std::u16string raw;
    int32_t s = 0, e = 0;
    // End of the word without its trailing blanks. It limits where a soft hyphen counts, while e
    // still bounds the text put in the replacement.
    int32_t wordEnd = 0;
    // The next soft hyphen to offer, or -1 when none is left.
    int32_t current = -1;
    // The soft hyphen of the alternative being tried, set by hyphenPrepare and read by
    // hyphenReplacement.
    int32_t inUse = -1;
    // The replacement paragraph, owned by the iterator from hyphenReplacement until hyphenRelease.
    LayoutParagraph* word = nullptr;

    // Takes and returns raw-text indices. With a word of units 0 to 4, wordEnd is 5 and the last
    // index tried is 3, so a soft hyphen at 4 does not count.
    int32_t find(int32_t from) const {
        for (int32_t k = from; k <= wordEnd - 2 && k < int32_t(raw.size()); ++k)
            if (raw[size_t(k)] == kSoftHyphen) return k;
        return -1;
    }
};

bool hyphenHasNext(coreplayer::LineEndAlternatives* self, coreplayer::TextEngineError*) {
    return reinterpret_cast<SoftHyphenIterator*>(self)->current != -1;
}

// Moves the pending soft hyphen into use and finds the one after it, so it has to run before
// hyphenReplacement. The search skips one unit: with soft hyphens at 4, 5 and 8, the one at 8
// follows the one at 4.
void hyphenPrepare(coreplayer::LineEndAlternatives* self, coreplayer::TextEngineError*) {
    auto* it = reinterpret_cast<SoftHyphenIterator*>(self);
    it->inUse = it->current;
    it->current = it->find(it->inUse + 2);
}

// The returned buffer belongs to the word the iterator keeps, so it is valid only until
// hyphenRelease. On failure the result is null and the range is empty.
coreplayer::GlyphBuffer* hyphenReplacement(coreplayer::LineEndAlternatives* self,
                                           coreplayer::TextEngineError* error, int32_t* start, int32_t* end) {
    auto* it = reinterpret_cast<SoftHyphenIterator*>(self);
    int32_t length = 0;
    it->word = it->block->hyphenatedWord(it->s, it->inUse, it->e, error, &length);
    *start = 0;
    *end = length;
    return it->word ? it->word->buffer : nullptr;
}

// Frees the whole word, and the buffer with it, so the buffer argument is not needed. Clearing the
// pointer keeps releaseHyphenIterator from destroying the word a second time.
void hyphenRelease(coreplayer::LineEndAlternatives* self, coreplayer::GlyphBuffer*) {
    auto* it = reinterpret_cast<SoftHyphenIterator*>(self);
    LayoutParagraph::destroy(it->word);
    it->word = nullptr;
}

}  // namespace

// The attribute is set on the character after each soft hyphen, since that is where the break
// would fall. A soft hyphen at the very end has no following character and is left out.
// m_paragraph must already exist.
void TextBlockObject::suppressSoftHyphenBreaks() {
    const coreplayer::GlyphBuffer* buffer = m_paragraph->buffer;
    for (int32_t i = 0; i + 1 < buffer->count; ++i)
        if (buffer->records[i].kind() == coreplayer::kGlyphKindCharacter &&
            buffer->records[i].code == kSoftHyphen)
            coreplayer::setCharBreakAttribute(m_paragraph, i + 1, coreplayer::kBreakNone);
}

// Returns null when the content has no soft hyphen, so no alternatives are looked for. Otherwise
// the provider is a member of this block, with the block as its context, and must not be used
// after the block is gone.
const coreplayer::LineEndAlternativesProvider* TextBlockObject::softHyphens() {
    if (!m_hasSoftHyphens) return nullptr;
    static const coreplayer::LineEndAlternativesProvider kProvider{
        nullptr, &TextBlockObject::createHyphenIterator, &TextBlockObject::releaseHyphenIterator};
    m_softHyphenProvider = kProvider;
    m_softHyphenProvider.context = this;
    return &m_softHyphenProvider;
}

// Builds the iterator for the word between two raw-text positions. Null means that the word has no
// hyphenated form; the unique_ptr frees the iterator on those early returns.
coreplayer::LineEndAlternatives* TextBlockObject::createHyphenIterator(void* context,
                                                                       coreplayer::TextEngineError*,
                                                                       uint32_t chosenSource,
                                                                       uint32_t overflowSource) {
    auto* block = static_cast<TextBlockObject*>(context);
    auto it = std::make_unique<SoftHyphenIterator>();
    it->block = block;
    it->raw = paragraphUnits(block->rawText());
    it->s = int32_t(chosenSource);
    it->e = std::min(int32_t(overflowSource), int32_t(it->raw.size()));
    // The word ends before the spaces that hang after it; they stay in its replacement.
    it->wordEnd = it->e;
    while (it->wordEnd > it->s &&
           (it->raw[size_t(it->wordEnd - 1)] == u' ' || it->raw[size_t(it->wordEnd - 1)] == u'\t'))
        --it->wordEnd;
    // A word holding an inline graphic keeps its form.
    if (it->s >= it->e || it->raw.find(kGraphicCharacter, size_t(it->s)) < size_t(it->e)) return nullptr;
    // Starting one unit in keeps a soft hyphen at the very start of the word from leaving nothing
    // before the break.
    it->current = it->find(it->s + 1);
    if (it->current < 0) return nullptr;
    it->alternatives.next = &hyphenHasNext;
    it->alternatives.prepare = &hyphenPrepare;
    it->alternatives.replacement = &hyphenReplacement;
    it->alternatives.releaseReplacement = &hyphenRelease;
    // Ownership passes to the caller, which gets only the first member's address;
    // releaseHyphenIterator turns it back into the whole iterator and deletes it.
    return &it.release()->alternatives;
}

void TextBlockObject::releaseHyphenIterator(void*, coreplayer::LineEndAlternatives* iterator) {
    auto* it = reinterpret_cast<SoftHyphenIterator*>(iterator);
    if (!it) return;
    // Covers a replacement that was made but not yet released when the iteration stops.
    LayoutParagraph::destroy(it->word);
    delete it;
}

// Lays out [s, e) again as a separate paragraph with the soft hyphen at h shown as "-", and
// returns it to the caller, who must destroy it. For "co", soft hyphen, "op" with s = 0, h = 2, e
// = 5 the word is "co-op", and its parts keep source indices 0, 2 and 3.
LayoutParagraph* TextBlockObject::hyphenatedWord(int32_t s, int32_t h, int32_t e,
                                                 coreplayer::TextEngineError* error, int32_t* length) {
    *length = 0;
    coreplayer::TextEngineGlue* support = glue();
    const std::u16string raw = paragraphUnits(rawText());
    if (!support || h < s || e > int32_t(raw.size())) return nullptr;
    LayoutParagraph* word = LayoutParagraph::create(support->allocator(), error, uint32_t(bidiLevel));
    if (!word) return nullptr;
    static constexpr char16_t kHyphenMinus[] = u"-";
    LayoutParagraph::appendText(word, raw.data(), s, h, paragraphUtf16Reader, uint32_t(s));
    // Read from the paragraph instead of computed as h - s, because a surrogate pair before the
    // hyphen is two units but one character.
    const int32_t hyphen = coreplayer::runLength(word);
    // The "-" takes the source index of the soft hyphen and replaces it one for one, so
    // applyFormatsInRange, which counts the raw text, stays in step with the word's characters.
    LayoutParagraph::appendText(word, kHyphenMinus, 0, 1, paragraphUtf16Reader, uint32_t(h));
    LayoutParagraph::appendText(word, raw.data(), h + 1, e, paragraphUtf16Reader, uint32_t(h + 1));
    // The word's characters take their elements' formats: the block's own format pass
    // runs over the temporary paragraph.
    struct Swap {
        LayoutParagraph*& slot;
        LayoutParagraph* saved;
        ~Swap() { slot = saved; }
    } swap{m_paragraph, m_paragraph};
    m_paragraph = word;
    int32_t cursor = 0;
    if (m_content) applyFormatsInRange(m_content, s, e, cursor);
    // Has to come after the format pass, which would overwrite both values. It keeps the added
    // hyphen out of ligatures and kerning.
    coreplayer::setCharLigatureLevel(word, hyphen, 0);
    coreplayer::setCharKerning(word, hyphen, 0);
    const int32_t count = coreplayer::runLength(word);
    if (compatibilityWord() & kCompatibilityPrePass) LayoutParagraph::prePass(word, 0, count);
    LayoutParagraph::analyzeText(word, 0, count);
    // No word boundary at the hyphen or after it: the word stays one.
    coreplayer::GlyphBuffer* buffer = word->buffer;
    // Runs after the analysis, which would otherwise set these flags again. The upper bound
    // includes the entry at count, so a hyphen at the end of the word is handled too.
    for (int32_t k = hyphen; k <= hyphen + 1 && k <= buffer->count && !buffer->error; ++k)
        coreplayer::setMapWord(buffer, k, buffer->map[k].word & ~coreplayer::kMapWordBoundary);
    LayoutParagraph::setJustifier(word, 0, count, libraryJustifier());
    *length = shapeRange(word, count, shapingFlags(false));
    // The steps above are not checked one by one; a failure in any of them is read from the word's
    // status here, before the word is handed out.
    if (const coreplayer::TextEngineError failure = coreplayer::runStatus(word)) {
        coreplayer::setFirstError(error, failure);
        LayoutParagraph::destroy(word);
        *length = 0;
        return nullptr;
    }
    return word;
}

// Walks the content for the part of it inside raw-text range [begin, end) and formats the matching
// characters, with cursor as the next paragraph character to fill. For "abc" at 0 and "def" at 3
// with range 2 to 5, the first formats character 0 and the second characters 1 and 2.
void TextBlockObject::applyFormatsInRange(ContentElementObject* element, int32_t begin, int32_t end,
                                          int32_t& cursor) {
    const int32_t at = element->beginIndex();
    if (at >= end) return;
    if (auto* group = dynamic_cast<GroupElementObject*>(element)) {
        for (int32_t i = 0; i < group->count(); ++i)
            if (ContentElementObject* child = group->childAt(i))
                applyFormatsInRange(child, begin, end, cursor);
        return;
    }
    auto* text = dynamic_cast<TextElementObject*>(element);
    String* raw = text ? text->text() : nullptr;
    if (!raw || at + raw->length() <= begin || !text->elementFormat()) return;
    // Both ends are relative to the element's own text, cut to the overlap with the range.
    const int32_t from = std::max(at, begin) - at, to = std::min(at + raw->length(), end) - at;
    // The overlap in paragraph characters: code points when a surrogate pair is one.
    int32_t count = to - from;
    if (hasSurrogates) {
        const std::u16string units = paragraphUnits(raw);
        count = 0;
        // The reader is used only to step: it moves position by two units for a pair and by one
        // otherwise, so count ends as the number of paragraph characters.
        for (int32_t k = from; k < to;) {
            int32_t position = k;
            paragraphUtf16Reader(units.data(), &position, to);
            k = position;
            ++count;
        }
    }
    applyElementFormat(cursor, cursor + count, text->elementFormat());
    cursor += count;
}

}  // namespace Quenvar

// A text block's paragraph: the content tree appended as layout characters (one per code
// point of a text element, one inline object per graphic element), each carrying the
// attributes of its element's format, then analysed; the fonts of font descriptions;
// and the metrics of a line from the fonts in it.

#include <algorithm>
#include <cmath>
#include <string>

#include "api/display/ScriptCharacters.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextEngineContent.h"
#include "api/text/engine/TextEngineFormats.h"
#include "api/text/engine/TextLineObject.h"
#include "base/text/ByteString.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerErrorId.h"
#include "player/PlayerToplevel.h"
#include "player/SCharacter.h"
#include "player/ScriptPlayer.h"
#include "player/TagCode.h"
#include "text/layout/GlyphBuffer.h"
#include "text/layout/LayoutParagraph.h"
#include "text/layout/LocaleTable.h"
#include "text/layout/TextEngineGlue.h"
#include "text/layout/fonts/SfntFont.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

using coreplayer::LayoutParagraph;

// The code points of UTF-16 text; an unpaired surrogate reads as -1 (the library's
// input error).
int32_t paragraphUtf16Reader(const char16_t* text, int32_t* position, int32_t end) {
    const char16_t unit = text[(*position)++];
    if (unit >= 0xD800 && unit < 0xDC00 && *position < end && text[*position] >= 0xDC00 &&
        text[*position] < 0xE000)
        return 0x10000 + ((unit - 0xD800) << 10) + (text[(*position)++] - 0xDC00);
    return unit >= 0xD800 && unit < 0xE000 ? -1 : unit;
}

std::u16string paragraphUnits(String* text) {
    std::u16string units;
    if (!text) return units;
    units.reserve(size_t(text->length()));
    for (int32_t i = 0; i < text->length(); ++i) units.push_back(text->charAt(i));
    return units;
}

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

// The face of the fourth-form font of a name and style among the fonts of the movie
// whose code runs, then of the root movie; null when neither has one with font data.
const coreplayer::SfntFont* embeddedFace(Toplevel* toplevel, coreplayer::TextEngineGlue* glue,
                                         const std::string& name, bool bold, bool italic) {
    auto* owner = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel);
    coreplayer::PlayerAvmCore* vm = owner ? owner->playerCore() : nullptr;
    coreplayer::CorePlayer* player = vm ? vm->player() : nullptr;
    if (!player) return nullptr;
    for (coreplayer::ScriptPlayer* movie : {scriptCharacterMovie(player), player->rootMovie}) {
        if (!movie || !movie->parser.buffer) continue;
        const coreplayer::SCharacter* font =
            movie->findFont(name.c_str(), (bold ? 1 : 0) | (italic ? 2 : 0), true, false);
        if (!font || font->tagCode != coreplayer::TagCode::DefineFont4 ||
            !(font->fontFlags & coreplayer::SCharacter::kFourthFormHasData) || font->dataPos < 0)
            continue;
        const int64_t available = movie->parser.bufferLength() - int64_t(font->dataPos);
        const int64_t length = std::min<int64_t>(int64_t(font->dataLength), available);
        if (length <= 0) continue;
        if (const coreplayer::SfntFont* face =
                glue->embeddedFace(movie->parser.buffer->data + font->dataPos, size_t(length)))
            return face;
    }
    return nullptr;
}

}  // namespace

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
        size_t comma = names.find(u',', at);
        const bool last = comma == std::u16string::npos;
        size_t end = last ? names.size() : comma;
        while (end > at && (names[end - 1] == u' ' || names[end - 1] == u'\t')) --end;
        if (end == at) return glue->notdefFont();
        const std::string name = paragraphUtf8(names.substr(at, end - at));
        if (description->fontLookup == 1) {
            if (const coreplayer::SfntFont* face = embeddedFace(toplevel, glue, name, bold, italic))
                return face;
        } else {
            const std::string family = paragraphDeviceFamily(name);
            const char* mapped = coreplayer::mapDeviceFontName(family.c_str(), bold, italic);
            std::u16string key16;
            for (const char* c = mapped; *c; ++c) key16.push_back(char16_t(uint8_t(*c)));
            coreplayer::DeviceFontKey key;
            key.name = reinterpret_cast<const uint16_t*>(key16.data());
            key.length = uint32_t(key16.size());
            key.bold = bold;
            key.italic = italic;
            coreplayer::TextEngineError error = 0;
            if (coreplayer::SfntFont* face = glue->deviceFace(&error, key)) return face;
        }
        if (last) return glue->notdefFont();
        at = comma + 1;
    }
}

void TextBlockObject::prepareLineCreationData() {
    dropParagraph();
    coreplayer::TextEngineGlue* support = glue();
    if (!support) toplevel()->throwError(coreplayer::PlayerErrorId::TextLayoutInternal);
    coreplayer::TextEngineError error = 0;
    m_paragraph = LayoutParagraph::create(support->allocator(), &error, uint32_t(bidiLevel));
    if (!m_paragraph) {
        const int32_t id = coreplayer::textEngineScriptErrorId(error, false);
        toplevel()->throwError(id ? id : coreplayer::PlayerErrorId::TextLayoutInternal);
    }
    const uint32_t compatibility = compatibilityWord();
    ContentElementObject* last = nullptr;
    if (m_content) buildContent(m_content, last, compatibility);
    const int32_t length = coreplayer::runLength(m_paragraph);
    auto* group = dynamic_cast<GroupElementObject*>(m_content.get());
    if (group && group->elementFormat()) {
        applyBreakAttributes(0, 0, group->elementFormat());
        applyBreakAttributes(length, length, group->elementFormat());
    } else if (last && last->elementFormat()) {
        applyBreakAttributes(length, length, last->elementFormat());
    }
    LayoutParagraph::analyzeText(m_paragraph, 0, length);
    throwLayoutError(false);
}

void TextBlockObject::buildContent(ContentElementObject* element, ContentElementObject*& last,
                                   uint32_t compatibility) {
    if (element->get_eventMirror()) hasEventMirrors = true;
    const int32_t p = coreplayer::runLength(m_paragraph);
    if (auto* text = dynamic_cast<TextElementObject*>(element)) {
        String* raw = text->text();
        if (!raw || raw->length() == 0) return;
        if (!text->elementFormat())
            toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::NullElementFormat);
        const std::u16string units = paragraphUnits(raw);
        LayoutParagraph::appendText(m_paragraph, units.data(), 0, int32_t(units.size()), paragraphUtf16Reader,
                                    uint32_t(text->beginIndex()));
        throwLayoutError(true);
        const int32_t q = coreplayer::runLength(m_paragraph);
        if (q - p < int32_t(units.size())) hasSurrogates = true;
        applyElementFormat(p, q, text->elementFormat());
        if (last) {
            // The boundary with the previous element takes the breaks of the nearest
            // group holding both when it has a format, else the previous element's.
            ElementFormatObject* boundary = last->elementFormat();
            for (GroupElementObject* g = text->groupElement(); g; g = g->groupElement()) {
                bool holdsLast = false;
                for (ContentElementObject* up = last; up; up = up->groupElement())
                    if (up == g) holdsLast = true;
                if (holdsLast) {
                    if (g->elementFormat()) boundary = g->elementFormat();
                    break;
                }
            }
            if (boundary) applyBreakAttributes(p, p, boundary);
        }
        last = element;
    } else if (auto* groupElement = dynamic_cast<GroupElementObject*>(element)) {
        for (int32_t i = 0; i < groupElement->count(); ++i)
            if (ContentElementObject* child = groupElement->childAt(i))
                buildContent(child, last, compatibility);
    } else if (auto* graphic = dynamic_cast<GraphicElementObject*>(element)) {
        if (!(compatibility & 4u) && !graphic->get_graphic()) return;
        ElementFormatObject* format = graphic->elementFormat();
        if (!format) toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::NullElementFormat);
        coreplayer::GraphicBox box;
        box.left = 0;
        box.right = textEngineUnits(graphic->get_elementWidth());
        box.top = -textEngineUnits(graphic->get_elementHeight());
        box.bottom = 0;
        LayoutParagraph::appendInlineObject(m_paragraph, uint32_t(graphic->beginIndex()), graphic, box);
        throwLayoutError(true);
        applyElementFormat(p, p + 1, format);
        coreplayer::setCharRotation(m_paragraph, p, graphic->textRotation);
        if (last && last->elementFormat()) applyBreakAttributes(p, p, last->elementFormat());
        last = element;
        return;
    } else {
        toplevel()->throwArgumentError(ErrorId::ParameterOfWrongType);
    }
    const int32_t q = coreplayer::runLength(m_paragraph);
    if (q > p && element->textRotation != 0) {
        coreplayer::makeGroup(m_paragraph->buffer, p, q);
        coreplayer::setCharRotation(m_paragraph, p, element->textRotation);
    }
}

void TextBlockObject::applyElementFormat(int32_t begin, int32_t end, ElementFormatObject* format) {
    coreplayer::TextEngineGlue* support = glue();
    const double size = format->fontSize == 0 ? 12.0 : format->fontSize;
    FontDescriptionObject* description = format->fontDescription();
    const coreplayer::SfntFont* font = resolveFont(toplevel(), support, description);
    const uint32_t alignment =
        format->alignmentBaseline == 6 ? format->dominantBaseline : format->alignmentBaseline;
    const int32_t shift = -textEngineUnits(format->baselineShift);
    const int32_t trackingRight = int32_t(format->trackingRight / size * 2048 + 0.5);
    const int32_t trackingLeft = int32_t(format->trackingLeft / size * 2048 + 0.5);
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
        if (!LayoutParagraph::isTextChar(m_paragraph, i)) continue;
        coreplayer::setCharFont(m_paragraph, i, font);
        coreplayer::setCharLocale(m_paragraph, i, locale);
        coreplayer::setCharDigitCase(m_paragraph, i, format->digitCase);
        coreplayer::setCharDigitWidth(m_paragraph, i, format->digitWidth);
        coreplayer::setCharRotation(m_paragraph, i, format->textRotation);
        // Uppercase, lowercase and caps with small caps (4 to 6) change the text
        // itself, which the layout stages here do not offer: those keep the default.
        coreplayer::setCharCase(m_paragraph, i, format->typographicCase <= 3 ? format->typographicCase : 0);
    }
    applyBreakAttributes(begin, end - 1, format);
}

void TextBlockObject::applyBreakAttributes(int32_t first, int32_t last, ElementFormatObject* format) {
    for (int32_t i = first; i <= last; ++i) {
        coreplayer::setCharBreakAttribute(m_paragraph, i, format->breakOpportunity);
        coreplayer::setCharLigatureLevel(m_paragraph, i, format->ligatureLevel);
        coreplayer::setCharKerning(m_paragraph, i, format->kerning);
    }
}

void TextBlockObject::computeLineMetrics(int32_t start, int32_t end, bool vertical,
                                         coreplayer::LayoutLineMetrics* out) {
    *out = coreplayer::LayoutLineMetrics{};
    const coreplayer::SfntFont* font = nullptr;
    int32_t size = 0;
    if (m_baselineFontDescription) {
        font = resolveFont(toplevel(), glue(), m_baselineFontDescription);
        size = textEngineUnits(baselineFontSize);
    } else if (m_paragraph) {
        const coreplayer::GlyphBuffer* buffer = m_paragraph->buffer;
        for (int32_t i = start; i < end && i < buffer->count; ++i) {
            const uint32_t kind = LayoutParagraph::charKind(m_paragraph, i);
            if (kind == coreplayer::kGlyphKindGraphic || kind == coreplayer::kGlyphKindGroup) continue;
            if (!LayoutParagraph::isTextChar(m_paragraph, i))
                toplevel()->throwError(coreplayer::PlayerErrorId::TextLayoutInternal);
            const coreplayer::GlyphRecord& record = buffer->records[i];
            if (record.fontSize > size) {
                size = record.fontSize;
                font = static_cast<const coreplayer::SfntFont*>(record.face);
            }
        }
    }
    if (!font) return;
    LayoutParagraph::lineMetrics(font, size, baselineZero, vertical, out);
    if (baselineZero <= 2) {
        out->ascent = out->baselines[0];
        out->descent = out->baselines[2];
    } else {
        out->ascent = out->baselines[4];
        out->descent = out->baselines[5];
    }
}

}  // namespace Quenvar

// The formats a text field takes from its DefineEditText record and the font character it
// names.

#include <algorithm>
#include <optional>
#include <string>

#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "text/classic/EDevice.h"
#include "text/classic/RichEdit.h"

namespace textclassic {

namespace {

using coreplayer::SCharacter;

// The font flag bits a character format keeps: double-byte, italic, bold.
constexpr uint8_t kFontDoubleByte = 0x40;
constexpr uint8_t kFontStyleBits = 0x03;

uint32_t argbOf(const EditTextRecord& record) {
    if (!record.has(kHasTextColor)) return ECharFormat::kOpaqueBlack;
    return (record.colorRgba & 0xFF) << 24 | record.colorRgba >> 8;
}

}  // namespace

// A second- or third-form font's name: the body after its id holds the flags, language
// and name-length bytes, then the name. Empty when the body does not hold it whole.
std::optional<std::string> embeddedFontName(const SCharacter& font) {
    const coreplayer::ScriptPlayer* movie = font.movie;
    const Zunder::SharedDataBuffer* buffer = movie ? movie->parser.buffer : nullptr;
    if (!buffer || !buffer->data || !font.fontBody.isSet() || font.fontBody.pos > buffer->length)
        return std::nullopt;
    const int64_t available =
        std::min<int64_t>(font.fontBody.length, int64_t(buffer->length) - font.fontBody.pos);
    const uint8_t* body = buffer->data + font.fontBody.pos;
    if (available < 3 || available - 3 < body[2]) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(body + 3), body[2]);
}

int32_t RichEdit::getFontLanguageCode() {
    constexpr int32_t kLatin = 1;
    if (!hasOwner() || !movie_) return kLatin;
    const EditTextRecord& record = *ownerRecord;
    const bool fontClasses = (movie_->fileAttributes & coreplayer::ScriptPlayer::kScript3) != 0;
    const SCharacter* font = nullptr;
    if (record.has(kHasFont))
        font = movie_->findCharacter(record.fontId);
    else if (record.has(kHasFontClass) && fontClasses && hooks)
        font = hooks->fontForClass(*this, record.fontClass);
    if (!font || font->type != coreplayer::CharacterType::Font) return kLatin;
    if (font->tagCode != coreplayer::TagCode::DefineFont2 &&
        font->tagCode != coreplayer::TagCode::DefineFont3)
        return font->fontInfoCode ? font->languageCode : kLatin;
    if (!font->fontBody.isSet()) {
        if (movie_->player) movie_->player->signalResourceLimitHit();
        return kLatin;
    }
    if (swfVersion < 6) return (font->fontFlags & kFontDoubleByte) ? 2 : kLatin;
    return font->languageCode;
}

void RichEdit::applyRecordFormats(ECharFormat& format, EParaFormat* paragraph) {
    format.setUrl(u"", false);
    format.setTarget("");
    if (!hasOwner()) {
        format.color = ECharFormat::kOpaqueBlack;
        return;
    }
    const EditTextRecord& record = *ownerRecord;
    const bool fontClasses = movie_ && (movie_->fileAttributes & coreplayer::ScriptPlayer::kScript3) != 0;
    const bool byClass = !record.has(kHasFont) && record.has(kHasFontClass) && fontClasses;
    const bool heightRead = record.has(kHasFont) || byClass;
    if (heightRead) {
        format.size = -int32_t(record.fontHeight);
        format.invalidate();
    }
    if (swfVersion >= 8 && paragraph && record.has(kHasLayout)) {
        paragraph->align = storage::TextAlign(record.align & 3);
        paragraph->leftMargin = record.leftMargin;
        paragraph->rightMargin = record.rightMargin;
        paragraph->indent = record.indent;
        paragraph->leading = record.leading;
    }
    const uint32_t color = argbOf(record);
    format.color = color;
    if (!movie_) return;

    const SCharacter* font = nullptr;
    if (byClass) {
        font = hooks->fontForClass(*this, record.fontClass);
        if (!font) return;
    } else if (record.has(kHasFont) && record.fontId != 0) {
        font = movie_->findCharacter(record.fontId);
    } else {
        // A record cut inside its font fields keeps the height it was cut to.
        format.set(kDefaultFontName, heightRead ? format.size : kDefaultFontSize, 0, color, swfVersion);
        return;
    }
    if (!font || font->type != coreplayer::CharacterType::Font ||
        font->tagCode == coreplayer::TagCode::DefineFont4)
        return;
    // The first form keeps its name in a font-info record, which the dictionary does not
    // keep whole: such a font leaves the name and style as they are.
    if (font->tagCode != coreplayer::TagCode::DefineFont2 &&
        font->tagCode != coreplayer::TagCode::DefineFont3)
        return;
    coreplayer::CorePlayer* player = movie_->player;
    const std::optional<std::string> name = embeddedFontName(*font);
    if (!name) {
        if (player) player->signalResourceLimitHit();
        return;
    }
    format.setFontName(*name, swfVersion);
    const uint32_t style = has(kHtml) ? 0 : font->fontFlags & kFontStyleBits;
    format.flags = (font->fontFlags & kFontDoubleByte) | style;
    format.invalidate();
}

}  // namespace textclassic

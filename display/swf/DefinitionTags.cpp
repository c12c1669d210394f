// The definition tags: each creates or completes one character and keeps the place of
// the rest of its tag, which the character's consumers read later. Bitmaps, sounds,
// fonts, texts and videos are kept, not decoded: their decoders are built elsewhere.

#include <new>

#include "base/geom/CoordinateUnits.h"
#include "display/list/DisplayList.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

namespace {

// Unlike `setCharacterData`, this answers a position already past the tag's end with an empty span
// and leaves the parser's overrun flag alone. The position is the parser's own, without
// `dataOffset` added.
SCharacter::DataSpan restOf(const SParser& parser) {
    SCharacter::DataSpan span;
    span.pos = parser.pos;
    span.length = parser.pos <= parser.tagEnd ? static_cast<uint32_t>(parser.tagEnd - parser.pos) : 0;
    return span;
}

}  // namespace

// Keeps the unread rest of the tag as the character's data, so a handler calls it after reading
// the fields it stores itself. With the parser at 120, the tag ending at 150 and `dataOffset`
// 1000, the character gets position 120, length 30 and offset 1120. A parser exactly at the end
// gives length 0; one past it raises overrun and stores nothing, which also keeps the unsigned
// length from wrapping.
void ScriptThread::setCharacterData(SCharacter* character) {
    if (parser.pos > parser.tagEnd) {
        parser.overrun = 1;
        return;
    }
    character->dataPos = parser.pos;
    character->dataLength = static_cast<uint32_t>(parser.tagEnd - parser.pos);
    character->dataOffset = parser.pos + dataOffset;
}

// DefineShape4 carries edge bounds apart from the shape's bounds, then a flags byte; for the other
// codes the bounds serve as both. When `createCharacter` gives null the rest of the tag is left
// unread.
void ScriptThread::defineShape(uint16_t code) {
    SCharacter* shape = movie->createCharacter(parser.getWord());
    if (!shape) return;
    shape->type = CharacterType::Shape;
    shape->tagCode = code;
    parser.getRect(shape->bounds);
    shape->edgeBounds = shape->bounds;
    if (code == TagCode::DefineShape4) {
        parser.getRect(shape->edgeBounds);
        shape->shapeFlags = parser.getByte();
    }
    setCharacterData(shape);
}

// DefineMorphShape2 stores start bounds, end bounds, start edge bounds, end edge bounds and flags
// in that order, so the reads cannot be regrouped by shape. The copies made first are what the
// older tag keeps.
void ScriptThread::defineMorphShape(uint16_t code) {
    SCharacter* morph = movie->createCharacter(parser.getWord());
    if (!morph) return;
    morph->type = CharacterType::MorphShape;
    morph->tagCode = code;
    parser.getRect(morph->bounds);
    morph->edgeBounds = morph->bounds;
    parser.getRect(morph->endBounds);
    morph->endEdgeBounds = morph->endBounds;
    if (code == TagCode::DefineMorphShape2) {
        parser.getRect(morph->edgeBounds);
        parser.getRect(morph->endEdgeBounds);
        morph->shapeFlags = parser.getByte();
    }
    setCharacterData(morph);
}

void ScriptThread::defineButton(uint16_t code) {
    SCharacter* button = movie->createCharacter(parser.getWord());
    if (!button) return;
    button->type = CharacterType::Button;
    button->tagCode = code;
    // Cleared so that later tags can fill them: `defineButtonPart` leaves a span that is already
    // set alone.
    button->buttonSound = {};
    button->buttonColorTransform = {};
    if (code == TagCode::DefineButton2) button->trackAsMenu = parser.getByte() & 1;
    setCharacterData(button);
}

// The button must come from an earlier tag: an unknown id, another kind of character or an overrun
// while reading the id is ignored.
void ScriptThread::defineButtonPart(bool sound) {
    SCharacter* button = movie->findCharacter(parser.getWord());
    if (!button || button->type != CharacterType::Button || parser.overrun) return;
    SCharacter::DataSpan& part = sound ? button->buttonSound : button->buttonColorTransform;
    if (!part.isSet()) part = restOf(parser);
}

void ScriptThread::defineSprite() {
    SCharacter* sprite = movie->createCharacter(parser.getWord());
    if (!sprite) return;
    sprite->type = CharacterType::Sprite;
    sprite->tagCode = TagCode::DefineSprite;
    sprite->frameCount = parser.getWord();
    // The nested tags follow the id and the frame count, two bytes each, so a tag body of 100
    // bytes leaves a stream of 96.
    sprite->streamLength = parser.tagEnd - parser.pos;
    sprite->initActionsDone = false;
    setCharacterData(sprite);
}

// A bitmap's data starts at the tag's long header, 8 bytes before the position after
// the id: the bitmap decoder reads that header again (and refuses a short one).
void ScriptThread::defineBits(uint16_t code) {
    uint16_t id = parser.getWord();
    int32_t afterId = parser.pos;
    // Tested before the character is made, so a refused tag leaves no character behind and
    // `dataPos` cannot go negative.
    if (parser.overrun || afterId < 8) {
        parser.overrun = 1;
        return;
    }
    SCharacter* bitmap = movie->createCharacter(id);
    if (!bitmap) return;
    bitmap->type = CharacterType::Bitmap;
    bitmap->tagCode = code;
    // The long header is 6 bytes and the id 2: with the parser at 58 after the id, the data begins
    // at 50, and its length counts the header and the id as well as the image.
    bitmap->dataPos = afterId - 8;
    bitmap->dataLength = static_cast<uint32_t>(parser.tagEnd - bitmap->dataPos);
    bitmap->dataOffset = bitmap->dataPos + dataOffset;
}

// The first tables tag counts for the whole movie. The flag records that, not the span, so even an
// empty first tag shuts out later ones.
void ScriptThread::jpegTables() {
    if (movie->jpegTablesSet) return;
    movie->jpegTablesSet = true;
    movie->jpegTables = restOf(parser);
}

void ScriptThread::defineFont() {
    SCharacter* font = movie->createCharacter(parser.getWord());
    if (!font) return;
    font->type = CharacterType::Font;
    font->tagCode = TagCode::DefineFont;
    setCharacterData(font);
    // Cleared so that a later font info tag can supply it; `defineFontInfo` fills the span only
    // while it is unset.
    font->fontInfo = {};
    // A refused offset table is reported to the player, but the font stays defined.
    if (!parser.checkOffsetTable(0, 0)) player->signalResourceLimitHit();
}

// Three overlapping spans of the tag are kept, each taken when the parser reaches its start:
// `fontBody` from the flags byte, `deviceFontInfo` from the name's length byte, and the character
// data from the glyph offset table. Moving a read across one of these points shifts what the
// span's consumers see.
void ScriptThread::defineFont2(uint16_t code) {
    SCharacter* font = movie->createCharacter(parser.getWord());
    if (!font) return;
    font->type = CharacterType::Font;
    font->tagCode = code;
    font->fontBody = restOf(parser);
    font->fontFlags = parser.getByte();
    uint8_t language = parser.getByte();
    // Up to version 5 the language byte is read but ignored, and flag 0x40 picks 2 or 1. Later
    // movies use the byte itself, with 0 taken as 1.
    if (movie->swfVersion <= 5)
        language = (font->fontFlags & 0x40) ? 2 : 1;
    else if (language == 0)
        language = 1;
    font->languageCode = language;
    if (!font->deviceFontInfo.isSet()) {
        font->deviceFontInfo = restOf(parser);
        font->deviceFontInfoCode = code;
    }
    int32_t nameLength = parser.getByte();
    int32_t namePos = parser.pos;
    parser.skipBytes(nameLength);
    // The name is passed on as a place in the buffer, so it is registered only when skipping it
    // did not overrun.
    if (parser.overrun) return;
    // Flags 1 and 2 keep their values and 0x20 becomes 64: flags of 0x23 give style 67.
    int style =
        (font->fontFlags & 1 ? 1 : 0) | (font->fontFlags & 2 ? 2 : 0) | (font->fontFlags & 0x20 ? 64 : 0);
    movie->registerFontName(font, parser.bytesAt(namePos), nameLength, style, false);
    font->glyphCount = parser.getWord();
    // `readFontTables` finds its way by the glyph count, so the offset table has to pass first. On
    // failure the font remains defined and named, but gets no character data or glyph codes.
    if (!parser.checkOffsetTable(font->glyphCount, font->fontFlags)) {
        player->signalResourceLimitHit();
        return;
    }
    // Has to come before `readFontTables`, which measures every position from the `dataPos` set
    // here.
    setCharacterData(font);
    readFontTables(font);
}

// The code table lies at the offset that the entry after the last glyph names; when
// that is inside the tag, the codes are read (the alignment zones are keyed by them),
// and with the layout flag the metrics, advances, glyph bounds and kerning pairs that
// follow. A layout read past the tag reports the movie as failed.
void ScriptThread::readFontTables(SCharacter* font) {
    const bool wideOffsets = font->fontFlags & SCharacter::kFontWideOffsets;
    const bool wideCodes = font->fontFlags & SCharacter::kFontWideCodes;
    SParser tables;
    // Skips one entry per glyph: with 3 glyphs the code table's own entry lies 12 bytes after
    // `dataPos` for wide offsets and 6 for narrow ones.
    tables.attachShared(parser, font->dataPos + font->glyphCount * (wideOffsets ? 4 : 2), parser.tagEnd);
    uint32_t codeTableOffset = wideOffsets ? tables.getDWord() : tables.getWord();
    // Offsets count from the start of the offset table, which is `dataPos`. The sum is made in 64
    // bits because a wide offset may not fit a 32-bit position; once it is known to lie below the
    // tag's end, the narrowing below loses nothing.
    int64_t codeTablePos = static_cast<int64_t>(font->dataPos) + codeTableOffset;
    if (tables.overrun || codeTablePos >= parser.tagEnd) return;
    tables.pos = static_cast<int32_t>(codeTablePos);
    auto readCode = [&] { return wideCodes ? tables.getWord() : static_cast<uint16_t>(tables.getByte()); };
    // Standing exactly at the end is fine after a last read. The loops test before they read, so
    // one value may be read across the end; the check after the tables catches that.
    auto inTag = [&] { return !tables.overrun && tables.pos <= parser.tagEnd; };
    for (int32_t i = 0; i < font->glyphCount && inTag(); ++i) font->glyphCodes.push_back(readCode());
    if (font->fontFlags & SCharacter::kFontHasLayout) {
        auto layout = std::make_unique<SCharacter::FontLayout>();
        layout->ascent = static_cast<int16_t>(tables.getWord());
        layout->descent = static_cast<int16_t>(tables.getWord());
        layout->leading = static_cast<int16_t>(tables.getWord());
        for (int32_t i = 0; i < font->glyphCount && inTag(); ++i)
            layout->advances.push_back(static_cast<int16_t>(tables.getWord()));
        for (int32_t i = 0; i < font->glyphCount && inTag(); ++i) {
            SRECT bounds;
            tables.getRect(bounds);
            layout->glyphBounds.push_back(bounds);
        }
        int32_t kerningCount = tables.getWord();
        for (int32_t i = 0; i < kerningCount && inTag(); ++i) {
            uint32_t first = readCode();
            uint32_t second = readCode();
            int16_t adjustment = static_cast<int16_t>(tables.getWord());
            // Tested again after the reads, so a pair cut off by the tag's end is not stored. The
            // first code takes the key's high half: 65 then 86 gives 0x00410056. A repeated pair
            // keeps its last adjustment.
            if (inTag()) layout->kerning[first << 16 | second] = adjustment;
        }
        // Stored even when cut short, because the check below tells the two kinds of failure apart
        // by whether the font has a layout.
        font->layout = std::move(layout);
    }
    // Without the layout the code table is read for the zones alone: a short one is
    // dropped rather than failing a movie that would play without it.
    if (!inTag()) {
        if (font->layout)
            parser.overrun = 1;
        else
            font->glyphCodes.clear();
    }
}

void ScriptThread::defineFontInfo(uint16_t code) {
    SCharacter* font = movie->findCharacter(parser.getWord());
    if (!font || font->type != CharacterType::Font) return;
    // Taken before the name is read, so the span begins at the name's length byte, and it is kept
    // even if the rest of the tag overruns.
    if (!font->deviceFontInfo.isSet()) {
        font->deviceFontInfo = restOf(parser);
        font->deviceFontInfoCode = code;
    }
    int32_t nameLength = parser.getByte();
    int32_t namePos = parser.pos;
    parser.skipBytes(nameLength);
    uint8_t infoFlags = parser.getByte();
    // DefineFontInfo2 has a language byte, which must be read before `fontInfo` is taken, since
    // that span begins right after it. For the other code flag 0x40 picks 2 or 1.
    uint8_t language = code == TagCode::DefineFontInfo2 ? parser.getByte() : ((infoFlags & 0x40) ? 2 : 1);
    if (parser.overrun) return;
    if (!font->fontInfo.isSet()) font->fontInfo = restOf(parser);
    font->fontInfoCode = code;
    font->languageCode = language;
    // The first two style bits sit one place higher than in `defineFont2`: 2 becomes 1, 4 becomes
    // 2 and 0x20 again becomes 64, so flags of 0x26 give 67.
    int style = (infoFlags & 2 ? 1 : 0) | (infoFlags & 4 ? 2 : 0) | (infoFlags & 0x20 ? 64 : 0);
    movie->registerFontName(font, parser.bytesAt(namePos), nameLength, style, false);
}

void ScriptThread::defineFont4() {
    SCharacter* font = movie->createCharacter(parser.getWord());
    if (!font) return;
    font->type = CharacterType::Font;
    font->tagCode = TagCode::DefineFont4;
    font->fontFlags = parser.getByte();
    int32_t namePos = parser.pos;
    const char* name = parser.getString();
    if (!name) return;
    // Leaves out the terminating zero: a name starting at 200 with its zero at 205 leaves the
    // parser at 206 and has length 5.
    int32_t nameLength = parser.pos - 1 - namePos;
    movie->registerFontName(font, parser.bytesAt(namePos), nameLength, font->fontFlags & 3, true);
    // Without flag 4 the font is registered by name but gets no character data.
    if (font->fontFlags & 4) setCharacterData(font);
}

// One zone record per glyph code, read once per font: a count of entries, of which the
// first two are kept when there are at least two, then a mask byte. A record that runs
// past the tag discards the zones and the font's glyphs and reports the movie as failed.
void ScriptThread::defineFontAlignZones() {
    SCharacter* font = movie->findCharacter(parser.getWord());
    if (!font || font->type != CharacterType::Font) return;
    // Taken from each of these tags, although the zones are read once; a byte of 0x80 gives hint
    // 2.
    font->csmHint = parser.getByte() >> 6;
    if (font->alignZonesRead) return;
    font->alignZonesRead = true;
    // Records match glyphs by order alone, so this depends on the codes `readFontTables` left in
    // the font; with none, no record is read.
    for (uint16_t code : font->glyphCodes) {
        SCharacter::AlignZone zone;
        int32_t entryCount = parser.getByte();
        int32_t skipped = entryCount;
        // Entries are 4 bytes each. A count of 5 keeps two and skips 12 bytes, a count of 1 keeps
        // none and skips 4, so the mask byte is found either way.
        if (entryCount >= 2) {
            zone.entries[0] = parser.getDWord();
            zone.entries[1] = parser.getDWord();
            skipped = entryCount - 2;
        }
        parser.skipBytes(4 * skipped);
        zone.mask = parser.getByte();
        if (parser.overrun || parser.pos > parser.tagEnd) break;
        font->alignZones[code] = zone;
    }
    if (parser.overrun || parser.pos > parser.tagEnd) {
        font->alignZones.clear();
        font->glyphCodes.clear();
        font->layout.reset();
        font->glyphCount = 0;
        // The failure goes to the player instead of staying in the parser, so the flag is lowered
        // once the font's glyph tables are emptied.
        parser.overrun = 0;
        player->signalResourceLimitHit();
    }
}

void ScriptThread::csmTextSettings() {
    SCharacter* text = movie->findCharacter(parser.getWord());
    if (!text || (text->type != CharacterType::Text && text->type != CharacterType::EditText) ||
        parser.overrun)
        return;
    // Later settings replace earlier ones, unlike the button and font info spans, which keep the
    // first.
    text->textSettings = restOf(parser);
}

void ScriptThread::defineText(uint16_t code) {
    SCharacter* text = movie->createCharacter(parser.getWord());
    if (!text) return;
    text->type = CharacterType::Text;
    text->tagCode = code;
    parser.getRect(text->bounds);
    text->edgeBounds = text->bounds;
    setCharacterData(text);
}

void ScriptThread::defineEditText() {
    SCharacter* text = movie->createCharacter(parser.getWord());
    if (!text) return;
    text->type = CharacterType::EditText;
    text->tagCode = TagCode::DefineEditText;
    parser.getRect(text->bounds);
    text->edgeBounds = text->bounds;
    setCharacterData(text);
    // The two flag bytes are read through a second reader because the kept data starts with them
    // and `parser` must stay there. A tag too short for them raises overrun in the second reader
    // alone and leaves `editTextFlags` as it was.
    SParser flagReader;
    flagReader.attachShared(parser, parser.pos, parser.tagEnd);
    flagReader.getByte();
    uint8_t secondFlags = flagReader.getByte();
    if (flagReader.overrun) return;
    text->editTextFlags = secondFlags;
    // A clear bit 0 means the field is drawn with device fonts instead of font outlines; one such
    // field marks the player's whole display list.
    if (!(secondFlags & 1)) player->displayList.hasDeviceText = true;
}

void ScriptThread::defineSound(uint16_t code) {
    uint16_t id = parser.getWord();
    SCharacter* sound = movie->createCharacter(id);
    if (!sound) return;
    sound->type = CharacterType::Sound;
    sound->tagCode = code;
    sound->soundFormat = parser.getByte();
    sound->sampleCount = parser.getDWord();
    int compression = sound->soundFormat >> 4;
    // The format's high four bits name the compression. Codes 0 to 8 and 11 pass; for the rest,
    // the character made above is dropped again.
    if (compression == 9 || compression == 10 || compression >= 12) {
        movie->freeCharacter(id, true);
        return;
    }
    // The sounds `writeEventSoundMovie` builds have format byte 0x2F, so the compression is 2 and
    // the seek word is read here; the kept data then starts at the first MP3 frame.
    if (compression == 2) sound->mp3SeekSamples = parser.getWord();
    sound->loadedSound = code == TagCode::LoadedSound;
    setCharacterData(sound);
}

void ScriptThread::defineVideoStream() {
    uint16_t id = parser.getWord();
    SCharacter* video = movie->createCharacter(id);
    if (!video) return;
    video->type = CharacterType::VideoStream;
    video->tagCode = TagCode::DefineVideoStream;
    video->frameCount = parser.getWord();
    int32_t width = parser.getWord();
    int32_t height = parser.getWord();
    // The size comes in pixels and is kept in twips, 20 to a pixel: 320 by 240 becomes 6400 by
    // 4800. Sides of 16 bits cannot overflow the product.
    video->bounds = {0, width * kTwipsPerPixel, 0, height * kTwipsPerPixel};
    video->edgeBounds = video->bounds;
    video->videoFlags = uint8_t(parser.getByte() & ~SCharacter::kVideoSmoothing);
    video->codecId = parser.getByte();
    // Matches no frame: the count is at most 65535, so the last index is at most 65534.
    video->lastDecodedFrame = 0xFFFF;
    if (video->frameCount > 0) {
        // One span for each declared frame. The count comes from the file, so a failed allocation
        // gives null instead of throwing, and the character is dropped. A count of 0 allocates
        // nothing.
        video->videoFrames = new (std::nothrow) SCharacter::DataSpan[video->frameCount];
        if (!video->videoFrames) {
            movie->freeCharacter(id, true);
            return;
        }
    }
    setCharacterData(video);
}

void ScriptThread::defineBinaryData() {
    SCharacter* binary = movie->createCharacter(parser.getWord());
    if (!binary) return;
    binary->type = CharacterType::BinaryData;
    binary->tagCode = TagCode::DefineBinaryData;
    // Four reserved bytes lie between the id and the data.
    parser.skipBytes(4);
    setCharacterData(binary);
}

void ScriptThread::defineScalingGrid() {
    SCharacter* character = movie->findCharacter(parser.getWord());
    // Any kind of character may have a grid, and a later tag replaces an earlier one. The
    // rectangle itself is not read here.
    if (character && !parser.overrun) character->scalingGrid = restOf(parser);
}

}  // namespace coreplayer

/*
 * Decodes a movie's bitmap characters on first use and keeps each result on its character.
 * decodedBitmap checks the tag's bytes against the movie's buffer, creates the movie's shared
 * MovieBitmaps if there is none yet, and runs its decoder. The MovieBitmaps methods answer from
 * the movie and its player, refusing or doing nothing when there is no player.
 */
#include "player/CharacterBitmaps.h"

#include <algorithm>

#include "player/CorePlayer.h"
#include "player/SCharacter.h"
#include "player/ScriptPlayer.h"
#include "render/bitmaps/SBitmapCore.h"

namespace coreplayer {

namespace {

// A bitmap tag's data starts at its long header, which names the character's own tag;
// anything else there is not the tag.
bool startsWithOwnHeader(const SCharacter& character, const uint8_t* data, int64_t available) {
    if (available < 8) return false;
    const uint16_t codeAndLength = uint16_t(data[0] | data[1] << 8);
    // The low six bits, all set, mark the long form and the upper ten hold the code: for tag code
    // 21 the bytes are 7F 05, read as 0x057F.
    return (codeAndLength & 0x3F) == 0x3F && (codeAndLength >> 6) == character.tagCode;
}

}  // namespace

bool MovieBitmaps::isBitmapSizeAllowed(int32_t width, int32_t height) {
    return movie.player && movie.player->isBitmapSizeAllowed(width, height);
}

void MovieBitmaps::signalResourceLimitHit() {
    if (movie.player) movie.player->signalResourceLimitHit();
}

render::BitmapCache* MovieBitmaps::bitmapCache() {
    return movie.player ? &movie.player->bitmapCache : nullptr;
}

bool MovieBitmaps::jpegTables(const uint8_t*& data, size_t& length) {
    const SCharacter::DataSpan& tables = movie.jpegTables;
    const SharedDataBuffer* buffer = movie.parser.buffer;
    if (!movie.jpegTablesSet || !tables.isSet() || !buffer || !buffer->data || buffer->length < 0 ||
        int64_t(tables.pos) + tables.length > buffer->length) {
        return false;
    }
    data = buffer->data + tables.pos;
    length = tables.length;
    return true;
}

render::SBitmapCore* SCharacter::decodedBitmap() {
    if (bitmapCore) return bitmapCore;
    if (type != CharacterType::Bitmap || !movie || dataPos < 0) return nullptr;
    SharedDataBuffer* buffer = movie->parser.buffer;
    if (!buffer || !buffer->data || buffer->length < 0 || dataPos >= buffer->length) return nullptr;
    // A tag that runs past the buffer is cut to what is there: 100 bytes at position 950 of 1000
    // leave 50.
    const int64_t available = std::min<int64_t>(dataLength, int64_t(buffer->length) - dataPos);
    const uint8_t* tag = buffer->data + dataPos;
    if (!startsWithOwnHeader(*this, tag, available)) return nullptr;
    if (!movie->characterBitmaps) movie->characterBitmaps = new MovieBitmaps(*movie);
    bitmapCore = new render::SBitmapCore(buffer, tag, int32_t(available));
    movie->characterBitmaps->decoder.decodeSync(*bitmapCore, true);
    return bitmapCore;
}

void SCharacter::releaseDecodedBitmap() {
    // Pointers handed out by decodedBitmap dangle after this; its next call decodes anew.
    delete bitmapCore;
    bitmapCore = nullptr;
}

void ScriptPlayer::releaseCharacterBitmaps() {
    delete characterBitmaps;
    characterBitmaps = nullptr;
}

}  // namespace coreplayer

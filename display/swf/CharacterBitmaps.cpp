/*
 * Decodes a movie's bitmap characters on first use and keeps the result on the character. A
 * character's decoded bitmap is built over the movie's own tag bytes by the movie's one decoder,
 * which asks its host for limits, cache and shared JPEG tables. A second step copies the decoded
 * pixels into a canvas that its users share. The bitmaps must be released before the movie's
 * decoder.
 */
#include "display/swf/CharacterBitmaps.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"

namespace coreplayer {

namespace {

// A bitmap tag's data starts at its long header, which names the character's own tag;
// anything else there is not the tag.
bool startsWithOwnHeader(const SCharacter& character, const uint8_t* data, int64_t available) {
    if (available < 8) return false;
    // The low six bits, all set, mark a long header and the upper ten hold the tag code. Bytes 7F
    // 05 give 0x057F: the low bits are 0x3F and the code is 21.
    const uint16_t codeAndLength = uint16_t(data[0] | data[1] << 8);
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
    // The sum is taken in 64 bits so that a huge length cannot wrap round and pass the test.
    if (!movie.jpegTablesSet || !tables.isSet() || !buffer || !buffer->data || buffer->length < 0 ||
        int64_t(tables.pos) + tables.length > buffer->length) {
        return false;
    }
    // The tables are lent from the movie's buffer, not copied; on failure both outputs stay
    // untouched.
    data = buffer->data + tables.pos;
    length = tables.length;
    return true;
}

render::SBitmapCore* SCharacter::decodedBitmap() {
    if (bitmapCore) return bitmapCore;
    if (type != CharacterType::Bitmap || !movie || dataPos < 0) return nullptr;
    SharedDataBuffer* buffer = movie->parser.buffer;
    if (!buffer || !buffer->data || buffer->length < 0 || dataPos >= buffer->length) return nullptr;
    // Clamped to what the buffer holds: a length of 500 at position 900 of a 1000-byte buffer
    // becomes 100.
    const int64_t available = std::min<int64_t>(dataLength, int64_t(buffer->length) - dataPos);
    const uint8_t* tag = buffer->data + dataPos;
    if (!startsWithOwnHeader(*this, tag, available)) return nullptr;
    if (!movie->characterBitmaps) movie->characterBitmaps = new MovieBitmaps(*movie);
    // Stored before decoding, so a bitmap that fails to decode is kept too and is not tried again.
    // A non-null result therefore does not promise pixels; callers must check for them.
    bitmapCore = new render::SBitmapCore(buffer, tag, int32_t(available));
    movie->characterBitmaps->decoder.decodeSync(*bitmapCore, true);
    return bitmapCore;
}

std::shared_ptr<render::Canvas> SCharacter::libraryPixels(render::BitmapDataHost& host) {
    if (sharedLibraryPixels) return sharedLibraryPixels;
    render::SBitmapCore* library = decodedBitmap();
    if (!library) return nullptr;
    // The lock spans every read of size and pixels and is released below on each path, with or
    // without a canvas.
    library->lockBits(false);
    const int32_t width = library->getWidth(), height = library->getHeight();
    const bool transparent = library->transparent != 0;
    std::unique_ptr<render::Canvas> canvas;
    if (library->getBits() && width > 0 && height > 0 && host.isBitmapSizeAllowed(width, height))
        canvas = host.createCanvas(width, height,
                                   transparent ? render::Canvas::kAlpha32 : render::Canvas::kOpaque32);
    if (canvas && canvas->lock(nullptr, 0)) {
        for (int32_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(canvas->getPixelAddress(0, y));
            for (int32_t x = 0; row && x < width; ++x) {
                const render::RGBI p = library->fetch(x, y);
                const uint32_t alpha = transparent ? uint32_t(p.alpha) : 0xFFu;
                // Packed with alpha on top: an opaque pixel of red 0x12, green 0x34 and blue 0x56
                // becomes 0xFF123456.
                row[x] = alpha << 24 | uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue;
            }
        }
        canvas->unlock(0);
        // Kept only once filled. After a refused size or a failed allocation or lock the slot
        // stays empty, and the next call tries again.
        sharedLibraryPixels = std::move(canvas);
    }
    library->unlockBits();
    return sharedLibraryPixels;
}

void SCharacter::releaseDecodedBitmap() {
    // Drops only the character's share: a holder of the canvas keeps its pixels, while plain
    // pointers from decodedBitmap go stale with the delete below.
    sharedLibraryPixels.reset();
    delete bitmapCore;
    bitmapCore = nullptr;
}

void ScriptPlayer::releaseCharacterBitmaps() {
    delete characterBitmaps;
    characterBitmaps = nullptr;
}

}  // namespace coreplayer

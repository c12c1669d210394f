// Images and MP3 sound that arrive where a movie was asked for become movies: a small
// uncompressed movie is written around the bytes and fed to `pushData`, so the ordinary
// tag handlers define the bitmap or the sound and place it.
//
// An image movie has one frame of the image's size at 12 frames a second. For a legacy
// load it defines the image as DefineBitsJPEG2, fills a shape of the image's size with
// it and places the shape centred on the clip's origin; for a script loader it marks
// itself as script 3 content, defines the image as DefineBitsJPEG4 (with the loader's
// deblocking) and places the bitmap itself. An event-sound movie is one loaded-sound
// definition and no frame. Content whose header cannot be read, or whose size the
// player's bitmap limit refuses or a frame rectangle cannot hold, makes no movie at all:
// the load completes without content.

#include <algorithm>
#include <cmath>

#include "api/display/LoaderInfo.h"
#include "base/geom/CoordinateUnits.h"
#include "codecs/ImageCodecs.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/SwfWriter.h"
#include "display/swf/TagCode.h"
#include "media/sound/codecs/MpegAudioDecoder.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

namespace {

constexpr uint32_t kTwelveFramesPerSecond = 0x0C00;
constexpr uint16_t kImageId = 1, kShapeId = 2, kNoBitmap = 0xFFFF;
constexpr uint8_t kClippedBitmapFill = 0x41, kClippedBitmapFillNotSmoothed = 0x43;
constexpr uint8_t kJpegRestart[4] = {0xFF, 0xD9, 0xFF, 0xD8};
// A frame side of this many twips or more would not fit the RECT's 5-bit field width.
constexpr int64_t kLargestFrameSide = int64_t(1) << 30;

codecs::ImageKind imageKindOfWrap(int32_t kind) {
    switch (kind) {
        case ScriptPlayer::kWrapJpeg:
            return codecs::ImageKind::kJpeg;
        case ScriptPlayer::kWrapPng:
            return codecs::ImageKind::kPng;
        case ScriptPlayer::kWrapGif:
            return codecs::ImageKind::kGif;
        case ScriptPlayer::kWrapJpegXr:
            return codecs::ImageKind::kJpegXr;
        default:
            return codecs::ImageKind::kZqt;
    }
}

// The first position where a frame header is followed by another one, or by the end of
// the bytes; -1 when there is none.
int32_t firstMp3Frame(const uint8_t* data, int32_t length) {
    for (int32_t p = 0; p + 4 <= length; ++p) {
        MpegAudioHeaderInfo first, second;
        if (data[p] != 0xFF || !parseMpegAudioHeader(data + p, first)) continue;
        const int64_t end = int64_t(p) + first.frameBits / 8;
        if (end == length || (end + 4 <= length && parseMpegAudioHeader(data + end, second))) return p;
    }
    return -1;
}

// A MATRIX of translation only, its fields as wide as the values need and at least 16.
void writeTranslation(SwfWriter& writer, int32_t dx, int32_t dy) {
    auto width = [](int32_t v) { return 1 + SwfWriter::significantBits(uint32_t(v < 0 ? -int64_t(v) : v)); };
    const int32_t bits = std::max({16, width(dx), width(dy)});
    writer.writeBits(0, 1);  // no scale
    writer.writeBits(0, 1);  // no rotation
    writer.writeBits(uint32_t(bits), 5);
    writer.writeBits(uint32_t(dx), bits);
    writer.writeBits(uint32_t(dy), bits);
    writer.flushBits();
}

}  // namespace

int32_t ScriptPlayer::wrappedMovieVersion() const {
    const int32_t version = std::min(getSwfVersion(), 255);
    if (loaderInfo) return std::max(version, 9);
    return version > 6 ? version : 6;
}

bool ScriptPlayer::wrapWholeFile(const uint8_t* data, int32_t length, int32_t kind) {
    SwfWriter writer;
    const int32_t version = wrappedMovieVersion();
    writer.writeBytes("FWS", 3);
    writer.writeByte(uint8_t(version));
    writer.writeU32(0);
    const bool written = kind == kWrapEventMp3 ? writeEventSoundMovie(writer, data, length)
                                               : writeImageMovie(writer, data, length, kind, version);
    if (!written) return false;
    writer.patchU32(4, uint32_t(writer.size()));
    bool abort = false;
    pushData(writer.bytes(), writer.size(), &abort, true);
    return true;
}

bool ScriptPlayer::writeImageMovie(SwfWriter& writer, const uint8_t* data, int32_t length, int32_t kind,
                                   int32_t version) {
    codecs::ImageSource source;
    source.data = data;
    source.length = size_t(length);
    codecs::ImageHeader header;
    if (codecs::readImageHeader(imageKindOfWrap(kind), source, header) != codecs::DecodeStatus::kDone)
        return false;
    const int32_t width = header.width, height = header.height;
    if (width <= 0 || height <= 0 || !player->isBitmapSizeAllowed(width, height) ||
        int64_t(width) * kTwipsPerPixel >= kLargestFrameSide ||
        int64_t(height) * kTwipsPerPixel >= kLargestFrameSide)
        return false;
    const int32_t right = width * kTwipsPerPixel, bottom = height * kTwipsPerPixel;
    writer.writeRect(0, right, 0, bottom);
    writer.writeU16(kTwelveFramesPerSecond);
    writer.writeU16(1);
    const bool jpeg = kind == kWrapJpeg;
    if (!loaderInfo) {
        writer.beginTag(TagCode::DefineBitsJPEG2, true);
        writer.writeU16(kImageId);
        writer.writeBytes(data, length);
        writer.endTag();

        writer.beginTag(TagCode::DefineShape, true);
        writer.writeU16(kShapeId);
        writer.writeRect(0, right, 0, bottom);
        writer.writeByte(2);
        const uint8_t fillType = version < 8 ? kClippedBitmapFill : kClippedBitmapFillNotSmoothed;
        for (uint16_t bitmap : {kNoBitmap, kImageId}) {
            writer.writeByte(fillType);
            writer.writeU16(bitmap);
            writer.writeBitmapFillMatrix();
        }
        writer.writeByte(0);     // no line styles
        writer.writeByte(0x20);  // 2 fill index bits, 0 line index bits
        writer.writeBits(0, 1);  // a style change record
        writer.writeBits(0b00101, 5);
        const int32_t moveBits = 1 + SwfWriter::significantBits(uint32_t(std::max(right, bottom)));
        writer.writeBits(uint32_t(moveBits), 5);
        writer.writeBits(uint32_t(right), moveBits);
        writer.writeBits(uint32_t(bottom), moveBits);
        writer.writeBits(2, 2);  // fill style 1
        writer.writeStraightEdge(-right, false);
        writer.writeStraightEdge(-bottom, true);
        writer.writeStraightEdge(right, false);
        writer.writeStraightEdge(bottom, true);
        writer.writeBits(0, 6);  // end of the shape
        writer.flushBits();
        writer.endTag();

        writer.beginTag(TagCode::PlaceObject2, false);
        writer.writeByte(6);  // has character, has matrix
        writer.writeU16(1);   // depth
        writer.writeU16(kShapeId);
        writeTranslation(writer, -right / 2, -bottom / 2);
        writer.endTag();
    } else {
        writer.beginTag(TagCode::FileAttributes, true);
        writer.writeU32(kScript3);
        writer.endTag();

        writer.beginTag(TagCode::DefineBitsJPEG4, true);
        writer.writeU16(kImageId);
        writer.writeU32(uint32_t(length) + (jpeg ? 6 : 2));
        writer.writeU16(uint32_t(std::lrint(loaderInfo->deblockingFilter() * 256)) & 0xFFFF);
        if (jpeg) writer.writeBytes(kJpegRestart, sizeof kJpegRestart);
        writer.writeBytes(data, length);
        writer.endTag();

        writer.beginTag(TagCode::PlaceBitmap, true);
        writer.writeU16(kImageId);
        writer.writeU16(1);
        writer.writeRect(0, right, 0, bottom);
        writer.endTag();
    }
    writer.beginTag(TagCode::ShowFrame, false);
    writer.endTag();
    return true;
}

// The first frame's DefineBitsJPEG4 of the image defines the character here as its tag
// handler would; when the frame runs, the handler finds the id taken and leaves it.
SCharacter* ScriptPlayer::imageCharacter() {
    if (!(contentKind & kImageContent) || !loaderInfo || !parser.buffer) return nullptr;
    if (SCharacter* defined = findCharacter(kImageId))
        return defined->type == CharacterType::Bitmap ? defined : nullptr;
    SParser walker;
    walker.attachShared(parser, 8, bytesAvailable);
    SRECT frame;
    walker.getRect(frame);
    walker.getWord();
    walker.getWord();
    while (!walker.overrun) {
        const int32_t code = walker.getTagHeader(bytesAvailable);
        if (code < 0 || code == TagCode::End || code == TagCode::ShowFrame) return nullptr;
        if (code == TagCode::DefineBitsJPEG4) {
            const uint16_t id = walker.getWord();
            const int32_t afterId = walker.pos;
            if (walker.overrun || id != kImageId || afterId < 8) return nullptr;
            SCharacter* bitmap = createCharacter(id);
            if (!bitmap) return nullptr;
            bitmap->type = CharacterType::Bitmap;
            bitmap->tagCode = TagCode::DefineBitsJPEG4;
            bitmap->dataPos = afterId - 8;
            bitmap->dataLength = static_cast<uint32_t>(walker.tagEnd - bitmap->dataPos);
            bitmap->dataOffset = bitmap->dataPos + dataOffset;
            return bitmap;
        }
        walker.pos = walker.tagEnd;
    }
    return nullptr;
}

// One loaded-sound definition: MP3 at 44 kHz, 16-bit stereo, its sample count in 44.1 kHz
// units, and the bytes from the first frame on.
bool ScriptPlayer::writeEventSoundMovie(SwfWriter& writer, const uint8_t* data, int32_t length) {
    const int32_t first = firstMp3Frame(data, length);
    if (first < 0) return false;
    MpegAudioHeaderInfo frame, firstFrame;
    parseMpegAudioHeader(data + first, firstFrame);
    int64_t samples = 0;
    for (int64_t at = first; at + 4 <= length && parseMpegAudioHeader(data + at, frame);
         at += frame.frameBits / 8) {
        samples += frame.samplesPerFrame;
        if (frame.frameBits / 8 < 4) break;
    }
    writer.writeRect(0, kTwipsPerPixel, 0, kTwipsPerPixel);
    writer.writeU16(kTwelveFramesPerSecond);
    writer.writeU16(1);
    writer.beginTag(TagCode::LoadedSound, true);
    writer.writeU16(kImageId);
    writer.writeBits(2, 4);  // MP3
    writer.writeBits(3, 2);  // 44 kHz
    writer.writeBits(1, 1);  // 16-bit
    writer.writeBits(1, 1);  // stereo
    writer.writeU32(uint32_t(double(samples) * 44100 / firstFrame.sampleRate + 0.5));
    writer.writeU16(0);
    writer.writeBytes(data + first, length - first);
    writer.endTag();
    return true;
}

}  // namespace coreplayer

/*
 * Takes a ZQT block from a script byte array to the GPU in three stages. checkZqtHeader finds the
 * block's extent and version, decodeCompressed turns its bytes into an image the device can
 * sample, and uploadDecoded copies that image into the texture core level by level. The decoder
 * passes between the last two in a unique_ptr, which is empty after a failure. The core carries
 * state between uploads: an encoding chosen while it is not yet valid is recorded there and steers
 * the decoding once it is.
 */
#include "api/display3D/CompressedTextureUpload.h"

#include <algorithm>
#include <initializer_list>

#include "api/display3D/Stage3DCallSpan.h"
#include "api/display3D/TextureBase3DObject.h"
#include "stage3d/core/Context3DTypes.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "stage3d/core/TextureCore.h"
#include "stage3d/zqt/ZqtDecoder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Errors = stage3d::Stage3DErrorId;
using stage3d::ZqtDecoder;
using stage3d::ZqtImageHeader;
using stage3d::ZqtTarget;

namespace {

constexpr int32_t kFirstSwfWithExtendedHeader = 30;
constexpr int32_t kFirstSwfWithVersion3 = 46;
constexpr uint8_t kExtendedHeaderMarker = 0xFF;
constexpr uint32_t kCubeFlag = ZqtImageHeader::kCubeMap;
// Both flags are positions in the unshifted typeAndFlags word. Code that has already shifted the
// type byte away must shift the mask by 8 too.
constexpr uint32_t kYCoCgFlag = ZqtImageHeader::kYCoCg;

// Image types of the decoded memory image.
constexpr uint32_t kType4444 = 0x10, kType8888 = 0x12, kType565 = 0x13, kType8888Alt = 0x15;
constexpr uint32_t kTypeDxt1 = 0x20, kTypeDxt5 = 0x24, kTypeEtc2Rgba = 0x38;

bool isBlockType(uint32_t type) {
    return type == 0x19 || type == kTypeDxt1 || type == kTypeDxt5 || type == 0x36 || type == 0x37 ||
           type == kTypeEtc2Rgba;
}

bool hasAlphaFormat(uint32_t format) {
    return format == 8 || format == 13 || format == 14 || format == 15;
}

// The first byte is the most significant: 01 02 03 gives 0x010203, or 66051. More than four bytes
// would push the first ones out of the result.
uint32_t readBigEndian(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// Each block family answers to two codes, one from each preference list in decodeForDevice. Code
// 0, recorded when no block encoding fitted, falls to the default and so keeps later decodes on
// Rgba.
ZqtTarget targetOfEncoding(uint32_t encoding, bool square) {
    switch (encoding) {
        case 1:
        case 16:
            return ZqtTarget::Dxt;
        case 2:
        case 32:
            return ZqtTarget::Etc1;
        case 8:
        case 128:
            return ZqtTarget::Etc2;
        case 4:
        case 64:
            return square ? ZqtTarget::Pvrtc : ZqtTarget::Rgba;
        default:
            return ZqtTarget::Rgba;
    }
}

// A decode can succeed and still leave every level empty, which would give the texture no pixels.
// decodeForDevice uses this to move on to its next candidate.
bool anyLevelPresent(const ZqtDecoder& decoder) {
    for (uint32_t level = 0; level < decoder.levelCount(); ++level)
        if (!decoder.levelEmpty(level)) return true;
    return false;
}

// The first device encoding, in the order of preference for the format's alpha, that
// the device samples, that decodes, and that leaves a level with content; 0 when none.
uint32_t decodeForDevice(const CompressedTarget& target, ZqtDecoder& decoder) {
    const bool square = target.width == target.height;
    const std::initializer_list<uint32_t> withAlpha = {128, 16, 32, 64}, withoutAlpha = {8, 1, 2, 4};
    for (uint32_t encoding : hasAlphaFormat(target.core->requestedFormat) ? withAlpha : withoutAlpha) {
        // Encodings are single bits, so one value serves as both the code and the mask. With
        // supportedEncodings = 17 (16 and 1), an alpha format skips 128 and tries 16, and a format
        // without alpha skips 8 and tries 1.
        if (!(target.supportedEncodings & encoding)) continue;
        if ((encoding == 4 || encoding == 64) && !square) continue;
        // The same decoder is run again for the next candidate when this one fails or comes out
        // empty.
        if (decoder.decode(targetOfEncoding(encoding, square)) && anyLevelPresent(decoder)) return encoding;
    }
    return 0;
}

// Which base formats an image type may be uploaded as.
bool imageFitsFormat(uint32_t type, uint32_t flags, uint32_t base) {
    if (type == kType8888 || type == kType8888Alt) return base == 1;
    if (type == kType565) return base == 9;
    if (type == kType4444) return base == 10;
    if (!isBlockType(type)) return false;
    // The flags argument arrives shifted down by 8, hence the shifted mask. YCoCg images are
    // settled here and never reach the plain block rules below.
    if (flags & (kYCoCgFlag >> 8)) return (base == 14 || base == 15) && type != kTypeDxt1;
    if (base != 6 && base != 8 && base != 12 && base != 13) return false;
    // Of the four bases left, Dxt1 may go to 6 and 12 and Dxt5 to 8 and 13. The remaining block
    // types may go to all four.
    if (type == kTypeDxt1) return base != 8 && base != 13;
    if (type == kTypeDxt5) return base != 6 && base != 12;
    return true;
}

uint32_t levelRowBytes(uint32_t type, uint32_t width) {
    if (type == kType8888 || type == kType8888Alt) return 4 * width;
    if (type == kType4444 || type == kType565) return 2 * width;
    // Block types count bytes for a row of 4 x 4 blocks, not a row of pixels. A Dxt5 level 64 wide
    // takes 16 blocks of 16 bytes, 256 in all, and one 2 wide still takes a whole block, 16 bytes.
    const uint32_t blockBytes = type == kTypeDxt5 || type == kTypeEtc2Rgba ? 16 : 8;
    return std::max(width / 4, 1u) * blockBytes;
}

void setUploadLevel(stage3d::TextureCore* core, bool cube, uint32_t level, uint32_t side) {
    // The casts are unchecked, so the cube flag must agree with the real class of the core.
    if (cube) {
        auto* cubeCore = static_cast<stage3d::CubeTextureCore*>(core);
        cubeCore->uploadLevel = level;
        cubeCore->uploadFace = side;
    } else {
        static_cast<stage3d::Texture2DCore*>(core)->uploadLevel = level;
    }
}

}  // namespace

ZqtBlockExtent checkZqtHeader(Toplevel* toplevel, ScriptObject* byteArray, uint32_t offset,
                              int32_t applicationSwfVersion) {
    const uint64_t length = byteArrayLength(byteArray);
    // The cast refuses offsets from 0x80000000 up. The sum is made in 64 bits so that it cannot
    // wrap and pass the length test.
    if (int32_t(offset) < 0 || length < uint64_t(offset) + 6) toplevel->throwRangeError(Errors::BadInputSize);
    const uint8_t* block = byteArrayBytesAt(byteArray, offset);
    if (block[0] != 'Z' || block[1] != 'Q' || block[2] != 'T')
        toplevel->throwArgumentError(Errors::TextureDecodingFailed);
    ZqtBlockExtent extent;
    extent.offset = offset;
    // Six bytes are a legacy header of an empty payload: the marker byte lies past them.
    if (length > uint64_t(offset) + 6 && block[6] == kExtendedHeaderMarker) {
        if (applicationSwfVersion < kFirstSwfWithExtendedHeader)
            toplevel->throwArgumentError(Errors::TextureDecodingFailed);
        // The extended header reads up to byte 11, so all 12 bytes must be there before the
        // version and length are touched.
        if (length < uint64_t(offset) + 12) toplevel->throwRangeError(Errors::BadInputSize);
        extent.version = block[7];
        if (extent.version >= 3 && applicationSwfVersion < kFirstSwfWithVersion3)
            toplevel->throwArgumentError(Errors::TextureDecodingFailed);
        const uint64_t stated = readBigEndian(block + 8, 4);
        // This test comes before the array bound so that an oversized length gets its own error.
        // At offset 0 the largest stated length that passes is 0xFFFFFFF3, since adding 12 gives
        // 0xFFFFFFFF.
        if (uint64_t(offset) + 12 + stated > 0xFFFFFFFFu)
            toplevel->throwRangeError(Errors::TextureDecodingFailed);
        if (length < uint64_t(offset) + 12 + stated) toplevel->throwRangeError(Errors::BadInputSize);
        extent.length = 12 + stated;
        return extent;
    }
    // The legacy length is the three bytes after the magic: 00 01 00 states 256, which makes the
    // whole block 262 bytes long.
    const uint64_t stated = readBigEndian(block + 3, 3);
    if (length < uint64_t(offset) + 6 + stated) toplevel->throwRangeError(Errors::BadInputSize);
    extent.length = 6 + stated;
    return extent;
}

// The format code sits after the header the version implies; data too short to hold it
// fails as malformed data does.
CompressedOutcome decodeCompressed(const CompressedTarget& target, const uint8_t* data, size_t length,
                                   uint8_t version, std::unique_ptr<ZqtDecoder>& decoder) {
    decoder = std::make_unique<ZqtDecoder>(target.applicationSwfVersion, data, length, target.strictFormats,
                                           version);
    decoder->useWorkers(target.workers);
    const size_t formatAt = version != 0 ? 12 : 6;
    // The code is the low seven bits of its byte. A missing byte becomes 0xFF, which is above both
    // limits, so the one test below refuses it too.
    const uint32_t code = formatAt < length ? data[formatAt] & 0x7F : 0xFF;
    if ((version < 3 && code > 11) || (version >= 3 && code > 13)) {
        decoder.reset();
        return CompressedOutcome::DecodeFailed;
    }
    stage3d::TextureCore* core = target.core;
    auto decodeOrFail = [&](ZqtTarget family) {
        if (decoder->decode(family)) return CompressedOutcome::Decoded;
        decoder.reset();
        return CompressedOutcome::DecodeFailed;
    };
    // A valid core already has an encoding in use, so new data must be decoded to match it. This
    // path returns before the strict format check and picks no new encoding.
    if (core->isValid())
        return decodeOrFail(targetOfEncoding(core->compressedEncodingInUse(), target.width == target.height));
    const uint32_t requested = core->requestedFormat;
    if (target.strictFormats && !stage3d::TextureCore::zqtFormatMatches(requested, code)) {
        decoder.reset();
        return CompressedOutcome::FormatRefused;
    }
    // This test must precede the format rules below: a code past the last known format goes
    // straight to 32-bit pixels.
    if (requested > stage3d::kLastFormat) return decodeOrFail(ZqtTarget::Rgba);
    const bool blockFormat =
        hasAlphaFormat(requested) || requested == stage3d::kFormatCompressed || requested == 12;
    if (!blockFormat) return decodeOrFail(ZqtTarget::Rgba);
    if (const uint32_t encoding = decodeForDevice(target, *decoder)) {
        // Recording the choice lets later uploads into the then valid core decode for the same
        // family.
        core->setCompressedEncoding(encoding);
        return CompressedOutcome::Decoded;
    }
    const CompressedOutcome outcome = decodeOrFail(ZqtTarget::Rgba);
    if (outcome == CompressedOutcome::Decoded) {
        // uploadDecoded takes the base format from core->format, so the cube's format has to
        // change here, before the upload checks the image against it.
        if (target.cube) core->format = stage3d::kFormatBgra;
        core->setCompressedEncoding(0);
    }
    return outcome;
}

CompressedOutcome uploadDecoded(const CompressedTarget& target, std::unique_ptr<ZqtDecoder>& decoder,
                                bool contextGone) {
    // An empty decoder means there is nothing to upload, and that counts as Done. Callers must
    // look at the outcome of decodeCompressed to learn of a failure.
    if (!decoder) return CompressedOutcome::Done;
    auto refuse = [&](CompressedOutcome outcome) {
        decoder.reset();
        return outcome;
    };
    const ZqtImageHeader& image = decoder->imageHeader();
    if (target.cube) {
        if (image.width != image.height) return refuse(CompressedOutcome::NotSquare);
        if (image.width != target.width) return refuse(CompressedOutcome::SizeMismatch);
        // A cube reports a lost context before its format is looked at, while a flat texture has
        // its format checked first. With both problems present the cube gives ContextGone and the
        // flat texture FormatRefused.
        if (contextGone) return refuse(CompressedOutcome::ContextGone);
    } else if (image.width != target.width || image.height != target.height) {
        return refuse(CompressedOutcome::SizeMismatch);
    }
    stage3d::TextureCore* core = target.core;
    const stage3d::TextureFormatInfo* info = stage3d::textureFormatInfo(core->format);
    const uint32_t base = info ? info->baseFormat : 0;
    // The low byte is the image type and the bits above it are flags. The cube flag on the next
    // line is tested on the unshifted word.
    const uint32_t type = image.typeAndFlags & 0xFF, flags = image.typeAndFlags >> 8;
    const bool cubeImage = image.typeAndFlags & kCubeFlag;
    const bool fits = imageFitsFormat(type, flags, base) && cubeImage == target.cube;
    if (!target.cube) {
        if (!fits) return refuse(CompressedOutcome::FormatRefused);
        if (contextGone) return refuse(CompressedOutcome::ContextGone);
    }
    core->flushIfPending();
    core->renewId();
    core->beginBitmapUpload();
    using Call = Stage3DCallSpan::Call;
    Stage3DCallSpan span =
        target.texture ? Stage3DCallSpan::ofObject(target.texture) : Stage3DCallSpan(nullptr);
    span.sendMetric(target.cube ? Call::CubeTextureBeginFullUpload : Call::TextureBeginFullUpload,
                    {target.texture});
    const uint32_t levels = stage3d::TextureCore::mipLevelCount(target.width, target.height, 0);
    // Faces are swapped in pairs between the image and the core: image face 0 goes to side 1 and
    // face 1 to side 0.
    static constexpr uint32_t kCubeSideOfFace[6] = {1, 0, 3, 2, 5, 4};
    for (uint32_t face = 0; face < (target.cube ? 6u : 1u); ++face) {
        if (!fits) return refuse(CompressedOutcome::FormatRefused);
        const uint32_t side = target.cube ? kCubeSideOfFace[face] : 0;
        for (uint32_t level = 0; level <= image.extraLevels; ++level) {
            // Valid levels run from 0 to levels - 1. If levels is 5, level 5 is refused under
            // strict checking and level 6 always is. The test comes before the empty check, so an
            // empty surplus level is refused as well.
            if (level > levels || (level == levels && target.strictMipLevels))
                return refuse(CompressedOutcome::TooManyLevels);
            if (decoder->levelEmpty(level)) continue;
            const uint8_t* pixels = decoder->levelData(level, face);
            if (!pixels) continue;
            // A flat texture's sides shrink separately and stop at 1: 128 x 32 at level 6 is 2 x
            // 1, since 32 >> 6 is 0.
            const uint32_t width = target.cube ? target.width >> level : std::max(target.width >> level, 1u);
            const uint32_t height =
                target.cube ? target.width >> level : std::max(target.height >> level, 1u);
            // uploadPixels is not given a level or face; it depends on the ones stored in the
            // core, so they must be set before each call.
            setUploadLevel(core, target.cube, level, side);
            const uint32_t rowBytes = levelRowBytes(type, width);
            core->uploadPixels(pixels, rowBytes, base, int32_t(width), int32_t(height), false, false);
            span.sendTextureUpload(target.cube ? Call::CubeTextureUpload : Call::TextureUpload,
                                   {static_cast<const ScriptObject*>(target.texture), pixels,
                                    int64_t(rowBytes), base, core->compressedEncoding, int32_t(width),
                                    int32_t(height), false, level, width, height, side});
        }
    }
    core->endBitmapUpload();
    span.sendMetric(target.cube ? Call::CubeTextureEndFullUpload : Call::TextureEndFullUpload,
                    {target.texture});
    // The pixel pointers came from the decoder, so it is released after the last upload and metric
    // have used them.
    decoder.reset();
    return CompressedOutcome::Done;
}

}  // namespace Quenvar

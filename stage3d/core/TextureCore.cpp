#include "stage3d/core/TextureCore.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "stage3d/core/Context3DCore.h"

namespace stage3d {

namespace {

uint32_t significantBits(uint32_t value) {
    return uint32_t(std::bit_width(value));
}

// The compressed statistics index of a texture kind: 0 2D, 1 cube, 2 rectangle.
int compressedStatsIndex(uint32_t kind) {
    switch (ResourceKind(kind)) {
        case ResourceKind::Texture:
            return 0;
        case ResourceKind::CubeTexture:
            return 1;
        case ResourceKind::RectangleTexture:
            return 2;
        default:
            return -1;
    }
}

}  // namespace

TextureCore::TextureCore(Context3DCore* owner, uint32_t width, uint32_t format,
                         bool optimizeForRenderToTexture, uint32_t streamingLevels)
    : Resource3D(owner),
      optimizeForRenderToTexture(optimizeForRenderToTexture),
      format(format),
      requestedFormat(format),
      streamingLevels(streamingLevels),
      width(width) {}

void TextureCore::setCompressedEncoding(uint32_t encoding) {
    compressedEncoding = encoding;
    if (encoding) return;
    const TextureFormatInfo* info = textureFormatInfo(format);
    bool linear = !info || info->baseFormat == format;
    format = linear ? kFormatBgra : kFormatBgraSRGB;
}

void TextureCore::releaseAccounting() {
    if (accountedBytes == 0) return;
    if (context) {
        context->releaseResource(resourceType(), accountedBytes);
        int index = compressedStatsIndex(resourceType());
        if (index >= 0 && isCountedCompressedFormat(requestedFormat))
            context->removeCompressedStats(uint32_t(index), accountedBytes);
    }
    accountedBytes = 0;
}

void TextureCore::updateFirstSampledLevel(uint32_t mask) {
    if (streamingLevels == 0)
        firstSampledLevel = 0;
    else if (streamingLevels < 32 && (mask >> streamingLevels) != 0)
        firstSampledLevel = -1;
    else
        firstSampledLevel = int32_t(significantBits(mask));
}

uint32_t TextureCore::mipLevelCount(uint32_t width, uint32_t height, uint32_t depth) {
    return significantBits(width | height | depth);
}

bool TextureCore::zqtFormatMatches(uint32_t textureFormat, uint32_t zqtFormat) {
    switch (textureFormat) {
        case kFormatBgra:
        case kFormatBgraSRGB:
            return zqtFormat == 0 || zqtFormat == 1;
        case kFormatCompressed:
        case kFormatCompressedSRGB:
            return zqtFormat == 2 || zqtFormat == 3 || zqtFormat == 12;
        case kFormatCompressedAlpha:
        case kFormatCompressedAlphaSRGB:
            return zqtFormat == 4 || zqtFormat == 5 || zqtFormat == 13;
        default:
            return false;
    }
}

// A mask of missing levels against the streaming limit: with noMip only level 0 must be
// present, otherwise every level the streaming limit does not excuse.
static bool levelsComplete(uint32_t mask, uint32_t streamingLevels, bool noMip) {
    if (noMip) return (mask & 1) == 0;
    return streamingLevels >= 32 || (mask >> streamingLevels) == 0;
}

Texture2DCore::Texture2DCore(Context3DCore* owner, uint32_t width, uint32_t height, uint32_t format,
                             bool optimizeForRenderToTexture, uint32_t streamingLevels)
    : TextureCore(owner, width, format, optimizeForRenderToTexture, streamingLevels), height(height) {
    updateFirstSampledLevel(missingLevels);
}

bool Texture2DCore::isComplete(bool noMip) const {
    return levelsComplete(missingLevels, streamingLevels, noMip);
}

void Texture2DCore::markAllLevelsPresent(uint32_t) {
    missingLevels = 0;
    firstSampledLevel = 0;
}

bool Texture2DCore::validateSize() const {
    uint32_t largest = context ? context->maxTextureSize() : 0;
    return width >= 1 && height >= 1 && width <= largest && height <= largest && isValidFormat(format);
}

void Texture2DCore::resetLevels() {
    uint32_t levels = mipLevelCount(width, height, 0);
    missingLevels = levels >= 32 ? 0xFFFFFFFF : (uint32_t(1) << levels) - 1;
    updateFirstSampledLevel(missingLevels);
}

void Texture2DCore::levelUploaded() {
    if (uploadLevel < 32) missingLevels &= ~(uint32_t(1) << uploadLevel);
    updateFirstSampledLevel(missingLevels);
}

CubeTextureCore::CubeTextureCore(Context3DCore* owner, uint32_t size, uint32_t format,
                                 bool optimizeForRenderToTexture, uint32_t streamingLevels)
    : TextureCore(owner, size, format, optimizeForRenderToTexture, streamingLevels) {
    std::fill(std::begin(missingLevels), std::end(missingLevels), 0xFFFFFFFF);
    updateFirstSampledLevel(missingAny);
}

bool CubeTextureCore::isComplete(bool noMip) const {
    return levelsComplete(missingAny, streamingLevels, noMip);
}

void CubeTextureCore::recomputeMissingAny() {
    missingAny = 0;
    for (uint32_t mask : missingLevels) missingAny |= mask;
    updateFirstSampledLevel(missingAny);
}

void CubeTextureCore::markAllLevelsPresent(uint32_t face) {
    if (face >= kFaces) return;
    missingLevels[face] = 0;
    recomputeMissingAny();
}

void CubeTextureCore::resetLevels() {
    uint32_t levels = mipLevelCount(width, width, 0);
    uint32_t all = levels >= 32 ? 0xFFFFFFFF : (uint32_t(1) << levels) - 1;
    std::fill(std::begin(missingLevels), std::end(missingLevels), all);
    recomputeMissingAny();
}

void CubeTextureCore::levelUploaded() {
    if (uploadFace < kFaces && uploadLevel < 32) missingLevels[uploadFace] &= ~(uint32_t(1) << uploadLevel);
    recomputeMissingAny();
}

RectangleTextureCore::RectangleTextureCore(Context3DCore* owner, uint32_t width, uint32_t height,
                                           uint32_t format, bool optimizeForRenderToTexture)
    : TextureCore(owner, width, format, optimizeForRenderToTexture, 0), height(height) {}

bool RectangleTextureCore::validateSize() const {
    uint32_t largest = context ? std::max(context->maxTextureSize(), context->maxBackBufferSize()) : 0;
    return width <= largest && height <= largest && format != kFormatCompressed &&
           format != kFormatCompressedAlpha && isValidFormat(format);
}

VideoTextureCore::VideoTextureCore(Context3DCore* owner) : TextureCore(owner, 1, kFormatBgra, false, 0) {
    frameLock.initMutex();
}

VideoTextureCore::~VideoTextureCore() {
    releaseAccounting();
    frameLock.destroyMutex();
}

bool VideoTextureCore::takePicture(const uint8_t* pixels, int64_t, int32_t width, int32_t height) {
    if (!pixels || width <= 0 || height <= 0) return false;
    return setVideoSize(uint32_t(width), uint32_t(height));
}

void VideoTextureCore::setFrameInfo(const uint8_t* record, uint32_t newFrameFormat, float value) {
    Zunder::CriticalSectionLocker hold(&frameLock);
    if (record)
        std::memcpy(frameRecord, record, kFrameRecordBytes);
    else
        std::memset(frameRecord, 0, kFrameRecordBytes);
    frameFormat = newFrameFormat;
    frameValue = value;
}

}  // namespace stage3d

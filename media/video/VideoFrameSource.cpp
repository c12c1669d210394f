#include "media/video/VideoFrameSource.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/jobs/BackgroundJobTargets.h"
#include "base/jobs/BackgroundThread.h"
#include "base/jobs/BackgroundThreadManager.h"
#include "media/video/MediaDecoder.h"
#include "media/video/ScreenVideoFrameSource.h"
#include "media/video/SorensonFrameSource.h"
#include "media/video/Vp6FrameSource.h"
#include "media/video/YuvFrameBuffer.h"
#include "render/bitmaps/SBitmapCore.h"

namespace coreplayer {

namespace {

bool hasPlanes(const SoftwareVideoHandle& picture) {
    return picture.converter && picture.planes.y && picture.planes.u && picture.planes.v &&
           picture.width > 0 && picture.height > 0;
}

// One band of a whole-picture conversion, run by a background worker.
struct ConversionBand final : Zunder::FrameConversionJob {
    const SoftwareVideoHandle* picture = nullptr;
    uint8_t* base = nullptr;
    int64_t rowBytes = 0;
    int32_t width = 0;
    int32_t first = 0;
    int32_t end = 0;

    void convertFrame() override { convertPictureRows(*picture, base, rowBytes, width, first, end); }
};

}  // namespace

LockedBitmapPixels::LockedBitmapPixels(render::SBitmapCore& bitmap) : m_bitmap(bitmap) {
    bitmap.lockBits(true);
    m_desc.width = uint32_t(bitmap.getWidth());
    m_desc.height = uint32_t(bitmap.getHeight());
    m_desc.stride = uint32_t(bitmap.rowBytes.get());
    m_desc.pixels = bitmap.getBits();
}

LockedBitmapPixels::~LockedBitmapPixels() {
    m_bitmap.unlockBits();
    m_bitmap.markTexturesStale();
}

VideoFrameSource::VideoFrameSource(std::atomic<int32_t>* runningVideos,
                                   Zunder::BackgroundThreadManager* threads)
    : m_runningVideos(runningVideos), m_threads(threads) {
    if (m_runningVideos) ++*m_runningVideos;
    resetColourMatrix();
}

VideoFrameSource::~VideoFrameSource() {
    m_busy = false;
    setPlayState(false, false);
}

uint32_t VideoFrameSource::layerCodec(int32_t) const {
    return 0xFFFFFFFFu;
}

bool VideoFrameSource::decodeFrame(VideoFrameTarget*, const uint8_t*, uint32_t) {
    return false;
}

bool VideoFrameSource::checkFrameHeader(const uint8_t*, uint32_t) {
    return false;
}

bool VideoFrameSource::isKeyFrame(const uint8_t*, uint32_t) {
    return false;
}

const SoftwareVideoHandle* VideoFrameSource::currentPicture() const {
    return nullptr;
}

bool VideoFrameSource::getDescription(std::string&) const {
    return false;
}

void VideoFrameSource::resetColourMatrix() {
    m_colourSpace = 0;
    m_fullRange = false;
    m_lumaOffset = 16;
    computeYuvToRgbMatrix(m_colourSpace, m_fullRange, m_colourMatrix);
}

// ----- play state

void VideoFrameSource::setPlayState(bool active, bool paused) {
    const int32_t target = !active ? kInactive : paused ? kPaused : kPlaying;
    m_pendingPlayState = target;
    if (!m_busy) applyPlayState(target);
}

void VideoFrameSource::applyPlayState(int32_t target) {
    const bool counted = m_playState == kPaused || m_playState == kPlaying;
    if (target == kInactive) {
        if (counted && m_runningVideos) --*m_runningVideos;
        m_playState = kInactive;
    } else if (!counted) {
        if (m_runningVideos) ++*m_runningVideos;
        m_playState = target;
    }
}

void VideoFrameSource::setBusy(bool busy) {
    m_busy = busy;
    if (!busy) applyPlayState(m_pendingPlayState);
}

void VideoFrameSource::playStateEvent() {
    if (m_playState == kInactive) m_playState = kInactiveWaiting;
}

bool VideoFrameSource::admitsFrame(const uint8_t* data, uint32_t length, bool playerReady) {
    if (m_playState == kPaused) {
        if (!checkFrameHeader(data, length)) return false;
        m_playState = kPlaying;
        return true;
    }
    if (m_playState == kInactiveWaiting) return playerReady && checkFrameHeader(data, length);
    return true;
}

// ----- output

render::SBitmapCore* VideoFrameSource::prepareOutput(VideoFrameTarget& target, int32_t width, int32_t height,
                                                     bool alpha, int32_t format) {
    addRef();
    render::SBitmapCore* bitmap = target.prepareBitmap(width, height, alpha, format);
    release();
    return bitmap;
}

// ----- scratch buffers

uint8_t* VideoFrameSource::scratchBuffer(int32_t slot, int32_t size) {
    if (!validSlot(slot) || size < 0) return nullptr;
    ScratchSlot& entry = m_scratch[slot];
    if (entry.capacity < size) {
        entry.buffer.reset(new (std::nothrow) uint8_t[size_t(size)]);
        entry.capacity = entry.buffer ? size : 0;
        entry.tag = kNoTag;
        entry.length = 0;
    }
    return entry.buffer.get();
}

bool VideoFrameSource::scratchNeedsRefill(int32_t slot, uint32_t tag, uint32_t length) {
    if (!validSlot(slot)) return true;
    ScratchSlot& entry = m_scratch[slot];
    if (entry.tag != kNoTag && entry.tag == tag && entry.length >= length) return false;
    entry.tag = tag;
    entry.length = length;
    return true;
}

// ----- conversion

bool VideoFrameSource::convertFrameToBitmap(render::SBitmapCore& bitmap) {
    const SoftwareVideoHandle* picture = currentPicture();
    return picture && convertPictureToBitmap(*picture, bitmap, conversionThreads());
}

bool VideoFrameSource::convertFrameTo16BitBitmap(render::SBitmapCore& bitmap) {
    const SoftwareVideoHandle* picture = currentPicture();
    if (!picture || bitmap.format.get() != render::SBitmapCore::kRGB555) return false;
    bitmap.lockBits(true);
    uint8_t* pixels = bitmap.getBits();
    const int32_t width = bitmap.getWidth(), height = bitmap.getHeight();
    const int64_t rowBytes = bitmap.rowBytes.get();
    for (int32_t row = 0; pixels && row < height; ++row)
        convertRow16(picture, 0, row << 16, uint32_t(width),
                     reinterpret_cast<uint16_t*>(pixels + row * rowBytes), 4);
    bitmap.unlockBits();
    return pixels != nullptr;
}

bool VideoFrameSource::sampleRow32(int32_t x, int32_t y, uint32_t count, uint32_t* out) const {
    const SoftwareVideoHandle* picture = currentPicture();
    if (!picture) return false;
    convertRow32(picture, x, y, count, out);
    return true;
}

bool VideoFrameSource::samplePixel32(int32_t x, int32_t y, uint32_t* out) const {
    const SoftwareVideoHandle* picture = currentPicture();
    if (!picture) return false;
    convertPixel32(picture, x >> 16, y >> 16, out);
    return true;
}

bool VideoFrameSource::sampleRow16(int32_t x, int32_t y, uint32_t count, uint16_t* out, bool rgb565) const {
    const SoftwareVideoHandle* picture = currentPicture();
    if (!picture) return false;
    convertRow16(picture, x, y, count, out, rgb565 ? 5 : 4);
    return true;
}

bool VideoFrameSource::samplePixel16(int32_t x, int32_t y, uint16_t* out, bool rgb565) const {
    const SoftwareVideoHandle* picture = currentPicture();
    if (!picture) return false;
    convertPixel16(picture, x >> 16, y >> 16, out, rgb565 ? 5 : 4);
    return true;
}

VideoFrameSource* VideoFrameSource::createForCodec(uint32_t codecId, std::atomic<int32_t>* runningVideos,
                                                   Zunder::BackgroundThreadManager* threads) {
    if (codecId == VideoCodec::kSorenson)
        return new (std::nothrow) SorensonFrameSource(runningVideos, threads);
    return nullptr;
}

// Chroma rows serve two luma rows each, so a range starting on an odd row converts that
// row alone and the rest from the even row after it.
void convertPictureRows(const SoftwareVideoHandle& picture, uint8_t* base, int64_t rowBytes, int32_t width,
                        int32_t first, int32_t end) {
    if (!hasPlanes(picture)) return;
    end = std::min(end, picture.height);
    width = std::min(width, picture.width);
    while (first < end) {
        const int32_t rows = (first & 1) ? 1 : end - first;
        PlaneTable planes = picture.planes;
        planes.y += size_t(first) * picture.lumaStride;
        planes.u += size_t(first / 2) * picture.chromaStride;
        planes.v += size_t(first / 2) * picture.chromaStride;
        if (planes.a) planes.a += size_t(first) * picture.alphaStride;
        PixelBufferDesc dest;
        dest.width = uint32_t(width);
        dest.height = uint32_t(rows);
        dest.bottomUp = rowBytes < 0;
        dest.stride = uint32_t(rowBytes < 0 ? -rowBytes : rowBytes);
        dest.pixels = base + (rowBytes < 0 ? int64_t(first + rows - 1) : int64_t(first)) * rowBytes;
        convertYuvFrame(*picture.converter, width, rows, planes, picture.lumaStride, picture.chromaStride,
                        picture.alphaStride, dest);
        first += rows;
    }
}

int32_t conversionBandRows(int32_t height, int32_t threads) {
    return (height / (threads + 1)) & ~1;
}

void convertPictureRowsInBands(const SoftwareVideoHandle& picture, uint8_t* base, int64_t rowBytes,
                               int32_t width, int32_t first, int32_t end,
                               Zunder::BackgroundThreadManager* threads, int32_t bandedFrom) {
    if (!hasPlanes(picture) || first >= end) return;
    ConversionBand band;
    band.picture = &picture;
    band.base = base;
    band.rowBytes = rowBytes;
    band.width = width;
    const int32_t rows = end - first;
    Zunder::BackgroundThread* workers[VideoFrameSource::kMaxConversionThreads];
    int32_t count = 0;
    if (rows >= bandedFrom && threads)
        count = threads->acquireThreads(VideoFrameSource::kMaxConversionThreads, workers, false);
    const int32_t bandRows = conversionBandRows(rows, count);
    ConversionBand bands[VideoFrameSource::kMaxConversionThreads];
    for (int32_t k = 0; k < count; ++k) {
        bands[k] = band;
        bands[k].first = first + k * bandRows;
        bands[k].end = first + (k + 1) * bandRows;
        workers[k]->startJob(Zunder::kBackgroundJobFrameConversion,
                             static_cast<Zunder::FrameConversionJob*>(&bands[k]));
    }
    convertPictureRows(picture, base, rowBytes, width, first + count * bandRows, end);
    // A worker whose thread stopped may not have run its band: the caller converts it.
    for (int32_t k = 0; k < count; ++k)
        if (!workers[k]->waitForJob()) bands[k].convertFrame();
}

bool convertPictureToBitmap(const SoftwareVideoHandle& picture, render::SBitmapCore& bitmap,
                            Zunder::BackgroundThreadManager* threads) {
    if (!hasPlanes(picture) || bitmap.format.get() != render::SBitmapCore::kARGB32) return false;
    LockedBitmapPixels pixels(bitmap);
    const PixelBufferDesc* desc = pixels.desc();
    if (!desc) return false;
    convertPictureRowsInBands(picture, desc->pixels, int64_t(desc->stride), int32_t(desc->width), 0,
                              int32_t(desc->height), threads, VideoFrameSource::kBandedConversionRows);
    return true;
}

}  // namespace coreplayer

#include "media/video/VideoPresenter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/video/VideoFrameSource.h"
#include "media/video/YuvFrameBuffer.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/gpu/video/PictureUnderStage.h"

namespace coreplayer {

namespace {

constexpr float kMatrixTolerance = 0.0001f;
constexpr uint32_t kMarkPixel = 0xFF0000FFu;  // bytes FF 00 00 FF: opaque blue

}  // namespace

// ----- surfaces

VideoSurface::VideoSurface(VideoPresenter& presenter, int32_t width, int32_t height)
    : m_converter(YuvRgbConverter::create(0, false)), m_presenter(presenter) {
    resize(width, height);
}

VideoSurface::~VideoSurface() {
    std::lock_guard guard(m_presenter.lock());
    releaseBitmap();
}

void VideoSurface::releaseBitmap() {
    if (!m_bitmap) return;
    if (!m_presenter.holdsBitmap(m_bitmap)) delete m_bitmap;
    m_bitmap = nullptr;
}

bool VideoSurface::resize(int32_t width, int32_t height) {
    std::lock_guard guard(m_presenter.lock());
    if (m_bitmap && width == m_width && height == m_height) return true;
    releaseBitmap();
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_newData = false;
    m_marked = false;
    if (m_width == 0 || m_height == 0) return true;
    auto bitmap = std::make_unique<render::SBitmapCore>();
    if (!bitmap->allocBits(render::SBitmapCore::kARGB32, m_width, m_height, nullptr, false, true))
        return true;
    {
        LockedBitmapPixels pixels(*bitmap);
        if (const PixelBufferDesc* desc = pixels.desc())
            std::memset(desc->pixels, 0, size_t(desc->stride) * desc->height);
    }
    m_bitmap = bitmap.release();
    return true;
}

void VideoSurface::takeFrame(YuvFrameBuffer* frame) {
    m_newData = true;
    m_frame = frame;
}

void VideoSurface::mark() {
    if (m_presenter.softwarePresentation() && m_bitmap && m_width >= 6 && m_height >= 5) {
        LockedBitmapPixels pixels(*m_bitmap);
        if (const PixelBufferDesc* desc = pixels.desc())
            for (int32_t y = 1; y <= 4; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(desc->pixels + size_t(y) * desc->stride);
                std::fill(row + 1, row + 5, kMarkPixel);
                std::fill(row + m_width - 6, row + m_width - 2, kMarkPixel);
            }
    }
    m_marked = true;
    m_frame = nullptr;
}

// The matrix a frame source gives its plane comes from `computeYuvToRgbMatrix`, which
// also converts between primaries: its Cb-to-blue entry is compared with that of the
// matrix made for BT.709 and SMPTE 240M in the plane's range, not with the bare
// coefficients 1.8556 and 1.826, which SMPTE 240M's primaries move by 0.011.
void VideoSurface::chooseConverter() {
    const bool fullRange = m_presenter.blackLevel == 0.0f;
    int32_t space = 0;
    for (int32_t candidate : {1, 2}) {
        float reference[9];
        computeYuvToRgbMatrix(uint32_t(candidate), fullRange, reference);
        if (std::fabs(m_presenter.colorMatrix[1] - reference[1]) < kMatrixTolerance) space = candidate;
    }
    if (!m_converter)
        m_converter.reset(YuvRgbConverter::create(space, fullRange));
    else
        m_converter->setMatrix(space, fullRange);
}

void VideoSurface::convert(const PlaneTable& planes, uint32_t firstRow, uint32_t rowCount,
                           uint32_t lumaStride, uint32_t chromaStride) {
    std::lock_guard guard(m_presenter.lock());
    if (!m_bitmap || !m_newData || firstRow >= uint32_t(m_height)) return;
    const uint32_t end = std::min(uint32_t(m_height), firstRow + rowCount);
    chooseConverter();
    if (!m_converter) return;
    m_planes = planes;
    m_lumaStride = lumaStride;
    m_chromaStride = chromaStride;
    SoftwareVideoHandle picture;
    picture.converter = m_converter.get();
    picture.width = m_width & ~1;
    picture.height = m_height;
    picture.planes = planes;
    picture.lumaStride = lumaStride;
    picture.chromaStride = chromaStride;
    LockedBitmapPixels pixels(*m_bitmap);
    const PixelBufferDesc* desc = pixels.desc();
    if (!desc) return;
    convertPictureRowsInBands(picture, desc->pixels, int64_t(desc->stride), picture.width, int32_t(firstRow),
                              int32_t(end), m_presenter.threads(), int32_t(kBandedRows) + 1);
    m_converted = true;
}

// 24-bit pixels (blue, green, red) are widened to opaque 32-bit ones.
void VideoSurface::copyRgb(const uint8_t* rows, int64_t rowBytes, bool twentyFourBit) {
    std::lock_guard guard(m_presenter.lock());
    if (!m_bitmap || !rows || m_width <= 0) return;
    LockedBitmapPixels pixels(*m_bitmap);
    const PixelBufferDesc* desc = pixels.desc();
    if (!desc) return;
    for (int32_t y = 0; y < m_height; ++y) {
        const uint8_t* from = rows + int64_t(y) * rowBytes;
        uint8_t* to = desc->pixels + size_t(y) * desc->stride;
        if (!twentyFourBit) {
            std::memcpy(to, from, size_t(m_width) * 4);
            continue;
        }
        for (int32_t x = 0; x < m_width; ++x) {
            std::memcpy(to + size_t(x) * 4, from + size_t(x) * 3, 3);
            to[size_t(x) * 4 + 3] = 0xFF;
        }
    }
    m_converted = true;
}

uint8_t* VideoSurface::lockPixels(int32_t x, int32_t y, int64_t& rowBytes) {
    std::lock_guard guard(m_presenter.lock());
    m_newData = false;
    rowBytes = 0;
    if (!m_bitmap || x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
    m_bitmap->lockBits(true);
    uint8_t* bits = m_bitmap->getBits();
    rowBytes = m_bitmap->rowBytes.get();
    m_bitmap->unlockBits();
    return bits ? bits + int64_t(y) * rowBytes + int64_t(x) * 4 : nullptr;
}

render::SBitmapCore* VideoSurface::giveBitmap() {
    if (m_converted && m_bitmap) {
        m_converted = false;
        m_bitmap->markTexturesStale();
    }
    return m_bitmap;
}

// ----- the presenter

VideoPresenter::VideoPresenter(render::DisplayContextView* view, bool softwarePresentation,
                               Zunder::BackgroundThreadManager* threads)
    : BufferedVideoPlane(view), m_softwarePresentation(softwarePresentation), m_threads(threads) {}

VideoPresenter::~VideoPresenter() {
    std::lock_guard guard(m_lock);
    for (int32_t index = 0; index < kMostBuffers; ++index) {
        buffers[index] = nullptr;
        m_surfaces[index].reset();
    }
    if (m_frontReleasePending) delete m_front;
    m_front = nullptr;
}

void VideoPresenter::releaseFrontIfPending() {
    if (m_frontReleasePending) delete m_front;
    m_frontReleasePending = false;
    m_front = nullptr;
}

render::SBitmapCore* VideoPresenter::present() {
    std::lock_guard guard(m_lock);
    releaseFrontIfPending();
    if (currentBuffer >= 0 && currentBuffer < bufferCount)
        if (VideoSurface* surface = m_surfaces[currentBuffer].get()) m_front = surface->giveBitmap();
    return m_front;
}

bool VideoPresenter::holdsBitmap(render::SBitmapCore* bitmap) {
    std::lock_guard guard(m_lock);
    if (!bitmap || bitmap != m_front) return false;
    m_frontReleasePending = true;
    return true;
}

bool VideoPresenter::showPicture(const uint32_t* words, int32_t width, int32_t height) {
    if (!words || width <= 0 || height <= 0) return false;
    std::lock_guard guard(m_lock);
    auto* surface = static_cast<VideoSurface*>(acquireBuffer(width, height));
    if (!surface) return false;
    surface->copyRgb(reinterpret_cast<const uint8_t*>(words), int64_t(width) * 4, false);
    surface->mark();
    selectBuffer(surface);
    releaseBuffer(surface);
    return true;
}

// The front bitmap's pixels are read under the lock, so no surface drops them meanwhile.
bool VideoPresenter::composeUnder(uint32_t* frame, int32_t width, int32_t height, int32_t stride) {
    std::lock_guard guard(m_lock);
    render::SBitmapCore* front = present();
    framePending = 0;
    if (!front || !isVisible() || !lastResult) return false;
    LockedBitmapPixels pixels(*front);
    const PixelBufferDesc* desc = pixels.desc();
    if (!desc) return false;
    const render::PictureRows picture{reinterpret_cast<const uint32_t*>(desc->pixels), int32_t(desc->width),
                                      int32_t(desc->height), int64_t(desc->stride) / 4};
    return render::composePictureUnder(frame, width, height, stride, picture, destRect, sourceRect);
}

VideoSurface* VideoPresenter::surfaceAt(int32_t index) const {
    return index >= 0 && index < kMostBuffers ? m_surfaces[index].get() : nullptr;
}

render::VideoFrameBuffer* VideoPresenter::createBuffer(int32_t index, int32_t width, int32_t height) {
    std::lock_guard guard(m_lock);
    m_surfaces[index] = std::make_unique<VideoSurface>(*this, width, height);
    return m_surfaces[index].get();
}

void VideoPresenter::destroyBuffer(int32_t index) {
    std::lock_guard guard(m_lock);
    m_surfaces[index].reset();
}

}  // namespace coreplayer

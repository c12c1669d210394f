#pragma once
// The software presenter of a stage video: a stage plane whose ring of up to 24 frame
// buffers are `VideoSurface`s, each a 32-bit bitmap that a frame source fills, converted
// from YUV in software (or copied from RGB rows). `present` hands the compositor the
// bitmap of the ring's current surface and holds it as the front bitmap until the next
// present; a surface whose bitmap is the front one leaves it to the presenter when it
// resizes or goes, so a bitmap on screen stays valid until the presenter lets it go.
//
// With the player's software-presentation setting on, every surface paints small opaque
// blue marks in its top corners, which show that a picture came this way.
//
// A display context that composes in memory draws the presenter through `composeUnder`:
// each draw presents, and the front bitmap fills the plane's landing rectangle under the
// stage's pixels.
//
// The presenter's lock (recursive) guards the surfaces; it is taken by the player's
// thread and by whoever writes into surfaces. Background threads only convert rows of
// one surface while its caller waits.

#include <cstdint>
#include <memory>
#include <mutex>

#include "media/video/codec/YuvRgbConverter.h"
#include "render/gpu/video/BufferedVideoPlane.h"

namespace render {
class SBitmapCore;
}
namespace Zunder {
class BackgroundThreadManager;
}

namespace coreplayer {

class VideoPresenter;
class YuvFrameBuffer;

class VideoSurface final : public render::VideoFrameBuffer {
public:
    // Rows of more than this many are converted in bands over the background pool.
    static constexpr uint32_t kBandedRows = 63;

    VideoSurface(VideoPresenter& presenter, int32_t width, int32_t height);
    ~VideoSurface();
    VideoSurface(const VideoSurface&) = delete;
    VideoSurface& operator=(const VideoSurface&) = delete;

    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    // A new size: the old bitmap goes (to the presenter when it is on screen) and a
    // cleared one of the size is made; true.
    bool resize(int32_t width, int32_t height) override;

    void takeFrame(YuvFrameBuffer* frame);
    // The blue corner marks under the software-presentation setting; the frame is
    // forgotten.
    void mark();
    // Rows [firstRow, firstRow + rowCount) of the planes (clipped to the surface) into
    // the same rows of the bitmap, an even number of columns; nothing without pixels or
    // without a new frame.
    void convert(const PlaneTable& planes, uint32_t firstRow, uint32_t rowCount, uint32_t lumaStride,
                 uint32_t chromaStride);
    void clearNewData() { m_newData = false; }
    // Rows of 32-bit or 24-bit (blue, green, red) pixels, `rowBytes` apart, copied in.
    void copyRgb(const uint8_t* rows, int64_t rowBytes, bool twentyFourBit);
    // The address of the rectangle's top-left pixel and the row bytes; the new-data flag
    // is cleared. Null without pixels.
    uint8_t* lockPixels(int32_t x, int32_t y, int64_t& rowBytes);
    // The bitmap, marked changed when it was converted since the last time.
    render::SBitmapCore* giveBitmap();

    bool hasNewData() const { return m_newData; }
    bool marked() const { return m_marked; }
    bool converted() const { return m_converted; }
    const YuvRgbConverter* converter() const { return m_converter.get(); }

private:
    // The converter for the presenter's colour matrix (a frame source's, in the order
    // of `computeYuvToRgbMatrix`): BT.709 or SMPTE 240M when the matrix's Cb-to-blue
    // entry names them, else BT.601; full range when the plane's black level is 0.
    void chooseConverter();
    void releaseBitmap();

    int32_t m_width = 0, m_height = 0;
    PlaneTable m_planes;
    uint32_t m_lumaStride = 0, m_chromaStride = 0;
    YuvFrameBuffer* m_frame = nullptr;
    bool m_newData = false;
    std::unique_ptr<YuvRgbConverter> m_converter;
    bool m_marked = false;
    bool m_converted = false;
    render::SBitmapCore* m_bitmap = nullptr;
    VideoPresenter& m_presenter;
};

class VideoPresenter final : public render::BufferedVideoPlane {
public:
    VideoPresenter(render::DisplayContextView* view, bool softwarePresentation,
                   Zunder::BackgroundThreadManager* threads);
    ~VideoPresenter() override;

    // The bitmap of the ring's current surface, held as the front until the next
    // present; null without a surface.
    render::SBitmapCore* present();
    // When `bitmap` is the front one: its release becomes the presenter's (pending) and
    // the answer is true.
    bool holdsBitmap(render::SBitmapCore* bitmap);
    // A whole picture (`width` x `height` words 0xAARRGGBB, the top row first) into a
    // free surface of its size, marked under the software-presentation setting, which
    // becomes the ring's current one. False when every surface is in use.
    bool showPicture(const uint32_t* words, int32_t width, int32_t height);
    // The compositor's draw: presents, then composes the front bitmap under the stage.
    bool composeUnder(uint32_t* frame, int32_t width, int32_t height, int32_t stride) override;
    VideoSurface* surfaceAt(int32_t index) const;

    uint32_t getPlaneFlags(const Zunder::SRECT*, const Zunder::SRECT*, bool) override { return 0; }
    void onRectsChanged() override {}

    std::recursive_mutex& lock() { return m_lock; }
    bool softwarePresentation() const { return m_softwarePresentation; }
    Zunder::BackgroundThreadManager* threads() const { return m_threads; }

protected:
    render::VideoFrameBuffer* createBuffer(int32_t index, int32_t width, int32_t height) override;
    void destroyBuffer(int32_t index) override;

private:
    void releaseFrontIfPending();

    std::unique_ptr<VideoSurface> m_surfaces[kMostBuffers];
    std::recursive_mutex m_lock;
    render::SBitmapCore* m_front = nullptr;
    bool m_frontReleasePending = false;
    bool m_softwarePresentation = false;
    Zunder::BackgroundThreadManager* m_threads = nullptr;
};

}  // namespace coreplayer

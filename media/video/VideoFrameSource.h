#pragma once
// The source of the pictures of a Video display object that shows embedded video: it
// decodes each frame on the player's thread and puts the picture in the object's frame
// bitmap, which the software renderer fills the video's rectangle from. The display
// object is seen through a `VideoFrameTarget` (display/draw/VideoDraw.cpp makes one).
// The decoding subclasses give the codec core whose planes the converters read
// (`currentPicture`). NetStream video does not come through here: a stream hands its
// pictures to the Video it is attached to (VideoObject.h), which converts them with
// the same routine (`convertPictureToBitmap`, through display/draw/NodeVideoPicture.h).
//
// This engine has no hardware decoder, GPU video surface or stage-video presenter for
// embedded video, so every picture takes the software road: a 32-bit bitmap of the
// picture's size, converted whole.
//
// Play state: 0 (paused) and 1 (playing) count in the player's running-video count
// (`CorePlayer::primaryActivityCount`), 2 (not active) and 3 (not active, waiting for
// an event) do not.
//
// Reference counted, the count starting at 1; the display object's frame source slot
// holds one.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/video/codec/YuvRgbConverter.h"

namespace render {
class SBitmapCore;
}
namespace Zunder {
class BackgroundThreadManager;
}

namespace coreplayer {

// A 32-bit bitmap's pixels locked for writing while this lives, described for the
// converters; the bitmap is marked changed when it goes.
class LockedBitmapPixels {
public:
    explicit LockedBitmapPixels(render::SBitmapCore& bitmap);
    ~LockedBitmapPixels();
    LockedBitmapPixels(const LockedBitmapPixels&) = delete;
    LockedBitmapPixels& operator=(const LockedBitmapPixels&) = delete;
    // Null when the bitmap has no pixels.
    const PixelBufferDesc* desc() const { return m_desc.pixels ? &m_desc : nullptr; }

private:
    render::SBitmapCore& m_bitmap;
    PixelBufferDesc m_desc;
};

// The display object a frame source decodes for.
class VideoFrameTarget {
public:
    // The object's frame bitmap made a cleared `width` x `height` bitmap of `format`
    // (5: 32-bit, 4: 16-bit) unless it already is one; null for a size of 32767 or more
    // (an existing bitmap's pixels are then released) or when memory runs out.
    virtual render::SBitmapCore* prepareBitmap(int32_t width, int32_t height, bool alpha, int32_t format) = 0;
    // The video character's flag byte: bit 0 smoothing, bits 1-3 deblocking.
    virtual uint8_t videoFlags() const = 0;
    // The video character's size in pixels, at which VP6 pictures are shown.
    virtual int32_t displayWidth() const = 0;
    virtual int32_t displayHeight() const = 0;

protected:
    ~VideoFrameTarget() = default;
};

class VideoFrameSource {
public:
    static constexpr int32_t kScratchSlots = 16;
    // Output sizes this large or larger in either direction are never prepared.
    static constexpr int32_t kMaxSide = 32767;
    // Pictures of at least this many rows are converted in bands on the background pool.
    static constexpr int32_t kBandedConversionRows = 480;
    static constexpr int32_t kMaxConversionThreads = 15;
    static constexpr uint32_t kNoTag = 0xFFFFFFFFu;
    enum PlayState : int32_t { kPaused = 0, kPlaying = 1, kInactive = 2, kInactiveWaiting = 3 };

    // `runningVideos` is the player's count of running videos, `threads` its background
    // pool; either may be null.
    VideoFrameSource(std::atomic<int32_t>* runningVideos, Zunder::BackgroundThreadManager* threads);
    VideoFrameSource(const VideoFrameSource&) = delete;
    VideoFrameSource& operator=(const VideoFrameSource&) = delete;

    void addRef() { ++m_references; }
    void release() {
        if (--m_references == 0) delete this;
    }

    // The FLV codec of a layer (0 the main picture, 1 the alpha picture); all ones for
    // a layer the codec has not.
    virtual uint32_t layerCodec(int32_t layer) const;
    // Decodes one embedded frame (the VideoFrame tag's video data) for `target`, which
    // may be null; false (the previous picture kept) on any error.
    virtual bool decodeFrame(VideoFrameTarget* target, const uint8_t* data, uint32_t length);
    // Whether the bytes start a frame whose header the codec reads.
    virtual bool checkFrameHeader(const uint8_t* data, uint32_t length);
    // Whether the bytes start a key frame: decoding may start there.
    virtual bool isKeyFrame(const uint8_t* data, uint32_t length);
    // The codec core whose planes the converters read, or null before a picture.
    virtual const SoftwareVideoHandle* currentPicture() const;
    // "Software,<codec>,<maker>,," for a decoding source; false without one.
    virtual bool getDescription(std::string& description) const;

    // Sets the play state for an active or inactive, paused or running source; only
    // recorded while the source is busy, and applied when it stops being busy.
    void setPlayState(bool active, bool paused);
    // Event 1: an inactive source starts to wait for the player.
    void playStateEvent();
    void setBusy(bool busy);
    int32_t playState() const { return m_playState; }
    // Whether a frame may be drawn now: a paused source first needs a frame whose
    // header reads (and then plays), a waiting one also a player ready for video.
    bool admitsFrame(const uint8_t* data, uint32_t length, bool playerReady);

    // The target's bitmap prepared, this source kept alive meanwhile: the target may
    // drop its count on the source while it rebuilds the bitmap.
    render::SBitmapCore* prepareOutput(VideoFrameTarget& target, int32_t width, int32_t height, bool alpha,
                                       int32_t format);

    // The slot's buffer, grown to exactly `size` bytes when smaller (the slot is then
    // empty: tag all ones, length 0); null for a bad slot or a failed allocation.
    uint8_t* scratchBuffer(int32_t slot, int32_t size);
    // Whether the slot must be refilled for `tag` and `length`: false when it holds the
    // tag with at least that length, else the tag and length are recorded and true.
    bool scratchNeedsRefill(int32_t slot, uint32_t tag, uint32_t length);
    uint32_t scratchLength(int32_t slot) const { return validSlot(slot) ? m_scratch[slot].length : 0; }

    // The current picture converted into a 32-bit bitmap (rows [0, bitmap height)),
    // or into a 16-bit (5-5-5) one; false without a picture.
    bool convertFrameToBitmap(render::SBitmapCore& bitmap);
    bool convertFrameTo16BitBitmap(render::SBitmapCore& bitmap);
    // The rasterizer's reads of the current picture (x and y in 16.16): false, with
    // nothing written, without a picture. `rgb565` chooses 5-6-5 over 5-5-5.
    bool sampleRow32(int32_t x, int32_t y, uint32_t count, uint32_t* out) const;
    bool samplePixel32(int32_t x, int32_t y, uint32_t* out) const;
    bool sampleRow16(int32_t x, int32_t y, uint32_t count, uint16_t* out, bool rgb565) const;
    bool samplePixel16(int32_t x, int32_t y, uint16_t* out, bool rgb565) const;

    uint32_t decodedFrames() const { return m_decodedFrames; }

    // A new frame source for embedded video of a DefineVideoStream codec (2 Sorenson
    // Spark, 3 screen video, 4 VP6, 5 VP6 with alpha); null for the others (6 among
    // them).
    static VideoFrameSource* createForCodec(uint32_t codecId, std::atomic<int32_t>* runningVideos,
                                            Zunder::BackgroundThreadManager* threads);

protected:
    virtual ~VideoFrameSource();
    void countFrame() { ++m_decodedFrames; }
    Zunder::BackgroundThreadManager* conversionThreads() const { return m_threads; }
    // Colour space 0, limited range: what the software codecs deliver.
    void resetColourMatrix();

private:
    struct ScratchSlot {
        std::unique_ptr<uint8_t[]> buffer;
        int32_t capacity = 0;
        uint32_t tag = kNoTag;
        uint32_t length = 0;
    };
    static bool validSlot(int32_t slot) { return slot >= 0 && slot < kScratchSlots; }
    void applyPlayState(int32_t target);

    int32_t m_playState = kPlaying;
    int32_t m_pendingPlayState = kPlaying;
    bool m_busy = false;
    int32_t m_references = 1;
    std::atomic<int32_t>* m_runningVideos = nullptr;
    ScratchSlot m_scratch[kScratchSlots];
    uint32_t m_decodedFrames = 0;
    Zunder::BackgroundThreadManager* m_threads = nullptr;
    float m_colourMatrix[9] = {};
    uint32_t m_colourSpace = 0;
    bool m_fullRange = false;
    uint16_t m_lumaOffset = 16;
};

// `picture` converted into the 32-bit `bitmap` (its rows, at most the picture's): a
// bitmap of 480 rows or more is split into equal bands of even rows over up to 15
// threads of `threads`, the caller converting the last band. False without planes or
// pixels.
bool convertPictureToBitmap(const SoftwareVideoHandle& picture, render::SBitmapCore& bitmap,
                            Zunder::BackgroundThreadManager* threads);
// Rows [first, end) of `picture` into the same rows at `base`; a range of `bandedFrom`
// rows or more is split into equal bands of even rows over up to 15 workers of
// `threads`, the caller converting the last band.
void convertPictureRowsInBands(const SoftwareVideoHandle& picture, uint8_t* base, int64_t rowBytes,
                               int32_t width, int32_t first, int32_t end,
                               Zunder::BackgroundThreadManager* threads, int32_t bandedFrom);
// The rows of each worker's band when `threads` workers and the caller share `height`
// rows: an equal share, made even so that no band splits a chroma row.
int32_t conversionBandRows(int32_t height, int32_t threads);
// Rows [first, end) of `picture` into 32-bit pixels at `base` (`rowBytes` apart,
// negative for a bottom-up buffer, `base` being the first row's address either way),
// `width` pixels each.
void convertPictureRows(const SoftwareVideoHandle& picture, uint8_t* base, int64_t rowBytes, int32_t width,
                        int32_t first, int32_t end);

}  // namespace coreplayer

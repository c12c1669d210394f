#pragma once
// A rectangle of the stage view filled by something other than the display list (a
// stage video shown under the stage). The plane keeps its viewport in stage
// coordinates, its zoom and pan, and the size and colour space of its frames, and
// works out which area of the frame shows (`sourceRect`, frame pixels) and where it
// lands (`destRect`, view pixels).
//
// The rectangles hold the last computation: while `changeCount` differs from
// `appliedCount` they are due again, and a `changeCount` of `kDisabled` turns the plane
// off. `lastResult` says whether that computation found anything to show; a plane
// whose last result is false draws nothing. `framePending` is set when a new frame
// becomes current and cleared when the plane is drawn.
//
// The colour matrix turns (Y, V, U), each centred by the quad program, into RGB: row 0
// holds the luma's share of R, G and B, row 1 that of V, row 2 that of U. Its luma
// offset is `blackLevel`: 16 for video-range frames, 0 for full range.

#include <cstdint>

#include "base/geom/SRECT.h"

namespace render {

class DisplayContextView;
class PlaneTexture;

// A plane whose pictures are made at draw time asks this source for them.
class PlaneFrameSource {
public:
    // Readies the frame for the rectangles, colour matrix and luma offset: negative on
    // failure, 0 when there is nothing to draw, positive when `frameTexture` holds it.
    virtual int32_t prepareFrame(const Zunder::SRECT& destRect, const Zunder::SRECT& sourceRect,
                                 const float colorMatrix[9], float lumaOffset) = 0;
    virtual PlaneTexture* frameTexture() = 0;

protected:
    ~PlaneFrameSource() = default;
};

class VideoPlane {
public:
    static constexpr uint32_t kDisabled = 0xFFFFFFFF;
    // What `getPlaneFlags` answers before each computation.
    enum PlaneFlag : uint32_t {
        kViewAreaAsGiven = 0x01,
        kClipToVisibleArea = 0x02,
        kFlipVertically = 0x04,
        kViewportInViewPixels = 0x10,
    };
    // The kind of 0 BT.601, 1 BT.709, 2 SMPTE 240M and 3 FCC; -1 for any other.
    static constexpr int32_t kUnknownColorSpace = -1;
    static constexpr float kVideoRangeBlackLevel = 16.0f;
    static constexpr float kMostZoom = 8.0f;

    explicit VideoPlane(DisplayContextView* owner);
    virtual ~VideoPlane() = default;
    VideoPlane(const VideoPlane&) = delete;
    VideoPlane& operator=(const VideoPlane&) = delete;

    DisplayContextView* getView() const { return owner; }
    bool isVisible() const { return visible != 0; }

    // Copies the matrix (zeroes without one) and black level; the code is the kind,
    // plus 16 for full range.
    void setColorSpace(const float* matrix, int32_t colorSpaceCode, float newBlackLevel);
    // Computes the matrix and black level of the kind and range; true.
    bool setColorRange(int32_t kind, bool fullRange);
    // Always true.
    bool getColorSpace(int32_t* kind, uint8_t* fullRange) const;
    // Index 0-7 gives the codes 0, 16, 1, 17, 2, 18, 3, 19; false beyond.
    static bool colorSpaceAt(int32_t index, int32_t* code);

    // The caller runs `update` after these.
    void setViewport(const Zunder::SRECT& rect) { viewport = rect; }
    void setZoomPan(const double newZoom[2], const double newPan[2]);
    void setInsets(int32_t left, int32_t top, int32_t right, int32_t bottom);

    // Where the frame lands and which area of it shows; false when nothing shows.
    bool computeRects(Zunder::SRECT* dest, Zunder::SRECT* source, bool mapCorners);
    // Computes; when anything changed (or `force`), stores the rectangles and the result,
    // takes `changeCount` as applied and calls `onRectsChanged`. Answers the result.
    bool update(bool force, bool mapCorners);
    // The stage fitted into `area`, relative to its origin and centred; false unless the
    // view is full screen and shows a stage rectangle.
    bool fitFrame(const Zunder::SRECT& area, Zunder::SRECT* out);

    virtual uint32_t getPlaneFlags(const Zunder::SRECT* dest, const Zunder::SRECT* source,
                                   bool mapCorners) = 0;
    virtual void onRectsChanged() = 0;
    // What the plane's quad draws: a source that makes pictures at draw time, or else
    // the plane's own texture; none of either draws nothing.
    virtual PlaneFrameSource* frameSource() { return nullptr; }
    virtual PlaneTexture* getTexture() { return nullptr; }
    // What a display context that composes in memory draws: the plane's current picture
    // under `frame` (the stage's premultiplied words 0xAARRGGBB, `stride` words a row)
    // inside the landing rectangle clipped to the frame (`composePictureUnder`). True when
    // anything was drawn; a plane that keeps no picture in memory draws nothing.
    virtual bool composeUnder(uint32_t* frame, int32_t width, int32_t height, int32_t stride) {
        (void)frame;
        (void)width;
        (void)height;
        (void)stride;
        return false;
    }
    // The stage is drawn by a GPU render interface (no full-screen mapping of the
    // viewport then).
    virtual bool stageDrawnByGPU() { return false; }

    int32_t videoWidth = 0;
    int32_t videoHeight = 0;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    uint32_t visible = 1;
    int32_t insets[4] = {0, 0, 0, 0};  // left, top, right, bottom
    bool lastResult = false;
    Zunder::SRECT sourceRect;
    Zunder::SRECT stageVideoRect;
    Zunder::SRECT destRect;
    float colorMatrix[9] = {};
    int32_t colorSpaceKind = 0;
    float blackLevel = kVideoRangeBlackLevel;
    Zunder::SRECT viewport;
    Zunder::SRECT visibleArea;
    float zoom[2] = {1.0f, 1.0f};
    float pan[2] = {0.0f, 0.0f};
    uint8_t framePending = 0;
    uint32_t changeCount = 0;
    uint32_t appliedCount = kDisabled;

private:
    // Zoom and pan over the frame's usable region; false when it leaves nothing.
    bool zoomedSource(Zunder::SRECT* source) const;
    void mapToFittedStage(Zunder::SRECT* dest, bool mapCorners);

    DisplayContextView* owner;
};

}  // namespace render

/*
 * Works out where the stage lands in its view, and gives the default answers for what a concrete
 * context may not support. A layout is computed afresh on each request from the view's state and,
 * outside full screen, the canvas size; the bars are then whatever the letterboxed picture leaves
 * uncovered. The context also owns the GPU lock, from construction to destruction.
 */
#include "render/gpu/context/DisplayContext.h"

#include <cmath>
#include <iterator>

#include "render/bitmaps/Canvas.h"
#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/video/GLVideoTexture.h"
#include "render/gpu/video/VideoPlane.h"

namespace render {

namespace {

bool hasArea(const Zunder::SRECT& rect) {
    return rect.xmax > rect.xmin && rect.ymax > rect.ymin;
}

Zunder::SRECT rectOf(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    Zunder::SRECT rect;
    rect.xmin = xmin;
    rect.xmax = xmax;
    rect.ymin = ymin;
    rect.ymax = ymax;
    return rect;
}

}  // namespace

// The lock only stores the pointer to this context, which is still under construction here.
DisplayContext::DisplayContext(DisplayContextView* view) : view(view), gpuLock(new DisplayGPULock(this)) {}

// Destructors of derived classes have already run by now, so they can still use the lock for their
// own cleanup.
DisplayContext::~DisplayContext() {
    delete gpuLock;
}

// The canvas's sizes are guarded: a size that disagrees with its copy stops the process.
void DisplayContext::canvasSize(int32_t* width, int32_t* height) {
    Canvas* canvas = getCanvas();
    *width = canvas ? canvas->width.get() : 0;
    *height = canvas ? canvas->height.get() : 0;
}

// A context without a canvas counts as 0 by 0, so it asks for a resize to any other size.
bool DisplayContext::needsResize(int32_t width, int32_t height) {
    if (resizePending) return true;
    int32_t canvasWidth, canvasHeight;
    canvasSize(&canvasWidth, &canvasHeight);
    return canvasWidth != width || canvasHeight != height;
}

// Where the stage lands in the view this frame. Without full screen the canvas is
// shown as it is; full screen without a source rectangle the whole view is the stage.
DisplayContext::ContentLayout DisplayContext::contentLayout() {
    ContentLayout layout;
    if (!view->isFullScreen()) {
        canvasSize(&layout.viewWidth, &layout.viewHeight);
        layout.source = layout.dest = rectOf(0, layout.viewWidth, 0, layout.viewHeight);
        return layout;
    }
    view->viewPixelSize(&layout.viewWidth, &layout.viewHeight);
    Zunder::SRECT shown;
    if (!view->fullScreenSourceRect(&shown)) {
        layout.source = layout.dest = rectOf(0, layout.viewWidth, 0, layout.viewHeight);
        return layout;
    }
    int32_t sw = shown.isEmpty() ? 0 : shown.xmax - shown.xmin;
    int32_t sh = shown.isEmpty() ? 0 : shown.ymax - shown.ymin;
    // Only the size of the shown part is kept; the reported source starts at 0, 0 wherever that
    // part lies on the stage.
    layout.source = rectOf(0, sw, 0, sh);
    letterbox(layout, sw, sh);
    return layout;
}

// One scale for both axes, the smaller of the two fits, and the result centred.
void DisplayContext::letterbox(ContentLayout& layout, int32_t sw, int32_t sh) {
    int32_t w = layout.viewWidth, h = layout.viewHeight;
    // A source without area gets scale 1 on both axes instead of a division by zero. With sizes of
    // 0 the picture becomes an empty strip at the middle of the view, and the two bars cover
    // everything.
    bool hasSourceArea = sw >= 1 && sh >= 1;
    float ax = hasSourceArea ? float(w) / float(sw) : 1.0f;
    float ay = hasSourceArea ? float(h) / float(sh) : 1.0f;
    layout.letterboxed = true;
    // For an 800x600 source in a 1920x1080 view the scales are 2.4 and 1.8. The height limits, so
    // the picture is 1440 wide, runs from 240 to 1680, and the bars are at the sides. Equal scales
    // also go that way and leave no bars.
    layout.barsTopAndBottom = ax < ay;
    if (layout.barsTopAndBottom) {
        int32_t n = int32_t(lrintf(float(sh) * ax));
        // An odd remainder puts the extra pixel below: 5 spare rows give 2 above and 3 below.
        int32_t t = (h - n) / 2;
        layout.dest = rectOf(0, w, t, t + n);
    } else {
        int32_t n = int32_t(lrintf(float(sw) * ay));
        int32_t t = (w - n) / 2;
        layout.dest = rectOf(t, t + n, 0, h);
    }
}

uint32_t DisplayContext::getContentRects(Zunder::SRECT* source, Zunder::SRECT* dest, Zunder::SRECT* bars,
                                         int32_t* viewSize) {
    ContentLayout layout = contentLayout();
    if (source) *source = layout.source;
    if (dest) *dest = layout.dest;
    if (viewSize) {
        viewSize[0] = layout.viewWidth;
        viewSize[1] = layout.viewHeight;
    }
    if (!bars || !layout.letterboxed) return 0;
    const Zunder::SRECT& d = layout.dest;
    Zunder::SRECT strips[2];
    if (layout.barsTopAndBottom) {
        strips[0] = rectOf(d.xmin, d.xmax, 0, d.ymin);
        strips[1] = rectOf(d.xmin, d.xmax, d.ymax, layout.viewHeight);
    } else {
        strips[0] = rectOf(0, d.xmin, d.ymin, d.ymax);
        strips[1] = rectOf(d.xmax, layout.viewWidth, d.ymin, d.ymax);
    }
    uint32_t kept = 0;
    // Empty strips are dropped and the rest move up, so bars[0] is not always the top or left one:
    // with one spare pixel the first strip is empty and only the second is stored.
    for (const Zunder::SRECT& strip : strips)
        if (hasArea(strip)) bars[kept++] = strip;
    return kept;
}

std::unique_ptr<Canvas> DisplayContext::createBitmapSurface(int32_t, int32_t, uint32_t, uint32_t) {
    return nullptr;
}

std::unique_ptr<GLVideoTexture> DisplayContext::createVideoTexture(int32_t, int32_t, uint32_t) {
    return nullptr;
}

std::unique_ptr<VideoPlane> DisplayContext::createStageVideoPlane() {
    return nullptr;
}

// Lists the supported codes one per index, so a caller can count up until it gets false; `code` is
// then left untouched. The first eight are kinds 0 to 3, each followed by its full-range code, 16
// higher.
bool DisplayContext::getColorSpace(uint32_t index, uint32_t& code) {
    static constexpr uint32_t kCodes[] = {0, 16, 1, 17, 2, 18, 3, 19, 6};
    if (index >= std::size(kCodes)) return false;
    code = kCodes[index];
    return true;
}

uint32_t DisplayContext::colorSpaceCode(uint32_t kind, bool fullRange) {
    if (kind > 3) return 5;
    return kind + (fullRange ? 16 : 0);
}

void DisplayContext::setActiveCompositing(IGPUCompositing* target, int32_t antialiasScale,
                                          const Zunder::SRECT* rect) {
    activeCompositing = target;
    activeScale = antialiasScale;
    hasActiveRect = rect != nullptr;
    // A null rectangle leaves the old activeRect in place, so hasActiveRect has to be checked
    // before reading it.
    if (rect) activeRect = *rect;
}

}  // namespace render

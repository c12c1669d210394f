// The display side of a stage view: choosing, installing, resizing and releasing its
// display context and the frame's render through it.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/geom/CoordinateUnits.h"
#include "base/geom/FloatMatrix.h"
#include "base/geom/MATRIX.h"
#include "base/memory/GC.h"
#include "base/telemetry/TelemetrySpan.h"
#include "base/threads/PlatformCriticalSection.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/view/DisplayContextCompositor.h"
#include "player/view/View.h"
#include "render/bitmaps/FixedSizeCacheItem.h"
#include "render/gpu/context/DisplayContext.h"
#include "render/gpu/context/DisplayGPULock.h"
#include "vm/exec/SaturatingConversions.h"

namespace coreplayer {

using Zunder::SRECT;

namespace {

constexpr uint32_t kRenderModeAuto = 0;
constexpr uint32_t kRenderModeGpu = 2;
constexpr uint32_t kRenderModeDirect = 3;

int32_t widthOf(const SRECT& rect) {
    return rect.xmax - rect.xmin;
}

int32_t heightOf(const SRECT& rect) {
    return rect.ymax - rect.ymin;
}

// The drawing of a display list without a GPU render interface, which is every list
// here, runs with GPU rendering suspended unless something else already suspended it.
class GPURenderingSuspension {
public:
    explicit GPURenderingSuspension(CorePlayer* player)
        : player(player->isGPURenderingSuspended() ? nullptr : player) {
        if (this->player) this->player->setGPURenderingSuspended(false);
    }
    ~GPURenderingSuspension() {
        if (player) player->setGPURenderingSuspended(true);
    }
    GPURenderingSuspension(const GPURenderingSuspension&) = delete;
    GPURenderingSuspension& operator=(const GPURenderingSuspension&) = delete;

private:
    CorePlayer* const player;
};

int32_t nearestPixel(double value) {
    return Quenvar::saturatingInt32(std::round(value));
}

}  // namespace

bool View::createDisplay(bool draw) {
    if (!displayEnabled || !player || player->closing || player->resourceLimitHit || !display) return false;
    SRECT rect;
    client->getDisplayRect(&rect);
    if (displayContext && !displayContext->isReady()) releaseDisplayContext();
    if (displayContext) {
        const int32_t width = widthOf(rect), height = heightOf(rect);
        if (width < 1 || height < 1) return false;
        if (displayContext->needsResize(width, height)) {
            Zunder::TelemetrySpan span(telemetry(), ".rend.display.resize");
            if (!displayContext->resize(width, height, width, height)) {
                releaseDisplayContext();
            } else {
                displayContext->setResizeFlags(false, false);
                display->setGPUCompositor(displayCompositor.get());
                display->recalculateViewLayout(DisplayList::Repaint::kNone);
            }
        }
    }
    if (!displayContext) {
        Zunder::TelemetrySpan span(telemetry(), ".rend.display.create");
        render::DisplayContext* made = chooseDisplayContext(rect);
        if (!made) return false;
        if (!made->isReady()) {
            delete made;
            releaseDisplayContext();
            return false;
        }
        setDisplayContext(made);
        display->recalculateViewLayout(DisplayList::Repaint::kNone);
    }
    accountDisplaySurface();
    GPURenderingSuspension suspension(player);
    if (!client->canDraw()) return false;
    // A frame nobody takes is held: gone through as if drawn, its pixels left for the
    // next frame drawn.
    if (draw) {
        if (displayContext->drawsNextFrame())
            display->render();
        else
            display->holdFrame();
    }
    return client->drawResult();
}

// Hardware first only when the mode asks for direct rendering (or is "auto" while full
// screen) and hardware display is allowed; the first context the client makes wins.
render::DisplayContext* View::chooseDisplayContext(const SRECT& rect) {
    const int32_t width = widthOf(rect), height = heightOf(rect);
    if (width <= 0 || height <= 0) return nullptr;
    const uint32_t mode = renderMode == kRenderModeGpu ? kRenderModeDirect : renderMode;
    const bool fullScreen = isFullScreen();
    int32_t pixelWidth = width, pixelHeight = height;
    if (fullScreen) {
        SRECT content;
        client->getContentRect(&content);
        pixelWidth = widthOf(content);
        pixelHeight = heightOf(content);
    }
    const bool tryHardware =
        hardwareDisplayAllowed && (mode == kRenderModeDirect || (mode == kRenderModeAuto && fullScreen));
    for (bool hardware : {true, false}) {
        if (hardware && !tryHardware) continue;
        if (render::DisplayContext* made =
                client->createDisplayContext(hardware, mode, rect, pixelWidth, pixelHeight)) {
            // The mode's name or "fullscreen" would be the record's value, which the
            // telemetry's records do not carry.
            Zunder::TelemetrySpan span(telemetry(), ".rend.display.mode");
            return made;
        }
    }
    return nullptr;
}

Zunder::Telemetry* View::telemetry() const {
    Zunder::GC* collector = player ? player->heap() : nullptr;
    return collector ? collector->telemetry : nullptr;
}

void View::accountDisplaySurface() {
    render::Canvas* surface = displayContext ? displayContext->getCanvas() : nullptr;
    const uint32_t size =
        surface ? uint32_t(std::clamp<int64_t>(surface->getByteSize(), 0, int64_t(UINT32_MAX))) : 0;
    if (surface == accountedSurface && (!surface || surfaceCacheItem->size == size)) return;
    surfaceCacheItem.reset();
    accountedSurface = surface;
    if (!surface) return;
    surfaceCacheItem = std::make_unique<render::FixedSizeCacheItem>(
        &player->bitmapCache, render::FixedSizeCacheItem::kDisplaySurfaceCategory, size);
    surfaceCacheItem->addToCache();
}

void View::setDisplayContext(render::DisplayContext* context) {
    {
        Zunder::CriticalSectionLocker locker(lock.section());
        displayContext = context;
        displayCompositor = std::make_unique<DisplayContextCompositor>(context);
    }
    display->setGPUCompositor(displayCompositor.get());
}

void View::releaseDisplayContext() {
    if (!displayContext) return;
    render::DisplayContext* old = displayContext;
    clearStageVideos(false);
    {
        Zunder::CriticalSectionLocker locker(lock.section());
        displayContext = nullptr;
        if (display) {
            display->setGPUCompositor(nullptr);
            display->invalidateAll();
        }
        displayCompositor.reset();
    }
    accountDisplaySurface();
    delete old;
}

// Without a display context the list draws into the compositor it was given, if any.
void View::render() {
    if (!display) return;
    // A player its life cycle holds (off screen, in the background or force-paused)
    // draws nothing; the first frame waits for its return too.
    if (player && player->activity.isLifecycleSuspended()) return;
    if (client->takeFirstFrame()) {
        redrawAll();
        return;
    }
    if (!displayContext && !createDisplay(false)) {
        if (display->compositor && !displayCompositor) display->render();
        return;
    }
    // The planes are laid out before the frame is drawn: a context that draws them with
    // the stage draws them where they are now.
    if (stageVideoLayoutPending) {
        render::DisplayGPULockScope gpu(displayContext->gpuLock, render::GpuLockOperation::Presentation,
                                        displayContext);
        layoutStageVideos();
    }
    // The layout's listeners may have let the display context go.
    if (!displayContext) return;
    display->calc();
    if (displayContext->hasVideoPlaneUpdate()) invalidatePlaneRects();
    if (display->stageSurface->dirtyCount > 0)
        paintDirtyRects();
    else if (stageVideoLayoutPending || (displayContext && displayContext->hasVideoPlaneUpdate()))
        presentFrame();
}

void View::redrawAll() {
    if (!display) return;
    display->invalidateAll();
    if (createDisplay(true)) presentFrame();
}

// The list draws every dirty rectangle in one render; each rectangle it drew, clipped
// to the canvas, is then handed to the context before the frame is presented.
void View::paintDirtyRects() {
    client->beginPaint();
    display->clearPresentRects();
    if (!createDisplay(true) || !displayContext) return;
    render::Canvas* canvas = displayContext->getCanvas();
    const SRECT surface{0, canvas ? canvas->width.get() : 0, 0, canvas ? canvas->height.get() : 0};
    bool painted = false;
    for (int i = 0; i < display->presentCount; ++i) {
        SRECT clipped;
        SRECT::setIntersection(clipped, display->presentRects[i], surface);
        if (clipped.isEmpty() || widthOf(clipped) <= 0 || heightOf(clipped) <= 0) continue;
        displayContext->updateRegion(clipped.xmin, clipped.ymin, widthOf(clipped), heightOf(clipped));
        painted = true;
    }
    if (painted) presentFrame();
}

void View::presentFrame() {
    if (!displayContext || !displayContext->isReady() || !displayContext->canPresent()) return;
    {
        render::DisplayGPULockScope gpu(displayContext->gpuLock, render::GpuLockOperation::Presentation,
                                        displayContext);
        layoutStageVideos();
        // A frame nobody takes is not put on screen.
        if (displayContext->drawsNextFrame())
            displayContext->present(0);
        else
            displayContext->presentUndrawn();
    }
    displayContext->afterPresent();
}

void View::invalidate(bool all) {
    stageVideoLayoutPending = true;
    if (all && display) display->invalidateAll();
}

void View::markDisplayContextDirty() {
    if (displayContext && displayCompositor) displayContext->setResizeFlags(true, true);
}

SRECT View::viewportToDevice(const StageViewport& viewport, bool useStageMatrix) const {
    SRECT device;
    device.setEmpty();
    if (!(viewport.xmax - viewport.xmin > 0) || !(viewport.ymax - viewport.ymin > 0)) return device;
    double xmin = viewport.xmin, xmax = viewport.xmax, ymin = viewport.ymin, ymax = viewport.ymax;
    if (useStageMatrix && display) {
        Zunder::MATRIX stage;
        display->getStageMatrix(stage);
        Zunder::FloatMatrix m;
        stage.toFloatMatrix(m);
        // The matrix maps twips; the viewport is in pixels.
        const double a = m.a * double(kTwipsPerPixel), b = m.b * double(kTwipsPerPixel),
                     c = m.c * double(kTwipsPerPixel), d = m.d * double(kTwipsPerPixel);
        xmin = ymin = INFINITY;
        xmax = ymax = -INFINITY;
        for (double x : {viewport.xmin, viewport.xmax})
            for (double y : {viewport.ymin, viewport.ymax}) {
                const double mappedX = a * x + c * y + m.tx, mappedY = b * x + d * y + m.ty;
                xmin = std::fmin(xmin, mappedX);
                xmax = std::fmax(xmax, mappedX);
                ymin = std::fmin(ymin, mappedY);
                ymax = std::fmax(ymax, mappedY);
            }
    }
    const SRECT rounded{nearestPixel(xmin), nearestPixel(xmax), nearestPixel(ymin), nearestPixel(ymax)};
    for (int32_t edge : {rounded.xmin, rounded.xmax, rounded.ymin, rounded.ymax})
        if (edge == SRECT::kEmpty) return device;
    return rounded;
}

render::VideoDecoder* View::createVideoDecoder(int32_t codec, uint32_t flags) {
    CoreGlobals* globals = player ? player->globals() : nullptr;
    if (globals && globals->disableHWVideoPlanes && flags == kContextDecoderOnly) return nullptr;
    render::VideoDecoder* decoder = nullptr;
    {
        Zunder::CriticalSectionLocker locker(lock.section());
        if (displayContext) decoder = displayContext->createVideoDecoder(codec, flags);
    }
    if (!decoder && !(flags & kContextDecoderOnly)) decoder = client->createVideoDecoder(codec, flags);
    return decoder;
}

}  // namespace coreplayer

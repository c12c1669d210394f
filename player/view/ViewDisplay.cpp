// The display side of a stage view: choosing, installing, resizing and releasing its
// display context, the frame's render through it, and the stage video list, which stays
// empty because no display context offers video planes.

#include "base/threads/PlatformCriticalSection.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "player/CorePlayer.h"
#include "player/view/DisplayContextCompositor.h"
#include "player/view/View.h"
#include "render/gpu/DisplayContext.h"
#include "render/gpu/DisplayGPULock.h"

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
    if (!client->canDraw()) return false;
    if (draw) display->render();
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
                client->createDisplayContext(hardware, mode, rect, pixelWidth, pixelHeight))
            return made;
    }
    return nullptr;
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
    {
        Zunder::CriticalSectionLocker locker(lock.section());
        displayContext = nullptr;
        if (display) {
            display->setGPUCompositor(nullptr);
            display->invalidateAll();
        }
        displayCompositor.reset();
    }
    delete old;
}

// Without a display context the list draws into the compositor it was given, if any.
void View::render() {
    if (!display) return;
    if (client->takeFirstFrame()) {
        redrawAll();
        return;
    }
    if (!displayContext && !createDisplay(false)) {
        if (display->compositor && !displayCompositor) display->render();
        return;
    }
    display->calc();
    if (display->stageSurface->dirtyCount > 0) paintDirtyRects();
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
        displayContext->present(0);
    }
    displayContext->afterPresent();
}

// The wanted count is the display context's video plane count, which is none.
bool View::updateStageVideos() {
    constexpr int32_t wanted = 0;
    if (wanted == stageVideoCount) return stageVideoCount != 0;
    stageVideoCount = wanted;
    stageVideoLayoutPending = true;
    return false;
}

void View::layoutStageVideos() {
    if (!stageVideoLayoutPending) return;
    if (display) display->invalidateAll();
    updateStageVideos();
    planesInUse = stageVideoCount;
    stageVideoLayoutPending = false;
}

void View::invalidate(bool all) {
    stageVideoLayoutPending = true;
    if (all && display) display->invalidateAll();
}

}  // namespace coreplayer

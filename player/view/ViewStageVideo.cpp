// The stage videos of a view: the list of StageVideo objects, one per video plane slot
// of the display context, and the layout that places their planes.

#include <algorithm>
#include <vector>

#include "api/display/StageObject.h"
#include "api/media/StageVideoObject.h"
#include "display/list/DisplayList.h"
#include "media/video/VideoPresenter.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/View.h"
#include "render/gpu/context/DisplayContext.h"
#include "render/gpu/video/MemoryVideoPlane.h"
#include "render/gpu/video/VideoPlane.h"

namespace coreplayer {

namespace {

Quenvar::StageObject* scriptStageOf(CorePlayer* player) {
    PlayerAvmCore* core = player ? player->avmCore() : nullptr;
    return core ? dynamic_cast<Quenvar::StageObject*>(core->stage()) : nullptr;
}

}  // namespace

Quenvar::StageVideoObject* View::getStageVideoAt(int32_t index) const {
    Quenvar::StageVideoObject* video = stageVideo.get();
    for (int32_t at = 0; video && at < index; ++at) video = video->next();
    return index >= 0 ? video : nullptr;
}

// A count that changed replaces the whole list: each new stage video gets a plane of
// the display context.
bool View::updateStageVideos() {
    // A listener of the old list's "unavailable" notices may ask for the list again; it
    // gets the state before the rebuild.
    if (rebuildingStageVideos) return stageVideoCount != 0;
    if (!displayContext && !creatingStageVideos) {
        creatingStageVideos = true;
        createDisplay(false);
        creatingStageVideos = false;
    }
    const int32_t wanted = displayContext ? std::max(displayContext->videoPlaneCount(), 0) : 0;
    if (wanted == stageVideoCount) return stageVideoCount != 0;
    rebuildingStageVideos = true;
    clearStageVideos(true);
    rebuildingStageVideos = false;
    stageVideoCount = wanted;
    stageVideoLayoutPending = true;
    Quenvar::StageObject* stage = scriptStageOf(player);
    if (!stage || wanted == 0) return wanted != 0;
    std::vector<std::unique_ptr<render::VideoPlane>> planes;
    planes.resize(size_t(wanted));
    for (int32_t made = 0; made < wanted; ++made) {
        Quenvar::StageVideoObject* video = Quenvar::StageVideoObject::createStageVideo(stage, this);
        if (!video) break;
        std::unique_ptr<render::VideoPlane> plane = createVideoPresenter();
        video->setPlane(plane.get());
        video->setNext(stageVideo.get());
        stageVideo = video;
        // The list runs from the last made, so planes are kept by list index.
        planes[size_t(wanted - 1 - made)] = std::move(plane);
    }
    videoPlanes = std::move(planes);
    return true;
}

// The display context's own plane unless the player presents stage video in software;
// without one (or with that setting) a software presenter over the player's background
// threads.
std::unique_ptr<render::VideoPlane> View::createVideoPresenter() {
    CoreGlobals* globals = player ? player->globals() : nullptr;
    const bool software = globals && globals->softwareVideoPresentation;
    if (!software && displayContext)
        if (std::unique_ptr<render::VideoPlane> plane = displayContext->createStageVideoPlane()) return plane;
    return std::make_unique<VideoPresenter>(displayContext ? displayContext->view : nullptr, software,
                                            player ? player->backgroundThreads() : nullptr);
}

void View::invalidatePlaneRects() {
    if (!display || !displayContext || displayContext->getRenderKind() != render::kGPURender) return;
    const int32_t aa = display->getAntialiasScale();
    for (const std::unique_ptr<render::VideoPlane>& plane : videoPlanes) {
        if (!plane || !plane->framePending || !plane->isVisible() || !plane->lastResult) continue;
        const Zunder::SRECT& area = plane->destRect;
        display->invalidateRect(
            Zunder::SRECT{area.xmin * aa, area.xmax * aa, area.ymin * aa, area.ymax * aa});
    }
}

bool View::stageVideoColourSpaceAt(uint32_t index, uint32_t& code) {
    return displayContext && displayContext->getColorSpace(index, code);
}

void View::clearStageVideos(bool tell) {
    for (Quenvar::StageVideoObject* video = stageVideo.get(); video; video = video->next()) {
        if (tell)
            video->detach();
        else
            video->setPlane(nullptr);
    }
    // Unlinked from the head on, so no stage video keeps the rest alive.
    while (Quenvar::StageVideoObject* head = stageVideo.get()) {
        stageVideo = head->next();
        head->setNext(nullptr);
    }
    if (displayContext)
        for (int32_t slot = 0; slot < planesInUse; ++slot) displayContext->setPlane(nullptr, slot);
    videoPlanes.clear();
    stageVideoCount = 0;
    planesInUse = 0;
}

void View::layoutStageVideos() {
    if (!stageVideoLayoutPending) return;
    if (display) display->invalidateAll();
    if (!displayContext) createDisplay(false);
    // Only planes, which the view owns, are kept here: no collected object.
    struct Placed {
        render::VideoPlane* plane;
        int32_t depth;
        int32_t index;
    };
    std::vector<Placed> placed;
    if (stageVideoCount > 0 && updateStageVideos()) {
        int32_t index = 0;
        for (Quenvar::StageVideoObject* video = stageVideo.get(); video; video = video->next(), ++index) {
            const Quenvar::StageVideoObject::Viewport& given = video->viewport();
            const Zunder::SRECT device =
                viewportToDevice({given.xmin, given.ymin, given.xmax, given.ymax}, true);
            // The platform's own plane of a stream it plays is laid out like the video's
            // but takes no slot of the display context.
            if (render::VideoPlane* native = video->platformView()) {
                native->setViewport(device);
                native->setZoomPan(video->zoom(), video->pan());
                ++native->changeCount;
                native->update(true, true);
            }
            render::VideoPlane* plane = video->plane();
            if (!plane) continue;
            plane->setViewport(device);
            plane->setZoomPan(video->zoom(), video->pan());
            ++plane->changeCount;
            video->updatePlaneRect(plane->frameWidth, plane->frameHeight);
            if (auto* memoryPlane = dynamic_cast<render::MemoryVideoPlane*>(plane))
                memoryPlane->setVisiblePart(video->cropRect());
            placed.push_back({plane, video->get_depth(), index});
        }
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.depth < b.depth; });
    CoreGlobals* globals = player ? player->globals() : nullptr;
    const bool planesDisabled = globals && globals->disableHWVideoPlanes;
    int32_t slot = 0;
    for (const Placed& entry : placed) {
        if (!planesDisabled && displayContext) displayContext->setPlane(entry.plane, slot);
        entry.plane->update(true, true);
        ++slot;
    }
    for (int32_t free = slot; free < std::max(stageVideoCount, planesInUse); ++free)
        if (displayContext) displayContext->setPlane(nullptr, free);
    planesInUse = stageVideoCount;
    stageVideoLayoutPending = false;
    // Listeners may change the list: it is walked again, and a video that left it ends
    // the walk.
    for (Quenvar::StageVideoObject* video = stageVideo.get(); video; video = video->next())
        video->dispatchPendingRenderState();
    if (Quenvar::StageObject* stage = scriptStageOf(player)) stage->flushStageVideoAvailability();
}

}  // namespace coreplayer

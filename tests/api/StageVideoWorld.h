#pragma once
// A player-backed script world whose stage view draws into a memory display context
// with video plane slots: the stage is transparent and drawn one pixel per stage pixel,
// each slot holds a memory plane, and presenting composes the planes under the stage
// into `presented`, the frame the view puts on screen. Script code runs as application
// content of the version the test chooses.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "display/list/DisplayList.h"
#include "player/view/View.h"
#include "player/view/ViewClient.h"
#include "render/gpu/context/DisplayContext.h"
#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/video/MemoryVideoPlane.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/render/MemoryCanvas.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {

// What the planes of the memory display context read of their view.
class PlaneHostView final : public render::DisplayContextView {
public:
    PlaneHostView(int32_t width, int32_t height) : width(width), height(height) {}
    render::GLContext* createGLContext() override { return nullptr; }
    int32_t pixelFormat() override { return render::kTransparentPixelFormat; }
    bool backgroundColor(uint32_t*) override { return false; }
    bool isFullScreen() override { return fullScreen; }
    void viewPixelSize(int32_t* w, int32_t* h) override {
        *w = width;
        *h = height;
    }
    int32_t antialiasScale() override { return 1; }
    bool fullScreenSourceRect(Zunder::SRECT*) override { return false; }
    Zunder::Telemetry* telemetry() override { return nullptr; }
    bool gpuOutOfMemoryHandled() override { return true; }
    void runGpuOutOfMemoryHandler() override {}

    int32_t width;
    int32_t height;
    bool fullScreen = false;
    // Whether the display context offers stage video planes of its own.
    bool offersPlanes = true;
};

// A software display context whose present composes its planes (memory planes and
// software presenters), slot 0 in front, under the stage's premultiplied pixels.
class PlaneDisplayContext final : public render::DisplayContext {
public:
    static constexpr int32_t kSlots = 4;

    PlaneDisplayContext(PlaneHostView* host, int32_t slots)
        : DisplayContext(host),
          host(host),
          slots(slots),
          canvas(&factory, host->width, host->height, render::Canvas::kAlpha32) {}
    render::Canvas* getCanvas() override { return &canvas; }
    uint32_t getRenderKind() override { return render::kSoftwareCompositing; }
    bool resize(int32_t, int32_t, int32_t, int32_t) override { return true; }
    bool needsResize(int32_t, int32_t) override { return false; }
    void updateRegion(int32_t, int32_t, int32_t, int32_t) override {}
    int32_t videoPlaneCount() override { return slots; }
    std::unique_ptr<render::VideoPlane> createStageVideoPlane() override {
        if (!host->offersPlanes) return nullptr;
        return std::make_unique<render::MemoryVideoPlane>(host);
    }
    bool setPlane(render::VideoPlane* plane, int32_t index) override {
        if (index < 0 || index >= kSlots) return false;
        planes[index] = plane;
        return true;
    }
    bool hasVideoPlaneUpdate() override {
        for (render::VideoPlane* plane : planes)
            if (plane && plane->framePending) return true;
        return false;
    }
    void present(uint32_t) override {
        const int32_t width = canvas.width.get(), height = canvas.height.get();
        presented.assign(size_t(width) * size_t(height), 0);
        std::memcpy(presented.data(), canvas.memory.data(), presented.size() * 4);
        for (render::VideoPlane* plane : planes) {
            if (!plane) continue;
            plane->composeUnder(presented.data(), width, height, width);
            plane->framePending = 0;
        }
        ++presents;
    }
    uint32_t presentedAt(int32_t x, int32_t y) const { return presented[size_t(y) * canvas.width.get() + x]; }

    PlaneHostView* host;
    int32_t slots;
    render::TestCanvasFactory factory;
    render::MemoryCanvas canvas;
    render::VideoPlane* planes[kSlots] = {};
    std::vector<uint32_t> presented;
    int presents = 0;
};

class PlaneViewClient final : public coreplayer::ViewClient {
public:
    PlaneViewClient(coreplayer::View* view, PlaneHostView* host, int32_t slots)
        : ViewClient(view), host(host), slots(slots) {}
    void getContentRect(Zunder::SRECT* rect) override {
        *rect = Zunder::SRECT{0, host->width, 0, host->height};
    }
    // The view and its display context see one full-screen state: the host's.
    bool isFullScreen() override { return host->fullScreen; }
    render::DisplayContext* createDisplayContext(bool hardware, uint32_t, const Zunder::SRECT&, int32_t,
                                                 int32_t) override {
        if (hardware) return nullptr;
        made = new PlaneDisplayContext(host, slots);
        return made;
    }

    PlaneHostView* host;
    int32_t slots;
    PlaneDisplayContext* made = nullptr;
};

template <typename Player = coreplayer::CorePlayer>
class StageVideoWorld : public PlayerStageWorld<Player> {
protected:
    using World = PlayerStageWorld<Player>;
    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;

    virtual int32_t planeSlots() const { return 1; }
    void beforeStage() override {
        coreplayer::CorePlayer& owner = *this->player;
        view = coreplayer::View::create(&owner, &owner.displayList);
        owner.displayList.view = view;
        auto made = std::make_unique<PlaneViewClient>(view, &host, planeSlots());
        client = made.get();
        view->setClient(std::move(made));
        coreplayer::ScriptPlayer* movie = this->useRootMovieOfVersion(30, "app:/stagevideo.swf");
        movie->frameRect = Zunder::SRECT{0, kWidth * 20, 0, kHeight * 20};
        owner.displayList.rootMovie = movie;
        owner.displayList.transparent = 1;
        owner.displayList.updateStageMatrix(Zunder::SRECT{0, kWidth * 20, 0, kHeight * 20},
                                            {0, kWidth, 0, kHeight}, 2, coreplayer::DisplayList::kExactFit);
    }
    void SetUp() override {
        World::SetUp();
        ListenerLog::ofThisThread().videoStates.clear();
        runAsContentOf(30);
    }
    void TearDown() override {
        m_frame.reset();
        World::TearDown();
    }
    // Script code from now on is application content of `version`.
    void runAsContentOf(int32_t version) {
        m_frame.reset();
        coreplayer::SecurityContext* security = this->player->securityContexts.getContextInSandbox(
            "app:/stagevideo.swf", version, true, coreplayer::SecurityContext::kApplication);
        m_frame = std::make_unique<MethodFrameScope>(
            this->core, movieCodeContext(*this, *this->player, version, security));
    }
    Atom stageVideos() { return this->get(this->stage, "stageVideos"); }
    Atom firstStageVideo() { return this->keep(atomObject(stageVideos())->getUintProperty(0)); }
    PlaneDisplayContext* display() const { return client->made; }
    static std::vector<std::string>& videoStates() { return ListenerLog::ofThisThread().videoStates; }

    PlaneHostView host{kWidth, kHeight};
    coreplayer::View* view = nullptr;
    PlaneViewClient* client = nullptr;

private:
    std::unique_ptr<MethodFrameScope> m_frame;
};

}  // namespace Quenvar

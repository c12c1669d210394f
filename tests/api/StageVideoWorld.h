#pragma once
// A player-backed script world whose stage view draws into a memory display context
// with video plane slots: the stage is transparent and drawn one pixel per stage pixel,
// each slot holds a memory plane, and presenting composes the planes under the stage
// into `presented`, the frame the view puts on screen. Script code runs as application
// content of the version the test chooses.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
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
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {

// What the planes of the memory display context read of their view.
class PlaneHostView final : public render::DisplayContextView {
public:
    PlaneHostView(int32_t width, int32_t height) : width(width), height(height) {}
    render::GLContext* createGLContext() override { return makeGLContext ? makeGLContext() : nullptr; }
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
    // The GL context of a GL display context over this view; none without.
    std::function<render::GLContext*()> makeGLContext;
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
    // A script NetStream attached to `video`, playing `file` appended to it whole.
    Atom appendedStream(const std::vector<uint8_t>& file, Atom video) {
        const Atom connection = this->keep(this->construct(this->definition("NetConnection", "vantor.net")));
        this->call(connection, "connect", {kNullObjectAtom});
        const Atom stream =
            this->keep(this->construct(this->definition("NetStream", "vantor.net"), {connection}));
        this->call(video, "attachNetStream", {stream});
        this->call(stream, "play", {kNullObjectAtom});
        this->call(stream, "appendBytesAction", {this->text("resetBegin")});
        const Atom bytes = this->keep(this->construct(this->definition("ByteArray", "vantor.utils")));
        auto* written = dynamic_cast<ByteArrayObject*>(atomObject(bytes));
        for (uint8_t byte : file) written->writeByte(byte);
        this->call(stream, "appendBytes", {bytes});
        this->call(stream, "appendBytesAction", {this->text("endSequence")});
        return stream;
    }
    // Steps the player until `done`, for a player whose clock the test moves
    // (`nowMs`); the decoder threads work on their own time, so a step that finds
    // nothing lets them run before the clock moves a frame (`frameMs`).
    template <typename Done>
    bool stepUntil(Done done, int32_t frameMs = 40) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int idleSteps = 0;
        while (std::chrono::steady_clock::now() < giveUp) {
            this->player->processNetConnections();
            if (done()) return true;
            for (int spin = 0; spin < 200; ++spin) std::this_thread::yield();
            if (++idleSteps % 50 == 0) this->player->nowMs += frameMs;
        }
        return false;
    }
    // A Shape on the stage: an opaque square of `colour` (0xAARRGGBB) at (x, y).
    void addSquare(int32_t x, int32_t y, int32_t side, uint32_t colour) {
        const Atom shape = this->keep(this->construct(this->definition("Shape", "vantor.display")));
        const Atom graphics = this->get(shape, "graphics");
        this->call(graphics, "beginFill", {intToAtom(int32_t(colour & 0xFFFFFF))});
        this->call(graphics, "drawRect", {intToAtom(x), intToAtom(y), intToAtom(side), intToAtom(side)});
        this->call(this->stage, "addChild", {shape});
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

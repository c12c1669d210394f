#pragma once
// The launch's stand-in for the stage view, until the stage view itself is made by the
// stage view factory: it shows the player's main display list through a view whose
// client makes software display contexts, presenting into its own layer with the
// player's main GL context, and its display link plays the player's frames (the
// player's display tick) on the run loop it was made on. Touches reach it and are not
// handed to the player: that is the stage view's touch input.
//
// After every tick the frames presented meanwhile go to the frame sink, oldest first.
// `detach` lets go of the player (the display context, the display list's view, the
// player's stage view and the display link); it runs at the latest when the view goes,
// and must run before the player goes. Main thread only.

#include <functional>
#include <memory>

#include "host/eagl/PresentedFrame.h"
#include "host/quartzcore/CADisplayLink.h"
#include "host/quartzcore/CAEAGLLayer.h"
#include "host/uikit/UIView.h"
#include "ios/shell/CTStageViewController.h"
#include "ios/shell/CTStageViewLink.h"
#include "render/gpu/DisplayContextView.h"
#include "render/gpu/EAGLScreenHost.h"

namespace coreplayer {
class View;
}

namespace ios {

class CTPlayer;

class CTInterimStageView final : public host::UIView,
                                 public CTStageViewLink,
                                 public render::EAGLScreenHost,
                                 public render::DisplayContextView {
public:
    using FrameSink = std::function<void(const host::PresentedFrame& frame)>;

    CTInterimStageView(host::CGRect frame, CTPlayer* player, double contentsScale);
    ~CTInterimStageView() override;

    // The factory the stage view controller makes its view with: a stand-in over the
    // runtime host's player, its frames to `sink`, at the main screen's scale.
    static CTStageViewController::StageViewFactory factory(FrameSink sink);

    void setFrameSink(FrameSink sink) { m_sink = std::move(sink); }
    void detach();
    CTPlayer* player() const { return m_player; }
    // One display tick: the player's frame and the sink's frames.
    void displayTick();
    int64_t ticks() const { return m_ticks; }

    // ---- CTStageViewLink
    host::CGSize contentSize() const override { return m_contentSize; }
    void setContentSize(host::CGSize size) override { m_contentSize = size; }
    host::CGRect bounds() const override { return UIView::bounds(); }
    bool isFullScreen() const override { return true; }
    void didLoad() override {}

    // ---- render::EAGLScreenHost
    host::EAGLContext* eaglContext() override;
    host::CAEAGLLayer* stageLayer() override { return &m_layer; }
    GLProc glProcAddress(const char* name) override;

    // ---- render::DisplayContextView
    render::GLContext* createGLContext() override { return nullptr; }
    int32_t pixelFormat() override { return 0; }
    bool backgroundColor(uint32_t*) override { return false; }
    bool isFullScreen() override { return true; }
    void viewPixelSize(int32_t* width, int32_t* height) override;
    bool fullScreenSourceRect(Zunder::SRECT*) override { return false; }
    Zunder::Telemetry* telemetry() override { return nullptr; }
    bool gpuOutOfMemoryHandled() override { return true; }
    void runGpuOutOfMemoryHandler() override {}

private:
    CTPlayer* m_player;
    coreplayer::View* m_view = nullptr;
    host::CAEAGLLayer m_layer;
    std::shared_ptr<host::CADisplayLink> m_link;
    host::CGSize m_contentSize{0, 0};
    FrameSink m_sink;
    int64_t m_ticks = 0;
};

}  // namespace ios

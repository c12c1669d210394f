/*
 * Shows the player's main display list through a view of its own and plays a frame for each tick
 * of the display link. The constructor joins player, display list, view and client in that order,
 * and the client then asks the stage for its pixel size and hands out software contexts drawing to
 * the stage's layer. A null `m_player` is the detached state that the methods test for, whether no
 * player was given or `detach` has run.
 */
#include "ios/shell/CTInterimStageView.h"

#include <utility>

#include "display/list/DisplayList.h"
#include "host/uikit/UIScreen.h"
#include "ios/shell/CTPlayer.h"
#include "ios/shell/HeskRuntime.h"
#include "player/core/PlayerEntry.h"
#include "player/view/View.h"
#include "player/view/ViewClient.h"
#include "render/gpu/IOSSoftwareDisplayContext.h"

namespace ios {

namespace {

// Software display contexts over the stand-in's layer, sized to its pixels.
class InterimViewClient final : public coreplayer::ViewClient {
public:
    InterimViewClient(coreplayer::View* view, CTInterimStageView& stage) : ViewClient(view), m_stage(stage) {}

    // The order is xmin, xmax, ymin, ymax, in pixels: 320 by 480 points at scale 2 gives {0, 640,
    // 0, 960}.
    void getContentRect(Zunder::SRECT* rect) override {
        int32_t width = 0, height = 0;
        m_stage.viewPixelSize(&width, &height);
        *rect = {0, width, 0, height};
    }
    render::DisplayContext* createDisplayContext(bool hardware, uint32_t /*renderMode*/,
                                                 const Zunder::SRECT& rect, int32_t, int32_t) override {
        if (hardware) return nullptr;
        return new render::IOSSoftwareDisplayContext(&m_stage, &m_stage, rect.xmax - rect.xmin,
                                                     rect.ymax - rect.ymin, render::Canvas::kOpaque32);
    }
    // The exchange returns the old flag, so the first call answers true and later ones false.
    bool takeFirstFrame() override { return !std::exchange(m_firstFrameTaken, true); }

private:
    // Used on each size query, so the stage has to outlive this client.
    CTInterimStageView& m_stage;
    bool m_firstFrameTaken = false;
};

}  // namespace

CTInterimStageView::CTInterimStageView(host::CGRect frame, CTPlayer* player, double contentsScale)
    : UIView(frame), m_player(player) {
    // Scale and bounds come before the player is entered, because `viewPixelSize` multiplies by
    // the layer's scale during layout.
    m_layer.setContentsScale(contentsScale);
    m_layer.setBounds({{0, 0}, frame.size});
    if (!m_player) return;
    m_player->setStageView(this);
    m_player->setRunLoop(host::RunLoop::current());
    coreplayer::enterPlayer(*m_player, [&] {
        coreplayer::DisplayList& list = m_player->displayList;
        m_view = coreplayer::View::create(m_player, &list);
        list.view = m_view;
        m_view->setClient(std::make_unique<InterimViewClient>(m_view, *this));
        list.scaleFactors.set(0, float(contentsScale));
        list.recalculateViewLayout();
    });
    // The link holds the view weakly through the tick's check: a detached view has none.
    m_link =
        host::CADisplayLink::displayLinkWithTarget_selector([this](host::CADisplayLink&) { displayTick(); });
    m_link->addToRunLoop_forMode(host::RunLoop::current(), host::NSDefaultRunLoopMode);
}

CTInterimStageView::~CTInterimStageView() {
    detach();
}

// The runtime is looked up when a view is made, not when the factory is, and each view gets its
// own copy of the sink.
CTStageViewController::StageViewFactory CTInterimStageView::factory(FrameSink sink) {
    return [sink = std::move(sink)](host::CGRect frame,
                                    CTStageViewController&) -> std::shared_ptr<host::UIView> {
        HeskRuntime* runtime = HeskRuntime::existingInstance();
        auto view = std::make_shared<CTInterimStageView>(frame, runtime ? runtime->player : nullptr,
                                                         host::UIScreen::mainScreen().scale());
        view->setFrameSink(sink);
        return view;
    };
}

void CTInterimStageView::detach() {
    if (m_link) m_link->invalidate();
    m_link = nullptr;
    if (!m_player) return;
    // Cleared before the entry, so `eaglContext` and `displayTick` already answer as detached, and
    // a second `detach` returns early.
    CTPlayer* player = std::exchange(m_player, nullptr);
    coreplayer::enterPlayer(*player, [&] {
        if (m_view) m_view->releaseDisplayContext();
        // A view or stage view installed since by someone else is left in place.
        if (player->displayList.view.get() == m_view) player->displayList.view = nullptr;
    });
    m_view = nullptr;
    if (player->getStageView() == this) player->setStageView(nullptr);
}

void CTInterimStageView::displayTick() {
    if (!m_player) return;
    ++m_ticks;
    m_player->onDisplayTick();
    // Read again after the tick: if the player's frame led to `detach`, this is null and no frames
    // are taken.
    host::EAGLContext* context = eaglContext();
    if (!context || !m_sink) return;
    for (const host::PresentedFrame& frame : context->takePresentedFrames()) m_sink(frame);
}

host::EAGLContext* CTInterimStageView::eaglContext() {
    return m_player ? m_player->glContext.get() : nullptr;
}

render::EAGLScreenHost::GLProc CTInterimStageView::glProcAddress(const char* name) {
    return host::EAGLContext::getProcAddress(name);
}

// Fractions are cut off: 33.5 points at scale 3 is 100.5, reported as 100.
void CTInterimStageView::viewPixelSize(int32_t* width, int32_t* height) {
    const host::CGRect bounds = UIView::bounds();
    *width = int32_t(bounds.size.width * m_layer.contentsScale());
    *height = int32_t(bounds.size.height * m_layer.contentsScale());
}

}  // namespace ios

/*
 * Hosts a player in a UIKit view: it runs the frame clock, creates and releases the player, and
 * fits the GL layer to the view. The clock starts in the constructor, and each tick goes through
 * _player, which makes a player when there is none, then lets it draw and hands presented frames
 * to the sink. Rendering code reaches the view through DisplaySide, which reads m_player afresh on
 * every call and so copes with its absence. Layout changes all end in _sizeLayerToFit, which
 * stretches the content size over the view's bounds.
 */
#include "ios/shell/view/CTStageView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/eagl/EAGLContext.h"
#include "host/quartzcore/CAEAGLLayer.h"
#include "host/quartzcore/CATransaction.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIViewController.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/app/SWFPlayer.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/player/CTPlayerConfiguration.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/shell/view/CTStageViewSeam.h"
#include "ios/shell/view/CTUtilities.h"
#include "player/core/PlayerEntry.h"
#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/context/EAGLScreenHost.h"
#include "render/gpu/context/IOSGLContext.h"

namespace ios {

using host::CGPoint;
using host::CGRect;
using host::CGSize;

namespace {

// The process-wide globals of players the view makes itself; made and initialised on the
// first ask, gone at process exit.
CTGlobals& initializeGlobals() {
    static CTGlobals globals;
    return globals;
}

// The bounding box of `rect` mapped through `transform`.
CGRect applyAffineTransform(CGRect rect, const host::CGAffineTransform& transform) {
    // All four corners are mapped because a rotation can turn any of them into the lowest or
    // highest; a quarter turn of a 320 by 480 rectangle gives a box 480 by 320.
    const CGPoint corners[] = {
        {rect.origin.x, rect.origin.y},
        {rect.origin.x + rect.size.width, rect.origin.y},
        {rect.origin.x, rect.origin.y + rect.size.height},
        {rect.origin.x + rect.size.width, rect.origin.y + rect.size.height},
    };
    CGPoint low = host::CGPointApplyAffineTransform(corners[0], transform), high = low;
    for (const CGPoint& corner : corners) {
        const CGPoint mapped = host::CGPointApplyAffineTransform(corner, transform);
        low = {std::min(low.x, mapped.x), std::min(low.y, mapped.y)};
        high = {std::max(high.x, mapped.x), std::max(high.y, mapped.y)};
    }
    return {low, {high.x - low.x, high.y - low.y}};
}

// A source rectangle with no extent on a side has no aspect to letterbox.
bool hasFullScreenSource(const Zunder::SRECT& rect) {
    // The extents are compared as well as isEmpty, since the letterbox code divides by the width
    // and the height.
    return !rect.isEmpty() && rect.xmax > rect.xmin && rect.ymax > rect.ymin;
}

}  // namespace

// The display side a software display context draws through: the view's GL layer,
// presented into with its player's main GL context, at the view's pixel size.
//
// In the GPU and direct engines it also gives the display context its GL context: an
// `IOSGLContext` over the player's OpenGL ES 2 or 3 context and the view's layer, whose
// display configuration the player supplies.
class CTStageView::DisplaySide final : public render::EAGLScreenHost,
                                       public render::DisplayContextView,
                                       public render::GLContextOwner {
public:
    explicit DisplaySide(CTStageView& view) : m_view(view) {}

    bool getDisplayConfig(render::DisplayConfig* out) override {
        return m_view.m_player && m_view.m_player->getDisplayConfig(out);
    }

    host::EAGLContext* eaglContext() override {
        // The pointer is borrowed from the player, so it should be fetched again after anything
        // that could release the player or replace its context.
        return m_view.m_player ? m_view.m_player->glContext.get() : nullptr;
    }
    // The unchecked cast relies on makeLayer supplying a CAEAGLLayer.
    host::CAEAGLLayer* stageLayer() override { return static_cast<host::CAEAGLLayer*>(m_view.layer().get()); }
    GLProc glProcAddress(const char* name) override { return host::EAGLContext::getProcAddress(name); }

    // None for a player of the CPU engine or without a context that runs OpenGL ES 2
    // programs.
    render::GLContext* createGLContext() override {
        CTPlayer* player = m_view.m_player;
        if (!player || player->glEngine == CTPlayerConfiguration::kEngineCPU) return nullptr;
        // OpenGL ES 1 contexts are refused here because they have no shader programs.
        if (!player->glContext || player->glContext->API() < host::kEAGLRenderingAPIOpenGLES2) return nullptr;
        return new render::IOSGLContext(this, this);
    }
    int32_t pixelFormat() override { return 0; }
    // The stage's background, once the player's display list draws for a view.
    bool backgroundColor(uint32_t* rgb) override {
        CTPlayer* player = m_view.m_player;
        // False leaves *rgb unwritten, so the caller may use the colour only after true.
        if (!player || !player->displayList.view) return false;
        *rgb = player->displayList.backgroundColor & 0xFFFFFF;
        return true;
    }
    bool isFullScreen() override { return m_view.isFullScreen(); }
    void viewPixelSize(int32_t* width, int32_t* height) override {
        const CGSize size = m_view.UIView::bounds().size;
        // Points times scale, cut to whole pixels: 375 by 667 at scale 2 gives 750 by 1334, and
        // 375 at 1.5 gives 562.
        const double scale = m_view.contentScaleFactor();
        *width = int32_t(size.width * scale);
        *height = int32_t(size.height * scale);
    }
    int32_t antialiasScale() override {
        return m_view.m_player ? m_view.m_player->displayList.getAntialiasScale() : 1;
    }
    bool fullScreenSourceRect(Zunder::SRECT*) override { return false; }
    Zunder::Telemetry* telemetry() override { return nullptr; }
    bool gpuOutOfMemoryHandled() override { return true; }
    void runGpuOutOfMemoryHandler() override {}

private:
    CTStageView& m_view;
};

CTStageView::CTStageView(CGRect frame, CTStageViewController* controller)
    : UIView(frame), m_controller(controller), m_displaySide(std::make_unique<DisplaySide>(*this)) {
    setMultipleTouchEnabled(true);
    setAutoScalesContent(true);
    setContentScaleFactor(CTUtilities::scale());
    layer()->setOpaque(true);
    // Has to be set before the clock starts, because _startAnimation reads it for older systems
    // and for the timer.
    m_animationFrameInterval = kAnimationFrameInterval;
    _startAnimation(kAnimationDisplayLink);
}

// The clocks' and the hover timer's blocks name the view, so they die with it.
CTStageView::~CTStageView() {
    _stopAnimation();
    if (m_hoverTimer) m_hoverTimer->invalidate();
    m_hoverTimer.reset();
    invalidateTwoFingerTimer();
    m_mouseTouchInfo = nullptr;
    m_touchInfo.clear();
    // Comes after the clocks are stopped, since a tick without a player would make a new one.
    releasePlayer();
}

CTStageViewController::StageViewFactory CTStageView::stageViewFactory() {
    return [](CGRect frame, CTStageViewController& controller) -> std::shared_ptr<host::UIView> {
        return std::make_shared<CTStageView>(frame, &controller);
    };
}

std::shared_ptr<host::CALayer> CTStageView::makeLayer() {
    (void)HeskRuntime::getInstance();
    return std::make_shared<host::CAEAGLLayer>();
}

// ---- The player ---------------------------------------------------------------------------

void CTStageView::releasePlayer() {
    // The member is cleared first, so code reached from the detaching or the deletion finds a view
    // that has no player.
    CTPlayer* player = m_player;
    m_player = nullptr;
    if (!player) return;
    // A player that has since been given another stage view keeps it.
    if (player->getStageView() == this) player->setStageView(nullptr);
    SWFPlayer* application = SWFPlayer::existingInstance();
    // The view deletes only a player that nobody else holds: one that belongs to the application
    // or, below, to the runtime is merely let go.
    if (application && application->getPlayer() == player) return;
    HeskRuntime* runtime = HeskRuntime::existingInstance();
    if (runtime && runtime->player == player) return;
    delete player;
}

// A new player whose pending shutdown runs at its first entry is gone by then, so the
// view keeps none.
CTPlayer* CTStageView::_player() {
    if (m_player) return m_player;
    CTGlobals& globals = initializeGlobals();
    auto* player = static_cast<CTPlayer*>(globals.globals.createPlayer(nullptr, nullptr));
    if (!player) return nullptr;
    // m_player is still null while this block runs, so nothing reached from it may call _player,
    // which would make a second player.
    const coreplayer::EntryOutcome outcome = coreplayer::enterPlayer(*player, [&] {
        player->setRunLoop(host::RunLoop::current());
        player->setStringProperty("");
        player->setStageView(this);
    });
    if (outcome == coreplayer::EntryOutcome::ShutdownRan) return nullptr;
    m_player = player;
    return m_player;
}

bool CTStageView::loadMovieWithURLString(const std::string& url) {
    // Dropped before the player is asked for, so the new movie does not start with the previous
    // display context.
    m_displayContext = nullptr;
    CTPlayer* player = _player();
    return player && player->openRootMovie(url);
}

void CTStageView::unloadMovie() {
    if (m_player) {
        // releasePlayer may leave a shared player alive, so its timers are stopped explicitly
        // rather than left to its deletion.
        m_player->stopTimers();
        releasePlayer();
    }
}

void CTStageView::pause() {
    if (m_player) m_player->pause();
}

void CTStageView::resume() {
    if (m_player) m_player->resume();
}

render::DisplayContextView* CTStageView::displayContextView() {
    return m_displaySide.get();
}

render::EAGLScreenHost* CTStageView::screenHost() {
    return m_displaySide.get();
}

void CTStageView::setDisplayContext(render::DisplayContext* context) {
    m_displayContext = context;
    // The layer's content came from the previous context, so it is marked for redrawing.
    layer()->setNeedsDisplay();
}

// ---- What the player asks -----------------------------------------------------------------

void CTStageView::setContentSize(CGSize size) {
    m_contentSize = size;
    _sizeLayerToFit();
}

bool CTStageView::isFullScreen() const {
    return chained::isFullScreen(self());
}

void CTStageView::didLoad() {
    // Setting the same frame again refits the layer, and it happens before the notification so
    // that observers find the layout done.
    setFrame(frame());
    host::NSNotificationCenter::defaultCenter().postNotificationName_object(kDidLoadNotification,
                                                                            static_cast<const void*>(this));
}

host::UIViewController* CTStageView::owningController() const {
    // Tested first because view() would load the view, which a mere question about ownership must
    // not do.
    if (!m_controller || !m_controller->isViewLoaded()) return nullptr;
    return m_controller->view().get() == this ? m_controller : nullptr;
}

// ---- Layout -------------------------------------------------------------------------------

void CTStageView::setFrame(CGRect frame) {
    UIView::setFrame(frame);
    _sizeLayerToFit();
}

bool CTStageView::isUsableScale(double scale) {
    // Rejects the infinity from a zero content size, the NaN from 0 / 0 and the zero from empty
    // bounds.
    return std::isfinite(scale) && scale > 0;
}

CGPoint CTStageView::_scaleFactor() const {
    const CGSize size = UIView::bounds().size;
    const double sx = size.width / m_contentSize.width;
    const double sy = size.height / m_contentSize.height;
    // Each axis is judged alone: bounds of 320 by 480 over content of 640 by 480 give 0.5 and 1,
    // and an unusable ratio becomes 1.
    return {isUsableScale(sx) ? sx : 1.0, isUsableScale(sy) ? sy : 1.0};
}

host::CATransform3D CTStageView::_scaleTransform() const {
    const CGPoint scale = _scaleFactor();
    return host::CATransform3DScale(host::CATransform3DIdentity, scale.x, scale.y, 1);
}

void CTStageView::_sizeLayerToFit() {
    // Read before the layer's bounds are replaced by the content size, then given back to the view
    // further down.
    const CGSize size = UIView::bounds().size;
    const std::shared_ptr<host::CALayer>& stageLayer = layer();
    host::CATransaction::begin();
    // Without this Core Animation would animate each of the layer changes, and the stage would
    // slide and stretch into place.
    host::CATransaction::setDisableActions(true);
    stageLayer->setBounds({{0, 0}, m_contentSize});
    // A layer is positioned and scaled about its anchor point, by default its centre, so content
    // scaled to the view's size covers it exactly.
    stageLayer->setPosition({size.width / 2, size.height / 2});
    if (m_autoScalesContent) stageLayer->setTransform(_scaleTransform());
    UIView::setBounds({{0, 0}, size});
    host::CATransaction::commit();
}

// The limiting side fills the window; the other is the source's aspect, rounded to whole
// points in single precision, centred.
CGRect CTStageView::fullScreenHostFrame(CGRect windowRect, CGSize windowSize, const Zunder::SRECT* source) {
    if (!source || !hasFullScreenSource(*source)) return windowRect;
    // Widened to 64 bits before subtracting, so coordinates at opposite ends of the 32-bit range
    // cannot overflow.
    const float sourceWidth = float(int64_t(source->xmax) - source->xmin);
    const float sourceHeight = float(int64_t(source->ymax) - source->ymin);
    const float sx = float(windowSize.width / sourceWidth);
    const float sy = float(windowSize.height / sourceHeight);
    CGRect frame = windowRect;
    // Height limits here: a square source of 4000 in a 480 by 320 window has ratios 0.12 and 0.08,
    // so the width becomes 320 and x moves in by 80.
    if (sx >= sy) {
        const double width = std::nearbyint(sourceWidth * sy);
        frame.origin.x = windowRect.origin.x + (windowSize.width - width) / 2;
        frame.size.width = width;
    } else {
        // Width limits here: a 4000 by 3000 source in a 320 by 480 window has ratios 0.08 and
        // 0.16, so the height becomes 240 and y moves in by 120.
        const double height = std::nearbyint(sourceHeight * sx);
        frame.origin.y = windowRect.origin.y + (windowSize.height - height) / 2;
        frame.size.height = height;
    }
    return frame;
}

void CTStageView::updateFullScreenRect() {
    const std::shared_ptr<host::UIWindow> key = host::UIWindow::keyWindow();
    // Without a key window the frame collapses to the zero rectangle.
    const CGRect windowBounds = key ? key->bounds() : host::CGRectZero;
    const CGRect windowRect = applyAffineTransform(windowBounds, transform());
    const Zunder::SRECT* source = nullptr;
    // The source rectangle counts only in full screen with a display list that has a view;
    // otherwise the null source makes the frame fill the window.
    if (m_player && m_player->displayList.view && isFullScreen()) source = &m_player->fullScreenSourceRect;
    const CGRect frame = fullScreenHostFrame(windowRect, windowBounds.size, source);

    auto* owner = dynamic_cast<CTApplicationControllerOwner*>(
        host::UIApplication::sharedApplication().delegate().get());
    const std::shared_ptr<host::UIViewController> hostController =
        owner ? owner->stageHostController() : nullptr;
    // A delegate that does not implement CTApplicationControllerOwner ends up here too, and
    // nothing is resized.
    if (!hostController) return;
    const std::shared_ptr<host::UIView>& hostView = hostController->view();
    if (!hostView) return;
    // Goes through CTStageView's own setFrame so that its layer is refitted along with the frame.
    if (auto* stage = dynamic_cast<CTStageView*>(hostView.get()))
        stage->setFrame(frame);
    else
        hostView->setFrame(frame);
    // Runs after the frame is set, so the layout works from the new size.
    if (auto* layout = dynamic_cast<CTStageHostLayout*>(hostView.get())) layout->updateLayout(true);
}

// ---- Frame clock --------------------------------------------------------------------------

void CTStageView::_startAnimation(int mode) {
    // At most one clock runs at a time, so changing the mode takes _restartAnimation; a plain
    // start would be ignored.
    if (hasFrameClock()) return;
    if (mode == kAnimationDisplayLink) {
        m_displayLink = host::CADisplayLink::displayLinkWithTarget_selector(
            [this](host::CADisplayLink&) { _displayTimerDraw(); });
        // preferredFramesPerSecond exists from iOS 10 on; older systems take an interval counted
        // in display refreshes. strtod reads "10.3.1" as 10.3 and "9.3.5" as 9.3.
        if (std::strtod(host::UIDevice::currentDevice().systemVersion().c_str(), nullptr) >= 10.0)
            m_displayLink->setPreferredFramesPerSecond(kPreferredFramesPerSecond);
        else
            m_displayLink->setFrameInterval(m_animationFrameInterval);
        // In the default mode alone the link does not fire while the run loop is in another mode,
        // such as tracking a scroll.
        m_displayLink->addToRunLoop_forMode(host::RunLoop::current(), host::NSDefaultRunLoopMode);
        return;
    }
    // Any mode other than the display link gets this repeating timer, whose period grows with the
    // frame interval.
    m_animationTimer = host::NSTimer::scheduledTimerWithTimeInterval_repeats_block(
        kInactiveTickInterval * double(m_animationFrameInterval), true,
        [this](host::NSTimer&) { _displayTimerDraw(); });
}

void CTStageView::_stopAnimation() {
    // The run loop keeps a scheduled clock alive, so dropping the pointer alone would leave its
    // block firing with this view's address.
    if (m_displayLink) m_displayLink->invalidate();
    m_displayLink.reset();
    if (m_animationTimer) m_animationTimer->invalidate();
    m_animationTimer.reset();
}

void CTStageView::_restartAnimation(int mode) {
    _stopAnimation();
    _startAnimation(mode);
}

void CTStageView::_displayTimerDraw() {
    CTPlayer* player = _player();
    if (!player) return;
    // Set before the tick so that it already applies to the frame this tick draws.
    if (host::EAGLContext* context = m_displaySide->eaglContext(); context && m_frameWanted)
        context->setFrameWanted(m_frameWanted);
    playerDisplayTick(*player);
    // Fetched again because the tick runs player code that may have changed the player or its
    // context.
    host::EAGLContext* context = m_displaySide->eaglContext();
    // Without a sink the presented frames are not taken from the context at all.
    if (!context || !m_frameSink) return;
    for (const host::PresentedFrame& frame : context->takePresentedFrames()) m_frameSink(frame);
}

void CTStageView::playerDisplayTick(CTPlayer& player) {
    player.onDisplayTick();
}

}  // namespace ios

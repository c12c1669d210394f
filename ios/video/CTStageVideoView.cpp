/*
 * Places a native video view behind the stage view and relays between its playback controller and
 * the stage video's stream. Commands go down through `impl->controller`; its notices come back
 * through the overrides near the end, which lock the weakly held stage video and do their
 * reporting inside `runEvent`. `attach` must come before the picture can be seen, since it is what
 * puts the view into the window. `started` decides whether a stop is reported and whether a new
 * video size invalidates the stage.
 */
#include "ios/video/CTStageVideoView.h"

#include <cmath>

#include "host/quartzcore/CALayer.h"
#include "host/quartzcore/CATransaction.h"
#include "ios/shell/view/CTStageViewController.h"
#include "ios/shell/view/CTUtilities.h"
#include "ios/video/MovieURL.h"
#include "ios/video/NativeStreamReports.h"

namespace ios {

CTStageVideoView* CTStageVideoView::create(render::DisplayContextView* view,
                                           std::weak_ptr<NativeStageVideo> stageVideo) {
    auto record = std::make_unique<IOSVideoViewImpl>();
    record->view = std::make_shared<CTVideoView>(host::CGRectZero);
    record->controller = std::make_shared<CTVideoViewController>();
    record->controller->setView(record->view);
    // The release hands the record to the plane, whose destructor deletes it. The controller's
    // link back is set last because it needs the finished plane.
    auto* plane = new CTStageVideoView(view, record.release(), std::move(stageVideo));
    plane->impl->controller->setStageView(plane);
    return plane;
}

CTStageVideoView::CTStageVideoView(render::DisplayContextView* view, IOSVideoViewImpl* record,
                                   std::weak_ptr<NativeStageVideo> stageVideo)
    : render::VideoPlane(view), impl(record), stageVideo(std::move(stageVideo)) {}

void CTStageVideoView::destroy(CTStageVideoView* plane) {
    delete plane;
}

// The controller's link back is cut before the record lets it go, so its final stop
// no longer reaches this plane.
CTStageVideoView::~CTStageVideoView() {
    if (!impl) return;
    // This link exists only after `attach`, so a plane that was never attached skips it.
    if (impl->stageViewController) impl->stageViewController->setVideoView(nullptr);
    if (impl->controller) impl->controller->setStageView(nullptr);
    if (impl->view) impl->view->removeFromSuperview();
    delete impl;
    impl = nullptr;
}

void CTStageVideoView::attach(coreplayer::DisplayList* list) {
    std::shared_ptr<NativeStageVideo> video = stageVideo.lock();
    if (!video) return;
    host::UIView* stage = video->stageView();
    // The video view becomes a sibling at index 0, below the stage view. As a child of the stage
    // view it would be drawn over the stage's own content.
    if (stage && stage->superview()) stage->superview()->insertSubview_atIndex(impl->view, 0);
    displayList = list;
    impl->stageViewController = video->stageViewController();
    if (impl->stageViewController) impl->stageViewController->setVideoView(impl->view);
}

// While the video shows, the stage layer is transparent where the stage draws nothing,
// and the video behind it shows through.
void CTStageVideoView::setVisible(bool visible) {
    std::shared_ptr<NativeStageVideo> video = stageVideo.lock();
    if (!video) return;
    if (host::UIView* stage = video->stageView()) stage->layer()->setOpaque(!visible);
    impl->view->setHidden(!visible);
    video->setNativePlaneShown(visible);
}

void CTStageVideoView::play(const char* url) {
    if (std::optional<host::NSURL> movie = movieURLOf(url)) {
        impl->controller->initAndPlayMovie(*movie);
        // This means that a URL was accepted, not that a picture shows. The asset load finishes on
        // a later turn of the main loop, so the flag is already set when its results arrive.
        started = true;
    } else {
        sendStatus("NetStream.Play.StreamNotFound", "error");
    }
}

// A plane that never started reports nothing.
void CTStageVideoView::stop() {
    if (!started) return;
    // Cleared before anything is reported, so a handler of the stop event that calls `stop` again
    // returns at once.
    started = false;
    impl->controller->stop();
    playStopped();
    setVisible(false);
}

void CTStageVideoView::pause(bool paused) {
    impl->controller->pause(paused);
}

bool CTStageVideoView::seek(int32_t milliseconds) {
    // The time is kept as a whole count of thousandths: 1500 becomes 1500/1000, or 1.5 seconds,
    // without rounding.
    if (impl->controller->seek(host::CMTimeMake(milliseconds, 1000))) {
        sendStatus("NetStream.Seek.Notify", "status");
        return true;
    }
    sendStatus("NetStream.Seek.InvalidTime", "error");
    return false;
}

float CTStageVideoView::getTime() const {
    return impl->controller->getTime();
}

int64_t CTStageVideoView::getBytesTotal() const {
    return impl->controller->getBytesTotal();
}

float CTStageVideoView::getDuration() const {
    if (!impl || !impl->view) return 0;
    return float(host::CMTimeGetSeconds(impl->controller->m_duration()));
}

void CTStageVideoView::onRectsChanged() {
    frameChanged(CTUtilities::scale());
}

// The picture's part `sourceRect` (video pixels) lands on `destRect` (device pixels of
// the stage view); the view's frame is the whole picture at that scale, in points, moved
// by the vertical translation the stage view's controller gave the video view.
void CTStageVideoView::frameChanged(double scale) {
    const int32_t destWidth = destRect.xmax - destRect.xmin, destHeight = destRect.ymax - destRect.ymin;
    // An empty destination hides the view and leaves its frame as it was.
    if (destWidth == 0 || destHeight == 0) {
        setVisible(false);
        return;
    }
    const int32_t sourceWidth = sourceRect.xmax - sourceRect.xmin,
                  sourceHeight = sourceRect.ymax - sourceRect.ymin;
    // The factors are points per video pixel. At scale 2, a 640 pixel wide video shown whole on a
    // `destRect` from 200 to 1480 gives 1280 / (2 * 640) = 1, so the frame starts at 100 and is
    // 640 points wide. An empty source gives 0, which avoids the division and shrinks the frame to
    // nothing.
    const float xs = sourceWidth != 0 ? float(double(destWidth) / (scale * sourceWidth)) : 0.0f;
    const float ys = sourceHeight != 0 ? float(double(destHeight) / (scale * sourceHeight)) : 0.0f;
    const double ty = impl->view ? impl->view->transform().ty : 0;
    const host::CGRect frame{
        {(destRect.xmin - xs * sourceRect.xmin) / scale, (destRect.ymin - ys * sourceRect.ymin + ty) / scale},
        {xs * videoWidth, ys * videoHeight}};
    host::CATransaction::begin();
    // Core Animation could otherwise animate the change of frame, and the video would trail behind
    // the stage.
    host::CATransaction::setDisableActions(true);
    impl->view->setFrame(frame);
    host::CATransaction::commit();
}

bool CTStageVideoView::setVideoSize(int32_t width, int32_t height) {
    // An unchanged size returns early and so spares the stage a needless invalidation; the answer
    // is true either way.
    if (width == videoWidth && height == videoHeight) return true;
    videoWidth = width;
    videoHeight = height;
    // The plane's frame is the whole video: the layout crops and places it by this size.
    frameWidth = width;
    frameHeight = height;
    // Before a start the size is only stored for the next layout. The stream is told separately by
    // `videoSizeChanged`, which reads the stored values, so this method has to run first.
    if (started) {
        if (std::shared_ptr<NativeStageVideo> video = stageVideo.lock()) video->invalidateStage(true);
    }
    return true;
}

void CTStageVideoView::sendStatus(const char* code, const char* level) {
    std::shared_ptr<NativeStageVideo> video = stageVideo.lock();
    if (!video) return;
    // The lambda captures locals by reference, so it relies on `runEvent` calling it before
    // returning. The locked pointer keeps the stage video alive while handlers run. The other
    // events here follow the same pattern.
    video->runEvent([&] {
        if (NativeStreamReports* stream = video->streamCore()) stream->postStatus(code, level);
    });
}

void CTStageVideoView::playStarted() {
    std::shared_ptr<NativeStageVideo> video = stageVideo.lock();
    if (!video) return;
    video->runEvent([&] {
        // The view is shown before the events go out, so their handlers already find the video
        // visible.
        setVisible(true);
        video->dispatchRenderState(2, kUnknownColourSpace,
                                   video->isRootFromMakerDomain() ? kStartCodecInfo : nullptr);
        // The stream is looked up after the render-state event, because a handler of that event
        // may have detached it.
        if (NativeStreamReports* stream = video->streamCore())
            stream->postStatus("NetStream.Play.Start", "status");
    });
}

void CTStageVideoView::renderStateChanged(bool available) {
    if (!available) {
        // With the flag cleared, a later `stop` returns early and posts no "NetStream.Play.Stop".
        // An available state does not show the view here; `playStarted` does that.
        started = false;
        setVisible(false);
    }
    std::shared_ptr<NativeStageVideo> video = stageVideo.lock();
    if (!video) return;
    video->runEvent([&] {
        video->dispatchRenderState(available ? 2 : 0, kUnknownColourSpace,
                                   video->isRootFromMakerDomain() ? kRenderStateCodecInfo : nullptr);
    });
}

void CTStageVideoView::playStopped() {
    std::shared_ptr<NativeStageVideo> video = stageVideo.lock();
    if (!video) return;
    video->runEvent([&] {
        NativeStreamReports* stream = video->streamCore();
        if (!stream) return;
        stream->postStatus("NetStream.Play.Stop", "status");
        // A handler of the stop may have detached the stream.
        stream = video->streamCore();
        // The completion notice depends on the content's version: at 11 the stream gets the stop
        // status alone, at 12 it gets both, in this order.
        if (stream && video->effectiveSwfVersion() >= 12) stream->sendPlayStatusComplete();
    });
}

void CTStageVideoView::videoSizeChanged() {
    std::shared_ptr<NativeStageVideo> video = stageVideo.lock();
    if (!video) return;
    video->runEvent([&] {
        if (NativeStreamReports* stream = video->streamCore())
            stream->setNativeVideoSize(videoWidth, videoHeight);
    });
}

}  // namespace ios

/*
 * Plays an item through a view's player layer and passes its events to a stage view. The shared
 * code drives it through the overridden hooks: a load gives an item, a new player goes onto the
 * layer, and the ready step either starts playback or sets a repeating timer that waits for the
 * layer's first picture. The stage view may be null, in which case playback goes on and the events
 * are dropped.
 */
#include "ios/video/CTVideoViewController.h"

namespace ios {

CTVideoViewController::~CTVideoViewController() {
    cleanup();
}

std::shared_ptr<CTVideoView> CTVideoViewController::getVideoView() {
    // In UIKit, asking a controller for its view loads it, so the loaded check comes first and
    // this getter never creates one.
    return isViewLoaded() ? std::dynamic_pointer_cast<CTVideoView>(view()) : nullptr;
}

void CTVideoViewController::assetLoaded(const std::shared_ptr<host::AVURLAsset>& asset,
                                        const host::NSURL& url, bool isHLS) {
    initializePlayer(makeItem(asset, url, isHLS));
}

void CTVideoViewController::playerMade() {
    if (auto videoView = getVideoView()) {
        videoView->setPlayer(m_player);
        videoView->playerLayer().setVideoGravity(host::AVLayerVideoGravityResize);
    }
}

void CTVideoViewController::itemFailed() {
    if (m_stageView) m_stageView->renderStateChanged(false);
    report("NetStream.Play.Failed", "error");
    stop();
}

void CTVideoViewController::videoSizesKnown(double width, double height) {
    if (!m_stageView) return;
    m_stageView->setVideoSize(int32_t(width), int32_t(height));
    m_stageView->videoSizeChanged();
}

// A picture must be displayable before the view is shown, or the stage would turn
// transparent over an empty layer; the poll checks the layer until it is.
void CTVideoViewController::readyToStart() {
    auto videoView = getVideoView();
    const bool displayable = videoView && videoView->playerLayer().isReadyForDisplay();
    // With a poll already running, a second ready step starts at once instead of adding another
    // timer. The poll then ends itself at the first displayable picture, and its `startPlaying`
    // finds the rate set and does nothing.
    if (!m_bVideoTrack || displayable || m_timer) {
        startPlaying();
        return;
    }
    std::weak_ptr<host::UIViewController> weakSelf = weak_from_this();
    m_timer = std::make_shared<host::RunLoopTimer>(
        host::RunLoop::now() + kReadyPollInterval, kReadyPollInterval, [weakSelf](host::RunLoopTimer&) {
            auto self = std::static_pointer_cast<CTVideoViewController>(weakSelf.lock());
            if (!self) return;
            auto polledView = self->getVideoView();
            if (!polledView || !polledView->playerLayer().isReadyForDisplay()) return;
            // The timer repeats, so it has to be cancelled here or it would fire again after the
            // start.
            self->cancelPoll();
            self->startPlaying();
        });
    host::RunLoop::mainRunLoop()->addTimer(m_timer);
}

void CTVideoViewController::startPlaying() {
    // This check also keeps `playStarted` from reaching the stage view twice for one start.
    if (!m_player || m_player->rate() != 0) return;
    if (m_stageView) m_stageView->playStarted();
    observeLikelyToKeepUp();
    m_player->play();
}

void CTVideoViewController::reachedEnd() {
    if (m_stageView) m_stageView->playStopped();
    // A seek from this state plays again, since only `kPaused` holds the player back there.
    m_playState = kStopped;
}

void CTVideoViewController::report(const char* code, const char* level) {
    if (m_stageView) m_stageView->sendStatus(code, level);
}

void CTVideoViewController::pause(bool paused) {
    if (!m_player) return;
    m_playState = paused ? kPaused : kPlaying;
    if (paused)
        m_player->pause();
    else
        m_player->play();
}

bool CTVideoViewController::seek(host::CMTime time) {
    if (!m_player || !seekAllowed(time)) return false;
    m_player->seekToTime(time);
    if (m_playState != kPaused) m_player->play();
    return true;
}

void CTVideoViewController::cancelPoll() {
    if (m_timer) m_timer->invalidate();
    // An empty pointer is what lets a later ready step begin a new poll.
    m_timer.reset();
}

void CTVideoViewController::stop() {
    // Comes before the item check, so that a waiting timer cannot start the player after the stop,
    // whether or not an item is installed.
    cancelPoll();
    if (m_player && m_haveItem) {
        m_haveItem = false;
        m_player->pause();
        forgetItemObservations();
    }
    if (m_stageView) m_stageView->setVideoSize(0, 0);
    resetPlayState();
}

void CTVideoViewController::cleanup() {
    stop();
    m_player.reset();
}

}  // namespace ios

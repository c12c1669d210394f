/*
 * Turns a playing item into pixel buffers that a texture can pick up. A completed load makes the
 * display link and the video output, then hands the item to the shared player code. From there a
 * tick copies a due frame into `m_pixels` and pauses the link, and `resumeDisplayLink` asks for
 * the next one. `m_playState` decides whether a seek restarts the player and whether it turns the
 * picture tracks back on. `stop` ends the item but leaves the player, the output and the last
 * buffer in place; `cleanup` drops those too.
 */
#include "ios/video/CTVideoTextureController.h"

#include "host/foundation/RunLoop.h"

namespace ios {

CTVideoTextureController::~CTVideoTextureController() {
    cleanup();
}

// Checked at each use rather than remembered, so a texture that has no stream core at that moment
// is passed over and the caller needs only a null check.
NativeStreamReports* CTVideoTextureController::streamCore() const {
    return m_textureVideo3DObj && m_textureVideo3DObj->hasStreamCore() ? m_textureVideo3DObj : nullptr;
}

// The link holds the controller weakly: the run loop keeps the link until it is
// invalidated, which may come after the controller went.
void CTVideoTextureController::assetLoaded(const std::shared_ptr<host::AVURLAsset>& asset,
                                           const host::NSURL& url, bool isHLS) {
    if (!m_startInitialization) return;
    // A load that completes while another item is installed would be ignored by
    // `initializePlayer`; building its link and output would take the frames away from
    // the installed item, so it builds nothing.
    if (m_haveItem) return;
    // `stop` drops the link only while an item is installed, so one can be left from a load whose
    // item was not. Replacing the pointer alone would leave the old link on the run loop.
    if (m_displayLink) m_displayLink->invalidate();
    std::weak_ptr<host::UIViewController> weakSelf = weak_from_this();
    m_displayLink =
        host::CADisplayLink::displayLinkWithTarget_selector([weakSelf](host::CADisplayLink& link) {
            if (auto self = std::static_pointer_cast<CTVideoTextureController>(weakSelf.lock()))
                self->displayLinkCallback(link);
        });
    m_displayLink->addToRunLoop_forMode(host::RunLoop::current(), host::NSDefaultRunLoopMode);
    // No tick is wanted before playback: `startPlaying` or a media data notice resumes the link.
    m_displayLink->setPaused(true);
    std::shared_ptr<host::AVPlayerItem> item = makeItem(asset, url, isHLS);
    m_avplayerItemVideoOutput =
        std::make_shared<host::AVPlayerItemVideoOutput>(host::kCVPixelFormatType_32BGRA);
    // The output is attached before `initializePlayer` gets the item, so it is there from the
    // first frame.
    item->addOutput(m_avplayerItemVideoOutput);
    m_avplayerItemVideoOutput->requestNotificationOfMediaDataChangeWithAdvanceInterval(
        kMediaDataChangeAdvance);
    initializePlayer(item);
}

void CTVideoTextureController::displayLinkCallback(host::CADisplayLink& link) {
    // The frame is chosen for the coming refresh, not the one just past: a timestamp of 10.000 s
    // with a duration of 0.017 s asks for the frame due at 10.017 s.
    const double hostTime = link.timestamp() + link.duration();
    const host::CMTime itemTime = m_avplayerItemVideoOutput
                                      ? m_avplayerItemVideoOutput->itemTimeForHostTime(hostTime)
                                      : host::kCMTimeInvalid;
    if (m_avplayerItemVideoOutput && m_avplayerItemVideoOutput->hasNewPixelBufferForItemTime(itemTime)) {
        m_pixels =
            m_avplayerItemVideoOutput->copyPixelBufferForItemTime_itemTimeForDisplay(itemTime, nullptr);
        m_isTexValid = true;
        if (NativeStreamReports* stream = streamCore()) stream->notifyNativeFrameReady();
        // One resume yields one frame. The consumer's fetches thus set the pace, and no buffers
        // are copied that nobody takes.
        link.setPaused(true);
    } else {
        // Only the flag drops. `m_pixels` keeps the earlier frame for `getPixelBufferRef`, and the
        // link stays running, so the next tick tries again.
        m_isTexValid = false;
    }
}

const host::CVPixelBufferRef& CTVideoTextureController::getPixelBufferRef() {
    if (!m_pixels) m_isTexValid = false;
    return m_pixels;
}

void CTVideoTextureController::resumeDisplayLink() {
    if (m_displayLink) m_displayLink->setPaused(false);
}

void CTVideoTextureController::pauseDisplayLink() {
    if (m_displayLink) m_displayLink->setPaused(true);
}

void CTVideoTextureController::outputMediaDataWillChange() {
    resumeDisplayLink();
}

void CTVideoTextureController::urlError() {
    report("NetStream.Play.Failed", "error");
    stop();
}

void CTVideoTextureController::itemFailed() {
    report("NetStream.Play.Failed", "error");
    stop();
}

void CTVideoTextureController::videoSizesKnown(double width, double height) {
    m_width = width;
    m_height = height;
    if (NativeStreamReports* stream = streamCore())
        stream->setNativeVideoSize(int32_t(width), int32_t(height));
}

void CTVideoTextureController::startPlaying() {
    // A rate other than 0 means the player already runs, so a repeated ready step does not report
    // a second start.
    if (!m_player || m_player->rate() != 0) return;
    observeLikelyToKeepUp();
    m_player->play();
    resumeDisplayLink();
    if (NativeStreamReports* stream = streamCore()) {
        stream->notifyNativePlaybackStarted();
        report("NetStream.Play.Start", "status");
    }
    // Set ahead of the first copied frame; a tick without a buffer, or a fetch before there is
    // one, clears it again.
    m_isTexValid = true;
}

void CTVideoTextureController::reachedEnd() {
    pauseDisplayLink();
    playComplete();
}

void CTVideoTextureController::playComplete() {
    // The mutex is recursive because the report goes out with it held: a status handler that calls
    // back into `playComplete` on this thread does not deadlock.
    std::lock_guard<std::recursive_mutex> held(m_lock);
    if (m_playState == kPlaying || m_playState == kPaused) {
        setVideoTrackStatus(0);
        m_playState = kStopped;
    }
    // Sent whatever the state was; only the track and state changes depend on a play being under
    // way.
    report("NetStream.Play.Stop", "status");
}

void CTVideoTextureController::setVideoTrackStatus(int enabled) {
    if (!m_player || !m_player->currentItem()) return;
    for (host::AVPlayerItemTrack& track : m_player->currentItem()->tracks())
        if (track.assetTrack.hasMediaCharacteristic(host::AVMediaCharacteristicVisual))
            track.enabled = enabled != 0;
}

void CTVideoTextureController::pause(bool paused) {
    if (!m_player) return;
    if (paused) {
        m_playState = kPaused;
        m_player->pause();
        pauseDisplayLink();
    } else {
        m_playState = kPlaying;
        m_player->play();
        resumeDisplayLink();
    }
}

bool CTVideoTextureController::seek(host::CMTime time) {
    if (!m_player || !seekAllowed(time)) {
        report("NetStream.Seek.InvalidTime", "error");
        return false;
    }
    // `playComplete` turned the visual tracks off on its way to `kStopped`, so without this the
    // seek would bring back sound but no picture.
    if (m_playState == kStopped) setVideoTrackStatus(1);
    m_player->seekToTime(time);
    // A paused movie only moves its position: player and link stay paused until `pause(false)`.
    if (m_playState != kPaused) {
        m_player->play();
        resumeDisplayLink();
    }
    report("NetStream.Seek.Notify", "status");
    return true;
}

void CTVideoTextureController::sendNetStreamStatus_classType(const char* code, const char* level) {
    if (NativeStreamReports* stream = streamCore()) stream->postStatus(code, level);
}

void CTVideoTextureController::stop() {
    if (m_player && m_haveItem) {
        // Clearing the flag makes a repeated call skip this block, so `cleanup` can follow an
        // earlier `stop`.
        m_haveItem = false;
        m_player->pause();
        if (m_displayLink) {
            m_displayLink->setPaused(true);
            // Invalidating takes the link off the run loop, which holds it too; `reset` alone
            // would not end it.
            m_displayLink->invalidate();
            m_displayLink.reset();
        }
        forgetItemObservations();
    }
    resetPlayState();
}

void CTVideoTextureController::cleanup() {
    stop();
    m_player.reset();
    m_avplayerItemVideoOutput.reset();
    m_pixels.reset();
}

}  // namespace ios

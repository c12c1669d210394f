/*
 * Carries one media item at a time from its URL to its end, and turns the system player's
 * key-value notices into calls on a derived controller. A load starts in `initAndPlayMovie` and
 * comes back through the main loop to `assetLoaded`, for which `makeItem` and `initializePlayer`
 * are the shared steps. After that, notices arrive by key path, and `m_playState` decides whether
 * a ready item starts and whether a stalled player resumes. Observers must be removed from the
 * very item they were added to, so that item is kept in `m_observedItem` apart from the player's
 * current one.
 */
#include "ios/video/AVPlaybackController.h"

#include "host/foundation/NSStringCompare.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIDevice.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/video/MovieURL.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCompatibilityFlags.h"

namespace ios {

namespace {

// The adding and removing loops share this list, which keeps them in balance.
// "playbackLikelyToKeepUp" is left out because it is registered later and tracked by
// `m_playbackObserver`.
constexpr const char* kItemKeyPaths[] = {"status", "timedMetadata", "playbackBufferFull",
                                         "playbackBufferEmpty"};

bool runtimeBufferFullSwitch() {
    HeskRuntime* runtime = HeskRuntime::existingInstance();
    if (!runtime || !runtime->getCore()) return false;
    return coreplayer::PlayerCompatibilityFlags::hasSwitch(runtime->getCore()->currentCompatibilityFlags(),
                                                           AVPlaybackController::kBufferFullSwitch);
}

}  // namespace

// The function is stored, not its answer, so the switch is read afresh at each buffer notice and a
// runtime that appears after this controller still counts.
AVPlaybackController::AVPlaybackController() : m_bufferFullSwitch(runtimeBufferFullSwitch) {}

AVPlaybackController::~AVPlaybackController() {
    // `stop` is pure virtual and the derived part is already gone at this point, so the
    // registrations are removed directly. Key paths left behind would leave the item with a
    // dangling observer.
    if (m_endObserver) host::NSNotificationCenter::defaultCenter().removeObserver(*m_endObserver);
    if (m_observedItem) {
        for (const char* keyPath : kItemKeyPaths) m_observedItem->removeObserver_forKeyPath(this, keyPath);
        if (m_playbackObserver) m_observedItem->removeObserver_forKeyPath(this, "playbackLikelyToKeepUp");
    }
}

bool AVPlaybackController::bufferFullSwitch() const {
    return m_bufferFullSwitch && m_bufferFullSwitch();
}

// The load's completion may come from any thread; it only posts the rest to the main
// loop, holding the controller weakly, so a controller released meanwhile makes nothing.
void AVPlaybackController::initAndPlayMovie(const host::NSURL& url) {
    // `initializePlayer` refuses an item while `m_haveItem` is set, so the previous item has to be
    // given up before a new load begins.
    stop();
    const bool isHLS = isHLSMovieURL(url);
    auto asset = host::AVURLAsset::URLAssetWithURL_options(url.absoluteString());
    std::weak_ptr<host::UIViewController> weakSelf = weak_from_this();
    asset->loadValuesAsynchronouslyForKeys_completionHandler({"tracks"}, [weakSelf, asset, url, isHLS] {
        host::RunLoop::mainRunLoop()->perform([weakSelf, asset, url, isHLS] {
            // The weak pointer is locked here and not in the outer completion. A strong reference
            // taken on the loading thread could turn out to be the last one and destroy the
            // controller there.
            auto self = std::static_pointer_cast<AVPlaybackController>(weakSelf.lock());
            if (self) self->assetLoaded(asset, url, isHLS);
        });
    });
}

std::shared_ptr<host::AVPlayerItem> AVPlaybackController::makeItem(
    const std::shared_ptr<host::AVURLAsset>& asset, const host::NSURL& url, bool isHLS) {
    // A "tracks" load that failed also takes the URL path, so a bad movie shows itself later
    // through the item's failed status and not at this step.
    if (asset->statusOfValueForKey_error("tracks") == host::AVKeyValueStatusLoaded && !isHLS)
        return host::AVPlayerItem::playerItemWithAsset(asset);
    return host::AVPlayerItem::playerItemWithURL(url.absoluteString());
}

void AVPlaybackController::initializePlayer(const std::shared_ptr<host::AVPlayerItem>& item) {
    if (m_haveItem) return;
    // The state is set before the observers go on, because a ready status is acted on only while
    // playing.
    m_playState = kPlaying;
    m_haveItem = true;
    for (const char* keyPath : kItemKeyPaths) item->addObserver_forKeyPath_options_context(this, keyPath);
    m_observedItem = item;
    std::weak_ptr<host::UIViewController> weakSelf = weak_from_this();
    m_endObserver = host::NSNotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        host::AVPlayerItemDidPlayToEndTimeNotification, item.get(), [weakSelf](const host::NSNotification&) {
            auto self = std::static_pointer_cast<AVPlaybackController>(weakSelf.lock());
            if (self) self->reachedEnd();
        });
    // The player is made after the observers are in place. An item starts to load once it has a
    // player, so no early status change is missed.
    m_player = host::AVPlayer::playerWithPlayerItem(item);
    playerMade();
}

host::CMTime AVPlaybackController::durationByRule() const {
    const std::shared_ptr<host::AVPlayerItem> item = m_player ? m_player->currentItem() : nullptr;
    if (!item) return host::kCMTimeInvalid;
    const std::string version = host::UIDevice::currentDevice().systemVersion();
    // The parts are compared as numbers: "10.0" would sort before "4.3" as text, but here it
    // counts as later and takes the item's own duration.
    if (host::compareStringsNumerically(version, "4.3") < 0)
        return item->asset() ? item->asset()->duration() : host::kCMTimeInvalid;
    return item->duration();
}

void AVPlaybackController::observeValueForKeyPath_ofObject_change_context(const std::string& keyPath,
                                                                          const void* object) {
    const std::shared_ptr<host::AVPlayerItem> item = m_player ? m_player->currentItem() : nullptr;
    if (keyPath == "status") {
        playerStatusChange();
    } else if (keyPath == "playbackBufferFull") {
        // A key-value notice comes for a change in either direction, so the property is read again
        // and a buffer that has just stopped being full is ignored.
        if (!item || !item->isPlaybackBufferFull()) return;
        resumeStalledPlayer();
        if (!bufferFullSwitch()) report("NetStream.Buffer.Full", "status");
    } else if (keyPath == "playbackBufferEmpty") {
        if (item && item->isPlaybackBufferEmpty()) report("NetStream.Buffer.Empty", "status");
    } else if (keyPath == "playbackLikelyToKeepUp") {
        if (!item || !item->isPlaybackLikelyToKeepUp()) return;
        resumeStalledPlayer();
        // Exactly one of the two notices reports "NetStream.Buffer.Full": with the switch clear it
        // is "playbackBufferFull", with it set it is this one. Both may resume the player whatever
        // the switch says.
        if (bufferFullSwitch()) report("NetStream.Buffer.Full", "status");
    }
    // "timedMetadata" is observed but reports nothing.
}

void AVPlaybackController::resumeStalledPlayer() {
    // A rate of 0 while the state is playing means a stall. A deliberate pause has its own state,
    // so a filling buffer does not undo it. Callers have already found a current item, so the
    // player is not null.
    if (m_playState != kPlaying || m_player->rate() != 0) return;
    m_player->play();
    resumedByBufferNotice();
}

void AVPlaybackController::playerStatusChange() {
    const std::shared_ptr<host::AVPlayerItem> item = m_player ? m_player->currentItem() : nullptr;
    if (!item) return;
    // A failure is handled in whatever play state, while readiness counts only while playing. The
    // ready step comes first so that duration and sizes are known when the start runs.
    if (item->status() == host::AVPlayerItemStatusFailed) {
        itemFailed();
    } else if (item->status() == host::AVPlayerItemStatusReadyToPlay && m_playState == kPlaying) {
        readyStep();
        readyToStart();
    }
}

// Once per item: the duration, and the sizes of the first video track that has each.
void AVPlaybackController::readyStep() {
    if (m_bSentMetaData) return;
    m_bSentMetaData = true;
    m_durationTime = durationByRule();
    double width = 0, height = 0;
    for (const host::AVPlayerItemTrack& track : m_player->currentItem()->tracks()) {
        if (track.assetTrack.mediaType != host::AVMediaTypeVideo) continue;
        m_bVideoTrack = true;
        // Width and height are searched for separately. With a first video track of 0 by 720 and a
        // second of 1280 by 720, the height comes from the first and the width from the second. An
        // item without video tracks reports 0 by 0 and leaves `m_bVideoTrack` false.
        if (width == 0) width = track.assetTrack.naturalWidth;
        if (height == 0) height = track.assetTrack.naturalHeight;
    }
    videoSizesKnown(width, height);
}

void AVPlaybackController::observeLikelyToKeepUp() {
    // The flag allows one registration per item; a second would need a second removal to balance
    // it.
    if (m_playbackObserver || !m_player || !m_player->currentItem()) return;
    m_player->currentItem()->addObserver_forKeyPath_options_context(this, "playbackLikelyToKeepUp");
    m_playbackObserver = true;
}

float AVPlaybackController::getTime() const {
    // A stopped player still holds its old item, so `m_haveItem` is tested as well to make the
    // time read 0 after a stop.
    if (!m_player || !m_haveItem) return 0;
    return float(host::CMTimeGetSeconds(m_player->currentTime()));
}

int64_t AVPlaybackController::getBytesTotal() const {
    if (!m_player || !m_haveItem || !m_player->currentItem() || !m_player->currentItem()->asset()) return 0;
    int64_t total = 0;
    for (const host::AVAssetTrack& track : m_player->currentItem()->asset()->tracks())
        total += track.totalSampleDataLength;
    return total;
}

void AVPlaybackController::forgetItemObservations() {
    m_haveItem = false;
    if (m_observedItem) {
        for (const char* keyPath : kItemKeyPaths) m_observedItem->removeObserver_forKeyPath(this, keyPath);
        // Removing a key path that was not registered raises an exception, so the flag is
        // consulted here and cleared only afterwards. A second call finds no observed item and
        // removes nothing.
        if (m_playbackObserver) m_observedItem->removeObserver_forKeyPath(this, "playbackLikelyToKeepUp");
        m_observedItem.reset();
    }
    m_playbackObserver = false;
    if (m_endObserver) host::NSNotificationCenter::defaultCenter().removeObserver(*m_endObserver);
    m_endObserver.reset();
}

void AVPlaybackController::resetPlayState() {
    m_playState = kStopped;
    // Clearing this lets the ready step run again for the next item.
    m_bSentMetaData = false;
    m_bVideoTrack = false;
}

}  // namespace ios

#pragma once
// The machinery the two players of the system's media player share: the stage video's
// (`CTVideoViewController`, into a view) and the video texture's
// (`CTVideoTextureController`, into pixel buffers). One URL plays at a time:
//
//   initAndPlayMovie: stop, load the asset's "tracks"; the load's completion goes to
//     the main loop, which makes the item (from the asset when its tracks loaded and
//     the URL is not a playlist, else from the URL) and installs it;
//   initializePlayer: only the first item after a stop is installed: state playing,
//     the item observed ("status", "timedMetadata", "playbackBufferFull",
//     "playbackBufferEmpty" and its end), a player made for it;
//   "status" ready, while playing: the ready step (once per item: duration, video
//     track sizes), then the start; "status" failed: the controller's failure;
//   buffer notices: a full buffer (or, with the buffer-full switch set, an item likely
//     to keep up) resumes a stalled player while playing and is reported as
//     "NetStream.Buffer.Full"; an empty one as "NetStream.Buffer.Empty";
//   stop: the item's observers go, the state is stopped; the player keeps its item.
//
// Play states: 0 stopped, 1 playing, 2 paused. Only state 1 lets the ready step run and
// lets a buffer notice resume the player. `m_haveItem` spans initializePlayer to stop.
// Everything runs on the main thread: the load's completion is posted to the main loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "host/avfoundation/AVPlayer.h"
#include "host/avfoundation/AVPlayerItem.h"
#include "host/avfoundation/AVURLAsset.h"
#include "host/coremedia/CMTime.h"
#include "host/foundation/NSKeyValueObserving.h"
#include "host/foundation/NSNotificationCenter.h"
#include "host/foundation/NSURL.h"
#include "host/uikit/UIViewController.h"

namespace ios {

class AVPlaybackController : public host::UIViewController, public host::NSKeyValueObserver {
public:
    enum PlayState : int32_t { kStopped = 0, kPlaying = 1, kPaused = 2 };
    // The switch of the player's compatibility record that makes "playbackLikelyToKeepUp"
    // stand for a full buffer instead of "playbackBufferFull".
    static constexpr int kBufferFullSwitch = 58;

    ~AVPlaybackController() override;

    void initAndPlayMovie(const host::NSURL& url);
    // Stops and forgets the current item; the player keeps it until the next one.
    virtual void stop() = 0;
    // 0 without a player or item; else the player's time in seconds.
    float getTime() const;
    // The total sample bytes of the asset's tracks; 0 without a player, item or asset.
    int64_t getBytesTotal() const;

    const std::shared_ptr<host::AVPlayer>& m_avplayer() const { return m_player; }
    host::CMTime m_duration() const { return m_durationTime; }
    void setM_duration(host::CMTime duration) { m_durationTime = duration; }
    int32_t playState() const { return m_playState; }
    bool haveItem() const { return m_haveItem; }

    // Where the buffer-full switch is read; by default the runtime's player's
    // compatibility record (clear without a runtime).
    void setBufferFullSwitchSource(std::function<bool()> source) { m_bufferFullSwitch = std::move(source); }

    void observeValueForKeyPath_ofObject_change_context(const std::string& keyPath,
                                                        const void* object) override;

protected:
    AVPlaybackController();

    // ----- what the two controllers do their own way
    // The main-loop half of the asset load.
    virtual void assetLoaded(const std::shared_ptr<host::AVURLAsset>& asset, const host::NSURL& url,
                             bool isHLS) = 0;
    // The player was made for the item.
    virtual void playerMade() {}
    virtual void itemFailed() = 0;
    // The ready step's sizes (each from the first video track where it is non-zero).
    virtual void videoSizesKnown(double width, double height) = 0;
    // The ready step's start, every time it runs.
    virtual void readyToStart() = 0;
    virtual void reachedEnd() = 0;
    // A buffer notice resumed a stalled player.
    virtual void resumedByBufferNotice() {}
    virtual void report(const char* code, const char* level) = 0;

    // ----- the shared steps
    std::shared_ptr<host::AVPlayerItem> makeItem(const std::shared_ptr<host::AVURLAsset>& asset,
                                                 const host::NSURL& url, bool isHLS);
    void initializePlayer(const std::shared_ptr<host::AVPlayerItem>& item);
    // Below system version 4.3 the current item's asset's duration, else the item's own;
    // an all-zero time without an item or asset.
    host::CMTime durationByRule() const;
    // The seek acceptance rule: the duration compares greater than the time.
    bool seekAllowed(host::CMTime time) const { return host::CMTimeCompare(durationByRule(), time) == 1; }
    // Clears `m_haveItem` and removes the item's observers and its end registration.
    void forgetItemObservations();
    // The end of `stop`: state stopped, ready work and video track forgotten.
    void resetPlayState();
    // "playbackLikelyToKeepUp" is observed from the first start of an item on.
    void observeLikelyToKeepUp();
    bool bufferFullSwitch() const;

    std::shared_ptr<host::AVPlayer> m_player;
    int32_t m_playState = kStopped;
    bool m_haveItem = false;
    bool m_bSentMetaData = false;
    bool m_playbackObserver = false;
    bool m_bVideoTrack = false;
    host::CMTime m_durationTime = host::kCMTimeInvalid;

private:
    void playerStatusChange();
    void readyStep();
    void resumeStalledPlayer();

    // The item whose observations are registered (the player's current one).
    std::shared_ptr<host::AVPlayerItem> m_observedItem;
    std::optional<host::NSNotificationCenter::ObserverToken> m_endObserver;
    std::function<bool()> m_bufferFullSwitch;
};

}  // namespace ios

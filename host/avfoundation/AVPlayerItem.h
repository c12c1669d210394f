#pragma once
// A player item: the playback state of one asset or URL as a player sees it. The media
// framework is not here, so the item's timeline is scripted: a test makes it ready or
// failed, fills and drains its buffer and plays it to its end (the calls under
// "Script"), and each change tells the observers of its key path, on the calling
// thread, in the order they were added. The end of the item is posted as
// `AVPlayerItemDidPlayToEndTimeNotification` with the item as the object.
//
// Tracks and duration follow the medium defined for the URL (`AVURLAsset`): an item
// made from a loaded asset has the asset's tracks at once, one made from a URL gets
// them when it becomes ready; the duration is indefinite until then.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/avfoundation/AVAssetTrack.h"
#include "host/avfoundation/AVURLAsset.h"
#include "host/coremedia/CMTime.h"
#include "host/foundation/NSKeyValueObserving.h"

namespace host {

class AVPlayerItemVideoOutput;

enum AVPlayerItemStatus : int64_t {
    AVPlayerItemStatusUnknown = 0,
    AVPlayerItemStatusReadyToPlay = 1,
    AVPlayerItemStatusFailed = 2,
};

inline constexpr const char* AVPlayerItemDidPlayToEndTimeNotification =
    "AVPlayerItemDidPlayToEndTimeNotification";

struct AVPlayerItemTrack {
    AVAssetTrack assetTrack;
    bool enabled = true;
};

class AVPlayerItem : public std::enable_shared_from_this<AVPlayerItem> {
public:
    static std::shared_ptr<AVPlayerItem> playerItemWithAsset(std::shared_ptr<AVURLAsset> asset);
    static std::shared_ptr<AVPlayerItem> playerItemWithURL(const std::string& url);
    // Every item made since the last `forgetItems`, oldest first, for scripts to drive.
    static std::vector<std::shared_ptr<AVPlayerItem>> itemsMade();
    static void forgetItems();

    bool madeFromAsset() const { return m_fromAsset; }
    const std::shared_ptr<AVURLAsset>& asset() const { return m_asset; }
    AVPlayerItemStatus status() const { return m_status; }
    CMTime duration() const { return m_duration; }
    std::vector<AVPlayerItemTrack>& tracks() { return m_tracks; }
    bool isPlaybackBufferFull() const { return m_bufferFull; }
    bool isPlaybackBufferEmpty() const { return m_bufferEmpty; }
    bool isPlaybackLikelyToKeepUp() const { return m_likelyToKeepUp; }

    void addObserver_forKeyPath_options_context(NSKeyValueObserver* observer, const std::string& keyPath);
    // False when the observer was not registered for the key path.
    bool removeObserver_forKeyPath(NSKeyValueObserver* observer, const std::string& keyPath);
    size_t observerCount(const std::string& keyPath) const;

    void addOutput(std::shared_ptr<AVPlayerItemVideoOutput> output);
    const std::vector<std::shared_ptr<AVPlayerItemVideoOutput>>& outputs() const { return m_outputs; }

    // ----- Script
    void becomeReady();
    void fail();
    void setPlaybackBufferFull(bool full);
    void setPlaybackBufferEmpty(bool empty);
    void setPlaybackLikelyToKeepUp(bool likely);
    void playToEnd();

    AVPlayerItem(std::shared_ptr<AVURLAsset> asset, bool fromAsset);

private:
    void tell(const std::string& keyPath);

    struct Observation {
        NSKeyValueObserver* observer;
        std::string keyPath;
    };
    std::shared_ptr<AVURLAsset> m_asset;
    bool m_fromAsset;
    AVPlayerItemStatus m_status = AVPlayerItemStatusUnknown;
    CMTime m_duration = kCMTimeIndefinite;
    std::vector<AVPlayerItemTrack> m_tracks;
    bool m_bufferFull = false;
    bool m_bufferEmpty = false;
    bool m_likelyToKeepUp = false;
    std::vector<Observation> m_observations;
    std::vector<std::shared_ptr<AVPlayerItemVideoOutput>> m_outputs;
};

}  // namespace host

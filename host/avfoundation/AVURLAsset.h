#pragma once
// An asset at a URL. There is no media framework here: a test (or the headless run)
// defines the medium a URL stands for (`defineMedium`: its tracks, its duration and
// whether its "tracks" key loads), and an asset of an undefined URL fails to load.
//
// A load (`loadValuesAsynchronouslyForKeys_completionHandler`) completes only when the
// script says so (`completePendingLoad`, oldest first or by index), on the calling
// thread, as a completion that arrives from a loader thread would; so a test decides
// the order in which two loads finish.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/avfoundation/AVAssetTrack.h"
#include "host/coremedia/CMTime.h"

namespace host {

enum AVKeyValueStatus : int64_t {
    AVKeyValueStatusUnknown = 0,
    AVKeyValueStatusLoading = 1,
    AVKeyValueStatusLoaded = 2,
    AVKeyValueStatusFailed = 3,
    AVKeyValueStatusCancelled = 4,
};

class AVURLAsset : public std::enable_shared_from_this<AVURLAsset> {
public:
    struct Medium {
        std::vector<AVAssetTrack> tracks;
        CMTime duration = kCMTimeIndefinite;
        bool tracksLoad = true;
    };
    static void defineMedium(const std::string& url, Medium medium);
    static void forgetMedia();
    // The medium of `url`, or null.
    static const Medium* mediumOf(const std::string& url);

    static std::shared_ptr<AVURLAsset> URLAssetWithURL_options(const std::string& url);

    const std::string& url() const { return m_url; }
    // The tracks once "tracks" loaded, else none.
    const std::vector<AVAssetTrack>& tracks() const { return m_tracks; }
    CMTime duration() const { return m_duration; }
    AVKeyValueStatus statusOfValueForKey_error(const std::string& key) const;

    void loadValuesAsynchronouslyForKeys_completionHandler(std::vector<std::string> keys,
                                                           std::function<void()> completion);
    static size_t pendingLoads();
    // Runs the completion of the pending load at `index` (0 the oldest); false when there
    // is none.
    static bool completePendingLoad(size_t index = 0);

    explicit AVURLAsset(std::string url) : m_url(std::move(url)) {}

private:
    std::string m_url;
    std::vector<AVAssetTrack> m_tracks;
    CMTime m_duration = kCMTimeInvalid;
    AVKeyValueStatus m_tracksStatus = AVKeyValueStatusUnknown;
};

}  // namespace host

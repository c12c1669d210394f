/*
 * Plays out asset loads from two process-wide stores: the media defined per URL and a queue of
 * loads in the order they were requested. Requesting a load marks the asset as loading and queues
 * it; completing an entry copies the medium's data into the asset, settles the status and then
 * runs the callback. The stores have no lock.
 */
#include "host/avfoundation/AVURLAsset.h"

#include <map>
#include <utility>

namespace host {

namespace {

std::map<std::string, AVURLAsset::Medium>& media() {
    static std::map<std::string, AVURLAsset::Medium> defined;
    return defined;
}

struct PendingLoad {
    std::shared_ptr<AVURLAsset> asset;
    std::function<void()> completion;
};

std::vector<PendingLoad>& pending() {
    static std::vector<PendingLoad> loads;
    return loads;
}

}  // namespace

void AVURLAsset::defineMedium(const std::string& url, Medium medium) {
    media()[url] = std::move(medium);
}

void AVURLAsset::forgetMedia() {
    media().clear();
    pending().clear();
}

// The pointer refers into the map: redefining the URL changes what it shows, and forgetting the
// media invalidates it.
const AVURLAsset::Medium* AVURLAsset::mediumOf(const std::string& url) {
    auto found = media().find(url);
    return found == media().end() ? nullptr : &found->second;
}

std::shared_ptr<AVURLAsset> AVURLAsset::URLAssetWithURL_options(const std::string& url) {
    return std::make_shared<AVURLAsset>(url);
}

AVKeyValueStatus AVURLAsset::statusOfValueForKey_error(const std::string& key) const {
    return key == "tracks" ? m_tracksStatus : AVKeyValueStatusUnknown;
}

// The keys are ignored, and a second request queues a second entry. The asset must be owned by a
// shared_ptr, or `shared_from_this` throws.
void AVURLAsset::loadValuesAsynchronouslyForKeys_completionHandler(std::vector<std::string>,
                                                                   std::function<void()> completion) {
    m_tracksStatus = AVKeyValueStatusLoading;
    // The loader holds the asset until its load completes.
    pending().push_back({shared_from_this(), std::move(completion)});
}

size_t AVURLAsset::pendingLoads() {
    return pending().size();
}

// The load's outcome is the medium's: loaded tracks and duration, or a failure for a
// URL nobody defined.
bool AVURLAsset::completePendingLoad(size_t index) {
    if (index >= pending().size()) return false;
    // Taken out of the queue before the callback runs, so the callback may itself request or
    // complete loads.
    PendingLoad load = std::move(pending()[index]);
    pending().erase(pending().begin() + std::ptrdiff_t(index));
    AVURLAsset& asset = *load.asset;
    // Looked up now, so a medium defined after the request still counts.
    const Medium* medium = mediumOf(asset.m_url);
    if (medium && medium->tracksLoad) {
        asset.m_tracks = medium->tracks;
        asset.m_duration = medium->duration;
        asset.m_tracksStatus = AVKeyValueStatusLoaded;
    } else {
        asset.m_tracksStatus = AVKeyValueStatusFailed;
    }
    if (load.completion) load.completion();
    return true;
}

}  // namespace host

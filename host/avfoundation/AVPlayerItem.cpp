/*
 * Holds a player item's scripted state and reports each change to observers registered by key
 * path. The script calls store the new value first and then go through `tell`, so an observer that
 * reads the item sees the new state. The factory functions also enter each item in a process-wide
 * list, from which scripts fetch the live ones. That list and the observer list have no lock.
 */
#include "host/avfoundation/AVPlayerItem.h"

#include <algorithm>

#include "host/foundation/NSNotificationCenter.h"

namespace host {

namespace {

// Weak pointers, so being listed does not keep an item alive.
std::vector<std::weak_ptr<AVPlayerItem>>& made() {
    static std::vector<std::weak_ptr<AVPlayerItem>> items;
    return items;
}

std::shared_ptr<AVPlayerItem> remember(std::shared_ptr<AVPlayerItem> item) {
    made().push_back(item);
    return item;
}

}  // namespace

// Does not enter the item in the list; only the factory functions do. An item made from an asset
// whose tracks are not loaded yet starts without tracks, and `becomeReady` does not add them
// later.
AVPlayerItem::AVPlayerItem(std::shared_ptr<AVURLAsset> asset, bool fromAsset)
    : m_asset(std::move(asset)), m_fromAsset(fromAsset) {
    if (m_fromAsset && m_asset->statusOfValueForKey_error("tracks") == AVKeyValueStatusLoaded)
        for (const AVAssetTrack& track : m_asset->tracks()) m_tracks.push_back({track, true});
}

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithAsset(std::shared_ptr<AVURLAsset> asset) {
    return remember(std::make_shared<AVPlayerItem>(std::move(asset), true));
}

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithURL(const std::string& url) {
    return remember(std::make_shared<AVPlayerItem>(AVURLAsset::URLAssetWithURL_options(url), false));
}

std::vector<std::shared_ptr<AVPlayerItem>> AVPlayerItem::itemsMade() {
    std::vector<std::shared_ptr<AVPlayerItem>> live;
    for (const auto& item : made())
        if (auto held = item.lock()) live.push_back(held);
    return live;
}

void AVPlayerItem::forgetItems() {
    made().clear();
}

void AVPlayerItem::addObserver_forKeyPath_options_context(NSKeyValueObserver* observer,
                                                          const std::string& keyPath) {
    // The observer is held as a plain pointer, so it must be removed before it is destroyed. Pairs
    // are not checked for duplicates: one added twice is told twice.
    m_observations.push_back({observer, keyPath});
}

bool AVPlayerItem::removeObserver_forKeyPath(NSKeyValueObserver* observer, const std::string& keyPath) {
    auto found = std::find_if(m_observations.begin(), m_observations.end(), [&](const Observation& o) {
        return o.observer == observer && o.keyPath == keyPath;
    });
    if (found == m_observations.end()) return false;
    // Removes one registration, the oldest match, and keeps the order of the rest. A pair added
    // twice needs two removals.
    m_observations.erase(found);
    return true;
}

size_t AVPlayerItem::observerCount(const std::string& keyPath) const {
    return size_t(std::count_if(m_observations.begin(), m_observations.end(),
                                [&](const Observation& o) { return o.keyPath == keyPath; }));
}

void AVPlayerItem::addOutput(std::shared_ptr<AVPlayerItemVideoOutput> output) {
    m_outputs.push_back(std::move(output));
}

// Observers are told from a copy, so one may remove itself (or stop the item) while it
// is told.
void AVPlayerItem::tell(const std::string& keyPath) {
    // Keeps the item alive should an observer drop the last outside reference to it. This requires
    // the item to be owned by a `shared_ptr`, as the factory functions arrange.
    auto keep = shared_from_this();
    // An observer added during the pass is not in the copy, so it first hears of the next change.
    const std::vector<Observation> told = m_observations;
    for (const Observation& observation : told)
        if (observation.keyPath == keyPath)
            observation.observer->observeValueForKeyPath_ofObject_change_context(keyPath, this);
}

// A URL-made item learns its tracks from the medium now; either kind takes the medium's
// duration.
void AVPlayerItem::becomeReady() {
    const AVURLAsset::Medium* medium = AVURLAsset::mediumOf(m_asset->url());
    // Without a medium the item still becomes ready, with its tracks and duration as they were.
    if (medium) {
        if (!m_fromAsset)
            for (const AVAssetTrack& track : medium->tracks) m_tracks.push_back({track, true});
        m_duration = medium->duration;
    }
    // Set after tracks and duration, so an observer told of the ready status can read both at
    // once.
    m_status = AVPlayerItemStatusReadyToPlay;
    tell("status");
}

// Changes the status only; tracks and duration keep their values.
void AVPlayerItem::fail() {
    m_status = AVPlayerItemStatusFailed;
    tell("status");
}

// Like the two setters below, tells observers even when the value is the same as before.
void AVPlayerItem::setPlaybackBufferFull(bool full) {
    m_bufferFull = full;
    tell("playbackBufferFull");
}

void AVPlayerItem::setPlaybackBufferEmpty(bool empty) {
    m_bufferEmpty = empty;
    tell("playbackBufferEmpty");
}

void AVPlayerItem::setPlaybackLikelyToKeepUp(bool likely) {
    m_likelyToKeepUp = likely;
    tell("playbackLikelyToKeepUp");
}

void AVPlayerItem::playToEnd() {
    // The notification carries a plain pointer, so this reference keeps the item alive until the
    // post returns, even if a receiver lets go of it. The status is neither checked nor changed.
    auto keep = shared_from_this();
    NSNotificationCenter::defaultCenter().postNotificationName_object(
        AVPlayerItemDidPlayToEndTimeNotification, this);
}

}  // namespace host

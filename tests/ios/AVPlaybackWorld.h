#pragma once
// A virtual clock, the main run loop and the media stand-ins, for the tests of the
// platform players: media are defined per URL, loads complete when the test says, and
// time moves only when the test runs the loop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/avfoundation/AVPlayerItem.h"
#include "host/avfoundation/AVURLAsset.h"
#include "host/foundation/NSURL.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIDevice.h"
#include "ios/video/NativeStreamReports.h"

namespace ios::testing {

inline const char* const kMovieURL = "file:///media/movie.mp4";

inline host::AVAssetTrack videoTrack(double width, double height, int64_t bytes = 1000) {
    return host::AVAssetTrack{host::AVMediaTypeVideo, width, height, bytes};
}

inline host::AVAssetTrack audioTrack(int64_t bytes = 200) {
    return host::AVAssetTrack{host::AVMediaTypeAudio, 0, 0, bytes};
}

class AVPlaybackWorld : public ::testing::Test {
protected:
    AVPlaybackWorld() : m_installed(m_clock) {}
    ~AVPlaybackWorld() override {
        host::AVURLAsset::forgetMedia();
        host::AVPlayerItem::forgetItems();
        host::UIDevice::currentDevice().setSystemVersion(m_systemVersion);
    }

    static host::NSURL url(const char* text = kMovieURL) { return *host::NSURL::URLWithString(text); }
    static void defineMovie(const std::string& text, std::vector<host::AVAssetTrack> tracks,
                            host::CMTime duration = host::CMTimeMake(10'000, 1000)) {
        host::AVURLAsset::defineMedium(text, {std::move(tracks), duration, true});
    }
    // Completes the oldest pending load and runs the main loop's posted work.
    void completeLoad(size_t index = 0) {
        ASSERT_TRUE(host::AVURLAsset::completePendingLoad(index));
        runFor(0);
    }
    void runFor(double seconds) {
        host::RunLoop* loop = host::RunLoop::mainRunLoop();
        loop->runUntil(host::RunLoop::now() + seconds);
    }
    static std::shared_ptr<host::AVPlayerItem> lastItem() {
        auto items = host::AVPlayerItem::itemsMade();
        return items.empty() ? nullptr : items.back();
    }

private:
    Zunder::VirtualClock m_clock;
    Zunder::ScopedClockSource m_installed;
    std::string m_systemVersion = host::UIDevice::currentDevice().systemVersion();
};

// What a stream core would be told: statuses as "code level", notices by name.
struct StreamRecorder final : NativeStreamReports {
    bool attached = true;
    std::vector<std::string> log;
    bool hasStreamCore() override { return attached; }
    void postStatus(const char* code, const char* level) override {
        log.push_back(std::string(code) + " " + level);
    }
    void setNativeVideoSize(int32_t width, int32_t height) override {
        log.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void notifyNativePlaybackStarted() override { log.emplace_back("started"); }
    void notifyNativeFrameReady() override { log.emplace_back("frame"); }
    void sendPlayStatusComplete() override { log.emplace_back("playStatusComplete"); }
};

}  // namespace ios::testing

#include "host/avfoundation/AVPlayer.h"

#include <cstdio>

#include "host/foundation/RunLoop.h"

namespace host {

// Nothing can play a URL that no medium stands for (a playlist, say: there is no
// streaming player here), so its item fails on the main loop's next pass.
std::shared_ptr<AVPlayer> AVPlayer::playerWithPlayerItem(std::shared_ptr<AVPlayerItem> item) {
    if (item && !AVURLAsset::mediumOf(item->asset()->url())) {
        std::weak_ptr<AVPlayerItem> pending = item;
        RunLoop::mainRunLoop()->perform([pending] {
            auto failing = pending.lock();
            if (failing && failing->status() == AVPlayerItemStatusUnknown) failing->fail();
        });
    }
    return std::make_shared<AVPlayer>(std::move(item));
}

void AVPlayer::play() {
    m_rate = 1;
    m_calls.emplace_back("play");
}

void AVPlayer::pause() {
    m_rate = 0;
    m_calls.emplace_back("pause");
}

void AVPlayer::seekToTime(CMTime time) {
    m_time = time;
    char text[48];
    std::snprintf(text, sizeof text, "seek %g", CMTimeGetSeconds(time));
    m_calls.emplace_back(text);
}

}  // namespace host

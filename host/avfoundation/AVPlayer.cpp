#include "host/avfoundation/AVPlayer.h"

#include <cstdio>

namespace host {

std::shared_ptr<AVPlayer> AVPlayer::playerWithPlayerItem(std::shared_ptr<AVPlayerItem> item) {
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

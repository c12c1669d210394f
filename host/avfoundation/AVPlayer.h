#pragma once
// A player of one item at a time. It records what it was asked (`calls`: "play",
// "pause", "seek <seconds>") and keeps the rate (1 while playing, 0 otherwise) and the
// current time, which a script moves (`setCurrentTime`) or stalls (`stall`: the rate
// drops to 0, as when the buffer runs dry). The item of a URL no medium was defined
// for fails on the main loop's next pass after a player was made for it.

#include <memory>
#include <string>
#include <vector>

#include "host/avfoundation/AVPlayerItem.h"
#include "host/coremedia/CMTime.h"

namespace host {

class AVPlayer {
public:
    static std::shared_ptr<AVPlayer> playerWithPlayerItem(std::shared_ptr<AVPlayerItem> item);
    explicit AVPlayer(std::shared_ptr<AVPlayerItem> item) : m_item(std::move(item)) {}

    const std::shared_ptr<AVPlayerItem>& currentItem() const { return m_item; }
    float rate() const { return m_rate; }
    void play();
    void pause();
    void seekToTime(CMTime time);
    CMTime currentTime() const { return m_time; }

    const std::vector<std::string>& calls() const { return m_calls; }

    // ----- Script
    void setCurrentTime(CMTime time) { m_time = time; }
    void stall() { m_rate = 0; }

private:
    std::shared_ptr<AVPlayerItem> m_item;
    float m_rate = 0;
    CMTime m_time = kCMTimeZero;
    std::vector<std::string> m_calls;
};

}  // namespace host

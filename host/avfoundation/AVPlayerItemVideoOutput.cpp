/*
 * Keeps scripted frames in delivery order and hands them out one at a time as they fall due.
 * Delivery appends at the back, while the query and the copy look at the front, so a frame not yet
 * due holds back those queued behind it, whatever their own times.
 */
#include "host/avfoundation/AVPlayerItemVideoOutput.h"

#include <cmath>

namespace host {

CMTime AVPlayerItemVideoOutput::itemTimeForHostTime(double hostTime) const {
    return CMTimeMake(std::llround(hostTime * 1e6), 1'000'000);
}

bool AVPlayerItemVideoOutput::hasNewPixelBufferForItemTime(CMTime itemTime) const {
    return !m_frames.empty() && CMTimeCompare(m_frames.front().due, itemTime) <= 0;
}

CVPixelBufferRef AVPlayerItemVideoOutput::copyPixelBufferForItemTime_itemTimeForDisplay(CMTime itemTime,
                                                                                        CMTime* displayTime) {
    if (!hasNewPixelBufferForItemTime(itemTime)) return nullptr;
    Frame frame = std::move(m_frames.front());
    m_frames.pop_front();
    // The caller learns the frame's due time, which may be earlier than the time asked for.
    if (displayTime) *displayTime = frame.due;
    return frame.buffer;
}

void AVPlayerItemVideoOutput::deliverFrame(uint32_t number, size_t width, size_t height, CMTime due) {
    auto buffer = std::make_shared<CVPixelBuffer>(width, height);
    uint8_t* pixel = buffer->pixels();
    for (size_t i = 0; i < width * height; ++i, pixel += 4) {
        // The number's low 16 bits survive: 0x1234 gives B 0x34 and G 0x12, and 65536 reads back
        // as 0.
        pixel[0] = uint8_t(number);
        pixel[1] = uint8_t(number >> 8);
        pixel[2] = 0x80;
        pixel[3] = 0xFF;
    }
    m_frames.push_back({std::move(buffer), due});
}

}  // namespace host

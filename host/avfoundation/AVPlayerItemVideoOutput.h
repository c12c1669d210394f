#pragma once
// The pixel-buffer output of a player item. Without a decoder here, a script hands the
// output its frames (`deliverFrame`): numbered 32-bit BGRA pictures, every pixel of
// frame n holding B = n & 0xFF, G = (n >> 8) & 0xFF, R = 0x80, A = 0xFF, each due at
// an item time. A frame is new for an item time once that time reaches the frame's;
// copying takes the oldest new frame out.
//
// Item times map host times one to one (microsecond units), so a frame due at item
// time t shows at the display refresh at host time t.

#include <cstdint>
#include <deque>
#include <memory>

#include "host/coremedia/CMTime.h"
#include "host/corevideo/CVPixelBuffer.h"

namespace host {

class AVPlayerItemVideoOutput {
public:
    explicit AVPlayerItemVideoOutput(uint32_t pixelFormat) : m_pixelFormat(pixelFormat) {}

    uint32_t pixelFormat() const { return m_pixelFormat; }
    CMTime itemTimeForHostTime(double hostTime) const;
    bool hasNewPixelBufferForItemTime(CMTime itemTime) const;
    // Null when no frame is new for the time; `displayTime` may be null.
    CVPixelBufferRef copyPixelBufferForItemTime_itemTimeForDisplay(CMTime itemTime, CMTime* displayTime);
    void requestNotificationOfMediaDataChangeWithAdvanceInterval(double seconds) { m_advance = seconds; }
    double advanceInterval() const { return m_advance; }

    // ----- Script
    void deliverFrame(uint32_t number, size_t width, size_t height, CMTime due = kCMTimeZero);
    // The number of the frame whose BGRA pixel this is.
    static uint32_t frameNumberOf(const uint8_t* bgraPixel) {
        return bgraPixel[0] | uint32_t(bgraPixel[1]) << 8;
    }

private:
    struct Frame {
        CVPixelBufferRef buffer;
        CMTime due;
    };
    uint32_t m_pixelFormat;
    double m_advance = 0;
    std::deque<Frame> m_frames;
};

}  // namespace host

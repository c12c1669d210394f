/*
 * Relays player reports to the current stream, if there is one. Status and completion go through
 * an entry into the player when one was given and straight to the stream otherwise; size, start
 * and frame notices are direct calls in both cases.
 */
#include "ios/video/StreamCoreReports.h"

#include "media/stream/NetStreamCore.h"
#include "player/core/PlayerEntry.h"

namespace ios {

void StreamCoreReports::postStatus(const char* code, const char* level) {
    if (!m_stream) return;
    if (!m_player) {
        m_stream->postStatus(code, level);
        return;
    }
    coreplayer::enterPlayer(*m_player, [&] {
        // The stream is tested again inside the entry because `setStream` may have cleared it
        // since the first test.
        if (m_stream) m_stream->postStatus(code, level);
    });
}

void StreamCoreReports::setNativeVideoSize(int32_t width, int32_t height) {
    if (m_stream) m_stream->setNativeVideoSize(width, height);
}

void StreamCoreReports::notifyNativePlaybackStarted() {
    if (m_stream) m_stream->notifyNativePlaybackStarted();
}

void StreamCoreReports::notifyNativeFrameReady() {
    if (m_stream) m_stream->notifyNativeFrameReady();
}

void StreamCoreReports::sendPlayStatusComplete() {
    if (!m_stream) return;
    if (!m_player) {
        m_stream->sendPlayStatusComplete();
        return;
    }
    coreplayer::enterPlayer(*m_player, [&] {
        // Same second test as in `postStatus`, for the same reason.
        if (m_stream) m_stream->sendPlayStatusComplete();
    });
}

}  // namespace ios

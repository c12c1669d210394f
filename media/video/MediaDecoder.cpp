/*
 * Gives each optional decoder operation a neutral answer, so a subclass overrides just what it
 * supports. The defaults leave their output arguments untouched, so callers must set those up
 * beforehand and go by the result. The text search at the end is independent of the class.
 */
#include "media/video/MediaDecoder.h"

#include <cstring>

namespace coreplayer {

// Succeeds without filling anything in, so the codec counts stay at whatever the caller put there,
// 0 in a fresh MediaDecoderCaps.
bool MediaDecoder::getCapabilities(VideoOutputBridge*, MediaDecoderCaps&) {
    return true;
}
bool MediaDecoder::open(const MediaConfig&, MediaFormat&) {
    return false;
}
bool MediaDecoder::submit(MediaMarker*) {
    return false;
}
void MediaDecoder::getStatus(uint32_t*) {}
void MediaDecoder::drain() {}
void MediaDecoder::setQueueLimit(uint32_t) {}
bool MediaDecoder::reconfigure(const MediaConfig&, MediaFormat&) {
    return false;
}
bool MediaDecoder::setVideoFlags(uint32_t) {
    return false;
}
void MediaDecoder::seek(uint32_t) {}
bool MediaDecoder::suspend(bool) {
    return false;
}
bool MediaDecoder::isReady() {
    return true;
}
bool MediaDecoder::getFrame(uint32_t, DecodedFrame&, bool) {
    return false;
}
void MediaDecoder::releaseFrame(DecodedFrame&) {}
bool MediaDecoder::readSamples(PcmRequest&) {
    return false;
}
bool MediaDecoder::queryTwoWords(uint32_t, uint32_t) {
    return false;
}
void MediaDecoder::setPaused(bool) {}
void MediaDecoder::setVolume(uint32_t) {}
void MediaDecoder::setOutputRect(const OutputRect&) {}
void MediaDecoder::setVideoSize(uint32_t, uint32_t) {}
bool MediaDecoder::getDescription(std::string&) {
    return false;
}

bool payloadContainsText(const uint8_t* data, int32_t length, const char* text) {
    if (length < 1 || !data || !text) return false;
    const size_t textLength = std::strlen(text);
    // Length is at least 1 here, so the cast can't wrap. The payload needs no terminating zero, as
    // comparisons stay within its length; an empty text matches at once.
    if (textLength > size_t(length)) return false;
    for (size_t start = 0; start + textLength <= size_t(length); ++start) {
        if (std::memcmp(data + start, text, textLength) == 0) return true;
    }
    return false;
}

}  // namespace coreplayer

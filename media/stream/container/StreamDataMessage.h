#pragma once
// What the stream takes from a data message before anything reaches script: its body
// (an AMF3 data message starts with a format byte that must be 0), its handler name,
// the reserved names never delivered to script, the end-of-play status a stream holds
// back until the last frame, the sample-access switches, and the picture size and frame
// rate of "onMetaData".
//
// The body comes from a file or a server: values are read in AMF0 only as far as they
// decode, at most 64 of them, and nothing is read past the body's end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/rtmp/RtmpMessage.h"

namespace coreplayer {

struct StreamDataMessage {
    static constexpr uint8_t kAmf0Data = 18;
    static constexpr uint8_t kAmf3Data = 15;
    static constexpr size_t kMostValues = 64;

    struct SampleAccess {
        bool audio = false;
        bool video = false;
    };
    // The numbers "onMetaData" gives the stream: width and height when present, and the
    // frame rate ("framerate", else "videoframerate").
    struct LegacyMetaData {
        std::optional<double> width;
        std::optional<double> height;
        std::optional<double> frameRate;
    };

    // The values of a data message: behind the format byte of an AMF3 data message, none
    // when that byte is not 0.
    static std::optional<std::string_view> bodyOf(const net::RtmpMessage& message);
    // The first value when it is a string.
    static std::optional<std::string> handlerName(std::string_view body);
    // "publish", "play", "onStatus" and the other command names, ignoring case.
    static bool isReservedHandlerName(std::string_view name);
    static bool payloadContainsText(std::string_view body, std::string_view text);
    // An "onPlayStatus" of "NetStream.Play.Complete", held until the media has played.
    static bool holdsPlayComplete(std::string_view body) {
        return payloadContainsText(body, "onPlayStatus") &&
               payloadContainsText(body, "NetStream.Play.Complete");
    }
    // "|RtmpSampleAccess" (any case): values 1 and 2 are the audio and video switches,
    // set only by the boolean true.
    static std::optional<SampleAccess> sampleAccessOf(std::string_view body);
    // Only for a first value exactly "onMetaData" followed by an object.
    static std::optional<LegacyMetaData> legacyMetaDataOf(std::string_view body);
};

}  // namespace coreplayer

#pragma once
// One track of an asset: its media type, the natural size of a video track, and the
// bytes of its samples.

#include <cstdint>
#include <string>

namespace host {

inline constexpr const char* AVMediaTypeVideo = "vide";
inline constexpr const char* AVMediaTypeAudio = "soun";
inline constexpr const char* AVMediaCharacteristicVisual = "visual";

struct AVAssetTrack {
    std::string mediaType = AVMediaTypeVideo;
    double naturalWidth = 0;
    double naturalHeight = 0;
    int64_t totalSampleDataLength = 0;

    // Video tracks are the visual ones.
    bool hasMediaCharacteristic(const std::string& characteristic) const {
        return characteristic == AVMediaCharacteristicVisual && mediaType == AVMediaTypeVideo;
    }
};

}  // namespace host

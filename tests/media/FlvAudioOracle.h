#pragma once
// Audio streams made by ffmpeg at test time in FLV files, ffmpeg's own decoding of them
// (an oracle, never linked), and the measure by which decoded PCM is compared with it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/media/FfmpegOracle.h"

namespace mediatest {

struct AudioOracle {
    std::vector<uint8_t> flv;
    std::vector<FlvTag> audio;     // the audio tags
    std::vector<int16_t> decoded;  // ffmpeg's decode, interleaved
    bool ok() const { return !audio.empty() && !decoded.empty(); }
};

// An FLV of `seconds` of a two-tone test signal encoded by ffmpeg with `encoder`
// (its options in `options`), and ffmpeg's decode of it to 16-bit PCM at `rate` Hz with
// `channels` channels. `extra` adds inputs and options before the output (a video).
inline AudioOracle makeAudioOracle(const std::string& name, const std::string& encoder, int encodeRate,
                                   int channels, double seconds, int decodeRate,
                                   const std::string& options = "", const std::string& extra = "") {
    AudioOracle oracle;
    const auto flv = scratchPath(name + ".flv"), raw = scratchPath(name + ".raw");
    const std::string signal =
        "-f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t)+0.2*sin(2*PI*1250*t)|0.3*sin(2*PI*660*t):s=" +
        std::to_string(encodeRate) + ":d=" + std::to_string(seconds) + "\"";
    if (!runFfmpeg(signal + " " + extra + " -ac " + std::to_string(channels) + " -c:a " + encoder + " " +
                   options + " " + flv.string()))
        return oracle;
    if (!runFfmpeg("-i " + flv.string() + " -vn -f s16le -ac " + std::to_string(channels) + " -ar " +
                   std::to_string(decodeRate) + " " + raw.string()))
        return oracle;
    oracle.flv = readFile(flv);
    for (FlvTag& tag : flvTags(oracle.flv))
        if (tag.type == 8) oracle.audio.push_back(std::move(tag));
    const std::vector<uint8_t> bytes = readFile(raw);
    oracle.decoded.resize(bytes.size() / 2);
    for (size_t i = 0; i < oracle.decoded.size(); ++i)
        oracle.decoded[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return oracle;
}

struct PcmMatch {
    int64_t offsetFrames = 0;  // where `ours` begins in `reference`
    double relativeError = 1;  // RMS of the difference over RMS of the reference
    double rmsRatio = 0;       // RMS of ours over RMS of the reference, where they overlap
    size_t framesCompared = 0;
};

// Finds the offset (within `searchFrames` either way) at which `ours` lines up with
// `reference` best and measures the difference there.
inline PcmMatch matchPcm(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference,
                         int channels, int64_t searchFrames) {
    PcmMatch best;
    const int64_t ourFrames = int64_t(ours.size()) / channels;
    const int64_t referenceFrames = int64_t(reference.size()) / channels;
    for (int64_t offset = -searchFrames; offset <= searchFrames; ++offset) {
        double difference = 0, energy = 0, ourEnergy = 0;
        size_t frames = 0;
        for (int64_t f = std::max<int64_t>(0, -offset); f < ourFrames && f + offset < referenceFrames; ++f) {
            for (int c = 0; c < channels; ++c) {
                const double a = ours[size_t(f * channels + c)];
                const double b = reference[size_t((f + offset) * channels + c)];
                difference += (a - b) * (a - b);
                energy += b * b;
                ourEnergy += a * a;
            }
            ++frames;
        }
        if (frames == 0 || energy == 0) continue;
        const double error = std::sqrt(difference / energy);
        if (error < best.relativeError) {
            best = PcmMatch{offset, error, std::sqrt(ourEnergy / energy), frames};
        }
    }
    return best;
}

inline double rms(const std::vector<int16_t>& samples) {
    double energy = 0;
    for (int16_t s : samples) energy += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(energy / double(samples.size()));
}

}  // namespace mediatest

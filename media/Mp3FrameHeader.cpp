/*
 * Decodes the header's bit fields, refuses reserved values and derives the frame's size and
 * duration from two rate tables.
 */
#include "media/Mp3FrameHeader.h"

namespace coreplayer {

namespace {

// Kilobits per second by [MPEG-1 or not][layer - 1][index]; 0 is "free" and refused.
constexpr int16_t kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
constexpr int32_t kSampleRates[3] = {44100, 48000, 32000};

}  // namespace

// Reads the first three bytes, which must be readable.
bool parseMp3FrameHeader(const uint8_t* bytes, Mp3FrameInfo& info) {
    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
    int version = (bytes[1] >> 3) & 3;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    int layerBits = (bytes[1] >> 1) & 3;
    int bitRateIndex = bytes[2] >> 4;
    int sampleRateIndex = (bytes[2] >> 2) & 3;
    if (version == 1 || layerBits == 0 || sampleRateIndex == 3) return false;
    int layer = 4 - layerBits;
    bool mpeg1 = version == 3;
    // Indexes 0 and 15 both hold 0 and are refused below, which also keeps out frames of unknown
    // size.
    int32_t bitRate = kBitRates[mpeg1 ? 0 : 1][layer - 1][bitRateIndex] * 1000;
    if (bitRate == 0) return false;
    // Lower versions halve the rate: 44100 becomes 22050 for MPEG-2 and 11025 for MPEG-2.5.
    int32_t sampleRate = kSampleRates[sampleRateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    int padding = (bytes[2] >> 1) & 1;
    if (layer == 1) {
        info.samplesPerFrame = 384;
        // Layer 1 counts in slots of 4 bytes, so padding is added before the multiplication.
        info.frameBytes = (12 * bitRate / sampleRate + padding) * 4;
    } else {
        info.samplesPerFrame = layer == 3 && !mpeg1 ? 576 : 1152;
        // At 128 kbit/s and 44100 Hz, 144 * 128000 / 44100 gives 417 bytes, or 418 with padding.
        info.frameBytes = info.samplesPerFrame / 8 * bitRate / sampleRate + padding;
    }
    info.sampleRate = sampleRate;
    info.durationMs = 1000.0 * info.samplesPerFrame / sampleRate;
    return info.frameBytes > 4;
}

}  // namespace coreplayer

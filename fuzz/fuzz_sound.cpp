// The sound decoders over arbitrary records, and the MPEG audio stream layer over
// arbitrary bytes, both read in arbitrary chunks.
//
// Input: a switch byte, a 16-bit format word, eight chunk-size bytes, then the data.
// Switch bit 0 sends the data to the MPEG stream layer alone; otherwise it is a sound
// record of the format's codec (its low four bits the record's flags), decoded, skipped
// and concealed in chunks of the given sizes. The data is copied into a buffer of its
// exact size so that a read past its end is caught.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundDecoders.h"
#include "media/sound/codecs/MpegAudioDecoder.h"

using namespace coreplayer;

namespace {

constexpr size_t kHeaderBytes = 11;

void feedMpegStream(const uint8_t* chunks, const std::vector<uint8_t>& data) {
    MpegAudioDecoder decoder;
    std::vector<int16_t> out(2304);
    size_t fed = 0;
    for (int step = 0, idle = 0; step < 100000 && idle < 64; ++step) {
        size_t produced = 0;
        int32_t rate = 0;
        int channels = 0;
        const size_t outBytes =
            size_t(chunks[step % 8] & 1 ? 4608 : 4 + (chunks[(step + 3) % 8] * 17) % 4604);
        const int r = decoder.decode(out.data(), outBytes, produced, rate, channels);
        if (r == kMpegWantsInput) {
            if (fed >= data.size()) break;
            const size_t n = std::min<size_t>(data.size() - fed, 1 + chunks[step % 8] * 7u);
            decoder.feed(data.data() + fed, n);
            fed += n;
            idle = 0;
        } else if (r == kMpegFailed) {
            break;
        } else {
            idle = produced ? 0 : idle + 1;
        }
    }
}

void decodeRecord(uint32_t format, const uint8_t* chunks, const std::vector<uint8_t>& data) {
    std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(format & ~0xFu);
    if (!decoder) return;
    SoundRecord record;
    record.format = format;
    record.data = data.data();
    record.dataLength = uint32_t(data.size());
    record.sampleCount = chunks[0] & 1 ? kUnknownSampleCount : uint32_t(chunks[1]) * 97;
    record.seekSamples = chunks[2] & 0x80 ? chunks[3] * 9u : 0;
    decoder->setup(&record, true, chunks[4] & 1);
    std::vector<int16_t> out(2 * 8192);
    for (int step = 0; step < 64; ++step) {
        const uint8_t c = chunks[step % 8];
        const int32_t frames = (c * (step + 1) * 37) % 8192;
        int32_t got = 0;
        int32_t limit = frames;
        switch ((c >> 5) % 4) {
            case 0:
                limit = frames * 8;
                got = decoder->decompress(nullptr, limit, 0);
                break;
            case 1:
                got = decoder->concealLoss(out.data(), frames);
                break;
            default:
                got = decoder->decompress(out.data(), frames, 0);
                break;
        }
        if (got < 0 || got > limit) __builtin_trap();
        if (c == 0xFF) decoder->setup(&record, true, 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < kHeaderBytes) return 0;
    const uint8_t* chunks = bytes + 3;
    const std::vector<uint8_t> data(bytes + kHeaderBytes, bytes + size);
    if (bytes[0] & 1)
        feedMpegStream(chunks, data);
    else
        decodeRecord(uint32_t(bytes[1] | bytes[2] << 8), chunks, data);
    return 0;
}

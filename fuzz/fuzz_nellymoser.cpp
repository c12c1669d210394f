// The Nellymoser codec over arbitrary packets, and its sound decoder over arbitrary
// records read in arbitrary chunks.
//
// Input: a switch byte, a 16-bit packet length, a read byte and bit, a write byte and
// bit, four chunk-size bytes, then the data. The data is copied into a buffer of its
// exact size so that a read past its end is caught. Switch bit 0 decodes blocks at the
// given positions of a packet of min(length, data size) bytes (the checks refuse what is
// out of range), and encodes the data read as samples into the same buffer; otherwise the
// data is a sound record, decoded and skipped in chunks of the given sizes, and handed
// over again as the next packet of a stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/sound/SoundDecoders.h"
#include "media/sound/codecs/Nellymoser.h"

using namespace coreplayer;

namespace {

constexpr size_t kHeaderBytes = 11;

void codePackets(const uint8_t* header, std::vector<uint8_t>& data) {
    NellymoserHandle* decoder = nullptr;
    NellymoserHandle* encoder = nullptr;
    if (nellymoserDecoderCreate(&decoder) || nellymoserEncoderCreate(&encoder)) return;
    int16_t pcm[kNellymoserBlockSamples] = {};
    for (size_t i = 0; i < std::size(pcm) && 2 * i + 1 < data.size(); ++i)
        pcm[i] = int16_t(data[2 * i] | data[2 * i + 1] << 8);
    NellymoserBuffers buffers;
    buffers.pcm = pcm;
    buffers.packet = data.empty() ? nullptr : data.data();
    buffers.packetLength = uint16_t(std::min<size_t>(size_t(header[1] | header[2] << 8), data.size()));
    buffers.readByte = header[3];
    buffers.readBit = header[4];
    buffers.writeByte = header[5];
    buffers.writeBit = header[6];
    for (int round = 0; round < 4; ++round) {
        if (nellymoserDecodeBlock(decoder, &buffers) != kNellymoserOk) break;
        if (buffers.pcmCount != kNellymoserBlockSamples) __builtin_trap();
        if (nellymoserEncodeBlock(encoder, &buffers) != kNellymoserOk) break;
    }
    nellymoserDecoderDestroy(&decoder);
    nellymoserEncoderDestroy(&encoder);
}

void decodeRecord(const uint8_t* header, const std::vector<uint8_t>& data) {
    NellymoserSoundDecoder decoder;
    SoundRecord record;
    record.format = soundFormat(kSoundNellymoser, header[0] >> 1 & 3, true, false);
    record.data = data.empty() ? nullptr : data.data();
    record.dataLength = uint32_t(data.size());
    decoder.setup(&record, true, 0);
    std::vector<int16_t> out(4096);
    const uint8_t* chunks = header + 7;
    for (int step = 0; step < 64; ++step) {
        const int32_t want = 1 + (chunks[step % 4] * 13 + step) % 4095;
        const bool skip = chunks[(step + 1) % 4] & 1;
        const int32_t got = decoder.decompress(skip ? nullptr : out.data(), want, 0);
        if (got < 0 || got > want) __builtin_trap();
        if (got == 0) {
            if (step & 1) break;
            decoder.setup(&record, false, 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < kHeaderBytes) return 0;
    std::vector<uint8_t> data(bytes + kHeaderBytes, bytes + size);
    if (bytes[0] & 1)
        codePackets(bytes, data);
    else
        decodeRecord(bytes, data);
    return 0;
}

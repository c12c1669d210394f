// The screen video codec over arbitrary packets of either version.
//
// Input: packets, each a 16-bit big-endian length and that many bytes of a whole FLV
// video payload (frame type and codec byte first; the last packet takes what is left).
// Each packet is copied into a buffer of its exact size, configures the codec from its
// header and is decoded with the codec of its first byte, 3 or 6.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/LengthPrefixedChunks.h"
#include "media/video/codec/ScreenVideoCodec.h"

using namespace coreplayer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZlibScreenVideoCodec codec;
    forEachLengthPrefixedChunk(data, size, 0, [&](std::vector<uint8_t>& packet, size_t) {
        ScreenVideoHeader header;
        if (!parseScreenVideoHeader(packet.data(), uint32_t(packet.size()), header)) return;
        // Pictures of screen size stay cheap to set up; larger ones repeat that work only.
        if (header.width * header.height > 1024 * 1024) return;
        if (!codec.configure(header.width, header.height, header.blockWidth, header.blockHeight)) return;
        const uint32_t codecId = (packet[0] & 15) == 6 ? 6 : 3;
        codec.decodePacket(packet.data(), uint32_t(packet.size()), codecId);
    });
    return 0;
}

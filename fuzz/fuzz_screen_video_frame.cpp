// The screen video codec over arbitrary packets of either version.
//
// Input: packets, each a 16-bit big-endian length and that many bytes of a whole FLV
// video payload (frame type and codec byte first; the last packet takes what is left).
// Each packet is copied into a buffer of its exact size, configures the codec from its
// header and is decoded with the codec of its first byte, 3 or 6.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/video/codec/ScreenVideoCodec.h"

using namespace coreplayer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZlibScreenVideoCodec codec;
    for (size_t at = 0; at < size;) {
        size_t length = size - at;
        if (length >= 2) {
            const size_t declared = size_t(data[at]) << 8 | data[at + 1];
            at += 2;
            length = declared < size - at ? declared : size - at;
        } else {
            at += length;
            length = 0;
        }
        std::vector<uint8_t> packet(data + at, data + at + length);
        at += length;
        ScreenVideoHeader header;
        if (!parseScreenVideoHeader(packet.data(), uint32_t(packet.size()), header)) continue;
        // Pictures of screen size stay cheap to set up; larger ones repeat that work only.
        if (header.width * header.height > 1024 * 1024) continue;
        if (!codec.configure(header.width, header.height, header.blockWidth, header.blockHeight)) continue;
        const uint32_t codecId = (packet[0] & 15) == 6 ? 6 : 3;
        codec.decodePacket(packet.data(), uint32_t(packet.size()), codecId);
    }
    return 0;
}

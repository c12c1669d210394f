/*
 * Runs zlib's crc32 over the bytes piece by piece, carrying the checksum from each piece into the
 * next.
 */
#include "codecs/image/png/PngCrc.h"

#include <zlib.h>

#include <algorithm>

namespace codecs::png {

uint32_t pngCrc(uint32_t crc, const uint8_t* bytes, uint64_t count) {
    uLong value = crc;
    while (count > 0) {
        // The piece length is a uInt, narrower than `count`, so one call takes at most 1 GiB.
        const uInt piece = uInt(std::min<uint64_t>(count, 1u << 30));
        value = crc32(value, bytes, piece);
        bytes += piece;
        count -= piece;
    }
    return uint32_t(value);
}

}  // namespace codecs::png

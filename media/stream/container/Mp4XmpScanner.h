#pragma once
// Finds the XMP packet of an MP4 file: a top-level uuid box of the XMP identifier before
// or right after the movie box. The walk skips the movie box; the first box after it
// that is not a uuid box ends the search. A packet box not all there yet is looked at
// again once more bytes have arrived, unless the file ends inside it.

#include <cstdint>
#include <string>

#include "media/stream/container/MediaByteStream.h"

namespace coreplayer {

class Mp4XmpScanner {
public:
    static constexpr uint64_t kLargestPacket = 67108863;

    // True once the packet has been found; false while it is still looked for, or when
    // the search is done without one.
    bool scan(MediaByteStream& stream, const bool* stop, int64_t fileLength);

    bool found() const { return m_found; }
    bool done() const { return m_done; }
    const std::string& packet() const { return m_packet; }

private:
    bool m_found = false;
    bool m_done = false;
    std::string m_packet;
};

}  // namespace coreplayer

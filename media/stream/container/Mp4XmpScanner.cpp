/*
 * Walks the top-level boxes from byte 0 to find the XMP uuid box and keep its text. A false result
 * means either that the search is over, which sets m_done, or that needed bytes are absent and a
 * later call may succeed. No position is kept between calls, so each unfinished search starts
 * again at the first box.
 */
#include "media/stream/container/Mp4XmpScanner.h"

#include <cstring>
#include <vector>

#include "media/stream/container/Mp4Parser.h"

namespace coreplayer {

namespace {

constexpr uint8_t kXmpId[16] = {0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8,
                                0x9c, 0x71, 0x99, 0x94, 0x91, 0xe3, 0xaf, 0xac};

}  // namespace

bool Mp4XmpScanner::scan(MediaByteStream& stream, const bool* stop, int64_t fileLength) {
    if (m_done) return false;
    if (m_found) return true;
    int64_t end = 0;
    if (!stream.seekTo(0) || !stream.getLength(end)) return false;
    bool movieSeen = false, error = false;
    for (;;) {
        if (stop && *stop) return false;
        int64_t position = 0;
        if (!stream.getPosition(position)) return false;
        // With a known file length the walk ends at its last byte; without one, the stream's
        // present end counts as the file's end and nothing more is awaited.
        if ((fileLength >= 0 && position >= fileLength - 1) || (fileLength < 0 && position >= end)) {
            m_done = true;
            return false;
        }
        if (position >= end) return false;  // the rest has not arrived yet
        uint64_t size = readBigEndian(stream, 4, error);
        const uint32_t type = uint32_t(readBigEndian(stream, 4, error));
        if (error) return false;
        int64_t headerSize = 8;
        // A 32-bit size of 1 puts a 64-bit size behind the type, making the header 16 bytes; 0
        // means the box runs to the file's end, so none follows.
        if (size == 1) {
            size = readBigEndian(stream, 8, error);
            if (error) return false;
            headerSize = 16;
        } else if (size == 0) {
            m_done = true;
            return false;
        }
        // A size smaller than the header would stop the walk from advancing, and the upper bound
        // keeps boxEnd from overflowing.
        if (size < uint64_t(headerSize) || size > uint64_t(INT64_MAX - position)) {
            m_done = true;
            return false;
        }
        const int64_t boxEnd = position + int64_t(size);
        if (type == fourCC("moov")) {
            movieSeen = true;
        } else if (type == fourCC("uuid")) {
            if (boxEnd > end) {
                if (fileLength >= 0 && fileLength < boxEnd) m_done = true;
                return false;
            }
            uint8_t id[16];
            // This wraps around for a box too short to hold an identifier; the size test that
            // opens the condition below keeps the wrapped value from being used.
            const uint64_t payload = size - uint64_t(headerSize) - 16;
            if (size >= uint64_t(headerSize) + 16 && stream.readExactly(id, 16) &&
                std::memcmp(id, kXmpId, 16) == 0 && payload <= kLargestPacket) {
                // The four extra zero bytes terminate the text, because assign() copies up to the
                // first zero.
                std::vector<char> bytes(size_t(payload) + 4, 0);
                if (!stream.readExactly(bytes.data(), payload)) return false;
                m_packet.assign(bytes.data());
                m_found = true;
                return true;
            }
        } else if (movieSeen) {
            m_done = true;
            return false;
        }
        int64_t reached;
        stream.seek(boxEnd, MediaByteStream::kFromBegin, reached);
    }
}

}  // namespace coreplayer

// The RTMP chunk reader with a server's bytes after a good handshake, its reports relayed
// to a chunk writer as the transport relays them, and acknowledgements asked for after
// every read. The first byte sets how many bytes one input call gives at most (1 to
// 256), so every field also arrives split. Any input may fail the reader, never crash,
// hang or hold more than its bounds; what is handed out is released.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/rtmp/RtmpChunkReader.h"
#include "net/rtmp/RtmpChunkWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t step = size_t(data[0]) + 1;
    std::vector<uint8_t> input(1 + 2 * net::rtmp::kHandshakeSize, 0);
    input[0] = 3;
    input.insert(input.end(), data + 1, data + size);

    uint32_t now = 0;
    constexpr uint32_t kUnfinishedBound = 1 << 20;
    constexpr uint32_t kAwaitingBound = 1 << 16;
    net::RtmpChunkReader reader([&] { return now; }, kUnfinishedBound, kAwaitingBound);
    net::RtmpChunkWriter writer([&] { return now; });
    size_t position = 0;
    reader.setInput([&](uint8_t* buffer, size_t count) {
        const size_t n = std::min({count, input.size() - position, step});
        std::copy_n(input.begin() + std::ptrdiff_t(position), n, buffer);
        position += n;
        return n;
    });
    reader.setReport([&](net::RtmpChunkReader::Event event, const uint8_t* bytes, size_t length,
                         uint32_t value) { return writer.onReaderEvent(event, bytes, length, value); });
    size_t written = 0;
    writer.setOutput([&](const uint8_t*, size_t count) {
        written += count;
        return count;
    });
    bool more = true;
    while (!reader.failed() && position < input.size()) {
        more = true;
        while (more) {
            if (auto message = reader.pump(more)) {
                if (message->payload.size() != message->length) __builtin_trap();
                reader.release(*message);
            }
            if (reader.unfinishedBytes() > kUnfinishedBound) __builtin_trap();
        }
        reader.acknowledgeIfDue(1);
        bool writing = true;
        while (writing) writer.pump(writing);
        now += 20;
        if (!reader.failed() && position < input.size() && reader.waiting()) __builtin_trap();
    }
    return 0;
}

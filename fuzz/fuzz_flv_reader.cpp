// The FLV reader over a file's bytes: the header, then every tag to the end, once with
// the whole file there and once with it arriving in two parts (the first input byte
// picks where it is cut), then a seek. No tag may be read past the bytes there, and nothing may be
// made for a size the bytes do not hold.

#include <cstddef>
#include <cstdint>

#include "media/stream/container/FlvTagReader.h"
#include "media/stream/container/MemoryByteStream.h"

namespace {

// No message holds more than the file.
struct DroppedMessages final : coreplayer::FileMessageSink {
    explicit DroppedMessages(size_t fileSize) : fileSize(fileSize) {}
    void deliver(net::RtmpMessage message) override {
        if (message.payload.size() > fileSize) __builtin_trap();
    }
    size_t fileSize;
};

void append(coreplayer::MemoryByteStream& stream, const uint8_t* data, size_t size) {
    stream.lock(false);
    int64_t end;
    stream.seek(0, coreplayer::MediaByteStream::kFromEnd, end);
    stream.write(data, size);
    stream.unlock(false);
}

// Reads until the end or until a step reads nothing; true at the end.
bool readTags(coreplayer::FlvTagReader& reader, size_t inputSize) {
    // Every tag takes at least 15 bytes, so a step that reads one moves on.
    for (size_t steps = 0; steps <= inputSize / 15 + 1; ++steps) {
        const coreplayer::FlvTagReader::Step step = reader.readNext();
        if (step.endReached) return true;
        if (step.tagTime == coreplayer::FlvTagReader::kNothingRead) return false;
    }
    __builtin_trap();  // a tag that took no bytes
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t cut = size > 1 ? 1 + data[0] * (size - 1) / 256 : 1;
    data += 1;
    size -= 1;
    for (bool arriving : {false, true}) {
        coreplayer::MemoryByteStream stream;
        stream.open();
        DroppedMessages sink(size);
        coreplayer::FlvTagReader reader(stream, sink, int64_t(size));
        const size_t first = arriving ? cut - 1 : size;
        append(stream, data, first);
        bool headerRead = reader.readHeader();
        if (headerRead) readTags(reader, size);
        if (arriving) {
            append(stream, data + first, size - first);
            if (!headerRead) headerRead = reader.readHeader();
            if (headerRead) readTags(reader, size);
        }
        // A seek to a time the input picks, then on to the end again.
        const uint32_t target = size >= 2 ? uint32_t(data[size - 1]) << 8 | data[size - 2] : 0;
        for (size_t steps = 0; steps <= size / 15 + 1; ++steps)
            if (!reader.seek(target, 8 + int(cut % 4)).stillPending) break;
        if (headerRead) readTags(reader, size);
        reader.queueEndOfSequence(11);
    }
    return 0;
}

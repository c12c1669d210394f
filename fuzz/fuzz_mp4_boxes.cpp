// The MP4 box parser over a file's bytes, with the whole length known and unknown, then
// the sequencer, the XMP search and the sample delivery over what it parsed, with a
// seek: onMetaData, onXMPData and every sample's message (timed text and images through
// their builders). Every sample given must lie in the file, and the sequencer must end.

#include <cstddef>
#include <cstdint>

#include "media/stream/container/MemoryByteStream.h"
#include "media/stream/container/Mp4Parser.h"
#include "media/stream/container/Mp4SampleReader.h"
#include "media/stream/container/Mp4XmpScanner.h"

namespace {

struct DroppedMessages final : coreplayer::FileMessageSink {
    void deliver(net::RtmpMessage message) override { bytes += message.payload.size(); }
    size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    coreplayer::MemoryByteStream stream;
    stream.open();
    if (size) stream.write(data, size);
    for (int64_t fileLength : {int64_t(size), int64_t(-1)}) {
        coreplayer::Mp4Parser parser;
        const bool stop = false;
        if (!parser.parseBoxes(stream, &stop, fileLength, -1)) continue;
        if (fileLength < 0) {
            // Beyond the count, a track whose description changes adds a configuration
            // a chunk, and a chunk said to hold no samples gives one.
            uint64_t chunks = 0;
            for (const coreplayer::Mp4Track& track : parser.tracks) chunks += 2 * track.chunkOffsets.size();
            coreplayer::Mp4Sample sample;
            uint64_t produced = 0;
            while (parser.nextSample(sample))
                if (++produced > parser.totalSamples + chunks + 2) __builtin_trap();
            continue;
        }
        coreplayer::Mp4XmpScanner scanner;
        scanner.scan(stream, &stop, fileLength);
        DroppedMessages sink;
        coreplayer::Mp4SampleReader reader(stream, parser, sink, size % 2 == 1, fileLength);
        reader.setXmpScanner(&scanner);
        reader.buildIndex();
        for (const coreplayer::Mp4IndexEntry& entry : reader.index())
            if (entry.size > uint64_t(fileLength)) __builtin_trap();
        for (size_t i = 0; i <= reader.index().size(); ++i)
            if (reader.readNext().endReached) break;
        // A seek to a time the input picks, then on to the end again.
        reader.seek(size >= 2 ? uint32_t(data[size - 1]) << 8 | data[size - 2] : 0);
        for (size_t i = 0; i <= reader.index().size(); ++i)
            if (reader.readNext().endReached) break;
    }
    return 0;
}

// The FLV reader: every tag kind as a message, the index with its key frames and codec
// configurations, a file read as it arrives, and short or lying tags ending cleanly.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "media/stream/container/ContainerProbe.h"
#include "media/stream/container/FlvTagReader.h"
#include "tests/player/ContainerWriters.h"
#include "tests/player/SoundFixtures.h"

using namespace coreplayer;
using containerfixtures::Bytes;
using containerfixtures::flvHeader;
using containerfixtures::flvTag;
using containerfixtures::joinBytes;

namespace {

// A file with one tag of every kind an FLV stream carries; the last video tag is AVC,
// so the file owes an end of sequence.
Bytes everyKindFile() {
    return joinBytes({flvHeader(),
                      flvTag(18, 0, {0x02, 0x00, 0x0A, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a'}),
                      flvTag(8, 0, {0xAF, 0x00, 0x12, 0x10}),         // AAC configuration
                      flvTag(9, 0, {0x17, 0x00, 0, 0, 0, 1, 0x64}),   // AVC configuration
                      flvTag(9, 0, {0x17, 0x01, 0, 0, 0, 0xAA}),      // AVC key frame
                      flvTag(8, 23, {0xAF, 0x01, 0x21}),              // AAC frame
                      flvTag(9, 40, {0x27, 0x01, 0, 0, 0, 0xBB}),     // AVC inter frame
                      flvTag(15, 41, {0x00, 0x02, 0x00, 0x01, 'x'}),  // AMF3 data
                      flvTag(8 | 0x20, 42, {0x2F, 0x01}),             // filtered audio
                      flvTag(9, 0x01000050, {0x27, 0x01, 0, 0, 0, 0xCC})});
}

struct ReadAll {
    explicit ReadAll(const Bytes& file, int64_t total = -2)
        : reader(stream, sink, total == -2 ? int64_t(file.size()) : total) {
        containerfixtures::fill(stream, file);
    }
    // Steps until the end or a step that reads nothing.
    int run() {
        int steps = 0;
        for (; steps < 100; ++steps) {
            const FlvTagReader::Step step = reader.readNext();
            last = step;
            if (step.tagTime == FlvTagReader::kNothingRead || step.endReached) break;
        }
        return steps;
    }
    MemoryByteStream stream;
    containerfixtures::KeptMessages sink;
    FlvTagReader reader;
    FlvTagReader::Step last;
};

TEST(FlvTagReader, TheHeaderOfLengthNineLeavesTheFirstTagAtThirteen) {
    ReadAll file(everyKindFile());
    uint8_t first[8];
    ASSERT_TRUE(file.stream.readExactly(first, 8));
    EXPECT_EQ(probeContainer(first), ContainerKind::kFlv);
    ASSERT_TRUE(file.reader.readHeader());
    EXPECT_EQ(file.stream.rememberedPosition(), 13);
    file.reader.readNext();
    ASSERT_EQ(file.reader.index().size(), 1u);
    EXPECT_EQ(file.reader.index()[0].offset, 13u);
}

TEST(FlvTagReader, EveryTagKindBecomesAMessageAndAnIndexEntry) {
    ReadAll file(everyKindFile());
    ASSERT_TRUE(file.reader.readHeader());
    file.run();
    EXPECT_TRUE(file.last.endReached);
    struct Expected {
        uint8_t type;
        uint32_t timestamp;
        uint32_t length;
        uint16_t isKey;
        uint16_t configKind;
    };
    const Expected expected[] = {{18, 0, 13, 0, 0}, {8, 0, 4, 0, 9},   {9, 0, 7, 1, 6},
                                 {9, 0, 6, 1, 0},   {8, 23, 3, 0, 0},  {9, 40, 6, 0, 0},
                                 {15, 41, 5, 0, 0}, {40, 42, 2, 0, 0}, {9, 0x01000050, 6, 0, 0}};
    ASSERT_EQ(file.sink.messages.size(), std::size(expected));
    ASSERT_EQ(file.reader.index().size(), std::size(expected));
    uint64_t offset = 13;
    for (size_t i = 0; i < std::size(expected); ++i) {
        const net::RtmpMessage& message = file.sink.messages[i];
        EXPECT_EQ(message.type, expected[i].type) << i;
        EXPECT_EQ(message.timestamp, expected[i].timestamp) << i;
        EXPECT_EQ(message.length, expected[i].length) << i;
        EXPECT_EQ(message.payload.size(), expected[i].length) << i;
        const FlvIndexEntry& entry = file.reader.index()[i];
        EXPECT_EQ(entry.offset, offset) << i;
        EXPECT_EQ(entry.time, int32_t(expected[i].timestamp)) << i;
        EXPECT_EQ(entry.isKey, expected[i].isKey) << i;
        EXPECT_EQ(entry.configKind, expected[i].configKind) << i;
        offset += 11 + expected[i].length + 4;
    }
    EXPECT_TRUE(file.reader.hasVideo());
}

TEST(FlvTagReader, AnAvcFileWithoutItsEndOfSequenceGetsOneAfterTheLastVideoTag) {
    for (int swfVersion : {10, 11}) {
        ReadAll file(everyKindFile());
        ASSERT_TRUE(file.reader.readHeader());
        file.run();
        ASSERT_TRUE(file.reader.eosPending());
        const size_t before = file.sink.messages.size();
        file.reader.queueEndOfSequence(swfVersion);
        file.reader.queueEndOfSequence(swfVersion);  // once only
        EXPECT_FALSE(file.reader.eosPending());
        if (swfVersion < 11) {
            EXPECT_EQ(file.sink.messages.size(), before);
            continue;
        }
        ASSERT_EQ(file.sink.messages.size(), before + 1);
        const net::RtmpMessage& end = file.sink.messages.back();
        EXPECT_EQ(end.type, 9);
        EXPECT_EQ(end.timestamp, 0x01000051u);
        EXPECT_EQ(end.payload, (Bytes{0x17, 0x02, 0, 0, 0}));
    }
    // A file that ends its own sequence owes nothing.
    ReadAll ended(joinBytes(
        {flvHeader(), flvTag(9, 0, {0x17, 0x01, 0, 0, 0, 1}), flvTag(9, 33, {0x17, 0x02, 0, 0, 0})}));
    ASSERT_TRUE(ended.reader.readHeader());
    ended.run();
    EXPECT_FALSE(ended.reader.eosPending());
}

// Bytes arriving in pieces of any size give the same messages as the whole file: a tag
// that is not all there is read again from its header once it is.
TEST(FlvTagReader, AFileReadAsItArrivesGivesTheSameMessagesAtAnyChunking) {
    const Bytes whole = everyKindFile();
    ReadAll reference(whole);
    ASSERT_TRUE(reference.reader.readHeader());
    reference.run();
    for (size_t chunk : {1u, 7u, 16u, 100u}) {
        MemoryByteStream stream;
        stream.open();
        containerfixtures::KeptMessages sink;
        FlvTagReader reader(stream, sink, int64_t(whole.size()));
        bool headerRead = false, ended = false;
        for (size_t at = 0; at < whole.size() && !ended;) {
            const size_t count = std::min(chunk, whole.size() - at);
            stream.lock(false);
            int64_t end;
            stream.seek(0, MediaByteStream::kFromEnd, end);
            stream.write(whole.data() + at, count);
            stream.unlock(false);
            at += count;
            if (!headerRead) headerRead = reader.readHeader();
            while (headerRead && !ended) {
                const FlvTagReader::Step step = reader.readNext();
                ended = step.endReached;
                if (step.tagTime == FlvTagReader::kNothingRead) break;
            }
        }
        EXPECT_TRUE(ended) << chunk;
        ASSERT_EQ(sink.messages.size(), reference.sink.messages.size()) << chunk;
        for (size_t i = 0; i < sink.messages.size(); ++i) {
            EXPECT_EQ(sink.messages[i].timestamp, reference.sink.messages[i].timestamp) << chunk << " " << i;
            EXPECT_EQ(sink.messages[i].payload, reference.sink.messages[i].payload) << chunk << " " << i;
        }
    }
}

// A tag whose declared size passes the bytes there is never allocated or delivered: a
// file still arriving waits for it, a whole file ends there.
TEST(FlvTagReader, TagsThatPassTheEndAreNotReadAndAWholeFileEndsThere) {
    const Bytes good = flvTag(9, 0, {0x12, 0x34});
    struct Case {
        const char* name;
        Bytes file;
        bool fileComplete;
        size_t delivered;
        bool endReached;
    };
    const Case cases[] = {
        {"size beyond a whole file", joinBytes({flvHeader(), good, flvTag(9, 5, {1, 2}, 0xFFFFFF)}), true, 1,
         true},
        {"size beyond a file still arriving", joinBytes({flvHeader(), good, flvTag(9, 5, {1, 2}, 0xFFFFFF)}),
         false, 1, false},
        {"header cut short", joinBytes({flvHeader(), good, Bytes{9, 0, 0}}), true, 1, true},
        {"previous-tag size missing",
         joinBytes({flvHeader(), good, Bytes{9, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x77}}), true, 1, true},
        {"empty tags", joinBytes({flvHeader(), flvTag(9, 0, {}), flvTag(8, 1, {}), flvTag(18, 2, {})}), true,
         3, true},
    };
    for (const Case& c : cases) {
        ReadAll file(c.file, c.fileComplete ? int64_t(c.file.size()) : int64_t(c.file.size()) + 1000);
        ASSERT_TRUE(file.reader.readHeader()) << c.name;
        file.run();
        EXPECT_EQ(file.sink.messages.size(), c.delivered) << c.name;
        EXPECT_EQ(file.last.endReached, c.fileComplete) << c.name;
        if (!c.fileComplete) {
            // The waiting tag is read again from its header.
            EXPECT_EQ(file.stream.rememberedPosition(), int64_t(13 + good.size())) << c.name;
        }
    }
    // A header whose length points past the file is not read.
    Bytes lying = flvHeader();
    lying[8] = 200;
    ReadAll header(lying);
    EXPECT_FALSE(header.reader.readHeader());
}

// ffmpeg's own FLV files: every packet its probe lists arrives as a message with its
// time, and the payload is the packet behind the codec header byte(s).
TEST(FlvTagReader, AnFfmpegFileGivesEveryPacketItsProbeLists) {
    if (!soundfixtures::haveTool("ffmpeg") || !soundfixtures::haveTool("ffprobe"))
        GTEST_SKIP() << "no ffmpeg";
    const std::string flv = soundfixtures::path("spark-aac.flv");
    ASSERT_TRUE(soundfixtures::run(
        "ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=sample_rate=22050 "
        "-t 1 -c:v flv -g 5 -c:a aac -b:a 32k " +
        flv));
    const std::string probe = soundfixtures::path("packets.txt");
    ASSERT_TRUE(
        soundfixtures::run("ffprobe -v error -show_entries packet=codec_type,dts,size,flags -of csv=p=0 " +
                           flv + " -o " + probe));
    ReadAll file(soundfixtures::readBytes(flv));
    ASSERT_TRUE(file.reader.readHeader());
    file.run();
    ASSERT_TRUE(file.last.endReached);

    // The AAC configuration tag is no packet of the probe.
    std::vector<const net::RtmpMessage*> media;
    size_t configurations = 0;
    for (const net::RtmpMessage& message : file.sink.messages) {
        if (message.type == 8 && message.payload.size() >= 2 && message.payload[0] >> 4 == 10 &&
            message.payload[1] == 0)
            ++configurations;
        else if (message.type == 8 || message.type == 9)
            media.push_back(&message);
    }
    EXPECT_EQ(configurations, 1u);
    const Bytes listing = soundfixtures::readBytes(probe);
    std::istringstream lines(std::string(listing.begin(), listing.end()));
    std::string line;
    size_t at = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, dts, size, flags;
        std::getline(fields, kind, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, size, ',');
        std::getline(fields, flags, ',');
        ASSERT_LT(at, media.size()) << line;
        const net::RtmpMessage& message = *media[at++];
        const bool video = kind == "video";
        EXPECT_EQ(message.type, video ? 9 : 8) << line;
        EXPECT_EQ(message.timestamp, uint32_t(std::stoul(dts))) << line;
        EXPECT_EQ(message.payload.size(), std::stoul(size) + (video ? 1 : 2)) << line;
        if (video) {
            EXPECT_EQ(message.payload[0] >> 4 == 1, flags.find('K') != std::string::npos) << line;
        }
    }
    EXPECT_EQ(at, media.size());
    EXPECT_TRUE(std::any_of(
        file.reader.index().begin(), file.reader.index().end(),
        [](const FlvIndexEntry& entry) { return entry.configKind == FlvTagReader::kAacConfiguration; }));
}

}  // namespace

namespace {

// An AVC and AAC file: configurations at 0, key frames at 0 and 80, inter frames at 40
// and 120, audio at 20 and 100.
std::vector<Bytes> seekableTags() {
    return {flvTag(9, 0, {0x17, 0x00, 0, 0, 0, 1, 0x64}), flvTag(8, 0, {0xAF, 0x00, 0x12, 0x10}),
            flvTag(9, 0, {0x17, 0x01, 0, 0, 0, 0xA0}),    flvTag(8, 20, {0xAF, 0x01, 0x21}),
            flvTag(9, 40, {0x27, 0x01, 0, 0, 0, 0xA1}),   flvTag(9, 80, {0x17, 0x01, 0, 0, 0, 0xA2}),
            flvTag(8, 100, {0xAF, 0x01, 0x22}),           flvTag(9, 120, {0x27, 0x01, 0, 0, 0, 0xA3})};
}

Bytes seekableFile(size_t tagCount = 8) {
    Bytes file = flvHeader();
    const std::vector<Bytes> tags = seekableTags();
    for (size_t i = 0; i < tagCount; ++i) containerfixtures::append(file, tags[i]);
    return file;
}

TEST(FlvTagReader, ASeekInsideTheIndexLandsOnAKeyFrameBehindItsConfigurations) {
    struct Case {
        uint32_t target;
        uint32_t landed;
    };
    // The entry at or before the target when it is a key frame, else the next key frame.
    for (auto [target, landed] : {Case{85, 80}, {50, 80}, {80, 80}, {10, 0}}) {
        ReadAll file(seekableFile());
        ASSERT_TRUE(file.reader.readHeader());
        file.run();
        file.sink.messages.clear();
        const FlvTagReader::SeekResult result = file.reader.seek(target, 10);
        EXPECT_TRUE(result.seekDone) << target;
        EXPECT_FALSE(result.stillPending) << target;
        const FlvTagReader::Step step = file.reader.readNext();
        EXPECT_EQ(step.tagTime, landed) << target;
        const std::vector<net::RtmpMessage>& messages = file.sink.messages;
        if (landed == 0) {
            // The configuration tag itself is a key frame: nothing is sent again.
            ASSERT_EQ(messages.size(), 1u) << target;
            EXPECT_EQ(messages[0].payload[1], 0) << target;
            continue;
        }
        ASSERT_EQ(messages.size(), 3u) << target;
        EXPECT_EQ(Bytes(messages[0].payload.begin(), messages[0].payload.begin() + 2), (Bytes{0x17, 0x00}))
            << target;
        EXPECT_EQ(Bytes(messages[1].payload.begin(), messages[1].payload.begin() + 2), (Bytes{0xAF, 0x00}))
            << target;
        EXPECT_EQ(messages[2].payload.back(), 0xA2) << target;
        for (const net::RtmpMessage& message : messages) EXPECT_EQ(message.timestamp, landed) << target;
    }
}

TEST(FlvTagReader, ASeekBeyondTheArrivedPartReportsTheLastKeyFrame) {
    const Bytes whole = seekableFile();
    // Everything up to and with the key frame at 80.
    const Bytes arrived = seekableFile(6);
    MemoryByteStream stream;
    containerfixtures::fill(stream, arrived);
    containerfixtures::KeptMessages sink;
    FlvTagReader reader(stream, sink, int64_t(whole.size()));
    ASSERT_TRUE(reader.readHeader());
    reader.readNext();
    reader.readNext();  // two tags indexed; the seek reads the rest of what arrived
    FlvTagReader::SeekResult result;
    int steps = 0;
    for (; steps < 20; ++steps) {
        result = reader.seek(1000, 10);
        if (!result.stillPending) break;
    }
    EXPECT_EQ(steps, 4);
    EXPECT_TRUE(result.seekInvalid);
    EXPECT_EQ(result.lastValidTime, 80u);
    EXPECT_EQ(reader.index().size(), 6u);
    // Before version 8 the seek waits for more bytes.
    MemoryByteStream older;
    containerfixtures::fill(older, arrived);
    FlvTagReader olderReader(older, sink, int64_t(whole.size()));
    ASSERT_TRUE(olderReader.readHeader());
    for (int i = 0; i < 10; ++i) result = olderReader.seek(1000, 7);
    EXPECT_TRUE(result.stillPending);
    EXPECT_FALSE(result.seekInvalid);
}

}  // namespace

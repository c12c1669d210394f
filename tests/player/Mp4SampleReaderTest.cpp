// MP4 samples delivered as FLV-style stream messages: onMetaData first, each kind of
// sample behind its codec header, and a file read as it arrives giving the same
// messages as the whole file.

#include <gtest/gtest.h>

#include <algorithm>

#include "media/stream/container/Mp4SampleReader.h"
#include "tests/player/ContainerWriters.h"
#include "tests/player/SoundFixtures.h"

using namespace coreplayer;
using namespace containerfixtures;

namespace {

// A movie box first, then the media: a VP6 track of two 3-byte frames, an AAC track of
// one 2-byte frame, an AMF0 data track and a text track, one sample each.
struct SmallMovie {
    // The movie box is built twice, because the chunk offsets inside it depend on its own length.
    // The first pass, with base 0, only measures it; the second gets the file position of the
    // first media byte, which counts the 8-byte header of the mdat box. This relies on the box
    // keeping its length when the base changes.
    explicit SmallMovie(const Bytes& beforeMovie = {}) {
        // The data sample is an AMF0 string (marker 2, length 1, then the letter), and the text
        // sample starts with its 16-bit length.
        const Bytes vp6 = {1, 2, 3, 4, 5, 6}, aac = {7, 8}, data = {0x02, 0x00, 0x01, 'x'},
                    text = {0, 2, 'h', 'i'};
        media = joinBytes({vp6, aac, data, text});
        Bytes moov = build(0);
        moov = build(uint32_t(fileType().size() + beforeMovie.size() + moov.size() + 8));
        file = joinBytes({fileType(), beforeMovie, moov, box("mdat", media)});
    }
    // The offsets repeat the order in which the media was joined: 6 bytes of VP6 put the AAC
    // sample at base + 6, its 2 bytes put the data at base + 8, and 4 more put the text at base +
    // 12. A sample that changes size moves those behind it. With 1000 units a second, times are
    // milliseconds.
    Bytes build(uint32_t base) const {
        const Bytes plain(8, 0);  // reserved bytes and the data reference index
        return movie({track(trackHeader(), mediaHeader(1000, 200),
                            sampleTables(sampleDescriptions({visualEntry("VP6F", 33, 18, box("free", {}))}),
                                         100, {3, 3}, base)),
                      track(trackHeader(), mediaHeader(1000, 50),
                            sampleTables(sampleDescriptions({aacEntry(2, 4, 1)}), 50, {2}, base + 6)),
                      track(trackHeader(), mediaHeader(1000, 50),
                            sampleTables(sampleDescriptions({box("amf0", plain)}), 50, {4}, base + 8)),
                      track(trackHeader(), mediaHeader(1000, 50),
                            sampleTables(sampleDescriptions({box("text", plain)}), 50, {4}, base + 12))});
    }
    Bytes media;
    Bytes file;
};

// Parses a complete file and drains the reader. The parser has to run before buildIndex, and the
// index has to exist before its size can bound the loop.
std::vector<net::RtmpMessage> deliverAll(const Bytes& file, bool useAmf3) {
    MemoryByteStream stream;
    fill(stream, file);
    Mp4Parser parser;
    const bool stop = false;
    EXPECT_TRUE(parser.parseBoxes(stream, &stop, int64_t(file.size()), -1));
    KeptMessages sink;
    Mp4SampleReader reader(stream, parser, sink, useAmf3, int64_t(file.size()));
    reader.buildIndex();
    // One call more than the index has entries is allowed, so a reader that never reports the end
    // fails the caller's checks instead of hanging.
    for (size_t i = 0; i < reader.index().size() + 1; ++i)
        if (reader.readNext().endReached) break;
    return std::move(sink.messages);
}

TEST(Mp4SampleReader, EachKindOfSampleBehindItsCodecHeader) {
    const SmallMovie movie;
    const std::vector<net::RtmpMessage> messages = deliverAll(movie.file, false);
    // Five samples make seven messages, because onMetaData comes first and the AAC track adds its
    // configuration.
    ASSERT_EQ(messages.size(), 7u);
    EXPECT_EQ(messages[0].type, 18);
    // An AMF0 string has a marker byte and a two-byte length before its characters, so the ten
    // letters of the name are bytes 3 to 12.
    EXPECT_EQ(Bytes(messages[0].payload.begin() + 3, messages[0].payload.begin() + 13),
              (Bytes{'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a'}));
    // The AAC configuration packs 5 bits of object type, 4 of rate and 4 of channels: 00010, 0100,
    // 0001 and three zero bits give 0x12 0x08. In the VP6 rows 33 and 18 have the low nibbles 1
    // and 2, so 0x12 inverted gives 0xED.
    struct Expected {
        uint8_t type;
        uint32_t timestamp;
        Bytes payload;
    };
    // The VP6 byte after the codec names the sizes' low bits, inverted: 33 x 18 -> ~0x12.
    const Expected expected[] = {
        {9, 0, {0x24, 0xED, 1, 2, 3}},
        {8, 0, {0xAF, 0x00, 0x12, 0x08}},  // the decoder specific info of
                                           // object type 2, rate 4, mono
        {8, 0, {0xAF, 0x01, 7, 8}},
        {18, 0, {0x02, 0x00, 0x01, 'x'}},
        {9, 100, {0x24, 0xED, 4, 5, 6}},
    };
    // The table leaves out messages 0 and 5, onMetaData and the text sample. Rows 0 to 3 are
    // therefore messages 1 to 4, and row 4 is message 6.
    for (size_t i = 0; i < std::size(expected); ++i) {
        const net::RtmpMessage& message = messages[i + (i < 4 ? 1 : 2)];
        EXPECT_EQ(message.type, expected[i].type) << i;
        EXPECT_EQ(message.timestamp, expected[i].timestamp) << i;
        EXPECT_EQ(message.payload, expected[i].payload) << i;
        EXPECT_EQ(message.length, message.payload.size()) << i;
    }
    // The text sample is an onTextData data message.
    const net::RtmpMessage& text = messages[5];
    EXPECT_EQ(text.type, 18);
    EXPECT_EQ(text.payload[0], 0x02);
    // A script-VM stream gets AMF3 data messages that start with the 0 byte.
    const std::vector<net::RtmpMessage> amf3 = deliverAll(movie.file, true);
    ASSERT_EQ(amf3.size(), 7u);
    for (size_t i : {size_t(0), size_t(5)}) {
        EXPECT_EQ(amf3[i].type, 15) << i;
        EXPECT_EQ(amf3[i].payload[0], 0) << i;
    }
}

TEST(Mp4SampleReader, AFileArrivingInPiecesGivesTheSameMessages) {
    const SmallMovie movie;
    const std::vector<net::RtmpMessage> whole = deliverAll(movie.file, false);
    // The media is the last thing in the file, so everything up to it, the mdat header included,
    // is in the stream from the start.
    const size_t mediaStart = movie.file.size() - movie.media.size();
    for (size_t chunk : {1u, 3u, 5u}) {
        MemoryByteStream stream;
        fill(stream, Bytes(movie.file.begin(), movie.file.begin() + mediaStart));
        Mp4Parser parser;
        const bool stop = false;
        // Parser and reader are both told the final length while the stream holds only the first
        // part, so a missing sample counts as not yet arrived.
        ASSERT_TRUE(parser.parseBoxes(stream, &stop, int64_t(movie.file.size()), -1));
        KeptMessages sink;
        Mp4SampleReader reader(stream, parser, sink, false, int64_t(movie.file.size()));
        reader.buildIndex();
        bool ended = false;
        // Drains the reader until a read fails for want of bytes, appends a chunk and tries again.
        // With chunks of 5 the first piece ends two bytes into the second VP6 frame, so samples
        // are cut in the middle.
        for (size_t at = mediaStart;;) {
            while (!ended) {
                const Mp4SampleReader::Step step = reader.readNext();
                ended = step.endReached;
                if (step.readError) break;
            }
            // Once the whole file is delivered there is nothing left to append. Leaving here lets
            // the check below report a reader that still has not ended.
            if (ended || at == movie.file.size()) break;
            const size_t count = std::min(chunk, movie.file.size() - at);
            // The seek makes the write an append, and the lock is held over both so that they act
            // as one step.
            stream.lock(false);
            int64_t end;
            stream.seek(0, MediaByteStream::kFromEnd, end);
            stream.write(movie.file.data() + at, count);
            stream.unlock(false);
            at += count;
        }
        EXPECT_TRUE(ended) << chunk;
        // Equal counts also show that a read which failed and was repeated leaves no partial or
        // duplicate message behind.
        ASSERT_EQ(sink.messages.size(), whole.size()) << chunk;
        for (size_t i = 0; i < whole.size(); ++i)
            EXPECT_EQ(sink.messages[i].payload, whole[i].payload) << chunk;
    }
}

TEST(Mp4SampleReader, ASampleOutsideAWholeFileEndsTheFile) {
    SmallMovie movie;
    // Cut the media: the last samples never arrive.
    const Bytes cut(movie.file.begin(), movie.file.end() - 6);
    MemoryByteStream stream;
    fill(stream, cut);
    Mp4Parser parser;
    const bool stop = false;
    ASSERT_TRUE(parser.parseBoxes(stream, &stop, int64_t(cut.size()), -1));
    KeptMessages sink;
    // The length given is that of the cut file, so the missing bytes cannot arrive later and the
    // failed read must report the end as well. Of 16 media bytes 10 remain, which cuts the data
    // sample in half.
    Mp4SampleReader reader(stream, parser, sink, false, int64_t(cut.size()));
    reader.buildIndex();
    Mp4SampleReader::Step step;
    // The limit of 20 calls keeps the loop finite, and step keeps the last result for the checks
    // below.
    for (int i = 0; i < 20 && !step.endReached; ++i) step = reader.readNext();
    EXPECT_TRUE(step.endReached);
    EXPECT_TRUE(step.readError);
}

// ffmpeg's AVC and AAC: the configurations carry the file's own configuration bytes and
// every frame carries the bytes at its offset.
TEST(Mp4SampleReader, AnFfmpegFilesFramesCarryTheirBytes) {
    if (!soundfixtures::haveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
    const std::string mp4 = soundfixtures::path("reader.mp4");
    // One second at 10 frames with a key frame every 5 gives key frames 0 and 5. Allowing B-frames
    // lets display order differ from decoding order, which is what the composition offsets
    // describe.
    ASSERT_TRUE(soundfixtures::run(
        "ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=sample_rate=22050 "
        "-t 1 -c:v libx264 -pix_fmt yuv420p -bf 2 -g 5 -c:a aac " +
        mp4));
    const Bytes file = soundfixtures::readBytes(mp4);
    MemoryByteStream stream;
    fill(stream, file);
    Mp4Parser parser;
    const bool stop = false;
    ASSERT_TRUE(parser.parseBoxes(stream, &stop, int64_t(file.size()), -1));
    KeptMessages sink;
    Mp4SampleReader reader(stream, parser, sink, false, int64_t(file.size()));
    reader.buildIndex();
    for (size_t i = 0; i <= reader.index().size(); ++i)
        if (reader.readNext().endReached) break;
    // The configurations and the closing message have index entries of their own, so only
    // onMetaData comes on top and entry i is message i + 1.
    ASSERT_EQ(sink.messages.size(), reader.index().size() + 1);
    EXPECT_EQ(sink.messages[0].type, 18);
    size_t keyFrames = 0;
    for (size_t i = 0; i < reader.index().size(); ++i) {
        const Mp4IndexEntry& entry = reader.index()[i];
        const net::RtmpMessage& message = sink.messages[i + 1];
        EXPECT_EQ(message.timestamp, uint32_t(entry.time));
        // AVC video has a frame and codec byte, a packet type and a 3-byte composition offset
        // before its data; AAC has a format byte and a packet type. Other codecs would need other
        // lengths here.
        const size_t header = message.type == 9 ? 5 : 2;
        ASSERT_EQ(message.payload.size(), header + entry.size) << i;
        EXPECT_TRUE(std::equal(message.payload.begin() + long(header), message.payload.end(),
                               file.begin() + long(entry.offset)))
            << i;
        if (entry.type == kMp4Avc) {
            EXPECT_EQ(message.payload[1], 1);
            // The offset is a big-endian 24-bit number: bytes 0, 0, 100 stand for 100.
            EXPECT_EQ(uint32_t(message.payload[2] << 16 | message.payload[3] << 8 | message.payload[4]),
                      entry.compositionOffset);
            // 0x17 is frame type 1, a key frame, with codec 7, AVC.
            keyFrames += message.payload[0] == 0x17;
        }
    }
    EXPECT_EQ(sink.messages[1].payload[1], 0) << "the AVC configuration first";
    EXPECT_EQ(sink.messages[1].payload[5], 1) << "the configuration's version";
    EXPECT_EQ(keyFrames, 2u);
    // Packet type 2 marks the end of the AVC sequence, so the message is its five header bytes and
    // nothing more.
    EXPECT_EQ(sink.messages.back().payload, (Bytes{0x17, 0x02, 0, 0, 0}));
}

}  // namespace

namespace {

// The body of a uuid box starts with a 16-byte identifier that tells which kind it is, and the
// packet's text follows directly.
Bytes xmpBox(const std::string& packet) {
    Bytes body = {0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8,
                  0x9c, 0x71, 0x99, 0x94, 0x91, 0xe3, 0xaf, 0xac};
    appendText(body, packet);
    return box("uuid", body);
}

TEST(Mp4XmpScanner, FindsThePacketBeforeOrRightAfterTheMovie) {
    // No sample is read in this test, so chunk offsets built from base 0 will do. The other uuid
    // box is filled with sevens, so its identifier differs from the one in xmpBox.
    const Bytes moov = SmallMovie().build(0), other = box("uuid", Bytes(20, 7));
    struct Case {
        const char* name;
        Bytes file;
        bool found;
    };
    // Behind the movie the search passes over a foreign uuid box but gives up at a free or mdat
    // box.
    const Case cases[] = {
        {"after the movie", joinBytes({fileType(), moov, xmpBox("<x/>")}), true},
        {"before the movie", joinBytes({fileType(), xmpBox("<x/>"), moov}), true},
        {"behind another uuid box", joinBytes({fileType(), moov, other, xmpBox("<x/>")}), true},
        {"behind another box after the movie", joinBytes({fileType(), moov, box("free", {}), xmpBox("<x/>")}),
         false},
        {"none", joinBytes({fileType(), moov, box("mdat", Bytes(10, 0))}), false},
    };
    for (const Case& c : cases) {
        MemoryByteStream stream;
        fill(stream, c.file);
        Mp4XmpScanner scanner;
        const bool stop = false;
        // A search may take more than one scan, so up to three are made until the scanner has
        // found the packet or given up.
        for (int pass = 0; pass < 3 && !scanner.done() && !scanner.found(); ++pass)
            scanner.scan(stream, &stop, int64_t(c.file.size()));
        EXPECT_EQ(scanner.found(), c.found) << c.name;
        EXPECT_TRUE(scanner.found() || scanner.done()) << c.name;
        if (c.found) {
            EXPECT_EQ(scanner.packet(), "<x/>") << c.name;
        }
    }
}

TEST(Mp4XmpScanner, APacketStillArrivingIsLookedAtAgain) {
    const Bytes file = joinBytes({fileType(), SmallMovie().build(0), xmpBox("<xmp/>")});
    MemoryByteStream stream;
    fill(stream, Bytes(file.begin(), file.end() - 3));
    Mp4XmpScanner scanner;
    const bool stop = false;
    // The length passed includes the three withheld bytes, so the box may still fill up: the
    // packet is not found, yet the search is not over.
    EXPECT_FALSE(scanner.scan(stream, &stop, int64_t(file.size())));
    EXPECT_FALSE(scanner.done());
    int64_t end;
    stream.seek(0, MediaByteStream::kFromEnd, end);
    stream.write(file.data() + file.size() - 3, 3);
    EXPECT_TRUE(scanner.scan(stream, &stop, int64_t(file.size())));
    EXPECT_EQ(scanner.packet(), "<xmp/>");
    // A file that ends inside the packet's box ends the search.
    MemoryByteStream cut;
    fill(cut, Bytes(file.begin(), file.end() - 3));
    Mp4XmpScanner cutScanner;
    EXPECT_FALSE(cutScanner.scan(cut, &stop, int64_t(file.size()) - 3));
    EXPECT_TRUE(cutScanner.done());
}

TEST(Mp4SampleReader, OnXmpDataFollowsOnMetaDataOnce) {
    const Bytes file = SmallMovie(xmpBox("<x:xmpmeta/>")).file;
    MemoryByteStream stream;
    fill(stream, file);
    Mp4Parser parser;
    const bool stop = false;
    ASSERT_TRUE(parser.parseBoxes(stream, &stop, int64_t(file.size()), -1));
    Mp4XmpScanner scanner;
    ASSERT_TRUE(scanner.scan(stream, &stop, int64_t(file.size())));
    KeptMessages sink;
    Mp4SampleReader reader(stream, parser, sink, false, int64_t(file.size()));
    // The reader is handed a pointer, so the scanner is declared before it and outlives it.
    reader.setXmpScanner(&scanner);
    reader.buildIndex();
    for (size_t i = 0; i <= reader.index().size(); ++i)
        if (reader.readNext().endReached) break;
    size_t xmp = 0;
    // The pattern stops one short of the literal's end to leave out the terminating zero. Counting
    // over all messages would show a second delivery.
    for (const net::RtmpMessage& message : sink.messages)
        xmp += std::search(message.payload.begin(), message.payload.end(), std::begin("onXMPData"),
                           std::end("onXMPData") - 1) != message.payload.end();
    EXPECT_EQ(xmp, 1u);
    ASSERT_GE(sink.messages.size(), 2u);
    const Bytes& second = sink.messages[1].payload;
    EXPECT_NE(
        std::search(second.begin(), second.end(), std::begin("<x:xmpmeta/>"), std::end("<x:xmpmeta/>") - 1),
        second.end());
}

}  // namespace

namespace {

// AVC frames at 0, 100, 200, 300 (keys at 0 and 200), AAC frames every 50 ms, and a
// text track with subtitles at 0 and 300; all media bytes after the movie box.
struct SeekableMovie {
    SeekableMovie() {
        Bytes moov = build(0);
        moov = build(uint32_t(fileType().size() + moov.size() + 8));
        file = joinBytes({fileType(), moov, box("mdat", Bytes(4 * 3 + 8 * 2 + 2 * 4, 0x55))});
    }
    // Four 3-byte frames and eight 2-byte ones put the audio at base + 12 and the text at base +
    // 28. The stss box counts samples from 1, so 1 and 3 are the frames at 0 and 200.
    Bytes build(uint32_t base) const {
        const Bytes plain(8, 0);
        return movie(
            {track(trackHeader(), mediaHeader(1000, 400),
                   sampleTables(sampleDescriptions({visualEntry("avc1", 64, 48, avcConfiguration(66, 30))}),
                                100, {3, 3, 3, 3}, base, tableBox("stss", 2, {1, 3}))),
             track(trackHeader(), mediaHeader(1000, 400),
                   sampleTables(sampleDescriptions({aacEntry(2, 4, 1)}), 50, {2, 2, 2, 2, 2, 2, 2, 2},
                                base + 12)),
             track(trackHeader(), mediaHeader(1000, 600),
                   sampleTables(sampleDescriptions({box("text", plain)}), 300, {4, 4}, base + 28))});
    }
    Bytes file;
};

struct Delivery {
    explicit Delivery(const Bytes& file) : reader(stream, parser, sink, false, int64_t(file.size())) {
        fill(stream, file);
        const bool stop = false;
        EXPECT_TRUE(parser.parseBoxes(stream, &stop, int64_t(file.size()), -1));
        reader.buildIndex();
    }
    void readAll() {
        for (size_t i = 0; i <= reader.index().size(); ++i)
            if (reader.readNext().endReached) break;
    }
    // The order of these members matters: the reader is constructed with references to the three
    // before it, so it has to come last. It is built before the stream is filled and parsed, and
    // is usable only after buildIndex.
    MemoryByteStream stream;
    Mp4Parser parser;
    KeptMessages sink;
    Mp4SampleReader reader;
};

TEST(Mp4SampleReader, ASeekLandsOnAKeyFrameBehindItsConfigurations) {
    const SeekableMovie movie;
    Delivery delivery(movie.file);
    delivery.readAll();
    delivery.sink.messages.clear();
    // 250 lies between the frames at 200 and 300, and the seek goes back to 200, the nearest key
    // frame before it.
    const Mp4SampleReader::SeekResult result = delivery.reader.seek(250);
    EXPECT_TRUE(result.seekDone);
    EXPECT_FALSE(result.seekInvalid);
    ASSERT_TRUE(delivery.reader.readNext().tagTime == 200);
    const std::vector<net::RtmpMessage>& messages = delivery.sink.messages;
    ASSERT_EQ(messages.size(), 4u);
    // The subtitle shown at 200, then the AVC and AAC configurations, then the key frame,
    // all stamped with the key frame's time.
    EXPECT_EQ(messages[0].type, 18);
    EXPECT_NE(std::search(messages[0].payload.begin(), messages[0].payload.end(), std::begin("onTextData"),
                          std::end("onTextData") - 1),
              messages[0].payload.end());
    EXPECT_EQ(Bytes(messages[1].payload.begin(), messages[1].payload.begin() + 5), (Bytes{0x17, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(messages[2].payload.begin(), messages[2].payload.begin() + 2), (Bytes{0xAF, 0x00}));
    EXPECT_EQ(Bytes(messages[3].payload.begin(), messages[3].payload.begin() + 2), (Bytes{0x17, 0x01}));
    // The subtitle began at 0 and lasts until 300, yet it is stamped 200 like the rest, so time
    // does not run backwards after the seek.
    for (const net::RtmpMessage& message : messages) EXPECT_EQ(message.timestamp, 200u);

    // A seek before the first key frame goes back to the start, onMetaData again.
    delivery.sink.messages.clear();
    EXPECT_TRUE(delivery.reader.seek(0).seekDone);
    delivery.reader.readNext();
    ASSERT_FALSE(delivery.sink.messages.empty());
    EXPECT_EQ(delivery.sink.messages[0].type, 18);
    EXPECT_EQ(delivery.sink.messages[0].payload[3], 'o');
    // Beyond the last entry the seek is invalid and the file at its end.
    const Mp4SampleReader::SeekResult beyond = delivery.reader.seek(5000);
    // The last sample starts at 350 and the last subtitle is over at 600, so 5000 lies behind
    // everything.
    EXPECT_TRUE(beyond.seekInvalid);
    EXPECT_TRUE(beyond.endReached);
}

}  // namespace

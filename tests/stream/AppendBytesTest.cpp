// Data generation mode on virtual time: FLV bytes a script appends, in any pieces, cut
// into tags across calls, rebased after each reset, with their seek points, the end of a
// sequence and bytes that are no FLV file.

#include <gtest/gtest.h>

#include "tests/stream/FileStreamFixture.h"

using namespace coreplayer;
using namespace filestreamfixtures;
using containerfixtures::append;
using containerfixtures::Bytes;
using containerfixtures::flvHeader;
using containerfixtures::flvTag;

namespace {

// Feeds FLV bytes to the file controller of a core playing null and checks the pictures shown, the
// times submitted to the decoder, the seek points and the statuses. A test usually builds a core,
// calls playData to enter data generation mode, sends resetBegin, appends bytes and sends
// endSequence, then runs frames until the expected last picture. The reset has to come before the
// bytes, because it decides whether a file header is expected and where times continue.
class AppendBytesTest : public FileStreamTest {
protected:
    void playData() { core->call(command("play", {CommandValue::null()})); }
    // Looked up on each call, because some tests replace the core between rounds and a kept
    // reference would dangle.
    FileStreamController& feeder() { return *core->fileController(); }
    // The last piece may be shorter: 25 bytes in pieces of 10 go in as 10, 10 and 5. A piece of 0
    // would loop forever.
    void appendInPieces(const Bytes& bytes, size_t piece) {
        for (size_t at = 0; at < bytes.size(); at += piece)
            feeder().appendBytes(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    // Leaves out the seek marks the decoder records among the times; with no decoder yet the list
    // is empty.
    std::vector<uint32_t> submittedVideo() {
        std::vector<uint32_t> times;
        if (decoder)
            for (uint32_t t : decoder->videoTimes())
                if (t != DueDecoder::kSeekMark) times.push_back(t);
        return times;
    }
};

TEST_F(AppendBytesTest, BytesInAnyPiecesPlayAsTheWholeFile) {
    const Bytes file = clipFile();
    // An FLV tag header is 11 bytes long, so with pieces of 1 or 10 no single call holds a whole
    // one and the feeder must keep partial tags between calls.
    for (size_t piece : {size_t(1), size_t(10), file.size()}) {
        SCOPED_TRACE(piece);
        viewer.shown.clear();
        // Dropped so that submittedVideo cannot report the previous round's decoder.
        decoder = nullptr;
        fileCore();
        playData();
        EXPECT_TRUE(core->dataGeneration());
        EXPECT_EQ(core->playState(), NetStreamCore::kPlaying);
        ASSERT_TRUE(feeder().appendBytesAction("resetBegin"));
        appendInPieces(file, piece);
        ASSERT_TRUE(feeder().appendBytesAction("endSequence"));
        ASSERT_TRUE(framesUntil([&] { return viewer.last() == 960; })) << "shown up to " << viewer.last();
        EXPECT_EQ(viewer.shown, allPictures());
        EXPECT_EQ(submittedVideo(), allPictures());
        core->close();
        EXPECT_FALSE(core->dataGeneration());
        core.reset();
    }
}

TEST_F(AppendBytesTest, AfterAResetSeekTagsGoOnFromTheLastTimeGivenOut) {
    fileCore();
    playData();
    feeder().appendBytesAction("resetBegin");
    Bytes first = flvHeader(1);
    // The first byte is 0x12, a key picture, at 0, 200 and 400, and 0x22 in between.
    for (uint32_t t = 0; t <= 400; t += 40)
        append(first, flvTag(9, t, {uint8_t(t % 200 ? 0x22 : 0x12), 0, 0, 0}));
    feeder().appendBytes(first.data(), first.size());
    // The bytes after this reset start directly with a tag, without a new file header.
    feeder().appendBytesAction("resetSeek");
    Bytes later;
    for (uint32_t t = 60000; t <= 60200; t += 40)
        append(later, flvTag(9, t, {uint8_t(t % 200 ? 0x22 : 0x12), 0, 0, 0}));
    feeder().appendBytes(later.data(), later.size());
    feeder().appendBytesAction("endSequence");
    ASSERT_TRUE(framesUntil([&] { return viewer.last() == 600; })) << "shown up to " << viewer.last();
    // The tag at 60000 is moved to 400, the last time given out, so 400 appears twice and 60200
    // becomes 600.
    EXPECT_EQ(submittedVideo(), (std::vector<uint32_t>{0, 40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 400,
                                                       440, 480, 520, 560, 600}));
    core->close();
}

TEST_F(AppendBytesTest, SeekPointsAreEveryTagWithoutVideoAndKeyPicturesWithIt) {
    struct Case {
        const char* what;
        // In the third row the flags announce video, so the audio tag at 0 gives no seek point,
        // nor does 0x22 at 40; the key picture at 80 ms gives 0.08.
        uint8_t flags;
        std::vector<std::pair<uint8_t, uint8_t>> tags;  // type, first byte
        std::vector<double> seekTimes;
    };
    const Case cases[] = {
        {"audio only", 4, {{8, 0x2F}, {8, 0x2F}, {8, 0x2F}}, {0, 0.04, 0.08}},
        {"video", 1, {{9, 0x12}, {9, 0x22}, {9, 0x12}}, {0, 0.08}},
        {"audio, then video", 5, {{8, 0x2F}, {9, 0x22}, {9, 0x12}}, {0.08}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fileCore();
        host.seekPoints.clear();
        playData();
        feeder().appendBytesAction("resetBegin");
        Bytes file = flvHeader(c.flags);
        std::vector<uint64_t> positions;
        uint32_t t = 0;
        for (const auto& [type, firstByte] : c.tags) {
            // The size before the append is the offset where the tag starts, which a seek point's
            // position has to match.
            positions.push_back(file.size());
            append(file, flvTag(type, t, {firstByte, 0, 0}));
            t += 40;
        }
        feeder().appendBytes(file.data(), file.size());
        std::vector<double> times;
        for (const auto& [seconds, position] : host.seekPoints) {
            times.push_back(seconds);
            EXPECT_NE(std::find(positions.begin(), positions.end(), position), positions.end()) << position;
        }
        EXPECT_EQ(times, c.seekTimes);
        core->close();
        core.reset();
    }
}

TEST_F(AppendBytesTest, TheEndOfAnAvcSequenceIsQueuedAndTheFlushToldOnce) {
    fileCore();
    playData();
    feeder().appendBytesAction("resetBegin");
    Bytes file = flvHeader(1);
    append(file, flvTag(9, 0, {0x17, 0, 0, 0, 0, 1, 2}));
    append(file, flvTag(9, 0, {0x17, 1, 0, 0, 0, 9}));
    append(file, flvTag(9, 40, {0x27, 1, 0, 0, 0, 9}));
    feeder().appendBytes(file.data(), file.size());
    feeder().appendBytesAction("endSequence");
    EXPECT_TRUE(core->buffer().endOfData());
    const net::RtmpMessage* last = nullptr;
    {
        std::lock_guard guard(core->buffer().lock());
        // Each message popped from the head is pushed back, so the count stays the same and the
        // loop ends after one pass with the queue still filled for playback.
        for (size_t i = 0; i < core->buffer().count(StreamQueue::kVideo); ++i) {
            StreamMessagePtr message = core->buffer().popHead(StreamQueue::kVideo);
            // Three tags were appended, so the fourth message is the one endSequence queued.
            if (i + 1 == 4) {
                EXPECT_EQ(message->payload, (std::vector<uint8_t>{0x17, 2, 0, 0, 0, 0}));
            }
            core->buffer().push(std::move(message), true);
        }
        last = core->buffer().head(StreamQueue::kVideo);
    }
    ASSERT_NE(last, nullptr);
    std::vector<std::string> statuses;
    // Statuses are gathered over all 400 frames, well past the end, so a repeated flush would be
    // counted.
    for (int i = 0; i < 400; ++i) {
        frame(5);
        for (auto& status : script.take()) statuses.push_back(status);
    }
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "NetStream.Buffer.Flush"), 1);
    core->close();
}

TEST_F(AppendBytesTest, BytesWithoutAHeaderAreIgnoredUntilTheNextReset) {
    fileCore();
    playData();
    EXPECT_FALSE(feeder().appendBytesAction("rewind"));
    feeder().appendBytesAction("resetBegin");
    const Bytes junk = {'N', 'O', 'T', 'F', 'L', 'V', 0, 0, 0, 9};
    feeder().appendBytes(junk.data(), junk.size());
    const Bytes file = clipFile();
    // This is a valid file, but it follows the junk without a reset, so it is ignored too.
    feeder().appendBytes(file.data(), file.size());
    for (int i = 0; i < 50; ++i) frame(5);
    EXPECT_TRUE(viewer.shown.empty());
    feeder().appendBytesAction("resetBegin");
    feeder().appendBytes(file.data(), file.size());
    feeder().appendBytesAction("endSequence");
    ASSERT_TRUE(framesUntil([&] { return viewer.last() == 960; }));
    core->close();
    EXPECT_FALSE(feeder().appendBytesAction("resetBegin")) << "outside data generation mode";
}

TEST_F(AppendBytesTest, ASeekTellsItsPointAndIgnoresBytesUntilAReset) {
    fileCore();
    playData();
    feeder().appendBytesAction("resetBegin");
    // Long enough to fill the play buffer.
    const Bytes file = clipFile(3960);
    feeder().appendBytes(file.data(), file.size());
    // 0xFFFFFFFF would pass the comparison with 200 by itself, so it is ruled out first.
    ASSERT_TRUE(framesUntil([&] { return viewer.last() != 0xFFFFFFFF && viewer.last() >= 200; }));
    // Empties the statuses collected so far, leaving only those of the seek for the next take.
    script.take();
    core->call(command("seek", {CommandValue::of(-1.0)}));
    EXPECT_EQ(script.take(), (std::vector<std::string>{"NetStream.Seek.Notify"}));
    const size_t submitted = submittedVideo().size();
    Bytes more;
    append(more, flvTag(9, 2000, {0x12, 0, 0, 0}));
    feeder().appendBytes(more.data(), more.size());
    // The tag reaches neither the decoder nor the video queue, since no reset followed the seek.
    EXPECT_EQ(submittedVideo().size(), submitted);
    EXPECT_EQ(core->buffer().count(StreamQueue::kVideo), 0u);
    core->close();
}

}  // namespace

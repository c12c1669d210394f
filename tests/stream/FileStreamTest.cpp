// Files played through the file stream controller on virtual time: a hand-built FLV
// (and one made by ffmpeg when it is installed) read from a path or fed as a download in
// pieces, pictures due at each clock value on a recording decoder, data messages at
// their times with the play's completion held until the last picture, seeks onto key
// pictures, and broken input ending in its status.

#include <algorithm>

#include "tests/stream/FileStreamFixture.h"

using namespace coreplayer;
using namespace filestreamfixtures;
using containerfixtures::append;
using containerfixtures::Bytes;
using containerfixtures::flvHeader;
using containerfixtures::flvTag;

namespace {

TEST_F(FileStreamTest, AFilePlaysItsPicturesAtTheirTimesAndItsDataInOrder) {
    writeFile("clip.flv", clipFile());
    fileCore();
    play("clip.flv");
    // The file stream path is chosen from the name alone: a plain path plays through the file
    // controller and is not taken for a live stream.
    EXPECT_TRUE(core->isFileStream());
    EXPECT_FALSE(core->isLive());
    const std::vector<std::string> statuses = playToTheEnd();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), "NetStream.Play.Start");
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "NetStream.Play.Start"), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "NetStream.Play.Stop"), 1);
    EXPECT_EQ(viewer.shown, allPictures());
    // A mismatch ends the test here, because the checks below index host.data at 1 and 2, the
    // places of onCuePoint and onPlayStatus.
    ASSERT_EQ(dataNames(), (std::vector<std::string>{"onMetaData", "onCuePoint", "onPlayStatus"}));
    // The cue point waits for its time; the completion for the last picture.
    EXPECT_GE(host.data[1].streamTime, 500u);
    // Stream times from 500 to 599 pass: the cue point may not come early, and the slack lets it
    // arrive with the frame that moves past its time.
    EXPECT_LT(host.data[1].streamTime, 600u);
    // Pictures lie 40 ms apart from 0, so the 25th and last is at 24 * 40 = 960. A completion told
    // any earlier would carry a smaller time.
    EXPECT_EQ(host.data[2].lastPicture, 960u);
    EXPECT_FALSE(core->metaData().empty());
    EXPECT_TRUE(host.downloads.empty());
    core->close();
}

TEST_F(FileStreamTest, EachPictureIsShownWhenTheClockReachesIt) {
    writeFile("clip.flv", clipFile());
    fileCore();
    play("clip.flv");
    // The loop below compares the viewer with the clock, so it starts only once picture 0 is up.
    // Before any picture last() is 0xFFFFFFFF, which would look like a picture far ahead of the
    // clock.
    ASSERT_TRUE(framesUntil([&] { return viewer.last() == 0; }, 1));
    // Sixty steps of 10 cover 600 ms of a clip that ends at 960, so a further picture is still to
    // come at every tick.
    for (int tick = 0; tick < 60; ++tick) {
        frame(10);
        // A second frame that adds no time lets a picture that became due in the frame before
        // reach the viewer before the two values are compared.
        frame(0);
        const uint32_t clock = core->streamTimeMs();
        const uint32_t shown = viewer.last();
        // Never a picture ahead of the clock, and never more than one behind it.
        ASSERT_LE(shown, clock) << "tick " << tick;
        // The limit is two picture intervals. With picture 40 shown, clock 119 passes (79 behind)
        // and clock 120 fails (80 behind), since picture 80 should long be up. The check before it
        // keeps this unsigned difference from wrapping.
        ASSERT_LT(clock - shown, 80u) << "tick " << tick;
    }
    core->close();
}

// A download fed in pieces of any size gives the pictures, data and statuses of the file.
TEST_F(FileStreamTest, ADownloadInPiecesPlaysAsTheWholeFile) {
    const Bytes file = clipFile();
    writeFile("clip.flv", file);
    fileCore();
    play("clip.flv");
    const std::vector<std::string> whole = playToTheEnd();
    const std::vector<uint32_t> wholePictures = viewer.shown;
    const std::vector<std::string> wholeData = dataNames();
    core->close();

    // One byte at a time splits every header and tag across calls, 7 and 100 cut them at shifting
    // places, and the file's size gives it all in one call.
    for (size_t piece : {size_t(1), size_t(7), size_t(100), file.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        viewer.shown.clear();
        host.data.clear();
        host.downloads.clear();
        // The viewer's and host's lists outlive the core and are emptied by hand. The old core
        // goes before a new one is made, so nothing of the last round is counted in this one.
        core.reset();
        fileCore();
        play("http://example.test/clip.flv");
        ASSERT_EQ(host.downloads, (std::vector<std::string>{"http://example.test/clip.flv"}));
        // The source is borrowed from the controller, which lets go of it on close. The pointer is
        // therefore used only up to the close at the end of the round.
        ProgressiveFileSource* source = core->fileController()->source();
        ASSERT_NE(source, nullptr);
        for (size_t at = 0; at < file.size(); at += piece) {
            // The last piece is cut to what is left: 1000 bytes in pieces of 7 end with 6 bytes at
            // offset 994. The third argument tells the size of the whole download.
            source->appendData(file.data() + at, std::min(piece, file.size() - at), int64_t(file.size()));
            // A frame after every eighth piece makes playback run while data is still arriving,
            // instead of starting on a finished download.
            if (at % (piece * 8) == 0) frame(1);
        }
        // An append of no bytes marks the end of the download. The play can reach its stop only
        // after it.
        source->appendData(nullptr, 0, 0);
        // The statuses are the same; where the reader's end of data falls against the
        // first picture (Buffer.Flush before or after DimensionChange) is up to the threads.
        std::vector<std::string> statuses = playToTheEnd();
        ASSERT_FALSE(statuses.empty());
        // The first and last status are compared before the sort below, which loses their places.
        EXPECT_EQ(statuses.front(), whole.front());
        EXPECT_EQ(statuses.back(), whole.back());
        // A copy is sorted, because the next rounds still need the first and last status of the
        // whole file's play.
        std::vector<std::string> sortedWhole = whole;
        std::sort(statuses.begin(), statuses.end());
        std::sort(sortedWhole.begin(), sortedWhole.end());
        EXPECT_EQ(statuses, sortedWhole);
        EXPECT_EQ(viewer.shown, wholePictures);
        EXPECT_EQ(dataNames(), wholeData);
        EXPECT_EQ(source->bytesLoaded(), int64_t(file.size()));
        EXPECT_FALSE(source->diskBacked());
        core->close();
    }
}

// A temporary file from the host takes the download; small blocks wait for the reader.
TEST_F(FileStreamTest, ADownloadGoesToTheHostsTemporaryFileWhenThereIsOne) {
    // Only the making of the temporary stream differs from the fixture's host. The stream handed
    // out lives in memory, so diskBacked() tells that the host's stream is in use, not that a disk
    // is.
    struct TemporaryHost : TestFileHost {
        std::unique_ptr<MediaByteStream> makeTemporaryStream() override {
            ++made;
            return std::make_unique<MemoryByteStream>();
        }
        int made = 0;
    } temporaryHost;
    // This host did not go through the fixture's set-up, so it is given the folder, the viewer
    // and, once the core exists, the stream by hand.
    temporaryHost.folder = host.folder;
    temporaryHost.viewer = &viewer;
    fileCore();
    // The host is exchanged before the play, so that the source made by the play asks this one for
    // its temporary stream.
    core->setFileStreamHost(&temporaryHost);
    temporaryHost.stream = core.get();
    play("http://example.test/clip.flv");
    ProgressiveFileSource* source = core->fileController()->source();
    const Bytes file = clipFile();
    source->appendData(file.data(), file.size() / 2, int64_t(file.size()));
    source->appendData(file.data() + file.size() / 2, file.size() - file.size() / 2, int64_t(file.size()));
    source->appendData(nullptr, 0, 0);
    EXPECT_TRUE(source->diskBacked());
    // Both blocks go to one stream; a second block must not ask the host for another.
    EXPECT_EQ(temporaryHost.made, 1);
    std::vector<std::string> statuses;
    ASSERT_TRUE(framesUntil([&] {
        // take() hands the statuses over and empties the script's list, so they are gathered
        // across frames. The stop may come in an earlier frame than the last picture.
        for (auto& status : script.take()) statuses.push_back(status);
        return hasStatus(statuses, "NetStream.Play.Stop") && viewer.last() == 960;
    }));
    EXPECT_EQ(viewer.shown, allPictures());
    // Nothing is left waiting in memory once the clip has played: every held block was passed on
    // to the temporary stream.
    EXPECT_EQ(source->pendingBytes(), 0u);
    core->close();
    core.reset();  // before the host it was given goes
}

// Inside what has been read, a seek lands on the target's key picture, or on the next
// one when the target falls between key pictures.
TEST_F(FileStreamTest, ASeekLandsOnAKeyPicture) {
    writeFile("clip.flv", clipFile());
    fileCore();
    play("clip.flv");
    // The first comparison is needed because 0xFFFFFFFF, the value before any picture, would also
    // satisfy the second.
    ASSERT_TRUE(framesUntil([&] { return viewer.last() != 0xFFFFFFFF && viewer.last() >= 120; }));
    struct Case {
        double target;
        uint32_t keyPicture;
    };
    // The targets 700 and 390 fall between key pictures and go on to 800 and 400, while 200 and 0
    // are key pictures themselves. The order mixes seeks forward and back.
    for (const Case& c : {Case{700, 800}, Case{200, 200}, Case{390, 400}, Case{0, 0}}) {
        SCOPED_TRACE(c.target);
        script.take();
        // The decoder's record keeps growing over all the cases. Searching from its present length
        // finds this seek's mark and not one left by an earlier case.
        const size_t before = decoder->videoTimes().size();
        core->call(command("seek", {CommandValue::of(c.target)}));
        std::vector<std::string> statuses;
        // Pictures of the old place may still be decoded before the seek reaches the
        // decoder: wait for its mark and a picture after it.
        auto pictureAfterTheMark = [&] {
            const std::vector<uint32_t> times = decoder->videoTimes();
            auto mark = std::find(times.begin() + std::ptrdiff_t(before), times.end(), DueDecoder::kSeekMark);
            // Both are required: the mark alone says that the decoder heard of the seek, but not
            // yet where it went on.
            return mark != times.end() && std::find_if(mark, times.end(), [](uint32_t t) {
                                              return t != DueDecoder::kSeekMark;
                                          }) != times.end();
        };
        ASSERT_TRUE(framesUntil([&] {
            for (auto& status : script.take()) statuses.push_back(status);
            return hasStatus(statuses, "NetStream.Seek.Notify") && pictureAfterTheMark();
        }));
        const std::vector<uint32_t> times = decoder->videoTimes();
        auto mark = std::find(times.begin() + std::ptrdiff_t(before), times.end(), DueDecoder::kSeekMark);
        ASSERT_NE(mark, times.end());
        // Marks may follow one another, so all of them are passed over; the first other entry is
        // the picture the seek landed on.
        auto first = std::find_if(mark, times.end(), [](uint32_t t) { return t != DueDecoder::kSeekMark; });
        ASSERT_NE(first, times.end());
        EXPECT_EQ(*first, c.keyPicture);
        // After the seek to 700 this waits until a picture at or past the target is on the viewer,
        // so the following seek back starts from there.
        ASSERT_TRUE(framesUntil([&] { return viewer.last() >= uint32_t(c.target); }));
    }
    core->close();
}

TEST_F(FileStreamTest, SeeksThatCannotStartFail) {
    writeFile("clip.flv", clipFile());
    fileCore();
    core->call(command("seek", {CommandValue::of(100.0)}));
    EXPECT_TRUE(script.take().empty()) << "before any play a seek does nothing";
    play("clip.flv");
    ASSERT_TRUE(framesUntil([&] { return viewer.last() != 0xFFFFFFFF; }));
    // The statuses of the start are dropped, so that each take() below holds only what the seeks
    // caused.
    script.take();
    core->call(command("seek", {CommandValue::of(-1.0)}));
    EXPECT_EQ(script.take(), (std::vector<std::string>{"NetStream.Seek.Failed"}));
    // Ten seeks, to 0, 40 and on to 360, are accepted with no playback step between them, and the
    // eleventh below is refused. An accepted seek tells nothing during the call; its notice comes
    // from a later step.
    for (int seek = 0; seek < 10; ++seek) core->call(command("seek", {CommandValue::of(40.0 * seek)}));
    EXPECT_TRUE(script.take().empty());
    core->call(command("seek", {CommandValue::of(40.0)}));
    EXPECT_EQ(script.take(), (std::vector<std::string>{"NetStream.Seek.Failed"}));
    // A playback step lets seeks start again.
    core->decodeStep();
    core->call(command("seek", {CommandValue::of(40.0)}));
    EXPECT_TRUE(script.take().empty());
    core->close();
}

TEST_F(FileStreamTest, PauseNotifiesFromVersion12) {
    writeFile("clip.flv", clipFile());
    struct Case {
        int32_t version;
        std::vector<std::string> expected;
    };
    // The four statuses match the four calls below. Version 11 goes through the same pauses but
    // hears nothing.
    for (const Case& c : {Case{12,
                               {"NetStream.Pause.Notify Pausing", "NetStream.Unpause.Notify Unpausing",
                                "NetStream.Pause.Notify Pausing", "NetStream.Pause.Notify Pausing"}},
                          Case{11, {}}}) {
        SCOPED_TRACE(c.version);
        fileCore(c.version);
        play("clip.flv");
        script.take();
        core->call(command("pause"));
        EXPECT_TRUE(core->paused());
        // Without an argument pause toggles, so the second call resumes.
        core->call(command("pause"));
        EXPECT_FALSE(core->paused());
        core->call(command("pause", {CommandValue::of(true)}));
        // With an argument the state is set, not toggled. A second pause(true) leaves the stream
        // paused and still notifies, which is the fourth expected status.
        core->call(command("pause", {CommandValue::of(true)}));
        EXPECT_TRUE(core->paused());
        EXPECT_EQ(script.take(), c.expected);
        core->close();
        core.reset();
    }
}

// The play buffer tells its flush at the end of the data for every version; content of
// version 10 or lower hears one more from the file's end, just before the stop.
TEST_F(FileStreamTest, Version10HearsTheBufferFlushBeforeTheStop) {
    writeFile("clip.flv", clipFile());
    std::map<int32_t, long> flushes;
    for (int32_t version : {10, 11}) {
        SCOPED_TRACE(version);
        fileCore(version);
        host.data.clear();
        play("clip.flv");
        std::vector<std::string> statuses = playToTheEnd();
        const auto stop = std::find(statuses.begin(), statuses.end(), "NetStream.Play.Stop");
        ASSERT_NE(stop, statuses.end());
        flushes[version] = std::count(statuses.begin(), statuses.end(), "NetStream.Buffer.Flush");
        if (version == 10) {
            // The flush is looked up one place before the stop, so the stop must not be the first
            // entry.
            ASSERT_NE(stop, statuses.begin());
            EXPECT_EQ(*(stop - 1), "NetStream.Buffer.Flush");
        }
        core->close();
        core.reset();
    }
    // The versions are compared with each other, because the play buffer's own flush is counted in
    // both.
    EXPECT_EQ(flushes[10], flushes[11] + 1);
}

TEST_F(FileStreamTest, AHandlerThatClosesTheStreamOnStartEndsTheStep) {
    writeFile("clip.flv", clipFile());
    fileCore();
    script.onStatus = [&](const std::string& code) {
        // The close runs inside the status call, while the step that told the start is still under
        // way. That step has to notice it and must not go on with a source that is gone.
        if (code == "NetStream.Play.Start") core->close();
    };
    play("clip.flv");
    ASSERT_TRUE(framesUntil([&] { return core->fileController()->source() == nullptr; }));
    script.onStatus = nullptr;
    // Further frames give leftover work the chance to speak. The take() below is the test's first,
    // so it covers everything told since the play, the close included.
    for (int i = 0; i < 50; ++i) frame(5);
    EXPECT_EQ(script.take(), (std::vector<std::string>{"NetStream.Play.Start"}));
}

TEST_F(FileStreamTest, PlayRefusesScriptUrlsAndForbiddenOnes) {
    fileCore();
    // The script scheme is recognized in any case and behind leading blanks. The last name is an
    // ordinary URL that the host refuses.
    for (const char* name : {"asfunction:f", "  ASFunction:f", "http://forbidden.test/clip.flv"}) {
        SCOPED_TRACE(name);
        play(name);
        // The refusal is silent, so some frames are run to show that no download or status follows
        // later either.
        for (int i = 0; i < 20; ++i) frame(5);
        EXPECT_TRUE(host.downloads.empty());
        EXPECT_TRUE(script.take().empty());
    }
    core->close();
}

TEST_F(FileStreamTest, PlayTakesItsNameFromPlay2AndItsStartFlagFromTheStartTime) {
    writeFile("clip.flv", clipFile());
    using Members = std::vector<std::pair<std::string, CommandValue>>;
    struct Case {
        const char* what;
        StreamCall call;
        // The host notes each download it is asked for, adding " (no start)" when the start time
        // is 0. An empty list means that the play must be refused.
        std::vector<std::string> downloads;
    };
    const std::string url = "http://example.test/clip.flv";
    // Times are in milliseconds, so 5000 is 5 s. Only an explicit 0 changes the flag; a missing
    // start gives the same result as 5 s. A name that is null, missing or a number starts nothing.
    const Case cases[] = {
        {"play", command("play", {CommandValue::of(url)}), {url}},
        {"play from 0",
         command("play", {CommandValue::of(url), CommandValue::of(0.0)}),
         {url + " (no start)"}},
        {"play from 5 s", command("play", {CommandValue::of(url), CommandValue::of(5000.0)}), {url}},
        {"play2",
         command("play2", {CommandValue::object(Members{{"streamName", CommandValue::of(url)}})}),
         {url}},
        {"play2 from 0",
         command("play2", {CommandValue::object(Members{{"streamName", CommandValue::of(url)},
                                                        {"start", CommandValue::of(0.0)}})}),
         {url + " (no start)"}},
        {"play2 without a name", command("play2", {CommandValue::object()}), {}},
        {"play2 with a null name",
         command("play2", {CommandValue::object(Members{{"streamName", CommandValue::null()}})}),
         {}},
        {"play of a number", command("play", {CommandValue::of(3.0)}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fileCore();
        host.downloads.clear();
        core->call(c.call);
        EXPECT_EQ(host.downloads, c.downloads);
        // Both sides are truth values: the stream is playing exactly when a download was expected,
        // so a refused name must also leave the play state alone.
        EXPECT_EQ(core->playState() == NetStreamCore::kPlaying, !c.downloads.empty());
        core->close();
        core.reset();
    }
}

// The reader stops at a full queue and goes on as the frames take messages from it.
TEST_F(FileStreamTest, TheReaderWaitsWhileTheQueueIsFull) {
    // Pictures up to 40000 ms, 1001 of them, give the reader more than enough to fill the queue
    // before the file ends.
    writeFile("long.flv", clipFile(40000));
    fileCore();
    play("long.flv");
    ProgressiveFileSource* source = core->fileController()->source();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // No frame runs here, so nothing takes messages while the reader's thread fills the queue.
    // This is real time, not the virtual clock, and the deadline keeps a stuck reader from hanging
    // the test.
    while (source->queuedMessages() < ProgressiveFileSource::kQueueSlots - 8 &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The reader gets time to run past the limit if it does not stop; counting at once could miss
    // that.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The margin of 8 allows a reader that stops a little short of the last slot.
    EXPECT_GE(source->queuedMessages(), ProgressiveFileSource::kQueueSlots - 8);
    EXPECT_LE(source->queuedMessages(), ProgressiveFileSource::kQueueSlots);
    // Reaching 12000 ms takes messages out of the queue, so the reader has to wake up and refill
    // it.
    ASSERT_TRUE(framesUntil([&] { return viewer.last() != 0xFFFFFFFF && viewer.last() >= 12000; }, 20));
    EXPECT_LE(source->queuedMessages(), ProgressiveFileSource::kQueueSlots);
    // Each picture follows the last by exactly 40 ms, so none was lost or repeated while the
    // reader waited and went on.
    for (size_t i = 1; i < viewer.shown.size(); ++i) ASSERT_EQ(viewer.shown[i], viewer.shown[i - 1] + 40);
    core->close();
}

// Broken input ends with its status, and nothing plays past what is there.
TEST_F(FileStreamTest, BrokenInputEndsWithItsStatus) {
    Bytes truncated = clipFile();
    // Half the file and 5 bytes more: the data ends before the clip's last pictures and its
    // closing data message.
    truncated.resize(truncated.size() / 2 + 5);
    Bytes lyingTag = flvHeader(1);
    append(lyingTag, flvTag(9, 0, {0x12, 0, 0, 0}));
    // The tag claims 1 << 20 (1048576) bytes of data but carries 4, so its end lies far past the
    // end of the file. The key picture before it is whole.
    append(lyingTag, flvTag(9, 40, {0x22, 0, 0, 0}, 1 << 20));
    const Bytes noMedia = {'H', 'E', 'L', 'L', 'O', ' ', 'W', 'O', 'R', 'L', 'D', '!'};
    Bytes brokenMovie;
    append(brokenMovie, containerfixtures::box("ftyp", {'i', 's', 'o', 'm', 0, 0, 0, 1}));
    // The box inside the track states a size of 200, while only 6 bytes are there.
    append(brokenMovie,
           containerfixtures::box("moov", containerfixtures::box("trak", {0, 0, 0, 200, 't', 'k'})));
    Bytes emptyMovie;
    append(emptyMovie, containerfixtures::box("ftyp", {'i', 's', 'o', 'm', 0, 0, 0, 1}));
    // This movie is well formed but holds a header and no track, which gives a different status
    // from a damaged one.
    append(emptyMovie, containerfixtures::box("moov", containerfixtures::fullBox("mvhd", 0, Bytes(96, 0))));
    struct Case {
        const char* name;
        Bytes bytes;
        const char* status;
        const char* level;
    };
    const Case cases[] = {
        {"truncated.flv", truncated, "NetStream.Play.Stop", "status"},
        {"lying.flv", lyingTag, "NetStream.Play.Stop", "status"},
        {"hello.txt", noMedia, "NetStream.Play.StreamNotFound", "error"},
        {"broken.mp4", brokenMovie, "NetStream.Play.FileStructureInvalid", "status"},
        {"empty.mp4", emptyMovie, "NetStream.Play.NoSupportedTrackFound", "status"},
        {"missing.flv", {}, "NetStream.Play.StreamNotFound", "error"},
    };
    for (const bool download : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (download ? " downloaded" : ""));
            // Empty bytes stand for a file that is never written, which has no counterpart as a
            // download here. A download without bytes has its own test below.
            if (c.bytes.empty() && download) continue;
            fileCore();
            script.levels.clear();
            if (!c.bytes.empty()) writeFile(c.name, c.bytes);
            if (download) {
                play(std::string("http://example.test/") + c.name);
                ProgressiveFileSource* source = core->fileController()->source();
                source->appendData(c.bytes.data(), c.bytes.size(), 0);
                source->appendData(nullptr, 0, 0);
            } else {
                play(c.name);
            }
            std::vector<std::string> statuses;
            ASSERT_TRUE(framesUntil([&] {
                for (auto& status : script.take()) statuses.push_back(status);
                return hasStatus(statuses, c.status);
            })) << (statuses.empty() ? "nothing" : statuses.back());
            // The script's levels are not emptied by take(), so a status has the same place in the
            // gathered list as its level has there. This holds because the levels were cleared
            // before the play.
            const size_t at =
                size_t(std::find(statuses.begin(), statuses.end(), c.status) - statuses.begin());
            EXPECT_EQ(script.levels.at(at), c.level);
            for (const uint32_t shown : viewer.shown) EXPECT_LE(shown, 960u);
            viewer.shown.clear();
            core->close();
            core.reset();
        }
    }
}

TEST_F(FileStreamTest, TheEndOfADownloadWithoutBytesIsAStreamNotFound) {
    fileCore();
    play("http://example.test/clip.flv");
    // No frame is run between this call and the check: the end of an empty download tells its
    // status within the call.
    core->fileController()->source()->appendData(nullptr, 0, 0);
    EXPECT_EQ(script.take(), (std::vector<std::string>{"NetStream.Play.StreamNotFound"}));
    EXPECT_EQ(script.levels.back(), "error");
    core->close();
}

// A Sorenson FLV from ffmpeg: every packet it wrote is shown once, in order.
TEST_F(FileStreamTest, AnFfmpegClipPlaysEveryPicture) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string path = host.folder + "/made.flv";
    // One second at 25 pictures a second gives the times 0 to 960 in steps of 40, the same as the
    // hand-built clip, so allPictures() serves for both.
    const std::string make =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 -t 1 -c:v flv "
        "-g 5 '" +
        path + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    fileCore();
    play("made.flv");
    std::vector<std::string> statuses;
    ASSERT_TRUE(framesUntil([&] {
        for (auto& status : script.take()) statuses.push_back(status);
        return hasStatus(statuses, "NetStream.Play.Stop") && viewer.last() == 960;
    }));
    EXPECT_EQ(viewer.shown, allPictures());
    EXPECT_EQ(dataNames().front(), "onMetaData");
    core->close();
}

// A seek past the bytes that have arrived is an invalid time; once they are there it lands.
TEST_F(FileStreamTest, ASeekIntoAPartlyArrivedDownload) {
    // Long enough that what has arrived fills the play buffer.
    const Bytes file = clipFile(3960);
    fileCore();
    play("http://example.test/clip.flv");
    ProgressiveFileSource* source = core->fileController()->source();
    // Three quarters of the bytes reach well past the pictures first waited for, but not as far as
    // the seek's target of 3700.
    const size_t arrived = file.size() * 3 / 4;
    source->appendData(file.data(), arrived, int64_t(file.size()));
    ASSERT_TRUE(framesUntil([&] { return viewer.last() != 0xFFFFFFFF && viewer.last() >= 120; }));
    script.take();
    // The levels are cleared together with the statuses, so that a place in one list is still the
    // same place in the other.
    script.levels.clear();
    core->call(command("seek", {CommandValue::of(3700.0)}));
    std::vector<std::string> statuses;
    ASSERT_TRUE(framesUntil([&] {
        for (auto& status : script.take()) statuses.push_back(status);
        return hasStatus(statuses, "NetStream.Seek.InvalidTime");
    }));
    EXPECT_FALSE(hasStatus(statuses, "NetStream.Seek.Notify"));
    EXPECT_EQ(
        script.levels.at(size_t(std::find(statuses.begin(), statuses.end(), "NetStream.Seek.InvalidTime") -
                                statuses.begin())),
        "error");

    // The rest goes to the same source, which the refused seek must have left in use.
    source->appendData(file.data() + arrived, file.size() - arrived, int64_t(file.size()));
    source->appendData(nullptr, 0, 0);
    statuses.clear();
    core->decodeStep();
    core->call(command("seek", {CommandValue::of(3700.0)}));
    ASSERT_TRUE(framesUntil([&] {
        for (auto& status : script.take()) statuses.push_back(status);
        // The notice alone would not show that the stream plays on; the last picture at 3960 does.
        return hasStatus(statuses, "NetStream.Seek.Notify") && viewer.last() == 3960;
    })) << testing::PrintToString(statuses)
        << " shown up to " << viewer.last();
    core->close();
}

// An H.264 MP4 from ffmpeg: every picture shown, and a seek lands on the key picture at or
// before its target.
TEST_F(FileStreamTest, AnFfmpegMovieSeeksToTheKeyPictureBeforeItsTarget) {
    // The encoder list is searched, because an installed ffmpeg may have been built without this
    // encoder.
    if (std::system("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx264") != 0)
        GTEST_SKIP() << "ffmpeg with an H.264 encoder is not installed";
    const std::string path = host.folder + "/made.mp4";
    // A group size fixed at 5, with no scene-cut key pictures, puts the key pictures at 0, 200,
    // 400, 600 and 800 ms. Without B-pictures the decoding order is the order of the times.
    const std::string make =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 -t 1 -c:v libx264 "
        "-bf 0 -g 5 -keyint_min 5 -sc_threshold 0 -pix_fmt yuv420p '" +
        path + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    fileCore();
    play("made.mp4");
    ASSERT_TRUE(framesUntil([&] { return viewer.last() != 0xFFFFFFFF && viewer.last() >= 120; }));
    const size_t before = decoder->videoTimes().size();
    core->call(command("seek", {CommandValue::of(700.0)}));
    std::vector<std::string> statuses;
    ASSERT_TRUE(framesUntil([&] {
        for (auto& status : script.take()) statuses.push_back(status);
        return hasStatus(statuses, "NetStream.Play.Stop") && viewer.last() == 960;
    }));
    EXPECT_TRUE(hasStatus(statuses, "NetStream.Seek.Notify"));
    const std::vector<uint32_t> times = decoder->videoTimes();
    auto mark = std::find(times.begin() + std::ptrdiff_t(before), times.end(), DueDecoder::kSeekMark);
    ASSERT_NE(mark, times.end());
    auto first = std::find_if(mark, times.end(), [](uint32_t t) { return t != DueDecoder::kSeekMark; });
    ASSERT_NE(first, times.end());
    // For the target 700 the movie goes back to 600, where the FLV seek above goes on to 800.
    EXPECT_EQ(*first, 600u);
    // A set is enough here: the check is which pictures were shown, not how often or in which
    // order.
    std::set<uint32_t> shown(viewer.shown.begin(), viewer.shown.end());
    for (uint32_t t = 0; t <= 960; t += 40)
        if (t < 120 || t >= 700) {
            // The pictures from 120 to 680 are left out, because how many of them were shown
            // depends on when the seek took effect. Those before 120 and those from 720 on must be
            // there.
            EXPECT_TRUE(shown.count(t)) << t;
        }
    core->close();
}

}  // namespace

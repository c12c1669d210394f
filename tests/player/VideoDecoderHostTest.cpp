// The threaded decoder host on virtual time, with recording decoders in the factory's
// rows: decoder selection and fallback, pictures and PCM through the host's threads,
// queue limits, late video, drains after end of input, and seeks.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/memory/GCHeap.h"
#include "base/vmpi/ClockSource.h"
#include "media/stream/MediaMarker.h"
#include "media/stream/VideoOutputBridge.h"
#include "media/video/VideoDecoderHost.h"
#include "tests/player/CountedMediaMarker.h"
#include "tests/player/RecordingMediaDecoder.h"
#include "tests/support/TestTime.h"

using namespace coreplayer;

namespace {

// The stream's side of the decoder events.
struct RecordingListener : DecoderListener {
    // The host's threads may raise these events while the test thread polls the counts, so the
    // fields are atomic.
    std::atomic<int> drainedAudio{0};
    std::atomic<int> drainedVideo{0};
    std::atomic<int> resyncs{0};
    std::atomic<uint32_t> lastEventCode{0};
    // The conditional picks one of the two counters itself, not a copy, so the increment lands on
    // it. A kind other than kAudioKind counts as video.
    void drained(uint32_t kind) override { ++(kind == kAudioKind ? drainedAudio : drainedVideo); }
    void resyncToSegments() override { ++resyncs; }
    // Keeps just the latest code. Zero stands for no event yet, which lets the fallback test show
    // that the host did not pass the error on.
    void decoderEvent(uint32_t, uint32_t code) override { lastEventCode = code; }
};

// Counted: every marker is released once the host is gone.
MediaMarker* video(uint32_t timestamp, uint32_t frameType = MediaMarker::kKeyFrame) {
    return new CountedMediaMarker(MediaMarker::kVideoData, timestamp, frameType, 3);
}

// The recording audio decoder gives these bytes back as PCM, so a test can compare what it
// submitted with what it read.
MediaMarker* audio(uint32_t timestamp, std::vector<uint8_t> bytes) {
    return new CountedMediaMarker(MediaMarker::kAudioData, timestamp, std::move(bytes), 0);
}

// The codec is set after construction and before the marker is submitted. When it names another
// codec than the running decoder's, the host changes decoders on reaching this marker.
MediaMarker* videoConfiguration(uint32_t timestamp, uint32_t codec) {
    auto* marker = new CountedMediaMarker(MediaMarker::kVideoConfiguration, timestamp, 0, 0);
    marker->videoCodec = codec;
    return marker;
}

// Shares one virtual clock, one listener and the decoder counters among the helpers. A test makes
// a host, opens it, feeds it markers from the test thread and polls with eventually(), because the
// host's threads take the markers at their own pace. The test releases its host before the fixture
// goes, since the host's decoders and configuration point into these members.
class VideoDecoderHostTest : public ::testing::Test {
protected:
    // The decode threads run inside the memory manager's entry frames.
    static void SetUpTestSuite() {
        // The heap belongs to the whole process, so it is set up only if nothing before this suite
        // has done so.
        if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    }

    // Runs virtual time on in small steps until `done` holds (at most ten real seconds).
    template <class Done>
    bool eventually(Done done) {
        // The limit runs on the real clock, because virtual time moves only when the loop below
        // moves it and could not show that a thread is stuck. The condition is tested before the
        // first step, so one that already holds costs no virtual time. It runs on the test thread
        // once per turn and may have effects of its own, such as taking a picture.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            clock.advance(kMillisecond);
            // Real time must pass too, or the host's threads might get no chance to act on the
            // millisecond just added.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

    // A host whose rows for the given codecs make recording decoders, collected in
    // `decoders`.
    VideoDecoderHost* makeHost(std::initializer_list<uint32_t> codecs) {
        DecoderSources sources;
        for (auto& row : sources.videoRows) {
            // Rows for codecs that were not listed keep their default factories.
            if (std::find(codecs.begin(), codecs.end(), row.codecId) == codecs.end()) continue;
            // Cleared so that the recording factory below is the one way this row can make a
            // decoder.
            row.createWithBridge = nullptr;
            row.createWithPlayer = [this](CorePlayer*) {
                auto* decoder = new RecordingMediaDecoder(&videoCounters);
                // A codec change after open() makes a decoder while the test thread may be reading
                // the list through videoDecoder(), so both sides take this lock.
                std::lock_guard lock(decodersLock);
                decoders.push_back(decoder);
                return decoder;
            };
        }
        sources.createAudioDecoder = [this] {
            audioDecoder = new RecordingMediaDecoder(&audioCounters);
            return audioDecoder;
        };
        // The host gets no player. The recording factories ignore their player argument, so null
        // is enough here.
        return new VideoDecoderHost(nullptr, sources);
    }

    // A queue limit of 0 means no limit, so tests that leave it out can submit as many markers as
    // they like before a thread takes any.
    MediaConfig config(uint32_t codec, uint32_t sound, uint32_t queueLimit = 0) {
        MediaConfig c;
        c.videoCodec = codec;
        c.soundFormat = sound;
        c.queueLimitMs = queueLimit;
        c.listener = &listener;
        return c;
    }

    // Gives null for a decoder that has not been made yet, so it can be polled. The pointer is
    // valid only while the host keeps that decoder: a codec change destroys the old one but leaves
    // its entry in the list.
    RecordingMediaDecoder* videoDecoder(size_t index) {
        std::lock_guard lock(decodersLock);
        return index < decoders.size() ? decoders[index] : nullptr;
    }

    // The video thread takes a first marker (at 0) that the decoder refuses and holds it,
    // taking no other marker until the decoder accepts again.
    bool holdFirstVideoMarker(VideoDecoderHost* host, RecordingMediaDecoder* decoder) {
        // Set before the marker is submitted, or the video thread could hand it over while the
        // decoder still accepts.
        decoder->refuseInput = true;
        if (!host->submit(video(0))) return false;
        return eventually([&] {
            // Word 1 of the status tells how much video is queued. Once it is back to 0 the thread
            // has lifted the marker out of the queue, and markers submitted from then on stay
            // queued behind it.
            uint32_t words[4] = {};
            host->getStatus(words);
            return words[1] == 0;
        });
    }

    // A video-only Sorenson host whose decoder holds the first marker it refused; null
    // (with the host released) when any step fails.
    VideoDecoderHost* openHeldVideoHost(RecordingMediaDecoder*& decoder) {
        auto* host = makeHost({VideoCodec::kSorenson});
        MediaFormat format;
        decoder =
            host->open(config(VideoCodec::kSorenson, kNoMediaCodec), format) ? videoDecoder(0) : nullptr;
        // Callers must test the returned host and not the decoder: after a failed hold, the
        // decoder argument still points to what the released host owned.
        if (decoder && holdFirstVideoMarker(host, decoder)) return host;
        host->release();
        return nullptr;
    }

    // A picture that stays out is one more reference on its decoder.
    bool takePicture(VideoDecoderHost* host, uint32_t now, uint32_t& timestamp) {
        // Writes the timestamp only when a picture came out, and gives the picture back at once,
        // so polling with this helper keeps the host supplied with free pictures.
        DecodedFrame frame;
        if (!host->getFrame(now, frame, false)) return false;
        timestamp = frame.timestamp;
        EXPECT_TRUE(frame.hasPicture());
        host->releaseFrame(frame);
        return true;
    }

    // Every host is released by its test; by then every marker it was given must be gone.
    void SetUp() override { markersBefore = g_markersAlive; }
    // Compares with the count taken in SetUp and not with 0, so markers left alive elsewhere do
    // not fail this test. A marker the host refused still belongs to the test and must be released
    // there, or it shows up here.
    void TearDown() override { EXPECT_EQ(g_markersAlive, markersBefore); }
    int markersBefore = 0;

    // Declared before useClock, so the clock source is uninstalled before the clock it refers to
    // is destroyed.
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
    RecordingListener listener;
    RecordingMediaDecoder::Counters videoCounters;
    RecordingMediaDecoder::Counters audioCounters;
    std::mutex decodersLock;
    // Not owned. The host destroys its decoders, which the tests check through the created and
    // destroyed counts.
    std::vector<RecordingMediaDecoder*> decoders;
    RecordingMediaDecoder* audioDecoder = nullptr;
};

}  // namespace

// Each case opens a host on default sources with its own bridge and compares three things: whether
// open() succeeds, how many bridge decoders are still alive, and whether a description is
// available.
TEST_F(VideoDecoderHostTest, SelectionFollowsTheRowsAndTheConfiguration) {
    struct Case {
        const char* what;
        uint32_t codec;
        uint8_t avoidHardware;
        uint32_t flags;
        const char* bridgeDecoderName;
        bool opens;
        int bridgeDecodersKept;
    };
    const Case cases[] = {
        {"no video opens without a decoder", kNoMediaCodec, 0, 0, "Plain", true, 0},
        {"the platform row", VideoCodec::kAvc, 0, 0, "Plain", true, 1},
        {"avoiding hardware leaves codec 7 without a row", VideoCodec::kAvc, 1, 0, "Plain", false, 0},
        {"a refused name", VideoCodec::kAvc, 0, MediaConfig::kFlagRefuseBroadcom, "Broadcom HD", false, 0},
        {"the name is refused only when asked", VideoCodec::kAvc, 0, 0, "Broadcom HD", true, 1},
        {"codec 4 from its software row", VideoCodec::kVp6, 0, 0, "Plain", true, 0},
    };
    for (const Case& c : cases) {
        // A new bridge for each case, so its counters start at 0.
        struct Bridge : VideoOutputBridge {
            RecordingMediaDecoder::Counters counters;
            const char* name;
            MediaDecoder* createPlatformDecoder(uint32_t codec, uint32_t sound) override {
                // Only the AVC cases may reach the bridge. A request for any other codec fails
                // here, so the codec 4 case also shows that the bridge is passed over.
                EXPECT_EQ(codec, VideoCodec::kAvc);
                EXPECT_EQ(sound, kNoMediaCodec);
                return new RecordingMediaDecoder(&counters, name);
            }
        } bridge;
        bridge.name = c.bridgeDecoderName;
        DecoderSources sources;
        auto* host = new VideoDecoderHost(nullptr, sources);
        MediaConfig cfg = config(c.codec, kNoMediaCodec);
        cfg.avoidHardware = c.avoidHardware;
        cfg.flags = c.flags;
        cfg.outputBridge = &bridge;
        MediaFormat format;
        EXPECT_EQ(host->open(cfg, format), c.opens) << c.what;
        // The difference is what counts, not the number made: a name can be refused only once the
        // decoder that bears it exists, so a refused decoder is made and then destroyed, leaving
        // 0.
        EXPECT_EQ(bridge.counters.created - bridge.counters.destroyed, c.bridgeDecodersKept) << c.what;
        std::string description;
        // With no video the host opens but has no decoder to describe, so success alone is not
        // enough for a description.
        EXPECT_EQ(host->getDescription(description), c.opens && c.codec != kNoMediaCodec) << c.what;
        host->release();
        EXPECT_EQ(bridge.counters.created, bridge.counters.destroyed) << c.what;
    }
}

TEST_F(VideoDecoderHostTest, CodecFiveIsFoundByItsOwnRow) {
    DecoderSources sources;
    std::vector<uint32_t> rowsAsked;
    // Only the factories are replaced and the rows keep their own codec ids, so the lookup under
    // test is that of the real table.
    for (uint32_t row = 1; row < kVideoFactoryRows; ++row) {
        sources.videoRows[row].createWithPlayer = [row, &rowsAsked](CorePlayer*) {
            // A row tried in vain would be recorded as well, so the expected list of just row 2
            // shows that no other replaced row was asked.
            rowsAsked.push_back(row);
            return new RecordingMediaDecoder;
        };
    }
    auto* host = new VideoDecoderHost(nullptr, sources);
    MediaConfig cfg = config(VideoCodec::kVp6Alpha, kNoMediaCodec);
    MediaFormat format;
    EXPECT_TRUE(host->open(cfg, format));
    EXPECT_EQ(rowsAsked, std::vector<uint32_t>({2}));
    host->release();
}

TEST_F(VideoDecoderHostTest, PicturesComeOutWhenTheyAreDue) {
    auto* host = makeHost({VideoCodec::kSorenson});
    MediaFormat format;
    ASSERT_TRUE(host->open(config(VideoCodec::kSorenson, kNoMediaCodec), format));
    for (uint32_t t : {0u, 40u, 80u}) ASSERT_TRUE(host->submit(video(t)));
    uint32_t timestamp = 0;
    // The first picture needs the video thread to have decoded it, so this polls with the playback
    // time fixed at 0.
    ASSERT_TRUE(eventually([&] { return takePicture(host, 0, timestamp); }));
    EXPECT_EQ(timestamp, 0u);
    // The next picture (40) is due from 20 on, the one after (80) from 60 on.
    ASSERT_TRUE(eventually([&] {
        uint32_t words[4] = {};
        host->getStatus(words);
        // Waits until the decoder has handed out the second picture. Without this, a refusal at 19
        // could just mean that the picture was not decoded yet.
        return videoCounters.framesOut >= 2;
    }));
    uint32_t words[4] = {};
    host->getStatus(words);
    // The due time lies halfway between neighbouring pictures: (0 + 40) / 2 = 20 and (40 + 80) / 2
    // = 60. Each is tested one millisecond before and exactly on it.
    EXPECT_FALSE(takePicture(host, 19, timestamp));
    EXPECT_TRUE(takePicture(host, 20, timestamp));
    EXPECT_EQ(timestamp, 40u);
    ASSERT_TRUE(eventually([&] { return videoCounters.framesOut >= 3; }));
    host->getStatus(words);
    EXPECT_FALSE(takePicture(host, 59, timestamp));
    EXPECT_TRUE(takePicture(host, 60, timestamp));
    EXPECT_EQ(timestamp, 80u);
    host->release();
    EXPECT_EQ(videoCounters.created, videoCounters.destroyed);
    // Each picture the decoder handed out has come back by the time release() returns, including
    // any the host still held.
    EXPECT_EQ(videoCounters.framesOut, videoCounters.framesBack);
}

TEST_F(VideoDecoderHostTest, PcmComesBackWithItsTime) {
    auto* host = makeHost({VideoCodec::kSorenson});
    MediaFormat format;
    ASSERT_TRUE(host->open(config(kNoMediaCodec, SoundFormat::kMp3), format));
    EXPECT_EQ(format.sampleRate, 1000u);
    // The second marker starts where the first one's four bytes end at one byte a millisecond, 500
    // + 4 = 504, so the two make one unbroken run.
    ASSERT_TRUE(host->submit(audio(500, {1, 2, 3, 4})));
    ASSERT_TRUE(host->submit(audio(504, {5, 6})));
    std::vector<uint8_t> bytes;
    uint32_t firstTime = 0;
    ASSERT_TRUE(eventually([&] {
        uint8_t buffer[16];
        PcmRequest request{buffer, sizeof buffer, 0, 0};
        if (host->readSamples(request)) {
            // The six bytes may arrive over several reads, and only the first read that delivers
            // carries the start time.
            if (bytes.empty()) firstTime = request.timestamp;
            bytes.insert(bytes.end(), buffer, buffer + request.bytesWritten);
        }
        return bytes.size() >= 6;
    }));
    EXPECT_EQ(firstTime, 500u);
    EXPECT_EQ(bytes, std::vector<uint8_t>({1, 2, 3, 4, 5, 6}));
    host->release();
}

TEST_F(VideoDecoderHostTest, QueueLimitsRefuseOnlyWhatMayWait) {
    auto* host = makeHost({VideoCodec::kSorenson});
    MediaFormat format;
    ASSERT_TRUE(host->open(config(VideoCodec::kSorenson, SoundFormat::kMp3, 100), format));
    // A refusing decoder keeps the queue from emptying, so its span depends only on what the test
    // submits.
    audioDecoder->refuseInput = true;
    // The audio thread holds the first marker; the queue then spans 0 to 100 ms.
    ASSERT_TRUE(host->submit(audio(0, {1})));
    ASSERT_TRUE(eventually([&] {
        uint32_t words[4] = {};
        host->getStatus(words);
        return words[0] == 0;
    }));
    // From 10 to 110 the queue spans exactly the 100 ms limit and is still accepted. A marker at
    // 120 would make it 110 ms.
    for (uint32_t t : {10u, 110u}) ASSERT_TRUE(host->submit(audio(t, {1})));
    auto* refused = audio(120, {1});
    EXPECT_FALSE(host->submit(refused));
    // A refused marker stays with the caller, while an accepted one passes to the host.
    refused->release();
    // A limit of 0 lifts the check, so 130 goes in although the queue then spans 120 ms.
    host->setQueueLimit(0);
    EXPECT_TRUE(host->submit(audio(130, {1})));

    // Video over the limit is taken while it is not later than the playback time.
    host->setQueueLimit(100);
    auto* decoder = videoDecoder(0);
    ASSERT_NE(decoder, nullptr);
    ASSERT_TRUE(holdFirstVideoMarker(host, decoder));
    for (uint32_t t : {10u, 110u}) ASSERT_TRUE(host->submit(video(t)));
    // The queue would span 10 to 300, and the playback time has not reached 300 yet, so both
    // conditions for a refusal hold.
    auto* late = video(300);
    EXPECT_FALSE(host->submit(late));
    DecodedFrame frame;
    // Called for its effect and not for a picture: the time asked for becomes the playback time.
    // The same marker, still owned by the test, is then accepted.
    host->getFrame(300, frame, false);
    EXPECT_TRUE(host->submit(late));
    // Asking for any picture leaves the playback time where it was.
    host->getFrame(kAnyFrameTime, frame, false);
    EXPECT_TRUE(host->submit(video(300)));
    // One millisecond past the playback time of 300 is enough to be refused again, so
    // kAnyFrameTime has not moved that time forward.
    auto* later = video(301);
    EXPECT_FALSE(host->submit(later));
    later->release();
    host->release();
}

TEST_F(VideoDecoderHostTest, LateVideoIsDroppedUpToAKeyFrame) {
    RecordingMediaDecoder* decoder = nullptr;
    auto* host = openHeldVideoHost(decoder);
    ASSERT_NE(host, nullptr);
    // Queues 13 markers from 40 to 520 behind the held one, with a single key frame at 400.
    for (uint32_t t = 40; t <= 520; t += 40) {
        ASSERT_TRUE(host->submit(video(t, t == 400 ? MediaMarker::kKeyFrame : MediaMarker::kInterFrame)));
    }
    DecodedFrame frame;
    // The playback time must be set before the decoder accepts again, or the thread could pass on
    // early markers that are not late yet.
    host->getFrame(500, frame, false);
    decoder->refuseInput = false;
    ASSERT_TRUE(eventually([&] {
        uint32_t shown = 0;
        // Taking pictures as they come makes room for the next ones, so the video thread can go on
        // through the queue.
        takePicture(host, 500, shown);
        return decoder->submittedTimes().size() >= 5;
    }));
    // At 500 the newest key frame already due is the one at 400, so 40 to 360 are skipped. 440 and
    // 480 are late as well but have no key frame after 400 to restart from, so they are still
    // decoded.
    EXPECT_EQ(decoder->submittedTimes(), std::vector<uint32_t>({0, 400, 440, 480, 520}));
    uint32_t words[4] = {};
    host->getStatus(words);
    // Word 2 counts the dropped markers: 40, 80 and so on up to 360 makes 9.
    EXPECT_EQ(words[2], 9u);
    host->release();
}

TEST_F(VideoDecoderHostTest, EndOfInputDrainsEachSideOnceUntilASeek) {
    auto* host = makeHost({VideoCodec::kSorenson});
    MediaFormat format;
    ASSERT_TRUE(host->open(config(VideoCodec::kSorenson, SoundFormat::kMp3), format));
    ASSERT_TRUE(host->submit(video(0)));
    ASSERT_TRUE(host->submit(audio(0, {1, 2})));
    host->drain();
    ASSERT_TRUE(eventually([&] { return videoCounters.drains == 1 && audioCounters.drains == 1; }));
    // Two jumps of three virtual seconds, with real time between them for the threads to wake,
    // give a repeated drain the chance to show itself.
    clock.advance(3000 * kMillisecond);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock.advance(3000 * kMillisecond);
    EXPECT_EQ(videoCounters.drains, 1);
    EXPECT_EQ(audioCounters.drains, 1);

    // Both decoders have been told of the seek when seek() returns, so their lists are read
    // without polling. The seek also ends the drained state, so the next drain() reaches each
    // decoder a second time.
    host->seek(1000);
    EXPECT_EQ(videoDecoder(0)->seekTimes(), std::vector<uint32_t>({1000}));
    EXPECT_EQ(audioDecoder->seekTimes(), std::vector<uint32_t>({1000}));
    host->drain();
    ASSERT_TRUE(eventually([&] { return videoCounters.drains == 2 && audioCounters.drains == 2; }));
    host->release();
}

TEST_F(VideoDecoderHostTest, ASeekKeepsTheOldestConfigurationForTheDecoder) {
    RecordingMediaDecoder* decoder = nullptr;
    auto* host = openHeldVideoHost(decoder);
    ASSERT_NE(host, nullptr);
    // Two configurations with a picture between them wait behind the held marker, so the seek has
    // to choose among them.
    ASSERT_TRUE(host->submit(videoConfiguration(5, VideoCodec::kSorenson)));
    ASSERT_TRUE(host->submit(video(10)));
    ASSERT_TRUE(host->submit(videoConfiguration(15, VideoCodec::kSorenson)));
    // The seek comes while the decoder still refuses, so nothing has been delivered yet. It
    // discards the held marker at 0, the picture at 10 and the configuration at 15, and keeps the
    // configuration at 5.
    host->seek(2000);
    decoder->refuseInput = false;
    ASSERT_TRUE(eventually([&] { return !decoder->submittedTimes().empty(); }));
    ASSERT_TRUE(host->submit(video(2000)));
    ASSERT_TRUE(eventually([&] { return decoder->submittedTimes().size() >= 2; }));
    EXPECT_EQ(decoder->submittedTimes(), std::vector<uint32_t>({5, 2000}));
    host->release();
}

TEST_F(VideoDecoderHostTest, ACodecChangeMakesANewDecoder) {
    auto* host = makeHost({VideoCodec::kSorenson, VideoCodec::kScreenVideo});
    MediaFormat format;
    ASSERT_TRUE(host->open(config(VideoCodec::kSorenson, kNoMediaCodec), format));
    // The configuration marker is itself delivered to the new decoder, which is why the wait below
    // looks for a submitted time and not just for a second decoder.
    ASSERT_TRUE(host->submit(videoConfiguration(0, VideoCodec::kScreenVideo)));
    ASSERT_TRUE(eventually([&] { return videoDecoder(1) && !videoDecoder(1)->submittedTimes().empty(); }));
    // Both decoders share these counters. The single drain belongs to the old one, which is
    // drained before it is destroyed so that its last pictures are not lost.
    EXPECT_EQ(videoCounters.drains, 1);
    EXPECT_EQ(videoCounters.created, 2);
    EXPECT_EQ(videoCounters.destroyed, 1);
    // Codec 6 has no decoder: the host is left without one.
    ASSERT_TRUE(host->submit(videoConfiguration(40, VideoCodec::kScreenVideo2)));
    ASSERT_TRUE(eventually([&] { return videoCounters.destroyed == 2; }));
    std::string description;
    EXPECT_FALSE(host->getDescription(description));
    host->release();
}

TEST_F(VideoDecoderHostTest, AVideoErrorThreeFallsBackToTheNextRow) {
    DecoderSources sources;
    std::vector<RecordingMediaDecoder*> made;
    // Two software rows for codec 2.
    for (uint32_t row : {3u, 4u}) {
        sources.videoRows[row].codecId = VideoCodec::kSorenson;
        sources.videoRows[row].createWithPlayer = [&made](CorePlayer*) {
            made.push_back(new RecordingMediaDecoder);
            return made.back();
        };
    }
    auto* host = new VideoDecoderHost(nullptr, sources);
    MediaFormat format;
    ASSERT_TRUE(host->open(config(VideoCodec::kSorenson, kNoMediaCodec), format));
    ASSERT_EQ(made.size(), 1u);
    // Keeps the first decoder from taking the marker below, so it must reach the second one.
    made[0]->refuseInput = true;
    // The decoder reports its error to the listener it was opened with.
    made[0]->openedWith.listener->decoderEvent(DecoderListener::kVideoKind, DecoderListener::kFallbackCode);
    ASSERT_TRUE(host->submit(video(0)));
    // The replacement has to exist before the stream is told to resync, so the number of decoders
    // can be checked straight after this wait.
    ASSERT_TRUE(eventually([&] { return listener.resyncs == 1; }));
    ASSERT_EQ(made.size(), 2u);
    ASSERT_TRUE(eventually([&] { return made[1]->submittedTimes().size() == 1; }));
    // The host deals with the fallback code itself, so the stream's listener sees the resync but
    // no error.
    EXPECT_EQ(listener.lastEventCode, 0u);
    host->release();
}

TEST_F(VideoDecoderHostTest, TheSequenceHeaderIsReplayedIntoTheFallbackDecoder) {
    DecoderSources sources;
    std::vector<RecordingMediaDecoder*> made;
    for (uint32_t row : {0u, 1u}) {
        sources.videoRows[row].codecId = VideoCodec::kAvc;
        // These rows must make their decoders without a bridge, since the configuration names
        // none.
        sources.videoRows[row].createWithBridge = nullptr;
        sources.videoRows[row].createWithPlayer = [&made](CorePlayer*) {
            made.push_back(new RecordingMediaDecoder);
            return made.back();
        };
    }
    auto* host = new VideoDecoderHost(nullptr, sources);
    MediaFormat format;
    ASSERT_TRUE(host->open(config(VideoCodec::kAvc, kNoMediaCodec), format));
    // In the AVC video payload the second byte tells a sequence header (0) from a coded picture
    // (1). The two markers of this test differ in just that byte and their time.
    ASSERT_TRUE(host->submit(
        new CountedMediaMarker(MediaMarker::kVideoData, 7, {0x17, 0, 0, 0}, MediaMarker::kKeyFrame)));
    // The header must have reached the first decoder before the error is raised, or there would be
    // nothing to replay.
    ASSERT_TRUE(eventually([&] { return made[0]->submittedTimes().size() == 1; }));
    made[0]->refuseInput = true;
    made[0]->openedWith.listener->decoderEvent(DecoderListener::kVideoKind, DecoderListener::kFallbackCode);
    ASSERT_TRUE(host->submit(
        new CountedMediaMarker(MediaMarker::kVideoData, 40, {0x17, 1, 0, 0}, MediaMarker::kKeyFrame)));
    // The picture of the first decoder is taken, so the video thread goes on to the next
    // marker.
    ASSERT_TRUE(eventually([&] {
        uint32_t shown = 0;
        takePicture(host, 1000, shown);
        // The resync count is tested first because made[1] exists only once the fallback has
        // happened.
        return listener.resyncs == 1 && made[1]->submittedTimes().size() == 2;
    }));
    // The header at 7 was submitted once by the test, yet the second decoder gets it too, and
    // ahead of the picture at 40 that needs it.
    EXPECT_EQ(made[1]->submittedTimes(), std::vector<uint32_t>({7, 40}));
    host->release();
}

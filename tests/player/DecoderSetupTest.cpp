// How a stream learns its codecs, decides it may open its decoder, and opens one or
// fails its play.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/vmpi/ClockSource.h"
#include "media/stream/DecoderSetup.h"
#include "media/video/VideoDecoderHost.h"
#include "tests/player/RecordingMediaDecoder.h"

using namespace coreplayer;
using namespace coreplayer::DecoderSetup;

// A buffer time of 0 gives a limit of 0. The other expected limits are the buffer time less 350,
// held between 100 and 2000: 1000 gives 650, while 300 is raised to 100 and 5000 is cut to 2000.
TEST(DecoderSetup, QueueLimitFollowsTheBufferTime) {
    struct Case {
        uint32_t bufferTime, limit;
    };
    // 450 and 2350 are the exact ends of the sloping part, where the subtraction itself gives 100
    // and 2000.
    for (const Case& c : {Case{0, 0}, Case{1, 100}, Case{300, 100}, Case{450, 100}, Case{1000, 650},
                          Case{2350, 2000}, Case{5000, 2000}}) {
        EXPECT_EQ(queueLimitForBufferTime(c.bufferTime), c.limit) << c.bufferTime;
    }
}

TEST(DecoderSetup, ProbeFindsTheCodecsOfTheQueueHeads) {
    // The codec is the low four bits of the byte, so 0x12 gives 2 and 0x17 gives 7. A codec of 0
    // counts as no video, just as a missing head does.
    EXPECT_EQ(videoCodecOf(0x12), 2u);
    EXPECT_EQ(videoCodecOf(0x17), 7u);
    EXPECT_EQ(videoCodecOf(0x10), kNoMediaCodec);
    EXPECT_EQ(videoCodecOf(std::nullopt), kNoMediaCodec);

    constexpr uint8_t kMp3 = 0x2F;
    struct Case {
        const char* what;
        bool audioHead;
        std::optional<AudioMessageSeen> seen;
        // The time of the first queued video message. A value of 0 is a real head at time 0, which
        // differs from having no head.
        std::optional<uint32_t> videoHead;
        uint32_t format;
        bool timeMarker;
    };
    // Audio joins the video when it starts less than 300 ms after it: 1299 against 1000 is
    // accepted, 1300 is not. The marker is expected only when the audio is later than the video
    // and its message is itself the queue head, so equal times and a message behind an empty head
    // need none. Audio at 900 must still be accepted, though an unsigned 900 - 1000 would wrap to
    // 4294967196 and look far too late.
    const Case cases[] = {
        {"no audio", false, std::nullopt, 0u, kNoMediaCodec, false},
        {"audio only", true, AudioMessageSeen{kMp3, 500, true}, std::nullopt, kMp3, false},
        {"together with the video", true, AudioMessageSeen{kMp3, 1000, true}, 1000u, kMp3, false},
        {"a little after the video", true, AudioMessageSeen{kMp3, 1299, true}, 1000u, kMp3, true},
        {"after an empty head", true, AudioMessageSeen{kMp3, 1100, false}, 1000u, kMp3, false},
        {"300 ms late: video only", true, AudioMessageSeen{kMp3, 1300, true}, 1000u, kNoMediaCodec, false},
        {"before the video", true, AudioMessageSeen{kMp3, 900, true}, 1000u, kMp3, false},
        {"only empty audio", true, std::nullopt, 1000u, kDefaultAudioFormatByte, false},
        {"only empty audio, no video", true, std::nullopt, std::nullopt, kDefaultAudioFormatByte, false},
    };
    for (const Case& c : cases) {
        const AudioProbe probe = probeAudioFormat(c.audioHead, c.seen, c.videoHead);
        EXPECT_EQ(probe.formatByte, c.format) << c.what;
        EXPECT_EQ(probe.timeMarkerAtVideoHead, c.timeMarker) << c.what;
    }
}

TEST(DecoderSetup, ReadinessWaitsForEnoughQueuedMedia) {
    // The shared starting state is not ready: it is still buffering, with 500 ms of a 1000 ms
    // buffer time, and nothing says that the data has ended.
    Readiness live;
    live.streamBegun = true;
    live.bufferTimeMs = 1000;
    live.bufferedMs = 500;
    live.buffering = true;
    struct Case {
        const char* what;
        Readiness state;
        bool ready;
    };
    // Each case changes its own copy of the starting state, so no change carries over to the next
    // case.
    auto with = [&](auto change) {
        Readiness state = live;
        change(state);
        return state;
    };
    // Several cases also set the end of data, which alone makes the starting state ready. That
    // shows which rule wins: with nothing buffered the answer stays no even then.
    const Case cases[] = {
        {"buffering with one kind of media", live, false},
        {"not begun", with([](Readiness& s) { s.streamBegun = false; }), false},
        {"a file stream need not have begun",
         with([](Readiness& s) { s.streamBegun = false, s.fileOrDataGeneration = true, s.endOfData = true; }),
         true},
        {"nothing buffered", with([](Readiness& s) { s.bufferedMs = 0, s.endOfData = true; }), false},
        {"two seconds buffered", with([](Readiness& s) { s.bufferedMs = 2000; }), true},
        {"the play buffer's length counts", with([](Readiness& s) { s.playBufferMs = 2000; }), true},
        {"both heads queued", with([](Readiness& s) { s.audioHeadQueued = s.videoHeadQueued = true; }), true},
        {"end of data", with([](Readiness& s) { s.endOfData = true; }), true},
        {"not buffering", with([](Readiness& s) { s.buffering = false; }), true},
        {"no buffer time, no direct mode",
         with([](Readiness& s) { s.bufferTimeMs = 0, s.buffering = false; }), false},
        {"direct mode, little buffered, recent message", with([](Readiness& s) {
             // In direct mode 40 ms buffered is too little while messages still arrive. Either 50
             // ms buffered or 250 ms without a message is enough.
             s.bufferTimeMs = 0, s.directMode = true, s.bufferedMs = 40, s.msSinceLastLiveMessage = 100;
         }),
         false},
        {"direct mode, a quiet quarter second", with([](Readiness& s) {
             s.bufferTimeMs = 0, s.directMode = true, s.bufferedMs = 40, s.msSinceLastLiveMessage = 250;
         }),
         true},
        {"direct mode, 50 ms buffered",
         with([](Readiness& s) { s.bufferTimeMs = 0, s.directMode = true, s.bufferedMs = 50; }), true},
    };
    for (const Case& c : cases) EXPECT_EQ(readyToOpenDecoders(c.state), c.ready) << c.what;
}

class DecoderSetupOpenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The heap belongs to the whole process, so it is created only if no earlier suite has
        // done so.
        if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    }

    // Opens a decoder for the given codecs and appends each reported status to the list as "code
    // level". The caller clears the list between calls and must release a decoder it gets back.
    MediaDecoder* open(uint32_t codec, uint32_t sound, const DecoderSources& sources) {
        MediaConfig config;
        config.videoCodec = codec;
        config.soundFormat = sound;
        MediaFormat format;
        return openDecoder(nullptr, config, sources, format, [this](const char* code, const char* level) {
            statuses.push_back(std::string(code) + " " + level);
        });
    }

    Zunder::VirtualClock clock;
    // Declared after the clock it refers to, so it is constructed later and destroyed first.
    Zunder::ScopedClockSource useClock{clock};
    std::vector<std::string> statuses;
};

TEST_F(DecoderSetupOpenTest, AVideoCodecWithoutADecoderFailsThePlay) {
    // The order matters: the failure is reported before the stop.
    const std::vector<std::string> failed = {"NetStream.Play.Failed status", "NetStream.Play.Stop status"};
    struct Case {
        const char* what;
        uint32_t codec;
        bool recordingRow;
        std::vector<std::string> statuses;
    };
    // An empty status list means that a decoder is expected. A codec that nothing can decode fails
    // the play and then stops it, while a stream with no codec at all only stops.
    const Case cases[] = {
        {"VP6 from its software row", VideoCodec::kVp6, false, {}},
        {"VP6 with alpha from its software row", VideoCodec::kVp6Alpha, false, {}},
        {"Sorenson from its software row", VideoCodec::kSorenson, false, {}},
        {"screen video from its software row", VideoCodec::kScreenVideo2, false, {}},
        {"H.264 with no platform decoder", VideoCodec::kAvc, false, failed},
        {"neither audio nor video", kNoMediaCodec, false, {"NetStream.Play.Stop status"}},
        {"a decoder in the row", VideoCodec::kSorenson, true, {}},
    };
    for (const Case& c : cases) {
        statuses.clear();
        // Built anew for each case, so the recording row does not stay in place for a later one.
        DecoderSources sources;
        if (c.recordingRow)
            sources.videoRows[3].createWithPlayer = [](CorePlayer*) { return new RecordingMediaDecoder; };
        MediaDecoder* decoder = open(c.codec, kNoMediaCodec, sources);
        EXPECT_EQ(decoder != nullptr, c.statuses.empty()) << c.what;
        EXPECT_EQ(statuses, c.statuses) << c.what;
        if (decoder) decoder->release();
    }
}

// The stream's media clock: sample counting and re-anchoring on decoded times, the hour
// rewind, the timer clock with its catch-up steps, and the end-of-data extrapolation.

#include <gtest/gtest.h>

#include "media/stream/MediaClock.h"

using namespace coreplayer;

namespace {

// The cases below bear out the bits: 0x0C choose the rate, 0x02 stands for 16-bit samples and 0x01
// for stereo. This word therefore makes 4 bytes per frame at the full rate.
constexpr uint32_t kStereo16At44k = 0x20 | 0x0C | 0x02 | 0x01;
constexpr uint32_t kMono16At22k = 0x20 | 0x08 | 0x02;

// The reading keeps the channel's address, not a copy, so the channel must outlive it, and later
// changes to the channel show in the next mediaTime call.
MediaClock::Reading audioReading(int64_t playerMs, const StreamAudioChannelClock& channel) {
    MediaClock::Reading reading;
    reading.playerMs = playerMs;
    reading.hasAudio = true;
    reading.channel = &channel;
    return reading;
}

}  // namespace

TEST(MediaClock, RunsPastAnHourOfSamplesWithoutAJump) {
    MediaClock clock;
    clock.setTimeBase(0, 0);
    StreamAudioChannelClock channel;
    uint32_t previous = 0;
    // Ten seconds past the hour, in pulls of 100 ms.
    for (uint32_t pull = 0; pull < 36100; ++pull) {
        // The decoded time passed is that of the pull's first sample. It equals what the clock has
        // counted so far, so no drift arises and the base moves by the hour rewind alone.
        clock.audioPulled(4410, pull * 100, kStereo16At44k, channel);
        // mediaTime reads the channel's own count. The rewind has to take the hour off this count
        // too, because a base raised by an hour over an unchanged count would make the reading
        // jump.
        channel.samplesPlayed += 4410;
        const uint32_t now = clock.mediaTime(audioReading(pull, channel));
        ASSERT_EQ(now, previous + 100) << pull;
        previous = now;
    }
    // 36100 pulls are 159,201,000 samples, and an hour is 158,760,000. After one rewind 441,000
    // remain, while the hour itself has moved into the base.
    EXPECT_LT(clock.samplesPlayed(), MediaClock::kHourOfSamples);
    EXPECT_EQ(clock.timeBaseStreamMs(), MediaClock::kHourMs);
}

TEST(MediaClock, DecodedTimesMoveTheBaseOnlyFrom51MsOfDrift) {
    struct Case {
        int32_t drift;
        int32_t baseMoves;
    };
    for (const Case& c :
         {Case{60, 60}, Case{51, 51}, Case{50, 0}, Case{-50, 0}, Case{-51, -51}, Case{-60, -60}}) {
        MediaClock clock;
        clock.setTimeBase(0, 1000);
        StreamAudioChannelClock channel;
        // Drift is measured before these 441 samples are counted. A decoded time of 1051 against a
        // clock at 1000 moves the base to 1051, while 1050 leaves it at 1000. The sample count
        // grows by 441 either way.
        clock.audioPulled(441, uint32_t(1000 + c.drift), kStereo16At44k, channel);
        EXPECT_EQ(clock.timeBaseStreamMs(), uint32_t(1000 + c.baseMoves)) << c.drift;
        EXPECT_EQ(clock.samplesPlayed(), 441u) << c.drift;
    }
}

TEST(MediaClock, SlowerRatesCountOnTheFullRateScale) {
    struct Case {
        uint32_t formatWord;
        uint32_t counted;
        uint32_t bytesPerFrame;
    };
    // 100 frames at half the full rate last as long as 200 at the full rate, so they count as 200;
    // a quarter counts as 400 and an eighth as 800. One millisecond formula then serves all four
    // rates.
    for (const Case& c : {Case{kStereo16At44k, 100, 4}, Case{kMono16At22k, 200, 2}, Case{0x20 | 0x04, 400, 1},
                          Case{0x20 | 0x01, 800, 2}}) {
        MediaClock clock;
        clock.setTimeBase(0, 0);
        StreamAudioChannelClock channel;
        clock.audioPulled(100, 0, c.formatWord, channel);
        EXPECT_EQ(clock.samplesPlayed(), c.counted) << c.formatWord;
        EXPECT_EQ(MediaClock::bytesPerFrame(c.formatWord), c.bytesPerFrame) << c.formatWord;
    }
}

TEST(MediaClock, CatchUpPeriodFollowsTheExcessOverTheMaximum) {
    struct Case {
        bool catchUpStream;
        uint32_t maximum, bufferTime, buffered, period;
    };
    // With 1000 between buffer time and maximum, an excess of 500 or 1000 gives 64, 1500 gives 32
    // and 2001 gives 16. With the buffer time above the maximum, an excess of 1 already gives 16.
    // Zero means no catch-up: not a catch-up stream, no maximum, or a buffer below it.
    for (const Case& c :
         {Case{true, 2000, 1000, 2500, 64}, Case{true, 2000, 1000, 3000, 64},
          Case{true, 2000, 1000, 3500, 32}, Case{true, 2000, 1000, 4001, 16}, Case{true, 2000, 1000, 1999, 0},
          Case{false, 2000, 1000, 4500, 0}, Case{true, 0, 1000, 4500, 0}, Case{true, 2000, 3000, 2000, 64},
          Case{true, 2000, 3000, 2001, 16}}) {
        EXPECT_EQ(MediaClock::catchUpPeriod(c.catchUpStream, c.maximum, c.bufferTime, c.buffered), c.period)
            << c.maximum << " " << c.bufferTime << " " << c.buffered;
    }
}

TEST(MediaClock, AVideoOnlyStreamOverItsMaximumGainsOneMsEveryPeriod) {
    for (const bool over : {false, true}) {
        MediaClock clock;
        clock.setTimeBase(0, 5000);
        MediaClock::Reading reading;
        reading.overMaximum = over;
        // The period is 64 in both rounds, so overMaximum alone decides. 640 ms hold ten periods,
        // which makes 5000 + 640 + 10 = 5650.
        reading.catchUpPeriodMs = MediaClock::catchUpPeriod(true, 2000, 1000, 2500);
        uint32_t now = 0;
        for (int64_t playerMs = 0; playerMs <= 640; ++playerMs) {
            reading.playerMs = playerMs;
            now = clock.mediaTime(reading);
        }
        EXPECT_EQ(now, over ? 5650u : 5640u) << over;
    }
}

TEST(MediaClock, ReadingsWithoutABaseOrChannelGiveTheStreamTime) {
    MediaClock clock;
    MediaClock::Reading reading;
    reading.streamTimeMs = 777;
    reading.hasAudio = true;
    EXPECT_EQ(clock.mediaTime(reading), 777u);
    clock.setTimeBase(100, 2000);
    // A base alone is not enough: the reading claims audio but has no channel to count samples
    // from.
    EXPECT_EQ(clock.mediaTime(reading), 777u);
    StreamAudioChannelClock channel;
    channel.samplesPlayed = 44100;
    reading.channel = &channel;
    reading.resyncPending = true;
    EXPECT_EQ(clock.mediaTime(reading), 777u);
    reading.resyncPending = false;
    EXPECT_EQ(clock.mediaTime(reading), 3000u);
    // Player time 50 lies before the base's 100, so the result stays at 2000 and does not run back
    // to 1950. At 350 it is 2000 + 250.
    EXPECT_EQ(clock.timerTime(50), 2000u);
    EXPECT_EQ(clock.timerTime(350), 2250u);
}

TEST(MediaClock, FollowsPlayerTimeFromTheLastCallbackAndAfterTheEnd) {
    MediaClock clock;
    clock.setTimeBase(0, 0);
    StreamAudioChannelClock channel;
    channel.samplesPlayed = 44100;
    channel.lastCallbackMs = 1000;
    channel.callbackReferenceMs = 900;
    MediaClock::Reading reading = audioReading(1040, channel);
    // 44100 samples give 1000 ms, and the 40 ms since the last callback are added. A paused file
    // stream gets no such addition.
    EXPECT_EQ(clock.mediaTime(reading), 1040u);
    reading.pausedFileStream = true;
    EXPECT_EQ(clock.mediaTime(reading), 1000u);
    // The audio has run out: the clock goes on from its last value (1000 at 1040) with
    // the player's time, though the samples stand still.
    channel.ended = true;
    reading.endOfData = true;
    reading.playerMs = 1500;
    EXPECT_EQ(clock.mediaTime(reading), 1460u);
    // Queued audio still has to play, so the clock returns to the sample count even though the
    // data has ended.
    reading.audioQueued = true;
    EXPECT_EQ(clock.mediaTime(reading), 1000u);
}

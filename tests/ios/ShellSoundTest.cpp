// The platform player plays its timelines' sounds through the process-wide mixer and the
// platform output the globals make; the life cycle's pause closes that output and the
// resume opens it again.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "display/swf/ScriptPlayer.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "host/audiotoolbox/AudioSession.h"
#include "host/avfoundation/AVAudioSession.h"
#include "ios/shell/app/PlayerLifecycleListener.h"
#include "ios/shell/audio/AudioSessionManager.h"
#include "ios/shell/audio/IosSoundOutput.h"
#include "media/sound/SoundMix.h"
#include "tests/ios/CTPlayerWorld.h"
#include "tests/ios/ToneLevel.h"
#include "tests/player/MovieTestPlayer.h"
#include "tools/swf/MovieWriter.h"

namespace ios::testing {
namespace {

using Event = PlayerLifecycleListener::Event;

// 16-bit mono 44.1 kHz PCM of one frequency, started on the movie's first frame.
std::vector<uint8_t> toneMovie(double hz, uint32_t frames) {
    // Two bytes per frame: the loop fills the buffer sample by sample, so `frames` is both the
    // sample count written to the tag and half the data size.
    swfwriter::DefineSound sound{1, 0x3e, frames, std::vector<uint8_t>(frames * 2)};
    for (uint32_t i = 0; i < frames; ++i) {
        const auto value = int16_t(std::lrint(8000 * std::sin(2 * tonelevel::kPi * hz * i / 44100)));
        std::memcpy(&sound.data[2 * i], &value, 2);
    }
    swfwriter::MovieDescription description;
    // One frame holds both tags, the definition first, because the StartSound refers to id 1 and
    // the player reads tags in order.
    description.frames.push_back({{}, {sound, swfwriter::StartSound{1, 0, {}, {}, {}, {}}}});
    return swfwriter::writeMovie(description);
}

// Builds on the player world with a virtual clock and a capturing audio queue, so a test moves
// time by hand and reads back the samples the output played.
class ShellSoundTest : public CTPlayerWorld {
protected:
    void SetUp() override {
        CTPlayerWorld::SetUp();
        // The queue form, both audio sessions and the session manager are process-wide, so each
        // test sets them again before any player exists.
        host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
        host::resetAudioSession();
        host::AVAudioSession::sharedInstance().reset();
        AudioSessionManager::resetForTesting();
        // Has to be in place before the first makePlayer(), which brings up the process state and
        // with it the mixer and its output.
        processGlobals().soundOutputFactory = [this](coreplayer::SoundMixBuffers& mixer) {
            auto made = std::make_unique<IosSoundOutput>(mixer);
            // Borrowed: the caller of the factory takes the unique_ptr, so `output` is good only
            // while the process state that holds the mixer lives.
            output = made.get();
            ++outputsMade;
            return made;
        };
        installBundle({});
    }
    void TearDown() override {
        CTPlayerWorld::TearDown();
        // The factory captures this fixture, so it must not stay in the globals after the test. It
        // goes after the base has torn down the players.
        processGlobals().soundOutputFactory = nullptr;
    }
    // Feeds the whole file in one piece and then ends the stream. The core and rootMovie are set
    // first, as the movie runs while its data arrives: the tests expect the first frame's sound to
    // have a channel as soon as this returns.
    void load(CTPlayer& player, const std::vector<uint8_t>& file) {
        player.setAvmCore(new movietest::RecordingAvmCore(&player));
        coreplayer::ScriptPlayer& movie = *coreplayer::ScriptPlayer::create(&player);
        player.rootMovie = &movie;
        movie.onStreamData(file.data(), int32_t(file.size()));
        movie.onStreamComplete();
    }
    // Steps one millisecond (1,000,000 ns) at a time, so buffers fall due one after another as on
    // a device. The queue is asked for on each step, since a pause and resume replace it.
    void play(int ms) {
        for (int i = 0; i < ms; ++i) {
            clock.advance(1'000'000);
            host::audioQueuePumpDue(output->queue());
        }
    }
    // The capture is interleaved 16-bit stereo, four bytes a frame with the left sample first; an
    // incomplete frame at the end is left out.
    std::vector<int16_t> leftSamples() {
        const std::vector<uint8_t> bytes = host::audioQueueCapturedBytes(output->queue());
        std::vector<int16_t> left;
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            int16_t value;
            std::memcpy(&value, &bytes[at], 2);
            left.push_back(value);
        }
        return left;
    }

    Zunder::VirtualClock clock;
    // Declared after `clock`, so it is destroyed first and the clock outlives its use as the
    // source.
    Zunder::ScopedClockSource useClock{clock};
    IosSoundOutput* output = nullptr;
    int outputsMade = 0;
};

// The mixer and its output go with the process-wide state and come back with it.
TEST_F(ShellSoundTest, TheGlobalsMixerLivesWithTheProcessState) {
    EXPECT_EQ(processGlobals().getSoundMix(), nullptr) << "no state, no mixer";
    CTPlayer* first = makePlayer();
    ASSERT_NE(first->soundMix(), nullptr);
    CTPlayer* second = makePlayer();
    EXPECT_EQ(second->soundMix(), first->soundMix());
    EXPECT_EQ(outputsMade, 1);
    // Ending one of two players keeps the mixer; it goes with the last one, which the null check
    // after the second end() shows.
    end(second);
    end(first);
    EXPECT_EQ(processGlobals().getSoundMix(), nullptr);
    EXPECT_NE(makePlayer()->soundMix(), nullptr);
    EXPECT_EQ(outputsMade, 2);
}

TEST_F(ShellSoundTest, APlatformPlayersTimelineSoundReachesTheGlobalsOutput) {
    CTPlayer* player = makePlayer();
    coreplayer::SoundMix* mix = processGlobals().getSoundMix();
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(player->soundMix(), mix);
    EXPECT_EQ(processGlobals().getSoundMix(), mix) << "one mixer per process";
    ASSERT_NE(output, nullptr);

    // 689.0625 Hz is 44100 / 64, so the 4096 frames measured below hold exactly 64 periods and the
    // level does not depend on where the window starts.
    load(*player, toneMovie(689.0625, 22050));
    ASSERT_EQ(mix->channelCount(), 1u);
    ASSERT_TRUE(mix->isOutputOpen());
    play(300);
    const std::vector<int16_t> left = leftSamples();
    size_t from = 0;
    while (from < left.size() && left[from] == 0) ++from;
    ASSERT_GT(left.size(), from + 4096);
    EXPECT_NEAR(tonelevel::level(left, 689.0625, from, from + 4096), 8000, 100);
}

// Going to the background closes the output (only this player plays) and stills its
// channel; the foreground opens the output again and the sound goes on.
TEST_F(ShellSoundTest, TheLifecyclesPauseClosesTheOutputAndItsResumeOpensIt) {
    CTPlayer* player = makePlayer();
    coreplayer::SoundMix* mix = processGlobals().getSoundMix();
    ASSERT_NE(mix, nullptr);
    // A full second of tone, so that the 100 ms before the pause and the 300 ms after it both fall
    // inside the sound.
    load(*player, toneMovie(689.0625, 44100));
    ASSERT_TRUE(mix->isOutputOpen());
    play(100);

    player->handlePlayerEvent(int32_t(Event::Background));
    ASSERT_TRUE(player->isPaused());
    EXPECT_FALSE(mix->isOutputOpen());
    EXPECT_EQ(output->queue(), nullptr);
    EXPECT_EQ(mix->channelCount(), 1u) << "the channel waits for the resume";

    player->handlePlayerEvent(int32_t(Event::Foreground));
    ASSERT_FALSE(player->isPaused());
    EXPECT_TRUE(mix->isOutputOpen());
    play(300);
    const std::vector<int16_t> left = leftSamples();
    size_t from = 0;
    while (from < left.size() && left[from] == 0) ++from;
    ASSERT_GT(left.size(), from + 4096) << "the resumed output plays the sound on";
    // Measured at the end of the capture, away from the fade-in after a resume, and with a wider
    // tolerance than the uninterrupted sound gets.
    EXPECT_NEAR(tonelevel::level(left, 689.0625, left.size() - 4096, left.size()), 8000, 400);
}

}  // namespace
}  // namespace ios::testing

// The mixer's stops by timeline and sound name, by content, the handing on of a
// timeline's channels, the timeline transform chain and stream channels, each heard in
// the mixed output. Every sound is a constant level of its own (a power of two), so one
// sample of the mix says which sounds it holds and how loud each came out.

#include "media/sound/SoundMix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "base/vmpi/VMPI.h"
#include "tests/player/SoundFixtures.h"
#include "tests/support/TestTime.h"

namespace coreplayer {
namespace {

struct Host : SoundChannelHost {
    bool soundPaused() const override { return false; }
    bool soundMuted() const override { return false; }
    SoundXform globalSoundXform() const override { return global; }
    SoundXform global;
};

// One second of 16-bit mono 44.1 kHz PCM at a constant level.
struct Level {
    explicit Level(int16_t value, uint32_t frames = 44100)
        : bytes(frames * 2),
          record((fill(value), soundfixtures::recordOf(soundFormat(kSoundPcmLittleEndian, 3, true, false),
                                                       bytes, frames))) {}
    void fill(int16_t value) {
        for (size_t i = 0; i < bytes.size(); i += 2) std::memcpy(&bytes[i], &value, 2);
    }
    std::vector<uint8_t> bytes;
    SoundRecord record;
};

// A stream of packets, each one block of constant-level PCM, handed out one at a time.
struct ScriptedStream final : CSoundChannel {
    ScriptedStream(SoundChannelHost* host, uint32_t framesPerPacket) : CSoundChannel(host, &record) {
        isStream = true;
        record.format = soundFormat(kSoundPcmLittleEndian, 3, true, false);
        record.framesPerMs = framesPerPacket;
        record.sampleCount = framesPerPacket;
    }
    void queue(int16_t value) {
        std::vector<uint8_t> bytes(record.framesPerMs * 2);
        for (uint32_t i = 0; i < record.framesPerMs; ++i) std::memcpy(&bytes[2 * i], &value, 2);
        packets.push_back(std::move(bytes));
    }
    bool nextStreamPacket() override {
        if (packets.empty()) return false;
        playing = std::move(packets.front());
        packets.pop_front();
        record.data = playing.data();
        record.dataLength = uint32_t(playing.size());
        record.sampleCount = record.framesPerMs;
        decoder->setup(&record, false, 0);
        return true;
    }
    SoundRecord record;
    std::deque<std::vector<uint8_t>> packets;
    std::vector<uint8_t> playing;
};

struct StopsWorld : ::testing::Test {
    StopsWorld() { mix.init(&output); }
    ~StopsWorld() override {
        for (CSoundChannel* channel : made) channel->release();
        mix.shutdown();
    }
    CSoundChannel* play(Level& level) {
        auto* channel = new CSoundChannel(&host, &level.record);
        made.push_back(channel);
        EXPECT_TRUE(mix.addChannel(channel, 10));
        return channel;
    }
    // The left and right samples of the first frame of the next mixed buffer.
    std::pair<int16_t, int16_t> heard() {
        const uint32_t index = next;
        soundfixtures::pumpBuffers(mix, next, 1);
        const auto* samples = reinterpret_cast<const int16_t*>(mix.buffer(index).data);
        return {samples[0], samples[1]};
    }
    // Every left sample of the next `count` buffers.
    std::vector<int16_t> heardLeft(uint32_t count) {
        std::vector<int16_t> left;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t index = next;
            soundfixtures::pumpBuffers(mix, next, 1);
            const auto* samples = reinterpret_cast<const int16_t*>(mix.buffer(index).data);
            for (uint32_t frame = 0; frame < mix.samplesPerBuffer(); ++frame)
                left.push_back(samples[2 * frame]);
        }
        return left;
    }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
    Host host;
    SoundMix mix;
    soundfixtures::SilentStereoOutput output;
    std::vector<CSoundChannel*> made;
    uint32_t next = 0;
};

const char* exportNameOf(const void* character) {
    return static_cast<const std::string*>(character)->c_str();
}

// Four sounds of levels 100, 200, 400 and 800: two attached to one timeline (one of
// them a sound character exported as "Drum"), one to another timeline, one of another
// content. Each stop leaves the sum of the others.
TEST_F(StopsWorld, StopsByTimelineByNameAndByContentLeaveTheOtherSoundsPlaying) {
    struct Case {
        const char* what;
        void (*stop)(SoundMix&, const void* const* ids);
        int16_t left;
    };
    static const std::string drum = "Drum";
    const Case cases[] = {
        {"the first timeline's sounds",
         [](SoundMix& m, const void* const* ids) { m.stopChannelsById(ids[0], nullptr, exportNameOf); },
         1200},
        {"the first timeline's sound named drum, in any case",
         [](SoundMix& m, const void* const* ids) { m.stopChannelsById(ids[0], "dRUM", exportNameOf); }, 1300},
        {"a name no sound of the timeline has",
         [](SoundMix& m, const void* const* ids) { m.stopChannelsById(ids[0], "Drums", exportNameOf); },
         1500},
        {"the second timeline's sound named drum: none",
         [](SoundMix& m, const void* const* ids) { m.stopChannelsById(ids[1], "Drum", exportNameOf); }, 1500},
        {"the other content's sounds",
         [](SoundMix& m, const void* const* ids) { m.stopChannelsOfContent(ids[2]); }, 700},
        {"the sounds made by the creator context",
         [](SoundMix& m, const void* const* ids) { m.stopChannelsOfContent(ids[3]); }, 1400},
    };
    int timelines[2], content, creator;
    const void* ids[] = {&timelines[0], &timelines[1], &content, &creator};
    for (const Case& c : cases) {
        Level a(100), b(200), d(400), e(800);
        CSoundChannel* plain = play(a);
        plain->ownerTimeline = ids[0];
        plain->creatorContext = ids[3];
        CSoundChannel* named = play(b);
        named->ownerTimeline = ids[0];
        named->soundCharacter = &drum;
        play(d)->ownerTimeline = ids[1];
        play(e)->content = ids[2];
        ASSERT_EQ(heard().first, 1500) << c.what;
        c.stop(mix, ids);
        EXPECT_EQ(heard().first, c.left) << c.what;
        mix.stopAllChannels();
        EXPECT_EQ(heard().first, 0) << c.what;
    }
}

// A timeline that goes hands its channels to its parent; one that is its own parent
// leaves them without a timeline.
TEST_F(StopsWorld, RetargetingATimelineMovesItsChannelsToTheParent) {
    int child, parent;
    Level a(100), b(200);
    CSoundChannel* attached = play(a);
    attached->ownerTimeline = &child;
    attached->timeline = &child;
    CSoundChannel* other = play(b);
    other->ownerTimeline = &parent;
    mix.retargetTimeline(&child, &parent);
    EXPECT_EQ(attached->timeline, &parent);
    mix.stopChannelsById(&child, nullptr, nullptr);
    EXPECT_EQ(heard().first, 300) << "nothing names the child any more";
    mix.retargetTimeline(&parent, &parent);
    EXPECT_EQ(attached->timeline, nullptr);
    EXPECT_EQ(attached->ownerTimeline, nullptr);
    mix.stopChannelsById(nullptr, nullptr, nullptr);
    EXPECT_EQ(heard().first, 0);
}

// A timeline's chain comes before the player's global transform; a channel's own
// transform replaces the chain and follows the global one.
TEST_F(StopsWorld, TheTimelineChainAndTheGlobalTransformShapeATimelinesSound) {
    struct Case {
        const char* what;
        bool hasTimeline;
        SoundXform chain;
        std::optional<SoundXform> own;
        SoundXform global;
        int16_t left, right;
    };
    const SoundXform identity;
    const SoundXform half{50, 100, 0, 0, 100};
    const SoundXform leftOnly{100, 100, 0, 0, 0};
    const SoundXform swapped{100, 0, 100, 100, 0};
    const Case cases[] = {
        {"no timeline: the global transform alone", false, half, {}, half, 4000, 4000},
        {"the chain at half, the global at half", true, half, {}, half, 2000, 2000},
        {"the chain keeps the left side", true, leftOnly, {}, identity, 8000, 0},
        {"the left side swapped by the global transform after it", true, leftOnly, {}, swapped, 0, 8000},
        {"an own transform in place of the chain", true, leftOnly, half, identity, 4000, 4000},
    };
    for (const Case& c : cases) {
        Level level(8000);
        int timeline;
        CSoundChannel* channel = new CSoundChannel(&host, &level.record);
        made.push_back(channel);
        if (c.hasTimeline) channel->timeline = &timeline;
        channel->timelineXform = c.chain;
        if (c.own) channel->setTransform(*c.own);
        host.global = c.global;
        ASSERT_TRUE(mix.addChannel(channel, 10));
        const auto [left, right] = heard();
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_EQ(right, c.right) << c.what;
        mix.stopAllChannels();
    }
}

// A stream plays its packets back to back; without a packet it is starved and silent,
// counts nothing heard and lets the mixer go idle, and plays again when packets come.
// Its position counts the packets heard.
TEST_F(StopsWorld, AStreamChannelPlaysItsPacketsInOrderAndWaitsInSilenceForMore) {
    auto* stream = new ScriptedStream(&host, 735);
    made.push_back(stream);
    for (int16_t value : {100, 200, 300}) stream->queue(value);
    ASSERT_TRUE(mix.addChannel(stream, 10));
    const std::vector<int16_t> left = heardLeft(3);
    for (uint32_t frame = 0; frame < 3 * 735; ++frame)
        ASSERT_EQ(left[frame], 100 * int16_t(1 + frame / 735)) << frame;
    for (size_t frame = 3 * 735; frame < left.size(); ++frame) ASSERT_EQ(left[frame], 0) << frame;
    EXPECT_TRUE(stream->starved);
    // The buffers settle as they are heard, each when it comes round again: three
    // packets in all; once a heard buffer carried nothing the passes are idle.
    heardLeft(3);
    EXPECT_EQ(stream->playedTotal, 3u * 735u);
    EXPECT_TRUE(stream->noData);
    EXPECT_EQ(stream->streamPosition(uint32_t(Zunder::vmpiTickMillis())), 3);
    const uint32_t idleBefore = mix.idleBuffers();
    EXPECT_GE(idleBefore, 1u);
    heardLeft(1);
    EXPECT_EQ(mix.idleBuffers(), idleBefore + 1);

    stream->queue(400);
    const std::vector<int16_t> again = heardLeft(1);
    EXPECT_EQ(again[0], 400);
    EXPECT_EQ(again[734], 400);
    EXPECT_EQ(again[735], 0);
    EXPECT_FALSE(stream->noData);
}

}  // namespace
}  // namespace coreplayer

// The sample history and tool buttons of a touch event, over ByteArrays of the world:
// samples script gives are stage pixels and come back unchanged, samples attached from
// the platform are window twips that the first read with a display list converts, a
// read that runs short leaves zeros rather than old memory, and the tool-button index
// wraps at 32.

#include <cstdint>
#include <memory>
#include <vector>

#include "api/events/TouchSamples.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

class TouchSamplesTest : public WorkerWorldTest {
protected:
    void TearDown() override {
        player.reset();
        WorkerWorldTest::TearDown();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }

    ByteArrayObject* bytesOf(const std::vector<float>& floats) {
        ByteArrayObject* bytes = ByteArrayObject::create(toplevel);
        keep(bytes->toAtom());
        for (float value : floats) bytes->writeFloat(value);
        return bytes;
    }
    ByteArrayObject* emptyBytes() { return bytesOf({}); }
    // The floats of `bytes` from the start, its position left at the end.
    std::vector<float> floatsOf(ByteArrayObject* bytes) {
        bytes->set_position(0);
        std::vector<float> floats;
        while (bytes->get_bytesAvailable() >= 4) floats.push_back(float(bytes->readFloat()));
        return floats;
    }
    std::vector<float> samplesOf(TouchSamples& samples) {
        ByteArrayObject* out = emptyBytes();
        samples.getSamples(toplevel, out, false, player.get());
        return floatsOf(out);
    }

    std::unique_ptr<coreplayer::CorePlayer> player;
};

TEST_F(TouchSamplesTest, ScriptSamplesComeBackUnchangedInWholeSamples) {
    TouchSamples samples;
    ByteArrayObject* given = bytesOf({10.5f, -3.25f, 0.75f});
    given->writeByte(7);  // 13 bytes: three floats and a byte no float holds
    given->set_position(0);
    samples.setSamples(toplevel, given);
    EXPECT_EQ(samples.sampleFloatCount(), 3u);
    EXPECT_FALSE(samples.samplesNeedConversion());
    ByteArrayObject* out = emptyBytes();
    EXPECT_EQ(samples.getSamples(toplevel, out, false, player.get()), 1u);
    EXPECT_EQ(out->get_length(), 12u);
    EXPECT_EQ(floatsOf(out), (std::vector<float>{10.5f, -3.25f, 0.75f}));
}

// Without `append` the bytes are emptied first, also when there is nothing to write.
TEST_F(TouchSamplesTest, AReadWithoutSamplesEmptiesTheBytesUnlessItAppends) {
    TouchSamples samples;
    ByteArrayObject* out = bytesOf({1, 2});
    EXPECT_EQ(samples.getSamples(toplevel, out, true, player.get()), 0u);
    EXPECT_EQ(out->get_length(), 8u);
    EXPECT_EQ(samples.getSamples(toplevel, out, false, player.get()), 0u);
    EXPECT_EQ(out->get_length(), 0u);
    EXPECT_EQ(out->get_position(), 0u);

    ByteArrayObject* given = bytesOf({4, 5, 6});
    given->set_position(0);
    samples.setSamples(toplevel, given);
    ByteArrayObject* appended = bytesOf({1});
    EXPECT_EQ(samples.getSamples(toplevel, appended, true, player.get()), 1u);
    EXPECT_EQ(floatsOf(appended), (std::vector<float>{1, 4, 5, 6}));
}

// The floats are read from the position on: right after they were written the position
// is at the end, and the first read fails unless no float was asked for.
TEST_F(TouchSamplesTest, SamplesAreReadFromThePositionOn) {
    struct Case {
        std::vector<float> written;
        bool endOfFile;
    };
    const Case cases[] = {{{}, false}, {{1}, true}, {{1, 2, 3}, true}};
    for (const Case& c : cases) {
        TouchSamples samples;
        ByteArrayObject* bytes = bytesOf(c.written);
        if (c.endOfFile) {
            const Raised error = raised([&] { samples.setSamples(toplevel, bytes); });
            EXPECT_EQ(error.classId, Toplevel::kEOFErrorClass) << c.written.size();
            EXPECT_EQ(error.errorId, ErrorId::EndOfFileEncountered) << c.written.size();
        } else {
            samples.setSamples(toplevel, bytes);
        }
        EXPECT_EQ(samples.sampleFloatCount(), c.written.size());
    }
    // Three bytes hold no float.
    TouchSamples samples;
    ByteArrayObject* short3 = emptyBytes();
    for (int i = 0; i < 3; ++i) short3->writeByte(i);
    samples.setSamples(toplevel, short3);
    EXPECT_EQ(samples.sampleFloatCount(), 0u);
    EXPECT_TRUE(samplesOf(samples).empty());
}

// A read that runs short keeps the new count; the floats it did not reach are 0, not
// what the previous samples left in memory of the same size.
TEST_F(TouchSamplesTest, AReadThatRunsShortLeavesZerosWhereItStopped) {
    TouchSamples samples;
    ByteArrayObject* previous = bytesOf({7, 8, 9, 10, 11, 12});
    previous->set_position(0);
    samples.setSamples(toplevel, previous);

    ByteArrayObject* cut = bytesOf({1, 2, 3, 4, 5, 6});
    cut->set_position(4);
    EXPECT_EQ(raised([&] { samples.setSamples(toplevel, cut); }).errorId, ErrorId::EndOfFileEncountered);
    EXPECT_EQ(samples.sampleFloatCount(), 6u);
    EXPECT_EQ(samplesOf(samples), (std::vector<float>{2, 3, 4, 5, 6, 0}));
}

TEST_F(TouchSamplesTest, ANullByteArrayIsRefusedNamingBytes) {
    TouchSamples samples;
    for (const Raised& error : {raised([&] { samples.setSamples(toplevel, nullptr); }), raised([&] {
                                    samples.getSamples(toplevel, nullptr, false, player.get());
                                })}) {
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
        EXPECT_EQ(error.errorId, ErrorId::NullPointer);
    }
}

// Window twips become stage pixels at the first read that has the player; the third
// float is carried through, and a second read converts nothing again.
TEST_F(TouchSamplesTest, PlatformSamplesAreConvertedOnceAtTheFirstReadWithThePlayer) {
    TouchSamples samples;
    std::unique_ptr<float[]> buffer(new float[6]{200, 400, 0.5f, -20, 10, 2});
    samples.attachSamples(std::move(buffer), 6);
    EXPECT_TRUE(samples.samplesNeedConversion());
    ByteArrayObject* unconverted = emptyBytes();
    EXPECT_EQ(samples.getSamples(toplevel, unconverted, false, nullptr), 2u);
    EXPECT_EQ(floatsOf(unconverted), (std::vector<float>{200, 400, 0.5f, -20, 10, 2}));
    EXPECT_TRUE(samples.samplesNeedConversion());

    const std::vector<float> pixels{10, 20, 0.5f, -1, 0.5f, 2};
    EXPECT_EQ(samplesOf(samples), pixels);
    EXPECT_FALSE(samples.samplesNeedConversion());
    EXPECT_EQ(samplesOf(samples), pixels);
}

TEST_F(TouchSamplesTest, AToolButtonIsTheMaskBitOfTheIndexsLowFiveBits) {
    TouchSamples samples;
    samples.setToolButtonMask(0b0000'0011);
    struct Case {
        int32_t index;
        bool down;
    };
    const Case cases[] = {{0, true},  {1, true},  {2, false},  {7, false},  {8, false},  {31, false},
                          {32, true}, {33, true}, {34, false}, {-31, true}, {-32, true}, {40, false}};
    for (const Case& c : cases) EXPECT_EQ(samples.isToolButtonDown(c.index), c.down) << c.index;
}

}  // namespace
}  // namespace Quenvar

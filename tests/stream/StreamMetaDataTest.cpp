// What the stream core takes for itself from data messages before script hears them:
// the picture size and frame rate of "onMetaData" while the decoder gave no size, and the
// sample-access switches of "|RtmpSampleAccess", which script never hears.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/stream/StreamFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes a 16-bit length, high byte first, and the characters, with no type marker. Object member
// names take this bare form, while a string value needs the marker that putString adds. Text must
// stay below 65536 bytes, since the length keeps only its low 16 bits.
void putText(Bytes& out, const std::string& text) {
    out.push_back(uint8_t(text.size() >> 8));
    out.push_back(uint8_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void putString(Bytes& out, const std::string& text) {
    out.push_back(2);
    putText(out, text);
}

// An AMF0 number is marker 0 and the eight bytes of the double, highest first, whatever the byte
// order of the machine. For example 25.0 has the bits 0x4039000000000000 and is written as 0x40,
// 0x39 and six zeros.
void putNumber(Bytes& out, double value) {
    out.push_back(0);
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(uint8_t(bits >> shift));
}

void putBoolean(Bytes& out, bool value) {
    out.push_back(1);
    out.push_back(value ? 1 : 0);
}

// "onMetaData" (or `name`) with an object of number members.
Bytes metaData(std::vector<std::pair<std::string, double>> members, const std::string& name = "onMetaData") {
    Bytes out;
    putString(out, name);
    out.push_back(3);
    for (const auto& [member, value] : members) {
        putText(out, member);
        putNumber(out, value);
    }
    // An AMF0 object ends with an empty member name, which is a length of 0 in two bytes, followed
    // by the end marker 9.
    out.insert(out.end(), {0, 0, 9});
    return out;
}

class StreamMetaDataTest : public StreamFixture {
protected:
    // Hands the data message to the stream as its delivery would; whether script hears it.
    bool take(const Bytes& body) {
        // The body must begin with an AMF0 string: byte 0 is its marker, bytes 1 and 2 its length,
        // and the text starts at byte 3. For "onMetaData" the length is 10, so the name is bytes 3
        // to 12.
        const std::string name(body.begin() + 3, body.begin() + 3 + (size_t(body[1]) << 8 | body[2]));
        // Type 18 is the AMF0 data message, so no format byte stands ahead of the values.
        return core->takeDataMessageName(name, net::RtmpMessage::make(18, 1, 0, body));
    }
};

TEST_F(StreamMetaDataTest, TheMetaDataGivesTheSizeAndFrameRateTheDecoderHasNotGiven) {
    struct Case {
        std::vector<std::pair<std::string, double>> members;
        uint32_t width, height;
        double frameRate;
    };
    // Fractions are cut off, so 320.7 gives 320. "framerate" wins over "videoframerate", which
    // counts only when the other is absent. A negative height discards the width as well, and a
    // width beyond the range is held at 2147483647.
    const Case cases[] = {
        {{{"width", 640}, {"height", 360}, {"framerate", 25}}, 640, 360, 25},
        {{{"width", 320.7}, {"height", 240}, {"videoframerate", 12}}, 320, 240, 12},
        {{{"framerate", 30}, {"videoframerate", 12}}, 0, 0, 30},
        {{{"width", 640}, {"height", -1}}, 0, 0, 0},
        {{{"width", 1e300}, {"height", 10}}, 2147483647u, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // A new core for each case, so that no size or frame rate is left over from the case
        // before.
        makeCore();
        EXPECT_TRUE(take(metaData(c.members))) << "script hears onMetaData";
        EXPECT_EQ(core->videoWidth(), c.width);
        EXPECT_EQ(core->videoHeight(), c.height);
        EXPECT_EQ(core->metaDataFrameRate(), c.frameRate);
    }
}

TEST_F(StreamMetaDataTest, AKnownSizeStaysAndOnlyTheExactNameCounts) {
    makeCore();
    // Stands for a size that is already known when the metadata arrives. It must win over the 640
    // by 360 announced there.
    core->setNativeVideoSize(1280, 720);
    take(metaData({{"width", 640}, {"height", 360}}));
    EXPECT_EQ(core->videoWidth(), 1280u);
    EXPECT_EQ(core->videoHeight(), 720u);

    makeCore();
    take(metaData({{"width", 640}, {"height", 360}}, "onmetadata"));
    EXPECT_EQ(core->videoWidth(), 0u) << "the size is read only from \"onMetaData\" as written";
    EXPECT_FALSE(core->metaData().empty()) << "though it is kept for NetStream.info";
}

// The stream gives itself again to the Videos it shows, which are drawn again; stage
// videos and textures are not Videos.
TEST_F(StreamMetaDataTest, TheMetaDataGivesTheStreamAgainToItsVideos) {
    // Counts how often it is told that its source changed. The flag lets one type play both a
    // Video and a viewer that is not one.
    struct ToldViewer : RecordingViewer {
        bool isVideoObject() const override { return video; }
        void sourceChanged() override { ++told; }
        bool video = true;
        int told = 0;
    };
    makeCore();
    ToldViewer shown, plane;
    plane.video = false;
    core->attachVideo(&shown, &shown.source, false);
    core->attachVideo(&plane, &plane.source, false);
    take(metaData({{"width", 320}, {"height", 240}}));
    EXPECT_EQ(shown.told, 1);
    EXPECT_EQ(plane.told, 0);
    take(metaData({{"width", 640}}, "onmetadata"));
    take(metaData({{"duration", 4}}, "onCuePoint"));
    EXPECT_EQ(shown.told, 1) << "only \"onMetaData\" as written, with an object";
    // The viewers are locals, while the core lives on until the fixture's TearDown and would then
    // write to the source fields of viewers it still holds. They have to be detached before they
    // go out of scope.
    core->detachVideo(&shown);
    core->detachVideo(&plane);
}

// The first value switches audio and the second video. A missing value means no access, and so
// does a value that is not a boolean, though it still takes up its place: a number and then true
// gives video only.
TEST_F(StreamMetaDataTest, SampleAccessFollowsTheLastSwitchesAndScriptNeverHearsThem) {
    struct Case {
        std::vector<std::optional<bool>> values;  // none: a number in its place
        bool audio, video;
    };
    const Case cases[] = {
        {{true, true}, true, true}, {{true, false}, true, false}, {{false, true}, false, true},
        {{true}, true, false},      {{}, false, false},           {{std::nullopt, true}, false, true},
    };
    // One core serves all the cases, so each message must replace both switches. The empty
    // message, for instance, has to turn off the audio access that the case before it granted.
    makeCore();
    for (const Case& c : cases) {
        Bytes body;
        putString(body, "|RtmpSampleAccess");
        for (const std::optional<bool>& value : c.values) {
            if (value)
                putBoolean(body, *value);
            else
                putNumber(body, 1);
        }
        EXPECT_FALSE(take(body));
        EXPECT_EQ(core->audioSampleAccess(), c.audio) << c.values.size();
        EXPECT_EQ(core->videoSampleAccess(), c.video) << c.values.size();
    }
}

}  // namespace

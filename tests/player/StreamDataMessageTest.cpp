// What the stream reads from data messages before script sees them: the AMF3 format
// byte, reserved handler names, the held-back end of play, the sample-access switches
// and onMetaData's size and frame rate, from bodies that may end anywhere.

#include <gtest/gtest.h>

#include <cstring>

#include "media/stream/container/StreamDataMessage.h"
#include "tests/player/ContainerWriters.h"

using namespace coreplayer;
using containerfixtures::Bytes;

namespace {

// AMF0 pieces for the bodies.
Bytes name(const std::string& text) {
    // The marker 0x02, then the text's length in two bytes with the high byte first, then the
    // text: name("x") is 02 00 01 78. The length field wraps past 65535 bytes, so the text has to
    // stay shorter than that.
    Bytes out = {0x02, uint8_t(text.size() >> 8), uint8_t(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}
// A member name inside an object is written without a type marker, so this is name() less its
// first byte: key("code") starts 00 04.
Bytes key(const std::string& text) {
    Bytes out = name(text);
    out.erase(out.begin());
    return out;
}
// The marker 0x00 and the double's 64 bits, high byte first. The bits are copied out with memcpy
// because reading a double through an integer pointer is undefined.
Bytes number(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Bytes out = {0x00};
    containerfixtures::putBE(out, bits, 8);
    return out;
}
Bytes boolean(bool value) {
    return {0x01, uint8_t(value)};
}
// An empty member name followed by the end marker 0x09 closes an object or an ECMA array.
const Bytes kObjectEnd = {0, 0, 0x09};

// The view borrows the bytes. A view of a temporary, as in view(name("onCuePoint")), lasts until
// the end of the full expression, so a body that is read later needs a variable of its own.
std::string_view view(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(StreamDataMessage, AnAmf3DataMessageNeedsItsZeroFormatByte) {
    const Bytes values = name("onCuePoint");
    Bytes zero = {0};
    containerfixtures::append(zero, values);
    Bytes one = {1};
    containerfixtures::append(one, values);
    // Type 15 loses its leading zero byte and type 18 is taken whole, so both give the same
    // values. A format byte of 1 gives no body.
    EXPECT_EQ(StreamDataMessage::bodyOf(net::RtmpMessage::make(15, 1, 0, zero)), view(values));
    EXPECT_FALSE(StreamDataMessage::bodyOf(net::RtmpMessage::make(15, 1, 0, one)).has_value());
    EXPECT_EQ(StreamDataMessage::bodyOf(net::RtmpMessage::make(18, 1, 0, values)), view(values));
    // An empty type 15 message has no format byte to refuse, and the answer is an empty body, not
    // a missing one.
    EXPECT_EQ(StreamDataMessage::bodyOf(net::RtmpMessage::make(15, 1, 0, {}))->size(), 0u);
}

TEST(StreamDataMessage, ReservedNamesIgnoreCase) {
    struct Case {
        const char* name;
        bool reserved;
    };
    // "plays" shows that the whole name is compared, not its start, and the empty name is not
    // reserved.
    for (auto [text, reserved] : {Case{"play", true},
                                  {"ONSTATUS", true},
                                  {"appendBytesAction", true},
                                  {"onMetaData", false},
                                  {"onCuePoint", false},
                                  {"plays", false},
                                  {"", false}})
        EXPECT_EQ(StreamDataMessage::isReservedHandlerName(text), reserved) << text;
    EXPECT_EQ(StreamDataMessage::handlerName(view(name("onCuePoint"))), "onCuePoint");
    EXPECT_FALSE(StreamDataMessage::handlerName(view(number(1))).has_value());
    // The length promises 9 bytes and two follow, so there is no name, not a shortened one.
    EXPECT_FALSE(StreamDataMessage::handlerName(view(Bytes{0x02, 0x00, 0x09, 'o', 'n'})).has_value())
        << "cut short";
}

TEST(StreamDataMessage, PlayCompleteIsHeldBack) {
    Bytes complete = name("onPlayStatus");
    // 0x03 opens an object, whose "code" member carries the status.
    containerfixtures::append(complete, Bytes{0x03});
    containerfixtures::append(complete, key("code"));
    containerfixtures::append(complete, name("NetStream.Play.Complete"));
    containerfixtures::append(complete, kObjectEnd);
    EXPECT_TRUE(StreamDataMessage::holdsPlayComplete(view(complete)));
    Bytes switchOnly = name("onPlayStatus");
    // Here the status is a bare string, not an object with a code, and it names another event.
    containerfixtures::append(switchOnly, name("NetStream.Play.Switch"));
    EXPECT_FALSE(StreamDataMessage::holdsPlayComplete(view(switchOnly)));
}

TEST(StreamDataMessage, SampleAccessTakesOnlyTheBooleanTrue) {
    struct Case {
        const char* name;
        Bytes values;
        bool audio, video;
    };
    // A missing or cut value leaves its switch off, and the number 1 does not count as true.
    const Case cases[] = {
        {"true, false", containerfixtures::joinBytes({boolean(true), boolean(false)}), true, false},
        {"false, true", containerfixtures::joinBytes({boolean(false), boolean(true)}), false, true},
        {"one value", boolean(true), true, false},
        {"numbers", containerfixtures::joinBytes({number(1), number(1)}), false, false},
        {"a value cut short", Bytes{0x01}, false, false},
    };
    for (const Case& c : cases) {
        // The name is given in lower case and is still recognized.
        Bytes body = name("|rtmpsampleaccess");
        containerfixtures::append(body, c.values);
        const auto access = StreamDataMessage::sampleAccessOf(view(body));
        // Bad values still give an answer with both switches off; a body under another name gives
        // no answer.
        ASSERT_TRUE(access.has_value()) << c.name;
        EXPECT_EQ(access->audio, c.audio) << c.name;
        EXPECT_EQ(access->video, c.video) << c.name;
    }
    EXPECT_FALSE(StreamDataMessage::sampleAccessOf(view(name("onMetaData"))).has_value());
}

TEST(StreamDataMessage, OnMetaDataGivesItsSizeAndFrameRate) {
    // Builds a handler name, one container and its end marker. The ECMA array (0x08) carries a
    // four-byte count before its members, which a plain object (0x03) lacks. The count is fixed at
    // 3 even when seven members follow, so a reader that stopped at the count would miss "height"
    // and "videoframerate" below.
    auto metaData = [](const char* handler, uint8_t container, std::initializer_list<Bytes> members) {
        Bytes body = name(handler);
        body.push_back(container);
        if (container == 0x08) containerfixtures::putBE(body, 3, 4);
        for (const Bytes& member : members) containerfixtures::append(body, member);
        containerfixtures::append(body, kObjectEnd);
        return body;
    };
    using containerfixtures::joinBytes;
    // An FLV file's ECMA array, with values of other kinds among the numbers.
    const Bytes fromFile =
        metaData("onMetaData", 0x08,
                 {joinBytes({key("duration"), number(2.5)}), joinBytes({key("width"), number(640)}),
                  joinBytes({key("title"), name("x")}),
                  joinBytes({key("nested"), Bytes{0x03}, key("width"), number(1), kObjectEnd}),
                  joinBytes({key("seek"), Bytes{0x0A, 0, 0, 0, 2}, number(0), boolean(true)}),
                  joinBytes({key("height"), number(-1)}), joinBytes({key("videoframerate"), number(25)})});
    const auto read = StreamDataMessage::legacyMetaDataOf(view(fromFile));
    ASSERT_TRUE(read.has_value());
    // The width of 1 sits inside "nested" and must not replace the outer 640. To reach the later
    // members the reader has to step over a string, an object and a two-element array.
    EXPECT_EQ(read->width, 640);
    // A negative size is passed on as it stands, neither clamped nor dropped.
    EXPECT_EQ(read->height, -1);
    EXPECT_EQ(read->frameRate, 25);
    // "framerate" wins over "videoframerate".
    const auto both = StreamDataMessage::legacyMetaDataOf(view(metaData(
        "onMetaData", 0x03,
        {joinBytes({key("videoframerate"), number(25)}), joinBytes({key("framerate"), number(30)})})));
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->frameRate, 30);
    // A member that was not sent stays empty, which tells it apart from a size of zero.
    EXPECT_FALSE(both->width.has_value());
    // The name is exact, the second value an object, and the object must decode.
    EXPECT_FALSE(StreamDataMessage::legacyMetaDataOf(view(metaData("onmetadata", 0x03, {}))).has_value());
    Bytes noObject = name("onMetaData");
    containerfixtures::append(noObject, number(1));
    EXPECT_FALSE(StreamDataMessage::legacyMetaDataOf(view(noObject)).has_value());
    Bytes cut = metaData("onMetaData", 0x03, {joinBytes({key("width"), number(640)})});
    // Five bytes take away the three-byte end marker and the last two bytes of the width, so the
    // number itself is cut short.
    cut.resize(cut.size() - 5);
    EXPECT_FALSE(StreamDataMessage::legacyMetaDataOf(view(cut)).has_value());
}

}  // namespace

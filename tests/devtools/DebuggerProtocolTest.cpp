// The debugger's bytes: the message buffer, the value records and the request reader,
// against byte tables of the wire format.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "devtools/debugger/DataRecorder.h"
#include "devtools/debugger/DebuggerProtocol.h"
#include "tests/devtools/DebuggerTestBytes.h"

namespace {

using namespace coreplayer;
using debuggertest::Bytes;
using debuggertest::concat;
using debuggertest::textBytes;

// Copies just the recorder's first length() bytes, so spare capacity never enters a comparison.
Bytes bytesOf(const DataRecorder& recorder) {
    return Bytes(recorder.data(), recorder.data() + recorder.length());
}

// The null C string and the empty text each leave a single zero byte, which gives the two zeros
// between the 1 that ends the 64-bit value and the 'h'.
TEST(DebuggerDataRecorder, WritesIntegersLeastSignificantFirstAndTextsWithOneZero) {
    DataRecorder out;
    out.writeU8(0xAB);
    out.writeU16(0x1234);
    out.writeU32(0x89ABCDEF);
    out.writeU64(0x0102030405060708ull);
    out.writeCString(nullptr);
    out.writeText("");
    out.writeCString("hi");
    EXPECT_EQ(bytesOf(out),
              (Bytes{0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 'h', 'i', 0}));
}

TEST(DebuggerDataRecorder, GrowsToTheRequestPlusTwiceTheLengthPlusSlackAndKeepsItsBytes) {
    DataRecorder out;
    EXPECT_EQ(out.capacity(), 1024);
    // 1000 bytes fit in the initial 1024, so this loop must not grow the block. The stored values
    // wrap at 256, and the check after the growth wraps the same way.
    for (int i = 0; i < 1000; ++i) out.writeU8(uint8_t(i));
    EXPECT_EQ(out.capacity(), 1024);
    // The argument is room wanted beyond the current length: 1000 + 100 passes 1024, so the block
    // grows to 100 + 2 * 1000 + 8192 = 10292.
    out.ensureCapacity(100);
    EXPECT_EQ(out.capacity(), 100 + 2000 + 8192);
    // Fatal on purpose, since the loop below reads 1000 bytes and must not run on a shorter
    // buffer.
    ASSERT_EQ(out.length(), 1000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(out.data()[i], uint8_t(i));
}

TEST(DebuggerDataRecorder, RemovesFromTheFrontAndClears) {
    DataRecorder out;
    out.writeBytes("abcdef", 6);
    out.removeFront(4);
    EXPECT_EQ(bytesOf(out), (Bytes{'e', 'f'}));
    // Two bytes are left and ten are asked for; the removal stops at empty instead of giving a
    // negative length.
    out.removeFront(10);
    EXPECT_EQ(out.length(), 0);
    // Puts a nonzero 7 in the first byte, so that the zero read after clear() shows the old
    // contents were wiped and not merely forgotten by the length.
    out.writeU32(7);
    out.clear();
    EXPECT_EQ(out.length(), 0);
    EXPECT_EQ(out.data()[0], 0) << "the block is zero-filled";
}

TEST(DebuggerMessages, FrameLengthCountsThePayloadAfterTheCode) {
    // PropertyValue: id, uint16 property index, value text "12".
    DataRecorder out;
    // The returned position has to reach endMessage, which can fill in the length only once the
    // payload is written. Here that is 8 + 2 + 3 = 13, with neither the length word nor the code
    // counted.
    const int32_t header = beginMessage(out, PlayerMessage::PropertyValue);
    out.writeU64(5);
    out.writeU16(0);
    out.writeText("12");
    endMessage(out, header);
    EXPECT_EQ(bytesOf(out), (Bytes{13, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, '1', '2', 0}));
}

TEST(DebuggerMessages, AWatchResultCountsTheNameInUtf8Bytes) {
    DataRecorder out;
    const int32_t header = beginMessage(out, PlayerMessage::WatchResult);
    for (int i = 0; i < 6; ++i) out.writeU16(0);
    // The 't' is no hex digit, so it ends the \xA9 escape before it; a letter from a to f there
    // would be taken into the escape.
    out.writeText("\xC3\xA9t\xC3\xA9");  // five bytes of UTF-8
    endMessage(out, header);
    // Six 16-bit fields make 12 bytes and the name adds five plus its zero, 18 in all. Counting
    // the three characters instead would give 16. The total fits the low byte of the length, so
    // one byte is enough to check.
    EXPECT_EQ(out.data()[0], 12 + 6);
}

// The body holds what follows the name in a record: a 16-bit type, 32-bit flags, then the value in
// the form its type calls for.
struct ValueRecordCase {
    const char* label;
    DebugValue value;
    Bytes body;
};

// An object's value is its 64-bit id, more fixed fields and a name text, while an absent object is
// just four 0xFF bytes with nothing after them. Numbers travel as their text here, unlike in
// writeFixedBody.
TEST(DebuggerMessages, ValueRecordsCarryParentNameTypeFlagsAndBody) {
    DebugValue clip = DebugValue::object(0x10, 6, false, "MovieClip");
    // The type is replaced after construction, so the record carries code 4 but keeps the layout
    // of an object.
    clip.type = DebugValueType::MovieClip;
    // Only the type is set, which leaves the value without an object and selects the short 0xFF
    // form.
    DebugValue goneClip;
    goneClip.type = DebugValueType::MovieClip;
    DebugValue noObject;
    noObject.type = DebugValueType::Object;
    const ValueRecordCase cases[] = {
        {"number", DebugValue::ofNumber(1.5, "1.5"), concat({{0, 0, 0, 0, 0, 0}, textBytes("1.5")})},
        {"boolean", DebugValue::ofBoolean(true), {1, 0, 0x20, 0, 0, 0, 1}},
        {"string", DebugValue::ofString("s"), concat({{2, 0, 0x20, 0, 0, 0}, textBytes("s")})},
        {"function object", DebugValue::object(0x0102030405060708ull, 2, true, "f"),
         concat({{3, 0, 0x20, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 2, 0, 0, 0, 1, 0, 0, 0}, textBytes("f")})},
        {"no object", noObject, {3, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"movie clip", clip,
         concat({{4, 0, 0x20, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0},
                 textBytes("MovieClip")})},
        {"gone movie clip", goneClip, {4, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"null", DebugValue::null(), {5, 0, 0x20, 0, 0, 0}},
        {"undefined", DebugValue(), {6, 0, 0x20, 0, 0, 0}},
    };
    for (const ValueRecordCase& c : cases) {
        DataRecorder out;
        // The number's flags are 0 to show both positions of the flags word.
        const uint32_t flags = c.value.type == DebugValueType::Number ? 0 : 0x20;
        writeVariable(out, 0x0A, "x", flags, c.value);
        // The shared prefix is the parent id 0x0A as eight bytes, then the name with its zero.
        const Bytes expected = concat({{0x0A, 0, 0, 0, 0, 0, 0, 0, 'x', 0}, c.body});
        EXPECT_EQ(bytesOf(out), expected) << c.label;
    }
}

// Member values use another encoding than variable records: a number is the eight bytes of its
// double, and an absent object is a zero id instead of 0xFF bytes. The result tells whether the
// type has a fixed form at all, so null returns true although it writes nothing, and a string
// returns false.
TEST(DebuggerMessages, FixedBodiesOfMemberValues) {
    DataRecorder out;
    ASSERT_TRUE(writeFixedBody(out, DebugValue::ofNumber(1.0, "1")));
    EXPECT_EQ(bytesOf(out), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F})) << "the double, low word first";
    out.clear();
    DebugValue noObject;
    noObject.type = DebugValueType::Object;
    ASSERT_TRUE(writeFixedBody(out, noObject));
    // The parentheses matter: Bytes(8, 0) is eight zeros, while braces would make the two bytes 8
    // and 0.
    EXPECT_EQ(bytesOf(out), Bytes(8, 0)) << "no object is id 0";
    out.clear();
    EXPECT_TRUE(writeFixedBody(out, DebugValue::null()));
    EXPECT_EQ(out.length(), 0);
    EXPECT_FALSE(writeFixedBody(out, DebugValue::ofString("s"))) << "strings go as member text";
}

// Type names and the boolean text match in either case. Text that is no number gives NaN, a
// boolean text other than true gives false, and an unknown type name gives undefined. The "inf"
// row matters because strtod would accept that spelling, while the parser takes only "Infinity".
TEST(DebuggerMessages, TypedValuesFromTheClient) {
    struct Case {
        const char* type;
        const char* text;
        DebugValueType expectedType;
        double number;
        bool boolean;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"number", "12.5", DebugValueType::Number, 12.5, false},
        {"NUMBER", "Infinity", DebugValueType::Number, INFINITY, false},
        {"number", "-Infinity", DebugValueType::Number, -INFINITY, false},
        {"number", "NaN", DebugValueType::Number, nan, false},
        {"number", "twelve", DebugValueType::Number, nan, false},
        {"number", "inf", DebugValueType::Number, nan, false},
        {"number", "", DebugValueType::Number, nan, false},
        {"Boolean", "TRUE", DebugValueType::Boolean, 0, true},
        {"boolean", "yes", DebugValueType::Boolean, 0, false},
        {"null", "anything", DebugValueType::Null, 0, false},
        {"date", "1", DebugValueType::Undefined, 0, false},
    };
    for (const Case& c : cases) {
        const DebugValue value = parseTypedValue(c.type, c.text);
        EXPECT_EQ(value.type, c.expectedType) << c.type << " " << c.text;
        if (c.expectedType == DebugValueType::Number) {
            // NaN never equals itself, so these rows need isnan instead of the equality check.
            if (std::isnan(c.number)) {
                EXPECT_TRUE(std::isnan(value.number)) << c.text;
            } else {
                EXPECT_EQ(value.number, c.number) << c.text;
            }
        }
        if (c.expectedType == DebugValueType::Boolean) {
            EXPECT_EQ(value.boolean, c.boolean) << c.text;
        }
    }
    // The table has no column for an expected text, so the string case stands alone; its UTF-8
    // bytes must come through unchanged.
    const DebugValue text = parseTypedValue("String", "caf\xC3\xA9");
    EXPECT_EQ(text.type, DebugValueType::String);
    EXPECT_EQ(text.text, "caf\xC3\xA9");
}

TEST(DebuggerRequests, ReadsPastTheEndGiveZeroAndAbsentTexts) {
    // GetFrame without its depth asks for depth 0.
    const uint8_t frame[] = {26, 0, 0, 0};
    // The four bytes hold only the code, so the second u32 finds nothing left and yields 0.
    RequestReader getFrame(frame, sizeof frame);
    EXPECT_EQ(getFrame.u32(), 26u);
    EXPECT_EQ(getFrame.u32(), 0u);

    // GetVariable: id, name, flags; the name has no zero byte before the end.
    const uint8_t variable[] = {25, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'};
    RequestReader getVariable(variable, sizeof variable);
    EXPECT_EQ(getVariable.u32(), 25u);
    EXPECT_EQ(getVariable.u64(), 1u);
    EXPECT_FALSE(getVariable.text().has_value());
    // After code and id only 'a' and 'b' remain, too few for a 32-bit value whether or not the
    // failed text used them up.
    EXPECT_EQ(getVariable.u32(), 0u);
    EXPECT_TRUE(getVariable.overran());

    // A complete SetOption: both texts present, nothing overran.
    const uint8_t option[] = {28, 0, 0, 0, 'k', 0, 'v', 0};
    RequestReader setOption(option, sizeof option);
    // Reads the code and drops it, to bring the reader to the first text.
    setOption.u32();
    EXPECT_EQ(setOption.text().value_or("absent"), "k");
    EXPECT_EQ(setOption.text().value_or("absent"), "v");
    // Has to be checked before the next line, which reads past the end deliberately.
    EXPECT_FALSE(setOption.overran());
    EXPECT_FALSE(setOption.text().has_value()) << "a text past the end is absent";
}

// The length word counts the payload alone, and next() hands out the code and payload without it.
// A length of 4 therefore yields an 8-byte message, and a length of 0 yields the bare 4-byte code.
TEST(DebuggerRequests, TheStreamIsCutIntoWholeRequestsAndALengthPastTheBoundBreaksIt) {
    RequestFramer framer;
    Bytes message;
    // Two requests, the second arriving a byte at a time.
    const Bytes first = {4, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0};
    const Bytes second = {0, 0, 0, 0, 53, 0, 0, 0};
    framer.append(first.data(), uint32_t(first.size()));
    ASSERT_EQ(framer.next(message), RequestFramer::Result::Message);
    EXPECT_EQ(message, (Bytes{24, 0, 0, 0, 1, 0, 0, 0}));
    // Feeds seven of the eight bytes, stopping before the last, so that both a partial length and
    // a partial code are seen to wait.
    for (size_t i = 0; i + 1 < second.size(); ++i) {
        framer.append(&second[i], 1);
        ASSERT_EQ(framer.next(message), RequestFramer::Result::NeedMore) << i;
    }
    framer.append(&second.back(), 1);
    ASSERT_EQ(framer.next(message), RequestFramer::Result::Message);
    EXPECT_EQ(message, (Bytes{53, 0, 0, 0}));
    EXPECT_EQ(framer.next(message), RequestFramer::Result::NeedMore);

    // The largest payload waits for its bytes; one byte more can never be a request.
    const Bytes largest = concat({debuggertest::u32Bytes(kMaxRequestPayload), {25, 0, 0, 0}});
    RequestFramer waiting;
    // Only the length and code are sent, so NeedMore shows that the bound itself is accepted
    // without supplying a payload of that size.
    waiting.append(largest.data(), uint32_t(largest.size()));
    EXPECT_EQ(waiting.next(message), RequestFramer::Result::NeedMore);
    const Bytes tooLong = debuggertest::u32Bytes(kMaxRequestPayload + 1);
    // Four bytes of length are enough for the refusal; the framer doesn't wait for a code.
    framer.append(tooLong.data(), uint32_t(tooLong.size()));
    EXPECT_EQ(framer.next(message), RequestFramer::Result::Oversized);
    // A request that was valid earlier is still refused, because the framer cannot tell where the
    // next frame would begin after a bad length.
    framer.append(second.data(), uint32_t(second.size()));
    EXPECT_EQ(framer.next(message), RequestFramer::Result::Oversized) << "broken for good";
    // A length whose frame would pass a signed 32-bit count.
    RequestFramer wrapping;
    // The length is 0xFFFFFFF9. Adding the 8 header bytes in 32 bits wraps to 1, and read as
    // signed it is -7, so either way it would slip under an upper bound.
    const Bytes wraps = {0xF9, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0};
    wrapping.append(wraps.data(), uint32_t(wraps.size()));
    EXPECT_EQ(wrapping.next(message), RequestFramer::Result::Oversized);
}

}  // namespace

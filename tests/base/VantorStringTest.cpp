/*
 * Tests a byte string that is in one of three states: no buffer, a shared empty buffer, or a
 * buffer of its own. The tests check which operations move it between those states, when a buffer
 * is reused or grown, and what text the append, format, compare and escape methods produce. Most
 * are tables of inputs with exact expected bytes. Raw buffers returned by the escaping and number
 * functions belong to the test, which frees them.
 */
#include "base/text/VantorString.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "base/memory/SystemAlloc.h"
#include "base/text/NumberText.h"

namespace Zunder {
namespace {

std::string textOf(const VantorString& s) {
    return s.buffer() ? std::string(s.buffer(), size_t(s.length())) : "<none>";
}

// A string of the given capacity holding `length` copies of 'a'.
VantorString filled(int capacity, int length) {
    VantorString s(capacity);
    for (int i = 0; i < length; ++i) s.appendChar('a');
    // Guards the growth tests: the preparation must not have grown the buffer itself. The length
    // can therefore be at most capacity - 1, with the last byte left for the terminator.
    EXPECT_EQ(s.capacity(), capacity);
    return s;
}

TEST(VantorString, NullAndEmptyTextShareTheEmptyBuffer) {
    VantorString fromNull(static_cast<const char*>(nullptr)), fromEmpty("");
    for (VantorString* s : {&fromNull, &fromEmpty}) {
        EXPECT_TRUE(s->isSharedEmpty());
        EXPECT_EQ(s->capacity(), 1);
        // The old pointer is kept so that its byte can be read after the append. Writing in place
        // would change the text of other empty strings that share this buffer.
        const char* shared = s->buffer();
        s->appendChar('x');
        EXPECT_NE(s->buffer(), shared);
        EXPECT_EQ(shared[0], 0) << "the shared empty byte was written";
        EXPECT_EQ(textOf(*s), "x");
    }
    VantorString appended("");
    appended.append("y");
    EXPECT_FALSE(appended.isSharedEmpty());
    EXPECT_EQ(textOf(appended), "y");
}

TEST(VantorString, CapacityConstructionAndStates) {
    VantorString none;
    EXPECT_EQ(none.buffer(), nullptr);
    // A capacity of zero allocates nothing and leaves the string without a buffer, like the
    // default constructor.
    VantorString zero(0);
    EXPECT_EQ(zero.buffer(), nullptr);
    VantorString sized(40);
    EXPECT_EQ(sized.capacity(), 40);
    EXPECT_EQ(sized.length(), 0);
    EXPECT_EQ(sized.buffer()[0], 0);
    // Clearing gives up the buffer and its capacity; it does not fall back to the shared empty
    // one.
    sized.clear();
    EXPECT_EQ(sized.buffer(), nullptr);
    EXPECT_EQ(sized.capacity(), 0);
}

TEST(VantorStringDeathTest, NegativeCapacityIsFatal) {
    // In this style the child process runs the test program afresh instead of continuing from a
    // fork, which holds up when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(VantorString s(-1), "");
}

TEST(VantorString, AssignReusesABufferThatFitsAndHonoursMaxLen) {
    VantorString s("hello world");
    const char* before = s.buffer();
    s.assign("abc", -1);
    EXPECT_EQ(s.buffer(), before);
    EXPECT_EQ(textOf(s), "abc");
    // The limit of 4 cuts the source, while -1 takes all of it.
    s.assign("abcdefghijklmnop", 4);
    EXPECT_EQ(textOf(s), "abcd");
    s.assign("abcdefghijklmnopqrstuvwxyz", -1);
    // 26 letters and the terminator: assigning sizes the buffer exactly, with no spare room.
    EXPECT_EQ(s.capacity(), 27);
    s.assign("xyz", 0);
    // A limit of 0 is empty text, so the string goes to the shared buffer.
    EXPECT_TRUE(s.isSharedEmpty());
}

TEST(VantorString, AssignFromItsOwnBytes) {
    VantorString s("0123456789");
    // Source and destination overlap in the same buffer, so the bytes must be moved in a way that
    // does not overwrite what is still to be read.
    s.assign(s.buffer() + 4, -1);
    EXPECT_EQ(textOf(s), "456789");
    VantorString t("ab");
    t.append(t.buffer());  // grows while reading from the old buffer
    EXPECT_EQ(textOf(t), "abab");
}

TEST(VantorString, CopiesKeepTheSourceState) {
    VantorString none, text("abc");
    VantorString copyOfNone(none), copyOfText(text);
    EXPECT_EQ(copyOfNone.buffer(), nullptr);
    EXPECT_EQ(textOf(copyOfText), "abc");
    EXPECT_NE(copyOfText.buffer(), text.buffer());
    // Copying a string without a buffer takes over that state, and the old buffer is dropped.
    copyOfText = none;
    EXPECT_EQ(copyOfText.buffer(), nullptr);
    // Self-assignment is tried without a buffer and, on the next line, with one, where freeing
    // first would lose the text.
    copyOfText = copyOfText;
    text = text;
    EXPECT_EQ(textOf(text), "abc");
}

TEST(VantorString, GrowthRule) {
    struct Case {
        int capacity, length;
        bool viaAppendChar;
        int grownCapacity;  // the old capacity when there is no growth
    };
    // The extra room is 256 bytes below a capacity of 1024 and half the capacity from there on.
    // With append the sum includes the terminator: 299 + 1 + 1 + 256 = 557 and 1499 + 1 + 1 + 750
    // = 2251. With appendChar it does not: 299 + 1 + 256 = 556. The two also differ in when they
    // grow: at length 298 of 300, append grows and appendChar does not.
    for (const Case c : {Case{1500, 1499, false, 2251},
                         {300, 299, false, 557},
                         {300, 298, false, 556},
                         {300, 298, true, 300},
                         {300, 299, true, 556},
                         {1024, 1023, true, 1023 + 1 + 512},
                         {1023, 1022, true, 1022 + 257}}) {
        VantorString s = filled(c.capacity, c.length);
        if (c.viaAppendChar)
            s.appendChar('b');
        else
            s.append("b");
        EXPECT_EQ(s.capacity(), c.grownCapacity)
            << c.capacity << "/" << c.length << " char " << c.viaAppendChar;
        EXPECT_EQ(s.length(), c.length + 1);
        EXPECT_EQ(s.buffer()[c.length], 'b');
        // The terminator must follow the new byte whether or not the buffer moved.
        EXPECT_EQ(s.buffer()[c.length + 1], 0);
    }
}

TEST(VantorString, AppendVariants) {
    VantorString s;
    // Null text adds nothing, even with no buffer to add to.
    s.append(nullptr);
    s.appendN(nullptr, 3);
    s.appendN("abcdef", 2);
    // The count is a limit, so "xy" ends at its terminator. The next call takes exactly three
    // characters and leaves the '!' out.
    s.appendN("xy", 10);
    s.appendThreeChars("Jan!");
    // The low byte alone is written, in upper case: 0x1AF gives "AF".
    s.appendHexByte(0x1AF);
    EXPECT_EQ(textOf(s), "abxyJanAF");
}

TEST(VantorString, AppendInteger) {
    struct Case {
        int64_t value;
        int radix;
        const char* text;
    };
    // Radix 10 alone gives a minus sign; other radixes show a negative value as its 64-bit
    // pattern, so -1 in radix 2 is 64 ones. A radix of 1 or 37 is outside 2 to 36 and adds
    // nothing. INT64_MIN matters because its magnitude does not fit the signed type.
    for (const Case c : {Case{-255, 16, "ffffffffffffff01"},
                         {-255, 10, "-255"},
                         {255, 37, ""},
                         {255, 1, ""},
                         {0, 2, "0"},
                         {0, 36, "0"},
                         {35, 36, "z"},
                         {5, 2, "101"},
                         {INT64_MIN, 10, "-9223372036854775808"},
                         {INT64_MAX, 10, "9223372036854775807"},
                         {-1, 2, "1111111111111111111111111111111111111111111111111111111111111111"}}) {
        VantorString s("");
        s.appendInteger(c.value, c.radix);
        EXPECT_EQ(textOf(s), c.text) << c.value << " radix " << c.radix;
    }
}

TEST(VantorString, AppendIntegerPadded) {
    struct Case {
        int value, digits;
        const char* text;
    };
    // The digit count is a minimum and never cuts. The sign counts as one of the characters and
    // the zeros go before it, so -5 padded to 3 is "0-5".
    for (const Case c : {Case{7, 2, "07"}, {123, 2, "123"}, {0, 3, "000"}, {5, 0, "5"}, {-5, 3, "0-5"}}) {
        VantorString s("");
        s.appendIntegerPadded(c.value, c.digits);
        EXPECT_EQ(textOf(s), c.text) << c.value;
    }
}

TEST(VantorString, FormatDirectives) {
    VantorString s;
    const char months[] = "Feb";
    struct Case {
        std::string expected;
        std::string actual;
    };
    auto formatted = [&](auto... arguments) {
        // Formatting replaces the previous text, so one string can serve all the cases. The result
        // is copied out at once, before the next call overwrites it.
        s.format(arguments...);
        return textOf(s);
    };
    // "%2" pads a number to two digits, while "%3" copies three characters of text. An unknown
    // directive such as "%q" prints nothing and uses up no argument, so the 5 still reaches "%d".
    // A '%' at the very end is dropped. "%c" keeps the low byte, 0x141 giving 'A', and "%x" widens
    // -1 to 64 bits.
    const Case cases[] = {
        {"07:30", formatted("%2:%2", 7, 30)},
        {"5", formatted("%q%d", 5)},
        {"ab", formatted("ab%")},
        {"-12|0", formatted("%d|%d", -12, 0)},
        {"ff|ffffffffffffffff", formatted("%x|%x", 255, -1)},
        {"0x1f", formatted("%p", reinterpret_cast<void*>(0x1f))},
        {"A t f", formatted("%c %b %b", 0x141, 3, 0)},
        {"[hi][]", formatted("[%s][%s]", "hi", static_cast<const char*>(nullptr))},
        {"Feb 100%", formatted("%3 %d%%", months, 100)},
        {"0.5 NaN -Infinity", formatted("%f %f %f", 0.5, std::nan(""), -INFINITY)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);

    s.format("x");
    s.appendFormat("-%d", 9);
    EXPECT_EQ(textOf(s), "x-9");
    s.appendFormat(nullptr);
    EXPECT_EQ(textOf(s), "x-9");
}

TEST(VantorString, NumberText) {
    struct Case {
        double value;
        const char* text;
    };
    // At most 15 significant digits are written, rounded: 123456789012345.6 ends in 346 and
    // 99999999999999.99 becomes a round 100000000000000. The exponent form starts at 1e15 upward
    // and at 0.000001 downward, while 0.00001 is still written in full. Negative zero loses its
    // sign.
    for (const Case c : {Case{0, "0"},
                         {-0.0, "0"},
                         {42, "42"},
                         {-2147483647, "-2147483647"},
                         {-2147483648.0, "-2147483648"},
                         {4294967296.0, "4294967296"},
                         {0.1, "0.1"},
                         {0.5, "0.5"},
                         {-1.25, "-1.25"},
                         {123.456, "123.456"},
                         {1.0 / 3, "0.333333333333333"},
                         {2.0 / 3, "0.666666666666667"},
                         {0.00001, "0.00001"},
                         {1.5e-7, "1.5e-7"},
                         {0.000001, "1e-6"},
                         {1e15, "1e+15"},
                         {1e21, "1e+21"},
                         {1.5e300, "1.5e+300"},
                         {123456789012345.6, "123456789012346"},
                         {99999999999999.99, "100000000000000"}}) {
        char* text = numberToText(c.value);
        EXPECT_STREQ(text, c.text) << c.value;
        systemFree(text);
    }
}

TEST(VantorString, TruncateAndCase) {
    VantorString s("Hello, World \xC9");
    // Lengths beyond the text or below zero are ignored, so all 14 bytes remain.
    s.truncate(100);
    s.truncate(-1);
    EXPECT_EQ(s.length(), 14);
    s.toUpperCase();
    // Case conversion touches ASCII letters only; the byte 0xC9 comes through both directions
    // unchanged.
    EXPECT_EQ(textOf(s), "HELLO, WORLD \xC9");
    s.toLowerCase();
    EXPECT_EQ(textOf(s), "hello, world \xC9");
    s.truncate(5);
    EXPECT_EQ(textOf(s), "hello");
    VantorString none;
    none.toUpperCase();
    EXPECT_EQ(none.buffer(), nullptr);
}

TEST(VantorString, CharCodeAt) {
    VantorString s("a\xE9");
    EXPECT_EQ(s.charCodeAt(0), 97);
    // Bytes are read as signed: 0xE9 is 233 - 256 = -23.
    EXPECT_EQ(s.charCodeAt(1), -23);
    // The bits are compared because a NaN never equals anything, itself included.
    EXPECT_EQ(std::bit_cast<uint64_t>(s.charCodeAt(2)), 0x7FFFFFFFFFFFFFFFull) << "the engine's own NaN";
    EXPECT_TRUE(std::isnan(s.charCodeAt(-1)));
    EXPECT_TRUE(std::isnan(VantorString().charCodeAt(0)));
}

TEST(VantorString, Substring) {
    struct Case {
        int start, end;
        const char* text;  // null: no buffer
    };
    // Unlike a half-open range, the end is inclusive here: 1 to 3 gives three bytes and 0 to 0
    // gives one. An end of -1 means the last byte. A negative start, a start after the end, or an
    // index equal to the length yields a string without a buffer, not an empty one.
    const VantorString s("abcde");
    for (const Case c : {Case{2, -1, "cde"},
                         {0, 0, "a"},
                         {1, 3, "bcd"},
                         {3, 2, nullptr},
                         {-1, 2, nullptr},
                         {5, -1, nullptr},
                         {0, 5, nullptr}}) {
        const VantorString part = s.substring(c.start, c.end);
        if (c.text) {
            EXPECT_EQ(textOf(part), c.text) << c.start << ".." << c.end;
        } else {
            EXPECT_EQ(part.buffer(), nullptr) << c.start << ".." << c.end;
        }
    }
    EXPECT_EQ(VantorString("").substring(0, -1).buffer(), nullptr);
}

TEST(VantorString, EqualityAndOrder) {
    VantorString cleared("x"), empty(""), a("a"), b("b"), a2("a");
    cleared.clear();
    // No buffer and empty text are unequal, yet neither sorts before the other, so equality cannot
    // be deduced from the order alone.
    EXPECT_FALSE(cleared.equals(empty));
    EXPECT_FALSE(cleared.lessThan(empty));
    EXPECT_FALSE(empty.lessThan(cleared));
    EXPECT_TRUE(cleared.equals(VantorString()));
    EXPECT_TRUE(cleared.lessThan(a));
    EXPECT_FALSE(a.lessThan(cleared));
    EXPECT_TRUE(a.equals(a2));
    EXPECT_TRUE(a.lessThan(b));
    EXPECT_FALSE(b.lessThan(a));
    EXPECT_FALSE(a.lessThan(a));

    // Null corresponds to having no buffer, and "" to empty text; the two are kept apart here as
    // well.
    EXPECT_TRUE(cleared.equalsCString(nullptr));
    EXPECT_FALSE(cleared.equalsCString(""));
    EXPECT_FALSE(a.equalsCString(nullptr));
    EXPECT_TRUE(a.equalsCString("a"));
    EXPECT_TRUE(a.equalsCString(a.buffer()));
    EXPECT_FALSE(a.equalsCString("A"));
}

TEST(VantorString, NewUrlEscaped) {
    struct Case {
        const char* text;
        bool strict;
        const char* escaped;
    };
    // Strict escaping also covers the space and the '/', which the other mode leaves alone.
    // Escaping goes byte by byte, so a three-byte character gives three groups and a cut sequence
    // needs no special treatment.
    for (const Case c : {Case{"a b/\xC3\xA9-.Z9", true, "a%20b%2F%C3%A9-.Z9"},
                         {"a b/\xC3\xA9-.Z9", false, "a b/%C3%A9-.Z9"},
                         {"\xE2\x82\xAC!", false, "%E2%82%AC!"},
                         {"x\xE2", true, "x%E2"}}) {
        char* escaped = VantorString(c.text).newUrlEscaped(c.strict);
        EXPECT_STREQ(escaped, c.escaped) << c.text;
        systemFree(escaped);
    }
    // Empty text gives null, not an allocated empty string.
    EXPECT_EQ(VantorString("").newUrlEscaped(true), nullptr);
}

TEST(VantorString, AppendUrlEncoded) {
    struct Case {
        const char* text;
        int version;
        bool spaceAsPlus;
        int options;
        const char* encoded;
    };
    // With version 9 and options 1 the text is turned into code-page bytes first: U+00E9 becomes
    // E9, and the euro sign becomes 80 as in Windows-1252. Version 5, or options 0, escapes the
    // UTF-8 bytes as they are.
    for (const Case c : {Case{"a b&c", 9, true, 0, "a+b%26c"},
                         {"a b", 9, false, 0, "a%20b"},
                         {"\xC3\xA9\xE2\x82\xAC", 9, false, 1, "%E9%80"},
                         {"\xC3\xA9", 5, false, 1, "%C3%A9"},
                         {"\xC3\xA9", 9, false, 0, "%C3%A9"}}) {
        VantorString s("");
        s.appendUrlEncoded(c.text, c.version, c.spaceAsPlus, c.options);
        EXPECT_EQ(textOf(s), c.encoded) << c.text;
    }
    VantorString s("");
    s.appendUrlEncoded(nullptr, 9, true, 1);
    EXPECT_EQ(textOf(s), "");
}

}  // namespace
}  // namespace Zunder

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/TestNumbers.h"
#include "tests/vm/ToplevelTestSupport.h"

namespace Quenvar {
namespace {

// ----- URI coding

struct UriCase {
    std::u16string input;
    bool component;
    std::u16string expected;
};

TEST_F(ToplevelTest, DecodeUriTable) {
    const std::vector<UriCase> cases = {
        {u"abc", false, u"abc"},
        {u"%41%62", false, u"Ab"},
        {u"%2F", false, u"%2F"},
        {u"%2f", false, u"%2f"},
        {u"%2F", true, u"/"},
        {u"%23%24%26%2B%2C%3A%3B%3D%3F%40", false, u"%23%24%26%2B%2C%3A%3B%3D%3F%40"},
        {u"%23%24%26%2B%2C%3A%3B%3D%3F%40", true, u"#$&+,:;=?@"},
        {u"%20", false, u" "},
        {u"%c3%A9", true, u"\u00E9"},
        {u"%E2%82%AC", false, u"\u20AC"},
        {u"%F0%9F%98%80", true, u"\U0001F600"},
        {u"%F4%8F%BF%BF", true, u"\U0010FFFF"},
        {u"\u20AC%41", true, u"\u20ACA"},
    };
    for (const UriCase& c : cases) {
        String* input = str(c.input);
        String* decoded =
            c.component ? Toplevel::decodeURIComponent(global, input) : Toplevel::decodeURI(global, input);
        EXPECT_EQ(text16(decoded), c.expected)
            << "component " << c.component << " case " << &c - cases.data();
    }
}

TEST_F(ToplevelTest, MalformedEscapesFailBothDecoders) {
    const std::vector<std::u16string> malformed = {
        u"%",      u"%4",     u"abc%",         u"%zz",    u"%4G",    u"%C3",
        u"%C3%41", u"%C3x9",  u"%C3%C3",       u"%80",    u"%BF%80", u"%F8%80%80%80%80",
        u"%FF",    u"%E2%82", u"%F4%90%80%80", u"%C0%80",
    };
    for (const std::u16string& text : malformed) {
        for (bool component : {false, true}) {
            const Raised error = raised([&] {
                String* input = str(text);
                component ? Toplevel::decodeURIComponent(global, input) : Toplevel::decodeURI(global, input);
            });
            EXPECT_EQ(error.classId, Toplevel::kURIErrorClass);
            EXPECT_EQ(error.errorId, 1052);
            const std::string function = component ? "decodeURIComponent" : "decodeURI";
            EXPECT_NE(error.message.find("passed to " + function + " function"), std::string::npos)
                << error.message;
        }
    }
}

TEST_F(ToplevelTest, EncodeUriTable) {
    const std::vector<UriCase> cases = {
        {u"aZ09-_.!~*'()", false, u"aZ09-_.!~*'()"},
        {u"aZ09-_.!~*'()", true, u"aZ09-_.!~*'()"},
        {u"#$&+,/:;=?@", false, u"#$&+,/:;=?@"},
        {u"#$&+,/:;=?@", true, u"%23%24%26%2B%2C%2F%3A%3B%3D%3F%40"},
        {u"a b%", false, u"a%20b%25"},
        {u"\u00E9", true, u"%C3%A9"},
        {u"\u20AC", false, u"%E2%82%AC"},
        {u"\U0001F600", true, u"%F0%9F%98%80"},
        {std::u16string(1, u'\0'), true, u"%00"},
        {u"\u007F\u0080", true, u"%7F%C2%80"},
        {u"", true, u""},
    };
    for (const UriCase& c : cases) {
        String* input = str(c.input);
        String* encoded =
            c.component ? Toplevel::encodeURIComponent(global, input) : Toplevel::encodeURI(global, input);
        EXPECT_EQ(text16(encoded), c.expected)
            << "component " << c.component << " case " << &c - cases.data();
    }
}

TEST_F(ToplevelTest, UnpairedSurrogatesFailBothEncoders) {
    const std::vector<std::u16string> unpaired = {
        std::u16string(1, char16_t(0xD800)),
        std::u16string{char16_t(0xD83D), u'a'},
        std::u16string{u'a', char16_t(0xDC00)},
        std::u16string{char16_t(0xDE00), char16_t(0xD83D)},
        std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
    };
    for (const std::u16string& text : unpaired) {
        for (bool component : {false, true}) {
            const Raised error = raised([&] {
                String* input = str(text);
                component ? Toplevel::encodeURIComponent(global, input) : Toplevel::encodeURI(global, input);
            });
            EXPECT_EQ(error.classId, Toplevel::kURIErrorClass);
            EXPECT_EQ(error.errorId, 1052);
            const std::string function = component ? "encodeURIComponent" : "encodeURI";
            EXPECT_NE(error.message.find("passed to " + function + " function"), std::string::npos)
                << error.message;
        }
    }
}

TEST_F(ToplevelTest, ComponentCodingRoundTripsEveryPlaneAndNullIsItsText) {
    std::u16string all;
    for (char16_t unit = 1; unit < 0x300; ++unit) all += unit;
    all += u"\uD7FF\uE000\uFFFF\U00010000\U0010FFFF";
    String* encoded = Toplevel::encodeURIComponent(global, str(all));
    EXPECT_EQ(text16(Toplevel::decodeURIComponent(global, encoded)), all);
    EXPECT_EQ(text16(Toplevel::decodeURI(global, nullptr)), u"null");
    EXPECT_EQ(text16(Toplevel::encodeURIComponent(global, nullptr)), u"null");
}

// ----- escape and unescape

TEST_F(ToplevelTest, EscapeTable) {
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"aZ09@*_+-./", u"aZ09@*_+-./"},   {u"a b", u"a%20b"},
        {u"~!#%", u"%7E%21%23%25"},         {u"\u00E9\u00FF", u"%E9%FF"},
        {u"\u0100\u20AC", u"%u0100%u20AC"}, {std::u16string(1, u'\0'), u"%00"},
        {u"\U0001F600", u"%uD83D%uDE00"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(text16(Toplevel::escape(global, str(input))), expected);
    EXPECT_EQ(text16(Toplevel::escape(global, nullptr)), u"null");
}

TEST_F(ToplevelTest, UnescapeTable) {
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"%u20AC", u"\u20AC"},
        {u"%u20ac!", u"\u20AC!"},
        {u"%41%e9", u"A\u00E9"},
        {u"%zz", u"%zz"},
        {u"%", u"%"},
        {u"%4", u"%4"},
        {u"a%", u"a%"},
        {u"%u12", u"%u12"},
        {u"%u004", u"%u004"},
        {u"%u0041", u"A"},
        {u"%u00zz", u"%u00zz"},
        {u"%%41", u"%A"},
        {u"%uD83D%uDE00", u"\U0001F600"},
        {u"plain", u"plain"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(text16(Toplevel::unescape(global, str(input))), expected)
            << std::string(input.begin(), input.end());
}

// ----- numbers

TEST_F(ToplevelTest, ParseIntTable) {
    struct Case {
        const char16_t* text;
        int32_t radix;
        double expected;
    };
    const Case cases[] = {
        {u"42", 0, 42},    {u"  -12abc", 0, -12},
        {u"+7", 10, 7},    {u"0x1F", 0, 31},
        {u"0X1f", 16, 31}, {u"0x1F", 10, 0},
        {u"010", 0, 10},   {u"z", 36, 35},
        {u"Zz", 36, 1295}, {u"101", 2, 5},
        {u"12", 1, kNaN},  {u"12", 37, kNaN},
        {u"", 0, kNaN},    {u"   ", 0, kNaN},
        {u"-", 0, kNaN},   {u"abc", 10, kNaN},
        {u"0x", 16, kNaN}, {u"3.9", 0, 3},
        {u"1e3", 0, 1},    {u"9007199254740993", 10, 9007199254740992},
    };
    for (const Case& c : cases) {
        const double parsed = Toplevel::parseInt(global, str(c.text), c.radix);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(parsed)) << std::u16string(c.text).size() << " radix " << c.radix;
        } else {
            EXPECT_EQ(parsed, c.expected) << "radix " << c.radix << " value " << parsed;
        }
    }
    // A null string is the text "null".
    EXPECT_EQ(Toplevel::parseInt(global, nullptr, 36), 1112745);
    EXPECT_TRUE(std::isnan(Toplevel::parseInt(global, nullptr, 10)));
}

TEST_F(ToplevelTest, ParseFloatTable) {
    const std::vector<std::pair<std::u16string, double>> cases = {
        {u"3.5abc", 3.5},
        {u"  -1e3", -1000},
        {u".5", 0.5},
        {u"Infinity", kInfinity},
        {u"-Infinity", -kInfinity},
        {u"Infinityx", kNaN},
        {u"abc", kNaN},
        {u"", kNaN},
        {u"  ", kNaN},
        {u"0x10", 0},
        {u"+2.5e-1z", 0.25},
    };
    for (const auto& [text, expected] : cases) {
        const double parsed = Toplevel::parseFloat(global, str(text));
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(parsed)) << std::string(text.begin(), text.end());
        } else {
            EXPECT_EQ(parsed, expected) << std::string(text.begin(), text.end());
        }
    }
    EXPECT_TRUE(std::isnan(Toplevel::parseFloat(global, nullptr)));
}

TEST_F(ToplevelTest, ParseFloatGathersDigitsPastTheNumberForOldContentOnly) {
    setCompatibility(0);
    EXPECT_EQ(Toplevel::parseFloat(global, str(u"1.2.3")), 12.3);
    setCompatibility(12);
    EXPECT_EQ(Toplevel::parseFloat(global, str(u"1.2.3")), 1.2);
}

TEST_F(ToplevelTest, NumberTests) {
    struct Case {
        double value;
        bool nan;
        bool finite;
    };
    const Case cases[] = {{0, false, true},          {-0.0, false, true},        {1e308, false, true},
                          {kInfinity, false, false}, {-kInfinity, false, false}, {kNaN, true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Toplevel::isNaN(global, c.value), c.nan) << c.value;
        EXPECT_EQ(Toplevel::isFinite(global, c.value), c.finite) << c.value;
    }
}

TEST_F(ToplevelTest, XmlNamesAndCompatibilityQueries) {
    EXPECT_TRUE(Toplevel::isXMLName(global, stringToAtom(str(u"a-b.c_1"))));
    EXPECT_TRUE(Toplevel::isXMLName(global, stringToAtom(str(u"_x"))));
    EXPECT_FALSE(Toplevel::isXMLName(global, stringToAtom(str(u"1a"))));
    EXPECT_FALSE(Toplevel::isXMLName(global, stringToAtom(str(u"a:b"))));
    EXPECT_FALSE(Toplevel::isXMLName(global, stringToAtom(str(u""))));
    EXPECT_FALSE(Toplevel::isXMLName(global, kUndefinedAtom));

    for (int32_t n : {661330, 574600, 504525, 12345}) EXPECT_FALSE(Toplevel::bugzilla(global, n)) << n;
    setCompatibility(12);
    for (int32_t n : {661330, 574600, 504525}) EXPECT_TRUE(Toplevel::bugzilla(global, n)) << n;
    EXPECT_FALSE(Toplevel::bugzilla(global, 12345));
    // Version 2 has 0xEEDF: bit 0x1000 and bit 0x8 but not 0x20000.
    setCompatibility(2);
    EXPECT_FALSE(Toplevel::bugzilla(global, 661330));
    EXPECT_FALSE(Toplevel::bugzilla(global, 574600));
    EXPECT_TRUE(Toplevel::bugzilla(global, 504525));
}

}  // namespace
}  // namespace Quenvar

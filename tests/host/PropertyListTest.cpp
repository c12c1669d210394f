/*
 * Feeds XML text to the property list reader and checks the values that come out, the text that is
 * refused, and the conversions to bool and int. The reader returns an optional value, and a
 * value's dictionary() gives a pointer that is tested before use, so the tests assert both before
 * looking inside. The serialization tests at the end go the other way, writing values and reading
 * them back for comparison. Small bodies are wrapped by one helper that supplies the document
 * header and root element.
 */
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <utility>

#include "host/foundation/NSPropertyListSerialization.h"
#include "host/foundation/PropertyList.h"

using host::PropertyListValue;
using host::readXmlPropertyList;

namespace {

// The body goes in as it stands, so callers escape special characters themselves. The address of
// the document type is in a reserved test domain, so a successful read cannot have depended on
// fetching it.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Test//DTD PLIST 1.0//EN\" "
           "\"http://invalid.test/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>";
}

TEST(PropertyList, EveryKindReadsFromItsElement) {
    auto value =
        readXmlPropertyList(plist("<dict>"
                                  "<key>s</key><string>a &amp; b</string>"
                                  "<key>t</key><true/><key>f</key><false/>"
                                  "<key>i</key><integer>-41</integer>"
                                  "<key>r</key><real>2.5</real>"
                                  "<key>a</key><array><string>x</string><integer>7</integer></array>"
                                  "<key>d</key><dict><key>inner</key><string>y</string></dict>"
                                  "</dict>"));
    ASSERT_TRUE(value && value->dictionary());
    const auto& dictionary = *value->dictionary();
    // The escaped ampersand arrives as a plain character.
    EXPECT_EQ(*dictionary.find("s"), PropertyListValue("a & b"));
    EXPECT_EQ(*dictionary.find("t"), PropertyListValue(true));
    EXPECT_EQ(*dictionary.find("f"), PropertyListValue(false));
    EXPECT_EQ(*dictionary.find("i"), PropertyListValue(int64_t{-41}));
    EXPECT_EQ(*dictionary.find("r"), PropertyListValue(2.5));
    EXPECT_EQ(*dictionary.find("a"), PropertyListValue(host::PropertyListArray{"x", 7}));
    EXPECT_EQ(*dictionary.find("d")->dictionary()->find("inner"), PropertyListValue("y"));
    // A missing key gives a null pointer, which is why the lookups above may be dereferenced only
    // for keys known to be there.
    EXPECT_EQ(dictionary.find("absent"), nullptr);
    std::vector<std::string> order;
    for (const auto& [key, entry] : dictionary.entries()) order.push_back(key);
    // Entries keep the order of the document and are not sorted by key.
    EXPECT_EQ(order, (std::vector<std::string>{"s", "t", "f", "i", "r", "a", "d"}));
}

TEST(PropertyList, ALaterDuplicateKeyReplacesTheValueInPlace) {
    auto value = readXmlPropertyList(plist(
        "<dict><key>k</key><string>1</string><key>m</key><true/><key>k</key><string>2</string></dict>"));
    ASSERT_TRUE(value && value->dictionary());
    // Three keys in the text leave two entries. The value of k becomes "2" but its place stays
    // first, ahead of m.
    ASSERT_EQ(value->dictionary()->entries().size(), 2u);
    EXPECT_EQ(value->dictionary()->entries()[0].first, "k");
    EXPECT_EQ(*value->dictionary()->find("k"), PropertyListValue("2"));
}

// A key is matched against those before it without walking them: a 160,000-key
// dictionary (some 4 MB) reads in well under a second of this thread's processor time
// (a walk would take minutes; wall time would measure the machine's load), its
// duplicates still replacing the first value in place.
TEST(PropertyList, AHugeDictionaryReadsInLinearTime) {
    constexpr int kKeys = 160000;
    std::string body = "<dict>";
    for (int i = 0; i < kKeys; ++i)
        body += "<key>key" + std::to_string(i) + "</key><integer>" + std::to_string(i) + "</integer>";
    // Repeats one early key at the very end, so the match has to reach back over nearly the whole
    // dictionary. The entry count must stay at 160,000 with key7 still at index 7.
    body += "<key>key7</key><string>again</string></dict>";
    const auto threadTime = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto start = threadTime();
    auto value = readXmlPropertyList(plist(body));
    // Taken before the checks, so their cost is not measured.
    const auto elapsed = threadTime() - start;
    ASSERT_TRUE(value && value->dictionary());
    const auto& dictionary = *value->dictionary();
    ASSERT_EQ(dictionary.entries().size(), size_t{kKeys});
    EXPECT_EQ(dictionary.entries()[7].first, "key7");
    EXPECT_EQ(*dictionary.find("key7"), PropertyListValue("again"));
    EXPECT_EQ(*dictionary.find("key159999"), PropertyListValue(int64_t{159999}));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST(PropertyList, DocumentsThatAreNotPropertyListsGiveNothing) {
    // In turn: no XML, a wrong root element, a key without a value, a string where a key belongs,
    // digits followed by other text, a real that is no number, a date, two top-level values, and
    // blank content. One such flaw anywhere makes the whole document give nothing, not a partial
    // value.
    for (const std::string& text : {
             std::string("not xml"),
             std::string("<root><dict/></root>"),
             plist("<dict><key>k</key></dict>"),
             plist("<dict><string>k</string><string>v</string></dict>"),
             plist("<integer>12x</integer>"),
             plist("<real>abc</real>"),
             plist("<date>2020-01-01T00:00:00Z</date>"),
             plist("<dict/><dict/>"),
             plist("  "),
         })
        EXPECT_FALSE(readXmlPropertyList(text)) << text;
    // These arrays are well formed and properly closed, so the refusal comes from their depth
    // alone: the reader limits nesting to fewer than 300 levels.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<array>";
    for (int i = 0; i < 300; ++i) deep += "</array>";
    EXPECT_FALSE(readXmlPropertyList(plist(deep)));
}

TEST(PropertyList, BoolAndIntValuesAnswerAsTheStringAndNumberObjectsDo) {
    struct Case {
        PropertyListValue value;
        bool boolValue;
        int32_t intValue;
    };
    // The two answers follow separate rules. For an int, a string gives its leading number after
    // blanks and a sign, so "  -12abc" gives -12 and "YES" gives 0, while for a bool "YES" is
    // true. Numbers beyond the int32 range are clamped to its ends, so 5000000000 becomes
    // INT32_MAX, and reals lose their fraction towards zero, so -2.9 becomes -2. Not-a-number is
    // true yet gives 0, and an array gives false and 0 even when it has elements.
    const Case cases[] = {
        {"41", true, 41},
        {"  -12abc", true, -12},
        {"+7", true, 7},
        {"YES", true, 0},
        {"yes", true, 0},
        {"true", true, 0},
        {"T", true, 0},
        {"NO", false, 0},
        {"false", false, 0},
        {"0", false, 0},
        {"007", true, 7},
        {"", false, 0},
        {"99999999999", true, INT32_MAX},
        {"-99999999999", true, INT32_MIN},
        {true, true, 1},
        {false, false, 0},
        {int64_t{0}, false, 0},
        {int64_t{5000000000}, true, INT32_MAX},
        {2.9, true, 2},
        {-2.9, true, -2},
        {0.0, false, 0},
        {std::nan(""), true, 0},
        {host::PropertyListArray{"1"}, false, 0},
    };
    for (const Case& c : cases) {
        // Cases that are not strings, the array among them, are all labelled "number" in a failure
        // message.
        EXPECT_EQ(c.value.boolValue(), c.boolValue) << (c.value.string() ? *c.value.string() : "number");
        EXPECT_EQ(c.value.intValue(), c.intValue) << (c.value.string() ? *c.value.string() : "number");
    }
}

}  // namespace

namespace {

// What is written reads back as the same value, whatever it holds.
TEST(PropertyListSerialization, AValueWrittenAsXmlReadsBackTheSame) {
    host::PropertyListDictionary inner;
    // The markup characters in both key and value have to be escaped on writing, or the text would
    // not parse back.
    inner.set("<tag>", "a & b > c");
    host::PropertyListDictionary outer;
    outer.set("s", "text");
    outer.set("t", true);
    outer.set("f", false);
    // This is one beyond the range in which a double holds each integer exactly, so a detour
    // through double would come back as -9007199254740992.
    outer.set("i", int64_t{-9007199254740993});
    // Has no exact binary form, so the writer must print enough digits for the reader to arrive at
    // the same double.
    outer.set("r", 0.1);
    outer.set("a", host::PropertyListArray{"x", 7, host::PropertyListArray{}});
    outer.set("d", inner);
    outer.set("e", host::PropertyListDictionary{});
    // The last two values show that the top level need not be a dictionary.
    for (const PropertyListValue& value :
         {PropertyListValue(outer), PropertyListValue("only"), PropertyListValue(1e300)}) {
        const std::optional<std::string> data =
            host::NSPropertyListSerialization::dataWithPropertyList_format_options_error(
                std::any(value), host::NSPropertyListXMLFormat_v1_0);
        ASSERT_TRUE(data);
        EXPECT_EQ(*data, host::xmlPropertyListText(value));
        const std::optional<PropertyListValue> read = readXmlPropertyList(*data);
        ASSERT_TRUE(read) << *data;
        EXPECT_EQ(*read, value) << *data;
    }
}

TEST(PropertyListSerialization, OnlyPropertyListsInTheXmlFormatAreValidAndWritten) {
    using host::NSPropertyListSerialization;
    // The std::any has to hold a PropertyListValue itself. In this test the name hides the helper
    // function plist.
    const std::any plist = PropertyListValue("x");
    const std::any other = 42;
    EXPECT_TRUE(NSPropertyListSerialization::propertyList_isValidForFormat(
        plist, host::NSPropertyListXMLFormat_v1_0));
    // The first two objects are refused for what they hold, an int and nothing at all. The third
    // is the valid object from above, refused for its format alone.
    for (const auto& [object, format] : {std::pair{other, host::NSPropertyListXMLFormat_v1_0},
                                         std::pair{std::any(), host::NSPropertyListXMLFormat_v1_0},
                                         std::pair{plist, host::NSPropertyListBinaryFormat_v1_0}}) {
        EXPECT_FALSE(NSPropertyListSerialization::propertyList_isValidForFormat(object, format));
        EXPECT_FALSE(NSPropertyListSerialization::dataWithPropertyList_format_options_error(object, format));
    }
}

}  // namespace

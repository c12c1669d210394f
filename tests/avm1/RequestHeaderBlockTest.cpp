// The header block of legacy loads and the blend-mode and pixel-format lookups.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/natives/RequestHeaderBlock.h"
#include "display/node/BlendModeNames.h"
#include "tests/avm1/LegacyRuntimeFixture.h"

namespace avm1 {

namespace {

class RequestHeaderBlockTest : public LegacyRuntimeTest {
protected:
    // An Array of the texts; "#n" stands for the number n.
    ScriptObject* pairs(const std::vector<std::string>& items) {
        ScriptObject* array = player->createArray(0);
        for (const std::string& item : items)
            array->appendElement(item[0] == '#' ? number(std::stod(item.substr(1))) : text(item.c_str()), 0);
        return array;
    }
    std::string block(const std::vector<std::string>& items, const char* contentType = nullptr,
                      bool* given = nullptr, const HeaderNameChecker* checker = nullptr) {
        return buildRequestHeaderBlock(contentType, object(pairs(items)), nullptr, checker, given);
    }
};

constexpr const char* kForm = "application/x-www-form-urlencoded";

TEST_F(RequestHeaderBlockTest, AcceptedHeadersFollowTheContentTypeLastFirst) {
    struct Case {
        std::vector<std::string> pairs;
        const char* contentType;
        std::string block;
        bool given;
    };
    const std::string form = kForm;
    const Case cases[] = {
        {{}, nullptr, form, false},
        {{}, "", form, false},
        {{"X-A", "1", "X-B", "2"}, nullptr, form + "\r\nX-B: 2\r\nX-A: 1", false},
        {{"Content-Type", "text/xml"}, nullptr, "text/xml", true},
        {{"content-type", "text/xml", "X-A", "1"}, "text/plain", "text/xml\r\nX-A: 1", true},
        {{}, "text/plain", "text/plain", true},
        // The same name in any case keeps its first place with the later value.
        {{"X-A", "1", "X-B", "2", "x-a", "3"}, nullptr, form + "\r\nX-B: 2\r\nX-A: 3", false},
        // The stored name keeps its underscores.
        {{"X_Custom", "v"}, nullptr, form + "\r\nX_Custom: v", false},
        // Pairs with an empty or non-text part, and a lone name, are skipped.
        {{"X-A", "", "", "1", "X-B", "#5", "X-C"}, nullptr, form, false},
        {{"X-A", "a b ~"}, nullptr, form + "\r\nX-A: a b ~", false},
    };
    for (const Case& c : cases) {
        bool given = !c.given;
        EXPECT_EQ(block(c.pairs, c.contentType, &given), c.block) << c.block;
        EXPECT_EQ(given, c.given) << c.block;
    }
}

TEST_F(RequestHeaderBlockTest, InvalidAndRefusedHeadersAreLeftOutWithoutAContext) {
    const std::string form = kForm;
    const std::vector<std::vector<std::string>> refused = {
        {"X-A", "1\r\nX-Injected: 2"}, {"X-A", "1\n"},    {"X-A", "caf\xC3\xA9"},
        {"X-A", "tab\there"},          {"X A", "1"},      {"X:A", "1"},
        {"Content_Length", "5"},       {"sec-foo", "1"},  {"HOST", "evil"},
        {"User-Agent", "me"},          {"Cookie", "a=b"}, {"Referer", "x"},
    };
    for (const auto& pair : refused) {
        std::vector<std::string> items = pair;
        items.insert(items.end(), {"X-Kept", "yes"});
        EXPECT_EQ(block(items), form + "\r\nX-Kept: yes") << pair[0] << " " << pair[1];
    }
    bool given = true;
    EXPECT_EQ(block({}, "text/plain\r\nX-Injected: 1", &given), form);
    EXPECT_FALSE(given);
}

TEST_F(RequestHeaderBlockTest, ACheckerDecidesTheNamesInsteadOfTheList) {
    std::vector<std::string> asked;
    const HeaderNameChecker checker = [&](const std::string& name) {
        asked.push_back(name);
        return name == "X-No";
    };
    const std::string form = kForm;
    EXPECT_EQ(block({"Host", "h", "X_No", "1", "X-Yes", "2"}, nullptr, nullptr, &checker),
              form + "\r\nX-Yes: 2\r\nHost: h");
    EXPECT_EQ(asked, (std::vector<std::string>{"Host", "X-No", "X-Yes"}));
    // Line breaks and colons stay refused whatever the checker says.
    EXPECT_EQ(block({"X:A", "1", "X-B", "1\r\n"}, nullptr, nullptr, &checker), form);
}

TEST_F(RequestHeaderBlockTest, BlendModesParseByNumberAndExactName) {
    struct Case {
        const char* value;
        int32_t mode;  // -1: refused
    };
    const Case cases[] = {
        {"'hardlight", 14}, {"'opaque", 0}, {"'normal", 1}, {"'Normal", -1}, {"'shader", -1},  {"15", 15},
        {"0", -1},          {"16", -1},     {"3.9", 3},     {"-1", -1},      {"undefined", 1}, {"null", 1},
    };
    for (const Case& c : cases) {
        int32_t mode = -1;
        const bool parsed = parseBlendMode(*player, value(c.value), mode);
        EXPECT_EQ(parsed, c.mode >= 0) << c.value;
        EXPECT_EQ(mode, c.mode) << c.value;
    }
    int32_t mode = 7;
    EXPECT_FALSE(parseBlendMode(*player, object(player->createObject(0)), mode));
    EXPECT_EQ(mode, 7);
    EXPECT_STREQ(coreplayer::blendModeName(0), "opaque");
    EXPECT_STREQ(coreplayer::blendModeName(14), "hardlight");
    EXPECT_EQ(coreplayer::blendModeName(15), nullptr);
}

TEST_F(RequestHeaderBlockTest, PixelFormatBits) {
    EXPECT_EQ(bitsPerPixelOfFormat(0), 16);
    EXPECT_EQ(bitsPerPixelOfFormat(1), 32);
    EXPECT_EQ(bitsPerPixelOfFormat(2), 32);
    EXPECT_EQ(bitsPerPixelOfFormat(3), 0);
    EXPECT_EQ(bitsPerPixelOfFormat(-1), 0);
}

}  // namespace

}  // namespace avm1

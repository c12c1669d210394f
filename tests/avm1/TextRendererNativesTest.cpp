// The legacy TextRenderer natives (2150 and 2151) on a loaded root movie: the switches
// as a script reads and sets them, maxLevel's three values, and the CSM rows a table of
// objects gives the root movie's entry, with the argument lists that change nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/avm1/MovieClipNativesFixture.h"
#include "text/classic/maravex/CSMTable.h"

namespace avm1 {

namespace {

enum : uint64_t {
    kSetTable = 0,
    kGetAntiAliasType = 2,
    kSetAntiAliasType = 3,
    kGetMaxLevel = 4,
    kSetMaxLevel = 5,
    kGetDisplayMode = 10,
    kSetDisplayMode = 11,
};

class TextRendererNativesTest : public MovieClipNativesTest {
protected:
    void SetUp() override {
        MovieClipNativesTest::SetUp();
        load(version(9));
    }
    static sw::MovieDescription version(int swfVersion) {
        sw::MovieDescription description;
        description.version = swfVersion;
        description.frames.push_back(sw::Frame{});
        return description;
    }
    ScriptAtom renderer(uint64_t index, ValueList args = {}) {
        return callHandler(textRenderingNativeHandler, ScriptAtom::undefined(), index, args);
    }
    ScriptAtom renderer(uint64_t index, std::initializer_list<ScriptAtom> args) {
        ValueList list;
        for (ScriptAtom value : args) list.items[list.count++] = value;
        return renderer(index, list);
    }
    // An Array of objects with the number members given (a null entry is the number 5).
    ScriptAtom table(const std::vector<std::vector<std::pair<const char*, double>>>& rows) {
        ScriptObject* array = player->createArray(0);
        for (const auto& row : rows) {
            if (row.empty()) {
                array->appendElement(number(5), 0);
                continue;
            }
            ScriptObject* element = player->createObject(0);
            for (auto [memberName, value] : row) element->setMember(name(memberName), number(value), 0);
            array->appendElement(element->atom(), 0);
        }
        return array->atom();
    }
    // "size/colour/inside/outside" of each row of the root movie's entry.
    std::vector<std::string> rows(const char* font, uint32_t style) {
        std::vector<std::string> out;
        textclassic::CSMFontEntry* entry = movie->getCSMTable()->findEntry(font, style);
        if (!entry || entry->style != style) return {"none"};
        for (const textclassic::CSMRow& row : entry->rows) {
            char line[64];
            std::snprintf(line, sizeof line, "%g/%u/%g/%g", row.fontSize, row.colourType, row.insideCutoff,
                          row.outsideCutoff);
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(TextRendererNativesTest, TheSwitchesReadBackAsSet) {
    EXPECT_EQ(textOf(renderer(kGetAntiAliasType)), "default");
    EXPECT_EQ(textOf(renderer(kGetMaxLevel)), "4");
    EXPECT_EQ(textOf(renderer(kGetDisplayMode)), "crt");
    const std::pair<const char*, const char*> antiAlias[] = {
        {"on", "on"}, {"off", "off"}, {"default", "default"}, {"sharp", "off"}, {"ON", "off"}};
    for (auto [given, read] : antiAlias) {
        SCOPED_TRACE(given);
        renderer(kSetAntiAliasType, {text(given)});
        EXPECT_EQ(textOf(renderer(kGetAntiAliasType)), read);
    }
    EXPECT_EQ(movie->antiAliasOverride, 0);
    renderer(kSetAntiAliasType, {});
    EXPECT_EQ(textOf(renderer(kGetAntiAliasType)), "off") << "no argument changes nothing";

    // Only 3, 4 and 7 are kept; a text converts first.
    const std::pair<ScriptAtom, const char*> levels[] = {
        {number(3), "3"}, {number(5), "3"}, {number(7.9), "7"}, {text("4"), "4"}, {number(-1), "4"}};
    for (auto [given, read] : levels) {
        renderer(kSetMaxLevel, {given});
        EXPECT_EQ(textOf(renderer(kGetMaxLevel)), read);
    }
    renderer(kSetDisplayMode, {text("lcd")});
    EXPECT_EQ(textOf(renderer(kGetDisplayMode)), "crt");
}

TEST_F(TextRendererNativesTest, ATableGivesTheRootMoviesEntryItsRows) {
    renderer(kSetTable,
             {text("Arial"), text("bold"), text("light"),
              table({{{"fontSize", 20}, {"insideCutoff", 0.75}}, {}, {{"outsideCutoff", -0.25}}})});
    EXPECT_EQ(rows("Arial", 1), (std::vector<std::string>{"20/1/0.75/-0.56", "16/1/0.5/-0.25"}))
        << "defaults fill what an object lacks; a number entry gives no row";
    renderer(1, {text("Arial"), text("bolditalic"), text("dark"), table({{{"fontSize", 12}}})});
    EXPECT_EQ(rows("Arial", 3), (std::vector<std::string>{"12/0/0.5/-0.56"})) << "method 1 is the same";
    renderer(kSetTable, {text("Arial"), text("Bold"), text("dark"), table({{{"fontSize", 30}}})});
    EXPECT_EQ(rows("Arial", 0), (std::vector<std::string>{"30/0/0.5/-0.56"})) << "an unknown style is normal";

    // Lists that change nothing: too few arguments, a font name that is no text, a table
    // that is no object.
    const ScriptAtom kept = table({{{"fontSize", 40}}});
    renderer(kSetTable, {text("Arial"), text("bold"), text("light")});
    renderer(kSetTable, {number(1), text("bold"), text("light"), kept});
    renderer(kSetTable, {text("Arial"), text("bold"), text("light"), number(3)});
    EXPECT_EQ(rows("Arial", 1), (std::vector<std::string>{"20/1/0.75/-0.56", "16/1/0.5/-0.25"}));
    // An object that is no Array empties the entry.
    ScriptObject* plain = player->createObject(0);
    renderer(kSetTable, {text("Arial"), text("bold"), text("light"), plain->atom()});
    EXPECT_EQ(rows("Arial", 1), std::vector<std::string>{});
}

}  // namespace

}  // namespace avm1

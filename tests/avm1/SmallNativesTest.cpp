// The small legacy natives: Button's display attributes on the display object its
// receiver represents (tabIndex, depth, scale9Grid by content version, cacheAsBitmap,
// blendMode), and the platform queries this player answers negatively (the movie
// display query, the text input method, the redraw-region switch).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "tests/avm1/MovieClipNativesFixture.h"

namespace avm1 {
namespace smallnativestest {
namespace {

// Each value goes through callHandler to buttonNativeHandler as the index of the native to run, so
// the numbers must match those the handler knows.
enum : uint64_t {
    kConstructor = 0,
    kGetTabIndex = 1,
    kSetTabIndex = 2,
    kGetDepth = 3,
    kGetScale9Grid = 4,
    kSetScale9Grid = 5,
    kGetCacheAsBitmap = 8,
    kSetCacheAsBitmap = 9,
    kGetBlendMode = 10,
    kSetBlendMode = 11,
};

class SmallNativesTest : public MovieClipNativesTest {
protected:
    // The base fixture has to be set up before load() is called, and the clips must be loaded
    // before any test uses button(), whose receiver is outer().
    void SetUp() override {
        MovieClipNativesTest::SetUp();
        load(nestedClips(10));
        installGeometryPackage();
    }
    // The handler sees the argument count as well as the values, so an empty list is a different
    // call from a list holding one undefined. The tabIndex test depends on that difference.
    ScriptAtom button(uint64_t index, std::initializer_list<ScriptAtom> args = {}) {
        ValueList list;
        for (ScriptAtom value : args) list.items[list.count++] = value;
        return callHandler(buttonNativeHandler, clipValue(outer()), index, list);
    }
    std::string shown(ScriptAtom value) {
        return value.isUndefined() ? "undefined" : textOfAtom(player.get(), value);
    }
    // Looks at own members only. "none" means no object or no such member, while "undefined" means
    // the member exists and holds undefined.
    std::string member(ScriptAtom value, const char* name) {
        ScriptObject* found = objectOf(value);
        ScriptMember* slot = found ? found->findOwnMemberByName(name) : nullptr;
        return slot ? shown(slot->value.get()) : "none";
    }
    std::string gridText() {
        const ScriptAtom grid = button(kGetScale9Grid);
        return member(grid, "x") + " " + member(grid, "y") + " " + member(grid, "width") + " " +
               member(grid, "height");
    }
};

TEST_F(SmallNativesTest, ButtonAttributesActOnTheDisplayObject) {
    EXPECT_EQ(shown(button(kGetTabIndex)), "undefined");
    // The fraction is dropped, so 3.9 is stored as 3.
    button(kSetTabIndex, {number(3.9)});
    EXPECT_EQ(shown(button(kGetTabIndex)), "3");
    button(kSetTabIndex, {});
    EXPECT_EQ(shown(button(kGetTabIndex)), "3") << "no argument changes nothing";
    // An explicit undefined clears the index, unlike the call without arguments above.
    button(kSetTabIndex, {ScriptAtom::undefined()});
    EXPECT_EQ(shown(button(kGetTabIndex)), "undefined");

    // Scripts see a depth 16384 below the one in the display list, so a clip at display depth 1
    // reads as -16383.
    EXPECT_EQ(shown(button(kGetDepth)), std::to_string(outer()->depth - 16384));

    // The rectangle is given as xMin, xMax, yMin, yMax in twips, 20 to the pixel. The script sees
    // 20/20 = 1, 40/20 = 2, a width of (220-20)/20 = 10 and a height of (140-40)/20 = 5.
    outer()->setScale9Grid(Zunder::SRECT{20, 220, 40, 140});
    EXPECT_EQ(gridText(), "1 2 10 5");

    EXPECT_EQ(shown(button(kGetCacheAsBitmap)), "false");
    button(kSetCacheAsBitmap, {number(1)});
    EXPECT_EQ(shown(button(kGetCacheAsBitmap)), "true");

    button(kSetBlendMode, {text("multiply")});
    EXPECT_EQ(shown(button(kGetBlendMode)), "multiply");
    // An unknown name keeps the current mode instead of resetting it to a default.
    button(kSetBlendMode, {text("no such mode")});
    EXPECT_EQ(shown(button(kGetBlendMode)), "multiply");
}

TEST_F(SmallNativesTest, Scale9GridIsLeftAloneInContentBeforeSwf8) {
    // The grid is set on the clip directly, so there is a value to preserve before the version is
    // lowered.
    outer()->setScale9Grid(Zunder::SRECT{20, 220, 40, 140});
    movie->swfVersion = 7;
    EXPECT_EQ(shown(button(kGetScale9Grid)), "undefined");
    ScriptObject* rect = player->createObject(0);
    // Storing the object as a global member keeps it reachable for the collector while its fields
    // are added.
    player->getGlobalObject()->setMember(name("keptRect"), object(rect), 0);
    for (const char* field : {"x", "y", "width", "height"}) rect->setNumberMember(field, 1);
    button(kSetScale9Grid, {object(rect)});
    // The getter gives undefined at version 7, so the version must go back up before the grid can
    // be read. Had the setter acted, the text would be "1 1 1 1".
    movie->swfVersion = 10;
    EXPECT_EQ(gridText(), "1 2 10 5") << "the grid stayed";
}

TEST_F(SmallNativesTest, TheButtonConstructorOnlyMakesPlainObjectsButtons) {
    ScriptObject* prototype = player->createObject(0);
    ScriptObject* made = player->createObject(0);
    player->getGlobalObject()->setMember(name("keptButton"), object(made), 0);
    // The prototype is linked before the constructor runs, because that is where the accessors are
    // expected to appear.
    made->setMember(name("__proto__"), object(prototype), 0);
    callHandler(buttonNativeHandler, object(made), kConstructor, {}, false);
    EXPECT_EQ(made->kind, 0) << "not constructing";
    callHandler(buttonNativeHandler, object(made), kConstructor, {}, true);
    EXPECT_EQ(made->kind, 3);
    EXPECT_NE(prototype->findOwnMemberByName("tabIndex"), nullptr) << "the accessor is on the prototype";
}

TEST_F(SmallNativesTest, PlatformQueriesAnswerNegatively) {
    ScriptAtom yes;
    yes.setBoolean(1);
    struct Case {
        uint64_t index;
        const char* argument;  // as `value` reads it; null for none
        const char* expected;
    };
    // The first column is the native's index. A leading quote marks a text argument, so "'on"
    // passes the text "on".
    const Case cases[] = {
        {0, nullptr, "false"},     {1, "'on", "false"},   {2, nullptr, "UNKNOWN"},   {3, "'KOREAN", "false"},
        {4, "'composed", "false"}, {5, nullptr, "false"}, {6, nullptr, "undefined"},
    };
    for (const Case& c : cases) {
        ValueList list;
        if (c.argument) list.items[list.count++] = value(c.argument);
        EXPECT_EQ(shown(callHandler(textInputMethodNativeHandler, ScriptAtom::undefined(), c.index, list)),
                  c.expected)
            << c.index;
    }
    // Index 1 is asked again with a real boolean in place of the text "on", and the answer is
    // still false.
    ValueList flag;
    flag.items[flag.count++] = yes;
    EXPECT_EQ(shown(callHandler(textInputMethodNativeHandler, ScriptAtom::undefined(), 1, flag)), "false");

    // The movie display query answers only for a movie shown in a view; none shows this one.
    EXPECT_EQ(shown(callHandler(movieDisplayQueryNativeHandler, ScriptAtom::undefined(), 0, {})),
              "undefined");
    // The redraw regions need a debugger player.
    callHandler(redrawRegionNativeHandler, ScriptAtom::undefined(), 1, flag);
    EXPECT_FALSE(player->showRedrawRegions);
}

}  // namespace
}  // namespace smallnativestest
}  // namespace avm1

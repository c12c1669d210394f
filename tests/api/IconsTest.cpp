// The application's icons on a platform that attaches no platform icon: a plain icon
// keeps the very Array it is given; the interactive icon refuses its bitmaps and size
// (IllegalOperationError 2071) for its platform kinds to answer; a dock or tray icon
// reads no bitmaps, a size of 0 and no menu and keeps only a tray icon's tooltip; a
// window icon keeps the Array last set.

#include <string>
#include <vector>

#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {
namespace {

class IconsTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        bitmaps = keep(construct(definition("Array"), {intToAtom(1), intToAtom(2)}));
    }
    Atom icon(const char* name) { return keep(construct(definition(name, "vantor.desktop"))); }
    int32_t lengthOf(Atom array) { return core->toInt32(get(array, "length")); }

    Atom bitmaps = 0;
};

TEST_F(IconsTest, APlainIconKeepsTheArrayItIsGiven) {
    const Atom plain = icon("Icon");
    EXPECT_EQ(get(plain, "bitmaps"), kNullObjectAtom);
    set(plain, "bitmaps", bitmaps);
    EXPECT_EQ(get(plain, "bitmaps"), bitmaps) << "the same Array, not a copy";
}

TEST_F(IconsTest, TheInteractiveIconItselfRefusesItsBitmapsAndSize) {
    const Atom interactive = icon("InteractiveIcon");
    for (const char* name : {"bitmaps", "width", "height"})
        EXPECT_EQ(raised([&] { get(interactive, name); }).errorId, 2071) << name;
    EXPECT_EQ(raised([&] { set(interactive, "bitmaps", bitmaps); }).errorId, 2071);
}

// Each platform kind answers its members without a platform icon, whatever was set.
TEST_F(IconsTest, ThePlatformIconsAnswerWithoutAPlatformIcon) {
    const Atom menu = keep(construct(definition("NativeMenu", "vantor.display")));
    struct Case {
        const char* name;
        bool keepsBitmaps;
        bool hasMenu;
    } cases[] = {
        {"DockIcon", false, true},
        {"SystemTrayIcon", false, true},
        {"NativeWindowIcon", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Atom made = icon(c.name);
        set(made, "bitmaps", kNullObjectAtom);
        if (!c.keepsBitmaps) {
            EXPECT_EQ(lengthOf(get(made, "bitmaps")), 0);
        }
        set(made, "bitmaps", bitmaps);
        if (c.keepsBitmaps) {
            EXPECT_EQ(get(made, "bitmaps"), bitmaps);
        } else {
            const Atom read = get(made, "bitmaps");
            EXPECT_NE(read, bitmaps);
            EXPECT_EQ(lengthOf(read), 0);
            EXPECT_NE(get(made, "bitmaps"), read) << "a new Array on every read";
        }
        EXPECT_EQ(core->toInt32(get(made, "width")), 0);
        EXPECT_EQ(core->toInt32(get(made, "height")), 0);
        if (c.hasMenu) {
            set(made, "menu", menu);
            EXPECT_EQ(get(made, "menu"), kNullObjectAtom) << "no platform icon keeps the menu";
        }
    }
    const Atom dock = icon("DockIcon");
    call(dock, "bounce", {kNullObjectAtom});
    call(dock, "bounce");
    const Atom tray = icon("SystemTrayIcon");
    set(tray, "tooltip", text("Hi"));
    EXPECT_EQ(textOf(get(tray, "tooltip")), "Hi");
    const Atom limit = get(definition("SystemTrayIcon", "vantor.desktop"), "MAX_TIP_LENGTH");
    EXPECT_TRUE(isDoubleAtom(limit) || isIntegerAtom(limit));
    EXPECT_EQ(core->toNumber(limit), 63);
}

}  // namespace
}  // namespace Quenvar

// The menu classes as script sees them on a platform that shows no menus: every member
// answers its fixed value, keeps nothing and raises nothing; and the context-menu event,
// which carries the mouse target and the menu's owner.

#include <set>
#include <string>
#include <vector>

#include "tests/api/ApiWorldTestSupport.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

// Calls the menu classes by name, as script would, and compares each answer with a fixed expected
// one. Most tests are tables run in a loop: a row names a property or method, what to write or
// pass, and the answer as text, which shown produces from the atom. The rows of one table share a
// receiver, so a value or item kept by an earlier row would show up in a later read. The last
// tests turn to events: menus and items as dispatchers, and the fields, description and copying of
// the context-menu event.
class MenusTest : public WorkerWorldTest {
protected:
    // The API library is loaded into the world the base class sets up, so the base runs first. The
    // class lookups in display and ui depend on both steps.
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }

    Atom display(const char* name) { return definition(name, "vantor.display"); }
    Atom ui(const char* name) { return definition(name, "vantor.ui"); }
    // Keeps the new object, so a test may hold its atom while it makes further objects.
    Atom make(Atom classObject, const std::vector<Atom>& args = {}) {
        return keep(construct(classObject, args));
    }
    // What a read gives, written so that the table can say it: null, false, 0, -1 ...
    std::string shown(Atom value) { return isNullAtom(value) ? "null" : textOf(value); }
};

// isSupported is read from the class objects, so no menu needs to be made to ask.
TEST_F(MenusTest, NoMenuIsSupported) {
    EXPECT_EQ(get(display("NativeMenu"), "isSupported"), kFalseAtom);
    EXPECT_EQ(get(ui("ContextMenu"), "isSupported"), kFalseAtom);
}

// A write changes no read; each read answers its fixed value, on a menu and on a
// context menu alike.
TEST_F(MenusTest, EveryPropertyReadsItsFixedAnswerWhateverWasWritten) {
    const Atom array = keep(construct(definition("Array"), {intToAtom(1), intToAtom(2)}));
    // The text in read is expected twice, before and after written is stored.
    struct Case {
        const char* name;
        Atom written;
        const char* read;
    };
    const Case menuCases[] = {
        {"items", array, "null"},
        {"numItems", intToAtom(3), "0"},
        {"parent", kNullObjectAtom, "null"},
    };
    // Most rows write something other than the fixed answer, such as true where false is read, so
    // a stored value would change the second read. For submenu the value written is null, and the
    // row shows that the write is accepted and null remains.
    const Case itemCases[] = {
        {"name", text("open"), "null"},       {"label", text("Open"), "null"},
        {"keyEquivalent", text("o"), "null"}, {"keyEquivalentModifiers", array, "null"},
        {"data", text("anything"), "null"},   {"checked", kTrueAtom, "false"},
        {"enabled", kTrueAtom, "false"},      {"mnemonicIndex", intToAtom(2), "0"},
        {"submenu", kNullObjectAtom, "null"}, {"isSeparator", kTrueAtom, "false"},
        {"menu", kNullObjectAtom, "null"},
    };
    const Case contextMenuCases[] = {
        {"customItems", array, "null"},
        {"link", kNullObjectAtom, "null"},
        {"clipboardMenu", kTrueAtom, "false"},
    };
    const Case contextItemCases[] = {
        {"caption", text("Play"), "null"},
        {"separatorBefore", kTrueAtom, "false"},
        {"visible", kTrueAtom, "false"},
    };
    struct Receiver {
        const char* what;
        Atom object;
        std::vector<Case> cases;
    };
    // ContextMenu and ContextMenuItem each appear twice, once with the table of the native class
    // and once with their own, and each time with a new object. The items are made with a label
    // and, in two of the three rows, with true flags, yet label still reads null and checked reads
    // false: constructor arguments are not kept either.
    const Receiver receivers[] = {
        {"NativeMenu", make(display("NativeMenu")), {std::begin(menuCases), std::end(menuCases)}},
        {"ContextMenu", make(ui("ContextMenu")), {std::begin(menuCases), std::end(menuCases)}},
        {"ContextMenu", make(ui("ContextMenu")), {std::begin(contextMenuCases), std::end(contextMenuCases)}},
        {"NativeMenuItem",
         make(display("NativeMenuItem"), {text("Open"), kTrueAtom}),
         {std::begin(itemCases), std::end(itemCases)}},
        {"ContextMenuItem",
         make(ui("ContextMenuItem"), {text("Play"), kTrueAtom, kTrueAtom, kTrueAtom}),
         {std::begin(itemCases), std::end(itemCases)}},
        {"ContextMenuItem",
         make(ui("ContextMenuItem"), {text("Play")}),
         {std::begin(contextItemCases), std::end(contextItemCases)}},
    };
    // Matched by property name alone, so a name listed here is treated as read-only on every
    // receiver whose table contains it.
    const std::set<std::string> readOnly = {"numItems", "parent", "isSeparator", "menu"};
    for (const Receiver& receiver : receivers) {
        for (const Case& row : receiver.cases) {
            const std::string where = std::string(receiver.what) + "." + row.name;
            // Read once before the write, so that a wrong fixed answer is told apart from one the
            // write has changed.
            EXPECT_EQ(shown(get(receiver.object, row.name)), row.read) << where;
            // Read-only properties refuse the write as any getter without a setter does.
            if (readOnly.count(row.name))
                raised([&] { set(receiver.object, row.name, row.written); });
            else
                set(receiver.object, row.name, row.written);
            EXPECT_EQ(shown(get(receiver.object, row.name)), row.read) << where;
        }
    }
}

// The operations keep no item: adding answers null, and the item is never found.
TEST_F(MenusTest, EveryOperationAnswersItsFixedValueAndKeepsNoItem) {
    // The item, submenu and events are made once and passed to both menu classes. This works
    // because no menu takes hold of them.
    const Atom item = make(display("NativeMenuItem"), {text("Open")});
    const Atom submenu = make(display("NativeMenu"));
    const Atom keyEvent = make(definition("KeyboardEvent", "vantor.events"), {text("keyDown")});
    const Atom mouseEvent = make(definition("MouseEvent", "vantor.events"), {text("contextMenu")});
    struct Case {
        const char* name;
        std::vector<Atom> args;
        const char* answer;
    };
    // The order of the rows matters: addItem and addItemAt come first, so the lookups and removals
    // after them would find the item if either had kept it. "undefined" is the answer of methods
    // that return nothing, as against "null" from those that would return an item.
    const Case cases[] = {
        {"addItem", {item}, "null"},
        {"addItemAt", {item, intToAtom(0)}, "null"},
        {"containsItem", {item}, "false"},
        {"getItemAt", {intToAtom(0)}, "null"},
        {"getItemByName", {text("Open")}, "null"},
        {"getItemIndex", {item}, "-1"},
        {"removeItem", {item}, "null"},
        {"removeItemAt", {intToAtom(0)}, "null"},
        {"removeAllItems", {}, "undefined"},
        {"setItemIndex", {item, intToAtom(0)}, "undefined"},
        {"addSubmenu", {submenu, text("More")}, "null"},
        {"addSubmenuAt", {submenu, intToAtom(0), text("More")}, "null"},
        {"display", {kNullObjectAtom, core->doubleToAtom(10), core->doubleToAtom(20)}, "undefined"},
        {"dispatchContextMenuSelect", {mouseEvent}, "undefined"},
        {"willPerformKeyEquivalent", {keyEvent}, "false"},
        {"performKeyEquivalent", {keyEvent, intToAtom(0)}, "false"},
    };
    for (const char* className : {"NativeMenu", "ContextMenu"}) {
        // The two classes live in different packages, so the name also decides where the class is
        // looked up. One menu then serves the whole table.
        const Atom menu = make(std::string(className) == "NativeMenu" ? display(className) : ui(className));
        for (const Case& row : cases)
            EXPECT_EQ(shown(call(menu, row.name, row.args)), row.answer) << className << "." << row.name;
        // Asked again after the whole table, addSubmenu and addSubmenuAt included, on the same
        // menu. The count of 0 below confirms that nothing was added.
        EXPECT_EQ(shown(call(menu, "getItemIndex", {item})), "-1") << className << ", after addItem";
        EXPECT_EQ(get(menu, "numItems"), intToAtom(0)) << className;
    }
    for (const char* className : {"NativeMenuItem", "ContextMenuItem"}) {
        const Atom menuItem = make(
            std::string(className) == "NativeMenuItem" ? display(className) : ui(className), {text("x")});
        EXPECT_EQ(call(menuItem, "willPerformKeyEquivalent", {keyEvent}), kFalseAtom) << className;
        EXPECT_EQ(call(menuItem, "performKeyEquivalent", {keyEvent, intToAtom(1)}), kFalseAtom) << className;
    }
    const Atom contextMenu = make(ui("ContextMenu"));
    EXPECT_EQ(call(contextMenu, "hideBuiltInItems"), kUndefinedAtom);
    // Answers null even though two of its arguments are true, while hideBuiltInItems returns
    // nothing and so gives undefined.
    EXPECT_EQ(
        call(contextMenu, "configureCustomItems", {kNullObjectAtom, kTrueAtom, kTrueAtom, kNullObjectAtom}),
        kNullObjectAtom);
}

// Every read of the option sets makes a new set, each option false; writes to an option
// go nowhere.
TEST_F(MenusTest, TheOptionSetsAreNewOnEveryReadWithEveryOptionOff) {
    const Atom menu = make(ui("ContextMenu"));
    struct Case {
        const char* property;
        const char* className;
        std::vector<const char*> options;
    };
    const Case cases[] = {
        {"builtInItems",
         "ContextMenuBuiltInItems",
         {"save", "zoom", "quality", "play", "loop", "rewind", "forwardAndBack", "print"}},
        {"clipboardItems", "ContextMenuClipboardItems", {"cut", "copy", "paste", "clear", "selectAll"}},
    };
    for (const Case& row : cases) {
        // Both sets are kept while they are compared. If the first were freed, the second could be
        // given the same address, and two separate sets would look like one.
        const Atom first = keep(get(menu, row.property));
        const Atom second = keep(get(menu, row.property));
        ASSERT_TRUE(isObjectAtom(first) && !isNullAtom(first)) << row.property;
        EXPECT_NE(first, second) << row.property;
        // Comparing with a set made by its own constructor shows that the property gives the named
        // class and not some plain object.
        EXPECT_EQ(atomObject(first)->vtable(), atomObject(make(ui(row.className)))->vtable()) << row.property;
        for (const char* option : row.options) {
            // The write and both reads use the same set. Reading the property again would give a
            // new set and would not show whether this one had kept the value.
            EXPECT_EQ(get(first, option), kFalseAtom) << row.property << "." << option;
            set(first, option, kTrueAtom);
            EXPECT_EQ(get(first, option), kFalseAtom) << row.property << "." << option;
        }
        set(menu, row.property, first);
        // The set just assigned is not handed back: the read after the write makes a new one, as
        // any other read does.
        EXPECT_NE(get(menu, row.property), first) << row.property;
    }
    // Cloning this set gives null, unlike menus and items, whose clones are new objects.
    EXPECT_EQ(call(make(ui("ContextMenuClipboardItems")), "clone"), kNullObjectAtom);
}

// Copies are new objects of the receiver's class made from no state; an item describes
// itself with one fixed text whatever it was made with.
TEST_F(MenusTest, CopiesAreFreshObjectsAndAnItemsDescriptionIsFixed) {
    struct Case {
        const char* className;
        Atom classObject;
        std::vector<Atom> args;
    };
    // The items are made with a label and a true flag, so they are copied from an original that
    // was given arguments.
    const Case cases[] = {
        {"NativeMenu", display("NativeMenu"), {}},
        {"ContextMenu", ui("ContextMenu"), {}},
        {"NativeMenuItem", display("NativeMenuItem"), {text("Quit"), kTrueAtom}},
        {"ContextMenuItem", ui("ContextMenuItem"), {text("Quit"), kTrueAtom}},
    };
    for (const auto& [className, classObject, args] : cases) {
        const Atom original = make(classObject, args);
        const Atom copy = call(original, "clone");
        ASSERT_TRUE(isObjectAtom(copy) && !isNullAtom(copy)) << className;
        // A clone must be a separate object, and the vtable check below shows that it has the
        // receiver's own class: a ContextMenu gives a ContextMenu, not a NativeMenu.
        EXPECT_NE(copy, original) << className;
        EXPECT_EQ(atomObject(copy)->vtable(), atomObject(original)->vtable()) << className;
    }
    // The text says label=null even for the item made with "Save", and a ContextMenuItem describes
    // itself under the name NativeMenuItem as well.
    const char* fixed =
        "[NativeMenuItem label=null keyEquivalent=null keyEquivalentChar=0 keyEquivalentModifiers=null]";
    EXPECT_EQ(textOf(call(make(display("NativeMenuItem")), "toString")), fixed);
    EXPECT_EQ(textOf(call(make(display("NativeMenuItem"), {text("Save"), kTrueAtom}), "toString")), fixed);
    EXPECT_EQ(textOf(call(make(ui("ContextMenuItem"), {text("Play")}), "toString")), fixed);
}

// Menus and items are event dispatchers of their own.
TEST_F(MenusTest, MenusAndItemsDispatchTheirOwnEvents) {
    const Atom item = make(ui("ContextMenuItem"), {text("Play")});
    const Atom menu = make(ui("ContextMenu"));
    const Atom select = definition("Event", "vantor.events");
    Listeners listeners(*this);
    for (const Atom dispatcher : {item, menu}) {
        call(dispatcher, "addEventListener", {text("select"), listeners.listener("a")});
        // A new event for each dispatcher, so the target read afterwards can only come from this
        // dispatch.
        const Atom event = construct(select, {text("select")});
        // True because the listener does not prevent the default.
        EXPECT_EQ(call(dispatcher, "dispatchEvent", {event}), kTrueAtom);
        EXPECT_EQ(get(event, "target"), dispatcher);
    }
}

TEST_F(MenusTest, AContextMenuEventCarriesItsTargetsAndDescribesThem) {
    const Atom eventClass = definition("ContextMenuEvent", "vantor.events");
    EXPECT_EQ(textOf(get(eventClass, "MENU_ITEM_SELECT")), "menuItemSelect");
    EXPECT_EQ(textOf(get(eventClass, "MENU_SELECT")), "menuSelect");

    // Only the type is given, so the checks below read the defaults: both flags false and both
    // targets null.
    const Atom event = keep(construct(eventClass, {text("menuSelect")}));
    EXPECT_EQ(get(event, "bubbles"), kFalseAtom);
    EXPECT_EQ(get(event, "cancelable"), kFalseAtom);
    for (const char* name : {"mouseTarget", "contextMenuOwner"})
        EXPECT_EQ(get(event, name), kNullObjectAtom) << name;
    EXPECT_EQ(get(event, "isMouseTargetInaccessible"), kFalseAtom);
    // The phase reads 2, the at-target phase, although this event has never been dispatched.
    EXPECT_EQ(
        textOf(call(event, "toString")),
        "[ContextMenuEvent type=\"menuSelect\" bubbles=false cancelable=false eventPhase=2 mouseTarget=null "
        "contextMenuOwner=null]");

    // Here the type is followed by true for bubbles and cancelable, the opposite of their
    // defaults, so the copy below can be seen to take them from the original.
    const Atom flagged = keep(construct(
        eventClass, {text("menuItemSelect"), kTrueAtom, kTrueAtom, kNullObjectAtom, kNullObjectAtom}));
    set(flagged, "isMouseTargetInaccessible", kTrueAtom);
    EXPECT_EQ(get(flagged, "isMouseTargetInaccessible"), kTrueAtom);
    const Atom copy = call(flagged, "clone");
    EXPECT_EQ(atomObject(copy)->vtable(), atomObject(flagged)->vtable());
    EXPECT_EQ(textOf(get(copy, "type")), "menuItemSelect");
    EXPECT_EQ(get(copy, "bubbles"), kTrueAtom);
    EXPECT_EQ(get(copy, "cancelable"), kTrueAtom);
    // The flag was set to true on the original after it was made, and the clone does not carry it
    // over: it starts at false again, while type, bubbles and cancelable are copied.
    EXPECT_EQ(get(copy, "isMouseTargetInaccessible"), kFalseAtom);

    // A null type is refused with an error during construction, so no event without a type comes
    // out of it.
    const Raised error = raised([&] { construct(eventClass, {kNullObjectAtom}); });
    EXPECT_EQ(error.errorId, ErrorId::NullPointer) << error.message;
}

}  // namespace
}  // namespace Quenvar

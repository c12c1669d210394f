// The native halves of the menu classes in a player-backed world: the pairing of script
// menus and items with their platform objects, and the platform's events. This
// platform's menus hold no items, so the tests stand in a platform menu that holds
// items (as a desktop platform's would): items at indices, a parent for a submenu, and a
// count the test may raise above the items it holds. A platform item knows its menu
// weakly, as a child knows its parent.

#include <string>
#include <vector>

#include "api/ui/ContextMenuItemObject.h"
#include "api/ui/ContextMenuObject.h"
#include "api/ui/MenuItemObject.h"
#include "api/ui/MenuObject.h"
#include "base/memory/GCWeakRef.h"
#include "base/platform/MenuItemDispatcher.h"
#include "base/platform/PlatformNativeMenu.h"
#include "base/platform/PlatformNativeMenuItem.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

using Zunder::PlatformMenuItemBase;
using Zunder::PlatformNativeMenu;

// Drives the native menu and item objects from C++ and checks how they answer as the platform menu
// beneath them changes. The fixture builds platform menus and items, asks MenuObject for the
// script menu paired with each, and gets script items by index through getItemObject. Events then
// start either at a script object's own dispatch method or at a platform item's dispatcher. The
// listener log records who heard them, in which order and with which target, and most event tests
// compare that record with a full expected list. Whatever must outlive a collection is held with
// keep, since the tests themselves work with plain pointers.
class FakePlatformMenu;

// The two links differ in strength: the submenu is a counted reference, while the menu is reached
// through a weak one. An item that is still held therefore does not hold its menu, which
// ACollectedMenuHearsNothing relies on.
class FakePlatformItem : public Zunder::PlatformNativeMenuItem {
public:
    FakePlatformItem(Zunder::PlatformMenuHost* host, Zunder::MenuItemDispatcher* dispatcher)
        : PlatformNativeMenuItem(host, dispatcher, 0) {}
    // Three states read as "no menu": an item never added, an item taken out by removeItemAt, and
    // an item whose menu was collected, for which the weak reference itself gives null. The cast
    // holds because addItemAt stores only references to a FakePlatformMenu here.
    PlatformNativeMenu* getMenu() const override {
        return menu ? static_cast<PlatformNativeMenu*>(menu->get()) : nullptr;
    }
    PlatformNativeMenu* getSubmenu() const override { return submenu.get(); }

    Zunder::GCMember<Zunder::GCWeakRef> menu;
    Zunder::RCMember<PlatformNativeMenu> submenu;
};

class FakePlatformMenu : public PlatformNativeMenu {
public:
    // The room in the items array. A test keeps each menu within it, since addItemAt counts on a
    // free slot; the fullest menu in these tests holds three.
    static constexpr int32_t kMostItems = 6;

    explicit FakePlatformMenu(Zunder::PlatformMenuHost* host) : PlatformNativeMenu(host) {}

    Zunder::RCObject* getParent() const override { return parent.get(); }
    // With two items held and reportedCount at 4 this answers 4, while getItemAt still goes by
    // count and gives null for indices 2 and 3. A reportedCount of 0 is also taken as a report, of
    // an empty menu.
    int32_t getItemCount() const override { return reportedCount >= 0 ? reportedCount : count; }
    PlatformMenuItemBase* getItemAt(int32_t index) const override {
        return index >= 0 && index < count ? items[index].get() : nullptr;
    }
    // The index must lie between 0 and count, and count itself appends. The item must be a
    // FakePlatformItem, as the cast below assumes.
    PlatformMenuItemBase* addItemAt(PlatformMenuItemBase* item, int32_t index) override {
        // Shifts from the top down so that each slot is copied before it is overwritten. Adding at
        // 0 to a menu holding one item copies slot 0 to slot 1, then stores the new item in slot
        // 0.
        for (int32_t i = count; i > index; --i) items[i] = items[i - 1].get();
        items[index] = item;
        ++count;
        // The collector is found from the menu's own address, which works because menus here are
        // allocated with new (core->gc).
        static_cast<FakePlatformItem*>(item)->menu = Zunder::GC::gcOf(this)->getWeakRef(this);
        return item;
    }
    // Removing index 0 from three items moves the second and third down to slots 0 and 1, clears
    // slot 2 and leaves count at 2. The index must be below count.
    PlatformMenuItemBase* removeItemAt(int32_t index) override {
        PlatformMenuItemBase* removed = items[index].get();
        // Without this the removed item would go on naming the menu for as long as the menu lived,
        // and its script item would still report being in it.
        static_cast<FakePlatformItem*>(removed)->menu = nullptr;
        for (int32_t i = index; i + 1 < count; ++i) items[i] = items[i + 1].get();
        // The shift leaves the last item in two slots, so the upper one is cleared. When the last
        // item is the one removed, the loop does nothing and this line alone drops it.
        items[--count] = nullptr;
        return removed;
    }

    Zunder::RCMember<PlatformMenuItemBase> items[kMostItems];
    // Slots from 0 to count - 1 belong to the menu. One of them may still be null when a test
    // clears it directly instead of calling removeItemAt.
    int32_t count = 0;
    // Above -1, the count the platform reports whatever it holds.
    int32_t reportedCount = -1;
    // Null for a menu that is nobody's submenu; attachSubmenu sets it. Together with the item's
    // submenu it closes a ring of counted references between the two menus.
    Zunder::RCMember<Zunder::RCObject> parent;
};

// Needs a world with a player and a stage: the player is the host given to each platform menu and
// item, and the stage is the object passed to forPlatformMenu.
class MenuNativesTest : public PlayerStageWorld<> {
protected:
    FakePlatformMenu* newPlatformMenu() {
        // Kept because a test holds only the plain pointer and the items know the menu weakly. If
        // it were collected in mid-test, getMenu would begin to answer null.
        auto* menu = new (core->gc) FakePlatformMenu(player.get());
        keep(Atom(menu));
        return menu;
    }
    // A platform item at the end of `menu`, with a dispatcher that names no script item.
    FakePlatformItem* newPlatformItem(FakePlatformMenu* menu) {
        auto* item = new (core->gc)
            FakePlatformItem(player.get(), new (core->gc) Zunder::MenuItemDispatcher(player.get()));
        // Uses count and not getItemCount, so the item lands directly after the last one held even
        // when reportedCount has been raised.
        menu->addItemAt(item, menu->count);
        return item;
    }
    // `submenu` as the submenu of a new item at the end of `menu`.
    FakePlatformItem* attachSubmenu(FakePlatformMenu* menu, FakePlatformMenu* submenu) {
        FakePlatformItem* item = newPlatformItem(menu);
        // Both directions are set by hand: the item leads down to the submenu, and the submenu's
        // parent leads back up to the enclosing menu. addItemAt sets only the item's link to the
        // menu that holds it.
        item->submenu = submenu;
        submenu->parent = menu;
        return item;
    }
    // Asking twice for the same platform menu gives the same script menu, so a test may call this
    // again without making a second pair.
    MenuObject* scriptMenu(PlatformNativeMenu* platformMenu) {
        MenuObject* menu = MenuObject::forPlatformMenu(platformMenu, atomObject(stage));
        keep(menu->toAtom());
        return menu;
    }
    // The script menu of `platform` once it holds `count` new items.
    MenuObject* scriptMenuWithItems(FakePlatformMenu* platform, int32_t count) {
        for (int32_t i = 0; i < count; ++i) newPlatformItem(platform);
        return scriptMenu(platform);
    }
    // Goes through the script method addEventListener, so whatever adding a listener sets off
    // happens here too. The select tests depend on this, as the first select listener makes the
    // submenu's script objects.
    void listen(ScriptObject* dispatcher, const char* type, const char* listener) {
        call(dispatcher->toAtom(), "addEventListener", {text(type), listeners->listener(listener)});
    }
    static ListenerLog& log() { return ListenerLog::ofThisThread(); }
    // Turns a null pointer into the null atom, so an expected target can be listed without
    // checking the pointer first.
    Atom atomOf(ScriptObject* object) { return object ? object->toAtom() : kNullObjectAtom; }
};

// ----- pairing

TEST_F(MenuNativesTest, AScriptMenuAndItsPlatformMenuNameEachOtherOnce) {
    const Atom made = keep(construct(definition("NativeMenu", "vantor.display")));
    auto* menu = static_cast<MenuObject*>(atomObject(made));
    PlatformNativeMenu* platformMenu = menu->getPlatformMenu();
    ASSERT_NE(platformMenu, nullptr);
    EXPECT_EQ(menu->getPlatformMenu(), platformMenu) << "made once";
    // The pairing can be followed from either side. forPlatformMenu finds the existing script menu
    // and makes no other, and a null platform menu gives null instead of a new menu.
    EXPECT_EQ(platformMenu->getScriptObject(), menu);
    EXPECT_EQ(MenuObject::forPlatformMenu(platformMenu, menu), menu);
    EXPECT_EQ(MenuObject::forPlatformMenu(nullptr, menu), nullptr);
    EXPECT_EQ(menu->platformItemCount(), 0) << "this platform's menus hold no items";
    EXPECT_EQ(menu->getItemObject(0), nullptr);
    EXPECT_EQ(menu->getParentMenuObject(), nullptr);

    // A platform menu without a script menu gets a new NativeMenu, and keeps it.
    FakePlatformMenu* orphan = newPlatformMenu();
    MenuObject* adopted = scriptMenu(orphan);
    ASSERT_NE(adopted, nullptr);
    EXPECT_NE(adopted, menu);
    // Equal vtables show that the adopted menu is of the same class as one constructed by script.
    EXPECT_EQ(adopted->vtable(), menu->vtable());
    EXPECT_EQ(adopted->getPlatformMenu(), orphan);
    // The stage was passed when this menu was made and another object is passed now, yet the same
    // menu comes back: once the pair exists, the second argument does not alter the answer.
    EXPECT_EQ(MenuObject::forPlatformMenu(orphan, menu), adopted);
}

// Unlike a menu, a platform item does not name its script object itself. The path runs from the
// platform item to its dispatcher and from there to the script item, so the dispatcher is checked
// before it is followed.
TEST_F(MenuNativesTest, AScriptItemAndItsPlatformItemNameEachOtherThroughTheDispatcher) {
    const Atom made = keep(construct(definition("NativeMenuItem", "vantor.display"), {text("Open")}));
    auto* item = static_cast<MenuItemObject*>(atomObject(made));
    Zunder::PlatformNativeMenuItem* platformItem = item->getPlatformItem();
    ASSERT_NE(platformItem, nullptr);
    EXPECT_EQ(item->getPlatformItem(), platformItem);
    ASSERT_NE(platformItem->dispatcher(), nullptr);
    EXPECT_EQ(platformItem->dispatcher()->getScriptItem(), item);
    EXPECT_EQ(platformItem->flags(), 0) << "the script item keeps no separator flag to hand on";
    // Starts as true so that the check below passes only if forPlatformItem writes false for an
    // item that already has its script object.
    bool created = true;
    EXPECT_EQ(MenuItemObject::forPlatformItem(platformItem, nullptr, &created), item);
    EXPECT_FALSE(created);
    EXPECT_EQ(item->getMenuObject(), nullptr) << "this platform's items are in no menu";
    EXPECT_EQ(item->getSubmenuObject(), nullptr);
}

// ----- items at their platform indices

TEST_F(MenuNativesTest, ItemObjectsFollowThePlatformItemsAsTheyAreAddedRemovedAndMoved) {
    // The menu goes through open, save, quit; then save, quit; then quit, save; then quit, save
    // and a new item. After each change the script items must be found at the new indices of their
    // platform items.
    FakePlatformMenu* platform = newPlatformMenu();
    FakePlatformItem* open = newPlatformItem(platform);
    FakePlatformItem* save = newPlatformItem(platform);
    FakePlatformItem* quit = newPlatformItem(platform);
    MenuObject* menu = scriptMenu(platform);
    ASSERT_EQ(menu->platformItemCount(), 3);
    MenuItemObject* openItem = menu->getItemObject(0);
    MenuItemObject* saveItem = menu->getItemObject(1);
    MenuItemObject* quitItem = menu->getItemObject(2);
    for (MenuItemObject* item : {openItem, saveItem, quitItem}) {
        ASSERT_NE(item, nullptr);
        // Held so that the same objects can still be compared after their platform items have been
        // removed or moved.
        keep(item->toAtom());
        EXPECT_EQ(item->getMenuObject(), menu);
    }
    EXPECT_NE(openItem, saveItem);
    EXPECT_EQ(menu->getItemObject(1), saveItem) << "one script item per platform item";
    EXPECT_EQ(open->dispatcher()->getScriptItem(), openItem);

    // Covers one below the first index, the index just past the last item, and one far beyond.
    for (int32_t outside : {-1, 3, 100}) EXPECT_EQ(menu->getItemObject(outside), nullptr) << outside;

    platform->removeItemAt(0);
    EXPECT_EQ(menu->platformItemCount(), 2);
    EXPECT_EQ(menu->getItemObject(0), saveItem);
    EXPECT_EQ(menu->getItemObject(1), quitItem);
    EXPECT_EQ(menu->getItemObject(2), nullptr);
    EXPECT_EQ(openItem->getMenuObject(), nullptr) << "a removed item is in no menu";

    // Index 1 is quit by now, because removing open moved it down from 2. Taking it out and adding
    // it at 0 is how a move is made here.
    platform->removeItemAt(1);
    platform->addItemAt(quit, 0);
    EXPECT_EQ(menu->getItemObject(0), quitItem) << "moved to the front";
    EXPECT_EQ(menu->getItemObject(1), saveItem);

    FakePlatformItem* added = newPlatformItem(platform);
    MenuItemObject* addedItem = menu->getItemObject(2);
    ASSERT_NE(addedItem, nullptr);
    EXPECT_EQ(added->dispatcher()->getScriptItem(), addedItem);
    // The pairing goes with the platform item and not with the index: save has been at 1, 0 and 1
    // again, and its dispatcher still names the same script item.
    EXPECT_EQ(save->dispatcher()->getScriptItem(), saveItem);
}

// ----- preparing and displaying

TEST_F(MenuNativesTest, PreparingAndDisplayingReachTheMenuThenEachItemInOrder) {
    FakePlatformMenu* platform = newPlatformMenu();
    MenuObject* menu = scriptMenuWithItems(platform, 2);
    MenuItemObject* first = menu->getItemObject(0);
    MenuItemObject* second = menu->getItemObject(1);
    // The same three listener names serve both types, so the expected calls are a, b, c once for
    // each dispatch. A changed order within a dispatch would show at once.
    for (const char* type : {"preparing", "displaying"}) {
        listen(menu, type, "a");
        listen(first, type, "b");
        listen(second, type, "c");
    }
    EXPECT_FALSE(menu->dispatchPreparing());
    EXPECT_FALSE(menu->dispatchDisplaying());
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"a", "b", "c", "a", "b", "c"}));
    EXPECT_EQ(Listeners::types(), (std::vector<std::string>{"preparing", "preparing", "preparing",
                                                            "displaying", "displaying", "displaying"}));
    // Each item gets an event of its own, of which it is the target.
    EXPECT_EQ(log().targets, (std::vector<Atom>{atomOf(menu), atomOf(first), atomOf(second), atomOf(menu),
                                                atomOf(first), atomOf(second)}));
}

// The items are sent events of their own and not the menu's event, so this is more than ordinary
// bubbling: a stop at the menu also ends the walk before its first item.
TEST_F(MenuNativesTest, AMenuListenerThatStopsPropagationKeepsTheEventFromTheItems) {
    MenuObject* menu = scriptMenuWithItems(newPlatformMenu(), 1);
    listen(menu, "displaying", "propagationStopper");
    listen(menu->getItemObject(0), "displaying", "b");
    menu->dispatchDisplaying();
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"propagationStopper"}));
}

// A platform whose count runs ahead of its items: the index it gives no item for is
// skipped and the walk goes on.
TEST_F(MenuNativesTest, AnIndexBelowTheCountWithoutAnItemIsSkipped) {
    FakePlatformMenu* platform = newPlatformMenu();
    MenuObject* menu = scriptMenuWithItems(platform, 2);
    MenuItemObject* first = menu->getItemObject(0);
    MenuItemObject* second = menu->getItemObject(1);
    listen(first, "displaying", "b");
    listen(second, "displaying", "c");
    // Clears the slot directly, so count stays 2 and the second item stays at index 1.
    // removeItemAt would have moved it down to 0 and left no gap.
    platform->items[0] = nullptr;
    // The walk now covers indices 0 to 3. Index 0 is empty, 1 gives the second item, and 2 and 3
    // lie past the items held, so only "c" is heard.
    platform->reportedCount = 4;
    EXPECT_EQ(menu->getItemObject(0), nullptr);
    EXPECT_EQ(menu->getItemObject(3), nullptr);
    menu->dispatchDisplaying();
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"c"}));
}

// ----- select

class MenuSelectTest : public MenuNativesTest {
protected:
    // A menu bar with a "File" item whose submenu holds "Open".
    void SetUp() override {
        // Runs first because the menus built below need the player and the collector that the base
        // sets up.
        MenuNativesTest::SetUp();
        bar = newPlatformMenu();
        file = newPlatformMenu();
        attachSubmenu(bar, file);
        newPlatformItem(file);
        // Only the bar gets its script menu here. The submenu's is left unmade, which is the state
        // the first select test starts from.
        barMenu = scriptMenu(bar);
    }
    // The script objects of the submenu and its item, as a "select" listener on the bar
    // makes them.
    MenuObject* fileMenu() { return barMenu->getItemObject(0)->getSubmenuObject(); }
    // Looks the item up anew on each call, and the pairing makes that the same object. The lookup
    // itself makes the submenu's script menu if there is none yet, so a test that needs it unmade
    // must not call this first.
    MenuItemObject* openItem() { return fileMenu()->getItemObject(0); }

    // Plain pointers that stay valid through the keep calls in newPlatformMenu and scriptMenu.
    FakePlatformMenu* bar = nullptr;
    FakePlatformMenu* file = nullptr;
    MenuObject* barMenu = nullptr;
};

TEST_F(MenuSelectTest, TheFirstSelectListenerMakesTheSubmenusScriptObjectsOnce) {
    EXPECT_EQ(file->getScriptObject(), nullptr);
    listen(barMenu, "displaying", "a");
    EXPECT_EQ(file->getScriptObject(), nullptr) << "another type prepares nothing";
    EXPECT_FALSE(barMenu->selectPrepared());
    listen(barMenu, "select", "a");
    EXPECT_TRUE(barMenu->selectPrepared());
    Zunder::RCObject* made = file->getScriptObject();
    ASSERT_NE(made, nullptr);
    auto* submenu = dynamic_cast<MenuObject*>(made);
    ASSERT_NE(submenu, nullptr);
    // Preparation reaches down into the submenu, which is marked as prepared although nobody has
    // listened on it.
    EXPECT_TRUE(submenu->selectPrepared());
    // A second select listener must find the objects already made and leave them in place.
    listen(barMenu, "select", "b");
    EXPECT_EQ(file->getScriptObject(), made);
    EXPECT_EQ(fileMenu(), submenu);
    EXPECT_EQ(submenu->getParentMenuObject(), barMenu);
}

// The listeners are added from the bar inwards but heard from the item outwards, so the order
// comes from the nesting and not from registration. The target stays the item at each stop while
// currentTarget changes.
TEST_F(MenuSelectTest, ASelectReachesTheItemItsMenuAndEveryEnclosingMenuInOrder) {
    listen(barMenu, "select", "a");
    listen(fileMenu(), "select", "b");
    listen(openItem(), "select", "c");
    EXPECT_FALSE(openItem()->dispatchSelect());
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"c", "b", "a"}));
    const Atom open = atomOf(openItem());
    EXPECT_EQ(log().targets, (std::vector<Atom>{open, open, open}));
    EXPECT_EQ(log().currentTargets, (std::vector<Atom>{open, atomOf(fileMenu()), atomOf(barMenu)}));
}

// The item has nobody to call, yet it must still be set as the target before its menus hear the
// event.
TEST_F(MenuSelectTest, AnItemWithoutListenersStillHandsItsSelectToItsMenusAsTheTarget) {
    listen(barMenu, "select", "a");
    listen(fileMenu(), "select", "b");
    openItem()->dispatchSelect();
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(log().targets, (std::vector<Atom>{atomOf(openItem()), atomOf(openItem())}));
}

TEST_F(MenuSelectTest, AMenuThatStopsPropagationKeepsTheSelectFromTheEnclosingMenus) {
    listen(barMenu, "select", "a");
    listen(fileMenu(), "select", "propagationStopper");
    openItem()->dispatchSelect();
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"propagationStopper"}));
}

// The platform dispatcher's report reaches the script item's select.
TEST_F(MenuSelectTest, ThePlatformsChoiceGoesThroughTheDispatcher) {
    listen(barMenu, "select", "a");
    // Looked up before the dispatch, so the platform item's dispatcher, which newPlatformItem
    // makes without a script item, has one to report to.
    MenuItemObject* open = openItem();
    EXPECT_EQ(file->items[0]->dispatcher()->dispatch(true), 0);
    EXPECT_FALSE(player->menuBusy) << "busy only while the choice is dispatched";
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(log().targets, (std::vector<Atom>{atomOf(open)}));
}

// The thrower is logged before its error takes effect, and the bar's listener still follows it.
// The error does not come out of dispatchSelect, so no raised() is needed around the call.
TEST_F(MenuSelectTest, AListenersErrorIsReportedAndTheOthersStillHear) {
    listen(barMenu, "select", "a");
    listen(openItem(), "select", "thrower");
    EXPECT_FALSE(openItem()->dispatchSelect());
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"thrower", "a"}));
}

TEST_F(MenuSelectTest, NothingArrivesWhileThePlayerIsClosingOrShuttingDown) {
    listen(barMenu, "select", "a");
    listen(openItem(), "select", "b");
    listen(barMenu, "displaying", "c");
    // Looked up while the player is still running, so that the flags below bear only on the
    // dispatch.
    MenuItemObject* open = openItem();
    player->closing = true;
    EXPECT_FALSE(open->dispatchSelect());
    EXPECT_FALSE(barMenu->dispatchDisplaying());
    // Cleared before the next flag is set, so shutdownStarted is shown to be enough without
    // closing.
    player->closing = false;
    player->shutdownStarted = true;
    EXPECT_FALSE(open->dispatchSelect());
    player->shutdownStarted = false;
    EXPECT_TRUE(Listeners::calls().empty());
}

// The menu bar and the submenu are collected while the item lives on: the item's select
// reaches the item alone.
TEST_F(MenuNativesTest, ACollectedMenuHearsNothing) {
    MenuItemObject* survivor = nullptr;
    // Kept out of line so that the plain pointers to the menu go away with this frame. Left in the
    // test's own frame, they could still be found by a collector that scans the stack, and the
    // menu would live on.
    Zunder::GCWeakRef* menuRef = [&]() __attribute__((noinline)) {
        // Allocated directly, as is the script menu below, because newPlatformMenu and scriptMenu
        // would keep the objects. Only the item and the weak reference are kept.
        FakePlatformMenu* platform = new (core->gc) FakePlatformMenu(player.get());
        newPlatformItem(platform);
        MenuObject* menu = MenuObject::forPlatformMenu(platform, atomObject(stage));
        listen(menu, "select", "a");
        survivor = menu->getItemObject(0);
        keep(survivor->toAtom());
        listen(survivor, "select", "b");
        Zunder::GCWeakRef* ref = core->gc->getWeakRef(menu);
        keep(Atom(ref));
        return ref;
    }
    ();
    core->gc->collect(false, true);
    core->gc->zct().reap(false);
    // An assertion, because the checks after it mean nothing if the menu is still alive.
    ASSERT_EQ(menuRef->get(), nullptr) << "the menu was collected";
    EXPECT_EQ(survivor->getMenuObject(), nullptr);
    survivor->dispatchSelect();
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"b"}));
}

// Outside the root player (a worker's, or one another player made) menus, context menus
// and context items cannot be made; plain items can.
TEST_F(MenuNativesTest, OnlyTheRootPlayerMakesMenusAndContextItems) {
    struct Case {
        const char* name;
        const char* package;
        bool refused;
        std::vector<Atom> args;
    };
    const Case cases[] = {
        {"NativeMenu", "vantor.display", true, {}},
        {"ContextMenu", "vantor.ui", true, {}},
        {"ContextMenuItem", "vantor.ui", true, {text("Play")}},
        {"NativeMenuItem", "vantor.display", false, {text("Open")}},
    };
    for (const Case& row : cases) {
        // Looked up while the player is still its own root, so an error raised below comes from
        // the construction and not from the lookup.
        const Atom classObject = definition(row.name, row.package);
        player->rootPlayer = nullptr;
        if (row.refused) {
            EXPECT_EQ(raised([&] { construct(classObject, row.args); }).errorId,
                      coreplayer::PlayerErrorId::NotAvailableInThisContext)
                << row.name;
        } else {
            EXPECT_TRUE(isObjectAtom(keep(construct(classObject, row.args)))) << row.name;
        }
        // Restored before the same construction is tried again. Its success shows that the root
        // player alone made the difference.
        player->rootPlayer = player.get();
        EXPECT_TRUE(isObjectAtom(keep(construct(classObject, row.args)))) << row.name;
    }
}

// ----- context menus

TEST_F(MenuNativesTest, AContextMenuItemsChoiceIsAMenuItemSelectEventNamingTheMenusOwner) {
    const Atom made = keep(construct(definition("ContextMenuItem", "vantor.ui"), {text("Play")}));
    auto* item = static_cast<ContextMenuItemObject*>(atomObject(made));
    EXPECT_FALSE(item->dispatchSelect()) << "nobody listens";
    listen(item, "select", "a");
    EXPECT_FALSE(item->dispatchSelect());
    EXPECT_TRUE(Listeners::calls().empty()) << "a context item's choice is no select";

    const Atom owner = keep(construct(definition("Sprite", "vantor.display")));
    // Set before the dispatch, because the event reports the owner: the description below names
    // the Sprite.
    playerCore()->setContextMenuOwner(atomObject(owner));
    listen(item, "menuItemSelect", "describer");
    // Tries to prevent the default. As the event is made with cancelable=false, the dispatch still
    // answers false, just as it does without this listener.
    listen(item, "menuItemSelect", "preventer");
    EXPECT_FALSE(item->dispatchSelect()) << "the event is not cancelable";
    ASSERT_EQ(log().descriptions.size(), 1u);
    EXPECT_EQ(log().descriptions[0],
              "[ContextMenuEvent type=\"menuItemSelect\" bubbles=false cancelable=false eventPhase=2 "
              "mouseTarget=null contextMenuOwner=[object Sprite]]");
    // Two listeners have logged the event by now, so the last entry is the one compared.
    EXPECT_EQ(log().targets.back(), made);

    player->resourceLimitHit = true;
    EXPECT_FALSE(item->dispatchSelect());
    player->resourceLimitHit = false;
    EXPECT_EQ(log().descriptions.size(), 1u) << "nothing while the player is halted";
}

TEST_F(MenuNativesTest, AContextMenuHasClipboardItemsFromContentVersionTen) {
    struct Case {
        int32_t version;
        bool hasItems;
    };
    // Versions 9 and 10 stand on either side of the change, and 30 shows that later versions keep
    // the items.
    for (auto [version, hasItems] : {Case{9, false}, Case{10, true}, Case{30, true}}) {
        coreplayer::SecurityContext* security = player->securityContexts.getContextInSandbox(
            "file:///content/v" + std::to_string(version) + ".swf", version, true,
            coreplayer::SecurityContext::kApplication);
        // Makes code of the given version the running code. The frame must stay in place while the
        // menu is constructed, since the version decides whether it gets clipboard items.
        MethodFrameScope frame(core, movieCodeContext(*this, *player, version, security));
        const Atom made = keep(construct(definition("ContextMenu", "vantor.ui")));
        ScriptObject* items = static_cast<ContextMenuObject*>(atomObject(made))->clipboardItems();
        EXPECT_EQ(items != nullptr, hasItems) << version;
        if (items) {
            const Atom plain = keep(construct(definition("ContextMenuClipboardItems", "vantor.ui")));
            EXPECT_EQ(items->vtable(), atomObject(plain)->vtable());
        }
    }
}

}  // namespace
}  // namespace Quenvar

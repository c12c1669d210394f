/*
 * Checks menus, menu items and dispatchers that live in the host's collector but do no platform
 * work: their operations answer fixed neutral values whatever was set before. The other half is
 * ownership. An item frees its text buffer and icon when it dies, and the counted references
 * between menu, item, dispatcher and script objects keep a referent alive exactly as long as its
 * holder. The lifetime tests drop their references and then reap the zero count table by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "base/memory/SystemAlloc.h"
#include "base/platform/DecodedBitmap.h"
#include "base/platform/MenuItemDispatcher.h"
#include "base/platform/PlatformNativeMenu.h"
#include "base/platform/PlatformNativeMenuItem.h"
#include "tests/base/GCTestSupport.h"
#include "tests/base/PlatformMenuTestSupport.h"

namespace Zunder {
namespace {

class PlatformMenuObjects : public GCTest {
protected:
    // Starts without a collector, since gc is ready only after the base SetUp. SetUp then assigns
    // over this same object, so &host stays valid for the objects that store it.
    TestMenuHost host{nullptr};
    void SetUp() override {
        GCTest::SetUp();
        host = TestMenuHost(gc);
    }
};

// The object must be finalizable so that its destructor runs, and its page must be marked as
// counted and as containing pointers.
void expectMenuObjectAllocation(const void* object) {
    EXPECT_TRUE(GC::stateOf(object) & kGCFinalizable);
    EXPECT_TRUE(headerOfPage(object)->referenceCounted);
    EXPECT_TRUE(headerOfPage(object)->containsPointers);
}

TEST_F(PlatformMenuObjects, CreatedInTheHostsCollectorWithNothingAttached) {
    PlatformNativeMenu* volatile menu = createPlatformNativeMenu(&host);
    EXPECT_EQ(GC::gcOf(menu), gc);
    expectMenuObjectAllocation(menu);
    EXPECT_EQ(menu->host(), &host);
    EXPECT_EQ(menu->getScriptObject(), nullptr);

    MenuItemDispatcher* volatile dispatcher = new (gc) MenuItemDispatcher(&host);
    // The flags value needs more than 32 bits, so narrowing it anywhere on the way would show when
    // it is read back.
    PlatformNativeMenuItem* volatile item = createPlatformNativeMenuItem(&host, dispatcher, 0x1234567890);
    EXPECT_EQ(GC::gcOf(item), gc);
    expectMenuObjectAllocation(item);
    EXPECT_EQ(item->host(), &host);
    EXPECT_EQ(item->dispatcher(), dispatcher);
    EXPECT_EQ(dispatcher->refCount(), 1u) << "the item counts its dispatcher";
    EXPECT_EQ(item->flags(), 0x1234567890);
    EXPECT_EQ(item->submenu(), nullptr);
}

// Every platform operation answers its neutral value, before and after every setter and
// every menu change has been tried.
TEST_F(PlatformMenuObjects, EveryOperationAnswersItsNeutralValue) {
    PlatformNativeMenu* volatile menu = createPlatformNativeMenu(&host);
    MenuItemDispatcher* volatile dispatcher = new (gc) MenuItemDispatcher(&host);
    PlatformNativeMenuItem* volatile item = createPlatformNativeMenuItem(&host, dispatcher, 3);
    PlatformNativeMenu* volatile submenu = createPlatformNativeMenu(&host);

    // Each row holds a call, not a result, so the same table can be evaluated again after the
    // setters. Pointers, booleans and counts are all widened to intptr_t to fit one column.
    struct Answer {
        const char* operation;
        std::function<intptr_t()> actual;
        intptr_t expected;
    };
    auto pointer = [](const void* value) { return reinterpret_cast<intptr_t>(value); };
    const Answer answers[] = {
        {"menu parent", [&] { return pointer(menu->getParent()); }, 0},
        {"menu item count", [&] { return intptr_t(menu->getItemCount()); }, 0},
        {"menu item at 0", [&] { return pointer(menu->getItemAt(0)); }, 0},
        {"item menu", [&] { return pointer(item->getMenu()); }, 0},
        {"item separator", [&] { return intptr_t(item->isSeparator()); }, 0},
        {"item enabled", [&] { return intptr_t(item->isEnabled()); }, 1},
        {"item visible", [&] { return intptr_t(item->isVisible()); }, 1},
        {"item label representation", [&] { return pointer(item->getLabel().rep()); }, 0},
        {"item key equivalent", [&] { return pointer(item->getKeyEquivalent()); }, 0},
        {"item checked", [&] { return intptr_t(item->isChecked()); }, 0},
        {"item modifiers", [&] { return intptr_t(item->hasKeyEquivalentModifiers()); }, 0},
        {"item icon", [&] { return pointer(item->getIcon()); }, 0},
        {"item has submenu", [&] { return intptr_t(item->hasSubmenu()); }, 0},
        {"item submenu", [&] { return pointer(item->getSubmenu()); }, 0},
        {"item submenu field", [&] { return pointer(item->submenu()); }, 0},
        {"item validate", [&] { return intptr_t(item->validate()); }, 1},
        {"item flags", [&] { return intptr_t(item->flags()); }, 3},
    };
    auto checkAnswers = [&](const char* when) {
        for (const Answer& answer : answers)
            EXPECT_EQ(answer.actual(), answer.expected) << answer.operation << when;
    };
    checkAnswers(" at first");

    EXPECT_EQ(menu->addItemAt(item, 0), nullptr);
    EXPECT_EQ(menu->removeItemAt(0), nullptr);
    menu->addItemAt(item, 0);
    menu->removeAllItems();
    // The last change to the menu is an add, so the count of 0 checked below cannot be the work of
    // removeAllItems().
    menu->addItemAt(item, 0);
    // False for enabled and visible, true for checked and 7 for the modifiers all differ from the
    // neutral answers, so a setter that stored its value would fail the second check.
    item->setEnabled(false);
    item->setVisible(false);
    item->setLabel(VantorString16(nullptr));
    item->setKeyEquivalent(u"k");
    item->setChecked(true);
    item->setKeyEquivalentModifiers(7);
    // The icon may live on the stack only because setIcon() does not keep it; an item that owned
    // it would delete it on dying.
    struct Icon : DecodedBitmap {
    } icon;
    item->setIcon(&icon);
    item->setSubmenu(submenu);
    checkAnswers(" after the setters");
    // A counted reference from the item would have raised this to 1.
    EXPECT_EQ(submenu->refCount(), 0u) << "the submenu was not attached";
}

struct CountingBitmap : DecodedBitmap {
    explicit CountingBitmap(int* destroyed) : destroyed(destroyed) {}
    ~CountingBitmap() override { ++*destroyed; }
    int* destroyed;
};

// What the renderer's menus would hold: a text buffer and a decoded icon.
struct ItemWithIconAndText : PlatformNativeMenuItem {
    // Fills the fields directly, because setIcon() and setLabel() attach nothing. The buffer comes
    // from the system allocator and the icon from new, to be released by the base class when the
    // item dies.
    ItemWithIconAndText(PlatformMenuHost* host, int* iconsDestroyed)
        : PlatformNativeMenuItem(host, nullptr, 0) {
        m_textBuffer = static_cast<char*>(systemAlloc(32, kSystemAllocZero));
        m_icon = new CountingBitmap(iconsDestroyed);
    }
};

TEST_F(PlatformMenuObjects, AnItemGivesBackItsTextAndIconWhenItDies) {
    int iconsDestroyed = 0;
    // The item is created in a call that is not inlined, so its pointer belonged to a frame that
    // has ended when the reap looks for unreferenced objects. Nothing counts the item, so the reap
    // destroys it and its icon.
    [&]() __attribute__((noinline)) {
        new (gc) ItemWithIconAndText(&host, &iconsDestroyed);
    }
    ();
    gc->zct().reap(false);
    EXPECT_EQ(iconsDestroyed, 1);
}

struct CountingDispatcher : MenuItemDispatcher {
    CountingDispatcher(PlatformMenuHost* host, int* destroyed)
        : MenuItemDispatcher(host), destroyed(destroyed) {}
    ~CountingDispatcher() override { ++*destroyed; }
    int* destroyed;
};

// Each holder keeps its referent alive through a counted reference and lets it go when
// the holder dies.
TEST_F(PlatformMenuObjects, CountedReferencesLiveAsLongAsTheirHolder) {
    // Each row makes a referent that reports its destruction through the counter, and a holder
    // that takes the only counted reference to it.
    struct Case {
        const char* holder;
        std::function<RCObject*(int* destroyed)> makeReferent;
        std::function<RCObject*(RCObject* referent)> makeHolder;
    };
    auto scriptObject = [&](int* destroyed) -> RCObject* { return new (gc) TestScriptObject(destroyed); };
    const Case cases[] = {
        {"the menu's script object", scriptObject,
         [&](RCObject* referent) -> RCObject* {
             PlatformNativeMenu* menu = createPlatformNativeMenu(&host);
             menu->setScriptObject(referent);
             EXPECT_EQ(menu->getScriptObject(), referent);
             return menu;
         }},
        {"the dispatcher's script item", scriptObject,
         [&](RCObject* referent) -> RCObject* {
             auto* dispatcher = new (gc) MenuItemDispatcher(&host);
             dispatcher->setScriptItem(referent);
             EXPECT_EQ(dispatcher->getScriptItem(), referent);
             return dispatcher;
         }},
        {"the item's dispatcher",
         [&](int* destroyed) -> RCObject* { return new (gc) CountingDispatcher(&host, destroyed); },
         [&](RCObject* referent) -> RCObject* {
             // The cast is valid because this row's own makeReferent creates a CountingDispatcher.
             return createPlatformNativeMenuItem(&host, static_cast<MenuItemDispatcher*>(referent), 0);
         }},
    };
    for (const Case& c : cases) {
        int destroyed = 0;
        // Kept out of line so that the referent's pointer does not linger in this frame, where
        // only the holder should be known.
        RCObject* holder = [&]() __attribute__((noinline)) {
            RCObject* referent = c.makeReferent(&destroyed);
            RCObject* made = c.makeHolder(referent);
            EXPECT_EQ(referent->refCount(), 1u) << c.holder;
            return made;
        }
        ();
        // Counting the holder by hand keeps it through the first reap; the referent then survives
        // only through the holder's reference.
        holder->incrementRef();
        gc->zct().reap(false);
        EXPECT_EQ(destroyed, 0) << c.holder << " died while its holder lived";
        holder->decrementRef();
        // Cleared before the reap so that this local no longer points to the holder.
        holder = nullptr;
        // Two passes, because the referent reaches a count of zero only when the holder dies in
        // the first; the second collects it if the first did not. The table must then be empty.
        gc->zct().reap(false);
        gc->zct().reap(false);
        EXPECT_EQ(destroyed, 1) << c.holder << " outlived its holder";
        EXPECT_EQ(gc->zct().count(), 0u) << c.holder;
    }
}

}  // namespace
}  // namespace Zunder

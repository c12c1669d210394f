/*
 * Tests when a menu dispatcher passes a selection on to its script item and how it marks the host
 * busy meanwhile. The fixture makes a new host for each test, while dispatchers and items are
 * allocated from the collector. TestScriptItem counts its selections and notes the flag and the
 * host's busy state at the moment of the call, so the tests can check what held during the select
 * as well as after it.
 */
#include <gtest/gtest.h>

#include "base/platform/MenuItemDispatcher.h"
#include "tests/base/GCTestSupport.h"
#include "tests/base/PlatformMenuTestSupport.h"

namespace Zunder {
namespace {

class MenuItemDispatcherTest : public GCTest {
protected:
    void SetUp() override {
        GCTest::SetUp();
        host = std::make_unique<TestMenuHost>(gc);
    }
    std::unique_ptr<TestMenuHost> host;
};

TEST_F(MenuItemDispatcherTest, SelectsTheScriptItemOnlyWithTargetAndItem) {
    enum Attached { kNoItem, kSelectableItem, kPlainObject };
    struct Case {
        bool holdsTarget;
        Attached attached;
        bool flag;
        int32_t result;
        bool selected;
    };
    // The item's own result, 7, comes back only when the host has a target and a selectable item
    // is attached. With no target, no item or an object that cannot be selected, the result is 0.
    const Case cases[] = {
        {true, kSelectableItem, true, 7, true},   {true, kSelectableItem, false, 7, true},
        {false, kSelectableItem, true, 0, false}, {false, kSelectableItem, false, 0, false},
        {true, kNoItem, true, 0, false},          {true, kNoItem, false, 0, false},
        {true, kPlainObject, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "target " << c.holdsTarget << ", attached " << c.attached << ", flag " << c.flag);
        host->target = c.holdsTarget;
        // One host serves all the cases, so its count of busy changes is reset before each.
        host->busyChanges = 0;
        // The volatile pointers make the compiler keep the addresses in this frame, so the objects
        // stay referenced while later allocations may start a collection.
        MenuItemDispatcher* volatile dispatcher = new (gc) MenuItemDispatcher(host.get());
        TestScriptItem* volatile item = new (gc) TestScriptItem(host.get(), 7);
        if (c.attached == kSelectableItem) dispatcher->setScriptItem(item);
        if (c.attached == kPlainObject) dispatcher->setScriptItem(new (gc) TestScriptObject);

        EXPECT_EQ(dispatcher->dispatch(c.flag), c.result);
        EXPECT_EQ(item->selections, c.selected ? 1 : 0);
        if (c.selected) {
            EXPECT_EQ(item->lastFlag, c.flag);
            EXPECT_EQ(item->hostBusyDuringSelect, c.flag) << "busy only with the flag, and during the select";
        }
        EXPECT_FALSE(host->busy);
        // With the flag set the host turns busy and idle again, two changes, even when nothing
        // ends up selected. Without it the busy state is not touched.
        EXPECT_EQ(host->busyChanges, c.flag ? 2 : 0);
    }
}

TEST_F(MenuItemDispatcherTest, AScriptErrorInTheSelectLeavesTheHostIdle) {
    MenuItemDispatcher* volatile dispatcher = new (gc) MenuItemDispatcher(host.get());
    TestScriptItem* volatile item = new (gc) TestScriptItem(host.get(), 7);
    item->throws = true;
    dispatcher->setScriptItem(item);
    // The exception must pass through dispatch to the caller, yet the busy state set before the
    // select has to be undone on the way out.
    EXPECT_THROW(dispatcher->dispatch(true), TestScriptItem::ThrownFromSelect);
    EXPECT_TRUE(item->hostBusyDuringSelect);
    EXPECT_FALSE(host->busy);
}

TEST_F(MenuItemDispatcherTest, WithoutAHostNothingIsDispatched) {
    // With a null host the flag cannot mark anything busy, and even an attached item is left
    // alone.
    MenuItemDispatcher* volatile dispatcher = new (gc) MenuItemDispatcher(nullptr);
    TestScriptItem* volatile item = new (gc) TestScriptItem(host.get(), 7);
    dispatcher->setScriptItem(item);
    EXPECT_EQ(dispatcher->dispatch(true), 0);
    EXPECT_EQ(item->selections, 0);
    EXPECT_EQ(dispatcher->platformItem(), nullptr);
}

}  // namespace
}  // namespace Zunder

// The base component factory answers as a platform without the components, and the
// player owns the factory it is given.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "display/list/DisplayList.h"
#include "player/core/CorePlayer.h"
#include "player/script/ComponentFactory.h"
#include "player/view/View.h"
#include "player/view/Window.h"
#include "player/view/WindowInitOptions.h"
#include "tests/player/RecordingComponentFactory.h"
#include "tests/player/TestPlayer.h"
#include "tests/player/ViewOnlyWindow.h"

using coreplayer::ComponentFactory;
using coreplayer::CorePlayer;
using coreplayer::View;
using playertest::RecordingComponentFactory;
using playertest::TestPlayer;

TEST(ComponentFactory, EveryComponentOfAMissingSubsystemIsNull) {
    Zunder::VirtualClock clock;
    TestPlayer player{clock};
    ComponentFactory& factory = *player.componentFactory();
    // Its address serves as a non-null platform argument; no row expects anything to be made from
    // it.
    int marker = 0;
    struct Case {
        const char* operation;
        // The companions have unrelated types, so each call's result is converted to a plain
        // pointer that one loop can compare with null.
        std::function<const void*()> make;
    };
    // The lambdas hold the factory and the player by reference and run in the loop below, so both
    // must live until that loop ends.
    const Case cases[] = {
        {"createWindow", [&] { return factory.createWindow(&marker, nullptr, factory.windowData); }},
        {"createStageCompanion", [&] { return factory.createStageCompanion(&player, nullptr); }},
        {"createStageOrientationCompanion", [&] { return factory.createStageOrientationCompanion(&player); }},
        {"createCameraCompanion", [&] { return factory.createCameraCompanion(nullptr); }},
        {"createWindowPart", [&] { return factory.createWindowPart(&marker, &marker); }},
        {"createStageDisplayCompanion", [&] { return factory.createStageDisplayCompanion(nullptr); }},
        {"createTlsSupport", [&] { return factory.createTlsSupport(nullptr); }},
        {"createTlsSupport2", [&] { return factory.createTlsSupport2(player.heap()); }},
        {"createMicrophoneCompanion", [&] { return factory.createMicrophoneCompanion(nullptr); }},
        {"createMouseCursorCompanion", [&] { return factory.createMouseCursorCompanion(nullptr); }},
        {"createWorkerDomainCompanion", [&] { return factory.createWorkerDomainCompanion(nullptr); }},
        {"createWorkerCompanion", [&] { return factory.createWorkerCompanion(); }},
        {"createCameraUICompanion", [&] { return factory.createCameraUICompanion(&marker, &marker); }},
        {"createDatagramSocketSupport", [&] { return factory.createDatagramSocketSupport(nullptr); }},
        {"createDragSupport", [&] { return factory.createDragSupport(); }},
        {"reservedOperation18", [&] { return factory.reservedOperation18(); }},
        {"reservedOperation19", [&] { return factory.reservedOperation19(); }},
        {"createPlatformWindow",
         [&] { return factory.createPlatformWindow(nullptr, nullptr, &player.displayList); }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.make(), nullptr) << c.operation;
    EXPECT_EQ(factory.windowData, nullptr);
    // Without a core there is no isolate to share with.
    EXPECT_FALSE(factory.isConcurrencySupported(nullptr));
}

// The stage view is every platform's; the window is the platform's, and a player whose
// factory makes none gets none.
TEST(ComponentFactory, TheBaseFactoryMakesTheStageViewButNoWindow) {
    Zunder::VirtualClock clock;
    TestPlayer player{clock};
    // Called on the factory directly, without a window, to show that the view is bound to its
    // player and display list by this call alone.
    View* view = player.componentFactory()->createView(&player, &player.displayList);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->player, &player);
    EXPECT_EQ(view->display.get(), &player.displayList);
    // With no window from the factory, the player returns null and leaves the list's window empty
    // too, so callers must handle a null window.
    EXPECT_EQ(player.createWindow(nullptr, nullptr, &player.displayList), nullptr);
    EXPECT_EQ(player.displayList.window.get(), nullptr);
}

namespace {

// Makes its windows for the player it is handed, and says which that was.
class WindowFactory final : public ComponentFactory {
public:
    // The platform argument arrives untyped; the cast holds because the player under test passes a
    // CorePlayer there.
    coreplayer::Window* createWindow(void* platformObject, View* view, void* data) override {
        madeFor = static_cast<CorePlayer*>(platformObject);
        dataSeen = data;
        // The window is made on the heap of the player handed in, which is the owner's player when
        // there is an owner, not the player that holds this factory.
        return new (madeFor->heap()) playertest::ViewOnlyWindow(madeFor, view, nullptr);
    }
    CorePlayer* madeFor = nullptr;
    void* dataSeen = nullptr;
};

}  // namespace

// A player's new window is its factory's: the view, then the window, both of the owner's
// player when an owner is given; the list keeps them and the window opens with the
// options.
TEST(ComponentFactory, APlayersNewWindowShowsTheListThroughTheFactorysView) {
    Zunder::VirtualClock clock;
    struct Case {
        const char* what;
        bool withOwner;
    };
    for (auto [what, withOwner] : {Case{"no owner", false}, {"an owner of another player", true}}) {
        TestPlayer player{clock};
        TestPlayer other{clock};
        auto made = std::make_unique<WindowFactory>();
        // The player takes ownership below, so the test keeps a reference to read what the factory
        // recorded; it is valid while the player keeps this factory.
        WindowFactory& factory = *made;
        int marker = 0;
        // The player must hand this value on unchanged as the factory's third argument, which
        // dataSeen checks.
        factory.windowData = &marker;
        player.setComponentFactory(std::move(made));
        // The owner is built on the second player's heap, so that the owner's player and the
        // player being asked are different and a mix-up would show.
        coreplayer::Window* owner =
            withOwner ? new (other.heap()) playertest::ViewOnlyWindow(&other, nullptr, nullptr) : nullptr;
        // The window and its view belong to this player, while the factory and the display list
        // still come from the player that was asked.
        CorePlayer& windowPlayer = withOwner ? other : player;
        auto* options = new (player.heap()) coreplayer::WindowInitOptions();
        options->renderMode = CorePlayer::kRenderDirect;

        // The cast is valid because the factory installed above makes this window type.
        auto* window = static_cast<playertest::ViewOnlyWindow*>(
            player.createWindow(owner, options, &player.displayList));
        ASSERT_NE(window, nullptr) << what;
        EXPECT_EQ(factory.madeFor, &windowPlayer) << what;
        EXPECT_EQ(factory.dataSeen, &marker) << what;
        ASSERT_NE(window->view.get(), nullptr) << what;
        EXPECT_EQ(window->view->player, &windowPlayer) << what;
        EXPECT_EQ(window->view->display.get(), &player.displayList) << what;
        EXPECT_EQ(player.displayList.view.get(), window->view.get()) << what;
        EXPECT_EQ(player.displayList.window.get(), window) << what;
        EXPECT_TRUE(window->opened) << what;
        // The render mode was set in the options alone, so finding it here shows that the options
        // reached the window when it opened.
        EXPECT_EQ(window->renderMode, int32_t(CorePlayer::kRenderDirect)) << what;
        // The list lets go of the window and view before the players end. In the owner case they
        // belong to the other player, which is declared later and so destroyed first, while this
        // list still lives.
        player.displayList.window = nullptr;
        player.displayList.view = nullptr;
    }
}

TEST(ComponentFactory, APlayerStartsWithTheBaseFactoryAndDeletesTheOneItReplaces) {
    Zunder::VirtualClock clock;
    // The factories write these flags when they are deleted, so the flags are declared outside the
    // block and outlive the player.
    bool firstDeleted = false;
    bool secondDeleted = false;
    {
        // The inner block ends the player's life before the last check, which needs the player's
        // destruction to have deleted the second factory.
        TestPlayer player{clock};
        ASSERT_NE(player.componentFactory(), nullptr);
        auto first = std::make_unique<RecordingComponentFactory>(&firstDeleted);
        // Taken before the move empties the unique pointer, to compare identity afterwards.
        RecordingComponentFactory* installed = first.get();
        player.setComponentFactory(std::move(first));
        EXPECT_EQ(player.componentFactory(), installed);

        // A null factory keeps the one installed.
        player.setComponentFactory(nullptr);
        EXPECT_EQ(player.componentFactory(), installed);
        EXPECT_FALSE(firstDeleted);

        player.setComponentFactory(std::make_unique<RecordingComponentFactory>(&secondDeleted));
        // The replaced factory is deleted during the call, not when the player ends, so pointers
        // to it must not be used after a replacement.
        EXPECT_TRUE(firstDeleted);
        EXPECT_FALSE(secondDeleted);
    }
    EXPECT_TRUE(secondDeleted);
}

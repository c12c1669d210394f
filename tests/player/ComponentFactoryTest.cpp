// The base component factory answers as a platform without the components, and the
// player owns the factory it is given.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "player/script/ComponentFactory.h"
#include "tests/player/RecordingComponentFactory.h"
#include "tests/player/TestPlayer.h"

using coreplayer::ComponentFactory;
using playertest::RecordingComponentFactory;
using playertest::TestPlayer;

TEST(ComponentFactory, EveryComponentOfAMissingSubsystemIsNull) {
    Zunder::VirtualClock clock;
    TestPlayer player{clock};
    ComponentFactory& factory = *player.componentFactory();
    int marker = 0;
    struct Case {
        const char* operation;
        std::function<const void*()> make;
    };
    const Case cases[] = {
        {"createWindow", [&] { return factory.createWindow(&marker, nullptr, factory.windowData); }},
        {"createView", [&] { return factory.createView(&player, &player.displayList); }},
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

TEST(ComponentFactory, APlayerStartsWithTheBaseFactoryAndDeletesTheOneItReplaces) {
    Zunder::VirtualClock clock;
    bool firstDeleted = false;
    bool secondDeleted = false;
    {
        TestPlayer player{clock};
        ASSERT_NE(player.componentFactory(), nullptr);
        auto first = std::make_unique<RecordingComponentFactory>(&firstDeleted);
        RecordingComponentFactory* installed = first.get();
        player.setComponentFactory(std::move(first));
        EXPECT_EQ(player.componentFactory(), installed);

        // A null factory keeps the one installed.
        player.setComponentFactory(nullptr);
        EXPECT_EQ(player.componentFactory(), installed);
        EXPECT_FALSE(firstDeleted);

        player.setComponentFactory(std::make_unique<RecordingComponentFactory>(&secondDeleted));
        EXPECT_TRUE(firstDeleted);
        EXPECT_FALSE(secondDeleted);
    }
    EXPECT_TRUE(secondDeleted);
}

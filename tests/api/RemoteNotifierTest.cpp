// RemoteNotifier as scripts use it: the styles and subscriptions they ask the platform
// player for, the listener counts that put a notifier in the player's registry, and the
// system's answers and notifications that the iOS platform player delivers to the
// notifiers listening for them.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/notifications/RemoteNotifierObject.h"
#include "api/notifications/RemoteNotifierRegistry.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIDevice.h"
#include "ios/shell/player/CTPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ScriptVectors.h"
#include "tests/player/ConfiguredProcess.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

// A platform that records what the notifiers ask of it.
class SubscribingPlayer final : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    std::vector<std::string> getSupportedNotificationStyles() override { return styles; }
    void subscribeRemoteNotifications(const std::vector<std::string>* given) override {
        subscriptions.push_back(given ? std::optional(*given) : std::nullopt);
    }
    void unsubscribeRemoteNotifications() override { ++unsubscriptions; }

    std::vector<std::string> styles;
    std::vector<std::optional<std::vector<std::string>>> subscriptions;
    int unsubscriptions = 0;
};

// What the notifier tests share: the classes, listeners and the registry of `player()`.
class NotifierWorld : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
    }
    void TearDown() override {
        listeners.reset();
        m_player.reset();
        WorkerWorldTest::TearDown();
    }
    virtual coreplayer::CorePlayer* makePlayer(Zunder::GC* collector) = 0;
    AvmCore* createCore(Zunder::GC* collector) override {
        m_player.reset(makePlayer(collector));
        return new coreplayer::PlayerAvmCore(m_player.get());
    }
    coreplayer::CorePlayer& corePlayer() { return *m_player; }

    Atom notifierClass() { return definition("RemoteNotifier", "vantor.notifications"); }
    Atom newNotifier() { return construct(notifierClass()); }
    // A notifier no test root holds: gone with the last script reference to it.
    Atom unkeptNotifier() {
        Atom argv[1] = {notifierClass()};
        return atomObject(argv[0])->construct(0, argv);
    }
    static RemoteNotifierObject* notifierOf(Atom notifier) {
        return dynamic_cast<RemoteNotifierObject*>(atomObject(notifier));
    }
    void listen(Atom dispatcher, const char* type, const char* listener) {
        call(dispatcher, "addEventListener", {text(type), listeners->listener(listener)});
    }
    void stopListening(Atom dispatcher, const char* type, const char* listener) {
        call(dispatcher, "removeEventListener", {text(type), listeners->listener(listener)});
    }
    // The registry's entries, or none when the player has made no registry.
    std::vector<RemoteNotifierObject*> registered() {
        std::vector<RemoteNotifierObject*> entries;
        if (RemoteNotifierRegistry* registry = corePlayer().remoteNotifiers())
            for (uint32_t i = 0; i < registry->length(); ++i) entries.push_back(registry->at(i));
        return entries;
    }
    std::vector<std::string> namesOf(Atom vector) {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < atomObject(vector)->getLengthProperty(); ++i)
            names.push_back(textOf(atomObject(vector)->getUintProperty(i)));
        return names;
    }
    Atom stringVector(const std::vector<const char*>& names) {
        return keep(stringVectorAtom(toplevel, names));
    }
    static std::vector<std::string>& calls() { return Listeners::calls(); }
    static std::vector<std::string>& descriptions() { return ListenerLog::ofThisThread().descriptions; }

    std::unique_ptr<Listeners> listeners;

private:
    std::unique_ptr<coreplayer::CorePlayer> m_player;
};

class RemoteNotifierTest : public NotifierWorld {
protected:
    coreplayer::CorePlayer* makePlayer(Zunder::GC* collector) override {
        return new SubscribingPlayer(collector);
    }
    SubscribingPlayer& platform() { return static_cast<SubscribingPlayer&>(corePlayer()); }
};

TEST_F(RemoteNotifierTest, SupportedStylesAreThePlatformsInItsOrderInANewVectorEachRead) {
    EXPECT_TRUE(namesOf(get(notifierClass(), "supportedNotificationStyles")).empty()) << "the core has none";
    platform().styles = {"badge", "alert"};
    const Atom first = get(notifierClass(), "supportedNotificationStyles");
    EXPECT_EQ(namesOf(first), (std::vector<std::string>{"badge", "alert"}));
    call(first, "push", {text("sound")});
    const Atom second = get(notifierClass(), "supportedNotificationStyles");
    EXPECT_NE(first, second);
    EXPECT_EQ(namesOf(second), (std::vector<std::string>{"badge", "alert"}));
}

// Without options the platform hears of no styles at all, not of an empty list; with
// options it gets the styles they kept, in their order.
TEST_F(RemoteNotifierTest, SubscribeHandsThePlatformTheOptionsStylesOrNoneWithoutOptions) {
    const Atom notifier = newNotifier();
    call(notifier, "subscribe");
    call(notifier, "subscribe", {kNullObjectAtom});
    const Atom options = construct(definition("RemoteNotifierSubscribeOptions", "vantor.notifications"));
    call(notifier, "subscribe", {options});
    set(options, "notificationStyles", stringVector({"sound", "vibrate", "alert"}));
    call(notifier, "subscribe", {options});
    call(notifier, "unsubscribe");
    using Styles = std::optional<std::vector<std::string>>;
    EXPECT_EQ(platform().subscriptions,
              (std::vector<Styles>{std::nullopt, std::nullopt, std::vector<std::string>{},
                                   std::vector<std::string>{"sound", "alert"}}));
    EXPECT_EQ(platform().unsubscriptions, 1);
}

// Steps of listener changes on two notifiers, and which of them the registry holds, in
// order, after each.
TEST_F(RemoteNotifierTest, ListenersPutANotifierInTheRegistryOnceAndItsLastCountedOneTakesItOut) {
    const Atom first = newNotifier(), second = newNotifier();
    struct Step {
        bool add;
        int notifier;
        const char* type;
        const char* listener;
        std::vector<int> registeredAfter;
    };
    const Step steps[] = {
        {true, 0, "token", "a", {0}},
        {true, 0, "token", "b", {0}},
        {false, 0, "token", "a", {0}},  // one token listener left
        {true, 1, "status", "a", {0, 1}},
        {true, 0, "token", "b", {0, 1}},  // the same listener again adds nothing
        {false, 0, "token", "b", {1}},    // the last one: the later entry moves down
        {false, 0, "token", "b", {1}},    // removing it again changes nothing
        {true, 0, "click", "a", {1, 0}},  // any first listener enters the notifier
        {true, 0, "notification", "b", {1, 0}},
        {false, 0, "click", "a", {1, 0}},  // a notification listener is left
        {false, 0, "notification", "b", {1}},
        {false, 1, "status", "a", {}},
    };
    const Atom notifiers[] = {first, second};
    for (const Step& step : steps) {
        if (step.add)
            listen(notifiers[step.notifier], step.type, step.listener);
        else
            stopListening(notifiers[step.notifier], step.type, step.listener);
        std::vector<RemoteNotifierObject*> expected;
        for (int index : step.registeredAfter) expected.push_back(notifierOf(notifiers[index]));
        EXPECT_EQ(registered(), expected)
            << (step.add ? "add " : "remove ") << step.notifier << " " << step.type << " " << step.listener;
    }
    EXPECT_FALSE(notifierOf(first)->isRegistered());
    EXPECT_FALSE(notifierOf(second)->isRegistered());
}

TEST_F(RemoteNotifierTest, TheRegistryStartsWith128EntriesAndGrowsByHalf) {
    RemoteNotifierRegistry* registry = corePlayer().remoteNotifiers();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->capacity(), 128u);
    RemoteNotifierObject* notifier = notifierOf(newNotifier());
    for (int i = 0; i < 129; ++i) registry->add(notifier);
    EXPECT_EQ(registry->capacity(), 192u);
    for (int i = 0; i < 129; ++i) registry->remove(notifier);
    EXPECT_EQ(registry->length(), 0u);
}

// A notifier that only the registry names is collected: it leaves the registry first,
// and a delivery afterwards finds no one. Under the reaping stress configuration the
// notifier goes as soon as its last reference does.
TEST_F(RemoteNotifierTest, ACollectedNotifierLeavesTheRegistryBeforeItGoes) {
    // Made and dropped in a frame of its own, so no stale copy of the notifier stays in
    // this frame's slots for the conservative stack scan to find.
    [this]() __attribute__((noinline)) {
        Atom holder = keep(
            static_cast<ArrayClass*>(toplevel->builtinClass(Toplevel::kArrayClass))->newArray()->toAtom());
        atomObject(holder)->setUintProperty(0, unkeptNotifier());
        listen(atomObject(holder)->getUintProperty(0), "token", "a");
        listen(atomObject(holder)->getUintProperty(0), "notification", "a");
        ASSERT_EQ(registered().size(), 1u);
        atomObject(holder)->setUintProperty(0, kNullObjectAtom);
    }
    ();
    for (int i = 0; i < 3; ++i) gc->collect();
    EXPECT_TRUE(registered().empty());
    int delivered = 0;
    corePlayer().remoteNotifiers()->forEachListening(RemoteNotifierRegistry::Listening::Token,
                                                     [&](RemoteNotifierObject&) { ++delivered; });
    EXPECT_EQ(delivered, 0);
}

// The player's close ends the registry: its notifiers forget it, their later listener
// changes reach none and no new one is made.
TEST_F(RemoteNotifierTest, AClosedPlayerKeepsNoRegistryAndItsNotifiersForgetIt) {
    const Atom notifier = newNotifier();
    listen(notifier, "token", "a");
    ASSERT_TRUE(notifierOf(notifier)->isRegistered());
    corePlayer().close();
    EXPECT_FALSE(notifierOf(notifier)->isRegistered());
    EXPECT_EQ(corePlayer().remoteNotifiers(), nullptr);
    stopListening(notifier, "token", "a");
    listen(notifier, "status", "a");
    EXPECT_FALSE(notifierOf(notifier)->isRegistered());
}

// ----- the iOS platform player

// Hands the system's answers to the platform player, as the application controller does.
class ForwardingDelegate final : public host::UIApplicationDelegate {
public:
    explicit ForwardingDelegate(ios::CTPlayer& player) : m_player(player) {}
    void application_didRegisterForRemoteNotificationsWithDeviceToken(
        host::UIApplication&, const std::vector<uint8_t>& deviceToken) override {
        m_player.remoteNotificationTokenReceived(deviceToken);
    }
    void application_didFailToRegisterForRemoteNotificationsWithError(host::UIApplication&,
                                                                      const std::string& error) override {
        m_player.remoteNotificationRegistrationFailed(error);
    }
    void application_didReceiveRemoteNotification(host::UIApplication&,
                                                  const host::PropertyListDictionary& payload) override {
        m_player.remoteNotificationReceived(payload);
    }

private:
    ios::CTPlayer& m_player;
};

// Offers no GL context: these players draw nothing.
class NoContexts final : public ios::CTGLContextSource {
public:
    std::shared_ptr<host::EAGLContext> contextWithAPI(host::EAGLRenderingAPI,
                                                      host::EAGLSharegroup*) override {
        return nullptr;
    }
};

class CTPlayerRemoteNotificationsTest : public NotifierWorld {
protected:
    void SetUp() override {
        NotifierWorld::SetUp();
        m_delegate = std::make_shared<ForwardingDelegate>(player());
        application().setDelegate(m_delegate);
    }
    void TearDown() override {
        application().setDelegate({});
        application().setRemoteNotificationAnswer(std::nullopt);
        host::UIDevice::currentDevice().setSystemVersion("14.0");
        NotifierWorld::TearDown();
    }
    coreplayer::CorePlayer* makePlayer(Zunder::GC* collector) override {
        return new ios::CTPlayer(coreplayer::PlayerCreation{m_process.globals, collector, false, nullptr},
                                 ios::CTPlayerEnvironment{std::make_shared<NoContexts>(), &m_descriptor});
    }
    ios::CTPlayer& player() { return static_cast<ios::CTPlayer&>(corePlayer()); }
    static host::UIApplication& application() { return host::UIApplication::sharedApplication(); }
    // The main run loop's next pass, where the system's answers arrive.
    static void nextPass() { host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now()); }
    std::vector<uint64_t> typeRequestsSince(size_t start) {
        const std::vector<uint64_t>& all = application().notificationTypeRequests();
        return std::vector<uint64_t>(all.begin() + std::ptrdiff_t(start), all.end());
    }

private:
    coreplayer::Globals m_process;
    ios::CTAppDescriptor m_descriptor;
    std::shared_ptr<ForwardingDelegate> m_delegate;
};

TEST_F(CTPlayerRemoteNotificationsTest, TheSystemShowsAlertsSoundsAndBadges) {
    EXPECT_EQ(namesOf(get(notifierClass(), "supportedNotificationStyles")),
              (std::vector<std::string>{"alert", "sound", "badge"}));
}

// The styles become the system's types (alert 4, sound 2, badge 1); none ask for all
// three, an unknown style cancels the registration, and the end of a subscription is a
// registration for no type. Before version 8 the types go with the registration.
TEST_F(CTPlayerRemoteNotificationsTest, SubscriptionsRegisterTheStylesTypesWithTheSystem) {
    struct Case {
        std::optional<std::vector<std::string>> styles;
        std::vector<uint64_t> typesAsked;
        int registrations;
    };
    const Case cases[] = {
        {std::nullopt, {7}, 1},
        {std::vector<std::string>{}, {7}, 1},
        {std::vector<std::string>{"badge", "alert"}, {5}, 1},
        {std::vector<std::string>{"sound", "sound"}, {2}, 1},
        {std::vector<std::string>{"alert", "vibrate"}, {}, 0},
    };
    for (const Case& c : cases) {
        const size_t requests = application().notificationTypeRequests().size();
        const int registrations = application().remoteNotificationRegistrations();
        player().subscribeRemoteNotifications(c.styles ? &*c.styles : nullptr);
        EXPECT_EQ(typeRequestsSince(requests), c.typesAsked);
        EXPECT_EQ(application().remoteNotificationRegistrations() - registrations, c.registrations);
    }
    host::UIDevice::currentDevice().setSystemVersion("7.1");
    const size_t requests = application().notificationTypeRequests().size();
    player().unsubscribeRemoteNotifications();
    EXPECT_EQ(typeRequestsSince(requests), (std::vector<uint64_t>{0}));
}

// A script's subscription is answered on the main run loop's next pass, not inside the
// call: the token reaches the notifier's token listener as lowercase hexadecimal, and a
// notifier listening only for notifications hears nothing of it.
TEST_F(CTPlayerRemoteNotificationsTest, TheSystemsTokenReachesTheTokenListenersOnTheNextPass) {
    const Atom notifier = newNotifier(), other = newNotifier();
    listen(notifier, "token", "describer");
    listen(other, "notification", "a");
    application().setRemoteNotificationAnswer(
        host::UIApplication::RemoteNotificationAnswer{{0x0a, 0xff, 0x00, 0x7c}, std::nullopt});
    call(notifier, "subscribe");
    EXPECT_TRUE(calls().empty());
    nextPass();
    EXPECT_EQ(calls(), (std::vector<std::string>{"describer"}));
    ASSERT_EQ(descriptions().size(), 1u);
    EXPECT_NE(descriptions()[0].find("type=\"token\""), std::string::npos) << descriptions()[0];
    EXPECT_NE(descriptions()[0].find("tokenId=0aff007c data=null"), std::string::npos) << descriptions()[0];
}

TEST_F(CTPlayerRemoteNotificationsTest, ARefusedRegistrationIsAnErrorStatusForTheStatusListeners) {
    const Atom notifier = newNotifier(), other = newNotifier();
    listen(notifier, "status", "describer");
    listen(other, "token", "a");
    application().setRemoteNotificationAnswer(
        host::UIApplication::RemoteNotificationAnswer{{}, std::string("no valid entitlement")});
    call(notifier, "subscribe");
    nextPass();
    EXPECT_EQ(calls(), (std::vector<std::string>{"describer"}));
    ASSERT_EQ(descriptions().size(), 1u);
    EXPECT_NE(descriptions()[0].find("code=\"no valid entitlement\""), std::string::npos)
        << descriptions()[0];
    EXPECT_NE(descriptions()[0].find("level=\"error\""), std::string::npos) << descriptions()[0];
}

// Every notifier listening for notifications gets the payload's entries as the data's
// properties; one with other listeners only, and one that stopped listening, get none.
TEST_F(CTPlayerRemoteNotificationsTest, ANotificationsPayloadReachesEachNotificationListener) {
    const Atom first = newNotifier(), second = newNotifier(), tokenOnly = newNotifier(), left = newNotifier();
    listen(first, "notification", "describer");
    listen(second, "notification", "describer");
    listen(tokenOnly, "token", "a");
    listen(tokenOnly, "status", "a");
    listen(left, "notification", "b");
    stopListening(left, "notification", "b");
    host::PropertyListDictionary payload;
    payload.set("alert", host::PropertyListValue(std::string("Hole in one")));
    application().receiveRemoteNotification(payload);
    EXPECT_EQ(calls(), (std::vector<std::string>{"describer", "describer"}));
    for (const std::string& description : descriptions())
        EXPECT_NE(description.find("tokenId=null data={alert=Hole in one}"), std::string::npos)
            << description;
}

// A notifier the scripts dropped while it listens is collected before the delivery and
// is not delivered to; the one still held is.
TEST_F(CTPlayerRemoteNotificationsTest, ADroppedNotifierIsNotDeliveredTo) {
    Atom holder =
        keep(static_cast<ArrayClass*>(toplevel->builtinClass(Toplevel::kArrayClass))->newArray()->toAtom());
    atomObject(holder)->setUintProperty(0, unkeptNotifier());
    listen(atomObject(holder)->getUintProperty(0), "token", "a");
    const Atom kept = newNotifier();
    listen(kept, "token", "b");
    atomObject(holder)->setUintProperty(0, kNullObjectAtom);
    for (int i = 0; i < 3; ++i) gc->collect();
    player().remoteNotificationTokenReceived({0x01});
    EXPECT_EQ(calls(), (std::vector<std::string>{"b"}));
}

}  // namespace
}  // namespace Quenvar

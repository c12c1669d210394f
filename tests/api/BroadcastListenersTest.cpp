// The player's broadcast registries as addEventListener and removeEventListener fill
// them: the activate, deactivate and throttle lists hold a dispatcher while it has a
// listener of the type, the allComplete list only one of trusted local content, the render registry counts
// registrations from content version 10, the core counts the "uncaughtError" listeners, and a dispatcher that
// reaches no player registers nowhere; an unloaded movie's display objects and frame labels leave the lists.
#include <memory>
#include <string>
#include <vector>

#include "api/display/DisplayObject.h"
#include "api/display/FrameLabelObject.h"
#include "api/events/EventDispatcherObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerEventListeners.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/MovieCodeContext.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

class BroadcastListenersTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
    }
    void TearDown() override {
        listeners.reset();
        player.reset();
        WorkerWorldTest::TearDown();
    }
    // The world's core is the core of a player on the world's collector.
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }
    Atom newDispatcher() {
        return keep(construct(definition("EventDispatcher", "vantor.events"), {kNullObjectAtom}));
    }
    void listen(Atom dispatcher, const char* type, const char* name, bool useCapture = false) {
        call(dispatcher, "addEventListener",
             {text(type), listeners->listener(name), useCapture ? kTrueAtom : kFalseAtom});
    }
    void unlisten(Atom dispatcher, const char* type, const char* name, bool useCapture = false) {
        call(dispatcher, "removeEventListener",
             {text(type), listeners->listener(name), useCapture ? kTrueAtom : kFalseAtom});
    }
    coreplayer::BroadcastListeners::DispatcherList* list(const char* type) {
        coreplayer::BroadcastListeners* lists = player->broadcastListeners;
        if (!lists) return nullptr;
        if (std::string(type) == "activate") return &lists->activateListeners;
        if (std::string(type) == "deactivate") return &lists->deactivateListeners;
        if (std::string(type) == "allComplete") return &lists->allCompleteListeners;
        return &lists->throttleListeners;
    }
    bool listed(const char* type, Atom dispatcher) {
        auto* registry = list(type);
        return registry && registry->indexOf(static_cast<EventDispatcherObject*>(atomObject(dispatcher))) !=
                               Zunder::kListNotFound;
    }
    int32_t renderCount(Atom dispatcher) {
        const int32_t index =
            player->displayList.findRenderListener(atomObject(dispatcher), player->runningSecurityContext);
        return index < 0 ? 0 : player->displayList.renderListeners.get(uint32_t(index))->count;
    }

    static std::vector<std::string>& calls() { return Listeners::calls(); }

    std::unique_ptr<Listeners> listeners;
    std::unique_ptr<coreplayer::CorePlayer> player;
};

// Each type's list holds the dispatcher from its first listener of the type to its last,
// once, whatever the phase; another type's listeners leave it alone.
TEST_F(BroadcastListenersTest, ADispatcherIsListedWhileItHasAListenerOfTheType) {
    for (const char* type : {"activate", "deactivate", "throttle"}) {
        const Atom dispatcher = newDispatcher();
        listen(dispatcher, type, "a");
        EXPECT_TRUE(listed(type, dispatcher)) << type;
        listen(dispatcher, type, "b");
        listen(dispatcher, type, "a", true);
        EXPECT_EQ(list(type)->length(), 1u) << type;
        listen(dispatcher, "other", "a");
        unlisten(dispatcher, type, "a");
        unlisten(dispatcher, type, "b");
        EXPECT_TRUE(listed(type, dispatcher)) << type;
        unlisten(dispatcher, type, "a", true);
        EXPECT_FALSE(listed(type, dispatcher)) << type;
        // Removing what is not there changes nothing.
        unlisten(dispatcher, type, "a");
        EXPECT_FALSE(listed(type, dispatcher)) << type;
    }
    EXPECT_EQ(list("activate")->length(), 0u);
}

// From version 10 each listener added counts and the last removal ends the entry; below
// it the first removal does.
TEST_F(BroadcastListenersTest, RenderRegistrationsCountFromVersionTen) {
    struct Case {
        int32_t version;
        int32_t countAfterTwoAdds;
        int32_t countAfterOneRemoval;
    };
    for (const Case& c : {Case{9, 1, 0}, Case{10, 2, 1}, Case{13, 2, 1}}) {
        player->rootMovie->swfVersion = c.version;
        const Atom dispatcher = newDispatcher();
        listen(dispatcher, "render", "a");
        EXPECT_EQ(renderCount(dispatcher), 1) << c.version;
        listen(dispatcher, "render", "b");
        EXPECT_EQ(renderCount(dispatcher), c.countAfterTwoAdds) << c.version;
        unlisten(dispatcher, "render", "a");
        EXPECT_EQ(renderCount(dispatcher), c.countAfterOneRemoval) << c.version;
        unlisten(dispatcher, "render", "b");
        EXPECT_EQ(renderCount(dispatcher), 0) << c.version;
    }
    EXPECT_EQ(player->displayList.renderListeners.length(), 0u);
}

// The core counts each "uncaughtError" listener once, from its addition to its removal,
// whichever dispatcher holds it, and a removal of what is not there changes nothing.
TEST_F(BroadcastListenersTest, TheCoreCountsEachUncaughtErrorListenerOnce) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(this->core);
    struct Step {
        const char* name;
        bool add;
        int dispatcher;
        const char* listener;
        bool useCapture;
        bool weak;
        int32_t count;
    };
    const Step steps[] = {
        {"add", true, 0, "a", false, false, 1},
        {"add the same", true, 0, "a", false, false, 1},
        {"add the same weakly", true, 0, "a", false, true, 1},
        {"add another", true, 0, "b", false, false, 2},
        {"add for capture", true, 0, "a", true, false, 3},
        {"add on another dispatcher", true, 1, "a", false, false, 4},
        {"remove", false, 0, "a", false, false, 3},
        {"remove absent", false, 0, "a", false, false, 3},
        {"remove from capture", false, 0, "a", true, false, 2},
        {"add weak", true, 1, "c", false, true, 3},
        {"remove weak", false, 1, "c", false, false, 2},
        {"remove the rest", false, 0, "b", false, false, 1},
        {"and the last", false, 1, "a", false, false, 0},
        {"remove from none", false, 1, "a", false, false, 0},
    };
    const Atom dispatchers[] = {newDispatcher(), newDispatcher()};
    EXPECT_FALSE(core->hasUncaughtErrorListeners());
    for (const Step& step : steps) {
        auto* dispatcher = static_cast<EventDispatcherObject*>(atomObject(dispatchers[step.dispatcher]));
        String* type = core->internStringLatin1("uncaughtError");
        auto* listener = atomObject(listeners->listener(step.listener));
        if (step.add)
            dispatcher->addEventListener(type, listener, step.useCapture, 0, step.weak);
        else
            dispatcher->removeEventListener(type, listener, step.useCapture);
        EXPECT_EQ(core->uncaughtErrorListenerCount, step.count) << step.name;
        EXPECT_EQ(core->hasUncaughtErrorListeners(), step.count > 0) << step.name;
    }
    listen(dispatchers[0], "error", "a");
    EXPECT_EQ(core->uncaughtErrorListenerCount, 0) << "another type";
    core->changeUncaughtErrorListenerCount(-1);
    EXPECT_EQ(core->uncaughtErrorListenerCount, 0) << "never below 0";
}

// Only code of trusted local content (sandbox 3) registers for "allComplete", and only
// from content version 13 (compatibility level 4) on; the registered dispatcher gets the
// event with the loaded content as its target.
TEST_F(BroadcastListenersTest, OnlyTrustedLocalContentFromLevelFourRegistersForAllComplete) {
    auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
    struct Case {
        int32_t sandbox;
        int32_t version;
        bool registers;
    };
    for (auto [sandbox, version, registers] : {Case{coreplayer::SecurityContext::kLocalTrusted, 13, true},
                                               {coreplayer::SecurityContext::kLocalTrusted, 12, false},
                                               {coreplayer::SecurityContext::kApplication, 13, false},
                                               {coreplayer::SecurityContext::kLocalWithNetwork, 13, false}}) {
        coreplayer::SecurityContext* security = player->securityContexts.getContextInSandbox(
            "file:///content/" + std::to_string(sandbox) + "-" + std::to_string(version) + ".swf", version,
            true, sandbox);
        coreplayer::PlayerCodeContext* context = movieCodeContext(*this, *player, version, security);
        const Atom dispatcher = newDispatcher();
        {
            MethodFrameScope frame(core, context);
            listen(dispatcher, "allComplete", "a");
        }
        EXPECT_EQ(listed("allComplete", dispatcher), registers) << sandbox << " " << version;
        calls().clear();
        const Atom content = newDispatcher();
        playerCore->broadcastAllComplete(atomObject(content));
        EXPECT_EQ(calls().size(), registers ? 1u : 0u) << sandbox << " " << version;
        if (registers) {
            EXPECT_EQ(ListenerLog::ofThisThread().targets.back(), content);
            EXPECT_EQ(Listeners::types().back(), "allComplete");
            MethodFrameScope frame(core, context);
            unlisten(dispatcher, "allComplete", "a");
            EXPECT_FALSE(listed("allComplete", dispatcher)) << "the last listener's removal";
        }
    }
}

TEST_F(BroadcastListenersTest, ADispatcherOfAClosingPlayerRegistersNowhere) {
    player->closing = true;
    const Atom dispatcher = newDispatcher();
    listen(dispatcher, "activate", "a");
    listen(dispatcher, "render", "a");
    EXPECT_EQ(player->broadcastListeners, nullptr);
    EXPECT_EQ(renderCount(dispatcher), 0);
}

// Only display objects enter the frame registries, and only frame labels the one of
// "frameLabel": another dispatcher's listeners of those types register nowhere.
TEST_F(BroadcastListenersTest, APlainDispatcherEntersNoFrameRegistry) {
    const Atom dispatcher = newDispatcher();
    for (const char* type : {"enterFrame", "exitFrame", "frameConstructed", "frameLabel"})
        listen(dispatcher, type, "a");
    coreplayer::DisplayList& list = player->displayList;
    EXPECT_EQ(list.enterFrameListeners.length() + list.exitFrameListeners.length() +
                  list.frameConstructedListeners.length() + list.frameLabelListeners.length(),
              0u);
}

// Clearing a movie takes its display objects and the frame labels they own out of the
// activate, deactivate and throttle lists; another movie's, a label without an owner and
// a plain dispatcher stay, in their order.
TEST_F(BroadcastListenersTest, AClearedMoviesDisplayObjectsAndTheirLabelsLeaveTheLists) {
    coreplayer::ScriptPlayer* movies[2] = {coreplayer::ScriptPlayer::create(player.get()),
                                           coreplayer::ScriptPlayer::create(player.get())};
    Atom sprites[2], labels[2];
    for (int i = 0; i < 2; ++i) {
        keep(Atom(movies[i]));
        sprites[i] = keep(construct(definition("Sprite", "vantor.display")));
        coreplayer::SObject* node = static_cast<DisplayObject*>(atomObject(sprites[i]))->sobject();
        ASSERT_NE(node, nullptr);
        node->setCharacter(movies[i]->createCharacter(1));
        labels[i] = keep(construct(definition("FrameLabel", "vantor.display"), {text("label"), 1}));
        static_cast<FrameLabelObject*>(atomObject(labels[i]))->setOwner(node, 0);
    }
    const Atom orphan = keep(construct(definition("FrameLabel", "vantor.display"), {text("orphan"), 1}));
    const Atom plain = newDispatcher();
    const Atom order[] = {sprites[0], labels[1], labels[0], orphan, sprites[1], plain};
    for (const char* type : {"activate", "deactivate", "throttle"})
        for (Atom dispatcher : order) listen(dispatcher, type, "a");
    movies[0]->clearScript();
    for (const char* type : {"activate", "deactivate", "throttle"}) {
        SCOPED_TRACE(type);
        std::vector<Atom> remaining;
        for (uint32_t i = 0; i < list(type)->length(); ++i)
            remaining.push_back(objectToAtom(list(type)->get(i)));
        EXPECT_EQ(remaining, (std::vector<Atom>{labels[1], orphan, sprites[1], plain}));
    }
}

// Each listed dispatcher gets the event at its own target in the order it was listed;
// one whose listener throws does not keep the next from being served.
TEST_F(BroadcastListenersTest, ActivationGoesToEveryListedDispatcherInTheOrderTheyWereListed) {
    auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
    const Atom first = newDispatcher(), second = newDispatcher(), third = newDispatcher();
    listen(second, "activate", "b");
    listen(first, "activate", "thrower");
    listen(third, "activate", "a");
    listen(first, "deactivate", "c");
    calls().clear();
    playerCore->broadcastActivate(true);
    EXPECT_EQ(calls(), (std::vector<std::string>{"b", "thrower", "a"}));
    EXPECT_EQ(Listeners::types(), (std::vector<std::string>{"activate", "activate", "activate"}));
    calls().clear();
    playerCore->broadcastActivate(false);
    EXPECT_EQ(calls(), std::vector<std::string>{"c"});
    EXPECT_EQ(ListenerLog::ofThisThread().targets.back(), first);
    EXPECT_EQ(ListenerLog::ofThisThread().phases.back(), 2u);
}

// "throttle" and "pause" always reach the listeners; "resume" once after either, and
// once after start-up.
TEST_F(BroadcastListenersTest, ResumeIsDeliveredOnceAfterEachThrottleOrPause) {
    auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
    const Atom dispatcher = newDispatcher();
    listen(dispatcher, "throttle", "a");
    struct Step {
        const char* state;
        bool delivered;
    };
    for (auto [state, delivered] :
         {Step{"resume", true}, Step{"resume", false}, Step{"pause", true}, Step{"resume", true},
          Step{"throttle", true}, Step{"throttle", true}, Step{"resume", true}, Step{"resume", false}}) {
        calls().clear();
        playerCore->broadcastThrottle(core->internStringLatin1(state), 12);
        EXPECT_EQ(calls().size(), delivered ? 1u : 0u) << state;
    }
}

namespace {

// Records the player events it hears among the script listeners' calls.
class NativeRecorder final : public coreplayer::PlayerEventListener {
public:
    void onPlayerEvent(coreplayer::CorePlayer&, int32_t code) override {
        Listeners::calls().push_back("native " + std::to_string(code));
    }
};

}  // namespace

// The platform's order for a resignation and the return: scripts hear "deactivate"
// before the native listeners hear the resignation, and the last sound's end in the
// background throttles; on the return the native listeners hear it first, the first
// sound's start resumes, and "activate" comes last.
TEST_F(BroadcastListenersTest, ADeactivationAndTheReturnReachScriptsAndNativeListenersInOrder) {
    const Atom dispatcher = newDispatcher();
    listen(dispatcher, "activate", "a");
    listen(dispatcher, "deactivate", "b");
    listen(dispatcher, "throttle", "c");
    NativeRecorder native;
    player->playerEventListeners.add(&native);
    player->setAvmCore(static_cast<coreplayer::PlayerAvmCore*>(core));  // the world deletes it
    player->activity.setSoundActive(true);
    calls().clear();
    Listeners::types().clear();
    player->setActive(false);
    player->handlePlayerEvent(int32_t(coreplayer::PlayerEventCode::WillResignActive));
    player->activity.setInBackground(true);
    player->activity.setSoundActive(false);
    player->activity.setInBackground(false);
    player->handlePlayerEvent(int32_t(coreplayer::PlayerEventCode::DidBecomeActive));
    player->activity.setSoundActive(true);
    player->setActive(true);
    EXPECT_EQ(calls(), (std::vector<std::string>{"b", "native 7", "c", "native 8", "c", "a"}));
    EXPECT_EQ(Listeners::types(),
              (std::vector<std::string>{"deactivate", "throttle", "throttle", "activate"}));
    player->playerEventListeners.remove(&native);
    player->releaseAvmCore();
}

}  // namespace
}  // namespace Quenvar

// Shared objects of both runtimes through one road: the legacy class's ids from script,
// networking and local-storage settings deciding what content may hold, the close
// guard, objects released at the sweep that frees their faces, and the close-time
// flush's script errors.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/security/SecurityContextTable.h"
#include "tests/api/SharedObjectWorld.h"

namespace Quenvar::sharedobjecttest {

// getLocal gives a face of the class whose prototype's flush writes the file; the same
// name gives the same face while it lives; a new player reads the data back; a secure
// object from content not loaded over "https:" is refused to System.onStatus.
TEST_F(LegacyScriptRoadTest, GetLocalGivesAFaceThatFlushesAndTheSameNameGivesItAgain) {
    const LegacyAtom scores = scriptCall(globalClass("SharedObject"), "getLocal", {legacyText("roadScores")});
    avm1::ScriptObject* face = avm1::objectOf(scores);
    ASSERT_NE(face, nullptr);
    keepLegacy(face);
    EXPECT_EQ(face->kind, avm1::kSharedObjectFaceKind);
    EXPECT_EQ(avm1::objectOf(scriptCall(globalClass("SharedObject"), "getLocal", {legacyText("roadScores")})),
              face);
    dataOf(face)->setMember(player->nameOf("best"), legacyNumber(42), 0);
    EXPECT_TRUE(isDirty(face));
    EXPECT_TRUE(scriptCall(scores, "flush", {}).booleanValue());
    EXPECT_FALSE(isDirty(face));
    EXPECT_GT(player->atomToNumber(scriptCall(scores, "getSize", {}), 0), 0);

    restart();
    avm1::ScriptObject* again =
        avm1::objectOf(scriptCall(globalClass("SharedObject"), "getLocal", {legacyText("roadScores")}));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(legacyTextOf(member(dataOf(again), "best")), "42");

    avm1::ScriptObject* system = avm1::objectOf(globalClass("System"));
    player->addNativeMethod(system, "onStatus", legacyRemoteOnStatus, 0);
    legacyRemoteHeard().clear();
    LegacyAtom secure;
    secure.setBoolean(1);
    EXPECT_TRUE(scriptCall(globalClass("SharedObject"), "getLocal",
                           {legacyText("roadSecure"), LegacyAtom::undefined(), secure})
                    .isNull());
    EXPECT_EQ(legacyRemoteHeard(), std::vector<std::string>{"status SharedObject.Failed error"});
}

// Both runtimes make and find their objects by one road, the legacy class's ids: the
// script VM's getLocal and getRemote through 202 or 203 and then 302 or 303, whose face
// of kind 39 becomes the object's face of kind 19; the legacy class's getLocal and
// getRemote through 204 or 205. Whichever made it, the finding id answers that face, the
// legacy instance methods act on the object through it, and a second request answers
// the same script object or face.
TEST_F(LegacyScriptRoadTest, BothRuntimesMakeAndFindObjectsThroughTheLegacyClassesIds) {
    struct Case {
        const char* what;
        bool scriptVm, remote;
    };
    const Case cases[] = {
        {"the script VM's local object", true, false},
        {"the script VM's remote object", true, true},
        {"the legacy runtime's local object", false, false},
        {"the legacy runtime's remote object", false, true},
    };
    const char* lobbyUrl = "rtmp://media.example/chat/lobby";
    const LegacyAtom none = LegacyAtom::undefined();
    int round = 0;
    for (const Case& c : cases) {
        const std::string name = "road" + std::to_string(++round);
        const auto request = [&] {
            if (c.scriptVm)
                return c.remote ? call(sharedObjectClass(), "getRemote", {text(name.c_str()), text(lobbyUrl)})
                                : getLocal(name.c_str());
            return kUndefinedAtom;
        };
        const auto legacyRequest = [&] {
            const LegacyAtom klass = globalClass("SharedObject");
            return c.remote ? scriptCall(klass, "getRemote", {legacyText(name.c_str()), legacyText(lobbyUrl)})
                            : scriptCall(klass, "getLocal", {legacyText(name.c_str())});
        };
        Atom script = kUndefinedAtom;
        avm1::ScriptObject* face = nullptr;
        if (c.scriptVm) {
            script = request();
            face = static_cast<SharedObjectObject*>(atomObject(script))->peer();
        } else {
            face = avm1::objectOf(legacyRequest());
            if (face) keepLegacy(face);
        }
        ASSERT_NE(face, nullptr) << c.what;
        EXPECT_EQ(face->kind, avm1::kSharedObjectFaceKind) << c.what;
        EXPECT_EQ(face->vmObject(), nullptr) << c.what << ": no link to the script VM";
        storage::SharedObjectHandle* handle = nullptr;
        if (c.remote)
            handle = avm1::remoteSharedObjectOfFace(face);
        else
            handle = avm1::sharedObjectOfFace(face);
        ASSERT_NE(handle, nullptr) << c.what;
        EXPECT_EQ(handle->bridgeFace() != nullptr, c.scriptVm) << c.what;

        const LegacyAtom found =
            c.remote ? legacyCall(none, 203, {legacyText(name.c_str()), legacyText(lobbyUrl), none, none})
                     : legacyCall(none, 202, {legacyText(name.c_str()), none, none});
        EXPECT_EQ(avm1::objectOf(found), face) << c.what;
        if (c.scriptVm) {
            EXPECT_EQ(request(), script) << c.what;
        } else {
            EXPECT_EQ(avm1::objectOf(legacyRequest()), face) << c.what;
        }
        if (!c.remote) {
            storage::SharedObject* object = avm1::sharedObjectOfFace(face);
            object->markDirty();
            EXPECT_TRUE(legacyCall(face->atom(), 2, {}).booleanValue())
                << c.what << ": flush through the face";
            EXPECT_FALSE(object->isDirty()) << c.what;
        }
    }
}

// new NetConnection() starts a transport to the server; the server's answer sets
// isConnected and reaches onStatus; getRemote's face connects over it, sees onSync and
// sends the script's change; close ends it with "NetConnection.Connect.Closed".
TEST_F(LegacyScriptRoadTest, ANetConnectionReachesTheServerAndARemoteObjectSyncsOverIt) {
    avm1::ScriptObject* connection = newScriptConnection();
    EXPECT_EQ(isConnectedOf(connection), "false");
    EXPECT_TRUE(connection->findOwnMemberByName("isConnected")->getFlags() & avm1::kMemberReadOnly);
    EXPECT_TRUE(scriptCall(connection->atom(), "connect", {legacyText("rtmp://media.example/chat/lobby")})
                    .booleanValue());
    EXPECT_EQ(avm1::LegacyNetConnection::ofFace(connection)->url(), "rtmp://media.example/chat/lobby");
    EXPECT_EQ(legacyTextOf(member(connection, "uri")), "rtmp://media.example/chat/lobby");
    EXPECT_EQ(isConnectedOf(connection), "false") << "the server has not answered";
    EXPECT_TRUE(legacyRemoteHeard().empty()) << ::testing::PrintToString(legacyRemoteHeard());
    server->answerConnect(true);
    EXPECT_EQ(legacyRemoteHeard(), std::vector<std::string>{"status NetConnection.Connect.Success status"});
    EXPECT_EQ(isConnectedOf(connection), "true");
    // The test's server answers at the core's queues; the transport's own attempts at the
    // example host (through the tunnel last) end first, so that its kind reads settled.
    if (net::NetConnectionIO* transport = avm1::LegacyNetConnection::ofFace(connection)->transport()) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!transport->stopped() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(legacyTextOf(scriptCall(connection->atom(), "protocol", {})), "rtmp");

    const LegacyAtom room = scriptCall(globalClass("SharedObject"), "getRemote",
                                       {legacyText("room"), legacyText("rtmp://media.example/chat/lobby")});
    avm1::ScriptObject* face = avm1::objectOf(room);
    ASSERT_NE(face, nullptr);
    keepLegacy(face);
    player->addNativeMethod(face, "onSync", legacyRemoteOnSync, 0);
    ASSERT_TRUE(scriptCall(room, "connect", {connection->atom()}).booleanValue());
    deliver(LegacyRemoteMessage().event(storage::RemoteEvent::UseSuccess));
    EXPECT_EQ(legacyRemoteHeard().back(), "sync");
    dataOf(face)->setMember(player->nameOf("score"), legacyNumber(7), 0);
    tick();
    EXPECT_EQ(server->events(), (std::vector<std::string>{"1", "3 score"}));
    deliver(LegacyRemoteMessage().change("colour", "red"));
    EXPECT_EQ(legacyRemoteHeard().back(), "sync change colour");

    legacyRemoteHeard().clear();
    scriptCall(connection->atom(), "close", {});
    EXPECT_EQ(legacyRemoteHeard(), std::vector<std::string>{"status NetConnection.Connect.Closed status"});
    EXPECT_EQ(isConnectedOf(connection), "false");
    EXPECT_TRUE(member(connection, "uri").isUndefined());
    EXPECT_EQ(avm1::remoteSharedObjectOfFace(face)->connection(), nullptr);
}

// What connect answers and reports, by URL: a bad one fails at once with
// "NetConnection.Connect.Failed" and starts no transport; null connects without a
// server; a gateway URL is taken without a transport and never connects; a server's
// refusal reaches onStatus, and the end of its connection fails the connect.
TEST_F(LegacyScriptRoadTest, ConnectAnswersByUrlAndABadUriFailsInOnStatus) {
    struct Case {
        const char* name;
        LegacyAtom url;
        bool answer;
        std::vector<std::string> heard;
        const char* connected;
    };
    const std::vector<std::string> failed{"status NetConnection.Connect.Failed error"};
    const Case cases[] = {
        {"empty", legacyText(""), false, failed, "false"},
        {"script url", legacyText("asfunction:go"), false, failed, "false"},
        {"null", LegacyAtom::null(), true, {"status NetConnection.Connect.Success status"}, "true"},
        {"gateway", legacyText("http://www.example/gateway"), true, {}, "false"},
    };
    for (const Case& c : cases) {
        legacyRemoteHeard().clear();
        avm1::ScriptObject* connection = newScriptConnection();
        EXPECT_EQ(scriptCall(connection->atom(), "connect", {c.url}).booleanValue(), c.answer) << c.name;
        EXPECT_EQ(legacyRemoteHeard(), c.heard) << c.name;
        EXPECT_EQ(isConnectedOf(connection), c.connected) << c.name;
    }
    EXPECT_FALSE(reachesAServer()) << "no transport was started";

    legacyRemoteHeard().clear();
    avm1::ScriptObject* refused = newScriptConnection();
    EXPECT_TRUE(scriptCall(refused->atom(), "connect", {legacyText("rtmp://media.example/chat/lobby")})
                    .booleanValue());
    server->answerConnect(false);
    server->end();
    EXPECT_EQ(legacyRemoteHeard(), (std::vector<std::string>{"status NetConnection.Connect.Rejected error",
                                                             "status NetConnection.Connect.Failed error"}));
    EXPECT_EQ(isConnectedOf(refused), "false");

    avm1::ScriptObject* plain = player->createObject(0);
    keepLegacy(plain);
    player->addNativeMethod(plain, "onStatus", legacyRemoteOnStatus, 0);
    legacyRemoteHeard().clear();
    LegacyAtom connect = LegacyAtom::undefined();
    player->createNativeFunction(2100, 0, false, connect);
    player->scriptStack().push(legacyText("rtmp://media.example/chat/lobby"));
    player->callFunction(plain->atom(), nullptr, LegacyAtom::undefined(), 1, avm1::objectOf(connect));
    EXPECT_TRUE(player->scriptStack().pop().isUndefined()) << "not a NetConnection: nothing happens";
    EXPECT_TRUE(legacyRemoteHeard().empty());
}

// Networking "none" refuses the script VM's getLocal and getRemote with SecurityError
// 2146 and every legacy creation but the application's local one; local storage the
// player does not allow (the setting off and the host refusing) fails both runtimes'
// local objects and a remote object's local copy, not a remote object without one.
TEST_F(SharedObjectAccessTest, NetworkingAndLocalStorageDecideWhichObjectsTheRootMayHave) {
    struct Case {
        const char* what;
        bool remoteRoot;
        int32_t networking;
        bool thirdPartySetting, hostAllows;
        int32_t scriptError;  // of getLocal; 0 when it answers an object
        bool legacyLocal, legacyRemote, legacyRemoteCopy;
    };
    const Case cases[] = {
        {"the application", false, coreplayer::CorePlayer::kNetworkingAll, true, true, 0, true, true, true},
        {"the application without networking", false, coreplayer::CorePlayer::kNetworkingNone, true, true,
         2146, true, false, false},
        {"remote content without networking", true, coreplayer::CorePlayer::kNetworkingNone, true, true, 2146,
         false, false, false},
        {"remote content, the setting allowing", true, coreplayer::CorePlayer::kNetworkingInternal, true,
         false, 0, true, true, true},
        {"remote content, the host allowing", true, coreplayer::CorePlayer::kNetworkingAll, false, true, 0,
         true, true, true},
        {"remote content, neither allowing", true, coreplayer::CorePlayer::kNetworkingAll, false, false, 2134,
         false, true, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        restart();
        hearSystemStatus();
        const std::string name = "access" + std::to_string(++round);
        if (c.remoteRoot) useRemoteRoot();
        player->networkingMode = c.networking;
        player->settings().setBoolSetting("allowThirdPartyLSOAccess", c.thirdPartySetting);
        containerAllowsThirdPartyStorage() = c.hostAllows;

        const auto localCall = [&] { getLocal((name + "script").c_str()); };
        if (c.scriptError) {
            const Raised local = raised(localCall);
            EXPECT_EQ(local.errorId, c.scriptError) << c.what;
            EXPECT_EQ(local.classId, c.scriptError == 2146
                                         ? int(coreplayer::PlayerToplevel::kSecurityErrorClass)
                                         : int(Toplevel::kErrorClass))
                << c.what;
        } else {
            localCall();
        }
        const auto remoteCall = [&] {
            call(sharedObjectClass(), "getRemote",
                 {text((name + "room").c_str()), text("rtmp://media.example/chat/lobby"), kFalseAtom});
        };
        if (c.networking == coreplayer::CorePlayer::kNetworkingNone) {
            EXPECT_EQ(raised(remoteCall).errorId, 2146) << c.what;
        } else {
            remoteCall();
        }

        legacyRemoteHeard().clear();
        EXPECT_EQ(legacyCreated((name + "legacy").c_str()), c.legacyLocal) << c.what;
        EXPECT_EQ(legacyRemoteHeard().size(), c.legacyLocal ? 0u : 1u) << c.what << ": SharedObject.Failed";
        legacyGetRemote(legacyText("rtmp://media.example/chat/lobby"));
        EXPECT_EQ(lastCreated, c.legacyRemote) << c.what;
        avm1::ScriptObject* copy = player->createObject(0);
        keepLegacy(copy);
        EXPECT_EQ(legacyCall(LegacyAtom::undefined(), 205,
                             {copy->atom(), legacyText((name + "copy").c_str()),
                              legacyText("rtmp://media.example/chat/lobby"), legacyText("/games")})
                      .booleanValue(),
                  c.legacyRemoteCopy)
            << c.what;
        player->rootMovie->securityContext = nullptr;
    }
}

// The script VM's ids: 302 and 303 open an object for the SharedObject a face of kind 39
// carries, release the link and take the face over as the object's face of kind 19 (the
// bridge face, which the SharedObject holds); 202 and 203 answer the live object's face
// (the legacy face itself, or the bridge face), undefined for none; any other argument 0
// of 302 and 303 raises the resource-limit signal.
TEST_F(SharedObjectAccessTest, TheScriptVmsIdsOpenAndFindObjectsThroughFacesOfKind39) {
    const auto bridgeOf = [&](Atom owner) {
        avm1::ScriptObject* face = player->createObject(0);
        keepLegacy(face);
        face->setVmObject(atomObject(owner));
        return face;
    };
    const LegacyAtom lobby = legacyText("rtmp://media.example/chat/lobby");
    const LegacyAtom none = LegacyAtom::undefined();

    const Atom scores = construct(sharedObjectClass());
    avm1::ScriptObject* scoresFace = bridgeOf(scores);
    EXPECT_TRUE(
        legacyCall(none, 302, {scoresFace->atom(), legacyText("bridged"), none, none}).booleanValue());
    EXPECT_EQ(scoresFace->kind, avm1::kSharedObjectFaceKind) << "the face carries the object now";
    EXPECT_EQ(scoresFace->vmObject(), nullptr) << "the link is released";
    EXPECT_EQ(avm1::sharedObjectOfFace(scoresFace),
              static_cast<SharedObjectObject*>(atomObject(scores))->storedObject());
    EXPECT_EQ(static_cast<SharedObjectObject*>(atomObject(scores))->peer(), scoresFace);
    set(get(scores, "data"), "best", number(3));
    EXPECT_EQ(textOf(call(scores, "flush")), "flushed");
    EXPECT_TRUE(storedFileExists("bridged.sol"));
    EXPECT_EQ(getLocal("bridged"), scores) << "the script VM's getLocal finds it";
    EXPECT_EQ(avm1::objectOf(legacyCall(none, 202, {legacyText("BRIDGED"), none, none})), scoresFace);

    legacyRemoteHeard().clear();
    const Atom second = construct(sharedObjectClass());
    avm1::ScriptObject* secondFace = bridgeOf(second);
    EXPECT_FALSE(
        legacyCall(none, 302, {secondFace->atom(), legacyText("bridged"), none, none}).booleanValue())
        << "one face per object";
    EXPECT_EQ(legacyRemoteHeard(), std::vector<std::string>{"status SharedObject.Failed error"});
    EXPECT_EQ(secondFace->kind, avm1::kPlainObjectKind) << "a refused face is released, and no more";

    avm1::ScriptObject* legacyFace = legacyGetLocal("legacyOwned");
    EXPECT_EQ(avm1::objectOf(legacyCall(none, 202, {legacyText("legacyOwned"), none, none})), legacyFace);
    EXPECT_TRUE(legacyCall(none, 202, {legacyText("nobody"), none, none}).isUndefined());

    const Atom room = construct(sharedObjectClass());
    avm1::ScriptObject* roomFace = bridgeOf(room);
    EXPECT_TRUE(
        legacyCall(none, 303, {roomFace->atom(), legacyText("room"), lobby, none, none}).booleanValue());
    EXPECT_EQ(roomFace->kind, avm1::kSharedObjectFaceKind);
    EXPECT_EQ(avm1::objectOf(legacyCall(none, 203, {legacyText("room"), lobby, none, none})), roomFace);
    EXPECT_TRUE(legacyCall(none, 203, {legacyText("hall"), lobby, none, none}).isUndefined());
    avm1::ScriptObject* legacyRoom = legacyGetRemote(legacyText("rtmp://media.example/chat/hall"));
    ASSERT_TRUE(lastCreated);
    EXPECT_EQ(avm1::objectOf(legacyCall(
                  none, 203, {legacyText("room"), legacyText("rtmp://media.example/chat/hall"), none, none})),
              legacyRoom);

    for (uint32_t method : {302u, 303u}) {
        player->setResourceLimitHit(false);
        avm1::ScriptObject* plain = player->createObject(0);
        keepLegacy(plain);
        EXPECT_TRUE(legacyCall(none, method, {plain->atom(), legacyText("plain"), lobby, none}).isUndefined())
            << method;
        EXPECT_TRUE(player->isAborted()) << method;
        EXPECT_EQ(plain->kind, avm1::kPlainObjectKind) << method;
    }
    player->setResourceLimitHit(false);
}

// An aborted player closes no object (no flush by close or collection, no release to the
// server) but still writes its objects at its close; once memory ran out nothing is
// written at all.
TEST_F(SharedObjectAccessTest, AnAbortedPlayerClosesNothingAndOneOutOfMemoryWritesNothing) {
    struct Case {
        const char* what;
        bool aborted, outOfMemory;
        bool closeWrites, playerCloseWrites, releaseSent;
    };
    const Case cases[] = {
        {"a running player", false, false, true, true, true},
        {"an aborted player", true, false, false, true, false},
        {"a player out of memory", true, true, false, false, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        restart();
        legacyRemoteHeard().clear();
        const std::string name = "closed" + std::to_string(++round);
        avm1::ScriptObject* face = legacyGetLocal(name.c_str());
        avm1::ScriptObject* room = connectedLegacyRoom();
        dataOf(face)->setMember(player->nameOf("best"), legacyNumber(4), 0);
        player->setResourceLimitHit(c.aborted);
        player->memoryExhausted = c.outOfMemory;
        legacyCall(face->atom(), 3, {});
        EXPECT_EQ(storedFileExists(name + ".sol"), c.closeWrites) << c.what;
        const size_t sent = server->events().size();
        playerCore()->closeSharedObjects();
        EXPECT_EQ(storedFileExists(name + ".sol"), c.playerCloseWrites) << c.what;
        const bool released = server->events().size() > sent && server->events().back() == "2";
        EXPECT_EQ(released, c.releaseSent) << c.what;
        EXPECT_EQ(avm1::remoteSharedObjectOfFace(room), nullptr) << c.what << ": the face is detached";
        player->setResourceLimitHit(false);
        player->memoryExhausted = false;
    }
}

// An object of either runtime whose face (and script object) nothing refers to any more
// is closed, its file or local copy written, and dropped by the collection that frees the
// face, with no request or tick after it; a connected remote object stays.
TEST_F(SharedObjectSweepTest, AnObjectWhoseFaceDiesIsWrittenAndDroppedAtTheSweep) {
    avm1::ScriptObject* room = connectedLegacyRoom();
    int round = 0;
    for (const Kind& kind : kEveryKind) {
        const std::string name = "swept" + std::to_string(++round);
        const std::string file = name + (kind.remote ? ".sor" : ".sol");
        Zunder::GCWeakRef* face = unkept(kind, name);
        const size_t live = liveObjects();
        EXPECT_FALSE(containerFileExists(file)) << kind.what << ": nothing written yet";
        collectUntilGone(face);
        ASSERT_EQ(face->peek(), nullptr) << kind.what << ": the face was collected";
        EXPECT_EQ(liveObjects(), live - 1) << kind.what << ": dropped at the sweep";
        EXPECT_TRUE(containerFileExists(file)) << kind.what << ": written at the sweep";
    }
    EXPECT_NE(avm1::remoteSharedObjectOfFace(room), nullptr) << "the connected room stays";
}

// A face whose last counted reference goes is freed by the next reap of the zero-count
// table, with no sweep: its object is written and dropped by that reap, not at a later
// sweep, request or tick.
TEST_F(SharedObjectSweepTest, AnObjectWhoseFaceAReapFreesIsWrittenAndDroppedAtTheReap) {
    int round = 0;
    for (const Kind& kind : kEveryKind) {
        const std::string name = "reaped" + std::to_string(++round);
        const std::string file = name + (kind.remote ? ".sor" : ".sol");
        Zunder::GCWeakRef* face = unkept(kind, name);
        const size_t live = liveObjects();
        const uint32_t sweeps = player->gcCallbackCount;
        for (int reaps = 0; reaps < 4 && face->peek(); ++reaps) gc->zct().reap(false);
        ASSERT_EQ(face->peek(), nullptr) << kind.what << ": the reap freed the face";
        if (player->gcCallbackCount != sweeps) continue;  // a collector under stress swept meanwhile
        EXPECT_EQ(liveObjects(), live - 1) << kind.what << ": dropped at the reap";
        EXPECT_TRUE(containerFileExists(file)) << kind.what << ": written at the reap";
    }
}

// The close-time flush runs in a script try region: the script error of an object whose
// data its encoding cannot write (nesting past the limit) ends the pass and reaches the
// player's uncaught-error report, and the closes after it still write the other objects.
// A player closing by another road reports nothing; its own close, which sets `closing`
// first, still reports; an aborted player reports nothing, and its closes write nothing.
TEST_F(SharedObjectSweepTest, AScriptErrorOfTheCloseTimeFlushIsReportedAndTheOtherObjectsStillClose) {
    struct CloseTimeReportCase {
        const char* what;
        bool closing, playerClose, aborted;
        int reports;
    };
    const CloseTimeReportCase cases[] = {
        {"the core's release", false, false, false, 1},
        {"a player closing by another road", true, false, false, 0},
        {"the player's own close", true, true, false, 1},
        {"an aborted player's close", true, true, true, 0},
    };
    for (const CloseTimeReportCase& round : cases) {
        // The pass takes the newest object first: "before" shows the closes.
        restart();
        [[maybe_unused]] const ThreeObjects objects = openObjectsAroundAnUnwritableOne();
        const int32_t reports = playerCore()->uncaughtErrorCount;
        player->closing = round.closing;
        player->setResourceLimitHit(round.aborted);
        playerCore()->closeSharedObjects(round.playerClose);
        player->closing = false;
        player->setResourceLimitHit(false);
        EXPECT_EQ(playerCore()->uncaughtErrorCount, reports + round.reports) << round.what;
        EXPECT_EQ(storedFileExists("before.sol"), !round.aborted) << round.what;
        EXPECT_TRUE(storedFileExists("after.sol")) << round.what << ": written by the pass";
        EXPECT_FALSE(storedFileExists("deep.sol")) << round.what;
        std::filesystem::remove_all(objectsFolder());
    }
    restart();  // a player whose objects are open again, for the fixture's teardown
}

// The reset's flush is the same pass with the objects left open: the newest object is
// written, the one whose data cannot be written ends the pass with a single report, and
// the oldest is not written by that reset. A player that is closing, or that hit its
// resource limit, reports nothing.
TEST_F(SharedObjectSweepTest, AScriptErrorOfTheResetFlushEndsThePassAndIsReportedOnce) {
    struct ResetReportCase {
        const char* what;
        bool closing, aborted;
        int reports;
    };
    const ResetReportCase cases[] = {
        {"a reset", false, false, 1},
        {"a reset of a closing player", true, false, 0},
        {"a reset after the resource limit", false, true, 0},
    };
    for (const ResetReportCase& round : cases) {
        // The objects the last reset left open are written by this restart's close.
        restart();
        std::filesystem::remove_all(objectsFolder());
        [[maybe_unused]] const ThreeObjects objects = openObjectsAroundAnUnwritableOne();
        const int32_t reports = playerCore()->uncaughtErrorCount;
        player->closing = round.closing;
        player->setResourceLimitHit(round.aborted);
        player->flushSharedObjects();
        player->closing = false;
        player->setResourceLimitHit(false);
        EXPECT_EQ(playerCore()->uncaughtErrorCount, reports + round.reports) << round.what;
        EXPECT_TRUE(storedFileExists("after.sol")) << round.what << ": written before the error";
        EXPECT_FALSE(storedFileExists("deep.sol")) << round.what;
        EXPECT_FALSE(storedFileExists("before.sol")) << round.what << ": the pass ended at the error";
    }
    restart();
}

// A web movie's objects are filed under the domain the sandbox gives it for the content
// asking: old content (version 6, or later content that turned exact settings off) under
// its superdomain. Asking locks the content's exact settings.
TEST_F(SharedObjectAccessTest, OldWebContentKeepsItsObjectsUnderItsSuperdomainAndLocksItsExactSettings) {
    struct Case {
        int32_t version;
        bool exactSettings;
        const char* key;
    };
    int round = 0;
    for (const Case& c : {Case{6, false, "/games.example/domain1/old/m.swf"},
                          {7, true, "/www.games.example/domain2/old/m.swf"},
                          {9, true, "/www.games.example/domain3/old/m.swf"},
                          {9, false, "/games.example/domain4/old/m.swf"}}) {
        restart();
        coreplayer::SecurityContextTable table;
        coreplayer::SecurityContext* content =
            table.getContext("http://www.games.example/old/m.swf", c.version, false, 1);
        content->setExactSettings(c.exactSettings);
        player->rootMovie->securityContext = content;
        player->rootMovie->url = content->url;
        containerAllowsThirdPartyStorage() = true;
        const std::string name = "domain" + std::to_string(++round);
        avm1::ScriptObject* face = legacyGetLocal(name.c_str());
        ASSERT_NE(avm1::sharedObjectOfFace(face), nullptr) << c.version;
        EXPECT_EQ(avm1::sharedObjectOfFace(face)->paths().key, c.key) << c.version;
        EXPECT_TRUE(content->isExactSettingsLocked()) << c.version;
        content->setExactSettings(!c.exactSettings);
        EXPECT_EQ(content->getExactSettings(), c.exactSettings) << "locked";
        player->rootMovie->securityContext = nullptr;
    }
}

}  // namespace Quenvar::sharedobjecttest

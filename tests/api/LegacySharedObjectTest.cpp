// The legacy runtime's shared objects: faces made local objects whose data a flush
// writes, nested changes, the global class's disk usage, the connection core, and faces
// made remote over it, synchronised with a loopback server.

#include <gtest/gtest.h>

#include "tests/api/SharedObjectWorld.h"

namespace Quenvar::sharedobjecttest {

TEST_F(LegacySharedObjectTest, AFaceBecomesALocalObjectWhoseDataAFlushWritesAndANewPlayerReadsBack) {
    avm1::ScriptObject* face = legacyGetLocal("legacyScores");
    EXPECT_EQ(face->kind, avm1::kSharedObjectFaceKind);
    avm1::ScriptObject* data = dataOf(face);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->kind, avm1::kSharedObjectDataKind);
    EXPECT_TRUE(legacyCall(face->atom(), 2, {}).booleanValue()) << "nothing to write";
    EXPECT_FALSE(std::filesystem::exists(legacyFile("legacyScores")));
    EXPECT_EQ(legacyCall(face->atom(), 4, {}).intValue(), 0);

    avm1::ScriptObject* level = player->createObject(0);
    level->setMember(player->nameOf("name"), legacyText("caves"), 0);
    level->setMember(player->nameOf("data"), data->atom(), 0);  // back to the data: reference 0
    data->setMember(player->nameOf("best"), legacyNumber(120.5), 0);
    data->setMember(player->nameOf("level"), level->atom(), 0);
    EXPECT_TRUE(isDirty(face));
    EXPECT_TRUE(legacyCall(face->atom(), 2, {legacyNumber(-5)}).booleanValue());
    EXPECT_FALSE(isDirty(face));
    EXPECT_GT(legacyCall(face->atom(), 4, {}).intValue(), 0);
    ASSERT_TRUE(std::filesystem::exists(legacyFile("legacyScores")));

    restart();
    avm1::ScriptObject* reread = dataOf(legacyGetLocal("legacyScores"));
    EXPECT_EQ(legacyTextOf(member(reread, "best")), "120.5");
    avm1::ScriptObject* readLevel = avm1::objectOf(member(reread, "level"));
    ASSERT_NE(readLevel, nullptr);
    EXPECT_EQ(legacyTextOf(member(readLevel, "name")), "caves");
    EXPECT_EQ(avm1::objectOf(member(readLevel, "data")), reread);
}

// A write anywhere below the data marks the object dirty; an object taken out of the data
// no longer does, and a cycle is walked once.
TEST_F(LegacySharedObjectTest, ChangesInNestedDataMarkTheObjectDirtyUntilTheNestedObjectLeaves) {
    avm1::ScriptObject* face = legacyGetLocal("tracked");
    avm1::ScriptObject* data = dataOf(face);
    avm1::ScriptObject* outer = player->createObject(0);
    avm1::ScriptObject* inner = player->createArray(0);
    outer->setMember(player->nameOf("inner"), inner->atom(), 0);
    inner->setMember(player->nameOf("loop"), outer->atom(), 0);
    data->setMember(player->nameOf("outer"), outer->atom(), 0);
    ASSERT_TRUE(legacyCall(face->atom(), 2, {}).booleanValue());
    struct Case {
        const char* what;
        std::function<void()> change;
        bool dirty;
    };
    const Case cases[] = {
        {"a member of the nested array", [&] { inner->setMember(player->nameOf("0"), legacyNumber(1), 0); },
         true},
        {"a member deleted two levels down", [&] { inner->deleteMember(player->nameOf("0")); }, true},
        {"the data's own member replaced",
         [&] { data->setMember(player->nameOf("outer"), legacyNumber(2), 0); }, true},
        {"the object that left the data", [&] { outer->setMember(player->nameOf("x"), legacyNumber(3), 0); },
         false},
        {"the array that left with it", [&] { inner->setMember(player->nameOf("y"), legacyNumber(4), 0); },
         false},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(isDirty(face), c.dirty) << c.what;
        legacyCall(face->atom(), 2, {});
    }
    EXPECT_EQ(avm1::parentEntryCount(outer, data), 0u);
}

TEST_F(LegacySharedObjectTest,
       ClearDeletesTheFileAndCreationIsRefusedForBadNamesAndKeysTheOtherRuntimeHolds) {
    avm1::ScriptObject* face = legacyGetLocal("cleared");
    dataOf(face)->setMember(player->nameOf("n"), legacyNumber(1), 0);
    legacyCall(face->atom(), 2, {});
    ASSERT_TRUE(std::filesystem::exists(legacyFile("cleared")));
    legacyCall(face->atom(), 6, {});
    EXPECT_FALSE(std::filesystem::exists(legacyFile("cleared")));
    EXPECT_EQ(dataOf(face)->memberCount(), 0u);

    getLocal("MOBILEglimmerhop");
    EXPECT_EQ(raised([&] { getLocal("cleared"); }).errorId, 2134) << "the legacy runtime holds the key";
    for (const char* refused : {"MOBILEglimmerhop", "two words", "a:b"}) {
        avm1::ScriptObject* fresh = player->createObject(0);
        keepLegacy(fresh);
        EXPECT_FALSE(legacyCall(LegacyAtom::undefined(), 204,
                                {fresh->atom(), legacyText(refused), LegacyAtom::undefined()})
                         .booleanValue())
            << refused;
        EXPECT_EQ(fresh->kind, avm1::kPlainObjectKind) << refused;
    }
}

TEST_F(LegacySharedObjectTest, TheGlobalClassMeasuresAndDeletesForTheApplicationOnly) {
    avm1::ScriptObject* global = player->getGlobalObject();
    avm1::ScriptObject* legacyClass = avm1::objectOf(member(global, "SharedObject"));
    ASSERT_NE(legacyClass, nullptr);
    for (const char* method : {"deleteAll", "getDiskUsage"}) {
        avm1::ScriptObject* function = avm1::objectOf(member(legacyClass, method));
        ASSERT_NE(function, nullptr) << method;
        EXPECT_EQ(function->nativeHandler(), &avm1::sharedObjectNativeHandler) << method;
    }
    EXPECT_EQ(legacyCall(legacyClass->atom(), 207, {legacyText("http://example.com/")}).intValue(), 0);
    EXPECT_TRUE(legacyCall(legacyClass->atom(), 207, {legacyNumber(1)}).isUndefined()) << "not a URL text";
    coreplayer::SecurityContext remote;
    remote.sandboxType = coreplayer::SecurityContext::kRemote;
    player->rootMovie->securityContext = &remote;
    EXPECT_TRUE(legacyCall(legacyClass->atom(), 206, {legacyText("http://example.com/")}).isUndefined());
    player->rootMovie->securityContext = nullptr;
}

// Only a plain object becomes a face, and only a face gives a core.
TEST_F(LegacyNetConnectionTest, OnlyAPlainObjectBecomesAFaceAndOnlyAFaceHasACore) {
    avm1::ScriptObject* localFace = legacyGetLocal("legacyLobby");
    EXPECT_EQ(avm1::LegacyNetConnection::attach(player.get(), localFace), nullptr);
    EXPECT_EQ(localFace->kind, avm1::kSharedObjectFaceKind) << "a shared object face stays what it is";
    EXPECT_EQ(avm1::LegacyNetConnection::ofFace(localFace), nullptr);
    avm1::ScriptObject* plain = player->createObject(0);
    keepLegacy(plain);
    EXPECT_EQ(avm1::LegacyNetConnection::ofFace(plain), nullptr);
    EXPECT_NE(legacyConnection(), nullptr);
}

// The core is live from the connect until the server refuses and ends the connection,
// the connection ends or the script closes it; a connect without a URL starts nothing.
TEST_F(LegacyNetConnectionTest, TheCoreIsLiveUntilTheServerRefusesTheLinkEndsOrItCloses) {
    enum class Ending { Refused, LinkEnded, Closed, Reconnected };
    struct Case {
        const char* name;
        Ending ending;
    };
    const Case cases[] = {
        {"refused", Ending::Refused},
        {"link ended", Ending::LinkEnded},
        {"closed", Ending::Closed},
        {"reconnected", Ending::Reconnected},
    };
    for (const Case& c : cases) {
        avm1::LegacyNetConnection* connection = legacyConnection();
        ASSERT_TRUE(connection->connect("rtmp://media.example/chat/lobby")) << c.name;
        EXPECT_TRUE(connection->hasConnectionCore()) << c.name << ": waiting for the answer";
        EXPECT_FALSE(connection->isConnected()) << c.name;
        if (c.ending == Ending::Refused) {
            server->answerConnect(false);
            EXPECT_TRUE(connection->hasConnectionCore()) << c.name << ": the queues wait for the close";
            server->end();
        } else {
            server->answerConnect(true);
            EXPECT_TRUE(connection->isConnected()) << c.name;
            if (c.ending == Ending::LinkEnded) server->end();
            if (c.ending == Ending::Closed) connection->close();
            if (c.ending == Ending::Reconnected) {
                ASSERT_TRUE(connection->connect("rtmp://media.example/chat/hall"));
                EXPECT_TRUE(connection->hasConnectionCore()) << c.name;
                EXPECT_EQ(connection->url(), "rtmp://media.example/chat/hall");
                connection->close();
            }
        }
        EXPECT_FALSE(connection->hasConnectionCore()) << c.name;
        EXPECT_FALSE(connection->isConnected()) << c.name;
        EXPECT_EQ(connection->transport(), nullptr) << c.name << ": the transport went to the closing ones";
        EXPECT_FALSE(player->hasNetConnection(connection)) << c.name;
    }
    avm1::LegacyNetConnection* connection = legacyConnection();
    EXPECT_FALSE(connection->connect(""));
    EXPECT_FALSE(connection->hasConnectionCore());
}

// A remote object speaks AMF0 over the core: its use message goes out as type 19, the
// server's answer reaches it, and closing the core detaches it with its unconfirmed
// changes kept for the next connect.
TEST_F(LegacyNetConnectionTest, ARemoteObjectOverTheCoreSpeaksType19AndIsDetachedWhenItCloses) {
    avm1::LegacyNetConnection* connection = legacyConnection();
    ASSERT_TRUE(connection->connect("rtmp://media.example/chat/lobby"));
    server->answerConnect(true);
    EXPECT_EQ(connection->objectEncoding(), 0u);

    storage::RemoteSharedObjectRegistry* registry = playerCore()->sharedObjects().remoteObjects(toplevel);
    ASSERT_NE(registry, nullptr);
    storage::RemoteSharedObjectRequest request;
    request.movieUrl = rootUrl();
    request.name = "room";
    request.uri = "rtmp://media.example/chat/lobby";
    storage::RemoteSharedObject* room = registry->getRemote(request, connection->objectEncoding());
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(room->connect(*connection, rootUrl()));
    EXPECT_EQ(server->types(), std::vector<uint8_t>{net::kSharedObjectAmf0Message});
    EXPECT_EQ(server->events(), std::vector<std::string>{"1"});
    EXPECT_TRUE(room->isAwaitingUseSuccess());

    RemoteBytes useSuccess;
    remoteAppendText(useSuccess, "room");
    for (int i = 0; i < 3; ++i) remoteAppendU32(useSuccess, 0);
    useSuccess.push_back(uint8_t(storage::RemoteEvent::UseSuccess));
    remoteAppendU32(useSuccess, 0);
    server->deliver(net::kSharedObjectAmf0Message, useSuccess.data(), useSuccess.size());
    EXPECT_FALSE(room->isAwaitingUseSuccess()) << "the server's answer reached the object";

    room->setProperty(core->internStringLatin1("score"), number(7));
    room->sendChanges(true);
    EXPECT_EQ(server->events(), (std::vector<std::string>{"1", "3 score"}));
    connection->close();
    EXPECT_EQ(room->connection(), nullptr);
    EXPECT_EQ(room->memberState("score"), storage::kChangedSinceSent);
}

// 205 makes a fresh face a remote object with its "data"; a missing name, a URI that is
// not a media server's or not a string, and a face that is already something are
// refused with "SharedObject.Failed" to System.onStatus.
TEST_F(LegacyRemoteSharedObjectTest, GetRemoteMakesAFaceWithDataAndRefusesBadUris) {
    avm1::ScriptObject* room = legacyGetRemote(legacyText("rtmp://media.example/chat/lobby"));
    EXPECT_TRUE(lastCreated);
    EXPECT_EQ(room->kind, avm1::kSharedObjectFaceKind);
    ASSERT_NE(dataOf(room), nullptr);
    EXPECT_EQ(dataOf(room)->kind, avm1::kSharedObjectDataKind);
    EXPECT_NE(avm1::remoteSharedObjectOfFace(room), nullptr);
    EXPECT_EQ(avm1::sharedObjectOfFace(room), nullptr) << "a remote face is no local object";

    avm1::ScriptObject* system = avm1::objectOf(member(player->getGlobalObject(), "System"));
    player->addNativeMethod(system, "onStatus", legacyRemoteOnStatus, 0);
    for (const LegacyAtom uri : {legacyText("http://media.example/chat/lobby"), legacyText(""),
                                 legacyText("rtmp://media.example/"), legacyNumber(3)}) {
        legacyRemoteHeard().clear();
        avm1::ScriptObject* refused = legacyGetRemote(uri);
        EXPECT_FALSE(lastCreated) << legacyTextOf(uri);
        EXPECT_EQ(refused->kind, avm1::kPlainObjectKind) << legacyTextOf(uri);
        EXPECT_EQ(legacyRemoteHeard(), std::vector<std::string>{"status SharedObject.Failed error"})
            << legacyTextOf(uri);
    }
    legacyRemoteHeard().clear();
    EXPECT_FALSE(legacyCall(LegacyAtom::undefined(), 205,
                            {room->atom(), legacyText("room"), legacyText("rtmp://media.example/chat/lobby")})
                     .booleanValue());
    EXPECT_EQ(legacyRemoteHeard(), std::vector<std::string>{"status SharedObject.Failed error"});
}

// The road of a change: connect sends the use event over type 19 and waits; the use
// success is an onSync without changes; a script's change goes at the next tick and its
// success comes back as an info; the server's own change arrives as "change"; a
// deletion goes as a removal request; close sends the release.
TEST_F(LegacyRemoteSharedObjectTest, LocalChangesGoToTheServerAndItsChangesArriveAsOnSync) {
    avm1::ScriptObject* connection = acceptedLegacyConnection();
    avm1::ScriptObject* room = legacyGetRemote(legacyText("rtmp://media.example/chat/lobby"));
    ASSERT_TRUE(legacyCall(room->atom(), 0, {connection->atom(), legacyText("seat=4")}).booleanValue());
    EXPECT_EQ(server->types(), std::vector<uint8_t>{net::kSharedObjectAmf0Message});
    EXPECT_EQ(server->events(), std::vector<std::string>{"1"});

    dataOf(room)->setMember(player->nameOf("score"), legacyNumber(7), 0);
    tick();
    EXPECT_EQ(server->events(), std::vector<std::string>{"1"}) << "nothing goes before the use succeeded";
    deliver(LegacyRemoteMessage().event(storage::RemoteEvent::UseSuccess));
    EXPECT_EQ(legacyRemoteHeard(), std::vector<std::string>{"sync"});
    tick();
    EXPECT_EQ(server->events(), (std::vector<std::string>{"1", "3 score"}));

    deliver(LegacyRemoteMessage().names(storage::RemoteEvent::Success, {"score"}).change("colour", "red"));
    EXPECT_EQ(legacyRemoteHeard(), (std::vector<std::string>{"sync", "sync success score change colour"}));
    EXPECT_EQ(legacyTextOf(member(dataOf(room), "colour")), "red");
    tick();
    EXPECT_EQ(server->events().size(), 2u) << "the server's change is not sent back";

    dataOf(room)->deleteMember(player->nameOf("score"));
    tick();
    EXPECT_EQ(server->events().back(), "10 score");
    deliver(LegacyRemoteMessage().names(storage::RemoteEvent::Success, {"score"}));
    EXPECT_EQ(legacyRemoteHeard().back(), "sync success score");

    legacyCall(room->atom(), 3, {});
    EXPECT_EQ(server->events().back(), "2");
    EXPECT_EQ(avm1::remoteSharedObjectOfFace(room)->connection(), nullptr);
}

// A member changed by the script and by the server while the script's change is in
// flight is a conflict: "reject" with the script's value as the old one, and the
// server's value stays. A removal and a clear of the server reach onSync too.
TEST_F(LegacyRemoteSharedObjectTest, AServerChangeOfAnUnconfirmedMemberIsARejectAndClearsReachOnSync) {
    avm1::ScriptObject* room = connectedLegacyRoom();
    dataOf(room)->setMember(player->nameOf("score"), legacyText("mine"), 0);
    dataOf(room)->setMember(player->nameOf("turn"), legacyText("one"), 0);
    tick();
    legacyRemoteHeard().clear();
    deliver(LegacyRemoteMessage().change("score", "theirs"));
    EXPECT_EQ(legacyRemoteHeard(), std::vector<std::string>{"sync reject score=mine"});
    EXPECT_EQ(legacyTextOf(member(dataOf(room), "score")), "theirs");
    EXPECT_EQ(avm1::remoteSharedObjectOfFace(room)->memberState("score"), storage::kConfirmed);

    deliver(LegacyRemoteMessage().names(storage::RemoteEvent::Remove, {"turn"}));
    EXPECT_EQ(legacyRemoteHeard().back(), "sync delete turn");
    EXPECT_EQ(dataOf(room)->findOwnMemberByName("turn"), nullptr);

    avm1::ScriptObject* before = dataOf(room);
    deliver(LegacyRemoteMessage().event(storage::RemoteEvent::Clear));
    EXPECT_EQ(legacyRemoteHeard().back(), "sync clear");
    EXPECT_NE(dataOf(room), before);
    EXPECT_EQ(dataOf(room)->kind, avm1::kSharedObjectDataKind);
    EXPECT_EQ(before->kind, avm1::kPlainObjectKind);
}

// The server's sends call the face's method of that name with their arguments, never a
// refused name; its status events reach onStatus; a message that does not decode whole
// changes nothing.
TEST_F(LegacyRemoteSharedObjectTest, ServerSendsCallTheFaceAndABrokenMessageChangesNothing) {
    avm1::ScriptObject* room = connectedLegacyRoom();
    legacyRemoteHeard().clear();
    deliver(LegacyRemoteMessage().send({"greet", "hello", "there"}).send({"flush"}));
    EXPECT_EQ(legacyRemoteHeard(), std::vector<std::string>{"greet hello there"});

    RemoteBytes status;
    remoteAppendText(status, "Room.Full");
    remoteAppendText(status, "warning");
    deliver(LegacyRemoteMessage().event(storage::RemoteEvent::Status, status));
    EXPECT_EQ(legacyRemoteHeard().back(), "status Room.Full warning");

    LegacyRemoteMessage broken = LegacyRemoteMessage().change("colour", "red");
    broken.event(storage::RemoteEvent::Change, {0, 3, 'b', 'a', 'd', 2, 0, 9});  // a string past its event
    const size_t heard = legacyRemoteHeard().size();
    deliver(broken);
    EXPECT_EQ(legacyRemoteHeard().size(), heard);
    EXPECT_EQ(dataOf(room)->findOwnMemberByName("colour"), nullptr);

    legacyCall(room->atom(), 1, {legacyText("shout"), legacyNumber(2)});
    EXPECT_EQ(server->events().back(), "6");
}

// A connect to a core of another path reports "SharedObject.UriMismatch" and binds
// nothing; a connect to something that is not a connection face is refused; closing
// the core keeps unconfirmed changes for the next connect.
TEST_F(LegacyRemoteSharedObjectTest, AConnectToAnotherPathIsAUriMismatchAndAClosedCoreKeepsChanges) {
    avm1::ScriptObject* hall = acceptedLegacyConnection("rtmp://media.example/chat/hall");
    avm1::ScriptObject* room = legacyGetRemote(legacyText("rtmp://media.example/chat/lobby"));
    EXPECT_FALSE(legacyCall(room->atom(), 0, {hall->atom()}).booleanValue());
    EXPECT_EQ(legacyRemoteHeard(), std::vector<std::string>{"status SharedObject.UriMismatch error"});
    EXPECT_EQ(server->events(), std::vector<std::string>{});
    EXPECT_FALSE(legacyCall(room->atom(), 0, {room->atom()}).booleanValue());

    avm1::ScriptObject* lobby = acceptedLegacyConnection();
    ASSERT_TRUE(legacyCall(room->atom(), 0, {lobby->atom()}).booleanValue());
    deliver(LegacyRemoteMessage().event(storage::RemoteEvent::UseSuccess));
    dataOf(room)->setMember(player->nameOf("score"), legacyNumber(3), 0);
    legacyCall(room->atom(), 5, {legacyNumber(0)});  // setFps(0): sent only now, forced
    EXPECT_EQ(server->events().back(), "3 score");
    avm1::LegacyNetConnection::ofFace(lobby)->close();
    EXPECT_EQ(avm1::remoteSharedObjectOfFace(room)->memberState("score"), storage::kChangedSinceSent);
}

// A remote face that nothing refers to any more, and whose object is not connected, has
// its object closed (the copy written) and dropped at the next tick; a connected room
// stays with its face.
TEST_F(LegacyRemoteSharedObjectTest, AnObjectWhoseFaceWasCollectedIsClosedAndDroppedAtTheNextTick) {
    storage::RemoteSharedObjectRegistry* registry =
        playerCore()->sharedObjects().remoteObjectsForLegacyContent();
    avm1::ScriptObject* room = connectedLegacyRoom();
    Zunder::GCWeakRef* hall = legacyGetRemoteUnkept(5);
    ASSERT_EQ(registry->liveObjectCount(), 2u);
    for (int round = 0; round < 4 && hall->peek(); ++round) {
        gc->collect(false, true);
        gc->zct().reap(false);
    }
    ASSERT_EQ(hall->peek(), nullptr) << "the face was collected";
    tick();
    EXPECT_EQ(registry->liveObjectCount(), 1u);
    EXPECT_NE(avm1::remoteSharedObjectOfFace(room), nullptr);

    restart();
    avm1::ScriptObject* again = player->createObject(0);
    keepLegacy(again);
    ASSERT_TRUE(legacyCall(LegacyAtom::undefined(), 205,
                           {again->atom(), legacyText("hall"), legacyText("rtmp://media.example/chat/lobby"),
                            legacyText("/games")})
                    .booleanValue());
    EXPECT_EQ(legacyTextOf(member(dataOf(again), "best")), "5") << "the copy was written when it was closed";
}

inline void legacyRemoteCloseCalled(avm1::NativeCallInfo&) {
    legacyRemoteHeard().push_back("close ran");
}

// clear first calls the face's "close": the class's own sends the release, a close of the
// face's own runs instead, and a face without one is not closed; "data" empties either way.
TEST_F(LegacyRemoteSharedObjectTest, ClearCallsTheFacesCloseMethod) {
    enum class LegacyClearClose { TheClasses, TheFaces, None };
    struct LegacyClearCase {
        const char* what;
        LegacyClearClose close;
        bool released;
        std::vector<std::string> heard;
    };
    const LegacyClearCase cases[] = {
        {"the class's close", LegacyClearClose::TheClasses, true, {}},
        {"the face's own close", LegacyClearClose::TheFaces, false, {"close ran"}},
        {"no close", LegacyClearClose::None, false, {}},
    };
    for (const LegacyClearCase& round : cases) {
        restart();
        avm1::ScriptObject* room = connectedLegacyRoom();
        if (round.close == LegacyClearClose::TheClasses) {
            LegacyAtom close = LegacyAtom::undefined();
            player->createNativeFunction(2106, 3, false, close);
            room->setMember(player->nameOf("close"), close, 0);
        } else if (round.close == LegacyClearClose::TheFaces) {
            player->addNativeMethod(room, "close", legacyRemoteCloseCalled, 0);
        }
        dataOf(room)->setMember(player->nameOf("score"), legacyNumber(7), 0);
        legacyRemoteHeard().clear();
        const size_t sent = server->events().size();
        legacyCall(room->atom(), 6, {});
        EXPECT_EQ(legacyRemoteHeard(), round.heard) << round.what;
        EXPECT_EQ(server->events().size() > sent && server->events().back() == "2", round.released)
            << round.what;
        EXPECT_EQ(avm1::remoteSharedObjectOfFace(room)->connection() != nullptr, !round.released)
            << round.what;
        EXPECT_EQ(dataOf(room)->findOwnMemberByName("score"), nullptr) << round.what;
    }
}

// A local path as the persistence keeps a copy that a new player reads before any
// connect, its unsent member changed again; without one flush fails; clear empties the
// copy too.
TEST_F(LegacyRemoteSharedObjectTest, ALocalPathKeepsACopyThatANewPlayerReadsBack) {
    // Legacy strings belong to their player: each player makes its own.
    auto lobby = [this] { return legacyText("rtmp://media.example/chat/lobby"); };
    avm1::ScriptObject* hall = player->createObject(0);
    keepLegacy(hall);
    ASSERT_TRUE(
        legacyCall(LegacyAtom::undefined(), 205, {hall->atom(), legacyText("hall"), lobby()}).booleanValue());
    dataOf(hall)->setMember(player->nameOf("best"), legacyNumber(3), 0);
    EXPECT_FALSE(legacyCall(hall->atom(), 2, {}).booleanValue()) << "no copy to write";

    avm1::ScriptObject* room = legacyGetRemote(lobby(), legacyText("/games"));
    ASSERT_TRUE(lastCreated);
    dataOf(room)->setMember(player->nameOf("best"), legacyNumber(7), 0);
    EXPECT_GT(player->atomToNumber(legacyCall(room->atom(), 4, {}), 0), 0);
    EXPECT_TRUE(legacyCall(room->atom(), 2, {}).booleanValue());

    restart();
    legacyRemoteHeard().clear();
    avm1::ScriptObject* again = legacyGetRemote(lobby(), legacyText("/games"));
    ASSERT_TRUE(lastCreated);
    EXPECT_EQ(legacyTextOf(member(dataOf(again), "best")), "7");
    EXPECT_EQ(avm1::remoteSharedObjectOfFace(again)->memberState("best"), storage::kChangedSinceSent);
    legacyCall(again->atom(), 6, {});
    EXPECT_EQ(dataOf(again)->findOwnMemberByName("best"), nullptr);
    EXPECT_EQ(player->atomToNumber(legacyCall(again->atom(), 4, {}), 0), 0);

    restart();
    avm1::ScriptObject* cleared = legacyGetRemote(lobby(), legacyText("/games"));
    ASSERT_TRUE(lastCreated);
    EXPECT_EQ(dataOf(cleared)->findOwnMemberByName("best"), nullptr);
}

}  // namespace Quenvar::sharedobjecttest

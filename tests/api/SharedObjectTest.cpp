// SharedObject as script code reaches it, over a player whose file manager works in an
// application container of the test's own: the game's road (one object per name, its
// file under the container's Local Store, Arrays of Arrays read back equal by a new
// player after a restart), the flush's answers and errors, the flush at close and of an
// object whose script object was collected, the errors of the natives, disk usage, and
// remote objects over a NetConnection to a loopback server.

#include <gtest/gtest.h>

#include "tests/api/SharedObjectWorld.h"

namespace Quenvar::sharedobjecttest {

TEST_F(SharedObjectTest, TheGamesScoresReachTheLocalStoreAndANewPlayerReadsThemBackEqual) {
    const Atom scores = getLocal("MOBILEglimmerhop");
    EXPECT_EQ(getLocal("mobileGLIMMERHOP"), scores) << "one object per name";
    const Atom data = get(scores, "data");
    set(data, "best", array({array({number(120), number(80)}), array({number(40)})}));
    set(data, "names", array({array({number(1), number(2), number(3)}), array({})}));
    set(data, "levels", array({array({number(7)})}));
    set(data, "times", array({array({number(0), number(-5)}), array({number(2147483647)})}));
    set(data, "version", number(3));
    EXPECT_EQ(textOf(call(scores, "flush")), "flushed");
    EXPECT_TRUE(std::filesystem::exists(gameFile()));
    EXPECT_GT(core->toInt32(get(scores, "size")), 0);

    restart();
    const Atom reread = getLocal("MOBILEglimmerhop");
    const Atom again = get(reread, "data");
    for (const auto& [name, value] : kGameData) EXPECT_EQ(describe(get(again, name)), value) << name;
    EXPECT_EQ(describe(get(again, "version")), "3");
}

TEST_F(SharedObjectTest, AFlushThatCannotWriteRaises2130AndKeepsTheOldFile) {
    const Atom scores = getLocal("MOBILEglimmerhop");
    set(get(scores, "data"), "best", number(1));
    EXPECT_EQ(textOf(call(scores, "flush", {number(-5)})), "flushed") << "a negative minimum is 0";
    const auto written = std::filesystem::file_size(gameFile());
    // The new image goes to the temporary file first; a directory in its place fails the
    // write, as a full disk would.
    const std::string temporary = gameFile().substr(0, gameFile().size() - 2) + "xx";
    std::filesystem::create_directory(temporary);
    set(get(scores, "data"), "best", array({number(1), number(2), number(3), number(4)}));
    const Raised error = raised([&] { call(scores, "flush"); });
    EXPECT_EQ(error.classId, Toplevel::kErrorClass);
    EXPECT_EQ(error.errorId, 2130);
    EXPECT_EQ(std::filesystem::file_size(gameFile()), written);
    std::filesystem::remove(temporary);
    EXPECT_EQ(textOf(call(scores, "flush")), "flushed") << "still dirty, so written now";
    EXPECT_NE(std::filesystem::file_size(gameFile()), written);
}

// The backup exclusion of the objects' folders: a folder not made yet answers the value
// last set, which the flush that makes it applies; an application below version 29
// reads false and reaches no folder.
TEST_F(SharedObjectTest, PreventBackupReachesTheObjectsFolderOnceAFlushMakesIt) {
    const auto excluded = [&] {
        return std::filesystem::exists(objectsFolder()) &&
               player->createFileManager()->isExcludedFromBackup(objectsFolder().c_str());
    };
    const auto preventBackup = [&] { return get(sharedObjectClass(), "preventBackup") == kTrueAtom; };
    EXPECT_FALSE(preventBackup());
    set(sharedObjectClass(), "preventBackup", kTrueAtom);
    EXPECT_TRUE(preventBackup());
    const Atom scores = getLocal("MOBILEglimmerhop");
    ASSERT_FALSE(std::filesystem::exists(objectsFolder()));
    set(get(scores, "data"), "best", number(3));
    EXPECT_EQ(textOf(call(scores, "flush")), "flushed");
    EXPECT_TRUE(excluded()) << "the flush made the folder";
    EXPECT_TRUE(preventBackup());
    EXPECT_TRUE(get(sharedObjectClass(), "preventBackupImpl") == kTrueAtom) << "one setting";

    set(sharedObjectClass(), "preventBackupImpl", kFalseAtom);
    EXPECT_FALSE(excluded());
    EXPECT_FALSE(preventBackup());

    player->swfVersionLevel = SharedObjectClass::kFirstBackupVersion - 1;
    set(sharedObjectClass(), "preventBackup", kTrueAtom);
    EXPECT_FALSE(preventBackup());
    EXPECT_FALSE(excluded());
}

// The player's remote objects live in one registry, which its shared objects' close
// ends with every object in it.
TEST_F(SharedObjectTest, ThePlayerKeepsOneRegistryOfRemoteObjectsUntilItsClose) {
    coreplayer::PlayerSharedObjects& objects = playerCore()->sharedObjects();
    storage::RemoteSharedObjectRegistry* registry = objects.remoteObjects(toplevel);
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(objects.remoteObjects(toplevel), registry);
    storage::RemoteSharedObjectRequest request;
    request.movieUrl = "http://www.example/games/chat.swf";
    request.name = "room";
    request.uri = "rtmp://media.example/chat/lobby";
    ASSERT_NE(registry->getRemote(request), nullptr);
    EXPECT_EQ(registry->liveObjectCount(), 1u);
    playerCore()->tickSharedObjects();
    EXPECT_EQ(registry->liveObjectCount(), 1u) << "an unconnected object has nothing to send";
    playerCore()->closeSharedObjects();
    EXPECT_EQ(objects.remoteObjects(toplevel), nullptr);
}

TEST_F(SharedObjectTest, ClearDeletesTheFileAndSetPropertyMarksOnlyAChange) {
    const Atom scores = getLocal("MOBILEglimmerhop");
    call(scores, "setProperty", {text("best"), number(9)});
    EXPECT_EQ(describe(get(get(scores, "data"), "best")), "9");
    call(scores, "setProperty", {text("best"), text("9")});
    EXPECT_FALSE(isStringAtom(get(get(scores, "data"), "best"))) << "equal by ==, so left alone";
    call(scores, "flush");
    ASSERT_TRUE(std::filesystem::exists(gameFile()));
    call(scores, "clear");
    EXPECT_FALSE(std::filesystem::exists(gameFile()));
    EXPECT_EQ(forInNames(get(scores, "data")), std::vector<std::string>{});
    EXPECT_EQ(core->toInt32(get(scores, "size")), 0);
}

// Written without a flush of the script's own: at the player's close, and when the
// script object is collected (at the next request).
TEST_F(SharedObjectTest, AnObjectIsFlushedAtCloseAndWhenItsScriptObjectIsCollected) {
    set(get(getLocal("MOBILEglimmerhop"), "data"), "best", number(5));
    playerCore()->closeSharedObjects();
    EXPECT_TRUE(std::filesystem::exists(gameFile()));

    restart();
    Zunder::GCWeakRef* first = getLocalUnkept("MOBILEglimmerhop", 6);
    for (int round = 0; round < 4 && first->peek(); ++round) {
        gc->collect(false, true);
        gc->zct().reap(false);
    }
    ASSERT_EQ(first->peek(), nullptr) << "the script object was collected";
    getLocal("another");
    restart();
    EXPECT_EQ(describe(get(get(getLocal("MOBILEglimmerhop"), "data"), "best")), "6")
        << "the next request flushed the object";
}

// What a SharedObject holds lives as long as it does: its client, and its legacy face.
TEST_F(SharedObjectTest, AnObjectKeepsItsClientAndItsLegacyFaceAlive) {
    const Atom scores = getLocal("kept");
    const auto setUnkeptClient = [&]() __attribute__((noinline)) {
        const Atom client = construct(definition("Object"));
        set(client, "marker", number(4));
        set(scores, "client", client);
        return gc->getWeakRef(atomObject(client));
    };
    Zunder::GCWeakRef* client = setUnkeptClient();
    Zunder::GCWeakRef* face = gc->getWeakRef(static_cast<SharedObjectObject*>(atomObject(scores))->peer());
    for (int round = 0; round < 3; ++round) {
        gc->collect(false, true);
        gc->zct().reap(false);
    }
    ASSERT_NE(client->peek(), nullptr) << "the client survives";
    EXPECT_EQ(textOf(get(get(scores, "client"), "marker")), "4");
    EXPECT_NE(face->peek(), nullptr) << "the legacy face survives";
    EXPECT_EQ(avm1::sharedObjectOfFace(static_cast<SharedObjectObject*>(atomObject(scores))->peer()),
              static_cast<SharedObjectObject*>(atomObject(scores))->storedObject());
}

// The game's folder of an older build, named after the executable, stays reachable: the
// first request links the missing folder of the initial content to it, and the object is
// read from the file there.
TEST_F(SharedObjectTest, TheGamesObjectIsReadThroughALinkToTheFolderAnOlderBuildNamed) {
    set(get(getLocal("MOBILEglimmerhop"), "data"), "best", number(9));
    EXPECT_EQ(textOf(call(getLocal("MOBILEglimmerhop"), "flush")), "flushed");
    restart();
    std::filesystem::rename(objectsFolder() + "/glimmerhop.swf", objectsFolder() + "/Glimmer.swf");
    bundlewriter::ContainerDescription description;
    description.name = "Glimmer";
    description.info = {{"CTInitialWindowContent", std::string("glimmerhop.swf")}};
    const bundlewriter::ApplicationContainer bundle = bundlewriter::ApplicationContainer::create(description);
    host::NSBundle::setMainBundlePath(bundle.bundle());
    restart();
    EXPECT_EQ(describe(get(get(getLocal("MOBILEglimmerhop"), "data"), "best")), "9");
    EXPECT_TRUE(std::filesystem::is_symlink(objectsFolder() + "/glimmerhop.swf"));
    host::NSBundle::setMainBundlePath("");
}

TEST_F(SharedObjectTest, TheNativesRaiseTheirErrors) {
    const Atom unbound = construct(sharedObjectClass());
    struct Case {
        const char* what;
        std::function<void()> body;
        int classId;
        int32_t errorId;
    };
    const Case cases[] = {
        {"a null name", [&] { call(sharedObjectClass(), "getLocal", {kNullObjectAtom}); },
         Toplevel::kTypeErrorClass, 2007},
        {"a name with a space", [&] { getLocal("two words"); }, Toplevel::kErrorClass, 2134},
        {"a secure object for content not loaded over https",
         [&] {
             call(sharedObjectClass(), "getLocal", {text("s"), kNullObjectAtom, kTrueAtom});
         },
         Toplevel::kErrorClass, 2134},
        {"data of an object made by new", [&] { get(unbound, "data"); }, Toplevel::kErrorClass, 2159},
        {"flush of an object made by new", [&] { call(unbound, "flush"); }, Toplevel::kErrorClass, 2159},
        {"setDirty with a null name",
         [&] { call(getLocal("MOBILEglimmerhop"), "setDirty", {kNullObjectAtom}); },
         Toplevel::kTypeErrorClass, 2007},
    };
    for (const Case& c : cases) {
        const Raised error = raised(c.body);
        EXPECT_EQ(error.classId, c.classId) << c.what;
        EXPECT_EQ(error.errorId, c.errorId) << c.what;
    }
    EXPECT_EQ(textOf(get(definition("SharedObjectFlushStatus", "vantor.net"), "FLUSHED")), "flushed");
    EXPECT_EQ(textOf(get(definition("SharedObjectFlushStatus", "vantor.net"), "PENDING")), "pending");
}

// Status events go to the listeners as NetStatusEvents in the order raised; a flush,
// written or failed, raises none: it answers, or raises 2130.
TEST_F(SharedObjectTest, StatusEventsReachTheListenersInOrderAndNoFlushOutcomeRaisesOne) {
    const Atom scores = getLocal("MOBILEglimmerhop");
    call(scores, "addEventListener", {text("netStatus"), listeners->listener("a")});
    set(get(scores, "data"), "best", number(1));
    EXPECT_EQ(textOf(call(scores, "flush")), "flushed");
    const std::string temporary = gameFile().substr(0, gameFile().size() - 2) + "xx";
    std::filesystem::create_directory(temporary);
    set(get(scores, "data"), "best", number(2));
    EXPECT_EQ(raised([&] { call(scores, "flush"); }).errorId, 2130);
    std::filesystem::remove(temporary);
    EXPECT_EQ(textOf(call(scores, "flush")), "flushed");
    EXPECT_TRUE(Listeners::types().empty());

    storage::SharedObject* object = static_cast<SharedObjectObject*>(atomObject(scores))->storedObject();
    ASSERT_NE(object, nullptr);
    object->sendStatus({"SharedObject.First", "status", {}, {}});
    object->sendStatus({"SharedObject.Second", "error", "why", "more"});
    EXPECT_EQ(Listeners::types(), (std::vector<std::string>{"netStatus", "netStatus"}));
    EXPECT_EQ(ListenerLog::ofThisThread().statusInfos,
              (std::vector<std::string>{"SharedObject.First status", "SharedObject.Second error why more"}));
}

TEST_F(SharedObjectTest, ANetStatusEventKeepsItsInfoObjectAndItsCloneSharesIt) {
    const Atom eventClass = definition("NetStatusEvent", "vantor.events");
    EXPECT_EQ(textOf(get(eventClass, "NET_STATUS")), "netStatus");
    const Atom info = construct(definition("Object"));
    const Atom event = construct(eventClass, {text("netStatus"), kFalseAtom, kTrueAtom, info});
    EXPECT_EQ(get(event, "info"), info);
    EXPECT_EQ(get(call(event, "clone"), "info"), info);
    EXPECT_EQ(get(construct(eventClass, {text("netStatus")}), "info"), kNullObjectAtom);
    const std::string described = textOf(call(event, "toString"));
    EXPECT_EQ(
        described.rfind("[NetStatusEvent type=\"netStatus\" bubbles=false cancelable=true eventPhase=", 0),
        0u)
        << described;
    EXPECT_NE(described.find("info=[object Object]]"), std::string::npos) << described;
}

TEST_F(SharedObjectTest, ASyncEventKeepsItsChangeListAndItsCloneSharesIt) {
    const Atom eventClass = definition("SyncEvent", "vantor.events");
    EXPECT_EQ(textOf(get(eventClass, "SYNC")), "sync");
    const Atom changes = array({});
    const Atom event = construct(eventClass, {text("sync"), kTrueAtom, kFalseAtom, changes});
    EXPECT_EQ(get(event, "changeList"), changes);
    const Atom copy = call(event, "clone");
    EXPECT_EQ(get(copy, "changeList"), changes);
    EXPECT_EQ(get(copy, "bubbles"), kTrueAtom);
    EXPECT_EQ(get(construct(eventClass, {text("sync")}), "changeList"), kNullObjectAtom);
    const Atom other = array({number(1)});
    set(event, "changeList", other);
    EXPECT_EQ(get(event, "changeList"), other);
    const std::string described = textOf(call(event, "toString"));
    EXPECT_EQ(described.rfind("[SyncEvent type=\"sync\" bubbles=true cancelable=false eventPhase=", 0), 0u)
        << described;
    EXPECT_NE(described.find("changeList=1]"), std::string::npos) << described;
}

// The root movie's own folder is protected: neither measured nor deleted.
TEST_F(SharedObjectTest, TheRootMoviesOwnFolderIsNeitherMeasuredNorDeleted) {
    set(get(getLocal("MOBILEglimmerhop"), "data"), "best", number(1));
    call(getLocal("MOBILEglimmerhop"), "flush");
    EXPECT_EQ(core->toInt32(call(sharedObjectClass(), "getDiskUsage", {text("http://a.example.com/")})), 0);
    EXPECT_EQ(core->toInt32(call(sharedObjectClass(), "deleteAll", {text("http://example.com/")})), 0);
    EXPECT_TRUE(std::filesystem::exists(gameFile()));
}

TEST_F(SharedObjectTest, DiskUsageAndDeleteAllAreRefusedToOtherContentAndNullUrls) {
    coreplayer::SecurityContext remote;
    remote.sandboxType = coreplayer::SecurityContext::kRemote;
    remote.url = "http://example.com/game.swf";
    player->rootMovie->securityContext = &remote;
    for (const char* method : {"getDiskUsage", "deleteAll"}) {
        const Raised refused =
            raised([&] { call(sharedObjectClass(), method, {text("http://example.com/")}); });
        EXPECT_EQ(refused.classId, Toplevel::kIllegalOperationErrorClass) << method;
        EXPECT_EQ(refused.errorId, 2014) << method;
    }
    player->rootMovie->securityContext = nullptr;
    EXPECT_EQ(raised([&] { call(sharedObjectClass(), "deleteAll", {kNullObjectAtom}); }).errorId, 2007);
}

// Each file counts at least 1024 bytes; deleteAll removes the domain's files and marks
// the live objects dirty, so that their next flush writes them again.
TEST_F(SharedObjectDomainTest, DiskUsageCountsEachFileAsAtLeast1024BytesAndDeleteAllMarksLiveObjectsDirty) {
    const Atom small = getLocal("small");
    set(get(small, "data"), "n", number(1));
    call(small, "flush");
    const Atom large = getLocal("large");
    set(get(large, "data"), "text", text(std::string(3000, 'x').c_str()));
    call(large, "flush");
    const auto largeBytes = int32_t(std::filesystem::file_size(fileOf("large")));
    ASSERT_GT(largeBytes, 3000);
    ASSERT_LT(std::filesystem::file_size(fileOf("small")), 1024u);
    for (const char* url : {"http://example.com/", "http://a.example.com/", "file:///"})
        EXPECT_EQ(core->toInt32(call(sharedObjectClass(), "getDiskUsage", {text(url)})), 1024 + largeBytes)
            << url;

    EXPECT_EQ(core->toInt32(call(sharedObjectClass(), "deleteAll", {text("http://example.com/")})), 0);
    EXPECT_FALSE(std::filesystem::exists(fileOf("small")));
    EXPECT_FALSE(std::filesystem::exists(fileOf("large")));
    EXPECT_EQ(textOf(call(small, "flush")), "flushed");
    EXPECT_TRUE(std::filesystem::exists(fileOf("small"))) << "the object was dirty again";
}

// Connecting: a media-server URL starts a transport and is connected when the server
// accepts; a refusal and a server that goes before it answers fail; an empty URL is
// refused at once (ArgumentError 2004); a null connect connects to no server at once;
// closing tells "Closed" and lets go of the transport.
TEST_F(RemoteSharedObjectScriptTest, AConnectionReportsEachOutcomeOfItsConnect) {
    const Atom connection = acceptedConnection();
    EXPECT_EQ(coreOf(connection)->url(), "rtmp://media.example/chat/lobby");
    EXPECT_EQ(get(connection, "connected"), kTrueAtom);
    EXPECT_EQ(textOf(get(connection, "uri")), "rtmp://media.example/chat/lobby");
    call(connection, "close");
    EXPECT_EQ(coreOf(connection)->transport(), nullptr) << "the transport stopped";
    EXPECT_EQ(get(connection, "connected"), kFalseAtom);

    const Atom refused = construct(definition("NetConnection", "vantor.net"));
    call(refused, "addEventListener", {text("netStatus"), listeners->listener("a")});
    call(refused, "connect", {text("rtmp://media.example/chat/lobby")});
    server->answerConnect(false);
    EXPECT_EQ(get(refused, "connected"), kFalseAtom);
    server->end();
    EXPECT_EQ(raised([&] { call(refused, "connect", {text("")}); }).errorId, 2004) << "no usable URL";
    call(refused, "connect", {kNullObjectAtom});
    EXPECT_EQ(get(refused, "connected"), kTrueAtom) << "a null connect needs no server";
    call(refused, "connect", {text("rtmp://media.example/chat/lobby")});
    server->end();
    EXPECT_EQ(get(refused, "connected"), kFalseAtom) << "no server answered: the connect fails";
    EXPECT_EQ(statuses(), (std::vector<std::string>{
                              "NetConnection.Connect.Success status", "NetConnection.Connect.Closed status",
                              "NetConnection.Connect.Rejected error", "NetConnection.Connect.Failed error",
                              "NetConnection.Connect.Success status", "NetConnection.Connect.Closed status",
                              "NetConnection.Connect.Failed error"}));
}

// The object's remote path must name the connection's application path: else the
// object tells "SharedObject.UriMismatch" and connect raises 2139, sending nothing.
TEST_F(RemoteSharedObjectScriptTest, AConnectToAnotherPathIsAUriMismatch) {
    const Atom connection = acceptedConnection();
    statuses().clear();
    const Atom room = getRemote("room", "rtmp://media.example/chat/other");
    const Raised error = raised([&] { call(room, "connect", {connection}); });
    EXPECT_EQ(error.errorId, 2139);
    EXPECT_EQ(statuses(), std::vector<std::string>{"SharedObject.UriMismatch error"});
    EXPECT_TRUE(server->events().empty());
    EXPECT_EQ(raised([&] {
                  call(room, "connect", {construct(definition("NetConnection", "vantor.net"))});
              }).errorId,
              2139)
        << "a connection never connected";
    EXPECT_EQ(raised([&] {
                  call(definition("SharedObject", "vantor.net"), "getRemote",
                       {text("room"), text("rtmp://media.example/chat/lobby"), kNullObjectAtom});
              }).errorId,
              2005);
    EXPECT_EQ(call(definition("SharedObject", "vantor.net"), "getRemote",
                   {text("room"), text("rtmp://media.example/chat/other")}),
              room)
        << "one script object per remote object";
}

// The use handshake, a change of the script sent once the server answered the use and
// confirmed as "success", a change of the server arriving as "change", a conflict (the
// server changed a member whose change was in flight) as "reject" with the old value,
// and close sending the release.
TEST_F(RemoteSharedObjectScriptTest, ChangesGoToTheServerAndItsChangesArriveAsSyncEvents) {
    const Atom connection = acceptedConnection();
    const Atom room = getRemote("room", "rtmp://media.example/chat/lobby");
    call(room, "connect", {connection});
    call(room, "setProperty", {text("score"), number(5)});
    playerCore()->tickSharedObjects();
    EXPECT_EQ(server->events(), std::vector<std::string>{"1"}) << "the change waits for the use's answer";
    deliver(RemoteServerMessage().event(storage::RemoteEvent::UseSuccess));
    EXPECT_EQ(syncs(), std::vector<std::string>{""}) << "use success alone still tells the listeners";
    playerCore()->tickSharedObjects();
    EXPECT_EQ(server->events(), (std::vector<std::string>{"1", "3 score"}));

    deliver(RemoteServerMessage()
                .names(storage::RemoteEvent::Success, {"score"})
                .event(storage::RemoteEvent::Change, remoteNamedNumber("level", 3)));
    EXPECT_EQ(syncs().back(), "score success, level change");
    EXPECT_EQ(textOf(get(get(room, "data"), "level")), "3");

    call(room, "setProperty", {text("score"), number(6)});
    playerCore()->tickSharedObjects();
    EXPECT_EQ(server->events().back(), "3 score");
    deliver(RemoteServerMessage().event(storage::RemoteEvent::Change, remoteNamedNumber("score", 9)));
    EXPECT_EQ(syncs().back(), "score reject 6") << "the server's value wins";
    EXPECT_EQ(textOf(get(get(room, "data"), "score")), "9");

    call(room, "setDirty", {text("level")});
    call(room, "close");
    EXPECT_EQ(server->events().back(), "2") << "the release follows the last changes";
    EXPECT_EQ(server->events()[server->events().size() - 2], "3 level");
    deliver(RemoteServerMessage().event(storage::RemoteEvent::Change, remoteNamedNumber("score", 1)));
    EXPECT_EQ(textOf(get(get(room, "data"), "score")), "9") << "a closed object hears nothing";
}

// An object speaks its connection's encoding: AMF0 messages (type 19) over a connection
// of encoding 0, with 16-bit names, whatever the default the object was made with.
// A local path as the persistence keeps a copy of the room that flush writes and a new
// player reads before it connects; without one a flush fails and nothing is written.
TEST_F(RemoteSharedObjectScriptTest, ALocalPathKeepsACopyThatANewPlayerReadsBeforeConnecting) {
    const char* lobby = "rtmp://media.example/chat/lobby";
    const Atom hall = call(sharedObjectClass(), "getRemote", {text("hall"), text(lobby)});
    EXPECT_EQ(core->toInt32(get(hall, "size")), 0);
    call(hall, "setProperty", {text("best"), number(3)});
    EXPECT_EQ(raised([&] { call(hall, "flush"); }).errorId, 2130);

    const Atom room = call(sharedObjectClass(), "getRemote", {text("room"), text(lobby), text("/games")});
    call(room, "setProperty", {text("best"), number(7)});
    EXPECT_GT(core->toInt32(get(room, "size")), 0);
    EXPECT_EQ(textOf(call(room, "flush")), "flushed");

    restart();
    const Atom again = call(sharedObjectClass(), "getRemote", {text("room"), text(lobby), text("/games")});
    EXPECT_EQ(textOf(get(get(again, "data"), "best")), "7");
    call(again, "clear");
    EXPECT_EQ(get(get(again, "data"), "best"), kUndefinedAtom);
    EXPECT_EQ(core->toInt32(get(again, "size")), 0);
    restart();
    const Atom cleared = call(sharedObjectClass(), "getRemote", {text("room"), text(lobby), text("/games")});
    EXPECT_EQ(get(get(cleared, "data"), "best"), kUndefinedAtom);
}

TEST_F(RemoteSharedObjectScriptTest, AnObjectSpeaksTheEncodingOfItsConnection) {
    const Atom connection = construct(definition("NetConnection", "vantor.net"));
    set(connection, "objectEncoding", number(0));
    call(connection, "connect", {text("rtmp://media.example/chat/lobby")});
    server->answerConnect(true, 0);
    const Atom room = getRemote("room", "rtmp://media.example/chat/lobby");
    call(room, "connect", {connection});
    EXPECT_EQ(get(room, "objectEncoding"), number(0));
    RemoteServerMessage useSuccess;
    useSuccess.bytes.erase(useSuccess.bytes.begin());  // the AMF0 type has no lead byte
    useSuccess.event(storage::RemoteEvent::UseSuccess);
    server->deliver(net::kSharedObjectAmf0Message, useSuccess.bytes.data(), useSuccess.bytes.size());
    call(room, "setProperty", {text("score"), number(4)});
    playerCore()->tickSharedObjects();
    EXPECT_EQ(server->events(), (std::vector<std::string>{"1", "3 score"}));
    EXPECT_EQ(server->types(),
              (std::vector<uint8_t>{net::kSharedObjectAmf0Message, net::kSharedObjectAmf0Message}));
    EXPECT_EQ(raised([&] { set(connection, "objectEncoding", number(1)); }).errorId, 2008);
}

// The server's sends call the client's function of that name, never one of the names
// refused on a shared object; the script's send goes to the server; the status events
// of the server reach the object's listeners.
TEST_F(RemoteSharedObjectScriptTest, SendsCallTheClientAndStatusEventsReachTheListeners) {
    const Atom connection = acceptedConnection();
    const Atom room = connectedRoom(connection);
    const Atom client = construct(definition("Object"));
    set(client, "greet", listeners->listener("d"));
    set(client, "flush", listeners->listener("d"));
    set(room, "client", client);
    EXPECT_EQ(get(room, "client"), client);
    Listeners::calls().clear();
    for (const char* handler : {"greet", "flush", "absent"}) {
        RemoteBytes values = remoteAmf3String(handler);
        const RemoteBytes argument = remoteAmf3String("hi");
        values.insert(values.end(), argument.begin(), argument.end());
        deliver(RemoteServerMessage().event(storage::RemoteEvent::SendMessage, values));
    }
    EXPECT_EQ(Listeners::calls(), std::vector<std::string>{"d"}) << "\"flush\" is refused";

    call(room, "send", {text("greet"), number(1)});
    EXPECT_EQ(server->events().back(), "6");
    statuses().clear();
    RemoteBytes status;
    remoteAppendText(status, "SharedObject.Full");
    remoteAppendText(status, "error");
    deliver(RemoteServerMessage().event(storage::RemoteEvent::Status, status));
    EXPECT_EQ(statuses(), std::vector<std::string>{"SharedObject.Full error"});

    // The link ends: the object is detached, so its changes go again after a reconnect.
    call(room, "setProperty", {text("score"), number(2)});
    playerCore()->tickSharedObjects();
    server->end();
    EXPECT_EQ(get(connection, "connected"), kFalseAtom);
    EXPECT_EQ(statuses().back(), "NetConnection.Connect.Closed status");
    const Atom again = acceptedConnection();
    call(room, "connect", {again});
    deliver(RemoteServerMessage().event(storage::RemoteEvent::UseSuccess));
    playerCore()->tickSharedObjects();
    EXPECT_EQ(server->events(), (std::vector<std::string>{"1", "3 score"}));
}

// A live remote object asked for again with the other local persistence is answered as
// it is and says so once.
TEST_F(RemoteSharedObjectScriptTest, ALiveObjectAskedForWithTheOtherPersistenceSaysSoOnce) {
    const char* lobby = "rtmp://media.example/chat/lobby";
    const Atom room = call(sharedObjectClass(), "getRemote", {text("room"), text(lobby), kTrueAtom});
    call(room, "addEventListener", {text("netStatus"), listeners->listener("c")});
    statuses().clear();
    EXPECT_EQ(call(sharedObjectClass(), "getRemote", {text("room"), text(lobby), text("/games")}), room);
    EXPECT_EQ(statuses(), std::vector<std::string>{"SharedObject.BadPersistence error"});
}

// clear first calls the object's "close" handler through its client: the object's own
// close (the release goes to the server) unless the client gives another, and nothing
// when the client has none; "data" is emptied in every case. The object itself is
// sealed: a server's send naming a handler it lacks calls nothing and raises nothing. A
// handler's error leaves the object outside its handler.
TEST_F(RemoteSharedObjectScriptTest, ClearCallsTheCloseHandlerOfTheClient) {
    enum class RemoteClearClient { TheObject, OwnClose, NoClose };
    struct RemoteClearCase {
        const char* what;
        RemoteClearClient client;
        bool released, otherClosed;
    };
    const RemoteClearCase cases[] = {
        {"the object's own close", RemoteClearClient::TheObject, true, false},
        {"a client's close", RemoteClearClient::OwnClose, false, true},
        {"a client without close", RemoteClearClient::NoClose, false, false},
    };
    for (const RemoteClearCase& round : cases) {
        restart();
        // The client's own close closes another connection; the room's is made last, so
        // that `server` is its link's.
        const Atom other = acceptedConnection();
        const Atom room = connectedRoom(acceptedConnection());
        if (round.client != RemoteClearClient::TheObject) {
            const Atom client = construct(definition("Object"));
            if (round.client == RemoteClearClient::OwnClose) set(client, "close", get(other, "close"));
            set(room, "client", client);
        }
        call(room, "setProperty", {text("score"), number(5)});
        const size_t sent = server->events().size();
        call(room, "clear");
        const bool released = server->events().size() > sent && server->events().back() == "2";
        EXPECT_EQ(released, round.released) << round.what;
        EXPECT_EQ(get(other, "connected"), round.otherClosed ? kFalseAtom : kTrueAtom) << round.what;
        EXPECT_EQ(get(get(room, "data"), "score"), kUndefinedAtom) << round.what;
        // A server's change reaches only an object still connected.
        deliver(RemoteServerMessage().event(storage::RemoteEvent::Change, remoteNamedNumber("level", 3)));
        EXPECT_EQ(get(get(room, "data"), "level") != kUndefinedAtom, !round.released) << round.what;
    }

    restart();
    const Atom room = connectedRoom(acceptedConnection());
    Listeners::calls().clear();
    for (const char* handler : {"absent", "size"}) {
        deliver(RemoteServerMessage().event(storage::RemoteEvent::SendMessage, remoteAmf3String(handler)));
    }
    EXPECT_TRUE(Listeners::calls().empty()) << "no handler of the object is no error, and a getter is none";

    // A handler that raises ends the server's message, and the object is no longer inside
    // a handler after it: a close closes at once.
    const Atom client = construct(definition("Object"));
    set(client, "boom", listeners->listener("thrower"));
    set(room, "client", client);
    RemoteBytes values = remoteAmf3String("boom");
    const RemoteBytes argument = remoteAmf3String("hi");
    values.insert(values.end(), argument.begin(), argument.end());
    raised([&] { deliver(RemoteServerMessage().event(storage::RemoteEvent::SendMessage, values)); });
    EXPECT_EQ(Listeners::calls(), std::vector<std::string>{"thrower"});
    call(room, "close");
    EXPECT_EQ(server->events().back(), "2") << "closed at once, not left pending";
    EXPECT_TRUE(isObjectAtom(get(room, "data")));
}

// A remote SharedObject of the script VM that nothing refers to any more, and that is
// not connected, is closed (its local copy written) and leaves the registry at the next
// tick; a connected one is kept by its connection.
TEST_F(RemoteSharedObjectScriptTest, ARemoteObjectWhoseFaceWasCollectedIsClosedAndReleased) {
    storage::RemoteSharedObjectRegistry* registry = playerCore()->sharedObjects().remoteObjects(toplevel);
    const Atom kept = connectedRoom(acceptedConnection());
    Zunder::GCWeakRef* lost = getRemoteUnkept("lost", 8);
    ASSERT_EQ(registry->liveObjectCount(), 2u) << "dropped at a request or tick only";
    for (int round = 0; round < 4 && lost->peek(); ++round) {
        gc->collect(false, true);
        gc->zct().reap(false);
    }
    ASSERT_EQ(lost->peek(), nullptr);
    playerCore()->tickSharedObjects();
    EXPECT_EQ(registry->liveObjectCount(), 1u) << "the collected one left";
    EXPECT_TRUE(static_cast<SharedObjectObject*>(atomObject(kept))->isBound());
    EXPECT_TRUE(isObjectAtom(get(kept, "data"))) << "the connected one stays";

    restart();
    const Atom again = call(definition("SharedObject", "vantor.net"), "getRemote",
                            {text("lost"), text("rtmp://media.example/chat/lobby"), text("/games")});
    EXPECT_EQ(describe(get(get(again, "data"), "best")), "8") << "its copy was written when it was closed";
}

}  // namespace Quenvar::sharedobjecttest

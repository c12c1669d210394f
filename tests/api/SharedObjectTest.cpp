// SharedObject as script code reaches it, over a player whose file manager works in an
// application container of the test's own: the game's road (one object per name, its
// file under the container's Local Store, Arrays of Arrays read back equal by a new
// player after a restart), the flush's answers and errors, the flush at close and of an
// object whose script object was collected, and the errors of the natives.

#include <unistd.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetConnectionClass.h"
#include "api/net/SharedObjectClass.h"
#include "api/net/SharedObjectObject.h"
#include "avm1/actions/ActionList.h"
#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/core/SharedObjectData.h"
#include "avm1/natives/LegacyNetConnection.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "host/foundation/NSBundle.h"
#include "net/MediaServerLink.h"
#include "player/ActionScriptStack.h"
#include "player/PlayerSharedObjects.h"
#include "player/ScriptPlayer.h"
#include "player/core/PosixFileManager.h"
#include "storage/settings/SettingsManager.h"
#include "storage/sharedobject/RemoteSharedObject.h"
#include "storage/sharedobject/SharedObject.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tools/bundle/ApplicationContainer.h"
#include "tools/swf/MovieWriter.h"
#include "vm/builtins/objects/ArrayObject.h"

namespace Quenvar {
namespace {

// The container the players of a test share; a restart is a new player over it.
std::string& containerRoot() {
    static std::string path;
    return path;
}

// The host's answer on third-party storage the players of a test give.
bool& containerAllowsThirdPartyStorage() {
    static bool allows = true;
    return allows;
}

class ContainerPlayer final : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    std::unique_ptr<coreplayer::FileManager> createFileManager() override {
        return std::make_unique<coreplayer::PosixFileManager>(containerRoot(), containerRoot() + "/App.app");
    }
    bool hostAllowsThirdPartyStorage(coreplayer::SecurityContext*) override {
        return containerAllowsThirdPartyStorage();
    }
};

class SharedObjectTest : public PlayerStageWorld<ContainerPlayer> {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/sonatives-so-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        containerRoot() = std::filesystem::canonical(pattern).string();
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(containerRoot()); }
    void SetUp() override {
        for (const char* folder : {"/Documents", "/Library", "/App.app"})
            std::filesystem::create_directories(containerRoot() + folder);
        PlayerStageWorld::SetUp();
    }
    void TearDown() override {
        PlayerStageWorld::TearDown();
        std::filesystem::remove_all(containerRoot() + "/Library");
        containerAllowsThirdPartyStorage() = true;
    }
    void beforeStage() override {
        swfwriter::MovieDescription movie;
        movie.version = 16;
        movie.frameSize = swfwriter::Rect{0, 4000, 0, 2000};
        movie.frames.push_back(swfwriter::Frame{std::nullopt, {}});
        loadRootMovie(*this, *player, swfwriter::writeMovie(movie))->url = rootUrl();
    }
    virtual const char* rootUrl() const { return "app:/glimmerhop.swf"; }
    // The player stops and a new one starts over the same container.
    void restart() {
        PlayerStageWorld::TearDown();
        PlayerStageWorld::SetUp();
    }
    Atom sharedObjectClass() { return definition("SharedObject", "vantor.net"); }
    Atom getLocal(const char* name) { return call(sharedObjectClass(), "getLocal", {text(name)}); }
    static std::string gameFile() {
        return containerRoot() + "/Library/Local Store/#SharedObjects/glimmerhop.swf/MOBILEglimmerhop.sol";
    }
    static std::string objectsFolder() { return containerRoot() + "/Library/Local Store/#SharedObjects"; }
    // Whether the application's objects hold a file of that name, in whatever folder.
    static bool storedFileExists(const std::string& fileName) {
        if (!std::filesystem::exists(objectsFolder())) return false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(objectsFolder()))
            if (entry.path().filename() == fileName) return true;
        return false;
    }
    Atom array(const std::vector<Atom>& values) {
        Atom made = construct(definition("Array"));
        for (Atom value : values) call(made, "push", {value});
        return made;
    }
    // Arrays bracketed, so nesting shows; anything else as its text.
    std::string describe(Atom value) {
        if (!isObjectAtom(value) || !atomObject(value)->asArray()) return textOf(value);
        ArrayObject* elements = atomObject(value)->asArray();
        std::string text = "[";
        for (uint32_t i = 0; i < elements->getLength(); ++i)
            text += (i ? "," : "") + describe(keep(elements->getUintProperty(i)));
        return text + "]";
    }
    // A shared object nothing the test keeps refers to, with one property set.
    __attribute__((noinline)) Zunder::GCWeakRef* getLocalUnkept(const char* name, double best) {
        auto* classObject = static_cast<SharedObjectClass*>(atomObject(sharedObjectClass()));
        SharedObjectObject* object = classObject->getLocal(core->internStringLatin1(name), nullptr, false);
        atomObject(object->get_data())
            ->setAtomProperty(core->internStringLatin1("best")->toAtom(), core->doubleToAtom(best));
        Zunder::GCWeakRef* ref = gc->getWeakRef(object);
        keep(Atom(ref));
        return ref;
    }
};

constexpr const char* kGameData[][2] = {
    {"best", "[[120,80],[40]]"},
    {"names", "[[1,2,3],[]]"},
    {"levels", "[[7]]"},
    {"times", "[[0,-5],[2147483647]]"},
};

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

// A root movie in a folder of the application: its domain's folder ("#SharedObjects")
// holds more than its own.
class SharedObjectDomainTest : public SharedObjectTest {
protected:
    const char* rootUrl() const override { return "app:/games/glimmerhop.swf"; }
    static std::string fileOf(const char* name) {
        return objectsFolder() + "/games/glimmerhop.swf/" + name + ".sol";
    }
};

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

// The legacy runtime's SharedObject natives over the same store, called from C++ as the
// class's script would call them.
class LegacySharedObjectTest : public SharedObjectTest {
protected:
    using LegacyAtom = avm1::ScriptAtom;

    LegacyAtom legacyCall(LegacyAtom receiver, uint32_t method, std::initializer_list<LegacyAtom> arguments) {
        LegacyAtom function = LegacyAtom::undefined();
        player->createNativeFunction(2106, method, false, function);
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        for (auto it = arguments.end(); it != arguments.begin();) stack.push(*--it);
        player->callFunction(receiver, nullptr, LegacyAtom::undefined(), uint32_t(arguments.size()),
                             avm1::objectOf(function));
        return stack.pop();
    }
    LegacyAtom legacyText(const char* value) {
        LegacyAtom atom = LegacyAtom::undefined();
        atom.setCString(player->strings(), value, player->getEffectiveSwfVersion());
        return atom;
    }
    LegacyAtom legacyNumber(double value) {
        LegacyAtom atom;
        atom.setNumber(player->collector(), value);
        return atom;
    }
    std::string legacyTextOf(LegacyAtom value) { return avm1::textOfAtom(player.get(), value); }
    // A face made a local shared object of that name, kept by the test.
    avm1::ScriptObject* legacyGetLocal(const char* name) {
        avm1::ScriptObject* face = player->createObject(0);
        keepLegacy(face);
        EXPECT_TRUE(
            legacyCall(LegacyAtom::undefined(), 204,
                       {face->atom(), legacyText(name), LegacyAtom::undefined(), LegacyAtom::undefined()})
                .booleanValue())
            << name;
        return face;
    }
    avm1::ScriptObject* dataOf(avm1::ScriptObject* face) {
        avm1::ScriptMember* data = face->findOwnMemberByName("data");
        return data ? avm1::objectOf(data->value.get()) : nullptr;
    }
    avm1::ScriptAtom member(avm1::ScriptObject* object, const char* name) {
        avm1::ScriptMember* found = object->findOwnMemberByName(name);
        return found ? found->value.get() : LegacyAtom::undefined();
    }
    bool isDirty(avm1::ScriptObject* face) { return avm1::sharedObjectOfFace(face)->isDirty(); }
    static std::string legacyFile(const char* name) {
        return containerRoot() + "/Library/Local Store/#SharedObjects/glimmerhop.swf/" + name + ".sol";
    }
    // The global object keeps what the test holds.
    void keepLegacy(avm1::ScriptObject* object) {
        const std::string name = "kept" + std::to_string(++m_keptCount);
        player->getGlobalObject()->setMember(player->nameOf(name.c_str()), object->atom(), 0);
    }

private:
    int m_keptCount = 0;
};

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

// ----- remote objects over a NetConnection whose link is a loopback peer of the test

using RemoteBytes = std::vector<uint8_t>;

void remoteAppendU16(RemoteBytes& bytes, size_t value) {
    bytes.push_back(uint8_t(value >> 8));
    bytes.push_back(uint8_t(value));
}
void remoteAppendU32(RemoteBytes& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(value >> shift));
}
void remoteAppendText(RemoteBytes& bytes, const std::string& text) {
    remoteAppendU16(bytes, text.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
}
// AMF3 values of the messages' encoding: a name (a string without its marker), a small
// integer, a short string.
void remoteAppendAmf3Name(RemoteBytes& bytes, const std::string& name) {
    bytes.push_back(uint8_t(name.size() << 1 | 1));
    bytes.insert(bytes.end(), name.begin(), name.end());
}
RemoteBytes remoteNamedNumber(const std::string& name, uint8_t value) {
    RemoteBytes bytes;
    remoteAppendAmf3Name(bytes, name);
    bytes.push_back(4);
    bytes.push_back(value);
    return bytes;
}
RemoteBytes remoteAmf3String(const std::string& text) {
    RemoteBytes bytes{6};
    remoteAppendAmf3Name(bytes, text);
    return bytes;
}

// A message of the server to the object "room", of the AMF3 type.
struct RemoteServerMessage {
    RemoteServerMessage() {
        bytes.push_back(0);
        remoteAppendText(bytes, "room");
        remoteAppendU32(bytes, 1);  // version
        remoteAppendU32(bytes, 0);  // flags
        remoteAppendU32(bytes, 0);  // reserved
    }
    RemoteServerMessage& event(storage::RemoteEvent type, const RemoteBytes& data = {}) {
        bytes.push_back(uint8_t(type));
        remoteAppendU32(bytes, uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    RemoteServerMessage& names(storage::RemoteEvent type, const std::vector<std::string>& list) {
        RemoteBytes data;
        for (const std::string& name : list) remoteAppendText(data, name);
        return event(type, data);
    }
    RemoteBytes bytes;
};

// The far end of a connection's link: what the connection sent, each event as its type
// and, for a change or removal request, the member's name.
class LoopbackServer final : public net::MediaServerLink {
public:
    LoopbackServer(net::MediaServerLinkOwner& owner, int& closes) : owner(owner), closes(closes) {}
    void send(net::SharedObjectMessageType type, std::vector<uint8_t> body, uint32_t) override {
        const bool amf3 = type == net::kSharedObjectAmf3Message;
        types.push_back(type);
        size_t at = amf3 ? 1 : 0;
        at += 2 + (size_t(body.at(at)) << 8 | body.at(at + 1)) + 12;
        while (at + 5 <= body.size()) {
            const uint8_t event = body[at];
            const size_t length = size_t(body[at + 1]) << 24 | size_t(body[at + 2]) << 16 |
                                  size_t(body[at + 3]) << 8 | body[at + 4];
            std::string entry = std::to_string(event);
            const uint8_t* data = body.data() + at + 5;
            if ((event == 3 || event == 10) && length > 0) {
                const size_t nameLength = amf3 ? data[0] >> 1 : (size_t(data[0]) << 8 | data[1]);
                entry += " " + std::string(reinterpret_cast<const char*>(data + (amf3 ? 1 : 2)), nameLength);
            }
            events.push_back(entry);
            at += 5 + length;
        }
    }
    // The connection deletes its link right after, so the count lives with the test.
    void close() override { ++closes; }
    void deliver(const RemoteServerMessage& message) {
        owner.onLinkMessage(net::kSharedObjectAmf3Message, message.bytes.data(), message.bytes.size());
    }

    net::MediaServerLinkOwner& owner;
    std::vector<std::string> events;
    std::vector<uint8_t> types;
    int& closes;
};

class RemoteSharedObjectScriptTest : public SharedObjectTest {
protected:
    const char* rootUrl() const override { return "http://www.example/games/chat.swf"; }
    void SetUp() override {
        SharedObjectTest::SetUp();
        connectionClass()->setLinkFactory([this](const std::string& url, net::MediaServerLinkOwner& owner) {
            urls.push_back(url);
            auto made = std::make_unique<LoopbackServer>(owner, linksClosed);
            server = made.get();
            return std::unique_ptr<net::MediaServerLink>(std::move(made));
        });
    }
    NetConnectionClass* connectionClass() {
        return static_cast<NetConnectionClass*>(atomObject(definition("NetConnection", "vantor.net")));
    }
    // A NetConnection the server accepted, with a listener of its status events.
    Atom acceptedConnection(const char* url = "rtmp://media.example/chat/lobby") {
        const Atom connection = construct(definition("NetConnection", "vantor.net"));
        call(connection, "addEventListener", {text("netStatus"), listeners->listener("a")});
        call(connection, "connect", {text(url)});
        if (server) server->owner.onLinkConnected(true);
        return connection;
    }
    Atom getRemote(const char* name, const char* uri) {
        const Atom object =
            call(definition("SharedObject", "vantor.net"), "getRemote", {text(name), text(uri)});
        call(object, "addEventListener", {text("sync"), listeners->listener("b")});
        call(object, "addEventListener", {text("netStatus"), listeners->listener("c")});
        return object;
    }
    // The room, connected and told its use succeeded.
    Atom connectedRoom(Atom connection) {
        const Atom room = getRemote("room", "rtmp://media.example/chat/lobby");
        call(room, "connect", {connection});
        server->deliver(RemoteServerMessage().event(storage::RemoteEvent::UseSuccess));
        return room;
    }
    // A remote object with a local copy and one property set, that nothing the test keeps
    // refers to.
    __attribute__((noinline)) Zunder::GCWeakRef* getRemoteUnkept(const char* name, double best) {
        auto* classObject =
            static_cast<SharedObjectClass*>(atomObject(definition("SharedObject", "vantor.net")));
        SharedObjectObject* object = classObject->getRemote(
            core->internStringLatin1(name), core->internStringLatin1("rtmp://media.example/chat/lobby"),
            core->internStringLatin1("/games")->toAtom(), false);
        atomObject(object->get_data())
            ->setAtomProperty(core->internStringLatin1("best")->toAtom(), core->doubleToAtom(best));
        Zunder::GCWeakRef* ref = gc->getWeakRef(object);
        keep(Atom(ref));
        return ref;
    }
    std::vector<std::string>& syncs() { return ListenerLog::ofThisThread().syncChanges; }
    std::vector<std::string>& statuses() { return ListenerLog::ofThisThread().statusInfos; }

    std::vector<std::string> urls;
    // The server of the last link made; gone once its connection drops the link.
    LoopbackServer* server = nullptr;
    int linksClosed = 0;
};

// Connecting: a media-server URL goes through the link factory and is connected when
// the server accepts; without a factory, or with an empty URL, the connect fails; a
// null connect connects to no server at once; closing tells "Closed".
TEST_F(RemoteSharedObjectScriptTest, AConnectionReportsEachOutcomeOfItsConnect) {
    const Atom connection = acceptedConnection();
    EXPECT_EQ(urls, std::vector<std::string>{"rtmp://media.example/chat/lobby"});
    EXPECT_EQ(get(connection, "connected"), kTrueAtom);
    EXPECT_EQ(textOf(get(connection, "uri")), "rtmp://media.example/chat/lobby");
    call(connection, "close");
    EXPECT_EQ(linksClosed, 1);
    EXPECT_EQ(get(connection, "connected"), kFalseAtom);

    const Atom refused = construct(definition("NetConnection", "vantor.net"));
    call(refused, "addEventListener", {text("netStatus"), listeners->listener("a")});
    call(refused, "connect", {text("rtmp://media.example/chat/lobby")});
    server->owner.onLinkConnected(false);
    EXPECT_EQ(get(refused, "connected"), kFalseAtom);
    call(refused, "connect", {text("")});
    call(refused, "connect", {kNullObjectAtom});
    EXPECT_EQ(get(refused, "connected"), kTrueAtom) << "a null connect needs no server";
    connectionClass()->setLinkFactory(nullptr);
    call(refused, "connect", {text("rtmp://media.example/chat/lobby")});
    EXPECT_EQ(get(refused, "connected"), kFalseAtom) << "no transport: the connect fails";
    EXPECT_EQ(statuses(), (std::vector<std::string>{
                              "NetConnection.Connect.Success status", "NetConnection.Connect.Closed status",
                              "NetConnection.Connect.Failed error", "NetConnection.Connect.Failed error",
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
    EXPECT_TRUE(server->events.empty());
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
    EXPECT_EQ(server->events, std::vector<std::string>{"1"}) << "the change waits for the use's answer";
    server->deliver(RemoteServerMessage().event(storage::RemoteEvent::UseSuccess));
    EXPECT_EQ(syncs(), std::vector<std::string>{""}) << "use success alone still tells the listeners";
    playerCore()->tickSharedObjects();
    EXPECT_EQ(server->events, (std::vector<std::string>{"1", "3 score"}));

    server->deliver(RemoteServerMessage()
                        .names(storage::RemoteEvent::Success, {"score"})
                        .event(storage::RemoteEvent::Change, remoteNamedNumber("level", 3)));
    EXPECT_EQ(syncs().back(), "score success, level change");
    EXPECT_EQ(textOf(get(get(room, "data"), "level")), "3");

    call(room, "setProperty", {text("score"), number(6)});
    playerCore()->tickSharedObjects();
    EXPECT_EQ(server->events.back(), "3 score");
    server->deliver(RemoteServerMessage().event(storage::RemoteEvent::Change, remoteNamedNumber("score", 9)));
    EXPECT_EQ(syncs().back(), "score reject 6") << "the server's value wins";
    EXPECT_EQ(textOf(get(get(room, "data"), "score")), "9");

    call(room, "setDirty", {text("level")});
    call(room, "close");
    EXPECT_EQ(server->events.back(), "2") << "the release follows the last changes";
    EXPECT_EQ(server->events[server->events.size() - 2], "3 level");
    server->deliver(RemoteServerMessage().event(storage::RemoteEvent::Change, remoteNamedNumber("score", 1)));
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
    server->owner.onLinkConnected(true);
    const Atom room = getRemote("room", "rtmp://media.example/chat/lobby");
    call(room, "connect", {connection});
    EXPECT_EQ(get(room, "objectEncoding"), number(0));
    RemoteServerMessage useSuccess;
    useSuccess.bytes.erase(useSuccess.bytes.begin());  // the AMF0 type has no lead byte
    useSuccess.event(storage::RemoteEvent::UseSuccess);
    server->owner.onLinkMessage(net::kSharedObjectAmf0Message, useSuccess.bytes.data(),
                                useSuccess.bytes.size());
    call(room, "setProperty", {text("score"), number(4)});
    playerCore()->tickSharedObjects();
    EXPECT_EQ(server->events, (std::vector<std::string>{"1", "3 score"}));
    EXPECT_EQ(server->types,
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
        server->deliver(RemoteServerMessage().event(storage::RemoteEvent::SendMessage, values));
    }
    EXPECT_EQ(Listeners::calls(), std::vector<std::string>{"d"}) << "\"flush\" is refused";

    call(room, "send", {text("greet"), number(1)});
    EXPECT_EQ(server->events.back(), "6");
    statuses().clear();
    RemoteBytes status;
    remoteAppendText(status, "SharedObject.Full");
    remoteAppendText(status, "error");
    server->deliver(RemoteServerMessage().event(storage::RemoteEvent::Status, status));
    EXPECT_EQ(statuses(), std::vector<std::string>{"SharedObject.Full error"});

    // The link ends: the object is detached, so its changes go again after a reconnect.
    call(room, "setProperty", {text("score"), number(2)});
    playerCore()->tickSharedObjects();
    server->owner.onLinkClosed();
    EXPECT_EQ(get(connection, "connected"), kFalseAtom);
    EXPECT_EQ(statuses().back(), "NetConnection.Connect.Closed status");
    const Atom again = acceptedConnection();
    call(room, "connect", {again});
    server->deliver(RemoteServerMessage().event(storage::RemoteEvent::UseSuccess));
    playerCore()->tickSharedObjects();
    EXPECT_EQ(server->events, (std::vector<std::string>{"1", "3 score"}));
}

// Legacy NetConnection faces: a core over the same link as the script VM's connections.
class LegacyNetConnectionTest : public LegacySharedObjectTest {
protected:
    const char* rootUrl() const override { return "http://www.example/games/chat.swf"; }
    net::MediaServerLinkFactory loopbackFactory() {
        return [this](const std::string& url, net::MediaServerLinkOwner& owner) {
            urls.push_back(url);
            auto made = std::make_unique<LoopbackServer>(owner, linksClosed);
            server = made.get();
            return std::unique_ptr<net::MediaServerLink>(std::move(made));
        };
    }
    // A face kept by the test, with its core.
    avm1::LegacyNetConnection* legacyConnection() {
        avm1::ScriptObject* face = player->createObject(0);
        keepLegacy(face);
        avm1::LegacyNetConnection* connection = avm1::LegacyNetConnection::attach(player.get(), face);
        EXPECT_EQ(face->kind, avm1::kNetConnectionFaceKind);
        EXPECT_EQ(avm1::LegacyNetConnection::ofFace(face), connection);
        return connection;
    }

    std::vector<std::string> urls;
    LoopbackServer* server = nullptr;
    int linksClosed = 0;
};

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

// The core is live from the connect until the server refuses, the link ends or the
// script closes it; a connect without a factory or URL opens nothing.
TEST_F(LegacyNetConnectionTest, TheCoreIsLiveUntilTheServerRefusesTheLinkEndsOrItCloses) {
    enum class Ending { Refused, LinkEnded, Closed, Reconnected };
    struct Case {
        const char* name;
        Ending ending;
        int linksClosed;  // by the core, not by the server
    };
    const Case cases[] = {
        {"refused", Ending::Refused, 0},
        {"link ended", Ending::LinkEnded, 0},
        {"closed", Ending::Closed, 1},
        {"reconnected", Ending::Reconnected, 1},
    };
    for (const Case& c : cases) {
        linksClosed = 0;
        urls.clear();
        avm1::LegacyNetConnection* connection = legacyConnection();
        ASSERT_TRUE(connection->connect("rtmp://media.example/chat/lobby", loopbackFactory())) << c.name;
        EXPECT_TRUE(connection->hasConnectionCore()) << c.name << ": waiting for the answer";
        EXPECT_FALSE(connection->isConnected()) << c.name;
        if (c.ending == Ending::Refused) {
            server->owner.onLinkConnected(false);
        } else {
            server->owner.onLinkConnected(true);
            EXPECT_TRUE(connection->isConnected()) << c.name;
            if (c.ending == Ending::LinkEnded) server->owner.onLinkClosed();
            if (c.ending == Ending::Closed) connection->close();
            if (c.ending == Ending::Reconnected) {
                ASSERT_TRUE(connection->connect("rtmp://media.example/chat/hall", loopbackFactory()));
                EXPECT_TRUE(connection->hasConnectionCore()) << c.name;
                EXPECT_EQ(connection->url(), "rtmp://media.example/chat/hall");
                connection->close();
            }
        }
        EXPECT_FALSE(connection->hasConnectionCore()) << c.name;
        EXPECT_FALSE(connection->isConnected()) << c.name;
        EXPECT_EQ(linksClosed, c.ending == Ending::Reconnected ? 2 : c.linksClosed) << c.name;
    }
    avm1::LegacyNetConnection* connection = legacyConnection();
    EXPECT_FALSE(connection->connect("rtmp://media.example/chat/lobby", nullptr));
    EXPECT_FALSE(connection->connect("", loopbackFactory()));
    EXPECT_FALSE(connection->hasConnectionCore());
}

// A remote object speaks AMF0 over the core: its use message goes out as type 19, the
// server's answer reaches it, and closing the core detaches it with its unconfirmed
// changes kept for the next connect.
TEST_F(LegacyNetConnectionTest, ARemoteObjectOverTheCoreSpeaksType19AndIsDetachedWhenItCloses) {
    avm1::LegacyNetConnection* connection = legacyConnection();
    ASSERT_TRUE(connection->connect("rtmp://media.example/chat/lobby", loopbackFactory()));
    server->owner.onLinkConnected(true);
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
    EXPECT_EQ(server->types, std::vector<uint8_t>{net::kSharedObjectAmf0Message});
    EXPECT_EQ(server->events, std::vector<std::string>{"1"});
    EXPECT_TRUE(room->isAwaitingUseSuccess());

    RemoteBytes useSuccess;
    remoteAppendText(useSuccess, "room");
    for (int i = 0; i < 3; ++i) remoteAppendU32(useSuccess, 0);
    useSuccess.push_back(uint8_t(storage::RemoteEvent::UseSuccess));
    remoteAppendU32(useSuccess, 0);
    server->owner.onLinkMessage(net::kSharedObjectAmf0Message, useSuccess.data(), useSuccess.size());
    EXPECT_FALSE(room->isAwaitingUseSuccess()) << "the server's answer reached the object";

    room->setProperty(core->internStringLatin1("score"), number(7));
    room->sendChanges(true);
    EXPECT_EQ(server->events, (std::vector<std::string>{"1", "3 score"}));
    connection->close();
    EXPECT_EQ(room->connection(), nullptr);
    EXPECT_EQ(room->memberState("score"), storage::kChangedSinceSent);
}

// ----- legacy remote objects: a face made remote by 205, over a legacy connection core

// What the face's handlers heard, one line per call: "sync" with each change info as
// "code name=oldValue", "status code level", or the server's send with its arguments.
std::vector<std::string>& legacyRemoteHeard() {
    static std::vector<std::string> heard;
    return heard;
}

std::string legacyRemoteMemberText(avm1::ScriptRuntime* runtime, avm1::ScriptObject* object,
                                   const char* name) {
    avm1::ScriptMember* found = object->findOwnMemberByName(name);
    return found ? avm1::textOfAtom(runtime, found->value.get()) : std::string();
}

void legacyRemoteOnSync(avm1::NativeCallInfo& call) {
    std::string line = "sync";
    avm1::ScriptObject* list = avm1::objectOf(call.arg(0));
    const int32_t count =
        list ? call.player->atomToInt(call.player->findMemberValue(list, call.player->interned().length)) : 0;
    for (int32_t index = 0; index < count; ++index) {
        avm1::ScriptObject* info = avm1::objectOf(
            call.player->findMemberValue(list, call.player->nameOf(std::to_string(index).c_str())));
        if (!info) continue;
        line += " " + legacyRemoteMemberText(call.player, info, "code");
        if (info->findOwnMemberByName("name"))
            line += " " + legacyRemoteMemberText(call.player, info, "name");
        if (info->findOwnMemberByName("oldValue"))
            line += "=" + legacyRemoteMemberText(call.player, info, "oldValue");
    }
    legacyRemoteHeard().push_back(line);
}

void legacyRemoteOnStatus(avm1::NativeCallInfo& call) {
    avm1::ScriptObject* info = avm1::objectOf(call.arg(0));
    legacyRemoteHeard().push_back("status " + legacyRemoteMemberText(call.player, info, "code") + " " +
                                  legacyRemoteMemberText(call.player, info, "level"));
}

void legacyRemoteGreet(avm1::NativeCallInfo& call) {
    std::string line = "greet";
    for (uint32_t index = 0; index < call.argc; ++index)
        line += " " + avm1::textOfAtom(call.player, call.args[index]);
    legacyRemoteHeard().push_back(line);
}

void legacyRemoteFlushCalled(avm1::NativeCallInfo&) {
    legacyRemoteHeard().push_back("flush ran");
}

// A message of the server to the object "room", of the AMF0 type.
struct LegacyRemoteMessage {
    LegacyRemoteMessage() {
        remoteAppendText(bytes, "room");
        remoteAppendU32(bytes, 1);  // version
        remoteAppendU32(bytes, 0);  // flags
        remoteAppendU32(bytes, 0);  // reserved
    }
    LegacyRemoteMessage& event(storage::RemoteEvent type, const RemoteBytes& data = {}) {
        bytes.push_back(uint8_t(type));
        remoteAppendU32(bytes, uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    LegacyRemoteMessage& names(storage::RemoteEvent type, const std::vector<std::string>& list) {
        RemoteBytes data;
        for (const std::string& name : list) remoteAppendText(data, name);
        return event(type, data);
    }
    // A change of a member to a string.
    LegacyRemoteMessage& change(const std::string& name, const std::string& value) {
        RemoteBytes data;
        remoteAppendText(data, name);
        data.push_back(2);
        remoteAppendText(data, value);
        return event(storage::RemoteEvent::Change, data);
    }
    // A send of the server: the handler's name and string arguments.
    LegacyRemoteMessage& send(const std::vector<std::string>& values) {
        RemoteBytes data;
        for (const std::string& value : values) {
            data.push_back(2);
            remoteAppendText(data, value);
        }
        return event(storage::RemoteEvent::SendMessage, data);
    }
    RemoteBytes bytes;
};

class LegacyRemoteSharedObjectTest : public LegacyNetConnectionTest {
protected:
    void SetUp() override {
        LegacyNetConnectionTest::SetUp();
        legacyRemoteHeard().clear();
    }
    // A fresh face asked to become the remote object "room" of that URI.
    avm1::ScriptObject* legacyGetRemote(LegacyAtom uri, LegacyAtom persistence = LegacyAtom::undefined()) {
        avm1::ScriptObject* face = player->createObject(0);
        keepLegacy(face);
        player->addNativeMethod(face, "onSync", legacyRemoteOnSync, 0);
        player->addNativeMethod(face, "onStatus", legacyRemoteOnStatus, 0);
        player->addNativeMethod(face, "greet", legacyRemoteGreet, 0);
        player->addNativeMethod(face, "flush", legacyRemoteFlushCalled, 0);
        lastCreated =
            legacyCall(LegacyAtom::undefined(), 205, {face->atom(), legacyText("room"), uri, persistence})
                .booleanValue();
        return face;
    }
    // A connection face whose core the server accepted.
    avm1::ScriptObject* acceptedLegacyConnection(const char* url = "rtmp://media.example/chat/lobby") {
        avm1::ScriptObject* face = player->createObject(0);
        keepLegacy(face);
        avm1::LegacyNetConnection* connection = avm1::LegacyNetConnection::attach(player.get(), face);
        EXPECT_TRUE(connection->connect(url, loopbackFactory()));
        server->owner.onLinkConnected(true);
        return face;
    }
    // The room, connected over a new connection and told its use succeeded.
    avm1::ScriptObject* connectedLegacyRoom() {
        avm1::ScriptObject* connection = acceptedLegacyConnection();
        avm1::ScriptObject* room = legacyGetRemote(legacyText("rtmp://media.example/chat/lobby"));
        EXPECT_TRUE(lastCreated);
        EXPECT_TRUE(legacyCall(room->atom(), 0, {connection->atom()}).booleanValue());
        deliver(LegacyRemoteMessage().event(storage::RemoteEvent::UseSuccess));
        return room;
    }
    void deliver(const LegacyRemoteMessage& message) {
        server->owner.onLinkMessage(net::kSharedObjectAmf0Message, message.bytes.data(),
                                    message.bytes.size());
    }
    void tick() { playerCore()->sharedObjects().tick(); }
    // The remote object "hall" with a local copy and one member set, its face kept by
    // nothing the test holds.
    __attribute__((noinline)) Zunder::GCWeakRef* legacyGetRemoteUnkept(double best) {
        avm1::ScriptObject* face = player->createObject(0);
        EXPECT_TRUE(legacyCall(LegacyAtom::undefined(), 205,
                               {face->atom(), legacyText("hall"),
                                legacyText("rtmp://media.example/chat/lobby"), legacyText("/games")})
                        .booleanValue());
        dataOf(face)->setMember(player->nameOf("best"), legacyNumber(best), 0);
        return gc->getWeakRef(face);
    }

    bool lastCreated = false;
};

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
    EXPECT_EQ(server->types, std::vector<uint8_t>{net::kSharedObjectAmf0Message});
    EXPECT_EQ(server->events, std::vector<std::string>{"1"});

    dataOf(room)->setMember(player->nameOf("score"), legacyNumber(7), 0);
    tick();
    EXPECT_EQ(server->events, std::vector<std::string>{"1"}) << "nothing goes before the use succeeded";
    deliver(LegacyRemoteMessage().event(storage::RemoteEvent::UseSuccess));
    EXPECT_EQ(legacyRemoteHeard(), std::vector<std::string>{"sync"});
    tick();
    EXPECT_EQ(server->events, (std::vector<std::string>{"1", "3 score"}));

    deliver(LegacyRemoteMessage().names(storage::RemoteEvent::Success, {"score"}).change("colour", "red"));
    EXPECT_EQ(legacyRemoteHeard(), (std::vector<std::string>{"sync", "sync success score change colour"}));
    EXPECT_EQ(legacyTextOf(member(dataOf(room), "colour")), "red");
    tick();
    EXPECT_EQ(server->events.size(), 2u) << "the server's change is not sent back";

    dataOf(room)->deleteMember(player->nameOf("score"));
    tick();
    EXPECT_EQ(server->events.back(), "10 score");
    deliver(LegacyRemoteMessage().names(storage::RemoteEvent::Success, {"score"}));
    EXPECT_EQ(legacyRemoteHeard().back(), "sync success score");

    legacyCall(room->atom(), 3, {});
    EXPECT_EQ(server->events.back(), "2");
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
    EXPECT_EQ(server->events.back(), "6");
}

// A connect to a core of another path reports "SharedObject.UriMismatch" and binds
// nothing; a connect to something that is not a connection face is refused; closing
// the core keeps unconfirmed changes for the next connect.
TEST_F(LegacyRemoteSharedObjectTest, AConnectToAnotherPathIsAUriMismatchAndAClosedCoreKeepsChanges) {
    avm1::ScriptObject* hall = acceptedLegacyConnection("rtmp://media.example/chat/hall");
    avm1::ScriptObject* room = legacyGetRemote(legacyText("rtmp://media.example/chat/lobby"));
    EXPECT_FALSE(legacyCall(room->atom(), 0, {hall->atom()}).booleanValue());
    EXPECT_EQ(legacyRemoteHeard(), std::vector<std::string>{"status SharedObject.UriMismatch error"});
    EXPECT_EQ(server->events, std::vector<std::string>{});
    EXPECT_FALSE(legacyCall(room->atom(), 0, {room->atom()}).booleanValue());

    avm1::ScriptObject* lobby = acceptedLegacyConnection();
    ASSERT_TRUE(legacyCall(room->atom(), 0, {lobby->atom()}).booleanValue());
    deliver(LegacyRemoteMessage().event(storage::RemoteEvent::UseSuccess));
    dataOf(room)->setMember(player->nameOf("score"), legacyNumber(3), 0);
    legacyCall(room->atom(), 5, {legacyNumber(0)});  // setFps(0): sent only now, forced
    EXPECT_EQ(server->events.back(), "3 score");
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

// ----- the legacy classes as a movie's script reaches them: SharedObject.getLocal and
// getRemote, the prototype's methods, and NetConnection over the loopback server

class LegacyScriptRoadTest : public LegacyRemoteSharedObjectTest {
protected:
    void SetUp() override {
        LegacyRemoteSharedObjectTest::SetUp();
        scriptConnections()->setLinkFactory(loopbackFactory());
    }
    void TearDown() override {
        scriptConnections()->setLinkFactory(nullptr);
        LegacyRemoteSharedObjectTest::TearDown();
    }
    // The script VM's NetConnection class of the legacy content's toplevel.
    NetConnectionClass* scriptConnections() {
        Toplevel* toplevel = playerCore()->sharedObjects().remoteObjectsForLegacyContent()->toplevel();
        return static_cast<NetConnectionClass*>(
            apiClass(toplevel, abcblock::Api::vantor_net_NetConnection::classIndex));
    }
    LegacyAtom globalClass(const char* name) { return member(player->getGlobalObject(), name); }
    // receiver.method(arguments...), as a script's call of a member function.
    LegacyAtom scriptCall(LegacyAtom receiver, const char* method,
                          std::initializer_list<LegacyAtom> arguments) {
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        for (auto it = arguments.end(); it != arguments.begin();) stack.push(*--it);
        player->callMethodByName(receiver, nullptr, method, uint32_t(arguments.size()), nullptr);
        return stack.pop();
    }
    // new NetConnection(), kept by the test, whose onStatus writes what it hears.
    avm1::ScriptObject* newScriptConnection() {
        player->callFunction(LegacyAtom::undefined(), nullptr, LegacyAtom::undefined(), 0,
                             avm1::objectOf(globalClass("NetConnection")), true);
        avm1::ScriptObject* connection = avm1::objectOf(player->scriptStack().pop());
        EXPECT_NE(connection, nullptr);
        if (!connection) return player->createObject(0);
        keepLegacy(connection);
        player->addNativeMethod(connection, "onStatus", legacyRemoteOnStatus, 0);
        return connection;
    }
    std::string isConnectedOf(avm1::ScriptObject* connection) {
        return legacyTextOf(member(connection, "isConnected"));
    }
};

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

// new NetConnection() connects through the link factory; the server's answer sets
// isConnected and reaches onStatus; getRemote's face connects over it, sees onSync and
// sends the script's change; close ends it with "NetConnection.Connect.Closed".
TEST_F(LegacyScriptRoadTest, ANetConnectionReachesTheServerAndARemoteObjectSyncsOverIt) {
    avm1::ScriptObject* connection = newScriptConnection();
    EXPECT_EQ(isConnectedOf(connection), "false");
    EXPECT_TRUE(connection->findOwnMemberByName("isConnected")->getFlags() & avm1::kMemberReadOnly);
    EXPECT_TRUE(scriptCall(connection->atom(), "connect", {legacyText("rtmp://media.example/chat/lobby")})
                    .booleanValue());
    EXPECT_EQ(urls, std::vector<std::string>{"rtmp://media.example/chat/lobby"});
    EXPECT_EQ(legacyTextOf(member(connection, "uri")), "rtmp://media.example/chat/lobby");
    EXPECT_EQ(isConnectedOf(connection), "false") << "the server has not answered";
    EXPECT_TRUE(legacyRemoteHeard().empty()) << ::testing::PrintToString(legacyRemoteHeard());
    server->owner.onLinkConnected(true);
    EXPECT_EQ(legacyRemoteHeard(), std::vector<std::string>{"status NetConnection.Connect.Success status"});
    EXPECT_EQ(isConnectedOf(connection), "true");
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
    EXPECT_EQ(server->events, (std::vector<std::string>{"1", "3 score"}));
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
// "NetConnection.Connect.Failed" and opens no link; null connects without a server; a
// gateway URL is taken without a link and never connects; a server's refusal fails.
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
    EXPECT_TRUE(urls.empty()) << "no link was opened";

    legacyRemoteHeard().clear();
    avm1::ScriptObject* refused = newScriptConnection();
    EXPECT_TRUE(scriptCall(refused->atom(), "connect", {legacyText("rtmp://media.example/chat/lobby")})
                    .booleanValue());
    server->owner.onLinkConnected(false);
    EXPECT_EQ(legacyRemoteHeard(), failed);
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

// ----- the player's refusals and its close

// A remote root movie; the player's networking mode, the third-party setting and the
// host's answer decide which shared objects it may have.
class SharedObjectAccessTest : public LegacyRemoteSharedObjectTest {
protected:
    void SetUp() override {
        LegacyRemoteSharedObjectTest::SetUp();
        m_remoteRoot.sandboxType = coreplayer::SecurityContext::kRemote;
        m_remoteRoot.url = "http://www.example/games/glimmerhop.swf";
        hearSystemStatus();
    }
    void TearDown() override {
        player->rootMovie->securityContext = nullptr;
        LegacyRemoteSharedObjectTest::TearDown();
    }
    void hearSystemStatus() {
        avm1::ScriptObject* system = avm1::objectOf(member(player->getGlobalObject(), "System"));
        player->addNativeMethod(system, "onStatus", legacyRemoteOnStatus, 0);
    }
    void useRemoteRoot() {
        player->rootMovie->securityContext = &m_remoteRoot;
        player->rootMovie->url = m_remoteRoot.url;
    }
    // 204 for a fresh face kept by the test.
    bool legacyCreated(const char* name) {
        avm1::ScriptObject* face = player->createObject(0);
        keepLegacy(face);
        return legacyCall(LegacyAtom::undefined(), 204,
                          {face->atom(), legacyText(name), LegacyAtom::undefined(), LegacyAtom::undefined()})
            .booleanValue();
    }

private:
    coreplayer::SecurityContext m_remoteRoot;
};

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
        const size_t sent = server->events.size();
        playerCore()->closeSharedObjects();
        EXPECT_EQ(storedFileExists(name + ".sol"), c.playerCloseWrites) << c.what;
        const bool released = server->events.size() > sent && server->events.back() == "2";
        EXPECT_EQ(released, c.releaseSent) << c.what;
        EXPECT_EQ(avm1::remoteSharedObjectOfFace(room), nullptr) << c.what << ": the face is detached";
        player->setResourceLimitHit(false);
        player->memoryExhausted = false;
    }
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

// The release before each sweep, for objects of both runtimes whose faces nothing keeps.
class SharedObjectSweepTest : public LegacyScriptRoadTest {
protected:
    struct Kind {
        const char* what;
        bool scriptVm, remote;
    };
    // An object of that kind with "best" set and nothing the test holds referring to it:
    // a remote one keeps a local copy under "/games". The weak reference of its face.
    __attribute__((noinline)) Zunder::GCWeakRef* unkept(const Kind& kind, const std::string& name) {
        const char* lobby = "rtmp://media.example/chat/lobby";
        if (kind.scriptVm) {
            auto* classObject = static_cast<SharedObjectClass*>(atomObject(sharedObjectClass()));
            String* text = core->internStringLatin1(name.c_str());
            SharedObjectObject* object =
                kind.remote ? classObject->getRemote(text, core->internStringLatin1(lobby),
                                                     core->internStringLatin1("/games")->toAtom(), false)
                            : classObject->getLocal(text, nullptr, false);
            atomObject(object->get_data())
                ->setAtomProperty(core->internStringLatin1("best")->toAtom(), core->doubleToAtom(7));
            return gc->getWeakRef(object);
        }
        avm1::ScriptObject* face = player->createObject(0);
        const bool made = kind.remote ? legacyCall(LegacyAtom::undefined(), 205,
                                                   {face->atom(), legacyText(name.c_str()), legacyText(lobby),
                                                    legacyText("/games")})
                                            .booleanValue()
                                      : legacyCall(LegacyAtom::undefined(), 204,
                                                   {face->atom(), legacyText(name.c_str()),
                                                    LegacyAtom::undefined(), LegacyAtom::undefined()})
                                            .booleanValue();
        EXPECT_TRUE(made) << kind.what;
        dataOf(face)->setMember(player->nameOf("best"), legacyNumber(7), 0);
        return gc->getWeakRef(face);
    }
    size_t liveObjects() {
        coreplayer::PlayerSharedObjects& objects = playerCore()->sharedObjects();
        return objects.storeForLegacyContent()->liveObjectCount() +
               objects.remoteObjectsForLegacyContent()->liveObjectCount();
    }
    // Whether a file of that name lies anywhere in the container.
    static bool containerFileExists(const std::string& fileName) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(containerRoot()))
            if (entry.path().filename() == fileName) return true;
        return false;
    }
    void collectUntilGone(Zunder::GCWeakRef* face) {
        for (int round = 0; round < 4 && face->peek(); ++round) gc->collect(false, true);
    }
};

// An object of either runtime whose face (and script object) nothing refers to any more
// is closed, its file or local copy written, and dropped by the collection that frees the
// face, with no request or tick after it; a connected remote object stays.
TEST_F(SharedObjectSweepTest, AnObjectWhoseFaceDiesIsWrittenAndDroppedAtTheSweep) {
    const Kind kinds[] = {
        {"the script VM's local object", true, false},
        {"the script VM's remote object", true, true},
        {"the legacy runtime's local object", false, false},
        {"the legacy runtime's remote object", false, true},
    };
    avm1::ScriptObject* room = connectedLegacyRoom();
    int round = 0;
    for (const Kind& kind : kinds) {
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

// The close-time flush runs in a script try region: the script error of an object whose
// data its encoding cannot write (nesting past the limit) ends the pass and reaches the
// player's uncaught-error report, and the closes after it still write the other objects;
// a closing player reports nothing.
TEST_F(SharedObjectSweepTest, AScriptErrorOfTheCloseTimeFlushIsReportedAndTheOtherObjectsStillClose) {
    for (const bool closing : {false, true}) {
        // The pass takes the newest object first: "before" shows the closes.
        restart();
        const Atom before = getLocal("before");
        set(get(before, "data"), "best", number(1));
        const Atom deepAgain = getLocal("deep");
        Atom chain = array({});
        set(get(deepAgain, "data"), "nested", chain);
        for (int level = 0; level < 1100; ++level) {
            const Atom inner = array({});
            call(chain, "push", {inner});
            chain = inner;
        }
        const Atom after = getLocal("after");
        set(get(after, "data"), "best", number(2));
        const int32_t reports = playerCore()->uncaughtErrorCount;
        player->closing = closing;
        playerCore()->closeSharedObjects();
        player->closing = false;
        EXPECT_EQ(playerCore()->uncaughtErrorCount, reports + (closing ? 0 : 1)) << closing;
        EXPECT_TRUE(storedFileExists("before.sol")) << closing;
        EXPECT_TRUE(storedFileExists("after.sol")) << closing;
        EXPECT_FALSE(storedFileExists("deep.sol")) << closing;
        std::filesystem::remove_all(objectsFolder());
    }
    restart();  // a player whose objects are open again, for the fixture's teardown
}

}  // namespace
}  // namespace Quenvar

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

#include "api/net/SharedObjectClass.h"
#include "api/net/SharedObjectObject.h"
#include "avm1/actions/ActionList.h"
#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/SharedObjectData.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "player/ActionScriptStack.h"
#include "player/PlayerSharedObjects.h"
#include "player/ScriptPlayer.h"
#include "player/core/PosixFileManager.h"
#include "storage/sharedobject/RemoteSharedObject.h"
#include "storage/sharedobject/SharedObject.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tools/swf/MovieWriter.h"
#include "vm/builtins/objects/ArrayObject.h"

namespace Quenvar {
namespace {

// The container the players of a test share; a restart is a new player over it.
std::string& containerRoot() {
    static std::string path;
    return path;
}

class ContainerPlayer final : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    std::unique_ptr<coreplayer::FileManager> createFileManager() override {
        return std::make_unique<coreplayer::PosixFileManager>(containerRoot(), containerRoot() + "/App.app");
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

}  // namespace
}  // namespace Quenvar

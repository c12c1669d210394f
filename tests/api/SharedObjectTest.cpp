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
#include "player/ScriptPlayer.h"
#include "player/core/PosixFileManager.h"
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
        loadRootMovie(*this, *player, swfwriter::writeMovie(movie))->url = "app:/glimmerhop.swf";
    }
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

}  // namespace
}  // namespace Quenvar

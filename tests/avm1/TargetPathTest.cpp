// Target paths resolve from a clip through levels, parents, roots, children and
// members, in slash and dot syntax, under the running code's case and legacy rules.
#include <gtest/gtest.h>

#include "avm1/core/DisplayScriptObject.h"
#include "tests/avm1/ClipTreeFixture.h"

namespace avm1 {

namespace {

using coreplayer::CorePlayer;
using coreplayer::SObject;

class TargetPathTest : public ClipTreeTest {
protected:
    // What a resolved object is: "null", "_global", the dotted path of its clip, or
    // "object".
    std::string describe(ScriptObject* object) {
        if (!object) return "null";
        if (object == player->getGlobalObject()) return "_global";
        if (SObject* clip = CorePlayer::displayObjectOf(object)) return player->getTargetPath(clip, '.');
        return "object";
    }
    std::string resolve(SObject* from, const std::string& path, int mode = 0) {
        return describe(player->resolveTargetPath(scriptOf(from), path.c_str(), mode, nullptr));
    }
};

}  // namespace

TEST_F(TargetPathTest, PathsResolveByLevelParentRootChildAndMember) {
    load(nestedClips(7));
    enum From { kRoot, kOuter, kInner };
    struct Case {
        int version;
        From from;
        std::string path;
        std::string expected;
    };
    const std::string outerPath = "_level0.outer", innerPath = "_level0.outer.inner";
    const Case cases[] = {
        {7, kInner, "_level0", "_level0"},
        {7, kInner, "_level0/", "_level0"},
        {7, kInner, "_level0a", "_level0"},  // the number comes from the leading digits only
        {7, kInner, "_level", "_level0"},
        {7, kInner, "_level1", "null"},  // an empty level
        {7, kInner, "/", "_level0"},
        {7, kInner, "/outer/inner", innerPath},
        {7, kRoot, "outer/inner", innerPath},
        {7, kRoot, "outer.inner", innerPath},
        {7, kRoot, "outer:inner", innerPath},
        {7, kRoot, ":outer", outerPath},
        {7, kInner, "_root.outer.inner", innerPath},
        {7, kInner, "../../Other/inner", "_level0.Other.inner"},
        {7, kInner, "_parent._parent.Other", "_level0.Other"},
        {7, kOuter, "..", "_level0"},
        {7, kRoot, "..", "null"},  // the top has no parent
        {7, kRoot, "missing", "null"},
        {7, kRoot, "outer.missing", "null"},
        {7, kRoot, "shape", "null"},  // shapes are no path targets
        {7, kRoot, "OUTER", "null"},  // SWF 7 names are case-sensitive
        {6, kRoot, "OUTER", outerPath},
        {6, kRoot, "_LEVEL0.outer", outerPath},
        {7, kRoot, "_global", "_global"},
        {5, kRoot, "_global", "null"},                                         // no _global before SWF 6
        {7, kRoot, longName() + "inner", "_level0." + longName() + ".inner"},  // cut after 127
        // Legacy code: no dot syntax, no _root or _parent, '..' still climbs.
        {4, kRoot, "outer.inner", "null"},
        {4, kRoot, "outer/inner", innerPath},
        {4, kInner, "../../Other", "_level0.Other"},
        {4, kInner, "_root", "null"},
    };
    for (const Case& c : cases) {
        runCode(c.version);
        SObject* from = c.from == kRoot ? root() : c.from == kOuter ? outer() : inner();
        EXPECT_EQ(resolve(from, c.path), c.expected) << "SWF " << c.version << " " << c.path;
    }
    // Mode bit 0 makes ':' ordinary; bit 1 traverses display objects only.
    runCode(7);
    EXPECT_EQ(resolve(root(), "outer:inner", CorePlayer::kColonIsOrdinary), "null");
    EXPECT_EQ(resolve(root(), "outer/inner", CorePlayer::kDisplayObjectsOnly), innerPath);
}

TEST_F(TargetPathTest, MembersOnThePathLeadBackIntoClipsOrRefusePrimitives) {
    load(nestedClips(7));
    runCode(7);
    ScriptObject* global = player->getGlobalObject();
    ASSERT_TRUE(global->setMember(name("x"), clipValue(outer()), 0));
    ScriptObject* settings = player->createObject(0);
    ASSERT_TRUE(global->setMember(name("settings"), settings->atom(), 0));
    ASSERT_TRUE(scriptOf(root())->setMember(name("count"), ScriptAtom::fromInt(gc, 5), 0));

    EXPECT_EQ(resolve(inner(), "_global.x.inner"), "_level0.outer.inner");
    EXPECT_EQ(resolve(inner(), "_global.settings"), "object");
    EXPECT_EQ(resolve(inner(), "_global.x", CorePlayer::kDisplayObjectsOnly), "null");

    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve(inner(), "_root.count"), "null");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Parameters of primitive types are no longer coerced into the required type - Object.\n");
}

TEST_F(TargetPathTest, LevelNumbersFromTheApplicationRangeNeedItsDomain) {
    load(nestedClips(7));
    runCode(7);
    movie->depth = CorePlayer::kFirstAppRootDomainLevel - 1;
    EXPECT_EQ(resolve(outer(), "_level2130706428.outer"), "_level2130706428.outer");
    movie->depth = CorePlayer::kFirstAppRootDomainLevel;
    EXPECT_EQ(resolve(outer(), "_level2130706429.outer"), "null");
    movie->depth = 0;  // the movie takes its display object off the level it was placed at
}

TEST_F(TargetPathTest, LevelNamesParseWithAndWithoutValidation) {
    struct Case {
        int version;
        const char* text;
        int32_t validated, unvalidated;
    } cases[] = {
        {7, "_level0", 0, 0},     {7, "_level0a", -1, 0}, {7, "_level", 0, 0},
        {7, "_level12/", 12, 12}, {7, "_level1.5", 1, 1}, {7, "_level1.5.5", -1, 1},
        {7, "_level-3", -3, -3},  {7, "_vantor2", 2, 2},  {7, "level1", -1, -1},
        {7, "_LEVEL3", -1, -1},   {6, "_LEVEL3", 3, 3},   {7, "_level99999999999", INT32_MAX, INT32_MAX},
        {7, "_level1/x", -1, 1},
    };
    for (const Case& c : cases) {
        runCode(c.version);
        EXPECT_EQ(player->parseLevelNumber(c.text, false), c.validated) << c.text;
        EXPECT_EQ(player->parseLevelNumber(c.text, true), c.unvalidated) << c.text;
    }
    std::string text;
    CorePlayer::appendLevelName(text, CorePlayer::kGlobalLevel);
    CorePlayer::appendLevelName(text, 3);
    EXPECT_EQ(text, "_global_level3");
}

TEST_F(TargetPathTest, LockRootsStopRootWalksOfSwf7Movies) {
    struct Case {
        int movieVersion;
        bool ignoreLockRoot;
        std::string expected;
    } cases[] = {
        {7, false, "_level0.outer"},
        {7, true, "_level0"},
        {6, false, "_level0"},  // a lock root of an SWF 6 movie inside an SWF 6 movie does not hold
    };
    for (const Case& c : cases) {
        restart();
        load(nestedClips(c.movieVersion));
        runCode(7);
        outer()->lockRoot = true;
        player->ignoreLockRoot = c.ignoreLockRoot;
        EXPECT_EQ(resolve(inner(), "_root"), c.expected) << c.movieVersion;
        EXPECT_EQ(resolve(inner(), "/"), c.expected) << c.movieVersion;
        ScriptAtom value;
        ASSERT_TRUE(player->getMember(scriptOf(inner()), name("_root"), value, 0));
        EXPECT_EQ(describe(player->atomToObject(value)), c.expected);
    }
}

// A getter on the way removes the base clip: the result is not given, since the base
// did not survive the resolution.
TEST_F(TargetPathTest, FindTargetClipGivesNullWhenTheBaseDiesDuringTheResolution) {
    load(nestedClips(7));
    runCode(7);
    static CorePlayer* removingPlayer;
    static SObject* removedParent;
    removingPlayer = player.get();
    removedParent = root();
    auto removeOuter = [](NativeCallInfo& call) {
        removingPlayer->removeObjectAtDepth(removedParent, 1);
        call.result = removingPlayer->movieClipValueOf(removedParent);
    };
    auto keepAll = [](NativeCallInfo& call) {
        call.result = removingPlayer->movieClipValueOf(removedParent);
    };
    ScriptObject* rootObject = scriptOf(root());
    ASSERT_TRUE(
        rootObject->addProperty(name("keep"), nativeFunction(keepAll)->atom(), ScriptAtom::null(), 0));
    ASSERT_TRUE(
        rootObject->addProperty(name("trap"), nativeFunction(removeOuter)->atom(), ScriptAtom::null(), 0));

    EXPECT_EQ(player->findTargetClip(outer(), "inner", nullptr), inner());
    EXPECT_EQ(player->findTargetClip(outer(), "_parent.keep.Other", nullptr), child(root(), "Other"));
    EXPECT_EQ(player->findTargetClip(outer(), "", nullptr), nullptr);
    EXPECT_EQ(player->findTargetClip(outer(), "_parent.trap.Other", nullptr), nullptr);
    EXPECT_EQ(outer(), nullptr);
    // Without a base the current target, else the root, is the base.
    EXPECT_EQ(player->findTargetClip(nullptr, "Other", nullptr), child(root(), "Other"));
    EXPECT_EQ(player->findTargetClipChecked(nullptr, "Other/inner", nullptr),
              child(child(root(), "Other"), "inner"));
}

}  // namespace avm1

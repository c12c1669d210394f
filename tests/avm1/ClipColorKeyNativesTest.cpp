// The clip colour natives on the clip a colour object's `target` names, the Key natives
// after key events and across content that may not read them, and the natives only
// application content may call.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/geom/ColorTransform.h"
#include "display/node/SObject.h"
#include "net/security/SecurityContextTable.h"
#include "player/core/RunningSecurityContextScope.h"
#include "player/input/VantorKey.h"
#include "player/view/View.h"
#include "tests/avm1/MovieClipNativesFixture.h"
#include "tests/player/TestViewClient.h"

namespace avm1 {

namespace {

using coreplayer::SObject;
using coreplayer::VantorKey;
using Zunder::ColorTransform;

namespace Color {
constexpr uint64_t kApplyRgb = 0, kApplyTransform = 1, kReadRgb = 2, kReadTransform = 3;
}
namespace Key {
constexpr uint64_t kAscii = 0, kCode = 1, kIsDown = 2, kIsToggled = 3, kAccessAllowed = 4;
}

class ClipColorKeyNativesTest : public MovieClipNativesTest {
protected:
    void SetUp() override {
        MovieClipNativesTest::SetUp();
        load(nestedClips(7));
    }
    // A colour object whose target is the path, kept by the global object.
    ScriptObject* colorFor(const char* path) {
        ScriptObject* color = player->createObject(0);
        player->getGlobalObject()->setMember(name("color"), object(color), 0);
        if (path) color->setMember(name("target"), text(path), 0);
        return color;
    }
    ScriptAtom colorCall(ScriptObject* color, uint64_t index, ValueList args = {}) {
        return callHandler(clipColorNativeHandler, object(color), index, args);
    }
    ScriptAtom colorCallWith(ScriptObject* color, uint64_t index, ScriptAtom argument) {
        ValueList args;
        args.items[args.count++] = argument;
        return colorCall(color, index, args);
    }
    // A transform object with those members, kept by the global object.
    ScriptObject* transformObject(const std::vector<std::pair<const char*, double>>& members) {
        ScriptObject* made = player->createObject(0);
        player->getGlobalObject()->setMember(name("transform"), object(made), 0);
        for (const auto& [memberName, amount] : members) made->setMember(name(memberName), number(amount), 0);
        return made;
    }
    const ColorTransform& colorOf(SObject* clip) { return clip->aux().colorTransform; }
    double member(ScriptAtom value, const char* memberName) {
        ScriptObject* holder = objectOf(value);
        ScriptMember* found = holder ? holder->findOwnMemberByName(memberName) : nullptr;
        return found ? player->atomToNumber(found->value.get(), 0) : -999;
    }
    ScriptAtom key(uint64_t index, ValueList args = {}) {
        return callHandler(keyNativeHandler, ScriptAtom::undefined(), index, args);
    }
    void pressKey(int32_t code, bool special) {
        player->keyState = VantorKey(code, special, false, false, false, false, false, false, true, 0);
    }
};

TEST_F(ClipColorKeyNativesTest, ApplyRgbSetsTheOffsetsFromTheLowThreeBytes) {
    ScriptObject* color = colorFor("outer");
    colorCallWith(color, Color::kApplyRgb, number(double(0x12345678)));
    const ColorTransform& applied = colorOf(outer());
    EXPECT_EQ(applied.pairs[ColorTransform::kRed].multiplier, 0);
    EXPECT_EQ(applied.pairs[ColorTransform::kGreen].multiplier, 0);
    EXPECT_EQ(applied.pairs[ColorTransform::kBlue].multiplier, 0);
    EXPECT_EQ(applied.pairs[ColorTransform::kRed].offset, 0x34);
    EXPECT_EQ(applied.pairs[ColorTransform::kGreen].offset, 0x56);
    EXPECT_EQ(applied.pairs[ColorTransform::kBlue].offset, 0x78);
    EXPECT_EQ(applied.pairs[ColorTransform::kAlpha].multiplier, 256);  // alpha untouched
    EXPECT_NE(applied.flags, ColorTransform::kIdentity);
    EXPECT_TRUE(outer()->flags & SObject::kScriptControlled);
    EXPECT_EQ(player->atomToNumber(colorCall(color, Color::kReadRgb), 0), 0x345678);

    // readTransform after it: percentages 0 and 100, the offsets as numbers.
    ScriptAtom read = colorCall(color, Color::kReadTransform);
    const std::pair<const char*, double> expected[] = {{"ra", 0}, {"rb", 0x34}, {"ga", 0},   {"gb", 0x56},
                                                       {"ba", 0}, {"bb", 0x78}, {"aa", 100}, {"ab", 0}};
    for (const auto& [memberName, amount] : expected)
        EXPECT_EQ(member(read, memberName), amount) << memberName;
    // The other clips keep theirs.
    EXPECT_EQ(colorOf(child(root(), "Other")).flags, ColorTransform::kIdentity);
}

TEST_F(ClipColorKeyNativesTest, ApplyTransformTakesPercentagesAndKeepsAbsentMembers) {
    ScriptObject* color = colorFor("outer.inner");
    colorCallWith(color, Color::kApplyTransform,
                  object(transformObject({{"ra", 50}, {"rb", -300}, {"gb", 70000}})));
    colorCallWith(color, Color::kApplyTransform, object(transformObject({{"aa", 25}})));
    const ColorTransform& applied = colorOf(inner());
    EXPECT_EQ(applied.pairs[ColorTransform::kRed].multiplier, 128);
    EXPECT_EQ(applied.pairs[ColorTransform::kRed].offset, -300);
    EXPECT_EQ(applied.pairs[ColorTransform::kGreen].offset, int16_t(70000 & 0xFFFF));  // the low 16 bits
    EXPECT_EQ(applied.pairs[ColorTransform::kGreen].multiplier, 256);
    EXPECT_EQ(applied.pairs[ColorTransform::kAlpha].multiplier, 64);
    ScriptAtom read = colorCall(color, Color::kReadTransform);
    EXPECT_EQ(member(read, "ra"), 50);
    EXPECT_EQ(member(read, "aa"), 25);
    EXPECT_EQ(member(read, "rb"), -300);
    // A negative offset reads back through the sign of its 16 bits.
    EXPECT_EQ(player->atomToNumber(colorCall(color, Color::kReadRgb), 0),
              double(int32_t(uint32_t(int32_t(-300)) << 16 | uint32_t(4464) << 8)));
}

TEST_F(ClipColorKeyNativesTest, AColourObjectWithoutAFoundTargetDoesNothing) {
    for (const char* path : {static_cast<const char*>(nullptr), "nothing", "shape"}) {
        ScriptObject* color = colorFor(path);
        colorCallWith(color, Color::kApplyRgb, number(0xFF0000));
        EXPECT_TRUE(colorCall(color, Color::kReadRgb).isUndefined()) << (path ? path : "no target");
    }
    ScriptObject* color = colorFor("outer");
    colorCall(color, Color::kApplyRgb);  // no argument
    colorCallWith(color, Color::kApplyTransform, number(5));
    EXPECT_EQ(colorOf(outer()).flags, ColorTransform::kIdentity);
    EXPECT_TRUE(colorCall(color, 4).isUndefined());
}

TEST_F(ClipColorKeyNativesTest, TheKeyNativesReadTheLastKey) {
    struct Case {
        int32_t code;
        bool special;
        double ascii;
        double keyCode;
    } cases[] = {
        {'a', false, 'a', 65}, {18, true, 9, 9}, {6, true, 127, 46}, {19, true, 27, 27},
        {13, true, 13, 13},    {1, true, 0, 37}, {32, true, 32, 32},
    };
    for (const Case& c : cases) {
        pressKey(c.code, c.special);
        EXPECT_EQ(player->atomToNumber(key(Key::kAscii), 0), c.ascii) << c.code;
        EXPECT_EQ(player->atomToNumber(key(Key::kCode), 0), c.keyCode) << c.code;
    }
    EXPECT_FALSE(key(Key::kIsDown, values({"65"})).booleanValue());
    EXPECT_FALSE(key(Key::kIsToggled, values({"20"})).booleanValue());
    EXPECT_TRUE(key(Key::kAccessAllowed).booleanValue());
    EXPECT_TRUE(key(5).isUndefined());
}

TEST_F(ClipColorKeyNativesTest, KeyEventsOfTheViewBecomeTheLastKey) {
    playertest::attachTestView(*player, player->displayList, {0, 400, 0, 300});
    coreplayer::View& view = *player->displayList.view;
    VantorKey letter('z', false, false, false, false, false, false, false, true, 0);
    view.onKeyDown(&letter, nullptr);
    EXPECT_EQ(player->atomToNumber(key(Key::kAscii), 0), 'z');
    EXPECT_EQ(player->atomToNumber(key(Key::kCode), 0), 90);
    VantorKey tab(VantorKey::kTab, true, false, false, false, false, false, false, false, 0);
    view.onKeyUp(&tab);
    EXPECT_EQ(player->atomToNumber(key(Key::kAscii), 0), 9);
    EXPECT_EQ(player->atomToNumber(key(Key::kCode), 0), 9);
}

TEST_F(ClipColorKeyNativesTest, ContentThatMayNotReachTheKeysContentReadsZeroAndFalse) {
    pressKey('a', false);
    player->keyState.securityContext = player->securityContexts.getContextInSandbox(
        "http://keys.example/movie.swf", 10, false, coreplayer::SecurityContext::kRemote);
    coreplayer::SecurityContext* stranger = player->securityContexts.getContextInSandbox(
        "http://other.example/movie.swf", 10, false, coreplayer::SecurityContext::kRemote);
    {
        coreplayer::RunningSecurityContextScope scope(player.get(), stranger);
        EXPECT_EQ(player->atomToNumber(key(Key::kAscii), 0), 0);
        EXPECT_EQ(player->atomToNumber(key(Key::kCode), 0), 0);
        for (uint64_t index : {Key::kIsDown, Key::kIsToggled, Key::kAccessAllowed}) {
            ScriptAtom answer = key(index);
            EXPECT_EQ(answer.kind(), kBooleanKind) << index;
            EXPECT_FALSE(answer.booleanValue()) << index;
        }
    }
    coreplayer::RunningSecurityContextScope same(player.get(), player->keyState.securityContext);
    EXPECT_EQ(player->atomToNumber(key(Key::kAscii), 0), 'a');
    EXPECT_TRUE(key(Key::kAccessAllowed).booleanValue());
}

TEST_F(ClipColorKeyNativesTest, ApplicationNativesAnswerOnlyApplicationContent) {
    coreplayer::SecurityContext* application = player->securityContexts.getContextInSandbox(
        "app:/main.swf", 10, false, coreplayer::SecurityContext::kApplication);
    coreplayer::SecurityContext* remote = player->securityContexts.getContextInSandbox(
        "http://other.example/movie.swf", 10, false, coreplayer::SecurityContext::kRemote);
    struct Case {
        NativeHandler handler;
        uint64_t index;
        int kind;  // of the result for application content
    } cases[] = {
        {libraryCacheNativeHandler, 207, kNumberKind},    {libraryCacheNativeHandler, 206, kUndefinedKind},
        {libraryCacheNativeHandler, 205, kUndefinedKind}, {hostUrlNativeHandler, 101, kBooleanKind},
        {hostUrlNativeHandler, 100, kUndefinedKind},
    };
    for (const Case& c : cases) {
        {
            coreplayer::RunningSecurityContextScope scope(player.get(), remote);
            EXPECT_TRUE(callHandler(c.handler, ScriptAtom::undefined(), c.index, {}).isUndefined())
                << c.index;
        }
        coreplayer::RunningSecurityContextScope scope(player.get(), application);
        ScriptAtom answer = callHandler(c.handler, ScriptAtom::undefined(), c.index, {});
        EXPECT_EQ(answer.unboxed().kind() == kIntegerKind ? kNumberKind : answer.unboxed().kind(), c.kind)
            << c.index;
    }
    coreplayer::RunningSecurityContextScope scope(player.get(), application);
    EXPECT_TRUE(callHandler(hostUrlNativeHandler, ScriptAtom::undefined(), 101, {}).booleanValue());
    EXPECT_TRUE(
        callHandler(sendTextNativeHandler, ScriptAtom::undefined(), 0, values({"'text"})).isUndefined());
}

}  // namespace

}  // namespace avm1

#include <gtest/gtest.h>

#include "avm1/core/ScriptMember.h"
#include "avm1/core/ScriptMemberFlags.h"
#include "base/memory/GCWeakRef.h"
#include "base/text/StringRep16.h"
#include "tests/base/GCTestSupport.h"

namespace avm1 {
namespace {

using Zunder::GC;
using Zunder::GCTest;
using Zunder::StringRep16;

TEST(ScriptMemberFlags, AMemberReadHidesEachFlaggedMemberFromTheVersionsItExcludes) {
    // Versions 5 to 10, 1 where the member is hidden.
    struct Case {
        uint16_t flags;
        int hiddenAt[6];
    };
    for (const auto& [flags, hiddenAt] : {
             Case{0, {0, 0, 0, 0, 0, 0}},
             {kMemberDontEnum | kMemberReadOnly, {0, 0, 0, 0, 0, 0}},
             {kMemberSwf6AndLater, {1, 0, 0, 0, 0, 0}},
             {kMemberBelowSwf6, {0, 1, 1, 1, 1, 1}},
             {kMemberSwf7AndLater, {1, 1, 0, 0, 0, 0}},
             {kMemberSwf8AndLater, {1, 1, 1, 0, 0, 0}},
             {kMemberSwf9AndLater, {1, 1, 1, 1, 0, 0}},
             {kMemberSwf10AndLater, {1, 1, 1, 1, 1, 0}},
             {kMemberSwf6AndLater | kMemberSwf8AndLater, {1, 1, 1, 0, 0, 0}},
         }) {
        for (int version = 5; version <= 10; ++version)
            EXPECT_EQ(isHiddenFromVersion(flags, version), bool(hiddenAt[version - 5]))
                << std::hex << flags << std::dec << " at " << version;
    }
}

TEST(ScriptMemberFlags, APrototypeIsHiddenOnlyByTheFlagOfTheNextVersion) {
    struct Case {
        uint16_t flags;
        int hiddenAt[6];
    };
    for (const auto& [flags, hiddenAt] : {
             Case{kMemberSwf8AndLater, {1, 0, 1, 0, 0, 0}},
             {kMemberSwf6AndLater, {1, 0, 0, 0, 0, 0}},
             {kMemberSwf7AndLater, {1, 1, 0, 0, 0, 0}},
             {kMemberSwf10AndLater, {1, 0, 0, 0, 1, 0}},
             {kMemberBelowSwf6, {0, 0, 0, 0, 0, 0}},
         }) {
        for (int version = 5; version <= 10; ++version)
            EXPECT_EQ(isPrototypeHiddenFromVersion(flags, version), bool(hiddenAt[version - 5]))
                << std::hex << flags << std::dec << " at " << version;
    }
}

// An exactly traced container for one member, as a member array slot would be.
struct MemberHolder : Zunder::GCTraceableObject {
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        member.trace(gc);
        return false;
    }
    ScriptMember member;
};

class ScriptMemberTest : public GCTest {
protected:
    void SetUp() override {
        GCTest::SetUp();
        holder = new (gc) MemberHolder;
        root = std::make_unique<Zunder::GCRoot>(gc, &holder, sizeof holder);
    }
    void TearDown() override {
        root.reset();
        GCTest::TearDown();
    }
    StringRep16* newName(const char16_t* text) {
        return new (gc, StringRep16::kAllocFlags) StringRep16(text, 100, false);
    }

    MemberHolder* holder = nullptr;
    std::unique_ptr<Zunder::GCRoot> root;
};

TEST_F(ScriptMemberTest, FlagsAboveTheNameWordsTwoMoveIntoTheExtraRecordAndTheNameStays) {
    ScriptMember& member = holder->member;
    StringRep16* name = newName(u"score");
    member.setName(name);
    member.setFlags(gc, kMemberDontEnum);
    EXPECT_EQ(member.name(), name);
    EXPECT_EQ(member.getFlags(), kMemberDontEnum);

    member.setFlags(gc, kMemberReadOnly | kMemberSwf7AndLater | kMemberDontDelete);
    EXPECT_EQ(member.name(), name);
    EXPECT_EQ(member.getFlags(), kMemberDontEnum | kMemberDontDelete | kMemberReadOnly | kMemberSwf7AndLater);
    EXPECT_EQ(member.getPersistFlags(), 0);

    member.clearFlags(kMemberDontEnum | kMemberSwf7AndLater);
    EXPECT_EQ(member.getFlags(), kMemberDontDelete | kMemberReadOnly);

    StringRep16* renamed = newName(u"best");
    member.setName(renamed);
    EXPECT_EQ(member.name(), renamed);
    EXPECT_EQ(member.getFlags(), kMemberDontDelete | kMemberReadOnly) << "renaming keeps the flags";

    member.setNameRaw(name);
    EXPECT_EQ(member.name(), name);
    EXPECT_EQ(member.getFlags(), 0) << "a raw name drops every flag";
}

TEST_F(ScriptMemberTest, PersistFlagsNeedTheExtraRecordOnlyWhenSet) {
    ScriptMember& member = holder->member;
    member.setName(newName(u"data"));
    member.setPersistFlags(gc, 0);
    EXPECT_EQ(member.getFlags(), 0);
    member.setPersistFlag0(gc);
    EXPECT_TRUE(member.isPersistFlag0());
    EXPECT_FALSE(member.isPersistFlag1());
    EXPECT_EQ(member.getFlags(), 0) << "the record carries no attribute flag";
}

TEST_F(ScriptMemberTest, ClearingLeavesAHoleAndDropsTheValue) {
    ScriptMember& member = holder->member;
    member.setName(newName(u"x"));
    member.setFlags(gc, kMemberReadOnly);
    member.value.setInt(gc, 3);
    member.clear();
    EXPECT_TRUE(member.isHole());
    EXPECT_EQ(member.name(), nullptr);
    EXPECT_EQ(member.getFlags(), 0);
    EXPECT_TRUE(member.value.get().isUndefined());
}

TEST_F(ScriptMemberTest, AssigningKeepsTheBoundValueName) {
    ScriptMember& member = holder->member;
    ScriptAtom path;
    path.setName(newName(u"_root.field"));
    member.value.setInt(gc, 1);
    member.value.setBoxName(gc, path);
    member.assignValue(gc, ScriptAtom::fromInt(gc, 2));
    EXPECT_EQ(member.value.get().getBoxName().word, path.word);
    EXPECT_EQ(member.value.get().intValue(), 2);
}

__attribute__((noinline)) void nameMemberWithExtraRecord(GC* gc, ScriptMember& member,
                                                         Zunder::GCWeakRef** watch) {
    auto* name = new (gc, StringRep16::kAllocFlags) StringRep16(u"kept by the member", 100, false);
    *watch = gc->getWeakRef(name);
    member.setName(name);
    member.setFlags(gc, kMemberSwf8AndLater);
}

TEST_F(ScriptMemberTest, ANameHeldThroughTheExtraRecordSurvivesCollection) {
    Zunder::GCWeakRef* watch = nullptr;
    Zunder::GCRoot watchRoot(gc, &watch, sizeof watch);
    nameMemberWithExtraRecord(gc, holder->member, &watch);
    Zunder::clobberStack();
    gc->collect(false, true);
    gc->collect(false, true);
    EXPECT_NE(watch->peek(), nullptr);
    EXPECT_EQ(holder->member.getFlags(), kMemberSwf8AndLater);
}

}  // namespace
}  // namespace avm1

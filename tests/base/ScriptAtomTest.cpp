#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/legacy/RCScriptAtom.h"
#include "base/legacy/ScriptAtom.h"
#include "base/legacy/ScriptAtomBox.h"
#include "base/memory/GCWeakRef.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/String16Context.h"
#include "base/text/StringRep16.h"
#include "tests/base/GCTestSupport.h"

namespace avm1 {
namespace {

using Zunder::GC;
using Zunder::GCRoot;
using Zunder::GCTest;
using Zunder::GCWeakRef;
using Zunder::RCObject;
using Zunder::StringRep16;

// A counted, exactly traced container with one value slot, standing in for a legacy
// object's member.
struct SlotHolder : RCObject {
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCExactlyTraced;
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        slot.trace(gc);
        return false;
    }
    RCScriptAtom slot;
};

SlotHolder* newHolder(GC* gc) {
    return new (gc, SlotHolder::kAllocFlags) SlotHolder;
}

// A root does not count, so a holder only a root keeps is retained by hand.
SlotHolder* newRootedHolder(GC* gc) {
    SlotHolder* holder = newHolder(gc);
    holder->incrementRef();
    return holder;
}

ScriptAtom objectAtom(RCObject* object) {
    return {reinterpret_cast<uint64_t>(object) | kObjectTag};
}

StringRep16* newString(GC* gc, const char16_t* text) {
    return new (gc, StringRep16::kAllocFlags) StringRep16(text, 1000, false);
}

using ScriptAtomTest = GCTest;

TEST_F(ScriptAtomTest, NumbersThatAreTwentyNineBitIntegersNeedNoAllocation) {
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        bool inline_;
    };
    for (auto [value, inline_] : {Case{268435455, true},
                                  {-268435456, true},
                                  {-0.0, true},
                                  {7, true},
                                  {268435456, false},
                                  {-268435457, false},
                                  {2.5, false},
                                  {std::nan(""), false},
                                  {infinity, false},
                                  {-infinity, false}}) {
        ScriptAtom atom;
        atom.setNumber(gc, value);
        EXPECT_EQ(atom.tag(), inline_ ? kIntegerTag : kNumberTag) << value;
        if (value == 0) {
            EXPECT_EQ(atom.word, 0u) << "-0 is stored as the integer 0";
        }
        if (inline_) {
            EXPECT_EQ(atom.intValue(), value) << value;
        } else if (!std::isnan(value)) {
            EXPECT_EQ(atom.numberValue(), value);
        }
    }
}

TEST_F(ScriptAtomTest, IntegersOutsideTwentyNineBitsBecomeDoubles) {
    struct Case {
        int32_t value;
        uint64_t tag;
    };
    for (auto [value, tag] : {Case{268435455, kIntegerTag},
                              {-268435456, kIntegerTag},
                              {268435456, kNumberTag},
                              {-268435457, kNumberTag},
                              {INT32_MIN, kNumberTag}}) {
        const ScriptAtom atom = ScriptAtom::fromInt(gc, value);
        EXPECT_EQ(atom.tag(), tag) << value;
        EXPECT_EQ(tag == kIntegerTag ? double(atom.intValue()) : atom.numberValue(), double(value));
    }
}

TEST_F(ScriptAtomTest, ConstantsHaveFixedWordsAndKinds) {
    ScriptAtom yes, no;
    yes.setBoolean(3);
    no.setBoolean(0);
    EXPECT_EQ(yes.word, 50u);
    EXPECT_EQ(no.word, 18u);
    EXPECT_EQ(yes.kind(), kBooleanKind);
    EXPECT_EQ(no.kind(), kBooleanKind);
    EXPECT_EQ(ScriptAtom::undefined().kind(), kUndefinedKind);
    EXPECT_EQ(ScriptAtom::null().kind(), kNullKind);
}

TEST_F(ScriptAtomTest, ABoundValueReportsTheKindOfItsInnerValue) {
    ScriptAtom name;
    name.setName(newString(gc, u"_root.score"));
    ScriptAtom atom = ScriptAtom::fromInt(gc, 42);
    atom.setBoxName(gc, name);
    ASSERT_EQ(atom.tag(), kBoxTag);
    EXPECT_EQ(atom.kind(), kIntegerKind);
    EXPECT_EQ(atom.intValue(), 42);
    EXPECT_EQ(atom.getBoxName().word, name.word);

    // A bound value stored into a box stores its inner value.
    ScriptAtom rebound = atom;
    rebound.setBoxName(gc, name);
    EXPECT_EQ(rebound.box()->value().word, ScriptAtom::fromInt(gc, 42).word);
    atom.box()->setValue(rebound);
    EXPECT_EQ(atom.box()->value().tag(), kIntegerTag);
}

TEST_F(ScriptAtomTest, ANameThatIsNoNameUnboxes) {
    ScriptAtom name;
    name.setName(newString(gc, u"v"));
    ScriptAtom atom = ScriptAtom::fromInt(gc, 5);
    atom.setBoxName(gc, name);
    atom.setBoxName(gc, ScriptAtom::fromInt(gc, 1));
    EXPECT_EQ(atom.word, ScriptAtom::fromInt(gc, 5).word);
    EXPECT_TRUE(ScriptAtom::fromInt(gc, 5).getBoxName().isUndefined());
}

TEST_F(ScriptAtomTest, OnlyNamesWithTextAreNonEmptyNames) {
    ScriptAtom name, empty, string;
    name.setName(newString(gc, u"x"));
    empty.setName(newString(gc, u""));
    string.setStringRep(newString(gc, u"x"));
    EXPECT_TRUE(name.isNonEmptyName());
    EXPECT_FALSE(empty.isNonEmptyName());
    EXPECT_FALSE(string.isNonEmptyName());
}

// The copy as a string, freed.
std::string takeText(char* text) {
    std::string copy = text ? text : "(null)";
    Zunder::systemFree(text);
    return copy;
}

TEST_F(ScriptAtomTest, TextIsCodePageBytesBeforeSwf6AndUtf8From6On) {
    Zunder::String16Context context(gc);
    ScriptAtom old, current;
    old.setCString(context, "caf\xE9", 5);
    current.setCString(context, "caf\xC3\xA9", 6);
    EXPECT_TRUE(old.getStringRep()->isCodePage());
    EXPECT_FALSE(current.getStringRep()->isCodePage());
    EXPECT_EQ(old.getStringRep()->length(), 4u);
    EXPECT_EQ(current.getStringRep()->length(), 4u);
    EXPECT_EQ(takeText(old.newCStringCopy()), "caf\xE9") << "code-page text gives its own bytes back";
    EXPECT_EQ(takeText(old.newUtf8Copy()), "caf\xC3\xA9");
    EXPECT_EQ(takeText(current.newCStringCopy()), "caf\xC3\xA9");
}

TEST_F(ScriptAtomTest, ANullTextChangesNothingBeforeSwf6AndIsTheEmptyStringFrom6On) {
    Zunder::String16Context context(gc);
    ScriptAtom atom = ScriptAtom::fromInt(gc, 7);
    atom.setCString(context, nullptr, 5);
    EXPECT_EQ(atom.intValue(), 7);
    atom.setCString(context, nullptr, 6);
    ASSERT_EQ(atom.kind(), kStringKind);
    EXPECT_EQ(atom.getStringRep()->length(), 0u);
    EXPECT_EQ(takeText(atom.newCStringCopy()), "(null)") << "the empty string has no copy";
    EXPECT_EQ(takeText(ScriptAtom::fromInt(gc, 7).newCStringCopy()), "")
        << "a value without text gives empty text";

    SlotHolder* holder = newRootedHolder(gc);
    GCRoot root(gc, &holder, sizeof holder);
    holder->slot.setIntWithBarrier(gc, 7);
    holder->slot.setCStringWithBarrier(context, nullptr, 5);
    EXPECT_TRUE(holder->slot.get().isUndefined()) << "a slot is cleared first";
}

TEST_F(ScriptAtomTest, StringsWithNamesAndIntegersWithNumbersShareAnEqualityClass) {
    ScriptAtom string, name, number, yes;
    string.setStringRep(newString(gc, u"1"));
    name.setName(newString(gc, u"1"));
    number.setNumber(gc, 1.5);
    yes.setBoolean(1);
    const ScriptAtom integer = ScriptAtom::fromInt(gc, 1);
    struct Case {
        ScriptAtom a, b;
        bool same;
    };
    for (auto [a, b, same] : {Case{string, name, true},
                              {integer, number, true},
                              {ScriptAtom::null(), ScriptAtom::null(), true},
                              {integer, string, false},
                              {yes, integer, false},
                              {ScriptAtom::null(), ScriptAtom::undefined(), false}})
        EXPECT_EQ(ScriptAtom::sameEqualityClass(a, b), same) << a.kind() << " " << b.kind();
}

// ---------------------------------------------------------------------------------
// Counted slots

TEST_F(ScriptAtomTest, ASlotCountsObjectsAndBoxesOnly) {
    SlotHolder* holder = newRootedHolder(gc);
    GCRoot root(gc, &holder, sizeof holder);
    SlotHolder* target = newHolder(gc);

    holder->slot.assignWithBarrier(objectAtom(target));
    EXPECT_EQ(target->refCount(), 1u);
    EXPECT_FALSE(target->isInZCT());

    holder->slot.assign(holder->slot);
    EXPECT_EQ(target->refCount(), 1u) << "assigning a slot to itself counts nothing";

    holder->slot.setStringRepWithBarrier(newString(gc, u"text"));
    EXPECT_EQ(target->refCount(), 0u);
    EXPECT_TRUE(target->isInZCT());

    ScriptAtom name;
    name.setName(newString(gc, u"v"));
    holder->slot.setBoxName(gc, name);
    ScriptAtomBox* box = holder->slot.get().box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->refCount(), 1u);
    holder->slot.clear();
    EXPECT_EQ(box->refCount(), 0u);
    EXPECT_TRUE(holder->slot.get().isUndefined());
}

TEST_F(ScriptAtomTest, AssigningTheSameValueAfterUnboxingWithTheBarrierChangesNothing) {
    SlotHolder* holder = newRootedHolder(gc);
    GCRoot root(gc, &holder, sizeof holder);
    SlotHolder* target = newHolder(gc);
    ScriptAtom name;
    name.setName(newString(gc, u"v"));
    ScriptAtom bound = objectAtom(target);
    bound.setBoxName(gc, name);
    holder->slot.assignWithBarrier(bound);
    ScriptAtomBox* box = bound.box();
    EXPECT_EQ(box->refCount(), 1u);
    EXPECT_EQ(target->refCount(), 1u) << "the box's own slot counts the object";

    holder->slot.assignWithBarrier(objectAtom(target));
    EXPECT_EQ(holder->slot.get().word, bound.word) << "the same object once unboxed: the box stays";
    EXPECT_EQ(target->refCount(), 1u);
}

__attribute__((noinline)) void holdNewObjectIn(GC* gc, SlotHolder* holder, GCWeakRef** watch) {
    SlotHolder* target = newHolder(gc);
    *watch = gc->getWeakRef(target);
    holder->slot.assignWithBarrier(objectAtom(target));
}

TEST_F(ScriptAtomTest, AnObjectHeldOnlyByASlotLivesUntilTheSlotIsCleared) {
    SlotHolder* holder = newRootedHolder(gc);
    GCRoot root(gc, &holder, sizeof holder);
    GCWeakRef* watch = nullptr;
    GCRoot watchRoot(gc, &watch, sizeof watch);
    holdNewObjectIn(gc, holder, &watch);
    Zunder::clobberStack();
    gc->collect(false, true);
    ASSERT_NE(watch->peek(), nullptr);

    holder->slot.setInt(gc, 1);
    gc->zct().reap(false);
    EXPECT_EQ(watch->peek(), nullptr) << "the released object died in the reap";
}

__attribute__((noinline)) void storeNewString(GC* gc, SlotHolder* holder, GCWeakRef** watch,
                                              bool withBarrier) {
    StringRep16* text = newString(gc, u"stored while marking");
    *watch = gc->getWeakRef(text);
    if (withBarrier)
        holder->slot.setStringRepWithBarrier(text);
    else
        holder->slot.setStringRep(text);
}

class ScriptAtomMarkingTest : public GCTest, public ::testing::WithParamInterface<bool> {
protected:
    Zunder::GCConfig collectorConfig() override {
        Zunder::GCConfig config = Zunder::incrementalConfig();
        config.verifyMarking = false;  // one case misses its barrier on purpose
        return config;
    }
};

TEST_P(ScriptAtomMarkingTest, AStringStoredIntoAScannedContainerSurvivesOnlyThroughTheBarrier) {
    const bool withBarrier = GetParam();
    SlotHolder* holder = newRootedHolder(gc);
    GCRoot root(gc, &holder, sizeof holder);
    GCWeakRef* watch = nullptr;
    GCRoot watchRoot(gc, &watch, sizeof watch);

    gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    ASSERT_EQ(GC::stateOf(holder) & Zunder::kGCFreeItem, Zunder::kGCMark);

    storeNewString(gc, holder, &watch, withBarrier);
    Zunder::clobberStack();
    gc->collect(false, true);
    EXPECT_EQ(watch->peek() != nullptr, withBarrier);
}

INSTANTIATE_TEST_SUITE_P(ScriptAtomBarriers, ScriptAtomMarkingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithBarrier" : "WithoutBarrier";
                         });

}  // namespace
}  // namespace avm1

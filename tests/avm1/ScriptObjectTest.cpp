#include <gtest/gtest.h>

#include "avm1/core/ScriptMemberIndex.h"
#include "avm1/core/ScriptNameHashTable.h"
#include "avm1/core/ScriptObjectHandle.h"
#include "base/memory/GCWeakRef.h"
#include "tests/avm1/LegacyRuntimeFixture.h"

namespace avm1 {
namespace {

using Zunder::GC;

class ScriptObjectTest : public LegacyRuntimeTest {
protected:
    std::vector<std::string> memberNames(ScriptObject* holder) {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < holder->memberCount(); ++i) {
            ScriptMember* member = holder->memberAt(i);
            if (member->isHole()) continue;
            char* utf8 = member->name()->newUTF8Copy();
            names.emplace_back(utf8 ? utf8 : "");
            Zunder::systemFree(utf8);
        }
        return names;
    }
};

TEST_F(ScriptObjectTest, CapacityDecidesTheSlotsAndTheIndex) {
    struct Case {
        uint32_t requested;
        uint32_t slots;
        uint32_t indexCapacity;
    };
    for (const auto& [requested, slots, indexCapacity] :
         {Case{0, 4, 0}, {4, 4, 0}, {7, 7, 0}, {8, 8, 8}, {9, 9, 16}}) {
        ScriptObject* created = player->createObject(requested);
        EXPECT_EQ(created->memberCapacity(), slots) << requested;
        EXPECT_EQ(created->memberIndex() ? created->memberIndex()->capacity() : 0, indexCapacity)
            << requested;
    }
}

TEST_F(ScriptObjectTest, TheIndexAppearsWithTheEighthMemberAndFindsEveryOne) {
    ScriptObject* holder = player->createObject(0);
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(holder->setMember(name(names[i]), ScriptAtom::fromInt(gc, i), 0));
        EXPECT_EQ(holder->memberIndex() != nullptr, i >= 7) << "after " << i + 1 << " members";
    }
    EXPECT_EQ(holder->memberIndex()->capacity(), 16u);
    for (int i = 0; i < 10; ++i) {
        ScriptMember* found = holder->findOwnMember(name(names[i]), true);
        ASSERT_NE(found, nullptr) << names[i];
        EXPECT_EQ(found->value.get().intValue(), i);
    }
}

TEST_F(ScriptObjectTest, DeletionLeavesOrderAndANewMemberGoesToTheEnd) {
    ScriptObject* holder = player->createObject(0);
    for (const char* member : {"a", "b", "c", "d"})
        holder->setMember(name(member), ScriptAtom::fromInt(gc, 1), 0);
    EXPECT_TRUE(holder->deleteMember(name("b")));
    EXPECT_FALSE(holder->deleteMember(name("b"))) << "already gone";
    EXPECT_FALSE(holder->deleteMember(name("zz")));
    holder->setMember(name("e"), ScriptAtom::fromInt(gc, 2), 0);  // the full array is compacted
    holder->setMember(name("b"), ScriptAtom::fromInt(gc, 3), 0);
    EXPECT_EQ(memberNames(holder), (std::vector<std::string>{"a", "c", "d", "e", "b"}));
    EXPECT_EQ(holder->findOwnMember(name("e"), true)->value.get().intValue(), 2);
}

TEST_F(ScriptObjectTest, ReadOnlyAndUndeletableMembersKeepTheirValue) {
    ScriptObject* holder = player->createObject(0);
    holder->setMember(name("fixed"), ScriptAtom::fromInt(gc, 1), kMemberReadOnly | kMemberDontDelete);
    EXPECT_FALSE(holder->setMember(name("fixed"), ScriptAtom::fromInt(gc, 2), 0));
    EXPECT_FALSE(holder->deleteMember(name("fixed")));
    EXPECT_EQ(holder->findOwnMember(name("fixed"), true)->value.get().intValue(), 1);
    EXPECT_TRUE(holder->setMember(name("fixed"), ScriptAtom::fromInt(gc, 3), kWriteIgnoresReadOnly));
    EXPECT_EQ(holder->findOwnMember(name("fixed"), true)->value.get().intValue(), 3);
}

TEST_F(ScriptObjectTest, NamesDifferingInCaseAreOneMemberBeforeSwf7AndTwoFrom7On) {
    for (uint32_t capacity : {0u, 16u}) {  // linear scan and index
        runCode(6);
        ScriptObject* holder = player->createObject(capacity);
        holder->setMember(name("Score"), ScriptAtom::fromInt(gc, 1), 0);
        holder->setMember(name("score"), ScriptAtom::fromInt(gc, 2), 0);
        EXPECT_EQ(memberNames(holder).size(), 1u) << capacity;
        EXPECT_EQ(holder->findOwnMember(name("SCORE"), false)->value.get().intValue(), 2) << capacity;

        runCode(7);
        holder->setMember(name("score"), ScriptAtom::fromInt(gc, 3), 0);
        EXPECT_EQ(memberNames(holder), (std::vector<std::string>{"Score", "score"})) << capacity;
        EXPECT_EQ(holder->findOwnMember(name("SCORE"), true), nullptr) << capacity;
    }
}

TEST_F(ScriptObjectTest, APrototypeFlaggedForLaterVersionsIsHiddenOnlyWhereTheFlagSays) {
    // Versions 5 to 10, 1 where the prototype is hidden.
    struct Case {
        uint16_t flags;
        int hiddenAt[6];
    };
    for (const auto& [flags, hiddenAt] : {
             Case{0, {0, 0, 0, 0, 0, 0}},
             {kMemberSwf6AndLater, {1, 0, 0, 0, 0, 0}},
             {kMemberSwf8AndLater, {1, 0, 1, 0, 0, 0}},
             {kMemberSwf7AndLater, {1, 1, 0, 0, 0, 0}},
         }) {
        ScriptObject* base = player->createObject(0);
        ScriptObject* derived = player->createObject(0);
        derived->setMember(player->interned().proto, object(base), flags);
        EXPECT_EQ(derived->protoObject(), base);
        for (int version = 5; version <= 10; ++version) {
            runCode(version);
            EXPECT_EQ(derived->getProtoObject() == nullptr, bool(hiddenAt[version - 5]))
                << std::hex << flags << std::dec << " at " << version;
        }
        runCode(7);
    }
}

TEST_F(ScriptObjectTest, AMemberWrittenByCodeItWasHiddenFromBecomesVisible) {
    runCode(7);
    ScriptObject* holder = player->createObject(0);
    holder->setMember(name("later"), ScriptAtom::fromInt(gc, 1), kMemberSwf8AndLater);
    EXPECT_EQ(holder->findOwnMember(name("later"), true)->getFlags() & kMemberSwf8AndLater,
              kMemberSwf8AndLater);
    holder->setMember(name("later"), ScriptAtom::fromInt(gc, 2), 0);
    EXPECT_EQ(holder->findOwnMember(name("later"), true)->getFlags() & kVersionVisibilityFlags, 0);
}

TEST_F(ScriptObjectTest, AClipEventHandlerMemberSetsAndDeletingClearsItsMaskBit) {
    ScriptObject* holder = player->createObject(0);
    holder->setMember(name("onEnterFrame"), ScriptAtom::fromInt(gc, 1), 0);
    holder->setMember(name("onConstruct"), ScriptAtom::fromInt(gc, 1), 0);
    holder->setMember(name("onward"), ScriptAtom::fromInt(gc, 1), 0);
    EXPECT_EQ(holder->clipEventMask(), (1u << 1) | (1u << 18));
    holder->deleteMember(name("onEnterFrame"));
    EXPECT_EQ(holder->clipEventMask(), 1u << 18);
}

TEST_F(ScriptObjectTest, TheSideRecordIsSharedUntilTheFirstWrite) {
    ScriptObject* first = player->createObject(0);
    ScriptObject* second = player->createObject(0);
    first->setNativeData(0);
    EXPECT_FALSE(first->hasOwnAuxiliaryData()) << "an unchanged value writes nothing";
    EXPECT_EQ(first->auxiliaryData(), second->auxiliaryData());
    first->setNativeData(42);
    EXPECT_TRUE(first->hasOwnAuxiliaryData());
    EXPECT_EQ(second->nativeData(), 0u);
    EXPECT_EQ(first->auxiliaryData()->amfIndex, -1);
    EXPECT_EQ(player->sharedDefaultAuxiliaryData()->nativeData, 0u);
}

// Answers the method index as an integer and counts its calls.
int g_calls = 0;
void answerIndex(NativeCallInfo& call) {
    ++g_calls;
    call.result.setInt(call.player->collector(), int32_t(call.nativeData));
}

// A watch handler: answers its new-value argument plus 100.
void addHundred(NativeCallInfo& call) {
    ++g_calls;
    call.result.setInt(call.player->collector(), call.player->atomToInt(call.arg(2)) + 100);
}

TEST_F(ScriptObjectTest, AddPropertyRefusesASetterThatIsNoFunctionAndUnwatchKeepsAGetter) {
    ScriptObject* holder = player->createObject(0);
    ScriptObject* getter = nativeFunction(answerIndex);
    ScriptObject* plain = player->createObject(0);
    EXPECT_FALSE(holder->addProperty(name("p"), object(getter), object(plain), 0));
    EXPECT_FALSE(holder->addProperty(name("p"), object(plain), ScriptAtom::null(), 0))
        << "the getter must be a function";
    EXPECT_FALSE(holder->addProperty(name(""), object(getter), ScriptAtom::null(), 0));
    ASSERT_TRUE(holder->addProperty(name("p"), object(getter), ScriptAtom::null(), 0));
    EXPECT_TRUE(holder->findOwnMember(name("p"), true)->getFlags() & kMemberHasAccessor);

    ASSERT_TRUE(holder->watch(name("p"), object(nativeFunction(addHundred)), ScriptAtom::undefined(), true));
    EXPECT_FALSE(holder->unwatch(name("p")));
    EXPECT_NE(holder->getAccessor(name("p")), nullptr);
}

TEST_F(ScriptObjectTest, AWatchHandlersAnswerReplacesTheValueWritten) {
    ScriptObject* holder = player->createObject(0);
    ASSERT_TRUE(
        holder->watch(name("score"), object(nativeFunction(addHundred)), ScriptAtom::undefined(), true));
    holder->setMember(name("score"), ScriptAtom::fromInt(gc, 5), 0);
    EXPECT_EQ(holder->findOwnMember(name("score"), true)->value.get().intValue(), 105);
    EXPECT_EQ(player->scriptStack().count(), 0u);
    EXPECT_TRUE(holder->unwatch(name("score")));
    holder->setMember(name("score"), ScriptAtom::fromInt(gc, 5), 0);
    EXPECT_EQ(holder->findOwnMember(name("score"), true)->value.get().intValue(), 5);
}

// A watch handler that writes the watched member again, through the receiver.
void writeAgain(NativeCallInfo& call) {
    ++g_calls;
    ScriptObject* receiver = static_cast<ScriptObject*>(call.thisValue.pointer());
    receiver->setMember(call.arg(0), call.arg(2), 0);
    call.result = call.arg(2);
}

TEST_F(ScriptObjectTest, AWatchThatWritesItsMemberNestsAtMost65CallsFromSwf7AndOnceBefore) {
    struct Case {
        int version;
        int calls;
    };
    for (const auto& [version, calls] : {Case{7, 65}, {6, 1}}) {
        runCode(version);
        ScriptObject* holder = player->createObject(0);
        ASSERT_TRUE(
            holder->watch(name("x"), object(nativeFunction(writeAgain)), ScriptAtom::undefined(), true));
        g_calls = 0;
        holder->setMember(name("x"), ScriptAtom::fromInt(gc, 1), 0);
        EXPECT_EQ(g_calls, calls) << version;
        EXPECT_EQ(player->scriptStack().count(), 0u) << version;
    }
}

TEST_F(ScriptObjectTest, AnInheritedSetterTakesTheWriteOfANewMember) {
    ScriptObject* base = player->createObject(0);
    ASSERT_TRUE(base->addProperty(name("p"), object(nativeFunction(answerIndex)),
                                  object(nativeFunction(answerIndex)), 0));
    ScriptObject* derived = player->createObject(0);
    derived->setMember(player->interned().proto, object(base), 0);
    g_calls = 0;
    EXPECT_TRUE(derived->setMember(name("p"), ScriptAtom::fromInt(gc, 1), 0));
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(derived->findOwnMember(name("p"), true), nullptr);
    EXPECT_TRUE(derived->setMember(name("p"), ScriptAtom::fromInt(gc, 1), kWriteSkipsInheritedSetters));
    EXPECT_NE(derived->findOwnMember(name("p"), true), nullptr);
}

TEST_F(ScriptObjectTest, InternedNamesShareOneLowerCaseFormAndKeepTheirNumber) {
    ScriptNameTable& names = player->names();
    const ScriptAtom upper = name("Level"), lower = name("level");
    EXPECT_EQ(upper.word, name("Level").word);
    EXPECT_NE(upper.word, lower.word);
    EXPECT_EQ(names.lowerCaseOf(upper.getStringRep()), lower.getStringRep());
    EXPECT_EQ(names.lowerCaseOf(lower.getStringRep()), lower.getStringRep());
    EXPECT_EQ(name("").getStringRep(), names.emptyName());
    EXPECT_EQ(names.numericValueOf(name("42").getStringRep()), 42);
    EXPECT_EQ(names.numericValueOf(name("-7").getStringRep()), -7);
    EXPECT_FALSE(names.numericValueOf(name("042").getStringRep()).has_value());
    EXPECT_FALSE(names.numericValueOf(name("4x").getStringRep()).has_value());
    EXPECT_EQ(nameHash(u"ab", 2), (uint32_t('b') ^ (uint32_t('a') << 4)));
}

TEST_F(ScriptObjectTest, NativeAccessorsAreInstalledOnThePrototypeOncePairedByIndex) {
    ScriptObject* prototype = player->createObject(0);
    ScriptObject* instance = player->createObject(0);
    instance->setMember(player->interned().proto, object(prototype), 0);
    ScriptObject::addNativeAccessors(instance, "width\0height\0", answerIndex, 10);
    for (const auto& [member, getterIndex] : {std::pair{"width", 10u}, {"height", 12u}}) {
        ScriptAccessor* accessor = prototype->getAccessor(name(member));
        ASSERT_NE(accessor, nullptr) << member;
        EXPECT_EQ(objectOf(accessor->getter.get())->nativeData(), getterIndex) << member;
        EXPECT_EQ(objectOf(accessor->setter.get())->nativeData(), getterIndex + 1) << member;
    }
    EXPECT_TRUE(prototype->flags & ScriptObject::kNativeAccessorsInstalled);
    ScriptAccessor* first = prototype->getAccessor(name("width"));
    ScriptObject::addNativeAccessors(instance, "width\0", answerIndex, 50);
    EXPECT_EQ(prototype->getAccessor(name("width")), first);
    EXPECT_EQ(objectOf(first->getter.get())->nativeData(), 10u) << "installed once per prototype";
    EXPECT_EQ(instance->getAccessor(name("width")), nullptr);
}

TEST_F(ScriptObjectTest, HandlesReachTheirObjectUntilItIsReleased) {
    ScriptObject* target = player->createObject(0);
    ScriptObjectHandle* handle = target->getHandle();
    EXPECT_EQ(target->getHandle(), handle) << "made once";
    ScriptObjectHandle* pathHandle = target->getPathHandle();
    EXPECT_NE(pathHandle, handle);
    EXPECT_EQ(handle->getObject(false), target);
    EXPECT_EQ(handle->path(), nullptr) << "no display object";
    EXPECT_EQ(handle->findByPath, 1);
    target->release();
    EXPECT_EQ(handle->getObject(true), nullptr);
    EXPECT_EQ(pathHandle->getObject(true), nullptr);
    EXPECT_FALSE(target->hasOwnAuxiliaryData());
    EXPECT_EQ(target->memberCount(), 0u);
}

int g_finalized = 0;
void countFinalization(ScriptObject*, uint64_t data) {
    g_finalized += int(data);
}

TEST_F(ScriptObjectTest, ReleaseRunsTheNativeFinalizerOnceWithTheNativeData) {
    ScriptObject* target = player->createObject(0);
    target->setNativeData(3);
    target->setNativeFinalizer(countFinalization);
    target->setRegisteredId("linkage.Name");
    target->setMember(name("m"), ScriptAtom::fromInt(gc, 1), 0);
    g_finalized = 0;
    target->release();
    target->release();
    EXPECT_EQ(g_finalized, 3);
    EXPECT_TRUE(target->isReleased());
    EXPECT_EQ(target->findOwnMember(name("m"), true), nullptr);
}

TEST_F(ScriptObjectTest, ANameTableGrowsAtFourFifthsAndRebuildsInPlaceWhenManyAreDeleted) {
    auto* holder = new (gc) HeapScriptNameHashTable(gc, 16);
    ScriptNameHashTable& table = holder->table;
    const ScriptNameTable& names = player->names();
    auto key = [&](int i) { return name(("key" + std::to_string(i)).c_str()).getStringRep(); };
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(table.set(names, key(i), uint64_t(i), true));
    EXPECT_EQ(table.capacity(), 16u);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(table.remove(names, key(i), true));
    EXPECT_FALSE(table.remove(names, key(0), true));
    ASSERT_TRUE(table.set(names, key(12), 12, true));
    EXPECT_EQ(table.capacity(), 16u) << "six deleted: rebuilt at the same size";
    EXPECT_EQ(table.used(), 7u);
    EXPECT_EQ(table.deleted(), 0u);
    for (int i = 13; i < 20; ++i) ASSERT_TRUE(table.set(names, key(i), uint64_t(i), true));
    EXPECT_EQ(table.capacity(), 32u);
    uint64_t value = 0;
    for (int i = 6; i < 20; ++i) {
        ASSERT_TRUE(table.lookup(names, key(i), value, true)) << i;
        EXPECT_EQ(value, uint64_t(i));
    }
    EXPECT_FALSE(table.lookup(names, key(3), value, true));
    ASSERT_TRUE(table.set(names, name("Mixed").getStringRep(), 99, true));
    EXPECT_FALSE(table.lookup(names, name("mixed").getStringRep(), value, true));
    EXPECT_TRUE(table.lookup(names, name("MIXED").getStringRep(), value, false));
    EXPECT_EQ(value, 99u);
}

// Stores a new object as the member and watches it; only the member then holds it.
__attribute__((noinline)) void storeWatchedObject(LegacyRuntimeTest* test, coreplayer::CorePlayer& player,
                                                  ScriptObject* holder, Zunder::GCWeakRef** watch) {
    ScriptObject* value = player.createObject(0);
    value->setMember(player.nameOf("inner"), ScriptAtom::fromInt(player.collector(), 9), 0);
    *watch = player.collector()->getWeakRef(value);
    holder->setMember(player.nameOf("kept"), value->atom(), 0);
}

TEST_F(ScriptObjectTest, AMemberKeepsItsObjectThroughCollectionsAndDeletingReleasesIt) {
    ScriptObject* holder = player->createObject(0);
    player->getGlobalObject()->setMember(name("holder"), object(holder), 0);
    Zunder::GCWeakRef* watch = nullptr;
    Zunder::GCRoot watchRoot(gc, &watch, sizeof watch);
    storeWatchedObject(this, *player, holder, &watch);
    Zunder::clobberStack();
    gc->collect(false, true);
    gc->zct().reap(true);
    ASSERT_NE(watch->peek(), nullptr);
    auto* kept = static_cast<ScriptObject*>(watch->peek());
    EXPECT_EQ(kept->findOwnMember(name("inner"), true)->value.get().intValue(), 9);

    holder->deleteMember(name("kept"));
    kept = nullptr;
    Zunder::clobberStack();
    gc->zct().reap(true);
    gc->collect(false, true);
    EXPECT_EQ(watch->peek(), nullptr);
}

}  // namespace
}  // namespace avm1

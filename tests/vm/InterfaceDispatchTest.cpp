// Interface method calls through the 7 slots of a VTable: the lazy filling of a slot
// (one implementation, or a sorted table when several interface methods share it), the
// implementation reached across a class hierarchy, and the refusal of calls the class
// does not implement. Identities are addresses, so which methods share a slot changes
// between runs; the tests work out the slots from the identities.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "DispatchCode.h"
#include "DispatchConstants.h"
#include "tests/vm/InvocationTestSupport.h"
#include "vm/exec/InterfaceDispatch.h"

// The compiled methods of the Dispatch block: each answers a number naming its body.
namespace abcblock::Dispatch::code {
namespace {
// The value behind Base's accessor pair. It belongs to this file and not to an object, so a value
// set through one receiver is read back through another, which the accessor test relies on because
// callOn makes a new object for each call.
int32_t storedValue = 0;
}  // namespace
using Quenvar::Atom;
using Quenvar::ClassClosure;
using Quenvar::MethodEnv;
using Quenvar::ScriptObject;
constexpr Atom kUndefined = Quenvar::kUndefinedAtom;

Atom test_dispatch_Single_cinit(ClassClosure*, MethodEnv*) {
    return kUndefined;
}
Atom test_dispatch_Single_iinit(ScriptObject*, MethodEnv*) {
    return kUndefined;
}
// The answers differ between classes, so the number alone tells whose body ran: 1 for Single, 10
// and 11 for Base, 20 for Derived, 31 for Deeper, 100 to 109 for Many and 203 for SubMany. A new
// body needs a number not used here.
int32_t test_dispatch_Single_instance_one(ScriptObject*, MethodEnv*) {
    return 1;
}
Atom test_dispatch_Base_cinit(ClassClosure*, MethodEnv*) {
    return kUndefined;
}
Atom test_dispatch_Base_iinit(ScriptObject*, MethodEnv*) {
    return kUndefined;
}
int32_t test_dispatch_Base_instance_one(ScriptObject*, MethodEnv*) {
    return 10;
}
int32_t test_dispatch_Base_instance_two(ScriptObject*, MethodEnv*) {
    return 11;
}
int32_t test_dispatch_Base_instance_get_value(ScriptObject*, MethodEnv*) {
    return storedValue;
}
Atom test_dispatch_Base_instance_set_value(ScriptObject*, int32_t v, MethodEnv*) {
    storedValue = v;
    return kUndefined;
}
Atom test_dispatch_Base_instance_who(ScriptObject* self, MethodEnv*) {
    return self->toAtom();
}
Atom test_dispatch_Derived_cinit(ClassClosure*, MethodEnv*) {
    return kUndefined;
}
Atom test_dispatch_Derived_iinit(ScriptObject*, MethodEnv*) {
    return kUndefined;
}
// Derived redefines only `one`, so `two` called on a Derived must still answer Base's 11.
int32_t test_dispatch_Derived_instance_one(ScriptObject*, MethodEnv*) {
    return 20;
}
Atom test_dispatch_Deeper_cinit(ClassClosure*, MethodEnv*) {
    return kUndefined;
}
Atom test_dispatch_Deeper_iinit(ScriptObject*, MethodEnv*) {
    return kUndefined;
}
// Deeper redefines only `two`. Its `one` has to come from the nearest class above that defines it,
// so it answers Derived's 20 and not Base's 10.
int32_t test_dispatch_Deeper_instance_two(ScriptObject*, MethodEnv*) {
    return 31;
}
Atom test_dispatch_Many_cinit(ClassClosure*, MethodEnv*) {
    return kUndefined;
}
Atom test_dispatch_Many_iinit(ScriptObject*, MethodEnv*) {
    return kUndefined;
}
// m0 to m9 answer 100 plus their position, and the tests compute the expected number from that
// position instead of listing it.
int32_t test_dispatch_Many_instance_m0(ScriptObject*, MethodEnv*) {
    return 100;
}
int32_t test_dispatch_Many_instance_m1(ScriptObject*, MethodEnv*) {
    return 101;
}
int32_t test_dispatch_Many_instance_m2(ScriptObject*, MethodEnv*) {
    return 102;
}
int32_t test_dispatch_Many_instance_m3(ScriptObject*, MethodEnv*) {
    return 103;
}
int32_t test_dispatch_Many_instance_m4(ScriptObject*, MethodEnv*) {
    return 104;
}
int32_t test_dispatch_Many_instance_m5(ScriptObject*, MethodEnv*) {
    return 105;
}
int32_t test_dispatch_Many_instance_m6(ScriptObject*, MethodEnv*) {
    return 106;
}
int32_t test_dispatch_Many_instance_m7(ScriptObject*, MethodEnv*) {
    return 107;
}
int32_t test_dispatch_Many_instance_m8(ScriptObject*, MethodEnv*) {
    return 108;
}
int32_t test_dispatch_Many_instance_m9(ScriptObject*, MethodEnv*) {
    return 109;
}
Atom test_dispatch_SubMany_cinit(ClassClosure*, MethodEnv*) {
    return kUndefined;
}
Atom test_dispatch_SubMany_iinit(ScriptObject*, MethodEnv*) {
    return kUndefined;
}
// The one body SubMany replaces: 203 where Many answers 103. The other nine keep answering 100 to
// 109 on a SubMany.
int32_t test_dispatch_SubMany_instance_m3(ScriptObject*, MethodEnv*) {
    return 203;
}
}  // namespace abcblock::Dispatch::code

namespace Quenvar {
namespace {

namespace D = abcblock::Dispatch;
namespace IOne = D::test_dispatch_IOne;
namespace ITwo = D::test_dispatch_ITwo;
namespace IMany = D::test_dispatch_IMany;

// The method indexes of IMany's methods, m0 to m9.
const uint32_t kManyMethods[] = {
    IMany::instance::method::m0, IMany::instance::method::m1, IMany::instance::method::m2,
    IMany::instance::method::m3, IMany::instance::method::m4, IMany::instance::method::m5,
    IMany::instance::method::m6, IMany::instance::method::m7, IMany::instance::method::m8,
    IMany::instance::method::m9,
};

// Loads the Dispatch block and turns its generated constants into what the dispatch code works
// with: a class index into a linked VTable, a method index into an identity, and an identity into
// a slot.
class InterfaceDispatchTest : public InvocationTest {
protected:
    // This override replaces the inherited SetUp, so it has to call it itself, before any loading.
    // `dispatch` is assigned last and the helpers below dereference it, so none of them can be
    // used earlier.
    void SetUp() override {
        InvocationTest::SetUp();
        loadBlocks();
        dispatch = load<DispatchCounts>(D::record, D::versionedURIs, nullptr, nullptr);
    }

    // The class index leads to the traits of the class object; the methods under test belong to
    // its instances, hence the step to the instance traits.
    Traits* instanceType(uint32_t classIndex) {
        return resolved(dispatch->classTraits.get(classIndex)->instanceTraits());
    }
    // A linked VTable of the class over linked VTables of its bases.
    VTable* linked(uint32_t classIndex) { return linkedVTableOf(instanceType(classIndex)); }
    MethodInfo* method(uint32_t index) { return dispatch->methods.get(index); }
    // Expects the index of the method as the interface declares it (IOne, ITwo, IMany), not the
    // index of the body that implements it, because calls are looked up by the interface's method.
    uint64_t identity(uint32_t methodIndex) { return interfaceMethodIdentity(core, method(methodIndex)); }
    int slotOf(uint32_t methodIndex) { return interfaceSlotOf(identity(methodIndex)); }

    // Calls the interface method on a new instance of the VTable's class.
    int32_t callOn(VTable* vtable, uint32_t interfaceMethod, std::vector<uint64_t> args = {}) {
        // Each call gets a receiver of its own, so what carries over from one call to the next is
        // the state of the VTable's slots and not of an object.
        ScriptObject* receiver = keep(makeObject(vtable));
        // The receiver takes the first word of the argument block and is not counted as an
        // argument, hence the size minus one below. The setter called with {-42} passes two words
        // and a count of 1.
        args.insert(args.begin(), pointer(receiver));
        return int32_t(
            callInterfaceSlot(vtable, identity(interfaceMethod), int32_t(args.size()) - 1, args.data()));
    }
    // IMany's methods by the slot their identity falls into.
    std::map<int, std::vector<uint32_t>> manyMethodsBySlot() {
        // Only slots that at least one method falls into get a key. A missing key therefore means
        // an unused slot, and the map's size is the number of slots in use.
        std::map<int, std::vector<uint32_t>> bySlot;
        for (uint32_t m : kManyMethods) bySlot[slotOf(m)].push_back(m);
        return bySlot;
    }

    // The pool of the loaded block; null until SetUp has run.
    PoolObject* dispatch = nullptr;

private:
    // Wraps the block's counts in a type, since they are constants of a namespace and a namespace
    // cannot be a template argument.
    struct DispatchCounts {
        static constexpr uint32_t methodCount = D::methodCount;
        static constexpr uint32_t classCount = D::classCount;
    };
};

TEST_F(InterfaceDispatchTest, LinkingATableGivesAllSevenSlotsOneResolverOfItsOwn) {
    // No interface method is called in this test, so the slots are seen just as linking leaves
    // them.
    VTable* vtable = linked(D::test_dispatch_Many::classIndex);
    InterfaceDispatchStub* resolver = InterfaceDispatchStub::asStub(vtable->interfaceDispatchSlot(0));
    ASSERT_NE(resolver, nullptr);
    EXPECT_TRUE(resolver->isResolver());
    EXPECT_EQ(resolver->owner(), vtable);
    for (int slot = 1; slot < VTable::kInterfaceDispatchSlots; ++slot)
        EXPECT_EQ(vtable->interfaceDispatchSlot(slot), resolver) << slot;
    EXPECT_NE(vtable->base()->interfaceDispatchSlot(0), resolver) << "the base has its own";
}

TEST_F(InterfaceDispatchTest, TheOnlyInterfaceMethodOfASlotInstallsItsEnvironment) {
    namespace Single = D::test_dispatch_Single;
    VTable* vtable = linked(Single::classIndex);
    const int slot = slotOf(IOne::instance::method::one);

    // The first call goes through the resolver, which must both reach the body and replace the
    // content of this one slot.
    EXPECT_EQ(callOn(vtable, IOne::instance::method::one), 1);
    MethodEnv* implementation = vtable->methodEnv(Single::instance::dispatch::one);
    EXPECT_EQ(vtable->interfaceDispatchSlot(slot), implementation) << "the slot is the environment itself";
    // The other slots still share the table's one resolver.
    InterfaceDispatchStub* resolver =
        InterfaceDispatchStub::asStub(vtable->interfaceDispatchSlot((slot + 1) % 7));
    // The slot sampled above is never the filled one: adding 1 modulo 7 moves 2 to 3 and wraps 6
    // to 0.
    ASSERT_NE(resolver, nullptr);
    EXPECT_TRUE(resolver->isResolver());
    EXPECT_EQ(resolver->owner(), vtable);
    for (int s = 0; s < VTable::kInterfaceDispatchSlots; ++s) {
        if (s != slot) {
            EXPECT_EQ(vtable->interfaceDispatchSlot(s), resolver) << "slot " << s;
        }
    }

    // This call finds the environment already in the slot. It must give the same answer and leave
    // the slot as it is.
    EXPECT_EQ(callOn(vtable, IOne::instance::method::one), 1);
    EXPECT_EQ(vtable->interfaceDispatchSlot(slot), implementation);
    EXPECT_EQ(
        findInterfaceTarget(vtable->interfaceDispatchSlot(slot), vtable, method(IOne::instance::method::one)),
        implementation);
}

TEST_F(InterfaceDispatchTest, MethodsSharingASlotGoThroughATableSortedByIdentity) {
    namespace Many = D::test_dispatch_Many;
    VTable* vtable = linked(Many::classIndex);
    // Two numberings are in play. The `dispatch` constants are positions in the VTable, as
    // methodEnv takes them, while the `method` constants in kManyMethods index the methods of the
    // pool. Table entries hold the first kind.
    const uint32_t implementations[] = {
        Many::instance::dispatch::m0, Many::instance::dispatch::m1, Many::instance::dispatch::m2,
        Many::instance::dispatch::m3, Many::instance::dispatch::m4, Many::instance::dispatch::m5,
        Many::instance::dispatch::m6, Many::instance::dispatch::m7, Many::instance::dispatch::m8,
        Many::instance::dispatch::m9,
    };
    std::map<uint64_t, uint64_t> expected;  // identity -> method index
    // Slots are filled on demand, so all ten methods are called before any slot is inspected.
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(callOn(vtable, kManyMethods[k]), 100 + k) << "m" << k;
        expected[identity(kManyMethods[k])] = implementations[k];
    }

    const auto bySlot = manyMethodsBySlot();
    // Ten methods in seven slots: at least one slot is shared.
    ASSERT_LT(bySlot.size(), 10u);
    // After the calls a slot is in one of three states, set by how many of the ten methods fall
    // into it: none leaves the resolver, one leaves the implementation's environment, two or more
    // leave a table. If m2 and m5 alone shared slot 4, it would hold a table of two entries.
    for (int slot = 0; slot < VTable::kInterfaceDispatchSlots; ++slot) {
        SCOPED_TRACE(slot);
        Zunder::GCTraceableObject* content = vtable->interfaceDispatchSlot(slot);
        InterfaceDispatchStub* stub = InterfaceDispatchStub::asStub(content);
        const auto found = bySlot.find(slot);
        if (found == bySlot.end()) {
            ASSERT_NE(stub, nullptr);
            EXPECT_TRUE(stub->isResolver()) << "a slot no call used keeps the resolver";
            continue;
        }
        if (found->second.size() == 1) {
            EXPECT_EQ(content, vtable->methodEnv(uint32_t(expected.at(identity(found->second[0])))));
            continue;
        }
        ASSERT_NE(stub, nullptr);
        ASSERT_TRUE(stub->isTable());
        ASSERT_EQ(stub->count(), found->second.size());
        for (uint32_t i = 0; i < stub->count(); ++i) {
            if (i > 0) {
                // Strictly less, so this checks that no identity appears twice as well as the
                // order.
                EXPECT_LT(stub->entries()[i - 1].identity, stub->entries()[i].identity);
            }
            // `at` throws for an identity that is not one of the ten, so a foreign entry fails the
            // test too.
            EXPECT_EQ(stub->entries()[i].methodIndex, expected.at(stub->entries()[i].identity));
        }
    }
}

TEST_F(InterfaceDispatchTest, ACoreThatOnlyVerifiesPutsEveryInterfaceMethodInSlotZero) {
    VTable* vtable = linked(D::test_dispatch_Many::classIndex);
    // The flag is raised only after linking and lowered again before the expectations, so it
    // covers nothing but the collecting.
    core->verifyOnly = true;
    const std::vector<InterfaceEntry> zero = collectInterfaceEntries(vtable, 0);
    std::vector<size_t> others;
    for (int slot = 1; slot < VTable::kInterfaceDispatchSlots; ++slot)
        others.push_back(collectInterfaceEntries(vtable, slot).size());
    core->verifyOnly = false;
    // All ten entries are there although they share the identity 0: entries with equal identities
    // are not merged.
    EXPECT_EQ(zero.size(), 10u);
    for (const InterfaceEntry& entry : zero) EXPECT_EQ(entry.identity, 0u);
    EXPECT_EQ(others, std::vector<size_t>(6, 0));
}

TEST_F(InterfaceDispatchTest, AnAccessorPairContributesItsGetterAndItsSetter) {
    namespace Base = D::test_dispatch_Base;
    VTable* vtable = linked(Base::classIndex);
    std::map<uint64_t, uint32_t> found;
    for (int slot = 0; slot < VTable::kInterfaceDispatchSlots; ++slot)
        for (const InterfaceEntry& entry : collectInterfaceEntries(vtable, slot)) {
            // Collecting for a slot must yield only identities that fall into that slot.
            EXPECT_EQ(interfaceSlotOf(entry.identity), slot);
            found[entry.identity] = entry.methodIndex;
        }
    // The count has to be checked before the lookups below, because indexing the map with a
    // missing key would insert an entry and change the size. Base's `who` is not among the four.
    EXPECT_EQ(found.size(), 4u) << "one, two, the getter and the setter";
    EXPECT_EQ(found[identity(ITwo::instance::method::get_value)], Base::instance::dispatch::get_value);
    // The setter has no dispatch constant of its own here; it takes the position right after its
    // getter.
    EXPECT_EQ(found[identity(ITwo::instance::method::set_value)], Base::instance::dispatch::get_value + 1);

    // The argument is sign-extended to fill its 64-bit word. The setter receives it as an int32_t,
    // and callOn narrows the getter's result the same way, so -42 survives the round trip.
    callOn(vtable, ITwo::instance::method::set_value, {uint64_t(int64_t(-42))});
    EXPECT_EQ(callOn(vtable, ITwo::instance::method::get_value), -42);
}

// One call and its outcome. Both `interfaceMethod` and `implementation` are method indexes in the
// pool: the first names the interface's declaration, the second the body expected to answer it.
struct HierarchyCase {
    const char* name;
    uint32_t classIndex;
    uint32_t interfaceMethod;
    int32_t result;
    uint32_t implementation;  // the method index of the body that must run
};

class InterfaceHierarchyTest : public InterfaceDispatchTest,
                               public ::testing::WithParamInterface<std::tuple<HierarchyCase, bool>> {};

namespace Base = D::test_dispatch_Base;
namespace Derived = D::test_dispatch_Derived;
namespace Deeper = D::test_dispatch_Deeper;
namespace Many = D::test_dispatch_Many;
namespace SubMany = D::test_dispatch_SubMany;

// Covers a body defined in the class itself, one inherited, one overridden and one inherited from
// an overriding base. Each row runs twice, with and without `baseFirst`, so the eight rows make
// sixteen tests.
const HierarchyCase kHierarchyCases[] = {
    {"BaseOne", Base::classIndex, IOne::instance::method::one, 10, Base::instance::method::one},
    {"BaseTwo", Base::classIndex, ITwo::instance::method::two, 11, Base::instance::method::two},
    {"DerivedOverridesOne", Derived::classIndex, IOne::instance::method::one, 20,
     Derived::instance::method::one},
    {"DerivedInheritsTwo", Derived::classIndex, ITwo::instance::method::two, 11, Base::instance::method::two},
    {"DeeperInheritsTheOverride", Deeper::classIndex, IOne::instance::method::one, 20,
     Derived::instance::method::one},
    {"DeeperOverridesTwo", Deeper::classIndex, ITwo::instance::method::two, 31,
     Deeper::instance::method::two},
    {"SubManyOverridesM3", SubMany::classIndex, IMany::instance::method::m3, 203,
     SubMany::instance::method::m3},
    {"SubManyInheritsM4", SubMany::classIndex, IMany::instance::method::m4, 104, Many::instance::method::m4},
};

// With `baseFirst`, every base of the class resolves the slot before the class does.
TEST_P(InterfaceHierarchyTest, TheClassOwnImplementationRuns) {
    const auto& [c, baseFirst] = GetParam();
    VTable* vtable = linked(c.classIndex);
    if (baseFirst) {
        std::vector<VTable*> chain;
        // Collected from the nearest base upwards and then walked in reverse, so the topmost base
        // resolves first and each class finds its bases already filled. For Deeper, Base is called
        // before Derived. Bases that do not implement the interface are skipped, since calling the
        // method on them would raise an error.
        for (VTable* up = vtable->base(); up; up = up->base()) chain.push_back(up);
        for (auto up = chain.rbegin(); up != chain.rend(); ++up)
            if ((*up)->traits()->subtypeOf(method(c.interfaceMethod)->declaringTraits()))
                callOn(*up, c.interfaceMethod);
    }
    EXPECT_EQ(callOn(vtable, c.interfaceMethod), c.result);
    const int slot = slotOf(c.interfaceMethod);
    MethodEnv* target =
        findInterfaceTarget(vtable->interfaceDispatchSlot(slot), vtable, method(c.interfaceMethod));
    // Compares the method itself and not just its answer, so the slot's content is known to lead
    // to the expected body.
    EXPECT_EQ(target->method(), method(c.implementation));
    EXPECT_EQ(callOn(vtable, c.interfaceMethod), c.result) << "the second call reaches the same body";
}

INSTANTIATE_TEST_SUITE_P(Classes, InterfaceHierarchyTest,
                         ::testing::Combine(::testing::ValuesIn(kHierarchyCases), ::testing::Bool()),
                         [](const auto& info) {
                             // Joins the row's name and the order, as in "BaseTwo_ClassFirst". The
                             // names must be unique within the suite and use only letters, digits
                             // and underscores.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_BaseFirst" : "_ClassFirst");
                         });

TEST_F(InterfaceDispatchTest, ASubclassSharesItsBaseTableAndStillReachesItsOverride) {
    VTable* vtable = linked(SubMany::classIndex);
    VTable* base = vtable->base();
    const auto bySlot = manyMethodsBySlot();
    for (const auto& [slot, methods] : bySlot) {
        SCOPED_TRACE(slot);
        for (uint32_t m : methods) {
            const int32_t expected =
                m == IMany::instance::method::m3 ? 203 : 100 + int32_t(m - kManyMethods[0]);
            // The subclass is called before its base for every method, so a slot shared between
            // them must serve both classes. Subtracting the first index relies on m0 to m9 having
            // consecutive method indexes: m4 gives 4 and so 104.
            EXPECT_EQ(callOn(vtable, m), expected);
            EXPECT_EQ(callOn(base, m), 100 + int32_t(m - kManyMethods[0]));
        }
        Zunder::GCTraceableObject* content = vtable->interfaceDispatchSlot(slot);
        if (methods.size() > 1) {
            // One table can serve both classes because its entries hold positions in a VTable, not
            // environments. The position of m3 leads to 203 in SubMany's VTable and to 103 in
            // Many's.
            EXPECT_EQ(content, base->interfaceDispatchSlot(slot)) << "the very table of the base";
        } else if (methods[0] == IMany::instance::method::m3) {
            // A slot with a single method holds an environment, which is tied to one body, so an
            // overridden m3 cannot share the base's content.
            EXPECT_EQ(content, vtable->methodEnv(SubMany::instance::dispatch::m3));
            EXPECT_NE(content, base->interfaceDispatchSlot(slot));
        } else {
            EXPECT_EQ(content, base->interfaceDispatchSlot(slot)) << "the base's environment, not overridden";
        }
    }
}

TEST_F(InterfaceDispatchTest, CallsTheClassDoesNotImplementAreRefused) {
    // Base implements no IMany method: no base fills the slot of one that shares no slot
    // with Base's own interface methods (slots follow method addresses, so the one to
    // use is found at run time).
    VTable* baseVTable = linked(Base::classIndex);
    std::set<int> baseSlots;
    for (uint32_t m : {IOne::instance::method::one, ITwo::instance::method::two,
                       ITwo::instance::method::get_value, ITwo::instance::method::set_value})
        baseSlots.insert(slotOf(m));
    for (uint32_t m : kManyMethods) {
        // A method that falls into one of Base's own slots is passed over; the first one outside
        // them is enough for the check.
        if (baseSlots.count(slotOf(m))) continue;
        EXPECT_EQ(raised([&] { callOn(baseVTable, m); }).errorId, 1107);
        break;
    }

    VTable* manyVTable = linked(Many::classIndex);
    // Fills every slot the ten methods use, so that the shared slot picked below already holds its
    // table and the lookup fails in the table itself.
    for (uint32_t m : kManyMethods) callOn(manyVTable, m);
    const auto bySlot = manyMethodsBySlot();
    const auto shared =
        std::find_if(bySlot.begin(), bySlot.end(), [](const auto& e) { return e.second.size() > 1; });
    ASSERT_NE(shared, bySlot.end());
    // An identity of that slot that the table lacks: below every address.
    const uint64_t stranger = uint64_t(shared->first);
    ScriptObject* receiver = keep(makeObject(manyVTable));
    uint64_t block[1] = {pointer(receiver)};
    const Raised missing = raised([&] { callInterfaceSlot(manyVTable, stranger, 0, block); });
    EXPECT_EQ(missing.classId, Toplevel::kVerifyErrorClass);
    EXPECT_EQ(missing.errorId, 1107);

    uint64_t nullReceiver[1] = {0};
    // The identity is a real one that the table holds, so the null receiver is the only reason
    // left for the call to fail, and it must give a TypeError instead of the VerifyError above.
    const Raised null =
        raised([&] { callInterfaceSlot(manyVTable, identity(shared->second[0]), 0, nullReceiver); });
    EXPECT_EQ(null.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(null.errorId, 1009);
}

TEST(InterfaceTableSortTest, SortsEveryLengthByIdentity) {
    // A fixed seed gives the same tables on every run, so a failing length can be repeated.
    std::mt19937_64 random(7);
    for (uint32_t count : {0u, 1u, 2u, 3u, 4u, 5u, 9u, 10u, 21u, 47u, 104u, 1000u}) {
        SCOPED_TRACE(count);
        std::vector<InterfaceTableEntry> table(count);
        // Drawing from 0 to twice the length makes repeated identities possible: ten entries draw
        // from 0 to 20. The index is unique in each entry, so entries with equal identities can
        // still be told apart.
        for (uint32_t i = 0; i < count; ++i) table[i] = {random() % (count * 2 + 1), i};
        std::vector<InterfaceTableEntry> expected = table;
        sortInterfaceTable(table.data(), count);
        // Equal neighbours pass this check in either order, so the sort is not required to be
        // stable.
        EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                                   [](const auto& a, const auto& b) { return a.identity < b.identity; }));
        auto byBoth = [](const auto& a, const auto& b) {
            return a.identity != b.identity ? a.identity < b.identity : a.methodIndex < b.methodIndex;
        };
        // Ordering both copies by identity and then index leaves just one possible arrangement, so
        // they match only if the sort neither lost, repeated nor altered an entry. This rearranges
        // `table` and so has to come after the order check.
        std::sort(expected.begin(), expected.end(), byBoth);
        std::sort(table.begin(), table.end(), byBoth);
        EXPECT_TRUE(std::equal(table.begin(), table.end(), expected.begin(), expected.end(),
                               [](const auto& a, const auto& b) {
                                   return a.identity == b.identity && a.methodIndex == b.methodIndex;
                               }))
            << "the same entries";
    }
}

}  // namespace
}  // namespace Quenvar

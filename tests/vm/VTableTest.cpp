/*
 * Tests how method tables are linked: which slots a derived type shares with its base, which
 * methods get environments of their own and how those are registered with the block environment.
 * Many of the tests link a hierarchy of three classes, base first, since each table is created
 * over the one before it, and then compare slots by pointer. A second fixture builds the class
 * objects that a specialised Vector is made from and checks both tables that come out. The
 * remaining tests cover warnings, dictionary bases, activation scopes and a search in sorted
 * words.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/vm/CapturingStream.h"
#include "tests/vm/TraitsTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/VTable.h"
#include "vm/core/VerboseOptions.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScopeTypeChain.h"

namespace Quenvar {
namespace {

using abcgen::Trait;

// The hierarchy's three class tables linked base first over one block environment.
class VTableTest : public TraitsHierarchyTest {
protected:
    // Builds the block as well, so a test that changes the class descriptions must do so before
    // this call. Each table is resolved before the next one is created over it, so a derived table
    // finds its base's slots already filled.
    void link() {
        loaded = build();
        abcEnv = keep(AbcEnv::create(gc, loaded.pool, nullptr));
        VTable* base = nullptr;
        for (Class type : {kBase, kMiddle, kLeaf}) {
            base = tables[type] = keep(VTable::create(loaded.instance(type), base, toplevel));
            tables[type]->resolve(scopeFor(tables[type]));
        }
    }
    ScopeChain* scopeFor(VTable* vtable) {
        return keep(ScopeChain::create(gc, vtable, abcEnv, nullptr, nullptr, publicNs()));
    }

    Loaded loaded;
    AbcEnv* abcEnv = nullptr;
    // Indexed by the Class value; link() fills the entries of the three classes.
    VTable* tables[4] = {};
};

TEST_F(VTableTest, MethodSlotsShareTheBasesEnvironmentsUnlessTheMethodChanges) {
    link();
    VTable* base = tables[kBase];
    VTable* middle = tables[kMiddle];
    VTable* leaf = tables[kLeaf];
    // Slot 0 is area, 1 the name getter, 2 its setter half, 3 describe and 4 scale, which Base
    // lacks. Base leaves slot 2 null and Middle fills it, so all five slots of Leaf hold an
    // environment and the loop below can read each one's method.
    ASSERT_EQ(base->methodCount(), 4u);
    ASSERT_EQ(leaf->methodCount(), 5u);
    EXPECT_TRUE(leaf->traits()->isResolved());

    EXPECT_EQ(base->methodEnv(2), nullptr) << "the setter half of a getter-only property";
    EXPECT_EQ(middle->methodEnv(0), base->methodEnv(0));
    EXPECT_EQ(middle->methodEnv(1), base->methodEnv(1));
    EXPECT_NE(middle->methodEnv(3), base->methodEnv(3));
    // Leaf replaces the getter and describe; area, the setter and scale are shared.
    EXPECT_EQ(leaf->methodEnv(0), base->methodEnv(0));
    EXPECT_NE(leaf->methodEnv(1), middle->methodEnv(1));
    EXPECT_EQ(leaf->methodEnv(2), middle->methodEnv(2));
    EXPECT_NE(leaf->methodEnv(3), middle->methodEnv(3));
    EXPECT_EQ(leaf->methodEnv(4), middle->methodEnv(4));

    EXPECT_EQ(leaf->methodEnv(1)->method(), methodAt(loaded, leafGetName));
    EXPECT_EQ(leaf->methodEnv(3)->method(), methodAt(loaded, leafDescribe));
    // Each new environment is the block environment's one for its method.
    for (uint32_t i = 0; i < leaf->methodCount(); ++i)
        EXPECT_EQ(abcEnv->methodEnv(uint32_t(leaf->methodEnv(i)->method()->methodId())), leaf->methodEnv(i))
            << i;
    // The initializers got environments of their own.
    EXPECT_EQ(leaf->init()->method(), loaded.instance(kLeaf)->init());
    EXPECT_NE(leaf->init(), middle->init());
}

TEST_F(VTableTest, ResolvingTwiceMakesNothingNew) {
    link();
    VTable* leaf = tables[kLeaf];
    MethodEnv* before[5];
    for (uint32_t i = 0; i < 5; ++i) before[i] = leaf->methodEnv(i);
    MethodEnv* init = leaf->init();
    // The second call brings a new scope chain, so environments made again would differ from the
    // saved ones by pointer.
    leaf->resolve(scopeFor(leaf));
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(leaf->methodEnv(i), before[i]) << i;
    EXPECT_EQ(leaf->init(), init);
}

TEST_F(VTableTest, WarningsOnlyWithTheTraitsVerboseFlag) {
    std::string console;
    core->setConsoleStream(keep(new (gc) CapturingStream(&console)));
    loaded = build();
    abcEnv = keep(AbcEnv::create(gc, loaded.pool, nullptr));
    // Links without the flag first. The gap at slot 2 is there for this table too; the flag
    // decides whether it is reported, not how the table is linked.
    VTable* quiet = keep(VTable::create(loaded.instance(kBase), nullptr, toplevel));
    quiet->resolve(scopeFor(quiet));
    EXPECT_EQ(console.find("WARNING"), std::string::npos) << console;

    core->verboseFlags = kVerboseTraits;
    // Uses the same type and block environment as the first table, so the two compete for the same
    // method indexes.
    VTable* loud = keep(VTable::create(loaded.instance(kBase), nullptr, toplevel));
    loud->resolve(scopeFor(loud));
    // Switched off as soon as the table is resolved, so the console holds the warnings of this one
    // table.
    core->verboseFlags = 0;
    EXPECT_NE(console.find("WARNING: empty disp_id 2 on Base, type:instance"), std::string::npos) << console;
    // The second table's environments found their places taken; the first ones stay.
    EXPECT_NE(console.find("WARNING: tried to re-register global MethodEnv for "), std::string::npos)
        << console;
    // The block environment still gives the first table's environment for describe, while the
    // second table holds its own in slot 3.
    EXPECT_EQ(abcEnv->methodEnv(baseDescribe), quiet->methodEnv(3));
    EXPECT_NE(loud->methodEnv(3), quiet->methodEnv(3));
}

TEST_F(VTableTest, AnEnvironmentOfAMethodWithoutAnIndexIsNotRegistered) {
    link();
    // Created directly instead of being read from the block, so it has no index there. An
    // environment is still made for it, and the loop checks that none of the block environment's
    // entries is that one.
    auto* synthetic = new (gc) MethodInfo(loaded.instance(kBase));
    MethodEnv* env = VTable::makeMethodEnv(tables[kBase], synthetic, scopeFor(tables[kBase]));
    EXPECT_EQ(env->method(), synthetic);
    for (uint32_t i = 0; i < abcEnv->methodCount(); ++i) EXPECT_NE(abcEnv->methodEnv(i), env);
}

TEST_F(VTableTest, ATableOfADictionaryBaseHoldsItsTableThroughAPointer) {
    link();
    Traits* dictionary = newType("Dictionary", nullptr, kDictionaryType);
    VTable* base = vtableOf(dictionary);
    Traits* derived = newType("MyDictionary", dictionary, kSealed);
    VTable* vtable = keep(VTable::create(derived, base, toplevel));
    // The type is declared sealed and becomes a dictionary when its table is resolved over a
    // dictionary base. Code that asks isDictionary() before that gets false.
    EXPECT_FALSE(derived->isDictionary());
    vtable->resolve(scopeFor(vtable));
    EXPECT_TRUE(derived->isDictionary());
}

TEST_F(VTableTest, MethodsThatNeedAnActivationGetItsScopeTypeChainOnce) {
    abcgen::MethodSignature needsActivation;
    needsActivation.flags = abcgen::MethodFlag::NeedActivation;
    const uint32_t withActivation = w.addMethod(needsActivation);
    // The trait has to be added before link(), which builds the block from these descriptions.
    classes[kBase].instance.traits.push_back(Trait::method(q("run"), withActivation));
    link();
    MethodInfo* method = methodAt(loaded, withActivation);
    Traits* activation = keep(Traits::create(loaded.pool, nullptr, 32, 32, nullptr, Traits::kActivationRole));
    method->setActivationTraits(activation);
    // A method without the flag is left alone even when it has an activation type.
    Traits* unused = keep(Traits::create(loaded.pool, nullptr, 32, 32, nullptr, Traits::kActivationRole));
    methodAt(loaded, baseDescribe)->setActivationTraits(unused);

    // The activation types were set after linking, so this call is what gives the flagged method's
    // activation its scope chain.
    VTable::prepareActivations(loaded.instance(kBase));
    ScopeTypeChain* scope = activation->declaringScope();
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->traits(), activation);
    EXPECT_EQ(scope->fullSize(), scope->size() + 1) << "the activation is the method's own extra scope";
    EXPECT_EQ(method->activationTraits(), activation);
    EXPECT_EQ(unused->declaringScope(), nullptr);
    // Comparing by pointer shows that a second call keeps the chain and does not build an equal
    // one.
    VTable::prepareActivations(loaded.instance(kBase));
    EXPECT_EQ(activation->declaringScope(), scope) << "prepared once";
}

TEST_F(VTableTest, SortedWordSearchGivesTheIndexOrTheComplementOfTheInsertionPoint) {
    Zunder::DataList<uint32_t> list(gc);
    // A miss gives the complement of the insertion point, which is negative even for position 0,
    // where ~0 is -1. For 5 in 1, 3, 7 the place is index 2 and the result ~2 = -3; complementing
    // it again gives back 2. The words must be in ascending order.
    EXPECT_EQ(VTable::findSortedWord(list, 5), ~0);
    for (uint32_t word : {1u, 3u, 7u}) list.add(word);
    struct Case {
        uint64_t value;
        int32_t result;
    };
    for (const Case& c : {Case{5, ~2}, Case{1, 0}, Case{3, 1}, Case{7, 2}, Case{0, ~0}, Case{8, ~3}})
        EXPECT_EQ(VTable::findSortedWord(list, c.value), c.result) << c.value;
}

// The class objects a specialised Vector is made from: Vector$object's and Class's, each
// over a linked class table whose instance table is set, registered as builtin classes
// 11 and 1; and the generic Vector class's table.
class VectorVTableTest : public TraitsTest {
protected:
    // The block environment comes first, because each scope chain made while linking refers to it.
    // The template and Class are registered with the toplevel, where the specialisation looks them
    // up; the generic class is used through its table alone and needs no object.
    void SetUp() override {
        TraitsTest::SetUp();
        abcEnv = keep(AbcEnv::create(gc, builtinPool, nullptr));
        vectorNs = builtinType(kBuiltinTypeVector)->ns();
        templateClass = classObject(Toplevel::BuiltinClassId(11), "Vector$object$",
                                    builtinType(kBuiltinTypeVectorObject));
        classObject(Toplevel::BuiltinClassId(1), "Class$", newType("Class", objectType, kSealed));
        genericClass = linkedClassTable("Vector$", builtinType(kBuiltinTypeVector));
        element = defineType(builtinPool, publicNs(), "Element");
    }
    // A class table over a class type of the builtin pool, and its instance table, both
    // with initializers and linked.
    VTable* linkedClassTable(const char* className, Traits* instanceType) {
        Traits* classType = keep(Traits::create(core, nullptr, 48, 48, Traits::kClassRole));
        classType->setName(instanceType->ns(), interned(className));
        classType->setPool(builtinPool);
        classType->setInstanceTraits(instanceType);
        classType->setInit(new (gc) MethodInfo(classType));
        // A builtin instance type may already have its initializer, which is then kept; the class
        // type is new here and gets one unconditionally.
        if (!instanceType->init()) instanceType->setInit(new (gc) MethodInfo(instanceType));
        VTable* classTable = keep(VTable::create(classType, nullptr, toplevel));
        VTable* instanceTable = keep(VTable::create(instanceType, nullptr, toplevel));
        // The class table leads to the instance table through this pointer, and the tests reach
        // the instance side by ivtable() alone.
        classTable->setIvtable(instanceTable);
        classTable->resolve(keep(ScopeChain::create(gc, classTable, abcEnv, nullptr, nullptr, publicNs())));
        instanceTable->resolve(
            keep(ScopeChain::create(gc, instanceTable, abcEnv, nullptr, nullptr, publicNs())));
        return classTable;
    }
    // The object is registered under its id so that toplevel->builtinClass(id) finds it, and
    // through its vtable both of the type's tables.
    ScriptObject* classObject(Toplevel::BuiltinClassId id, const char* className, Traits* instanceType) {
        VTable* table = linkedClassTable(className, instanceType);
        ScriptObject* object = keep(makeObject(table));
        toplevel->setBuiltinClass(id, object);
        return object;
    }

    AbcEnv* abcEnv = nullptr;
    Namespace* vectorNs = nullptr;
    ScriptObject* templateClass = nullptr;
    VTable* genericClass = nullptr;
    Traits* element = nullptr;
};

TEST_F(VectorVTableTest, AVectorOfATypeGetsAClassTableOverTheTemplatesTables) {
    // Two tables result. The class table takes the given name with $ added and has Class's
    // instance table as its base; its ivtable() describes the vectors themselves and has the
    // template's instance table as its base.
    VTable* made = genericClass->newParameterizedVTable(element, interned("Vector.<Element>"));
    VTable* templateInstances = templateClass->vtable()->ivtable();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(textOf(made->traits()->name()), "Vector.<Element>$");
    EXPECT_EQ(made->traits()->ns(), vectorNs);
    EXPECT_EQ(made->traits()->role(), Traits::kRtRole);
    EXPECT_EQ(made->base(), toplevel->builtinClass(1)->vtable()->ivtable());
    EXPECT_TRUE(made->isLinked());

    VTable* instances = made->ivtable();
    ASSERT_NE(instances, nullptr);
    EXPECT_TRUE(instances->isLinked());
    EXPECT_EQ(instances->base(), templateInstances);
    EXPECT_EQ(instances->init(), templateInstances->init()) << "instances are initialised as the template's";
    EXPECT_EQ(instances->traits()->paramTraits(), element);
    EXPECT_EQ(instances->traits()->base(), builtinType(kBuiltinTypeVectorObject));
    EXPECT_TRUE(instances->traits()->isResolved());

    // The instance type is made once for its pool.
    VTable* again = genericClass->newParameterizedVTable(element, interned("Vector.<Element>"));
    EXPECT_EQ(again->ivtable()->traits(), instances->traits());
}

}  // namespace
}  // namespace Quenvar

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/vm/ScriptObjectTestSupport.h"
#include "tests/vm/ToplevelTestSupport.h"
#include "tests/vm/TraitsTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/core/ErrorId.h"
#include "vm/core/GCOutputStream.h"
#include "vm/core/Multiname.h"
#include "vm/core/NameBindingTable.h"
#include "vm/core/NamespaceSet.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/ScopeChain.h"

namespace Quenvar {
namespace {

// ----- class aliases

TEST_F(ToplevelTest, AliasRegistrationAndLookup) {
    Traits* fooType = newType("Foo", objectType, kSealed);
    ClassClosure* foo = newClass(fooType, "Foo$");
    EXPECT_EQ(textOf(toplevel->getAliasFromClass(fooType)), "");
    EXPECT_EQ(toplevel->getClassFromAlias(kept("com.Foo")), objectClass);

    Toplevel::registerClassAlias(global, kept("com.Foo"), foo);
    EXPECT_EQ(Toplevel::getClassByAlias(global, kept("com.Foo")), foo);
    EXPECT_EQ(toplevel->getClassFromAlias(kept("com.Foo")), foo);
    EXPECT_EQ(textOf(toplevel->getAliasFromClass(fooType)), "com.Foo");

    // A second class under the same alias takes the alias from the first.
    Traits* barType = newType("Bar", objectType, kSealed);
    ClassClosure* bar = newClass(barType, "Bar$");
    Toplevel::registerClassAlias(global, kept("com.Foo"), bar);
    EXPECT_EQ(Toplevel::getClassByAlias(global, kept("com.Foo")), bar);
    EXPECT_EQ(textOf(toplevel->getAliasFromClass(barType)), "com.Foo");
    EXPECT_EQ(textOf(toplevel->getAliasFromClass(fooType)), "");
}

TEST_F(ToplevelTest, AliasArgumentErrors) {
    ClassClosure* foo = newClass(newType("Foo", objectType, kSealed), "Foo$");
    struct Case {
        std::function<void()> body;
        int classId;
        int32_t errorId;
        std::string named;
    };
    const std::vector<Case> cases = {
        {[&] { Toplevel::registerClassAlias(global, kept("a"), nullptr); }, Toplevel::kTypeErrorClass, 2007,
         "classObject"},
        {[&] { Toplevel::registerClassAlias(global, nullptr, nullptr); }, Toplevel::kTypeErrorClass, 2007,
         "classObject"},
        {[&] { Toplevel::registerClassAlias(global, nullptr, foo); }, Toplevel::kTypeErrorClass, 2007,
         "aliasName"},
        {[&] { Toplevel::registerClassAlias(global, kept(""), foo); }, Toplevel::kArgumentErrorClass, 2085,
         "aliasName"},
        {[&] { Toplevel::registerClassAlias(global, kept("a"), global); }, Toplevel::kTypeErrorClass, 1034,
         ""},
        {[&] { Toplevel::getClassByAlias(global, nullptr); }, Toplevel::kTypeErrorClass, 2007, "aliasName"},
        {[&] { Toplevel::getClassByAlias(global, kept("")); }, Toplevel::kArgumentErrorClass, 2085,
         "aliasName"},
        {[&] { Toplevel::getClassByAlias(global, kept("no.Such")); }, Toplevel::kReferenceErrorClass, 1014,
         "no.Such"},
    };
    for (const Case& c : cases) {
        const Raised error = raised(c.body);
        EXPECT_EQ(error.classId, c.classId) << c.errorId;
        EXPECT_EQ(error.errorId, c.errorId);
        EXPECT_NE(error.message.find(c.named), std::string::npos) << error.message;
    }
}

TEST_F(ToplevelTest, AliasesAreScopedByTheCallersDomainEnvironment) {
    auto* scoped = keep(new (gc) DomainToplevel(core));
    addErrorClass(scoped, Toplevel::kTypeErrorClass);
    ScriptObject* scopedGlobal = keep(makeObject(keep(VTable::create(objectType, nullptr, scoped))));
    Domain* baseDomain = keep(Domain::create(core, nullptr));
    DomainEnv* baseEnv = keep(DomainEnv::create(core, baseDomain, nullptr));
    DomainEnv* childEnv = keep(DomainEnv::create(core, keep(Domain::create(core, baseDomain)), baseEnv));
    DomainEnv* otherEnv = keep(DomainEnv::create(core, keep(Domain::create(core, nullptr)), nullptr));
    Traits* fooType = newType("Foo", objectType, kSealed);
    ClassClosure* foo = newClass(fooType, "Foo$", scoped);
    String* alias = core->internStringLatin1("com.Foo");

    scoped->callerDomainEnv = baseEnv;
    Toplevel::registerClassAlias(scopedGlobal, alias, foo);
    EXPECT_EQ(scoped->findClassByAlias(alias, true), foo);
    scoped->callerDomainEnv = childEnv;
    EXPECT_EQ(scoped->findClassByAlias(alias, true), foo) << "a base environment's registration is seen";
    scoped->callerDomainEnv = otherEnv;
    EXPECT_EQ(scoped->findClassByAlias(alias, true), nullptr);
    EXPECT_EQ(scoped->findClassByAlias(alias, false), foo) << "the toplevel's registration is the fallback";

    // Registering in an unrelated domain leaves the first class its alias.
    Traits* barType = newType("Bar", objectType, kSealed);
    ClassClosure* bar = newClass(barType, "Bar$", scoped);
    Toplevel::registerClassAlias(scopedGlobal, alias, bar);
    EXPECT_EQ(textOf(scoped->getAliasFromClass(fooType)), "com.Foo");
    EXPECT_EQ(scoped->findClassByAlias(alias, true), bar);
    scoped->callerDomainEnv = childEnv;
    EXPECT_EQ(Toplevel::getClassByAlias(scopedGlobal, alias), foo);

    // From the child, the base's registration is the previous one.
    Traits* bazType = newType("Baz", objectType, kSealed);
    Toplevel::registerClassAlias(scopedGlobal, alias, newClass(bazType, "Baz$", scoped));
    EXPECT_EQ(textOf(scoped->getAliasFromClass(fooType)), "");
    EXPECT_EQ(textOf(scoped->getAliasFromClass(bazType)), "com.Foo");
}

TEST_F(ToplevelTest, SharedObjectsAreRegisteredOncePerNativeIdentity) {
    int nativeA = 0;
    char nativeB[2] = {};
    ScriptObject* first = newObject(objectType);
    ScriptObject* second = newObject(objectType);
    EXPECT_EQ(toplevel->getSharedObject(&nativeA), nullptr);
    EXPECT_EQ(toplevel->getOrAddSharedObject(&nativeA, first), first);
    EXPECT_EQ(toplevel->getOrAddSharedObject(&nativeA, second), first);
    EXPECT_EQ(toplevel->getSharedObject(&nativeA), first);
    // Neighbouring addresses that share an aligned word stay apart.
    EXPECT_EQ(toplevel->getOrAddSharedObject(&nativeB[0], second), second);
    EXPECT_EQ(toplevel->getSharedObject(&nativeB[1]), nullptr);
}

// ----- properties without bindings

TEST_F(ToplevelTest, PrimitivePropertiesComeFromThePrototypeChain) {
    ScriptObject* stringPrototype = installPrimitiveClass(Toplevel::kStringClass, "String");
    stringPrototype->setAtomProperty(name("own"), intToAtom(1));
    objectPrototype->setAtomProperty(name("inherited"), intToAtom(2));
    const Atom abc = stringToAtom(interned("abc"));
    const Multiname own = publicName("own");
    const Multiname inherited = publicName("inherited");
    const Multiname missing = publicName("missing");
    EXPECT_EQ(toplevel->getproperty(abc, &own, nullptr), intToAtom(1));
    EXPECT_EQ(toplevel->getproperty(abc, &inherited, nullptr), intToAtom(2));
    EXPECT_EQ(toplevel->getPublicProperty(abc, kept("inherited")), intToAtom(2));
    const Raised error = raised([&] { toplevel->getproperty(abc, &missing, nullptr); });
    EXPECT_EQ(error.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(error.errorId, 1069);
    EXPECT_NE(error.message.find("missing"), std::string::npos) << error.message;
    // Without a prototype the name is simply missing.
    EXPECT_EQ(raised([&] { toplevel->getproperty(intToAtom(3), &own, nullptr); }).errorId, 1069);

    EXPECT_TRUE(toplevel->hasproperty(abc, &inherited, nullptr));
    EXPECT_FALSE(toplevel->hasproperty(abc, &missing, nullptr));
    EXPECT_EQ(toplevel->in(name("own"), abc), kTrueAtom);
    EXPECT_EQ(toplevel->in(name("missing"), abc), kFalseAtom);
}

TEST_F(ToplevelTest, NullUndefinedAndPrimitiveReceiversOfWrites) {
    const Multiname x = publicName("x");
    struct Case {
        std::function<void()> body;
        int32_t errorId;
    };
    const std::vector<Case> cases = {
        {[&] { toplevel->getproperty(kNullObjectAtom, &x, nullptr); }, 1009},
        {[&] { toplevel->getproperty(kUndefinedAtom, &x, nullptr); }, 1010},
        {[&] { toplevel->setproperty(kNullObjectAtom, &x, intToAtom(1), nullptr); }, 1009},
        {[&] { toplevel->setproperty(kUndefinedAtom, &x, intToAtom(1), nullptr); }, 1010},
        {[&] { toplevel->setproperty(stringToAtom(interned("s")), &x, intToAtom(1), nullptr); }, 1056},
        {[&] { toplevel->setproperty(kTrueAtom, &x, intToAtom(1), nullptr); }, 1056},
        {[&] { toplevel->hasproperty(kNullObjectAtom, &x, nullptr); }, 1009},
        {[&] { toplevel->in(name("x"), kUndefinedAtom); }, 1010},
        {[&] { toplevel->in(intToAtom(0), kNullObjectAtom); }, 1009},
        {[&] { toplevel->toPrototype(kNullObjectAtom); }, 1009},
        {[&] { toplevel->toTraits(kUndefinedAtom); }, 1010},
        {[&] { toplevel->toClassITraits(kNullObjectAtom); }, 1009},
        {[&] { toplevel->toClassITraits(objectPrototype->toAtom()); }, 1041},
        {[&] { toplevel->toClassITraits(intToAtom(1)); }, 1041},
    };
    for (const Case& c : cases) {
        const Raised error = raised(c.body);
        EXPECT_EQ(error.errorId, c.errorId) << &c - cases.data();
        EXPECT_EQ(error.classId,
                  c.errorId == 1056 ? Toplevel::kReferenceErrorClass : Toplevel::kTypeErrorClass);
    }
}

TEST_F(ToplevelTest, ObjectPropertiesGoToTheObject) {
    ScriptObject* object = newObject(objectType, objectPrototype);
    objectPrototype->setAtomProperty(name("up"), intToAtom(9));
    const Multiname x = publicName("x");
    const Multiname up = publicName("up");
    toplevel->setproperty(object->toAtom(), &x, intToAtom(5), object->vtable());
    EXPECT_EQ(toplevel->getproperty(object->toAtom(), &x, object->vtable()), intToAtom(5));
    toplevel->setPublicProperty(object->toAtom(), kept("y"), intToAtom(6));
    EXPECT_EQ(toplevel->getPublicProperty(object->toAtom(), kept("y")), intToAtom(6));
    EXPECT_TRUE(toplevel->hasproperty(object->toAtom(), &up, object->vtable()));
    object->setAtomProperty(intToAtom(7), kTrueAtom);
    EXPECT_EQ(toplevel->in(intToAtom(7), object->toAtom()), kTrueAtom);
    EXPECT_EQ(toplevel->in(name("7"), object->toAtom()), kTrueAtom);
    EXPECT_EQ(toplevel->in(intToAtom(8), object->toAtom()), kFalseAtom);
    EXPECT_EQ(toplevel->in(name("up"), object->toAtom()), kTrueAtom);
    EXPECT_EQ(toplevel->toPrototype(object->toAtom()), objectPrototype);
    EXPECT_EQ(toplevel->toTraits(object->toAtom()), objectType);
    EXPECT_EQ(toplevel->toClassITraits(objectClass->toAtom()), objectType);
}

TEST_F(ToplevelTest, MissingTypeErrorClassMakesNullReceiversVerifyErrors) {
    toplevel->setBuiltinClass(Toplevel::kTypeErrorClass, nullptr);
    const Raised error = raised([&] { toplevel->toTraits(kNullObjectAtom); });
    EXPECT_EQ(error.classId, Toplevel::kVerifyErrorClass);
    EXPECT_EQ(error.errorId, 1107);
}

TEST_F(ToplevelTest, InstanceofWalksThePrototypeChain) {
    Traits* fooType = newType("Foo", objectType, kDynamicType);
    ClassClosure* foo = newClass(fooType, "Foo$");
    foo->setPrototypePtr(newObject(objectType, objectPrototype));
    Atom argv[1] = {kNullObjectAtom};
    const Atom instance = foo->construct(0, argv);
    keep(atomObject(instance));
    EXPECT_EQ(toplevel->instanceof (instance, foo->toAtom()), kTrueAtom);
    EXPECT_EQ(toplevel->instanceof (instance, objectClass->toAtom()), kTrueAtom);
    EXPECT_EQ(toplevel->instanceof (objectPrototype->toAtom(), foo->toAtom()), kFalseAtom);
    EXPECT_EQ(toplevel->instanceof (kNullObjectAtom, objectClass->toAtom()), kFalseAtom);
    EXPECT_EQ(toplevel->instanceof (kNullStringAtom, objectClass->toAtom()), kFalseAtom);
    // A primitive's prototype is its class's.
    installPrimitiveClass(Toplevel::kNumberClass, "Number");
    EXPECT_EQ(toplevel->instanceof (intToAtom(1), objectClass->toAtom()), kTrueAtom);
    // A class without a prototype has no instances.
    ClassClosure* bare = newClass(newType("Bare", objectType, kSealed), "Bare$");
    EXPECT_EQ(toplevel->instanceof (instance, bare->toAtom()), kFalseAtom);

    const Raised undefinedLeft =
        raised([&] { toplevel->instanceof (kUndefinedAtom, objectClass->toAtom()); });
    EXPECT_EQ(undefinedLeft.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(undefinedLeft.errorId, 1010);
    for (Atom right : {kNullObjectAtom, intToAtom(1), objectPrototype->toAtom()})
        EXPECT_EQ(raised([&] { toplevel->instanceof (instance, right); }).errorId, 1040);
}

// ----- properties with bindings

class ToplevelBindingTest : public ToplevelTest {
protected:
    void SetUp() override {
        ToplevelTest::SetUp();
        intType = newType("int", objectType, kSealed);
        intType->setBuiltinType(kBuiltinTypeInt);
        // One int slot, laid out by the fixture, and names for every binding kind.
        type = newType("Bound", objectType, kSealed, {{intType, kSlotInt}});
        const TraitsBindings::SlotEntry& slot = type->getTraitsBindings()->slot(0);
        NameBindingTable* names = keep(NameBindingTable::create(gc, 16));
        auto bind = [&](const char* text, Binding binding) {
            names->add(interned(text), publicNs(), binding);
        };
        bind("variable", makeBinding(kBindVar, 0));
        bind("constant", makeBinding(kBindConst, 0));
        bind("method", makeBinding(kBindMethod, 0));
        bind("getter", makeBinding(kBindGetter, 0));
        bind("setter", makeBinding(kBindSetter, 0));
        bind("both", makeBinding(kBindGetterSetter, 0));
        bind("four", Binding(4));
        names->add(interned("twice"), ns("a"), makeBinding(kBindVar, 0));
        names->add(interned("twice"), ns("b"), makeBinding(kBindConst, 0));
        TraitsBindings* bindings = TraitsBindings::create(gc, type, nullptr, 1, 0, names);
        bindings->setSlot(0, intType, slot.offset(), kSlotInt);
        bindings->setSlotAreaSize(type->getTraitsBindings()->slotAreaSize());
        type->setTraitsBindings(bindings);
        object = newObject(type);
    }
    Atom get(const char* text) {
        const Multiname n = publicName(text);
        return toplevel->getproperty(object->toAtom(), &n, object->vtable());
    }
    void set(const char* text, Atom value) {
        const Multiname n = publicName(text);
        toplevel->setproperty(object->toAtom(), &n, value, object->vtable());
    }

    Traits* intType = nullptr;
    Traits* type = nullptr;
    ScriptObject* object = nullptr;
};

TEST_F(ToplevelBindingTest, SlotsAreReadAndWrittenWithCoercion) {
    set("variable", stringToAtom(interned("41")));
    EXPECT_EQ(get("variable"), intToAtom(41));
    EXPECT_EQ(get("constant"), intToAtom(41));
    EXPECT_EQ(object->getSlotAtom(0), intToAtom(41));
    EXPECT_EQ(get("four"), kUndefinedAtom);
    set("four", intToAtom(1));
    EXPECT_EQ(object->getSlotAtom(0), intToAtom(41));
}

TEST_F(ToplevelBindingTest, WritesAndReadsThatTheBindingRefuses) {
    struct Case {
        std::function<void()> body;
        int32_t errorId;
        const char* named;
    };
    const std::vector<Case> cases = {
        {[&] { set("constant", intToAtom(1)); }, 1074, "constant"},
        {[&] { set("getter", intToAtom(1)); }, 1074, "getter"},
        {[&] { set("method", intToAtom(1)); }, 1037, "method"},
        {[&] { get("setter"); }, 1077, "setter"},
    };
    for (const Case& c : cases) {
        const Raised error = raised(c.body);
        EXPECT_EQ(error.classId, Toplevel::kReferenceErrorClass) << c.named;
        EXPECT_EQ(error.errorId, c.errorId) << c.named;
        EXPECT_NE(error.message.find(c.named), std::string::npos) << error.message;
        EXPECT_NE(error.message.find("Bound"), std::string::npos) << error.message;
    }
    EXPECT_EQ(object->getSlotAtom(0), intToAtom(0));
}

TEST_F(ToplevelBindingTest, HasPropertyAndInSeeBindings) {
    for (const char* text : {"variable", "constant", "method", "getter", "setter", "both"}) {
        const Multiname n = publicName(text);
        EXPECT_TRUE(toplevel->hasproperty(object->toAtom(), &n, object->vtable())) << text;
        EXPECT_EQ(toplevel->in(name(text), object->toAtom()), kTrueAtom) << text;
    }
    const Multiname four = publicName("four");
    EXPECT_FALSE(toplevel->hasproperty(object->toAtom(), &four, object->vtable()));
    const Multiname missing = publicName("missing");
    EXPECT_FALSE(toplevel->hasproperty(object->toAtom(), &missing, object->vtable()));
}

TEST_F(ToplevelBindingTest, BindingLookupTakesOnlyPlainNamesAndRefusesAmbiguity) {
    const Multiname variable = publicName("variable");
    EXPECT_EQ(toplevel->getBindingInTraits(type, &variable), makeBinding(kBindVar, 0));
    const Multiname attribute(publicNs(), interned("variable"), true);
    EXPECT_EQ(toplevel->getBindingInTraits(type, &attribute), kNoBinding);
    Multiname runtime = publicName("variable");
    runtime.setRuntimeName(true);
    EXPECT_EQ(toplevel->getBindingInTraits(type, &runtime), kNoBinding);

    NamespaceSet* set = keep(NamespaceSet::create(gc, 2));
    set->setNsAt(0, ns("a"));
    set->setNsAt(1, ns("b"));
    const Multiname twice(set, interned("twice"));
    const Raised error = raised([&] { toplevel->getBindingInTraits(type, &twice); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1008);
    EXPECT_NE(error.message.find("twice"), std::string::npos) << error.message;
}

// A resolved type's answers are remembered: asked again, in any order and across a
// collection, every name answers as it did first, a name in another namespace or
// another type answers for itself, and an ambiguous name raises every time.
TEST_F(ToplevelBindingTest, RepeatedLookupsInAResolvedTypeAnswerAsTheFirst) {
    type->setFlag(Traits::kResolved, true);
    Traits* other = newType("Other", objectType, kSealed);
    other->setFlag(Traits::kResolved, true);
    NamespaceSet* set = keep(NamespaceSet::create(gc, 2));
    set->setNsAt(0, ns("a"));
    set->setNsAt(1, ns("b"));
    const Multiname variable = publicName("variable");
    const Multiname method = publicName("method");
    const Multiname twiceInA(ns("a"), interned("twice"));
    const Multiname twiceInB(ns("b"), interned("twice"));
    const Multiname twiceInPublic = publicName("twice");
    const Multiname twiceInBoth(set, interned("twice"));
    struct Case {
        Traits* in;
        const Multiname* name;
        Binding expected;
    };
    const Case cases[] = {
        {type, &variable, makeBinding(kBindVar, 0)},
        {type, &method, makeBinding(kBindMethod, 0)},
        {other, &variable, kNoBinding},
        {type, &twiceInA, makeBinding(kBindVar, 0)},
        {type, &twiceInB, makeBinding(kBindConst, 0)},
        {type, &twiceInPublic, kNoBinding},
    };
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << textOf(c.in->name()) << " "
                                            << textOf(c.name->getName()));
            EXPECT_EQ(toplevel->getBindingInTraits(c.in, c.name), c.expected);
        }
        EXPECT_EQ(raised([&] { toplevel->getBindingInTraits(type, &twiceInBoth); }).errorId, 1008);
        gc->collect();
    }
}

// ----- E4X names

TEST_F(ToplevelTest, E4XNamesSearchTheDefaultXmlNamespaceToo) {
    // With no code running the default XML namespace is the public one.
    Namespace* dxns = toplevel->defaultXmlNamespace();
    ASSERT_EQ(dxns, publicNs());
    Namespace* a = ns("a");
    Namespace* b = ns("b");
    auto setOf = [&](std::vector<Namespace*> members) {
        NamespaceSet* set = keep(NamespaceSet::create(gc, uint32_t(members.size())));
        for (uint32_t i = 0; i < members.size(); ++i) set->setNsAt(i, members[i]);
        return set;
    };
    auto membersOf = [](const Multiname& name) {
        std::vector<Namespace*> members;
        for (uint32_t i = 0; i < name.namespaceCount(); ++i) members.push_back(name.getNamespace(i));
        return members;
    };
    Multiname out;

    const Multiname qualified(a, interned("x"));
    toplevel->coerceE4XMultiname(&qualified, out);
    EXPECT_EQ(membersOf(out), std::vector<Namespace*>{a});
    EXPECT_EQ(out.getName(), interned("x"));

    const Multiname twoOthers(setOf({a, b}), interned("x"));
    toplevel->coerceE4XMultiname(&twoOthers, out);
    EXPECT_TRUE(out.isNamespaceSet());
    EXPECT_EQ(membersOf(out), (std::vector<Namespace*>{a, b, dxns}));
    EXPECT_TRUE(out.containsAnyPublicNamespace());
    keep(out.getNamespaceSet());

    NamespaceSet* withDxns = setOf({a, dxns});
    const Multiname alreadyThere(withDxns, interned("x"));
    toplevel->coerceE4XMultiname(&alreadyThere, out);
    EXPECT_EQ(out.getNamespaceSet(), withDxns);

    const Multiname onlyDxns(setOf({dxns}), interned("x"));
    toplevel->coerceE4XMultiname(&onlyDxns, out);
    EXPECT_FALSE(out.isNamespaceSet());
    EXPECT_EQ(out.getNamespace(), dxns);

    struct NameCase {
        const char* name;
        bool attribute;
        const char* expected;  // null: any name
        bool expectedAttribute;
    };
    const NameCase names[] = {
        {"x", false, "x", false},     {"*", false, nullptr, false}, {"@x", false, "x", true},
        {"@*", false, nullptr, true}, {"@x", true, "@x", true},     {"x", true, "x", true},
    };
    for (const NameCase& c : names) {
        const Multiname in(a, interned(c.name), c.attribute);
        toplevel->coerceE4XMultiname(&in, out);
        EXPECT_EQ(out.getName(), c.expected ? interned(c.expected) : nullptr) << c.name;
        EXPECT_EQ(out.isAttribute(), c.expectedAttribute) << c.name;
    }
}

// ----- accessors and slots of a block's types

// What the last accessor call was given.
struct AccessorCall {
    MethodEnv* env = nullptr;
    int32_t argc = -1;
    Atom receiver = 0;
    Atom argument = 0;
};
AccessorCall lastCall;

Atom toplevelRecordingEntry(MethodEnv* env, int32_t argc, Atom* argv) {
    lastCall = {env, argc, argv[0], argc > 0 ? argv[1] : 0};
    return intToAtom(42);
}

class ToplevelAccessorTest : public TraitsHierarchyTest {
protected:
    void SetUp() override {
        TraitsHierarchyTest::SetUp();
        lastCall = {};
        loaded = build();
        abcEnv = keep(AbcEnv::create(gc, loaded.pool, nullptr));
        VTable* base = nullptr;
        for (Class type : {kBase, kMiddle, kLeaf}) {
            base = tables[type] = keep(VTable::create(loaded.instance(type), base, toplevel));
            tables[type]->resolve(
                keep(ScopeChain::create(gc, tables[type], abcEnv, nullptr, nullptr, publicNs())));
        }
        for (uint32_t index : {baseGetName, middleSetName, leafGetName})
            methodAt(loaded, index)->atomEntry = &toplevelRecordingEntry;
    }
    ScriptObject* instanceOf(Class type) {
        VTable* vtable = tables[type];
        return keep(new (gc, vtable->traits()->totalSize() - sizeof(ScriptObject))
                        ScriptObject(vtable, nullptr));
    }
    Atom get(ScriptObject* object, const char* text) {
        const Multiname n(publicNs(), interned(text));
        return toplevel->getproperty(object->toAtom(), &n, object->vtable());
    }
    void set(ScriptObject* object, const char* text, Atom value) {
        const Multiname n(publicNs(), interned(text));
        toplevel->setproperty(object->toAtom(), &n, value, object->vtable());
    }

    Loaded loaded;
    AbcEnv* abcEnv = nullptr;
    VTable* tables[4] = {};
};

TEST_F(ToplevelAccessorTest, GettersAndSettersRunWithTheObjectAsReceiver) {
    ScriptObject* middle = instanceOf(kMiddle);
    EXPECT_EQ(get(middle, "name"), intToAtom(42));
    ASSERT_NE(lastCall.env, nullptr);
    EXPECT_EQ(lastCall.env->method(), methodAt(loaded, baseGetName));
    EXPECT_EQ(lastCall.argc, 0);
    EXPECT_EQ(lastCall.receiver, middle->toAtom());

    const Atom text = name("text");
    set(middle, "name", text);
    ASSERT_NE(lastCall.env, nullptr);
    EXPECT_EQ(lastCall.env->method(), methodAt(loaded, middleSetName));
    EXPECT_EQ(lastCall.argc, 1);
    EXPECT_EQ(lastCall.receiver, middle->toAtom());
    EXPECT_EQ(lastCall.argument, text);

    // The override answers on the subclass.
    ScriptObject* leaf = instanceOf(kLeaf);
    get(leaf, "name");
    EXPECT_EQ(lastCall.env->method(), methodAt(loaded, leafGetName));
    EXPECT_EQ(lastCall.receiver, leaf->toAtom());
}

TEST_F(ToplevelAccessorTest, SlotsConstantsAndMethodsOfABlockType) {
    ScriptObject* base = instanceOf(kBase);
    set(base, "count", name("7"));
    EXPECT_EQ(get(base, "count"), intToAtom(7));
    set(base, "ratio", intToAtom(3));
    EXPECT_EQ(core->toNumber(get(base, "ratio")), 3.0);
    struct Case {
        std::function<void()> body;
        int32_t errorId;
    };
    const std::vector<Case> cases = {
        {[&] { set(base, "name", intToAtom(1)); }, 1074},
        {[&] { set(base, "limit", intToAtom(1)); }, 1074},
        {[&] { set(base, "describe", intToAtom(1)); }, 1037},
        {[&] { get(base, "missing"); }, 1069},
        {[&] { set(base, "missing", intToAtom(1)); }, 1056},
    };
    for (const Case& c : cases) {
        const Raised error = raised(c.body);
        EXPECT_EQ(error.classId, Toplevel::kReferenceErrorClass) << c.errorId;
        EXPECT_EQ(error.errorId, c.errorId);
        EXPECT_NE(error.message.find("Base"), std::string::npos) << error.message;
    }
    EXPECT_EQ(lastCall.env, nullptr) << "no accessor ran";
}

// ----- bytecode integers and raising

TEST_F(ToplevelTest, ReadU30Table) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
        size_t length;
    };
    const std::vector<Case> cases = {
        {{0x00}, 0, 1},
        {{0x7F, 0xFF}, 127, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x03}, (1u << 30) - 1, 5},
        {{0x80, 0x80, 0x80, 0x80, 0x00, 0x7F}, 0, 5},
    };
    for (const Case& c : cases) {
        const uint8_t* position = c.bytes.data();
        EXPECT_EQ(toplevel->readU30(position), c.value);
        EXPECT_EQ(size_t(position - c.bytes.data()), c.length);
    }
    for (std::vector<uint8_t> bytes : {std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80, 0x04},
                                       std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}) {
        const Raised error = raised([&] {
            const uint8_t* position = bytes.data();
            toplevel->readU30(position);
        });
        EXPECT_EQ(error.classId, Toplevel::kVerifyErrorClass);
        EXPECT_EQ(error.errorId, 1107);
    }
}

TEST_F(ToplevelTest, NamedErrors) {
    const Raised nullArgument = raised([&] { toplevel->throwNullArgumentError("target"); });
    EXPECT_EQ(nullArgument.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(nullArgument.errorId, 2007);
    EXPECT_NE(nullArgument.message.find("Parameter target must be non-null."), std::string::npos)
        << nullArgument.message;
    const Raised withName =
        raised([&] { toplevel->throwTypeErrorWithName(ErrorId::AmbiguousBinding, "someName"); });
    EXPECT_EQ(withName.classId, Toplevel::kTypeErrorClass);
    EXPECT_NE(withName.message.find("someName is ambiguous"), std::string::npos) << withName.message;
}

// Writes what the console is given to standard error, where a death test reads it.
class StandardErrorStream : public GCOutputStream {
public:
    bool gcTrace(Zunder::GC*, size_t) override { return false; }
    void write(const char* text) override { std::fputs(text, stderr); }
    void write(const char* bytes, size_t length) override { std::fwrite(bytes, 1, length, stderr); }
};

TEST_F(ToplevelTest, VerifyOnlyCoreReportsAndExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            core->setConsoleStream(new (gc) StandardErrorStream());
            core->verifyOnly = true;
            toplevel->throwVerifyError(ErrorId::CorruptAbc);
        },
        ::testing::ExitedWithCode(1), "VERIFY FAILED: Error #1107: The ABC data is corrupt");
}

}  // namespace
}  // namespace Quenvar

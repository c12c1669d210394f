/*
 * Writes small class hierarchies as ABC blocks, loads them and checks the traits that result: slot
 * offsets, method indices, override and interface rules, metadata, names and the tracing of slots.
 * A test edits the declared classes or fills a writer, loads the block into a pool, usually
 * resolves a type, and reads its TraitsBindings. Edits have to come before the load. Some faults
 * are raised by the load and others by resolve, so the tests differ in which of the two calls they
 * wrap in raised. Resolving a type resolves its bases first, which is why many tests resolve just
 * the most derived one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/vm/CapturingStream.h"
#include "tests/vm/TraitsTestSupport.h"
#include "vm/abc/TraitsMetadata.h"
#include "vm/core/QCache.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/VerboseOptions.h"

namespace Quenvar {
namespace {

using abcgen::NamespaceKind;
using abcgen::Trait;
using abcgen::InstanceFlag::Interface;
using abcgen::InstanceFlag::Sealed;
using abcgen::TraitAttribute::Final;
using abcgen::TraitAttribute::Override;
using Class = TraitsHierarchyTest::Class;
// These indices select a class before the load, in classes and nativeSizes, and its type after it,
// in loaded.instance.
constexpr Class kIShape = TraitsHierarchyTest::kIShape;
constexpr Class kBase = TraitsHierarchyTest::kBase;
constexpr Class kMiddle = TraitsHierarchyTest::kMiddle;
constexpr Class kLeaf = TraitsHierarchyTest::kLeaf;

// Within one type, 4-byte slots come first, then pointers, then doubles, whatever the order of the
// traits. Base's slots 0, 3 and 5 take 32, 36 and 40 and end at 44; pointers need a multiple of 8,
// so slot 1 goes to 48 and slot 4 to 56, and the double in slot 2 to 64.
TEST_F(TraitsHierarchyTest, SlotsFillTheThreeAreasInTraitOrderAcrossTheHierarchy) {
    Loaded loaded = build();
    Traits* leaf = loaded.instance(kLeaf);
    leaf->resolve(toplevel);
    struct Case {
        uint32_t slot;
        uint32_t offset;
        SlotStorageKind kind;
    };
    // Base starts at Object's table offset 32: ints, then pointers at 48, then the double
    // at 64. Middle starts at Base's end, 72; Leaf at Middle's, 88.
    const Case cases[] = {{0, 32, kSlotInt},     {1, 48, kSlotString}, {2, 64, kSlotDouble},
                          {3, 36, kSlotBoolean}, {4, 56, kSlotAtom},   {5, 40, kSlotUint},
                          {6, 80, kSlotDouble},  {7, 72, kSlotAtom},   {8, 88, kSlotBoolean}};
    TraitsBindings* bindings = leaf->getTraitsBindings();
    ASSERT_TRUE(bindings->isLaidOut());
    ASSERT_EQ(bindings->slotCount(), 9u);
    for (const Case& c : cases) {
        EXPECT_EQ(bindings->slot(c.slot).offset(), c.offset) << c.slot;
        EXPECT_EQ(bindings->slot(c.slot).kind(), c.kind) << c.slot;
    }
    EXPECT_EQ(bindings->slotType(1), builtinType(kBuiltinTypeString));
    // A null slot type means untyped, which is why slot 4 is stored as an atom.
    EXPECT_EQ(bindings->slotType(4), nullptr);

    struct Size {
        Class type;
        uint32_t slots, methods, total, table;
    };
    // A table offset of 0 means the type has no dynamic table. Leaf's Boolean at 88 ends at 92,
    // rounded up to 96, where its table starts; the table's 16 bytes bring the total to 112. Base
    // and Middle are resolved here although the test resolved Leaf alone.
    for (const Size& s : {Size{kBase, 6, 4, 72, 0}, Size{kMiddle, 8, 5, 88, 0}, Size{kLeaf, 9, 5, 112, 96}}) {
        Traits* type = loaded.instance(s.type);
        EXPECT_TRUE(type->isResolved()) << s.type;
        EXPECT_EQ(type->getTraitsBindings()->slotCount(), s.slots) << s.type;
        EXPECT_EQ(type->getTraitsBindings()->methodCount(), s.methods) << s.type;
        EXPECT_EQ(type->totalSize(), s.total) << s.type;
        EXPECT_EQ(type->dynamicTableOffset(), s.table) << s.type;
    }
    // Leaf's one Boolean rounds the slot area up to a multiple of 8.
    EXPECT_EQ(bindings->slotAreaSize(), 64u);
}

// A class whose native part is larger than its base's keeps its own slots inside that
// part; when the block's slots do not fit there, the object still covers all of them.
TEST_F(TraitsHierarchyTest, ANativePartTooSmallForTheSlotsStillCoversThem) {
    // Base's slots already run to 72 when they start at 32, so a native part of 40 bytes cannot
    // hold Middle's slots, which follow them.
    nativeSizes[kMiddle] = 40;
    Loaded loaded = build();
    Traits* middle = loaded.instance(kMiddle);
    middle->resolve(toplevel);
    EXPECT_EQ(middle->instanceSize(), 40u);
    const TraitsBindings* bindings = middle->getTraitsBindings();
    // Counts 8 bytes for each slot, the widest storage. That overstates the 4-byte ones, but they
    // lie ahead of the pointers and doubles and so do not decide the maximum.
    uint32_t end = 0;
    for (uint32_t i = 0; i < bindings->slotCount(); ++i)
        end = std::max(end, uint32_t(bindings->slot(i).offset()) + 8);
    EXPECT_GT(end, 40u) << "Middle's slots follow Base's";
    EXPECT_GE(middle->totalSize(), end);
}

// A getter and setter pair owns two neighbouring indices, getter first, and its binding holds the
// getter's index. Derived types keep the numbers of their base, so a call made through Base's
// index 3 runs leafDescribe on a Leaf.
TEST_F(TraitsHierarchyTest, AccessorsTakeTwoIndicesAndOverridesReuseTheBasesIndex) {
    Loaded loaded = build();
    loaded.instance(kLeaf)->resolve(toplevel);
    Traits* base = loaded.instance(kBase);
    Traits* middle = loaded.instance(kMiddle);
    Traits* leaf = loaded.instance(kLeaf);
    String* name = interned("name");
    Namespace* ns = publicNs();

    // A getter with no setter still owns index 2 for the setter; describe comes after it.
    EXPECT_EQ(base->getTraitsBindings()->findBinding(name, ns), makeBinding(kBindGetter, 1));
    EXPECT_EQ(base->getTraitsBindings()->findBinding(interned("describe"), ns), makeBinding(kBindMethod, 3));
    // The setter beside the base's getter needs no override attribute and fills index 2.
    EXPECT_EQ(middle->getTraitsBindings()->findBinding(name, ns), makeBinding(kBindGetterSetter, 1));
    EXPECT_EQ(middle->getTraitsBindings()->findBinding(interned("scale"), ns), makeBinding(kBindMethod, 4));
    EXPECT_EQ(leaf->getTraitsBindings()->findBinding(name, ns), makeBinding(kBindGetterSetter, 1));
    EXPECT_EQ(leaf->getTraitsBindings()->findBinding(interned("describe"), ns), makeBinding(kBindMethod, 3));
    // Leaf's method table still holds baseArea here, so the inherited binding keeps Base's index
    // 0.
    EXPECT_EQ(leaf->getTraitsBindings()->findBinding(interned("area"), ns), makeBinding(kBindMethod, 0));

    struct Case {
        Class type;
        // Base's index 2 is the reserved setter half of name, so its method is null and shows up
        // as -1 until Middle fills it.
        std::vector<int> methods;  // method ids by index, -1 for none
    };
    const Case cases[] = {
        {kBase, {int(baseArea), int(baseGetName), -1, int(baseDescribe)}},
        {kMiddle,
         {int(baseArea), int(baseGetName), int(middleSetName), int(middleDescribe), int(middleScale)}},
        {kLeaf, {int(baseArea), int(leafGetName), int(middleSetName), int(leafDescribe), int(middleScale)}},
    };
    for (const Case& c : cases) {
        TraitsBindings* bindings = loaded.instance(c.type)->getTraitsBindings();
        // Stops the test on a mismatch, because the loop below uses one index for both tables.
        ASSERT_EQ(bindings->methodCount(), c.methods.size());
        for (uint32_t i = 0; i < c.methods.size(); ++i) {
            MethodInfo* method = bindings->method(i);
            EXPECT_EQ(method ? method->methodId() : -1, c.methods[i]) << c.type << " index " << i;
        }
    }
    // The type a binding gives.
    TraitsBindings* bindings = leaf->getTraitsBindings();
    // An accessor binding gives the type of the value it yields, here String, while a method
    // binding such as area gives null.
    EXPECT_EQ(bindings->typeOfBinding(bindings->findBinding(name, ns)), builtinType(kBuiltinTypeString));
    EXPECT_EQ(bindings->typeOfBinding(bindings->findBinding(interned("ratio"), ns)),
              builtinType(kBuiltinTypeNumber));
    EXPECT_EQ(bindings->typeOfBinding(bindings->findBinding(interned("area"), ns)), nullptr);
}

TEST_F(TraitsHierarchyTest,
       InterfaceMembersImplementedUnderThePublicNameAreBoundUnderTheInterfacesNamespace) {
    // Base declares area and name as public. Resolving it binds the same indices under the
    // interface's namespace too, so a lookup through IShape lands on method 0 and getter 1 without
    // a second entry in the method table.
    Loaded loaded = build();
    Traits* base = loaded.instance(kBase);
    Traits* shape = loaded.instance(kIShape);
    base->resolve(toplevel);
    Namespace* interfaceNs = loaded.pool->namespaceAt(shapeNs);
    EXPECT_EQ(base->getTraitsBindings()->findBinding(interned("area"), interfaceNs),
              makeBinding(kBindMethod, 0));
    EXPECT_EQ(base->getTraitsBindings()->findBinding(interned("name"), interfaceNs),
              makeBinding(kBindGetter, 1));
    EXPECT_TRUE(base->flags() & Traits::kHasInterfaces);
    // Leaf gets the interface through Base, and the relation runs one way: the interface is no
    // subtype of its implementer.
    EXPECT_TRUE(loaded.instance(kLeaf)->subtypeOf(shape));
    EXPECT_FALSE(shape->subtypeOf(base));
}

TEST_F(TraitsHierarchyTest, AClassMissingAnInterfaceMemberFailsToResolve) {
    // Erases by position, so the 6 has to follow any change in the order of Base's traits.
    classes[kBase].instance.traits.erase(classes[kBase].instance.traits.begin() + 6);  // area
    Loaded loaded = build();
    // The load outside raised has to succeed: whether a class implements its interfaces is settled
    // when it resolves.
    const Raised error = raised([&] { loaded.instance(kBase)->resolve(toplevel); });
    EXPECT_EQ(error.classId, Toplevel::kVerifyErrorClass);
    EXPECT_EQ(error.errorId, 1053);
}

// Each replacement keeps its name, its kind and the override attribute, so the load accepts it.
// The signatures are compared when the type resolves, which is where the error is expected.
TEST_F(TraitsHierarchyTest, OverridesWithOtherSignaturesFailToResolve) {
    struct Case {
        const char* what;
        std::function<void(TraitsHierarchyTest&)> change;
    };
    const Case cases[] = {
        {"another return type",
         [](TraitsHierarchyTest& t) {
             // Index 2 is describe in Middle. A changed return type alone is enough to refuse the
             // override, even with the same empty parameter list.
             t.classes[kMiddle].instance.traits[2] =
                 Trait::method(t.q("describe"), t.method({}, t.q("int")), Override);
         }},
        {"another parameter count",
         [](TraitsHierarchyTest& t) {
             t.classes[kMiddle].instance.traits[2] =
                 Trait::method(t.q("describe"), t.method({t.q("int")}), Override);
         }},
        {"a getter of another type",
         [](TraitsHierarchyTest& t) {
             // In Leaf index 2 is the getter of name, whose String type in Base the override must
             // repeat.
             t.classes[kLeaf].instance.traits[2] =
                 Trait::getter(t.q("name"), t.method({}, t.q("int")), Override);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declares the classes anew before each change, so a case does not inherit the edit of the
        // one before it. The change has to precede build, which turns the declarations into types.
        declareHierarchy();
        c.change(*this);
        Loaded loaded = build();
        // Resolving Leaf also reaches the two faults placed in Middle, since bases are resolved on
        // the way.
        const Raised error = raised([&] { loaded.instance(kLeaf)->resolve(toplevel); });
        EXPECT_EQ(error.classId, Toplevel::kVerifyErrorClass);
        EXPECT_EQ(error.errorId, 1053);
    }
}

// Faults the bindings check finds while the types are made, each one change to the
// hierarchy.
TEST_F(TraitsHierarchyTest, EachFaultOfTheTraitsIsRaisedWhenTheTypeIsChecked) {
    struct Case {
        const char* what;
        int errorId;
        const char* inMessage;
        std::function<void(TraitsHierarchyTest&)> change;
    };
    // The override attribute is checked in both directions: a member that replaces one of the base
    // must carry it, and a new member must not. The message names the member and a type; for the
    // slot id clash that type is Base, the owner of the slot, and not Middle, which declares the
    // new one.
    const Case cases[] = {
        {"a method replacing the base's without the override attribute", 1053, "describe in Middle",
         [](TraitsHierarchyTest& t) { t.classes[kMiddle].instance.traits[2].attributes = 0; }},
        {"the override attribute on a new method", 1053, "scale in Middle",
         [](TraitsHierarchyTest& t) { t.classes[kMiddle].instance.traits[4].attributes = Override; }},
        {"a getter with the override attribute and no base getter", 1053, "size in Middle",
         [](TraitsHierarchyTest& t) {
             // No base declares size, so there is nothing for the attribute to refer to.
             t.classes[kMiddle].instance.traits.push_back(
                 Trait::getter(t.q("size"), t.method({}, t.q("int")), Override));
         }},
        {"a method over a base getter", 1053, "name in Middle",
         [](TraitsHierarchyTest& t) {
             // An override must keep the kind of member: a method cannot take the place of a
             // getter, even with the attribute set.
             t.classes[kMiddle].instance.traits[3] = Trait::method(t.q("name"), t.middleSetName, Override);
         }},
        {"a method over a base slot", 1053, "count in Middle",
         [](TraitsHierarchyTest& t) {
             // The attribute applies to methods and accessors; count is a slot in Base and cannot
             // be overridden.
             t.classes[kMiddle].instance.traits.push_back(Trait::method(t.q("count"), t.method(), Override));
         }},
        {"a slot id inside the base's slots", 1053, "again in Base",
         [](TraitsHierarchyTest& t) {
             // Slot ids start at 1, so id 1 means slot 0, which Base already owns. Both classes
             // are in one pool, where such an id is taken at its word.
             t.classes[kMiddle].instance.traits.push_back(Trait::slot(t.q("again"), t.q("int"), {}, 1));
         }},
        {"an override of a final method", 1053, "describe in Middle",
         [](TraitsHierarchyTest& t) { t.classes[kBase].instance.traits[8].attributes = Final; }},
        {"an overriding setter beside a base getter", 1053, "name in Middle",
         [](TraitsHierarchyTest& t) { t.classes[kMiddle].instance.traits[3].attributes = Override; }},
        {"a getter with the override attribute over a base setter alone", 1053, "size in Leaf",
         [](TraitsHierarchyTest& t) {
             // Middle introduces the setter alone, so Leaf's getter is a new half of the pair. The
             // attribute is judged for each half, not for the name as a whole.
             t.classes[kMiddle].instance.traits.push_back(
                 Trait::setter(t.q("size"), t.method({t.q("int")}, t.q("void"))));
             t.classes[kLeaf].instance.traits.push_back(
                 Trait::getter(t.q("size"), t.method({}, t.q("int")), Override));
         }},
        {"a slot in an interface", 1057, "IShape can only contain methods",
         [](TraitsHierarchyTest& t) {
             t.classes[kIShape].instance.traits.push_back(Trait::slot(t.q("x"), 0));
         }},
        {"two slots of one name", 1107, "",
         [](TraitsHierarchyTest& t) {
             t.classes[kBase].instance.traits.push_back(Trait::slot(t.q("count"), 0));
         }},
        {"a getter named like the type's own method", 1107, "",
         [](TraitsHierarchyTest& t) {
             // Base already has describe as a method, and a type may not define one name twice,
             // even as different kinds of member.
             t.classes[kBase].instance.traits.push_back(
                 Trait::getter(t.q("describe"), t.method({}, t.q("int"))));
         }},
        {"a slot id above the trait count", 1107, "",
         [](TraitsHierarchyTest& t) { t.classes[kBase].instance.traits[0].slotId = 10; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        declareHierarchy();
        c.change(*this);
        // Feeds the writer by hand instead of calling build, so that loadTypes is the one call
        // inside raised.
        for (auto& entry : classes) w.addClass(entry.instance, entry.classInfo);
        const Raised error = raised([&] { loadTypes(w); });
        EXPECT_EQ(error.classId, Toplevel::kVerifyErrorClass);
        EXPECT_EQ(error.errorId, c.errorId);
        EXPECT_NE(error.message.find(c.inMessage), std::string::npos) << error.message;
    }
}

TEST_F(TraitsHierarchyTest, BindingsThatWereCollectedAreBuiltAgainTheSame) {
    Loaded loaded = build();
    loaded.instance(kLeaf)->resolve(toplevel);
    std::vector<std::vector<std::string>> before;
    // Records the contents as text, since the rebuilt bindings are new objects and comparing
    // pointers would say nothing.
    for (Traits* type : loaded.instances) before.push_back(describe(type));
    // The weak reference is held from root memory, so it can still be read after the collections
    // without itself keeping the bindings alive.
    auto** watched = static_cast<Zunder::GCWeakRef**>(gc->allocRCRoot(sizeof(void*)));
    *watched = gc->getWeakRef(loaded.instance(kLeaf)->getTraitsBindings());

    // Both caches are emptied before collecting, because a cached entry would keep its object
    // reachable and the weak reference would never clear.
    core->bindingsCache->flush();
    core->signatureCache->flush();
    gc->collect(false);
    gc->collect(false);
    EXPECT_EQ((*watched)->get(), nullptr) << "nothing but the cache kept the bindings alive";
    // Freed after the last read of the weak reference, which was reached through this memory.
    gc->freeRCRoot(watched);

    for (size_t i = 0; i < loaded.instances.size(); ++i)
        EXPECT_EQ(describe(loaded.instances[i]), before[i]) << i;
    // And the rebuilt bindings of a resolved type are laid out.
    EXPECT_TRUE(loaded.instance(kLeaf)->getTraitsBindings()->isLaidOut());
}

TEST_F(TraitsHierarchyTest, ASealedSubclassOfADynamicClassHasATableButOneOfXMLHasNot) {
    for (bool asXml : {false, true}) {
        declareHierarchy();
        // Appended last, so its type is the last of loaded.instances. It declares no slots, and
        // its layout therefore comes down to Leaf's end at 96, with or without the 16 bytes of
        // table.
        classes.push_back({});
        classes.back().instance.name = q("Sealed");
        classes.back().instance.superName = q("Leaf");
        classes.back().instance.flags = Sealed;
        classes.back().instance.initializer = method();
        classes.back().classInfo.initializer = method();
        Loaded loaded = build();
        Traits* sealed = loaded.instances.back();
        // The builtin type has to be set before resolve, which decides on the table while laying
        // out the object.
        if (asXml) sealed->setBuiltinType(kBuiltinTypeXML);
        sealed->resolve(toplevel);
        // For XML the offset is 0 and the size stays at 96; otherwise the inherited table sits at
        // 96 and ends at 112.
        EXPECT_EQ(sealed->dynamicTableOffset(), asXml ? 0u : 96u);
        EXPECT_EQ(sealed->totalSize(), asXml ? 96u : 112u);
    }
}

TEST_F(TraitsHierarchyTest, SlotInitializersAreSynthesizedOnlyForValuesTheStorageDoesNotHold) {
    Loaded loaded = build();
    // Base has an untyped slot, which always needs its value stored.
    MethodInfo* declared = loaded.instance(kBase)->init();
    // With the declared initializer cleared, whatever init returns after resolve was made by it.
    // The new method belongs to no entry of the block, hence the id -1.
    loaded.instance(kBase)->setInit(nullptr);
    loaded.instance(kLeaf)->resolve(toplevel);
    ASSERT_NE(loaded.instance(kBase)->init(), nullptr);
    EXPECT_NE(loaded.instance(kBase)->init(), declared);
    EXPECT_EQ(loaded.instance(kBase)->init()->methodId(), -1);
    // A synthesized method has to get through signature resolution like a declared one.
    loaded.instance(kBase)->init()->resolveSignature(toplevel);

    // Fresh storage reads as zero, which already means 0 for an int and false for a Boolean. NaN
    // is not all zero bits, so a Number slot would need a store; Middle's slots are therefore
    // turned into ints of value 0 before the load.
    declareHierarchy();
    // Middle's Number slot defaults to NaN, Leaf's Boolean to false.
    for (auto& trait : classes[kMiddle].instance.traits)
        if (trait.kind == abcgen::TraitKind::Slot) trait = Trait::slot(trait.name, q("int"), w.intDefault(0));
    Loaded again = build();
    // Clears both initializers, so a null afterwards shows that resolve added none.
    again.instance(kMiddle)->setInit(nullptr);
    again.instance(kLeaf)->setInit(nullptr);
    again.instance(kLeaf)->resolve(toplevel);
    EXPECT_EQ(again.instance(kMiddle)->init(), nullptr) << "int slots holding 0 need no initializer";
    EXPECT_EQ(again.instance(kLeaf)->init(), nullptr) << "a Boolean slot holding false needs none";
}

// Adds classes one by one to a writer, for tests that need other shapes than the fixed hierarchy.
// Types come out of loadTypes in the order they were added, so the first addClass is instance(0).
class TraitsBlockTest : public TraitsTest {
protected:
    void SetUp() override {
        TraitsTest::SetUp();
        pub = w.namespaceEntry(NamespaceKind::Package, "");
    }
    uint32_t q(const char* name) { return w.qname(pub, name); }
    uint32_t method() { return w.addMethod({}); }
    // The base and the interfaces are name indices of the writer, and a base of 0 means none. The
    // call also adds two methods, the instance and class initializers, so method ids move with
    // each class.
    void addClass(const char* name, uint32_t base, std::vector<Trait> traits, uint8_t flags = Sealed,
                  std::vector<uint32_t> interfaces = {}) {
        abcgen::InstanceInfo instance;
        instance.name = q(name);
        instance.superName = base;
        instance.flags = flags;
        instance.interfaces = std::move(interfaces);
        instance.initializer = method();
        instance.traits = std::move(traits);
        abcgen::ClassInfo classInfo;
        classInfo.initializer = method();
        w.addClass(instance, classInfo);
    }

    abcgen::AbcWriter w;
    // An index into the current w; a test that replaces the writer must ask for it again.
    uint32_t pub = 0;
};

TEST_F(TraitsBlockTest, AnIndexNoTraitDefinesBecomesAnUntypedPointerSlot) {
    // Ids count against the traits, so the class needs three of them.
    addClass("Gap", q("Object"),
             {Trait::slot(q("a"), q("int"), {}, 1), Trait::slot(q("c"), q("Number"), {}, 3),
              Trait::method(q("m"), method())});
    Loaded loaded = loadTypes(w);
    std::string console;
    core->setConsoleStream(keep(new (gc) CapturingStream(&console)));
    // The flag is on for the resolve alone, so the messages looked for below come from that call
    // and not from the load.
    core->verboseFlags = kVerboseTraits;
    loaded.instance(0)->resolve(toplevel);
    core->verboseFlags = 0;
    TraitsBindings* bindings = loaded.instance(0)->getTraitsBindings();
    ASSERT_EQ(bindings->slotCount(), 3u);
    // Ids 1 and 3 define slots 0 and 2. The int takes 32 to 36, the undefined slot 1 is laid out
    // as a pointer at the next multiple of 8, 40, and the Number follows at 48.
    EXPECT_EQ(bindings->slot(0).offset(), 32u);
    EXPECT_EQ(bindings->slot(1).offset(), 40u);
    EXPECT_EQ(bindings->slot(1).kind(), kSlotAtom);
    EXPECT_EQ(bindings->slotType(1), nullptr);
    EXPECT_EQ(bindings->slot(2).offset(), 48u);
    EXPECT_NE(console.find("WARNING: slot 1 on Gap, type:instance not defined by compiler.  Using *"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("Generate TraitsBindings for Gap, type:instance"), std::string::npos);
    EXPECT_NE(console.find("Resolved Gap, type:instance"), std::string::npos);
}

TEST_F(TraitsBlockTest, ASubclassInAnotherPoolNumbersItsSlotsAfterTheBases) {
    addClass("Remote", q("Object"), {Trait::slot(q("x"), q("int"), {}, 1)});
    Loaded first = loadTypes(w);

    // A new writer starts with empty tables, so the namespace is entered again before any name is
    // built from it.
    w = abcgen::AbcWriter();
    pub = w.namespaceEntry(NamespaceKind::Package, "");
    // Slot id 1 names the base's slot, which only the same pool could mean.
    addClass("Local", q("Remote"), {Trait::slot(q("y"), q("int"), {}, 1)});
    // Remote is not defined in this block, so its type from the first pool is handed in for the
    // name to resolve to.
    Loaded second = loadTypes(w, {first.instance(0)});
    Traits* local = second.instance(0);
    local->resolve(toplevel);
    // The declared id gives way to the next free number: x stays slot 0 and y becomes slot 1.
    // Remote's one int ends at 36, rounded up to 40, where y starts.
    EXPECT_EQ(local->getTraitsBindings()->findBinding(interned("y"), publicNs()), makeBinding(kBindVar, 1));
    EXPECT_EQ(local->getTraitsBindings()->slot(1).offset(), 40u);
}

TEST_F(TraitsBlockTest, AnOverrideOfAMethodOfObjectOnAClassReceiverIsAcceptedAndFlagged) {
    abcgen::AbcWriter& writer = w;
    const uint32_t rootMethod = writer.addMethod({});
    const uint32_t subMethod = writer.addMethod({});
    addClass("Root", 0, {Trait::method(q("f"), rootMethod)});
    addClass("Sub", q("Root"), {Trait::method(q("f"), subMethod, Override)});
    Loaded loaded = loadTypes(w);
    // Set after the load and before Sub resolves, since the override is compared with Root's
    // method at that point.
    loaded.instance(0)->setBuiltinType(kBuiltinTypeObject);
    loaded.instance(1)->resolve(toplevel);
    // The flag goes on the overriding method; the one it overrides stays unmarked.
    EXPECT_TRUE(loaded.pool->methods.get(subMethod)->hasFlag(MethodInfo::kBindingFlag));
    EXPECT_FALSE(loaded.pool->methods.get(rootMethod)->hasFlag(MethodInfo::kBindingFlag));
}

TEST_F(TraitsBlockTest, SubtypesAcrossADeepChainWithInterfaces) {
    // Stream extends Readable, and Level3 alone names Stream. Levels 3 to 10 must therefore be
    // subtypes of both, and levels 0 to 2 of neither.
    addClass("Readable", 0, {}, Interface | Sealed);
    addClass("Stream", 0, {}, Interface | Sealed, {q("Readable")});
    std::vector<std::string> names;
    for (int i = 0; i < 11; ++i) names.push_back("Level" + std::to_string(i));
    for (int i = 0; i < 11; ++i)
        addClass(names[i].c_str(), i ? q(names[i - 1].c_str()) : q("Object"), {}, Sealed,
                 i == 3 ? std::vector<uint32_t>{q("Stream")} : std::vector<uint32_t>{});
    Loaded loaded = loadTypes(w);
    Traits* readable = loaded.instance(0);
    Traits* stream = loaded.instance(1);
    // The second round repeats the same questions, so an answer disturbed by the earlier queries
    // would show.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 11; ++i) {
            // The two interfaces were added first, so Level i is instance 2 + i and the deepest,
            // Level10, is instance 12.
            Traits* level = loaded.instance(2 + i);
            // Object takes the first primary slot, so Level6 is the eighth.
            EXPECT_EQ(level->hasPrimarySupertypeSlot(), i < 7) << i;
            EXPECT_EQ(level->subtypeOf(stream), i >= 3) << i;
            EXPECT_EQ(level->subtypeOf(readable), i >= 3) << i;
            EXPECT_TRUE(level->subtypeOf(objectType)) << i;
            for (int j = 0; j < 11; ++j)
                EXPECT_EQ(level->subtypeOf(loaded.instance(2 + j)), j <= i) << i << " " << j;
        }
    }
    // Resolving the deepest resolves the chain and the interfaces first.
    loaded.instance(12)->resolve(toplevel);
    for (Traits* type : loaded.instances) EXPECT_TRUE(type->isResolved());
}

TEST_F(TraitsBlockTest, ProtectedMembersAreDeclaredByTheTopmostTypeThatBindsThem) {
    const uint32_t baseProtected = w.namespaceEntry(NamespaceKind::Protected, "Top");
    const uint32_t midProtected = w.namespaceEntry(NamespaceKind::Protected, "Mid");
    abcgen::InstanceInfo top;
    top.name = q("Top");
    top.superName = q("Object");
    top.flags = Sealed;
    top.protectedNamespace = baseProtected;
    top.initializer = method();
    top.traits = {Trait::slot(w.qname(baseProtected, "secret"), q("int"))};
    abcgen::ClassInfo topClass;
    topClass.initializer = method();
    w.addClass(top, topClass);
    // Copies Top and then replaces what differs. The traits are emptied so that secret exists in
    // Top alone and Mid can only inherit it.
    abcgen::InstanceInfo mid = top;
    mid.name = q("Mid");
    mid.superName = q("Top");
    mid.protectedNamespace = midProtected;
    mid.initializer = method();
    mid.traits = {};
    abcgen::ClassInfo midClass;
    midClass.initializer = method();
    w.addClass(mid, midClass);
    Loaded loaded = loadTypes(w);
    Traits* declarer = nullptr;
    // Asks with Mid's protected namespace, although Top declared the name under its own. The
    // inherited member must be visible under the subclass's namespace as well.
    const Multiname secret(loaded.pool->namespaceAt(midProtected), interned("secret"));
    // The second argument is an output: it receives the type that introduced the member, here Top,
    // even though the search starts at Mid.
    const Binding found = loaded.instance(1)->getTraitsBindings()->findBindingAndDeclarer(secret, declarer);
    EXPECT_EQ(found, makeBinding(kBindVar, 0));
    EXPECT_EQ(declarer, loaded.instance(0));
    EXPECT_EQ(loaded.instance(0)->protectedNamespaceIndex(), 1);
}

TEST_F(TraitsBlockTest, MetadataPositionsAreFoundUpTheChain) {
    const uint32_t tag = w.addMetadata("Inspectable", {});
    // The tag goes on the slot and the setter but not on the getter, so a lookup that mixed up the
    // two halves of the accessor would be noticed.
    Trait slot = Trait::slot(q("x"), q("int"));
    slot.metadata = {tag};
    Trait getter = Trait::getter(q("g"), w.addMethod({}));
    Trait setter = Trait::setter(q("g"), w.addMethod({}));
    setter.metadata = {tag};
    addClass("Tagged", q("Object"), {slot, getter, setter});
    addClass("Child", q("Tagged"), {Trait::slot(q("y"), q("int"))});
    Loaded loaded = loadTypes(w);
    // Child has no metadata of its own, so the positions found below come from Tagged. The pool
    // argument is filled in with the pool a position belongs to.
    TraitsMetadata* metadata = loaded.instance(1)->getTraitsMetadata();
    PoolObject* pool = nullptr;
    EXPECT_NE(metadata->getSlotMetadataPos(0, pool), nullptr);
    EXPECT_EQ(pool, loaded.pool);
    EXPECT_EQ(metadata->getSlotMetadataPos(1, pool), nullptr);
    EXPECT_EQ(metadata->getMethodMetadataPos(0, pool), nullptr) << "the getter has none";
    EXPECT_NE(metadata->getMethodMetadataPos(1, pool), nullptr) << "the setter's index is the pair's + 1";
}

TEST_F(TraitsBlockTest, NamesAndPrinting) {
    const uint32_t pkg = w.namespaceEntry(NamespaceKind::PackageInternal, "geo");
    abcgen::InstanceInfo shape;
    shape.name = w.qname(pkg, "Shape");
    shape.flags = Sealed;
    shape.initializer = method();
    abcgen::ClassInfo shapeClass;
    shapeClass.initializer = method();
    w.addClass(shape, shapeClass);
    Loaded loaded = loadTypes(w);
    // The instance type and the class type share one display name; the dollar sign and the role
    // appear only when the type is printed.
    EXPECT_EQ(textOf(loaded.instance(0)->displayName()), "geo::Shape");
    EXPECT_EQ(textOf(loaded.classes[0]->displayName()), "geo::Shape");
    StringBuffer printed(core);
    loaded.classes[0]->print(printed);
    EXPECT_STREQ(printed.c_str(), "geo::Shape$, type:class");
    StringBuffer throughTheWriter(core);
    // A null type stands for the untyped one and prints as an asterisk.
    throughTheWriter.writeTraits(loaded.instance(0)).writeChar(' ').writeTraits(nullptr);
    EXPECT_STREQ(throughTheWriter.c_str(), "geo::Shape, type:instance *");
    EXPECT_TRUE(Traits::builtinKindsCompatible(kBuiltinTypeNull, kBuiltinTypeVoid));
    EXPECT_TRUE(Traits::builtinKindsCompatible(kBuiltinTypeArray, kBuiltinTypeOther));
    EXPECT_FALSE(Traits::builtinKindsCompatible(kBuiltinTypeInt, kBuiltinTypeOther));
    EXPECT_FALSE(Traits::builtinKindsCompatible(kBuiltinTypeNone, kBuiltinTypeOther));
}

TEST_F(TraitsBlockTest, ACatchTypeHoldsOneSlotOfTheHandlersType) {
    addClass("Unused", q("Object"), {});
    const uint32_t intName = q("int");
    Loaded loaded = loadTypes(w);
    // The handler's type is read as a variable-length number with 7 bits to a byte, so an index up
    // to 127 takes one byte and 128 would need two.
    ASSERT_LT(intName, 128u);
    // The catch type is kept past the end of this function body, and static storage keeps the
    // bytes it was made from valid for that time.
    static uint8_t handlerType[1];
    handlerType[0] = uint8_t(intName);
    Traits* caught =
        keep(Traits::createCatchType(toplevel, loaded.pool, nullptr, handlerType, interned("e"), publicNs()));
    // The type comes back resolved, with its layout done; no call to resolve is needed.
    EXPECT_TRUE(caught->isResolved());
    EXPECT_EQ(caught->role(), Traits::kCatchRole);
    TraitsBindings* bindings = caught->getTraitsBindings();
    EXPECT_EQ(bindings->findBinding(interned("e"), publicNs()), makeBinding(kBindVar, 0));
    EXPECT_EQ(bindings->slot(0).offset(), 32u);
    EXPECT_EQ(bindings->slot(0).kind(), kSlotInt);
    // The int at 32 ends at 36, and the size is rounded up to 40.
    EXPECT_EQ(caught->totalSize(), 40u);
}

// Forty slots past the native part, alternately atoms and object pointers: a tracing
// bitmap of more than 64 bits, held in a block of its own.
class TraitsWideTypeTest : public TraitsBlockTest {
protected:
    // Counted must exist before the load, because the odd slots name it as their type; even slots
    // pass 0 and stay untyped. Wide is resolved before a holder is made, since holder reads its
    // total size.
    void SetUp() override {
        TraitsBlockTest::SetUp();
        countedType = newType("Counted", objectType, kSealed, {}, sizeof(CountedObject));
        std::vector<Trait> slots;
        for (int i = 0; i < kSlots; ++i)
            slots.push_back(Trait::slot(q(("s" + std::to_string(i)).c_str()), i % 2 ? q("Counted") : 0));
        addClass("Wide", q("Object"), slots);
        wide = loadTypes(w, {countedType}).instance(0);
        wide->resolve(toplevel);
        vtable = keep(VTable::create(wide, nullptr, toplevel));
    }
    // Kept out of line, like the two helpers below, so that raw pointers stay in a frame that has
    // ended by the time the collector runs.
    __attribute__((noinline)) ScriptObject* holder() {
        // The slots lie behind the C++ object, so the space beyond its own size is requested as
        // extra bytes.
        return new (gc, wide->totalSize() - sizeof(ScriptObject)) ScriptObject(vtable, nullptr);
    }
    // Gives each slot an object of its own. Nothing else is asked to keep these objects, so their
    // lives depend on the holder's slots, and destroyed counts how many have gone.
    __attribute__((noinline)) void fill(ScriptObject* object) {
        for (uint32_t i = 0; i < kSlots; ++i) {
            VTable* countedVTable = vtableOf(countedType);
            auto* counted = new (gc, countedType->totalSize() - sizeof(CountedObject))
                CountedObject(countedVTable, nullptr, &destroyed);
            object->setSlotAtom(i, counted->toAtom());
        }
    }
    __attribute__((noinline)) void fillUnkeptHolder() { fill(holder()); }

    static constexpr int kSlots = 40;
    Traits* countedType = nullptr;
    Traits* wide = nullptr;
    VTable* vtable = nullptr;
    int destroyed = 0;
};

TEST_F(TraitsWideTypeTest, EverySlotOfALargeBitmapIsTracedAndReleased) {
    TraitsBindings* bindings = wide->getTraitsBindings();
    EXPECT_EQ(bindings->slot(0).kind(), kSlotAtom);
    EXPECT_EQ(bindings->slot(1).kind(), kSlotObject);
    // Both kinds take 8 bytes, so the last slot, 39, lies at 32 + 312 = 344 and the object ends at
    // 352.
    EXPECT_EQ(bindings->slot(kSlots - 1).offset(), 32u + 8 * (kSlots - 1));
    EXPECT_EQ(wide->totalSize(), 32u + 8 * kSlots);

    ScriptObject* kept = keep(holder());
    fill(kept);
    // A slot left out of the bitmap would lose its object in one of these rounds, and destroyed
    // would no longer be 0.
    for (int i = 0; i < 3; ++i) {
        gc->collect(false, true);
        gc->zct().reap(false);
    }
    EXPECT_EQ(destroyed, 0) << "the slots keep what they hold";
    for (uint32_t i = 0; i < kSlots; ++i)
        EXPECT_EQ(atomObject(kept->getSlotAtom(i))->traits(), countedType) << i;

    // The first holder is still kept, so a count of exactly 40 can come only from the second one.
    fillUnkeptHolder();
    // The objects can go only after their holder has released them, so a few passes are allowed,
    // ending early once all are gone.
    for (int i = 0; i < 3 && destroyed < kSlots; ++i) gc->zct().reap(false);
    EXPECT_EQ(destroyed, kSlots) << "a dead holder releases every slot";
}

}  // namespace
}  // namespace Quenvar

/*
 * Checks how class objects convert values, make instances and hand out prototypes, and how a
 * manifest keeps class objects by id. The class tests build a type, wrap it in a class object,
 * then call it, construct through it or read its instance vtable. The state they follow most
 * closely is `createInstanceProc` in that vtable, which starts as a first-time procedure and is
 * replaced once an instance has been made. They rely on the Object class and prototype that
 * `SetUp` installs. The manifest tests fill slots directly, with no script environment behind
 * them.
 */
#include <gtest/gtest.h>

#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/runtime/ClassClass.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifest.h"

namespace Quenvar {
namespace {

class ClassClosureTest : public ScriptObjectTest {
protected:
    // The order matters: the Object class needs its prototype before it is registered with the
    // toplevel. Tests whose class has no prototype of its own expect instances to delegate to
    // exactly this `objectPrototype`.
    void SetUp() override {
        ScriptObjectTest::SetUp();
        objectPrototype = newObject(objectType);
        objectClass = newClass(objectType, "Object$");
        objectClass->setPrototypePtr(objectPrototype);
        toplevel->setBuiltinClass(Toplevel::kObjectClass, objectClass);
    }

    // A class object over `instanceType`, whose instances the plain procedure makes.
    ClassClosure* newClass(Traits* instanceType, const char* className) {
        return newClassObject(instanceType, className);
    }
    // Element 0 is the receiver slot and is not counted, so two values become three atoms with an
    // argc of 2. The vector is taken by value, so the insertion leaves the caller's list alone.
    Atom callClass(ClassClosure* type, std::vector<Atom> args) {
        args.insert(args.begin(), kNullObjectAtom);
        return type->call(int(args.size()) - 1, args.data());
    }
    // Constructs with no arguments. The block still needs one atom, because the receiver slot is
    // present even when argc is 0.
    ScriptObject* construct(ClassClosure* type) {
        Atom argv[1] = {kNullObjectAtom};
        return keep(atomObject(type->construct(0, argv)));
    }

    ScriptObject* objectPrototype = nullptr;
    ClassClosure* objectClass = nullptr;
};

TEST_F(ClassClosureTest, CallingAClassNeedsExactlyOneArgument) {
    ClassClosure* foo = newClass(newType("Foo", objectType, kSealed), "Foo$");
    // The message must say "got 2", not 3: the receiver slot that `callClass` adds is not reported
    // as an argument.
    const Raised error = raised([&] { callClass(foo, {intToAtom(1), intToAtom(2)}); });
    EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(error.errorId, 1112);
    EXPECT_NE(error.message.find("got 2"), std::string::npos) << error.message;
}

// The builtin type mark on the instance type selects the conversion. The int 5 becomes the string
// "5" for String but stays the same atom for Number. Undefined becomes the null of the target: the
// null string atom for String, the null object atom for Object.
TEST_F(ClassClosureTest, CallingAClassKeepsAcceptedValuesAndCoercesTheRest) {
    Traits* stringType = newType("String", objectType, kSealed);
    stringType->setBuiltinType(kBuiltinTypeString);
    Traits* numberType = newType("Number", objectType, kSealed);
    numberType->setBuiltinType(kBuiltinTypeNumber);
    ClassClosure* stringClass = newClass(stringType, "String$");
    ClassClosure* numberClass = newClass(numberType, "Number$");
    const Atom asString = callClass(stringClass, {intToAtom(5)});
    ASSERT_TRUE(isStringAtom(asString));
    EXPECT_EQ(textOfAtom(asString), "5");
    EXPECT_EQ(callClass(numberClass, {intToAtom(5)}), intToAtom(5));
    EXPECT_EQ(callClass(stringClass, {kUndefinedAtom}), kNullStringAtom);
    EXPECT_EQ(callClass(objectClass, {kUndefinedAtom}), kNullObjectAtom);
    ScriptObject* plain = newObject(objectType);
    EXPECT_EQ(callClass(objectClass, {plain->toAtom()}), plain->toAtom());
}

TEST_F(ClassClosureTest, CallingAClassWithAValueOfAnotherTypeIsACoercionError) {
    ClassClosure* foo = newClass(newType("Foo", objectType, kSealed), "Foo$");
    ScriptObject* plain = newObject(objectType);
    // A plain Object is not a Foo, so the call raises 1034 instead of answering null. Undefined,
    // tried next, is no error and turns into null.
    EXPECT_EQ(raised([&] { callClass(foo, {plain->toAtom()}); }).errorId, 1034);
    EXPECT_EQ(callClass(foo, {kUndefinedAtom}), kNullObjectAtom);
}

TEST_F(ClassClosureTest, FirstInstanceTakesObjectPrototypeAndRestoresTheProcedure) {
    ClassClosure* foo = newClass(newType("Foo", objectType, kSealed), "Foo$");
    // Before the first construction the instance vtable holds the first-time procedure and the
    // prototype reads as undefined. That one construction fills in the prototype and swaps the
    // procedure, so later instances go straight to `createScriptObjectProc`.
    EXPECT_EQ(foo->ivtable()->createInstanceProc, &ClassClosure::createInstanceFirstTime);
    EXPECT_EQ(foo->get_prototype(), kUndefinedAtom);
    ScriptObject* first = construct(foo);
    EXPECT_EQ(first->vtable(), foo->ivtable());
    EXPECT_EQ(first->getDelegate(), objectPrototype);
    EXPECT_EQ(foo->prototypePtr(), objectPrototype);
    EXPECT_EQ(foo->ivtable()->createInstanceProc, &ClassClosure::createScriptObjectProc);
}

// Bar's instance table is made while Foo has made no instance, so it copies Foo's
// trampoline; Bar's class object must not take that as its own procedure.
TEST_F(ClassClosureTest, AClassWhoseInstanceTableCopiedTheBaseTrampolineMakesInstances) {
    Traits* fooType = newType("Foo", objectType, kSealed);
    ClassClosure* foo = newClass(fooType, "Foo$");
    // This is a precondition: if Foo had already made an instance, its table would hold the
    // ordinary procedure and Bar would have no trampoline to copy.
    ASSERT_TRUE(ClassClosure::isTrampoline(foo->ivtable()->createInstanceProc));
    Traits* barType = newType("Bar", fooType, kSealed);
    Traits* barClassType = newType("Bar$", nullptr, kSealed, {}, sizeof(ClassClosure), Traits::kClassRole);
    barClassType->setInstanceTraits(barType);
    VTable* barInstances = keep(VTable::create(barType, foo->ivtable(), toplevel));
    VTable* barClassVTable = vtableOf(barClassType);
    // The instance table is attached before the class object is built over this vtable, so the
    // copied trampoline is already in place when Bar is made.
    barClassVTable->setIvtable(barInstances);
    ClassClosure* bar = keep(new (gc, 0) ClassClosure(barClassVTable));
    // This has to be an ASSERT, which ends the test here; with an EXPECT the test would go on to
    // `construct(bar)` and hang.
    ASSERT_FALSE(ClassClosure::isTrampoline(bar->createInstanceProc())) << "construction would never end";
    ScriptObject* instance = construct(bar);
    EXPECT_EQ(instance->vtable(), barInstances);
    EXPECT_EQ(instance->getDelegate(), objectPrototype);
}

TEST_F(ClassClosureTest, InstancesDelegateToTheClassPrototype) {
    ClassClosure* foo = newClass(newType("Foo", objectType, kSealed), "Foo$");
    ScriptObject* prototype = newObject(objectType);
    foo->set_prototype(prototype->toAtom());
    EXPECT_EQ(construct(foo)->getDelegate(), prototype);
    // Setting null puts the first-time procedure back, so the next construction again picks up
    // Object's prototype. An instance made earlier is not involved.
    foo->set_prototype(kNullObjectAtom);
    EXPECT_EQ(foo->ivtable()->createInstanceProc, &ClassClosure::createInstanceFirstTime);
    EXPECT_EQ(construct(foo)->getDelegate(), objectPrototype);
}

TEST_F(ClassClosureTest, APrototypeMustBeAnObject) {
    ClassClosure* foo = newClass(newType("Foo", objectType, kSealed), "Foo$");
    // An int, a string and a boolean stand for values that are not objects. Each is refused with
    // 1049, and after all three the prototype still reads as undefined, so a refused value is not
    // stored.
    for (Atom value : {intToAtom(3), stringToAtom(interned("p")), kTrueAtom}) {
        const Raised error = raised([&] { foo->set_prototype(value); });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
        EXPECT_EQ(error.errorId, 1049);
    }
    EXPECT_EQ(foo->get_prototype(), kUndefinedAtom);
}

TEST_F(ClassClosureTest, LinkedPrototypeNamesItsClassWithoutEnumerating) {
    ClassClosure* foo = newClass(newType("Foo", objectType, kSealed), "Foo$");
    ScriptObject* prototype = newObject(objectType);
    // The prototype has to be set first, since `linkPrototype` writes the class object onto it
    // under `constructorString`.
    foo->setPrototypePtr(prototype);
    foo->linkPrototype();
    const Atom key = stringToAtom(core->constructorString);
    EXPECT_EQ(prototype->getAtomProperty(key), foo->toAtom());
    EXPECT_FALSE(prototype->getAtomPropertyIsEnumerable(key));
}

TEST_F(ClassClosureTest, TextFormNamesTheInstanceType) {
    ClassClosure* foo = newClass(newType("Foo", objectType, kSealed), "Foo$");
    // The class object's own type is named "Foo$", but the text uses the instance type's name.
    EXPECT_EQ(textOf(foo->toClassString()), "[class Foo]");
    EXPECT_EQ(textOf(foo->toObjectString()), "[class Foo]");
}

TEST_F(ClassClosureTest, TypeTestsUseTheInstanceType) {
    Traits* fooType = newType("Foo", objectType, kSealed);
    ClassClosure* foo = newClass(fooType, "Foo$");
    ScriptObject* instance = construct(foo);
    ScriptObject* plain = newObject(objectType);
    EXPECT_TRUE(foo->isType(instance->toAtom()));
    EXPECT_FALSE(foo->isType(plain->toAtom()));
    // `asType` answers null for a value of another type, where calling the class with the same
    // value raises 1034.
    EXPECT_EQ(foo->asType(plain->toAtom()), kNullObjectAtom);
}

TEST_F(ClassClosureTest, ClassOfClassRegistersItselfAndRefusesConstruction) {
    Traits* classInstanceType = newType("Class", objectType, kSealed);
    // Built by hand because the class object is a `ClassClass`, so the type must carry that size
    // for its instances.
    Traits* classClassType = newType("Class$", nullptr, kSealed, {}, sizeof(ClassClass), Traits::kClassRole);
    classClassType->setInstanceTraits(classInstanceType);
    VTable* classVTable = vtableOf(classClassType);
    classVTable->setIvtable(vtableOf(classInstanceType));
    // Creation also registers the object as the builtin Class class and gives it a prototype that
    // delegates to Object's. The Object class from `SetUp` must therefore already be registered.
    ClassClosure* classClass = keep(ClassClass::createClassClosure(classVTable));
    EXPECT_EQ(toplevel->builtinClass(Toplevel::kClassClass), classClass);
    ASSERT_NE(classClass->prototypePtr(), nullptr);
    EXPECT_EQ(classClass->prototypePtr()->getDelegate(), objectPrototype);
    Atom argv[1] = {kNullObjectAtom};
    const Raised error = raised([&] { classClass->construct(0, argv); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1115);
    // The error names the class object's type, "Class$", and not the instance type "Class".
    EXPECT_NE(error.message.find("Class$"), std::string::npos) << error.message;
}

}  // namespace
}  // namespace Quenvar

namespace Quenvar {
namespace {

class ClassManifestTest : public ScriptObjectTest {};

TEST_F(ClassManifestTest, ASlotIsFilledOnceAndThenAnswersWithoutRunningAnything) {
    ClassManifest* manifest = keep(ClassManifest::create(gc, 4, nullptr));
    ScriptObject* first = newObject(objectType);
    ScriptObject* second = newObject(objectType);
    manifest->setClass(2, first);
    // The second store to slot 2 has no effect: the checks below still find `first`.
    manifest->setClass(2, second);
    // No script environment: a slot that had to be made would stop the process.
    EXPECT_EQ(manifest->lazyInitClass(2), first);
    EXPECT_EQ(manifest->lazyInitClass(2), first);
    gc->collect(false, true);
    EXPECT_EQ(manifest->lazyInitClass(2), first) << "the manifest keeps its class objects";
}

TEST(ClassManifestDeathTest, IdsBeyondTheManifestStop) {
    // A manifest of two has ids 0 and 1, so 2 is the first id outside it. There is no fixture
    // here, so the statement sets up its own heap, collector and scope; it runs in a child process
    // and leaves the other tests' heap untouched.
    EXPECT_DEATH(
        {
            if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
            Zunder::HeapEntryFrame frame;
            Zunder::GC gc(Zunder::GCHeap::instance(), Zunder::GCConfig());
            Zunder::GCEnterScope scope(&gc);
            ClassManifest* manifest = ClassManifest::create(&gc, 2, nullptr);
            manifest->lazyInitClass(2);
        },
        "");
}

}  // namespace
}  // namespace Quenvar

// The Object class object: the plain objects it makes, what calling and constructing
// it give back, and the statics its script half calls with the receiver explicit.

#include <gtest/gtest.h>

#include "tests/vm/RunningCodeTestSupport.h"
#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/BuiltinTypeCode.h"

namespace Quenvar {
namespace {

// Sets up an Object class over a dynamic type and checks what it gives back against a live core,
// collector and toplevel. SetUp makes the type first, then the class object over it, then puts a
// Number type in the core's table of builtin types, which the text of a number needs. The tests
// then either make objects through call and construct, or pass an atom as the explicit receiver to
// the underscore methods. Objects that a test goes on using are passed to keep.
class ObjectClassTest : public ScriptObjectTest {
protected:
    // The statics look names up in the public namespace of the running code.
    AvmCore* makeCore(Zunder::GC* collector) override { return new RecordingHostCore(collector); }

    void SetUp() override {
        ScriptObjectTest::SetUp();
        dynamicType = newType("Object", nullptr, kDynamicType);
        objectClass = newClassObject<ObjectClass>(dynamicType, "Object$");
        numberType = newType("Number", nullptr, kSealed);
        // The table has no slot for code zero, so a type sits at its code minus one. The _toString
        // test relies on this entry to turn the atom of 4 into "[object Number]".
        core->builtinTraits[kBuiltinTypeNumber - 1] = numberType;
    }

    // Puts a null receiver in front of the arguments, since both entry points take the receiver at
    // index 0 and do not count it in argc. For {5} the array is {null, 5} and argc is 1; for no
    // arguments it is {null} and argc is 0.
    Atom invoke(bool asCall, std::vector<Atom> args) {
        args.insert(args.begin(), kNullObjectAtom);
        const int argc = int(args.size()) - 1;
        return asCall ? objectClass->call(argc, args.data()) : objectClass->construct(argc, args.data());
    }

    Traits* dynamicType = nullptr;
    Traits* numberType = nullptr;
    ObjectClass* objectClass = nullptr;
};

TEST_F(ObjectClassTest, ThePrototypeEndsEveryChain) {
    EXPECT_EQ(toplevel->builtinClass(Toplevel::kObjectClass), objectClass);
    ScriptObject* prototype = objectClass->prototypePtr();
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->getDelegate(), nullptr);
    ScriptObject* plain = keep(objectClass->construct());
    EXPECT_EQ(plain->getDelegate(), prototype);
    EXPECT_EQ(plain->traits(), dynamicType);
}

TEST_F(ObjectClassTest, CallAndConstructGiveAValueBackUnwrapped) {
    const Atom text = name("a");
    for (bool asCall : {false, true}) {
        EXPECT_EQ(invoke(asCall, {intToAtom(5)}), intToAtom(5));
        EXPECT_EQ(invoke(asCall, {text}), text);
        // No argument, null and undefined are the inputs with nothing to give back, so each must
        // make a new object on the class prototype instead.
        for (const std::vector<Atom>& args : {std::vector<Atom>{}, {kNullObjectAtom}, {kUndefinedAtom}}) {
            const Atom made = invoke(asCall, args);
            ASSERT_TRUE(isObjectAtom(made));
            EXPECT_EQ(atomObject(made)->getDelegate(), objectClass->prototypePtr());
        }
    }
}

TEST_F(ObjectClassTest, OwnPropertiesAndTheirEnumerability) {
    ScriptObject* object = keep(objectClass->construct());
    object->setAtomProperty(name("x"), intToAtom(1));
    // A property really called "null" has to exist, or the lookup with a null name pointer below
    // would find nothing.
    object->setAtomProperty(name("null"), intToAtom(2));
    const Atom o = object->toAtom();
    EXPECT_TRUE(objectClass->_hasOwnProperty(o, interned("x")));
    EXPECT_FALSE(objectClass->_hasOwnProperty(o, interned("y")));
    EXPECT_TRUE(objectClass->_hasOwnProperty(o, nullptr)) << "a missing name is \"null\"";
    EXPECT_FALSE(objectClass->_hasOwnProperty(kUndefinedAtom, interned("x")));
    EXPECT_FALSE(objectClass->_hasOwnProperty(intToAtom(3), interned("x")));

    EXPECT_TRUE(objectClass->_propertyIsEnumerable(o, interned("x")));
    objectClass->_setPropertyIsEnumerable(o, interned("x"), false);
    EXPECT_FALSE(objectClass->_propertyIsEnumerable(o, interned("x")));
    EXPECT_FALSE(objectClass->_propertyIsEnumerable(intToAtom(3), interned("x")));

    // A namespace atom is no script object, yet it answers for its two fixed properties, uri and
    // prefix; other names such as length are not enumerable.
    const Atom golf = namespaceToAtom(ns("urn:golf"));
    EXPECT_TRUE(objectClass->_propertyIsEnumerable(golf, interned("uri")));
    EXPECT_TRUE(objectClass->_propertyIsEnumerable(golf, interned("prefix")));
    EXPECT_FALSE(objectClass->_propertyIsEnumerable(golf, interned("length")));
}

TEST_F(ObjectClassTest, EnumerabilityOfAPrimitiveCannotBeSet) {
    // Reading the flag of a number just gives false, but setting it raises error 1056 with the
    // property's name in the message.
    const Raised error =
        raised([&] { objectClass->_setPropertyIsEnumerable(intToAtom(3), interned("x"), true); });
    EXPECT_EQ(error.errorId, 1056);
    EXPECT_NE(error.message.find("x"), std::string::npos) << error.message;
}

TEST_F(ObjectClassTest, PrototypeChainsAreWalkedToTheEnd) {
    ScriptObject* object = keep(objectClass->construct());
    // Builds a chain of two links, derived to object to the class prototype, so that the second
    // check on the prototype passes only if the walk goes beyond the direct delegate.
    ScriptObject* derived = keep(new (gc, 0) ScriptObject(vtableOf(dynamicType), object));
    const Atom prototype = objectClass->prototypePtr()->toAtom();
    EXPECT_TRUE(objectClass->_isPrototypeOf(prototype, object->toAtom()));
    EXPECT_TRUE(objectClass->_isPrototypeOf(prototype, derived->toAtom()));
    EXPECT_TRUE(objectClass->_isPrototypeOf(object->toAtom(), derived->toAtom()));
    EXPECT_FALSE(objectClass->_isPrototypeOf(object->toAtom(), object->toAtom())) << "not its own prototype";
    EXPECT_FALSE(objectClass->_isPrototypeOf(prototype, kNullObjectAtom));
    EXPECT_FALSE(objectClass->_isPrototypeOf(prototype, kUndefinedAtom));
}

TEST_F(ObjectClassTest, TextNamesTheType) {
    EXPECT_EQ(textOf(objectClass->_toString(keep(objectClass->construct())->toAtom())), "[object Object]");
    EXPECT_EQ(textOf(objectClass->_toString(intToAtom(4))), "[object Number]");
    // Null and undefined have no type to name, and each raises its own error: 1009 for null, 1010
    // for undefined.
    EXPECT_EQ(raised([&] { objectClass->_toString(kNullObjectAtom); }).errorId, 1009);
    EXPECT_EQ(raised([&] { objectClass->_toString(kUndefinedAtom); }).errorId, 1010);
}

}  // namespace
}  // namespace Quenvar

// A toplevel booted from the builtin block: the links start-up makes between the Object
// and Class classes and the global object, the builtin classes by id and by name, and a
// core that only verifies.

#include <limits>
#include <string>

#include "UnwrittenCode.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

// Start-up is what these tests are about: the stress configuration covers it.
class BuiltinBootTest : public BuiltinWorldTest {
protected:
    bool stressesStartUp() const override { return true; }
};

TEST_F(BuiltinBootTest, ObjectAndClassAreLinkedThroughTheirPrototypes) {
    ClassClosure* objectClass = classById(Toplevel::kObjectClass);
    ClassClosure* classClass = classById(Toplevel::kClassClass);
    ASSERT_NE(objectClass, nullptr);
    ASSERT_NE(classClass, nullptr);
    ScriptObject* objectPrototype = objectClass->prototypePtr();
    ScriptObject* classPrototype = classClass->prototypePtr();
    ASSERT_NE(objectPrototype, nullptr);
    ASSERT_NE(classPrototype, nullptr);
    EXPECT_EQ(objectPrototype->getDelegate(), nullptr);
    EXPECT_EQ(classPrototype->getDelegate(), objectPrototype);
    EXPECT_EQ(objectClass->getDelegate(), classPrototype);
    EXPECT_EQ(classClass->getDelegate(), classPrototype);
    EXPECT_EQ(global()->getDelegate(), objectPrototype);
    EXPECT_EQ(get(objectPrototype->toAtom(), "constructor"), objectClass->toAtom());
    EXPECT_EQ(get(classPrototype->toAtom(), "constructor"), classClass->toAtom());
    // Every class the core script makes delegates to Class.prototype too.
    EXPECT_EQ(classById(Toplevel::kArrayClass)->getDelegate(), classPrototype);
}

TEST_F(BuiltinBootTest, TheCoreScriptDefinesItsClassesAndConstants) {
    EXPECT_EQ(definition("Object"), classById(Toplevel::kObjectClass)->toAtom());
    EXPECT_EQ(definition("Array"), classById(Toplevel::kArrayClass)->toAtom());
    EXPECT_TRUE(core->toNumber(definition("NaN")) != core->toNumber(definition("NaN")));
    EXPECT_EQ(core->toNumber(definition("Infinity")), std::numeric_limits<double>::infinity());
    EXPECT_EQ(definition("undefined"), kUndefinedAtom);
    EXPECT_EQ(core->toInt32(definition("VANTOR10_FLAGS", "quenvar")), 1535);
    EXPECT_EQ(core->toInt32(definition("HIDE_OBJECT", "quenvar")), 1024);
}

// The classes whose library code exists, by the ids the VM raises and finds them by.
TEST_F(BuiltinBootTest, BuiltinClassesAreReachableByIdAndByName) {
    struct Case {
        int id;
        const char* name;
        const char* package;
    };
    const Case cases[] = {
        {0, "Object", ""},
        {1, "Class", ""},
        {2, "Function", ""},
        {3, "Namespace", ""},
        {4, "Boolean", ""},
        {5, "Number", ""},
        {6, "int", ""},
        {7, "uint", ""},
        {8, "String", ""},
        {9, "Array", ""},
        {10, "Vector", "__AS3__.vec"},
        {16, "Math", ""},
        {17, "Error", ""},
        {18, "DefinitionError", ""},
        {19, "EvalError", ""},
        {20, "RangeError", ""},
        {21, "ReferenceError", ""},
        {22, "SecurityError", ""},
        {23, "SyntaxError", ""},
        {24, "TypeError", ""},
        {25, "URIError", ""},
        {26, "VerifyError", ""},
        {27, "UninitializedError", ""},
        {28, "ArgumentError", ""},
        {29, "IOError", "vantor.errors"},
        {30, "MemoryError", "vantor.errors"},
        {31, "IllegalOperationError", "vantor.errors"},
        {32, "EOFError", "vantor.errors"},
    };
    for (const Case& c : cases) {
        ClassClosure* byId = classById(c.id);
        ASSERT_NE(byId, nullptr) << c.name;
        EXPECT_EQ(textOf(byId->ivtable()->traits()->name()), c.name);
        EXPECT_EQ(definition(c.name, c.package), byId->toAtom()) << c.name;
    }
    // Classes internal to the block are found by id only.
    const Case internals[] = {{11, "Vector$object", ""},
                              {12, "Vector$int", ""},
                              {13, "Vector$uint", ""},
                              {14, "Vector$double", ""},
                              {15, "MethodClosure", ""}};
    for (const Case& c : internals) {
        ClassClosure* byId = classById(c.id);
        ASSERT_NE(byId, nullptr) << c.name;
        EXPECT_EQ(textOf(byId->ivtable()->traits()->name()), c.name);
    }
}

// A class of a declaration file whose C++ is not written yet: looking it up runs its
// script, which says so.
TEST_F(BuiltinBootTest, AClassWhoseLibraryCodeIsMissingSaysSoWhenLookedUp) {
    loadBlock(abcblock::Unwritten::record);
    const Raised r = raised([&] { definition("Unwritten", "test.unwritten"); });
    EXPECT_EQ(r.errorId, int32_t(ErrorId::MethodNotImplemented));
}

// The stress configuration covers a test's body whether or not it covers start-up.
TEST_F(BuiltinBootTest, UnderStressTheCollectorIsGreedyOnceBooted) {
    EXPECT_EQ(gc->isGreedy(), Zunder::GCConfig().mode == Zunder::GCConfig::kGreedy);
}
using BuiltinWorldStressTest = BuiltinWorldTest;
TEST_F(BuiltinWorldStressTest, UnderStressTheCollectorIsGreedyOnceBooted) {
    EXPECT_EQ(gc->isGreedy(), Zunder::GCConfig().mode == Zunder::GCConfig::kGreedy);
}

class VerifyOnlyBootTest : public BuiltinBootTest {
protected:
    void configure() override { core->verifyOnly = true; }
};

TEST_F(VerifyOnlyBootTest, NoBuiltinInitializerRuns) {
    ASSERT_NE(toplevel, nullptr);
    EXPECT_NE(classById(Toplevel::kObjectClass), nullptr);
    EXPECT_EQ(toplevel->builtinClass(Toplevel::kErrorClass), nullptr);
    EXPECT_EQ(toplevel->builtinClass(Toplevel::kArrayClass), nullptr) << "the core script did not run";
}

}  // namespace
}  // namespace Quenvar

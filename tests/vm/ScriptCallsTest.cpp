/*
 * Checks the helpers that call script values and find the code context an object or function runs
 * under. Calls take an argument count and an array whose first element is the receiver, so the
 * array is one longer than the count. A context is reached from the object's VTable through its
 * initializer environment, scope chain and block environment; the tests build that path by hand
 * and then break or vary one part of it.
 */
#include <gtest/gtest.h>

#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/PoolObject.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/ScopeChain.h"

namespace Quenvar {
namespace {

class ScriptCallsTest : public ScriptObjectTest {
protected:
    // Function objects are recognised by the type registered in this table, whose index is the
    // type code less one. The entry is cleared again before the base fixture is torn down.
    void SetUp() override {
        ScriptObjectTest::SetUp();
        core->builtinTraits[kBuiltinTypeFunction - 1] = functionType;
    }
    void TearDown() override {
        core->builtinTraits[kBuiltinTypeFunction - 1] = nullptr;
        ScriptObjectTest::TearDown();
    }
    // An initializer environment whose block runs under `context`.
    MethodEnv* initializerUnder(CodeContext* context) {
        // The context is stored in the block environment; the scope chain leads to that, and the
        // method environment leads to the scope chain.
        PoolObject* pool = keep(new (gc) PoolObject(core, nullptr, nullptr, 0));
        AbcEnv* abcEnv = keep(AbcEnv::create(gc, pool, context));
        auto* info = keep(new (gc) MethodInfo(0, pool, nullptr, 0, nullptr));
        return keep(new (gc) MethodEnv(
            info, keep(ScopeChain::create(gc, nullptr, abcEnv, nullptr, nullptr, nullptr))));
    }
};

TEST_F(ScriptCallsTest, OnlyFunctionObjectsAreFunctions) {
    EXPECT_TRUE(isFunctionObject(newFunction(kTrueAtom)));
    EXPECT_FALSE(isFunctionObject(newObject(objectType)));
    EXPECT_FALSE(isFunctionObject(nullptr));
    // With no registered type to compare with, the same kind of object is no longer recognised.
    core->builtinTraits[kBuiltinTypeFunction - 1] = nullptr;
    EXPECT_FALSE(isFunctionObject(newFunction(kTrueAtom))) << "before the Function type exists";
}

TEST_F(ScriptCallsTest, CallsReachTheObjectsCallWithItsReceiver) {
    TestFunction* function = newFunction(intToAtom(7));
    Atom argv[2] = {intToAtom(1), intToAtom(2)};
    // The count 1 leaves out the receiver: argv[0] is the receiver and argv[1] the sole argument.
    EXPECT_EQ(callScriptObject(function, 1, argv), intToAtom(7));
    EXPECT_EQ(function->receiver(), intToAtom(1));
    EXPECT_EQ(callAtom(toplevel, function->toAtom(), 1, argv), intToAtom(7));
    EXPECT_EQ(callScriptObjectNoArgs(function), intToAtom(7));
    // Without arguments there is no array to take a receiver from, so the function sees null.
    EXPECT_EQ(function->receiver(), kNullObjectAtom);
    EXPECT_EQ(function->calls, 3);
}

TEST_F(ScriptCallsTest, CallingAnythingButAnObjectIsTypeError1006) {
    Atom argv[1] = {kNullObjectAtom};
    // An integer, a string, null and undefined: all give the same error, with no separate one for
    // null.
    for (Atom value : {intToAtom(5), name("listener"), kNullObjectAtom, kUndefinedAtom}) {
        const Raised raised = this->raised([&] { callAtom(toplevel, value, 0, argv); });
        EXPECT_EQ(raised.classId, Toplevel::kTypeErrorClass);
        EXPECT_EQ(raised.message, "Error #1006: value is not a function.");
    }
    const Raised plain = raised([&] { callScriptObject(newObject(objectType), 0, argv); });
    EXPECT_EQ(plain.errorId, 1006);
}

TEST_F(ScriptCallsTest, ObjectsRunUnderTheirTypesBlock) {
    CodeContext* context = keep(new (gc) CodeContext(nullptr, nullptr));
    Traits* type = newType("Listener", objectType, kSealed);
    VTable* vtable = vtableOf(type);
    vtable->setInit(initializerUnder(context));
    EXPECT_EQ(getObjectCodeContext(keep(makeObject(vtable))), context);
    EXPECT_EQ(getObjectCodeContext(newObject(type)), nullptr) << "a VTable without initializer";

    Traits* activation =
        newType(nullptr, nullptr, kSealed, {}, sizeof(ScriptObject), Traits::kActivationRole);
    VTable* activationVTable = vtableOf(activation);
    activationVTable->setInit(initializerUnder(context));
    // The initializer is set up just as for Listener, so the activation role alone makes the
    // answer null.
    EXPECT_EQ(getObjectCodeContext(keep(makeObject(activationVTable))), nullptr);
    EXPECT_EQ(getObjectCodeContext(newFunction(kTrueAtom)), nullptr);
    EXPECT_EQ(getFunctionCodeContext(newObject(objectType)), nullptr);
    EXPECT_EQ(getFunctionCodeContext(nullptr), nullptr);
}

}  // namespace
}  // namespace Quenvar

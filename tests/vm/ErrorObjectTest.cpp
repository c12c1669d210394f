#include <gtest/gtest.h>

#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/PoolObject.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/ErrorObject.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/StackTrace.h"

namespace Quenvar {
namespace {

// An error whose string form is its class's name, so the text of a trace reads plainly.
class NamedError : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
    String* toString() override { return core()->newStringLatin1("Error: lost ball"); }
};

class ErrorObjectTest : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        core->debugger = nullptr;
        errorType = newType("Error", objectType, kDynamicType, {}, sizeof(NamedError));
        PoolObject* pool = keep(new (gc) PoolObject(core, nullptr, nullptr, 0));
        auto* info = keep(new (gc) MethodInfo(0, pool, nullptr, 0, nullptr));
        info->setMethodName(interned("Ball/putt"));
        AbcEnv* abcEnv = keep(AbcEnv::create(gc, pool, nullptr));
        env = keep(new (gc) MethodEnv(
            info, keep(ScopeChain::create(gc, nullptr, abcEnv, nullptr, nullptr, nullptr))));
    }
    NamedError* newError() {
        VTable* vtable = vtableOf(errorType);
        return keep(new (gc, errorType->totalSize() - sizeof(NamedError)) NamedError(vtable, nullptr));
    }

    Traits* errorType = nullptr;
    MethodEnv* env = nullptr;
};

TEST_F(ErrorObjectTest, WithoutTracesForTheRunningCodeThereIsNoTrace) {
    core->defaultCompatibilityFlags = CompatibilityFlags::create(gc, 8);
    MethodFrameScope running(core, env);
    NamedError* error = newError();
    EXPECT_EQ(error->getStackTraceObject(), nullptr);
    EXPECT_EQ(error->getStackTrace(), nullptr);
    EXPECT_EQ(Exception::create(core, error->toAtom())->stackTrace.get(), nullptr);
}

TEST_F(ErrorObjectTest, ErrorKeepsTheStackItWasMadeOn) {
    core->defaultCompatibilityFlags = CompatibilityFlags::create(gc, 9);
    NamedError* error = nullptr;
    {
        MethodFrameScope running(core, env);
        error = newError();
    }
    ASSERT_NE(error->getStackTraceObject(), nullptr);
    EXPECT_EQ(textOf(error->getStackTrace()), "Error: lost ball\n\tat Ball/putt()");
    // Thrown later, the record carries the trace of the error's making.
    Exception* exception = Exception::create(core, error->toAtom());
    EXPECT_EQ(exception->stackTrace.get(), error->getStackTraceObject());
    // Other values get the trace of the throw.
    EXPECT_EQ(Exception::create(core, intToAtom(1))->stackTrace->depth(), 0u);
}

TEST_F(ErrorObjectTest, AttachedDebuggerTurnsTracesOn) {
    core->debugger = testsupport::quietDebugger(core);
    core->defaultCompatibilityFlags = CompatibilityFlags::create(gc, 9);
    MethodFrameScope running(core, env);
    NamedError* error = newError();
    core->debugger = nullptr;
    core->defaultCompatibilityFlags = CompatibilityFlags::create(gc, 3);
    EXPECT_NE(error->getStackTraceObject(), nullptr);
    EXPECT_EQ(error->getStackTrace(), nullptr) << "asked again when read";
}

TEST_F(ErrorObjectTest, TracesTurnedOnAfterConstructionGiveTheTextAlone) {
    core->defaultCompatibilityFlags = CompatibilityFlags::create(gc, 8);
    MethodFrameScope running(core, env);
    NamedError* error = newError();
    ASSERT_EQ(error->getStackTraceObject(), nullptr);
    core->defaultCompatibilityFlags = CompatibilityFlags::create(gc, 9);
    EXPECT_EQ(textOf(error->getStackTrace()), "Error: lost ball\n");
}

TEST_F(ErrorObjectTest, FromAtomFindsOnlyErrors) {
    EXPECT_NE(ErrorObject::fromAtom(newError()->toAtom()), nullptr);
    EXPECT_EQ(ErrorObject::fromAtom(newObject(objectType)->toAtom()), nullptr);
    EXPECT_EQ(ErrorObject::fromAtom(intToAtom(3)), nullptr);
    EXPECT_EQ(ErrorObject::fromAtom(kNullObjectAtom), nullptr);
}

}  // namespace
}  // namespace Quenvar

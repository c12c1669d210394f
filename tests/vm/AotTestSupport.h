#pragma once
// The Aot block loaded over the invocation tests' blocks, with an Array class for the
// rest and `arguments` Arrays. The block's compiled functions (CompiledInvocationTest.cpp)
// report what they were given to `AotProbe`.

#include <vector>

#include "AotCode.h"
#include "tests/vm/InvocationTestSupport.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/CompiledMethodEntry.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {

// What the last compiled function of the Aot block saw. Atoms kept here are integers,
// booleans, undefined or values the test keeps alive itself.
struct AotProbe {
    int calls = 0;
    int32_t i = 0;
    uint32_t u = 0;
    double n = 0;
    String* s = nullptr;
    bool b = false;
    Atom o = 0;
    String* none = nullptr;
    Atom any = 0;
    std::vector<Atom> elements;
    // The catch region: where the throw happens, the throwing method's environment,
    // the handlers' types, and what the handler saw.
    int32_t throwPosition = -1;
    MethodEnv* throwerEnv = nullptr;
    Traits* firstHandlerType = nullptr;
    int32_t handlerIndex = -1;
    bool frameRestoredInHandler = false;
    bool tryReentered = false;

    static AotProbe& get() {
        static AotProbe probe;
        return probe;
    }
};

class AotTest : public InvocationTest {
protected:
    void SetUp() override {
        InvocationTest::SetUp();
        AotProbe::get() = AotProbe();
        loadBlocks();
        aot = load<AotCounts>(abcblock::Aot::record, abcblock::Aot::versionedURIs, nullptr, nullptr);
        installArrayClass();
    }
    void TearDown() override {
        AotProbe::get() = AotProbe();
        InvocationTest::TearDown();
    }

    MethodInfo* aotMethod(uint32_t index) { return aot->methods.get(index); }
    MethodEnv* aotEnv(uint32_t index) { return envOf(aotMethod(index)); }
    Traits* targetType() { return resolved(aot->classTraits.get(0)->instanceTraits()); }
    // An instance over a linked VTable, so calls through its bindings reach the methods.
    ScriptObject* newTarget() { return keep(makeObject(linkedVTableOf(targetType()))); }

    PoolObject* aot = nullptr;

private:
    struct AotCounts {
        static constexpr uint32_t methodCount = abcblock::Aot::methodCount;
        static constexpr uint32_t classCount = abcblock::Aot::classCount;
    };
};

}  // namespace Quenvar

// Every class of the builtin class manifest constructed once with no arguments, as
// `new C()` does: each gives a value of its class or raises the error its class's
// construction rule names, and none loops.

#include <map>
#include <string>

#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "vm/abc/Traits.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/ClassManifest.h"

namespace Quenvar {
namespace {

class BuiltinConstructionTest : public BuiltinWorldTest {};

TEST_F(BuiltinConstructionTest, EveryBuiltinClassGivesAnInstanceOrTheErrorOfItsConstructionRule) {
    struct Refusal {
        int classId;
        int32_t errorId;
    };
    const Refusal noInterface = {Toplevel::kVerifyErrorClass, ErrorId::MethodNotImplemented};
    // Classes not named here give a value of their class.
    const std::map<std::string, Refusal> refusals = {
        {"Class", {Toplevel::kTypeErrorClass, ErrorId::NotAConstructor}},
        {"Math", {Toplevel::kTypeErrorClass, ErrorId::MathIsNotAConstructor}},
        {"JSON", {Toplevel::kArgumentErrorClass, ErrorId::CannotInstantiate}},
        {"Vector", {Toplevel::kTypeErrorClass, ErrorId::InstantiationOfNonConstructor}},
        {"Walker", {Toplevel::kArgumentErrorClass, ErrorId::ArgumentCountMismatch}},
        {"Condition", {Toplevel::kArgumentErrorClass, ErrorId::ArgumentCountMismatch}},
        {"Mutex", {Toplevel::kErrorClass, ErrorId::MutexCannotBeInitialized}},
        {"IDataInput", noInterface},
        {"IDataOutput", noInterface},
        {"IDataInput2", noInterface},
        {"IDataOutput2", noInterface},
        {"IDynamicPropertyOutput", noInterface},
        {"IDynamicPropertyWriter", noInterface},
        {"IExternalizable", noInterface},
    };
    const uint64_t classCount = toplevel->classManifest()->classCount();
    ASSERT_GT(classCount, 0u);
    uint32_t refused = 0;
    for (int classId = 0; uint64_t(classId) < classCount; ++classId) {
        ClassClosure* type = classById(classId);
        ASSERT_NE(type, nullptr) << classId;
        const std::string name = textOf(type->ivtable()->traits()->name());
        SCOPED_TRACE(name);
        // The first-time trampoline as the class's own procedure would call itself for
        // ever.
        if (ClassClosure::isTrampoline(type->createInstanceProc())) {
            ADD_FAILURE() << "the trampoline is the class's procedure";
            continue;
        }
        const Outcome made = attempt([&] { return construct(type->toAtom()); });
        const auto refusal = refusals.find(name);
        if (name == "MethodClosure") {
            // Method closures come only from methods: the class gives null.
            EXPECT_FALSE(made.threw) << made.error.message;
            EXPECT_EQ(made.value, kNullObjectAtom);
        } else if (refusal == refusals.end()) {
            EXPECT_FALSE(made.threw) << made.error.errorId << " " << made.error.message;
            EXPECT_TRUE(type->isType(made.value));
        } else {
            ++refused;
            EXPECT_TRUE(made.threw);
            EXPECT_EQ(made.error.classId, refusal->second.classId);
            EXPECT_EQ(made.error.errorId, refusal->second.errorId) << made.error.message;
        }
    }
    EXPECT_EQ(refused, refusals.size()) << "every refusing class is in the manifest";
}

}  // namespace
}  // namespace Quenvar

// Error class objects: the message templates they hand out, the filling of "%1".."%6"
// as the error script's placeholder pattern does, the formatted throw, and instances
// made by calling or constructing the class.

#include "vm/core/ErrorId.h"
#include "vm/runtime/ErrorClass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/ErrorObject.h"

namespace Quenvar {
namespace {

constexpr int kRecordedClassId = 99;

// Constructs TestErrors that carry the message and id they were given.
class RecordingErrorClass : public ClassClosure {
public:
    RecordingErrorClass(VTable* classVTable, VTable* thrownVTable)
        : ClassClosure(classVTable), m_thrownVTable(thrownVTable) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override {
        ClassClosure::gcTrace(gc, cursor);
        gc->traceObjectPointer(m_thrownVTable);
        return false;
    }
    Atom construct(int argc, Atom* argv) override {
        EXPECT_EQ(argc, 2);
        const size_t extra = m_thrownVTable->traits()->totalSize() - sizeof(TestError);
        return (new (Zunder::GC::gcOf(this), extra)
                    TestError(m_thrownVTable, kRecordedClassId, argv[1], argv[2]))
            ->toAtom();
    }

private:
    Zunder::GCMember<VTable> m_thrownVTable;
};

class ErrorClassTest : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        errorType = newType("Error", objectType, kDynamicType, {}, sizeof(ErrorObject));
        Traits* classType = newType("Error$", nullptr, kSealed, {}, sizeof(ErrorClass), Traits::kClassRole);
        classType->setInstanceTraits(errorType);
        VTable* classVTable = vtableOf(classType);
        classVTable->setIvtable(vtableOf(errorType));
        errorClass = keep(new (gc, 0) ErrorClass(classVTable));
        prototype = newObject(objectType);
        errorClass->setPrototypePtr(prototype);

        Traits* thrownType = newType("Thrown", objectType, kSealed, {}, sizeof(TestError));
        Traits* recordingType =
            newType("Thrown$", nullptr, kSealed, {}, sizeof(RecordingErrorClass), Traits::kClassRole);
        recordingType->setInstanceTraits(thrownType);
        VTable* recordingVTable = vtableOf(recordingType);
        recordingVTable->setIvtable(vtableOf(thrownType));
        recordingClass = keep(new (gc, 0) RecordingErrorClass(recordingVTable, vtableOf(thrownType)));
    }

    Atom str(const std::string& text) { return stringToAtom(keep(latin1(text))); }
    std::string format(const std::string& text, const std::vector<Atom>& arguments) {
        return textOf(ErrorClass::formatErrorMessage(core, keep(latin1(text)), arguments.data(),
                                                     uint32_t(arguments.size())));
    }

    Traits* errorType = nullptr;
    ErrorClass* errorClass = nullptr;
    ScriptObject* prototype = nullptr;
    RecordingErrorClass* recordingClass = nullptr;
};

TEST_F(ErrorClassTest, PlaceholdersTakeTheArgumentsTheirDigitNames) {
    struct Case {
        const char* text;
        std::vector<Atom> arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"Array index is not a positive integer (%1).",
         {intToAtom(7)},
         "Array index is not a positive integer (7)."},
        {"%1 %2 %3 %4 %5 %6", {str("a"), str("b"), str("c"), str("d"), str("e"), str("f")}, "a b c d e f"},
        {"%1-%2-%3", {str("x")}, "x--"},
        {"%0%7%9|", std::vector<Atom>(9, str("a")), "|"},
        {"%1%1", {str("z")}, "zz"},
        {"%%1 100% %a", {intToAtom(5)}, "%5 100% %a"},
        {"%1|%2", {kNullObjectAtom, kUndefinedAtom}, "null|null"},
        {"%1 %2", {intToAtom(-3), kTrueAtom}, "-3 true"},
        {"\xe9 %1 \xfc", {str("\xdf")}, "\xe9 \xdf \xfc"},
        {"nothing to fill", {}, "nothing to fill"},
        {"", {str("x")}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format(c.text, c.arguments), c.expected);
    }
}

TEST_F(ErrorClassTest, MessageTemplateCarriesItsTextOnlyWithADebugger) {
    EXPECT_EQ(textOf(errorClass->getErrorMessage(1009)),
              "Error #1009: Cannot access a property or method of a null object reference.");
    core->debugger = nullptr;
    EXPECT_EQ(textOf(errorClass->getErrorMessage(1009)), "Error #1009");
}

TEST_F(ErrorClassTest, FormattedThrowConstructsTheGivenTypeWithTheFilledMessage) {
    Atom arguments[] = {intToAtom(7)};
    Raised error = raised([&] {
        errorClass->throwFormattedError(recordingClass, ErrorId::ArrayIndexNotPositiveInteger, arguments, 1);
    });
    EXPECT_EQ(error.classId, kRecordedClassId);
    EXPECT_EQ(error.errorId, 1005);
    EXPECT_EQ(error.message, "Error #1005: Array index is not a positive integer (7).");

    error = raised(
        [&] { errorClass->throwFormattedError(recordingClass, ErrorId::TypeCoercionFailed, arguments, 1); });
    EXPECT_EQ(error.message, "Error #1034: Type Coercion failed: cannot convert 7 to .");

    core->debugger = nullptr;
    error = raised([&] {
        errorClass->throwFormattedError(recordingClass, ErrorId::ArrayIndexNotPositiveInteger, arguments, 1);
    });
    EXPECT_EQ(error.message, "Error #1005");

    error = raised([&] {
        errorClass->throwFormattedError(nullptr, ErrorId::ArrayIndexNotPositiveInteger, arguments, 1);
    });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1009);
}

TEST_F(ErrorClassTest, CallingTheClassMakesAnInstanceAsConstructionDoes) {
    for (bool asCall : {true, false}) {
        SCOPED_TRACE(asCall ? "call" : "construct");
        Atom argv[3] = {kNullObjectAtom, str("lost"), intToAtom(3)};
        const Atom made = asCall ? errorClass->call(2, argv) : errorClass->construct(2, argv);
        ErrorObject* error = ErrorObject::fromAtom(made);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->vtable(), errorClass->ivtable());
        EXPECT_EQ(error->getDelegate(), prototype);
    }
}

}  // namespace
}  // namespace Quenvar

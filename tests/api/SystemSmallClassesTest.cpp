// The small classes of the system and authoring-tool packages: the XML node type
// numbers; the authoring tool's classes, which refuse every use outside the tool; the
// product manager, which finds nothing installed; and the permission error's text.

#include <functional>
#include <string>
#include <utility>

#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {
namespace {

class SystemSmallClassesTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
};

TEST_F(SystemSmallClassesTest, TheNodeTypesAreTheirNumbers) {
    const Atom types = definition("XMLNodeType", "vantor.xml");
    const std::pair<const char*, int32_t> constants[] = {
        {"ELEMENT_NODE", 1},     {"TEXT_NODE", 3},
        {"CDATA_NODE", 4},       {"PROCESSING_INSTRUCTION_NODE", 7},
        {"COMMENT_NODE", 8},     {"DOCUMENT_TYPE_NODE", 10},
        {"XML_DECLARATION", 13},
    };
    for (const auto& [name, value] : constants) EXPECT_EQ(get(types, name), intToAtom(value)) << name;
}

TEST_F(SystemSmallClassesTest, TheAuthoringToolClassesRefuseEveryUse) {
    const Atom actions = definition("CustomActions", "quarn.utils");
    const Atom dialogs = definition("XMLUI", "quarn.utils");
    struct Case {
        const char* what;
        std::function<void()> body;
        int32_t errorId;
        int classId;
    };
    const int illegal = Toplevel::kIllegalOperationErrorClass;
    const Case cases[] = {
        {"install without a name",
         [&] {
             call(actions, "installActions", {kNullObjectAtom, text("d")});
         },
         ErrorId::NullPointer, Toplevel::kTypeErrorClass},
        {"install without data",
         [&] {
             call(actions, "installActions", {text("n"), kNullObjectAtom});
         },
         ErrorId::NullPointer, Toplevel::kTypeErrorClass},
        {"install",
         [&] {
             call(actions, "installActions", {text("n"), text("d")});
         },
         2013, illegal},
        {"uninstall without a name", [&] { call(actions, "uninstallActions", {kNullObjectAtom}); },
         ErrorId::NullPointer, Toplevel::kTypeErrorClass},
        {"uninstall", [&] { call(actions, "uninstallActions", {text("n")}); }, 2013, illegal},
        {"get without a name", [&] { call(actions, "getActions", {kNullObjectAtom}); }, ErrorId::NullPointer,
         Toplevel::kTypeErrorClass},
        {"get", [&] { call(actions, "getActions", {text("x")}); }, 2013, illegal},
        {"list", [&] { get(actions, "actionsList"); }, 2013, illegal},
        {"getProperty", [&] { call(dialogs, "getProperty", {text("p")}); }, 2013, illegal},
        {"setProperty",
         [&] {
             call(dialogs, "setProperty", {text("p"), text("v")});
         },
         2013, illegal},
        {"accept", [&] { call(dialogs, "accept"); }, 2013, illegal},
        {"cancel", [&] { call(dialogs, "cancel"); }, 2013, illegal},
        {"a command",
         [&] { callFunction(definition("OVExecute", "quarn.utils"), kUndefinedAtom, {text("c")}); }, 2013,
         illegal},
        {"a command's end",
         [&] {
             callFunction(definition("OVEndCommand", "quarn.utils"), kUndefinedAtom, {kTrueAtom, text("r")});
         },
         2013, illegal},
    };
    for (const Case& c : cases) {
        const Raised error = raised(c.body);
        EXPECT_EQ(error.errorId, c.errorId) << c.what;
        EXPECT_EQ(error.classId, c.classId) << c.what;
    }
    for (Atom refused : {actions, dialogs})
        EXPECT_EQ(raised([&] { construct(refused); }).classId, Toplevel::kArgumentErrorClass);
}

TEST_F(SystemSmallClassesTest, TheProductManagerFindsNothingInstalled) {
    const Atom managerClass = definition("ProductManager", "quarn.utils");
    EXPECT_EQ(get(managerClass, "isAllowed"), kTrueAtom);
    const Atom manager = keep(construct(managerClass, {text("product"), kTrueAtom}));
    EXPECT_EQ(get(manager, "installed"), kFalseAtom);
    EXPECT_EQ(get(manager, "running"), kFalseAtom);
    EXPECT_TRUE(isNullAtom(get(manager, "installedVersion")));
    EXPECT_EQ(call(manager, "launch"), kFalseAtom);
    EXPECT_EQ(call(manager, "doDownload", {text("c"), text("f")}), kFalseAtom);
    EXPECT_EQ(call(manager, "doSelfUpgrade", {text("os")}), kFalseAtom);
    EXPECT_EQ(call(manager, "hasEventListener", {text("complete")}), kFalseAtom);
}

TEST_F(SystemSmallClassesTest, APermissionErrorKeepsItsIdAndQuotesItsMessage) {
    const Atom error =
        keep(construct(definition("PermissionError", "vantor.errors"), {text("denied"), intToAtom(3)}));
    EXPECT_EQ(textOf(call(error, "toString")), "PermissionError: 'denied'");
    EXPECT_EQ(get(error, "errorID"), intToAtom(3));
}

}  // namespace
}  // namespace Quenvar

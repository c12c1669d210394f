// What the record writer makes of a block: which handler each native calls,
// what a pending file leaves out, and the faults it reports.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/tools/gen/GenTestSupport.h"
#include "tools/gen/BlockEmitter.h"
#include "tools/gen/RecordWriter.h"

namespace abcgen::decl::test {
namespace {

// Resolves the source as an API block named Test and returns the text written for it. The block is
// gone once this returns, so a test that needs its method indexes resolves it itself and calls the
// writer directly.
std::string recordOf(const std::string& source, RecordOptions options = {}) {
    return writeRecordSource(*resolveSource(source), options);
}

// Returns the first fault as line:column: message, or an empty string if the record was written.
// Faults from parsing and resolving arrive here too, so the tests compare the whole text and not
// just whether there was one.
std::string recordFault(const std::string& source) {
    try {
        recordOf(source);
    } catch (const DeclError& e) {
        return e.located();
    }
    return "";
}

// A plain search for the exact text, spaces and line breaks included. Changing the layout of the
// generated code therefore fails these tests as well.
bool recordHas(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Has one function for each way a native finds its handler. Without a quoted name the member is
// looked for in the classes given by the metadata: instance for roll and spin, cls for the static
// make. A quoted name overrides that.
const char* const kNatives = R"(
package p {
    [native(cls="BallClass", instance="BallObject")]
    class Ball {
        function roll(speed:Number = 2, ...rest):Number : native;
        function get spin():int : native;
        static function make():Ball : native;
        function bounce():void : native("BallPhysics::bounce");
        function wobble():void : native("BallObject::wobbleNow");
    }
    function putt(strokes:int):Boolean : native("GreenRules::putt");
}
)";

TEST(RecordWriter, NativesCallTheMembersTheirClassesName) {
    const std::string record = recordOf(kNatives);
    // The two quoted names lead to different calls. BallObject is the receiver's own class, so
    // wobbleNow becomes a member call on self. BallPhysics is another class, so bounce is called
    // as a function with self as its first argument. The numbers in thunk1 and native3 stand for
    // roll and make, and adding functions ahead of them in kNatives can change them.
    const struct {
        const char* what;
        const char* call;
    } cases[] = {
        {"instance method with rest", "return self->roll(p_speed, rest, restCount);"},
        {"getter", "return self->get_spin();"},
        {"static method on the class object's class",
         "::Quenvar::BallObject* native3(::Quenvar::BallClass* self, ::Quenvar::MethodEnv* env)"},
        {"named function, receiver first", "::Quenvar::BallPhysics::bounce(self);"},
        {"named member of the receiver's class", "self->wobbleNow();"},
        {"package function, global object first", "return ::Quenvar::GreenRules::putt(self, p_strokes);"},
        {"a Number result has a double thunk",
         "double thunk1(::Quenvar::MethodEnv* env, int32_t argc, const uint64_t* args)"},
        {"rest after the declared parameters", "a.rest(1), a.restCount(1)"},
    };
    for (const auto& c : cases) EXPECT_TRUE(recordHas(record, c.call)) << c.what << "\n" << record;
}

// Marks the whole source file as pending, which covers its natives and its compiled methods alike.
TEST(RecordWriter, PendingFilesRaiseNotImplementedAndHaveNoCode) {
    RecordOptions options;
    // test.decl is the name that resolveSource gives its text. No such file has to exist:
    // weakly_canonical accepts a missing path, where canonical would throw.
    options.pendingFiles.insert(std::filesystem::weakly_canonical("test.decl").string());
    const std::string source =
        std::string(kNatives) + "package q { class Plain { function go():void : compiled; } }";
    const std::string record = recordOf(source, options);
    EXPECT_FALSE(recordHas(record, "self->roll"));
    EXPECT_TRUE(recordHas(record, "reinterpret_cast<void*>(&NativeArgs::notImplementedDouble), 1, 0}"));
    EXPECT_TRUE(recordHas(record, "reinterpret_cast<void*>(&NativeArgs::notImplemented), 2, 0}"));
    EXPECT_FALSE(recordHas(record, "&code::")) << "no compiled function is named";
    // The source is resolved again because recordOf has already let its block go.
    const std::string header = writeCodeHeader(*resolveSource(source), options);
    EXPECT_FALSE(recordHas(header, "q_Plain_instance_go"));
    // The counterpart of the check above: with default options the same source does declare go, so
    // its absence there comes from the pending mark. A void method is still declared as returning
    // an Atom.
    EXPECT_TRUE(recordHas(
        writeCodeHeader(*resolveSource(source), {}),
        "::Quenvar::Atom q_Plain_instance_go(::Quenvar::ScriptObject* self, ::Quenvar::MethodEnv* env);"));
}

TEST(RecordWriter, CompiledMethodsNotWrittenYetGetEntriesThatRaiseNotImplemented) {
    const std::string source =
        "package q { class Plain {\n"
        "    function go():void : compiled;\n"
        "    function later(n:int):Number : compiled pending;\n"
        "} }";
    // Kept in a variable because the index read from it must belong to the same block that is
    // written below.
    const std::unique_ptr<Block> block = resolveSource(source);
    // The entry is named after the method's index in the block. It is read from the block and not
    // written out as a number, so the test holds if the numbering changes.
    const int later = findClass(*block, "Plain")->methods.at(1)->index;
    const std::string entry = "pending" + std::to_string(later);
    const std::string record = writeRecordSource(*block, {});
    // The entry has the full signature of the method, with the result double for Number and the
    // parameter n as p_n, because table and invoker use it like a finished function.
    EXPECT_TRUE(
        recordHas(record, "double " + entry +
                              "(::Quenvar::ScriptObject* self, int32_t p_n, ::Quenvar::MethodEnv* env) {\n"
                              "    throwMethodNotImplemented(env);\n}"))
        << record;
    EXPECT_TRUE(recordHas(record, "reinterpret_cast<const void*>(&" + entry + ")"))
        << "the method table names it";
    // The searched text stops at the template argument of receiver, which is of no interest here.
    EXPECT_TRUE(recordHas(record, "return " + entry + "(a.receiver<")) << "its invoker calls it";
    // Only later is marked pending. go, in the same class, must still refer to its compiled
    // function.
    EXPECT_TRUE(recordHas(record, "&code::q_Plain_instance_go"));
    const std::string header = writeCodeHeader(*block, {});
    EXPECT_FALSE(recordHas(header, "q_Plain_instance_later"))
        << "a body written by hand no longer matches a declaration";
    EXPECT_TRUE(recordHas(header, "q_Plain_instance_go"));

    // A pending file's compiled methods get the same entries.
    RecordOptions pending;
    pending.pendingFiles.insert(std::filesystem::weakly_canonical("test.decl").string());
    const std::string pendingRecord = writeRecordSource(*block, pending);
    // go has no pending mark of its own. It gets an entry here just because its file is listed.
    const int go = findClass(*block, "Plain")->methods.at(0)->index;
    EXPECT_TRUE(
        recordHas(pendingRecord, "reinterpret_cast<const void*>(&pending" + std::to_string(go) + ")"));
}

TEST(RecordWriter, NativesWithoutACppClassAreRefusedWhereTheyAreDeclared) {
    // An instance method needs the instance name and a static one needs cls, so the message says
    // which is missing. The place is the word function and not a modifier before it: in the second
    // row static starts at 23 and the fault is at 30. In the last row C inherits from a class that
    // has metadata, which does not help its own override.
    const struct {
        const char* source;
        const char* fault;
    } cases[] = {
        {"package p { class A { function f():void : native; } }",
         "1:23: the native p::A f has no C++ class: its class names no instance"},
        {"package p { class A { static function f():void : native; } }",
         "1:30: the native p::A static f has no C++ class: its class names no cls"},
        // An override needs a handler of its own, so its class names its own C++ class.
        {"package p { [native(cls=\"BC\", instance=\"BO\")] class B { function f():void : native; } "
         "class C extends B { override function f():void : native; } }",
         "1:116: the native p::C f has no C++ class: its class names no instance"},
    };
    for (const auto& c : cases) EXPECT_EQ(recordFault(c.source), c.fault) << c.source;
}

// A native class's slots lie in the storage its C++ class embeds, which holds one
// class's slots: a subclass with slots of its own names a C++ class of its own.
TEST(RecordWriter, SlotsOfANativeClassThatSharesItsBasesCppClassAreRefused) {
    // C has its own cls but repeats its base's instance, so the fault concerns the instance slots
    // alone: a of B and b of C would both have to lie in BO. Column 35 of the second line is the
    // word class, after the metadata.
    EXPECT_EQ(recordFault("package p { [native(cls=\"BC\", instance=\"BO\")] class B { var a:int; }\n"
                          "[native(cls=\"CC\", instance=\"BO\")] class C extends B { var b:int; } }"),
              "2:35: the instance slots of p::C need a C++ class of their own: ::Quenvar::BO holds the slots "
              "of its base");
}

// The storage a native class embeds holds the 32-bit slots first, then the pointers
// and atoms, then the doubles, whatever the declaration order; the row places it.
TEST(RecordWriter, SlotStorageFollowsTheThreeAreasAndTheRowPlacesIt) {
    // Declared in mixed order on purpose, with the double first, so that keeping the declaration
    // order would fail. Inside one area the order of declaration remains: i before u, and s before
    // a.
    const std::string source =
        "package p { [native(cls=\"BC\", instance=\"BO\")] class B {\n"
        "var d:Number; var s:String; var i:int; var a:*; var u:uint; } }";
    const std::string storage = writeSlotStorageHeader(*resolveSource(source), {});
    const size_t i = storage.find("int32_t i;"), u = storage.find("uint32_t u;");
    const size_t s = storage.find("::Zunder::RCMember<::Quenvar::String> s;"),
                 a = storage.find("::Quenvar::AtomMember a;");
    const size_t d = storage.find("double d;");
    // find returns npos, the largest size_t, for a missing text. With d known to be found, the
    // rising chain below also proves that the four others are present.
    ASSERT_NE(d, std::string::npos) << storage;
    EXPECT_TRUE(i < u && u < s && s < a && a < d) << storage;
    // The pointer and the atom can refer to objects, so the collector has to be told of each. The
    // numeric slots need no tracing.
    EXPECT_TRUE(recordHas(storage, "gc->traceObjectPointer(s);")) << storage;
    EXPECT_TRUE(recordHas(storage, "gc->traceAtom(a.get());")) << storage;
    const std::string record = recordOf(source);
    EXPECT_TRUE(recordHas(record, "uint16_t(offsetof(::Quenvar::BO, m_slots))")) << record;
    // 24 follows from the layout with 64-bit pointers: two 32-bit slots take bytes 0 to 7, the
    // pointer 8 to 15 and the atom 16 to 23. The generated static_assert makes the C++ compiler
    // confirm the place.
    EXPECT_TRUE(recordHas(record, "static_assert(offsetof(decltype(::Quenvar::BO::m_slots), d) == 24"))
        << record;
}

TEST(RecordWriter, IdentifiersDependOnTheBlockNameAlone) {
    // The length is fixed and does not follow the name's. The same name must give the same
    // identifier again, and a change of one letter a different one.
    EXPECT_EQ(recordIdentifier("Game").size(), 20u);
    EXPECT_EQ(recordIdentifier("Game"), recordIdentifier("Game"));
    EXPECT_NE(recordIdentifier("Game"), recordIdentifier("Gamf"));
    const std::string record = recordOf(kNatives);
    // The generated variable is called record, which is one reason why a class of that name is
    // mangled to record_.
    EXPECT_TRUE(recordHas(record, "const CompiledBlockRecord record = {"));
}

}  // namespace
}  // namespace abcgen::decl::test

namespace abcgen::decl::test {
namespace {

// Like recordFault, but for the header that declares the compiled functions, where clashes between
// their names are found.
std::string codeHeaderFault(const std::string& source) {
    try {
        writeCodeHeader(*resolveSource(source), {});
    } catch (const DeclError& e) {
        return e.located();
    }
    return "";
}

// Names the generator uses itself, keywords and underscores at the joints of
// composite names still give C++ names without "__".
TEST(RecordWriter, CompiledFunctionNamesAreValidForAnyScriptName) {
    // Each name has an underscore or a keyword just where the parts of a composite name meet. The
    // class delete becomes delete_, and joined with instance and _go it gives delete_instance_go_:
    // one underscore at each joint, and one at the end for the one _go began with.
    const std::string source = R"(
package {
    class delete {
        static var _defaults:int;
        function _go(_p:int):void : compiled;
        private function _x():void : compiled;
        static function __y():void : compiled;
    }
    class record { function code():void : compiled; function get _z():int : compiled; }
}
)";
    const std::unique_ptr<Block> block = resolveSource(source);
    const std::string header = writeCodeHeader(*block, {});
    for (const char* name :
         {"delete_cinit(", "delete_instance_go_(::Quenvar::ScriptObject* self, int32_t p_p_,",
          "delete_instance_private_x_(", "delete_statics_y_(", "record_instance_code(",
          "record_instance_get_z_(", "record_iinit("})
        EXPECT_TRUE(recordHas(header, name)) << name << "\n" << header;
    // The calls header is written from the emitted block as well as the resolved one, so emitBlock
    // has to run first.
    const std::string calls = writeCallsHeader(*block, emitBlock(*block), {});
    // The static variable _defaults has no function of its own in the source but gets a getter and
    // a setter, so its name is joined twice.
    for (const char* name :
         {"call_go_(", "call_private_x_(", "call_y_(", "call_get_z_(", "get_defaults_(", "set_defaults_("})
        EXPECT_TRUE(recordHas(calls, name)) << name << "\n" << calls;
    std::istringstream lines(header + calls);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 tests whether the line starts with //. Such lines are passed over
        // because a comment may quote a script name like __y as it stands.
        if (line.rfind("//", 0) != 0) {
            EXPECT_FALSE(recordHas(line, "__")) << line;
        }
    }
}

// A method read as a value has a helper that binds it to its receiver, through the
// receiver's VTable as a call does; getters, setters and interface methods have none
// (reading a getter calls it, and an interface method is called on its receiver).
TEST(RecordWriter, MethodsOfClassesGetBoundClosureHelpers) {
    // The interface and the class both declare putt, so the test can show that the same name gets
    // a helper in one and none in the other.
    const std::unique_ptr<Block> block = resolveSource(R"(
package p {
    interface IPutter { function putt(strokes:int):void; }
    class Green implements IPutter {
        function putt(strokes:int):void : compiled;
        private function roll():void : compiled;
        function get slope():Number : compiled;
        static function mow():void : compiled;
    }
}
)");
    const std::string calls = writeCallsHeader(*block, emitBlock(*block), {});
    // The first text includes the body, to fix that the method is found through its dispatch
    // constant and not called directly. A private method has private_ in its helper's name, and a
    // static one takes the class closure as its receiver.
    for (const char* helper :
         {"inline ::Quenvar::ScriptObject* bind_putt(::Quenvar::ScriptObject* self) {\n"
          "    return ::Quenvar::TypedCalls::boundMethod(self, dispatch::putt);",
          "bind_private_roll(::Quenvar::ScriptObject* self)", "bind_mow(::Quenvar::ClassClosure* self)"})
        EXPECT_TRUE(recordHas(calls, helper)) << helper << "\n" << calls;
    EXPECT_FALSE(recordHas(calls, "bind_get_slope")) << calls;
    const size_t interfaceStart = calls.find("namespace p_IPutter {");
    // Must hold before the text is cut: substr throws when it is given npos as its start.
    ASSERT_NE(interfaceStart, std::string::npos) << calls;
    const size_t interfaceEnd = calls.find("}  // namespace p_IPutter", interfaceStart);
    // The search is limited to the interface's own namespace, since bind_putt does appear
    // elsewhere in the text, for Green.
    EXPECT_EQ(calls.substr(interfaceStart, interfaceEnd - interfaceStart).find("bind_"), std::string::npos)
        << calls;
}

TEST(RecordWriter, CompiledFunctionsThatMeetInOneNameAreRefused) {
    EXPECT_EQ(codeHeaderFault("package {\n"
                              "class A { function instance_b():void : compiled; }\n"
                              "class A_instance { function b():void : compiled; }\n}"),
              "3:20: A_instance b and A instance_b both become code::A_instance_instance_b");
}

}  // namespace
}  // namespace abcgen::decl::test

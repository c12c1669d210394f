// The script debugger's VM side: the records of a loaded block, breakpoints and the
// stepping halts of interpreted code with line instructions, the frames seen at a halt,
// and the console trace of methods and lines.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DebuggedCode.h"
#include "tests/vm/CapturingStream.h"
#include "tests/vm/InvocationTestSupport.h"
#include "vm/abc/VTable.h"
#include "vm/debugger/DebugRecords.h"
#include "vm/debugger/VMDebugger.h"
#include "vm/runtime/CallStackNode.h"

namespace Quenvar {
namespace {

namespace D = abcblock::Debugged;
namespace Stepper = D::test_debugged_Stepper;

// Null gives an empty string. Each character is cut to one byte, so this suits names and messages
// in a one-byte character set.
std::string plain(const String* string) {
    std::string out;
    if (string)
        for (int32_t i = 0; i < string->length(); ++i) out.push_back(char(string->charAt(i)));
    return out;
}

// Depth counts call stack entries: outer called from the test is at 1, and inner called by outer
// is at 2.
struct Halt {
    std::string file;
    int32_t line;
    uint32_t depth;
    bool operator==(const Halt&) const = default;
};

// Lets a failed comparison print a halt as outer.as:11@1.
std::ostream& operator<<(std::ostream& out, const Halt& halt) {
    return out << halt.file << ":" << halt.line << "@" << halt.depth;
}

// Records every halt and then does what the test's client would: a step command, or
// nothing (continue).
class ScriptedDebugger : public VMDebugger {
public:
    using VMDebugger::VMDebugger;
    // Runs inside the halted method, whose entry is on top of the call stack. The halt is recorded
    // before the callback runs, so within the callback halts.size() already counts the current
    // halt.
    void enterDebugger() override {
        CallStackNode* entry = core()->callStack;
        halts.push_back({plain(entry->fileName()), entry->lineNumber(), entry->depth()});
        if (atHalt) atHalt(*this);
    }
    bool onException(Exception*, bool) override { return false; }
    // Reading the flag also clears it, so setting it once reports one change.
    bool hitWatchpoint() override { return std::exchange(watchChanged, false); }

    std::vector<Halt> halts;
    std::function<void(ScriptedDebugger&)> atHalt;
    bool watchChanged = false;
};

class VMDebuggerTest : public InvocationTest {
protected:
    void SetUp() override {
        InvocationTest::SetUp();
        // The debugger has to be in the core before the block is loaded, since loading is what
        // registers the block with it: the first test finds the record without having asked for
        // it.
        debugger = new (gc) ScriptedDebugger(core, VMDebugger::kTraceOff);
        core->debugger = debugger;
        loadBlocks();
        block = load<DebuggedCounts>(D::record, D::versionedURIs, nullptr, nullptr);
        // The type gets a declaring scope, so its methods verify.
        envOf(block->methods.get(Stepper::instance::method::outer));
        vtable = linkedVTableOf(resolved(block->classTraits.get(Stepper::classIndex)->instanceTraits()));
        receiver = keep(makeObject(vtable));
    }

    AbcDebugInfo* record() { return debugger->findAbc(block); }
    // Gives null when the block has no record or the record has no such file, so tests check the
    // result before they use it.
    SourceFileInfo* file(const char* name) {
        AbcDebugInfo* info = record();
        return info ? info->findSourceFile(core->internStringLatin1(name)) : nullptr;
    }
    // outer(x) = inner(x) + 2, inner(a) = a + 1.
    int32_t runOuter(int32_t x) {
        MethodEnv* env = vtable->methodEnv(Stepper::instance::dispatch::outer);
        // The receiver goes in argv[0] and is not part of the argument count, which is why the
        // call passes 1 for an array of two.
        Atom argv[2] = {receiver->toAtom(), intToAtom(x)};
        ExceptionFrame frame(core);
        try {
            return atomInteger(env->method()->atomEntry(env, 1, argv));
        } catch (const ScriptThrow& thrown) {
            // A script error is reported with its id and message as a test failure; the -1
            // returned afterwards merely fills the result.
            frame.beginCatch(thrown);
            auto* error = static_cast<TestError*>(atomObject(core->currentException->atom));
            ADD_FAILURE() << "threw " << error->errorId << " " << plain(error->message);
            return -1;
        }
    }

    ScriptedDebugger* debugger = nullptr;
    PoolObject* block = nullptr;
    VTable* vtable = nullptr;
    ScriptObject* receiver = nullptr;

private:
    // Gives load() the two counts as static members of a type, because the generated code has them
    // as namespace constants.
    struct DebuggedCounts {
        static constexpr uint32_t methodCount = D::methodCount;
        static constexpr uint32_t classCount = D::classCount;
    };
};

TEST_F(VMDebuggerTest, ALoadedBlockIsRegisteredOnceWithItsFilesAndCodeLines) {
    ASSERT_NE(record(), nullptr);
    const uint32_t blocks = debugger->abcCount();
    debugger->processAbc(block, 10);
    EXPECT_EQ(debugger->abcCount(), blocks) << "a second registration adds nothing";

    ASSERT_EQ(record()->sourceCount(), 2u);
    SourceFileInfo* outer = file("outer.as");
    SourceFileInfo* inner = file("inner.as");
    ASSERT_TRUE(outer && inner);
    for (int32_t line : {10, 11, 12}) EXPECT_TRUE(outer->hasCode(line)) << line;
    for (int32_t line : {9, 13, 20}) EXPECT_FALSE(outer->hasCode(line)) << line;
    EXPECT_TRUE(inner->hasCode(20) && inner->hasCode(21));
    ASSERT_EQ(outer->functionCount(), 1u);
    EXPECT_EQ(outer->functionAt(0), block->methods.get(Stepper::instance::method::outer));
    EXPECT_EQ(outer->functionAt(0)->firstSourceLine(), 10);
    EXPECT_EQ(outer->functionAt(0)->lastSourceLine(), 12);
}

TEST_F(VMDebuggerTest, BreakpointsAreTakenOnlyOnLinesWithCode) {
    SourceFileInfo* outer = file("outer.as");
    ASSERT_NE(outer, nullptr);
    // Both calls report whether they changed something, so a line without code and a breakpoint
    // that was not set each give false.
    EXPECT_FALSE(debugger->setBreakpointIn(outer, 13)) << "no code there";
    EXPECT_FALSE(debugger->clearBreakpointIn(outer, 11)) << "never set";
    EXPECT_TRUE(debugger->setBreakpointIn(outer, 11));
    EXPECT_TRUE(outer->hasBreakpoint(11));
    EXPECT_TRUE(debugger->clearBreakpointIn(outer, 11));
    EXPECT_FALSE(outer->hasBreakpoint(11));
}

TEST_F(VMDebuggerTest, ABreakpointHaltsOnceAtItsLineWithTheFrameReadable) {
    debugger->setBreakpointIn(file("outer.as"), 11);
    std::vector<std::string> seen;
    debugger->atHalt = [&](ScriptedDebugger& d) {
        std::optional<DebugFrameView> frame = d.frameAt(0);
        // Inside the lambda a failed ASSERT leaves the callback, not the test. The comparison of
        // seen after the run then fails too, as its entries are missing.
        ASSERT_TRUE(frame);
        SourceFileInfo* where = nullptr;
        int32_t line = 0;
        EXPECT_TRUE(frame->sourceLocation(where, line));
        EXPECT_EQ(where, file("outer.as"));
        EXPECT_EQ(line, 11);
        Atom self = 0;
        EXPECT_TRUE(frame->thisValue(self));
        EXPECT_EQ(self, receiver->toAtom());
        ASSERT_EQ(frame->argumentCount(), 1u);
        seen.push_back(plain(frame->argumentName(0)) + "=" + std::to_string(atomInteger(frame->argument(0))));
        ASSERT_GE(frame->localCount(), 1u);
        seen.push_back(plain(frame->localName(0)) + "=" + std::to_string(atomInteger(frame->local(0))));
        EXPECT_TRUE(frame->setLocal(0, intToAtom(100)));
        EXPECT_FALSE(d.frameAt(1)) << "outer is the only entry";
        EXPECT_EQ(d.frameCount(), 1u);
    };
    EXPECT_EQ(runOuter(5), 102) << "the local written at the halt is used";
    EXPECT_EQ(debugger->halts, (std::vector<Halt>{{"outer.as", 11, 1}}))
        << "the repeated line instruction does not halt again";
    EXPECT_EQ(seen, (std::vector<std::string>{"x=5", "sum=6"}));
}

TEST_F(VMDebuggerTest, StepsHaltWhereTheirDepthRuleSays) {
    using Step = void (VMDebugger::*)();
    struct Case {
        const char* name;
        int32_t breakLine;
        const char* breakFile;
        std::vector<Step> steps;
        std::vector<Halt> halts;
    };
    const Case cases[] = {
        {"into the callee",
         10,
         "outer.as",
         {&VMDebugger::stepInto},
         {{"outer.as", 10, 1}, {"inner.as", 20, 2}}},
        {"over the call",
         10,
         "outer.as",
         {&VMDebugger::stepOver, &VMDebugger::stepOver},
         {{"outer.as", 10, 1}, {"outer.as", 11, 1}, {"outer.as", 12, 1}}},
        {"out to the caller",
         20,
         "inner.as",
         {&VMDebugger::stepOut},
         {{"inner.as", 20, 2}, {"outer.as", 10, 1}}},
        {"over the callee's last line",
         21,
         "inner.as",
         {&VMDebugger::stepOver},
         {{"inner.as", 21, 2}, {"outer.as", 10, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        debugger->halts.clear();
        SourceFileInfo* where = file(c.breakFile);
        ASSERT_TRUE(debugger->setBreakpointIn(where, c.breakLine));
        // Each halt uses up one step command. When they run out, the callback does nothing and the
        // method runs to its end, so a case has one more halt than it has steps.
        size_t next = 0;
        debugger->atHalt = [&](ScriptedDebugger& d) {
            if (next < c.steps.size()) (d.*c.steps[next++])();
        };
        EXPECT_EQ(runOuter(5), 8);
        EXPECT_EQ(debugger->halts, c.halts);
        EXPECT_FALSE(debugger->stepping()) << "the last halt ended without a step";
        // The first two cases break on the same line, and a breakpoint left behind would add halts
        // to the cases after them.
        debugger->clearBreakpointIn(where, c.breakLine);
    }
}

TEST_F(VMDebuggerTest, AHaltKeepsTheStepInForceForStepContinue) {
    debugger->setBreakpointIn(file("outer.as"), 10);
    debugger->atHalt = [&](ScriptedDebugger& d) {
        if (d.halts.size() == 1) d.stepOver();
        if (d.halts.size() == 2) {
            EXPECT_FALSE(d.stepping()) << "stepping is off while halted";
            d.stepContinue();
            EXPECT_TRUE(d.stepping()) << "the step that led here comes back";
        }
    };
    runOuter(1);
    EXPECT_EQ(debugger->halts,
              (std::vector<Halt>{{"outer.as", 10, 1}, {"outer.as", 11, 1}, {"outer.as", 12, 1}}));
}

TEST_F(VMDebuggerTest, AChangedWatchHaltsAtTheNextNewLine) {
    debugger->watchChanged = true;
    runOuter(1);
    EXPECT_EQ(debugger->halts, (std::vector<Halt>{{"outer.as", 10, 1}}));
}

TEST_F(VMDebuggerTest, TheConsoleTraceNamesMethodsAndLines) {
    struct Case {
        uint32_t level;
        std::vector<std::string> present, absent;
    };
    // The argument 7 appears in the parentheses at the levels with arguments, and they stay empty
    // at the others. The absent parts show that a level prints no more than it should.
    const Case cases[] = {
        {VMDebugger::kTraceMethods, {" AVMINF: MTHD ", "outer ()"}, {"AVMINF: LINE"}},
        {VMDebugger::kTraceMethodsWithArgs, {"outer (7)", "inner (7)"}, {"AVMINF: LINE"}},
        {VMDebugger::kTraceMethodsAndLines,
         {"outer ()", " AVMINF: LINE    11\t\t outer.as\n", " AVMINF: LINE    21\t\t inner.as\n"},
         {"outer (7)"}},
        {VMDebugger::kTraceMethodsAndLinesWithArgs, {"outer (7)", " AVMINF: LINE    12\t\t outer.as\n"}, {}},
    };
    std::string console;
    core->setConsoleStream(keep(new (gc) CapturingStream(&console)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Each level must be judged by its own output, as text left from an earlier level could
        // satisfy a present part or break an absent one.
        console.clear();
        debugger->setTraceLevel(c.level);
        runOuter(7);
        for (const std::string& part : c.present) EXPECT_NE(console.find(part), std::string::npos) << part;
        for (const std::string& part : c.absent) EXPECT_EQ(console.find(part), std::string::npos) << part;
    }
    // Returning into outer announces line 10 again for stepping, without a record.
    size_t records = 0;
    // The console still holds the run at the last level, which traces lines, so one call of outer
    // is searched here.
    for (size_t at = console.find("LINE    10"); at != std::string::npos;
         at = console.find("LINE    10", at + 1))
        ++records;
    EXPECT_EQ(records, 1u) << console;
    debugger->setTraceLevel(VMDebugger::kTraceOff);
}

TEST(LineBitSet, GrowsByDoublingAndAnswersNotSetBeyondItself) {
    LineBitSet lines;
    EXPECT_FALSE(lines.test(300));
    lines.clear(5000);
    EXPECT_EQ(lines.capacityWords(), 4);
    lines.set(3);
    lines.set(300);
    EXPECT_EQ(lines.capacityWords(), 8);
    EXPECT_TRUE(lines.test(3) && lines.test(300));
    EXPECT_FALSE(lines.test(299) || lines.test(-1) || lines.test(100000));
    lines.set(2000);
    EXPECT_EQ(lines.capacityWords(), 32);
    EXPECT_TRUE(lines.test(3) && lines.test(300) && lines.test(2000)) << "growth keeps the old words";
    lines.clearAll();
    EXPECT_FALSE(lines.test(3) || lines.test(300) || lines.test(2000));
    EXPECT_EQ(lines.capacityWords(), 32);
}

}  // namespace
}  // namespace Quenvar

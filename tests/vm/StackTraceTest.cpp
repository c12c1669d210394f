/*
 * Checks how the running calls become a stack trace and how the trace becomes text. Some tests
 * fill the elements of a trace by hand to pin down the format; others enter method frames or call
 * stack nodes and let the core build the trace, newest call at element 0. The nodes form a linked
 * list headed by the core's callStack, so they have to leave in the reverse order of entry. The
 * last tests cover what hangs on that list: due samples are taken before it changes, and an abort
 * puts it back to an earlier node.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/memory/HeapEntryFrame.h"
#include "tests/vm/RunningCodeTestSupport.h"
#include "vm/core/Sampler.h"
#include "vm/core/StringBuffer.h"
#include "vm/debugger/VMDebugger.h"
#include "vm/runtime/CallStackAbortGuard.h"
#include "vm/runtime/CallStackNode.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/StackTrace.h"

namespace Quenvar {
namespace {

class StackTraceTest : public RunningCodeTest {
protected:
    std::u16string format(StackTrace* trace) { return textOf(trace->format(core)); }
    static size_t countOf(const std::u16string& text, const std::u16string& part) {
        size_t count = 0;
        // The search goes on one unit past each match, so overlapping matches count too: "aa" is
        // found twice in "aaa".
        for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }
};

TEST_F(StackTraceTest, FileNamesShowWithOneSeparator) {
    struct Case {
        const char* name;
        const char16_t* shown;
    };
    // A semicolon shows as a path separator: a backslash in the names that already use one, else a
    // slash. Next to another separator it adds nothing, so "a;;b" gives "a/b" and "src/;pkg" gives
    // "src/pkg". A leading semicolon still shows, as "/lead".
    for (auto [name, shown] : {Case{"C:\\src;pkg;Main.as", u"C:\\src\\pkg\\Main.as"},
                               {"src/;pkg/Main.as", u"src/pkg/Main.as"},
                               {"a;;b", u"a/b"},
                               {"dir\\;;x", u"dir\\x"},
                               {";lead", u"/lead"},
                               {"plain.as", u"plain.as"}}) {
        StringBuffer text(core);
        StackTrace::writeFileName(text, core->newStringLatin1(name));
        EXPECT_EQ(textOf(core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.c_str()),
                                             int32_t(text.length()))),
                  shown)
            << name;
    }
}

TEST_F(StackTraceTest, TextNamesEachMethodWithItsPlace) {
    StackTrace* trace = StackTrace::create(gc, 2);
    trace->element(0).method = method(pool(false), "Ball/roll")->method();
    trace->element(0).fileName = core->newStringLatin1("src;game;Ball.as");
    trace->element(0).lineNumber = 42;
    // This element gets no file name, so its line ends after the parentheses, without brackets or
    // a line number.
    trace->element(1).method = method(pool(false), "Main")->method();
    EXPECT_EQ(format(trace), u"\tat Ball/roll()[src/game/Ball.as:42]\n\tat Main()");
    // Compares the string pointers, not the texts: the second call must hand back the same string
    // object.
    EXPECT_EQ(trace->format(core), trace->format(core)) << "formatted once";
}

TEST_F(StackTraceTest, TextShowsAtMostSixtyFourElements) {
    StackTrace* trace = StackTrace::create(gc, 70);
    for (uint32_t i = 0; i < 70; ++i) trace->element(i).method = method(pool(false), "m")->method();
    EXPECT_EQ(countOf(format(trace), u"\tat "), 64u);

    StackTrace* mixed = StackTrace::create(gc, 70);
    for (uint32_t i = 0; i < 70; ++i)
        if (i % 10 != 0) mixed->element(i).method = method(pool(false), "m")->method();
    const std::u16string text = format(mixed);
    // Elements without a method use up the limit of 64 as well: among indexes 0 to 63, the seven
    // at 0, 10, 20, 30, 40, 50 and 60 print no method, which leaves 57.
    EXPECT_EQ(countOf(text, u"\tat "), 57u);
    // The line break belongs to element 1, which writes it before its text although element 0
    // printed nothing.
    EXPECT_EQ(text.substr(0, 5), u"\n\tat ") << "element 0 is a native activity";
}

TEST_F(StackTraceTest, EmptyTraceIsTheEmptyText) {
    EXPECT_EQ(format(StackTrace::create(gc, 0)), u"");
}

TEST_F(StackTraceTest, UnnamedMethodsAreNumbered) {
    StackTrace* trace = StackTrace::create(gc, 1);
    trace->element(0).method = method(pool(false))->method();
    EXPECT_EQ(format(trace), u"\tat MethodInfo-1()");
}

TEST_F(StackTraceTest, WithoutADebuggerTracesFollowTheContentVersion) {
    // With version 8 on top no trace is made, and callers get null; with version 9 they get one.
    MethodFrameScope old(core, method(pool(false), "old", codeContext(8)));
    EXPECT_EQ(core->newStackTrace(), nullptr);
    MethodFrameScope entered(core, codeContext(9));
    MethodFrameScope current(core, method(pool(false), "current", codeContext(9)));
    StackTrace* trace = core->newStackTrace();
    ASSERT_NE(trace, nullptr);
    // The current code context alone decides whether there is a trace. Once there is one, the
    // version 8 method further down is listed too.
    EXPECT_EQ(trace->depth(), 2u) << "explicit code-context entries are not methods";
    EXPECT_EQ(format(trace), u"\tat current()\n\tat old()");
}

TEST_F(StackTraceTest, CallStackNodesLinkAndUnlinkInOrder) {
    // A node given a null name is not linked in: the list stays empty and its depth is 0.
    CallStackNode inactive(core, nullptr);
    EXPECT_EQ(core->callStack, nullptr);
    EXPECT_EQ(inactive.depth(), 0u);
    {
        CallStackNode outer(core, core->internStringLatin1("[newclass]"));
        CallStackNode inner(method(pool(false), "inner"), nullptr, nullptr, nullptr);
        EXPECT_EQ(core->callStack, &inner);
        // The depth counts the node itself and those below it, so inner over outer gives 2.
        EXPECT_EQ(inner.depth(), 2u);
        EXPECT_EQ(inner.next(), &outer);
        inner.exit();
        EXPECT_EQ(core->callStack, &outer);
        // The node is already unlinked; removing the head again would drop outer, which is still
        // active.
        inner.exit();
        EXPECT_EQ(core->callStack, &outer) << "a second exit does nothing";
    }
    EXPECT_EQ(core->callStack, nullptr);
}

TEST_F(StackTraceTest, DebuggerCallStackGivesTheTrace) {
    CallStackNode activity(core, core->internStringLatin1("[verify]"));
    activity.setLineNumber(3);
    CallStackNode running(method(pool(false), "Hole/play"), nullptr, nullptr, nullptr);
    running.setFileName(core->newStringLatin1("Hole.as"));
    running.setLineNumber(17);
    StackTrace* trace = core->newStackTrace();
    ASSERT_NE(trace, nullptr);
    ASSERT_EQ(trace->depth(), 2u);
    // The native activity was entered first, so it comes last. It keeps its name and line number
    // in the trace, but the text below leaves it out, with no line break in its place.
    EXPECT_EQ(trace->element(1).fakeName.get(), activity.fakeName());
    EXPECT_EQ(trace->element(1).lineNumber, 3u);
    EXPECT_EQ(format(trace), u"\tat Hole/play()[Hole.as:17]");
}

// Counts how often the core asks for samples, whatever the number pending.
class CountingSampler : public Sampler {
public:
    void takeDueSamples() override {
        ++taken;
        // Cleared as part of taking them; otherwise the next change of the call stack would ask
        // again for the same samples.
        pendingSamples = 0;
    }
    int taken = 0;
};

TEST_F(StackTraceTest, PendingSamplesAreTakenBeforeTheCallStackChanges) {
    CountingSampler sampler;
    core->sampler = &sampler;
    {
        CallStackNode node(core, core->internStringLatin1("[mark]"));
        EXPECT_EQ(sampler.taken, 0);
        // Two pending samples are taken in one call when the next node is entered, so the count
        // rises by 1, not 2.
        sampler.pendingSamples = 2;
        CallStackNode inner(core, core->internStringLatin1("[sweep]"));
        EXPECT_EQ(sampler.taken, 1);
        // Leaving changes the list as well. The first node to go takes this sample, and the second
        // finds none pending, which makes 2 in all.
        sampler.pendingSamples = 1;
    }
    EXPECT_EQ(sampler.taken, 2);
    // The sampler lives only in this test body, so the core must not keep pointing at it.
    core->sampler = nullptr;
}

TEST_F(StackTraceTest, AbortGuardRestoresTheCallStack) {
    CallStackNode outer(core, core->internStringLatin1("[outer]"));
    Zunder::HeapEntryFrame* frame = Zunder::HeapEntryFrame::current();
    ASSERT_NE(frame, nullptr);
    // Made between the two nodes on purpose: the guard remembers the head of the list at this
    // moment, which is outer.
    CallStackAbortGuard guard(core);
    CallStackNode left(core, core->internStringLatin1("[left behind]"));
    // Runs the guard's abort step while the later node still exists, as when an abort skips
    // destructors. The list must drop that node without its help.
    frame->unwindAbortObjects();
    EXPECT_EQ(core->callStack, &outer);
}

}  // namespace
}  // namespace Quenvar

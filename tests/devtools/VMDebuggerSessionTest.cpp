// A debugger client on loopback debugging script code with debug information: the
// player announces the block's source files, stops at the first script entry after the
// connection, takes a breakpoint by file and line, stops there and reports the frame,
// reads its locals, steps over, into and out, and continues; a client that leaves while
// the player is stopped lets it go on.

#include "tests/devtools/VMDebuggerClient.h"

namespace vmsession {

// Asks the player to stop on every thrown value, caught ones too.
void breakOnEveryFault(Client& c) {
    c.send(request(DebuggerRequest::SetOption,
                   concat({debuggertest::textBytes("break_on_fault"), debuggertest::textBytes("true")})));
    c.until(PlayerMessage::OptionValue);
    c.send(request(DebuggerRequest::SetBreakOnCaught, {1}));
    EXPECT_EQ(c.until(PlayerMessage::BreakOnCaughtState).payload, Bytes{1});
}

TEST_F(VMDebuggerSessionTest, AClientStopsAtABreakpointReadsTheFrameAndSteps) {
    connect([](Client& c) {
        // The connection stops the player at the first script entry, after the block's
        // files were announced.
        Client::Stop first = c.stop();
        EXPECT_EQ(c.scriptIds.size(), 2u);
        EXPECT_EQ(first.location & 0xFFFF, 65535u) << "the entry script has no line yet";
        c.breakAt("outer.as", 11);
        c.send(request(DebuggerRequest::SetBreakpoint, u32Bytes(c.at("outer.as", 13))));
        c.resume(DebuggerRequest::Continue);

        Client::Stop atBreakpoint = c.stop();
        EXPECT_EQ(atBreakpoint.location, c.at("outer.as", 11));
        ASSERT_EQ(atBreakpoint.frames.size(), 1u);
        EXPECT_NE(atBreakpoint.frames[0].find("outer"), std::string::npos);

        c.send(request(DebuggerRequest::GetBreakReason));
        Message reason = c.until(PlayerMessage::BreakReason);
        EXPECT_EQ(reason.payload, concat({Bytes{1, 0, 0, 0}, u32Bytes(0xFFFFFFFF), u32Bytes(0xFFFFFFFF),
                                          u32Bytes(0xFFFFFFFF)}))
            << "a breakpoint in movie 0";

        c.send(request(DebuggerRequest::GetFrame, u32Bytes(0)));
        Message frame = c.until(PlayerMessage::Frame);
        Reader in{frame.payload};
        EXPECT_EQ(in.number(4), 0u);
        EXPECT_EQ(in.number(4), 0u);
        std::map<std::string, Record> records = readRecords(in);
        EXPECT_EQ(records["x"].value, "5");
        EXPECT_EQ(records["sum"].value, "6") << "inner(5) came back";
        EXPECT_EQ(records["$arguments"].value, "1");
        EXPECT_EQ(records["this"].type, uint16_t(DebugValueType::Object));
        EXPECT_TRUE(records.count("frame"));

        c.send(request(DebuggerRequest::GetVariable, concat({Bytes(8, 0), debuggertest::textBytes("sum")})));
        Message variable = c.until(PlayerMessage::VariableList);
        Reader read{variable.payload};
        EXPECT_EQ(readRecords(read)["sum"].value, "6");

        c.send(request(DebuggerRequest::GetFrame, u32Bytes(1)));
        EXPECT_EQ(c.until(PlayerMessage::Frame).payload, u32Bytes(0xFFFFFFFF)) << "no frame below outer";

        c.resume(DebuggerRequest::StepOver);
        EXPECT_EQ(c.stop().location, c.at("outer.as", 12));
        c.breakAt("outer.as", 10);
        c.resume(DebuggerRequest::Continue);

        // The second call: into inner, out again, on to the breakpoint at 11.
        EXPECT_EQ(c.stop().location, c.at("outer.as", 10));
        c.resume(DebuggerRequest::StepInto);
        Client::Stop inside = c.stop();
        EXPECT_EQ(inside.location, c.at("inner.as", 20));
        EXPECT_EQ(inside.frames.size(), 2u);
        c.resume(DebuggerRequest::StepOut);
        EXPECT_EQ(c.stop().location, c.at("outer.as", 10)) << "right after the return";
        c.resume(DebuggerRequest::Continue);
        EXPECT_EQ(c.stop().location, c.at("outer.as", 11));
        c.send(request(DebuggerRequest::RemoveAllBreakpoints));
        c.resume(DebuggerRequest::Continue);
    });
    const Atom self = stepper();
    EXPECT_EQ(outer(self, 5), 8);
    EXPECT_EQ(outer(self, 1), 4);
    clientThread.join();
    EXPECT_EQ(outer(self, 2), 5) << "no breakpoint is left";
    EXPECT_FALSE(host.held);
}

TEST_F(VMDebuggerSessionTest, AClientLeavingWhileThePlayerIsStoppedLetsItGoOn) {
    connect([](Client& c) {
        c.stop();
        c.breakAt("outer.as", 11);
        c.resume(DebuggerRequest::Continue);
        EXPECT_EQ(c.stop().location, c.at("outer.as", 11));
        ::shutdown(c.fd, SHUT_RDWR);
    });
    const Atom self = stepper();
    EXPECT_EQ(outer(self, 5), 8) << "the stopped call went on";
    clientThread.join();
    EXPECT_FALSE(host.held);
    EXPECT_FALSE(debugger->isConnected());
    EXPECT_EQ(outer(self, 1), 4) << "nothing stops without a client";
}

// With break-on-fault, a thrown value is reported with its text and record, and the
// player stops where it was thrown; reporting caught ones too is the client's choice.
TEST_F(VMDebuggerSessionTest, AThrownValueIsReportedAndStopsThePlayerUnderBreakOnFault) {
    connect([](Client& c) {
        c.stop();
        breakOnEveryFault(c);
        c.resume(DebuggerRequest::Continue);

        Message thrown = c.until(PlayerMessage::Exception);
        Reader in{thrown.payload};
        EXPECT_EQ(in.number(4), 0u);
        const std::string text = in.text();
        EXPECT_EQ(text.substr(0, 2), "7\n") << text;
        EXPECT_NE(text.find("fail()[inner.as:30]"), std::string::npos) << "the stack trace follows: " << text;
        EXPECT_EQ(in.number(1), 1u) << "the value comes along";
        EXPECT_EQ(in.number(1), 1u) << "a handler will catch it";
        std::map<std::string, Record> value = readRecords(in);
        EXPECT_EQ(value[""].value, "7");
        EXPECT_EQ(c.stop().location, c.at("inner.as", 30));
        c.send(request(DebuggerRequest::GetBreakReason));
        EXPECT_EQ(c.until(PlayerMessage::BreakReason).payload.at(0), 3) << "a fault";
        c.resume(DebuggerRequest::Continue);
    });
    const Atom self = stepper();
    Quenvar::ExceptionFrame frame(core);
    frame.catchKind = Quenvar::ExceptionFrame::kCatchAll;
    bool caught = false;
    try {
        call(self, "fail", {Quenvar::intToAtom(7)});
    } catch (const Quenvar::ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        caught = true;
    }
    EXPECT_TRUE(caught);
    clientThread.join();
}

// An Error is reported by its message, and its value does not come along.
TEST_F(VMDebuggerSessionTest, AThrownErrorIsReportedByItsMessageAlone) {
    connect([](Client& c) {
        c.stop();
        breakOnEveryFault(c);
        c.resume(DebuggerRequest::Continue);
        Message thrown = c.until(PlayerMessage::Exception);
        Reader in{thrown.payload};
        EXPECT_EQ(in.number(4), 0u);
        const std::string text = in.text();
        EXPECT_EQ(text.substr(0, 5), "boom\n") << text;
        EXPECT_NE(text.find("inner.as:31"), std::string::npos) << "the stack trace follows: " << text;
        EXPECT_EQ(in.number(1), 1u) << "the attachment";
        EXPECT_EQ(in.number(1), 1u) << "a handler will catch it";
        EXPECT_TRUE(in.done()) << "and no value record";
        c.stop();
        c.resume(DebuggerRequest::Continue);
    });
    const Atom self = stepper();
    Quenvar::ExceptionFrame frame(core);
    frame.catchKind = Quenvar::ExceptionFrame::kCatchAll;
    try {
        call(self, "failWithError", {});
        ADD_FAILURE() << "the Error was not thrown";
    } catch (const Quenvar::ScriptThrow& thrown) {
        frame.beginCatch(thrown);
    }
    clientThread.join();
}

}  // namespace vmsession

// Faults the runtimes report reach the client as their messages: the call depth and
// prototype limits, a URL that failed to open, a console error only when the client asked
// for those (without its trailing line ends); under break-on-fault the player is asked to
// stop.

#include <gtest/gtest.h>

#include "tests/devtools/DebuggerSessionFixture.h"

namespace debuggersession {

using debuggertest::concat;

TEST_F(DebuggerSessionTest, FaultsReachTheClientAsTheirMessages) {
    debugger->reportActionWarning(PlayerDebugger::kCallDepthLimit);
    connectClient();
    expectHello();
    const struct {
        PlayerDebugger::ActionWarning kind;
        const char* text;
        PlayerMessage message;
        Bytes payload;
    } faults[] = {
        {PlayerDebugger::kCallDepthLimit, "", PlayerMessage::CallDepthLimit, {}},
        {PlayerDebugger::kPrototypeLimit, "", PlayerMessage::PrototypeLimit, {}},
        {PlayerDebugger::kUrlOpenFailed, "http://example.test/a.txt", PlayerMessage::UrlOpenFailed,
         textBytes("http://example.test/a.txt")},
        {PlayerDebugger::kFault6, "", PlayerMessage::FaultKind6, u32Bytes(0)},
    };
    for (const auto& fault : faults) {
        debugger->reportActionWarning(fault.kind, fault.text);
        Message got = next();
        EXPECT_EQ(got.code, uint32_t(fault.message)) << int(fault.kind);
        EXPECT_EQ(got.payload, fault.payload) << int(fault.kind);
    }
    // Console errors only once the client asks for them.
    debugger->reportActionWarning(PlayerDebugger::kConsoleError, "ignored\n");
    sendToPlayer(
        request(DebuggerRequest::SetOption, concat({textBytes("console_errors"), textBytes("true")})));
    EXPECT_EQ(next().code, uint32_t(PlayerMessage::OptionValue));
    debugger->reportActionWarning(PlayerDebugger::kConsoleError, "broken\r\n");
    Message console = next();
    EXPECT_EQ(console.code, uint32_t(PlayerMessage::ConsoleError));
    EXPECT_EQ(console.payload, textBytes("broken"));
    EXPECT_EQ(debugger->stopReason(), PlayerDebugger::kNoStop) << "no break-on-fault yet";

    sendToPlayer(
        request(DebuggerRequest::SetOption, concat({textBytes("break_on_fault"), textBytes("true")})));
    EXPECT_EQ(next().code, uint32_t(PlayerMessage::OptionValue));
    debugger->reportActionWarning(PlayerDebugger::kPrototypeLimit);
    EXPECT_EQ(next().code, uint32_t(PlayerMessage::PrototypeLimit));
    EXPECT_EQ(debugger->stopReason(), PlayerDebugger::kFault);
    EXPECT_TRUE(debugger->suspendRequested());
    expectSquelchAnswerNext();
}

}  // namespace debuggersession

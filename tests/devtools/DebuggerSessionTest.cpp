// A debugger client over a real loopback connection: a listening socket plays the client,
// the player's debugger connects to it, announces itself, and answers requests; broken
// streams end the session without harm.

#include <arpa/inet.h>

#include "tests/devtools/DebuggerSessionFixture.h"

namespace debuggersession {

TEST_F(DebuggerSessionTest, AClientGetsTheAnnouncementsAndAnswersToItsRequests) {
    connectClient();
    Message isolate = next(nullptr, false);
    EXPECT_EQ(isolate.code, uint32_t(PlayerMessage::SetIsolate));
    EXPECT_EQ(isolate.payload, u32Bytes(1)) << "the root player's isolate";
    expectHello();
    EXPECT_EQ(host.stopRequests, 1) << "a new connection stops the player at its next chance";
    EXPECT_TRUE(debugger->squelched());
    expectSquelchAnswerNext();
    EXPECT_FALSE(debugger->squelched());

    struct Exchange {
        const char* label;
        Bytes request;
        PlayerMessage answer;
        Bytes payload;
    };
    Bytes watch = {1, 0, 'n', 0, 3, 0, 7, 0};
    const Exchange exchanges[] = {
        {"isolates", request(DebuggerRequest::GetIsolates), PlayerMessage::IsolateList, u32Bytes(1)},
        {"frame without its depth", request(DebuggerRequest::GetFrame), PlayerMessage::Frame,
         u32Bytes(0xFFFFFFFF)},
        {"variable of an unknown object",
         request(DebuggerRequest::GetVariable, {9, 0, 0, 0, 0, 0, 0, 0, 'x', 0, 2, 0, 0, 0}),
         PlayerMessage::VariableList,
         {}},
        {"watch on an unknown object",
         request(DebuggerRequest::AddWatch, watch),
         PlayerMessage::WatchResult,
         {0, 0, 0, 0, 0, 0, 3, 0, 7, 0, 1, 0, 'n', 0}},
        {"constant pool of no movie",
         request(DebuggerRequest::GetConstantPool, {2, 0}),
         PlayerMessage::ConstantPool,
         {2, 0, 0, 0, 0, 0}},
        {"selecting an isolate",
         request(DebuggerRequest::SelectIsolate, u32Bytes(1)),
         PlayerMessage::IsolateSelected,
         {1, 0, 0, 0, 1}},
    };
    for (const Exchange& exchange : exchanges) {
        sendToPlayer(exchange.request);
        Message answer = next();
        EXPECT_EQ(answer.code, uint32_t(exchange.answer)) << exchange.label;
        EXPECT_EQ(answer.payload, exchange.payload) << exchange.label;
    }

    // Codes outside the table and the reserved ones get no answer.
    sendToPlayer(request(DebuggerRequest(10)));
    sendToPlayer(request(DebuggerRequest(99), {1, 2, 3}));
    expectSquelchAnswerNext();

    // Exit ends the session; with its flag it also ends the application.
    sendToPlayer(request(DebuggerRequest::Exit, {1}));
    EXPECT_EQ(next().code, UINT32_MAX) << "the player closed the connection";
    EXPECT_FALSE(debugger->isDebugging());
    EXPECT_EQ(host.exits, 1);
    EXPECT_GE(host.holdReleases, 1);
}

TEST_F(DebuggerSessionTest, TraceOutputPassesSquelchingAndFocusOnAnUnknownObjectSendsNothing) {
    debugger->trace("before any client");
    connectClient();
    expectHello();
    ASSERT_TRUE(debugger->squelched());
    debugger->trace("caf\xC3\xA9");
    Message trace = next();
    EXPECT_EQ(trace.code, uint32_t(PlayerMessage::Trace));
    EXPECT_EQ(trace.payload, textBytes("caf\xC3\xA9"));
    sendToPlayer(request(DebuggerRequest::SetFocus, {7, 0, 0, 0, 0, 0, 0, 0}));
    expectSquelchAnswerNext();
    EXPECT_EQ(debugger->focusId(), 7u);
}

TEST_F(DebuggerSessionTest, FramesWaitForProcessedOnlyAfterAFrameThatSentSomething) {
    connectClient();
    expectHello();
    debugger->afterFrame();
    EXPECT_EQ(next().code, uint32_t(PlayerMessage::Processing));
    EXPECT_TRUE(debugger->poll()) << "the next frames are skipped";
    EXPECT_TRUE(debugger->awaitingProcessed());
    sendToPlayer(request(DebuggerRequest::Processed));
    ASSERT_TRUE(testsupport::repeatUntil([] {}, [&] { return !debugger->poll(); }));

    // A frame that sent nothing sends no Processing.
    debugger->afterFrame();
    expectSquelchAnswerNext();
}

TEST_F(DebuggerSessionTest, MessagesAreCutFromTheStreamWhateverTheReceivesLookLike) {
    connectClient();
    expectHello();
    // One request split inside its length field and inside its payload.
    const Bytes squelch = request(DebuggerRequest::Squelch, u32Bytes(0));
    sendToPlayer(Bytes(squelch.begin(), squelch.begin() + 3));
    sendToPlayer(Bytes(squelch.begin() + 3, squelch.begin() + 10));
    ASSERT_TRUE(testsupport::repeatUntil([&] { debugger->poll(); }, [] { return true; }));
    sendToPlayer(Bytes(squelch.begin() + 10, squelch.end()));
    Message answer = next();
    EXPECT_EQ(answer.code, uint32_t(PlayerMessage::SquelchState));

    // Two requests in one send: two answers, in order.
    Bytes both = request(DebuggerRequest::GetIsolates);
    const Bytes frame = request(DebuggerRequest::GetFrame, u32Bytes(3));
    both.insert(both.end(), frame.begin(), frame.end());
    sendToPlayer(both);
    EXPECT_EQ(next().code, uint32_t(PlayerMessage::IsolateList));
    EXPECT_EQ(next().code, uint32_t(PlayerMessage::Frame));
    expectSquelchAnswerNext();
}

TEST_F(DebuggerSessionTest, ShortAndMalformedRequestsAreAnsweredWithoutHarm) {
    connectClient();
    expectHello();
    // A watch whose name has no end: the name is absent, the numbers after it 0.
    sendToPlayer(request(DebuggerRequest::AddWatch, {4, 0, 'a', 'b'}));
    Message watch = next();
    EXPECT_EQ(watch.code, uint32_t(PlayerMessage::WatchResult));
    EXPECT_EQ(watch.payload, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0}));
    // Requests without their payloads: an unknown one is dropped, a variable request
    // answers with no records, a squelch with a short flag turns squelching off.
    sendToPlayer({0, 0, 0, 0, 99, 0, 0, 0});
    sendToPlayer({0, 0, 0, 0, 25, 0, 0, 0});
    Message variables = next();
    EXPECT_EQ(variables.code, uint32_t(PlayerMessage::VariableList));
    EXPECT_TRUE(variables.payload.empty());
    sendToPlayer({2, 0, 0, 0, 24, 0, 0, 0, 1, 0});
    Message squelch = next();
    EXPECT_EQ(squelch.code, uint32_t(PlayerMessage::SquelchState));
    EXPECT_EQ(squelch.payload, u32Bytes(0));
    expectSquelchAnswerNext();
    EXPECT_TRUE(debugger->isDebugging());
}

TEST_F(DebuggerSessionTest, AnOversizedMessageEndsTheConnection) {
    connectClient();
    expectHello();
    const Bytes huge = {0xFF, 0xFF, 0xFF, 0x7F, 25, 0, 0, 0, 1, 2, 3};
    sendToPlayer(huge);
    EXPECT_EQ(next().code, UINT32_MAX) << "the player closed the connection";
    ASSERT_TRUE(
        testsupport::repeatUntil([&] { debugger->poll(); }, [&] { return !debugger->isDebugging(); }));
    EXPECT_GE(host.holdReleases, 1) << "no client, so no stop may last";
    EXPECT_FALSE(agent->connectionLive());
}

TEST_F(DebuggerSessionTest, AClientThatLeavesMidMessageEndsTheSession) {
    connectClient();
    expectHello();
    const Bytes squelch = request(DebuggerRequest::Squelch, u32Bytes(1));
    sendToPlayer(Bytes(squelch.begin(), squelch.begin() + 6));
    ::close(peer);
    peer = -1;
    ASSERT_TRUE(
        testsupport::repeatUntil([&] { debugger->poll(); }, [&] { return !debugger->isDebugging(); }));
    EXPECT_TRUE(debugger->squelched()) << "the half message was never run";
    EXPECT_GE(host.holdReleases, 1);
    EXPECT_FALSE(agent->connectionLive());
    EXPECT_FALSE(debugger->poll());
}

TEST_F(DebuggerSessionTest, ARefusedConnectLeavesThePlayerRunningWithoutAClient) {
    listener.close();
    debugger->setPassword("secret");
    EXPECT_FALSE(debugger->isDebugging());
    EXPECT_FALSE(debugger->isConnected());
    EXPECT_EQ(host.retryPauses, PlayerDebugger::kConnectTries - 1) << "four tries in all";
    EXPECT_GE(host.holdReleases, 1);
    EXPECT_EQ(host.stopRequests, 0);
    EXPECT_FALSE(debugger->poll());
    EXPECT_FALSE(debugger->connect(false)) << "tried once already";
}

TEST_F(DebuggerSessionTest, NoPasswordNoConnection) {
    EXPECT_FALSE(debugger->connect(true));
    EXPECT_FALSE(debugger->isDebugging());
    pollfd pending{listener.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&pending, 1, 0), 0) << "nobody connected to the client";
}

TEST_F(DebuggerSessionTest, AListeningPlayerTakesTheClientThatConnects) {
    host.settings.listen = true;
    host.settings.machine = "unused.invalid";
    // The client connects to the player: here the test accepts on the player's behalf.
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.localPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    host.listenDescriptor = testsupport::acceptWithin(listener);
    ASSERT_GE(host.listenDescriptor, 0);
    peer = client;
    debugger->setPassword("secret");
    EXPECT_TRUE(debugger->isDebugging());
    expectHello();
    expectSquelchAnswerNext();
}

TEST_F(DebuggerSessionTest, AWorkerJoinsTheLiveConnectionAsItsOwnIsolate) {
    connectClient();
    expectHello();
    // Options the client sets are stored for players that join later.
    for (const char* option : {"concurrent_debugger", "break_on_fault"}) {
        sendToPlayer(
            request(DebuggerRequest::SetOption, debuggertest::concat({textBytes(option), textBytes("on")})));
        EXPECT_EQ(next().payload, debuggertest::concat({textBytes(option), textBytes("true")}));
    }
    ASSERT_TRUE(agent->concurrentDebugging());
    FakeHost workerHost;
    workerHost.root = false;
    auto worker = std::make_unique<PlayerDebugger>();
    worker->init(workerHost, agent);
    EXPECT_EQ(worker->isolateId(), 2u);
    worker->setPassword("secret");
    ASSERT_TRUE(worker->isDebugging());
    EXPECT_EQ(worker->optionText("break_on_fault"), "true") << "the stored option reached the worker";

    Message prefix = next(nullptr, false);
    EXPECT_EQ(prefix.code, uint32_t(PlayerMessage::SetIsolate));
    EXPECT_EQ(prefix.payload, u32Bytes(2));
    EXPECT_EQ(next().code, uint32_t(PlayerMessage::Version));
    Message created = next();
    EXPECT_EQ(created.code, uint32_t(PlayerMessage::IsolateCreated));
    EXPECT_EQ(created.payload, u32Bytes(2));
    for (int skipped = 0; skipped < 4; ++skipped) next();  // parameters, _global, breakpoints

    sendToPlayer(request(DebuggerRequest::GetIsolates));
    EXPECT_EQ(next().payload, (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));

    // The worker becomes current: its queue takes the requests and it answers.
    sendToPlayer(request(DebuggerRequest::SelectIsolate, u32Bytes(2)));
    Message selected = next(worker.get());
    EXPECT_EQ(selected.code, uint32_t(PlayerMessage::IsolateSelected));
    EXPECT_EQ(selected.payload, (Bytes{2, 0, 0, 0, 1}));
    // An id nobody has changes nothing: the worker still answers, and is still current.
    sendToPlayer(request(DebuggerRequest::SelectIsolate, u32Bytes(99)));
    selected = next(worker.get());
    EXPECT_EQ(selected.payload, (Bytes{99, 0, 0, 0, 1}));

    // The worker ends: it says so, and the root isolate is current again.
    worker->shutdown(false);
    Message exit = next(worker.get());
    EXPECT_EQ(exit.code, uint32_t(PlayerMessage::IsolateExit));
    EXPECT_EQ(exit.payload, u32Bytes(2));
    Message back = next();
    EXPECT_EQ(back.code, uint32_t(PlayerMessage::IsolateSelected));
    EXPECT_EQ(back.payload, (Bytes{1, 0, 0, 0, 1}));
    worker.reset();
    expectSquelchAnswerNext();
}

TEST_F(DebuggerSessionTest, RequestsForAWorkerThatWentAwayAreDropped) {
    connectClient();
    expectHello();
    agent->setConcurrentDebugging(true);
    FakeHost workerHost;
    workerHost.root = false;
    auto worker = std::make_unique<PlayerDebugger>();
    worker->init(workerHost, agent);
    worker->setPassword("secret");
    for (int hello = 0; hello < 6; ++hello) next();
    sendToPlayer(request(DebuggerRequest::SelectIsolate, u32Bytes(2)));
    EXPECT_EQ(next(worker.get()).payload, (Bytes{2, 0, 0, 0, 1}));
    // Gone without its shutdown, while current.
    worker.reset();
    // The socket now has no queue: the request goes nowhere, and nothing breaks.
    sendToPlayer(request(DebuggerRequest::GetIsolates));
    sendToPlayer(request(DebuggerRequest::SelectIsolate, u32Bytes(1)));
    Message selected = next();
    EXPECT_EQ(selected.code, uint32_t(PlayerMessage::IsolateSelected));
    EXPECT_EQ(selected.payload, (Bytes{1, 0, 0, 0, 1}));
}

TEST_F(DebuggerSessionTest, OptionsAreReadBackAfterEveryWrite) {
    connectClient();
    expectHello();
    using debuggertest::concat;
    struct Exchange {
        const char* label;
        DebuggerRequest code;
        Bytes payload;
        Bytes answer;
    };
    const Exchange exchanges[] = {
        {"a flag set with a word", DebuggerRequest::SetOption,
         concat({textBytes("Invoke_Setters"), textBytes("TRUE")}),
         concat({textBytes("Invoke_Setters"), textBytes("true")})},
        {"a flag set off with any other text", DebuggerRequest::SetOption,
         concat({textBytes("invoke_setters"), textBytes("yes")}),
         concat({textBytes("invoke_setters"), textBytes("false")})},
        {"a fixed answer", DebuggerRequest::GetOption, textBytes("wide_line_player"),
         concat({textBytes("wide_line_player"), textBytes("true")})},
        {"a time-out without the script VM's debugger", DebuggerRequest::GetOption,
         textBytes("getter_timeout"), concat({textBytes("getter_timeout"), textBytes("0")})},
        {"an unknown option", DebuggerRequest::SetOption, concat({textBytes("colour"), textBytes("1")}),
         concat({textBytes("colour"), textBytes("undefined")})},
        {"a read without a name",
         DebuggerRequest::GetOption,
         {},
         concat({textBytes(""), textBytes("undefined")})},
    };
    for (const Exchange& exchange : exchanges) {
        sendToPlayer(request(exchange.code, exchange.payload));
        Message answer = next();
        EXPECT_EQ(answer.code, uint32_t(PlayerMessage::OptionValue)) << exchange.label;
        EXPECT_EQ(answer.payload, exchange.answer) << exchange.label;
    }
    // A write without its value does nothing and answers nothing.
    sendToPlayer(request(DebuggerRequest::SetOption, textBytes("break_on_fault")));
    expectSquelchAnswerNext();
    EXPECT_EQ(debugger->optionText("break_on_fault"), "false");
}

TEST(DebuggerPeers, OnlyLoopbackAddressesAreLocal) {
    struct Case {
        int family;
        const char* text;
        bool loopback;
    };
    const Case cases[] = {
        {AF_INET, "127.0.0.1", true},
        {AF_INET, "127.8.9.10", true},
        {AF_INET, "10.0.0.1", false},
        {AF_INET, "0.0.0.0", false},
        {AF_INET6, "::1", true},
        {AF_INET6, "::ffff:127.0.0.1", true},
        {AF_INET6, "::ffff:10.1.2.3", false},
        {AF_INET6, "fe80::1", false},
    };
    for (const Case& c : cases) {
        net::SocketAddress address;
        if (c.family == AF_INET) {
            sockaddr_in inet{};
            inet.sin_family = AF_INET;
            ASSERT_EQ(inet_pton(AF_INET, c.text, &inet.sin_addr), 1);
            address.set(reinterpret_cast<sockaddr*>(&inet), sizeof inet);
        } else {
            sockaddr_in6 inet6{};
            inet6.sin6_family = AF_INET6;
            ASSERT_EQ(inet_pton(AF_INET6, c.text, &inet6.sin6_addr), 1);
            address.set(reinterpret_cast<sockaddr*>(&inet6), sizeof inet6);
        }
        EXPECT_EQ(isLoopbackAddress(address), c.loopback) << c.text;
    }
    EXPECT_FALSE(isLoopbackAddress(net::SocketAddress())) << "no address";
}

}  // namespace debuggersession

// A debugger client on loopback debugging script code with debug information: the
// player announces the block's source files, stops at the first script entry after the
// connection, takes a breakpoint by file and line, stops there and reports the frame,
// reads its locals, steps over, into and out, and continues; a client that leaves while
// the player is stopped lets it go on.

#include <gtest/gtest.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DebuggedScriptCode.h"
#include "base/net/ASyncManager.h"
#include "devtools/debugger/DoActionsManager.h"
#include "devtools/debugger/PlayerDebugger.h"
#include "devtools/debugger/PlayerDebuggerAgent.h"
#include "devtools/debugger/PlayerVMDebugger.h"
#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketResolve.h"
#include "tests/devtools/DebuggerLoopback.h"
#include "tests/devtools/DebuggerTestBytes.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/support/LoopbackWait.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace vmsession {

using namespace coreplayer;
using debuggertest::Bytes;
using debuggertest::concat;
using debuggertest::Message;
using debuggertest::request;
using debuggertest::u32Bytes;
using Quenvar::Atom;

// The player's side: the hold runs on the script's thread, and its passes take no time.
struct HeldHost : DebuggerHost, DoActionsPlayer {
    PlayerDebugger* debugger = nullptr;
    PlayerVMDebugger* vm = nullptr;
    DoActionsManager actions{*this};
    bool stopPending = false, held = false;

    bool isRootPlayer() const override { return true; }
    bool debuggerSupport() const override { return true; }
    int32_t effectiveSwfVersion() const override { return 40; }
    std::string rootMovieUrl() const override { return "file:///app/debugged.swf"; }
    DebuggerSettings debuggerSettings() override { return settings; }
    void requestDebuggerStop() override { stopPending = true; }
    void releaseDebuggerHold() override {
        stopPending = false;
        if (held) actions.resume(0, DoActionsManager::kDebuggerStopToken);
    }
    void pauseMillis(uint32_t) override { std::this_thread::yield(); }
    PlayerVMDebugger* vmDebugger() override { return vm; }
    void holdForDebugger() override { actions.hold(DoActionsManager::kDebuggerStopToken); }
    void resumeFromDebugger() override { actions.resumeAfterDebugger(); }
    bool debuggerStopPending() const override { return stopPending; }
    void clearDebuggerStop() override { stopPending = false; }

    bool debuggerHeld() const override { return held; }
    void setDebuggerHeld(bool value) override { held = value; }
    PlayerDebugger* playerDebugger() override { return debugger; }
    void runHandedOverActions(int32_t) override {}

    DebuggerSettings settings;
};

// Reads a payload front to back.
struct Reader {
    const Bytes& bytes;
    size_t at = 0;
    // A little-endian number of at most 8 bytes.
    uint64_t number(int size) {
        uint64_t value = 0;
        for (int i = 0; i < size && at < bytes.size(); ++i) value |= uint64_t(bytes[at++]) << (8 * i);
        return value;
    }
    void skip(size_t count) { at = std::min(bytes.size(), at + count); }
    std::string text() {
        std::string out;
        while (at < bytes.size() && bytes[at] != 0) out.push_back(char(bytes[at++]));
        ++at;
        return out;
    }
    bool done() const { return at >= bytes.size(); }
};

// A value record's name, type and body text (numbers and strings as sent, booleans as
// "true"/"false", objects as their type text).
struct Record {
    uint16_t type = 0;
    std::string value;
};
std::map<std::string, Record> readRecords(Reader& in) {
    std::map<std::string, Record> records;
    while (!in.done()) {
        in.number(8);
        const std::string name = in.text();
        Record record;
        record.type = uint16_t(in.number(2));
        in.number(4);
        switch (DebugValueType(record.type)) {
            case DebugValueType::Number:
            case DebugValueType::String:
                record.value = in.text();
                break;
            case DebugValueType::Boolean:
                record.value = in.number(1) ? "true" : "false";
                break;
            case DebugValueType::Object:
                in.skip(8 + 4 + 2 + 2);
                record.value = in.text();
                break;
            default:
                break;
        }
        records[name] = record;
    }
    return records;
}

// The client's end of the connection, read on the client's thread.
struct Client {
    int fd = -1;
    Bytes received;
    std::map<std::string, uint32_t> scriptIds;

    void send(const Bytes& bytes) {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    // The next message; code UINT32_MAX when the player closed the connection or nothing
    // came for a minute.
    Message next() {
        for (;;) {
            if (Message message; debuggertest::takeMessage(received, message)) return message;
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 60000) != 1) return {};
            uint8_t buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return {};
            received.insert(received.end(), buffer, buffer + got);
        }
    }
    // The next message with that code, noting the scripts announced before it.
    Message until(PlayerMessage code) {
        for (;;) {
            Message message = next();
            if (message.code == uint32_t(PlayerMessage::Script)) {
                Reader in{message.payload};
                const uint32_t id = uint32_t(in.number(4));
                in.number(4);
                scriptIds[in.text()] = id;
            }
            if (message.code == uint32_t(code) || message.code == UINT32_MAX) return message;
        }
    }
    // The stop's location (line << 16 | script id) and the stack's depth and names.
    struct Stop {
        uint32_t location = 0;
        std::vector<std::string> frames;
    };
    Stop stop() {
        Stop stop;
        Message at = until(PlayerMessage::BreakAt);
        Reader where{at.payload};
        stop.location = uint32_t(where.number(4));
        Message stack = next();
        EXPECT_EQ(stack.code, uint32_t(PlayerMessage::BreakAtStack));
        Reader in{stack.payload};
        EXPECT_EQ(in.number(4), stop.location);
        const uint32_t count = uint32_t(in.number(4));
        for (uint32_t i = 0; i < count; ++i) {
            in.skip(4 + 8);
            stop.frames.push_back(in.text());
        }
        return stop;
    }
    uint32_t at(const char* file, uint32_t line) { return (line << 16) | scriptIds[file]; }
    // Lets the player go with `how` and waits for its answer.
    void resume(DebuggerRequest how) {
        send(request(how));
        EXPECT_EQ(until(PlayerMessage::Resumed).code, uint32_t(PlayerMessage::Resumed));
    }
    void breakAt(const char* file, uint32_t line) {
        send(request(DebuggerRequest::SetBreakpoint, u32Bytes(at(file, line))));
        Message set = until(PlayerMessage::BreakpointsSet);
        EXPECT_EQ(set.payload, concat({u32Bytes(1), u32Bytes(at(file, line))})) << file << ":" << line;
    }
};

namespace D = abcblock::DebuggedScript;

class VMDebuggerSessionTest : public Quenvar::BuiltinWorldTest {
protected:
    void configure() override {
        ASSERT_TRUE(clientEnd.open(host.settings));
        agent = std::make_shared<PlayerDebuggerAgent>(registry);
        debugger = std::make_unique<PlayerDebugger>();
        debugger->init(host, agent);
        host.debugger = debugger.get();
        host.vm = new (gc) PlayerVMDebugger(core, 0, *debugger, host);
        core->debugger = host.vm;
        host.vm->setScriptMovie(debugger->addScriptMovie("file:///app/debugged.swf"));
    }
    void TearDown() override {
        if (clientThread.joinable()) clientThread.join();
        if (client.fd >= 0) ::close(client.fd);
        core->debugger = nullptr;
        debugger.reset();
        agent.reset();
        BuiltinWorldTest::TearDown();
    }

    // The player connects out to the client, which then runs `script` on its own thread.
    void connect(std::function<void(Client&)> script) {
        debugger->setPassword("secret");
        ASSERT_TRUE(debugger->isDebugging());
        client.fd = testsupport::acceptWithin(listener);
        ASSERT_GE(client.fd, 0);
        clientThread = std::thread([this, script] { script(client); });
    }
    Atom stepper() {
        loadBlock(D::record);
        return construct(definition("Stepper", "test.debugged"));
    }
    int32_t outer(Atom self, int32_t x) {
        return Quenvar::atomInteger(call(self, "outer", {Quenvar::intToAtom(x)}));
    }

    Zunder::ASyncManager registry;
    debuggertest::ClientListener clientEnd;
    net::ListenSocket& listener = clientEnd.listener;
    HeldHost host;
    std::shared_ptr<PlayerDebuggerAgent> agent;
    std::unique_ptr<PlayerDebugger> debugger;
    Client client;
    std::thread clientThread;
};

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
        c.send(request(DebuggerRequest::SetOption,
                       concat({debuggertest::textBytes("break_on_fault"), debuggertest::textBytes("true")})));
        c.until(PlayerMessage::OptionValue);
        c.send(request(DebuggerRequest::SetBreakOnCaught, {1}));
        EXPECT_EQ(c.until(PlayerMessage::BreakOnCaughtState).payload, Bytes{1});
        c.resume(DebuggerRequest::Continue);

        Message thrown = c.until(PlayerMessage::Exception);
        Reader in{thrown.payload};
        EXPECT_EQ(in.number(4), 0u);
        EXPECT_EQ(in.text(), "7");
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

}  // namespace vmsession

#pragma once
// A debugger client on loopback for the script VM's debugger: the player's host, whose
// hold runs on the script's thread, the client's end of the connection, readers of its
// messages and value records, and the fixture that connects the two over a block with
// debug information.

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

    // The limits the client's scripts began with, in order, and how many have not ended.
    void beginClientScript(uint32_t limitMs) override {
        clientScriptLimits.push_back(limitMs);
        ++openClientScripts;
    }
    void endClientScript() override { --openClientScripts; }
    std::vector<uint32_t> clientScriptLimits;
    int openClientScripts = 0;

    bool debuggerHeld() const override { return held; }
    void setDebuggerHeld(bool value) override { held = value; }
    PlayerDebugger* playerDebugger() override { return debugger; }
    void runHandedOverActions(int32_t) override {}

    DebuggerSettings settings;
};

using debuggertest::Reader;
using debuggertest::readRecords;
using debuggertest::Record;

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

}  // namespace vmsession

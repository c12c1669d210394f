// A script NetConnection to an HTTP gateway: the calls of a frame go as one remoting
// packet through the player's stream and its policy check, a fresh batch collects the
// next frame's, and the gateway's answer reaches the responders and the client; a failed
// request and a refused one are told.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "player/core/CorePlayer.h"
#include "tests/api/LoopbackStageWorld.h"
#include "tests/api/RemotingPacketBytes.h"

namespace Quenvar {
namespace {

using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;

using namespace remotingbytes;

// Runs script-made NetConnection objects against a loopback HTTP server and compares the bytes it
// receives, and the events script hears, with AMF0 packets built by hand. A test connects, queues
// calls, lets processNetConnections send the batch, then pumps with runUntil until the awaited
// record appears. Listeners write to a log kept per thread, so the order of clearing it and
// waiting on it matters. The policy check is stood in for by the access member, which allows at
// once unless a test holds its verdict back.
class NetConnectionRemotingTest : public LoopbackStageWorld {
protected:
    void SetUp() override {
        LoopbackStageWorld::SetUp();
        access.allowAtOnce = true;
        useAccess(access);
        // The log belongs to the thread, not the fixture, so statuses of an earlier test would
        // still be in it. Descriptions are not cleared here; the tests that read them clear them
        // after connecting.
        ListenerLog::ofThisThread().statusInfos.clear();
    }
    // A connection of application content to the gateway, in AMF0, heard by listener "a"
    // (statuses) and "describer" (security errors).
    Atom gatewayConnection(const std::string& url) {
        // The object is made and connected as application content; the frame ends on return, so a
        // test's later calls run outside it.
        MethodFrameScope frame(core, content(coreplayer::SecurityContext::kApplication));
        const Atom connection = keep(construct(definition("NetConnection", "vantor.net")));
        set(connection, "objectEncoding", number(0));
        // Both listeners are added before connect, so nothing told during it is missed.
        call(connection, "addEventListener", {text("netStatus"), listeners->listener("a")});
        call(connection, "addEventListener", {text("securityError"), listeners->listener("describer")});
        call(connection, "connect", {text(url.c_str())});
        return connection;
    }
    // One listener serves as result and status function, so the log shows the value that came but
    // not which function took it; the tests tell answers apart by value.
    Atom responder() {
        return keep(construct(definition("Responder", "vantor.net"),
                              {listeners->listener("describer"), listeners->listener("describer")}));
    }
    std::vector<std::string>& statuses() { return ListenerLog::ofThisThread().statusInfos; }
    std::vector<std::string>& descriptions() { return ListenerLog::ofThisThread().descriptions; }

    // Keeps the URL of each check in checks; with allowAtOnce false a check waits until verdict()
    // answers it.
    PendingAccess access;
};

TEST_F(NetConnectionRemotingTest, TheCallsOfAFrameGoAsOnePacketAndTheAnswerReachesTheResponder) {
    LoopbackServer server(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        // "note" is called in the first frame alone, so its presence tells the first batch from
        // the second.
        const bool first = request.body.find("note") != std::string::npos;
        write(answer(200, "",
                     first ? packet({{"/1/onResult", "", amfNumber(5)}, {"greet", "", amfString("hi")}})
                           : packet({{"/2/onStatus", "", amfString("late")}})));
    });
    ASSERT_TRUE(server.listening());
    const Atom connection = gatewayConnection(server.url("/gateway"));
    EXPECT_EQ(get(connection, "connected"), kFalseAtom) << "a gateway is never connected";
    // The client's "greet" is the responder's listener too, so answers and gateway calls land in
    // one list in packet order.
    const Atom client = keep(construct(definition("Object")));
    set(client, "greet", listeners->listener("describer"));
    set(connection, "client", client);
    descriptions().clear();

    call(connection, "call", {text("add"), responder(), number(2), number(3)});
    call(connection, "call", {text("note"), kNullObjectAtom});
    player->processNetConnections();
    ASSERT_TRUE(runUntil([&] { return descriptions().size() >= 2; }));
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"5", "hi"}));

    // "note" had no responder and took no id, so this call's responder gets 2, the id in the
    // server's "/2/onStatus".
    call(connection, "call", {text("later"), responder()});
    player->processNetConnections();
    ASSERT_TRUE(runUntil([&] { return descriptions().size() >= 3; }));
    EXPECT_EQ(descriptions().back(), "late") << "the status function of call 2";

    const std::vector<HTTPRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u) << "one request per frame";
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].headers.at("Content-Type"), "application/x-ztq");
    // The arguments travel as a strict array: marker 0x0A, a four-byte count of 2, then two
    // numbers of nine bytes, 23 bytes in all.
    PacketBytes strictTwoThree = "\x0A";
    // The length is given because the literal holds zero bytes; without it the string would end at
    // the first one.
    strictTwoThree += std::string("\0\0\0\2", 4) + amfNumber(2) + amfNumber(3);
    const PacketBytes expected = [&] {
        PacketBytes out;
        // Version 0, no headers, two messages.
        appendU16(out, 0);
        appendU16(out, 0);
        appendU16(out, 2);
        for (const auto& [target, response, value] :
             {std::tuple<PacketBytes, PacketBytes, PacketBytes>{"add", "/1", strictTwoThree},
              {"note", "/", std::string("\x0A\0\0\0\0", 5)}}) {
            appendText(out, target);
            appendText(out, response);
            // The value's length, big-endian in four bytes: 23 goes out as 00 00 00 17 in hex.
            for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(value.size() >> shift));
            out += value;
        }
        return out;
    }();
    EXPECT_EQ(requests[0].body, expected) << "two calls in one packet; the first responder has id 1";
    // Eleven bytes: length 5 and "later", then length 2 and "/2".
    EXPECT_NE(requests[1].body.find(std::string("\0\5later\0\2/2", 11)), std::string::npos)
        << "the fresh batch carries the next id";
    EXPECT_TRUE(statuses().empty());
    ASSERT_FALSE(access.checks.empty());
    EXPECT_EQ(access.checks[0].url, server.url("/gateway")) << "the gateway went through the policy check";
}

// A request the gateway fails is "NetConnection.Call.Failed" with the status and the
// connection's URL; one the policy check refuses is a SecurityErrorEvent and no request.
TEST_F(NetConnectionRemotingTest, AFailedRequestAndARefusedOneAreTold) {
    LoopbackServer server(
        false, [&](const HTTPRequest&, const LoopbackServer::Write& write) { write(answer(500, "", "no")); });
    ASSERT_TRUE(server.listening());
    const Atom connection = gatewayConnection(server.url("/gateway"));
    // With no responder to take it, the failure is told to the netStatus listener.
    call(connection, "call", {text("add"), kNullObjectAtom});
    player->processNetConnections();
    ASSERT_TRUE(runUntil([&] { return !statuses().empty(); }));
    EXPECT_EQ(statuses(), std::vector<std::string>{"NetConnection.Call.Failed error HTTP: Status 500 " +
                                                   server.url("/gateway")});

    // From here a check stays open, so the next batch is held until the test rules on it.
    access.allowAtOnce = false;
    descriptions().clear();
    call(connection, "call", {text("add"), kNullObjectAtom});
    player->processNetConnections();
    ASSERT_TRUE(runUntil([&] { return !access.verdicts.empty(); }));
    EXPECT_EQ(access.checks.back().url, server.url("/gateway"));
    // The refusal is told inside this call: the next line expects the event without pumping again.
    verdict(access, 0, false);
    ASSERT_EQ(descriptions().size(), 1u);
    EXPECT_NE(descriptions()[0].find("securityError"), std::string::npos) << descriptions()[0];
    // The one request counted is the earlier one answered with 500.
    EXPECT_EQ(server.requests().size(), 1u) << "the refused batch was not sent";
}

// Close sends the collected batch and tells an empty status; the batch's answer still
// reaches its responder.
TEST_F(NetConnectionRemotingTest, AClosedConnectionsLastBatchIsStillAnswered) {
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        // Id 1 can be fixed here, as the test makes a single call with a responder on a new
        // connection.
        write(answer(200, "", packet({{"/1/onResult", "", amfNumber(7)}})));
    });
    ASSERT_TRUE(server.listening());
    const Atom connection = gatewayConnection(server.url("/gateway"));
    descriptions().clear();
    call(connection, "call", {text("add"), responder()});
    // No processNetConnections comes before this, so the batch is still collecting when close
    // runs.
    call(connection, "close");
    ASSERT_TRUE(runUntil([&] { return !descriptions().empty(); }));
    EXPECT_EQ(descriptions(), std::vector<std::string>{"7"});
    EXPECT_EQ(server.requests().size(), 1u);
}

// A header goes with the batch that collects and every batch after it; one of the same
// name (case aside) takes its place. A connection that is no remoting one keeps none.
TEST_F(NetConnectionRemotingTest, HeadersGoWithEveryLaterBatch) {
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", packet({})));
    });
    ASSERT_TRUE(server.listening());
    {
        MethodFrameScope frame(core, content(coreplayer::SecurityContext::kApplication));
        const Atom unconnected = keep(construct(definition("NetConnection", "vantor.net")));
        call(unconnected, "addHeader", {text("Credentials"), kTrueAtom, text("one")});
    }
    const Atom connection = gatewayConnection(server.url("/gateway"));
    call(connection, "addHeader", {text("Credentials"), kTrueAtom, text("one")});
    call(connection, "addHeader", {text("Locale"), kFalseAtom, text("en")});
    // The list goes from Credentials "one", Locale "en" to credentials "two", Locale "en": the new
    // spelling and value take the old position.
    call(connection, "addHeader", {text("credentials"), kTrueAtom, text("two")});
    call(connection, "call", {text("add"), kNullObjectAtom});
    player->processNetConnections();
    // No addHeader comes between the batches, so the second shows that headers outlast a send.
    call(connection, "call", {text("more"), kNullObjectAtom});
    player->processNetConnections();
    ASSERT_TRUE(runUntil([&] { return server.requests().size() >= 2; }));

    // The packet's start up to its message count.
    PacketBytes headers = packet({{"credentials", 1, amfString("two")}, {"Locale", 0, amfString("en")}}, {});
    // Drops the two-byte message count, which is 0 in this packet but 1 in each request.
    headers.resize(headers.size() - 2);
    for (const HTTPRequest& request : server.requests())
        EXPECT_EQ(request.body.substr(0, headers.size()), headers) << "replaced in place, carried on";
    EXPECT_TRUE(statuses().empty());
}

}  // namespace
}  // namespace Quenvar

// The script VM's NetConnection over its connection core: the kinds of connect, how
// each fails and what is refused before any connection work, the getters that need a connection, the object
// encoding on the object and on the wire, calls with their responders, and the server's calls to the client.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/net/NetStreamObject.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/RemoteCodeNetTest.h"
#include "tests/api/SharedObjectWorld.h"
#include "tests/net/RtmfpResponder.h"
#include "tests/net/RtmpTestPeer.h"

namespace Quenvar::sharedobjecttest {
namespace {

// Calls made as code of remote content at the root's URL would make them.
using NetConnectionScriptTest = RemoteCodeNetTest;

// The getters of the transport that need a connected object, and what a connection
// without a server answers.
struct TransportGetter {
    const char* name;
    const char* withoutServer;
};
constexpr TransportGetter kTransportGetters[] = {
    {"connectedProxyType", "none"},
    {"usingTLS", "false"},
    {"protocol", "rtmp"},
    {"nearID", ""},
    {"farID", ""},
    {"nearNonce", ""},
    {"farNonce", ""},
    {"unconnectedPeerStreams", ""},
};

// A number at the end of an AMF0 payload: its last nine bytes.
double trailingNumber(const std::vector<uint8_t>& payload) {
    if (payload.size() < 9 || payload[payload.size() - 9] != 0) return -1;
    uint64_t bits = 0;
    for (size_t i = payload.size() - 8; i < payload.size(); ++i) bits = bits << 8 | payload[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST_F(NetConnectionScriptTest, EachKindOfConnectEndsAsItsUrlSays) {
    const Atom connection = construct(definition("NetConnection", "vantor.net"));
    call(connection, "addEventListener", {text("netStatus"), listeners->listener("a")});
    for (const TransportGetter& getter : kTransportGetters)
        EXPECT_EQ(raised([&] { get(connection, getter.name); }).errorId, 2126) << getter.name;

    call(connection, "connect", {kNullObjectAtom});
    EXPECT_EQ(statuses(), std::vector<std::string>{"NetConnection.Connect.Success status"})
        << "told before connect returns";
    EXPECT_EQ(get(connection, "connected"), kTrueAtom);
    EXPECT_EQ(textOf(get(connection, "uri")), "null");
    for (const TransportGetter& getter : kTransportGetters)
        EXPECT_EQ(textOf(get(connection, getter.name)), getter.withoutServer) << getter.name;
    call(connection, "close");
    EXPECT_EQ(statuses().back(), "NetConnection.Connect.Closed status");
    EXPECT_TRUE(isNullAtom(get(connection, "uri"))) << "close forgets the URL";
    for (const TransportGetter& getter : kTransportGetters)
        EXPECT_EQ(raised([&] { get(connection, getter.name); }).errorId, 2126) << getter.name;

    // A remoting gateway: accepted, never connected, nothing told.
    statuses().clear();
    call(connection, "connect", {text("http://www.example/gateway")});
    EXPECT_EQ(get(connection, "connected"), kFalseAtom);
    EXPECT_TRUE(statuses().empty());
    EXPECT_FALSE(CoreServers::reachesAServer(*player)) << "remoting starts no transport";
    call(connection, "connect", {text("gateway.php")});
    EXPECT_EQ(coreOf(connection)->url(), "http://www.example/games/gateway.php") << "in the content's folder";

    // "rtmfp:" alone connects without a server: its network thread tells the success,
    // which a later frame delivers.
    for (const char* url : {"rtmfp:", "RTMFP:"}) {
        statuses().clear();
        call(connection, "connect", {text(url)});
        EXPECT_TRUE(statuses().empty()) << url;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (statuses().empty() && std::chrono::steady_clock::now() < end) {
            player->processNetConnections();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(statuses(), std::vector<std::string>{"NetConnection.Connect.Success status"}) << url;
        EXPECT_EQ(get(connection, "connected"), kTrueAtom) << url;
        EXPECT_EQ(textOf(get(connection, "protocol")), "rtmfp");
        EXPECT_EQ(textOf(get(connection, "nearID")).size(), 64u) << "the local peer id";
        EXPECT_EQ(textOf(get(connection, "farID")), "") << "no server";
        EXPECT_EQ(textOf(get(connection, "nearNonce")), "");
        call(connection, "close", {});
    }

    // Refused before any connection work: no status, the object keeps its connection.
    statuses().clear();
    struct Refusal {
        const char* url;
        int32_t errorId;
    };
    for (const Refusal& refusal : {Refusal{"", 2004}, Refusal{"rtmp:chat", 2004}, Refusal{"rtmp:", 2004},
                                   Refusal{"  ASFUNCTION:go", 2157}})
        EXPECT_EQ(raised([&] { call(connection, "connect", {text(refusal.url)}); }).errorId, refusal.errorId)
            << refusal.url;
    EXPECT_TRUE(statuses().empty());

    // Encrypted media-server connections are not made: they fail at once.
    EXPECT_EQ(raised([&] { call(connection, "connect", {text("rtmpe://media.example/chat")}); }).errorId,
              2129);
    EXPECT_EQ(statuses(), std::vector<std::string>{"NetConnection.Connect.Failed error"});

    // One slash takes the content's host.
    call(connection, "connect", {text("rtmp:/chat/lobby")});
    EXPECT_EQ(coreOf(connection)->url(), "rtmp://www.example/chat/lobby");
    EXPECT_EQ(textOf(get(connection, "uri")), "rtmp:/chat/lobby") << "the URL as given";
}

// A connect from inside one of the connection's own status handlers is refused (IOError
// 2132, which the dispatch reports as the listener's uncaught error): the connection that
// was being told stays as it was.
// A script's "rtmfp" connect reaches a server on the peer transport: the connect command
// goes on the control flow, its answer makes the object connected, and the transport's
// getters tell the keyed session.
TEST_F(NetConnectionScriptTest, AnRtmfpUrlReachesItsServerOverThePeerTransport) {
    std::atomic<uint32_t> clock{1000};
    nettest::RtmfpResponder server(clock);
    ASSERT_TRUE(server.ready());
    server.setObjectEncoding(3);
    const Atom connection = construct(definition("NetConnection", "vantor.net"));
    call(connection, "addEventListener", {text("netStatus"), listeners->listener("a")});
    call(connection, "connect", {text(server.url().c_str())});
    ASSERT_TRUE(
        nettest::framesUntil([&] { player->processNetConnections(); }, [&] { return !statuses().empty(); }));
    EXPECT_EQ(statuses(), std::vector<std::string>{"NetConnection.Connect.Success status"});
    EXPECT_EQ(get(connection, "connected"), kTrueAtom);
    EXPECT_EQ(textOf(get(connection, "protocol")), "rtmfp");
    EXPECT_EQ(textOf(get(connection, "farID")), server.peerIdText());
    EXPECT_EQ(textOf(get(connection, "nearNonce")).size(), 64u);
    const auto received = server.receivedCopy();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].command, "connect");
    EXPECT_EQ(received[0].type, net::rtmp::kAmf0Command) << "the connect is AMF0 whatever the encoding";
    call(connection, "close");
}

// A stream of an "rtmfp" connection: its createStream goes on the control flow, and from
// its id on its commands go on a flow of its own that names the stream.
TEST_F(NetConnectionScriptTest, AStreamOfAnRtmfpConnectionSendsOnAFlowOfItsOwn) {
    std::atomic<uint32_t> clock{1000};
    nettest::RtmfpResponder server(clock);
    ASSERT_TRUE(server.ready());
    server.setCallResult("createStream", 1);
    set(definition("NetConnection", "vantor.net"), "defaultObjectEncoding", number(0));
    const Atom connection = construct(definition("NetConnection", "vantor.net"));
    call(connection, "addEventListener", {text("netStatus"), listeners->listener("a")});
    call(connection, "connect", {text(server.url().c_str())});
    ASSERT_TRUE(
        nettest::framesUntil([&] { player->processNetConnections(); }, [&] { return !statuses().empty(); }));
    ASSERT_EQ(statuses(), std::vector<std::string>{"NetConnection.Connect.Success status"});
    const Atom stream = construct(definition("NetStream", "vantor.net"), {connection});
    auto* core = dynamic_cast<NetStreamObject*>(atomObject(stream))->streamCore();
    ASSERT_TRUE(nettest::framesUntil([&] { player->processNetConnections(); },
                                     [&] { return core->streamId() == 1; }));
    call(stream, "play", {text("clip")});
    ASSERT_TRUE(server.waitFor([&] {
        for (const auto& received : server.received())
            if (received.command == "play") return true;
        return false;
    }));
    for (const auto& received : server.receivedCopy()) {
        if (received.command == "createStream") {
            EXPECT_EQ(received.flowStream, 0u) << "the control flow";
        } else if (received.command == "play") {
            EXPECT_EQ(received.flowStream, 1u) << "the stream's own flow";
        }
    }
    call(stream, "close");
    call(connection, "close");
}

namespace {

// A publisher on the peer transport without a server, as the engine side runs one: it
// takes every peer for its stream 9 and answers a "play" with the status of its start.
struct EnginePublisher final : net::p2p::RtmfpConnectionOwner {
    explicit EnginePublisher(std::atomic<uint32_t>& clock) : clock(clock), connection(*this, {}) {
        thread = std::thread([this] {
            const bool connected = connection.connect("rtmfp:", "", 0);
            started = true;
            if (connected) connection.run();
        });
        while (!started) std::this_thread::yield();
    }
    ~EnginePublisher() override {
        connection.close();
        thread.join();
    }
    uint32_t now() override { return clock; }
    void onMessage(std::unique_ptr<net::RtmpMessage> message) override {
        std::string name;
        double id = -1;
        if (message->type != 20 || !nettest::readAmfCommand(message->payload, name, id) || name != "play")
            return;
        nettest::Bytes status = nettest::amfCommand("onStatus", 0);
        nettest::appendAmfNull(status);
        nettest::appendAmfObject(status, {{"code", "NetStream.Play.Start"}, {"level", "status"}});
        {
            std::lock_guard guard(lock);
            outgoing.push_back(net::RtmpMessage::make(20, message->streamId, 0, status));
        }
        connection.wakeSendPump();
    }
    bool sendStep() override {
        net::RtmpMessage message;
        {
            std::lock_guard guard(lock);
            if (outgoing.empty()) return false;
            message = std::move(outgoing.front());
            outgoing.pop_front();
        }
        connection.sendMessage(message);
        return true;
    }
    void queueStatus(const char*, const char*) override {}
    void onConnectionLost() override {}
    // On the network thread the answer is given at once.
    bool onPeerStream(uint32_t pendingId, uint32_t) override {
        return connection.acceptPeerStream(pendingId, 9);
    }

    std::atomic<uint32_t>& clock;
    net::p2p::RtmfpConnection connection;
    std::atomic<bool> started{false};
    std::mutex lock;
    std::deque<net::RtmpMessage> outgoing;
    std::thread thread;
};

}  // namespace

// A stream made with a publisher's peer id numbers itself and plays from that peer: its
// "play" reaches the publisher through the session the server introduced, and the
// publisher's status reaches the stream's listeners. Anything but a peer id is refused.
TEST_F(NetConnectionScriptTest, AStreamPlaysFromAPublishingPeerItsServerIntroduces) {
    std::atomic<uint32_t> clock{1000};
    nettest::RtmfpResponder server(clock);
    ASSERT_TRUE(server.ready());
    EnginePublisher publisher(clock);
    const std::string publisherId = publisher.connection.nearId();
    ASSERT_EQ(publisherId.size(), 64u);
    server.introduce(publisherId, publisher.connection.localPort(AF_INET));
    set(definition("NetConnection", "vantor.net"), "defaultObjectEncoding", number(0));
    const Atom connection = construct(definition("NetConnection", "vantor.net"));
    call(connection, "connect", {text(server.url().c_str())});
    ASSERT_TRUE(nettest::framesUntil([&] { player->processNetConnections(); },
                                     [&] { return get(connection, "connected") == kTrueAtom; }));

    for (const char* refused : {"connectToKMXX", "abcd"})
        EXPECT_EQ(raised([&] {
                      construct(definition("NetStream", "vantor.net"), {connection, text(refused)});
                  }).errorId,
                  2129)
            << refused;
    const Atom stream =
        construct(definition("NetStream", "vantor.net"), {connection, text(publisherId.c_str())});
    auto* core = dynamic_cast<NetStreamObject*>(atomObject(stream))->streamCore();
    EXPECT_EQ(core->streamId(), ScriptNetConnection::kFirstPeerStreamId)
        << "no createStream for a peer stream";
    call(stream, "addEventListener", {text("netStatus"), listeners->listener("a")});
    call(stream, "play", {text("cam")});
    const auto started = [&] {
        const auto all = statuses();
        return std::find(all.begin(), all.end(), "NetStream.Play.Start status") != all.end();
    };
    ASSERT_TRUE(nettest::framesUntil([&] { player->processNetConnections(); }, started));
    EXPECT_EQ(publisher.connection.acceptedPeerStreams(), 1u);
    for (const auto& received : server.receivedCopy())
        EXPECT_NE(received.command, "play") << "not to the server";
    call(stream, "close");
    call(connection, "close");
}

TEST_F(NetConnectionScriptTest, AConnectInsideItsOwnStatusHandlerChangesNothing) {
    const Atom connection = construct(definition("NetConnection", "vantor.net"));
    call(connection, "addEventListener", {text("netStatus"), get(connection, "connect")});
    call(connection, "connect", {kNullObjectAtom});
    EXPECT_EQ(get(connection, "connected"), kTrueAtom);
    EXPECT_EQ(textOf(get(connection, "uri")), "null") << "the handler's connect did not run";
    EXPECT_FALSE(coreOf(connection)->isRemotingConnection());
}

// The object's encoding is 0 or 3 and fixed while connected; the class's default takes
// any value, a new connection starts with it, and 3 or more speaks AMF3 (type 17).
TEST_F(NetConnectionScriptTest, TheObjectEncodingIsFixedWhileConnectedAndPicksTheCommandType) {
    const Atom idle = construct(definition("NetConnection", "vantor.net"));
    EXPECT_EQ(raised([&] { set(idle, "objectEncoding", number(1)); }).errorId, 2008);
    const Atom connection = acceptedConnection();
    EXPECT_EQ(get(connection, "connected"), kTrueAtom);
    EXPECT_EQ(raised([&] { set(connection, "objectEncoding", number(0)); }).errorId,
              ErrorId::WriteToReadOnlyProperty);
    call(connection, "call", {text("add"), kNullObjectAtom, number(1)});
    EXPECT_EQ(server->commands(), std::vector<std::string>{"add 0"});
    EXPECT_EQ(server->commandTypes(), std::vector<uint8_t>{net::rtmp::kAmf3Command});

    const Atom classObject = definition("NetConnection", "vantor.net");
    set(classObject, "defaultObjectEncoding", number(7));
    EXPECT_EQ(get(classObject, "defaultObjectEncoding"), number(7));
    const Atom seven = construct(classObject);
    EXPECT_EQ(get(seven, "objectEncoding"), number(7));
    set(classObject, "defaultObjectEncoding", number(0));
    const Atom plain = acceptedConnection();
    call(plain, "call", {text("add"), kNullObjectAtom, number(1)});
    EXPECT_EQ(server->commands(), std::vector<std::string>{"add 0"});
    EXPECT_EQ(server->commandTypes(), std::vector<uint8_t>{net::rtmp::kAmf0Command});
    EXPECT_EQ(statuses(), (std::vector<std::string>{"NetConnection.Connect.Success status",
                                                    "NetConnection.Connect.Success status"}));
}

// A call with a responder takes the next transaction id (the connect had 1); its answer
// goes to the responder's result or status function, or, without a status function, to
// the connection's listeners. A call without one goes with id 0.
TEST_F(NetConnectionScriptTest, CallsTakeTransactionIdsAndTheirAnswersReachTheResponders) {
    set(definition("NetConnection", "vantor.net"), "defaultObjectEncoding", number(0));
    const Atom connection = acceptedConnection();
    const Atom responderClass = definition("Responder", "vantor.net");
    const Atom both =
        construct(responderClass, {listeners->listener("describer"), listeners->listener("describer")});
    const Atom resultOnly = construct(responderClass, {listeners->listener("describer")});
    call(connection, "call", {text("add"), both, number(2), number(3)});
    call(connection, "call", {text("note"), kNullObjectAtom, number(1)});
    call(connection, "call", {text("risky"), resultOnly});
    EXPECT_EQ(server->commands(), (std::vector<std::string>{"add 2", "note 0", "risky 3"}));
    EXPECT_EQ(trailingNumber(server->commandPayloads()[0]), 3) << "the arguments follow the null";

    std::vector<std::string>& descriptions = ListenerLog::ofThisThread().descriptions;
    descriptions.clear();
    server->sendCommand("_result", 7, [](net::CommandWriter& out) { out.writeNumber(1); });
    server->sendCommand("_result", 2, [](net::CommandWriter& out) { out.writeNumber(5); });
    server->sendCommand("_result", 2, [](net::CommandWriter& out) { out.writeNumber(6); });
    EXPECT_EQ(descriptions, std::vector<std::string>{"5"}) << "an id answers once; unknown ids nothing";
    statuses().clear();
    server->sendCommand("_error", 3, [](net::CommandWriter& out) {
        out.writeStringObject({{"code", "NetConnection.Call.Failed"}, {"level", "error"}});
    });
    EXPECT_EQ(descriptions, std::vector<std::string>{"5"});
    EXPECT_EQ(statuses(), std::vector<std::string>{"NetConnection.Call.Failed error"})
        << "no status function: the connection tells it";

    CoreServerPeer* const peer = server.operator->();
    call(connection, "close");
    call(connection, "call", {text("late"), kNullObjectAtom});
    EXPECT_EQ(peer->commands().size(), 3u) << "a closed connection sends nothing";
}

// The server calls the client (the object itself until one is set): a function's answer
// goes back in "_result"; a missing one is "_error"; a property that is no function is
// an asyncError (2095) and "_error"; a client without "close" has the connection's own
// close called.
TEST_F(NetConnectionScriptTest, TheServersCallsReachTheClient) {
    set(definition("NetConnection", "vantor.net"), "defaultObjectEncoding", number(0));
    const Atom connection = acceptedConnection();
    EXPECT_EQ(get(connection, "client"), connection);
    for (Atom invalid : {kNullObjectAtom, number(5)})
        EXPECT_EQ(raised([&] { set(connection, "client", invalid); }).errorId, 2004);
    const Atom client = construct(definition("Object"));
    set(client, "greet", listeners->listener("describer"));
    set(client, "biggest", get(definition("Math"), "max"));
    set(client, "count", number(7));
    set(connection, "client", client);
    EXPECT_EQ(get(connection, "client"), client);
    call(connection, "addEventListener", {text("asyncError"), listeners->listener("b")});

    std::vector<std::string>& descriptions = ListenerLog::ofThisThread().descriptions;
    descriptions.clear();
    Listeners::calls().clear();
    server->sendCommand("greet", 4, [](net::CommandWriter& out) { out.writeString("hi"); });
    server->sendCommand("biggest", 5, [](net::CommandWriter& out) {
        out.writeNumber(2);
        out.writeNumber(9);
        out.writeNumber(4);
    });
    server->sendCommand("missing", 6);
    server->sendCommand("count", 7);
    server->sendCommand("greet", 0, [](net::CommandWriter& out) { out.writeString("again"); });
    EXPECT_EQ(descriptions, (std::vector<std::string>{"hi", "again"}));
    EXPECT_EQ(server->commands(),
              (std::vector<std::string>{"_result 4", "_result 5", "_error 6", "_error 7"}));
    EXPECT_EQ(trailingNumber(server->commandPayloads()[1]), 9) << "the function's answer goes back";
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"describer", "b", "describer"}))
        << "the number told as an asyncError";

    set(connection, "client", connection);
    EXPECT_EQ(get(connection, "client"), connection) << "the object itself is kept as none";
    set(connection, "client", client);
    server->sendCommand("close", 0);
    EXPECT_EQ(get(connection, "connected"), kFalseAtom) << "the connection's own close ran";
    EXPECT_EQ(statuses().back(), "NetConnection.Connect.Closed status");
}

// Over a real transport to a loopback media server: the connect command carries the URL
// as given, its application path, the content's URL, no page URL, the object encoding
// and the further connect arguments; the server's answer connects the object, and the
// transport's getters answer for the way it went.
TEST_F(NetConnectionScriptTest, TheConnectCommandNamesTheUrlTheContentAndTheArguments) {
    containerReachesLoopback() = true;
    nettest::RtmpTestServer rtmpServer;
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(rtmpServer.port()) + "/chat/lobby";
    const Atom connection = construct(definition("NetConnection", "vantor.net"));
    call(connection, "addEventListener", {text("netStatus"), listeners->listener("a")});
    call(connection, "connect", {text(url.c_str()), text("guest")});
    std::string name;
    double id = 0;
    nettest::PeerMessage message;
    std::unique_ptr<nettest::RtmpPeer> peer = rtmpServer.acceptFirstCommand(name, id, message);
    ASSERT_TRUE(peer);
    EXPECT_EQ(name + " " + std::to_string(int(id)), "connect 1");
    const std::string payload(message.payload.begin(), message.payload.end());
    for (const std::string& member :
         {nettest::amfNamedString("app", "chat/lobby"), nettest::amfNamedString("tcUrl", url),
          nettest::amfNamedString("swfUrl", "http://www.example/games/chat.swf"),
          std::string("\0\7pageUrl\6", 10), std::string("\0\x0eobjectEncoding\0\x40\x08\0\0\0\0\0\0", 25)})
        EXPECT_NE(payload.find(member), std::string::npos) << member;
    EXPECT_TRUE(payload.ends_with(std::string("\2\0\5guest", 8))) << "the further argument, last";

    nettest::Bytes answer = nettest::amfCommand("_result", 1);
    nettest::appendAmfNull(answer);
    answer.push_back(0x03);
    for (const auto& [member, value] :
         {std::pair<std::string, std::string>{"code", "NetConnection.Connect.Success"},
          {"level", "status"}}) {
        const std::string bytes = nettest::amfNamedString(member, value);
        answer.insert(answer.end(), bytes.begin(), bytes.end());
    }
    answer.insert(answer.end(), {0x00, 0x0E});
    for (char c : std::string("objectEncoding")) answer.push_back(uint8_t(c));
    nettest::appendAmfNumber(answer, 3);
    answer.insert(answer.end(), {0x00, 0x00, 0x09});
    ASSERT_TRUE(peer->sendCommand(answer));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
    while (get(connection, "connected") != kTrueAtom && std::chrono::steady_clock::now() < end) {
        player->processNetConnections();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(get(connection, "connected"), kTrueAtom);
    EXPECT_EQ(statuses(), std::vector<std::string>{"NetConnection.Connect.Success status"});
    EXPECT_EQ(textOf(get(connection, "protocol")), "rtmp");
    EXPECT_EQ(get(connection, "usingTLS"), kFalseAtom);
    EXPECT_EQ(textOf(get(connection, "connectedProxyType")), "none");
    call(connection, "close");
    EXPECT_EQ(coreOf(connection)->transport(), nullptr);
}

TEST_F(NetConnectionScriptTest, TheProxyTypeIsKeptForTheTransport) {
    const Atom connection = construct(definition("NetConnection", "vantor.net"));
    EXPECT_EQ(textOf(get(connection, "proxyType")), "none");
    EXPECT_EQ(raised([&] { set(connection, "proxyType", kNullObjectAtom); }).errorId, 2007);
    set(connection, "proxyType", text("CONNECT"));
    EXPECT_EQ(textOf(get(connection, "proxyType")), "CONNECT");
    call(connection, "connect", {text("rtmp://media.example/chat")});
    EXPECT_EQ(coreOf(connection)->proxyType(), net::NetConnectionIO::kProxyConnect)
        << "the transport read it at its start";
}

// A stopped movie's connections close as their own close would; another movie's stay.
TEST_F(NetConnectionScriptTest, AConnectionClosesWhenTheMovieThatMadeItIsStopped) {
    coreplayer::SecurityContext* security = player->securityContexts.getContextInSandbox(
        rootUrl(), 30, true, coreplayer::SecurityContext::kRemote);
    coreplayer::PlayerCodeContext* stopped = movieCodeContext(*this, *player, 30, security);
    coreplayer::PlayerCodeContext* kept = movieCodeContext(*this, *player, 30, security);
    Atom connections[2];
    for (int i = 0; i < 2; ++i) {
        MethodFrameScope frame(core, i == 0 ? stopped : kept);
        connections[i] = keep(construct(definition("NetConnection", "vantor.net")));
        call(connections[i], "addEventListener", {text("netStatus"), listeners->listener("a")});
        call(connections[i], "connect", {kNullObjectAtom});
    }
    statuses().clear();
    player->releaseMovie(stopped->movie());
    EXPECT_EQ(statuses(), std::vector<std::string>{"NetConnection.Connect.Closed status"});
    EXPECT_EQ(get(connections[0], "connected"), kFalseAtom);
    EXPECT_EQ(get(connections[1], "connected"), kTrueAtom);
}

// The peer-to-peer settings and the remoting idle timeout are kept as given: any uint
// for the peer count (8 until set), any timeout that is not below 0.
TEST_F(NetConnectionScriptTest, ThePeerCountAndTheIdleTimeoutAreKeptAsGiven) {
    const Atom connection = construct(definition("NetConnection", "vantor.net"));
    EXPECT_EQ(core->toNumber(get(connection, "maxPeerConnections")), 8);
    for (double count : {0.0, 3.0, 2147483648.0, 4294967295.0}) {
        set(connection, "maxPeerConnections", number(count));
        EXPECT_EQ(core->toNumber(get(connection, "maxPeerConnections")), count);
    }

    EXPECT_EQ(core->toNumber(get(connection, "httpIdleTimeout")), 0);
    set(connection, "httpIdleTimeout", number(2.5));
    EXPECT_EQ(core->toNumber(get(connection, "httpIdleTimeout")), 2.5);
    EXPECT_EQ(raised([&] { set(connection, "httpIdleTimeout", number(-1)); }).errorId, 2006);
    EXPECT_EQ(core->toNumber(get(connection, "httpIdleTimeout")), 2.5) << "a refused value is not kept";
    set(connection, "httpIdleTimeout", number(std::nan("")));
    EXPECT_TRUE(std::isnan(core->toNumber(get(connection, "httpIdleTimeout")))) << "NaN is not below 0";
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest

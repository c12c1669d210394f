/*
 * Checks UDP proxy discovery against a real loopback socket: first the bytes of the DHCP-style
 * request, then which replies may name a proxy, then how a connection behaves with the outcome. A
 * Responder answers one request from its own thread, and makeReply derives each answer from that
 * request so that the transaction ids can match. Its port is chosen at run time, so a test creates
 * it first and then hands the port to discovery. The connection tests do the same through the vpad
 * options and the environment's destination list.
 */
#include "net/rtmp/ProxyDiscovery.h"

#include <gtest/gtest.h>

#include "tests/net/RtmpTransportWorld.h"

namespace {

using namespace nettest;
using net::DhcpMessage;
using net::ProxyDiscovery;

// A discovery server on 127.0.0.1: it reads one request and answers with the replies
// a case makes from it.
class Responder {
public:
    using Replies = std::function<std::vector<Bytes>(const DhcpMessage& request)>;

    // The zeroed sin_port makes bind pick a free port, which getsockname then reads back. The
    // socket is bound before the thread starts, so a request sent before serve() runs waits in the
    // socket's buffer.
    explicit Responder(Replies replies) : m_replies(std::move(replies)) {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The join comes first because serve() still uses m_fd. With no request, it blocks until the
    // poll in serve() times out.
    ~Responder() {
        m_thread.join();
        ::close(m_fd);
    }
    uint16_t port() const { return m_port; }
    // Stays empty when nothing arrives in time or when the datagram does not parse.
    std::optional<DhcpMessage> request;

private:
    void serve() {
        pollfd waiting{m_fd, POLLIN, 0};
        if (poll(&waiting, 1, int(testsupport::kDeadline * 1000)) <= 0) return;
        uint8_t buffer[2048];
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        const ssize_t got =
            recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0) return;
        // Stored before any reply goes out, so a client that has an answer can count on the
        // request being recorded.
        request = DhcpMessage::parse(buffer, size_t(got));
        if (!request) return;
        // Each reply is its own datagram, sent in vector order to the request's source address; an
        // empty vector means silence.
        for (const Bytes& reply : m_replies(*request))
            sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }

    Replies m_replies;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

// The defaults describe an acceptable acknowledgement (op 2 is a reply, type 5 an ACK) apart from
// the info text, so a case overrides just the field it is about.
struct Reply {
    uint8_t op = 2;
    int32_t xidOffset = 0;
    uint8_t type = 5;
    const char* vendor = ProxyDiscovery::kVendorClass;
    std::string info;
};

Bytes makeReply(const DhcpMessage& request, const Reply& reply) {
    DhcpMessage message;
    message.op = reply.op;
    // Unsigned addition wraps, so an offset of 1 gives a different id even when the request's xid
    // is 0xFFFFFFFF.
    message.xid = request.xid + uint32_t(reply.xidOffset);
    message.setOption(53, std::vector<uint8_t>{reply.type});
    message.setOption(60, std::string(reply.vendor));
    message.setOption(43, reply.info);
    return message.serialize();
}

struct ProxyDiscoveryTest : Zunder::HeapTest {
    void SetUp() override { initHeap(); }
    // A constant clock makes the timestamp in the request text predictable.
    static uint32_t clock() { return 4660; }
};

TEST_F(ProxyDiscoveryTest, TheRequestCarriesTheVendorClassAndATruncatedVendorText) {
    ProxyDiscovery discovery(&clock, {"127.0.0.1"});
    // An option's length is a single byte, so its text can hold at most 255 characters. The prefix
    // up to "uri=" takes 38, which leaves room for 217 of the 300 here.
    const DhcpMessage request = discovery.buildRequest(std::string(300, 'u'), 7);
    EXPECT_EQ(request.op, 1);
    EXPECT_EQ(request.xid, discovery.xid());
    // Message type 8 is DHCPINFORM; option 55 below lists the options wanted back, here just 43.
    EXPECT_EQ(*request.option(53), Bytes{8});
    EXPECT_EQ(*request.option(55), Bytes{43});
    EXPECT_EQ(std::string(request.option(60)->begin(), request.option(60)->end()),
              ProxyDiscovery::kVendorClass);
    const std::string info(request.option(43)->begin(), request.option(43)->end());
    EXPECT_EQ(info.size(), 255u);
    EXPECT_EQ(info.rfind("tag=vpadreq;timestamp=4660;zone=7;uri=uuu", 0), 0u);

    const Bytes wire = request.serialize();
    ASSERT_GE(wire.size(), DhcpMessage::kOptionsOffset);
    // The fixed header fills bytes 0 to 235 and the DHCP magic cookie 236 to 239, so the first
    // option code sits at 240.
    EXPECT_EQ(Bytes(wire.begin() + 236, wire.begin() + 240), (Bytes{0x63, 0x82, 0x53, 0x63}));
    // Options in code order: 43, 53, 55, 60, then the end.
    EXPECT_EQ(wire[240], 43);
    // This 255 is the length of option 43, whereas the 255 in the last byte is the end marker.
    EXPECT_EQ(wire[241], 255);
    EXPECT_EQ(wire.back(), 255);
    const auto parsed = DhcpMessage::parse(wire.data(), wire.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->options, request.options);
}

TEST_F(ProxyDiscoveryTest, MalformedMessagesAreNotDhcp) {
    DhcpMessage message;
    message.setOption(53, Bytes{5});
    Bytes wire = message.serialize();
    // One byte short of the 240 that header and cookie need.
    EXPECT_FALSE(DhcpMessage::parse(wire.data(), 239));
    Bytes otherCookie = wire;
    // Changes the last byte of the cookie and leaves the rest intact.
    otherCookie[239] = 0;
    EXPECT_FALSE(DhcpMessage::parse(otherCookie.data(), otherCookie.size()));
    // An option of length 0, or one that runs past the end, ends the options there.
    Bytes zeroLength(wire.begin(), wire.begin() + 240);
    // The well-formed option 53 after the empty one shows that parsing stops: had the empty option
    // been skipped, 53 would turn up in the result.
    zeroLength.insert(zeroLength.end(), {60, 0, 53, 1, 5});
    EXPECT_TRUE(DhcpMessage::parse(zeroLength.data(), zeroLength.size())->options.empty());
    Bytes pastEnd(wire.begin(), wire.begin() + 240);
    // Option 43 claims 9 bytes but one remains, so it is dropped while the complete 53 before it
    // is kept. The missing end marker does not make the message invalid.
    pastEnd.insert(pastEnd.end(), {53, 1, 5, 43, 9, 'x'});
    const auto parsed = DhcpMessage::parse(pastEnd.data(), pastEnd.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->options.size(), 1u);
    EXPECT_EQ(*parsed->option(53), Bytes{5});
}

TEST_F(ProxyDiscoveryTest, OnlyAcknowledgementsOfThisRequestNamingAProxyCount) {
    // The "note" key is there to show that a key without a field of its own is kept in `extra`.
    const std::string good = "tag=vpadresp;proxyinfo=127.0.0.1:1935;timestamp=9;wait=3;note=kept";
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        const char* host;  // null: nothing chosen
        uint32_t port;
    };
    // In the affinity case the winner, 9, stands between 5 and 2, so neither taking the first
    // reply nor taking the last would pass. Its bracketed IPv6 host is expected back without the
    // brackets.
    const Case cases[] = {
        {"an acknowledgement with the request's xid", {Reply{.info = good}}, "127.0.0.1", 1935},
        {"another xid answers another request", {Reply{.xidOffset = 1, .info = good}}, nullptr, 0},
        {"a request is no answer", {Reply{.op = 1, .info = good}}, nullptr, 0},
        {"an offer is no acknowledgement", {Reply{.type = 2, .info = good}}, nullptr, 0},
        {"another vendor class", {Reply{.vendor = "Someone Else", .info = good}}, nullptr, 0},
        {"the second vendor class",
         {Reply{.vendor = ProxyDiscovery::kOtherVendorClass, .info = good}},
         "127.0.0.1",
         1935},
        {"a request tag", {Reply{.info = "tag=vpadreq;proxyinfo=127.0.0.1:1935"}}, nullptr, 0},
        {"no proxyinfo", {Reply{.info = "tag=vpadresp;affinity=3"}}, nullptr, 0},
        {"port 0", {Reply{.info = "tag=vpadresp;proxyinfo=127.0.0.1:0"}}, nullptr, 0},
        {"the higher affinity wins",
         {Reply{.info = "tag=vpadresp;proxyinfo=10.0.0.5:1000;affinity=5"},
          Reply{.info = "tag=vpadresp;proxyinfo=[::1]:2000;affinity=9"},
          Reply{.info = "tag=vpadresp;proxyinfo=10.0.0.6:3000;affinity=2"}},
         "::1",
         2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Responder responder([&](const DhcpMessage& request) {
            std::vector<Bytes> replies;
            for (const Reply& reply : c.replies) replies.push_back(makeReply(request, reply));
            return replies;
        });
        ProxyDiscovery discovery(&clock, {"127.0.0.1"});
        discovery.discover(responder.port(), "rtmp://media.test/app", 1, 300);
        const std::optional<net::ProxyInfo> chosen = discovery.choose();
        // Matters most for the cases that expect no proxy: it proves a request did arrive, so an
        // empty choice comes from the reply being turned down.
        ASSERT_TRUE(responder.request);
        EXPECT_EQ(responder.request->xid, discovery.xid());
        ASSERT_EQ(chosen.has_value(), c.host != nullptr);
        if (!chosen) continue;
        EXPECT_EQ(chosen->proxyHost, c.host);
        EXPECT_EQ(chosen->proxyPort, c.port);
        // Among the accepted cases, port 1935 marks those built from `good`, which alone carry
        // these extra fields.
        if (c.port == 1935) {
            EXPECT_EQ(chosen->timestamp, 9u);
            EXPECT_EQ(chosen->wait, 3u);
            EXPECT_EQ(chosen->extra, (std::vector<std::pair<std::string, std::string>>{{"note", "kept"}}));
        }
    }
}

TEST_F(RtmpTransportTest, ADiscoveredProxyCarriesTheConnectionWithTheVpadConnect) {
    RtmpTestServer server;
    // The lambda runs on the responder's thread and refers to `server`, which is declared earlier
    // and therefore destroyed after that thread has been joined.
    Responder responder([&](const DhcpMessage& request) {
        return std::vector<Bytes>{makeReply(
            request, Reply{.info = "tag=vpadresp;proxyinfo=127.0.0.1:" + std::to_string(server.port())})};
    });
    log->redirects = {{"203.0.113.5", uint16_t(closedLoopbackPort())}};
    connection.options.vpadZone = 2;
    connection.options.vpadPort = responder.port();
    net::NetConnectionEnvironment env = environment();
    // Together with vpadPort this points discovery at the loopback responder.
    env.discoveryDestinations = {"127.0.0.1"};
    NetConnectionIO& io = make(std::move(env));
    ASSERT_TRUE(io.start("203.0.113.5", 1935, NetConnectionIO::kRtmp));
    auto peer = server.accept();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->handshake());
    std::string name;
    double transaction = 0;
    PeerMessage command;
    ASSERT_TRUE(peer->readCommand(name, transaction, command));
    EXPECT_EQ(command.payload, connectPayload(true));
    ASSERT_TRUE(io.discovery());
    EXPECT_EQ(io.discovery()->proxyPort, uint32_t(server.port()));
    EXPECT_EQ(log->all(), (std::vector<Attempt>{{"127.0.0.1", uint16_t(server.port())}}))
        << "only the discovered proxy was dialled";
    io.close(1);
    ASSERT_TRUE(waitStopped());
}

TEST_F(RtmpTransportTest, DiscoveryOnlyWithoutAnAnswerTriesNothingElse) {
    // Reads the request but never answers, so discovery has to run out its wait.
    Responder responder([](const DhcpMessage&) { return std::vector<Bytes>{}; });
    connection.options.vpadZone = 2;
    connection.options.vpadPort = responder.port();
    connection.options.vpadOnly = true;
    connection.options.vpadWait = 50;
    net::NetConnectionEnvironment env = environment();
    env.discoveryDestinations = {"127.0.0.1"};
    NetConnectionIO& io = make(std::move(env));
    ASSERT_TRUE(io.start("203.0.113.5", 1935, NetConnectionIO::kRtmp));
    // No close() is needed: start() succeeds, and the connection then stops by itself once
    // discovery yields nothing. The empty log shows there was no fallback to the direct address.
    ASSERT_TRUE(waitStopped());
    EXPECT_TRUE(log->all().empty());
}

TEST_F(RtmpTransportTest, LocalHostsAreNotDiscovered) {
    RtmpTestServer server;
    connection.options.vpadZone = 2;
    // With vpadOnly set, a discovery that found nothing would end the connection without a dial,
    // as in the previous test. Reaching the server therefore shows that discovery was skipped.
    connection.options.vpadOnly = true;
    NetConnectionIO& io = make(environment());
    // The mixed case checks that the local host name is recognised regardless of case.
    ASSERT_TRUE(io.start("LocalHost", server.port(), NetConnectionIO::kRtmp));
    auto peer = server.accept();
    ASSERT_TRUE(peer);
    expectConnect(*peer);
    EXPECT_FALSE(io.discovery());
    io.close(1);
    ASSERT_TRUE(waitStopped());
}

}  // namespace

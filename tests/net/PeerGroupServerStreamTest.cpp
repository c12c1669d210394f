// Multicast streams the server feeds, with member A in the server's place: a stream flow
// that names a stream and carries its fragments to a player, the messages back on the
// control flow (fetch requests, fragments turned down, statistics reports) as bytes, and
// the stream flows that are closed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/p2p/FlowSignature.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/groups/GroupServerChannel.h"
#include "net/p2p/groups/MulticastStream.h"
#include "net/p2p/groups/ServerStreamRecord.h"
#include "tests/net/GroupServerWorld.h"
#include "tests/net/GroupStreamBytes.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerGroupServerStream = PeerHeap;

// Routing, multicast (publishing open to all), the server channel and a tag of its own.
constexpr char kFedGroup[] = "G:0100010101020103010c050e7366656400";
Bytes streamDescription(uint8_t idSeed, const char* name = streambytes::kStreamName) {
    return streambytes::description(idSeed, name);
}

// A stream flow message: the VLU type 0x20 and the fragment.
Bytes fragmentMessage(uint8_t sequence) {
    Bytes message = {0x20};
    const Bytes fragment = streambytes::fragment(sequence);
    message.insert(message.end(), fragment.begin(), fragment.end());
    return message;
}

struct FedWorld {
    explicit FedWorld(MulticastSocketHost* sockets = nullptr) : server(sockets) {}
    // B joins and plays; the server's first message on its channel is skipped.
    bool start(const char* specifier = kFedGroup) {
        if (!server.connect() || !server.world[1].join(specifier)) return false;
        if (!server.world[1].handle->play(streambytes::kStreamName)) return false;
        server.world.advance(500);
        if (server.atServer.flows.size() != 1 || server.atServer.messages.size() != 1) return false;
        channel = server.atServer.flows[0];
        return true;
    }
    SendFlow* streamFlow(const Bytes& description) {
        SendFlow* flow = server.answer(channel, "FD");
        EXPECT_TRUE(flow->writeMessage(description.data(), uint32_t(description.size())));
        return flow;
    }
    static bool write(SendFlow* flow, const Bytes& message) {
        return flow->writeMessage(message.data(), uint32_t(message.size()));
    }
    GroupMember& client() { return server.world[1]; }
    ServerStreamRecord* record() {
        MulticastStream* stream = client().handle->playingStream();
        return stream ? server.channel().recordOf(stream) : nullptr;
    }
    // What reached the server after its channel's first message.
    std::vector<Bytes> toServer() const {
        std::vector<Bytes> out;
        for (size_t i = 1; i < server.atServer.messages.size(); ++i)
            out.push_back(server.atServer.messages[i].bytes);
        return out;
    }
    // The kinds of the flows the server received after the channel.
    std::vector<int32_t> serverFlowKinds() const {
        std::vector<int32_t> kinds;
        for (size_t i = 1; i < server.atServer.flows.size(); ++i) {
            const auto* signature = dynamic_cast<const FlowSignature*>(server.atServer.flows[i]->signature());
            kinds.push_back(signature ? signature->kind() : FlowSignature::kUnset);
        }
        return kinds;
    }

    ServerWorld server;
    RecvFlow* channel = nullptr;
};

// A report as the client should write it: 0x25, then each option as its length (2),
// type and one-byte VLU value.
Bytes serverReport(std::initializer_list<std::pair<uint8_t, uint8_t>> options) {
    Bytes bytes = {0x25};
    for (const auto& [type, value] : options) bytes.insert(bytes.end(), {0x02, type, value});
    return bytes;
}

TEST_F(PeerGroupServerStream, TheServersStreamFlowFeedsAPlayerAndItsStatistics) {
    FedWorld fed;
    ASSERT_TRUE(fed.start());
    SendFlow* flow = fed.streamFlow(streamDescription(0x11));
    fed.server.world.advance(500);
    EXPECT_EQ(fed.server.channel().streamRecordCount(), 1u);
    EXPECT_EQ(fed.server.channel().pendingStreamFlows(), 0u);
    EXPECT_EQ(fed.client().listener.published, std::vector<std::string>{streambytes::kStreamName});
    for (uint8_t n = 1; n <= 3; ++n) ASSERT_TRUE(FedWorld::write(flow, fragmentMessage(n)));
    fed.server.world.advance(500);
    const RecordingGroupListener& heard = fed.client().listener;
    ASSERT_EQ(heard.streamMessages.size(), 3u);
    for (uint8_t n = 1; n <= 3; ++n) EXPECT_EQ(heard.streamMessages[n - 1], streambytes::payload(n));
    ServerStreamRecord* record = fed.record();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->fragmentsFromServer(), 3u);
    EXPECT_EQ(record->bytesFromServer(), 3u * 6);
    EXPECT_EQ(record->fragmentsDelivered(), 3u);
    EXPECT_EQ(record->bytesDelivered(), 3u * 4);
    EXPECT_EQ(record->highestDelivered(), 3u);
    EXPECT_EQ(record->stream()->fetchMargin(), ServerStreamRecord::kFetchMargin);
    double info[GroupHandle::kMulticastInfoCount];
    ASSERT_TRUE(fed.client().handle->multicastInfo(info));
    EXPECT_EQ(info[GroupHandle::kBytesFromServer], 18);
    EXPECT_EQ(info[GroupHandle::kFragmentsFromServer], 3);
    EXPECT_GT(info[GroupHandle::kReceiveDataFromServer], 0);
    EXPECT_GE(info[GroupHandle::kReceiveDataRate], info[GroupHandle::kReceiveDataFromServer]);
    EXPECT_EQ(info[GroupHandle::kFragmentsFromIpMulticast], 0);
    EXPECT_TRUE(fed.toServer().empty()) << "nothing goes back until there is something to say";

    // A report asked for before any IP multicast reception has no options 13 and 14.
    ASSERT_TRUE(FedWorld::write(flow, {0x25}));
    fed.server.world.advance(500);
    EXPECT_EQ(fed.serverFlowKinds(), std::vector<int32_t>{FlowSignature::kTaggedFC});
    const Bytes expected = serverReport({{0, 3},
                                         {1, 3},
                                         {2, 12},
                                         {3, 3},
                                         {4, 18},
                                         {5, 0},
                                         {6, 0},
                                         {7, 0},
                                         {8, 0},
                                         {9, 0},
                                         {10, 0},
                                         {11, 0},
                                         {12, 0}});
    EXPECT_EQ(fed.toServer(), std::vector<Bytes>{expected});
    ASSERT_TRUE(fed.client().handle->multicastInfo(info));
    EXPECT_GT(info[GroupHandle::kSendControlToServer], 0);

    // The stream flow's end closes the record, after a last report on the control flow.
    flow->close();
    fed.server.world.advance(1000);
    EXPECT_EQ(fed.server.channel().streamRecordCount(), 0u);
    EXPECT_EQ(fed.toServer(), (std::vector<Bytes>{expected, expected}));
    EXPECT_FALSE(fed.server.atServer.closed.empty());
}

// What the server sends on a stream flow after its first message, and what comes back.
TEST_F(PeerGroupServerStream, StreamFlowMessagesAreTakenTurnedDownOrIgnored) {
    struct Case {
        const char* what;
        std::vector<Bytes> messages;
        uint64_t fromServer;  // fragments counted as from the server, of those sent here
        std::vector<Bytes> back;
    } cases[] = {
        {"a new fragment", {fragmentMessage(4)}, 1, {}},
        {"a fragment held already", {fragmentMessage(6), fragmentMessage(6)}, 1, {{0x2D, 0x06}}},
        {"a fragment delivered already", {fragmentMessage(2)}, 0, {{0x2D, 0x02}}},
        {"a fragment numbered 0", {{0x20, 0x20, 0x00, 0x07}}, 0, {}},
        {"a fragment without a number", {{0x20, 0x20, 0x80}}, 0, {}},
        {"an empty fragment", {{0x20}}, 0, {}},
        {"another type", {{0x21, 0x20, 0x05, 0x07}}, 0, {}},
        {"a type cut short", {{0x80}}, 0, {}},
        {"an availability without a number", {{0x22}}, 0, {}},
    };
    for (const Case& c : cases) {
        FedWorld fed;
        ASSERT_TRUE(fed.start()) << c.what;
        SendFlow* flow = fed.streamFlow(streamDescription(0x22));
        for (uint8_t n = 1; n <= 3; ++n) ASSERT_TRUE(FedWorld::write(flow, fragmentMessage(n)));
        fed.server.world.advance(500);
        ASSERT_NE(fed.record(), nullptr) << c.what;
        for (const Bytes& message : c.messages) ASSERT_TRUE(FedWorld::write(flow, message)) << c.what;
        fed.server.world.advance(500);
        ASSERT_NE(fed.record(), nullptr) << c.what;
        EXPECT_EQ(fed.record()->fragmentsFromServer(), 3 + c.fromServer) << c.what;
        EXPECT_EQ(fed.toServer(), c.back) << c.what;
    }
}

// The server says it has fragment 9; no neighbour has it, so it is asked of the server
// once the fetch period passed, on a request given up after two seconds.
TEST_F(PeerGroupServerStream, AFragmentNoNeighbourHasIsRequestedFromTheServerOnce) {
    FedWorld fed;
    ASSERT_TRUE(fed.start());
    SendFlow* flow = fed.streamFlow(streamDescription(0x33));
    ASSERT_TRUE(FedWorld::write(flow, {0x22, 0x09}));
    fed.server.world.advance(2000);
    EXPECT_TRUE(fed.toServer().empty()) << "fetched only after the fetch period";
    fed.server.world.advance(1000);
    EXPECT_EQ(fed.toServer(), (std::vector<Bytes>{{0x2B, 0x09}}));
    // The server never answers: the request is not repeated.
    fed.server.world.advance(10000);
    EXPECT_EQ(fed.toServer(), (std::vector<Bytes>{{0x2B, 0x09}}));
    EXPECT_EQ(fed.server.channel().streamRecordCount(), 1u);
}

TEST_F(PeerGroupServerStream, AFragmentRequestedFromTheServerIsTakenWhenItComes) {
    FedWorld fed;
    ASSERT_TRUE(fed.start());
    SendFlow* flow = fed.streamFlow(streamDescription(0x34));
    ASSERT_TRUE(FedWorld::write(flow, {0x22, 0x09}));
    fed.server.world.advance(3000);
    ASSERT_EQ(fed.toServer(), (std::vector<Bytes>{{0x2B, 0x09}}));
    ASSERT_TRUE(FedWorld::write(flow, fragmentMessage(9)));
    fed.server.world.advance(10000);
    ASSERT_NE(fed.record(), nullptr);
    EXPECT_EQ(fed.record()->fragmentsFromServer(), 1u);
    EXPECT_EQ(fed.client().listener.streamMessages, std::vector<Bytes>{streambytes::payload(9)});
    EXPECT_EQ(fed.toServer().size(), 1u) << "the answer is not turned down";
}

TEST_F(PeerGroupServerStream, StreamFlowsThatNameNoNewStreamAreClosed) {
    FedWorld fed;
    ASSERT_TRUE(fed.start());
    SendFlow* first = fed.streamFlow(streamDescription(0x44));
    fed.server.world.advance(500);
    ASSERT_EQ(fed.server.channel().streamRecordCount(), 1u);
    struct Case {
        const char* what;
        Bytes description;
    } cases[] = {
        {"the same stream again", streamDescription(0x44)},
        {"no metadata record", {0x1b, 0x01, 0x02}},
        {"a stream without a name",
         [] {
             Bytes bytes = {'!'};
             bytes.push_back(33);
             bytes.push_back(1);
             bytes.insert(bytes.end(), 32, 0x55);
             return bytes;
         }()},
    };
    for (const Case& c : cases) {
        SendFlow* other = fed.streamFlow(c.description);
        fed.server.world.advance(1000);
        EXPECT_FALSE(other->isOpen()) << c.what;
        EXPECT_EQ(fed.server.channel().streamRecordCount(), 1u) << c.what;
        EXPECT_EQ(fed.server.channel().pendingStreamFlows(), 0u) << c.what;
    }
    EXPECT_TRUE(first->isOpen());
    // The group's end closes the stream's record and its flow.
    fed.client().handle->close();
    fed.server.world.advance(1000);
    EXPECT_FALSE(first->isOpen());
}

}  // namespace
}  // namespace net::p2p

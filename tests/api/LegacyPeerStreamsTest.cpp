// Legacy NetStreams on the peer transport, in one player with the script VM's streams as
// their far ends: a legacy direct-connections publisher on a serverless "rtmfp:" legacy
// NetConnection, which the in-test server introduces to a script VM connection whose
// stream plays from the publisher's peer id. The peer's request gets a legacy subscriber
// stream, the publisher's audio, video and data reach the playing stream, the legacy
// face's onPeerConnect can refuse, and a close unpublishes to the peers. Then a legacy
// group stream publishing into a group whose script VM member plays its name.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamObject.h"
#include "api/net/ScriptNetConnection.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacyNetConnection.h"
#include "avm1/natives/LegacyNetStream.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "media/stream/NetStreamCore.h"
#include "media/stream/StreamMessage.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "tests/api/NetGroupWorld.h"
#include "tests/api/PeerStreamCalls.h"
#include "tests/api/RemoteCodeNetTest.h"
#include "tests/net/RtmfpResponder.h"

namespace Quenvar::sharedobjecttest {
namespace {

using LegacyAtom = avm1::ScriptAtom;

enum : uint32_t {
    kPeerStreamClose = 0,
    kPeerStreamSend = 3,
    kPeerStreamConstruct = 200,
    kPeerStreamCall = 202
};

// What the legacy faces heard, as "name: code level description".
std::vector<std::string>& legacyPeerHeard() {
    static std::vector<std::string> heard;
    return heard;
}

std::string peerMemberText(avm1::ScriptRuntime* runtime, avm1::ScriptObject* object, const char* name) {
    avm1::ScriptMember* found = object ? object->findOwnMemberByName(name) : nullptr;
    return found ? avm1::textOfAtom(runtime, found->value.get()) : std::string();
}

// An onStatus that writes its object's "name" member before the status.
void recordPeerStatus(avm1::NativeCallInfo& call) {
    avm1::ScriptObject* info = avm1::objectOf(call.arg(0));
    std::string line = peerMemberText(call.player, avm1::objectOf(call.thisValue), "name") + ": " +
                       peerMemberText(call.player, info, "code") + " " +
                       peerMemberText(call.player, info, "level");
    const std::string description = peerMemberText(call.player, info, "description");
    if (!description.empty()) line += " " + description;
    avm1::ScriptMember* stream = info ? info->findOwnMemberByName("stream") : nullptr;
    if (stream && avm1::objectOf(stream->value.get())) line += " with its stream";
    legacyPeerHeard().push_back(line);
}

void echoCall(avm1::NativeCallInfo& call) {
    legacyPeerHeard().push_back("echo");
    call.result = call.arg(0);
}

void refusePeer(avm1::NativeCallInfo& call) {
    legacyPeerHeard().push_back("onPeerConnect");
    call.result.setBoolean(0);
}

class LegacyPeerStreamsTest : public RemoteCodeNetTest {
protected:
    void SetUp() override {
        RemoteCodeNetTest::SetUp();
        legacyPeerHeard().clear();
        ASSERT_TRUE(server.ready());
        set(definition("NetConnection", "vantor.net"), "defaultObjectEncoding", number(0));
        publisherFace = legacyFace("connection");
        publisherConnection = avm1::LegacyNetConnection::attach(player.get(), publisherFace);
        ASSERT_NE(publisherConnection, nullptr);
        publisherConnection->setConnectedMember(false);
        ASSERT_TRUE(publisherConnection->connect("rtmfp:"));
        ASSERT_TRUE(frames([&] { return heardLegacy("connection: NetConnection.Connect.Success status"); }));
        net::p2p::RtmfpConnection* transport = publisherConnection->streamTransport()->rtmfp();
        publisherId = transport->nearId();
        server.introduce(publisherId, transport->localPort(AF_INET));
        subscriberConnection = construct(definition("NetConnection", "vantor.net"));
        call(subscriberConnection, "connect", {text(server.url().c_str())});
        ASSERT_TRUE(frames([&] { return get(subscriberConnection, "connected") == kTrueAtom; }));
        publisher = legacyFace("publisher");
        legacyStream(nullptr, kPeerStreamConstruct,
                     {publisher->atom(), publisherFace->atom(), legacyText("directConnections")});
        ASSERT_NE(publisherCore(), nullptr);
    }
    void TearDown() override {
        if (subscriberConnection) call(subscriberConnection, "close");
        if (publisherConnection) publisherConnection->close();
        RemoteCodeNetTest::TearDown();
    }

    // A plain legacy object kept by the global object, whose onStatus records what it
    // hears under `name`.
    avm1::ScriptObject* legacyFace(const char* name) {
        avm1::ScriptObject* face = player->createObject(0);
        player->getGlobalObject()->setMember(player->nameOf((std::string("kept_") + name).c_str()),
                                             face->atom(), 0);
        face->setStringMember("name", name);
        player->addNativeMethod(face, "onStatus", recordPeerStatus, 0);
        return face;
    }
    LegacyAtom legacyText(const char* value) { return legacyatoms::text(*player, value); }
    void legacyStream(avm1::ScriptObject* self, uint32_t method, std::vector<LegacyAtom> arguments) {
        callLegacyStreamNative(*player, self, method, std::move(arguments));
    }
    void legacyPublish(const char* name) {
        legacyStream(nullptr, kPeerStreamCall,
                     {publisher->atom(), legacyText("publish"), LegacyAtom::null(), legacyText(name)});
    }
    coreplayer::NetStreamCore* publisherCore() {
        avm1::LegacyNetStream* stream = avm1::LegacyNetStream::ofFace(publisher);
        return stream ? stream->core() : nullptr;
    }
    static coreplayer::NetStreamCore* coreOf(Atom stream) {
        return dynamic_cast<NetStreamObject*>(atomObject(stream))->streamCore();
    }
    bool frames(const std::function<bool()>& done) {
        return nettest::framesUntil([&] { player->processNetConnections(); }, done);
    }
    static bool heardLegacy(const std::string& line) {
        return std::find(legacyPeerHeard().begin(), legacyPeerHeard().end(), line) != legacyPeerHeard().end();
    }
    static std::vector<std::string> heardBy(const std::string& listener) {
        std::vector<std::string> lines;
        const auto& calls = Listeners::calls();
        const auto& infos = ListenerLog::ofThisThread().statusInfos;
        for (size_t i = 0; i < calls.size() && i < infos.size(); ++i)
            if (calls[i] == listener) lines.push_back(infos[i]);
        return lines;
    }
    static bool heard(const std::string& listener, const std::string& line) {
        const std::vector<std::string> lines = heardBy(listener);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // A script VM stream that plays `name` from the legacy publisher.
    Atom subscribe(const char* listener, const char* name) {
        const Atom stream = construct(definition("NetStream", "vantor.net"),
                                      {subscriberConnection, text(publisherId.c_str())});
        call(stream, "addEventListener", {text("netStatus"), listeners->listener(listener)});
        call(stream, "play", {text(name)});
        return stream;
    }

    std::atomic<uint32_t> clock{1000};
    nettest::RtmfpResponder server{clock};
    std::string publisherId;
    avm1::ScriptObject* publisherFace = nullptr;
    avm1::LegacyNetConnection* publisherConnection = nullptr;
    avm1::ScriptObject* publisher = nullptr;
    Atom subscriberConnection = 0;
};

// The legacy publisher is stream 1 of the direct connections; the peer that plays its name
// gets a legacy subscriber stream of its own, the connection's face hears of it, both ends
// hear the reset and the start, and the publisher's send and media reach the peer.
TEST_F(LegacyPeerStreamsTest, ALegacyPublishersDataAndMediaReachThePeerThatPlays) {
    EXPECT_TRUE(publisherCore()->peer().directPublisher());
    EXPECT_EQ(publisherCore()->streamId(), 1u);
    legacyPublish("cam");
    EXPECT_TRUE(heardLegacy("publisher: NetStream.Publish.Start status cam is now published."))
        << ::testing::PrintToString(legacyPeerHeard());
    EXPECT_EQ(publisherCore()->peer().publishedName(), "/cam");

    const Atom stream = subscribe("b", "cam");
    ASSERT_TRUE(frames([&] { return heard("b", "NetStream.Play.Start status Started playing cam"); }))
        << ::testing::PrintToString(legacyPeerHeard());
    EXPECT_EQ(heardBy("b"), (std::vector<std::string>{"NetStream.Play.Reset status Playing and resetting cam",
                                                      "NetStream.Play.Start status Started playing cam"}));
    EXPECT_TRUE(heardLegacy("connection: NetStream.Connect.Success status with its stream"));
    EXPECT_TRUE(heardLegacy("publisher: NetStream.Play.Reset status Playing and resetting cam"));
    EXPECT_TRUE(heardLegacy("publisher: NetStream.Play.Start status Started playing cam"));
    EXPECT_EQ(publisherConnection->streamTransport()->rtmfp()->acceptedPeerStreams(), 1u);

    // The publisher's send: "onCue", "hello" in AMF0 is 16 bytes of data.
    ASSERT_TRUE(frames([&] { return coreOf(stream)->byteCount(18) > 0; })) << "the sample access";
    const double dataBefore = coreOf(stream)->byteCount(18);
    legacyStream(publisher, kPeerStreamSend, {legacyText("onCue"), legacyText("hello")});
    ASSERT_TRUE(frames([&] { return coreOf(stream)->byteCount(18) == dataBefore + 16; }));

    coreplayer::NetStreamCore* publisherSide = publisherCore();
    publisherSide->sendPublishedMedia(
        coreplayer::StreamQueue::kVideo,
        net::RtmpMessage::make(coreplayer::StreamMessageType::kVideo, 0, 40, {0x12, 0, 0, 0x84, 0, 0x10}));
    publisherSide->sendPublishedMedia(coreplayer::StreamQueue::kAudio,
                                      net::RtmpMessage::make(coreplayer::StreamMessageType::kAudio, 0, 40,
                                                             std::vector<uint8_t>(161, 0x82)));
    ASSERT_TRUE(frames([&] { return coreOf(stream)->byteCount(8) > 0 && coreOf(stream)->byteCount(9) > 0; }));
    // The close unpublishes: the peer hears it on its stream.
    legacyStream(publisher, kPeerStreamClose, {});
    EXPECT_TRUE(heardLegacy("publisher: NetStream.Unpublish.Success status cam is now unpublished."));
    EXPECT_TRUE(publisherCore()->peer().publishedName().empty());
    ASSERT_TRUE(
        frames([&] { return heard("b", "NetStream.Play.UnpublishNotify status cam is now unpublished."); }));
}

// The publisher face's onPeerConnect answering false refuses the peer: it hears
// "NetStream.Play.Failed" and gets nothing the publisher sends; a publisher without the
// method, made after it, takes the next peer.
TEST_F(LegacyPeerStreamsTest, OnPeerConnectAnsweringFalseRefusesThePeer) {
    player->addNativeMethod(publisher, "onPeerConnect", refusePeer, 0);
    legacyPublish("cam");
    const Atom refused = subscribe("b", "cam");
    ASSERT_TRUE(frames([&] { return heard("b", "NetStream.Play.Failed error"); }))
        << ::testing::PrintToString(legacyPeerHeard());
    EXPECT_TRUE(heardLegacy("onPeerConnect"));
    {
        std::lock_guard guard(publisherCore()->peer().lock());
        EXPECT_TRUE(publisherCore()->peer().subscribers().empty());
    }
    EXPECT_FALSE(heardLegacy("publisher: NetStream.Play.Start status Started playing cam"));
    legacyStream(publisher, kPeerStreamSend, {legacyText("onCue"), legacyText("hello")});
    for (int i = 0; i < 5; ++i) frames([] { return true; });
    EXPECT_EQ(coreOf(refused)->byteCount(18), 0) << "no data for the refused peer";

    // A second publisher of the name stops the first and asks no one: the waiting peer's
    // stream is taken.
    avm1::ScriptObject* successor = legacyFace("successor");
    legacyStream(nullptr, kPeerStreamConstruct,
                 {successor->atom(), publisherFace->atom(), legacyText("directConnections")});
    legacyStream(nullptr, kPeerStreamCall,
                 {successor->atom(), legacyText("publish"), LegacyAtom::null(), legacyText("/cam")});
    EXPECT_TRUE(heardLegacy("successor: NetStream.Publish.Start status cam is now published."));
    ASSERT_TRUE(frames([&] {
        return heard("b", "NetStream.Play.PublishNotify status cam is now published.");
    })) << ::testing::PrintToString(heardBy("b"));
    coreplayer::NetStreamCore* successorCore = avm1::LegacyNetStream::ofFace(successor)->core();
    std::lock_guard guard(successorCore->peer().lock());
    EXPECT_EQ(successorCore->peer().subscribers().size(), 1u);
}

// A peer id on a connection without the peer transport, and the keywords, make ordinary
// streams; two far peer ids on the rtmfp connection number themselves one after the other.
TEST_F(LegacyPeerStreamsTest, PeerIdsMakeTheStreamKindsTheyName) {
    struct Case {
        const char* peerId;
        coreplayer::PeerStreamRecord::Role role;
    };
    const Case cases[] = {
        {"connectToKMX", coreplayer::PeerStreamRecord::kNoRole},
        {"LocalPublisher", coreplayer::PeerStreamRecord::kNoRole},
        {"DirectConnections", coreplayer::PeerStreamRecord::kPeerConnected},
        {"G:0100010101020103050e6d63737400", coreplayer::PeerStreamRecord::kGroupStream},
    };
    std::vector<uint32_t> ids;
    for (const Case& c : cases) {
        avm1::ScriptObject* face = legacyFace("kind");
        legacyStream(nullptr, kPeerStreamConstruct,
                     {face->atom(), publisherFace->atom(), legacyText(c.peerId)});
        coreplayer::NetStreamCore* core = avm1::LegacyNetStream::ofFace(face)->core();
        EXPECT_EQ(core->peer().role(), c.role) << c.peerId;
        if (c.role != coreplayer::PeerStreamRecord::kNoRole) ids.push_back(core->streamId());
    }
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1], ids[0] + 1);
    EXPECT_GE(ids[0], avm1::LegacyNetConnection::kFirstPeerStreamId);
}

// A group specifier no group can be joined by makes a stream all the same: the legacy
// connection's face hears that it failed, with the stream, and its publish names nothing.
TEST_F(LegacyPeerStreamsTest, AGroupStreamThatJoinsNoGroupFails) {
    avm1::ScriptObject* face = legacyFace("grouped");
    legacyStream(nullptr, kPeerStreamConstruct, {face->atom(), publisherFace->atom(), legacyText("G:zz")});
    ASSERT_NE(avm1::LegacyNetStream::ofFace(face), nullptr);
    ASSERT_TRUE(frames([&] {
        return heardLegacy("connection: NetStream.Connect.Failed error with its stream");
    })) << ::testing::PrintToString(legacyPeerHeard());
    legacyStream(nullptr, kPeerStreamCall,
                 {face->atom(), legacyText("publish"), LegacyAtom::null(), legacyText("live")});
    EXPECT_TRUE(heardLegacy("grouped: NetStream.Publish.BadName error"));
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest

namespace Quenvar::sharedobjecttest {
namespace {

// A legacy NetStream on a group specifier over a legacy "rtmfp:" connection, and a
// script VM member of the same group that has met it: the legacy stream publishes into
// the group, and what it sends reaches the member's stream that plays the name.
class LegacyGroupStreamTest : public NetGroupWorld {};

TEST_F(LegacyGroupStreamTest, ALegacyGroupStreamReachesAnotherMember) {
    legacyPeerHeard().clear();
    avm1::ScriptObject* connectionFace = player->createObject(0);
    player->getGlobalObject()->setMember(player->nameOf("kept_legacyConnection"), connectionFace->atom(), 0);
    connectionFace->setStringMember("name", "connection");
    player->addNativeMethod(connectionFace, "onStatus", recordPeerStatus, 0);
    avm1::LegacyNetConnection* legacyConnection =
        avm1::LegacyNetConnection::attach(player.get(), connectionFace);
    ASSERT_NE(legacyConnection, nullptr);
    legacyConnection->setConnectedMember(false);
    ASSERT_TRUE(legacyConnection->connect("rtmfp:"));
    auto heardLegacy = [](const std::string& line) {
        return std::find(legacyPeerHeard().begin(), legacyPeerHeard().end(), line) != legacyPeerHeard().end();
    };
    ASSERT_TRUE(frames([&] { return heardLegacy("connection: NetConnection.Connect.Success status"); }));

    const Atom memberConnection = rtmfpConnection();
    const Atom member = group(memberConnection, kStreamGroupSpecifier);
    ASSERT_TRUE(frames([&] { return heard("NetGroup.Connect.Success"); }));

    avm1::ScriptObject* publisher = player->createObject(0);
    player->getGlobalObject()->setMember(player->nameOf("kept_legacyGroupStream"), publisher->atom(), 0);
    publisher->setStringMember("name", "publisher");
    player->addNativeMethod(publisher, "onStatus", recordPeerStatus, 0);
    auto native = [&](avm1::ScriptObject* self, uint32_t method, std::vector<LegacyAtom> arguments) {
        callLegacyStreamNative(*player, self, method, std::move(arguments));
    };
    auto legacyText = [&](const char* value) { return legacyatoms::text(*player, value); };
    native(nullptr, kPeerStreamConstruct,
           {publisher->atom(), connectionFace->atom(), legacyText(kStreamGroupSpecifier)});
    avm1::LegacyNetStream* stream = avm1::LegacyNetStream::ofFace(publisher);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->core()->peer().groupStream());
    ASSERT_TRUE(introduce(member, *legacyConnection->streamTransport()->rtmfp()));
    ASSERT_TRUE(frames([&] { return heard("NetGroup.Neighbor.Connect"); }));

    native(nullptr, kPeerStreamCall,
           {publisher->atom(), legacyText("publish"), avm1::ScriptAtom::null(), legacyText("live")});
    ASSERT_TRUE(frames([&] {
        return heardLegacy("publisher: NetStream.Publish.Start status live is now published.");
    })) << ::testing::PrintToString(legacyPeerHeard());

    const Atom playing = keep(
        construct(definition("NetStream", "vantor.net"), {memberConnection, text(kStreamGroupSpecifier)}));
    call(playing, "addEventListener", {text("netStatus"), listeners->listener("d")});
    const Atom client = keep(construct(definition("Object")));
    set(client, "onCue", listeners->listener("describer"));
    set(playing, "client", client);
    call(playing, "play", {text("live")});
    std::vector<std::string>& cues = ListenerLog::ofThisThread().descriptions;
    cues.clear();
    ASSERT_TRUE(frames([&] {
        native(publisher, kPeerStreamSend, {legacyText("onCue"), legacyText("from legacy")});
        return !cues.empty();
    }));
    EXPECT_EQ(cues.back(), "from legacy");

    // The legacy close unpublishes: the member hears it on its stream.
    native(publisher, kPeerStreamClose, {});
    EXPECT_TRUE(heardLegacy("publisher: NetStream.Unpublish.Success status live is now unpublished."));
    call(playing, "close");
    call(member, "close");
    call(memberConnection, "close");
    legacyConnection->close();
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest

namespace Quenvar::sharedobjecttest {
namespace {

// The other way round: a script VM direct-connections publisher, and a legacy stream made
// with the publisher's peer id on a legacy connection to the in-test server, which plays
// the name and hears the start and the publisher's data as its own statuses and bytes.
class LegacyPeerSubscriberTest : public RemoteCodeNetTest {};

TEST_F(LegacyPeerSubscriberTest, ALegacyStreamPlaysFromAPeersPublisher) {
    legacyPeerHeard().clear();
    std::atomic<uint32_t> clock{1000};
    nettest::RtmfpResponder server{clock};
    ASSERT_TRUE(server.ready());
    set(definition("NetConnection", "vantor.net"), "defaultObjectEncoding", number(0));
    auto frames = [&](const std::function<bool()>& done) {
        return nettest::framesUntil([&] { player->processNetConnections(); }, done);
    };
    const Atom publisherConnection = construct(definition("NetConnection", "vantor.net"));
    call(publisherConnection, "connect", {text("rtmfp:")});
    ASSERT_TRUE(frames([&] { return get(publisherConnection, "connected") == kTrueAtom; }));
    net::p2p::RtmfpConnection* transport = dynamic_cast<NetConnectionObject*>(atomObject(publisherConnection))
                                               ->connectionCore()
                                               ->transport()
                                               ->rtmfp();
    const std::string publisherId = transport->nearId();
    server.introduce(publisherId, transport->localPort(AF_INET));
    const Atom publisher =
        construct(definition("NetStream", "vantor.net"), {publisherConnection, text("directConnections")});
    call(publisher, "publish", {text("cam")});

    avm1::ScriptObject* connectionFace = player->createObject(0);
    player->getGlobalObject()->setMember(player->nameOf("kept_subscriberConnection"), connectionFace->atom(),
                                         0);
    connectionFace->setStringMember("name", "connection");
    player->addNativeMethod(connectionFace, "onStatus", recordPeerStatus, 0);
    avm1::LegacyNetConnection* connection = avm1::LegacyNetConnection::attach(player.get(), connectionFace);
    ASSERT_NE(connection, nullptr);
    connection->setConnectedMember(false);
    ASSERT_TRUE(connection->connect(server.url()));
    auto heardLegacy = [](const std::string& line) {
        return std::find(legacyPeerHeard().begin(), legacyPeerHeard().end(), line) != legacyPeerHeard().end();
    };
    ASSERT_TRUE(frames([&] { return heardLegacy("connection: NetConnection.Connect.Success status"); }));

    avm1::ScriptObject* face = player->createObject(0);
    player->getGlobalObject()->setMember(player->nameOf("kept_subscriber"), face->atom(), 0);
    face->setStringMember("name", "subscriber");
    player->addNativeMethod(face, "onStatus", recordPeerStatus, 0);
    auto native = [&](uint32_t method, std::vector<LegacyAtom> arguments) {
        callLegacyStreamNative(*player, nullptr, method, std::move(arguments));
    };
    auto legacyText = [&](const char* value) { return legacyatoms::text(*player, value); };
    native(kPeerStreamConstruct, {face->atom(), connectionFace->atom(), legacyText(publisherId.c_str())});
    avm1::LegacyNetStream* stream = avm1::LegacyNetStream::ofFace(face);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->core()->peer().peerConnected());
    native(kPeerStreamCall, {face->atom(), legacyText("play"), avm1::ScriptAtom::null(), legacyText("cam")});
    ASSERT_TRUE(frames([&] {
        return heardLegacy("subscriber: NetStream.Play.Start status Started playing cam");
    })) << ::testing::PrintToString(legacyPeerHeard());
    EXPECT_TRUE(heardLegacy("subscriber: NetStream.Play.Reset status Playing and resetting cam"));

    const double before = stream->core()->byteCount(18);
    call(publisher, "send", {text("onCue"), text("hello")});
    ASSERT_TRUE(frames([&] { return stream->core()->byteCount(18) == before + 16; }));

    // The publisher's side calls methods of the legacy stream's object: with a transaction
    // id it hears "_result" with the method's answer or "_error" when there is none.
    player->addNativeMethod(face, "echo", echoCall, 0);
    auto* caller = dynamic_cast<NetStreamObject*>(atomObject(get(get(publisher, "peerStreams"), "0")));
    ASSERT_NE(caller, nullptr);
    coreplayer::NetStreamCore* callerCore = caller->streamCore();
    callOverStream(*callerCore, "echo", 5, "hi");
    callOverStream(*callerCore, "missing", 6, std::nullopt);
    callOverStream(*callerCore, "echo", 0, "unanswered");
    // Only the legacy side runs its frames here, so the answers wait for the test on the
    // publisher's side (its own frame step would take them).
    std::vector<std::unique_ptr<net::RtmpMessage>> answers;
    ASSERT_TRUE(nettest::framesUntil(
        [&] {
            connection->processFrame();
            for (auto& message : caller->link()->takeCommands(4)) answers.push_back(std::move(message));
        },
        [&] {
            return answers.size() >= 2 &&
                   std::count(legacyPeerHeard().begin(), legacyPeerHeard().end(), "echo") == 2;
        }))
        << answers.size() << " answers, heard " << ::testing::PrintToString(legacyPeerHeard());
    EXPECT_EQ(answerNames(answers), (std::vector<std::string>{"_result 5", "_error 6"}));
    EXPECT_TRUE(payloadHolds(answers[0]->payload, std::string("\x02\x00\x02hi", 5)))
        << "the answer is echo's";
    EXPECT_TRUE(payloadHolds(answers[1]->payload, "NetConnection.Call.Failed"));
    for (const auto& message : answers) caller->link()->releaseReceived(*message);

    // The legacy close of a stream that played from a peer tells it stopped.
    callLegacyStreamNative(*player, face, kPeerStreamClose, {});
    EXPECT_TRUE(heardLegacy("subscriber: NetStream.Play.Stop status"));
    call(publisher, "close");
    call(publisherConnection, "close");
    connection->close();
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest

// Direct connections over the peer transport, between two "rtmfp" NetConnections of one
// player: a publisher made with NetStream.DIRECT_CONNECTIONS on a connection without a
// server, and subscribers that play from its peer id on a connection to the in-test
// server, which introduces the publisher. What both sides hear, the media a subscriber
// gets, the publisher's peerStreams, and the refusals: maxPeerConnections,
// onPeerConnect and a play with a bad start.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamObject.h"
#include "api/net/ScriptNetConnection.h"
#include "host/audiotoolbox/AudioCaptureUnit.h"
#include "media/stream/NetStreamCore.h"
#include "media/stream/StreamMessage.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "tests/api/PeerStreamCalls.h"
#include "tests/api/RemoteCodeNetTest.h"
#include "tests/net/RtmfpResponder.h"

namespace Quenvar::sharedobjecttest {
namespace {

class DirectConnectionPeersTest : public RemoteCodeNetTest {
protected:
    void SetUp() override {
        RemoteCodeNetTest::SetUp();
        ASSERT_TRUE(server.ready());
        set(definition("NetConnection", "vantor.net"), "defaultObjectEncoding", number(0));
        publisherConnection = connectTo("rtmfp:", "describer");
        ASSERT_NE(publisherConnection, kNullObjectAtom);
        net::p2p::RtmfpConnection* transport = peerTransportOf(publisherConnection);
        publisherId = transport->nearId();
        server.introduce(publisherId, transport->localPort(AF_INET));
        subscriberConnection = connectTo(server.url().c_str(), nullptr);
        ASSERT_NE(subscriberConnection, kNullObjectAtom);
        publisher = construct(
            definition("NetStream", "vantor.net"),
            {publisherConnection, get(definition("NetStream", "vantor.net"), "DIRECT_CONNECTIONS")});
        call(publisher, "addEventListener", {text("netStatus"), listeners->listener("a")});
    }
    void TearDown() override {
        for (Atom connection : {subscriberConnection, publisherConnection})
            if (connection && connection != kNullObjectAtom) call(connection, "close");
        RemoteCodeNetTest::TearDown();
    }

    // A connected connection whose statuses the listener `name` hears, when one is named.
    Atom connectTo(const char* url, const char* name) {
        const Atom connection = construct(definition("NetConnection", "vantor.net"));
        if (name) call(connection, "addEventListener", {text("netStatus"), listeners->listener(name)});
        call(connection, "connect", {text(url)});
        if (!frames([&] { return get(connection, "connected") == kTrueAtom; })) return kNullObjectAtom;
        return connection;
    }
    static net::p2p::RtmfpConnection* peerTransportOf(Atom connection) {
        return dynamic_cast<NetConnectionObject*>(atomObject(connection))
            ->connectionCore()
            ->transport()
            ->rtmfp();
    }
    static coreplayer::NetStreamCore* coreOf(Atom stream) {
        return dynamic_cast<NetStreamObject*>(atomObject(stream))->streamCore();
    }
    bool frames(const std::function<bool()>& done) {
        return nettest::framesUntil([&] { player->processNetConnections(); }, done);
    }
    // A stream that plays `name` from the publisher, heard by the listener `listener`.
    Atom subscribe(const char* listener, std::vector<Atom> play) {
        const Atom stream = construct(definition("NetStream", "vantor.net"),
                                      {subscriberConnection, text(publisherId.c_str())});
        call(stream, "addEventListener", {text("netStatus"), listeners->listener(listener)});
        call(stream, "play", play);
        return stream;
    }
    // Each status as "listener: code level description".
    static std::vector<std::string> heard() {
        std::vector<std::string> lines;
        const auto& calls = Listeners::calls();
        const auto& infos = ListenerLog::ofThisThread().statusInfos;
        for (size_t i = 0; i < calls.size() && i < infos.size(); ++i)
            lines.push_back(calls[i] + ": " + infos[i]);
        return lines;
    }
    static bool heard(const std::string& line) {
        const std::vector<std::string> lines = heard();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static std::vector<std::string> heardBy(const std::string& listener) {
        std::vector<std::string> lines;
        for (const std::string& line : heard())
            if (line.starts_with(listener + ": ")) lines.push_back(line.substr(listener.size() + 2));
        return lines;
    }
    uint32_t lengthOf(Atom array) { return uint32_t(core->toNumber(get(array, "length"))); }
    // A Sorenson key frame and a mu-law packet, as the publisher's camera and microphone
    // would hand them on.
    void publishMedia() {
        coreplayer::NetStreamCore* stream = coreOf(publisher);
        stream->sendPublishedMedia(coreplayer::StreamQueue::kVideo,
                                   net::RtmpMessage::make(coreplayer::StreamMessageType::kVideo, 0, 40,
                                                          {0x12, 0, 0, 0x84, 0, 0x10}));
        stream->sendPublishedMedia(coreplayer::StreamQueue::kAudio,
                                   net::RtmpMessage::make(coreplayer::StreamMessageType::kAudio, 0, 40,
                                                          std::vector<uint8_t>(161, 0x82)));
    }

    std::atomic<uint32_t> clock{1000};
    nettest::RtmfpResponder server{clock};
    std::string publisherId;
    Atom publisherConnection = 0;
    Atom subscriberConnection = 0;
    Atom publisher = 0;
};

// The publisher publishes "cam" (stored as "/cam"); a subscriber that plays "cam" gets a
// stream of its own on the publisher's connection, which it is told of, and both sides
// hear the reset and the start; the subscriber then gets the published audio and video,
// and a subscriber that turns video off gets audio alone while another still gets both.
TEST_F(DirectConnectionPeersTest, ASubscriberPlaysWhatThePublisherPublishes) {
    call(publisher, "publish", {text("cam")});
    EXPECT_EQ(heardBy("a"), std::vector<std::string>{"NetStream.Publish.Start status cam is now published."});
    EXPECT_EQ(coreOf(publisher)->peer().publishedName(), "/cam");

    const Atom first = subscribe("b", {text("cam")});
    const Atom second = subscribe("d", {text("/cam")});
    ASSERT_TRUE(frames([&] {
        return heard("b: NetStream.Play.Start status Started playing cam") &&
               heard("d: NetStream.Play.Start status Started playing cam");
    })) << ::testing::PrintToString(heard());
    EXPECT_EQ(heardBy("b"), (std::vector<std::string>{"NetStream.Play.Reset status Playing and resetting cam",
                                                      "NetStream.Play.Start status Started playing cam"}));
    EXPECT_EQ(heardBy("describer"), (std::vector<std::string>{"NetConnection.Connect.Success status",
                                                              "NetStream.Connect.Success status",
                                                              "NetStream.Connect.Success status"}));
    const std::vector<std::string> publisherHeard = heardBy("a");
    EXPECT_EQ(std::count(publisherHeard.begin(), publisherHeard.end(),
                         "NetStream.Play.Start status Started playing cam"),
              2);
    EXPECT_EQ(peerTransportOf(publisherConnection)->acceptedPeerStreams(), 2u);
    const Atom subscribers = get(publisher, "peerStreams");
    ASSERT_EQ(lengthOf(subscribers), 2u);
    EXPECT_EQ(lengthOf(get(publisherConnection, "unconnectedPeerStreams")), 0u);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(coreOf(get(subscribers, std::to_string(i).c_str()))->peer().subscribedName(), "/cam");

    publishMedia();
    for (Atom stream : {first, second})
        ASSERT_TRUE(
            frames([&] { return coreOf(stream)->byteCount(8) > 0 && coreOf(stream)->byteCount(9) > 0; }));

    call(first, "receiveVideo", {kFalseAtom});
    coreplayer::NetStreamCore* firstOnPublisher = coreOf(get(subscribers, "0"));
    coreplayer::NetStreamCore* secondOnPublisher = coreOf(get(subscribers, "1"));
    if (firstOnPublisher->streamId() > secondOnPublisher->streamId())
        std::swap(firstOnPublisher, secondOnPublisher);
    ASSERT_TRUE(frames([&] { return !firstOnPublisher->peer().receiveVideo(); }));
    EXPECT_TRUE(secondOnPublisher->peer().receiveVideo());
    const double firstAudio = coreOf(first)->byteCount(8);
    const double firstVideo = coreOf(first)->byteCount(9);
    const double secondVideo = coreOf(second)->byteCount(9);
    publishMedia();
    ASSERT_TRUE(frames([&] {
        return coreOf(first)->byteCount(8) > firstAudio && coreOf(second)->byteCount(9) > secondVideo;
    }));
    EXPECT_EQ(coreOf(first)->byteCount(9), firstVideo) << "no video to the subscriber that turned it off";

    // The publisher's close: the subscribers hear the unpublish and wait unconnected.
    call(publisher, "close");
    EXPECT_EQ(heardBy("a").back(), "NetStream.Unpublish.Success status cam is now unpublished.");
    EXPECT_EQ(lengthOf(get(publisher, "peerStreams")), 0u);
    EXPECT_EQ(lengthOf(get(publisherConnection, "unconnectedPeerStreams")), 2u);
    ASSERT_TRUE(
        frames([&] { return heard("b: NetStream.Play.UnpublishNotify status cam is now unpublished."); }));
}

// With maxPeerConnections 2 the third peer is refused at its flow: it gets no stream on
// the publisher's side, and its own stream fails.
TEST_F(DirectConnectionPeersTest, MaxPeerConnectionsBoundsTheSubscribers) {
    set(publisherConnection, "maxPeerConnections", number(2));
    call(publisher, "publish", {text("cam")});
    const Atom first = subscribe("b", {text("cam")});
    ASSERT_TRUE(frames([&] { return heard("b: NetStream.Play.Start status Started playing cam"); }));
    const Atom second = subscribe("c", {text("cam")});
    ASSERT_TRUE(frames([&] { return heard("c: NetStream.Play.Start status Started playing cam"); }));
    const Atom third = subscribe("d", {text("cam")});
    const uint32_t thirdId = coreOf(third)->streamId();
    net::p2p::RtmfpConnection* subscriberTransport = peerTransportOf(subscriberConnection);
    ASSERT_TRUE(frames([&] { return subscriberTransport->streamState(thirdId).failed; }));
    EXPECT_TRUE(heardBy("d").empty());
    EXPECT_EQ(peerTransportOf(publisherConnection)->acceptedPeerStreams(), 2u);
    EXPECT_EQ(lengthOf(get(publisher, "peerStreams")), 2u);
    const std::vector<std::string> told = heardBy("describer");
    EXPECT_EQ(std::count(told.begin(), told.end(), "NetStream.Connect.Success status"), 2);
    (void)first;
    (void)second;
}

// The publisher's client answers false from onPeerConnect: the subscriber hears
// "NetStream.Play.Failed" and waits among the unconnected peer streams; a play whose start
// is neither -1 nor -2 is answered "NetConnection.Call.BadValue".
TEST_F(DirectConnectionPeersTest, ThePublishersScriptAndBadPlaysRefuseSubscribers) {
    const Atom client = construct(definition("Object"));
    set(client, "onPeerConnect", definition("isFinite"));
    set(publisher, "client", client);
    call(publisher, "publish", {text("cam")});
    subscribe("b", {text("cam")});
    ASSERT_TRUE(frames([&] { return heard("b: NetStream.Play.Failed error"); }));
    EXPECT_EQ(lengthOf(get(publisher, "peerStreams")), 0u);
    EXPECT_EQ(lengthOf(get(publisherConnection, "unconnectedPeerStreams")), 1u);

    set(publisher, "client", publisher);
    subscribe("c", {text("cam"), number(0)});
    ASSERT_TRUE(frames([&] { return heard("c: NetConnection.Call.BadValue error"); }));
    EXPECT_EQ(lengthOf(get(publisher, "peerStreams")), 0u);
    EXPECT_EQ(lengthOf(get(publisherConnection, "unconnectedPeerStreams")), 2u);
}

// A peer's pause without a flag toggles: the first pauses it ("NetStream.Pause.Notify"),
// and nothing reaches it while paused; the second resumes it ("NetStream.Unpause.Notify",
// then "NetStream.Play.Start") and the media flows again.
TEST_F(DirectConnectionPeersTest, APausedPeerGetsNothingUntilItResumes) {
    call(publisher, "publish", {text("cam")});
    const Atom stream = subscribe("b", {text("cam")});
    ASSERT_TRUE(frames([&] { return heard("b: NetStream.Play.Start status Started playing cam"); }));
    coreplayer::NetStreamCore* onPublisher = coreOf(get(get(publisher, "peerStreams"), "0"));

    call(stream, "togglePause");
    ASSERT_TRUE(frames([&] { return heard("b: NetStream.Pause.Notify status Pausing cam"); }))
        << ::testing::PrintToString(heard());
    EXPECT_TRUE(onPublisher->peer().paused());
    publishMedia();
    call(stream, "togglePause");
    ASSERT_TRUE(frames([&] { return heard("b: NetStream.Unpause.Notify status Unpausing cam"); }));
    const std::vector<std::string> told = heardBy("b");
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told.back(), "NetStream.Play.Start status Started playing cam") << "after the unpause";
    EXPECT_EQ(coreOf(stream)->byteCount(8), 0) << "nothing while paused";
    publishMedia();
    ASSERT_TRUE(frames([&] { return coreOf(stream)->byteCount(8) > 0 && coreOf(stream)->byteCount(9) > 0; }));
}

// A second publisher of the same name on the connection stops the first, and the first's
// subscriber, which still plays the name, goes over to the second.
TEST_F(DirectConnectionPeersTest, ASecondPublisherOfTheNameTakesItsSubscribers) {
    call(publisher, "publish", {text("cam")});
    const Atom stream = subscribe("b", {text("cam")});
    ASSERT_TRUE(frames([&] { return heard("b: NetStream.Play.Start status Started playing cam"); }));
    const Atom successor =
        construct(definition("NetStream", "vantor.net"), {publisherConnection, text("directConnections")});
    call(successor, "addEventListener", {text("netStatus"), listeners->listener("c")});
    call(successor, "publish", {text("/cam")});
    EXPECT_EQ(heardBy("a").back(), "NetStream.Unpublish.Success status cam is now unpublished.");
    EXPECT_EQ(coreOf(publisher)->playState(), coreplayer::NetStreamCore::kIdle);
    EXPECT_EQ(lengthOf(get(publisher, "peerStreams")), 0u);
    EXPECT_EQ(lengthOf(get(successor, "peerStreams")), 1u);
    EXPECT_EQ(heardBy("c"), std::vector<std::string>{"NetStream.Publish.Start status cam is now published."});
    ASSERT_TRUE(
        frames([&] { return heard("b: NetStream.Play.PublishNotify status cam is now published."); }));
    EXPECT_TRUE(heard("b: NetStream.Play.UnpublishNotify status cam is now unpublished."));
    publisher = successor;
    publishMedia();
    ASSERT_TRUE(frames([&] { return coreOf(stream)->byteCount(9) > 0; }));
}

// The publisher's microphone sends from its capture thread while the main thread takes
// on a second subscriber: both get the microphone's audio.
TEST_F(DirectConnectionPeersTest, ThePublishersMicrophoneReachesEverySubscriber) {
    host::setCaptureSignal(host::CaptureSignal{host::CaptureSignalKind::kTone, 500, 8000, 1, {}});
    const Atom microphone = call(definition("Microphone", "vantor.media"), "getMicrophone");
    set(microphone, "codec", text("pcmu"));
    call(microphone, "setSilenceLevel", {number(0), number(0)});
    call(publisher, "publish", {text("cam")});
    call(publisher, "attachAudio", {microphone});
    const Atom first = subscribe("b", {text("cam")});
    ASSERT_TRUE(frames([&] { return coreOf(first)->byteCount(8) > 0; }));
    const Atom second = subscribe("c", {text("cam")});
    ASSERT_TRUE(frames([&] { return coreOf(second)->byteCount(8) > 0; }));
    call(publisher, "attachAudio", {kNullObjectAtom});
    call(publisher, "close");
    player->microphones().clear();
    host::setCaptureSignal(host::CaptureSignal{});
}

// The script's reliability settings: the publisher's go to the subscriber streams of its
// peers and their flows, unless a subscriber stream's script set its own; the sample
// access a publishing publisher allows reaches the peer with the stream's begin.
TEST_F(DirectConnectionPeersTest, ReliabilityAndSampleAccessGoToTheSubscribers) {
    EXPECT_EQ(raised([&] { get(publisher, "audioSampleAccess"); }).errorId, 2154) << "not publishing";
    EXPECT_EQ(get(publisher, "audioReliable"), kTrueAtom) << "reliable until the script says";
    set(publisher, "videoReliable", kFalseAtom);
    set(publisher, "audioReliable", kFalseAtom);
    call(publisher, "publish", {text("cam")});
    set(publisher, "audioSampleAccess", kTrueAtom);
    EXPECT_EQ(get(publisher, "audioSampleAccess"), kTrueAtom);
    EXPECT_EQ(get(publisher, "videoSampleAccess"), kFalseAtom);
    const Atom stream = subscribe("b", {text("cam")});
    ASSERT_TRUE(frames([&] { return heard("b: NetStream.Play.Start status Started playing cam"); }));
    const Atom onPublisher = get(get(publisher, "peerStreams"), "0");
    EXPECT_TRUE(coreOf(onPublisher)->audioSampleAccess()) << "what the peer was told";
    EXPECT_FALSE(coreOf(onPublisher)->videoSampleAccess());
    ASSERT_TRUE(frames([&] { return coreOf(stream)->byteCount(18) > 0; }));

    net::p2p::RtmfpConnection* transport = peerTransportOf(publisherConnection);
    const uint32_t id = coreOf(onPublisher)->streamId();
    EXPECT_EQ(get(onPublisher, "audioReliable"), kFalseAtom);
    EXPECT_EQ(get(onPublisher, "videoReliable"), kFalseAtom);
    EXPECT_EQ(get(onPublisher, "dataReliable"), kTrueAtom);
    ASSERT_TRUE(frames([&] { return transport->streamState(id).audioReliable == 0; }));
    const auto flows = transport->streamState(id);
    EXPECT_FALSE(flows.videoReliable);
    EXPECT_TRUE(flows.dataReliable);

    set(onPublisher, "dataReliable", kFalseAtom);
    set(publisher, "dataReliable", kTrueAtom);
    set(publisher, "videoReliable", kTrueAtom);
    EXPECT_EQ(get(onPublisher, "dataReliable"), kFalseAtom) << "the subscriber stream's own";
    EXPECT_EQ(get(onPublisher, "videoReliable"), kTrueAtom);
    // The flows take the settings on the network thread's next turn.
    ASSERT_TRUE(frames([&] { return transport->streamState(id).videoReliable; }));
    EXPECT_FALSE(transport->streamState(id).dataReliable);
}

// A subscriber's time leaves out the time it had no publisher: it starts at its
// publisher's clock, and a publish that takes it back adds the time it waited.
TEST_F(DirectConnectionPeersTest, ASubscribersTimeLeavesOutTheTimeItWaited) {
    call(publisher, "publish", {text("cam")});
    coreplayer::NetStreamCore* publisherCore = coreOf(publisher);
    const double beforePlay = publisherCore->streamClockSeconds();
    subscribe("b", {text("cam")});
    ASSERT_TRUE(frames([&] { return heard("b: NetStream.Play.Start status Started playing cam"); }));
    const coreplayer::PeerStreamRecord& record = coreOf(get(get(publisher, "peerStreams"), "0"))->peer();
    const double base = record.timeBase();
    EXPECT_GE(base, beforePlay);
    EXPECT_LE(base, publisherCore->streamClockSeconds());

    call(publisher, "publish", {kFalseAtom});
    const double left = record.unconnectedSince();
    ASSERT_TRUE(
        frames([&] { return heard("b: NetStream.Play.UnpublishNotify status cam is now unpublished."); }));
    ASSERT_TRUE(frames([&] { return publisherCore->streamClockSeconds() >= left + 0.05; }));
    const double beforePublish = publisherCore->streamClockSeconds();
    call(publisher, "publish", {text("cam")});
    const double afterPublish = publisherCore->streamClockSeconds();
    ASSERT_EQ(lengthOf(get(publisher, "peerStreams")), 1u);
    const double waited = record.timeBase() - base;
    EXPECT_GE(waited, 0.05 - 1e-9);
    EXPECT_GE(left + waited, beforePublish - 1e-9);
    EXPECT_LE(left + waited, afterPublish + 1e-9);
}

// A command of the other end that names no stream command calls the client's method:
// with a transaction id the caller hears "_result" with the method's answer, or
// "_error" with "NetConnection.Call.Failed" when the client has no such method.
TEST_F(DirectConnectionPeersTest, RemoteCallsOnAStreamAreAnswered) {
    call(publisher, "publish", {text("cam")});
    const Atom stream = subscribe("b", {text("cam")});
    ASSERT_TRUE(frames([&] { return heard("b: NetStream.Play.Start status Started playing cam"); }));
    const Atom client = construct(definition("Object"));
    set(client, "echo", definition("escape"));
    set(client, "note", listeners->listener("c"));
    set(stream, "client", client);

    auto* caller = dynamic_cast<NetStreamObject*>(atomObject(get(get(publisher, "peerStreams"), "0")));
    coreplayer::NetStreamCore* callerCore = caller->streamCore();
    callOverStream(*callerCore, "echo", 5, "hi");
    callOverStream(*callerCore, "missing", 6, std::nullopt);
    callOverStream(*callerCore, "note", 0, "x");
    // The commands arrive in order: the last one's call follows the two answers. Only the
    // subscriber's connection runs its frames here, so the answers wait for the test on
    // the publisher's side (its own frame step would take them).
    ScriptNetConnection* subscriberSide =
        dynamic_cast<NetConnectionObject*>(atomObject(subscriberConnection))->connectionCore();
    ASSERT_TRUE(nettest::framesUntil([&] { subscriberSide->processFrame(); },
                                     [&] {
                                         return std::find(Listeners::calls().begin(),
                                                          Listeners::calls().end(),
                                                          "c") != Listeners::calls().end();
                                     }));
    // The publisher's side has not run its frame since: the answers wait for it.
    std::vector<std::unique_ptr<net::RtmpMessage>> answers;
    ASSERT_TRUE(nettest::framesUntil(
        [&] {
            for (auto& message : caller->link()->takeCommands(4)) answers.push_back(std::move(message));
        },
        [&] { return answers.size() >= 2; }));
    EXPECT_EQ(answerNames(answers), (std::vector<std::string>{"_result 5", "_error 6"}));
    EXPECT_TRUE(payloadHolds(answers[0]->payload, std::string("\x02\x00\x02hi", 5)))
        << "the answer is echo's";
    EXPECT_TRUE(payloadHolds(answers[1]->payload, "NetConnection.Call.Failed"));
    for (const auto& message : answers) caller->link()->releaseReceived(*message);
}

// farID and the nonces of a stream: a stream that plays from the publisher has the
// publisher's id, the publisher's subscriber stream the player's; the nonces are the
// session's 64 hex digits once it is keyed; a server stream names no peer; a stream
// whose connection closed raises 2126.
TEST_F(DirectConnectionPeersTest, AStreamAnswersItsFarPeerAndTheSessionNonces) {
    const auto hexOrNull = [&](Atom value) {
        if (isNullAtom(value)) return true;
        const std::string shown = textOf(value);
        return shown.size() == 64 && shown.find_first_not_of("0123456789abcdef") == std::string::npos;
    };
    call(publisher, "publish", {text("cam")});
    EXPECT_TRUE(isNullAtom(get(publisher, "farID"))) << "a publisher plays from no one";
    const Atom stream = subscribe("b", {text("cam")});
    EXPECT_EQ(textOf(get(stream, "farID")), publisherId) << "known before it has flows";
    ASSERT_TRUE(frames([&] { return heard("b: NetStream.Play.Start status Started playing cam"); }));
    EXPECT_EQ(textOf(get(stream, "farID")), publisherId);
    const Atom onPublisher = get(get(publisher, "peerStreams"), "0");
    EXPECT_EQ(textOf(get(onPublisher, "farID")), peerTransportOf(subscriberConnection)->nearId());
    const Atom nearNonce = get(onPublisher, "nearNonce");
    const Atom farNonce = get(onPublisher, "farNonce");
    EXPECT_FALSE(isNullAtom(nearNonce)) << "its session is keyed once the peer plays";
    EXPECT_TRUE(hexOrNull(nearNonce) && hexOrNull(farNonce)) << textOf(nearNonce) << " " << textOf(farNonce);
    EXPECT_NE(textOf(nearNonce), textOf(farNonce));
    EXPECT_TRUE(hexOrNull(get(stream, "nearNonce")) && hexOrNull(get(stream, "farNonce")));

    const Atom serverStream = construct(definition("NetStream", "vantor.net"), {subscriberConnection});
    EXPECT_TRUE(isNullAtom(get(serverStream, "farID")));
    EXPECT_TRUE(hexOrNull(get(serverStream, "nearNonce")));

    const Atom nullConnection = construct(definition("NetConnection", "vantor.net"));
    call(nullConnection, "connect", {kNullObjectAtom});
    const Atom local = construct(definition("NetStream", "vantor.net"), {nullConnection});
    for (const char* name : {"farID", "nearNonce", "farNonce"})
        EXPECT_TRUE(isNullAtom(get(local, name))) << name << ": no peer transport";

    call(subscriberConnection, "close");
    for (const char* name : {"farID", "nearNonce", "farNonce"})
        EXPECT_EQ(raised([&] { get(stream, name); }).errorId, 2126) << name;
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest

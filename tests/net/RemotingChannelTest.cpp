// HTTP remoting batches: the packets posted per frame, the routing of the gateway's
// answers and the statuses of failed or refused requests.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "net/rtmp/NetConnectionCore.h"
#include "net/rtmp/RemotingChannel.h"
#include "tests/net/CommandValueFixture.h"

namespace {

using nettest::Value;

// Adds nothing to its base, because the tests only need an object to hand over: a call made with a
// responder gets a numbered response URI such as "/1", one made without gets "/".
struct RemotingResponder final : net::CallResponder {};

// A remoting connection's script side: no command traffic, only remoting.
class RemotingScriptSide final : public net::NetConnectionCore {
public:
    bool scriptObjectAlive() const override { return true; }
    std::optional<bool> connectedMember() const override { return false; }
    void setConnectedMember(bool) override {}
    bool deliverStatus(const net::NetStatus&, bool) override { return false; }
    void deliverStatusValue(const net::CommandValues&, size_t) override {}
    bool callMethodByPath(const std::string&, const net::CommandValues&, size_t,
                          std::vector<uint8_t>&) override {
        return false;
    }
    bool callResponder(net::CallResponder&, bool, const net::CommandValues&, size_t) override {
        return false;
    }
    // Not used to read answers here: RecordingDelivery decodes the values itself, straight from
    // the bytes it is given.
    std::unique_ptr<net::CommandValues> decodeCommand(const uint8_t*, size_t, size_t) override {
        return nullptr;
    }
    uint32_t playerTimeMs() const override { return 0; }
};

// Delivers answers as text: "target value" for each dispatch, "status level code
// description details" for each status; `handles` names the targets that exist.
class RecordingDelivery final : public net::RemotingDelivery {
public:
    explicit RecordingDelivery(net::NetConnectionCore& connection) : connection(connection) {}
    // Stands in for the script that an answer is addressed to. A value that cannot be decoded
    // returns a default Outcome before anything is recorded, so a line in `heard` means that the
    // value was read.
    Outcome dispatch(const std::string& target, const uint8_t* value, size_t length, bool) override {
        size_t at = 0;
        const std::optional<Value> decoded = nettest::readValue(value, length, at);
        if (!decoded) return {};
        Outcome outcome{true, at, false, {}};
        const net::RemotingTarget routed = net::RemotingTarget::parse(target);
        // An id counts as answered only while its call is still pending. With calls 1 and 2
        // waiting, "/7/onResult" is recorded like any other target but leaves answeredId empty.
        if (routed.transactionId && connection.pendingCalls().contains(*routed.transactionId))
            outcome.answeredId = routed.transactionId;
        // A target is handled when the test listed it in `handles` or when it answered a pending
        // call; the must-understand check on headers depends on this flag.
        outcome.handled = handles.count(target) > 0 || outcome.answeredId.has_value();
        // Numbers are cut to int so that 5.0 is recorded as "5"; std::to_string on the double
        // would give "5.000000".
        heard.push_back(
            target + " " +
            (decoded->kind == Value::kNumber ? std::to_string(int(decoded->number)) : decoded->text));
        return outcome;
    }
    void dispatchStatus(const std::string& level, const std::string& code, const std::string& description,
                        const std::string& details) override {
        // Empty fields keep their separating spaces, which is why expected strings end in blanks:
        // level "status" with three empty fields becomes "status status" followed by three spaces.
        heard.push_back("status " + level + " " + code + " " + description + " " + details);
    }

    // Held by reference, so the connection has to outlive the delivery.
    net::NetConnectionCore& connection;
    std::set<std::string> handles;
    std::vector<std::string> heard;
};

// A packet as the tests read and write it.
struct Packet {
    // One shape serves headers and messages, since both are two short fields and a value. The
    // value is kept as raw bytes, so a test can also put in something that does not decode.
    struct Entry {
        std::string first;   // header name or target URI
        std::string second;  // mustUnderstand ("0"/"1") or response URI
        std::vector<uint8_t> value;
    };
    uint16_t version = 0;
    std::vector<Entry> headers;
    std::vector<Entry> messages;

    // Writes version, header count, headers, message count and messages, all integers big-endian.
    // A packet without headers and messages comes to six bytes, two for each of the three 16-bit
    // fields.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        const auto u16 = [&](size_t v) {
            out.push_back(uint8_t(v >> 8));
            out.push_back(uint8_t(v));
        };
        const auto u32 = [&](size_t v) {
            // Shifts of 24, 16, 8 and 0 put the highest byte first; the signed counter is what
            // lets the loop end once it drops below zero.
            for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
        };
        const auto text = [&](const std::string& t) {
            u16(t.size());
            out.insert(out.end(), t.begin(), t.end());
        };
        u16(version);
        u16(headers.size());
        for (const Entry& header : headers) {
            text(header.first);
            // The comparison yields the byte 1 or 0, so any text other than "1" writes an optional
            // header.
            out.push_back(header.second == "1");
            u32(header.value.size());
            out.insert(out.end(), header.value.begin(), header.value.end());
        }
        u16(messages.size());
        for (const Entry& message : messages) {
            text(message.first);
            text(message.second);
            u32(message.value.size());
            out.insert(out.end(), message.value.begin(), message.value.end());
        }
        return out;
    }
    // The inverse of bytes(). The lambdas share `at` and each moves it past what it read, so the
    // fields have to be read in exactly the order they were written.
    static Packet read(const std::vector<uint8_t>& in) {
        Packet packet;
        size_t at = 0;
        const auto u16 = [&] {
            const size_t v = size_t(in.at(at)) << 8 | in.at(at + 1);
            at += 2;
            return v;
        };
        const auto text = [&] {
            const size_t size = u16();
            std::string t(in.begin() + at, in.begin() + at + size);
            at += size;
            return t;
        };
        const auto value = [&] {
            const uint32_t size = net::readU32BE(in.data() + at);
            at += 4;
            std::vector<uint8_t> v(in.begin() + at, in.begin() + at + size);
            at += size;
            return v;
        };
        packet.version = uint16_t(u16());
        // The count is read once, in the loop's initialiser, which leaves `at` on the first header
        // when the body starts.
        for (size_t n = u16(); n > 0; --n) {
            Entry header;
            header.first = text();
            header.second = in.at(at++) ? "1" : "0";
            header.value = value();
            packet.headers.push_back(header);
        }
        for (size_t n = u16(); n > 0; --n) {
            Entry message;
            message.first = text();
            message.second = text();
            message.value = value();
            packet.messages.push_back(message);
        }
        // Bytes left over would mean that the counts or lengths disagree with the body. EXPECT is
        // used because ASSERT cannot appear in a function that returns a value.
        EXPECT_EQ(at, in.size());
        return packet;
    }
};

class RemotingChannels : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may use
    // collectingChannel() without checking it first.
    void SetUp() override { ASSERT_TRUE(connection.openRemoting("http://gateway.example/amf")); }
    // Every posted request, with the channel it came from.
    net::NetConnectionCore::RemotingPost recordingPost() {
        return [this](net::RemotingChannel& channel, std::vector<uint8_t> body) {
            // Read at each post, so a test can switch it between flushes. A refused request
            // returns before it is recorded, and `posted` therefore lists accepted ones only.
            if (refuse) return false;
            posted.push_back({&channel, Packet::read(body)});
            return true;
        };
    }
    std::vector<uint8_t> number(double value) { return nettest::encode({Value::of(value)}); }

    RemotingScriptSide connection;
    // Declared after `connection` because its initialiser binds to that member.
    RecordingDelivery delivery{connection};
    std::vector<std::pair<net::RemotingChannel*, Packet>> posted;
    bool refuse = false;
};

TEST_F(RemotingChannels, TheCallsOfAFrameGoAsOnePacketAndTheNextFramesThroughAFreshChannel) {
    const std::vector<uint8_t> header = nettest::encode({Value::of("token")});
    // Set once, on the first channel only, yet expected in both packets below: headers carry over
    // to the channel that replaces it.
    connection.collectingChannel()->setHeader("Credentials", true, &header);
    connection.callRemoting("service.one", nullptr, number(1));
    // The second call of the batch but the first with a responder, so its response URI is "/1";
    // calls without one use up no number.
    connection.callRemoting("service.two", std::make_unique<RemotingResponder>(), number(2));
    connection.flushRemoting(recordingPost(), delivery);
    connection.flushRemoting(recordingPost(), delivery);  // nothing collected: nothing sent
    connection.callRemoting("service.three", std::make_unique<RemotingResponder>(), number(3));
    connection.flushRemoting(recordingPost(), delivery);

    ASSERT_EQ(posted.size(), 2u);
    EXPECT_NE(posted[0].first, posted[1].first);
    const Packet& first = posted[0].second;
    ASSERT_EQ(first.messages.size(), 2u);
    EXPECT_EQ(first.messages[0].first, "service.one");
    EXPECT_EQ(first.messages[0].second, "/");
    EXPECT_EQ(first.messages[1].second, "/1");
    EXPECT_EQ(first.messages[1].value, number(2));
    const Packet& second = posted[1].second;
    ASSERT_EQ(second.messages.size(), 1u);
    // Numbering belongs to the connection and not to the channel: the fresh channel goes on with
    // 2.
    EXPECT_EQ(second.messages[0].second, "/2");
    for (const Packet* packet : {&first, &second}) {
        ASSERT_EQ(packet->headers.size(), 1u);
        EXPECT_EQ(packet->headers[0].first, "Credentials");
        EXPECT_EQ(packet->headers[0].second, "1");
        EXPECT_EQ(packet->headers[0].value, header);
    }
    // Two messages went out in one request, and the request is what is counted. It stays at one
    // because no answer has come in.
    EXPECT_EQ(posted[0].first->outstanding(), 1u);
}

TEST_F(RemotingChannels, AHeaderIsReplacedInPlaceOrRemovedByItsNameAsciiCaseAside) {
    // This reference is used only up to the flush; afterwards collection goes on in another
    // channel, which is why collectingChannel() is asked again below.
    net::RemotingChannel& channel = *connection.collectingChannel();
    const std::vector<uint8_t> a = number(1), b = number(2), c = number(3);
    channel.setHeader("First", false, &a);
    channel.setHeader("Second", false, &b);
    // Matches "First" and takes over its place at the front, with the new spelling, flag and
    // value, so two headers remain and not three.
    channel.setHeader("FIRST", true, &c);
    connection.callRemoting("m", nullptr, a);
    connection.flushRemoting(recordingPost(), delivery);
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].second.headers.size(), 2u);
    EXPECT_EQ(posted[0].second.headers[0].first, "FIRST");
    EXPECT_EQ(posted[0].second.headers[0].value, c);

    // A null value removes the header, here by a third spelling of the name.
    connection.collectingChannel()->setHeader("first", false, nullptr);
    // A call is needed to see the headers at all, as a flush with no messages posts nothing.
    connection.callRemoting("m", nullptr, a);
    connection.flushRemoting(recordingPost(), delivery);
    ASSERT_EQ(posted[1].second.headers.size(), 1u);
    EXPECT_EQ(posted[1].second.headers[0].first, "Second");
}

TEST_F(RemotingChannels, AnAnswerReachesItsTargetsAndLetsTheAnsweredCallsGo) {
    connection.callRemoting("m", std::make_unique<RemotingResponder>(), number(0));
    connection.callRemoting("m", std::make_unique<RemotingResponder>(), number(0));
    connection.flushRemoting(recordingPost(), delivery);
    Packet answer;
    // The numbered targets are the response URIs of the calls with a method appended. Calls 1 and
    // 2 exist; 7 was never given out.
    answer.messages = {{"/1/onResult", "", number(5)},
                       {"onServerNote", "", nettest::encode({Value::of("hello")})},
                       {"/7/onResult", "", number(6)}};
    // Each bytes() call builds its own temporary vector, and both live until the end of the full
    // expression, so the pointer stays valid throughout the call.
    connection.onRemotingAnswer(*posted[0].first, answer.bytes().data(), answer.bytes().size(), delivery);
    EXPECT_EQ(delivery.heard,
              (std::vector<std::string>{"/1/onResult 5", "onServerNote hello", "/7/onResult 6"}));
    EXPECT_FALSE(connection.pendingCalls().contains(1));
    // Call 2 had no message in the answer and goes on waiting, although its HTTP request is
    // finished and no longer outstanding.
    EXPECT_TRUE(connection.pendingCalls().contains(2));
    EXPECT_EQ(posted[0].first->outstanding(), 0u);
}

TEST_F(RemotingChannels, BrokenAnswersAreToldAsTheirStatuses) {
    struct Case {
        const char* name;
        Packet packet;
        std::vector<std::string> heard;
    };
    Packet newer;
    // The version is refused before any dispatch, so "onX" must not be heard.
    newer.version = 3;
    newer.messages = {{"onX", "", number(1)}};
    Packet unknownHeader;
    // Headers are dispatched in order before the messages. "Known" is in `handles` and passes;
    // "Required" is not, which raises the status and keeps "onX" from being dispatched.
    unknownHeader.headers = {{"Known", "1", number(1)}, {"Required", "1", number(2)}};
    unknownHeader.messages = {{"onX", "", number(1)}};
    Packet optionalHeader;
    // Unhandled as well, but with the flag at "0" the messages still follow.
    optionalHeader.headers = {{"Optional", "0", number(2)}};
    optionalHeader.messages = {{"onX", "", number(1)}};
    Packet undecodable;
    // The first value does not decode, yet "onY" is still reached: one bad message costs a status
    // and not the rest of the answer.
    undecodable.messages = {{"onX", "", {0x42, 0x42}}, {"onY", "", number(2)}};
    const Case cases[] = {
        {"a newer version", newer, {"status error NetConnection.Call.BadVersion  "}},
        {"a header that must be understood",
         unknownHeader,
         {"Known 1", "Required 2", "status error Client.Header.MustUnderstand Required "}},
        {"an optional header", optionalHeader, {"Optional 2", "onX 1"}},
        {"an undecodable value", undecodable, {"status error Client.Data.UnderFlow  ", "onY 2"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own connection and delivery, so no channel or recorded line passes
        // from one to the next.
        RemotingScriptSide side;
        ASSERT_TRUE(side.openRemoting("http://gateway.example/amf"));
        RecordingDelivery heard{side};
        heard.handles = {"Known"};
        side.collectingChannel()->addMessage("m", "/", number(0));
        // Taken before the flush, which moves collection to a fresh channel; the answer has to
        // name the one that posted.
        net::RemotingChannel* channel = side.collectingChannel();
        side.flushRemoting([](net::RemotingChannel&, std::vector<uint8_t>) { return true; }, heard);
        const std::vector<uint8_t> bytes = c.packet.bytes();
        side.onRemotingAnswer(*channel, bytes.data(), bytes.size(), heard);
        EXPECT_EQ(heard.heard, c.heard) << c.name;
    }
}

TEST_F(RemotingChannels, AnAnswerShorterThanSevenBytesIsIgnored) {
    connection.callRemoting("m", nullptr, number(0));
    connection.flushRemoting(recordingPost(), delivery);
    // Version, header count and message count fill these six bytes, one short of the minimum. The
    // count of 1 promises a message that never comes.
    const uint8_t shortAnswer[] = {0, 0, 0, 0, 0, 1};
    connection.onRemotingAnswer(*posted[0].first, shortAnswer, sizeof shortAnswer, delivery);
    EXPECT_TRUE(delivery.heard.empty());
    // An ignored answer does not count the request off either.
    EXPECT_EQ(posted[0].first->outstanding(), 1u);
}

TEST_F(RemotingChannels, FailedAndRefusedRequestsAreToldAsCallFailures) {
    connection.callRemoting("m", nullptr, number(0));
    connection.flushRemoting(recordingPost(), delivery);
    // No status code means that no HTTP response was had, told as "HTTP: Failed"; with 500 the
    // description becomes "HTTP: Status 500".
    connection.onRemotingFailed(*posted[0].first, std::nullopt, "http://gateway.example/amf", delivery);
    connection.onRemotingFailed(*posted[0].first, 500, "http://gateway.example/amf", delivery);
    refuse = true;
    connection.callRemoting("lost", nullptr, number(0));
    // The refusal is told during the flush itself, with no URL in the details, hence the trailing
    // space in the last expected line.
    connection.flushRemoting(recordingPost(), delivery);
    EXPECT_EQ(delivery.heard,
              (std::vector<std::string>{
                  "status error NetConnection.Call.Failed HTTP: Failed http://gateway.example/amf",
                  "status error NetConnection.Call.Failed HTTP: Status 500 http://gateway.example/amf",
                  "status error NetConnection.Call.Failed HTTP: Failed "}));
    // The refused batch is gone: the next flush has nothing to send.
    refuse = false;
    connection.flushRemoting(recordingPost(), delivery);
    // Only the first request was ever recorded: the refused one never reached `posted`, and the
    // last flush added nothing.
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(RemotingChannels, ClosingSendsWhatWasCollectedThenTellsAnEmptyStatus) {
    connection.closeRemoting(recordingPost(), delivery);
    EXPECT_EQ(delivery.heard, std::vector<std::string>{"status status   "});
    EXPECT_EQ(connection.collectingChannel(), nullptr);

    // A second connection, this time with a call still collected. It posts through the same
    // recorder, so the single entry in `posted` also shows that the first close sent nothing.
    RemotingScriptSide pending;
    ASSERT_TRUE(pending.openRemoting("http://gateway.example/amf"));
    RecordingDelivery heard{pending};
    pending.callRemoting("m", std::make_unique<RemotingResponder>(), number(1));
    pending.closeRemoting(recordingPost(), heard);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(heard.heard, std::vector<std::string>{"status status   "});
    // After the close a call is dropped without opening a new channel.
    pending.callRemoting("ignored", nullptr, number(1));
    EXPECT_EQ(pending.collectingChannel(), nullptr);
    // Every channel is closed: the answered one goes.
    Packet answer;
    answer.messages = {{"/1/onResult", "", number(5)}};
    const std::vector<uint8_t> bytes = answer.bytes();
    pending.onRemotingAnswer(*posted[0].first, bytes.data(), bytes.size(), heard);
    // The pointer serves only as a key here; with the channel gone it must not be dereferenced.
    EXPECT_FALSE(pending.hasRemotingChannel(posted[0].first));
}

TEST(RemotingTarget, TheTargetUriSplitsAtItsLastSlash) {
    struct Case {
        const char* uri;
        // No value means that the URI has no slash, which differs from "/", the path of a URI
        // whose only slash leads it.
        std::optional<std::string> path;
        const char* method;
        net::RemotingTarget::Kind kind;
        std::optional<uint32_t> id;
    };
    using K = net::RemotingTarget;
    // An id needs a last path segment that is all digits, not zero and within 32 bits: 4294967296
    // is one past the largest uint32_t. A bad id leaves the kind alone, so "/1a/onResult" is still
    // kResult. Leading segments do not matter, as "box/5" gives 5.
    const Case cases[] = {
        {"/1/onResult", "/1", "onResult", K::kResult, 1},
        {"/12/onStatus", "/12", "onStatus", K::kStatus, 12},
        {"/3/onError", "/3", "onError", K::kError, 3},
        {"/0/onResult", "/0", "onResult", K::kResult, std::nullopt},
        {"/1a/onResult", "/1a", "onResult", K::kResult, std::nullopt},
        {"/4294967296/onResult", "/4294967296", "onResult", K::kResult, std::nullopt},
        {"/onNote", "/", "onNote", K::kPlain, std::nullopt},
        {"onNote", std::nullopt, "onNote", K::kPlain, std::nullopt},
        {"a/b/c", "a/b", "c", K::kPlain, std::nullopt},
        {"box/5/onResult", "box/5", "onResult", K::kResult, 5},
    };
    for (const Case& c : cases) {
        const net::RemotingTarget target = net::RemotingTarget::parse(c.uri);
        EXPECT_EQ(target.path, c.path) << c.uri;
        EXPECT_EQ(target.method, c.method) << c.uri;
        EXPECT_EQ(target.kind, c.kind) << c.uri;
        EXPECT_EQ(target.transactionId, c.id) << c.uri;
    }
}

}  // namespace

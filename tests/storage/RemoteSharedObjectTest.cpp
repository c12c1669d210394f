// A remote shared object against a loopback peer of this test that plays the server: the
// use handshake, changes sent and confirmed, the server's changes, conflicts, clears,
// removals, status and sends applied, the URI check of connect, the pacing of automatic
// sends, and messages from the peer that are malformed and must change nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/sharedobject/RemoteSharedObject.h"
#include "storage/sharedobject/SharedObject.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "vm/builtins/objects/ArrayObject.h"

namespace storage {
namespace {

using Bytes = std::vector<uint8_t>;
using Quenvar::Atom;

// Writes the high byte first. The casts keep eight bits each, so 300 becomes 01 2C, and a value
// above 65535 silently loses its upper part.
void appendU16(Bytes& bytes, size_t value) {
    bytes.push_back(uint8_t(value >> 8));
    bytes.push_back(uint8_t(value));
}
// Big-endian like the 16-bit form. The shift must stay signed, because an unsigned counter would
// never fall below zero and the loop would not end.
void appendU32(Bytes& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(value >> shift));
}
// A 16-bit byte count comes before the raw characters, with no terminator: "room" gives 00 04 and
// then four bytes. Text longer than 65535 bytes would get a wrong count.
void appendText(Bytes& bytes, const std::string& text) {
    appendU16(bytes, text.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
}
// Does no bounds check, so the caller must know that at + 3 is still inside the buffer. The bytes
// are widened before the shift so that a top byte of 0x80 or more does not land in the sign bit of
// an int.
uint32_t readU32(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

// AMF0 values as the format describes them.
Bytes amf0Number(double value) {
    // The braces make one element of value 0, the AMF0 number marker, and not an empty vector.
    // With the eight bytes that follow, a number takes nine bytes.
    Bytes bytes{0};
    uint64_t bits;
    // Copies the bit pattern instead of converting the value. The shifts below then give
    // big-endian order on any host: 5.0 is 0x4014000000000000, so 40 goes first and 14 second.
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(uint8_t(bits >> shift));
    return bytes;
}
// Marker 2 goes before the counted text, so "hi" becomes 02 00 02 68 69.
Bytes amf0String(const std::string& text) {
    Bytes bytes{2};
    appendText(bytes, text);
    return bytes;
}
// A member name carries no type marker of its own, only its length; the value must already be
// encoded. With an empty value the result is the bare name, which is the form the tests expect in
// a removal request.
Bytes named(const std::string& name, const Bytes& value) {
    Bytes bytes;
    appendText(bytes, name);
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

// A message of the server: the header, then events.
struct ServerMessage {
    // The defaults address the object that remote() makes: "room" with no flags. The header is the
    // counted name and three 32-bit words, 18 bytes for "room". The AMF3 form has one more zero
    // byte in front, which must come before everything else.
    explicit ServerMessage(const std::string& name = "room", uint32_t flags = 0, bool amf3 = false) {
        if (amf3) bytes.push_back(0);
        appendText(bytes, name);
        // The confirmation test later expects this same 7 from the object's version().
        appendU32(bytes, 7);  // version
        appendU32(bytes, flags);
        appendU32(bytes, 0);
    }
    // An event is one type byte, a 32-bit data length and the data, so an event without data takes
    // five bytes. Returning the message lets several events be chained into a single delivery.
    ServerMessage& event(RemoteEvent type, const Bytes& data = {}) {
        bytes.push_back(uint8_t(type));
        appendU32(bytes, uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    // Packs the whole list into the data of one event, so {"x", "gone"} makes one event with 3 + 6
    // data bytes. Calling it twice makes two events.
    ServerMessage& names(RemoteEvent type, const std::vector<std::string>& list) {
        Bytes data;
        for (const std::string& name : list) appendText(data, name);
        return event(type, data);
    }
    Bytes bytes;
};

// One event of a message the object sent.
struct SentEvent {
    RemoteEvent type;
    Bytes data;
};

// Holds its own copies of what was parsed, so a test can look at it after the sent body is gone.
// The version and the third header word are not kept.
struct SentMessage {
    net::SharedObjectMessageType type = net::kSharedObjectAmf0Message;
    std::string name;
    uint32_t flags = 0;
    std::vector<SentEvent> events;
};

// The loopback connection: it keeps what the object sends and hands the peer's messages
// to the registry as the connection layer does.
class LoopbackPeer final : public net::SharedObjectConnection {
public:
    // An encoding of 0 stands for AMF0 and 3 for AMF3. Both URL and encoding are fixed for the
    // life of the peer, so a test that needs another one makes another peer.
    explicit LoopbackPeer(std::string connectionUrl, uint32_t encoding = 0)
        : m_url(std::move(connectionUrl)), m_encoding(encoding) {}
    std::string url() const override { return m_url; }
    uint32_t objectEncoding() const override { return m_encoding; }
    // The clock moves only when a test assigns time, which makes the pacing of sends repeatable.
    uint32_t playerTime() const override { return time; }
    // Takes the body apart by the same layout ServerMessage writes: the lead byte for AMF3 only,
    // the name, three header words, then events up to the end. Reads are not bounds-checked, since
    // the body comes from the object under test. The last argument is ignored.
    void sendMessage(net::SharedObjectMessageType type, Bytes body, uint32_t) override {
        SentMessage message;
        message.type = type;
        size_t at = type == net::kSharedObjectAmf3Message ? 1 : 0;
        if (type == net::kSharedObjectAmf3Message) {
            EXPECT_EQ(body[0], 0);
        }
        const size_t nameLength = size_t(body[at]) << 8 | body[at + 1];
        message.name.assign(reinterpret_cast<const char*>(&body[at + 2]), nameLength);
        at += 2 + nameLength;
        // The flags are the second header word, four bytes past the version. The step of 12 that
        // follows passes all three words and reaches the first event.
        message.flags = readU32(body, at + 4);
        at += 12;
        while (at < body.size()) {
            const uint32_t length = readU32(body, at + 1);
            // The type is at the current position, its length in the next four bytes and the data
            // from offset 5, hence the step of 5 + length to the next event.
            message.events.push_back({RemoteEvent(body[at]), Bytes(&body[at + 5], &body[at + 5] + length)});
            at += 5 + length;
        }
        // The event lengths must add up to exactly the end of the body.
        EXPECT_EQ(at, body.size());
        sent.push_back(message);
    }
    // Uses the same "code/level" form as the fixture's status listener, so a test can compare both
    // routes with the same text.
    void reportUnhandledStatus(const std::string& code, const std::string& level) override {
        unhandled.push_back(code + "/" + level);
    }

    uint32_t time = 0;
    // Messages in the order sent. connected() empties the list, so in tests that use it index 0 is
    // the first message after the handshake.
    std::vector<SentMessage> sent;
    std::vector<std::string> unhandled;

private:
    const std::string m_url;
    const uint32_t m_encoding;
};

// The tests drive both directions by hand. Local edits on the object leave through
// registry->tick() and end up in peer.sent; deliver() passes server bytes to the registry, and
// what the object makes of them comes back through listeners into statuses and syncs. Nothing runs
// in the background, so each expectation can follow its step directly.
class RemoteSharedObjectTest : public Quenvar::BuiltinWorldTest {
protected:
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        // Needs the toplevel that the base SetUp prepares, so the order of these two lines
        // matters.
        registry = std::make_unique<RemoteSharedObjectRegistry>(toplevel);
    }
    void TearDown() override {
        // The registry was built on the base fixture's toplevel and therefore goes before the base
        // is torn down.
        registry.reset();
        BuiltinWorldTest::TearDown();
    }
    // Returns null when the registry refuses the request. The registry hands out the same object
    // for the same name and URI, so a second call merely installs the listeners again and keeps
    // the object's state.
    RemoteSharedObject* remote(const std::string& uri = kServer, uint32_t encoding = 0) {
        RemoteSharedObjectRequest request;
        request.movieUrl = kMovie;
        request.name = "room";
        request.uri = uri;
        RemoteSharedObject* object = registry->getRemote(request, encoding);
        if (!object) return nullptr;
        object->setStatusListener([this](const std::string& code, const std::string& level) {
            statuses.push_back(code + "/" + level);
        });
        // The change list is turned into text while the listener runs, so later changes to the
        // array or its values cannot alter what was recorded.
        object->setSyncListener(
            [this](Quenvar::ArrayObject* changes) { syncs.push_back(describe(changes)); });
        return object;
    }
    // The object connected to the peer and past the handshake.
    RemoteSharedObject* connected(LoopbackPeer& peer) {
        // The peer must use AMF0 and a URL that matches kServer, because the handshake reply goes
        // out with the default header and message type. The Use message and the empty sync that
        // the handshake causes are cleared, so tests count from zero.
        RemoteSharedObject* object = remote();
        EXPECT_TRUE(object->connect(peer, kMovie));
        deliver(peer, ServerMessage().event(RemoteEvent::UseSuccess));
        peer.sent.clear();
        syncs.clear();
        return object;
    }
    // The type must agree with how the message was built: an AMF3 type needs a ServerMessage made
    // with amf3 set.
    void deliver(LoopbackPeer& peer, const ServerMessage& message,
                 net::SharedObjectMessageType type = net::kSharedObjectAmf0Message) {
        registry->onSharedObjectMessage(type, message.bytes.data(), message.bytes.size(), peer);
    }
    // "name:code" of each change info, old values after '='.
    std::string describe(Quenvar::ArrayObject* changes) {
        // Parts that are undefined are left out: a rejected member reads "mine:reject=5", a new
        // one "theirs:change", a clear has no name and reads "clear", and an empty list gives
        // "[]". An old value that really is undefined looks the same as a missing one.
        std::string text;
        for (uint32_t index = 0; index < changes->getLength(); ++index) {
            const Atom info = changes->getUintProperty(index);
            if (!text.empty()) text += " ";
            const Atom name = get(info, "name");
            if (name != Quenvar::kUndefinedAtom) text += textOf(name) + ":";
            text += textOf(get(info, "code"));
            const Atom oldValue = get(info, "oldValue");
            if (oldValue != Quenvar::kUndefinedAtom) text += "=" + textOf(oldValue);
        }
        return "[" + text + "]";
    }
    Quenvar::String* name(const char* text) { return core->internStringLatin1(text); }
    // An absent member reads as kUndefinedAtom, which the tests use as proof that nothing was
    // stored.
    Atom member(RemoteSharedObject* object, const char* key) { return get(object->data()->toAtom(), key); }

    static constexpr char kMovie[] = "http://www.example/games/chat.swf";
    static constexpr char kServer[] = "rtmp://media.example/chat/lobby";
    std::unique_ptr<RemoteSharedObjectRegistry> registry;
    // One entry per listener call, so the number of entries also shows how many syncs a message
    // caused.
    std::vector<std::string> statuses, syncs;
};

TEST_F(RemoteSharedObjectTest, ConnectSendsTheUseEventAndChangesWaitForUseSuccess) {
    for (const uint32_t encoding : {0u, 3u}) {
        SCOPED_TRACE(encoding);
        // A fresh registry for each pass; otherwise the AMF3 pass would be given the object that
        // the AMF0 pass already connected and changed.
        registry = std::make_unique<RemoteSharedObjectRegistry>(toplevel);
        syncs.clear();
        LoopbackPeer peer("rtmp://media.example/chat/lobby?token", encoding);
        RemoteSharedObject* object = remote(kServer, encoding);
        ASSERT_NE(object, nullptr);
        const std::string parameters = "user=7";
        ASSERT_TRUE(object->connect(peer, kMovie, &parameters));
        ASSERT_EQ(peer.sent.size(), 1u);
        EXPECT_EQ(peer.sent[0].type,
                  encoding ? net::kSharedObjectAmf3Message : net::kSharedObjectAmf0Message);
        // The parameters travel as a query on the object's name. The replies below therefore take
        // their name from the object and do not rely on the default "room".
        EXPECT_EQ(peer.sent[0].name, "room?user=7");
        ASSERT_EQ(peer.sent[0].events.size(), 1u);
        EXPECT_EQ(peer.sent[0].events[0].type, RemoteEvent::Use);
        EXPECT_TRUE(peer.sent[0].events[0].data.empty());
        EXPECT_TRUE(object->isAwaitingUseSuccess());

        // Set while the handshake is still open. The value must be kept and go out with the first
        // tick after the success.
        object->setProperty(name("x"), number(5));
        ServerMessage early(object->name(), 0, encoding != 0);
        // Both forms say that y is 2. In AMF3 the name's length is shifted left by one with the
        // low bit set, so one character gives 3; 0x04 is the integer marker and the value follows
        // in one byte.
        const Bytes earlyChange = encoding ? Bytes{0x03, 'y', 0x04, 0x02} : named("y", amf0Number(2));
        early.event(RemoteEvent::Change, earlyChange);
        deliver(peer, early, encoding ? net::kSharedObjectAmf3Message : net::kSharedObjectAmf0Message);
        registry->tick();
        EXPECT_EQ(peer.sent.size(), 1u) << "nothing goes before the use succeeds";
        EXPECT_EQ(member(object, "y"), Quenvar::kUndefinedAtom) << "events before use success are skipped";

        ServerMessage useSuccess(object->name(), 0, encoding != 0);
        useSuccess.event(RemoteEvent::UseSuccess);
        deliver(peer, useSuccess, encoding ? net::kSharedObjectAmf3Message : net::kSharedObjectAmf0Message);
        EXPECT_EQ(syncs, std::vector<std::string>{"[]"}) << "use success forces a sync";
        // The success alone sends nothing: x waits for the tick, so no answer is due yet.
        EXPECT_FALSE(object->isAwaitingAck());
        registry->tick();
        ASSERT_EQ(peer.sent.size(), 2u);
        ASSERT_EQ(peer.sent[1].events.size(), 1u);
        EXPECT_EQ(peer.sent[1].events[0].type, RemoteEvent::RequestChange);
        const Bytes change = encoding ? Bytes{0x03, 'x', 0x04, 0x05} : named("x", amf0Number(5));
        EXPECT_EQ(peer.sent[1].events[0].data, change);
        EXPECT_EQ(object->memberState("x"), kSentUnconfirmed);
    }
}

TEST_F(RemoteSharedObjectTest, ChangesAreConfirmedAndAChangeInFlightGoesAgainAfterTheSuccess) {
    LoopbackPeer peer(kServer);
    RemoteSharedObject* object = connected(peer);
    object->setProperty(name("x"), number(1));
    // An undefined value marked dirty is sent as a removal request with the bare name, not as a
    // change with an undefined value.
    object->setProperty(name("gone"), Quenvar::kUndefinedAtom);
    object->setDirty(name("gone"));
    registry->tick();
    ASSERT_EQ(peer.sent.size(), 1u);
    ASSERT_EQ(peer.sent[0].events.size(), 2u);
    // The removal comes before the change although x was set first, and both share one message.
    EXPECT_EQ(peer.sent[0].events[0].type, RemoteEvent::RequestRemove);
    EXPECT_EQ(peer.sent[0].events[0].data, named("gone", {}));
    EXPECT_EQ(peer.sent[0].events[1].type, RemoteEvent::RequestChange);

    // Edits x while its value 1 is still unanswered. Both state bits are then set, which lets the
    // coming success clear one without losing the newer value 2.
    object->setProperty(name("x"), number(2));
    EXPECT_EQ(object->memberState("x"), kSentUnconfirmed | kChangedSinceSent);
    registry->tick();
    EXPECT_EQ(peer.sent.size(), 1u) << "one batch at most is in flight";

    deliver(peer, ServerMessage().names(RemoteEvent::Success, {"x", "gone"}));
    // Only "gone" is reported. The success for x concerns the old value 1, and x still has a newer
    // one to send.
    EXPECT_EQ(syncs, std::vector<std::string>{"[gone:success]"});
    EXPECT_EQ(object->memberState("gone"), kConfirmed);
    EXPECT_EQ(object->memberState("x"), kChangedSinceSent);
    EXPECT_EQ(object->version(), 7u);
    registry->tick();
    ASSERT_EQ(peer.sent.size(), 2u);
    ASSERT_EQ(peer.sent[1].events.size(), 1u);
    EXPECT_EQ(peer.sent[1].events[0].data, named("x", amf0Number(2)));
}

TEST_F(RemoteSharedObjectTest, TheServersEventsChangeTheDataAndAConflictIsAReject) {
    LoopbackPeer peer(kServer);
    RemoteSharedObject* object = connected(peer);
    object->setProperty(name("mine"), number(5));
    registry->tick();
    ASSERT_TRUE(object->isAwaitingAck());

    // Two events in one message give one sync with two entries. The peer sets mine to 9 while the
    // object's 5 is unanswered, so the peer's value wins and the 5 is reported as the old value of
    // a reject.
    deliver(peer, ServerMessage()
                      .event(RemoteEvent::Change, named("theirs", amf0String("hi")))
                      .event(RemoteEvent::Change, named("mine", amf0Number(9))));
    EXPECT_EQ(syncs, std::vector<std::string>{"[theirs:change mine:reject=5]"});
    EXPECT_EQ(textOf(member(object, "theirs")), "hi");
    EXPECT_EQ(textOf(member(object, "mine")), "9");
    EXPECT_EQ(object->memberState("mine"), kConfirmed);
    EXPECT_FALSE(object->isAwaitingAck()) << "the change of a sent member answers it";

    deliver(peer, ServerMessage().event(RemoteEvent::Change, named("theirs", amf0Number(3))));
    // Removing a member that does not exist leaves no entry, so this message reports only the
    // deletion of theirs.
    deliver(peer,
            ServerMessage().names(RemoteEvent::Remove, {"theirs"}).names(RemoteEvent::Remove, {"none"}));
    // Event type 42 is unknown. It is passed over by its length, and the clear before it still
    // takes effect.
    deliver(peer, ServerMessage().event(RemoteEvent::Clear).event(RemoteEvent(42), {1, 2, 3}));
    EXPECT_EQ(syncs, (std::vector<std::string>{"[theirs:change mine:reject=5]", "[theirs:change=hi]",
                                               "[theirs:delete]", "[clear]"}));
    EXPECT_EQ(member(object, "mine"), Quenvar::kUndefinedAtom);
    // An index of 0 from a start of 0 means there is no name left to enumerate, so the clear
    // removed the members themselves.
    EXPECT_EQ(object->data()->nextNameIndex(0), 0);
}

TEST_F(RemoteSharedObjectTest, StatusAndSendsOfTheServerReachTheirListeners) {
    LoopbackPeer peer(kServer);
    RemoteSharedObject* object = connected(peer);
    std::vector<std::string> calls;
    // Closes the object from inside its own callback, while the registry is still working through
    // the message that caused the call.
    object->setCallListener([&](Quenvar::String* handler, Quenvar::ArrayObject* arguments) {
        calls.push_back(textOf(handler) + "/" + std::to_string(arguments->getLength()));
        object->close();
        return true;
    });
    Bytes status;
    appendText(status, "SharedObject.Rejected");
    appendText(status, "error");
    // The data of a send is the handler's name as an AMF0 string followed by the arguments one
    // after another, here a number and a string, so the listener counts two.
    Bytes call = amf0String("onChat");
    for (const Bytes& value : {amf0Number(1), amf0String("two")})
        call.insert(call.end(), value.begin(), value.end());
    // "onSync" is a refused handler name, while the "onChat" event after it in the same message is
    // still called.
    deliver(peer, ServerMessage()
                      .event(RemoteEvent::Status, status)
                      .event(RemoteEvent::SendMessage, amf0String("onSync"))
                      .event(RemoteEvent::SendMessage, call));
    EXPECT_EQ(statuses, std::vector<std::string>{"SharedObject.Rejected/error"});
    EXPECT_EQ(calls, std::vector<std::string>{"onChat/2"}) << "refused names are not called";
    EXPECT_TRUE(object->isClosePending()) << "a close inside a listener waits for the tick";
    EXPECT_EQ(object->connection(), &peer);

    const Atom arguments[] = {number(4)};
    object->send(name("onMove"), arguments, 1);
    EXPECT_TRUE(peer.sent.empty()) << "no send once a close is pending";
    // The tick carries out the pending close: it sends Release and only then is the connection
    // given up.
    registry->tick();
    ASSERT_EQ(peer.sent.size(), 1u);
    EXPECT_EQ(peer.sent[0].events[0].type, RemoteEvent::Release);
    EXPECT_EQ(object->connection(), nullptr);

    // Without a listener an error-level status goes to the connection.
    object->setStatusListener(nullptr);
    // A closed object can be connected again, and goes through the same handshake.
    ASSERT_TRUE(object->connect(peer, kMovie));
    deliver(peer, ServerMessage().event(RemoteEvent::UseSuccess).event(RemoteEvent::Status, status));
    EXPECT_EQ(peer.unhandled, std::vector<std::string>{"SharedObject.Rejected/error"});
    // A send does not wait for a tick; its message is there as soon as the call returns.
    object->send(name("onMove"), arguments, 1);
    ASSERT_EQ(peer.sent.back().events.size(), 1u);
    Bytes expected = amf0String("onMove");
    const Bytes four = amf0Number(4);
    expected.insert(expected.end(), four.begin(), four.end());
    EXPECT_EQ(peer.sent.back().events[0].type, RemoteEvent::SendMessage);
    EXPECT_EQ(peer.sent.back().events[0].data, expected);
}

TEST_F(RemoteSharedObjectTest, ConnectRefusesAConnectionToAnotherPath) {
    // A URL matches without regard to case or query, and an rtmp address inside another URL's
    // query counts as the real one. The path must match whole: the shorter "/chat" and the longer
    // "lobby2" are both refused.
    struct Case {
        const char* objectUri;
        const char* connectionUrl;
        bool connects;
    } cases[] = {
        {"rtmp://media.example/chat/lobby", "rtmp://media.example/chat/lobby", true},
        {"rtmp://media.example/chat/lobby", "rtmp://MEDIA.example/Chat/LOBBY?user=1", true},
        {"rtmp://media.example/chat/lobby", "http://x/?rtmp://media.example/chat/lobby", true},
        {"rtmp://media.example/chat/lobby", "rtmp://media.example/chat", false},
        {"rtmp://media.example/chat/lobby", "rtmp://media.example/chat/lobby2", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.connectionUrl);
        statuses.clear();
        LoopbackPeer peer(test.connectionUrl);
        RemoteSharedObject* object = remote(test.objectUri);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->connect(peer, kMovie), test.connects);
        // A refused connect must not let even the Use event out.
        EXPECT_EQ(peer.sent.size(), test.connects ? 1u : 0u);
        EXPECT_EQ(statuses, test.connects ? std::vector<std::string>{}
                                          : std::vector<std::string>{"SharedObject.UriMismatch/error"});
        // Every case uses the same URI and so gets the same object back. It must let go of this
        // peer at once, before the peer goes out of scope and the next case connects.
        object->closeNow();
    }
}

TEST_F(RemoteSharedObjectTest, ADetachedObjectSendsItsUnconfirmedChangesAfterAReconnect) {
    LoopbackPeer peer(kServer);
    RemoteSharedObject* object = connected(peer);
    object->setProperty(name("x"), number(1));
    registry->tick();
    // Detaching turns x from sent back into changed, because no answer can arrive any more.
    // Without that the value would be lost after the reconnect.
    registry->detachConnection(peer);
    EXPECT_EQ(object->connection(), nullptr);
    EXPECT_EQ(object->memberState("x"), kChangedSinceSent);
    deliver(peer, ServerMessage().names(RemoteEvent::Success, {"x"}));
    EXPECT_TRUE(syncs.empty()) << "a detached object takes no message";

    ASSERT_TRUE(object->connect(peer, kMovie));
    deliver(peer, ServerMessage().event(RemoteEvent::UseSuccess));
    registry->tick();
    // The three messages are the first change, the Use of the second connect and the change sent
    // again.
    ASSERT_EQ(peer.sent.size(), 3u);
    EXPECT_EQ(peer.sent[2].events[0].data, named("x", amf0Number(1)));
}

TEST_F(RemoteSharedObjectTest, TheFrameRateSetsTheChangeInterval) {
    // The second argument is the default interval in milliseconds. The registry has to be replaced
    // before connected() makes the object.
    registry = std::make_unique<RemoteSharedObjectRegistry>(toplevel, 50);
    LoopbackPeer peer(kServer);
    RemoteSharedObject* object = connected(peer);
    // The handshake ran at time 0, so 40 is too early for an interval of 50, while exactly 50 is
    // enough.
    peer.time = 40;
    object->setProperty(name("x"), number(1));
    registry->tick();
    EXPECT_TRUE(peer.sent.empty()) << "the default interval has not passed";
    peer.time = 50;
    registry->tick();
    ASSERT_EQ(peer.sent.size(), 1u);
    // Without this answer the first batch would stay in flight and hold back the next one, and the
    // check of the infinite interval would prove nothing.
    deliver(peer, ServerMessage().names(RemoteEvent::Success, {"x"}));

    object->setFps(0);
    EXPECT_EQ(object->syncInterval(), kInfiniteSyncInterval);
    object->setProperty(name("x"), number(2));
    peer.time = 100000;
    registry->tick();
    EXPECT_EQ(peer.sent.size(), 1u) << "an infinite interval sends only when forced";
    // Four frames a second give 1000 / 4 = 250 milliseconds. The waiting value 2 goes out inside
    // this call, without a tick.
    object->setFps(4);
    EXPECT_EQ(object->syncInterval(), 250u);
    EXPECT_EQ(peer.sent.size(), 2u) << "setFps sends at once";
    // A negative rate brings back the registry's default of 50.
    object->setFps(-1);
    EXPECT_EQ(object->syncInterval(), 50u);
}

TEST_F(RemoteSharedObjectTest, MalformedMessagesFromThePeerChangeNothing) {
    LoopbackPeer peer(kServer);
    RemoteSharedObject* object = connected(peer);
    // The valid message the truncated cases are cut from: 18 header bytes, 5 of event header and
    // 12 of data, 35 in all. The "short event header" case drops 35 - 18 - 3 = 14 bytes and so
    // leaves 3 of the 5 event header bytes.
    const Bytes good = ServerMessage().event(RemoteEvent::Change, named("x", amf0Number(1))).bytes;
    // Works on a copy, so good stays whole for the later cases. The count must not exceed the
    // size.
    auto withoutLast = [](Bytes bytes, size_t count) {
        bytes.resize(bytes.size() - count);
        return bytes;
    };
    ServerMessage unknownMarker;
    unknownMarker.event(RemoteEvent::Change, named("x", Bytes{0x42}));
    // A number marker with one of its eight bytes. The event's own length is right, so only the
    // value decoder can notice.
    ServerMessage shortValue;
    shortValue.event(RemoteEvent::Change, named("x", Bytes{0, 0x40}));
    // Declares the largest 32-bit length with no data behind it, which also catches a check that
    // adds the length to the position in 32 bits and wraps round.
    ServerMessage pastEnd;
    pastEnd.bytes.push_back(uint8_t(RemoteEvent::Change));
    appendU32(pastEnd.bytes, 0xFFFFFFFF);
    // The first event is valid and the second claims a text of 9 bytes but has one. Nothing may be
    // applied, so a message has to be checked whole before its first event takes effect.
    ServerMessage goodThenBad;
    goodThenBad.event(RemoteEvent::Change, named("x", amf0Number(1)))
        .event(RemoteEvent::Status, Bytes{0, 9, 'a'});
    ServerMessage badCall;
    badCall.event(RemoteEvent::SendMessage, amf0Number(1));
    ServerMessage deepNesting;
    Bytes nested;
    // Each level is a strict array marker and a count of one, 5 bytes, so 5000 levels take 25000
    // bytes. A decoder that recurses without a limit could run out of stack here.
    for (int level = 0; level < 5000; ++level) nested.push_back(10), appendU32(nested, 1);
    deepNesting.event(RemoteEvent::Change, named("x", nested));
    struct Case {
        const char* what;
        Bytes bytes;
        net::SharedObjectMessageType type;
    } cases[] = {
        {"empty", {}, net::kSharedObjectAmf0Message},
        {"short header", withoutLast(ServerMessage().bytes, 1), net::kSharedObjectAmf0Message},
        {"name past the end", Bytes{0xFF, 0xFF, 'r'}, net::kSharedObjectAmf0Message},
        {"short event header", withoutLast(good, good.size() - ServerMessage().bytes.size() - 3),
         net::kSharedObjectAmf0Message},
        {"event past the end", pastEnd.bytes, net::kSharedObjectAmf0Message},
        {"short event data", withoutLast(good, 1), net::kSharedObjectAmf0Message},
        {"unknown marker", unknownMarker.bytes, net::kSharedObjectAmf0Message},
        {"short value", shortValue.bytes, net::kSharedObjectAmf0Message},
        {"a good event, then a bad one", goodThenBad.bytes, net::kSharedObjectAmf0Message},
        {"a send without a handler name", badCall.bytes, net::kSharedObjectAmf0Message},
        {"nesting past the limit", deepNesting.bytes, net::kSharedObjectAmf0Message},
        {"AMF3 type on an AMF0 connection", ServerMessage("room", 0, true).bytes,
         net::kSharedObjectAmf3Message},
        {"another object's name", ServerMessage("hall").event(RemoteEvent::Clear).bytes,
         net::kSharedObjectAmf0Message},
        {"another object's flags", ServerMessage("room", kSecureObject).event(RemoteEvent::Clear).bytes,
         net::kSharedObjectAmf0Message},
    };
    // All cases run against the same object, so a change let through by one also shows up in those
    // after it.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        registry->onSharedObjectMessage(test.type, test.bytes.data(), test.bytes.size(), peer);
        EXPECT_EQ(member(object, "x"), Quenvar::kUndefinedAtom);
        EXPECT_TRUE(syncs.empty());
        EXPECT_TRUE(statuses.empty());
    }
    LoopbackPeer amf3Peer(kServer, 3);
    // The object must leave the first peer before it can take the AMF3 one. That peer stays alive,
    // because the last step delivers a message through it.
    registry->detachConnection(peer);
    ASSERT_TRUE(object->connect(amf3Peer, kMovie));
    Bytes badLead = ServerMessage("room", 0, true).event(RemoteEvent::UseSuccess).bytes;
    // An otherwise valid handshake reply whose lead byte is not 0. If it were accepted, the object
    // would stop waiting for the use success.
    badLead[0] = 1;
    registry->onSharedObjectMessage(net::kSharedObjectAmf3Message, badLead.data(), badLead.size(), amf3Peer);
    EXPECT_TRUE(object->isAwaitingUseSuccess());
    registry->onSharedObjectMessage(net::kSharedObjectAmf0Message, good.data(), good.size(), peer);
    EXPECT_EQ(member(object, "x"), Quenvar::kUndefinedAtom) << "the message came over another connection";
}

TEST_F(RemoteSharedObjectTest, RemoteUrlsAndRequestsAreCheckedBeforeAnObjectIsMade) {
    // The query is cut off, but an rtmp-family address inside it replaces the outer one, and its
    // own query is cut too. "rtmpx" is not such a scheme, so the outer address stays. Text without
    // a media server address comes back unchanged.
    struct UrlCase {
        const char* text;
        const char* last;
    } urls[] = {
        {"rtmp://a/b", "rtmp://a/b"},
        {"rtmp://a/b?x=1", "rtmp://a/b"},
        {"rtmps://a/b?rtmpt://c/d?q", "rtmpt://c/d"},
        {"rtmp://a/b?rtmpx://c/d", "rtmp://a/b"},
        {"http://a/b", "http://a/b"},
        {"rtmp:/a", "rtmp:/a"},
    };
    for (const UrlCase& test : urls) EXPECT_EQ(lastMediaServerUrl(test.text), test.last) << test.text;

    // Each refused row breaks one rule: a missing URI or name, a scheme that is not a media
    // server's, an empty path, an empty path segment, a space in the name, or a secure request
    // from a root that is not secure.
    struct RequestCase {
        const char* name;
        const char* uri;
        bool secure, rootIsSecure, made;
    } requests[] = {
        {"room", "rtmp://media.example/chat", false, false, true},
        {"room", "", false, false, false},
        {"", "rtmp://media.example/chat", false, false, false},
        {"room", "http://media.example/chat", false, false, false},
        {"room", "rtmp://media.example/", false, false, false},
        {"room", "rtmp://media.example/a//b", false, false, false},
        {"ro om", "rtmp://media.example/chat", false, false, false},
        {"room", "rtmp://media.example/chat", true, false, false},
        {"room", "rtmp://media.example/chat", true, true, true},
    };
    for (const RequestCase& test : requests) {
        SCOPED_TRACE(std::string(test.name) + " " + test.uri);
        RemoteSharedObjectRequest request;
        request.movieUrl = kMovie;
        request.name = test.name;
        request.uri = test.uri;
        request.secure = test.secure;
        request.rootIsSecure = test.rootIsSecure;
        EXPECT_EQ(registry->getRemote(request) != nullptr, test.made);
    }
    // Compares pointers: the second request must find the first object and not make another with a
    // state of its own.
    EXPECT_EQ(remote(), remote()) << "one object per key and remote URL";
    EXPECT_NE(remote(), remote("rtmp://media.example/chat/hall"));
}

}  // namespace
}  // namespace storage

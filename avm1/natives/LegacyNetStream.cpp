/*
 * Runs a script's stream object on top of a stream core and a link to its connection. Attaching
 * gives the face its native stream and picks a role, which decides whether the stream numbers
 * itself, asks the server for a message stream, or sends through its subscribers only. From then
 * on the connection's frame step drives it: server commands first, then due data messages, then
 * one decode step. Script calls go the other way, through the command and send paths into the
 * core, while statuses come back to the face's handler. Streams serving peers are kept alive by
 * holds listed in their publisher.
 */
#include "avm1/natives/LegacyNetStream.h"

#include <strings.h>

#include <algorithm>
#include <utility>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacyNetConnection.h"
#include "avm1/natives/LegacySharedObject.h"
#include "base/legacy/RCScriptAtom.h"
#include "media/stream/StreamMessage.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"

namespace avm1 {

namespace {

constexpr size_t kStreamCommandsPerFrame = 16;
// An upper bound per frame: the loop in processFrame also ends as soon as no message is due, and
// what is over the bound waits for a later frame.
constexpr size_t kStreamDataMessagesPerFrame = 17;

// Gives an empty string both for a null object and for a missing member, so callers cannot tell an
// absent field from an empty one.
std::string textMember(ScriptRuntime* runtime, ScriptObject* object, const char* name) {
    ScriptMember* member = object ? object->findOwnMemberByName(name) : nullptr;
    return member ? textOfAtom(runtime, member->value.get().unboxed()) : std::string();
}

// Peer ids with a meaning of their own. The first and the last leave a stream without a peer role,
// just as if no id had been given; the middle one makes it a direct publisher.
constexpr const char* kDefaultPeerId = "connectToKMX";
constexpr const char* kDirectConnections = "directConnections";
constexpr const char* kLocalPublisher = "LocalPublisher";

// A counted reference to the object, which the root's tracing keeps from the sweep.
class LegacyObjectHold final : public Zunder::GCRoot {
public:
    LegacyObjectHold(coreplayer::CorePlayer* player, ScriptObject* object)
        : Zunder::GCRoot(player->heap(), this, sizeof(*this), false, true) {
        m_object.setObject(*player, object);
    }
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        m_object.trace(gc);
        return false;
    }

private:
    RCScriptAtom m_object;
};

}  // namespace

// The caller owns the hold, and the object may be swept again once the hold is destroyed. With no
// player or no object there is nothing to hold and the result is null.
std::unique_ptr<Zunder::GCRoot> holdLegacyObject(coreplayer::CorePlayer* player, ScriptObject* object) {
    if (!player || !object) return nullptr;
    return std::make_unique<LegacyObjectHold>(player, object);
}

LegacyNetStream::LegacyNetStream(coreplayer::CorePlayer* player, ScriptObject* face,
                                 LegacyNetConnection& connection)
    : m_player(player), m_face(face), m_link(std::make_unique<Quenvar::NetStreamLink>(connection)) {
    // The core is built on the link's raw pointer, so the link has to exist first, and bind comes
    // last because it needs the finished core. The frame step captures this object, which is why
    // the destructor unbinds the link.
    coreplayer::StreamEnvironment environment;
    environment.player = player;
    environment.swfVersion = player->getEffectiveSwfVersion();
    m_core = std::make_unique<coreplayer::NetStreamCore>(m_link.get(), std::move(environment));
    m_core->setScriptSide(this);
    m_link->setFrameStep([this] { processFrame(); });
    m_link->setPeerSide(this);
    m_link->bind(m_core.get(), nullptr);
}

// The stream leaves its connection's list before its core goes; the core's threads are
// joined by its destructor.
LegacyNetStream::~LegacyNetStream() {
    // The holds on the subscribers go while link and core still exist. The core then loses its
    // script side, so that tearing it down cannot call back into a half-destroyed stream.
    m_peerStreams.clear();
    m_core->setScriptSide(nullptr);
    m_link->unbind();
    m_core.reset();
}

// On success the face owns the stream through its finalizer; the returned pointer is only
// borrowed. Null means that nothing was created and the face is unchanged.
LegacyNetStream* LegacyNetStream::attach(coreplayer::CorePlayer* player, ScriptObject* face,
                                         LegacyNetConnection* connection, const std::string* peerId,
                                         bool subscriber) {
    if (!player || !face || !face->isPlainObject() || !connection) return nullptr;
    using coreplayer::PeerStreamRecord;
    // Peer ids mean something on the peer transport only, and not when the player's
    // settings turn its peer-to-peer part off.
    const coreplayer::CoreGlobals* globals = player->globals();
    const bool peers = connection->onPeerTransport() && !(globals && globals->rtmfpP2PDisable);
    auto role = PeerStreamRecord::kNoRole;
    // Without a usable peer transport the role stays kNoRole whatever the id says. With one,
    // "directConnections" makes a direct publisher, a group specifier a group stream, and other
    // text the id of a far peer to play from.
    if (subscriber && peers) {
        role = PeerStreamRecord::kSubscriber;
    } else if (peerId && peers && *peerId != kDefaultPeerId && *peerId != kLocalPublisher) {
        if (*peerId == kDirectConnections)
            role = PeerStreamRecord::kDirectPublisher;
        else if (net::p2p::RtmfpConnection::isGroupSpecifier(*peerId))
            role = PeerStreamRecord::kGroupStream;
        else
            role = PeerStreamRecord::kPeerConnected;
    }
    // A subscriber makes sense on the peer transport only, so it is refused here, before the face
    // is touched.
    if (subscriber && role != PeerStreamRecord::kSubscriber) return nullptr;
    auto* stream = new LegacyNetStream(player, face, *connection);
    // Pointer, finalizer and kind belong together: ofFace trusts the kind before it casts the
    // native data, and the finalizer deletes what the data points to.
    face->setNativeData(reinterpret_cast<uint64_t>(stream));
    face->setNativeFinalizer(&finalize);
    face->kind = kNetStreamObjectKind;
    coreplayer::NetStreamCore& core = *stream->m_core;
    core.peer().setRole(role);
    switch (role) {
        case PeerStreamRecord::kDirectPublisher:
            // It sends through its subscribers' streams only: no message stream of its own.
            core.becomeDirectPublisher();
            break;
        case PeerStreamRecord::kSubscriber:
            // The stream takes its id locally and at once, with no server round trip: the first on
            // a connection gets 0x400000, the next 0x400001.
            stream->m_link->streamCreated(connection->nextPeerStreamId());
            break;
        case PeerStreamRecord::kPeerConnected:
        case PeerStreamRecord::kGroupStream:
            // The far peer's id is set before the stream counts as created, so it is already known
            // when the link takes the new stream id.
            stream->m_link->setFarPeerId(*peerId);
            stream->m_link->streamCreated(connection->nextPeerStreamId());
            break;
        default:
            connection->createStream(*stream->m_link);
            break;
    }
    return stream;
}

// Null when the link has no host or the host is of another class, so callers test the result
// before using it.
LegacyNetConnection* LegacyNetStream::connection() const {
    return dynamic_cast<LegacyNetConnection*>(m_link->host());
}

void LegacyNetStream::close() {
    Quenvar::DirectPeerStreams::beforeClose(*this, m_link.get());
    m_core->requestClose();
}

// On a connection without a server nothing is sent.
void LegacyNetStream::send(const ScriptAtom* values, uint32_t count) {
    // An empty message, or one from a stream that neither publishes nor is connected to a peer, is
    // dropped silently.
    if (count == 0 || (!m_core->publishing() && !m_core->peer().peerConnected())) return;
    LegacyNetConnection* connection = this->connection();
    if (!connection || strcasecmp(m_link->uri(), "null") == 0) return;
    std::vector<uint8_t> payload;
    // When encoding fails the whole message is dropped; a partly written payload never leaves.
    if (!connection->encodeValues(values, count, payload)) return;
    // Clock seconds become whole milliseconds, cut off rather than rounded: 1.2345 s gives 1234. A
    // negative clock counts as 0, because converting a negative double to an unsigned integer is
    // undefined.
    const uint32_t time = uint32_t(std::max(0.0, m_core->streamClockSeconds() * 1000));
    m_core->sendMessage(coreplayer::StreamQueue::kData,
                        net::RtmpMessage::make(coreplayer::StreamMessageType::kData, m_core->streamId(), time,
                                               std::move(payload)),
                        false);
}

void LegacyNetStream::onMulticastStreamReset() {
    m_core->notifyStatus("NetStream.MulticastStream.Reset", "status");
    m_core->resyncForNewGroupStream();
}

LegacyNetStream* LegacyNetStream::ofFace(const ScriptObject* face) {
    // The kind test is what makes the cast valid: native data of another kind of object points to
    // something else.
    if (!face || face->kind != kNetStreamObjectKind) return nullptr;
    return reinterpret_cast<LegacyNetStream*>(face->nativeData());
}

void LegacyNetStream::finalize(ScriptObject*, uint64_t nativeData) {
    auto* stream = reinterpret_cast<LegacyNetStream*>(nativeData);
    if (!stream) return;
    // The face is already being finalized, so it is forgotten before the delete; methods reached
    // during destruction, such as deliverStatus, then see no face and return.
    stream->m_face = nullptr;
    delete stream;
}

// On a connection without a server the core would play files, which this stream has
// no access checks for: such a stream takes no command.
void LegacyNetStream::command(const coreplayer::StreamCall& call) {
    if (!m_core || strcasecmp(m_link->uri(), "null") == 0) return;
    // The command name sits at index 1, so shorter calls skip this test and reach the core as they
    // are. For "play" a deferred close is dealt with first, before the core sees the new call.
    if (call.size() > 1 && call[1].isString() && call[1].text == "play") m_core->closeIfDeferred();
    m_core->call(call);
}

void LegacyNetStream::processFrame() {
    // Each taken command is released even when there is no face left to handle it.
    for (auto& message : m_link->takeCommands(kStreamCommandsPerFrame)) {
        if (m_face) onServerCommand(*message);
        m_link->releaseReceived(*message);
    }
    for (size_t i = 0; i < kStreamDataMessagesPerFrame && m_face; ++i) {
        coreplayer::StreamMessagePtr message = m_core->takeDueDataMessage();
        if (!message) break;
        onDataMessage(*message);
        m_core->releaseMessage(std::move(message));
    }
    // Decoding comes after the messages, so it sees whatever the handlers changed in this frame.
    m_core->decodeStep();
}

// The server's "onStatus" on this stream: what the stream itself takes from it, then the
// status for the face.
void LegacyNetStream::onServerCommand(const net::RtmpMessage& message) {
    if (message.type != net::rtmp::kAmf0Command) return;
    std::unique_ptr<net::CommandValues> values = LegacyNetConnection::decodeStreamMessage(m_player, message);
    // Index 0 holds the name, 1 the transaction id, and arguments start at 3. Three values are
    // therefore enough for a call without arguments, while "onStatus" needs a fourth for its info
    // object.
    if (!values || values->size() < 3) return;
    const std::optional<std::string> name = values->text(0);
    if (!name) return;
    // A subscriber's peer commands get the first look; a command taken there is not offered to the
    // face as a method.
    if (m_core->peer().subscriber() && Quenvar::DirectPeerStreams::onPeerCommand(*this, *name, *values))
        return;
    // The stream keeps no responders of its own commands: their answers have no one to go to.
    if (strcasecmp(name->c_str(), "_result") == 0 || strcasecmp(name->c_str(), "_error") == 0) return;
    if (*name != "onStatus") {
        answerRemoteCall(*name, *values);
        return;
    }
    if (values->size() < 4) return;
    ScriptObject* info = objectOf(LegacyNetConnection::streamValueAt(*values, 3));
    if (!info) return;
    m_core->onServerStatus(textMember(m_player, info, "code"), textMember(m_player, info, "level"),
                           textMember(m_player, info, "description"), textMember(m_player, info, "details"));
}

void LegacyNetStream::answerRemoteCall(const std::string& name, const net::CommandValues& values) {
    ScriptObject* face = m_face;
    if (!face || m_player->closing.load()) return;
    std::vector<uint8_t> answer;
    // The method runs before the transaction id is looked at, so a call that wants no answer is
    // still carried out.
    const bool called = LegacyNetConnection::callObjectMethod(m_player, face, name, values, 3, answer);
    const std::optional<double> id = values.number(1);
    // The range is checked before the conversion, since an out-of-range double cannot be converted
    // safely. 7 stays 7, while 0, 4294967296, NaN or a missing number become 0, which means no
    // answer is sent.
    const uint32_t transactionId = id && *id >= 1 && *id <= 4294967295.0 ? uint32_t(*id) : 0;
    if (!transactionId) return;
    // A null answer tells the core that the face has no such method.
    m_core->sendCallAnswer(transactionId, called ? &answer : nullptr);
}

// A data message calls the face's method of its name with the further values;
// "onMetaData" is kept for the stream too.
void LegacyNetStream::onDataMessage(const net::RtmpMessage& message) {
    if (message.type != coreplayer::StreamMessageType::kData) return;
    std::unique_ptr<net::CommandValues> values = LegacyNetConnection::decodeStreamMessage(m_player, message);
    if (!values || values->size() == 0) return;
    const std::optional<std::string> name = values->text(0);
    if (!name) return;
    // The core sees the name first and can end the delivery here, before any script is called.
    if (!m_core->takeDataMessageName(*name, message)) return;
    ScriptObject* face = m_face;
    coreplayer::ActionScriptStack& stack = m_player->scriptStack();
    // The depth is remembered so that whatever the call leaves above it can be popped, keeping the
    // shared script stack balanced.
    const uint32_t depth = stack.count();
    // Values are pushed last to first, leaving the first argument on top: for name, a, b the
    // pushes are b, then a, and the count passed is 2.
    for (size_t i = values->size(); i-- > 1;) stack.push(LegacyNetConnection::streamValueAt(*values, i));
    const bool queued = m_player->callMethodByName(face->atom(), nullptr, name->c_str(),
                                                   uint32_t(values->size() - 1), nullptr);
    while (stack.count() > depth) stack.pop();
    if (queued) m_player->doActions(0);
}

// ----- coreplayer::StreamScriptSide

coreplayer::StreamScriptSide::Delivery LegacyNetStream::deliverStatus(const std::string& code,
                                                                      const std::string& level,
                                                                      const std::string& description,
                                                                      const std::string& details) {
    Delivery delivery;
    ScriptObject* face = m_face;
    if (!face || m_player->closing.load()) return delivery;
    // Looked up before the call, so a handler that removes itself while running still counts as
    // called.
    delivery.handlerCalled =
        objectOf(m_player->findMemberValue(face, m_player->nameOf("onStatus"))) != nullptr;
    LegacySharedObject::callStatusHandler(m_player, face, {code, level, description, details});
    return delivery;
}

void LegacyNetStream::publishToPeers(bool publish, const coreplayer::CommandValue* name) {
    Quenvar::DirectPeerStreams::publish(*this, publish, name);
}

// ----- Quenvar::PeerStreamSide

std::vector<Quenvar::PeerStreamSide*> LegacyNetStream::connectionSides() const {
    std::vector<Quenvar::PeerStreamSide*> sides;
    if (LegacyNetConnection* connection = this->connection())
        for (LegacyNetStream* stream : connection->legacyStreams()) sides.push_back(stream);
    return sides;
}

std::vector<Quenvar::PeerStreamSide*> LegacyNetStream::listedSubscribers() {
    std::vector<Quenvar::PeerStreamSide*> sides;
    // These are bare pointers, good only while the entries and their holds stay in m_peerStreams.
    for (const HeldStream& held : m_peerStreams) sides.push_back(held.stream);
    return sides;
}

void LegacyNetStream::listSubscriber(Quenvar::PeerStreamSide& subscriber) {
    auto* stream = dynamic_cast<LegacyNetStream*>(&subscriber);
    // The hold is stored beside the pointer, so a listed subscriber lives on even if no script
    // refers to its face.
    if (stream) m_peerStreams.push_back({stream, stream->holdAlive()});
}

bool LegacyNetStream::unlistSubscriber(Quenvar::PeerStreamSide& subscriber) {
    auto it = std::find_if(m_peerStreams.begin(), m_peerStreams.end(),
                           [&](const HeldStream& held) { return held.stream == &subscriber; });
    if (it == m_peerStreams.end()) return false;
    // The caller holds the subscriber while it moves it to the connection's list.
    std::unique_ptr<Zunder::GCRoot> hold = std::move(it->hold);
    // The hold was moved out first, so erasing the entry releases nothing; the reference drops on
    // return, when the list is consistent again.
    m_peerStreams.erase(it);
    return true;
}

void LegacyNetStream::addUnconnected(Quenvar::PeerStreamSide& stream) {
    auto* legacy = dynamic_cast<LegacyNetStream*>(&stream);
    LegacyNetConnection* connection = this->connection();
    if (legacy && connection) connection->addUnconnectedPeerStream(*legacy);
}

bool LegacyNetStream::removeUnconnected(Quenvar::PeerStreamSide& stream) {
    auto* legacy = dynamic_cast<LegacyNetStream*>(&stream);
    LegacyNetConnection* connection = this->connection();
    // False covers a side of another class, a missing connection and a stream that was not listed.
    return legacy && connection && connection->removeUnconnectedPeerStream(*legacy);
}

// The face's method is called with the subscriber's face; what it answers is popped from
// the script stack.
bool LegacyNetStream::askOnPeerConnect(Quenvar::PeerStreamSide& subscriber) {
    auto* stream = dynamic_cast<LegacyNetStream*>(&subscriber);
    ScriptObject* face = m_face;
    // Acceptance is the default: with no face or no "onPeerConnect" function to ask, the
    // subscriber is let in.
    if (!stream || !stream->m_face || !face) return true;
    ScriptObject* method = objectOf(m_player->findMemberValue(face, m_player->nameOf("onPeerConnect")));
    if (!method || !method->isFunction()) return true;
    // Script is about to run and could drop the last reference to the subscriber's face; the hold
    // keeps face and stream alive until this method returns.
    std::unique_ptr<Zunder::GCRoot> hold = stream->holdAlive();
    coreplayer::ActionScriptStack& stack = m_player->scriptStack();
    const uint32_t depth = stack.count();
    stack.push(stream->m_face->atom());
    if (m_player->callMethodByName(face->atom(), nullptr, "onPeerConnect", 1, nullptr))
        m_player->doActions(0);
    // The answer is read only if the call left something above the remembered depth; otherwise the
    // top belongs to an outer caller and the answer is undefined.
    const ScriptAtom answer = stack.count() > depth ? stack.top().unboxed() : ScriptAtom::undefined();
    while (stack.count() > depth) stack.pop();
    // Only a Boolean false refuses the peer: undefined, 0 or an empty string still accept it.
    return answer.kind() != kBooleanKind || answer.booleanValue();
}

// Holding the face is enough to keep this stream, because the stream is deleted by the face's
// finalizer.
std::unique_ptr<Zunder::GCRoot> LegacyNetStream::holdAlive() {
    return holdLegacyObject(m_player, m_face);
}

}  // namespace avm1

#include "avm1/natives/LegacyNetStream.h"

#include <strings.h>

#include <utility>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacyNetConnection.h"
#include "avm1/natives/LegacySharedObject.h"
#include "media/stream/StreamMessage.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

namespace {

constexpr size_t kStreamCommandsPerFrame = 16;
constexpr size_t kStreamDataMessagesPerFrame = 17;

std::string textMember(ScriptRuntime* runtime, ScriptObject* object, const char* name) {
    ScriptMember* member = object ? object->findOwnMemberByName(name) : nullptr;
    return member ? textOfAtom(runtime, member->value.get().unboxed()) : std::string();
}

}  // namespace

LegacyNetStream::LegacyNetStream(coreplayer::CorePlayer* player, ScriptObject* face,
                                 LegacyNetConnection& connection)
    : m_player(player), m_face(face), m_link(std::make_unique<Quenvar::NetStreamLink>(connection)) {
    coreplayer::StreamEnvironment environment;
    environment.player = player;
    environment.swfVersion = player->getEffectiveSwfVersion();
    m_core = std::make_unique<coreplayer::NetStreamCore>(m_link.get(), std::move(environment));
    m_core->setScriptSide(this);
    m_link->setFrameStep([this] { processFrame(); });
    m_link->bind(m_core.get(), nullptr);
}

// The stream leaves its connection's list before its core goes; the core's threads are
// joined by its destructor.
LegacyNetStream::~LegacyNetStream() {
    m_core->setScriptSide(nullptr);
    m_link->unbind();
    m_core.reset();
}

LegacyNetStream* LegacyNetStream::attach(coreplayer::CorePlayer* player, ScriptObject* face,
                                         LegacyNetConnection* connection) {
    if (!player || !face || !face->isPlainObject() || !connection) return nullptr;
    auto* stream = new LegacyNetStream(player, face, *connection);
    face->setNativeData(reinterpret_cast<uint64_t>(stream));
    face->setNativeFinalizer(&finalize);
    face->kind = kNetStreamObjectKind;
    connection->createStream(*stream->m_link);
    return stream;
}

LegacyNetStream* LegacyNetStream::ofFace(const ScriptObject* face) {
    if (!face || face->kind != kNetStreamObjectKind) return nullptr;
    return reinterpret_cast<LegacyNetStream*>(face->nativeData());
}

void LegacyNetStream::finalize(ScriptObject*, uint64_t nativeData) {
    auto* stream = reinterpret_cast<LegacyNetStream*>(nativeData);
    if (!stream) return;
    stream->m_face = nullptr;
    delete stream;
}

// On a connection without a server the core would play files, which this stream has
// no access checks for: such a stream takes no command.
void LegacyNetStream::command(const coreplayer::StreamCall& call) {
    if (!m_core || strcasecmp(m_link->uri(), "null") == 0) return;
    if (call.size() > 1 && call[1].isString() && call[1].text == "play") m_core->closeIfDeferred();
    m_core->call(call);
}

void LegacyNetStream::processFrame() {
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
    m_core->decodeStep();
}

// The server's "onStatus" on this stream: what the stream itself takes from it, then the
// status for the face.
void LegacyNetStream::onServerCommand(const net::RtmpMessage& message) {
    if (message.type != net::rtmp::kAmf0Command) return;
    std::unique_ptr<net::CommandValues> values = LegacyNetConnection::decodeStreamMessage(m_player, message);
    if (!values || values->size() < 4) return;
    const std::optional<std::string> name = values->text(0);
    if (!name || *name != "onStatus") return;
    ScriptObject* info = objectOf(LegacyNetConnection::streamValueAt(*values, 3));
    if (!info) return;
    m_core->onServerStatus(textMember(m_player, info, "code"), textMember(m_player, info, "level"),
                           textMember(m_player, info, "description"), textMember(m_player, info, "details"));
}

// A data message calls the face's method of its name with the further values;
// "onMetaData" is kept for the stream too.
void LegacyNetStream::onDataMessage(const net::RtmpMessage& message) {
    if (message.type != coreplayer::StreamMessageType::kData) return;
    std::unique_ptr<net::CommandValues> values = LegacyNetConnection::decodeStreamMessage(m_player, message);
    if (!values || values->size() == 0) return;
    const std::optional<std::string> name = values->text(0);
    if (!name) return;
    if (!m_core->takeDataMessageName(*name, message)) return;
    ScriptObject* face = m_face;
    coreplayer::ActionScriptStack& stack = m_player->scriptStack();
    const uint32_t depth = stack.count();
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
    delivery.handlerCalled =
        objectOf(m_player->findMemberValue(face, m_player->nameOf("onStatus"))) != nullptr;
    LegacySharedObject::callStatusHandler(m_player, face, {code, level, description, details});
    return delivery;
}

}  // namespace avm1

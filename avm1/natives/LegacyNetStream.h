#pragma once
// The engine side of a legacy NetStream: the face is the legacy object a script holds
// (kind kNetStreamObjectKind, this as its native data, deleted with the face), the core
// is the stream core (media/stream/NetStreamCore.h) that plays over the face's
// LegacyNetConnection.
//
// On a media-server connection the stream asks the server for its message stream at
// construction; what it sends before the answer is held and goes out, with the id, once
// the answer is in. The connection routes the stream's received media to the core and
// queues its commands, which the frame step hands over (`processFrame`): the server's
// "onStatus" reaches the core and then the face's "onStatus", data messages call the
// face's method of their name.
//
// Threads: the connection's receive thread routes under the connection's stream-list
// lock; the core's threads release received messages through the connection; everything
// else is the main thread's. The connection may go first: it tells the stream, and from
// then on nothing is sent.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/stream/NetStreamCore.h"
#include "media/stream/StreamConnection.h"
#include "net/rtmp/RtmpMessage.h"

namespace coreplayer {
class CorePlayer;
}

namespace avm1 {

class LegacyNetConnection;
class ScriptObject;

class LegacyNetStream final : public coreplayer::StreamConnection, public coreplayer::StreamScriptSide {
public:
    LegacyNetStream(coreplayer::CorePlayer* player, ScriptObject* face, LegacyNetConnection* connection);
    ~LegacyNetStream() override;
    LegacyNetStream(const LegacyNetStream&) = delete;
    LegacyNetStream& operator=(const LegacyNetStream&) = delete;

    // Makes the plain object a stream face over the connection; null when it cannot.
    static LegacyNetStream* attach(coreplayer::CorePlayer* player, ScriptObject* face,
                                   LegacyNetConnection* connection);
    // The stream of a face, null for an object of another kind.
    static LegacyNetStream* ofFace(const ScriptObject* face);

    coreplayer::NetStreamCore* core() { return m_core.get(); }
    LegacyNetConnection* connection() const { return m_connection; }
    // Closes the stream, or, inside one of its own status handlers, waits for the next
    // command to do so.
    void close();
    // A script command ([1] its name, [2] a responder, [3] onward its arguments); a close
    // that waited is carried out first.
    void command(const coreplayer::StreamCall& call);

    // ----- what the connection does (main thread)
    void streamCreated(uint32_t streamId);
    void connectionGone();
    void processFrame();

    // ----- the receive thread, under the connection's stream-list lock
    uint32_t streamId() const { return m_streamId; }
    void setStreamId(uint32_t streamId) { m_streamId = streamId; }
    void queueCommand(std::unique_ptr<net::RtmpMessage> message);

    // ----- coreplayer::StreamConnection
    uint32_t playerTimeMs() const override;
    void sendStreamMessage(uint32_t queue, net::RtmpMessage message) override;
    void sendConnectionMessage(net::RtmpMessage message) override;
    uint32_t addPendingCall(const coreplayer::CommandValue& responder) override;
    void releaseReceived(const net::RtmpMessage& message) override;
    const char* uri() const override;
    bool deliverStreamError(const char* code, const char* level, const char* description) override;
    uint32_t serverCapabilities() const override;

    // ----- coreplayer::StreamScriptSide
    Delivery deliverStatus(const std::string& code, const std::string& level, const std::string& description,
                           const std::string& details) override;

private:
    static void finalize(ScriptObject* face, uint64_t nativeData);
    void onServerCommand(const net::RtmpMessage& message);
    void onDataMessage(const net::RtmpMessage& message);

    coreplayer::CorePlayer* const m_player;
    ScriptObject* m_face;  // owns this
    mutable std::mutex m_connectionLock;
    LegacyNetConnection* m_connection;
    std::unique_ptr<coreplayer::NetStreamCore> m_core;
    uint32_t m_streamId = 0;
    bool m_created = false;
    bool m_bound = false;
    bool m_closeDeferred = false;
    std::vector<net::RtmpMessage> m_held;
    std::mutex m_commandsLock;
    std::deque<std::unique_ptr<net::RtmpMessage>> m_commands;
};

}  // namespace avm1

#pragma once
// The engine side of a legacy NetStream: the face is the legacy object a script holds
// (kind kNetStreamObjectKind, this as its native data, deleted with the face), the core
// is the stream core (media/stream/NetStreamCore.h) that plays over the face's
// LegacyNetConnection, joined to it by a NetStreamLink (api/net/NetStreamLink.h).
//
// On a media-server connection the stream asks the server for its message stream at
// construction; what it sends before the answer waits in the link. The connection
// routes the stream's received media to the core and queues its commands, which the
// frame step hands over (`processFrame`): the server's "onStatus" reaches the core and
// then the face's "onStatus", data messages call the face's method of their name.
//
// On an "rtmfp" connection the stream may instead be one of the peer transport's
// (DirectPeerStreams.h, the same logic as the script VM's streams): a direct-connections
// publisher, the subscriber stream the connection makes for a peer that plays from one of
// its publishers, a stream that plays from a far peer, or a group stream. A publisher's
// script decides with the face's "onPeerConnect(subscriber)" whether a peer may play
// from it. The publisher's subscribers and the connection's unconnected peer streams are
// kept from the collector by holds of their faces.

#include <memory>
#include <string>
#include <vector>

#include "api/net/DirectPeerStreams.h"
#include "api/net/NetStreamLink.h"
#include "media/stream/NetStreamCore.h"

namespace coreplayer {
class CorePlayer;
}

namespace avm1 {

class LegacyNetConnection;
class ScriptObject;
struct ScriptAtom;

// Keeps a legacy object alive for as long as the root lives.
std::unique_ptr<Zunder::GCRoot> holdLegacyObject(coreplayer::CorePlayer* player, ScriptObject* object);

class LegacyNetStream final : public coreplayer::StreamScriptSide, public Quenvar::PeerStreamSide {
public:
    LegacyNetStream(coreplayer::CorePlayer* player, ScriptObject* face, LegacyNetConnection& connection);
    ~LegacyNetStream() override;
    LegacyNetStream(const LegacyNetStream&) = delete;
    LegacyNetStream& operator=(const LegacyNetStream&) = delete;

    // Makes the plain object a stream face over the connection; null when it cannot.
    // `peerId` is the constructor's third argument when it is a string: on a connection
    // of the peer transport "directConnections" makes a direct-connections publisher,
    // a group specifier a group stream and any other text but "connectToKMX" and
    // "LocalPublisher" a stream that plays from that far peer; else (and without the
    // peer transport) it is an ordinary server stream. `subscriber` makes the stream of
    // a peer that subscribes to one of the connection's publishers.
    static LegacyNetStream* attach(coreplayer::CorePlayer* player, ScriptObject* face,
                                   LegacyNetConnection* connection, const std::string* peerId = nullptr,
                                   bool subscriber = false);
    // The stream of a face, null for an object of another kind.
    static LegacyNetStream* ofFace(const ScriptObject* face);

    coreplayer::NetStreamCore* core() { return m_core.get(); }
    // A script command ([1] its name, [2] a responder, [3] onward its arguments); a play
    // first carries out a close that waited for it. A stream on a connection without a server plays
    // no files: it takes no command.
    void command(const coreplayer::StreamCall& call);
    // A data message of the handler name and values to the other end, while the stream
    // publishes or plays from a peer.
    void send(const ScriptAtom* values, uint32_t count);
    // The close of the method table: a peer or group stream's own steps, then the core's.
    void close();
    ScriptObject* face() const { return m_face; }
    // The group brought another stream of the played name: the face hears
    // "NetStream.MulticastStream.Reset" and the clock resyncs on what comes next.
    void onMulticastStreamReset();
    // The frame step: the server's commands, the data messages due, the media step.
    void processFrame();

    // ----- coreplayer::StreamScriptSide
    Delivery deliverStatus(const std::string& code, const std::string& level, const std::string& description,
                           const std::string& details) override;
    void publishToPeers(bool publish, const coreplayer::CommandValue* name) override;

    // ----- Quenvar::PeerStreamSide
    coreplayer::NetStreamCore* peerCore() const override { return m_core.get(); }
    std::vector<Quenvar::PeerStreamSide*> connectionSides() const override;
    std::vector<Quenvar::PeerStreamSide*> listedSubscribers() override;
    void listSubscriber(Quenvar::PeerStreamSide& subscriber) override;
    bool unlistSubscriber(Quenvar::PeerStreamSide& subscriber) override;
    void addUnconnected(Quenvar::PeerStreamSide& stream) override;
    bool removeUnconnected(Quenvar::PeerStreamSide& stream) override;
    // The face's "onPeerConnect" with the subscriber's face.
    bool askOnPeerConnect(Quenvar::PeerStreamSide& subscriber) override;
    std::unique_ptr<Zunder::GCRoot> holdAlive() override;

private:
    static void finalize(ScriptObject* face, uint64_t nativeData);
    // The connection the stream plays over, null once it is gone.
    LegacyNetConnection* connection() const;
    void onServerCommand(const net::RtmpMessage& message);
    // The other end calls a method of the face; with a transaction id it hears "_result"
    // with what the method answered, or "_error" when the face has no such method.
    void answerRemoteCall(const std::string& name, const net::CommandValues& values);
    void onDataMessage(const net::RtmpMessage& message);

    struct HeldStream {
        LegacyNetStream* stream;
        std::unique_ptr<Zunder::GCRoot> hold;
    };

    coreplayer::CorePlayer* const m_player;
    ScriptObject* m_face;  // owns this
    // A direct-connections publisher's subscriber streams (main thread).
    std::vector<HeldStream> m_peerStreams;
    // Declared before the core, which sends through it until it goes.
    std::unique_ptr<Quenvar::NetStreamLink> m_link;
    std::unique_ptr<coreplayer::NetStreamCore> m_core;
};

}  // namespace avm1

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

#include <memory>
#include <string>

#include "api/net/NetStreamLink.h"
#include "media/stream/NetStreamCore.h"

namespace coreplayer {
class CorePlayer;
}

namespace avm1 {

class LegacyNetConnection;
class ScriptObject;

class LegacyNetStream final : public coreplayer::StreamScriptSide {
public:
    LegacyNetStream(coreplayer::CorePlayer* player, ScriptObject* face, LegacyNetConnection& connection);
    ~LegacyNetStream() override;
    LegacyNetStream(const LegacyNetStream&) = delete;
    LegacyNetStream& operator=(const LegacyNetStream&) = delete;

    // Makes the plain object a stream face over the connection; null when it cannot.
    static LegacyNetStream* attach(coreplayer::CorePlayer* player, ScriptObject* face,
                                   LegacyNetConnection* connection);
    // The stream of a face, null for an object of another kind.
    static LegacyNetStream* ofFace(const ScriptObject* face);

    coreplayer::NetStreamCore* core() { return m_core.get(); }
    // A script command ([1] its name, [2] a responder, [3] onward its arguments); a play
    // first carries out a close that waited for it. A stream on a connection without a server plays
    // no files: it takes no command.
    void command(const coreplayer::StreamCall& call);
    // The frame step: the server's commands, the data messages due, the media step.
    void processFrame();

    // ----- coreplayer::StreamScriptSide
    Delivery deliverStatus(const std::string& code, const std::string& level, const std::string& description,
                           const std::string& details) override;

private:
    static void finalize(ScriptObject* face, uint64_t nativeData);
    void onServerCommand(const net::RtmpMessage& message);
    void onDataMessage(const net::RtmpMessage& message);

    coreplayer::CorePlayer* const m_player;
    ScriptObject* m_face;  // owns this
    // Declared before the core, which sends through it until it goes.
    std::unique_ptr<Quenvar::NetStreamLink> m_link;
    std::unique_ptr<coreplayer::NetStreamCore> m_core;
};

}  // namespace avm1

#pragma once
// The direct connections of the peer transport and the close of a peer or group stream,
// as the NetStreams of both script runtimes have them (the script VM's NetStreamObject,
// the legacy runtime's LegacyNetStream): a direct-connections publisher, the subscriber
// streams its connection makes for the peers that play from it, and the commands those
// peers send.
//
// A subscriber stream sits in exactly one of two lists: its publisher's peerStreams while
// it plays the name that publisher publishes, else the connection's unconnected peer
// streams. Both lists are arrays of the stream's runtime, which keep the streams alive
// (`PeerStreamSide`); the publisher's core lists the same subscribers' taps, which its
// copies go through (media/stream/PeerStreamRecord.h).
//
// Everything here runs on the main thread. A script handler may drop or dispose any of
// the streams: each is held while it is worked on, and a core is looked up again after
// every call that reaches script.

#include <memory>
#include <string>
#include <vector>

#include "base/memory/GCRoot.h"

namespace coreplayer {
class NetStreamCore;
struct CommandValue;
}  // namespace coreplayer

namespace net {
class CommandValues;
}

namespace Quenvar {

class NetStreamLink;

// A stream's object as the direct connections see it, in either runtime.
class PeerStreamSide {
public:
    virtual ~PeerStreamSide() = default;
    // Null once the stream let its core go.
    virtual coreplayer::NetStreamCore* peerCore() const = 0;
    // The streams of the same connection that have a core, in list order (this one too).
    virtual std::vector<PeerStreamSide*> connectionSides() const = 0;
    // ----- a publisher's peerStreams: appended at the end; a removed entry's index
    // becomes empty.
    virtual std::vector<PeerStreamSide*> listedSubscribers() = 0;
    virtual void listSubscriber(PeerStreamSide& subscriber) = 0;
    virtual bool unlistSubscriber(PeerStreamSide& subscriber) = 0;
    // ----- the connection's unconnected peer streams
    virtual void addUnconnected(PeerStreamSide& stream) = 0;
    virtual bool removeUnconnected(PeerStreamSide& stream) = 0;
    // The publisher's script decides whether `subscriber` may play from it: a boolean
    // answer decides, anything else (or no handler) accepts.
    virtual bool askOnPeerConnect(PeerStreamSide& subscriber) = 0;
    // Keeps the object alive while the root lives.
    virtual std::unique_ptr<Zunder::GCRoot> holdAlive() = 0;
};

class DirectPeerStreams {
public:
    // A direct-connections publisher publishes `name` (none when the script gave no
    // string) to the peers that subscribe to it, or (`publish` false) unpublishes.
    static void publish(PeerStreamSide& publisher, bool publish, const coreplayer::CommandValue* name);
    // A publisher's close: its subscribers hear the unpublish and wait unconnected.
    static void unpublish(PeerStreamSide& publisher);
    // The subscriber leaves the publisher it plays from, if any, for the connection's
    // unconnected peer streams.
    static void detachSubscriber(PeerStreamSide& subscriber);
    // A command of the peer a subscriber stream stands for; false for a name that is no
    // peer command.
    static bool onPeerCommand(PeerStreamSide& subscriber, const std::string& name,
                              const net::CommandValues& values);
    // A group stream's close: it stops publishing (telling the unpublish) and playing.
    static void leaveGroupStream(coreplayer::NetStreamCore& core, NetStreamLink* link);
    // What a close does before the core's own: a group stream leaves the group, a
    // publisher unpublishes, a subscriber detaches, and a stream that played from a peer
    // tells it stopped.
    static void beforeClose(PeerStreamSide& stream, NetStreamLink* link);

private:
    static void link(PeerStreamSide& publisher, PeerStreamSide& subscriber);
    static bool unlink(PeerStreamSide& publisher, PeerStreamSide& subscriber);
    static bool hasSubscriber(PeerStreamSide& publisher, PeerStreamSide& subscriber);
    static void onPeerPlay(PeerStreamSide& subscriber, const net::CommandValues& values);
    static void onPeerPause(PeerStreamSide& subscriber, const net::CommandValues& values);
    static void stopPeerPlay(PeerStreamSide& subscriber);
};

}  // namespace Quenvar

#pragma once
// The four-way handshake that makes a session: the initiator's hello, the responder's
// hello with cookie and certificate, the initiator's keying and the responder's keying.
// The chunk handlers check what they can at once and hand the costly work (certificate
// checks, key agreement, signatures) to the instance's event queue as numbered steps,
// each carrying a counted context that the last step releases.
//
// The initiator takes a responder only when its certificate hashes to the peer ID that
// was asked for (or the discriminator otherwise matches it), and only answers keying
// chunks that come from the address it keyed with. The responder gives its keys only to
// an initiator that echoes a cookie of the current or previous window for its address;
// of two peers that open towards each other at once, the one whose certificate compares
// lower keeps its initiator session.

#include <cstdint>

#include "net/p2p/Packet.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/support/DataBuffer.h"

namespace net::p2p {

class Certificate;
class PeerAddress;
class RtmfpSession;
class SessionCrypto;

// What one handshake step hands to the next.
class HandshakeContext final : public RefCounted {
public:
    HandshakeContext(CryptoAdapter& adapter, RtmfpSession* session, const PeerAddress& from,
                     int32_t interfaceId);
    ~HandshakeContext() override;

    CryptoAdapter& adapter;
    RtmfpSession* session;
    PeerAddress* address;
    int32_t interfaceId;
    uint32_t peerSessionId = 0;
    Certificate* certificate = nullptr;
    SessionCrypto* crypto = nullptr;
    DataBuffer cookie;
    DataBuffer ownComponent;
    DataBuffer peerComponent;
    // The keying chunk received (whole), or the one built to send.
    DataBuffer keying;
    DataBuffer signature;
    uint32_t signedLength = 0;
};

class Handshake {
public:
    enum Step : uint32_t {
        kBuildInitiatorKeying = 1,
        kStartInitiatorKeying = 2,
        kCheckInitiatorKeying = 3,
        kMakeResponderSession = 4,
        kBuildResponderKeying = 5,
        kSendResponderKeying = 6,
        kCheckResponderKeying = 7,
        kOpenInitiatorSession = 8,
        kRebuildInitiatorKeying = 9,
        kRestartInitiatorKeying = 10,
    };

    // Startup chunks for the initiator's sessions; false for a malformed chunk.
    static bool onResponderHello(RtmfpInstance& instance, const uint8_t* body, uint32_t length,
                                 const ReceivedPacket& packet);
    static bool onRedirect(RtmfpInstance& instance, const uint8_t* body, uint32_t length,
                           const ReceivedPacket& packet);
    // A keying chunk whose cookie held.
    static bool onInitiatorKeying(RtmfpInstance& instance, const InitiatorKeying& keying, const uint8_t* body,
                                  uint32_t length, const ReceivedPacket& packet);
    // Chunks that reach an initiator's session in the startup mode.
    static bool onResponderKeying(RtmfpSession& session, const uint8_t* body, uint32_t length,
                                  const ReceivedPacket& packet);
    static bool onCookieChange(RtmfpSession& session, const uint8_t* body, uint32_t length,
                               const ReceivedPacket& packet);

    static void runStep(RtmfpInstance& instance, uint32_t step, HandshakeContext* context);

    // A session to the peer of that discriminator or at that address: an open one, or with
    // `open` false an initiator's session still opening.
    static RtmfpSession* sessionTo(RtmfpInstance& instance, const DataBuffer& discriminator, bool open);
    static RtmfpSession* sessionAtAddress(RtmfpInstance& instance, const PeerAddress& address, bool open);

    // The initiator's session that drew this tag and still waits for its answer.
    static RtmfpSession* sessionByTag(RtmfpInstance& instance, const uint8_t* tag, uint32_t length);

private:
    static void buildInitiatorKeying(RtmfpInstance& instance, HandshakeContext& context);
    static void startInitiatorKeying(RtmfpInstance& instance, HandshakeContext& context);
    static void checkInitiatorKeying(RtmfpInstance& instance, HandshakeContext& context);
    static void makeResponderSession(RtmfpInstance& instance, HandshakeContext& context);
    static void buildResponderKeying(RtmfpInstance& instance, HandshakeContext& context);
    static void sendResponderKeying(RtmfpInstance& instance, HandshakeContext& context);
    static void checkResponderKeying(RtmfpInstance& instance, HandshakeContext& context);
    static void openInitiatorSession(RtmfpInstance& instance, HandshakeContext& context);
    static void rebuildInitiatorKeying(RtmfpInstance& instance, HandshakeContext& context);
    static void restartInitiatorKeying(RtmfpInstance& instance, HandshakeContext& context);

    static bool signInitiatorKeying(CryptoAdapter& adapter, RtmfpSession& session,
                                    const DataBuffer& component, DataBuffer& out);
    static RtmfpSession* sessionAt(RtmfpInstance& instance, const PeerAddress& address);
    static RtmfpSession* competingInitiator(RtmfpInstance& instance, const PeerAddress& address);
    // True when the keying repeats the one that opened `session`; the stored answer goes again.
    static bool answerRepeatedKeying(RtmfpSession& session, uint32_t initiatorSessionId,
                                     const uint8_t* component, uint32_t componentLength,
                                     const Certificate& certificate);
};

}  // namespace net::p2p

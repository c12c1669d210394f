#pragma once
// The secured association between this endpoint and one peer. A session is made by the
// handshake (an initiator walks New -> HelloSent -> InitiatorKeying -> Open, a responder
// starts Open) and ends Aborted or Closed; Closing and RemoteClosed linger so that the
// close is acknowledged. Its local session ID is its handle in the instance's session
// list, which holds one reference until the session is torn down.
//
// Once open the session measures the round trip from the timestamps of its packets,
// pings the peer when it has been quiet for the keepalive interval, resends an
// unanswered ping when the retransmission timeout passes and closes after the silence
// limit without an answer. Nothing is sent or accepted under the session's keys before
// they are computed; until then its packets travel under the adapter's default key in
// the startup mode.

#include <cstdint>

#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/SortedSet.h"

namespace net::p2p {

class Certificate;
class CallbackTimer;
class CryptoAdapter;
class Handshake;
class PeerAddress;
class RecvFlow;
class SendFlow;
class SendFragment;
class SessionCrypto;

class RtmfpSession final : public PacketEndpoint {
public:
    enum State : int32_t {
        kNew = -1,
        kHelloSent = 1,
        kInitiatorKeying = 2,
        kOpen = 3,
        kAborted = 4,
        kClosing = 5,
        kRemoteClosed = 6,
        kClosed = 7,
    };
    enum CloseReason : uint32_t { kCloseLocal = 0, kCloseRemote = 1, kCloseAbort = 2, kCloseAcked = 3 };

    static constexpr uint32_t kHandshakeTimeout = 95000;
    static constexpr uint32_t kHandshakeRetryStep = 1500;
    static constexpr uint32_t kMaxDestinations = 24;
    static constexpr uint32_t kMaxKeptUndecodable = 12;
    static constexpr uint32_t kRemoteCloseLinger = 19000;
    static constexpr uint32_t kCloseResend = 5000;
    static constexpr uint32_t kIdleRetry = 5000;
    static constexpr uint32_t kKeepaliveRetry = 5000;
    static constexpr uint32_t kInitialRetransmissionTimeout = 3000;
    static constexpr uint32_t kMinimumRetransmissionTimeout = 250;
    static constexpr uint32_t kRetransmissionTimeoutCap = 10000;
    static constexpr uint32_t kInitialSmoothedRoundTrip = 200;
    static constexpr uint32_t kEchoLimit = 32000;
    static constexpr uint32_t kPriority = 5;
    // A mobility check answered later than this many seconds is stale.
    static constexpr uint64_t kMobilityCheckLifetime = 133;
    static constexpr uint32_t kTimeCriticalWindow = 800;
    static constexpr uint64_t kInitialCongestionWindow = 3072;
    static constexpr uint64_t kMinimumCongestionWindow = 3072;
    static constexpr uint64_t kTimeoutCongestionWindow = 1024;
    static constexpr uint64_t kInitialSlowStartThreshold = 0x3fffffff;
    static constexpr uint32_t kMaxPacketsUnacknowledged = 6;
    static constexpr uint32_t kDelayedAck = 200;
    static constexpr uint32_t kLossMisses = 3;
    // Receiving flows a peer may open in one session, lingering ones included.
    static constexpr uint32_t kMaxRecvFlows = 256;

    // A new session in the instance's list, or null while the instance is closing. The
    // caller holds the reference it gets.
    static RtmfpSession* create(RtmfpInstance& instance);
    ~RtmfpSession() override;

    State state() const { return m_state; }
    uint32_t sessionId() const { return m_sessionId; }
    uint32_t peerSessionId() const { return m_peerSessionId; }
    const PeerAddress& peerAddress() const { return *m_peerAddress; }
    int32_t interfaceId() const { return m_interfaceId; }
    bool isInitiator() const { return m_flags & kFlagInitiator; }
    bool isKeyed() const { return m_flags & kFlagKeyed; }
    bool isTornDown() const { return m_flags & kFlagTornDown; }
    bool isReceivingTimeCritical() const { return m_receivingTimeCritical; }
    bool isSendingTimeCritical() const { return m_sendingTimeCritical; }
    // A fragment of a time-critical flow goes in the packet being built: the packet is
    // marked and the session counts as sending time-critical data for 800 ms.
    void markTimeCritical(PacketBuilder& builder);
    const Certificate* peerCertificate() const { return m_peerCertificate; }
    SessionCrypto* crypto() const { return m_crypto; }
    const DataBuffer& discriminator() const { return m_discriminator; }
    uint32_t smoothedRoundTrip() const { return m_smoothedRoundTrip; }
    uint32_t roundTripVariance() const { return m_roundTripVariance; }
    uint32_t retransmissionTimeout() const { return m_effectiveTimeout; }
    uint32_t destinationCount() const { return m_destinations.count(); }
    uint32_t useCount() const { return m_useCount; }
    RtmfpInstance& instance() const { return m_instance; }
    uint64_t congestionWindow() const { return m_congestionWindow; }
    uint64_t slowStartThreshold() const { return m_slowStartThreshold; }
    uint32_t bytesInFlight() const { return m_inFlight.total(); }
    uint64_t packetCounter() const { return m_packetCounter; }
    RecvFlow* recvFlow(uint64_t flowId) const;
    SendFlow* sendFlow(uint32_t flowId) const;

    // Opens towards the peer that `discriminator` names (none: whoever answers at the
    // destinations); only from New. The handshake is given up after 95 s.
    bool startConnect(const uint8_t* discriminator, uint32_t length);
    // Hellos go to `address` after `firstDelay` ms and then ever more slowly while the
    // session waits for an answer; duplicates and any address past 24 are ignored.
    bool addDestination(const PeerAddress& address, uint32_t firstDelay);

    // Whoever relies on the session holds a use; an open session without users closes
    // after the flowless limit, an opening one is abandoned at once.
    void addUse();
    void releaseUse();
    // An open session pings its peer now, as its keepalive does (the peer's answer, or
    // its silence, shows whether the path still holds); false when it is not open.
    bool probe();

    void close(uint32_t reason) override;
    // A control chunk under this session's keys through the startup endpoint's queue.
    bool queueControlChunk(uint8_t type, const uint8_t* body, uint32_t length);

    // What flows call. A sending flow's ID is its handle in the session's list.
    uint32_t registerSendFlow(SendFlow* flow);
    void unregisterSendFlow(uint32_t flowId);
    void scheduleFlow(SendFlow* flow, uint32_t priority);
    bool addInFlight(SendFragment* fragment);
    void removeInFlight(SendFragment* fragment);
    // The flow owes an acknowledgement, sent within 200 ms or with the next packet that
    // goes anyway; `acknowledgeNow` sends it at once.
    void needAck(RecvFlow* flow);
    void acknowledgeNow(RecvFlow* flow);
    void removeRecvFlow(uint64_t flowId);
    // The peer moved: the owners of the open flows hear of it.
    void notifyAddressChanged();

    // The congestion window after an acknowledgement: `before` is the size in flight when
    // the packet arrived.
    void updateCongestion(uint64_t before, bool lost);
    // Arms the retransmission timer for ERTO from now (also for control chunks that
    // expect an answer).
    void restartRetransmissionTimer();

    // Acknowledgements when due, then the data of the flows queued at `priority`.
    SendResult sendOn(int32_t interfaceId, uint32_t priority) override;
    SessionCrypto* decodingContext() override;
    void fillHeader(PacketBuilder& builder, bool updateActivity) override;
    void onPacket(const ReceivedPacket& packet) override;
    void onUndecodablePacket(const uint8_t* datagram, uint32_t length, const PeerAddress& source,
                             int32_t interfaceId) override;

private:
    friend class Handshake;
    class Destination;
    class KeptDatagram;

    static constexpr uint16_t kFlagKeyed = 0x0001;
    static constexpr uint16_t kFlagRoundTripMeasured = 0x0002;
    static constexpr uint16_t kFlagInitiator = 0x0004;
    static constexpr uint16_t kFlagCloseStarted = 0x0008;
    static constexpr uint16_t kFlagTornDown = 0x0010;
    static constexpr uint16_t kFlagAddressRegistered = 0x0020;
    static constexpr uint16_t kFlagPingOutstanding = 0x0040;
    static constexpr uint16_t kFlagAwaitingAck = 0x0080;
    static constexpr uint16_t kFlagAckNow = 0x0100;
    static constexpr uint16_t kFlagDataInPreviousPacket = 0x0200;
    static constexpr uint16_t kFlagMayExceedWindow = 0x0400;
    static constexpr uint16_t kFlagKeyingAcceptable = 0x0800;
    static constexpr uint16_t kFlagDiscriminatorByMatch = 0x1000;

    explicit RtmfpSession(RtmfpInstance& instance);

    bool isOpen() const { return m_state == kOpen; }
    bool cameFromPeer(const ReceivedPacket& packet) const;
    void readTimestamps(const ReceivedPacket& packet);
    void takeRoundTripSample(uint32_t roundTrip);
    // The flow, sequence and forward sequence of the latest user-data chunk of a packet.
    struct DataContext {
        bool present = false;
        uint64_t flowId = 0;
        uint64_t sequenceNumber = 0;
        uint64_t forwardSequenceNumber = 0;
        bool arrived = false;
        bool acknowledgements = false;
        uint64_t highestAcknowledged = 0;
    };
    bool handleChunk(uint8_t type, const uint8_t* body, uint32_t length, const ReceivedPacket& packet,
                     DataContext& data);
    bool onUserData(uint8_t type, const uint8_t* body, uint32_t length, DataContext& data);
    RecvFlow* newRecvFlow(uint64_t flowId, const uint8_t* options, uint32_t optionsLength, bool& malformed);
    bool onAcknowledgementChunk(uint8_t type, const uint8_t* body, uint32_t length, DataContext& data);
    bool onFlowException(const uint8_t* body, uint32_t length);
    bool onBufferProbe(const uint8_t* body, uint32_t length);
    void detectLoss(uint64_t highestAcknowledged, uint64_t before);
    bool timeCriticalActivity() const;
    void requestSendOpportunities();
    void requestAcknowledgementSend();
    bool writeAcknowledgements(PacketBuilder& builder);
    bool writeData(PacketBuilder& builder, uint32_t priority);
    void takeAllOutOfFlight();
    void closeFlows();
    static void onDelayedAck(CallbackTimer* timer, uint64_t now, void* context);
    bool onClose(const ReceivedPacket& packet);
    bool onCloseAck(const ReceivedPacket& packet);
    void onPingReply();
    // Mobility: a peer heard from a new address is asked to echo a check there first; the
    // session moves only when the echo comes back under its keys from that address.
    bool mobilityDigest(uint64_t stamp, const PeerAddress& to, uint8_t digest[32]) const;
    void sendMobilityCheck(const PeerAddress& to, int32_t interfaceId);
    void onMobilityReply(const uint8_t* body, uint32_t length, const ReceivedPacket& packet);

    // Handshake bookkeeping, driven by the handshake's steps.
    bool sameTag(const uint8_t* tag, uint32_t length) const;
    bool hasDestination(const PeerAddress& address) const;
    // The hellos end: no destination sends again.
    void stopDestinations();
    void startKeyingSender();
    void sendKeyingChunk();
    void open();
    void replayKeptDatagrams();
    void startOpenTimers();
    void withdrawRegistrations();

    void sendKeepalivePing();
    void teardown();
    void cancelTimers();
    CallbackTimer* newTimer(uint32_t firstDelay, uint32_t period,
                            void (*callback)(CallbackTimer*, uint64_t, void*));
    static void onHandshakeTimeout(CallbackTimer* timer, uint64_t now, void* context);
    static void onKeyingResend(CallbackTimer* timer, uint64_t now, void* context);
    static void onIdle(CallbackTimer* timer, uint64_t now, void* context);
    static void onKeepalive(CallbackTimer* timer, uint64_t now, void* context);
    static void onRetransmission(CallbackTimer* timer, uint64_t now, void* context);
    static void onCloseResend(CallbackTimer* timer, uint64_t now, void* context);
    static void onLingerEnd(CallbackTimer* timer, uint64_t now, void* context);
    static void onTimeCriticalQuiet(CallbackTimer* timer, uint64_t now, void* context);
    static void onTimeCriticalSendQuiet(CallbackTimer* timer, uint64_t now, void* context);
    void stopTimeCriticalSending();
    void noteTimeCritical(const ReceivedPacket& packet);
    void stopTimeCriticalReceiving();

    RtmfpInstance& m_instance;
    CryptoAdapter* m_adapter;
    State m_state = kNew;
    uint32_t m_sessionId = 0;
    uint32_t m_peerSessionId = 0;
    PeerAddress* m_peerAddress;
    int32_t m_interfaceId = -1;

    uint32_t m_silenceLimit;
    uint32_t m_flowlessLimit;
    uint32_t m_closeLinger;
    uint32_t m_keepaliveInterval;

    uint32_t m_minimumTimeout = kInitialRetransmissionTimeout;
    uint32_t m_effectiveTimeout = kInitialRetransmissionTimeout;
    uint32_t m_roundTripVariance = 0;
    uint32_t m_smoothedRoundTrip = kInitialSmoothedRoundTrip;

    uint32_t m_lastSendTime;
    uint32_t m_lastTimestampSent = UINT32_MAX;
    uint32_t m_lastEchoSent = UINT32_MAX;
    uint32_t m_lastTimestampArrival = 0;
    uint32_t m_lastTimestampReceived = 0;
    bool m_hasTimestampReceived = false;
    uint32_t m_lastEchoReceived = UINT32_MAX;

    uint32_t m_useCount = 0;
    uint64_t m_lastMobilityCheck = 0;
    uint64_t m_highestMobilityStamp = 0;

    HandleList m_destinations;
    DataBuffer m_discriminator;
    DataBuffer m_tag;
    DataBuffer m_cookie;
    DataBuffer m_ownComponent;
    DataBuffer m_peerComponent;
    // The initiator keying body of an initiator (empty while it is rebuilt), the
    // responder keying body of a responder.
    DataBuffer m_keyingChunk;
    bool m_cookieChanged = false;
    Certificate* m_peerCertificate = nullptr;
    SessionCrypto* m_crypto = nullptr;
    HandleList m_keptDatagrams;

    CallbackTimer* m_handshakeTimer = nullptr;
    CallbackTimer* m_keyingTimer = nullptr;
    uint32_t m_keyingSends = 0;
    CallbackTimer* m_idleTimer = nullptr;
    CallbackTimer* m_keepaliveTimer = nullptr;
    CallbackTimer* m_retransmissionTimer = nullptr;
    uint32_t m_retransmissionDeadline = 0;
    bool m_retransmissionArmed = false;
    uint32_t m_waitStart = 0;
    CallbackTimer* m_closeTimer = nullptr;
    CallbackTimer* m_delayedAckTimer = nullptr;
    bool m_delayedAckArmed = false;
    bool m_processingPacket = false;
    bool m_acknowledgementWanted = false;
    uint32_t m_lastAckTime = 0;
    // When a packet last carried the peer's time-critical reverse flag; never later than
    // 1600 ms before the last packet without it, so a fresh session is not time-critical.
    uint32_t m_timeCriticalReverseTime;

    uint64_t m_congestionWindow = kInitialCongestionWindow;
    uint64_t m_slowStartThreshold = kInitialSlowStartThreshold;
    uint64_t m_acknowledgedBytes = 0;
    uint32_t m_packetsSinceAck = 0;
    uint64_t m_packetCounter = 1;
    HandleList m_sendFlows;
    IntegerMap m_recvFlows;
    HandleList m_owing;
    SizedList m_inFlight;
    HandleList m_queues[RtmfpInstance::kPriorities];
    // Runs for 800 ms after each time-critical packet received; the session then counts
    // among the instance's time-critical receivers.
    CallbackTimer* m_timeCriticalTimer = nullptr;
    bool m_receivingTimeCritical = false;
    // Runs for 800 ms after each time-critical fragment sent.
    CallbackTimer* m_timeCriticalSendTimer = nullptr;
    bool m_sendingTimeCritical = false;
    CallbackTimer* m_lingerTimer = nullptr;

    uint16_t m_flags = kFlagKeyingAcceptable;
};

}  // namespace net::p2p

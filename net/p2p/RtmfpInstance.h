#pragma once
// One endpoint of the peer protocol. The instance owns the send interfaces, the
// sessions (a session's handle is its local session ID, so 0 is never one), the
// startup endpoint that answers session ID 0, the timers and the instance secrets. It
// touches no socket and no thread: the host sends its datagrams, tells it the time,
// runs its timers and receive path on the one network thread, and hands back the
// events it posts through `dispatchEvent`.

#include <sys/socket.h>

#include <cstdint>

#include "net/p2p/Packet.h"
#include "net/p2p/SessionListener.h"
#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/RefCounted.h"
#include "net/p2p/support/Timer.h"

namespace net::p2p {

class CryptoAdapter;
class FlowSignatureCodec;
class PeerAddress;
class PeerGroup;
class PeerGroupCallbacks;
class PeerGroupRegistry;
class RtmfpInstance;
class RtmfpSession;
class SendFlow;
class SessionCrypto;
class StartupEndpoint;

// What the instance needs of the outside world. Every default does nothing.
class RtmfpHost {
public:
    virtual ~RtmfpHost() = default;
    virtual uint32_t now() { return 0; }
    // The earliest timer moved before the deadline of the current wait.
    virtual void timerChanged(uint32_t /*deadline*/) {}
    // Queue `event` for `object`; it comes back through `RtmfpInstance::dispatchEvent`.
    virtual void post(uint32_t /*event*/, RefCounted* /*object*/, uintptr_t /*argument*/) {}
    virtual void wantWritable(uint32_t /*interfaceNumber*/) {}
    virtual void sendDatagram(const uint8_t* /*bytes*/, uint32_t /*length*/, const sockaddr* /*address*/,
                              socklen_t /*addressLength*/, uint32_t /*interfaceNumber*/) {}
    virtual void onClosed() {}
};

// Something that waits for its turn to put one datagram on an interface; it is asked at
// the priority it was queued at.
class RtmfpSender : public RefCounted {
public:
    enum SendResult : uint32_t { kNothingToSend = 0, kSentDone = 1, kSentMore = 2 };
    virtual SendResult sendOn(int32_t /*interfaceId*/, uint32_t /*priority*/) { return kNothingToSend; }
};

// A decrypted packet as a session or the startup endpoint gets it.
struct ReceivedPacket {
    uint32_t sessionId = 0;
    uint8_t flags = 0;
    uint16_t timestamp = 0;
    uint16_t timestampEcho = 0;
    const uint8_t* chunks = nullptr;
    uint32_t chunksLength = 0;
    const PeerAddress* source = nullptr;
    int32_t interfaceId = -1;
};

// The receiving side shared by sessions and the startup endpoint.
class PacketEndpoint : public RtmfpSender {
public:
    // The keys this endpoint's packets are decoded with; null for the default key.
    virtual SessionCrypto* decodingContext() { return nullptr; }
    virtual void onPacket(const ReceivedPacket& /*packet*/) {}
    virtual void onUndecodablePacket(const uint8_t* /*datagram*/, uint32_t /*length*/,
                                     const PeerAddress& /*source*/, int32_t /*interfaceId*/) {}
    virtual void close(uint32_t /*reason*/) {}
    // Sets the mode bits, timestamps and time-critical flags of a packet this endpoint
    // sends outside the startup mode.
    virtual void fillHeader(PacketBuilder& /*builder*/, bool /*updateActivity*/) {}
    // The startup endpoint: no handshake under way.
    virtual bool isIdle() const { return true; }
};

// Bytes per second over a sliding window of `window` ms, blended with the rate of the
// window before. Times are 32-bit ms counts; differences wrap.
class RateMeter {
public:
    explicit RateMeter(uint32_t start, uint32_t window = 5000)
        : m_window(window ? window : 1), m_start(start) {}
    double rate(uint32_t now) const;
    void count(uint64_t bytes, uint32_t now);
    uint32_t windowStart() const { return m_start; }
    uint32_t window() const { return m_window; }

private:
    uint32_t m_window;
    uint32_t m_start;
    uint64_t m_bytes = 0;
    double m_previousRate = 0;
};

class RtmfpInstance final : public RefCounted {
public:
    static constexpr uint32_t kPriorities = 8;
    static constexpr uint32_t kMaxWait = 5000;
    static constexpr uint32_t kDecodeCapacity = 8192;
    static constexpr uint32_t kSecretLength = 64;
    static constexpr uint32_t kTagLength = 32;
    static constexpr uint32_t kDefaultSilenceLimit = 120000;
    static constexpr uint32_t kDefaultFlowlessLimit = 300000;
    static constexpr uint32_t kDefaultCloseLinger = 90000;
    static constexpr uint32_t kDefaultKeepalive = 3600000;
    static constexpr uint32_t kIdleProbeDelay = 3600000;
    static constexpr uint32_t kIdleProbeRetry = 5000;

    // Events 1 to 10 are the steps of handshakes, each carrying its handshake context.
    enum Event : uint32_t {
        kEventRelease = 0,
        kEventFirstHandshakeStep = 1,
        kEventLastHandshakeStep = 10,
        kEventFlowWritable = 11,
        kEventFlowFlush = 12,
        kEventReportClosed = 13,
        kEventSessionMoved = 14,
        kLastEvent = 14
    };

    // Null without a host or adapter, or when the adapter's random source fails: an
    // instance never runs without its secret. Retains the adapter and the signature
    // codec (without one, the instance keeps a flow signature codec with the extended
    // kinds); the host must outlive the instance.
    static RtmfpInstance* create(RtmfpHost* host, CryptoAdapter* adapter,
                                 FlowSignatureCodec* codec = nullptr);
    ~RtmfpInstance() override;

    uint32_t now() const { return m_host->now(); }
    CryptoAdapter& adapter() const { return *m_adapter; }
    // Decodes the metadata of the flows peers open.
    FlowSignatureCodec& signatureCodec() const { return *m_signatureCodec; }
    RtmfpHost& host() const { return *m_host; }
    const uint8_t* secret() const { return m_secret; }
    const uint8_t* tag() const { return m_tag; }
    uint64_t seconds() const { return m_seconds; }
    bool isClosing() const { return m_closing; }

    // A timer on the instance's list; the caller holds the one reference it gets. Null
    // without a callback. With `ownsContext` the context is a counted object the timer
    // keeps.
    CallbackTimer* setTimer(uint32_t firstDelay, uint32_t period, CallbackTimer::Callback callback,
                            void* context, bool ownsContext);

    int32_t addInterface(uint32_t interfaceNumber);
    bool hasInterface(int32_t interfaceId) const { return interfaceAt(interfaceId) != nullptr; }
    // The interface after `interfaceId` (0 for the first), 0 after the last.
    int32_t nextInterface(int32_t interfaceId) const { return m_interfaces.next(interfaceId); }
    bool requestSendOpportunity(int32_t interfaceId, RtmfpSender* sender, uint32_t priority);
    // One datagram at most; true while the interface still has senders waiting.
    bool onWritable(int32_t interfaceId);
    // Sends on the interface's host number; refreshes the last write time.
    void sendDatagram(int32_t interfaceId, const uint8_t* bytes, uint32_t length, const PeerAddress& to);

    uint32_t nextTimeout(bool arm);
    void runTimers();

    void receivePacket(const uint8_t* bytes, uint32_t length, const sockaddr* source, socklen_t sourceLength,
                       int32_t interfaceId);

    // The instance's own endpoint for session ID 0.
    StartupEndpoint& startupEndpoint() const { return *m_startupEndpoint; }
    // Puts another endpoint in its place for the receive path; retained.
    void setStartupEndpoint(PacketEndpoint* endpoint);
    // A new session's handle, which is also its local session ID; -1 while closing.
    int32_t addSession(PacketEndpoint* session);
    void removeSession(int32_t sessionId);
    PacketEndpoint* session(int32_t sessionId) const;
    uint32_t sessionCount() const { return m_sessions.count(); }
    // The session after `sessionId` (0 for the first), 0 after the last.
    int32_t nextSession(int32_t sessionId) const { return m_sessions.next(sessionId); }
    // The scratch every sender (sessions, the startup endpoint) builds its packets in; one
    // packet at a time.
    PacketBuilder& packetBuilder() { return m_builder; }
    uint8_t* datagramScratch() { return m_datagram; }
    // The startup endpoint's work ended: the close may be complete.
    void startupBecameIdle() { reportClosedWhenDone(); }

    // Sending flows that wait for a session to their peer; each is offered the sessions
    // that open or are found for a peer, and hears when one of its candidates ends.
    void addWaitingFlow(SendFlow* flow);
    void removeWaitingFlow(SendFlow* flow);
    void offerSession(RtmfpSession* session, RtmfpSession* alternative, const PeerAddress* address);
    void sessionEnded(RtmfpSession* session);

    // The owner of flows that no other owner claims; the instance keeps a silent one
    // until it is given another, which must outlive it.
    void setListener(SessionListener* listener) { m_listener = listener ? listener : &m_silentListener; }
    SessionListener& listener() const { return *m_listener; }
    // The owner of incoming group flows; without one they are refused. It must outlive
    // the instance or be cleared first.
    void setGroupListener(SessionListener* listener) { m_groupListener = listener; }
    SessionListener* groupListener() const { return m_groupListener; }

    // Joins the group of that id (its bytes, the zero-terminated text's without the zero);
    // `key` (or null for an open group) keys the proofs of its join requests. Null when
    // the group is joined already. The registry of groups, made on the first join, owns
    // the incoming group flows from then on.
    PeerGroup* joinGroup(const char* groupIdText, const char* keyText, PeerGroupCallbacks* callbacks,
                         void* context);
    PeerGroupRegistry* groupRegistry() const { return m_groupRegistry; }

    // Sessions that heard time-critical data within the last 800 ms.
    void countTimeCriticalReceiver(bool started) { m_timeCriticalReceivers += started ? 1 : -1; }
    int32_t timeCriticalReceivers() const { return m_timeCriticalReceivers; }
    // Sessions that sent time-critical data within the last 800 ms.
    void countTimeCriticalSender(bool started) { m_timeCriticalSenders += started ? 1 : -1; }
    int32_t timeCriticalSenders() const { return m_timeCriticalSenders; }

    void setSilenceLimit(uint32_t ms) { m_silenceLimit = ms ? ms : kDefaultSilenceLimit; }
    void setKeepaliveInterval(uint32_t ms) { m_keepaliveInterval = ms ? ms : kDefaultKeepalive; }
    uint32_t silenceLimit() const { return m_silenceLimit; }
    uint32_t keepaliveInterval() const { return m_keepaliveInterval; }
    uint32_t flowlessLimit() const { return m_flowlessLimit; }
    uint32_t closeLinger() const { return m_closeLinger; }

    // After a network change: every open session pings its peer. The number pinged.
    uint32_t probeOpenSessions();

    void close(uint32_t reason);
    // With `retain` the object is kept until event 0 comes back for it.
    void postEvent(uint32_t event, RefCounted* object, bool retain, uintptr_t argument = 0);
    void dispatchEvent(uint32_t event, RefCounted* object);
    uint32_t pendingEventCount() const { return m_pendingEvents.count(); }

private:
    class Timers;
    class Interface;

    RtmfpInstance(RtmfpHost* host, CryptoAdapter* adapter, FlowSignatureCodec* codec);
    Interface* interfaceAt(int32_t interfaceId) const;
    void reportClosedWhenDone();
    void onEarliestTimerChanged();
    static void onSecond(CallbackTimer* timer, uint64_t now, void* context);
    static void onIdleProbe(CallbackTimer* timer, uint64_t now, void* context);

    RtmfpHost* m_host;
    CryptoAdapter* m_adapter;
    FlowSignatureCodec* m_signatureCodec;
    Timers* m_timers;
    HandleList m_interfaces;
    HandleList m_sessions;
    HandleList m_pendingEvents;
    HandleList m_waitingFlows;
    PacketEndpoint* m_startup = nullptr;
    StartupEndpoint* m_startupEndpoint = nullptr;
    CallbackTimer* m_secondTimer = nullptr;
    CallbackTimer* m_idleProbeTimer = nullptr;
    uint8_t m_secret[kSecretLength] = {};
    uint8_t m_tag[kTagLength] = {};
    uint64_t m_seconds = 0;
    uint8_t m_decoded[kDecodeCapacity];
    PacketBuilder m_builder;
    uint8_t m_datagram[kMaxDatagram];
    uint32_t m_lastWrite = 0;
    uint32_t m_silenceLimit = kDefaultSilenceLimit;
    uint32_t m_flowlessLimit = kDefaultFlowlessLimit;
    uint32_t m_closeLinger = kDefaultCloseLinger;
    uint32_t m_keepaliveInterval = kDefaultKeepalive;
    int32_t m_timeCriticalReceivers = 0;
    int32_t m_timeCriticalSenders = 0;
    SessionListener m_silentListener;
    SessionListener* m_listener = &m_silentListener;
    SessionListener* m_groupListener = nullptr;
    PeerGroupRegistry* m_groupRegistry = nullptr;
    bool m_pollArmed = false;
    uint32_t m_pollDeadline = 0;
    bool m_closing = false;
    bool m_closedReported = false;
};

}  // namespace net::p2p

/*
 * Turns incoming startup packets into handshake steps and drains a queue of single-chunk packets.
 * Hellos, direct or forwarded, meet in answerHello, which replies with a cookie; a keying chunk
 * must bring a valid cookie back before Handshake takes it over. Replies go through queueChunk,
 * which stores one entry per interface and asks the instance for a send opportunity; sendOn then
 * builds at most one packet per call. The queue is the only state that changes here between calls.
 */
#include "net/p2p/StartupEndpoint.h"

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/Handshake.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/PeerAddress.h"

namespace net::p2p {

// One chunk bound to one interface. It holds a reference to its session, so the header and keys
// can still be had when the packet is finally built.
class StartupEndpoint::QueuedChunk final : public RefCounted {
public:
    QueuedChunk(PacketEndpoint* session, uint32_t receiver, int32_t interfaceId, uint8_t type, bool startup)
        : session(retain(session)),
          receiver(receiver),
          interfaceId(interfaceId),
          type(type),
          startup(startup) {}
    ~QueuedChunk() override {
        release(session);
        release(to);
    }
    PacketEndpoint* session;
    uint32_t receiver;
    int32_t interfaceId;
    uint8_t type;
    bool startup;
    // Filled in after construction and owned by the entry, which releases it in its destructor.
    PeerAddress* to = nullptr;
    DataBuffer body;
};

// True when at least one copy was queued, so with a negative interface some copies may be missing.
// An explicit interface runs the loop once, and one the instance lacks queues nothing.
bool StartupEndpoint::queueChunk(uint8_t type, const uint8_t* body, uint32_t length, PacketEndpoint* session,
                                 uint32_t receiverSessionId, int32_t interfaceId, const PeerAddress& to,
                                 bool startup) {
    // The chunk must fit a control packet whole.
    if ((!body && length) || length + 3 > kControlChunkArea) return false;
    bool queued = false;
    for (int32_t face = interfaceId < 0 ? m_instance.nextInterface(0) : interfaceId; face > 0;
         face = interfaceId < 0 ? m_instance.nextInterface(face) : 0) {
        if (!m_instance.hasInterface(face)) break;
        Adopted<QueuedChunk> chunk(new QueuedChunk(session, receiverSessionId, face, type, startup));
        chunk->to = new PeerAddress;
        if (!chunk->to->copyFrom(&to) || (length && !chunk->body.append(body, length))) continue;
        // The |= calls queueOne for every interface; a short-circuiting || would stop queueing
        // after the first success.
        queued |= queueOne(chunk.get());
    }
    return queued;
}

// The chunk enters the queue before the opportunity is requested, so sendOn can find it; when the
// append fails, nothing is requested.
bool StartupEndpoint::queueOne(QueuedChunk* chunk) {
    if (m_queue.append(chunk) < 0) return false;
    m_instance.requestSendOpportunity(chunk->interfaceId, this, kPriority);
    return true;
}

RtmfpSender::SendResult StartupEndpoint::sendOn(int32_t interfaceId, uint32_t) {
    // Chunks are only queued for interfaces the instance has, and it never drops one.
    int32_t handle = m_queue.next(0);
    while (handle > 0 && static_cast<QueuedChunk*>(m_queue.objectAt(handle))->interfaceId != interfaceId)
        handle = m_queue.next(handle);
    if (handle <= 0) return kNothingToSend;

    // The extra reference keeps the chunk alive once the queue gives up its own. Removing it
    // before the packet is built means a chunk that cannot be built is dropped instead of blocking
    // those behind it.
    Adopted<QueuedChunk> chunk(retain(static_cast<QueuedChunk*>(m_queue.objectAt(handle))));
    m_queue.remove(handle);
    // Startup chunks travel under the default key; a session's control chunks under its own
    // keys, with its header.
    bool ofSession = chunk->session && !chunk->startup;
    PacketBuilder& builder = m_instance.packetBuilder();
    builder.beginPacket(kControlChunkArea, chunk->startup);
    // A session writes its own header; other packets get a timestamp in units of 4 ms, cut to 16
    // bits. At 300000 ms that is 75000, which wraps to 9464.
    if (ofSession)
        chunk->session->fillHeader(builder, true);
    else
        builder.setTimestamp(uint16_t(m_instance.now() / 4));
    uint32_t length = 0;
    uint8_t* datagram = m_instance.datagramScratch();
    if (builder.beginChunk(chunk->type) && builder.appendToChunk(chunk->body.bytes(), chunk->body.length())) {
        SessionCrypto* keys = ofSession ? chunk->session->decodingContext() : nullptr;
        length = builder.finishPacket(m_instance.adapter(), keys, chunk->receiver, datagram);
    }
    if (length) m_instance.sendDatagram(interfaceId, datagram, length, *chunk->to);

    // Entries for all interfaces share the queue, so it is searched for another one for this
    // interface; a plain count would also include chunks that sendOn cannot send here.
    bool more = false;
    for (int32_t h = m_queue.next(0); h > 0 && !more; h = m_queue.next(h))
        more = static_cast<QueuedChunk*>(m_queue.objectAt(h))->interfaceId == interfaceId;
    if (!m_queue.count()) m_instance.startupBecameIdle();
    // Even when this packet failed to build, kSentMore is returned if chunks remain for the
    // interface, so they still get their turn.
    if (!length) return more ? kSentMore : kNothingToSend;
    return more ? kSentMore : kSentDone;
}

// Chunks are handled in order until a handler returns false, which drops the rest of the packet.
// Unknown chunk types count as handled and are skipped.
void StartupEndpoint::onPacket(const ReceivedPacket& packet) {
    if ((packet.flags & kModeMask) != kModeStartup) return;
    ChunkReader reader(packet.chunks, packet.chunksLength);
    uint8_t type;
    const uint8_t* body;
    uint32_t length;
    while (reader.next(type, body, length)) {
        bool handled = true;
        switch (type) {
            case kChunkInitiatorHello:
                handled = onInitiatorHello(body, length, packet);
                break;
            case kChunkInitiatorKeying:
                handled = onInitiatorKeying(body, length, packet);
                break;
            case kChunkResponderHello:
                handled = Handshake::onResponderHello(m_instance, body, length, packet);
                break;
            case kChunkRedirect:
                handled = Handshake::onRedirect(m_instance, body, length, packet);
                break;
            default:
                break;
        }
        if (!handled) return;
    }
}

bool StartupEndpoint::onInitiatorHello(const uint8_t* body, uint32_t length, const ReceivedPacket& packet) {
    InitiatorHello hello;
    if (m_instance.isClosing() || !parseInitiatorHello(body, length, hello)) return false;
    return answerHello(hello, *packet.source, packet.interfaceId);
}

// The requester's address comes from the chunk body, because the packet itself came from whoever
// forwarded it. Its receiving interface says nothing about how to reach the requester, hence the
// -1.
bool StartupEndpoint::onForwardedHello(const uint8_t* body, uint32_t length) {
    ForwardedHello forwarded;
    Adopted<PeerAddress> requester(new PeerAddress);
    if (m_instance.isClosing() || !parseForwardedHello(body, length, forwarded, *requester.get()))
        return false;
    return answerHello({forwarded.discriminator, forwarded.tag}, *requester.get(), -1);
}

// A hello that names another peer returns true without an answer, so the chunks after it are still
// read; a wrong tag length or a failure to build or queue the answer returns false.
bool StartupEndpoint::answerHello(const InitiatorHello& hello, const PeerAddress& requester,
                                  int32_t interfaceId) {
    if (hello.tag.length != kHelloTagLength) return false;
    CryptoAdapter& adapter = m_instance.adapter();
    if (!adapter.discriminatorNamesMe(hello.discriminator.bytes, hello.discriminator.length)) return true;
    uint8_t cookie[kCookieLength];
    DataBuffer certificate, answer;
    // The cookie depends on the time window, the requester's address and the instance's secret and
    // tag. onInitiatorKeying checks it from the same inputs, so no record of the hello is needed.
    // The integer division gives one number for all seconds of a window.
    if (!makeCookie(m_instance.seconds() / kCookieWindowSeconds, requester, m_instance.secret(),
                    m_instance.tag(), cookie) ||
        !adapter.ownCertificate(certificate) ||
        !buildResponderHello(hello.tag, {cookie, kCookieLength}, {certificate.bytes(), certificate.length()},
                             answer))
        return false;
    return queueChunk(kChunkResponderHello, answer.bytes(), answer.length(), nullptr, 0, interfaceId,
                      requester, true);
}

// A valid cookie leads on to Handshake, an expired one of this instance to a cookie change, and a
// foreign one to silence. The last returns true, so later chunks are still read.
bool StartupEndpoint::onInitiatorKeying(const uint8_t* body, uint32_t length, const ReceivedPacket& packet) {
    InitiatorKeying keying;
    if (!parseInitiatorKeying(body, length, keying)) return false;
    if (m_instance.isClosing()) return true;
    const PeerAddress& sender = *packet.source;
    if (cookieIsValid(keying.cookie.bytes, keying.cookie.length, m_instance.seconds(), sender,
                      m_instance.secret(), m_instance.tag()))
        return Handshake::onInitiatorKeying(m_instance, keying, body, length, packet);
    // A cookie of ours from an older window: the initiator gets a fresh one.
    if (!cookieCarriesTag(keying.cookie.bytes, keying.cookie.length, m_instance.tag())) return true;
    uint8_t cookie[kCookieLength];
    DataBuffer change;
    // The body holds the cookie the initiator sent, then its replacement, made for the address
    // this packet came from.
    if (!makeCookie(m_instance.seconds() / kCookieWindowSeconds, sender, m_instance.secret(),
                    m_instance.tag(), cookie) ||
        !appendCounted(keying.cookie, change) || !change.append(cookie, kCookieLength))
        return false;
    // Unlike a hello, the keying chunk carries the initiator's session ID, so the answer is
    // addressed to it instead of to 0. There is no session on this side yet, hence the null and
    // the startup key.
    return queueChunk(kChunkCookieChange, change.bytes(), change.length(), nullptr, keying.sessionId,
                      packet.interfaceId, sender, true);
}

}  // namespace net::p2p

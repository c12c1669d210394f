#pragma once
// The datagrams of the peer transport: a scrambled receiver session ID, then the body
// encrypted by the crypto adapter. The decrypted body is a flags byte, optional
// timestamp and timestamp echo, then chunks (type, 16-bit length, body) and padding.
// Also the bodies of the handshake chunks and the responder's cookies.

#include <cstdint>

#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/PeerAddress.h"

namespace net::p2p {

class CryptoAdapter;
class SessionCrypto;

constexpr uint32_t kMaxPacketBody = 8188;
constexpr uint32_t kMaxDatagram = 4 + kMaxPacketBody;
constexpr uint32_t kSessionChunkArea = 1195;
constexpr uint32_t kControlChunkArea = 5000;

enum PacketFlags : uint8_t {
    kTimeCritical = 0x80,
    kTimeCriticalReverse = 0x40,
    kHasTimestamp = 0x08,
    kHasTimestampEcho = 0x04,
    kModeMask = 0x03,
    kModeInitiator = 1,
    kModeResponder = 2,
    kModeStartup = 3,
};

enum ChunkType : uint8_t {
    kChunkPing = 0x01,
    kChunkClose = 0x0c,
    kChunkForwardedHello = 0x0f,
    kChunkUserData = 0x10,
    kChunkNextUserData = 0x11,
    kChunkBufferProbe = 0x18,
    kChunkInitiatorHello = 0x30,
    kChunkInitiatorKeying = 0x38,
    kChunkPingReply = 0x41,
    kChunkCloseAck = 0x4c,
    kChunkBitmapAck = 0x50,
    kChunkRangeAck = 0x51,
    kChunkFlowException = 0x5e,
    kChunkResponderHello = 0x70,
    kChunkRedirect = 0x71,
    kChunkResponderKeying = 0x78,
    kChunkCookieChange = 0x79,
};

// Byte i of the header is S[i] ^ E[i] ^ E[i + 4], S the session ID least significant
// byte first and E the datagram from offset 4, missing bytes counting as 0.
uint32_t sessionIdOf(const uint8_t* datagram, uint32_t length);
void writeSessionId(uint8_t* datagram, uint32_t length, uint32_t sessionId);

// A decrypted body's header; false when the body is too short for its flags.
struct PacketHeader {
    uint8_t flags = 0;
    uint16_t timestamp = 0;
    uint16_t timestampEcho = 0;
    uint32_t chunksOffset = 0;
};
bool readPacketHeader(const uint8_t* body, uint32_t length, PacketHeader& header);

// Walks the chunks of a body; stops where fewer than 3 bytes remain or a chunk's length
// runs past the end.
class ChunkReader {
public:
    ChunkReader(const uint8_t* chunks, uint32_t length) : m_cursor(chunks), m_end(chunks + length) {}
    bool next(uint8_t& type, const uint8_t*& body, uint32_t& length);

private:
    const uint8_t* m_cursor;
    const uint8_t* m_end;
};

// Builds one packet: the flags and timestamps, the chunks, then encryption and the
// scrambled session ID. The chunk area is held to the limit given at the start.
class PacketBuilder {
public:
    void beginPacket(uint32_t limit, bool startup);
    uint8_t& flags() { return m_flags; }
    void setTimestamp(uint16_t value) { m_timestamp = value, m_flags |= kHasTimestamp; }
    void setTimestampEcho(uint16_t value) { m_echo = value, m_flags |= kHasTimestampEcho; }
    bool appendBytes(const void* bytes, uint32_t length);
    bool beginChunk(uint32_t type);
    bool appendToChunk(const void* bytes, uint32_t length);
    bool appendVluToChunk(uint64_t value);
    uint32_t chunkLength() const;
    void abandonChunk();
    // Where the chunk area ends now; `rewindTo` drops every chunk begun after that mark.
    uint32_t mark() const { return m_length; }
    void rewindTo(uint32_t mark);
    // The datagram into `out` (kMaxDatagram bytes); its length, 0 on failure.
    uint32_t finishPacket(CryptoAdapter& adapter, SessionCrypto* context, uint32_t receiverSessionId,
                          uint8_t* out);

private:
    bool room(uint32_t length) const { return m_length + length <= m_limit; }
    uint8_t m_chunks[kMaxPacketBody];
    uint32_t m_length = 0;
    uint32_t m_limit = 0;
    int64_t m_chunkStart = -1;
    uint8_t m_flags = 0;
    uint16_t m_timestamp = 0;
    uint16_t m_echo = 0;
};

// Decrypts a datagram for `context` and gives its header and chunks; false when it is
// not a packet under that context.
bool openPacket(CryptoAdapter& adapter, SessionCrypto* context, const uint8_t* datagram, uint32_t length,
                uint8_t* scratch, PacketHeader& header, const uint8_t*& chunks, uint32_t& chunksLength);

// A byte string inside a chunk.
struct Span {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
};

// Handshake chunk bodies. Each parser takes the whole body and fails on a malformed one.
struct InitiatorHello {
    Span discriminator;
    Span tag;
};
bool parseInitiatorHello(const uint8_t* body, uint32_t length, InitiatorHello& hello);
bool buildInitiatorHello(const Span& discriminator, const Span& tag, DataBuffer& out);

// A hello that an open session passes on for a requester at `replyAddress`.
struct ForwardedHello {
    Span discriminator;
    Span tag;
};
bool parseForwardedHello(const uint8_t* body, uint32_t length, ForwardedHello& hello,
                         PeerAddress& replyAddress);

struct ResponderHello {
    Span tag;
    Span cookie;
    Span certificate;
};
bool parseResponderHello(const uint8_t* body, uint32_t length, ResponderHello& hello);
bool buildResponderHello(const Span& tag, const Span& cookie, const Span& certificate, DataBuffer& out);

// A redirect's addresses are read one at a time with `nextRedirectAddress`.
struct Redirect {
    Span tag;
    Span addresses;
};
bool parseRedirect(const uint8_t* body, uint32_t length, Redirect& redirect);
// Reads the address at `offset` of the list and moves past it; false at the end or on a
// truncated address.
bool nextRedirectAddress(const Redirect& redirect, uint32_t& offset, PeerAddress& address);

struct InitiatorKeying {
    uint32_t sessionId = 0;
    Span cookie;
    Span certificate;
    Span component;
    Span signature;
    uint32_t signedLength = 0;  // the body without the signature
};
bool parseInitiatorKeying(const uint8_t* body, uint32_t length, InitiatorKeying& keying);

struct ResponderKeying {
    uint32_t sessionId = 0;
    Span component;
    Span signature;
    uint32_t signedLength = 0;
};
bool parseResponderKeying(const uint8_t* body, uint32_t length, ResponderKeying& keying);

struct CookieChange {
    Span oldCookie;
    Span newCookie;
};
bool parseCookieChange(const uint8_t* body, uint32_t length, CookieChange& change);

// Session IDs in keying chunks: 4 bytes, least significant first.
bool appendSessionId(uint32_t sessionId, DataBuffer& out);
// A VLU length, then the bytes.
bool appendCounted(const Span& bytes, DataBuffer& out);

constexpr uint32_t kCookieLength = 64;
constexpr uint32_t kCookieWindowSeconds = 75;
// SHA-256 over the window number, the requester's address bytes and port and the
// secret, followed by the tag.
bool makeCookie(uint64_t window, const PeerAddress& requester, const uint8_t secret[64],
                const uint8_t tag[32], uint8_t cookie[kCookieLength]);
// Valid in the window it was made for and in the one after.
bool cookieIsValid(const uint8_t* cookie, uint32_t length, uint64_t seconds, const PeerAddress& requester,
                   const uint8_t secret[64], const uint8_t tag[32]);
// A cookie of this instance's making by its tag, whatever its window.
bool cookieCarriesTag(const uint8_t* cookie, uint32_t length, const uint8_t tag[32]);

}  // namespace net::p2p

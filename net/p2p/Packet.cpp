/*
 * Reads and writes the packets of the transport. On the way in, openPacket decrypts everything
 * after the four ID bytes into the caller's scratch buffer, ChunkReader splits what follows the
 * header, and the parsers cut handshake bodies into spans. Spans copy nothing, so the buffer
 * behind them has to outlive them. On the way out a PacketBuilder goes through beginPacket,
 * beginChunk, the append calls and finishPacket, in that order. Cookies are not stored:
 * cookieIsValid computes them again from the secret and the requester's address.
 */
#include "net/p2p/Packet.h"

#include <cstring>
#include <initializer_list>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/support/Sha256.h"
#include "net/p2p/support/Vlu.h"
#include "net/p2p/support/Wipe.h"

namespace net::p2p {

namespace {
namespace packet_fields {

// The mask comes from the encrypted body, so it exists only once that body is in place. XOR undoes
// itself, which lets sessionIdOf and writeSessionId share it. In a datagram of 6 bytes, byte 1 is
// masked with datagram[5] alone, since datagram[9] does not exist.
uint8_t scrambleByte(const uint8_t* datagram, uint32_t length, uint32_t i) {
    uint8_t low = 4 + i < length ? datagram[4 + i] : 0;
    uint8_t high = 8 + i < length ? datagram[8 + i] : 0;
    return low ^ high;
}

// Reads a VLU length and that many bytes; false when they run past `end`.
bool readCounted(const uint8_t*& cursor, const uint8_t* end, Span& span) {
    uint64_t length = 0;
    uint32_t used = readVLU(cursor, length, end);
    // The room is found by subtraction and compared in 64 bits, so a huge length cannot wrap past
    // the check and the narrowing below loses nothing. With 5 bytes left and a one-byte length, 4
    // passes and 5 fails. The cursor moves only on success.
    if (!used || length > static_cast<uint64_t>(end - cursor - used)) return false;
    span.bytes = cursor + used;
    span.length = static_cast<uint32_t>(length);
    cursor = span.bytes + span.length;
    return true;
}

// The caller has to check that four bytes are there. The top byte is widened first because
// shifting 0x80 or more by 24 would reach the sign bit of an int.
uint32_t readSessionId(const uint8_t* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace packet_fields
}  // namespace

uint32_t sessionIdOf(const uint8_t* datagram, uint32_t length) {
    if (length < 4) return 0;
    uint32_t id = 0;
    for (uint32_t i = 0; i < 4; ++i)
        id |= static_cast<uint32_t>(datagram[i] ^ packet_fields::scrambleByte(datagram, length, i))
              << (8 * i);
    return id;
}

void writeSessionId(uint8_t* datagram, uint32_t length, uint32_t sessionId) {
    if (length < 4) return;
    for (uint32_t i = 0; i < 4; ++i)
        datagram[i] =
            static_cast<uint8_t>(sessionId >> (8 * i)) ^ packet_fields::scrambleByte(datagram, length, i);
}

bool readPacketHeader(const uint8_t* body, uint32_t length, PacketHeader& header) {
    if (!body || length < 1) return false;
    header = PacketHeader();
    header.flags = body[0];
    uint32_t offset = 1;
    if (header.flags & kHasTimestamp) {
        if (length < offset + 2) return false;
        header.timestamp = static_cast<uint16_t>((body[offset] << 8) | body[offset + 1]);
        offset += 2;
    }
    if (header.flags & kHasTimestampEcho) {
        if (length < offset + 2) return false;
        header.timestampEcho = static_cast<uint16_t>((body[offset] << 8) | body[offset + 1]);
        offset += 2;
    }
    // 1 without timestamps, 3 with one of them, 5 with both.
    header.chunksOffset = offset;
    return true;
}

bool ChunkReader::next(uint8_t& type, const uint8_t*& body, uint32_t& length) {
    if (m_end - m_cursor < 3) return false;
    uint32_t size = (m_cursor[1] << 8) | m_cursor[2];
    // A chunk may end exactly at the end: with 7 bytes left, a size of 4 fits and 5 does not.
    // Moving the cursor to the end makes later calls fail too instead of reading the same bytes
    // again.
    if (size > static_cast<uint32_t>(m_end - m_cursor - 3)) {
        m_cursor = m_end;
        return false;
    }
    type = m_cursor[0];
    body = m_cursor + 3;
    length = size;
    m_cursor += 3 + size;
    return true;
}

void PacketBuilder::beginPacket(uint32_t limit, bool startup) {
    m_length = 0;
    // Five bytes are held back for the largest header, one of flags and two for each timestamp, so
    // that finishPacket can put header and chunks together in a buffer of kMaxPacketBody bytes.
    m_limit = limit < kMaxPacketBody - 5 ? limit : kMaxPacketBody - 5;
    m_chunkStart = -1;
    m_flags = startup ? (kHasTimestamp | kModeStartup) : kHasTimestamp;
    m_timestamp = 0;
    m_echo = 0;
}

bool PacketBuilder::appendBytes(const void* bytes, uint32_t length) {
    if (!room(length) || (!bytes && length)) return false;
    if (length) std::memcpy(m_chunks + m_length, bytes, length);
    m_length += length;
    return true;
}

bool PacketBuilder::beginChunk(uint32_t type) {
    if (type > 255 || !room(3)) return false;
    // The former chunk needs no closing, since appendToChunk kept its length up to date. The zero
    // length written here makes a chunk without a body valid as it stands.
    m_chunkStart = m_length;
    m_chunks[m_length] = static_cast<uint8_t>(type);
    m_chunks[m_length + 1] = 0;
    m_chunks[m_length + 2] = 0;
    m_length += 3;
    return true;
}

bool PacketBuilder::appendToChunk(const void* bytes, uint32_t length) {
    if (m_chunkStart < 0 || !appendBytes(bytes, length)) return false;
    uint32_t size = chunkLength();
    if (size > 0xffff) return false;
    m_chunks[m_chunkStart + 1] = static_cast<uint8_t>(size >> 8);
    m_chunks[m_chunkStart + 2] = static_cast<uint8_t>(size);
    return true;
}

bool PacketBuilder::appendVluToChunk(uint64_t value) {
    uint8_t encoded[kMaxVluLength];
    return appendToChunk(encoded, writeVLU(value, encoded));
}

uint32_t PacketBuilder::chunkLength() const {
    return m_chunkStart < 0 ? 0 : m_length - static_cast<uint32_t>(m_chunkStart) - 3;
}

void PacketBuilder::abandonChunk() {
    if (m_chunkStart < 0) return;
    m_length = static_cast<uint32_t>(m_chunkStart);
    m_chunkStart = -1;
}

void PacketBuilder::rewindTo(uint32_t mark) {
    if (mark > m_length) return;
    m_length = mark;
    // The open chunk may have begun past the mark, so appendToChunk refuses until beginChunk is
    // called again.
    m_chunkStart = -1;
}

uint32_t PacketBuilder::finishPacket(CryptoAdapter& adapter, SessionCrypto* context,
                                     uint32_t receiverSessionId, uint8_t* out) {
    uint8_t plain[kMaxPacketBody];
    uint32_t length = 0;
    plain[length++] = m_flags;
    if (m_flags & kHasTimestamp) {
        plain[length++] = static_cast<uint8_t>(m_timestamp >> 8);
        plain[length++] = static_cast<uint8_t>(m_timestamp);
    }
    if (m_flags & kHasTimestampEcho) {
        plain[length++] = static_cast<uint8_t>(m_echo >> 8);
        plain[length++] = static_cast<uint8_t>(m_echo);
    }
    std::memcpy(plain + length, m_chunks, m_length);
    length += m_length;
    // The body goes behind the four ID bytes, and the ID is written last because its mask is taken
    // from the encrypted bytes.
    uint32_t body = adapter.encodePacket(context, plain, length, out + 4, kMaxPacketBody);
    if (!body) return 0;
    writeSessionId(out, body + 4, receiverSessionId);
    m_chunkStart = -1;
    return body + 4;
}

bool openPacket(CryptoAdapter& adapter, SessionCrypto* context, const uint8_t* datagram, uint32_t length,
                uint8_t* scratch, PacketHeader& header, const uint8_t*& chunks, uint32_t& chunksLength) {
    if (!datagram || length < 4 || length > kMaxDatagram) return false;
    uint32_t body = adapter.decodePacket(context, datagram + 4, length - 4, scratch);
    // readPacketHeader has checked the offset against the body, so the subtraction below cannot
    // wrap. The chunks point into scratch and last only until it is reused.
    if (!body || !readPacketHeader(scratch, body, header)) return false;
    chunks = scratch + header.chunksOffset;
    chunksLength = body - header.chunksOffset;
    return true;
}

bool parseInitiatorHello(const uint8_t* body, uint32_t length, InitiatorHello& hello) {
    const uint8_t* cursor = body;
    const uint8_t* end = body + length;
    if (!packet_fields::readCounted(cursor, end, hello.discriminator)) return false;
    hello.tag.bytes = cursor;
    // The tag has no length of its own: it is whatever follows the discriminator, and may be
    // empty.
    hello.tag.length = static_cast<uint32_t>(end - cursor);
    return true;
}

bool parseForwardedHello(const uint8_t* body, uint32_t length, ForwardedHello& hello,
                         PeerAddress& replyAddress) {
    const uint8_t* cursor = body;
    const uint8_t* end = body + length;
    if (!packet_fields::readCounted(cursor, end, hello.discriminator) || cursor == end) return false;
    uint32_t used = replyAddress.readWire(cursor, end);
    if (!used) return false;
    cursor += used;
    hello.tag.bytes = cursor;
    hello.tag.length = static_cast<uint32_t>(end - cursor);
    return true;
}

bool appendCounted(const Span& bytes, DataBuffer& out) {
    uint32_t before = out.length();
    if (appendVLU(bytes.length, &out) && (!bytes.length || out.append(bytes.bytes, bytes.length)))
        return true;
    // Takes back a length already written, so that a failed call leaves no count without its
    // bytes.
    out.setLength(before);
    return false;
}

bool buildInitiatorHello(const Span& discriminator, const Span& tag, DataBuffer& out) {
    return appendCounted(discriminator, out) && out.append(tag.bytes, tag.length);
}

bool parseResponderHello(const uint8_t* body, uint32_t length, ResponderHello& hello) {
    const uint8_t* cursor = body;
    const uint8_t* end = body + length;
    if (!packet_fields::readCounted(cursor, end, hello.tag) ||
        !packet_fields::readCounted(cursor, end, hello.cookie))
        return false;
    hello.certificate.bytes = cursor;
    hello.certificate.length = static_cast<uint32_t>(end - cursor);
    return true;
}

bool buildResponderHello(const Span& tag, const Span& cookie, const Span& certificate, DataBuffer& out) {
    return appendCounted(tag, out) && appendCounted(cookie, out) &&
           out.append(certificate.bytes, certificate.length);
}

bool parseRedirect(const uint8_t* body, uint32_t length, Redirect& redirect) {
    const uint8_t* cursor = body;
    const uint8_t* end = body + length;
    if (!packet_fields::readCounted(cursor, end, redirect.tag)) return false;
    redirect.addresses.bytes = cursor;
    redirect.addresses.length = static_cast<uint32_t>(end - cursor);
    return true;
}

// Callers start with an offset of 0 and loop. It moves only after a whole address was read, so an
// offset still short of the list's length after false marks a truncated entry.
bool nextRedirectAddress(const Redirect& redirect, uint32_t& offset, PeerAddress& address) {
    if (offset >= redirect.addresses.length) return false;
    const uint8_t* start = redirect.addresses.bytes + offset;
    uint32_t used = address.readWire(start, redirect.addresses.bytes + redirect.addresses.length);
    if (!used) return false;
    offset += used;
    return true;
}

bool parseInitiatorKeying(const uint8_t* body, uint32_t length, InitiatorKeying& keying) {
    if (length < 4) return false;
    const uint8_t* end = body + length;
    keying.sessionId = packet_fields::readSessionId(body);
    if (!keying.sessionId) return false;
    const uint8_t* cursor = body + 4;
    if (!packet_fields::readCounted(cursor, end, keying.cookie) ||
        !packet_fields::readCounted(cursor, end, keying.certificate) ||
        !packet_fields::readCounted(cursor, end, keying.component))
        return false;
    // Covers the ID and the three counted fields with their length prefixes. With a cookie of 64
    // bytes, a certificate of 100 and a component of 128 that is 4 + 65 + 101 + 130 = 300, as 128
    // needs a two-byte length.
    keying.signedLength = static_cast<uint32_t>(cursor - body);
    keying.signature.bytes = cursor;
    keying.signature.length = static_cast<uint32_t>(end - cursor);
    return true;
}

bool parseResponderKeying(const uint8_t* body, uint32_t length, ResponderKeying& keying) {
    if (length < 4) return false;
    const uint8_t* end = body + length;
    keying.sessionId = packet_fields::readSessionId(body);
    const uint8_t* cursor = body + 4;
    if (!packet_fields::readCounted(cursor, end, keying.component)) return false;
    keying.signedLength = static_cast<uint32_t>(cursor - body);
    keying.signature.bytes = cursor;
    keying.signature.length = static_cast<uint32_t>(end - cursor);
    return true;
}

bool parseCookieChange(const uint8_t* body, uint32_t length, CookieChange& change) {
    const uint8_t* cursor = body;
    const uint8_t* end = body + length;
    if (!packet_fields::readCounted(cursor, end, change.oldCookie)) return false;
    change.newCookie.bytes = cursor;
    change.newCookie.length = static_cast<uint32_t>(end - cursor);
    return true;
}

bool appendSessionId(uint32_t sessionId, DataBuffer& out) {
    uint8_t bytes[4] = {static_cast<uint8_t>(sessionId), static_cast<uint8_t>(sessionId >> 8),
                        static_cast<uint8_t>(sessionId >> 16), static_cast<uint8_t>(sessionId >> 24)};
    return out.append(bytes, 4);
}

// The digest fills the first 32 bytes and the tag is copied behind it, outside the hash. Window
// and port are hashed as they lie in memory, so a cookie matches only between machines of the same
// byte order. When a hash step fails, the cookie is incomplete and must not be used.
bool makeCookie(uint64_t window, const PeerAddress& requester, const uint8_t secret[64],
                const uint8_t tag[32], uint8_t cookie[kCookieLength]) {
    uint32_t port = requester.port();
    Sha256 hash;
    bool ok =
        hash.update(&window, sizeof window) &&
        (!requester.addressLength() || hash.update(requester.addressBytes(), requester.addressLength())) &&
        hash.update(&port, sizeof port) && hash.update(secret, 64) && hash.finish(cookie);
    if (ok) std::memcpy(cookie + kSha256DigestLength, tag, 32);
    return ok;
}

bool cookieIsValid(const uint8_t* cookie, uint32_t length, uint64_t seconds, const PeerAddress& requester,
                   const uint8_t secret[64], const uint8_t tag[32]) {
    if (!cookie || length != kCookieLength) return false;
    uint64_t window = seconds / kCookieWindowSeconds;
    // At 160 seconds the window is 160 / 75 = 2, so cookies of windows 2 and 1 pass. One made at
    // second 75 therefore holds to second 224, and so does one made at 149.
    for (uint64_t candidate : {window, window - 1}) {
        // In window 0 the one before wraps round to the largest number and is skipped.
        if (candidate > window) continue;
        uint8_t expected[kCookieLength];
        // The comparison runs in constant time so that its duration does not tell how many leading
        // bytes were right.
        if (makeCookie(candidate, requester, secret, tag, expected) &&
            equalInConstantTime(expected, cookie, length))
            return true;
    }
    return false;
}

// The digest goes unchecked, so true says nothing about the address or the age of the cookie;
// cookieIsValid decides those.
bool cookieCarriesTag(const uint8_t* cookie, uint32_t length, const uint8_t tag[32]) {
    return cookie && length == kSha256DigestLength + 32 &&
           std::memcmp(cookie + kSha256DigestLength, tag, 32) == 0;
}

}  // namespace net::p2p

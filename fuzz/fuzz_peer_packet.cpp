// The peer transport's datagram readers. The first byte chooses the path: even, the
// rest is a packet body, encrypted under the default key and then opened, so the header
// and chunk readers see it; odd, the rest is a datagram as it would arrive. Every chunk
// goes to the parser of its type, and certificate and discriminator bytes to theirs.
// Any input may be refused, never crash, read past its end or leak.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/Packet.h"

namespace {

using namespace net::p2p;

// The certificate the bytes decode to, its peer id and comparison taken; null when they
// decode to none. The caller releases it.
Certificate* decodeAndProbe(CryptoAdapter& adapter, const Span& bytes) {
    Certificate* certificate = adapter.decodeCertificate(bytes.bytes, bytes.length);
    if (!certificate) return nullptr;
    DataBuffer peerId;
    adapter.peerIdDiscriminator(*certificate, peerId);
    adapter.compareWithOwn(certificate);
    return certificate;
}

void parseCertificate(CryptoAdapter& adapter, const Span& bytes) {
    if (Certificate* certificate = decodeAndProbe(adapter, bytes)) adapter.releaseCertificate(certificate);
}

void parseChunk(CryptoAdapter& adapter, uint8_t type, const uint8_t* body, uint32_t length) {
    // A copy of exactly the chunk's length, so a read past it is seen.
    std::vector<uint8_t> exact(body, body + length);
    const uint8_t* bytes = exact.data();
    switch (type) {
        case kChunkInitiatorHello: {
            InitiatorHello hello;
            if (parseInitiatorHello(bytes, length, hello))
                adapter.discriminatorNamesMe(hello.discriminator.bytes, hello.discriminator.length);
            break;
        }
        case kChunkForwardedHello: {
            ForwardedHello hello;
            PeerAddress replyAddress;
            if (parseForwardedHello(bytes, length, hello, replyAddress))
                adapter.discriminatorNamesMe(hello.discriminator.bytes, hello.discriminator.length);
            break;
        }
        case kChunkResponderHello: {
            ResponderHello hello;
            if (parseResponderHello(bytes, length, hello)) parseCertificate(adapter, hello.certificate);
            break;
        }
        case kChunkRedirect: {
            Redirect redirect;
            if (!parseRedirect(bytes, length, redirect)) break;
            PeerAddress address;
            char text[PeerAddress::kTextCapacity];
            for (uint32_t offset = 0; nextRedirectAddress(redirect, offset, address);) address.toText(text);
            break;
        }
        case kChunkInitiatorKeying: {
            InitiatorKeying keying;
            if (!parseInitiatorKeying(bytes, length, keying)) break;
            Certificate* certificate = decodeAndProbe(adapter, keying.certificate);
            if (certificate) {
                SessionCrypto* context = nullptr;
                DataBuffer component;
                if (adapter.createResponderComponent(*certificate, keying.component.bytes,
                                                     keying.component.length, context, component))
                    adapter.releaseContext(context);
                adapter.releaseCertificate(certificate);
            }
            break;
        }
        case kChunkResponderKeying: {
            ResponderKeying keying;
            parseResponderKeying(bytes, length, keying);
            break;
        }
        case kChunkCookieChange: {
            CookieChange change;
            parseCookieChange(bytes, length, change);
            break;
        }
        default: {
            EndpointDiscriminator* discriminator = EndpointDiscriminator::parse(bytes, length);
            release(discriminator);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool heap = (Zunder::GCHeap::init(Zunder::GCHeapConfig()), true);
    (void)heap;
    if (size == 0 || size > kMaxDatagram) return 0;
    static CryptoAdapter* adapter = new CryptoAdapter(true, "fuzz.example");
    std::vector<uint8_t> datagram(kMaxDatagram);
    uint32_t length;
    if (data[0] & 1) {
        length = static_cast<uint32_t>(size - 1);
        std::copy(data + 1, data + size, datagram.begin());
    } else {
        length = adapter->encodePacket(nullptr, data + 1, static_cast<uint32_t>(size - 1),
                                       datagram.data() + 4, kMaxPacketBody);
        if (!length) return 0;
        length += 4;
        writeSessionId(datagram.data(), length, 0);
    }
    datagram.resize(length);
    sessionIdOf(datagram.data(), length);
    std::vector<uint8_t> scratch(kMaxDatagram);
    PacketHeader header;
    const uint8_t* chunks;
    uint32_t chunksLength;
    if (!openPacket(*adapter, nullptr, datagram.data(), length, scratch.data(), header, chunks, chunksLength))
        return 0;
    ChunkReader reader(chunks, chunksLength);
    uint8_t type;
    const uint8_t* body;
    uint32_t bodyLength;
    while (reader.next(type, body, bodyLength)) parseChunk(*adapter, type, body, bodyLength);
    return 0;
}

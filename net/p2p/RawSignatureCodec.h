#pragma once
// The signature codec of the group layer: a signature is a plain byte buffer, encoded
// as a copy of its bytes and decoded by wrapping the bytes given. It knows no group
// signatures.

#include "net/p2p/FlowSignatureCodec.h"

namespace net::p2p {

class RawSignatureCodec final : public FlowSignatureCodec {
public:
    RawSignatureCodec() : FlowSignatureCodec(false) {}

    // An empty buffer gives no bytes.
    bool encodeSignature(const RefCounted* signature, DataBuffer& out) const override;
    // A new DataBuffer with a copy of the bytes.
    RefCounted* decodeSignature(const uint8_t* bytes, uint32_t length) const override;
    void releaseSignature(RefCounted* signature) const override;
    bool groupFlowKind(const RefCounted* signature, uint64_t& kind) const override;
    RefCounted* makeGroupSignature(uint64_t kind) const override;
};

}  // namespace net::p2p

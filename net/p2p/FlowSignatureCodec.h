#pragma once
// Turns flow signatures into the user-metadata bytes of a sending flow and back:
//
//   group flow   "G" "R", VLU group flow kind
//   stream flow  "T" "C", flags (0x04 a VLU stream ID follows, 0x01 control flow)
//   tagged kinds "G" "C", "F" "C", "F" "D"
//
// The tagged kinds are decoded only with the extended kinds on. A codec is shared by
// the instance and the group layer; `RawSignatureCodec` is the same interface over
// plain byte buffers. Signatures come and go through the codec that made them.

#include <cstdint>

#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class FlowSignatureCodec : public RefCounted {
public:
    explicit FlowSignatureCodec(bool extendedKinds = true) : m_extendedKinds(extendedKinds ? 1 : 0) {}

    bool extendedKinds() const { return m_extendedKinds; }
    void setExtendedKinds(bool on) { m_extendedKinds = on ? 1 : 0; }

    // Appends the signature's bytes to `out`; false (and `out` unchanged) for a
    // signature this codec does not know or that has no bytes.
    virtual bool encodeSignature(const RefCounted* signature, DataBuffer& out) const;
    // A new signature the caller holds, or null when the bytes name none.
    virtual RefCounted* decodeSignature(const uint8_t* bytes, uint32_t length) const;
    virtual void releaseSignature(RefCounted* signature) const;
    // The group flow kind of a group signature; false for any other.
    virtual bool groupFlowKind(const RefCounted* signature, uint64_t& kind) const;
    virtual RefCounted* makeGroupSignature(uint64_t kind) const;

private:
    uint32_t m_extendedKinds;
};

}  // namespace net::p2p

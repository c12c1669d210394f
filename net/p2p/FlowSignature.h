#pragma once
// What a flow is for, as its first fragments tell the peer in their user-metadata
// option: a group flow of some group flow kind, a NetConnection or stream flow (with its
// stream ID, and whether it is the connection's control flow), or one of three other
// tagged kinds. The codec turns a signature into those bytes and back.

#include <cstdint>

#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class FlowSignature final : public RefCounted {
public:
    enum Kind : int32_t {
        kUnset = 0,
        kGroupFlow = -1,  // "GR": the value is the group flow kind
        kStreamFlow = 1,  // "TC": the value is the stream ID
        kTaggedGC = 2,
        kTaggedFC = 3,
        kTaggedFD = 4,
    };
    static constexpr uint8_t kValuePresent = 0x01;

    FlowSignature() = default;
    static FlowSignature* groupFlow(uint64_t groupFlowKind);
    // Without `hasStreamId` the signature names no stream.
    static FlowSignature* streamFlow(bool hasStreamId, uint64_t streamId, bool control);

    int32_t kind() const { return m_kind; }
    uint64_t value() const { return m_value; }
    bool hasValue() const { return m_flags & kValuePresent; }
    bool isControl() const { return m_control; }

    // Once, on an unset signature; the stream kind comes only from `streamFlow`, with
    // its stream ID and control flag.
    bool setKind(int32_t kind);

private:
    int32_t m_kind = kUnset;
    uint64_t m_value = 0;
    uint32_t m_control = 0;
    uint8_t m_flags = 0;
};

}  // namespace net::p2p

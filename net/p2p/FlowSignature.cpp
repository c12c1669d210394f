/*
 * Builds flow signatures: the two factories fill in a fresh object themselves, while a blank one
 * can be given a kind a single time.
 */
#include "net/p2p/FlowSignature.h"

namespace net::p2p {

FlowSignature* FlowSignature::groupFlow(uint64_t groupFlowKind) {
    FlowSignature* signature = new FlowSignature;
    signature->m_kind = kGroupFlow;
    signature->m_value = groupFlowKind;
    signature->m_flags = kValuePresent;
    return signature;
}

FlowSignature* FlowSignature::streamFlow(bool hasStreamId, uint64_t streamId, bool control) {
    FlowSignature* signature = new FlowSignature;
    signature->m_kind = kStreamFlow;
    signature->m_value = hasStreamId ? streamId : 0;
    signature->m_control = control ? 1 : 0;
    signature->m_flags = hasStreamId ? kValuePresent : 0;
    return signature;
}

bool FlowSignature::setKind(int32_t kind) {
    // Accepts -1, 2, 3 or 4 while the kind is still 0; 1, 5 or -2 changes nothing.
    if (m_kind != kUnset || kind == kUnset || kind == kStreamFlow || kind < kGroupFlow || kind > kTaggedFD)
        return false;
    m_kind = kind;
    return true;
}

}  // namespace net::p2p

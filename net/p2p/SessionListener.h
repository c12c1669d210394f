#pragma once
// What the owners of flows hear from the transport: new receiving flows to accept, the
// messages they deliver, their end, when a sending flow can take more, and when one was
// given up. Every default does nothing.

#include <cstdint>

namespace net::p2p {

class RecvFlow;
class RtmfpFlow;
class SendFlow;

class SessionListener {
public:
    virtual ~SessionListener() = default;
    // The owner keeps the flow by calling `RecvFlow::accept`; one it leaves is refused.
    virtual void onIncomingFlow(RecvFlow* /*flow*/) {}
    virtual void onFlowMessage(RecvFlow* /*flow*/, void* /*context*/, const uint8_t* /*bytes*/,
                               uint32_t /*length*/, uint64_t /*sequenceNumber*/, uint32_t /*fragments*/) {}
    // `how`: 0 the flow completed, 1 its session closed.
    virtual void onFlowClosed(RecvFlow* /*flow*/, void* /*context*/, uint32_t /*how*/) {}
    // True while the owner wants to write more.
    virtual bool onFlowWritable(SendFlow* /*flow*/, void* /*context*/) { return false; }
    virtual void onFlowReleased(RtmfpFlow* /*flow*/, void* /*context*/, uint32_t /*exceptionCode*/) {}
    virtual void onAddressChanged(RtmfpFlow* /*flow*/, void* /*context*/) {}
};

}  // namespace net::p2p

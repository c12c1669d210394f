#pragma once
// What sending and receiving flows share: the instance, the session they ride on (held
// while they are bound to it), the owner that listens and its context, and the rate and
// counts of what they carried.

#include <cstdint>

#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/SessionListener.h"
#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class RtmfpSession;

class RtmfpFlow : public RefCounted {
public:
    enum Event : uint32_t {
        kEventWritable = RtmfpInstance::kEventFlowWritable,
        kEventFlush = RtmfpInstance::kEventFlowFlush
    };

    RtmfpFlow(RtmfpInstance& instance, SessionListener* listener, void* context)
        : m_instance(instance), m_listener(listener), m_context(context), m_rate(instance.now()) {}

    RtmfpSession* session() const { return m_session; }
    SessionListener* listener() const { return m_listener; }
    void* context() const { return m_context; }
    void setListener(SessionListener* listener, void* context) {
        if (listener) m_listener = listener;
        m_context = context;
    }
    double rate() const { return m_rate.rate(m_instance.now()); }
    // The rate is measured over windows of `window` ms from now on.
    void setRateWindow(uint32_t window) { m_rate = RateMeter(m_instance.now(), window); }
    uint64_t deliveredFragments() const { return m_delivered; }
    uint64_t abandonedFragments() const { return m_abandoned; }
    uint64_t bytesCarried() const { return m_bytes; }

    // An instance event posted for this flow came back.
    virtual void onEvent(uint32_t /*event*/) {}

protected:
    void countCarried(uint64_t bytes) {
        m_bytes += bytes;
        m_rate.count(bytes, m_instance.now());
    }

    RtmfpInstance& m_instance;
    RtmfpSession* m_session = nullptr;
    SessionListener* m_listener;
    void* m_context;
    RateMeter m_rate;
    uint64_t m_delivered = 0;
    uint64_t m_abandoned = 0;
    uint64_t m_bytes = 0;
};

}  // namespace net::p2p

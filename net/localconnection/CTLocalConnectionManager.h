#pragma once
// The store of this platform: the segment is not a system shared-memory segment but a
// block of the process, shared by every player of the process that asks for the same
// store kind (global, or the user's), made zeroed and initialised by the first manager
// that attaches and removed when the last one detaches. Other processes never see it.
//
// Because the segment lives in the process, so does its lock: one mutex per store kind,
// recursive per thread through a depth counter kept per thread and per kind, so store
// operations can lock again inside manager operations that already hold it, and only
// the outermost unlock releases the mutex. The lock time is the tick count (1/60 s) of
// the outermost acquisition, kept per kind.

#include <cstdint>

#include "net/localconnection/LocalConnectionStore.h"

namespace net {

class CTLocalConnectionManager final : public LocalConnectionStore {
public:
    // The global store's key: the letters S, A, N, D read as a big-endian number.
    static constexpr uint32_t kGlobalKey = 0x53414E44;
    // A message is orphaned after five seconds.
    static constexpr uint32_t kMessageTimeoutTicks = 300;

    explicit CTLocalConnectionManager(bool perUser);
    ~CTLocalConnectionManager() override;
    CTLocalConnectionManager(const CTLocalConnectionManager&) = delete;
    CTLocalConnectionManager& operator=(const CTLocalConnectionManager&) = delete;

    // The per-user store's key: a 32-bit mix of the real user id, never 0.
    static uint32_t userKey(uint32_t userId);
    // Whether a segment of that key is attached by any manager of the process.
    static bool segmentExists(uint32_t key);

    int lock() override;
    void unlock() override;
    uint32_t lockTime() const override;
    uint32_t messageTimeout() const override { return kMessageTimeoutTicks; }

    bool hasSegment() const { return segment != nullptr; }
    uint32_t key() const { return m_key; }

private:
    const int m_kind;  // 0 global, 1 per-user
    const uint32_t m_key;
};

}  // namespace net

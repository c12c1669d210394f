#pragma once

#include <cstdint>

namespace Zunder {

// The page heap's memory status. A listener receives every change with the old and the
// new status; a free-memory request arrives as (kFreeMemoryRequest, kFreeMemoryRequest),
// asking it to give back what it can. The heap never stores kFreeMemoryRequest.
enum class MemoryStatus : uint32_t {
    kFreeMemoryRequest = 0,
    kNormal = 1,
    kSoftLimit = 2,
    kAbort = 3,
};

class OOMListener {
public:
    virtual ~OOMListener() = default;
    // Called with the heap lock released, one listener at a time.
    virtual void memoryStatusChange(MemoryStatus oldStatus, MemoryStatus newStatus) = 0;
};

}  // namespace Zunder

/*
 * Holds the process-wide system encoding in one atomic; relaxed order is enough because no other
 * data is published with it.
 */
#include "host/corefoundation/CFString.h"

#include <atomic>

namespace host {

namespace {

std::atomic<CFStringEncoding> systemEncoding{kCFStringEncodingMacRoman};

}  // namespace

CFStringEncoding CFStringGetSystemEncoding() {
    return systemEncoding.load(std::memory_order_relaxed);
}

void CFStringSetSystemEncoding(CFStringEncoding encoding) {
    systemEncoding.store(encoding, std::memory_order_relaxed);
}

}  // namespace host

/*
 * Fills buffers from a replaceable source, read atomically on each call so that it can be swapped
 * while other threads draw bytes.
 */
#include "base/platform/RandomBytes.h"

#include <atomic>
#include <cstring>

#include "base/vmpi/VMPI.h"

namespace Zunder {

namespace {

std::atomic<RandomBytesSource> installedSource{nullptr};

}  // namespace

void setRandomBytesSource(RandomBytesSource source) {
    installedSource.store(source);
}

bool fillRandomBytes(void* buffer, int count) {
    if (count < 1) return true;
    RandomBytesSource source = installedSource.load();
    if (!source) source = vmpiGetRandomBytes;
    if (source(buffer, size_t(count))) return true;
    // A failed source may have written part of the buffer.
    std::memset(buffer, 0, size_t(count));
    return false;
}

}  // namespace Zunder

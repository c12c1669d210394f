/*
 * Fills buffers from the system's random source in pieces, and keeps the generator object itself
 * in the system allocator through its own `new` and `delete`.
 */
#include "base/platform/PlatformSecureRandom.h"

#include <algorithm>
#include <climits>

#include "base/memory/SystemAlloc.h"
#include "base/platform/RandomBytes.h"

namespace Zunder {

PlatformSecureRandom* PlatformSecureRandom::create() {
    return new PlatformSecureRandom;
}

void PlatformSecureRandom::release(PlatformSecureRandom* generator) {
    delete generator;
}

// A length of 0 with a buffer answers kOK without asking the source.
int PlatformSecureRandom::getRandomBytes(void* buffer, uint32_t length) {
    if (!buffer) return kNoBuffer;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // The random source counts in int; a longer request goes in pieces.
    for (uint32_t done = 0; done < length;) {
        // 3,000,000,000 bytes go as 2,147,483,647 and then 852,516,353.
        const uint32_t piece = std::min<uint32_t>(length - done, INT_MAX);
        if (!fillRandomBytes(bytes + done, int(piece))) {
            // Clears the whole buffer, including pieces already filled, so no partial result
            // remains.
            std::fill(bytes, bytes + length, 0);
            return kSystemFailure;
        }
        done += piece;
    }
    return kOK;
}

void* PlatformSecureRandom::operator new(size_t size) {
    return systemAlloc(size, 0);
}

void PlatformSecureRandom::operator delete(void* block) {
    systemFree(block);
}

}  // namespace Zunder

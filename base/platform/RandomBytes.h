#pragma once
// Random bytes for names others must not guess: shared-object storage folders, cache
// folders and the random strings of peer-to-peer group specifiers. They come from the
// system's secure source; when it fails, nothing predictable is put in its place.

#include <cstddef>

namespace Zunder {

using RandomBytesSource = bool (*)(void* buffer, size_t count);

// Installs the source of random bytes (null restores the system's secure source).
void setRandomBytesSource(RandomBytesSource source);

// Fills `count` bytes and returns true; a count below 1 writes nothing and returns true.
// When the source fails, the buffer is zeroed and false returned.
bool fillRandomBytes(void* buffer, int count);

}  // namespace Zunder

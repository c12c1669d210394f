#pragma once
// The segment every LocalConnection store of one kind shares: four header words in the
// machine's byte order, one message slot, and the listener registry.
//
//   offset 0      validity word, 1 in a usable segment
//   offset 4      second word, 1 once initialised, never read
//   offset 8      time stamp of the pending message, in ticks of 1/60 second
//   offset 12     size of the pending message; 0 while the slot is free
//   offset 16     the message's bytes (kMessageCapacity)
//   offset 40976  the registry (kRegistrySize): NUL-terminated strings ended by an empty one
//
// Other players write the segment, so nothing in it is trusted: every walk stays inside
// its area and a size word is never taken beyond the slot.

#include <cstddef>
#include <cstdint>

namespace net {

constexpr size_t kLocalConnectionSegmentSize = 64528;
constexpr size_t kLocalConnectionValidityOffset = 0;
constexpr size_t kLocalConnectionSecondWordOffset = 4;
constexpr size_t kLocalConnectionTimeStampOffset = 8;
constexpr size_t kLocalConnectionSizeOffset = 12;
constexpr size_t kLocalConnectionMessageOffset = 16;
constexpr size_t kLocalConnectionMessageCapacity = 40960;
constexpr size_t kLocalConnectionRegistryOffset = 40976;
constexpr size_t kLocalConnectionRegistrySize = 23552;
static_assert(kLocalConnectionRegistryOffset + kLocalConnectionRegistrySize == kLocalConnectionSegmentSize);
static_assert(kLocalConnectionMessageOffset + kLocalConnectionMessageCapacity ==
              kLocalConnectionRegistryOffset);

// The buffer a message's target name is read into, its NUL included.
constexpr size_t kLocalConnectionTargetBufferSize = 1024;
// The protocol version this system registers its listeners with.
constexpr char kLocalConnectionProtocolVersion = '3';

}  // namespace net

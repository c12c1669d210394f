#pragma once
// The buffer routines every software video codec allocates through. An aligned block
// keeps, in the 32-bit word just below the address handed out, the distance from the
// true start of the block to that address minus 4, so that the release finds the start
// again without a table.

#include <cstdint>

namespace coreplayer {

// An array of `size` bytes with undefined contents, or null.
uint8_t* codecAlloc(uint32_t size);
// An array of `size` bytes all set to `fill`, or null.
uint8_t* codecAllocFilled(uint32_t size, uint8_t fill);
// Releases what `codecAlloc` or `codecAllocFilled` gave; null is ignored.
void codecFree(void* pointer);
// `size` bytes at a multiple of `alignment` (itself a multiple of 4), at least 4 bytes
// above the start of the block; null for another alignment or when memory runs out.
uint8_t* codecAllocAligned(uint32_t size, uint32_t alignment);
// Releases what `codecAllocAligned` gave; null is ignored.
void codecFreeAligned(void* pointer);

}  // namespace coreplayer

#pragma once
// The page of the page heap: the unit every allocator of the memory manager draws, and
// the unit a collector's block headers and page map describe. It is the platform's page.

#include <cstddef>
#include <cstdint>

namespace Zunder {

constexpr size_t kPageSize = 4096;

// The start of the page that holds `address`.
constexpr uintptr_t pageStartOf(uintptr_t address) {
    return address & ~uintptr_t(kPageSize - 1);
}

}  // namespace Zunder

#pragma once
// A range of UTF-16 units: its first unit and its length. `NSNotFound` (the largest
// signed 64-bit value) as the location marks no range.

#include <cstdint>

namespace host {

constexpr uint64_t NSNotFound = 0x7FFFFFFFFFFFFFFFull;

struct NSRange {
    uint64_t location = 0;
    uint64_t length = 0;
    bool operator==(const NSRange&) const = default;
};

}  // namespace host

#pragma once
// Comparison of strings with the numeric-search option: runs of decimal digits compare
// by their value ("4.10" after "4.9"), everything else byte by byte.

#include <cstdint>
#include <string_view>

namespace host {

// -1, 0 or 1.
int32_t compareStringsNumerically(std::string_view first, std::string_view second);

}  // namespace host

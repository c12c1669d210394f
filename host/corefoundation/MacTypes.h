#pragma once
// The result type the platform's frameworks share, and its success value.

#include <cstdint>

namespace host {

using OSStatus = int32_t;
constexpr OSStatus noErr = 0;

}  // namespace host

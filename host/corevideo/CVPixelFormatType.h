#pragma once
// Pixel formats by their four-character codes.

#include <cstdint>

namespace host {

constexpr uint32_t kCVPixelFormatType_32BGRA = 0x42475241;                       // 'BGRA'
constexpr uint32_t kCVPixelFormatType_420YpCbCr8BiPlanarFullRange = 0x34323066;  // '420f'

}  // namespace host

#pragma once
// The system's string encoding as the platform reports it. The stand-in answers Mac
// Roman, a single-byte code page, until a test sets another encoding to play a system
// of a double-byte code page; the value is one word, read and written atomically.

#include <cstdint>

namespace host {

using CFStringEncoding = uint32_t;

constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
constexpr CFStringEncoding kCFStringEncodingMacJapanese = 1;
constexpr CFStringEncoding kCFStringEncodingMacChineseTrad = 2;
constexpr CFStringEncoding kCFStringEncodingMacKorean = 3;
constexpr CFStringEncoding kCFStringEncodingMacChineseSimp = 25;

CFStringEncoding CFStringGetSystemEncoding();
void CFStringSetSystemEncoding(CFStringEncoding encoding);

}  // namespace host

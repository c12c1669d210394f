#pragma once
// Guard cookies. A guarded field is kept twice: the value, and the value XOR a cookie
// from the process-wide random block. A reader recomputes the XOR and compares; a
// mismatch means the memory was overwritten, and the process stops at once. The block
// is filled once at process start, before any guarded field is written, and never
// changes afterwards.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Zunder {

constexpr size_t kRandomBlockSize = 4096;

// Fills the random block from the system's random source; stops the process when the
// source cannot deliver all of it.
void fillRandomBlock();

namespace detail {
extern unsigned char g_randomBlock[kRandomBlockSize];
}

// Each guarded kind of field takes its cookie from its own word of the block.
enum class CookieSlot : size_t {
    List = 0,
    // A domain environment's guard record: its address, the memory pointers, the size.
    DomainMemoryRecord = 1,
    DomainMemoryPointer = 2,
    DomainMemorySize = 3,
    // The sizes, formats and pixel pointers of bitmaps and canvases.
    PixelBookkeeping = 4,
};

inline uint32_t guardCookie32(CookieSlot slot) {
    uint32_t cookie;
    std::memcpy(&cookie, detail::g_randomBlock + size_t(slot) * 8, sizeof cookie);
    return cookie;
}

inline uint64_t guardCookie64(CookieSlot slot) {
    uint64_t cookie;
    std::memcpy(&cookie, detail::g_randomBlock + size_t(slot) * 8, sizeof cookie);
    return cookie;
}

// The cookie of every list's guarded length.
inline uint32_t listCookie() {
    return guardCookie32(CookieSlot::List);
}

// Ends the process at once: no message, no unwinding, no clean-up.
[[noreturn]] void immediateStop();

// The stops taken when a list's two length copies disagree.
[[noreturn]] void crashOnTracedListCorruption();
[[noreturn]] void crashOnDataListCorruption();

}  // namespace Zunder

#pragma once
// Whole-buffer LZMA compression and decompression over the LZMA SDK's encoder and
// decoder, with the SDK's allocations taken from the system allocator. The stream is
// raw LZMA1 (no file header): the five property bytes travel beside it, as movies and
// byte arrays store them. Results are the SDK's codes: SZ_OK (0) on success,
// SZ_ERROR_DATA for a corrupt stream, SZ_ERROR_MEM, SZ_ERROR_OUTPUT_EOF when the
// output room is too small, SZ_ERROR_INPUT_EOF when the input ends early.

#include <cstddef>
#include <cstdint>
#include <functional>

extern "C" {
#include <lzma/Types.h>
}
// The library's header defines these as macros; nothing here uses them, and names such
// as an enumerator `True` in a file compiled after this one must not become numbers.
#undef True
#undef False

namespace Zunder {

constexpr size_t kLzmaPropsSize = 5;

// The SDK's allocator callbacks over systemAlloc and systemFree; allocations may fail.
ISzAlloc* lzmaSystemAllocator();

// Compresses `srcLen` bytes into `dest` (room `*destLen`, set to the bytes written) and
// writes the five property bytes to `outProps` (`*outPropsSize` is set to 5). `level`
// 0-9 and `dictSize` (0 for the level's default) choose the effort. The stream ends
// with an end marker, so a reader needs no uncompressed length.
int LzmaCompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t srcLen, uint8_t* outProps,
                 size_t* outPropsSize, int level = 5, uint32_t dictSize = 0);

// Decompresses `*srcLen` bytes into `dest` (room `*destLen`). On return `*destLen` and
// `*srcLen` hold the bytes written and read, the end marker included. A stream that
// fills the room exactly without an end marker succeeds; one whose output does not fit
// the room, or whose input ends early, is an error.
int LzmaUncompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t* srcLen, const uint8_t* props,
                   size_t propsSize);

// Where a growing decode writes: asked with the bytes written so far, it gives room that
// holds those bytes at its start and more after them (its size in `*room`); it may
// throw, which ends the decode.
using LzmaOutputGrowth = std::function<uint8_t*(size_t written, size_t* room)>;

// LzmaUncompress with room `*destLen` that is not reserved up front: `grow` is asked for
// room first and again each time the decoded bytes fill it, so input that ends or
// breaks early costs only what it decoded. The result is that of LzmaUncompress, and so
// are the counts and the bytes on success; the room beyond `*destLen` is never written.
int LzmaUncompressGrowing(size_t* destLen, const uint8_t* src, size_t* srcLen, const uint8_t* props,
                          size_t propsSize, const LzmaOutputGrowth& grow);

}  // namespace Zunder

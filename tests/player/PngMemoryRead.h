#pragma once
// libpng reading from bytes in memory, for the PNG tests and bench (libpng is their
// oracle and peer, never the engine's).

#include <png.h>

#include <cstring>
#include <vector>

namespace pngtest {

struct MemoryRead {
    const std::vector<uint8_t>* bytes;
    size_t position;
};

// A read function for png_set_read_fn over a MemoryRead; a read past the end is an
// error.
inline void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<MemoryRead*>(png_get_io_ptr(png));
    if (source->position + count > source->bytes->size()) png_error(png, "read past the end");
    std::memcpy(out, source->bytes->data() + source->position, count);
    source->position += count;
}

}  // namespace pngtest

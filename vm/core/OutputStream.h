#pragma once
// An output object outside the collected heap, for writers whose text goes to a
// buffer or a device the writer's owner manages.

#include <cstddef>

namespace Quenvar {

class OutputStream {
public:
    virtual ~OutputStream() = default;
    // A NUL-terminated string.
    virtual void write(const char* text) = 0;
    virtual void write(const char* bytes, size_t length) = 0;
};

}  // namespace Quenvar

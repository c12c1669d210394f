#pragma once
// A plain sink that gathers text in one buffer of its collector's untraced memory,
// always followed by a NUL byte. The buffer is kept alive only by the stream's own
// pointer, so the stream lives where the collector scans: on the stack, in a root or
// inside a collected object (whose write barrier sees each new buffer).

#include <cstddef>
#include <cstdint>

#include "vm/core/OutputStream.h"

namespace Zunder {
class GC;
}

namespace Quenvar {

class StringOutputStream : public OutputStream {
public:
    explicit StringOutputStream(Zunder::GC* gc) : m_gc(gc) {}
    ~StringOutputStream() override;
    StringOutputStream(const StringOutputStream&) = delete;
    StringOutputStream& operator=(const StringOutputStream&) = delete;

    void write(const char* text) override;
    void write(const char* bytes, size_t length) override;

    // The text with its NUL; "" before anything was written.
    const char* c_str() const { return m_buffer ? m_buffer : ""; }
    uint32_t length() const { return m_length; }

private:
    Zunder::GC* m_gc;
    char* m_buffer = nullptr;
    uint32_t m_length = 0;
};

}  // namespace Quenvar

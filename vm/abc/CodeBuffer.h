#pragma once
// The bytes of one bytecode block, held by a collector object that does not own them:
// the bytes (a compiled-script record's ABC bytes) outlive every pool made from them.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCObject.h"

namespace Quenvar {

class CodeBuffer : public Zunder::GCTraceableObject {
public:
    CodeBuffer(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_length(length) {}

    bool gcTrace(Zunder::GC* /*gc*/, size_t /*cursor*/) override { return false; }

    const uint8_t* bytes() const { return m_bytes; }
    size_t length() const { return m_length; }

private:
    const uint8_t* m_bytes;
    size_t m_length;
    // gcTrace names nothing: the bytes are a compiled record's, linked into the program.
};

}  // namespace Quenvar

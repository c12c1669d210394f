#pragma once
// An output object in the collected heap: where the console and other long-lived
// writers send their text. The host attaches one; it stays alive as long as a writer
// in scanned memory points at it.

#include <cstddef>

#include "base/memory/GCObject.h"

namespace Quenvar {

class GCOutputStream : public Zunder::GCTraceableObject {
public:
    // A NUL-terminated string.
    virtual void write(const char* text) = 0;
    virtual void write(const char* bytes, size_t length) = 0;
};

}  // namespace Quenvar

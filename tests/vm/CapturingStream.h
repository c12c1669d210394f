#pragma once
// A collected output stream that appends what it is given to a text the test owns.

#include <string>

#include "vm/core/GCOutputStream.h"

namespace Quenvar {

class CapturingStream : public GCOutputStream {
public:
    explicit CapturingStream(std::string* text) : m_text(text) {}
    bool gcTrace(Zunder::GC*, size_t) override { return false; }
    void write(const char* text) override { m_text->append(text); }
    void write(const char* bytes, size_t length) override { m_text->append(bytes, length); }

private:
    std::string* m_text;
};

}  // namespace Quenvar

#pragma once
// The common way to build text: a writer over a string stream in the same record.
// Like the stream, it lives on the stack, in a root or inside a collected object.

#include "vm/core/AvmCore.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/StringOutputStream.h"

namespace Quenvar {

class StringBuffer : public PrintWriter {
public:
    explicit StringBuffer(AvmCore* core) : m_text(core->gc) {
        setCore(core);
        setSink(&m_text);
    }
    explicit StringBuffer(Zunder::GC* gc) : m_text(gc) { setSink(&m_text); }

    const char* c_str() const { return m_text.c_str(); }
    uint32_t length() const { return m_text.length(); }

private:
    StringOutputStream m_text;
};

}  // namespace Quenvar

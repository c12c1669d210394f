#pragma once
// An AMF3 reader over a data input: its bytes come from the wrapped stream, whose own
// position advances, while the reader keeps its own byte order and tables.

#include "vm/builtins/amf/Amf3Reader.h"

namespace Quenvar {

class Amf3StreamReader final : public Amf3Reader {
public:
    Amf3StreamReader(Toplevel* toplevel, DataInput& input) : Amf3Reader(toplevel), m_input(input) {}

    uint32_t available() override { return m_input.available(); }
    void read(void* buffer, uint32_t count) override { m_input.read(buffer, count); }

private:
    DataInput& m_input;
};

}  // namespace Quenvar

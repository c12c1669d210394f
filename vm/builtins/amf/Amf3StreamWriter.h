#pragma once
// An AMF3 writer over a data output: its bytes go to the wrapped stream at that
// stream's position, while the writer keeps its own byte order and tables.

#include "vm/builtins/amf/Amf3Writer.h"

namespace Quenvar {

class Amf3StreamWriter final : public Amf3Writer {
public:
    Amf3StreamWriter(Toplevel* toplevel, DataOutput& output) : Amf3Writer(toplevel), m_output(output) {}

    void write(const void* buffer, uint32_t count) override { m_output.write(buffer, count); }

private:
    DataOutput& m_output;
};

}  // namespace Quenvar

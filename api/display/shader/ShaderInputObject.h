#pragma once
// The native half of a ShaderInput: the image a program reads (a BitmapData, a ByteArray
// or a Vector.<Number>; null until one is set), the size to read it at, and the channel
// count and input index the program gives the input.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class ShaderInputObject : public ScriptObject {
public:
    ShaderInputObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    Atom get_input() { return m_input ? m_input->toAtom() : kNullObjectAtom; }
    // ArgumentError 2004 for anything but one of the three image kinds, null included.
    void set_input(Atom value);
    int32_t get_width() { return m_width; }
    void set_width(int32_t value) { m_width = value; }
    int32_t get_height() { return m_height; }
    void set_height(int32_t value) { m_height = value; }
    int32_t get_channels() { return m_channels; }
    int32_t get_index() { return m_index; }

private:
    Zunder::RCMember<ScriptObject> m_input;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_channels = 0;
    int32_t m_index = 0;
    // gcTrace names m_input.
};

}  // namespace Quenvar

#pragma once
// The output handed to a dynamic-property writer: writeDynamicProperty puts a name and
// a value through the AMF3 writer that is writing the object, while that call lasts;
// unbound it does nothing.

#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class Amf3Writer;

class DynamicPropertyOutputObject : public ScriptObject {
public:
    DynamicPropertyOutputObject(VTable* vtable, ScriptObject* delegate);
    static DynamicPropertyOutputObject* create(Toplevel* toplevel);

    class Binding {
    public:
        Binding(DynamicPropertyOutputObject* output, Amf3Writer* writer) : m_output(output) {
            m_output->m_out = writer;
        }
        ~Binding() { m_output->m_out = nullptr; }
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        DynamicPropertyOutputObject* m_output;
    };

    // ----- natives
    // TypeError 2007 naming "name" for a null name while bound.
    void writeDynamicProperty(String* name, Atom value);

private:
    // Not collected: the writer lives on the native stack for the length of the call.
    Amf3Writer* m_out = nullptr;
};

}  // namespace Quenvar

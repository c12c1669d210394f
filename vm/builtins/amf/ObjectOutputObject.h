#pragma once
// The ObjectOutput that writeExternal receives: a data output over the AMF3 writer
// that is writing the object, valid only while that call lasts. Unbound (before, after,
// or made by script), every method raises TypeError 2007 naming
// "[INTERNAL ERROR m_out]". writeObject goes through the same writer, so its
// references are shared with the enclosing graph; objectEncoding and endian are the
// writer's own, and a byte order set here holds for the rest of the writer's work.

#include <cstdint>

#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class Amf3Writer;

class ObjectOutputObject : public ScriptObject {
public:
    ObjectOutputObject(VTable* vtable, ScriptObject* delegate);
    static ObjectOutputObject* create(Toplevel* toplevel);

    // Binds the object to a writer for as long as the binding lives.
    class Binding {
    public:
        Binding(ObjectOutputObject* output, Amf3Writer* writer) : m_output(output) {
            m_output->m_out = writer;
        }
        ~Binding() { m_output->m_out = nullptr; }
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        ObjectOutputObject* m_output;
    };

    // ----- natives
    void writeBytes(ScriptObject* bytes, uint32_t offset, uint32_t length);
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    void writeObject(Atom value);
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);

private:
    Amf3Writer& out();

    // Not collected: the writer lives on the native stack for the length of the call.
    Amf3Writer* m_out = nullptr;
};

}  // namespace Quenvar

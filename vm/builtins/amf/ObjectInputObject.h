#pragma once
// The ObjectInput that readExternal receives: a data input over the AMF3 reader that
// is reading the object, valid only while that call lasts. Unbound, every method
// raises TypeError 2007 naming "[INTERNAL ERROR m_in]". readObject goes through the
// same reader and shares its references; objectEncoding and endian are the reader's.

#include <cstdint>

#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class Amf3Reader;

class ObjectInputObject : public ScriptObject {
public:
    ObjectInputObject(VTable* vtable, ScriptObject* delegate);
    static ObjectInputObject* create(Toplevel* toplevel);

    // Binds the object to a reader for as long as the binding lives.
    class Binding {
    public:
        Binding(ObjectInputObject* input, Amf3Reader* reader) : m_input(input) { m_input->m_in = reader; }
        ~Binding() { m_input->m_in = nullptr; }
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        ObjectInputObject* m_input;
    };

    // ----- natives
    void readBytes(ScriptObject* bytes, uint32_t offset, uint32_t length);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    String* readMultiByte(uint32_t length, String* charSet);
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    uint32_t get_bytesAvailable();
    Atom readObject();
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);

private:
    Amf3Reader& in();

    // Not collected: the reader lives on the native stack for the length of the call.
    Amf3Reader* m_in = nullptr;
};

}  // namespace Quenvar

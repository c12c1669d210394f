#pragma once
// The class object of ObjectEncoding: the encoding constants and the dynamic-property
// writer that AMF3 writing asks for the dynamic properties of every dynamic object
// (null when the class is made).

#include "BuiltinSlotStorage.h"
#include "base/memory/GCMember.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ObjectEncodingClass : public ClassClosure {
public:
    static constexpr int kClassId = 47;

    explicit ObjectEncodingClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    ScriptObject* get_dynamicPropertyWriter() const { return m_dynamicPropertyWriter; }
    void set_dynamicPropertyWriter(ScriptObject* object) { m_dynamicPropertyWriter = object; }

    // The writer set on the toplevel's ObjectEncoding, as an atom (null for none).
    static Atom dynamicPropertyWriterOf(Toplevel* toplevel);

    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::vantor_net_ObjectEncoding::statics::Slots m_slots;

private:
    Zunder::RCMember<ScriptObject> m_dynamicPropertyWriter;
    // gcTrace names m_dynamicPropertyWriter.
};

}  // namespace Quenvar

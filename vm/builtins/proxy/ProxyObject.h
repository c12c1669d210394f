#pragma once
// An instance of Proxy or of a subclass: every property read, write, delete and `in`
// test, every call of a property, every descendant access and every enumeration step
// that the VM performs on it becomes a call of the method its type has in the
// `vantor_proxy` namespace (`getProperty`, `setProperty`, ...), found by dispatch
// index in the object's own VTable, so a subclass's override runs. Multiname forms pass
// a new QName of the name, atom forms the name as it is, index forms the index's
// decimal string. Delete and has answer true unless the method returned false.
// Everything else (enumerability, default value, string conversion, calling or
// constructing the object itself) is the base's.

#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class ProxyObject : public ScriptObject {
public:
    ProxyObject(VTable* vtable, ScriptObject* delegate);

    // ----- natives
    // `name` is a QName of an attribute name.
    bool isAttribute(Atom name);

    Atom getDescendants(const Multiname* name) override;
    Atom callProperty(const Multiname* name, int argc, Atom* argv) override;
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    Atom getMultinameProperty(const Multiname* name) override;
    void setMultinameProperty(const Multiname* name, Atom value) override;
    bool deleteMultinameProperty(const Multiname* name) override;
    bool hasMultinameProperty(const Multiname* name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    Atom nextName(int index) override;
    Atom nextValue(int index) override;
    int nextNameIndex(int index) override;

private:
    // Calls the trap's method of this object's type with the receiver and `argc`
    // arguments.
    Atom callTrap(uint32_t trap, int argc, Atom* argv);
    Atom callTrap(uint32_t trap, Atom argument);
    Atom callTrap(uint32_t trap, Atom first, Atom second);
    Atom qnameOf(const Multiname* name);
    Atom indexName(uint32_t index);
};

}  // namespace Quenvar

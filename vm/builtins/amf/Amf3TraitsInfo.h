#pragma once
// What AMF3 says once per class and afterwards by reference: the alias the class goes
// by (empty for none), whether its instances carry dynamic properties, whether they
// write and read themselves (externalizable), and the names of the sealed properties in
// the order their values follow. A writer builds one for each type it meets; a reader
// builds one for each inline traits record and keeps the class the alias names.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"
#include "vm/core/Atom.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class Amf3TraitsInfo final : public Zunder::GCTraceableObject {
public:
    Amf3TraitsInfo(Zunder::GC* gc, String* aliasName, bool isDynamic, bool isExternalizable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    String* aliasName() const { return m_aliasName; }
    bool isDynamic() const { return m_isDynamic; }
    bool isExternalizable() const { return m_isExternalizable; }

    uint32_t propertyCount() const { return m_propertyNames.length(); }
    String* propertyName(uint32_t index) const { return atomString(m_propertyNames.get(index)); }
    void addPropertyName(String* name) { m_propertyNames.add(stringToAtom(name)); }

    // Reading: the class instances are made of.
    ClassClosure* classObject() const { return m_classObject; }
    void setClassObject(ClassClosure* classObject) { m_classObject = classObject; }

private:
    Zunder::RCMember<String> m_aliasName;
    Zunder::RCMember<ClassClosure> m_classObject;
    Zunder::CollectedOwnerList<Zunder::AtomList> m_propertyNames;
    bool m_isDynamic;
    bool m_isExternalizable;
    // gcTrace names m_aliasName, m_classObject and m_propertyNames.
};

}  // namespace Quenvar

#pragma once
// An instance of QName: one E4X name, a local name (null for any name, "*") and a
// namespace (none for any namespace), or a namespace set when made from a name of
// compiled code, with the attribute flag. The name is held counted (`setMultiname`)
// and never changes after construction.
//
// Enumeration pairs names and values crosswise: for-in yields "uri" then "localName",
// for-each the local name then the URI, so reading by the enumerated names still gives
// the right values, which are the getters'.

#include "vm/core/Multiname.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class QNameClass;

class QNameObject : public ScriptObject {
public:
    // A copy of `name`, with the attribute flag given.
    static QNameObject* create(QNameClass* classObject, const Multiname& name, bool attribute);
    ~QNameObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    const Multiname& multiname() const { return m_name; }
    bool isAttribute() const { return m_name.isAttribute(); }
    // The interned local name, or null for any name.
    String* localNameOrNull() const { return m_name.getName(); }
    // The URI as a script value: null for any namespace, the empty string for a set of
    // two or more namespaces, else the URI of the namespace.
    Atom uriAtom() const;

    // ----- natives
    String* get_localName() const;
    Atom get_uri() const { return uriAtom(); }

    Atom nextName(int index) override;
    Atom nextValue(int index) override;
    int nextNameIndex(int index) override { return index < 2 ? index + 1 : 0; }

private:
    QNameObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    Multiname m_name;
    // gcTrace names m_name after the script object's fields.
};

}  // namespace Quenvar

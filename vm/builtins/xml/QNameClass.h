#pragma once
// The class object of QName. Called with one QName it answers that QName; constructed
// with one QName it answers it too (no copy). Otherwise the arguments are a name, or a
// namespace and a name: a QName's local name, the empty string for undefined, else the
// interned string; "*" is any name. A single name takes the default XML namespace of
// the running code ("*" takes any namespace); with two arguments undefined as the
// namespace means the one-argument form, null any namespace, a Namespace itself, and
// anything else a namespace made from the value.

#include "BuiltinSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class Multiname;
class Namespace;
class QNameObject;

class QNameClass : public ClassClosure {
public:
    static constexpr int kClassId = 39;

    explicit QNameClass(VTable* classVTable);

    Atom call(int argc, Atom* argv) override;
    Atom construct(int argc, Atom* argv) override;

    // A copy of `name`; the attribute flag is the name's.
    QNameObject* fromMultiname(const Multiname& name);
    // QName (name), with the attribute flag given.
    QNameObject* fromName(Atom name, bool attribute = false);
    // QName (namespace, name); a null namespace is any namespace.
    QNameObject* fromNamespaceAndName(Namespace* ns, Atom name, bool attribute = false);

private:
    static ScriptObject* createQNameObjectProc(ScriptObject* classObject);
    // The interned local name of a name argument; null for "*".
    String* localNameOf(Atom name);

public:
    abcblock::Builtin::QName::statics::Slots m_slots;
};

}  // namespace Quenvar

/*
 * Converts script arguments to QNameObject instances, treating a QName argument as a ready answer
 * wherever the form allows it. call hands a lone QName straight back and leaves the rest to
 * construct, which chooses between the one-argument path, fromName, and the two-argument path,
 * fromNamespaceAndName. Both build a Multiname in which a part left unset stands for any name or
 * any namespace, and take the local part from localNameOf unless fromName is given a QName.
 */
#include "vm/builtins/xml/QNameClass.h"

#include "vm/abc/VTable.h"
#include "vm/builtins/xml/QNameObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

QNameClass::QNameClass(VTable* classVTable) : ClassClosure(classVTable, &createQNameObjectProc) {
    // Without an instance vtable no prototype is made; construct tests the same condition and
    // throws before any instance is built.
    if (ivtable()) createVanillaPrototype();
}

// Instances made without construct hold the empty name in the public namespace.
ScriptObject* QNameClass::createQNameObjectProc(ScriptObject* classObject) {
    auto* self = static_cast<QNameClass*>(classObject);
    AvmCore* core = self->core();
    return QNameObject::create(self, Multiname(core->findPublicNamespace(), core->emptyString), false);
}

QNameObject* QNameClass::fromMultiname(const Multiname& name) {
    return QNameObject::create(this, name, name.isAttribute());
}

String* QNameClass::localNameOf(Atom name) {
    AvmCore* core = this->core();
    // A QName for any name has a null local name, which passes through here with the same meaning
    // as "*".
    if (ScriptObject* qname = core->asQName(name)) return static_cast<QNameObject*>(qname)->localNameOrNull();
    if (name == kUndefinedAtom) return core->emptyString;
    String* local = core->internString(core->convertToString(name));
    return local->equalsLatin1("*") ? nullptr : local;
}

QNameObject* QNameClass::fromName(Atom name, bool attribute) {
    AvmCore* core = this->core();
    if (ScriptObject* qname = core->asQName(name))
        return QNameObject::create(this, static_cast<QNameObject*>(qname)->multiname(), attribute);
    String* local = localNameOf(name);
    Multiname made;
    made.setName(local);
    // Only a definite name gets the default namespace: "a" becomes a in that namespace, while "*"
    // arrives as null and keeps both parts open.
    if (local) {
        made.setNamespace(toplevel()->defaultXmlNamespace());
        made.setQName(true);
    }
    return QNameObject::create(this, made, attribute);
}

QNameObject* QNameClass::fromNamespaceAndName(Namespace* ns, Atom name, bool attribute) {
    Multiname made;
    made.setName(localNameOf(name));
    if (ns) {
        made.setNamespace(core()->internNamespace(ns));
        made.setQName(true);
    }
    return QNameObject::create(this, made, attribute);
}

Atom QNameClass::call(int argc, Atom* argv) {
    // argv[0] is the receiver, so the first script argument is argv[1].
    if (argc == 1 && core()->asQName(argv[1])) return argv[1];
    return construct(argc, argv);
}

Atom QNameClass::construct(int argc, Atom* argv) {
    if (!ivtable()) toplevel()->throwTypeError(ErrorId::CorruptAbc);
    AvmCore* core = this->core();
    // With no argument the local name is the empty string, not null, so the result still takes the
    // default XML namespace.
    if (argc == 0) return fromName(kUndefinedAtom)->toAtom();
    if (argc == 1) return core->asQName(argv[1]) ? argv[1] : fromName(argv[1])->toAtom();
    const Atom nsValue = argv[1];
    if (nsValue == kUndefinedAtom) return core->asQName(argv[2]) ? argv[2] : fromName(argv[2])->toAtom();
    Namespace* ns = nullptr;
    // A null value can carry the namespace tag too, so it is excluded in both tests and leaves ns
    // null, meaning any namespace.
    if (isNamespaceAtom(nsValue) && !isNullAtom(nsValue))
        ns = atomNamespace(nsValue);
    else if (!isNullAtom(nsValue))
        ns = core->newNamespace(nsValue, Namespace::kPublic);
    return fromNamespaceAndName(ns, argv[2])->toAtom();
}

}  // namespace Quenvar

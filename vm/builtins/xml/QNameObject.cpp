/*
 * Builds QName instances and answers their uri, localName and enumeration from one stored
 * Multiname. create copies the name in and sets its flags, after which the getters and the
 * enumeration methods only read it.
 */
#include "vm/builtins/xml/QNameObject.h"

#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/xml/QNameClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"

namespace Quenvar {

QNameObject* QNameObject::create(QNameClass* classObject, const Multiname& name, bool attribute) {
    VTable* vtable = classObject->ivtable();
    // The C++ object is followed by the space its traits ask for beyond sizeof, so the allocation
    // is enlarged by the difference.
    const size_t extra = vtable->traits()->totalSize() - sizeof(QNameObject);
    auto* made = new (Zunder::GC::gcOf(vtable), extra) QNameObject(vtable, classObject->prototypePtr());
    // The flags are changed on a copy because the caller's name, which may belong to another
    // QName, must keep its own.
    Multiname copy = name;
    copy.setAttribute(attribute);
    copy.setRuntimeName(false);
    copy.setRuntimeNamespace(false);
    made->m_name.setMultiname(copy, made);
    return made;
}

QNameObject::~QNameObject() {
    m_name.clear();
}

bool QNameObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    m_name.gcTrace(gc);
    return false;
}

Atom QNameObject::uriAtom() const {
    // The order matters: any namespace gives null, a set of two or more gives the empty string,
    // and only then is the single namespace read.
    if (m_name.isAnyNamespace()) return kNullObjectAtom;
    if (m_name.namespaceCount() > 1) return core()->emptyString->toAtom();
    const Namespace* ns = m_name.getNamespace();
    return ns ? ns->getURI()->toAtom() : kNullObjectAtom;
}

String* QNameObject::get_localName() const {
    return m_name.isAnyName() ? core()->starString : m_name.getName();
}

Atom QNameObject::nextName(int index) {
    AvmCore* core = this->core();
    if (index == 1) return core->uriString->toAtom();
    if (index == 2) return core->internConstantStringLatin1("localName")->toAtom();
    return kNullObjectAtom;
}

Atom QNameObject::nextValue(int index) {
    if (index == 1) return get_localName()->toAtom();
    if (index == 2) return uriAtom();
    return kNullObjectAtom;
}

}  // namespace Quenvar

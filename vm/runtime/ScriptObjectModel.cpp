#include "vm/runtime/ScriptObjectModel.h"

#include "vm/abc/Traits.h"
#include "vm/builtins/xml/E4XObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/Namespace.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

void ScriptObjectModel::install(AvmCore* core) {
    m_core = core;
    core->objectModel = this;
    core->objectPrinter = this;
}

Traits* ScriptObjectModel::functionType() {
    return m_core ? m_core->builtinTraits[kBuiltinTypeFunction - 1] : nullptr;
}

uint32_t ScriptObjectModel::builtinTypeOf(ScriptObject* object) {
    return object->traits()->builtinType();
}

bool ScriptObjectModel::isDictionary(ScriptObject* object) {
    return object->traits()->isDictionary();
}

Atom ScriptObjectModel::defaultValue(ScriptObject* object) {
    return object->defaultValue();
}

String* ScriptObjectModel::objectToString(ScriptObject* object) {
    return object->toString();
}

uint32_t ScriptObjectModel::builtinTypeOfTraits(Traits* type) {
    return type->builtinType();
}

bool ScriptObjectModel::isSubtype(ScriptObject* object, Traits* type) {
    return object->traits()->subtypeOf(type);
}

String* ScriptObjectModel::namespaceUri(Namespace* ns) {
    return m_other ? m_other->namespaceUri(ns) : ns->getURI();
}

bool ScriptObjectModel::namespaceEquals(Namespace* a, Namespace* b) {
    return m_other ? m_other->namespaceEquals(a, b) : a->equalTo(b);
}

uint32_t ScriptObjectModel::xmlListLength(ScriptObject* list) {
    return m_other ? m_other->xmlListLength(list) : E4XObjectModel::xmlListLength(list);
}

Atom ScriptObjectModel::xmlListItem(ScriptObject* list, uint32_t index) {
    return m_other ? m_other->xmlListItem(list, index) : E4XObjectModel::xmlListItem(list, index);
}

Atom ScriptObjectModel::xmlListOf(Atom a, Atom b) {
    return m_other ? m_other->xmlListOf(a, b) : E4XObjectModel::xmlListOf(a, b);
}

String* ScriptObjectModel::xmlToXMLString(ScriptObject* xml) {
    return m_other ? m_other->xmlToXMLString(xml) : E4XObjectModel::xmlToXMLString(xml);
}

void* ScriptObjectModel::xmlNode(ScriptObject* xml) {
    return m_other ? m_other->xmlNode(xml) : E4XObjectModel::xmlNode(xml);
}

uint32_t ScriptObjectModel::xmlNodeKindFlags(ScriptObject* xml) {
    return m_other ? m_other->xmlNodeKindFlags(xml) : E4XObjectModel::xmlNodeKindFlags(xml);
}

bool ScriptObjectModel::xmlHasSimpleContent(ScriptObject* xml) {
    return m_other ? m_other->xmlHasSimpleContent(xml) : E4XObjectModel::xmlHasSimpleContent(xml);
}

bool ScriptObjectModel::xmlTreesEqual(ScriptObject* a, ScriptObject* b) {
    return m_other ? m_other->xmlTreesEqual(a, b) : E4XObjectModel::xmlTreesEqual(a, b);
}

uintptr_t ScriptObjectModel::qnameUri(ScriptObject* qname) {
    return m_other ? m_other->qnameUri(qname) : E4XObjectModel::qnameUri(qname);
}

String* ScriptObjectModel::qnameLocalName(ScriptObject* qname) {
    return m_other ? m_other->qnameLocalName(qname) : E4XObjectModel::qnameLocalName(qname);
}

Atom ScriptObjectModel::newQName(Toplevel* toplevel, const Multiname& name) {
    if (m_other) return m_other->newQName(toplevel, name);
    return E4XObjectModel::newQName(toplevel, name);
}

bool ScriptObjectModel::qnameIsAttribute(ScriptObject* qname) {
    return m_other ? m_other->qnameIsAttribute(qname) : E4XObjectModel::qnameIsAttribute(qname);
}

void ScriptObjectModel::printObject(PrintWriter& writer, ScriptObject* object) {
    object->printDebug(writer);
}

}  // namespace Quenvar

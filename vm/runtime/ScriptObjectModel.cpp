#include "runtime/ScriptObjectModel.h"

#include <cstdio>
#include <cstdlib>

#include "abc/Traits.h"
#include "core/AvmCore.h"
#include "core/BuiltinTypeCode.h"
#include "core/Namespace.h"
#include "runtime/ScriptObject.h"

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

AtomObjectModel& ScriptObjectModel::e4x(const char* question) {
    if (!m_other) {
        std::fprintf(stderr, "ScriptObjectModel::%s: E4X objects need the E4X object model\n", question);
        std::abort();
    }
    return *m_other;
}

uint32_t ScriptObjectModel::xmlListLength(ScriptObject* list) {
    return e4x("xmlListLength").xmlListLength(list);
}

Atom ScriptObjectModel::xmlListItem(ScriptObject* list, uint32_t index) {
    return e4x("xmlListItem").xmlListItem(list, index);
}

Atom ScriptObjectModel::xmlListOf(Atom a, Atom b) { return e4x("xmlListOf").xmlListOf(a, b); }

String* ScriptObjectModel::xmlToXMLString(ScriptObject* xml) { return e4x("xmlToXMLString").xmlToXMLString(xml); }

void* ScriptObjectModel::xmlNode(ScriptObject* xml) {
    return e4x("xmlNode").xmlNode(xml);
}

uint32_t ScriptObjectModel::xmlNodeKindFlags(ScriptObject* xml) {
    return e4x("xmlNodeKindFlags").xmlNodeKindFlags(xml);
}

bool ScriptObjectModel::xmlHasSimpleContent(ScriptObject* xml) {
    return e4x("xmlHasSimpleContent").xmlHasSimpleContent(xml);
}

bool ScriptObjectModel::xmlTreesEqual(ScriptObject* a, ScriptObject* b) {
    return e4x("xmlTreesEqual").xmlTreesEqual(a, b);
}

uintptr_t ScriptObjectModel::qnameUri(ScriptObject* qname) {
    return e4x("qnameUri").qnameUri(qname);
}

String* ScriptObjectModel::qnameLocalName(ScriptObject* qname) {
    return e4x("qnameLocalName").qnameLocalName(qname);
}

Atom ScriptObjectModel::newQName(const Multiname& name) { return e4x("newQName").newQName(name); }

bool ScriptObjectModel::qnameIsAttribute(ScriptObject* qname) {
    return e4x("qnameIsAttribute").qnameIsAttribute(qname);
}

void ScriptObjectModel::printObject(PrintWriter& writer, ScriptObject* object) {
    object->printDebug(writer);
}

}  // namespace Quenvar

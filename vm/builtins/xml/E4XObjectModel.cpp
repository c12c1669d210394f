/*
 * Answers questions about XML, XMLList and QName objects by casting the script object to its
 * concrete class and forwarding the call. The casts are unchecked, so a caller has to know the
 * object's class before it asks; only the XML text function tells a list from a single XML object
 * itself. An XML object may have no node, and the functions that look inside the node each give
 * that case an answer of its own.
 */
#include "vm/builtins/xml/E4XObjectModel.h"

#include "vm/builtins/xml/QNameClass.h"
#include "vm/builtins/xml/QNameObject.h"
#include "vm/builtins/xml/XMLListClass.h"
#include "vm/builtins/xml/XMLListObject.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

uint32_t E4XObjectModel::xmlListLength(ScriptObject* list) {
    return static_cast<XMLListObject*>(list)->numItems();
}

Atom E4XObjectModel::xmlListItem(ScriptObject* list, uint32_t index) {
    return static_cast<XMLListObject*>(list)->getUintProperty(index);
}

void* E4XObjectModel::xmlNode(ScriptObject* xml) {
    return static_cast<XMLObject*>(xml)->node();
}

uint32_t E4XObjectModel::xmlNodeKindFlags(ScriptObject* xml) {
    E4XNode* node = static_cast<XMLObject*>(xml)->node();
    // 0 is none of the kind bits, so any mask test fails for an object without a node.
    return node ? node->getKind() : 0;
}

bool E4XObjectModel::xmlHasSimpleContent(ScriptObject* xml) {
    E4XNode* node = static_cast<XMLObject*>(xml)->node();
    return !node || node->hasSimpleContent();
}

// The toplevel comes from `a`, so `a` has to be an object atom; `b` is only appended.
Atom E4XObjectModel::xmlListOf(Atom a, Atom b) {
    ScriptObject* any = atomObject(a);
    XMLListObject* made = XMLListObject::create(XMLListClass::of(any->toplevel()), kNullObjectAtom, nullptr);
    made->append(a);
    made->append(b);
    return made->toAtom();
}

String* E4XObjectModel::xmlToXMLString(ScriptObject* xml) {
    AvmCore* core = xml->core();
    // The list test comes first because the cast below is valid only for a single XML object.
    if (ScriptObject* list = core->asXMLList(xml->toAtom()))
        return atomString(static_cast<XMLListObject*>(list)->toXMLString());
    return atomString(static_cast<XMLObject*>(xml)->toXMLString());
}

bool E4XObjectModel::xmlTreesEqual(ScriptObject* a, ScriptObject* b) {
    E4XNode* left = static_cast<XMLObject*>(a)->node();
    E4XNode* right = static_cast<XMLObject*>(b)->node();
    // Here at least one side is null, so the comparison is true only when both are.
    if (!left || !right) return left == right;
    return left->equals(a->core(), right);
}

uintptr_t E4XObjectModel::qnameUri(ScriptObject* qname) {
    const Atom uri = static_cast<QNameObject*>(qname)->uriAtom();
    // Interning gives equal URIs the same string, and so the same atom to compare. Any URI atom
    // that is not a string, not just null, becomes the null string atom.
    return isStringAtom(uri) ? qname->core()->internString(atomString(uri))->toAtom() : kNullStringAtom;
}

String* E4XObjectModel::qnameLocalName(ScriptObject* qname) {
    return static_cast<QNameObject*>(qname)->get_localName();
}

Atom E4XObjectModel::newQName(Toplevel* toplevel, const Multiname& name) {
    auto* qnames = static_cast<QNameClass*>(toplevel->builtinClass(QNameClass::kClassId));
    return qnames->fromMultiname(name)->toAtom();
}

bool E4XObjectModel::qnameIsAttribute(ScriptObject* qname) {
    return static_cast<QNameObject*>(qname)->isAttribute();
}

}  // namespace Quenvar

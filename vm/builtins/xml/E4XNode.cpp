#include "vm/builtins/xml/E4XNode.h"

#include <cassert>
#include <new>

#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

// ----- namespace prefixes

bool namespacePrefixIsUndefined(const Namespace* ns) {
    return !isStringAtom(ns->getPrefix());
}

bool namespacePrefixIsEmpty(const Namespace* ns) {
    return isStringAtom(ns->getPrefix()) && atomString(ns->getPrefix())->isEmpty();
}

bool namespaceHasNonEmptyPrefix(const Namespace* ns) {
    return isStringAtom(ns->getPrefix()) && !atomString(ns->getPrefix())->isEmpty();
}

bool namespacePrefixesEqual(const Namespace* a, const Namespace* b) {
    const bool aString = isStringAtom(a->getPrefix());
    if (aString != isStringAtom(b->getPrefix())) return false;
    return !aString || String::equalsStrings(atomString(a->getPrefix()), atomString(b->getPrefix()));
}

bool namespaceUrisEqual(const Namespace* a, const Namespace* b) {
    return String::equalsStrings(a->getURI(), b->getURI());
}

String* namespacePrefixString(AvmCore* core, const Namespace* ns) {
    return isStringAtom(ns->getPrefix()) ? atomString(ns->getPrefix()) : core->emptyString;
}

// ----- the name record

E4XNameRecord* E4XNameRecord::create(Zunder::GC* gc, String* name, Namespace* ns,
                                     ScriptObject* notification) {
    auto* record = ::new (gc->alloc(sizeof(E4XNameRecord), E4XNode::kAllocFlags)) E4XNameRecord();
    record->name = name;
    record->ns = ns;
    record->notification = notification;
    return record;
}

bool E4XNameRecord::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(name);
    gc->traceObjectPointer(ns);
    gc->traceObjectPointer(notification);
    return false;
}

// ----- every node

bool E4XNode::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_parent);
    gc->traceObjectPointer(m_name);
    gc->traceObjectPointer(m_record);
    return false;
}

bool E4XNode::getQName(Multiname& out, Namespace* publicNamespace) const {
    out = Multiname();
    if (m_record) {
        out.setName(m_record->name);
        out.setNamespace(m_record->ns);
        out.setQName(true);
    } else if (m_name) {
        out.setName(m_name);
        out.setNamespace(publicNamespace);
    } else {
        return false;
    }
    if (getKind() == kAttribute) out.setAttribute(true);
    return true;
}

void E4XNode::setQName(AvmCore* core, String* name, Namespace* ns) {
    if (name && !name->isInterned()) name = core->internString(name);
    if (m_record) {
        m_record->name = name;
        m_record->ns = ns;
        return;
    }
    if (!ns && !name) {
        m_name = nullptr;
        return;
    }
    const bool publicWithEmptyUri = ns && ns->getKind() == Namespace::kPublic && ns->getURI()->isEmpty();
    if (ns && !publicWithEmptyUri && (namespaceHasNonEmptyPrefix(ns) || !ns->getURI()->isEmpty())) {
        m_record = E4XNameRecord::create(core->gc, name, ns, nullptr);
        m_name = nullptr;
        return;
    }
    m_name = name;
}

void E4XNode::setQNameFromMultiname(AvmCore* core, const Multiname* name) {
    if (!name) {
        setQName(core, nullptr, nullptr);
        return;
    }
    setQName(core, name->getName(), name->namespaceCount() ? name->getNamespace(0) : nullptr);
}

String* E4XNode::localName() const {
    return m_record ? m_record->name.get() : m_name.get();
}

Namespace* E4XNode::nameNamespace() const {
    return m_record ? m_record->ns.get() : nullptr;
}

String* E4XNode::nameUri(AvmCore* core) const {
    Namespace* ns = nameNamespace();
    return ns ? ns->getURI() : core->emptyString;
}

bool E4XNode::isSelfOrAncestorOf(const E4XNode* node) const {
    for (const E4XNode* at = node; at; at = at->getParent())
        if (at == this) return true;
    return false;
}

int32_t E4XNode::childIndex() const {
    E4XElementNode* parent = getParent();
    if (!parent || getKind() == kAttribute) return -1;
    for (uint32_t i = 0, n = parent->numChildren(); i < n; ++i)
        if (parent->childAt(i) == this) return int32_t(i);
    return -1;
}

bool E4XNode::hasSimpleContent() const {
    if (isKind(kCommentOrInstruction)) return false;
    for (uint32_t i = 0, n = numChildren(); i < n; ++i)
        if (childAt(i)->isElement()) return false;
    return true;
}

bool E4XNode::hasComplexContent() const {
    if (!isElement()) return false;
    for (uint32_t i = 0, n = numChildren(); i < n; ++i)
        if (childAt(i)->isElement()) return true;
    return false;
}

String* E4XNode::nodeKindName(AvmCore* core) const {
    switch (getKind()) {
        case kAttribute:
            return core->attributeString;
        case kText:
        case kCData:
            return core->textString;
        case kComment:
            return core->commentString;
        case kProcessingInstruction:
            return core->processingInstructionString;
        default:
            return core->elementString;
    }
}

void E4XNode::removeChildAndDetach(uint32_t index) {
    if (index >= numChildren()) return;
    childAt(index)->setParent(nullptr);
    removeChildAt(index);
}

// A node of the same kind and name, without parent; an element copies its declarations
// (the same namespace objects), its attributes and, under the settings, its children.
// Notification functions are not copied.
E4XNode* E4XNode::deepCopy(AvmCore* core, const E4XSettings& settings, Namespace* publicNamespace) const {
    AvmCore::checkStack(core, nullptr);
    Zunder::GC* gc = core->gc;
    E4XNode* copy = nullptr;
    switch (getKind()) {
        case kAttribute:
            copy = E4XAttributeNode::create(gc, nullptr, getValue());
            break;
        case kText:
            copy = E4XTextNode::create(gc, nullptr, getValue());
            break;
        case kCData:
            copy = E4XCDataNode::create(gc, nullptr, getValue());
            break;
        case kComment:
            copy = E4XCommentNode::create(gc, nullptr, getValue());
            break;
        case kProcessingInstruction:
            copy = E4XProcessingInstructionNode::create(gc, nullptr, getValue());
            break;
        default:
            copy = E4XElementNode::create(gc, nullptr);
            break;
    }
    Multiname name;
    if (getQName(name, publicNamespace)) copy->setQName(core, name.getName(), name.getNamespace());
    if (!isElement()) return copy;

    auto* element = static_cast<E4XElementNode*>(copy);
    if (const uint32_t declared = numNamespaces()) {
        element->m_namespaces = E4XNamespaceList::create(gc, declared);
        for (uint32_t i = 0; i < declared; ++i) element->m_namespaces->list.add(getNamespaces()->list.get(i));
    }
    if (const uint32_t attributes = numAttributes()) {
        element->m_attributes = E4XNodeList::create(gc, attributes);
        for (uint32_t i = 0; i < attributes; ++i) {
            E4XNode* attribute = getAttributeAt(i)->deepCopy(core, settings, publicNamespace);
            attribute->setParent(element);
            element->addAttribute(attribute);
        }
    }
    const uint32_t children = numChildren();
    if (children > 1) element->reserveChildren(children);
    for (uint32_t i = 0; i < children; ++i) {
        const E4XNode* child = childAt(i);
        if (child->getKind() == kComment && settings.ignoreComments()) continue;
        if (child->getKind() == kProcessingInstruction && settings.ignoreProcessingInstructions()) continue;
        E4XNode* childCopy = child->deepCopy(core, settings, publicNamespace);
        childCopy->setParent(element);
        element->appendChild(childCopy);
    }
    return copy;
}

// The E4X equality of nodes: kind, name (local name and URI), attribute and child counts
// and value; every attribute must equal some attribute of the other, and the children
// must be equal pairwise in order.
bool E4XNode::equals(AvmCore* core, const E4XNode* other) const {
    AvmCore::checkStack(core, nullptr);
    if (this == other) return true;
    if (!other || getKind() != other->getKind()) return false;
    if (hasName() != other->hasName()) return false;
    if (hasName()) {
        if (localName() != other->localName()) return false;
        if (!String::equalsStrings(nameUri(core), other->nameUri(core))) return false;
    }
    if (numAttributes() != other->numAttributes() || numChildren() != other->numChildren()) return false;
    String* value = getValue();
    String* otherValue = other->getValue();
    if (value != otherValue && (!value || !otherValue || !value->equals(otherValue))) return false;
    for (uint32_t i = 0, n = numAttributes(); i < n; ++i) {
        bool found = false;
        for (uint32_t j = 0; j < n && !found; ++j)
            found = getAttributeAt(i)->equals(core, other->getAttributeAt(j));
        if (!found) return false;
    }
    for (uint32_t i = 0, n = numChildren(); i < n; ++i)
        if (!childAt(i)->equals(core, other->childAt(i))) return false;
    return true;
}

Namespace* E4XNode::resolvePrefix(AvmCore* core, Toplevel* toplevel, String*& name, bool attribute) const {
    const int32_t colon = name->indexOfCharCode(':', 0, name->length());
    if (colon == 0) toplevel->throwTypeError(ErrorId::NotAQName, name);
    String* prefix = core->emptyString;
    if (colon < 0) {
        if (attribute) return nullptr;
    } else {
        prefix = core->internSubstring(name, 0, colon);
        name = core->internSubstring(name, colon + 1, name->length());
    }
    const bool emptyPrefix = prefix->isEmpty();
    for (const E4XNode* at = this; at; at = at->getParent()) {
        for (uint32_t i = 0, n = at->numNamespaces(); i < n; ++i) {
            Namespace* ns = at->getNamespaces()->list.get(i);
            if (emptyPrefix ? !namespaceHasNonEmptyPrefix(ns)
                            : isStringAtom(ns->getPrefix()) && atomString(ns->getPrefix())->equals(prefix))
                return ns;
        }
    }
    if (prefix->equalsLatin1("xml"))
        return core->internNamespace(core->newNamespaceFromAtoms(
            stringToAtom(core->emptyString), stringToAtom(core->xmlPrefixUriString), Namespace::kPublic));
    if (emptyPrefix) return nullptr;
    toplevel->throwTypeError(ErrorId::PrefixNotBound, prefix, name);
}

// Innermost declarations win: a declaration is skipped when one of its prefix (of its
// URI, for an undefined prefix) is already listed.
void E4XNode::collectInScopeNamespaces(AvmCore* /*core*/, Zunder::RCList<Namespace>& out) const {
    for (const E4XNode* at = this; at; at = at->getParent()) {
        for (uint32_t i = 0, n = at->numNamespaces(); i < n; ++i) {
            Namespace* ns = at->getNamespaces()->list.get(i);
            bool shadowed = false;
            for (uint32_t j = 0, m = out.length(); j < m && !shadowed; ++j) {
                const Namespace* seen = out.get(j);
                shadowed = namespacePrefixIsUndefined(ns) ? namespaceUrisEqual(seen, ns)
                                                          : namespacePrefixesEqual(seen, ns);
            }
            if (!shadowed) out.add(ns);
        }
    }
}

// The first declaration of the URI when `ns` has no prefix; else the first of the URI
// and prefix, except that a same-URI declaration with the empty prefix ends the search.
int32_t E4XNode::findNamespaceIndex(const Namespace* ns) const {
    const bool bare = namespacePrefixIsUndefined(ns);
    for (uint32_t i = 0, n = numNamespaces(); i < n; ++i) {
        const Namespace* declared = getNamespaces()->list.get(i);
        if (!namespaceUrisEqual(declared, ns)) continue;
        if (bare) return int32_t(i);
        if (namespacePrefixesEqual(declared, ns)) return int32_t(i);
        if (namespacePrefixIsEmpty(declared)) return -1;
    }
    return -1;
}

void E4XNode::dispose() {
    for (uint32_t i = 0, n = numChildren(); i < n; ++i) {
        E4XNode* child = childAt(i);
        child->dispose();
        child->setParent(nullptr);
        child->clearChildren();
    }
    if (Zunder::GCMemoryObserver* observer = Zunder::GC::gcOf(this)->memoryObserver())
        observer->objectFreed(this, Zunder::GC::sizeOf(this));
}

void E4XNode::reportAllocated(Zunder::GC* gc, const E4XNode* node, const char* name) {
    if (Zunder::GCMemoryObserver* observer = gc->memoryObserver())
        observer->objectAllocated(node, name, node->ownBytes());
}

size_t E4XNode::ownBytes() const {
    size_t bytes = Zunder::GC::sizeOf(this);
    if (m_record) {
        bytes += Zunder::GC::sizeOf(m_record.get());
        if (m_record->name) bytes += m_record->name->bytesUsed();
        if (m_record->ns) bytes += m_record->ns->bytesUsed();
        if (m_record->notification) bytes += m_record->notification->bytesUsed();
    }
    return bytes;
}

size_t E4XNode::treeBytes() const {
    return ownBytes();
}

size_t E4XNode::rootTreeBytes() const {
    const E4XNode* root = this;
    while (root->getParent()) root = root->getParent();
    return root->treeBytes();
}

// ----- value kinds

bool E4XValueNode::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_value);
    return E4XNode::gcTrace(gc, cursor);
}

size_t E4XValueNode::treeBytes() const {
    return ownBytes() + (m_value ? m_value->bytesUsed() : 0);
}

// ----- elements

E4XElementNode* E4XElementNode::create(Zunder::GC* gc, E4XElementNode* parent) {
    auto* node = ::new (gc->alloc(sizeof(E4XElementNode), kAllocFlags)) E4XElementNode(parent);
    reportAllocated(gc, node, ".mem.xml.element");
    return node;
}

bool E4XElementNode::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_attributes);
    gc->traceObjectPointer(m_namespaces);
    gc->traceObjectPointer(m_inlineChild);
    gc->traceObjectPointer(m_childList);
    return E4XNode::gcTrace(gc, cursor);
}

uint32_t E4XElementNode::numAttributes() const {
    return m_attributes ? m_attributes->list.length() : 0;
}

E4XNode* E4XElementNode::getAttributeAt(uint32_t index) const {
    return index < numAttributes() ? m_attributes->list.get(index) : nullptr;
}

uint32_t E4XElementNode::numNamespaces() const {
    return m_namespaces ? m_namespaces->list.length() : 0;
}

uint32_t E4XElementNode::numChildren() const {
    if (m_inlineChild) return 1;
    return m_childList ? m_childList->list.length() : 0;
}

E4XNode* E4XElementNode::childAt(uint32_t index) const {
    if (index >= numChildren()) return nullptr;
    return m_inlineChild ? m_inlineChild.get() : m_childList->list.get(index);
}

void E4XElementNode::clearChildren() {
    m_inlineChild = nullptr;
    m_childList = nullptr;
}

void E4XElementNode::setChildAt(uint32_t index, E4XNode* node) {
    if (index == 0 && m_inlineChild) {
        m_inlineChild = node;
        return;
    }
    ensureChildList();
    Zunder::GCList<E4XNode>& list = m_childList->list;
    while (list.length() <= index) list.add(nullptr);
    list.set(index, node);
}

void E4XElementNode::insertChildAt(uint32_t index, E4XNode* node) {
    ensureChildList();
    m_childList->list.insert(index, node);
}

void E4XElementNode::removeChildAt(uint32_t index) {
    ensureChildList();
    m_childList->list.removeAt(index);
}

void E4XElementNode::ensureChildList() {
    if (m_childList) return;
    if (m_inlineChild) {
        E4XNodeList* list = E4XNodeList::create(Zunder::GC::gcOf(this), 2);
        list->list.add(m_inlineChild);
        m_childList = list;
        m_inlineChild = nullptr;
    } else {
        m_childList = E4XNodeList::create(Zunder::GC::gcOf(this), 1);
    }
}

void E4XElementNode::reserveChildren(uint32_t capacity) {
    if (!m_inlineChild && !m_childList) m_childList = E4XNodeList::create(Zunder::GC::gcOf(this), capacity);
}

void E4XElementNode::addAttribute(E4XNode* attribute) {
    if (!m_attributes) m_attributes = E4XNodeList::create(Zunder::GC::gcOf(this), 1);
    m_attributes->list.add(attribute);
}

void E4XElementNode::removeAttributeAt(uint32_t index) {
    if (index < numAttributes()) m_attributes->list.removeAt(index);
}

void E4XElementNode::clearAttributesAndNamespaces() {
    m_attributes = nullptr;
    m_namespaces = nullptr;
}

void E4XElementNode::removeNamespaceAt(uint32_t index) {
    if (index < numNamespaces()) m_namespaces->list.removeAt(index);
}

void E4XElementNode::setNotification(AvmCore* core, ScriptObject* function, Namespace* publicNamespace) {
    if (m_record) {
        m_record->notification = function;
        return;
    }
    m_record = E4XNameRecord::create(core->gc, m_name, publicNamespace, function);
    m_name = nullptr;
}

ScriptObject* E4XElementNode::getNotification() const {
    return m_record ? m_record->notification.get() : nullptr;
}

void E4XElementNode::appendChild(E4XNode* node) {
    node->setParent(this);
    if (!m_inlineChild && !m_childList) {
        m_inlineChild = node;
        return;
    }
    ensureChildList();
    m_childList->list.add(node);
}

void E4XElementNode::insertNodeAt(uint32_t index, E4XNode* node) {
    node->setParent(this);
    if (index >= numChildren()) {
        appendChild(node);
        return;
    }
    insertChildAt(index, node);
}

void E4XElementNode::refuseCycle(Toplevel* toplevel, const E4XNode* node) const {
    if (node->isSelfOrAncestorOf(this)) toplevel->throwTypeError(ErrorId::CyclicalNodeLoop);
}

// Declares `ns` on this element. A declaration of the same prefix with another URI goes
// first, an identical one stays (so it may appear twice), and names here that used the
// prefix keep their URI without it.
void E4XElementNode::addInScopeNamespace(AvmCore* core, Namespace* ns, Namespace* /*publicNamespace*/) {
    if (!ns || namespacePrefixIsUndefined(ns)) return;
    Namespace* own = nameNamespace();
    if (namespacePrefixIsEmpty(ns) && hasName() && (!own || own->getURI()->isEmpty())) return;
    for (uint32_t i = numNamespaces(); i > 0; --i) {
        Namespace* declared = m_namespaces->list.get(i - 1);
        if (!namespacePrefixesEqual(declared, ns)) continue;
        if (!namespaceUrisEqual(declared, ns)) m_namespaces->list.removeAt(i - 1);
        break;
    }
    if (!m_namespaces) m_namespaces = E4XNamespaceList::create(core->gc, 1);
    m_namespaces->list.add(ns);
    auto rename = [&](E4XNode* node) {
        Namespace* named = node->nameNamespace();
        if (!named || !namespacePrefixesEqual(named, ns)) return;
        node->setQName(core, node->localName(),
                       core->newNamespaceForURI(named->getURI(), Namespace::kPublic));
    };
    rename(this);
    for (uint32_t i = 0, n = numAttributes(); i < n; ++i) rename(getAttributeAt(i));
}

void E4XElementNode::appendInScopeNamespace(AvmCore* core, Namespace* ns) {
    assert(!hasName() && numAttributes() == 0 && !namespacePrefixIsUndefined(ns));
    if (!m_namespaces) m_namespaces = E4XNamespaceList::create(core->gc, 1);
    m_namespaces->list.add(ns);
}

// An XMLList's items go in one by one from `index` (those before a cyclic one stay
// inserted); any other value takes a placeholder slot that replaceChild fills.
void E4XElementNode::insertChildren(AvmCore* core, Toplevel* toplevel, uint32_t index, Atom value) {
    if (ScriptObject* list = core->asXMLList(value)) {
        const uint32_t count = core->objectModel->xmlListLength(list);
        if (count == 0) return;
        reserveChildren(count);
        for (uint32_t k = 0; k < count; ++k) {
            auto* node = static_cast<E4XNode*>(core->xmlNodeOf(core->objectModel->xmlListItem(list, k)));
            refuseCycle(toplevel, node);
            node->setParent(this);
            insertChildAt(index + k, node);
        }
        return;
    }
    if (auto* node = static_cast<E4XNode*>(core->xmlNodeOf(value)))
        refuseCycle(toplevel, node);
    else
        value = stringToAtom(core->convertToString(value));
    reserveChildren(1);
    insertChildAt(index, nullptr);
    replaceChild(core, toplevel, index, value);
}

// Past the end the value is appended. A non-attribute XML node takes the slot; a list
// replaces the child by its items; any other value (an attribute included) becomes a
// new text node with its string.
E4XNode* E4XElementNode::replaceChild(AvmCore* core, Toplevel* toplevel, uint32_t index, Atom value) {
    if (index >= length()) {
        index = length();
        reserveChildren(1);
        ensureChildList();
        m_childList->list.add(nullptr);
    }
    E4XNode* previous = childAt(index);
    auto* node = static_cast<E4XNode*>(core->xmlNodeOf(value));
    if (node && node->getKind() != kAttribute) {
        if (node->isElement()) refuseCycle(toplevel, node);
        node->setParent(this);
        if (previous && index < numChildren()) previous->setParent(nullptr);
        setChildAt(index, node);
        return previous;
    }
    if (core->asXMLList(value)) {
        removeChildAndDetach(index);
        insertChildren(core, toplevel, index, value);
        return previous;
    }
    E4XNode* text = E4XTextNode::create(core->gc, this, core->convertToString(value));
    if (previous) previous->setParent(nullptr);
    setChildAt(index, text);
    return previous;
}

void E4XElementNode::dispose() {
    for (uint32_t i = 0, n = numAttributes(); i < n; ++i) {
        E4XNode* attribute = getAttributeAt(i);
        attribute->dispose();
        attribute->setParent(nullptr);
    }
    E4XNode::dispose();
}

size_t E4XElementNode::treeBytes() const {
    size_t bytes = ownBytes();
    for (uint32_t i = 0, n = numNamespaces(); i < n; ++i) bytes += m_namespaces->list.get(i)->bytesUsed();
    for (uint32_t i = 0, n = numAttributes(); i < n; ++i) bytes += getAttributeAt(i)->treeBytes();
    for (uint32_t i = 0, n = numChildren(); i < n; ++i) bytes += childAt(i)->treeBytes();
    return bytes;
}

}  // namespace Quenvar

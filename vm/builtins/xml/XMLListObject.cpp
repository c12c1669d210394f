/*
 * Keeps an ordered list of XML objects together with a target, the object and property name the
 * list was read from, so that assigning to an empty or too short list can create the missing
 * nodes. Reads by name run through collectFromElements, which joins the results of the element
 * items; writes go through putByName and setUintProperty, which settle the target where they need
 * it. The generic property operations convert their names and use these same methods. Items share
 * their nodes with the tree, so changes made through the list show in the parent element too.
 */
#include "vm/builtins/xml/XMLListObject.h"

#include <algorithm>
#include <vector>

#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/xml/E4XNames.h"
#include "vm/builtins/xml/E4XWriter.h"
#include "vm/builtins/xml/XMLClass.h"
#include "vm/builtins/xml/XMLListClass.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

XMLListObject::XMLListObject(VTable* vtable, ScriptObject* delegate, Atom targetObject,
                             const Multiname* targetProperty)
    : ScriptObject(vtable, delegate), m_items(Zunder::GC::gcOf(vtable), 0) {
    setTargetObject(targetObject);
    setTargetProperty(targetProperty);
    // From here on bytesUsed and visitContents may read the fields. If either was called earlier,
    // it set m_sizePending and answered without them, so the observer is now told that the object
    // is complete.
    m_constructed = true;
    if (m_sizePending) {
        if (Zunder::GCMemoryObserver* observer = Zunder::GC::gcOf(this)->memoryObserver())
            observer->objectConstructed(this);
    }
}

XMLListObject* XMLListObject::create(XMLListClass* classObject, Atom targetObject,
                                     const Multiname* targetProperty) {
    VTable* vtable = classObject->ivtable();
    // Room for the space the traits ask for beyond the C++ object itself.
    const size_t extra = vtable->traits()->totalSize() - sizeof(XMLListObject);
    return new (Zunder::GC::gcOf(vtable), extra)
        XMLListObject(vtable, classObject->prototypePtr(), targetObject, targetProperty);
}

XMLListObject::~XMLListObject() {
    m_targetProperty.clear();
}

// The items, the target object and the target property are all reported here; a new collected
// field in this class has to be added as well, or its value could be freed while in use.
bool XMLListObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    m_items.gcTrace(gc);
    gc->traceAtom(m_targetObject.get());
    m_targetProperty.gcTrace(gc);
    return false;
}

void XMLListObject::setTargetObject(Atom value) {
    // The target is stored through the write barrier, so every change to it belongs in this
    // method.
    AvmCore::atomWriteBarrier(core()->gc, this, reinterpret_cast<Atom*>(&m_targetObject), value);
}

void XMLListObject::setTargetProperty(const Multiname* name) {
    // Whether a property is set is kept in its own flag, because the empty Multiname stored for
    // null would otherwise read as any name.
    m_hasTargetProperty = name != nullptr;
    m_targetProperty.setMultiname(name ? *name : Multiname(), this);
}

// Null both for an index past the end and for an item that has no node, so callers that need to
// tell them apart must check the index first.
E4XNode* XMLListObject::nodeAt(uint32_t index) const {
    XMLObject* item = itemAt(index);
    return item ? item->node() : nullptr;
}

XMLObject* XMLListObject::itemAt(uint32_t index) const {
    return index < m_items.length() ? static_cast<XMLObject*>(atomObject(m_items.get(index))) : nullptr;
}

void XMLListObject::reserve(uint32_t count) {
    // Only ever grows the capacity; the length is unchanged.
    if (m_items.capacity() < m_items.length() + count) m_items.setCapacity(m_items.length() + count);
}

void XMLListObject::appendNode(E4XNode* node, bool marksTarget) {
    m_items.add(XMLObject::create(XMLClass::of(toplevel()), node)->toAtom());
    if (marksTarget) m_targetDirty = true;
}

void XMLListObject::append(Atom value) {
    AvmCore* core = this->core();
    if (ScriptObject* listValue = core->asXMLList(value)) {
        auto* list = static_cast<XMLListObject*>(listValue);
        // A list appended to itself already has the right target, and copying it from itself is
        // skipped.
        if (list != this) {
            setTargetObject(list->m_targetObject.get());
            setTargetProperty(list->m_hasTargetProperty ? &list->m_targetProperty : nullptr);
        }
        m_targetDirty = false;
        // The count is taken before adding, so a list of 3 appended to itself ends at 6 instead of
        // chasing its own growing end.
        const uint32_t count = list->numItems();
        reserve(count);
        for (uint32_t i = 0; i < count; ++i) m_items.add(list->m_items.get(i));
        return;
    }
    // A single XML value only marks the target as stale; fixTarget works it out when it is needed.
    // Values that are neither XML nor a list are ignored without an error.
    if (core->asXML(value)) {
        m_items.add(value);
        m_targetDirty = true;
    }
}

// Derives the target from the last item: its parent becomes the target object and its name the
// target property. Does nothing for an empty list, which must keep the target it was made with,
// since resolveValue depends on it.
void XMLListObject::fixTarget() {
    if (!m_targetDirty || numItems() == 0) return;
    XMLObject* last = itemAt(numItems() - 1);
    E4XNode* node = last->node();
    E4XElementNode* parent = node ? node->getParent() : nullptr;
    if (!parent) {
        setTargetObject(kNullObjectAtom);
    } else {
        // An XML object already standing for the same parent is kept, which avoids making a new
        // wrapper.
        ScriptObject* current = core()->asXML(m_targetObject.get());
        if (!current || static_cast<XMLObject*>(current)->node() != parent)
            setTargetObject(last->wrap(parent)->toAtom());
    }
    Multiname name;
    // A processing instruction, or a node that yields no name, leaves the previous target property
    // in place.
    if (node && !node->isKind(E4XNode::kProcessingInstruction) &&
        node->getQName(name, last->publicNamespace()))
        setTargetProperty(&name);
    m_targetDirty = false;
}

// Steps: a non-empty list is itself; else the target's own resolved value, the child
// the target property names there, or that child made by putting the empty string.
Atom XMLListObject::resolveValue() {
    AvmCore* core = this->core();
    if (numItems() > 0) return toAtom();
    // The method calls itself through the target list, so a long chain of empty lists is checked
    // against the stack limit.
    AvmCore::checkStack(core, nullptr);
    fixTarget();
    const Atom target = m_targetObject.get();
    // Only a definite element name can be created: an attribute, any name, or a list without a
    // target resolves to null, and callers then give up quietly.
    if (isNullAtom(target) || !m_hasTargetProperty || m_targetProperty.isAttribute() ||
        m_targetProperty.isAnyName())
        return kNullObjectAtom;
    Atom base = target;
    // The outer levels are resolved first. With x as <x/>, the list x.a.b targets the empty list
    // x.a, which targets x; resolving x.a creates the element a, and b is then created inside it.
    if (ScriptObject* list = core->asXMLList(target))
        base = static_cast<XMLListObject*>(list)->resolveValue();
    if (isNullOrUndefinedAtom(base)) return kNullObjectAtom;
    Multiname name;
    name.setMultiname(m_targetProperty);
    auto getOn = [&](Atom on) -> Atom {
        if (ScriptObject* xml = core->asXML(on)) return static_cast<XMLObject*>(xml)->getE4X(name)->toAtom();
        if (ScriptObject* list = core->asXMLList(on))
            return static_cast<XMLListObject*>(list)->getByName(name)->toAtom();
        return kNullObjectAtom;
    };
    const Atom found = getOn(base);
    if (ScriptObject* list = core->asXMLList(found)) {
        if (static_cast<XMLListObject*>(list)->numItems() > 0) return found;
    } else {
        return kNullObjectAtom;
    }
    // With two or more possible parents there is no single place for the new child, so this throws
    // before anything is put.
    if (ScriptObject* list = core->asXMLList(base);
        list && static_cast<XMLListObject*>(list)->numItems() >= 2)
        toplevel()->throwTypeError(ErrorId::AssignmentToMultiItemList);
    if (ScriptObject* xml = core->asXML(base))
        static_cast<XMLObject*>(xml)->putE4X(name, core->emptyString->toAtom());
    else if (ScriptObject* list = core->asXMLList(base))
        static_cast<XMLListObject*>(list)->putByName(name, core->emptyString->toAtom());
    // The name is looked up again because the list in found was collected before the child existed
    // and is still empty.
    return getOn(base);
}

// The list rule of == is the core's own (an empty list equals undefined, a list of one
// item compares as that item, two lists item by item); this is that rule seen from a list.
bool XMLListObject::equalsValue(Atom value) {
    return core()->equals(toAtom(), value) == kTrueAtom;
}

XMLListObject* XMLListObject::copyList() {
    fixTarget();
    XMLListObject* made = newList(m_targetObject.get(), m_hasTargetProperty ? &m_targetProperty : nullptr);
    made->reserve(numItems());
    for (uint32_t i = 0, n = numItems(); i < n; ++i) {
        XMLObject* item = itemAt(i);
        E4XNode* node = item->node();
        // Items go in directly, not through append, which would mark the target stale and make
        // fixTarget derive it from the copied node instead of keeping this list's own.
        made->m_items.add(
            item->wrap(node ? node->deepCopy(core(), item->settings(), item->publicNamespace()) : nullptr)
                ->toAtom());
    }
    return made;
}

XMLListObject* XMLListObject::newList(Atom targetObject, const Multiname* targetProperty) {
    return create(XMLListClass::of(toplevel()), targetObject, targetProperty);
}

// Runs each on the element items and joins the non-empty results. The new list starts with this
// list as its target, so when nothing is found an assignment can still create the child through
// resolveValue. Every append replaces that target by the one of the result added, so with several
// matches the last one's counts.
template <class Each>
XMLListObject* XMLListObject::collectFromElements(const Multiname* targetProperty, Each each) {
    AvmCore* core = this->core();
    XMLListObject* made = newList(toAtom(), targetProperty);
    for (uint32_t i = 0; i < numItems(); ++i) {
        XMLObject* item = itemAt(i);
        if (!item->node() || !item->node()->isElement()) continue;
        const Atom found = each(item);
        ScriptObject* list = core->asXMLList(found);
        // Empty results are skipped because appending one would still overwrite the target.
        if (list && static_cast<XMLListObject*>(list)->numItems() > 0) made->append(found);
    }
    return made;
}

// ----- by name

XMLListObject* XMLListObject::getByName(const Multiname& name) {
    return collectFromElements(&name, [&](XMLObject* item) { return item->getE4X(name)->toAtom(); });
}

void XMLListObject::putByName(const Multiname& name, Atom value) {
    AvmCore* core = this->core();
    uint32_t index = 0;
    // A name such as "0" addresses an item, not a child element, and is handled by index.
    if (e4x::isIndexName(name, index)) {
        setUintProperty(index, value);
        return;
    }
    // Writing to an empty list first makes the element it stands for. With x as <x/>, setting b on
    // x.a creates a under x, appends it here, and then puts b on that one item.
    if (numItems() == 0) {
        const Atom resolved = resolveValue();
        if (isNullOrUndefinedAtom(resolved)) return;
        if (ScriptObject* xml = core->asXML(resolved)) {
            E4XNode* node = static_cast<XMLObject*>(xml)->node();
            if (!node || node->numChildren() != 1) return;
        }
        // Anything but exactly one resolved item leaves the list and the tree as they are.
        if (ScriptObject* list = core->asXMLList(resolved);
            list && static_cast<XMLListObject*>(list)->numItems() != 1)
            return;
        append(resolved);
    }
    if (numItems() == 1) {
        itemAt(0)->putE4X(name, value);
        return;
    }
    // Two or more items give no single element to write to.
    toplevel()->throwTypeError(ErrorId::AssignmentToMultiItemList);
}

// Answers true for names even when nothing matched; items that are not elements are passed over.
bool XMLListObject::deleteByName(const Multiname& name) {
    uint32_t index = 0;
    if (e4x::isIndexName(name, index)) return delUintProperty(index);
    for (uint32_t i = 0; i < numItems(); ++i) {
        XMLObject* item = itemAt(i);
        if (item->node() && item->node()->isElement()) item->deleteE4X(name);
    }
    return true;
}

bool XMLListObject::hasByName(const Multiname& name) {
    uint32_t index = 0;
    // For an index the answer depends on the length alone, whatever the items are.
    if (e4x::isIndexName(name, index)) return index < numItems();
    for (uint32_t i = 0; i < numItems(); ++i) {
        XMLObject* item = itemAt(i);
        if (item->node() && item->node()->isElement() && item->hasE4X(name)) return true;
    }
    return false;
}

// ----- by index

// A new item past the end: an attribute, text or element node made under the target
// (`base`, an XML object or null) and placed after the list's last node.
bool XMLListObject::appendForAssignment(Atom base, Atom value) {
    AvmCore* core = this->core();
    Toplevel* toplevel = this->toplevel();
    // A resolved list can serve as parent only if it names exactly one item. Returning false tells
    // setUintProperty to stop without touching the list.
    if (ScriptObject* list = core->asXMLList(base)) {
        auto* items = static_cast<XMLListObject*>(list);
        if (items->numItems() != 1) return false;
        base = items->itemAt(0)->toAtom();
    }
    XMLObject* target = static_cast<XMLObject*>(core->asXML(base));
    E4XNode* targetNode = target ? target->node() : nullptr;
    // No target at all is allowed and gives a node without a parent, but a target that is not an
    // element cannot hold children and is refused.
    if (target && (!targetNode || !targetNode->isElement())) return false;
    auto* parent = static_cast<E4XElementNode*>(targetNode);
    E4XNode* made;
    if (m_hasTargetProperty && m_targetProperty.isAttribute()) {
        // An attribute needs an owner and a definite name, and an owner that already has one of
        // that name refuses a second.
        if (!target || m_targetProperty.isAnyName()) return false;
        Multiname name;
        name.setMultiname(m_targetProperty);
        if (target->getE4X(name)->numItems() > 0) return false;
        made = E4XAttributeNode::create(core->gc, parent, nullptr);
        made->setQName(core, name.getName(), name.namespaceCount() > 1 ? nullptr : name.getNamespace());
        target->notifyChange(parent, "attributeAdded", name.getName()->toAtom(), kUndefinedAtom);
    } else if (m_hasTargetProperty && !m_targetProperty.isAnyName()) {
        ScriptObject* xml = core->asXML(value);
        E4XNode* valueNode = xml ? static_cast<XMLObject*>(xml)->node() : nullptr;
        // Assigning text or an attribute makes a text node even though the target property names
        // an element; other values start from an empty element with that name.
        if (valueNode && valueNode->isKind(E4XNode::kAttribute | E4XNode::kText)) {
            made = E4XTextNode::create(core->gc, parent, core->emptyString);
        } else {
            made = E4XElementNode::create(core->gc, parent);
            // Any namespace gives the new element none, a set of several gives the default XML
            // namespace, and a single one is used as it is.
            Namespace* ns = m_targetProperty.isAnyNamespace()       ? nullptr
                            : m_targetProperty.namespaceCount() > 1 ? toplevel->defaultXmlNamespace()
                                                                    : m_targetProperty.getNamespace();
            made->setQName(core, m_targetProperty.getName(), ns);
        }
    } else {
        made = E4XTextNode::create(core->gc, parent, core->emptyString);
    }
    if (!made->isKind(E4XNode::kAttribute) && parent) {
        // The new node goes right after the list's last node, or at the end if that node is not
        // found. With children a, b, c and b as the last item, i = 1 matches and at becomes 2,
        // between b and c. The loop can leave out the final child because a match there would give
        // the end position anyway.
        uint32_t at = parent->numChildren();
        if (numItems() > 0) {
            E4XNode* last = nodeAt(numItems() - 1);
            for (uint32_t i = 0; i + 1 < parent->numChildren(); ++i)
                if (parent->childAt(i) == last) at = i + 1;
        }
        parent->insertNodeAt(at, made);
    }
    Multiname valueName;
    // A name carried by the value replaces the one taken from the target: an XML object gives its
    // own, a list its target property.
    if (ScriptObject* xml = core->asXML(value)) {
        auto* item = static_cast<XMLObject*>(xml);
        if (item->node() && item->node()->getQName(valueName, item->publicNamespace()))
            made->setQNameFromMultiname(core, &valueName);
    } else if (ScriptObject* list = core->asXMLList(value)) {
        auto* items = static_cast<XMLListObject*>(list);
        if (items->m_hasTargetProperty && !items->m_targetProperty.isAnyName())
            made->setQNameFromMultiname(core, &items->m_targetProperty);
    }
    appendNode(made);
    return true;
}

// Steps: resolve the target, append a new item past the end, then replace item i's
// node (or content) by the value.
void XMLListObject::setUintProperty(uint32_t index, Atom value) {
    AvmCore* core = this->core();
    Toplevel* toplevel = this->toplevel();
    // The last item may have been appended since the target was set, and the steps below choose
    // the parent from it.
    fixTarget();
    Atom base = kNullObjectAtom;
    const Atom target = m_targetObject.get();
    // An XML target is used directly, a list target is resolved, which may create missing
    // ancestors, and a null target leaves base null for a list that stands on its own.
    if (core->asXML(target)) {
        base = target;
    } else if (ScriptObject* list = core->asXMLList(target)) {
        base = static_cast<XMLListObject*>(list)->resolveValue();
        if (isNullOrUndefinedAtom(base)) return;
    } else if (!isNullAtom(target)) {
        return;
    }
    // Any index past the end means the next free place: index 7 on a list of 2 items appends one
    // and becomes 2.
    if (index >= numItems()) {
        if (!appendForAssignment(base, value)) return;
        index = numItems() - 1;
    }

    // Attribute and text values are reduced to their string, and the matching pointer is cleared
    // with them. Afterwards exactly one case holds: listValue is set, xmlValue is set, or value is
    // a string. The branches below rely on this.
    ScriptObject* listValue = core->asXMLList(value);
    ScriptObject* xmlValue = core->asXML(value);
    if (listValue) {
        auto* list = static_cast<XMLListObject*>(listValue);
        if (list->numItems() == 1 && list->nodeAt(0) &&
            list->nodeAt(0)->isKind(E4XNode::kAttribute | E4XNode::kText))
            value = core->convertToString(value)->toAtom(), listValue = nullptr;
    } else if (xmlValue) {
        E4XNode* node = static_cast<XMLObject*>(xmlValue)->node();
        if (node && node->isKind(E4XNode::kAttribute | E4XNode::kText))
            value = core->convertToString(value)->toAtom(), xmlValue = nullptr;
    } else {
        value = core->convertToString(value)->toAtom();
    }

    XMLObject* item = itemAt(index);
    E4XNode* node = item->node();
    if (!node) return;
    // An attribute is written through its owner element. The item is then fetched again, so the
    // list holds the attribute node that the owner has after the write.
    if (node->isKind(E4XNode::kAttribute)) {
        E4XElementNode* owner = node->getParent();
        if (!owner) return;
        XMLObject* ownerObject = item->wrap(owner);
        Multiname name;
        node->getQName(name, item->publicNamespace());
        ownerObject->putE4X(name, value);
        XMLListObject* found = ownerObject->getE4X(name);
        if (found->numItems() > 0) m_items.set(index, found->m_items.get(0));
        return;
    }
    // A string assigned to an element goes to its content through the any-name Multiname; the
    // element itself stays in the tree and in the list.
    if (isStringAtom(value) && node->isElement()) {
        item->putE4X(Multiname(), value);
        return;
    }
    E4XElementNode* parent = node->getParent();
    if (xmlValue || isStringAtom(value) || !node->isElement()) {
        if (parent) {
            // The position is read while the node is still in the tree; after the replacement the
            // child found there is the one the list must hold.
            const uint32_t at = uint32_t(node->childIndex());
            parent->replaceChild(core, toplevel, at, value);
            value = item->wrap(parent->childAt(at))->toAtom();
            if (XMLObject::isNotifying(parent)) item->notifyChildChange(parent, "nodeAdded", value, nullptr);
        }
        // Without a parent a string is still a string at this point and is converted, since the
        // list may hold only XML objects.
        m_items.set(index, core->asXML(value) ? value : XMLClass::of(toplevel)->toXML(value)->toAtom());
        return;
    }
    // Only a list value assigned to an element gets this far. It is copied into a separate list,
    // so the caller's list is not altered below, even when it is this very list.
    auto* source = static_cast<XMLListObject*>(listValue);
    XMLListObject* replacement = newList(kNullObjectAtom, nullptr);
    replacement->append(source->toAtom());
    const uint32_t count = replacement->numItems();
    if (parent) {
        const uint32_t at = uint32_t(node->childIndex());
        parent->replaceChild(core, toplevel, at, replacement->toAtom());
        // The copied items are pointed at the nodes now under the parent, so that later changes
        // through the list reach the tree.
        for (uint32_t k = 0; k < count && at + k < parent->numChildren(); ++k)
            replacement->m_items.set(k, item->wrap(parent->childAt(at + k))->toAtom());
    }
    // One item makes way for count items: in [a, b], index 1 assigned [x, y, z] gives [a, x, y,
    // z]. An empty list just removes the item.
    m_items.removeAt(index);
    for (uint32_t k = 0; k < count; ++k) m_items.insert(index + k, replacement->m_items.get(k));
    if (parent && XMLObject::isNotifying(parent)) {
        // The first new node is reported as a change of the old one, unless it is the same node,
        // and the others as additions. Nodes that did not end up under this parent are not
        // reported.
        for (uint32_t k = 0; k < count; ++k) {
            E4XNode* inserted = replacement->nodeAt(k);
            if (inserted->getParent() != parent) continue;
            if (k > 0)
                item->notifyChildChange(parent, "nodeAdded", replacement->m_items.get(k), nullptr);
            else if (inserted != node)
                item->notifyChildChange(parent, "nodeChanged", replacement->m_items.get(k), node);
        }
    }
}

bool XMLListObject::delUintProperty(uint32_t index) {
    // Deleting a missing index counts as success.
    if (index >= numItems()) return true;
    XMLObject* item = itemAt(index);
    E4XNode* node = item->node();
    E4XElementNode* parent = node ? node->getParent() : nullptr;
    // The item also leaves the tree, not just the list: an attribute by name through its owner,
    // any other node by its position. Only a removed element is reported.
    if (parent) {
        XMLObject* owner = item->wrap(parent);
        if (node->isKind(E4XNode::kAttribute)) {
            Multiname name;
            node->getQName(name, item->publicNamespace());
            owner->deleteE4X(name);
        } else {
            parent->removeChildAndDetach(uint32_t(node->childIndex()));
            if (node->isElement()) owner->notifyChange(parent, "nodeRemoved", item->toAtom(), kUndefinedAtom);
        }
    }
    // The bound is tested again after the calls on the owner, so a list shortened in the meantime
    // is not indexed past its end.
    if (index < numItems()) m_items.removeAt(index);
    return true;
}

// ----- the virtual operations

// With deep sizes each distinct tree among the items counts once, through its root.
size_t XMLListObject::bytesUsed() const {
    // A size request can come while the object is still being built, before m_items exists. It
    // gets 0 and sets m_sizePending, which makes the constructor report the object once the fields
    // are ready.
    if (!m_constructed) {
        m_sizePending = true;
        return 0;
    }
    size_t bytes = ScriptObject::bytesUsed() + m_items.storageBytes();
    Zunder::GCMemoryObserver* observer = Zunder::GC::gcOf(this)->memoryObserver();
    if (!observer || observer->sizeMode() != Zunder::GCMemoryObserver::kDeepSizes) return bytes;
    std::vector<const E4XNode*> roots;
    for (uint32_t i = 0; i < numItems(); ++i) {
        // Each item is followed up to the top of its tree. Three siblings from one document lead
        // to the same root, whose bytes are added once; three unattached nodes add their own trees
        // separately.
        const E4XNode* root = nodeAt(i);
        while (root && root->getParent()) root = root->getParent();
        if (!root || std::find(roots.begin(), roots.end(), root) != roots.end()) continue;
        roots.push_back(root);
        bytes += root->treeBytes();
    }
    return bytes;
}

void XMLListObject::visitContents(ContentsVisitor& visitor) {
    // The same guard as in bytesUsed, since the items cannot be visited before they are
    // constructed.
    if (!m_constructed) {
        m_sizePending = true;
        return;
    }
    visitor.visitAtoms(m_items.elementsInPlace(), m_items.length());
    ScriptObject::visitContents(visitor);
}

Atom XMLListObject::getDescendants(const Multiname* name) {
    Multiname e4xName;
    e4x::toXMLName(toplevel(), name, e4xName);
    // The result has no target, so if it stays empty, assigning to it by name creates nothing.
    XMLListObject* made = newList(kNullObjectAtom, nullptr);
    for (uint32_t i = 0; i < numItems(); ++i) {
        XMLObject* item = itemAt(i);
        if (item->node() && item->node()->isElement()) item->appendDescendants(e4xName, made);
    }
    return made->toAtom();
}

Atom XMLListObject::callProperty(const Multiname* name, int argc, Atom* argv) {
    Toplevel* toplevel = this->toplevel();
    ScriptObject* prototype = getDelegate();
    // Methods of the prototype come first, so a child element with the name of a method does not
    // hide it here.
    Atom function =
        prototype ? toplevel->getproperty(prototype->toAtom(), name, prototype->vtable()) : kUndefinedAtom;
    if (function == kUndefinedAtom) {
        Multiname e4xName;
        e4x::toXMLName(toplevel, name, e4xName);
        XMLListObject* found = getByName(e4xName);
        // A name that is neither a method nor present in the items is passed on when there is
        // exactly one item, which lets a list of one be used like the XML object itself.
        if (found->numItems() == 0 && numItems() == 1) return itemAt(0)->callProperty(name, argc, argv);
        function = found->toAtom();
    }
    // The receiver becomes this list, whether the function came from the prototype or from the
    // content.
    argv[0] = toAtom();
    // Null carries the object tag, so it needs its own test before the call.
    if (!isObjectAtom(function) || isNullAtom(function)) toplevel->throwNotAFunction();
    return atomObject(function)->call(argc, argv);
}

// This and the atom and multiname operations after it only turn their argument into an XML name;
// the shared methods they call then tell an index from a real name.
Atom XMLListObject::getAtomProperty(Atom name) {
    return getValue(e4x::xmlNameOf(toplevel(), name));
}

void XMLListObject::setAtomProperty(Atom name, Atom value) {
    putByName(e4x::xmlNameOf(toplevel(), name), value);
}

bool XMLListObject::deleteAtomProperty(Atom name) {
    return deleteByName(e4x::xmlNameOf(toplevel(), name));
}

bool XMLListObject::hasAtomProperty(Atom name) {
    return hasByName(e4x::xmlNameOf(toplevel(), name));
}

Atom XMLListObject::getMultinameProperty(const Multiname* name) {
    return getValue(e4x::xmlNameOf(toplevel(), name));
}

void XMLListObject::setMultinameProperty(const Multiname* name, Atom value) {
    putByName(e4x::xmlNameOf(toplevel(), name), value);
}

bool XMLListObject::deleteMultinameProperty(const Multiname* name) {
    return deleteByName(e4x::xmlNameOf(toplevel(), name));
}

bool XMLListObject::hasMultinameProperty(const Multiname* name) {
    return hasByName(e4x::xmlNameOf(toplevel(), name));
}

// A missing index gives undefined, while a missing name gives an empty list whose target still
// allows assignment.
Atom XMLListObject::getValue(const Multiname& name) {
    uint32_t index = 0;
    if (e4x::isIndexName(name, index)) return getUintProperty(index);
    return getByName(name)->toAtom();
}

Atom XMLListObject::getUintProperty(uint32_t index) {
    return index < numItems() ? m_items.get(index) : kUndefinedAtom;
}

bool XMLListObject::hasUintProperty(uint32_t index) {
    return index < numItems();
}

// Simple content prints as the items' strings (comments and instructions left out);
// anything else as XML text.
String* XMLListObject::toString() {
    AvmCore* core = this->core();
    // An empty list has simple content and gives the empty string. Two text items "a" and "b" give
    // "ab", but a text next to an element gives XML text.
    if (hasSimpleContent() != kTrueAtom) return atomString(toXMLString());
    String* text = core->emptyString;
    for (uint32_t i = 0; i < numItems(); ++i) {
        XMLObject* item = itemAt(i);
        if (item->node() && item->node()->isKind(E4XNode::kCommentOrInstruction)) continue;
        text = core->concatStrings(text, item->toString());
    }
    return text;
}

Atom XMLListObject::nextName(int index) {
    // Enumeration positions start at 1 because 0 means the end. For two items nextNameIndex goes
    // 0, 1, 2, 0, and positions 1 and 2 give the names "0" and "1".
    if (index < 1 || uint32_t(index) > numItems()) return kNullObjectAtom;
    return core()->internUint32(uint32_t(index - 1))->toAtom();
}

Atom XMLListObject::nextValue(int index) {
    if (index < 1 || uint32_t(index) > numItems()) return kUndefinedAtom;
    return m_items.get(uint32_t(index - 1));
}

int XMLListObject::nextNameIndex(int index) {
    return uint32_t(index) < numItems() ? index + 1 : 0;
}

// ----- natives

bool XMLListObject::propertyIsEnumerable(Atom name) {
    const double number = core()->toNumber(name);
    // A name that is not a number becomes NaN, which fails both comparisons.
    return number >= 0 && number < double(numItems());
}

Atom XMLListObject::attribute(Atom name) {
    Multiname e4xName;
    e4x::toAttributeName(toplevel(), name, e4xName);
    return getByName(e4xName)->toAtom();
}

Atom XMLListObject::attributes() {
    Multiname any;
    // With no name set and only the attribute flag on, the name matches every attribute.
    any.setAttribute(true);
    return getByName(any)->toAtom();
}

Atom XMLListObject::child(Atom name) {
    AvmCore* core = this->core();
    // Unlike collectFromElements this asks every item, whatever its kind, and starts without a
    // target property, so an empty result cannot be resolved into a new child.
    XMLListObject* made = newList(toAtom(), nullptr);
    for (uint32_t i = 0; i < numItems(); ++i) {
        const Atom found = itemAt(i)->child(name);
        if (static_cast<XMLListObject*>(core->asXMLList(found))->numItems() > 0) made->append(found);
    }
    return made->toAtom();
}

Atom XMLListObject::children() {
    // An empty Multiname is any name without the attribute flag, so it selects the children of the
    // element items.
    return getByName(Multiname())->toAtom();
}

Atom XMLListObject::comments() {
    // Comments have no name that could be created, so no target property is given and an empty
    // result stays empty on assignment by name.
    return collectFromElements(nullptr, [](XMLObject* item) { return item->comments(); })->toAtom();
}

Atom XMLListObject::processingInstructions(Atom name) {
    return collectFromElements(nullptr, [&](XMLObject* item) { return item->processingInstructions(name); })
        ->toAtom();
}

Atom XMLListObject::text() {
    return collectFromElements(nullptr, [](XMLObject* item) { return item->text(); })->toAtom();
}

Atom XMLListObject::elements(Atom name) {
    Multiname e4xName;
    e4x::atomToXMLName(toplevel(), name, e4xName);
    // Here the name does become the target property, so an empty result still knows which element
    // it stands for.
    return collectFromElements(&e4xName, [&](XMLObject* item) { return item->elements(name); })->toAtom();
}

Atom XMLListObject::contains(Atom value) {
    // The comparison is the script's ==, so an item can match without being the same object.
    for (uint32_t i = 0; i < numItems(); ++i)
        if (core()->equals(m_items.get(i), value) == kTrueAtom) return kTrueAtom;
    return kFalseAtom;
}

Atom XMLListObject::descendants(Atom name) {
    Multiname e4xName;
    e4x::atomToXMLName(toplevel(), name, e4xName);
    XMLListObject* made = newList(kNullObjectAtom, nullptr);
    for (uint32_t i = 0; i < numItems(); ++i) {
        XMLObject* item = itemAt(i);
        if (item->node() && item->node()->isElement()) item->appendDescendants(e4xName, made);
    }
    return made->toAtom();
}

Atom XMLListObject::hasComplexContent() {
    // No items means no complex content, one item decides for itself, and with several a single
    // element is enough.
    if (numItems() == 0) return kFalseAtom;
    if (numItems() == 1) return itemAt(0)->hasComplexContent();
    for (uint32_t i = 0; i < numItems(); ++i)
        if (nodeAt(i) && nodeAt(i)->isElement()) return kTrueAtom;
    return kFalseAtom;
}

Atom XMLListObject::hasSimpleContent() {
    // The counterpart of hasComplexContent, with an empty list counting as simple; toString relies
    // on this.
    if (numItems() == 0) return kTrueAtom;
    if (numItems() == 1) return itemAt(0)->hasSimpleContent();
    for (uint32_t i = 0; i < numItems(); ++i)
        if (nodeAt(i) && nodeAt(i)->isElement()) return kFalseAtom;
    return kTrueAtom;
}

// Text and CDATA items merge into the first of each run (the merged items leave the
// list and their parents); an item left empty goes, one of white space stays.
Atom XMLListObject::normalize() {
    AvmCore* core = this->core();
    uint32_t i = 0;
    while (i < numItems()) {
        E4XNode* node = nodeAt(i);
        if (node && node->isElement()) {
            itemAt(i)->normalize();
            ++i;
            continue;
        }
        if (!node || !node->isKind(E4XNode::kTextOrCData)) {
            ++i;
            continue;
        }
        // Neighbours are judged by their place in the list. Deleting i + 1 moves the next item
        // into that place, so i stays put: "a", "b", "" before an element merge into "ab" in two
        // rounds, leaving the element at i + 1.
        while (i + 1 < numItems() && nodeAt(i + 1) && nodeAt(i + 1)->isKind(E4XNode::kTextOrCData)) {
            String* next = nodeAt(i + 1)->getValue();
            node->setValue(core->concatStrings(node->getValue() ? node->getValue() : core->emptyString,
                                               next ? next : core->emptyString));
            delUintProperty(i + 1);
        }
        if (!node->getValue() || node->getValue()->isEmpty()) {
            delUintProperty(i);
            // No step forward here, because the deletion has already moved the next item to i.
            continue;
        }
        ++i;
    }
    return toAtom();
}

Atom XMLListObject::parent() {
    if (numItems() == 0) return kUndefinedAtom;
    // The first item's parent is the measure for the others. One item with a different parent, or
    // none, makes the answer undefined, and so does a list whose items all lack a parent.
    E4XElementNode* common = nodeAt(0) ? nodeAt(0)->getParent() : nullptr;
    for (uint32_t i = 1; i < numItems(); ++i)
        if ((nodeAt(i) ? nodeAt(i)->getParent() : nullptr) != common) return kUndefinedAtom;
    return common ? itemAt(0)->wrap(common)->toAtom() : kUndefinedAtom;
}

Atom XMLListObject::toXMLString() {
    AvmCore* core = this->core();
    XMLClass* xmlClass = XMLClass::of(toplevel());
    E4XWriter writer(core, xmlClass->settings(), core->findPublicNamespace());
    for (uint32_t i = 0; i < numItems(); ++i) {
        // The separator depends on the position alone, so an item without a node still leaves its
        // line break in the text.
        if (i > 0) writer.writeListSeparator();
        if (E4XNode* node = nodeAt(i)) writer.writeNode(node);
    }
    return writer.finish()->toAtom();
}

// Gate for the methods that make sense for one node only. Both an empty list and one with several
// items throw, with the given method name in the message.
XMLObject* XMLListObject::onlyItem(const char* method) {
    if (numItems() != 1)
        toplevel()->throwTypeError(ErrorId::MethodNeedsOneItemList, core()->internStringLatin1(method));
    return itemAt(0);
}

// This and the methods that follow act on the single item, and each passes its script name for the
// error.
Atom XMLListObject::name() {
    return onlyItem("name")->name();
}
Atom XMLListObject::addNamespace(Atom ns) {
    return onlyItem("addNamespace")->addNamespace(ns);
}
Atom XMLListObject::appendChild(Atom child) {
    return onlyItem("appendChild")->appendChild(child);
}
Atom XMLListObject::childIndex() {
    return onlyItem("childIndex")->childIndex();
}
Atom XMLListObject::inScopeNamespaces() {
    return onlyItem("inScopeNamespaces")->inScopeNamespaces();
}
Atom XMLListObject::insertChildAfter(Atom child1, Atom child2) {
    return onlyItem("insertChildAfter")->insertChildAfter(child1, child2);
}
Atom XMLListObject::insertChildBefore(Atom child1, Atom child2) {
    return onlyItem("insertChildBefore")->insertChildBefore(child1, child2);
}
Atom XMLListObject::nodeKind() {
    return onlyItem("nodeKind")->nodeKind();
}
// The name reported is "namespace"; the underscore is there because that word is reserved in C++.
Atom XMLListObject::_namespace(Atom prefix, int32_t count) {
    return onlyItem("namespace")->_namespace(prefix, count);
}
Atom XMLListObject::localName() {
    return onlyItem("localName")->localName();
}
Atom XMLListObject::namespaceDeclarations() {
    return onlyItem("namespaceDeclarations")->namespaceDeclarations();
}
Atom XMLListObject::prependChild(Atom value) {
    return onlyItem("prependChild")->prependChild(value);
}
Atom XMLListObject::removeNamespace(Atom ns) {
    return onlyItem("removeNamespace")->removeNamespace(ns);
}
Atom XMLListObject::replace(Atom propertyName, Atom value) {
    return onlyItem("replace")->replace(propertyName, value);
}
Atom XMLListObject::setChildren(Atom value) {
    return onlyItem("setChildren")->setChildren(value);
}
Atom XMLListObject::setLocalName(Atom name) {
    return onlyItem("setLocalName")->setLocalName(name);
}
// The list is not updated by the renaming: its target property stays as it was until a stale
// target makes fixTarget read the item's name again.
Atom XMLListObject::setName(Atom name) {
    return onlyItem("setName")->setName(name);
}
Atom XMLListObject::setNamespace(Atom ns) {
    return onlyItem("setNamespace")->setNamespace(ns);
}

}  // namespace Quenvar

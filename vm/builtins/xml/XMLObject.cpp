/*
 * Gives script an XML value as a thin object over a node of an E4X tree: the tree holds the data,
 * and wrap makes a new object whenever a node is handed out. Property access turns its name into
 * an E4X name and ends in getE4X, putE4X, deleteE4X or hasE4X, which several natives also use.
 * Changes convert or copy the incoming value first, then edit the tree, then report through
 * notifyChange or notifyChildChange to functions set on the node or its ancestors. An object may
 * have no node; it then reads as empty text and ignores changes.
 */
#include "vm/builtins/xml/XMLObject.h"

#include <vector>

#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/xml/E4XNames.h"
#include "vm/builtins/xml/E4XTreeBuilder.h"
#include "vm/builtins/xml/E4XWriter.h"
#include "vm/builtins/xml/QNameClass.h"
#include "vm/builtins/xml/QNameObject.h"
#include "vm/builtins/xml/XMLClass.h"
#include "vm/builtins/xml/XMLListClass.h"
#include "vm/builtins/xml/XMLListObject.h"
#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Compatibility bits read here: with bit 0 strings given to the child operations stay
// text; with bit 20 an XML node given to them first leaves its old parent.
constexpr uint32_t kStringsStayText = 1u << 0;
constexpr uint32_t kDetachInsertedNodes = 1u << 20;

// Without a flags object the answer is 0, the default behaviour: strings given to the child
// operations are turned into XML, and inserted nodes are not taken out of their old parent first.
uint32_t xmlCompatibilityBits(AvmCore* core) {
    CompatibilityFlags* flags = core->currentCompatibilityFlags();
    return flags ? flags->bits() : 0;
}

// The name children, appendChild and setChildren pass to reach the children whatever they are
// called.
Multiname anyChildName() {
    return Multiname();
}

// The attribute flag is what sends getE4X to the node's attributes instead of its children.
Multiname anyAttributeName() {
    Multiname name;
    name.setAttribute(true);
    return name;
}

// The namespace a new node named by `name` is put in: its one namespace, the default
// XML namespace for a set, none for any namespace.
Namespace* namespaceForNewNode(Toplevel* toplevel, const Multiname& name) {
    // Any namespace is tested first because such a name has no single namespace to give the node.
    // A name with one namespace keeps it; one with two or more cannot choose, so the default XML
    // namespace decides.
    if (name.isAnyNamespace()) return nullptr;
    if (name.namespaceCount() > 1) return toplevel->defaultXmlNamespace();
    return name.getNamespace();
}

}  // namespace

XMLObject::XMLObject(VTable* vtable, ScriptObject* delegate, E4XNode* node, Namespace* publicNamespace)
    : ScriptObject(vtable, delegate) {
    m_node = node;
    m_publicNamespace = publicNamespace;
}

XMLObject* XMLObject::create(XMLClass* classObject, E4XNode* node) {
    VTable* vtable = classObject->ivtable();
    // The traits' total size includes the C++ object, so only the rest is asked for as extra room
    // behind it. The total must not be smaller than sizeof(XMLObject), or this unsigned
    // subtraction wraps to a huge size.
    const size_t extra = vtable->traits()->totalSize() - sizeof(XMLObject);
    AvmCore* core = classObject->core();
    return new (core->gc, extra)
        XMLObject(vtable, classObject->prototypePtr(), node, core->findPublicNamespace());
}

XMLObject* XMLObject::parse(XMLClass* classObject, String* text, Namespace* defaultNamespace) {
    AvmCore* core = classObject->core();
    // Null text gives an object without a node, not a null result, so callers can use what parse
    // returns without a test.
    E4XNode* node = text ? E4XTreeBuilder::build(core, classObject->toplevel(), text, defaultNamespace,
                                                 classObject->settings(), core->findPublicNamespace())
                         : nullptr;
    return create(classObject, node);
}

bool XMLObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    // Both member pointers are named to the collector after the base class has traced its own; a
    // new collected pointer added to this class needs its line here too.
    gc->traceObjectPointer(m_node);
    gc->traceObjectPointer(m_publicNamespace);
    return false;
}

XMLClass* XMLObject::xmlClass() const {
    return XMLClass::of(toplevel());
}

const E4XSettings& XMLObject::settings() const {
    return xmlClass()->settings();
}

// Two calls for the same node give two different script objects. Code that asks whether two values
// are the same node must therefore compare nodes, as insertChildNextTo does, and not the wrappers.
XMLObject* XMLObject::wrap(E4XNode* node) const {
    return create(xmlClass(), node);
}

// Null covers both an object without a node and a node of another kind such as text or an
// attribute, so one test of the result guards the operations that need an element.
E4XElementNode* XMLObject::element() const {
    return m_node && m_node->isElement() ? static_cast<E4XElementNode*>(m_node.get()) : nullptr;
}

XMLListObject* XMLObject::newList(const Multiname* targetProperty) {
    // This object becomes the list's target, so that a later assignment to an item the list lacks
    // creates the node under this element, with the given name.
    return XMLListObject::create(XMLListClass::of(toplevel()), toAtom(), targetProperty);
}

// ----- get, put, delete, has, descendants

XMLListObject* XMLObject::getE4X(const Multiname& name) {
    AvmCore* core = this->core();
    // The list is made before the node test, so an object without a node still answers an empty
    // list that knows its target and name.
    XMLListObject* list = newList(&name);
    if (!m_node) return list;
    if (name.isAttribute()) {
        for (uint32_t i = 0, n = m_node->numAttributes(); i < n; ++i) {
            E4XNode* attribute = m_node->getAttributeAt(i);
            // Passing false keeps the target set by newList; otherwise the target would follow the
            // last item appended.
            if (e4x::matches(core, name, attribute)) list->appendNode(attribute, false);
        }
        return list;
    }
    const uint32_t count = m_node->numChildren();
    // Room is taken up front only when the name is unconstrained, when the child count is a good
    // estimate; for a specific name it could be far too large.
    if (e4x::isAnyNameUnconstrained(name)) list->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        E4XNode* child = m_node->childAt(i);
        if (e4x::matches(core, name, child)) list->appendNode(child, false);
    }
    return list;
}

// Steps: refuse index names, prepare the value, then either the attribute put or the
// child put (remove extra matches, create the missing child, set its content).
void XMLObject::putE4X(const Multiname& name, Atom value) {
    AvmCore* core = this->core();
    Toplevel* toplevel = this->toplevel();
    uint32_t index = 0;
    // This comes before the element test, so assigning to x[0] is an error even when x is a text
    // node, while other names are silently ignored there.
    if (e4x::isIndexName(name, index)) toplevel->throwTypeError(ErrorId::AssignmentToIndexedXml);
    E4XElementNode* self = element();
    if (!self) return;

    // The value is made ready before the tree is touched, because the matches removed below may be
    // the very nodes being assigned, as in x.a = x.a. A lone attribute or text item counts as its
    // string: assigning an attribute holding 5 stores the text "5". Other XML nodes are
    // deep-copied, so the source tree keeps its own node.
    Atom prepared;
    if (ScriptObject* listValue = core->asXMLList(value)) {
        auto* list = static_cast<XMLListObject*>(listValue);
        const bool simpleItem =
            list->numItems() == 1 && list->nodeAt(0)->isKind(E4XNode::kAttribute | E4XNode::kText);
        prepared = simpleItem ? core->convertToString(value)->toAtom() : list->copyList()->toAtom();
    } else if (ScriptObject* xmlValue = core->asXML(value)) {
        E4XNode* node = static_cast<XMLObject*>(xmlValue)->node();
        prepared = node && node->isKind(E4XNode::kAttribute | E4XNode::kText)
                       ? core->convertToString(value)->toAtom()
                       : wrap(node ? node->deepCopy(core, settings(), m_publicNamespace) : nullptr)->toAtom();
    } else {
        prepared = core->convertToString(value)->toAtom();
    }

    if (name.isAttribute()) {
        putAttribute(name, prepared);
        return;
    }
    // A local name that is not a valid XML name makes the put do nothing, without an error. A null
    // name, meaning any name, passes.
    if (name.getName() && !core->isXMLName(name.getName()->toAtom())) return;

    // Primitive means text assigned to a named child, which replaces that child's content. Text
    // assigned to the any name, as setChildren does, is not primitive: it replaces the child
    // itself at the end of this method.
    const bool primitive = !core->asXML(prepared) && !core->asXMLList(prepared) && !name.isAnyName();
    const bool notifying = isNotifying(self);
    // From here on index is either the one remaining match or numChildren when there was none, and
    // numChildren is also the position where a new child is added.
    index = keepFirstMatch(name, notifying, false);
    // Example: an element with two children and no match gives index 2. The new empty element is
    // put at position 2, and the step below then finds it there and fills it like an existing
    // child.
    if (index == self->numChildren() && primitive) {
        E4XElementNode* made = E4XElementNode::create(core->gc, self);
        Namespace* ns = namespaceForNewNode(toplevel, name);
        made->setQName(core, name.getName(), ns);
        self->replaceChild(core, toplevel, index, wrap(made)->toAtom());
        made->addInScopeNamespace(core, ns, m_publicNamespace);
    }

    if (primitive) {
        E4XNode* target = self->childAt(index);
        // The old first child is the detail of the textSet notification, so it has to be fetched
        // before clearChildren. The removed elements are reported while they are still in place,
        // and nothing is wrapped when no function is listening.
        Atom past = kUndefinedAtom;
        if (notifying && target->numChildren() > 0) {
            XMLObject* targetObject = wrap(target);
            for (uint32_t i = 0, n = target->numChildren(); i < n; ++i)
                if (target->childAt(i)->isElement())
                    targetObject->notifyChange(target, "nodeRemoved", wrap(target->childAt(i))->toAtom(),
                                               kUndefinedAtom);
            past = wrap(target->childAt(0))->toAtom();
        }
        // Clearing comes before the empty-text test, so assigning "" leaves the child in place
        // with no content instead of adding an empty text node.
        target->clearChildren();
        String* text = core->convertToString(prepared);
        if (!text->isEmpty() && target->isElement()) {
            static_cast<E4XElementNode*>(target)->replaceChild(core, toplevel, 0, text->toAtom());
            if (notifying) notifyChange(target->childAt(0), "textSet", text->toAtom(), past);
        }
        return;
    }
    // Must be worked out before replaceChild, which can change the child count; afterwards an
    // added child would look like one that had been there already.
    const bool existed = index < self->numChildren();
    E4XNode* previous = self->replaceChild(core, toplevel, index, prepared);
    // The count is read again because childAt(index) needs a child at that position after the put,
    // whatever the prepared value was.
    if (notifying && index < self->numChildren())
        notifyChildChange(self, existed && previous ? "nodeChanged" : "nodeAdded",
                          wrap(self->childAt(index))->toAtom(), previous);
}

void XMLObject::putAttribute(const Multiname& name, Atom prepared) {
    AvmCore* core = this->core();
    // Callers must have checked that this object holds an element; putE4X does so before it comes
    // here.
    E4XElementNode* self = element();
    String* value;
    if (ScriptObject* listValue = core->asXMLList(prepared)) {
        auto* list = static_cast<XMLListObject*>(listValue);
        // A list becomes one attribute value with its items' strings joined by single spaces:
        // items "a" and "b" give "a b", and an empty list gives the empty string.
        value = core->emptyString;
        for (uint32_t i = 0, n = list->numItems(); i < n; ++i) {
            if (i > 0) value = core->concatStrings(value, core->internStringLatin1(" "));
            value = core->concatStrings(value, list->itemAt(i)->toString());
        }
    } else {
        value = core->convertToString(prepared);
    }
    // The first matching attribute is kept and gets the value; further matches, possible when the
    // name covers several namespaces, are deleted by their own full name. The index does not
    // advance after a delete, because the following attribute moves into the freed position.
    int32_t kept = -1;
    for (uint32_t i = 0; i < self->numAttributes();) {
        E4XNode* attribute = self->getAttributeAt(i);
        if (!e4x::matches(core, name, attribute)) {
            ++i;
            continue;
        }
        if (kept < 0) {
            kept = int32_t(i++);
            continue;
        }
        Multiname own;
        attribute->getQName(own, m_publicNamespace);
        deleteE4X(own);
    }
    if (kept < 0) {
        // With no match, an any name offers nothing to call a new attribute, so the assignment has
        // no effect.
        if (name.isAnyName()) return;
        E4XNode* attribute = E4XAttributeNode::create(core->gc, self, value);
        // A set of namespaces gives the attribute none, unlike a new element, which takes the
        // default XML namespace: in XML a default namespace does not apply to attributes.
        attribute->setQName(core, name.getName(), name.namespaceCount() > 1 ? nullptr : name.getNamespace());
        self->addAttribute(attribute);
        notifyChange(self, "attributeAdded", name.getName()->toAtom(), value->toAtom());
        return;
    }
    E4XNode* attribute = self->getAttributeAt(uint32_t(kept));
    // Read before setValue overwrites it, since the notification carries the old value as its
    // detail.
    String* old = attribute->getValue();
    attribute->setValue(value);
    notifyChange(self, "attributeChanged", attribute->localName()->toAtom(),
                 old ? old->toAtom() : kUndefinedAtom);
}

// Scans from the last child to the first; every match above the lowest is removed.
uint32_t XMLObject::keepFirstMatch(const Multiname& name, bool notifying, bool elementsOnlyByName) {
    AvmCore* core = this->core();
    E4XElementNode* self = element();
    // Starting at the child count makes "no match" and "append here" the same answer. Example:
    // children a, b, a with name a: index 2 is noted first, then index 0 matches, so 2 is removed
    // and 0 is returned.
    uint32_t lowest = self->numChildren();
    for (uint32_t i = self->numChildren(); i > 0; --i) {
        E4XNode* child = self->childAt(i - 1);
        // With elementsOnlyByName, which replace passes, text and other non-element children match
        // only the any name; otherwise matching is left to e4x::matches for each child.
        const bool matched = elementsOnlyByName
                                 ? (child->isElement() ? e4x::matches(core, name, child) : name.isAnyName())
                                 : e4x::matches(core, name, child);
        if (!matched) continue;
        // Once a match is noted, lowest is a valid index and stays below the child count even as
        // removals shrink it, so this comparison keeps telling "found one" from "found none".
        if (lowest != self->numChildren()) {
            E4XNode* removed = self->childAt(lowest);
            self->removeChildAndDetach(lowest);
            if (notifying && removed->isElement())
                notifyChange(self, "nodeRemoved", wrap(removed)->toAtom(), kUndefinedAtom);
        }
        lowest = i - 1;
    }
    return lowest;
}

bool XMLObject::deleteE4X(const Multiname& name) {
    AvmCore* core = this->core();
    uint32_t index = 0;
    // An index name or a missing node changes nothing and still answers true, as the other paths
    // of this method do.
    if (e4x::isIndexName(name, index) || !m_node) return true;
    E4XElementNode* self = element();
    if (!self) return true;
    if (name.isAttribute()) {
        for (uint32_t i = 0; i < self->numAttributes();) {
            E4XNode* attribute = self->getAttributeAt(i);
            if (!e4x::matches(core, name, attribute)) {
                ++i;
                continue;
            }
            // The attribute is detached before the notification, so the change is reported on the
            // element: a walk up from the attribute itself would no longer reach the functions set
            // on its ancestors.
            attribute->setParent(nullptr);
            self->removeAttributeAt(i);
            String* value = attribute->getValue();
            notifyChange(self, "attributeRemoved", attribute->localName()->toAtom(),
                         value ? value->toAtom() : kUndefinedAtom);
        }
        return true;
    }
    const bool notifying = isNotifying(self);
    // Going from last to first keeps the indexes still to be visited valid after each removal.
    for (uint32_t i = self->numChildren(); i > 0; --i) {
        E4XNode* child = self->childAt(i - 1);
        if (!e4x::matches(core, name, child)) continue;
        self->removeChildAndDetach(i - 1);
        if (notifying && child->isElement())
            notifyChange(self, "nodeRemoved", wrap(child)->toAtom(), kUndefinedAtom);
    }
    return true;
}

bool XMLObject::hasE4X(const Multiname& name) {
    AvmCore* core = this->core();
    uint32_t index = 0;
    // A single XML value acts as a list of one item, so index 0 exists, even without a node, and
    // higher indexes do not.
    if (e4x::isIndexName(name, index)) return index == 0;
    if (!m_node) return false;
    if (name.isAttribute()) {
        for (uint32_t i = 0, n = m_node->numAttributes(); i < n; ++i)
            if (e4x::matches(core, name, m_node->getAttributeAt(i))) return true;
        return false;
    }
    for (uint32_t i = 0, n = m_node->numChildren(); i < n; ++i)
        if (e4x::matches(core, name, m_node->childAt(i))) return true;
    return false;
}

// Document order, each node before its descendants, walked with an explicit stack so
// that a tree built deep by scripts cannot exhaust the thread's stack.
void XMLObject::appendDescendants(const Multiname& name, XMLListObject* out) {
    AvmCore* core = this->core();
    if (!m_node) return;
    struct Step {
        E4XNode* node;
        uint32_t next;
    };
    // Each entry is a node and the position of its next unvisited child. For the any name on a
    // tree where a holds b and d, and b holds c, the result is b, c, d: the start node is not
    // added itself.
    std::vector<Step> pending;
    pending.push_back({m_node, 0});
    while (!pending.empty()) {
        Step& step = pending.back();
        E4XNode* node = step.node;
        // The position is 0 only on a node's first visit, so its attributes are taken once and
        // before those of its descendants. The start node's own attributes are included.
        if (step.next == 0 && name.isAttribute())
            for (uint32_t i = 0, n = node->numAttributes(); i < n; ++i)
                if (e4x::matches(core, name, node->getAttributeAt(i)))
                    out->appendNode(node->getAttributeAt(i));
        if (step.next >= node->numChildren()) {
            pending.pop_back();
            continue;
        }
        // The position must advance before the push below: push_back can move the vector's
        // storage, after which the step reference is no longer valid.
        E4XNode* child = node->childAt(step.next++);
        if (!name.isAttribute() && e4x::matches(core, name, child)) out->appendNode(child);
        if (child->isElement()) pending.push_back({child, 0});
    }
}

// ----- notifications

bool XMLObject::isNotifying(const E4XNode* node) {
    // Looks along the same path notifyFrom walks, the node and then its ancestors, so false means
    // that no function would be called.
    for (const E4XNode* n = node; n; n = n->getParent())
        if (n->getNotification()) return true;
    return false;
}

void XMLObject::notifyChange(E4XNode* changed, const char* type, Atom value, Atom detail) {
    // The path is tested before anything is wrapped or interned, so changes nobody listens to cost
    // only the walk. The changed node must still be in the tree; that is why removals are reported
    // on the parent.
    if (!changed || !isNotifying(changed)) return;
    notifyFrom(changed, core()->internStringLatin1(type), wrap(changed)->toAtom(), value, detail);
}

void XMLObject::notifyChildChange(E4XNode* changed, const char* type, Atom value, E4XNode* detail) {
    AvmCore* core = this->core();
    // Only an XML or XMLList value is reported. Content inserted as a plain string, possible when
    // strings stay text, sends no node notification.
    if (!changed || !isNotifying(changed) || !(core->asXML(value) || core->asXMLList(value))) return;
    notifyFrom(changed, core->internStringLatin1(type), wrap(changed)->toAtom(), value,
               detail ? wrap(detail)->toAtom() : kUndefinedAtom);
}

// The changed node first, then each ancestor that carries a function: it is called with
// the global object as receiver and (currentTarget, type, target, value, detail). An
// exception from a function passes on unchanged and later ancestors are not called.
void XMLObject::notifyFrom(E4XNode* changed, String* type, Atom target, Atom value, Atom detail) {
    ScriptObject* global = toplevel()->builtinGlobal();
    for (E4XNode* node = changed; node; node = node->getParent()) {
        ScriptObject* function = node->getNotification();
        if (!function) continue;
        // Slot 0 is the receiver and is not counted in the call, hence six slots and a count of 5.
        // The array is filled anew for each function because currentTarget differs, while target
        // stays the node that changed.
        Atom argv[6] = {global ? global->toAtom() : kNullObjectAtom,
                        wrap(node)->toAtom(),
                        type->toAtom(),
                        target,
                        value,
                        detail};
        // The loop reads the parent only after this call returns, so a function that moves the
        // node also changes which ancestors are told next.
        function->call(5, argv);
    }
}

// ----- the virtual operations

size_t XMLObject::bytesUsed() const {
    const size_t own = ScriptObject::bytesUsed();
    Zunder::GCMemoryObserver* observer = Zunder::GC::gcOf(this)->memoryObserver();
    // The tree is shared between objects, so its bytes are added only when the observer asks for
    // deep sizes; in other modes an object reports its own size alone.
    const bool deep = observer && observer->sizeMode() == Zunder::GCMemoryObserver::kDeepSizes;
    return deep && m_node ? own + m_node->rootTreeBytes() : own;
}

Atom XMLObject::getDescendants(const Multiname* name) {
    Multiname e4xName;
    e4x::toXMLName(toplevel(), name, e4xName);
    // The list has no target, since descendants can come from different parents and there is no
    // single place where a missing item would belong.
    XMLListObject* list = XMLListObject::create(XMLListClass::of(toplevel()), kNullObjectAtom, nullptr);
    appendDescendants(e4xName, list);
    return list->toAtom();
}

// A prototype function of that name is called; else the E4X get's result is, except
// that an empty result on simple content calls the String method on this object's text.
Atom XMLObject::callProperty(const Multiname* name, int argc, Atom* argv) {
    Toplevel* toplevel = this->toplevel();
    ScriptObject* prototype = getDelegate();
    // The prototype is asked first, so a child element cannot hide a method: x.name() calls the
    // method even when x has a child called name, while x.name reads the child.
    Atom function =
        prototype ? toplevel->getproperty(prototype->toAtom(), name, prototype->vtable()) : kUndefinedAtom;
    if (function == kUndefinedAtom) {
        Multiname e4xName;
        e4x::toXMLName(toplevel, name, e4xName);
        XMLListObject* found = getE4X(e4xName);
        // Example: for an element holding the text hello, toUpperCase is on neither the prototype
        // nor the children, so it is called on the string "hello", which also replaces the
        // receiver in argv[0].
        if (found->numItems() == 0 && m_node && m_node->hasSimpleContent()) {
            const Atom text = toString()->toAtom();
            argv[0] = text;
            return toplevel->callproperty(text, name, argc, argv, toplevel->toVTable(text));
        }
        function = found->toAtom();
    }
    argv[0] = toAtom();
    // What can fail here is a primitive or null found on the prototype. A list from getE4X is an
    // object and passes, leaving the outcome to its own call method.
    if (!isObjectAtom(function) || isNullAtom(function)) toplevel->throwNotAFunction();
    return atomObject(function)->call(argc, argv);
}

// The atom and multiname forms of get, set, delete and has differ only in how the name is
// converted; a change to the behaviour belongs in the E4X operation both forms share.
Atom XMLObject::getAtomProperty(Atom name) {
    return getValue(e4x::xmlNameOf(toplevel(), name));
}

void XMLObject::setAtomProperty(Atom name, Atom value) {
    putE4X(e4x::xmlNameOf(toplevel(), name), value);
}

bool XMLObject::deleteAtomProperty(Atom name) {
    return deleteE4X(e4x::xmlNameOf(toplevel(), name));
}

bool XMLObject::hasAtomProperty(Atom name) {
    return hasE4X(e4x::xmlNameOf(toplevel(), name));
}

Atom XMLObject::getMultinameProperty(const Multiname* name) {
    return getValue(e4x::xmlNameOf(toplevel(), name));
}

void XMLObject::setMultinameProperty(const Multiname* name, Atom value) {
    putE4X(e4x::xmlNameOf(toplevel(), name), value);
}

bool XMLObject::deleteMultinameProperty(const Multiname* name) {
    return deleteE4X(e4x::xmlNameOf(toplevel(), name));
}

bool XMLObject::hasMultinameProperty(const Multiname* name) {
    return hasE4X(e4x::xmlNameOf(toplevel(), name));
}

Atom XMLObject::getValue(const Multiname& name) {
    uint32_t index = 0;
    // Index names never reach getE4X: x["0"] is x itself and x["1"] is undefined. Other names give
    // a list, empty when nothing matches, and not undefined.
    if (e4x::isIndexName(name, index)) return getUintProperty(index);
    return getE4X(name)->toAtom();
}

Atom XMLObject::getUintProperty(uint32_t index) {
    return index == 0 ? toAtom() : kUndefinedAtom;
}

void XMLObject::setUintProperty(uint32_t /*index*/, Atom /*value*/) {
    // Throws for every index, including 0, in agreement with the index test in putE4X.
    toplevel()->throwTypeError(ErrorId::AssignmentToIndexedXml);
}

bool XMLObject::delUintProperty(uint32_t /*index*/) {
    return true;
}

bool XMLObject::hasUintProperty(uint32_t index) {
    return index == 0;
}

String* XMLObject::toString() {
    AvmCore* core = this->core();
    // An object without a node converts to the empty string, in line with being treated as empty
    // text elsewhere.
    return m_node ? E4XWriter::toString(core, m_node, settings(), m_publicNamespace) : core->emptyString;
}

Atom XMLObject::nextName(int index) {
    // Enumeration indexes start at 1 while property indexes start at 0: index 1 is this object's
    // only item, and nextValue answers the object itself for it.
    return index == 1 ? core()->zeroString->toAtom() : kNullObjectAtom;
}

Atom XMLObject::nextValue(int index) {
    return index == 1 ? toAtom() : kUndefinedAtom;
}

// ----- natives

bool XMLObject::propertyIsEnumerable(Atom name) {
    // The name is compared as a string, so the number 0 and the string "0" give the same answer.
    return core()->internAtom(name)->equalsLatin1("0");
}

Atom XMLObject::addNamespace(Atom ns) {
    AvmCore* core = this->core();
    Namespace* added = isNamespaceAtom(ns) ? atomNamespace(ns) : core->newNamespace(ns, Namespace::kPublic);
    if (E4XElementNode* self = element()) self->addInScopeNamespace(core, added, m_publicNamespace);
    // The notification goes to m_node, not to the element, and notifyChange accepts null, so an
    // object without a node falls through and answers itself.
    notifyChange(m_node, "namespaceAdded", added->toAtom(), kUndefinedAtom);
    return toAtom();
}

Atom XMLObject::appendChild(Atom child) {
    // Must come before the children are listed: preparing may take the node out of this same
    // element. Moving the first of three children to the end leaves two, so the list has two items
    // and the new one is put at index 2.
    const Atom prepared = prepareChild(child);
    XMLListObject* children = getE4X(anyChildName());
    // Assigning one past the last item makes the list create the child in its target, which is
    // this object.
    children->setUintProperty(children->numItems(), prepared);
    return toAtom();
}

Atom XMLObject::attribute(Atom name) {
    Multiname e4xName;
    e4x::toAttributeName(toplevel(), name, e4xName);
    return getE4X(e4xName)->toAtom();
}

Atom XMLObject::attributes() {
    return getE4X(anyAttributeName())->toAtom();
}

Atom XMLObject::child(Atom name) {
    uint32_t index = 0;
    // Here a number is a child position, unlike x[0], which is the object itself: child("1") is
    // the second child. A position past the end gives an empty list.
    if (core()->convertToString(name)->parseIndex(index)) {
        XMLListObject* list = XMLListObject::create(XMLListClass::of(toplevel()), kNullObjectAtom, nullptr);
        if (m_node && index < m_node->numChildren()) list->appendNode(m_node->childAt(index));
        return list->toAtom();
    }
    Multiname e4xName;
    e4x::atomToXMLName(toplevel(), name, e4xName);
    return getE4X(e4xName)->toAtom();
}

Atom XMLObject::childIndex() {
    return intToAtom(m_node ? m_node->childIndex() : -1);
}

Atom XMLObject::children() {
    return getE4X(anyChildName())->toAtom();
}

XMLListObject* XMLObject::childrenOfKind(uint32_t kinds, const Multiname* name) {
    AvmCore* core = this->core();
    // The list knows this object as its target but has no target property, since a node kind is
    // not a name that a new child could be given.
    XMLListObject* list = XMLListObject::create(XMLListClass::of(toplevel()), toAtom(), nullptr);
    if (!m_node) return list;
    for (uint32_t i = 0, n = m_node->numChildren(); i < n; ++i) {
        E4XNode* child = m_node->childAt(i);
        if (!child->isKind(kinds)) continue;
        if (name && !e4x::matches(core, *name, child)) continue;
        list->appendNode(child, false);
    }
    return list;
}

Atom XMLObject::comments() {
    return childrenOfKind(E4XNode::kComment, nullptr)->toAtom();
}

Atom XMLObject::contains(Atom value) {
    // The identity test comes first and is the only way an object without a node can contain
    // something. After it equality is by content, so an equal node from another tree also counts.
    if (value == toAtom()) return kTrueAtom;
    ScriptObject* other = core()->asXML(value);
    if (!other) return kFalseAtom;
    E4XNode* node = static_cast<XMLObject*>(other)->node();
    return boolToAtom(m_node && node && m_node->equals(core(), node));
}

Atom XMLObject::copy() {
    return wrap(m_node ? m_node->deepCopy(core(), settings(), m_publicNamespace) : nullptr)->toAtom();
}

Atom XMLObject::descendants(Atom name) {
    Multiname e4xName;
    e4x::atomToXMLName(toplevel(), name, e4xName);
    XMLListObject* list = XMLListObject::create(XMLListClass::of(toplevel()), kNullObjectAtom, nullptr);
    appendDescendants(e4xName, list);
    return list->toAtom();
}

Atom XMLObject::elements(Atom name) {
    Multiname e4xName;
    e4x::atomToXMLName(toplevel(), name, e4xName);
    return childrenOfKind(E4XNode::kElement, &e4xName)->toAtom();
}

Atom XMLObject::hasComplexContent() {
    return boolToAtom(m_node && m_node->hasComplexContent());
}

Atom XMLObject::hasSimpleContent() {
    // A missing node counts as simple content, matching the empty string toString gives and the
    // text kind nodeKind gives.
    return boolToAtom(!m_node || m_node->hasSimpleContent());
}

Atom XMLObject::inScopeNamespaces() {
    AvmCore* core = this->core();
    Zunder::RCList<Namespace> inScope(core->gc, 4);
    if (m_node) m_node->collectInScopeNamespaces(core, inScope);
    auto* arrays = static_cast<ArrayClass*>(toplevel()->builtinClass(ArrayClass::kClassId));
    ArrayObject* array = arrays->newArray(inScope.length());
    // With no namespace in scope the array still gets one entry, the public namespace, so the
    // result is not empty.
    if (inScope.length() == 0) array->setUintProperty(0, m_publicNamespace->toAtom());
    for (uint32_t i = 0, n = inScope.length(); i < n; ++i)
        array->setUintProperty(i, inScope.get(i)->toAtom());
    return array->toAtom();
}

// The anchor of insertChildAfter and insertChildBefore: an XML object or a list of one
// item; null when there is none.
static E4XNode* anchorNode(AvmCore* core, Atom anchor) {
    if (ScriptObject* xml = core->asXML(anchor)) return static_cast<XMLObject*>(xml)->node();
    if (ScriptObject* list = core->asXMLList(anchor)) {
        auto* items = static_cast<XMLListObject*>(list);
        // A list of several items does not name one position, so it counts as no anchor, just like
        // an empty list.
        return items->numItems() == 1 ? items->nodeAt(0) : nullptr;
    }
    return nullptr;
}

void XMLObject::insertPrepared(uint32_t index, Atom prepared) {
    // Needs an element, which both callers check. The notification follows the insertion, so a
    // function sees the new child in place.
    element()->insertChildren(core(), toplevel(), index, prepared);
    notifyChildChange(m_node, "nodeAdded", prepared, nullptr);
}

// Inserts child2 right after (or before) the child child1 names; a null child1 puts it
// first (or last). Answers this object, or undefined when child1 is not a child.
Atom XMLObject::insertChildNextTo(Atom child1, Atom child2, bool after) {
    E4XElementNode* self = element();
    if (!self) return kUndefinedAtom;
    // Preparing can detach child2 from this element and shift its siblings, so indexes are read
    // only afterwards. Example with detaching on: children a, b, c and a moved after c: b, c
    // remain, c is found at 1, and a goes in at 2.
    const Atom prepared = prepareChild(child2);
    if (isNullAtom(child1)) {
        insertPrepared(after ? 0 : self->numChildren(), prepared);
        return toAtom();
    }
    E4XNode* anchor = anchorNode(core(), child1);
    // Without an anchor the limit is 0, so the loop is skipped and the answer is undefined. Nodes
    // are compared by pointer: a sibling with equal content is not taken for the anchor.
    for (uint32_t i = 0, n = anchor ? self->numChildren() : 0; i < n; ++i) {
        if (self->childAt(i) != anchor) continue;
        insertPrepared(after ? i + 1 : i, prepared);
        return toAtom();
    }
    return kUndefinedAtom;
}

Atom XMLObject::localName() {
    return m_node && m_node->hasName() ? m_node->localName()->toAtom() : kNullObjectAtom;
}

Atom XMLObject::name() {
    Multiname qualified;
    if (!m_node || !m_node->getQName(qualified, m_publicNamespace)) return kNullObjectAtom;
    auto* qnames = static_cast<QNameClass*>(toplevel()->builtinClass(QNameClass::kClassId));
    return qnames->fromMultiname(qualified)->toAtom();
}

Namespace* XMLObject::namespaceOfName(const E4XNode* node) {
    AvmCore* core = this->core();
    Zunder::RCList<Namespace> inScope(core->gc, 4);
    node->collectInScopeNamespaces(core, inScope);
    // The node stores its URI, while the prefix comes from a declaration: the first namespace in
    // scope with the same URI wins. If none has it, a namespace is made from the URI alone.
    String* uri = node->nameUri(core);
    for (uint32_t i = 0, n = inScope.length(); i < n; ++i)
        if (String::equalsStrings(inScope.get(i)->getURI(), uri)) return inScope.get(i);
    return core->internNamespace(core->newNamespaceForURI(uri, Namespace::kPublic));
}

Atom XMLObject::_namespace(Atom prefix, int32_t count) {
    AvmCore* core = this->core();
    if (!m_node) return kNullObjectAtom;
    // With a prefix given, only the prefix decides and undefined means it is not in scope. Without
    // one the answer is the namespace of the node's own name, or null for text, comments and
    // instructions.
    if (count > 0) {
        String* wanted = core->internString(core->convertToString(prefix));
        Zunder::RCList<Namespace> inScope(core->gc, 4);
        m_node->collectInScopeNamespaces(core, inScope);
        for (uint32_t i = 0, n = inScope.length(); i < n; ++i)
            if (String::equalsStrings(namespacePrefixString(core, inScope.get(i)), wanted))
                return inScope.get(i)->toAtom();
        return kUndefinedAtom;
    }
    if (m_node->isKind(E4XNode::kTextOrCData | E4XNode::kCommentOrInstruction)) return kNullObjectAtom;
    return namespaceOfName(m_node)->toAtom();
}

Atom XMLObject::namespaceDeclarations() {
    AvmCore* core = this->core();
    auto* arrays = static_cast<ArrayClass*>(toplevel()->builtinClass(ArrayClass::kClassId));
    ArrayObject* array = arrays->newArray(0);
    E4XElementNode* self = element();
    if (!self) return array->toAtom();
    Zunder::RCList<Namespace> ancestors(core->gc, 4);
    // Collected from the parent, so this element's own declarations are not among them; without a
    // parent nothing can be shadowed.
    if (self->getParent()) self->getParent()->collectInScopeNamespaces(core, ancestors);
    uint32_t added = 0;
    for (uint32_t i = 0, n = self->numNamespaces(); i < n; ++i) {
        Namespace* declared = self->getNamespaces()->list.get(i);
        const bool prefixed = namespaceHasNonEmptyPrefix(declared);
        bool shadowed = false;
        for (uint32_t k = 0, m = ancestors.length(); k < m && !shadowed; ++k) {
            Namespace* outer = ancestors.get(k);
            // Example: the parent declares p for URI u, and this element declares p and q for u. p
            // is left out because prefix and URI both repeat; q stays. A declaration without a
            // prefix is left out as soon as an ancestor has the same URI.
            shadowed =
                namespaceUrisEqual(outer, declared) && (!prefixed || namespacePrefixesEqual(outer, declared));
        }
        if (shadowed || (!prefixed && declared->getURI()->isEmpty())) continue;
        // A counter of its own keeps the array free of gaps where declarations were skipped.
        array->setUintProperty(added++, declared->toAtom());
    }
    return array->toAtom();
}

Atom XMLObject::nodeKind() {
    return m_node ? m_node->nodeKindName(core())->toAtom() : core()->textString->toAtom();
}

// Adjacent text and CDATA children merge into the first; a merged child that is empty
// or only white space goes. Elements are normalized in turn.
void XMLObject::normalizeNode(E4XNode* node, bool notifying) {
    AvmCore* core = this->core();
    uint32_t i = 0;
    while (i < node->numChildren()) {
        E4XNode* child = node->childAt(i);
        if (child->isElement()) {
            // The recursion goes as deep as the tree, which scripts can build to any depth, so the
            // stack is checked before each further level.
            AvmCore::checkStack(core, nullptr);
            normalizeNode(child, notifying);
            ++i;
            continue;
        }
        if (!child->isKind(E4XNode::kTextOrCData)) {
            ++i;
            continue;
        }
        String* old = child->getValue() ? child->getValue() : core->emptyString;
        String* merged = old;
        // Each removal brings the next sibling to i + 1, so the index stays put. Example: "a",
        // "b", an element, " " becomes "ab" and the element: the first two merge, and the white
        // space is removed.
        while (i + 1 < node->numChildren() && node->childAt(i + 1)->isKind(E4XNode::kTextOrCData)) {
            E4XNode* next = node->childAt(i + 1);
            merged = core->concatStrings(merged, next->getValue() ? next->getValue() : core->emptyString);
            node->removeChildAndDetach(i + 1);
            if (notifying) notifyChange(node, "nodeRemoved", wrap(next)->toAtom(), kUndefinedAtom);
        }
        child->setValue(merged);
        if (merged->isEmpty() || merged->isWhitespace()) {
            node->removeChildAndDetach(i);
            if (notifying) notifyChange(node, "nodeRemoved", wrap(child)->toAtom(), kUndefinedAtom);
            // The index stays, because the child after the removed one has moved into this
            // position.
            continue;
        }
        // The strings are compared by pointer: with no neighbour to join, merged is still the old
        // string, so untouched text sends no textSet.
        if (notifying && merged != old) notifyChange(child, "textSet", merged->toAtom(), old->toAtom());
        ++i;
    }
}

Atom XMLObject::normalize() {
    // Whether someone listens is worked out once here and handed down, sparing a walk up the
    // ancestors for every child visited.
    if (E4XElementNode* self = element()) normalizeNode(self, isNotifying(self));
    return toAtom();
}

Atom XMLObject::parent() {
    E4XElementNode* up = m_node ? m_node->getParent() : nullptr;
    return up ? wrap(up)->toAtom() : kUndefinedAtom;
}

Atom XMLObject::processingInstructions(Atom name) {
    Multiname e4xName;
    e4x::atomToXMLName(toplevel(), name, e4xName);
    // An attribute name cannot name an instruction; an empty kind mask selects no child and so
    // yields an empty list that still has this object as its target.
    if (e4xName.isAttribute()) return childrenOfKind(0, nullptr)->toAtom();
    return childrenOfKind(E4XNode::kProcessingInstruction, &e4xName)->toAtom();
}

Atom XMLObject::prependChild(Atom value) {
    const Atom prepared = prepareChild(value);
    // insertPrepared uses the element without testing it, so other kinds of node must be turned
    // away here.
    if (element()) insertPrepared(0, prepared);
    return toAtom();
}

void XMLObject::removeNamespaceFrom(E4XNode* node, Namespace* ns) {
    if (!node->isElement()) return;
    auto* self = static_cast<E4XElementNode*>(node);
    // A declaration is in use when a name has both its URI and its prefix; the same URI under
    // another prefix does not count.
    auto usedHere = [&](const E4XNode* named) {
        if (!named->hasName()) return false;
        Namespace* own = namespaceOfName(named);
        return namespaceUrisEqual(own, ns) && namespacePrefixesEqual(own, ns);
    };
    // Stopping here leaves the whole subtree alone, because the element's name needs the
    // declaration and names below may rely on it as well. The attributes are tested for the same
    // reason before anything is removed.
    if (usedHere(self)) return;
    for (uint32_t i = 0, n = self->numAttributes(); i < n; ++i)
        if (usedHere(self->getAttributeAt(i))) return;
    const int32_t index = self->findNamespaceIndex(ns);
    if (index >= 0) self->removeNamespaceAt(uint32_t(index));
    AvmCore::checkStack(core(), nullptr);
    for (uint32_t i = 0, n = self->numChildren(); i < n; ++i) removeNamespaceFrom(self->childAt(i), ns);
}

Atom XMLObject::removeNamespace(Atom ns) {
    AvmCore* core = this->core();
    E4XElementNode* self = element();
    if (!self) return toAtom();
    Namespace* removed = isNamespaceAtom(ns) ? atomNamespace(ns) : core->newNamespace(ns, Namespace::kPublic);
    removeNamespaceFrom(self, removed);
    notifyChange(self, "namespaceRemoved", removed->toAtom(), kUndefinedAtom);
    return toAtom();
}

Atom XMLObject::prepareReplacement(Atom value, bool convertStrings) {
    AvmCore* core = this->core();
    // Unlike prepareChild, which hands the given node on, this copies an XML node, so a
    // replacement can come from the tree being changed or be used several times.
    if (ScriptObject* xml = core->asXML(value)) {
        E4XNode* node = static_cast<XMLObject*>(xml)->node();
        return wrap(node ? node->deepCopy(core, settings(), m_publicNamespace) : nullptr)->toAtom();
    }
    if (ScriptObject* list = core->asXMLList(value))
        return static_cast<XMLListObject*>(list)->copyList()->toAtom();
    const Atom text = core->convertToString(value)->toAtom();
    return convertStrings ? xmlClass()->toXML(text)->toAtom() : text;
}

bool XMLObject::stringsConvertToXML() const {
    // The bit means "stay text", so conversion is on when it is clear. prepareChild tests the same
    // bit and must agree with this.
    return !(xmlCompatibilityBits(core()) & kStringsStayText);
}

Atom XMLObject::replace(Atom propertyName, Atom value) {
    AvmCore* core = this->core();
    Toplevel* toplevel = this->toplevel();
    E4XElementNode* self = element();
    if (!self) return toAtom();
    const Atom prepared = prepareReplacement(value, stringsConvertToXML());
    uint32_t index = 0;
    // A numeric name picks the child at that position and removes no others; a real name below
    // first reduces all its matches to one.
    if (core->convertToString(propertyName)->parseIndex(index)) {
        E4XNode* previous = self->replaceChild(core, toplevel, index, prepared);
        notifyChildChange(self, "nodeChanged", prepared, previous);
        return toAtom();
    }
    auto* qnames = static_cast<QNameClass*>(toplevel->builtinClass(QNameClass::kClassId));
    QNameObject* qname = qnames->fromName(propertyName);
    Multiname name = qname->multiname();
    // With the flag cleared the name is matched against children, so replace does not touch
    // attributes.
    name.setAttribute(false);
    const uint32_t kept = keepFirstMatch(name, isNotifying(self), true);
    // No match leaves the element as it was: replace does not add a child, whereas putE4X would.
    if (kept == self->numChildren()) return toAtom();
    E4XNode* previous = self->replaceChild(core, toplevel, kept, prepared);
    notifyChildChange(self, previous ? "nodeChanged" : "nodeAdded", prepared, previous);
    return toAtom();
}

Atom XMLObject::setChildren(Atom value) {
    // The any name matches every child, so of three children two are removed and the value
    // replaces the one left at index 0.
    putE4X(anyChildName(), value);
    return toAtom();
}

Atom XMLObject::setLocalName(Atom name) {
    AvmCore* core = this->core();
    if (!m_node || m_node->isKind(E4XNode::kTextOrCData | E4XNode::kComment)) return kUndefinedAtom;
    String* local;
    if (ScriptObject* qname = core->asQName(name))
        local = static_cast<QNameObject*>(qname)->get_localName();
    else
        local = core->internString(core->convertToString(name));
    // An invalid name throws before the node is changed, so a failed call leaves the old name in
    // place.
    if (!core->isXMLName(local->toAtom())) toplevel()->throwTypeError(ErrorId::InvalidXmlName, local);
    if (!m_node->hasName()) return kUndefinedAtom;
    String* old = m_node->localName();
    // Only the local part changes; the namespace is read back from the node and passed on
    // unchanged.
    m_node->setQName(core, local, m_node->nameNamespace());
    notifyChange(m_node, "nameSet", local->toAtom(), old->toAtom());
    return kUndefinedAtom;
}

// Declares `ns` where a node's new name needs it: on the element itself, or on the
// element an attribute belongs to.
static void declareForName(AvmCore* core, E4XNode* node, Namespace* ns, Namespace* publicNamespace) {
    // An attribute has no declarations of its own, so its owner takes them; one that belongs to no
    // element is skipped.
    E4XNode* holder = node->isKind(E4XNode::kAttribute) ? node->getParent() : node;
    if (holder && holder->isElement())
        static_cast<E4XElementNode*>(holder)->addInScopeNamespace(core, ns, publicNamespace);
}

Atom XMLObject::setName(Atom name) {
    AvmCore* core = this->core();
    if (!m_node || m_node->isKind(E4XNode::kTextOrCData | E4XNode::kComment)) return kUndefinedAtom;
    Atom given = name;
    if (ScriptObject* qname = core->asQName(name);
        qname && isNullAtom(static_cast<QNameObject*>(qname)->uriAtom()))
        given = static_cast<QNameObject*>(qname)->get_localName()->toAtom();
    auto* qnames = static_cast<QNameClass*>(toplevel()->builtinClass(QNameClass::kClassId));
    QNameObject* made = qnames->fromName(given);
    String* local = made->get_localName();
    if (!core->isXMLName(local->toAtom())) toplevel()->throwTypeError(ErrorId::InvalidXmlName, local);
    if (!m_node->hasName()) return kUndefinedAtom;
    String* old = m_node->localName();
    if (m_node->isKind(E4XNode::kProcessingInstruction)) {
        // Instructions have a target but no namespace, so one in the given name is dropped.
        m_node->setQName(core, local, nullptr);
    } else {
        Namespace* ns = made->multiname().isAnyNamespace() ? nullptr : made->multiname().getNamespace();
        m_node->setQName(core, local, ns);
        // A name in no namespace needs no declaration, so one is added only for a non-empty URI.
        if (ns && !ns->getURI()->isEmpty()) declareForName(core, m_node, ns, m_publicNamespace);
    }
    notifyChange(m_node, "nameSet", name, old->toAtom());
    return kUndefinedAtom;
}

Atom XMLObject::setNamespace(Atom ns) {
    AvmCore* core = this->core();
    if (!m_node || m_node->isKind(E4XNode::kTextOrCData | E4XNode::kCommentOrInstruction))
        return kUndefinedAtom;
    Namespace* made = core->internNamespace(core->newNamespace(ns, Namespace::kPublic));
    // A node without a name skips this step, but the namespace is still declared and reported.
    if (m_node->hasName()) m_node->setQName(core, m_node->localName(), made);
    declareForName(core, m_node, made, m_publicNamespace);
    notifyChange(m_node, "namespaceSet", made->toAtom(), kUndefinedAtom);
    return kUndefinedAtom;
}

Atom XMLObject::text() {
    return childrenOfKind(E4XNode::kTextOrCData, nullptr)->toAtom();
}

Atom XMLObject::toXMLString() {
    AvmCore* core = this->core();
    return (m_node ? E4XWriter::toXMLString(core, m_node, settings(), m_publicNamespace) : core->emptyString)
        ->toAtom();
}

Atom XMLObject::notification() {
    ScriptObject* function = m_node ? m_node->getNotification() : nullptr;
    return function ? function->toAtom() : kNullObjectAtom;
}

Atom XMLObject::setNotification(ScriptObject* function) {
    AvmCore* core = this->core();
    // The type is checked before the function is stored, so notifyFrom can call it without
    // testing. Null skips the check and is passed on to the node.
    if (function && !core->istype(function->toAtom(), core->objectModel->functionType()))
        toplevel()->throwArgumentError(ErrorId::InvalidArgumentValue, core->internStringLatin1("f"));
    if (m_node) m_node->setNotification(core, function, m_publicNamespace);
    return kUndefinedAtom;
}

Atom XMLObject::prepareChild(Atom value) {
    AvmCore* core = this->core();
    const uint32_t bits = xmlCompatibilityBits(core);
    // With default flags appendChild("<b/>") adds an element b; with the text bit set the same
    // string is inserted as characters. Values that are XML or lists already are left as they are.
    if (!(bits & kStringsStayText) && !core->asXML(value) && !core->asXMLList(value))
        value = xmlClass()->toXML(core->convertToString(value)->toAtom())->toAtom();
    if (bits & kDetachInsertedNodes) {
        if (ScriptObject* xml = core->asXML(value)) {
            E4XNode* node = static_cast<XMLObject*>(xml)->node();
            // Taking the node out first keeps it from being listed under two parents. Attributes
            // are left out because they are not in their parent's child list, and nodes inside an
            // XMLList are not detached.
            if (node && node->getParent() && !node->isKind(E4XNode::kAttribute))
                node->getParent()->removeChildAndDetach(uint32_t(node->childIndex()));
        }
    }
    return value;
}

}  // namespace Quenvar

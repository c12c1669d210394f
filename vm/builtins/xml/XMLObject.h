#pragma once
// An instance of XML: a script object standing for one E4X node. Several objects may
// stand for one node; `===` compares the nodes, `==` their trees. The public namespace
// is the one of the code that made the object: node names without a namespace record
// are in it.
//
// Property access is E4X access: every name becomes an E4X name (E4XNames.h); a get
// answers a new XMLList that remembers this object and the name, so that assigning to
// a missing item later creates it here. Index 0 is the object itself and the only
// index it has.
//
// A change made through an XML object is announced to the notification functions of
// the changed node and each of its ancestors, innermost first; a function that throws
// ends the announcement and the change's operation with its exception, after the
// change is made.

#include "vm/builtins/xml/E4XNode.h"
#include "vm/core/Multiname.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class XMLClass;
class XMLListObject;

class XMLObject : public ScriptObject {
public:
    static XMLObject* create(XMLClass* classObject, E4XNode* node);
    // The parsing constructor: the tree of `text` with the wrapper that declares
    // `defaultNamespace`, or, with a null default namespace, the text's own root (as
    // the application shell reads its descriptor). A null text gives an object without
    // a node.
    static XMLObject* parse(XMLClass* classObject, String* text, Namespace* defaultNamespace);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    E4XNode* node() const { return m_node; }
    Namespace* publicNamespace() const { return m_publicNamespace; }
    XMLClass* xmlClass() const;
    const E4XSettings& settings() const;
    // A new XML object on `node`, of this object's class.
    XMLObject* wrap(E4XNode* node) const;

    // ----- E4X operations on E4X names
    XMLListObject* getE4X(const Multiname& name);
    // The value a property read gives: the item at an index name, else the E4X get.
    Atom getValue(const Multiname& name);
    void putE4X(const Multiname& name, Atom value);
    bool deleteE4X(const Multiname& name);
    bool hasE4X(const Multiname& name);
    // Appends to `out` the descendants of this node that match, in document order.
    void appendDescendants(const Multiname& name, XMLListObject* out);

    // ----- change notifications
    // The node or one of its ancestors carries a notification function.
    static bool isNotifying(const E4XNode* node);
    void notifyChange(E4XNode* changed, const char* type, Atom value, Atom detail);
    // The value must be XML or an XML list; the detail node is wrapped (undefined when
    // null).
    void notifyChildChange(E4XNode* changed, const char* type, Atom value, E4XNode* detail);

    // ----- the virtual operations
    size_t bytesUsed() const override;
    Atom getDescendants(const Multiname* name) override;
    Atom callProperty(const Multiname* name, int argc, Atom* argv) override;
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    Atom getMultinameProperty(const Multiname* name) override;
    void setMultinameProperty(const Multiname* name, Atom value) override;
    bool deleteMultinameProperty(const Multiname* name) override;
    bool hasMultinameProperty(const Multiname* name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    String* toString() override;
    Atom nextName(int index) override;
    Atom nextValue(int index) override;
    int nextNameIndex(int index) override { return index < 1 ? index + 1 : 0; }

    // ----- natives
    Atom AS3_toString() { return toString()->toAtom(); }
    bool hasOwnProperty(Atom name) { return hasAtomProperty(name); }
    bool propertyIsEnumerable(Atom name);
    Atom addNamespace(Atom ns);
    Atom appendChild(Atom child);
    Atom attribute(Atom name);
    Atom attributes();
    Atom child(Atom name);
    Atom childIndex();
    Atom children();
    Atom comments();
    Atom contains(Atom value);
    Atom copy();
    Atom descendants(Atom name);
    Atom elements(Atom name);
    Atom hasComplexContent();
    Atom hasSimpleContent();
    Atom inScopeNamespaces();
    Atom insertChildAfter(Atom child1, Atom child2) { return insertChildNextTo(child1, child2, true); }
    Atom insertChildBefore(Atom child1, Atom child2) { return insertChildNextTo(child1, child2, false); }
    Atom localName();
    Atom name();
    Atom _namespace(Atom prefix, int32_t count);
    Atom namespaceDeclarations();
    Atom nodeKind();
    Atom normalize();
    Atom parent();
    Atom processingInstructions(Atom name);
    Atom prependChild(Atom value);
    Atom removeNamespace(Atom ns);
    Atom replace(Atom propertyName, Atom value);
    Atom setChildren(Atom value);
    Atom setLocalName(Atom name);
    Atom setName(Atom name);
    Atom setNamespace(Atom ns);
    Atom text();
    Atom toXMLString();
    Atom notification();
    Atom setNotification(ScriptObject* function);

    // The children of `kinds` (and, for elements and instructions, a matching name) in
    // a new list with this object as target.
    XMLListObject* childrenOfKind(uint32_t kinds, const Multiname* name);

private:
    XMLObject(VTable* vtable, ScriptObject* delegate, E4XNode* node, Namespace* publicNamespace);

    E4XElementNode* element() const;
    XMLListObject* newList(const Multiname* targetProperty);
    // The value a child operation inserts: strings become XML unless the running code
    // keeps them as text; with the detaching switch an XML node leaves its old parent.
    Atom prepareChild(Atom value);
    // A copy of an XML or list value, else its string (as XML when strings convert).
    Atom prepareReplacement(Atom value, bool convertStrings);
    bool stringsConvertToXML() const;
    void putAttribute(const Multiname& name, Atom value);
    // Removes the matching children after the first and answers the first one's index
    // (the child count when none matches).
    uint32_t keepFirstMatch(const Multiname& name, bool notifying, bool elementsOnlyByName);
    void insertPrepared(uint32_t index, Atom prepared);
    Atom insertChildNextTo(Atom child1, Atom child2, bool after);
    void normalizeNode(E4XNode* node, bool notifying);
    void removeNamespaceFrom(E4XNode* node, Namespace* ns);
    // The namespace a node's name is in, found among its in-scope declarations.
    Namespace* namespaceOfName(const E4XNode* node);
    void notifyFrom(E4XNode* changed, String* type, Atom target, Atom value, Atom detail);

    Zunder::GCMember<E4XNode> m_node;
    Zunder::RCMember<Namespace> m_publicNamespace;
    // gcTrace names m_node and m_publicNamespace after the script object's fields.
};

}  // namespace Quenvar

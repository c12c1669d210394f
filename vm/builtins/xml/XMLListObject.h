#pragma once
// An instance of XMLList: an ordered list of XML objects that remembers where it came
// from, its target object (the XML value it was taken from, or null) and its target
// property (the E4X name it was taken with, or none), so that assigning to a missing
// item creates the node in the right place.
//
// Items are always XML objects. Appending nodes or XML objects marks the target dirty:
// it is recomputed from the last item (fixTarget) before resolveValue, put by index,
// copy and the target-based conversions read it.
//
// The item list exists only once the constructor has run: a size or contents request
// that arrives before (while the list's block is being allocated) answers nothing and
// is remembered, and the list is handed to the memory observer when construction ends.

#include "vm/builtins/xml/E4XNode.h"
#include "vm/core/Multiname.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/SlotStorage.h"

namespace Quenvar {

class XMLListClass;
class XMLObject;

class XMLListObject : public ScriptObject {
public:
    static XMLListObject* create(XMLListClass* classObject, Atom targetObject,
                                 const Multiname* targetProperty);
    ~XMLListObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    uint32_t numItems() const { return m_items.length(); }
    E4XNode* nodeAt(uint32_t index) const;
    XMLObject* itemAt(uint32_t index) const;
    void reserve(uint32_t count);
    // A node appended by a get keeps the target the get gave the list (`marksTarget`
    // false); any other append makes the target follow the last item.
    void appendNode(E4XNode* node, bool marksTarget = true);
    // A list's items (and, unless it is this list, its target); an XML object; other
    // values are ignored.
    void append(Atom value);
    void fixTarget();
    // This list when not empty; else the value its target gives after creating the
    // missing child, or null.
    Atom resolveValue();
    // Whether this list == value.
    bool equalsValue(Atom value);
    XMLListObject* copyList();
    Atom targetObject() const { return m_targetObject.get(); }

    // ----- E4X operations on E4X names
    XMLListObject* getByName(const Multiname& name);
    // The value a property read gives: the item at an index name, else the E4X get.
    Atom getValue(const Multiname& name);
    void putByName(const Multiname& name, Atom value);
    bool deleteByName(const Multiname& name);
    bool hasByName(const Multiname& name);

    // ----- the virtual operations
    size_t bytesUsed() const override;
    void visitContents(ContentsVisitor& visitor) override;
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
    int nextNameIndex(int index) override;

    // ----- natives
    Atom AS3_toString() { return toString()->toAtom(); }
    bool hasOwnProperty(Atom name) { return hasAtomProperty(name); }
    bool propertyIsEnumerable(Atom name);
    Atom attribute(Atom name);
    Atom attributes();
    Atom child(Atom name);
    Atom children();
    Atom comments();
    Atom contains(Atom value);
    Atom copy() { return copyList()->toAtom(); }
    Atom descendants(Atom name);
    Atom elements(Atom name);
    Atom hasComplexContent();
    Atom hasSimpleContent();
    Atom length() { return uintToAtom(numItems()); }
    Atom name();
    Atom normalize();
    Atom parent();
    Atom processingInstructions(Atom name);
    Atom text();
    Atom toXMLString();
    Atom addNamespace(Atom ns);
    Atom appendChild(Atom child);
    Atom childIndex();
    Atom inScopeNamespaces();
    Atom insertChildAfter(Atom child1, Atom child2);
    Atom insertChildBefore(Atom child1, Atom child2);
    Atom nodeKind();
    Atom _namespace(Atom prefix, int32_t count);
    Atom localName();
    Atom namespaceDeclarations();
    Atom prependChild(Atom value);
    Atom removeNamespace(Atom ns);
    Atom replace(Atom propertyName, Atom value);
    Atom setChildren(Atom value);
    Atom setLocalName(Atom name);
    Atom setName(Atom name);
    Atom setNamespace(Atom ns);

private:
    XMLListObject(VTable* vtable, ScriptObject* delegate, Atom targetObject, const Multiname* targetProperty);

    void setTargetObject(Atom value);
    void setTargetProperty(const Multiname* name);
    XMLListObject* newList(Atom targetObject, const Multiname* targetProperty);
    // TypeError 1086 naming `method` unless the list holds exactly one item.
    XMLObject* onlyItem(const char* method);
    // For each element item, `each` gives a list that is appended when not empty.
    template <class Each>
    XMLListObject* collectFromElements(const Multiname* targetProperty, Each each);
    // Appends a new item for index assignment past the end; false when nothing is to
    // be done.
    bool appendForAssignment(Atom base, Atom value);

    // Declared before the item list: a size request made while the list allocates its
    // block must find them initialized and must not be reset afterwards.
    bool m_constructed = false;
    // Set by bytesUsed or visitContents called before construction ended.
    mutable bool m_sizePending = false;
    Zunder::CollectedOwnerList<Zunder::AtomList> m_items;
    AtomMember m_targetObject;
    Multiname m_targetProperty;
    bool m_hasTargetProperty = false;
    bool m_targetDirty = false;
    // gcTrace names m_items, m_targetObject and m_targetProperty after the script
    // object's fields.
};

}  // namespace Quenvar

#pragma once
// The node tree of E4X values. XML content is a tree of small collected nodes that are
// not script objects; XML objects are thin wrappers made on demand over one node, and
// many wrappers may stand for one node over time.
//
// Six kinds, one bit each, so algorithms test kinds with masks: attribute 2, text 4,
// CDATA 8, comment 16, processing instruction 32, element 64.
//
// Invariants between operations:
// - `parent`, when set, is an element whose children hold the node, except for an
//   attribute, whose parent is the element that owns it (attributes are not children).
//   A node removed from its parent has no parent, so a removed subtree is a root.
// - The tree is acyclic: no element is inserted below itself or one of its descendants
//   (insertChildren and replaceChild refuse with TypeError 1118).
// - Local names are interned strings, so names compare by identity.
// - A node's name is either a bare local name, whose namespace is the public namespace
//   its wrapper carries, or a name record holding the local name, a namespace and (for
//   elements) a notification function. A record exists only for a name in a namespace
//   other than the public one with the empty URI, or for a notification function.
// - An element's children are none, one child held inline (the common case), or a list;
//   lists are made lazily and with tight capacities.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/vmpi/VMList.h"
#include "vm/core/Atom.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"

namespace Quenvar {

class AvmCore;
class E4XElementNode;
class Multiname;
class Namespace;
class ScriptObject;
class String;
class Toplevel;

// The XML class settings the tree operations, the parser and the writer consult.
struct E4XSettings {
    static constexpr uint8_t kIgnoreComments = 1;
    static constexpr uint8_t kIgnoreProcessingInstructions = 2;
    static constexpr uint8_t kIgnoreWhitespace = 4;
    static constexpr uint8_t kPrettyPrinting = 8;

    uint8_t flags = 15;
    int32_t prettyIndent = 2;

    bool ignoreComments() const { return flags & kIgnoreComments; }
    bool ignoreProcessingInstructions() const { return flags & kIgnoreProcessingInstructions; }
    bool ignoreWhitespace() const { return flags & kIgnoreWhitespace; }
    bool prettyPrinting() const { return flags & kPrettyPrinting; }
    // Pretty output: prettyPrinting on and a non-negative indent.
    bool pretty() const { return prettyPrinting() && prettyIndent >= 0; }
    void set(uint8_t flag, bool on) { flags = on ? uint8_t(flags | flag) : uint8_t(flags & ~flag); }
};

class E4XNameRecord : public Zunder::GCTraceableObject {
public:
    static E4XNameRecord* create(Zunder::GC* gc, String* name, Namespace* ns, ScriptObject* notification);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    Zunder::RCMember<String> name;
    Zunder::RCMember<Namespace> ns;
    Zunder::RCMember<ScriptObject> notification;
    // gcTrace names name, ns and notification.
};

class E4XNode;

// A collected holder of one growable list: an element's children, attributes or
// namespace declarations.
template <class List>
class E4XListHolder final : public Zunder::GCTraceableObject {
public:
    static E4XListHolder* create(Zunder::GC* gc, uint32_t capacity) {
        return ::new (gc->alloc(sizeof(E4XListHolder), kAllocFlags)) E4XListHolder(gc, capacity);
    }
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        list.gcTrace(gc);
        return false;
    }

    List list;
    // gcTrace names list.

private:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced;
    E4XListHolder(Zunder::GC* gc, uint32_t capacity) : list(gc, capacity) {}
};
using E4XNodeList = E4XListHolder<Zunder::GCList<E4XNode>>;
using E4XNamespaceList = E4XListHolder<Zunder::RCList<Namespace>>;

class E4XNode : public Zunder::GCTraceableObject {
public:
    enum Kind : uint32_t {
        kAttribute = 2,
        kText = 4,
        kCData = 8,
        kComment = 16,
        kProcessingInstruction = 32,
        kElement = 64,
    };
    static constexpr uint32_t kTextOrCData = kText | kCData;
    static constexpr uint32_t kNotElement = 62;
    static constexpr uint32_t kCommentOrInstruction = kComment | kProcessingInstruction;

    static constexpr uint32_t kAllocFlags =
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- the operations each kind answers
    virtual String* getValue() const { return nullptr; }
    virtual void setValue(String* /*value*/) {}
    virtual uint32_t getKind() const = 0;
    virtual uint32_t numAttributes() const { return 0; }
    virtual E4XNodeList* getAttributes() const { return nullptr; }
    virtual E4XNode* getAttributeAt(uint32_t /*index*/) const { return nullptr; }
    virtual uint32_t numNamespaces() const { return 0; }
    virtual E4XNamespaceList* getNamespaces() const { return nullptr; }
    virtual uint32_t numChildren() const { return 0; }
    virtual E4XNode* childAt(uint32_t /*index*/) const { return nullptr; }
    virtual void clearChildren() {}
    virtual void setChildAt(uint32_t /*index*/, E4XNode* /*node*/) {}
    virtual void insertChildAt(uint32_t /*index*/, E4XNode* /*node*/) {}
    virtual void removeChildAt(uint32_t /*index*/) {}
    virtual void ensureChildList() {}
    virtual void addAttribute(E4XNode* /*attribute*/) {}
    virtual void setNotification(AvmCore* /*core*/, ScriptObject* /*function*/,
                                 Namespace* /*publicNamespace*/) {}
    virtual ScriptObject* getNotification() const { return nullptr; }
    uint32_t length() const { return numChildren(); }
    // Detaches every node of the tree from its parent.
    virtual void dispose();
    virtual size_t treeBytes() const;

    // ----- names
    // False, leaving `out` empty, when the node has no name.
    bool getQName(Multiname& out, Namespace* publicNamespace) const;
    void setQName(AvmCore* core, String* name, Namespace* ns);
    // A null multiname clears the name; else its name and first namespace.
    void setQNameFromMultiname(AvmCore* core, const Multiname* name);
    bool hasName() const { return m_name || m_record; }
    String* localName() const;
    // The record's namespace; null for a bare name (the wrapper's public namespace).
    Namespace* nameNamespace() const;
    // The URI of the node's namespace: the record's, else the empty string.
    String* nameUri(AvmCore* core) const;

    // ----- the tree
    E4XElementNode* getParent() const { return m_parent; }
    void setParent(E4XElementNode* parent) { m_parent = parent; }
    bool isElement() const { return getKind() == kElement; }
    bool isKind(uint32_t mask) const { return getKind() & mask; }
    // This node is `node` or one of its ancestors.
    bool isSelfOrAncestorOf(const E4XNode* node) const;
    int32_t childIndex() const;
    bool hasSimpleContent() const;
    bool hasComplexContent() const;
    // "attribute", "text", "comment", "processing-instruction" or "element".
    String* nodeKindName(AvmCore* core) const;
    void removeChildAndDetach(uint32_t index);
    E4XNode* deepCopy(AvmCore* core, const E4XSettings& settings, Namespace* publicNamespace) const;
    bool equals(AvmCore* core, const E4XNode* other) const;

    // ----- namespaces
    // Resolves the prefix of `name` (in and out: the local part after the colon) against
    // the declarations from this node up; null for no namespace. TypeError 1084 for a
    // name that starts with a colon, 1083 for a prefix bound nowhere.
    Namespace* resolvePrefix(AvmCore* core, Toplevel* toplevel, String*& name, bool attribute) const;
    // The declarations from this node up, one per prefix, innermost first.
    void collectInScopeNamespaces(AvmCore* core, Zunder::RCList<Namespace>& out) const;
    int32_t findNamespaceIndex(const Namespace* ns) const;

    size_t rootTreeBytes() const;
    size_t ownBytes() const;
    // Tells the collector's memory observer, when there is one, of a new node.
    static void reportAllocated(Zunder::GC* gc, const E4XNode* node, const char* name);

protected:
    E4XNode(E4XElementNode* parent) : m_parent(parent) {}

    Zunder::GCMember<E4XElementNode> m_parent;
    // The bare local name (no record) or the record; never both.
    Zunder::RCMember<String> m_name;
    Zunder::GCMember<E4XNameRecord> m_record;
    // gcTrace names m_parent, m_name and m_record.

    friend class E4XElementNode;
};

// The five kinds that carry a value string.
class E4XValueNode : public E4XNode {
public:
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    String* getValue() const override { return m_value; }
    void setValue(String* value) override { m_value = value; }
    size_t treeBytes() const override;

protected:
    E4XValueNode(E4XElementNode* parent, String* value) : E4XNode(parent), m_value(value) {}

    Zunder::RCMember<String> m_value;
    // gcTrace names m_value and the base's fields.
};

#define E4X_VALUE_NODE(ClassName, kindValue, telemetryName)                                          \
    class ClassName final : public E4XValueNode {                                                    \
    public:                                                                                          \
        static ClassName* create(Zunder::GC* gc, E4XElementNode* parent, String* value) {            \
            auto* node = ::new (gc->alloc(sizeof(ClassName), kAllocFlags)) ClassName(parent, value); \
            reportAllocated(gc, node, telemetryName);                                                \
            return node;                                                                             \
        }                                                                                            \
        uint32_t getKind() const override { return kindValue; }                                      \
                                                                                                     \
    private:                                                                                         \
        ClassName(E4XElementNode* parent, String* value) : E4XValueNode(parent, value) {}            \
    };
E4X_VALUE_NODE(E4XAttributeNode, kAttribute, ".mem.xml.attribute")
E4X_VALUE_NODE(E4XTextNode, kText, ".mem.xml.text")
E4X_VALUE_NODE(E4XCDataNode, kCData, ".mem.xml.cdata")
E4X_VALUE_NODE(E4XCommentNode, kComment, ".mem.xml.comment")
E4X_VALUE_NODE(E4XProcessingInstructionNode, kProcessingInstruction, ".mem.xml.processinginstruction")
#undef E4X_VALUE_NODE

class E4XElementNode final : public E4XNode {
public:
    static E4XElementNode* create(Zunder::GC* gc, E4XElementNode* parent);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    uint32_t getKind() const override { return kElement; }
    uint32_t numAttributes() const override;
    E4XNodeList* getAttributes() const override { return m_attributes; }
    E4XNode* getAttributeAt(uint32_t index) const override;
    uint32_t numNamespaces() const override;
    E4XNamespaceList* getNamespaces() const override { return m_namespaces; }
    uint32_t numChildren() const override;
    E4XNode* childAt(uint32_t index) const override;
    void clearChildren() override;
    void setChildAt(uint32_t index, E4XNode* node) override;
    void insertChildAt(uint32_t index, E4XNode* node) override;
    void removeChildAt(uint32_t index) override;
    void ensureChildList() override;
    void addAttribute(E4XNode* attribute) override;
    void setNotification(AvmCore* core, ScriptObject* function, Namespace* publicNamespace) override;
    ScriptObject* getNotification() const override;
    void dispose() override;
    size_t treeBytes() const override;

    void appendChild(E4XNode* node);
    void removeAttributeAt(uint32_t index);
    void clearAttributesAndNamespaces();
    void removeNamespaceAt(uint32_t index);
    // The child list, made with an exact capacity when there is none yet.
    void reserveChildren(uint32_t capacity);
    // Declares `ns` here (nothing for a null namespace or an undefined prefix).
    void addInScopeNamespace(AvmCore* core, Namespace* ns, Namespace* publicNamespace);
    // The parser's form for a fresh element, not yet named and without attributes, whose
    // tag declares the prefix of `ns` (a defined one) for the first time: nothing to
    // replace or rename, so the declaration is appended.
    void appendInScopeNamespace(AvmCore* core, Namespace* ns);
    // The E4X insert of an XMLList, an XML object or any other value (as text) at
    // `index`; TypeError 1118 when an inserted element is this one or an ancestor.
    void insertChildren(AvmCore* core, Toplevel* toplevel, uint32_t index, Atom value);
    // The E4X replace; answers the previous child (may be null).
    E4XNode* replaceChild(AvmCore* core, Toplevel* toplevel, uint32_t index, Atom value);
    // The E4X insert of a node made here (parsing, copying).
    void insertNodeAt(uint32_t index, E4XNode* node);

private:
    explicit E4XElementNode(E4XElementNode* parent) : E4XNode(parent) {}
    E4XNodeList* childList() const { return m_childList; }
    void refuseCycle(Toplevel* toplevel, const E4XNode* node) const;

    Zunder::GCMember<E4XNodeList> m_attributes;
    Zunder::GCMember<E4XNamespaceList> m_namespaces;
    Zunder::GCMember<E4XNode> m_inlineChild;
    Zunder::GCMember<E4XNodeList> m_childList;
    // gcTrace names m_attributes, m_namespaces, m_inlineChild, m_childList and the
    // base's fields. At most one of m_inlineChild and m_childList is set.

    friend class E4XNode;
};

// Prefix tests of namespaces: an undefined prefix is no prefix at all; the empty prefix
// is a string.
bool namespacePrefixIsUndefined(const Namespace* ns);
bool namespacePrefixIsEmpty(const Namespace* ns);
bool namespaceHasNonEmptyPrefix(const Namespace* ns);
bool namespacePrefixesEqual(const Namespace* a, const Namespace* b);
bool namespaceUrisEqual(const Namespace* a, const Namespace* b);
// The prefix as a string: the empty string for an undefined prefix.
String* namespacePrefixString(AvmCore* core, const Namespace* ns);

}  // namespace Quenvar

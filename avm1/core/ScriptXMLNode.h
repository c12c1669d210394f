#pragma once
// The tree behind legacy XMLNode objects (kind 11) and XML documents (kind 10). The
// tree lives in collected native records linked by parent, child and sibling pointers
// and by the ordered child list; a node's script object is only its face, made when a
// script first reaches the node. The face carries its node as its traced native
// object and the node holds its face counted; the collector breaks that cycle.
//
// A node the parser made keeps the whole source text and uses a range of it for its
// name or value; a value that holds entity references is decoded once, when first
// read. Every walk over the tree (ancestors, serialising, cloning) is a loop, so a
// document of any depth is handled in constant native stack.
//
// Sibling links follow the child list order, except in documents parsed while SWF 5
// code runs: there the XML declaration and DOCTYPE nodes (types 4 and 5) stay in the
// list but are skipped by the sibling links and have no script object.

#include <cstdint>
#include <string>

#include "base/legacy/ScriptAtom.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace Zunder {
class StringRep16;
class UTF16Buffer;
class XMLToken16;
}  // namespace Zunder

namespace avm1 {

class ScriptObject;
class ScriptRuntime;

enum ScriptXMLNodeType : uint8_t {
    kXMLElementNode = 1,
    kXMLTextNode = 3,
    kXMLDeclarationNode = 4,
    kXMLDocTypeNode = 5,
};

enum ScriptXMLTextKind : uint8_t {
    kXMLNoText = 0,
    kXMLNameText = 1,
    kXMLValueText = 2,
    kXMLEncodedValueText = 3,  // a value whose entity references are still to be decoded
};

// Parse statuses beside the scanner's own (-2 to -8).
enum ScriptXMLStatus : int32_t {
    kXMLStatusOk = 0,
    kXMLStatusUnclosedElement = -9,
    kXMLStatusUnmatchedEndTag = -10,
};

class ScriptXMLNode : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCExactlyTraced | Zunder::kGCFinalize;

    // A node of that type; `text` is the name of an element and the value of any
    // other node, used whole when the range is empty. `scriptObject` may be null.
    static ScriptXMLNode* create(ScriptRuntime* player, uint8_t type, uint32_t rangeStart,
                                 uint32_t rangeLength, Zunder::StringRep16* text, ScriptObject* scriptObject);
    ~ScriptXMLNode() override = default;

    ScriptRuntime* player() const { return m_player; }
    uint8_t nodeType() const { return m_nodeType; }
    ScriptXMLNode* parentNode() const { return m_parentNode; }
    ScriptXMLNode* firstChild() const { return m_firstChild; }
    ScriptXMLNode* nextSibling() const { return m_nextSibling; }
    ScriptXMLNode* previousSibling() const { return m_previousSibling; }
    bool hasChildNodes() const { return m_childCount != 0; }
    virtual bool isDocument() const { return false; }

    // Names and values: true when the node has one, stored into `out`.
    void setName(Zunder::StringRep16* name, bool clearRange);
    // The text becomes the node's value; the caches are kept.
    void setValue(Zunder::StringRep16* value);
    bool getName(Zunder::StringRep16*& out);
    bool getValue(Zunder::StringRep16*& out);
    bool getPrefix(Zunder::StringRep16*& out);
    bool getLocalName(Zunder::StringRep16*& out);
    // The namespace URI declared for the prefix on this node or its nearest ancestor;
    // `out` unchanged when none is.
    void getNamespaceForPrefix(Zunder::StringRep16* prefix, Zunder::StringRep16*& out);
    // The prefix of the nearest declaration of the URI (empty for the default
    // namespace); false when there is none.
    bool getPrefixForNamespace(Zunder::StringRep16* uri, Zunder::StringRep16*& out);
    // The namespace URI of the node's own prefix, cached; false without a name.
    bool getNamespaceURI(Zunder::StringRep16*& out);

    // The tree.
    void appendChild(ScriptXMLNode* child);
    void insertBefore(ScriptXMLNode* child, ScriptXMLNode* reference);
    void removeChild(ScriptXMLNode* child);
    void removeAllChildren();
    ScriptXMLNode* clone(bool deep);
    // Whether the node is `other` or one of its ancestors.
    bool isSelfOrAncestorOf(const ScriptXMLNode* other) const;

    // Attributes and script faces.
    ScriptObject* getAttributes();
    ScriptObject* attributesIfAny() const { return m_attributes; }
    void setAttributesFromObject(ScriptObject* object);
    void setAttributesFromTag(const Zunder::XMLToken16& tag);
    bool getAttribute(ScriptAtom name, Zunder::StringRep16*& out);
    ScriptObject* getChildNodes();
    // With `create`, made when missing (never for nodes of types 4 and 5 unless SWF 5
    // code runs).
    ScriptObject* getScriptObject(bool create);
    // `object` becomes the face of this node: kind 11, the node as native object.
    void adoptScriptObject(ScriptObject* object, uint8_t kind);

    // The element with its attributes and subtree; any other node as its escaped value.
    void serialize(Zunder::UTF16Buffer& buffer);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

protected:
    friend class ScriptXMLDocument;
    ScriptXMLNode(ScriptRuntime* player, uint8_t type);
    // Writes the opening of an element, or all of any other node; answers whether a
    // closing is to follow once the children are written.
    bool serializeOpening(Zunder::UTF16Buffer& buffer);
    void serializeClosing(Zunder::UTF16Buffer& buffer);
    void dropCaches();
    void setText(Zunder::StringRep16* text, uint32_t rangeStart, uint32_t rangeLength, uint8_t textKind);
    // The range of `m_text` a name or value uses; false when it lies outside the text.
    bool rangeText(Zunder::StringRep16*& out);
    void linkSiblings(ScriptXMLNode* node);
    void updateChildNodes();
    void listInsert(ScriptXMLNode* child, ScriptXMLNode* before);
    void listRemove(ScriptXMLNode* child);

    ScriptRuntime* m_player;
    Zunder::GCMember<ScriptXMLNode> m_nextSibling;
    Zunder::GCMember<ScriptXMLNode> m_previousSibling;
    Zunder::GCMember<ScriptXMLNode> m_parentNode;
    Zunder::GCMember<ScriptXMLNode> m_firstChild;
    Zunder::RCMember<ScriptObject> m_attributes;
    Zunder::GCMember<Zunder::StringRep16> m_text;
    uint32_t m_rangeStart = 0;
    uint32_t m_rangeLength = 0;
    uint8_t m_textKind = kXMLNoText;
    uint8_t m_nodeType = kXMLElementNode;
    Zunder::GCMember<Zunder::StringRep16> m_prefixCache;
    Zunder::GCMember<Zunder::StringRep16> m_localNameCache;
    Zunder::GCMember<Zunder::StringRep16> m_namespaceCache;
    Zunder::RCMember<ScriptObject> m_childNodesArray;
    Zunder::RCMember<ScriptObject> m_scriptObject;
    // The child list as a doubly linked list through the children.
    Zunder::GCMember<ScriptXMLNode> m_listFirst;
    Zunder::GCMember<ScriptXMLNode> m_listLast;
    Zunder::GCMember<ScriptXMLNode> m_listNext;
    Zunder::GCMember<ScriptXMLNode> m_listPrevious;
    uint32_t m_childCount = 0;
    // gcTrace names m_nextSibling, m_previousSibling, m_parentNode, m_firstChild,
    // m_attributes, m_text, the three caches, m_childNodesArray, m_scriptObject and the
    // four list links.
};

class ScriptXMLDocument final : public ScriptXMLNode {
public:
    static constexpr const char* kDefaultContentType = "application/x-www-form-urlencoded";

    // A document of the text (parsed unless it is empty).
    static ScriptXMLDocument* create(ScriptRuntime* player, Zunder::StringRep16* source,
                                     ScriptObject* scriptObject);
    ~ScriptXMLDocument() override;

    bool isDocument() const override { return true; }
    // Replaces the tree by the parse of the text; the nodes made before an error stay.
    void parse(Zunder::StringRep16* source);
    int32_t getStatus() const { return m_status; }
    void setStatus(int32_t status) { m_status = status; }
    bool getIgnoreWhite();
    void setIgnoreWhite(bool ignore) { m_ignoreWhiteMode = ignore ? 0 : 1; }
    Zunder::StringRep16* getContentType();
    void setContentType(Zunder::StringRep16* type);
    Zunder::StringRep16* xmlDecl() const { return m_xmlDecl; }
    void setXmlDecl(Zunder::StringRep16* text) { m_xmlDecl = text; }
    Zunder::StringRep16* docTypeDecl() const { return m_docTypeDecl; }
    void setDocTypeDecl(Zunder::StringRep16* text) { m_docTypeDecl = text; }
    // -1 until first set, then 0 or 1.
    int loaded() const { return m_loaded ? *m_loaded : -1; }
    void setLoaded(bool loaded);

    // The declarations, then the children.
    void serializeDocument(Zunder::UTF16Buffer& buffer);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

private:
    explicit ScriptXMLDocument(ScriptRuntime* player);
    void applyIdRule(ScriptXMLNode* element);
    ScriptAtom prototypeMember(const char* name);

    uint32_t m_ignoreWhiteMode = 2;  // 0 ignore, 1 keep, 2 ask the prototype
    uint32_t m_contentTypeMode = 1;  // 0 set natively, 1 ask the prototype
    Zunder::GCMember<Zunder::StringRep16> m_contentType;
    Zunder::GCMember<Zunder::StringRep16> m_xmlDecl;
    Zunder::GCMember<Zunder::StringRep16> m_docTypeDecl;
    uint8_t* m_loaded = nullptr;  // systemAlloc'd
    int32_t m_status = 0;
    // gcTrace names the node's fields, m_contentType, m_xmlDecl and m_docTypeDecl.
};

// The node a script object carries: kinds 10 and 11 only.
ScriptXMLNode* xmlNodeOf(ScriptAtom value);
ScriptXMLDocument* xmlDocumentOf(ScriptAtom value);

// The five markup characters written as entity references; the same string when none.
Zunder::StringRep16* escapeXML(ScriptRuntime* player, Zunder::StringRep16* text);
// The same for 8-bit text.
std::string escapeXmlText(const char* text);
// Entity and character references decoded.
Zunder::StringRep16* unescapeXML(ScriptRuntime* player, Zunder::StringRep16* text);

// The accessor lists of XML documents and of nodes on the object's prototype.
void installXMLAccessors(ScriptObject* object);
void installXMLNodeAccessors(ScriptObject* object);

}  // namespace avm1

// The compiled members of XMLNode and XMLDocument. A node's children are a doubly linked
// list (first and last child, previous and next sibling) under its parent; the child
// array, once a script has asked for it, is kept in step by every change made here. The
// document builds its tree from the tokens XMLParser delivers, keeping the element
// being filled as `current`, and empties itself before it raises a parse error.
//
// Every link is a public slot that scripts may overwrite, so a walk along the parent
// chain ends at a cycle instead of running for ever, and the members that recurse into
// children (toString, cloneNode) check the stack first.

#include <string>

#include "ApiCallsPackage.vantor.xml.h"
#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/xml/XMLNodeClass.h"
#include "api/xml/XMLNodeObject.h"
#include "api/xml/XMLParserObject.h"
#include "api/xml/XMLTagObject.h"
#include "player/script/PlayerErrorId.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/xml/E4XScanner.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Node = vantor_xml_XMLNode::instance;
namespace Document = vantor_xml_XMLDocument;

namespace {

constexpr uint32_t kElementNode = 1;
constexpr uint32_t kTextNode = 3;

XMLNodeObject* asNode(ScriptObject* object) {
    return static_cast<XMLNodeObject*>(object);
}

Atom stringOrNull(String* text) {
    return text ? text->toAtom() : kNullObjectAtom;
}

[[noreturn]] void throwNullReference(MethodEnv* env) {
    env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
}

XMLNodeObject* newNode(MethodEnv* env, uint32_t type, String* value) {
    ScriptObject* node = constructBlockClass(env->toplevel(), ClassBlock::Api, vantor_xml_XMLNode::classIndex,
                                             {uintToAtom(type), stringOrNull(value)});
    if (!node) throwNullReference(env);
    return asNode(node);
}

ArrayObject* childArray(ScriptObject* node) {
    ScriptObject* array = Node::get_private_childNodes_(node);
    return array ? array->asArray() : nullptr;
}

// The first index whose element equals `node` by abstract equality; -1 when none does.
int32_t indexInArray(MethodEnv* env, ArrayObject* array, ScriptObject* node) {
    const uint32_t length = array->getLength();
    for (uint32_t i = 0; i < length; ++i)
        if (env->core()->equals(array->getUintProperty(i), node->toAtom()) == kTrueAtom) return int32_t(i);
    return -1;
}

// The node and its ancestors in order until `visit` answers true. A parent chain that
// scripts have bent into a cycle ends once every node of it has been visited: a second
// walk at half the speed meets this one inside any cycle, after a full turn of it.
template <typename Visit>
bool forSelfAndAncestors(ScriptObject* self, const Visit& visit) {
    ScriptObject* slow = self;
    bool moveSlow = false;
    for (ScriptObject* node = self; node;) {
        if (visit(node)) return true;
        node = Node::get_parentNode(node);
        if (moveSlow) slow = Node::get_parentNode(slow);
        moveSlow = !moveSlow;
        if (node && node == slow) return false;
    }
    return false;
}

// A node without children is nobody's ancestor, so only the receiver itself needs the
// walk up: parsing, which appends childless nodes only, stays linear at any depth.
bool isSelfOrAncestor(ScriptObject* self, ScriptObject* node) {
    if (node == self) return true;
    if (!Node::get_firstChild(node)) return false;
    return forSelfAndAncestors(self, [&](ScriptObject* ancestor) { return ancestor == node; });
}

// Each enumerable name of a node's attribute map with its value, in enumeration order,
// until `visit` answers true. A map that is no object has no names.
template <typename Visit>
bool forEachAttribute(MethodEnv* env, ScriptObject* node, const Visit& visit) {
    const Atom attributes = Node::get_private_attributes_(node);
    if (!isObjectAtom(attributes)) return false;
    ScriptObject* map = atomObject(attributes);
    for (int index = map->nextNameIndex(0); index > 0; index = map->nextNameIndex(index)) {
        String* name = env->core()->convertToString(map->nextName(index));
        if (visit(name, map->nextValue(index))) return true;
    }
    return false;
}

bool startsWithXmlns(String* name) {
    return name->length() >= 5 && name->matchesLatin1("xmlns", 5, 0);
}

bool hasPrefixSeparator(String* xmlnsName) {
    return xmlnsName->length() > 5 && xmlnsName->charAt(5) == ':';
}

void appendText(std::u16string& out, String* text) {
    const int32_t length = text->length();
    for (int32_t i = 0; i < length; ++i) out.push_back(text->charAt(i));
}

void appendLatin1(std::u16string& out, const char* text) {
    for (; *text; ++text) out.push_back(char16_t(uint8_t(*text)));
}

String* finished(MethodEnv* env, const std::u16string& out) {
    return env->core()->newStringUTF16(out.data(), int32_t(out.size()));
}

bool hasPublicProperty(MethodEnv* env, Atom object, const char* name) {
    const Multiname publicName(env->core()->publicNamespace, env->core()->internStringLatin1(name));
    return env->toplevel()->hasproperty(object, &publicName, env->toplevel()->toVTable(object));
}

// The error a failed parse raises for the parser's status (or the document's own).
int32_t parseErrorId(int32_t status) {
    switch (status) {
        case E4XScanner::kUnterminatedCData:
            return ErrorId::XmlUnterminatedCdata;
        case E4XScanner::kUnterminatedXmlDeclaration:
            return ErrorId::XmlUnterminatedXmlDeclaration;
        case E4XScanner::kUnterminatedDoctype:
            return ErrorId::XmlUnterminatedDoctype;
        case E4XScanner::kUnterminatedComment:
            return ErrorId::XmlUnterminatedComment;
        case E4XScanner::kOutOfMemory:
            return ErrorId::OutOfMemory;
        case E4XScanner::kUnterminatedAttribute:
            return ErrorId::XmlUnterminatedAttribute;
        case E4XScanner::kUnterminatedElement:
            return ErrorId::XmlUnterminatedElement;
        case E4XScanner::kUnterminatedProcessingInstruction:
            return ErrorId::XmlUnterminatedProcessingInstruction;
        default:  // a malformed tag, an end tag that closes nothing, any other status
            return ErrorId::XmlMalformedElement;
    }
}

// `childNodes.splice(0)`: the getter makes the array when there was none.
void emptyChildArray(XMLNodeObject* node) {
    ScriptObject* array = Node::call_get_childNodes(node);
    if (ArrayObject* children = array ? array->asArray() : nullptr) children->setLength(0);
}

}  // namespace

// ----- XMLNode

Atom vantor_xml_XMLNode_iinit(XMLNodeObject* self, uint32_t p_type, String* p_value, MethodEnv* env) {
    Node::storeSlotDefaults(self, env);
    vantor_xml_XMLNode::constructBase(self, env);
    Node::call_private_init(self, p_type, p_value);
    return kUndefinedAtom;
}

Atom vantor_xml_XMLNode_instance_private_init(XMLNodeObject* self, uint32_t p_type, String* p_value,
                                              MethodEnv* /*env*/) {
    Node::set_nodeType(self, p_type);
    if (p_type == kElementNode)
        Node::set_nodeName(self, p_value);
    else
        Node::set_nodeValue(self, p_value);
    return kUndefinedAtom;
}

ScriptObject* vantor_xml_XMLNode_instance_get_childNodes(XMLNodeObject* self, MethodEnv* env) {
    if (ScriptObject* made = Node::get_private_childNodes_(self)) return made;
    ArrayObject* array = ArrayClass::of(env->toplevel())->newArray(0);
    for (ScriptObject* child = Node::get_firstChild(self); child; child = Node::get_nextSibling(child)) {
        const Atom element = child->toAtom();
        array->push(&element, 1);
    }
    Node::set_private_childNodes_(self, array);
    return array;
}

Atom vantor_xml_XMLNode_instance_get_attributes(XMLNodeObject* self, MethodEnv* env) {
    const Atom attributes = Node::get_private_attributes_(self);
    if (!isNullOrUndefinedAtom(attributes)) return attributes;
    const Atom made = bodies::newPlainObject(env->toplevel())->toAtom();
    Node::set_private_attributes_(self, made);
    return made;
}

Atom vantor_xml_XMLNode_instance_set_attributes(XMLNodeObject* self, Atom p_value, MethodEnv* /*env*/) {
    Node::set_private_attributes_(self, p_value);
    return kUndefinedAtom;
}

bool vantor_xml_XMLNode_instance_hasChildNodes(XMLNodeObject* self, MethodEnv* /*env*/) {
    return Node::get_firstChild(self) != nullptr;
}

// The attributes are copied into a new map (the values shared); a deep clone clones
// each child in turn and appends it.
XMLNodeObject* vantor_xml_XMLNode_instance_cloneNode(XMLNodeObject* self, bool p_deep, MethodEnv* env) {
    AvmCore::checkStack(env->core(), env);
    const uint32_t type = Node::get_nodeType(self);
    XMLNodeObject* clone =
        newNode(env, type, type == kElementNode ? Node::get_nodeName(self) : Node::get_nodeValue(self));
    if (Node::get_private_attributes_(self) != kNullObjectAtom) {
        ScriptObject* copy = bodies::newPlainObject(env->toplevel());
        Node::set_private_attributes_(clone, copy->toAtom());
        forEachAttribute(env, self, [&](String* name, Atom value) {
            env->toplevel()->setPublicProperty(copy->toAtom(), name, value);
            return false;
        });
    }
    if (p_deep) {
        for (ScriptObject* child = Node::get_firstChild(self); child; child = Node::get_nextSibling(child))
            Node::call_appendChild(clone, Node::call_cloneNode(asNode(child), true));
    }
    return clone;
}

Atom vantor_xml_XMLNode_instance_removeNode(XMLNodeObject* self, MethodEnv* env) {
    ScriptObject* parent = Node::get_parentNode(self);
    if (!parent) return kUndefinedAtom;
    ScriptObject* previous = Node::get_previousSibling(self);
    ScriptObject* next = Node::get_nextSibling(self);
    if (previous)
        Node::set_nextSibling(previous, next);
    else
        Node::set_firstChild(parent, next);
    if (next)
        Node::set_previousSibling(next, previous);
    else
        Node::set_lastChild(parent, previous);
    if (ArrayObject* siblings = childArray(parent)) {
        const int32_t index = indexInArray(env, siblings, self);
        if (index >= 0) siblings->removeAt(index);
    }
    Node::set_parentNode(self, nullptr);
    Node::set_previousSibling(self, nullptr);
    Node::set_nextSibling(self, nullptr);
    return kUndefinedAtom;
}

// A node that is the receiver or one of its ancestors is refused here as appendChild
// refuses it (2103): linking it would close the tree into a cycle.
Atom vantor_xml_XMLNode_instance_insertBefore(XMLNodeObject* self, XMLNodeObject* p_node,
                                              XMLNodeObject* p_before, MethodEnv* env) {
    if (!p_before) {
        Node::call_appendChild(self, p_node);
        return kUndefinedAtom;
    }
    if (!p_node) throwNullReference(env);
    if (Node::get_parentNode(p_before) != self || Node::get_parentNode(p_node) == self)
        env->toplevel()->throwError(coreplayer::PlayerErrorId::XmlBeforeNodeNotAChild);
    if (isSelfOrAncestor(self, p_node))
        env->toplevel()->throwError(coreplayer::PlayerErrorId::XmlRecursionFailure);
    Node::call_removeNode(p_node);
    ScriptObject* previous = Node::get_previousSibling(p_before);
    Node::set_previousSibling(p_node, previous);
    Node::set_nextSibling(p_node, p_before);
    if (previous)
        Node::set_nextSibling(previous, p_node);
    else
        Node::set_firstChild(self, p_node);
    Node::set_previousSibling(p_before, p_node);
    Node::set_parentNode(p_node, self);
    if (ArrayObject* children = childArray(self)) {
        const int32_t index = indexInArray(env, children, p_before);
        if (index < 0) env->toplevel()->throwError(coreplayer::PlayerErrorId::XmlBeforeNodeNotAChild);
        children->insertAt(index, p_node->toAtom());
    }
    return kUndefinedAtom;
}

// A node already under the receiver keeps its place.
Atom vantor_xml_XMLNode_instance_appendChild(XMLNodeObject* self, XMLNodeObject* p_node, MethodEnv* env) {
    if (!p_node) throwNullReference(env);
    if (isSelfOrAncestor(self, p_node))
        env->toplevel()->throwError(coreplayer::PlayerErrorId::XmlRecursionFailure);
    if (Node::get_parentNode(p_node) == self) return kUndefinedAtom;
    Node::call_removeNode(p_node);
    ScriptObject* last = Node::get_lastChild(self);
    Node::set_previousSibling(p_node, last);
    Node::set_nextSibling(p_node, nullptr);
    Node::set_parentNode(p_node, self);
    if (last)
        Node::set_nextSibling(last, p_node);
    else
        Node::set_firstChild(self, p_node);
    Node::set_lastChild(self, p_node);
    if (ArrayObject* children = childArray(self)) {
        const Atom element = p_node->toAtom();
        children->push(&element, 1);
    }
    return kUndefinedAtom;
}

// A text node is its escaped value; an element its start tag with the attributes in
// enumeration order, its children and its end tag, or one " />" tag without children.
// An element without a name is only its children.
String* vantor_xml_XMLNode_instance_toString(XMLNodeObject* self, MethodEnv* env) {
    AvmCore::checkStack(env->core(), env);
    std::u16string out;
    if (Node::get_nodeType(self) != kElementNode) {
        if (String* value = Node::get_nodeValue(self)) XMLNodeClass::appendEscaped(out, value);
        return finished(env, out);
    }
    String* name = Node::get_nodeName(self);
    if (name) {
        out.push_back(u'<');
        appendText(out, name);
    }
    forEachAttribute(env, self, [&](String* attributeName, Atom value) {
        out.push_back(u' ');
        appendText(out, attributeName);
        appendLatin1(out, "=\"");
        XMLNodeClass::appendEscaped(out, env->core()->convertToString(value));
        out.push_back(u'"');
        return false;
    });
    const bool hasChildren = Node::get_firstChild(self) != nullptr;
    if (name) appendLatin1(out, hasChildren ? ">" : " />");
    if (!hasChildren) return finished(env, out);
    for (ScriptObject* child = Node::get_firstChild(self); child; child = Node::get_nextSibling(child))
        appendText(out, Node::call_toString(asNode(child)));
    if (name) {
        appendLatin1(out, "</");
        appendText(out, name);
        out.push_back(u'>');
    }
    return finished(env, out);
}

// An "xmlns:p" attribute binds the prefix p, any other "xmlns..." attribute the empty
// prefix; the nearest node that binds it answers.
String* vantor_xml_XMLNode_instance_getNamespaceForPrefix(XMLNodeObject* self, String* p_prefix,
                                                          MethodEnv* env) {
    String* found = nullptr;
    forSelfAndAncestors(self, [&](ScriptObject* node) {
        return forEachAttribute(env, node, [&](String* name, Atom value) {
            if (!startsWithXmlns(name)) return false;
            const bool binds = hasPrefixSeparator(name)
                                   ? p_prefix && name->substring(6, name->length())->equals(p_prefix)
                                   : p_prefix && p_prefix->isEmpty();
            if (binds) found = env->core()->convertToString(value);
            return binds;
        });
    });
    return found;
}

String* vantor_xml_XMLNode_instance_getPrefixForNamespace(XMLNodeObject* self, String* p_ns, MethodEnv* env) {
    String* found = nullptr;
    forSelfAndAncestors(self, [&](ScriptObject* node) {
        return forEachAttribute(env, node, [&](String* name, Atom value) {
            if (!startsWithXmlns(name) || env->core()->equals(value, stringOrNull(p_ns)) != kTrueAtom)
                return false;
            found = hasPrefixSeparator(name) ? name->substring(6, name->length()) : env->core()->emptyString;
            return true;
        });
    });
    return found;
}

String* vantor_xml_XMLNode_instance_get_localName(XMLNodeObject* self, MethodEnv* /*env*/) {
    String* name = Node::get_nodeName(self);
    if (!name) return nullptr;
    const int32_t colon = name->indexOfCharCode(':', 0, name->length());
    return colon < 0 ? name : name->substring(colon + 1, name->length());
}

String* vantor_xml_XMLNode_instance_get_prefix(XMLNodeObject* self, MethodEnv* env) {
    String* name = Node::get_nodeName(self);
    if (!name) return nullptr;
    const int32_t colon = name->indexOfCharCode(':', 0, name->length());
    return colon < 0 ? env->core()->emptyString : name->substring(0, colon);
}

String* vantor_xml_XMLNode_instance_get_namespaceURI(XMLNodeObject* self, MethodEnv* /*env*/) {
    if (!Node::get_nodeName(self)) return nullptr;
    return Node::call_getNamespaceForPrefix(self, Node::call_get_prefix(self));
}

// ----- XMLDocument

Atom vantor_xml_XMLDocument_iinit(XMLNodeObject* self, String* p_source, MethodEnv* env) {
    Document::instance::storeSlotDefaults(self, env);
    Document::instance::set_xmlDecl(self, kNullObjectAtom);
    Document::instance::set_docTypeDecl(self, kNullObjectAtom);
    Document::instance::set_idMap(self, bodies::newPlainObject(env->toplevel())->toAtom());
    Document::constructBase(self, kElementNode, env->core()->emptyString, env);
    Node::set_nodeName(self, nullptr);
    if (p_source) Document::instance::call_parseXML(self, p_source);
    return kUndefinedAtom;
}

XMLNodeObject* vantor_xml_XMLDocument_instance_createElement(XMLNodeObject* /*self*/, String* p_name,
                                                             MethodEnv* env) {
    return newNode(env, kElementNode, p_name);
}

XMLNodeObject* vantor_xml_XMLDocument_instance_createTextNode(XMLNodeObject* /*self*/, String* p_text,
                                                              MethodEnv* env) {
    return newNode(env, kTextNode, p_text);
}

namespace {

// One element tag: a start tag becomes a child of `current` (and the new `current`
// unless it closed itself); an end tag closes `current` when the names match, and is
// otherwise remembered as an end tag that closes nothing. Either way an element with
// an "id" attribute is entered in the document's id map.
void readElementTag(XMLNodeObject* document, XMLTagObject* tag, XMLNodeObject*& current, int32_t& pending,
                    MethodEnv* env) {
    String* value = tag->get_value();
    XMLNodeObject* node = newNode(env, kElementNode, value);
    const Atom attributes = tag->get_attrs();
    if (!isNullOrUndefinedAtom(attributes)) {
        if (hasPublicProperty(env, attributes, "id")) {
            const Atom id =
                env->toplevel()->getPublicProperty(attributes, env->core()->internStringLatin1("id"));
            env->toplevel()->setPublicProperty(Document::instance::get_idMap(document),
                                               env->core()->convertToString(id), node->toAtom());
        }
        Node::set_private_attributes_(node, attributes);
    }
    const bool isEndTag = value && value->length() > 0 && value->charAt(0) == u'/';
    if (!isEndTag) {
        Node::call_appendChild(current, node);
        if (!tag->get_empty()) current = node;
        return;
    }
    String* currentName = Node::get_nodeName(current);
    if (currentName && value->substring(1, value->length())->equals(currentName)) {
        ScriptObject* parent = Node::get_parentNode(current);
        if (!parent) throwNullReference(env);
        current = asNode(parent);
    } else {
        pending = E4XScanner::kElementNeverBegun;
    }
}

void appendXmlDeclaration(XMLNodeObject* document, String* value, MethodEnv* env) {
    AvmCore* core = env->core();
    const Atom declarations = Document::instance::get_xmlDecl(document);
    std::u16string out;
    if (!isNullOrUndefinedAtom(declarations)) appendText(out, core->convertToString(declarations));
    appendLatin1(out, "<?");
    if (value) appendText(out, value);
    appendLatin1(out, "?>");
    Document::instance::set_xmlDecl(document, finished(env, out)->toAtom());
}

// The document after a failed parse: a nameless element with no links, children or
// attributes.
void emptyDocument(XMLNodeObject* document, MethodEnv* env) {
    Node::set_nodeType(document, kElementNode);
    Node::set_previousSibling(document, nullptr);
    Node::set_nextSibling(document, nullptr);
    Node::set_parentNode(document, nullptr);
    Node::set_firstChild(document, nullptr);
    Node::set_lastChild(document, nullptr);
    emptyChildArray(document);
    Node::call_set_attributes(document, kNullObjectAtom);
    Node::set_nodeName(document, env->core()->emptyString);
    Node::set_nodeValue(document, nullptr);
}

}  // namespace

// The tree is built without recursion, so a text nested to any depth parses.
Atom vantor_xml_XMLDocument_instance_parseXML(XMLNodeObject* self, String* p_source, MethodEnv* env) {
    Node::set_firstChild(self, nullptr);
    Node::set_lastChild(self, nullptr);
    emptyChildArray(self);
    Node::call_set_attributes(self, kNullObjectAtom);
    Document::instance::set_xmlDecl(self, kNullObjectAtom);
    Document::instance::set_docTypeDecl(self, kNullObjectAtom);

    Toplevel* toplevel = env->toplevel();
    auto* parser = static_cast<XMLParserObject*>(
        constructBlockClass(toplevel, ClassBlock::Api, vantor_xml_XMLParser::classIndex, {}));
    auto* tag = static_cast<XMLTagObject*>(
        constructBlockClass(toplevel, ClassBlock::Api, vantor_xml_XMLTag::classIndex, {}));
    if (!parser || !tag) throwNullReference(env);
    parser->startParse(p_source, Document::instance::get_ignoreWhite(self));

    XMLNodeObject* current = self;
    int32_t pending = E4XScanner::kToken;
    int32_t status;
    while ((status = parser->getNext(tag)) == E4XScanner::kToken) {
        switch (tag->get_type()) {
            case E4XToken::kTag:
                readElementTag(self, tag, current, pending, env);
                break;
            case E4XToken::kText:
            case E4XToken::kCData:
                Node::call_appendChild(current, newNode(env, kTextNode, tag->get_value()));
                break;
            case E4XToken::kXmlDeclaration:
                appendXmlDeclaration(self, tag->get_value(), env);
                break;
            case E4XToken::kDoctype:
                Document::instance::set_docTypeDecl(self, stringOrNull(tag->get_value()));
                break;
            default:  // comments and processing instructions
                break;
        }
    }
    int32_t result = status == E4XScanner::kEnd ? pending : status;
    if (status == E4XScanner::kEnd && current != self) result = E4XScanner::kUnterminatedElement;
    if (result != E4XScanner::kToken) {
        emptyDocument(self, env);
        toplevel->throwError(parseErrorId(result));
    }
    return kUndefinedAtom;
}

// The declarations met by the last parse, its document type and the children; a
// document without children writes "<>".
String* vantor_xml_XMLDocument_instance_toString(XMLNodeObject* self, MethodEnv* env) {
    AvmCore* core = env->core();
    std::u16string out;
    const Atom declarations = Document::instance::get_xmlDecl(self);
    if (!isNullOrUndefinedAtom(declarations)) appendText(out, core->convertToString(declarations));
    const Atom docType = Document::instance::get_docTypeDecl(self);
    if (!isNullOrUndefinedAtom(docType)) appendText(out, core->convertToString(docType));
    if (!Node::get_firstChild(self)) {
        appendLatin1(out, "<>");
        return finished(env, out);
    }
    for (ScriptObject* child = Node::get_firstChild(self); child; child = Node::get_nextSibling(child))
        appendText(out, Node::call_toString(asNode(child)));
    return finished(env, out);
}

}  // namespace abcblock::Api::code

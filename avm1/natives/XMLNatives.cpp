// The native handler of the legacy XML classes (253), by method index: the XMLNode
// constructor (0), cloneNode (1), removeNode (2), insertBefore (3), appendChild (4),
// hasChildNodes (5), toString (6), getNamespaceForPrefix (7), getPrefixForNamespace (8),
// the XML constructor (9), createElement (10), createTextNode (11), parseXML (12) and the
// LoadVars constructor (13); and the two accessor handlers of documents and nodes.
//
// A method called on anything but an XML node (kind 10 or 11 carrying its node) does
// nothing; so does a setter without a usable argument. Loading and sending documents
// belong to the loading natives.

#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/core/ScriptXMLNode.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/text/String16Context.h"
#include "base/text/StringRep16.h"
#include "base/text/UTF16Buffer.h"
#include "base/text/VantorString16.h"

namespace avm1 {

namespace {

using Zunder::StringRep16;

// The order matters: xmlNativeHandler converts argument 0 to text for the whole range from 7 to
// 12, so a method moved into or out of that range changes how its argument is treated.
enum XMLMethod : uint32_t {
    kXMLNodeConstructor = 0,
    kXMLCloneNode = 1,
    kXMLRemoveNode = 2,
    kXMLInsertBefore = 3,
    kXMLAppendChild = 4,
    kXMLHasChildNodes = 5,
    kXMLToString = 6,
    kXMLGetNamespaceForPrefix = 7,
    kXMLGetPrefixForNamespace = 8,
    kXMLConstructor = 9,
    kXMLCreateElement = 10,
    kXMLCreateTextNode = 11,
    kXMLParseXML = 12,
    kLoadVarsConstructor = 13,
};

// These are native indexes halved: property p is read with 2p and written with 2p + 1, so
// ignoreWhite uses 4 and 5.
enum XMLProperty : uint32_t {
    kXMLContentType = 0,
    kXMLDocTypeDecl = 1,
    kXMLIgnoreWhite = 2,
    kXMLLoaded = 3,
    kXMLStatus = 4,
    kXMLXmlDecl = 5,
};

// Numbered like XMLProperty, so nodeName uses 10 and 11. Only attributes, nodeName and nodeValue
// have a working setter; writes to the others are ignored.
enum XMLNodeProperty : uint32_t {
    kNodeAttributes = 0,
    kNodeChildNodes = 1,
    kNodeFirstChild = 2,
    kNodeLastChild = 3,
    kNodeNextSibling = 4,
    kNodeNodeName = 5,
    kNodeNodeType = 6,
    kNodeNodeValue = 7,
    kNodeParentNode = 8,
    kNodePreviousSibling = 9,
    kNodePrefix = 10,
    kNodeLocalName = 11,
    kNodeNamespaceURI = 12,
};

// Only undefined and a missing argument count as not given; null counts as defined.
bool definedArgument(const NativeCallInfo& call, uint32_t index) {
    return index < call.argc && !call.args[index].isUndefined();
}

// Takes the text as present. Where it may be missing, textOrNull or textOrUndefined checks first.
ScriptAtom xmlText(StringRep16* rep) {
    ScriptAtom value;
    value.setStringRep(rep);
    return value;
}

// An empty string stays a string here; only missing text becomes null.
ScriptAtom textOrNull(bool has, StringRep16* rep) {
    return has && rep ? xmlText(rep) : ScriptAtom::null();
}

// Used for the document type and XML declarations, which read as undefined, not null, when the
// document has none.
ScriptAtom textOrUndefined(StringRep16* rep) {
    return rep ? xmlText(rep) : ScriptAtom::undefined();
}

// The node's face as a value, null for no node (or one that gets no face).
ScriptAtom faceOf(ScriptXMLNode* node) {
    ScriptObject* face = node ? node->getScriptObject(true) : nullptr;
    return face ? face->atom() : ScriptAtom::null();
}

// A `this` that a constructor may make into a node: plain, or already a node.
bool constructibleThis(const NativeCallInfo& call) {
    ScriptObject* object = objectOf(call.thisValue);
    return call.constructing && object &&
           (object->isPlainObject() || object->kind == kXMLDocumentKind || object->kind == kXMLNodeKind);
}

// Relies on xmlNativeHandler having checked constructibleThis and both arguments; it tests neither
// the object nor the argument count itself.
void constructNode(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    ScriptObject* object = objectOf(call.thisValue);
    // The type keeps only its low eight bits, so 259 is stored as 3.
    const auto type = uint8_t(player.atomToInt(call.args[0]));
    ScriptXMLNode* node =
        ScriptXMLNode::create(&player, type, 0, 0, player.atomToStringRep(call.args[1]), object);
    // The node is tied to the object before the accessors go on, since those find their node
    // through `this`.
    node->adoptScriptObject(object, kXMLNodeKind);
    installXMLNodeAccessors(object);
}

void constructDocument(NativeCallInfo& call, bool hasText) {
    ScriptRuntime& player = *call.player;
    ScriptObject* object = objectOf(call.thisValue);
    // Without a defined argument the document is still created, from the empty string.
    StringRep16* text = hasText ? player.atomToStringRep(call.args[0]) : player.strings().emptyRep();
    ScriptXMLDocument* document = ScriptXMLDocument::create(&player, text, object);
    document->adoptScriptObject(object, kXMLDocumentKind);
    installXMLAccessors(object);
    // A document is also a node, so it gets both sets of accessors, each with its own handler and
    // index numbering.
    installXMLNodeAccessors(object);
}

void serializeNode(NativeCallInfo& call, ScriptXMLNode* node) {
    Zunder::UTF16Buffer buffer(128);
    // The cast is valid only because isDocument was asked first. A document has a serializer of
    // its own, other nodes use the plain one.
    if (node->isDocument())
        static_cast<ScriptXMLDocument*>(node)->serializeDocument(buffer);
    else
        node->serialize(buffer);
    ScriptRuntime& player = *call.player;
    // An empty buffer yields the pool's existing empty string, so fromUtf16N is called only when
    // there are units to copy.
    call.result = xmlText(buffer.length() ? Zunder::VantorString16::fromUtf16N(
                                                player.strings(), buffer.units(), int(buffer.length()),
                                                player.getEffectiveSwfVersion())
                                                .rep()
                                          : player.strings().emptyRep());
}

// Expects a node already found from `this`. argumentDefined comes from the handler because it was
// determined before argument 0 was converted and may no longer be derivable from it.
void runNodeMethod(NativeCallInfo& call, uint32_t method, ScriptXMLNode* node, bool argumentDefined) {
    ScriptRuntime& player = *call.player;
    switch (method) {
        case kXMLCloneNode: {
            // Without an argument the copy is shallow.
            ScriptXMLNode* copy = node->clone(call.argc ? player.atomToBoolean(call.args[0]) : false);
            ScriptObject* face = copy->getScriptObject(true);
            if (face) call.result = face->atom();
            break;
        }
        case kXMLRemoveNode:
            // The removal is carried out by the parent, so a node without one is left alone.
            if (ScriptXMLNode* parent = node->parentNode()) parent->removeChild(node);
            break;
        case kXMLInsertBefore: {
            ScriptXMLNode* child = argumentDefined ? xmlNodeOf(call.args[0]) : nullptr;
            // A literal null as the second argument cancels the insertion, and so does leaving it
            // out. Another value that is no node is not stopped here; insertBefore gets whatever
            // xmlNodeOf makes of it.
            if (!child || call.argc < 2 || call.args[1].isNull()) break;
            node->insertBefore(child, xmlNodeOf(call.args[1]));
            break;
        }
        case kXMLAppendChild:
            if (ScriptXMLNode* child = argumentDefined ? xmlNodeOf(call.args[0]) : nullptr)
                node->appendChild(child);
            break;
        case kXMLHasChildNodes:
            call.result.setBoolean(node->hasChildNodes());
            break;
        case kXMLToString:
            serializeNode(call, node);
            break;
        case kXMLGetNamespaceForPrefix: {
            // Set first so that each way out below without a match answers null.
            call.result = ScriptAtom::null();
            if (!argumentDefined) break;
            StringRep16* uri = player.strings().emptyRep();
            node->getNamespaceForPrefix(player.atomToStringRep(call.args[0]), uri);
            // The length decides, not the lookup's return value: an empty namespace is reported as
            // null.
            if (uri->length()) call.result = xmlText(uri);
            break;
        }
        case kXMLGetPrefixForNamespace: {
            call.result = ScriptAtom::null();
            StringRep16* prefix = nullptr;
            // Here the return value decides instead, so a match whose prefix is empty still gives
            // a string.
            if (argumentDefined && node->getPrefixForNamespace(player.atomToStringRep(call.args[0]), prefix))
                call.result = xmlText(prefix);
            break;
        }
        default:
            break;
    }
}

// The caller guarantees that argument 0 exists and was defined; it is read here without a check.
void runDocumentMethod(NativeCallInfo& call, uint32_t method, ScriptXMLDocument* document) {
    ScriptRuntime& player = *call.player;
    StringRep16* text = player.atomToStringRep(call.args[0]);
    if (method == kXMLParseXML) {
        document->parse(text);
        return;
    }
    // The new node is not linked to the document it was called on: scripts place it with
    // appendChild or insertBefore. No script object is passed in, so the face is requested
    // afterwards.
    ScriptXMLNode* node = method == kXMLCreateElement
                              ? ScriptXMLNode::create(&player, kXMLElementNode, 0, 0, text, nullptr)
                              : ScriptXMLNode::create(&player, kXMLTextNode, 0, 0, text, nullptr);
    if (ScriptObject* face = node->getScriptObject(true)) call.result = face->atom();
}

}  // namespace

// Arguments are converted before the node or document is looked up, and definedness is recorded
// before either. Constructors are dealt with here, while the remaining work goes to
// runDocumentMethod or runNodeMethod.
void xmlNativeHandler(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    const auto method = uint32_t(call.nativeData);
    // Whether argument 0 was given and defined before the conversions below.
    const bool argumentDefined = definedArgument(call, 0);
    // Both arguments are converted, the type first, even when the construction is then refused.
    // With fewer than two arguments the call drops to the default case below, where runNodeMethod
    // has no action for index 0.
    if (method == kXMLNodeConstructor && call.argc >= 2) {
        const bool bothDefined = argumentDefined && definedArgument(call, 1);
        player.convertObjectToNumber(call.args[0]);
        player.convertObjectToStringRep(call.args[1]);
        if (bothDefined && constructibleThis(call)) constructNode(call);
        return;
    }
    // The range includes the XML constructor (9), whose argument is source text. insertBefore and
    // appendChild lie outside it because they need their argument to remain a node object.
    if (method >= kXMLGetNamespaceForPrefix && method <= kXMLParseXML && call.argc >= 1)
        player.convertObjectToStringRep(call.args[0]);
    switch (method) {
        case kXMLConstructor:
            if (constructibleThis(call)) constructDocument(call, argumentDefined);
            return;
        case kLoadVarsConstructor: {
            ScriptObject* object = objectOf(call.thisValue);
            // Only the kind changes; no native data is attached.
            if (call.constructing && object && object->isPlainObject()) object->kind = kLoadVarsKind;
            return;
        }
        case kXMLCreateElement:
        case kXMLCreateTextNode:
        case kXMLParseXML:
            // A plain node does not qualify: these three methods need `this` to be a document.
            if (ScriptXMLDocument* document = xmlDocumentOf(call.thisValue); document && argumentDefined)
                runDocumentMethod(call, method, document);
            return;
        default:
            if (ScriptXMLNode* node = xmlNodeOf(call.thisValue))
                runNodeMethod(call, method, node, argumentDefined);
            return;
    }
}

// The low bit of the index selects the setter and the rest the property: 7 is property 3 (loaded)
// with the bit set, so it writes.
void xmlPropertyNativeHandler(NativeCallInfo& call) {
    ScriptXMLDocument* document = xmlDocumentOf(call.thisValue);
    if (!document) return;
    ScriptRuntime& player = *call.player;
    const auto property = uint32_t(call.nativeData / 2);
    if (!(call.nativeData & 1)) {
        switch (property) {
            case kXMLContentType:
                call.result = xmlText(document->getContentType());
                break;
            case kXMLDocTypeDecl:
                call.result = textOrUndefined(document->docTypeDecl());
                break;
            case kXMLIgnoreWhite:
                call.result.setBoolean(document->getIgnoreWhite());
                break;
            case kXMLLoaded:
                // A negative value means no load state is known, and the result is then left as it
                // was instead of becoming false.
                if (document->loaded() >= 0) call.result.setBoolean(document->loaded());
                break;
            case kXMLStatus:
                call.result = ScriptAtom::fromInt(player.collector(), document->getStatus());
                break;
            case kXMLXmlDecl:
                call.result = textOrUndefined(document->xmlDecl());
                break;
            default:
                break;
        }
        return;
    }
    // An explicit undefined is ignored just like a missing argument, so a script cannot reset a
    // property that way; null does pass and is converted.
    if (!definedArgument(call, 0)) return;
    const ScriptAtom value = call.args[0];
    switch (property) {
        case kXMLContentType:
            document->setContentType(player.atomToStringRep(value));
            break;
        case kXMLDocTypeDecl:
            document->setDocTypeDecl(player.atomToStringRep(value));
            break;
        case kXMLIgnoreWhite:
            document->setIgnoreWhite(player.atomToBoolean(value));
            break;
        case kXMLLoaded:
            document->setLoaded(player.atomToBoolean(value));
            break;
        case kXMLStatus:
            document->setStatus(player.atomToInt(value));
            break;
        case kXMLXmlDecl:
            document->setXmlDecl(player.atomToStringRep(value));
            break;
        default:
            break;
    }
}

// Uses the same index scheme as xmlPropertyNativeHandler, on any node including documents, but
// handles the setters first.
void xmlNodePropertyNativeHandler(NativeCallInfo& call) {
    ScriptXMLNode* node = xmlNodeOf(call.thisValue);
    if (!node) return;
    ScriptRuntime& player = *call.player;
    const auto property = uint32_t(call.nativeData / 2);
    if (call.nativeData & 1) {
        if (!definedArgument(call, 0)) return;
        switch (property) {
            case kNodeAttributes:
                // A value that is not an object leaves the attributes unchanged.
                if (ScriptObject* object = objectOf(call.args[0])) node->setAttributesFromObject(object);
                break;
            case kNodeNodeName:
                node->setName(player.atomToStringRep(call.args[0]), true);
                break;
            case kNodeNodeValue:
                node->setValue(player.atomToStringRep(call.args[0]));
                break;
            default:
                break;
        }
        return;
    }
    // Shared output of the text getters below. It starts as null so that a getter that writes
    // nothing still ends as a null result in textOrNull.
    StringRep16* text = nullptr;
    switch (property) {
        case kNodeAttributes:
            call.result = node->getAttributes()->atom();
            break;
        case kNodeChildNodes:
            call.result = node->getChildNodes()->atom();
            break;
        case kNodeFirstChild:
            call.result = faceOf(node->firstChild());
            break;
        case kNodeLastChild: {
            // The last child is found by following the sibling links from the first, so the cost
            // grows with the number of children. For children A, B, C the walk stops at C; with no
            // children it stays null and the script sees null.
            ScriptXMLNode* last = node->firstChild();
            while (last && last->nextSibling()) last = last->nextSibling();
            call.result = faceOf(last);
            break;
        }
        case kNodeNextSibling:
            call.result = faceOf(node->nextSibling());
            break;
        case kNodeNodeName: {
            // The getter must run in a statement of its own. Nested inside the textOrNull call,
            // `text` might be read before it is filled, because C++ does not fix the order in
            // which arguments are evaluated. The other text properties follow the same pattern.
            const bool has = node->getName(text);
            call.result = textOrNull(has, text);
            break;
        }
        case kNodeNodeType:
            call.result = ScriptAtom::fromInt(player.collector(), node->nodeType());
            break;
        case kNodeNodeValue: {
            const bool has = node->getValue(text);
            call.result = textOrNull(has, text);
            break;
        }
        case kNodeParentNode:
            // A node without a parent gives null, as do the other link properties when there is no
            // such node.
            call.result = faceOf(node->parentNode());
            break;
        case kNodePreviousSibling:
            call.result = faceOf(node->previousSibling());
            break;
        case kNodePrefix: {
            const bool has = node->getPrefix(text);
            call.result = textOrNull(has, text);
            break;
        }
        case kNodeLocalName: {
            const bool has = node->getLocalName(text);
            call.result = textOrNull(has, text);
            break;
        }
        case kNodeNamespaceURI: {
            const bool has = node->getNamespaceURI(text);
            call.result = textOrNull(has, text);
            break;
        }
        default:
            break;
    }
}

}  // namespace avm1

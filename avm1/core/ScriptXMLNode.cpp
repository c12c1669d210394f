/*
 * Builds a tree of XML nodes from source text, lets scripts change it, and writes it back out as
 * text. Parsed nodes share the source string through a start and length, so names and values are
 * cut out, and entities decoded, when they are asked for. A node's children sit in one list in
 * document order, beside sibling links that can leave some of them out. The append, insert and
 * remove methods keep that list, the links, the child count and the childNodes array in step.
 * Cloning and serialization walk the list, not the links.
 */
#include "avm1/core/ScriptXMLNode.h"

#include <cstring>
#include <string>

#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/GC.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/String16Context.h"
#include "base/text/StringRep16.h"
#include "base/text/UTF16Buffer.h"
#include "base/text/VantorString16.h"
#include "base/text/XMLCharacters.h"
#include "base/text/XMLToken.h"
#include "base/text/XMLToken16.h"
#include "base/text/XMLTokenizer.h"
#include "base/text/XMLTokenizer16.h"

namespace avm1 {

using Zunder::StringRep16;
using Zunder::UTF16Buffer;
using Zunder::VantorString16;

namespace {

// Names are separated by zero units. The written zero after the last name plus the literal's own
// terminator leave an empty name at the end of the list.
constexpr char kXMLAccessorNames[] = "contentType\0docTypeDecl\0ignoreWhite\0loaded\0status\0xmlDecl\0";
constexpr char kXMLNodeAccessorNames[] =
    "attributes\0childNodes\0firstChild\0lastChild\0nextSibling\0nodeName\0nodeType\0nodeValue\0"
    "parentNode\0previousSibling\0prefix\0localName\0namespaceURI\0";

// These two node types stay in the child list but show up as undefined in childNodes, and under
// version 5 the sibling links step over them.
bool skippedBySiblingLinks(const ScriptXMLNode* node) {
    return node->nodeType() == kXMLDeclarationNode || node->nodeType() == kXMLDocTypeNode;
}

// A zero count returns the shared empty string without touching `units`.
StringRep16* unitsText(ScriptRuntime* player, const char16_t* units, uint32_t count) {
    if (!count) return player->strings().emptyRep();
    return VantorString16::fromUtf16N(player->strings(), units, int(count), player->getEffectiveSwfVersion())
        .rep();
}

// substring() takes an end position, so the count is turned into one here: start 6 and count 3
// become 6 and 9. Callers make sure the range lies inside the text.
StringRep16* rangeOf(ScriptRuntime* player, StringRep16* text, uint32_t start, uint32_t count) {
    return VantorString16(text).substring(player->strings(), int(start), int(start + count)).rep();
}

// Compares contents rather than pointers, as equal strings may be separate objects. Lengths are
// compared first, so memcmp stays within both buffers.
bool unitsEqual(StringRep16* a, StringRep16* b) {
    if (a->length() != b->length()) return false;
    return a->length() == 0 ||
           std::memcmp(a->getBuffer(), b->getBuffer(), a->length() * sizeof(char16_t)) == 0;
}

// Member names given to objects by the parser pass through here, so that they are interned
// strings.
ScriptAtom interned(ScriptRuntime* player, StringRep16* text) {
    ScriptAtom name;
    name.setName(player->internStringRep(text));
    return name;
}

void appendAscii(UTF16Buffer& buffer, const char* text) {
    for (; *text; ++text) buffer.appendUnit(char16_t(*text));
}

// A namespace declaration among the attribute members: the prefix it declares (empty
// for the default namespace) into `prefix`; false for any other member.
bool declaredPrefix(ScriptRuntime* player, ScriptMember* member, StringRep16*& prefix) {
    StringRep16* name = member->name();
    if (!name || !VantorString16(name).startsWithAscii("xmlns")) return false;
    // "xmlns:" takes six units, so at least seven are needed for a non-empty prefix: "xmlns:a"
    // yields "a", while plain "xmlns" yields the empty prefix.
    if (name->length() >= 7 && name->getBuffer()[5] == u':')
        prefix = rangeOf(player, name, 6, name->length() - 6);
    else
        prefix = player->strings().emptyRep();
    return true;
}

// Visits the namespace declarations of the node and then of each ancestor, each node's
// from its newest attribute to its first, until `match` (declared prefix, member)
// answers true.
template <class Match>
bool findNamespaceDeclaration(ScriptXMLNode* start, Match&& match) {
    for (ScriptXMLNode* node = start; node; node = node->parentNode()) {
        ScriptObject* attributes = node->attributesIfAny();
        if (!attributes) continue;
        // Counts down without letting the unsigned index wrap: the test reads i before the
        // decrement, so an empty object ends the loop at once.
        for (uint32_t i = attributes->memberCount(); i-- > 0;) {
            ScriptMember* member = attributes->memberAt(i);
            StringRep16* declared = nullptr;
            // Deleted members leave holes in the member table, and these are passed over before
            // their name is read.
            if (member->isHole() || !declaredPrefix(start->player(), member, declared)) continue;
            if (match(declared, member)) return true;
        }
    }
    return false;
}

}  // namespace

ScriptXMLNode::ScriptXMLNode(ScriptRuntime* player, uint8_t type) : m_player(player), m_nodeType(type) {}

// The type decides how the text will be read: as a name for elements, as a value for the rest. A
// range length of 0 with start 0 means the whole of `text`; a null `text` leaves the node without
// name or value.
ScriptXMLNode* ScriptXMLNode::create(ScriptRuntime* player, uint8_t type, uint32_t rangeStart,
                                     uint32_t rangeLength, StringRep16* text, ScriptObject* scriptObject) {
    auto* node = new (player->collector(), kAllocFlags) ScriptXMLNode(player, type);
    node->m_textKind = type == kXMLElementNode ? kXMLNameText : kXMLValueText;
    if (text) node->setText(text, rangeStart, rangeLength, node->m_textKind);
    node->m_scriptObject = scriptObject;
    return node;
}

// Every collector-managed reference of the node has to be reported here. A new pointer field that
// is left out could have its target collected while the node still uses it.
bool ScriptXMLNode::gcTrace(Zunder::GC* gc, size_t) {
    gc->traceObjectPointer(m_nextSibling);
    gc->traceObjectPointer(m_previousSibling);
    gc->traceObjectPointer(m_parentNode);
    gc->traceObjectPointer(m_firstChild);
    gc->traceObjectPointer(m_attributes);
    gc->traceObjectPointer(m_text);
    gc->traceObjectPointer(m_prefixCache);
    gc->traceObjectPointer(m_localNameCache);
    gc->traceObjectPointer(m_namespaceCache);
    gc->traceObjectPointer(m_childNodesArray);
    gc->traceObjectPointer(m_scriptObject);
    gc->traceObjectPointer(m_listFirst);
    gc->traceObjectPointer(m_listLast);
    gc->traceObjectPointer(m_listNext);
    gc->traceObjectPointer(m_listPrevious);
    return false;
}

// All three are derived from the name, the namespace also from the declarations in scope, so they
// have to be emptied when the name changes.
void ScriptXMLNode::dropCaches() {
    m_prefixCache = nullptr;
    m_localNameCache = nullptr;
    m_namespaceCache = nullptr;
}

// The range has three forms: a non-zero length selects a slice, 0 and 0 select the whole text, and
// a non-zero start with length 0 stands for the empty string. The name caches are left alone, so a
// caller that changes a name must drop them itself.
void ScriptXMLNode::setText(StringRep16* text, uint32_t rangeStart, uint32_t rangeLength, uint8_t textKind) {
    m_text = text;
    m_rangeStart = rangeStart;
    m_rangeLength = rangeLength;
    m_textKind = textKind;
}

// With `clearRange` false the old range stays and is applied to the new string, so that string
// must fit it.
void ScriptXMLNode::setName(StringRep16* name, bool clearRange) {
    dropCaches();
    m_text = name;
    m_textKind = kXMLNameText;
    if (clearRange) m_rangeStart = m_rangeLength = 0;
}

// The zero range makes the whole string the value, and the plain value kind means that it is taken
// as already decoded.
void ScriptXMLNode::setValue(StringRep16* value) {
    setText(value, 0, 0, kXMLValueText);
}

// The sum is formed in 64 bits because two 32-bit numbers could wrap and pass the test. A range
// beyond the text returns false and leaves `out` as it was.
bool ScriptXMLNode::rangeText(StringRep16*& out) {
    if (uint64_t(m_rangeStart) + m_rangeLength > m_text->length()) return false;
    out = rangeOf(m_player, m_text, m_rangeStart, m_rangeLength);
    return true;
}

// False means that the node has no name at all. A range that does not fit its text still gives
// true with `out` untouched, which is why callers start from null and test both the result and the
// pointer.
bool ScriptXMLNode::getName(StringRep16*& out) {
    if (m_textKind != kXMLNameText || !m_text) return false;
    if (m_rangeLength)
        rangeText(out);
    else
        out = m_rangeStart ? m_player->strings().emptyRep() : m_text.get();
    return true;
}

// Encoded text is decoded on the first read and stored back as a plain value, so later reads skip
// the work and entities are not decoded twice. As with getName(), callers must also test `out` for
// null.
bool ScriptXMLNode::getValue(StringRep16*& out) {
    if ((m_textKind != kXMLValueText && m_textKind != kXMLEncodedValueText) || !m_text) return false;
    if (!m_rangeLength) {
        out = m_rangeStart ? m_player->strings().emptyRep() : m_text.get();
        return true;
    }
    StringRep16* range = nullptr;
    if (!rangeText(range)) return true;
    if (m_textKind == kXMLEncodedValueText) {
        range = unescapeXML(m_player, range);
        // The range has to be reset together with the text, since it indexes the source and not
        // the shorter decoded string.
        setText(range, 0, 0, kXMLValueText);
    }
    out = range;
    return true;
}

// A colon counts as a separator when something follows it. "a:b" has its colon at 1 and length 3,
// so 2 < 3 holds and the prefix is "a"; for "a:" the test 2 < 2 fails and the prefix is empty.
bool ScriptXMLNode::getPrefix(StringRep16*& out) {
    if (m_prefixCache) {
        out = m_prefixCache;
        return true;
    }
    StringRep16* name = nullptr;
    if (!getName(name) || !name) return false;
    const int colon = VantorString16(name).indexOfFrom(u':', 0);
    out = colon >= 0 && uint32_t(colon) + 1 < name->length() ? rangeOf(m_player, name, 0, uint32_t(colon))
                                                             : m_player->strings().emptyRep();
    // An empty prefix is cached as the empty string, not as null, so names without a prefix also
    // profit from the cache.
    m_prefixCache = out;
    return true;
}

// Uses the same colon test as getPrefix(), so the two always agree on the split: "a:b" gives "b",
// taken from start 2 with count 1, and "a:" is its own local name.
bool ScriptXMLNode::getLocalName(StringRep16*& out) {
    if (m_localNameCache) {
        out = m_localNameCache;
        return true;
    }
    StringRep16* name = nullptr;
    if (!getName(name) || !name) return false;
    const int colon = VantorString16(name).indexOfFrom(u':', 0);
    out = colon >= 0 && uint32_t(colon) + 1 < name->length()
              ? rangeOf(m_player, name, uint32_t(colon) + 1, name->length() - uint32_t(colon) - 1)
              : name;
    m_localNameCache = out;
    return true;
}

// The nearest declaration wins because the search begins at this node. Without a match `out` keeps
// the caller's value, so it should hold a default beforehand.
void ScriptXMLNode::getNamespaceForPrefix(StringRep16* prefix, StringRep16*& out) {
    findNamespaceDeclaration(this, [&](StringRep16* declared, ScriptMember* member) {
        if (!unitsEqual(declared, prefix)) return false;
        out = m_player->atomToStringRep(member->value.get());
        return true;
    });
}

// The reverse lookup: it compares declared values with `uri` and reports the prefix of the first
// match, which is empty for a default namespace.
bool ScriptXMLNode::getPrefixForNamespace(StringRep16* uri, StringRep16*& out) {
    return findNamespaceDeclaration(this, [&](StringRep16* declared, ScriptMember* member) {
        if (!unitsEqual(m_player->atomToStringRep(member->value.get()), uri)) return false;
        out = declared;
        return true;
    });
}

bool ScriptXMLNode::getNamespaceURI(StringRep16*& out) {
    if (m_namespaceCache) {
        out = m_namespaceCache;
        return true;
    }
    StringRep16* prefix = nullptr;
    if (!getPrefix(prefix)) return false;
    // This default stands when no declaration matches the prefix, so an undeclared prefix yields
    // an empty URI instead of a failure.
    out = m_player->strings().emptyRep();
    getNamespaceForPrefix(prefix, out);
    m_namespaceCache = out;
    return true;
}

// Guards the insert methods against cycles: putting a node under itself or one of its descendants
// would make the walks up and down the tree endless.
bool ScriptXMLNode::isSelfOrAncestorOf(const ScriptXMLNode* other) const {
    // A node without children is an ancestor of nothing: appending leaves costs no walk.
    if (other == this) return true;
    if (!m_childCount) return false;
    for (const ScriptXMLNode* node = other; node; node = node->m_parentNode) {
        if (node == this) return true;
    }
    return false;
}

// Inserts ahead of `before`, or at the end when it is null. This touches the private list and the
// count alone; linkSiblings() must follow, as it finds the visible neighbours from the list
// position set here.
void ScriptXMLNode::listInsert(ScriptXMLNode* child, ScriptXMLNode* before) {
    ScriptXMLNode* after = before ? before->m_listPrevious.get() : m_listLast.get();
    child->m_listPrevious = after;
    child->m_listNext = before;
    if (after)
        after->m_listNext = child;
    else
        m_listFirst = child;
    if (before)
        before->m_listPrevious = child;
    else
        m_listLast = child;
    ++m_childCount;
}

// The child must be in this node's list. Its sibling links and parent are left for the caller to
// clear.
void ScriptXMLNode::listRemove(ScriptXMLNode* child) {
    ScriptXMLNode* previous = child->m_listPrevious;
    ScriptXMLNode* next = child->m_listNext;
    if (previous)
        previous->m_listNext = next;
    else
        m_listFirst = next;
    if (next)
        next->m_listPrevious = previous;
    else
        m_listLast = previous;
    child->m_listPrevious = nullptr;
    child->m_listNext = nullptr;
    --m_childCount;
}

// Sets the links that scripts follow, for a node already placed in the list. Under version 5,
// appending b to a declaration, an element a and a doctype steps back over the doctype, so a and b
// become neighbours.
void ScriptXMLNode::linkSiblings(ScriptXMLNode* node) {
    ScriptXMLNode* previous = node->m_listPrevious;
    ScriptXMLNode* next = node->m_listNext;
    if (m_player->getEffectiveSwfVersion() == 5) {
        // A skipped node gets no links, and its neighbours keep pointing past it.
        if (skippedBySiblingLinks(node)) {
            node->m_previousSibling = nullptr;
            node->m_nextSibling = nullptr;
            return;
        }
        while (previous && skippedBySiblingLinks(previous)) previous = previous->m_listPrevious;
        while (next && skippedBySiblingLinks(next)) next = next->m_listNext;
    }
    node->m_previousSibling = previous;
    // No visible node before this one makes it the first child, even when skipped nodes stand
    // ahead of it in the list.
    if (previous)
        previous->m_nextSibling = node;
    else
        m_firstChild = node;
    node->m_nextSibling = next;
    if (next) next->m_previousSibling = node;
}

// Refills the existing array instead of replacing it, so a script that holds childNodes sees the
// change. Until getChildNodes() has created the array there is nothing to do; afterwards each
// change to the children costs a full pass over them.
void ScriptXMLNode::updateChildNodes() {
    ScriptObject* array = m_childNodesArray;
    if (!array) return;
    array->setLength(0, false);
    for (ScriptXMLNode* child = m_listFirst; child; child = child->m_listNext) {
        // A skipped node still takes a slot, filled with undefined, so array positions match list
        // positions.
        ScriptObject* face = skippedBySiblingLinks(child) ? nullptr : child->getScriptObject(true);
        array->appendElement(face ? face->atom() : ScriptAtom::undefined(), kMemberReadOnly);
    }
}

// Moves the child here from any other parent. A null child, one that would close a cycle, and one
// already under this node are ignored; the last keeps its place and is not moved to the end.
void ScriptXMLNode::appendChild(ScriptXMLNode* child) {
    if (!child || child->isSelfOrAncestorOf(this)) return;
    if (child->m_parentNode == this) return;
    // Leaving the old parent comes first, because a node has a single set of list pointers and
    // listInsert() would overwrite them while the old neighbours still used them.
    if (child->m_parentNode) child->m_parentNode->removeChild(child);
    listInsert(child, nullptr);
    child->m_parentNode = this;
    linkSiblings(child);
    updateChildNodes();
}

void ScriptXMLNode::insertBefore(ScriptXMLNode* child, ScriptXMLNode* reference) {
    if (!reference) {
        appendChild(child);
        return;
    }
    // The reference must be a child of this node, else its list position would belong to another
    // parent. As in appendChild(), a child that is already here stays where it is.
    if (!child || reference->m_parentNode != this || child->m_parentNode == this ||
        child->isSelfOrAncestorOf(this))
        return;
    if (child->m_parentNode) child->m_parentNode->removeChild(child);
    child->m_parentNode = this;
    listInsert(child, reference);
    linkSiblings(child);
    updateChildNodes();
}

// The sibling links are mended before listRemove(), while the count still includes the child; a
// node that is not a child of this one is ignored.
void ScriptXMLNode::removeChild(ScriptXMLNode* child) {
    if (!child || child->m_parentNode != this) return;
    if (m_childCount == 1) {
        m_firstChild = nullptr;
    } else {
        // Having no previous sibling does not prove that the child is first: a node skipped under
        // version 5 has none either, hence the comparison with m_firstChild.
        if (ScriptXMLNode* previous = child->m_previousSibling)
            previous->m_nextSibling = child->m_nextSibling;
        else if (m_firstChild == child)
            m_firstChild = child->m_nextSibling;
        if (ScriptXMLNode* next = child->m_nextSibling) next->m_previousSibling = child->m_previousSibling;
    }
    listRemove(child);
    child->m_nextSibling = nullptr;
    child->m_previousSibling = nullptr;
    child->m_parentNode = nullptr;
    updateChildNodes();
}

// Detaches the children one level deep; their own subtrees stay whole. Clearing everything at once
// updates the childNodes array a single time, where repeated removeChild() calls would refill it
// for each child.
void ScriptXMLNode::removeAllChildren() {
    for (ScriptXMLNode* child = m_listFirst; child;) {
        // Must be read before the child's list pointers are cleared, or the walk would stop after
        // one node.
        ScriptXMLNode* next = child->m_listNext;
        child->m_nextSibling = nullptr;
        child->m_previousSibling = nullptr;
        child->m_parentNode = nullptr;
        child->m_listNext = nullptr;
        child->m_listPrevious = nullptr;
        child = next;
    }
    m_listFirst = nullptr;
    m_listLast = nullptr;
    m_childCount = 0;
    m_firstChild = nullptr;
    updateChildNodes();
}

// The copy has no parent and is a plain node even when the source is a document. With `deep` false
// it has no children.
ScriptXMLNode* ScriptXMLNode::clone(bool deep) {
    // A copy shares a text used through a range and copies a text used whole; links,
    // caches and the face start empty.
    auto copyOf = [this](ScriptXMLNode* source) {
        auto* copy = new (m_player->collector(), kAllocFlags) ScriptXMLNode(m_player, source->m_nodeType);
        StringRep16* text = source->m_text;
        if (text && !source->m_rangeLength) text = unitsText(m_player, text->getBuffer(), text->length());
        copy->setText(text, source->m_rangeStart, source->m_rangeLength, source->m_textKind);
        // Attributes go into a new object, so later changes to the copy's attributes do not show
        // in the source.
        copy->setAttributesFromObject(source->m_attributes);
        return copy;
    };
    ScriptXMLNode* root = copyOf(this);
    if (!deep) return root;
    // Pre-order over the subtree; `parentCopy` is the copy of the source's parent.
    ScriptXMLNode* parentCopy = root;
    for (ScriptXMLNode* source = m_listFirst; source;) {
        ScriptXMLNode* copy = copyOf(source);
        parentCopy->appendChild(copy);
        if (source->m_listFirst) {
            parentCopy = copy;
            source = source->m_listFirst;
            continue;
        }
        // Climbs until a node with a next sibling turns up, moving the copy's parent up in step.
        // If this node holds a and c, and a holds b, then after b the walk climbs to a, the parent
        // copy returns to the root copy, and c is appended there.
        while (source != this && !source->m_listNext) {
            source = source->m_parentNode;
            parentCopy = parentCopy->m_parentNode;
        }
        source = source == this ? nullptr : source->m_listNext.get();
    }
    return root;
}

// Creates the object on first demand, so merely reading through attributesIfAny() or
// getAttribute() leaves a node without attributes as it is.
ScriptObject* ScriptXMLNode::getAttributes() {
    if (!m_attributes) m_attributes = m_player->createObject(0);
    return m_attributes;
}

// Replaces all attributes with the members of `object`; null leaves the node with none. Values are
// passed on unconverted and turned into strings when they are read.
void ScriptXMLNode::setAttributesFromObject(ScriptObject* object) {
    m_attributes = nullptr;
    if (!object) return;
    ScriptObject* attributes = getAttributes();
    for (uint32_t i = 0; i < object->memberCount(); ++i) {
        ScriptMember* member = object->memberAt(i);
        if (member->isHole()) continue;
        ScriptAtom name;
        name.setName(member->name());
        attributes->setMember(name, member->value.get(), 0);
    }
}

// A tag without attributes leaves m_attributes null, as the object is created inside the loop.
void ScriptXMLNode::setAttributesFromTag(const Zunder::XMLToken16& tag) {
    m_attributes = nullptr;
    const int version = m_player->getEffectiveSwfVersion();
    for (const Zunder::XMLToken16::Attribute* attribute = tag.attributes; attribute;
         attribute = attribute->next) {
        ScriptObject* attributes = getAttributes();
        const ScriptAtom name = interned(
            m_player, VantorString16::fromUtf16(m_player->strings(), attribute->name, version).rep());
        ScriptAtom value;
        value.setStringRep(VantorString16::fromUtf16(m_player->strings(), attribute->value, version).rep());
        attributes->setMember(name, value, 0);
    }
}

// The lookup also follows the attribute object's prototypes, and case matters only if the player
// says so. `out` is set only on success.
bool ScriptXMLNode::getAttribute(ScriptAtom name, StringRep16*& out) {
    ScriptObject* attributes = m_attributes;
    if (!attributes) return false;
    ScriptMember* found = nullptr;
    const bool caseSensitive = m_player->isCaseSensitive();
    attributes->findAlongPrototypes(true, [&](ScriptObject* object) {
        found = object->findOwnMember(name, caseSensitive);
        return found != nullptr;
    });
    if (!found) return false;
    out = m_player->atomToStringRep(found->value.get());
    return true;
}

// The array has to be stored before updateChildNodes() runs, because that method returns at once
// when there is none.
ScriptObject* ScriptXMLNode::getChildNodes() {
    if (!m_childNodesArray) {
        m_childNodesArray = m_player->createArray(m_childCount);
        updateChildNodes();
    }
    return m_childNodesArray;
}

// Returns the script-side face of the node, built on first request. The result can be null: with
// `create` false when there is no face yet, and for declaration and doctype nodes outside version
// 5.
ScriptObject* ScriptXMLNode::getScriptObject(bool create) {
    if (m_scriptObject || !create) return m_scriptObject;
    if (skippedBySiblingLinks(this) && m_player->getEffectiveSwfVersion() != 5) return nullptr;
    ScriptObject* object = m_player->createObject(0);
    m_scriptObject = object;
    m_player->linkToGlobalClass(object, m_player->nameOf("XMLNode"), false);
    adoptScriptObject(object, kXMLNodeKind);
    installXMLNodeAccessors(object);
    return object;
}

// Ties the two together in both directions. xmlNodeOf() and xmlDocumentOf() test `kind` before
// they look at the native object, so both must be set for script calls to reach the node.
void ScriptXMLNode::adoptScriptObject(ScriptObject* object, uint8_t kind) {
    m_scriptObject = object;
    object->setNativeDataObject(this);
    object->kind = kind;
}

// Returns true when the caller has to write the children and then the closing tag. Other node
// types write their escaped value and return false, so any children they have are not written. An
// element a with attribute x of 1 and no children gives <a x="1" />.
bool ScriptXMLNode::serializeOpening(UTF16Buffer& buffer) {
    if (m_nodeType != kXMLElementNode) {
        StringRep16* value = nullptr;
        if (getValue(value) && value) buffer.appendString(VantorString16(escapeXML(m_player, value)));
        return false;
    }
    StringRep16* name = nullptr;
    const bool named = getName(name) && name;
    // A parsed document has no name, so it writes no tag of its own and its children come out at
    // the top level.
    if (named) {
        buffer.appendUnit(u'<');
        buffer.appendString(VantorString16(name));
    }
    if (ScriptObject* attributes = m_attributes) {
        // Attributes are written from the last member to the first.
        for (uint32_t i = attributes->memberCount(); i-- > 0;) {
            ScriptMember* member = attributes->memberAt(i);
            if (member->isHole()) continue;
            buffer.appendUnit(u' ');
            buffer.appendString(VantorString16(member->name()));
            appendAscii(buffer, "=\"");
            buffer.appendString(
                VantorString16(escapeXML(m_player, m_player->atomToStringRep(member->value.get()))));
            buffer.appendUnit(u'"');
        }
    }
    if (m_childCount) {
        if (named) buffer.appendUnit(u'>');
        return true;
    }
    if (named) appendAscii(buffer, " />");
    return false;
}

// Writes nothing for a nameless element, matching the missing opening tag.
void ScriptXMLNode::serializeClosing(UTF16Buffer& buffer) {
    StringRep16* name = nullptr;
    if (!getName(name) || !name) return;
    appendAscii(buffer, "</");
    buffer.appendString(VantorString16(name));
    buffer.appendUnit(u'>');
}

void ScriptXMLNode::serialize(UTF16Buffer& buffer) {
    // Pre-order over the subtree without recursion: an element's closing is written when
    // the walk climbs back out of its children.
    ScriptXMLNode* node = this;
    for (;;) {
        // True implies at least one child, so m_listFirst is not null here.
        if (node->serializeOpening(buffer)) {
            node = node->m_listFirst;
            continue;
        }
        for (;;) {
            // Tested before the next sibling is looked at, otherwise serializing an inner node
            // would run on into its siblings. For a holding the text t, the walk writes <a>, t,
            // climbs back to a, writes </a> and stops here.
            if (node == this) return;
            if (node->m_listNext) {
                node = node->m_listNext;
                break;
            }
            node = node->m_parentNode;
            node->serializeClosing(buffer);
        }
    }
}

// Documents.

ScriptXMLDocument::ScriptXMLDocument(ScriptRuntime* player) : ScriptXMLNode(player, kXMLElementNode) {}

ScriptXMLDocument* ScriptXMLDocument::create(ScriptRuntime* player, StringRep16* source,
                                             ScriptObject* scriptObject) {
    auto* document = new (player->collector(), kAllocFlags) ScriptXMLDocument(player);
    // Set before parsing, since parse() reads ignoreWhite through this object's prototype and
    // applyIdRule() stores elements on it.
    document->m_scriptObject = scriptObject;
    if (source && source->length()) document->parse(source);
    return document;
}

// The flag is a system allocation outside the collector, so it has to be released here.
ScriptXMLDocument::~ScriptXMLDocument() {
    Zunder::systemFree(m_loaded);
    m_loaded = nullptr;
}

// The base call comes in addition to the document's own three strings; without it the tree links
// would go unreported.
bool ScriptXMLDocument::gcTrace(Zunder::GC* gc, size_t cursor) {
    ScriptXMLNode::gcTrace(gc, cursor);
    gc->traceObjectPointer(m_contentType);
    gc->traceObjectPointer(m_xmlDecl);
    gc->traceObjectPointer(m_docTypeDecl);
    return false;
}

// The byte is allocated on the first call, so a null m_loaded means that the flag has not been set
// yet, which differs from false.
void ScriptXMLDocument::setLoaded(bool loaded) {
    if (!m_loaded) m_loaded = static_cast<uint8_t*>(Zunder::systemAllocOrAbort(1, false));
    *m_loaded = loaded ? 1 : 0;
}

// Looks at the members of the immediate prototype only, not further along the chain, and gives
// undefined when the object, prototype or member is missing.
ScriptAtom ScriptXMLDocument::prototypeMember(const char* name) {
    ScriptObject* object = m_scriptObject;
    ScriptObject* prototype = object ? object->getProtoObject() : nullptr;
    ScriptMember* member =
        prototype ? prototype->findOwnMember(m_player->nameOf(name), m_player->isCaseSensitive()) : nullptr;
    return member ? member->value.get() : ScriptAtom::undefined();
}

// Mode 2 defers to the prototype, where a missing member counts as false. Of the other modes, 0
// means true and the rest mean false.
bool ScriptXMLDocument::getIgnoreWhite() {
    if (m_ignoreWhiteMode != 2) return m_ignoreWhiteMode == 0;
    const ScriptAtom inherited = prototypeMember("ignoreWhite");
    return !inherited.isUndefined() && m_player->atomToBoolean(inherited);
}

// Mode 0 marks a type set on this document, which wins even if it is null and then reads as empty.
// Otherwise the prototype is asked from version 6 on, and the built-in default comes last.
StringRep16* ScriptXMLDocument::getContentType() {
    if (m_contentTypeMode == 0) return m_contentType ? m_contentType.get() : m_player->strings().emptyRep();
    if (m_scriptObject && m_player->getEffectiveSwfVersion() >= 6) {
        const ScriptAtom inherited = prototypeMember("contentType");
        if (!inherited.isUndefined()) return m_player->atomToStringRep(inherited);
    }
    return VantorString16::fromCString(m_player->strings(), kDefaultContentType,
                                       m_player->getEffectiveSwfVersion())
        .rep();
}

void ScriptXMLDocument::setContentType(StringRep16* type) {
    m_contentTypeMode = 0;
    m_contentType = type;
}

// The declarations are written from their saved source text, ahead of the tree. The nodes that
// stand for them under version 5 carry empty text, so they do not come out twice.
void ScriptXMLDocument::serializeDocument(UTF16Buffer& buffer) {
    if (m_xmlDecl && m_xmlDecl->length()) buffer.appendString(VantorString16(m_xmlDecl));
    if (m_docTypeDecl && m_docTypeDecl->length()) buffer.appendString(VantorString16(m_docTypeDecl));
    serialize(buffer);
}

// Makes an element with a non-empty id reachable by that name. For the id "box", versions below 8
// set member box on the document object itself; from 8 on it goes into the object held in the
// document's idMap member.
void ScriptXMLDocument::applyIdRule(ScriptXMLNode* element) {
    StringRep16* id = nullptr;
    if (!element->getAttribute(m_player->nameOf("id"), id) || !id || !id->length()) return;
    ScriptObject* document = getScriptObject(true);
    ScriptObject* face = element->getScriptObject(true);
    if (!document || !face) return;
    const ScriptAtom name = interned(m_player, id);
    if (m_player->getEffectiveSwfVersion() < 8) {
        document->setMember(name, face->atom(), 0);
        return;
    }
    const ScriptAtom mapName = m_player->nameOf("idMap");
    ScriptObject* map = m_player->atomToObject(m_player->findMemberValue(document, mapName));
    // The map is created with the first id and found again for later ones.
    if (!map) {
        map = m_player->createObject(0);
        document->setMember(mapName, map->atom(), 0);
    }
    map->setMember(name, face->atom(), 0);
}

// Resets the document completely and then builds the tree, leaving the outcome in m_status. On an
// error the nodes built so far remain. A null source gives an empty document with the ok status.
void ScriptXMLDocument::parse(StringRep16* source) {
    m_player->nameOf("id");
    m_player->nameOf("idMap");
    m_nodeType = kXMLElementNode;
    m_xmlDecl = nullptr;
    m_docTypeDecl = nullptr;
    // The document leaves the list it is in, so that list stays whole.
    if (m_parentNode) m_parentNode->removeChild(this);
    m_nextSibling = nullptr;
    m_previousSibling = nullptr;
    m_parentNode = nullptr;
    removeAllChildren();
    m_attributes = nullptr;
    dropCaches();
    // The document holds the source, which its nodes share, but the no-text kind keeps getName()
    // and getValue() from treating it as the document's own name or value.
    setText(source, 0, 0, kXMLNoText);
    m_status = kXMLStatusOk;
    if (!source) return;

    const int version = m_player->getEffectiveSwfVersion();
    const char16_t* units = source->getBuffer();
    Zunder::XMLTokenizer16 scanner;
    // ignoreWhite is read once here, so changing it later affects the next parse and not this
    // tree.
    scanner.init(units, version, m_player->hostUsesCodePage(), getIgnoreWhite());
    Zunder::XMLToken16 token;
    ScriptXMLNode* current = this;
    // An open element's parsed name begins with the end tag's name.
    auto closes = [&](ScriptXMLNode* open) {
        // An end tag's token includes one unit ahead of the name, so the name starts at
        // token.start + 1: a token of length 4 holds a name of 3 units.
        if (open->m_textKind != kXMLNameText || !open->m_text || token.length < 1) return false;
        const uint32_t length = uint32_t(token.length) - 1;
        // When the node's text is another string its range does not index `units`, so the name
        // must be fetched through getName().
        if (open->m_text != source) {
            StringRep16* name = nullptr;
            if (!open->getName(name) || !name || name->length() < length) return false;
            return std::memcmp(name->getBuffer(), units + token.start + 1, length * sizeof(char16_t)) == 0;
        }
        // Both names lie in the source here and can be compared in place, without creating a
        // string.
        return open->m_rangeLength >= length &&
               std::memcmp(units + open->m_rangeStart, units + token.start + 1, length * sizeof(char16_t)) ==
                   0;
    };
    for (;;) {
        m_status = scanner.nextToken(&token);
        if (m_status != Zunder::XMLTokenizer::kToken) break;
        const uint32_t start = uint32_t(token.start);
        const uint32_t length = uint32_t(token.length);
        switch (token.kind) {
            case Zunder::XMLToken::kTag:
                if (token.isEndTag) {
                    // The document itself is not closed by an end tag, so a stray one at the top
                    // level ends in an error.
                    if (current != this && closes(current)) {
                        current = current->m_parentNode;
                        break;
                    }
                    ScriptXMLNode* parent = current->m_parentNode;
                    // Picks the error by looking one level up. In <a><b></a> the tag misses b but
                    // fits its parent a, so b was left unclosed; in <a></b> the parent is the
                    // document, so the end tag is unmatched.
                    m_status = parent && parent != this && closes(parent) ? kXMLStatusUnclosedElement
                                                                          : kXMLStatusUnmatchedEndTag;
                } else {
                    ScriptXMLNode* element =
                        ScriptXMLNode::create(m_player, kXMLElementNode, start, length, source, nullptr);
                    // Attributes must be in place before applyIdRule() looks for the id.
                    element->setAttributesFromTag(token);
                    current->appendChild(element);
                    // Following tokens go inside this element until its end tag; an empty element
                    // takes no content, so `current` stays put.
                    if (!token.emptyElement) current = element;
                    applyIdRule(element);
                }
                break;
            case Zunder::XMLToken::kDoctype:
                // A later doctype replaces an earlier one, whereas XML declarations below are
                // joined in the order they occur.
                m_docTypeDecl = rangeOf(m_player, source, start, length);
                if (version == 5)
                    current->appendChild(ScriptXMLNode::create(m_player, kXMLDocTypeNode, 0, 0,
                                                               m_player->strings().emptyRep(), nullptr));
                break;
            case Zunder::XMLToken::kXmlDeclaration: {
                VantorString16 declarations(m_xmlDecl ? m_xmlDecl.get() : m_player->strings().emptyRep());
                declarations.append(VantorString16(rangeOf(m_player, source, start, length)));
                m_xmlDecl = declarations.rep();
                if (version == 5)
                    current->appendChild(ScriptXMLNode::create(m_player, kXMLDeclarationNode, 0, 0,
                                                               m_player->strings().emptyRep(), nullptr));
                break;
            }
            case Zunder::XMLToken::kText:
            case Zunder::XMLToken::kCData: {
                ScriptXMLNode* text =
                    ScriptXMLNode::create(m_player, kXMLTextNode, start, length, source, nullptr);
                // Marked text is decoded on its first getValue(). CDATA keeps the plain kind,
                // because its contents are literal and an ampersand in it must survive.
                if (token.kind == Zunder::XMLToken::kText && token.hasEntities)
                    text->m_textKind = kXMLEncodedValueText;
                current->appendChild(text);
                break;
            }
            default:
                break;
        }
        // An end tag error set in the switch stops the parse here. Otherwise m_status still holds
        // kToken, so going on to the next token relies on that being equal to kXMLStatusOk.
        if (m_status != kXMLStatusOk) break;
    }
    // Reaching the end is a success only if all elements were closed, which means that `current`
    // is back at the document. Other tokenizer results are kept as the error status.
    if (m_status == Zunder::XMLTokenizer::kEndOfText) {
        m_status = kXMLStatusOk;
        if (current != this) m_status = kXMLStatusUnclosedElement;
    }
}

// Helpers.

ScriptXMLNode* xmlNodeOf(ScriptAtom value) {
    ScriptObject* object = objectOf(value);
    if (!object || (object->kind != kXMLDocumentKind && object->kind != kXMLNodeKind)) return nullptr;
    return dynamic_cast<ScriptXMLNode*>(object->auxiliaryData()->nativeObject.get());
}

// Stricter than xmlNodeOf(): an object of the plain node kind gives null.
ScriptXMLDocument* xmlDocumentOf(ScriptAtom value) {
    ScriptObject* object = objectOf(value);
    if (!object || object->kind != kXMLDocumentKind) return nullptr;
    return dynamic_cast<ScriptXMLDocument*>(object->auxiliaryData()->nativeObject.get());
}

// Text with nothing to escape is returned as the same string object, so the common case allocates
// nothing.
StringRep16* escapeXML(ScriptRuntime* player, StringRep16* text) {
    const char16_t* units = text->getBuffer();
    const uint32_t length = text->length();
    uint32_t first = 0;
    while (first < length && !Zunder::xmltext::markupReference(units[first])) ++first;
    if (first == length) return text;
    UTF16Buffer buffer(int(length) + 16);
    buffer.appendUnits(units, first);
    // Starts at the first unit that needs a reference; the units before it were copied in one go.
    for (uint32_t i = first; i < length; ++i) {
        if (const char* entity = Zunder::xmltext::markupReference(units[i]))
            appendAscii(buffer, entity);
        else
            buffer.appendUnit(units[i]);
    }
    return unitsText(player, buffer.units(), buffer.length());
}

// The byte string counterpart of escapeXML(). The text must be zero-terminated and not null, and
// the result is always a new string.
std::string escapeXmlText(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (const char* entity = Zunder::xmltext::markupReference(*p))
            out += entity;
        else
            out += *p;
    }
    return out;
}

// Decodes in a private copy, because the decoder writes into the buffer it is given and the string
// may be shared with other nodes.
StringRep16* unescapeXML(ScriptRuntime* player, StringRep16* text) {
    const uint32_t length = text->length();
    // One extra unit holds the terminator, and the size is computed as size_t so that doubling a
    // large length does not wrap in 32 bits where size_t is wider.
    auto* units =
        static_cast<char16_t*>(Zunder::systemAllocOrAbort((size_t(length) + 1) * sizeof(char16_t), false));
    if (length) std::memcpy(units, text->getBuffer(), length * sizeof(char16_t));
    units[length] = 0;
    Zunder::XMLTokenizer16 decoder;
    decoder.init(units, player->getEffectiveSwfVersion(), player->hostUsesCodePage(), false);
    decoder.decodeEntities(units);
    // The decoded text ends at the first zero unit, and the bound keeps the count within the
    // original length.
    uint32_t decoded = 0;
    while (decoded < length && units[decoded]) ++decoded;
    // The result must be made before the buffer is freed on the next line.
    StringRep16* result = unitsText(player, units, decoded);
    Zunder::systemFree(units);
    return result;
}

void installXMLAccessors(ScriptObject* object) {
    ScriptObject::addNativeAccessors(object, kXMLAccessorNames, xmlPropertyNativeHandler, 0);
}

// getScriptObject() calls this for each face it creates, so the accessors sit on the object
// itself.
void installXMLNodeAccessors(ScriptObject* object) {
    ScriptObject::addNativeAccessors(object, kXMLNodeAccessorNames, xmlNodePropertyNativeHandler, 0);
}

}  // namespace avm1

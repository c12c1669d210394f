/*
 * Feeds the scanner's tokens one at a time into a growing node tree. A Builder lives for a single
 * parse: run prepares the scanner, sets up a wrapper element if a default namespace is given, then
 * hands each token to readToken, which opens or closes an element or attaches a leaf. The steps
 * share m_current, the innermost open element, and m_token, which the scanner refills for each
 * token. Of the static entry points, build returns the parse's root, and the other two work on the
 * wrapper's children, detaching one node or a whole list.
 */
#include "vm/builtins/xml/E4XTreeBuilder.h"

#include <functional>
#include <unordered_set>

#include "vm/builtins/xml/E4XScanner.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Compatibility bits the builder reads.
constexpr uint32_t kStrictEndTags = 1u << 14;

// Texts shorter than this are interned, so repeated short texts share one string.
constexpr int32_t kInternedTextLength = 32;

// With a wrapper, m_root, m_wrapper and m_current all start at it, so no node of the text ever
// becomes the root. Without one, m_root is the first node attached, and m_current stays null until
// a non-empty element opens or attach or closeElement falls back to the root element. The settings
// are kept by reference and must outlive the Builder.
class Builder {
public:
    Builder(AvmCore* core, Toplevel* toplevel, const E4XSettings& settings, Namespace* publicNamespace,
            Namespace* defaultNamespace)
        : m_core(core),
          m_toplevel(toplevel),
          m_settings(settings),
          m_public(publicNamespace),
          m_defaultUri(defaultNamespace ? defaultNamespace->getURI() : core->emptyString),
          m_token(core->gc) {
        // The flags are read once, so one parse works under a single set even if the running code
        // changes. Without current flags all bits are zero: the text ends at its first NUL and end
        // tags are matched leniently.
        CompatibilityFlags* flags = core->currentCompatibilityFlags();
        m_flags = flags ? flags->bits() : 0;
    }

    E4XNode* run(String* text, Namespace* defaultNamespace) {
        m_scanner.init(m_core, text, m_flags & E4XScanner::kKeepNulInTextFlag);
        // This call also moves the scanner back to position 0, so it must come before the first
        // nextToken; made later, it would scan the text again from the start.
        m_scanner.setIgnoreWhitespace(m_settings.ignoreWhitespace());
        m_scanner.setTrim(true);
        if (defaultNamespace) makeWrapper(defaultNamespace);
        for (;;) {
            const int32_t status = m_scanner.nextToken(m_token);
            if (status == E4XScanner::kEnd) break;
            if (status != E4XScanner::kToken) throwForStatus(status);
            readToken();
        }
        // Under a wrapper every element must be closed by now, which puts m_current back on the
        // wrapper. If the text opens a, then opens and closes b, and ends, m_current is still a
        // and the error names a.
        if (m_current && m_current != m_root)
            throwTypeError(ErrorId::EndTagMismatch, m_current->localName(), m_current->localName());
        return m_root;
    }

private:
    // Only the URI of the default namespace is used: a new namespace binds it to the empty prefix,
    // whatever prefix the given one carries. The wrapper does not count towards m_depth.
    void makeWrapper(Namespace* defaultNamespace) {
        E4XElementNode* wrapper = E4XElementNode::create(m_core->gc, nullptr);
        Namespace* ns = m_core->internNamespace(m_core->newNamespaceFromAtoms(
            stringToAtom(m_core->emptyString), stringToAtom(defaultNamespace->getURI()), Namespace::kPublic));
        wrapper->addInScopeNamespace(m_core, ns, m_public);
        wrapper->setQName(m_core, m_core->parentString, ns);
        m_root = wrapper;
        m_current = wrapper;
        m_wrapper = wrapper;
    }

    void readToken() {
        switch (m_token.kind) {
            case E4XToken::kTag:
                if (m_token.text->length() > 0 && m_token.text->charAt(0) == '/')
                    closeElement();
                else
                    openElement();
                break;
            case E4XToken::kText: {
                String* text = m_token.text;
                // Interning is limited to short texts: one of 31 units is interned, one of 32
                // keeps the string the scanner made.
                if (text->length() < kInternedTextLength) text = m_core->internString(text);
                addLeaf(E4XTextNode::create(m_core->gc, nullptr, text));
                break;
            }
            case E4XToken::kCData:
                addLeaf(E4XCDataNode::create(m_core->gc, nullptr, m_token.text));
                break;
            case E4XToken::kProcessingInstruction:
                if (!m_settings.ignoreProcessingInstructions()) addProcessingInstruction();
                break;
            case E4XToken::kComment:
                if (!m_settings.ignoreComments())
                    addLeaf(E4XCommentNode::create(m_core->gc, nullptr, m_token.text));
                break;
            default:
                break;  // DOCTYPE and XML declaration
        }
    }

    // A node becomes the root when there is none, else the last child of the current
    // element. A second top-level node after a root that is not an element has no
    // element to join: the markup after the root is not well-formed.
    void attach(E4XNode* node) {
        if (!m_root) {
            m_root = node;
            return;
        }
        // This is reached with no current element when the root is an empty tag or a leaf. An
        // empty root element does not become current in openElement, so for an empty a followed by
        // an empty b, a becomes current here and b its child.
        if (!m_current && m_root->isElement()) m_current = static_cast<E4XElementNode*>(m_root);
        if (!m_current) throwTypeError(ErrorId::MalformedMarkupAfterRoot);
        m_current->appendChild(node);
    }

    void addLeaf(E4XNode* node) { attach(node); }

    // Splits the content at its first space. For "go  a=1" the space is at 2, the value's start
    // moves from 3 to 4 past the second space, and the node gets the name "go" and the value
    // "a=1". Content without a space is all name, with an empty value.
    void addProcessingInstruction() {
        String* text = m_token.text;
        const int32_t space = text->indexOfCharCode(' ', 0, text->length());
        String* target = text;
        String* value = m_core->emptyString;
        if (space >= 0) {
            target = text->substring(0, space);
            int32_t valueStart = space + 1;
            while (valueStart < text->length() && E4XScanner::isWhitespace(text->charAt(valueStart)))
                ++valueStart;
            value = text->substring(valueStart, text->length());
        }
        E4XNode* node = E4XProcessingInstructionNode::create(m_core->gc, nullptr, value);
        node->setQName(m_core, target, m_public);
        attach(node);
    }

    void openElement() {
        E4XElementNode* element = E4XElementNode::create(m_core->gc, nullptr);
        // Attaching must precede the change of m_current below, or the element would become its
        // own parent. It also gives the element its parent before any prefix is resolved on it.
        attach(element);
        if (!m_token.empty) {
            // The check runs before the count goes up: at depth 1023 one more element may open, at
            // 1024 the next raises the error. An empty tag opens no level, so it is not counted
            // and never becomes current, and no end tag is expected for it.
            if (m_depth >= E4XTreeBuilder::kMaxNestingDepth) m_toplevel->throwError(ErrorId::StackOverflow);
            ++m_depth;
            m_current = element;
        }
        copyAttributesAndNamespaces(element);
        String* name = m_token.text;
        // Resolving the name has to wait until the tag's own declarations are copied, since a tag
        // may use a prefix that it declares itself. A name that resolves to no namespace goes into
        // the public one.
        Namespace* ns = element->resolvePrefix(m_core, m_toplevel, name, false);
        element->setQName(m_core, name, ns ? ns : m_public);
    }

    // Declarations first, so that they apply to the element's own name and to its
    // attributes' names; then the attributes in order, refusing a repeated name.
    void copyAttributesAndNamespaces(E4XElementNode* element) {
        // Starting from an empty list is what lets the loop below append without looking for an
        // older entry: anything in the list then comes from this tag, and m_declaredPrefixes knows
        // its prefix.
        element->clearAttributesAndNamespaces();
        m_declaredPrefixes.clear();
        m_attributeNames.clear();
        const uint32_t pairs = m_token.attributes.length() / 2;
        uint32_t ordinary = 0;
        for (uint32_t i = 0; i < pairs; ++i) {
            String* name = m_token.attributes.get(2 * i);
            if (!isDeclaration(name)) {
                ++ordinary;
                continue;
            }
            // "xmlns" alone declares the empty prefix; for "xmlns:foo" the units from 6 on give
            // "foo". The prefix must be interned because m_declaredPrefixes compares pointers, and
            // two equal but separate strings would pass as different prefixes.
            String* prefix =
                name->length() == 5 ? m_core->emptyString : m_core->internSubstring(name, 6, name->length());
            Namespace* ns = m_core->newNamespaceFromAtoms(
                stringToAtom(prefix), stringToAtom(m_token.attributes.get(2 * i + 1)), Namespace::kPublic);
            if (!ns) {
                ++ordinary;
                continue;
            }
            // A prefix this tag has not declared yet has nothing to replace.
            if (m_declaredPrefixes.insert(prefix).second && !namespacePrefixIsUndefined(ns))
                element->appendInScopeNamespace(m_core, ns);
            else
                element->addInScopeNamespace(m_core, ns, m_public);
        }
        if (ordinary == 0) return;
        for (uint32_t i = 0; i < pairs; ++i) {
            String* name = m_token.attributes.get(2 * i);
            if (isDeclaration(name)) continue;
            E4XNode* attribute =
                E4XAttributeNode::create(m_core->gc, element, m_token.attributes.get(2 * i + 1));
            Namespace* ns = element->resolvePrefix(m_core, m_toplevel, name, true);
            attribute->setQName(m_core, name, ns ? ns : m_public);
            // Repeats are judged by local name and URI, not by the name as written. If p and q are
            // both bound to the same URI, p:x and q:x are the same attribute and the second raises
            // the error, which names the attribute and the tag.
            if (!m_attributeNames.insert({attribute->localName(), attribute->nameUri(m_core)}).second)
                throwTypeError(ErrorId::AttributeAlreadySpecified, attribute->localName(), m_token.text);
            element->addAttribute(attribute);
        }
    }

    // "xmlns" (any letter case) alone or followed by ":" and a prefix; "xmlns:" with
    // nothing after the colon is no name at all.
    bool isDeclaration(String* name) {
        if (!name->matchesLatin1Caseless("xmlns", 5, 0)) return false;
        if (name->length() == 5) return true;
        if (name->charAt(5) != ':') return false;
        if (name->length() == 6) throwTypeError(ErrorId::NotAQName, name);
        return true;
    }

    // The current element closes when the tag names it; see endTagMatches for the
    // fallback test. The root stays current.
    void closeElement() {
        if (!m_current && m_root && m_root->isElement()) m_current = static_cast<E4XElementNode*>(m_root);
        if (!m_current || m_current == m_wrapper) throwTypeError(ErrorId::MalformedMarkupAfterRoot);
        if (!endTagMatches(m_current)) {
            // The error depends on where the mismatch happens. Under a wrapper, with a open and b
            // open inside it, an end tag for a finds b current and reports a mismatch naming b;
            // with only a open, an end tag for b reports malformed markup after the root.
            if (m_current == rootElement()) throwTypeError(ErrorId::MalformedMarkupAfterRoot);
            throwTypeError(ErrorId::EndTagMismatch, m_current->localName(), m_current->localName());
        }
        if (m_depth > 0) --m_depth;
        if (m_current != m_root) m_current = m_current->getParent();
    }

    // The outermost element of the text: the wrapper's element child, or the root.
    E4XElementNode* rootElement() const {
        if (!m_wrapper) return m_root && m_root->isElement() ? static_cast<E4XElementNode*>(m_root) : nullptr;
        return m_current && m_current->getParent() == m_wrapper ? m_current : nullptr;
    }

    // Exact: "/" and the local name, or "/", the element's non-empty prefix, ":" and the
    // local name. Otherwise, under strict end tags any other name mismatches; without
    // them a name that differs mismatches only for an element in the default namespace.
    bool endTagMatches(E4XElementNode* element) {
        String* tag = m_token.text;
        String* local = element->localName();
        if (local && tag->length() == 1 + local->length() && unitsAt(tag, 1, local)) return true;
        Namespace* ns = element->nameNamespace();
        if (local && ns && namespaceHasNonEmptyPrefix(ns)) {
            String* prefix = atomString(ns->getPrefix());
            // For the end tag "/p:a" and an element with prefix p and local name a, the colon is
            // expected at 2 and the length must be 2 + 1 + 1 = 4. The lengths are compared first,
            // so the reads by charAt and unitsAt stay within the tag.
            const int32_t colon = 1 + prefix->length();
            if (tag->length() == colon + 1 + local->length() && unitsAt(tag, 1, prefix) &&
                tag->charAt(colon) == ':' && unitsAt(tag, colon + 1, local))
                return true;
        }
        if (m_flags & kStrictEndTags) return false;
        return !String::equalsStrings(element->nameUri(m_core), m_defaultUri);
    }

    // `part` stands in `text` from `offset` on (the caller checked the lengths).
    static bool unitsAt(const String* text, int32_t offset, const String* part) {
        for (int32_t i = 0; i < part->length(); ++i)
            if (text->charAt(offset + i) != part->charAt(i)) return false;
        return true;
    }

    // The cases need no break because throwTypeError never returns. Statuses without a case of
    // their own, kMalformedElement among them, raise the malformed element error.
    [[noreturn]] void throwForStatus(int32_t status) {
        switch (status) {
            case E4XScanner::kUnterminatedCData:
                throwTypeError(ErrorId::XmlUnterminatedCdata);
            case E4XScanner::kUnterminatedXmlDeclaration:
                throwTypeError(ErrorId::XmlUnterminatedXmlDeclaration);
            case E4XScanner::kUnterminatedDoctype:
                throwTypeError(ErrorId::XmlUnterminatedDoctype);
            case E4XScanner::kUnterminatedComment:
                throwTypeError(ErrorId::XmlUnterminatedComment);
            case E4XScanner::kUnterminatedAttribute:
                throwTypeError(ErrorId::XmlUnterminatedAttribute);
            case E4XScanner::kUnterminatedElement:
                throwTypeError(ErrorId::XmlUnterminatedElement);
            case E4XScanner::kUnterminatedProcessingInstruction:
                throwTypeError(ErrorId::XmlUnterminatedProcessingInstruction);
            default:
                throwTypeError(ErrorId::XmlMalformedElement);
        }
    }

    // Callers rely on this not returning: attach and closeElement go on to use m_current without a
    // further null check.
    [[noreturn]] void throwTypeError(int32_t id, String* a1 = nullptr, String* a2 = nullptr) {
        m_toplevel->throwTypeError(id, a1, a2);
    }

    AvmCore* m_core;
    Toplevel* m_toplevel;
    const E4XSettings& m_settings;
    Namespace* m_public;
    String* m_defaultUri;
    uint32_t m_flags = 0;
    E4XScanner m_scanner;
    E4XToken m_token;
    E4XNode* m_root = nullptr;
    E4XElementNode* m_wrapper = nullptr;
    E4XElementNode* m_current = nullptr;
    uint32_t m_depth = 0;

    // The names seen on the tag being copied, so that repeats are found in one pass. The
    // strings are held by the token and the element's attributes while the tag is copied.
    struct AttributeName {
        String* local;  // interned
        String* uri;
        bool operator==(const AttributeName& other) const {
            return local == other.local && String::equalsStrings(uri, other.uri);
        }
    };
    struct AttributeNameHash {
        size_t operator()(const AttributeName& name) const {
            return std::hash<const void*>()(name.local) ^ size_t(uint32_t(name.uri->hashCode()));
        }
    };
    std::unordered_set<String*> m_declaredPrefixes;  // interned
    std::unordered_set<AttributeName, AttributeNameHash> m_attributeNames;
};

}  // namespace

E4XNode* E4XTreeBuilder::build(AvmCore* core, Toplevel* toplevel, String* text, Namespace* defaultNamespace,
                               const E4XSettings& settings, Namespace* publicNamespace) {
    if (!text) return nullptr;
    Builder builder(core, toplevel, settings, publicNamespace, defaultNamespace);
    return builder.run(text, defaultNamespace);
}

// Needs a non-null text and a default namespace: build answers null for a null text and makes no
// wrapper without a namespace, and the children are read from the result unchecked.
E4XNode* E4XTreeBuilder::buildSingleNode(AvmCore* core, Toplevel* toplevel, String* text,
                                         Namespace* defaultNamespace, const E4XSettings& settings,
                                         Namespace* publicNamespace) {
    E4XNode* wrapper = build(core, toplevel, text, defaultNamespace, settings, publicNamespace);
    const uint32_t count = wrapper->numChildren();
    E4XNode* result = nullptr;
    if (count == 0) {
        result = E4XTextNode::create(core->gc, nullptr, core->emptyString);
    } else if (count == 1) {
        result = wrapper->childAt(0);
    } else {
        // With several children exactly one must be an element. An element followed by a comment
        // yields the element, while two elements, or an element beside text that is not
        // whitespace, raise the error. CDATA, comments and processing instructions are passed over
        // whatever they hold.
        for (uint32_t i = 0; i < count; ++i) {
            E4XNode* child = wrapper->childAt(i);
            if (child->isElement()) {
                if (result) toplevel->throwTypeError(ErrorId::MalformedMarkupAfterRoot);
                result = child;
            } else if (child->getKind() == E4XNode::kText && !child->getValue()->isWhitespace()) {
                toplevel->throwTypeError(ErrorId::MalformedMarkupAfterRoot);
            }
        }
        if (!result) toplevel->throwTypeError(ErrorId::MalformedMarkupAfterRoot);
    }
    // The node is cut off from the temporary wrapper, so that walking up from it does not reach an
    // element that is not in the text.
    result->setParent(nullptr);
    return result;
}

E4XNode* E4XTreeBuilder::buildListWrapper(AvmCore* core, Toplevel* toplevel, String* text,
                                          Namespace* defaultNamespace, const E4XSettings& settings,
                                          Namespace* publicNamespace) {
    const int32_t length = text->length();
    // The minimum of 5 is the length of both markers together, so they cannot overlap. A text of
    // exactly 5 units leaves an empty substring, and the wrapper then has no children.
    if (length >= 5 && text->matchesLatin1("<>", 2, 0) && text->matchesLatin1("</>", 3, length - 3))
        text = text->substring(2, length - 3);
    E4XNode* wrapper = build(core, toplevel, text, defaultNamespace, settings, publicNamespace);
    // Only the parent links are cleared; the wrapper goes on listing its children, which is how
    // the caller gets at them. Once detached, an element no longer reaches the wrapper's
    // declaration, so the default namespace is added to the element itself.
    for (uint32_t i = 0, n = wrapper->numChildren(); i < n; ++i) {
        E4XNode* child = wrapper->childAt(i);
        child->setParent(nullptr);
        if (child->isElement())
            static_cast<E4XElementNode*>(child)->addInScopeNamespace(core, defaultNamespace, publicNamespace);
    }
    return wrapper;
}

}  // namespace Quenvar

/*
 * Serializes an E4X node and what lies below it into a buffer of UTF-16 units, which finish turns
 * into a string. write picks the form for each kind of node and, for elements, alternates with
 * writeElement down the tree. The two pass along a list of the namespace declarations visible at
 * that point; writeElement extends it with what the element must declare and gives its children a
 * filtered copy. toString differs for simple content, where it joins the plain values without
 * markup or escaping.
 */
#include "vm/builtins/xml/E4XWriter.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"

namespace Quenvar {

namespace {

// Room for the namespaces of ordinary documents, so the lists never grow.
constexpr uint32_t kNamespaceListCapacity = 128;

// A namespace whose prefix is undefined has no string atom there, so it never makes a prefix count
// as taken.
bool listHasPrefix(const Zunder::RCList<Namespace>& list, const String* prefix) {
    for (uint32_t i = 0, n = list.length(); i < n; ++i) {
        const Atom other = list.get(i)->getPrefix();
        if (isStringAtom(other) && String::equalsStrings(atomString(other), prefix)) return true;
    }
    return false;
}

}  // namespace

String* E4XWriter::toXMLString(AvmCore* core, const E4XNode* node, const E4XSettings& settings,
                               Namespace* publicNamespace) {
    E4XWriter writer(core, settings, publicNamespace);
    writer.writeNode(node);
    return writer.finish();
}

String* E4XWriter::toString(AvmCore* core, const E4XNode* node, const E4XSettings& settings,
                            Namespace* publicNamespace) {
    if (node->isKind(E4XNode::kAttribute | E4XNode::kTextOrCData)) {
        String* value = node->getValue();
        return value ? value : core->emptyString;
    }
    // Content that is not simple falls back to markup. Otherwise the children's strings are
    // joined, so text x, a comment and text y give "xy".
    if (!node->hasSimpleContent()) return toXMLString(core, node, settings, publicNamespace);
    String* text = core->emptyString;
    for (uint32_t i = 0, n = node->numChildren(); i < n; ++i) {
        const E4XNode* child = node->childAt(i);
        if (child->isKind(E4XNode::kCommentOrInstruction)) continue;
        text = core->concatStrings(text, toString(core, child, settings, publicNamespace));
    }
    return text;
}

void E4XWriter::writeNode(const E4XNode* node, bool withChildren) {
    // The list starts empty, so the first element written repeats no assumption about its
    // surroundings: each namespace it brings into scope counts as new and is declared on it.
    Zunder::RCList<Namespace> ancestors(m_core->gc, kNamespaceListCapacity);
    write(node, ancestors, 0, withChildren);
}

String* E4XWriter::finish() {
    return m_core->newStringUTF16(m_out.data(), int32_t(m_out.size()));
}

// The cast through uint8_t keeps a char from being sign-extended when it is widened to a 16-bit
// unit.
void E4XWriter::writeAscii(const char* text) {
    while (*text) m_out.push_back(char16_t(uint8_t(*text++)));
}

void E4XWriter::writeString(const String* text) {
    if (!text) return;
    for (int32_t i = 0, n = text->length(); i < n; ++i) m_out.push_back(text->charAt(i));
}

// Without a namespace, or with an empty or undefined prefix, only the local name is written, with
// no colon.
void E4XWriter::writeQualified(const Namespace* ns, const String* local) {
    if (ns && namespaceHasNonEmptyPrefix(ns)) {
        writeString(atomString(ns->getPrefix()));
        m_out.push_back(u':');
    }
    writeString(local);
}

void E4XWriter::write(const E4XNode* node, Zunder::RCList<Namespace>& ancestors, int32_t indent,
                      bool withChildren) {
    // The check comes before anything else because write and writeElement call each other once per
    // level of the tree, so the native stack grows with its depth.
    AvmCore::checkStack(m_core, nullptr);
    const bool pretty = m_settings.pretty();
    if (pretty && indent >= 1) writeSpaces(indent);
    switch (node->getKind()) {
        case E4XNode::kText:
            writeString(m_core->escapeElementValue(node->getValue(), pretty));
            return;
        case E4XNode::kCData:
            writeAscii("<![CDATA[");
            writeString(node->getValue());
            writeAscii("]]>");
            return;
        case E4XNode::kAttribute:
            // An attribute written on its own gives just its escaped value, with no name or
            // quotation marks; within a tag, writeElement writes attributes itself and does not
            // come here.
            writeString(m_core->escapeAttributeValue(node->getValue() ? stringToAtom(node->getValue())
                                                                      : stringToAtom(m_core->emptyString)));
            return;
        case E4XNode::kComment:
            writeAscii("<!--");
            writeString(node->getValue());
            writeAscii("-->");
            return;
        case E4XNode::kProcessingInstruction:
            writeAscii("<?");
            if (node->hasName()) {
                writeString(node->localName());
                m_out.push_back(u' ');
            }
            writeString(node->getValue());
            writeAscii("?>");
            return;
        default:
            writeElement(node, ancestors, indent, withChildren);
            return;
    }
}

// The namespace a name is written with. The XML namespace is always written with its
// own prefix "xml", which is never declared. An attribute in a namespace needs a
// non-empty prefix (an attribute without one is in no namespace), so it never takes the
// empty prefix. A namespace left without prefix gets a generated one, declared here.
Namespace* E4XWriter::namespaceToWrite(const E4XNode* node, Zunder::RCList<Namespace>& ancestors) {
    // Adding a generated namespace to the list does two things: writeElement declares it with the
    // others, and later lookups of the same URI find it. Without the add, the next call could hand
    // out the same prefix for another URI.
    Namespace* ns = namespaceForName(node, ancestors);
    if (namespacePrefixIsUndefined(ns)) {
        ns = generateUniquePrefix(m_core, ns, ancestors, node->getKind() == E4XNode::kAttribute);
        ancestors.add(ns);
    }
    return ns;
}

Namespace* E4XWriter::namespaceForName(const E4XNode* node, const Zunder::RCList<Namespace>& ancestors) {
    String* uri = node->nameUri(m_core);
    if (String::equalsStrings(uri, m_core->xmlPrefixUriString))
        return m_core->newNamespaceFromAtoms(stringToAtom(m_core->internStringLatin1("xml")),
                                             stringToAtom(uri), Namespace::kPublic);
    if (node->getKind() != E4XNode::kAttribute || uri->isEmpty())
        return namespaceForUri(m_core, uri, ancestors);
    // Entries with the empty prefix are passed over even if their URI matches. If the list binds
    // the URI only to the empty prefix, the attribute gets a new namespace, for which
    // namespaceToWrite can then generate a prefix.
    for (uint32_t i = 0, n = ancestors.length(); i < n; ++i) {
        Namespace* ns = ancestors.get(i);
        if (String::equalsStrings(ns->getURI(), uri) && namespaceHasNonEmptyPrefix(ns)) return ns;
    }
    return m_core->newNamespaceForURI(uri, Namespace::kPublic);
}

// Declares what the element's in-scope namespaces add to its ancestors', writes the
// start tag, then the children with the declarations visible to them, then the end tag.
void E4XWriter::writeElement(const E4XNode* element, Zunder::RCList<Namespace>& ancestors, int32_t indent,
                             bool withChildren) {
    Zunder::RCList<Namespace> inScope(m_core->gc, kNamespaceListCapacity);
    element->collectInScopeNamespaces(m_core, inScope);
    // Entries from this index on are the element's own declarations; those before it are already
    // declared further out. The caller's list is extended in place, and the loop over the children
    // in the calling writeElement cuts it back afterwards.
    const uint32_t start = ancestors.length();
    for (uint32_t i = 0, n = inScope.length(); i < n; ++i) {
        Namespace* ns = inScope.get(i);
        bool present = false;
        // Both URI and prefix must agree for a declaration to be left out. The same URI under a
        // second prefix is declared again, as is the same prefix with a new URI.
        for (uint32_t j = 0, m = ancestors.length(); j < m && !present; ++j)
            present =
                namespaceUrisEqual(ancestors.get(j), ns) && namespacePrefixesEqual(ancestors.get(j), ns);
        if (!present) ancestors.add(ns);
    }
    // All names are settled before the first character of the tag goes out, since each may still
    // add a generated declaration to the list. The declarations are written after the attributes,
    // in one pass over the final list.
    Namespace* elementNs = namespaceToWrite(element, ancestors);
    for (uint32_t i = 0, n = element->numAttributes(); i < n; ++i)
        if (element->getAttributeAt(i)->hasName()) namespaceToWrite(element->getAttributeAt(i), ancestors);

    m_out.push_back(u'<');
    writeQualified(elementNs, element->localName());
    for (uint32_t i = 0, n = element->numAttributes(); i < n; ++i) {
        const E4XNode* attribute = element->getAttributeAt(i);
        if (!attribute->hasName()) continue;
        m_out.push_back(u' ');
        // A plain lookup is enough here: the loop above already added any prefix this attribute
        // needed, so the same entry is found again.
        writeQualified(namespaceForName(attribute, ancestors), attribute->localName());
        writeAscii("=\"");
        String* value = attribute->getValue();
        writeString(m_core->escapeAttributeValue(stringToAtom(value ? value : m_core->emptyString)));
        m_out.push_back(u'"');
    }
    // A URI is escaped as an attribute value, so a quotation mark, "<" or "&" in it
    // cannot end the declaration or start markup.
    for (uint32_t i = start, n = ancestors.length(); i < n; ++i) {
        Namespace* ns = ancestors.get(i);
        if (ns->getURI()->isEmpty()) continue;
        writeAscii(" xmlns");
        if (namespaceHasNonEmptyPrefix(ns)) {
            m_out.push_back(u':');
            writeString(atomString(ns->getPrefix()));
        }
        writeAscii("=\"");
        writeString(m_core->escapeAttributeValue(stringToAtom(ns->getURI())));
        m_out.push_back(u'"');
    }
    const uint32_t children = element->numChildren();
    if (children == 0) {
        writeAscii("/>");
        return;
    }
    m_out.push_back(u'>');
    // Only the start tag has been written at this point; without its children the element gets no
    // end tag either.
    if (!withChildren) return;

    // A single text or CDATA child stays on the line of its tags, so no line break is added to the
    // value. With two or more children, or one of another kind, each child starts a new line when
    // pretty is on. With a prettyIndent of 2, the children of an unindented element get 2 spaces
    // and theirs get 4.
    const bool indented = children >= 2 || !element->childAt(0)->isKind(E4XNode::kTextOrCData);
    const bool pretty = m_settings.pretty();
    const int32_t childIndent =
        indented && m_settings.prettyPrinting() ? indent + m_settings.prettyIndent : 0;
    // A prefix redeclared here hides the outer declaration from the children.
    Zunder::RCList<Namespace> visible(m_core->gc, kNamespaceListCapacity);
    // Only outer entries, those before start, can be hidden. If p is bound to u outside and to v
    // on this element, the copy keeps just p bound to v, so a child in u does not take p, which
    // would now mean v.
    for (uint32_t i = 0, n = ancestors.length(); i < n; ++i) {
        Namespace* ns = ancestors.get(i);
        bool hidden = false;
        for (uint32_t j = start; i < start && j < n && !hidden; ++j)
            hidden = namespacePrefixesEqual(ancestors.get(j), ns) && !namespacePrefixIsUndefined(ns);
        if (!hidden) visible.add(ns);
    }
    // Whatever a child adds to the list is removed again after it is written, because its
    // declarations do not hold for its siblings.
    const uint32_t mark = visible.length();
    for (uint32_t i = 0; i < children; ++i) {
        if (pretty && indented) m_out.push_back(u'\n');
        write(element->childAt(i), visible, childIndent, true);
        while (visible.length() > mark) visible.removeLast();
    }
    if (pretty && indented) {
        m_out.push_back(u'\n');
        if (indent >= 1) writeSpaces(indent);
    }
    writeAscii("</");
    // The namespace chosen for the start tag is reused rather than looked up again, so both tags
    // carry the same prefix.
    writeQualified(elementNs, element->localName());
    m_out.push_back(u'>');
}

Namespace* E4XWriter::namespaceForUri(AvmCore* core, String* uri, const Zunder::RCList<Namespace>& list) {
    for (uint32_t i = 0, n = list.length(); i < n; ++i)
        if (String::equalsStrings(list.get(i)->getURI(), uri)) return list.get(i);
    return core->newNamespaceForURI(uri, Namespace::kPublic);
}

// The empty prefix when no entry uses it, else the first free prefix from "aaa" to "zzz"
// (the last letter fastest); past those, "ns" and the first free number.
// "xml" is skipped: that prefix belongs to the XML namespace alone.
Namespace* E4XWriter::generateUniquePrefix(AvmCore* core, Namespace* ns,
                                           const Zunder::RCList<Namespace>& list, bool forAttribute) {
    auto withPrefix = [&](String* prefix) {
        return core->newNamespaceFromAtoms(stringToAtom(prefix), stringToAtom(ns->getURI()),
                                           Namespace::kPublic);
    };
    // An attribute skips this step even when the empty prefix is free. The result is not added to
    // the list here; namespaceToWrite does that.
    if (!forAttribute && !listHasPrefix(list, core->emptyString)) return withPrefix(core->emptyString);
    char letters[4] = {'a', 'a', 'a', 0};
    // The index is read as three base-26 digits: 0 gives "aaa", 25 "aaz", 26 "aba" and 676 "baa".
    for (int i = 0; i < 26 * 26 * 26; ++i) {
        letters[0] = char('a' + i / (26 * 26));
        letters[1] = char('a' + (i / 26) % 26);
        letters[2] = char('a' + i % 26);
        String* prefix = core->internStringLatin1(letters);
        if (prefix->equalsLatin1("xml")) continue;
        if (!listHasPrefix(list, prefix)) return withPrefix(prefix);
    }
    // The loop needs no bound, because the list is finite and each number gives a different
    // prefix: "ns0", "ns1" and so on until one is free.
    for (uint32_t number = 0;; ++number) {
        String* prefix = core->concatStrings(core->internStringLatin1("ns"), core->uintToString(number));
        prefix = core->internString(prefix);
        if (!listHasPrefix(list, prefix)) return withPrefix(prefix);
    }
}

}  // namespace Quenvar

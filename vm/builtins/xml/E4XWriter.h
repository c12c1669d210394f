#pragma once
// Writes E4X node trees as XML text under the XML settings prettyPrinting and
// prettyIndent. Namespaces are declared on the outermost element that needs them; an
// element's namespace without a prefix in scope gets the empty prefix when that is
// free, else the first free three-letter prefix from "aaa" ("xml" excepted); an
// attribute's never takes the empty prefix, which would leave it in no namespace. The
// XML namespace is written with its own prefix and never declared. A namespace with the
// empty URI is never declared. Text is escaped as element content, attribute values and
// namespace URIs as attribute values, so no string can end a declaration or start
// markup.
//
// The writer keeps no state between top-level calls: each writer collects one text.

#include <cstdint>
#include <string>

#include "vm/builtins/xml/E4XNode.h"

namespace Quenvar {

class AvmCore;
class Namespace;
class String;

class E4XWriter {
public:
    E4XWriter(AvmCore* core, const E4XSettings& settings, Namespace* publicNamespace)
        : m_core(core), m_settings(settings), m_public(publicNamespace) {}

    // One node with a fresh ancestor list at indent 0; without children an element's
    // start tag alone.
    void writeNode(const E4XNode* node, bool withChildren = true);
    // Items of a list are separated by one LF whatever the settings.
    void writeListSeparator() { m_out.push_back(u'\n'); }
    String* finish();

    // toXMLString of one node.
    static String* toXMLString(AvmCore* core, const E4XNode* node, const E4XSettings& settings,
                               Namespace* publicNamespace);
    // The string value: an attribute's, a text's or a CDATA section's value; for simple
    // content the strings of the children except comments and processing instructions;
    // else the XML text.
    static String* toString(AvmCore* core, const E4XNode* node, const E4XSettings& settings,
                            Namespace* publicNamespace);

    // The first namespace of `list` with the URI of `ns`; else a new one for that URI
    // (the empty prefix for the empty URI, no prefix otherwise).
    static Namespace* namespaceForUri(AvmCore* core, String* uri, const Zunder::RCList<Namespace>& list);
    // A namespace for the URI of `ns` with a prefix no entry of `list` uses: the empty
    // prefix when free (never for an attribute), else the first free one from "aaa".
    static Namespace* generateUniquePrefix(AvmCore* core, Namespace* ns,
                                           const Zunder::RCList<Namespace>& list, bool forAttribute = false);

private:
    void write(const E4XNode* node, Zunder::RCList<Namespace>& ancestors, int32_t indent, bool withChildren);
    void writeElement(const E4XNode* element, Zunder::RCList<Namespace>& ancestors, int32_t indent,
                      bool withChildren);
    // The namespace a name is written with, declaring a generated prefix when needed.
    Namespace* namespaceToWrite(const E4XNode* node, Zunder::RCList<Namespace>& ancestors);
    // The namespace of the node's name found in `ancestors`, or a new one without prefix.
    Namespace* namespaceForName(const E4XNode* node, const Zunder::RCList<Namespace>& ancestors);
    void writeSpaces(int32_t count) { m_out.append(size_t(count), u' '); }
    void writeAscii(const char* text);
    void writeString(const String* text);
    void writeQualified(const Namespace* ns, const String* local);

    AvmCore* m_core;
    const E4XSettings& m_settings;
    Namespace* m_public;
    std::u16string m_out;
};

}  // namespace Quenvar

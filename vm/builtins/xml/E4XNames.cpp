#include "vm/builtins/xml/E4XNames.h"

#include "vm/builtins/xml/E4XNode.h"
#include "vm/builtins/xml/QNameObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar::e4x {

namespace {

// "*" is any name; "@x" names the attribute x and "@*" any attribute.
void readNameText(AvmCore* core, String* text, bool attribute, Namespace* ns, Multiname& out) {
    out = Multiname();
    out.setAttribute(attribute);
    if (!attribute && text->length() > 0 && text->charAt(0) == '@') {
        out.setAttribute(true);
        text = core->internSubstring(text, 1, text->length());
    }
    if (text->equalsLatin1("*")) return;
    out.setName(core->internString(text));
    out.setNamespace(ns);
    out.setQName(true);
}

}  // namespace

void atomToXMLName(Toplevel* toplevel, Atom value, Multiname& out) {
    AvmCore* core = toplevel->core();
    if (ScriptObject* qname = core->asQName(value)) {
        out = static_cast<QNameObject*>(qname)->multiname();
        return;
    }
    readNameText(core, core->convertToString(value), false, core->findPublicNamespace(), out);
}

void toAttributeName(Toplevel* toplevel, Atom value, Multiname& out) {
    atomToXMLName(toplevel, value, out);
    out.setAttribute(true);
}

void toXMLName(Toplevel* toplevel, const Multiname* name, Multiname& out) {
    toplevel->coerceE4XMultiname(name, out);
}

Multiname xmlNameOf(Toplevel* toplevel, Atom value) {
    Multiname out;
    atomToXMLName(toplevel, value, out);
    return out;
}

Multiname xmlNameOf(Toplevel* toplevel, const Multiname* name) {
    Multiname out;
    toXMLName(toplevel, name, out);
    return out;
}

bool isIndexName(const Multiname& name, uint32_t& index) {
    String* local = name.getName();
    return !name.isAttribute() && local && local->parseIndex(index);
}

bool isAnyNameUnconstrained(const Multiname& name) {
    return name.isAnyName() && name.isAnyNamespace();
}

bool matches(AvmCore* core, const Multiname& name, const E4XNode* node) {
    if (name.isAttribute() != node->isKind(E4XNode::kAttribute)) return false;
    if (isAnyNameUnconstrained(name)) return true;
    if (!node->hasName()) return false;
    if (!name.isAnyName() && name.getName() != node->localName() &&
        !name.getName()->equals(node->localName()))
        return false;
    if (name.isAnyNamespace()) return true;
    String* uri = node->nameUri(core);
    const uint32_t count = name.namespaceCount();
    for (uint32_t i = 0; i < count; ++i) {
        const Namespace* ns = name.getNamespace(i);
        if (ns && (ns->getURI() == uri || ns->getURI()->equals(uri))) return true;
    }
    return false;
}

}  // namespace Quenvar::e4x

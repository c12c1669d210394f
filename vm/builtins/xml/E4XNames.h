#pragma once
// How E4X operations read names. A property name becomes an E4X name: a multiname
// whose attribute flag says whether it names attributes, whose local name is null for
// any name ("*"), and whose namespace part is any namespace, one namespace or a set.
//
// A name matches a node when the attribute flags agree, the local name is any or the
// node's own, and the name has no namespace constraint or one of its namespaces has the
// node's namespace URI. A node without a name (text, CDATA, comment) matches only the
// any name without a namespace constraint, which matches every node.
//
// Multinames made here live on the stack: their strings and namespaces are held by the
// atoms or pools they came from, and a new namespace set only through the result.

#include <cstdint>

#include "vm/core/Atom.h"
#include "vm/core/Multiname.h"

namespace Quenvar {

class AvmCore;
class E4XNode;
class Toplevel;

namespace e4x {

// The E4X name of a script value: a QName gives its name (and attribute flag), "*" the
// any name in any namespace, "@x" the attribute name x, "@*" any attribute; any other
// value's string is a name in the public namespace of the running code.
void atomToXMLName(Toplevel* toplevel, Atom value, Multiname& out);
// As atomToXMLName, but always an attribute name.
void toAttributeName(Toplevel* toplevel, Atom value, Multiname& out);
// The E4X name of a multiname of compiled code (its namespace set searched together
// with the default XML namespace).
void toXMLName(Toplevel* toplevel, const Multiname* name, Multiname& out);

// The same conversions answering the name.
Multiname xmlNameOf(Toplevel* toplevel, Atom value);
Multiname xmlNameOf(Toplevel* toplevel, const Multiname* name);

// A non-attribute name whose local name is an array index.
bool isIndexName(const Multiname& name, uint32_t& index);
// The name is any local name without a namespace constraint.
bool isAnyNameUnconstrained(const Multiname& name);
bool matches(AvmCore* core, const Multiname& name, const E4XNode* node);

}  // namespace e4x
}  // namespace Quenvar

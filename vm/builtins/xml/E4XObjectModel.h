#pragma once
// The answers the core's atom conversions get about XML, XMLList and QName objects:
// lengths and items of lists, the node of an XML object, XML text, tree equality, the
// parts of a QName and new QNames. The script object model asks here unless it was
// given another model for these questions.

#include <cstdint>

#include "vm/core/Atom.h"

namespace Quenvar {

class Multiname;
class ScriptObject;
class String;
class Toplevel;

class E4XObjectModel {
public:
    static uint32_t xmlListLength(ScriptObject* list);
    static Atom xmlListItem(ScriptObject* list, uint32_t index);
    static void* xmlNode(ScriptObject* xml);
    static uint32_t xmlNodeKindFlags(ScriptObject* xml);
    static bool xmlHasSimpleContent(ScriptObject* xml);
    // A new list holding `a` and then `b`, each an XML object or a list.
    static Atom xmlListOf(Atom a, Atom b);
    static String* xmlToXMLString(ScriptObject* xml);
    static bool xmlTreesEqual(ScriptObject* a, ScriptObject* b);
    // The string atom of the URI; the null atom for any namespace.
    static uintptr_t qnameUri(ScriptObject* qname);
    static String* qnameLocalName(ScriptObject* qname);
    static Atom newQName(Toplevel* toplevel, const Multiname& name);
    static bool qnameIsAttribute(ScriptObject* qname);
};

}  // namespace Quenvar

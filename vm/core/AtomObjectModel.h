#pragma once
// What the core's atom conversions need to know about script objects, namespaces and
// types. The object model implements it and installs it in the core before the first
// object, namespace or type exists; until then no atom can refer to one, so the
// conversions never reach it.
//
// Every operation may run script code and so may throw a script error.

#include <cstdint>

#include "vm/core/Atom.h"

namespace Quenvar {

class Multiname;
class Toplevel;
class Traits;

class AtomObjectModel {
public:
    virtual ~AtomObjectModel() = default;

    // ----- objects
    // The builtin-type code of the object's type, 0 when the object has no type.
    virtual uint32_t builtinTypeOf(ScriptObject* object) = 0;
    // The type keeps its dynamic properties in a table of their own (type flag 0x10).
    virtual bool isDictionary(ScriptObject* object) = 0;
    virtual Atom defaultValue(ScriptObject* object) = 0;
    virtual String* objectToString(ScriptObject* object) = 0;

    // ----- types
    virtual uint32_t builtinTypeOfTraits(Traits* type) = 0;
    // The object's type is `type` or one of its subtypes (the type's supertype caches).
    virtual bool isSubtype(ScriptObject* object, Traits* type) = 0;
    // The Function type, null until the builtin types are loaded.
    virtual Traits* functionType() = 0;

    // ----- namespaces
    // The URI without its kind bits.
    virtual String* namespaceUri(Namespace* ns) = 0;
    virtual bool namespaceEquals(Namespace* a, Namespace* b) = 0;

    // ----- E4X objects
    virtual uint32_t xmlListLength(ScriptObject* list) = 0;
    // The stored item at `index`, as an XML object atom.
    virtual Atom xmlListItem(ScriptObject* list, uint32_t index) = 0;
    virtual void* xmlNode(ScriptObject* xml) = 0;
    virtual uint32_t xmlNodeKindFlags(ScriptObject* xml) = 0;
    virtual bool xmlHasSimpleContent(ScriptObject* xml) = 0;
    // A new list holding `a` and then `b`, each an XML object or a list.
    virtual Atom xmlListOf(Atom a, Atom b) = 0;
    // The XML text of an XML object or list.
    virtual String* xmlToXMLString(ScriptObject* xml) = 0;
    // The structural equality of two E4X trees.
    virtual bool xmlTreesEqual(ScriptObject* a, ScriptObject* b) = 0;
    // A QName's URI word (the string atom of its URI, or a null atom while the URI is
    // not known) and local name; QNames compare them by identity.
    virtual uintptr_t qnameUri(ScriptObject* qname) = 0;
    virtual String* qnameLocalName(ScriptObject* qname) = 0;
    // A new QName object of `toplevel` holding a copy of `name`: its local name (or any
    // name), its namespace or namespace set (or any namespace) and its attribute flag.
    // The caller names the world, so a QName can be made while no script runs.
    virtual Atom newQName(Toplevel* toplevel, const Multiname& name) = 0;
    // The QName names attributes.
    virtual bool qnameIsAttribute(ScriptObject* qname) = 0;
};

}  // namespace Quenvar

#pragma once
// The object model of real script objects and types, for a core to install as its
// object model and object printer. Object and type questions are answered by
// ScriptObject and Traits. Namespace and E4X questions belong to their own models: a
// model given at construction answers them; without one, namespaces are answered by
// Namespace itself and XML, XMLList and QName objects by the E4X object model.

#include "vm/core/AtomObjectModel.h"
#include "vm/core/ObjectPrinter.h"

namespace Quenvar {

class AvmCore;
class Toplevel;

class ScriptObjectModel final : public AtomObjectModel, public ObjectPrinter {
public:
    explicit ScriptObjectModel(AtomObjectModel* otherQuestions = nullptr) : m_other(otherQuestions) {}

    // Makes this model the core's object model and object printer.
    void install(AvmCore* core);

    uint32_t builtinTypeOf(ScriptObject* object) override;
    bool isDictionary(ScriptObject* object) override;
    Atom defaultValue(ScriptObject* object) override;
    String* objectToString(ScriptObject* object) override;
    uint32_t builtinTypeOfTraits(Traits* type) override;
    bool isSubtype(ScriptObject* object, Traits* type) override;
    // The core's builtin Function type; null until the builtin types are loaded.
    Traits* functionType() override;

    String* namespaceUri(Namespace* ns) override;
    bool namespaceEquals(Namespace* a, Namespace* b) override;

    uint32_t xmlListLength(ScriptObject* list) override;
    Atom xmlListItem(ScriptObject* list, uint32_t index) override;
    Atom xmlListOf(Atom a, Atom b) override;
    String* xmlToXMLString(ScriptObject* xml) override;
    void* xmlNode(ScriptObject* xml) override;
    uint32_t xmlNodeKindFlags(ScriptObject* xml) override;
    bool xmlHasSimpleContent(ScriptObject* xml) override;
    bool xmlTreesEqual(ScriptObject* a, ScriptObject* b) override;
    uintptr_t qnameUri(ScriptObject* qname) override;
    String* qnameLocalName(ScriptObject* qname) override;
    Atom newQName(Toplevel* toplevel, const Multiname& name) override;
    bool qnameIsAttribute(ScriptObject* qname) override;

    void printObject(PrintWriter& writer, ScriptObject* object) override;

private:
    AtomObjectModel* m_other;
    AvmCore* m_core = nullptr;
};

}  // namespace Quenvar

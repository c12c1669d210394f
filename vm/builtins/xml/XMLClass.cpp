/*
 * Converts script values to XML objects and holds the settings used for parsing them. call and
 * construct first turn a missing, null or undefined argument into the empty string and then share
 * toXML, which returns existing XML unchanged and parses other values from their string. construct
 * differs in copying when the argument was already XML or a list.
 */
#include "vm/builtins/xml/XMLClass.h"

#include "vm/abc/VTable.h"
#include "vm/builtins/xml/E4XTreeBuilder.h"
#include "vm/builtins/xml/XMLListObject.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

XMLClass::XMLClass(VTable* classVTable) : ClassClosure(classVTable, &createXMLObjectProc) {
    if (ivtable()) createVanillaPrototype();
}

XMLClass* XMLClass::of(Toplevel* toplevel) {
    return static_cast<XMLClass*>(toplevel->builtinClass(kClassId));
}

// An instance made without construct is an XML object on an empty text node.
ScriptObject* XMLClass::createXMLObjectProc(ScriptObject* classObject) {
    auto* self = static_cast<XMLClass*>(classObject);
    AvmCore* core = self->core();
    return XMLObject::create(self, E4XTextNode::create(core->gc, nullptr, core->emptyString));
}

XMLObject* XMLClass::toXML(Atom value) {
    AvmCore* core = this->core();
    Toplevel* toplevel = this->toplevel();
    // Reached only by direct callers of toXML, since call and construct replace null and undefined
    // beforehand.
    if (isNullAtom(value)) toplevel->throwTypeError(ErrorId::NullObjectReference);
    if (value == kUndefinedAtom) toplevel->throwTypeError(ErrorId::UndefinedTerm);
    if (ScriptObject* xml = core->asXML(value)) return static_cast<XMLObject*>(xml);
    if (ScriptObject* list = core->asXMLList(value)) {
        auto* items = static_cast<XMLListObject*>(list);
        // An empty list fails here just like one of two items, because neither names one XML
        // object.
        if (items->numItems() != 1) toplevel->throwTypeError(ErrorId::MalformedMarkupAfterRoot);
        return items->itemAt(0);
    }
    Namespace* publicNamespace = core->findPublicNamespace();
    E4XNode* node =
        E4XTreeBuilder::buildSingleNode(core, toplevel, core->convertToString(value),
                                        toplevel->defaultXmlNamespace(), m_settings, publicNamespace);
    return XMLObject::create(this, node);
}

Atom XMLClass::call(int argc, Atom* argv) {
    const Atom value = argc >= 1 && !isNullOrUndefinedAtom(argv[1]) ? argv[1] : core()->emptyString->toAtom();
    return toXML(value)->toAtom();
}

Atom XMLClass::construct(int argc, Atom* argv) {
    if (!ivtable()) toplevel()->throwTypeError(ErrorId::CorruptAbc);
    const Atom value = argc >= 1 && !isNullOrUndefinedAtom(argv[1]) ? argv[1] : core()->emptyString->toAtom();
    XMLObject* made = toXML(value);
    AvmCore* core = this->core();
    // The test looks at the argument, not the result: a parsed string already gave a new object,
    // but an XML object or a list of one came back as the existing object and must be copied to
    // give the caller its own tree.
    if (core->asXML(value) || core->asXMLList(value)) return made->copy();
    return made->toAtom();
}

}  // namespace Quenvar

/*
 * Converts script values to XMLList objects, with toXMLList doing the work for both call and
 * construct. Existing lists come back as they are, one XML object is wrapped in a new list, and
 * other values are parsed under a wrapper element whose children become the items. construct
 * bypasses the conversion only for a list, to give the caller a separate one.
 */
#include "vm/builtins/xml/XMLListClass.h"

#include "vm/abc/VTable.h"
#include "vm/builtins/xml/E4XTreeBuilder.h"
#include "vm/builtins/xml/XMLClass.h"
#include "vm/builtins/xml/XMLListObject.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

XMLListClass::XMLListClass(VTable* classVTable) : ClassClosure(classVTable, &createXMLListObjectProc) {
    if (ivtable()) createVanillaPrototype();
}

XMLListClass* XMLListClass::of(Toplevel* toplevel) {
    return static_cast<XMLListClass*>(toplevel->builtinClass(kClassId));
}

// An instance made this way is empty and has no target, so assigning to it by name has nowhere to
// create a node.
ScriptObject* XMLListClass::createXMLListObjectProc(ScriptObject* classObject) {
    return XMLListObject::create(static_cast<XMLListClass*>(classObject), kNullObjectAtom, nullptr);
}

XMLListObject* XMLListClass::toXMLList(Atom value) {
    AvmCore* core = this->core();
    Toplevel* toplevel = this->toplevel();
    if (isNullAtom(value)) toplevel->throwTypeError(ErrorId::NullObjectReference);
    if (value == kUndefinedAtom) toplevel->throwTypeError(ErrorId::UndefinedTerm);
    if (ScriptObject* list = core->asXMLList(value)) return static_cast<XMLListObject*>(list);
    if (ScriptObject* xml = core->asXML(value)) {
        auto* item = static_cast<XMLObject*>(xml);
        E4XNode* node = item->node();
        Multiname name;
        // A node without a name leaves the target property unset, which is different from a
        // property that means any name.
        const bool named = node && node->getQName(name, item->publicNamespace());
        // An item at the top of its tree has no parent to assign under, so the target stays null.
        const Atom target =
            node && node->getParent() ? item->wrap(node->getParent())->toAtom() : kNullObjectAtom;
        XMLListObject* made = XMLListObject::create(this, target, named ? &name : nullptr);
        made->append(value);
        return made;
    }
    XMLClass* xmlClass = XMLClass::of(toplevel);
    E4XNode* wrapper = E4XTreeBuilder::buildListWrapper(core, toplevel, core->convertToString(value),
                                                        toplevel->defaultXmlNamespace(), xmlClass->settings(),
                                                        core->findPublicNamespace());
    XMLListObject* made = XMLListObject::create(this, kNullObjectAtom, nullptr);
    // A null wrapper counts as having no children and gives an empty list.
    for (uint32_t i = 0, n = wrapper ? wrapper->numChildren() : 0; i < n; ++i)
        made->appendNode(wrapper->childAt(i));
    return made;
}

Atom XMLListClass::call(int argc, Atom* argv) {
    const Atom value = argc >= 1 && !isNullOrUndefinedAtom(argv[1]) ? argv[1] : core()->emptyString->toAtom();
    return toXMLList(value)->toAtom();
}

Atom XMLListClass::construct(int argc, Atom* argv) {
    if (!ivtable()) toplevel()->throwTypeError(ErrorId::CorruptAbc);
    const Atom value = argc >= 1 && !isNullOrUndefinedAtom(argv[1]) ? argv[1] : core()->emptyString->toAtom();
    if (core()->asXMLList(value)) {
        XMLListObject* made = XMLListObject::create(this, kNullObjectAtom, nullptr);
        // append takes over the target and copies the item references: both lists hold the same
        // XML objects, but adding or removing items in one leaves the other's length alone.
        made->append(value);
        return made->toAtom();
    }
    return toXMLList(value)->toAtom();
}

}  // namespace Quenvar

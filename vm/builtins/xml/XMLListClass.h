#pragma once
// The class object of XMLList and the conversion ToXMLList. Called, XMLList converts
// its argument (none, null and undefined convert the empty string); constructed with a
// list it makes a shallow copy (the same items and target), else it converts.

#include "BuiltinSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class XMLListObject;

class XMLListClass : public ClassClosure {
public:
    static constexpr int kClassId = 38;

    explicit XMLListClass(VTable* classVTable);

    static XMLListClass* of(Toplevel* toplevel);

    Atom call(int argc, Atom* argv) override;
    Atom construct(int argc, Atom* argv) override;

    // ToXMLList: null is TypeError 1009, undefined 1010; a list is itself; an XML object
    // gives a list holding it whose target is its parent and its name; anything else is
    // parsed from its string.
    XMLListObject* toXMLList(Atom value);

private:
    static ScriptObject* createXMLListObjectProc(ScriptObject* classObject);

public:
    abcblock::Builtin::XMLList::statics::Slots m_slots;
};

}  // namespace Quenvar

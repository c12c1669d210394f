#pragma once
// A node of the API's simple XML tree (and, with the document's own slots after it, a
// document). The whole node is its script slots: the type, the parent, child and
// sibling links, the name or value and the lazily made child array and attribute map.
// The links are kept consistent by the compiled members of XMLNode; scripts may write
// every public slot freely, so no code here may rely on them being consistent.

#include "ApiSlotStorage.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class XMLNodeObject : public ScriptObject {
public:
    XMLNodeObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the node, where the block's native-class row places them.
    abcblock::Api::vantor_xml_XMLNode::instance::Slots m_slots{};
    // gcTrace names m_slots.
};

}  // namespace Quenvar

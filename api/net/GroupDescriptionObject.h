#pragma once
// A GroupSpecifier: its script fields (the minimum version and fifteen option texts) live
// in the native part, and its one native answers the running content's SWF version,
// which decides the version a new specifier asks for.

#include <cstdint>

#include "ApiSlotStorage.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class GroupDescriptionObject : public ScriptObject {
public:
    GroupDescriptionObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    // The SWF version of the calling content's security context; SecurityError 2000
    // when no content is running.
    int32_t get_swfVersion();

    // The script slots of the instance, where the block's native-class row places them;
    // gcTrace traces them.
    abcblock::Api::vantor_net_GroupSpecifier::instance::Slots m_slots{};
};

}  // namespace Quenvar

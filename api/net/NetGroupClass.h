#pragma once
// The class object of NetGroup, with the selectors its script half passes to `invoke`.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class NetGroupClass : public ClassClosure {
public:
    explicit NetGroupClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    abcblock::Api::vantor_net_NetGroup::statics::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar

#pragma once
// The class object of NetStream, with its two peer-id constants.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class NetStreamClass : public ClassClosure {
public:
    explicit NetStreamClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    abcblock::Api::vantor_net_NetStream::statics::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar

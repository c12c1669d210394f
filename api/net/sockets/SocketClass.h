#pragma once
// The class object of Socket: a plain class object that makes SocketObject instances and
// holds the class's shortest time-out.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class SocketClass : public ClassClosure {
public:
    explicit SocketClass(VTable* classVTable);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    abcblock::Api::vantor_net_Socket::statics::Slots m_slots;
};

}  // namespace Quenvar

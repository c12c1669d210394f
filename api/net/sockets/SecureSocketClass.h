#pragma once
// The class object of SecureSocket: it makes SecureSocketObject instances and answers
// whether the application may use TLS sockets.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class SecureSocketClass : public ClassClosure {
public:
    explicit SecureSocketClass(VTable* classVTable);

    // Applications of root SWF version 51 or later.
    bool get_isSupported();
    // IllegalOperationError 2014 when not supported.
    void requireSupported();

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    abcblock::Api::vantor_net_SecureSocket::statics::Slots m_slots;
};

}  // namespace Quenvar

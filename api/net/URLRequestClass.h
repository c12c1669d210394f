#pragma once
// The class object of URLRequest: a plain class object whose prototype is a new empty
// Object; it makes URLRequestObject instances and holds the class's error id constant.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class URLRequestClass : public ClassClosure {
public:
    explicit URLRequestClass(VTable* classVTable);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    abcblock::Api::vantor_net_URLRequest::statics::Slots m_slots;
};

}  // namespace Quenvar

#pragma once
// The class object of NetConnection: the object encoding new connections start with.

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class NetConnectionClass : public ClassClosure {
public:
    explicit NetConnectionClass(VTable* classVTable);

    // ----- natives
    uint32_t get_defaultObjectEncoding() const { return m_defaultObjectEncoding; }
    // Any value is kept; an encoding of 3 or more is AMF3 on the wire.
    void set_defaultObjectEncoding(uint32_t version) { m_defaultObjectEncoding = version; }

private:
    uint32_t m_defaultObjectEncoding = 3;
};

}  // namespace Quenvar

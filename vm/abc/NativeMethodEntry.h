#pragma once
// One row of a block's native-method table: the native implementation and its
// receiver adjustment (together the method's direct entry), the thunk that unpacks
// script arguments for the method's signature and calls the handler, and the method's
// index in its block. A table ends with a row whose method index is -1.

#include <cstdint>

namespace Quenvar {

struct NativeMethodEntry {
    void* handler;
    intptr_t receiverAdjustment;
    void* thunk;
    int32_t methodIndex;
    int32_t unused;
};
static_assert(sizeof(NativeMethodEntry) == 32);

}  // namespace Quenvar

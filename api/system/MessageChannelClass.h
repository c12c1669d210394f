#pragma once
// The class object of MessageChannel: a plain class object whose prototype is a new
// empty Object. It makes new channels and the handles of channels that arrive from
// other workers.

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class CrossWorkerValue;
class MessageChannelObject;
class SharedChannel;
class Toplevel;

class MessageChannelClass : public ClassClosure {
public:
    explicit MessageChannelClass(VTable* classVTable);

    // The toplevel's MessageChannel class (its defining script runs first if need
    // be), or null.
    static MessageChannelClass* of(Toplevel* toplevel);

    // A handle made through the script constructor on a new channel from the worker of
    // `senderDescriptor` to the one of `receiverDescriptor` (0 for a Worker without an
    // isolate).
    MessageChannelObject* newChannel(int32_t senderDescriptor, int32_t receiverDescriptor);
    // The toplevel's handle for `channel`: the sender's or receiver's handle its map
    // holds, else a new one bound to it (no script constructor runs).
    static MessageChannelObject* objectFor(Toplevel* toplevel, SharedChannel* channel);
    // A MessageChannel on its way to another worker, as a reference to its channel;
    // null for any other value.
    static CrossWorkerValue* transferOf(Atom value);
};

}  // namespace Quenvar

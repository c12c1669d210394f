#include "api/system/MessageChannelClass.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/system/MessageChannelObject.h"
#include "vm/builtins/concurrent/SharedObjectTransfer.h"
#include "vm/core/Atom.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"
#include "vm/workers/SharedChannel.h"

namespace Quenvar {
namespace {

// The toplevel finds its MessageChannel class under this key of its shared-object map.
const char kMessageChannelClassKey = 0;

}  // namespace

MessageChannelClass::MessageChannelClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<MessageChannelObject>) {
    createVanillaPrototype();
    toplevel()->getOrAddSharedObject(&kMessageChannelClassKey, this);
}

MessageChannelClass* MessageChannelClass::of(Toplevel* toplevel) {
    if (ScriptObject* made = toplevel->getSharedObject(&kMessageChannelClassKey))
        return static_cast<MessageChannelClass*>(made);
    return static_cast<MessageChannelClass*>(
        apiClass(toplevel, abcblock::Api::vantor_system_MessageChannel::classIndex));
}

MessageChannelObject* MessageChannelClass::newChannel(int32_t senderDescriptor, int32_t receiverDescriptor) {
    Atom receiver[1] = {kNullObjectAtom};
    auto* made = static_cast<MessageChannelObject*>(atomObject(construct(0, receiver)));
    made->bind(new SharedChannel(SharedChannel::nextId(), senderDescriptor, receiverDescriptor));
    return made;
}

MessageChannelObject* MessageChannelClass::objectFor(Toplevel* toplevel, SharedChannel* channel) {
    if (ScriptObject* known = toplevel->getSharedObject(channel))
        return static_cast<MessageChannelObject*>(known);
    MessageChannelClass* self = of(toplevel);
    auto* made = static_cast<MessageChannelObject*>(self->ivtable()->createInstanceProc(self));
    made->bind(channel);
    return made;
}

CrossWorkerValue* MessageChannelClass::transferOf(Atom value) {
    return transferOfHandle<MessageChannelObject, MessageChannelClass>(value, &MessageChannelObject::channel);
}

}  // namespace Quenvar

#include "avm1/natives/GlobalClassNatives.h"

#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/NativeCallInfo.h"
#include "base/memory/PageSize.h"
#include "base/memory/VMPIMemory.h"

namespace avm1 {

namespace {
constexpr uint8_t kConnectionObjectKind = 15;
}

void makeNetConnectionObject(ScriptObject* object) {
    object->kind = kConnectionObjectKind;
    object->setStringMember("contentType", "application/x-ztq");
}

void netConnectionConstructor(NativeCallInfo& call) {
    ScriptObject* receiver = objectOf(call.thisValue);
    if (!receiver || !receiver->isPlainObject()) return;
    ScriptAtom disconnected;
    disconnected.setBoolean(0);
    receiver->setMember(call.player->nameOf("isConnected"), disconnected,
                        kMemberDontEnum | kMemberDontDelete | kMemberReadOnly);
    makeNetConnectionObject(receiver);
}

void sharedObjectConstructor(NativeCallInfo&) {}

void privateBytesAccessor(NativeCallInfo& call) {
    if (call.nativeData != 0) return;
    call.result.setNumber(call.player->collector(),
                          double(Zunder::vmpiPrivateResidentPages() * Zunder::kPageSize));
}

}  // namespace avm1

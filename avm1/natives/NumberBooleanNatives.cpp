// The primitive wrappers Number (class id 106) and Boolean (107). A Number object
// (kind 4) keeps its double's bits as native data, a Boolean object (kind 5) its truth
// value (0 or 1).

#include <bit>
#include <cmath>
#include <cstdint>

#include "avm1/core/NumberCoercion.h"
#include "avm1/core/NumberParsing.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/SystemAlloc.h"

namespace avm1 {

namespace {
enum WrapperMethod : uint64_t { kWrapperValueOf = 0, kWrapperToString = 1, kWrapperConstructor = 2 };

ScriptObject* receiverOfKind(const NativeCallInfo& call, uint8_t kind) {
    ScriptObject* receiver = objectOf(call.thisValue);
    return receiver && receiver->kind == kind ? receiver : nullptr;
}

void storeWrapperText(NativeCallInfo& call, const char* text) {
    call.result = ScriptAtom::undefined();
    call.result.setCString(call.player->strings(), text, call.player->getEffectiveSwfVersion());
}
}  // namespace

void numberNativeHandler(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    switch (call.nativeData) {
        case kWrapperConstructor: {
            if (call.argc) player.convertObjectToNumber(call.args[0]);
            const double value = call.argc ? player.atomToDoubleStrict(call.args[0], 0) : 0;
            if (!call.constructing) {
                call.result.setNumber(player.collector(), value);
                return;
            }
            ScriptObject* receiver = objectOf(call.thisValue);
            if (!receiver || !receiver->isPlainObject()) return;
            receiver->setNativeData(std::bit_cast<uint64_t>(value));
            receiver->kind = kNumberObjectKind;
            return;
        }
        case kWrapperValueOf:
            if (ScriptObject* number = receiverOfKind(call, kNumberObjectKind))
                call.result.setNumber(player.collector(), std::bit_cast<double>(number->nativeData()));
            return;
        case kWrapperToString: {
            ScriptObject* number = receiverOfKind(call, kNumberObjectKind);
            if (!number) return;
            const double value = std::bit_cast<double>(number->nativeData());
            const int32_t radix =
                call.argc ? toInt32Saturating(player.atomToDoubleStrict(call.args[0], 0)) : 10;
            if (radix != 10 && radix >= 2 && radix <= 36) {
                const auto digits = intToStringRadix(toInt32Saturating(value), radix);
                storeWrapperText(call, digits ? digits->c_str() : "");
                return;
            }
            ScriptAtom plain;
            plain.setNumber(player.collector(), value);
            char* text = player.atomToCString(plain);
            storeWrapperText(call, text ? text : "");
            Zunder::systemFree(text);
            return;
        }
        default:
            return;
    }
}

void booleanNativeHandler(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    switch (call.nativeData) {
        case kWrapperConstructor: {
            if (!call.constructing) {
                if (call.argc) call.result.setBoolean(player.atomToBoolean(call.args[0]));
                return;
            }
            ScriptObject* receiver = objectOf(call.thisValue);
            if (!receiver || !receiver->isPlainObject()) return;
            receiver->setNativeData(call.argc && player.atomToBoolean(call.args[0]) ? 1 : 0);
            receiver->kind = kBooleanObjectKind;
            return;
        }
        case kWrapperToString:
            if (ScriptObject* flag = receiverOfKind(call, kBooleanObjectKind))
                storeWrapperText(call, flag->nativeData() ? "true" : "false");
            return;
        case kWrapperValueOf:
            if (ScriptObject* flag = receiverOfKind(call, kBooleanObjectKind))
                call.result.setBoolean(flag->nativeData() != 0);
            return;
        default:
            return;
    }
}

}  // namespace avm1

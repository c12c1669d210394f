// The Object and Function natives (class id 101) and the handler behind ASnative and
// ASconstructor. Each Object method first coerces the receiver to an object, then
// converts the arguments it needs in place by method index.

#include <cmath>
#include <cstdio>

#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/StringRep16.h"
#include "player/core/ActionScriptStack.h"

namespace avm1 {

namespace {
enum ObjectMethod : uint64_t {
    kWatch = 0,
    kUnwatch = 1,
    kAddProperty = 2,
    kValueOf = 3,
    kToString = 4,
    kHasOwnProperty = 5,
    kIsPrototypeOf = 6,
    kIsPropertyEnumerable = 7,
    kRegisterClass = 8,
    kConstructor = 9,
    kCall = 10,
    kApply = 11,
    kBroadcast = 12,
};

bool isNullOrUndefined(ScriptAtom value) {
    return value.isNull() || value.isUndefined();
}

// A native or a script function.
bool isClassFunction(const ScriptObject* object) {
    return object && (object->isFunction() || ScriptRuntime::scriptFunctionBodyOf(object));
}

// The pre-conversions by method index, applied only to arguments that exist.
void preConvertArguments(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    auto name = [&](uint32_t i) {
        if (i < call.argc) player.convertObjectToName(call.args[i]);
    };
    auto text = [&](uint32_t i) {
        if (i < call.argc) player.convertObjectToStringRep(call.args[i]);
    };
    auto object = [&](uint32_t i) {
        if (i < call.argc) player.coerceToObject(call.args[i]);
    };
    switch (call.nativeData) {
        case kWatch:
            name(0);
            if (call.argc >= 2) object(1);
            break;
        case kUnwatch:
            name(0);
            break;
        case kAddProperty:
            name(0);
            if (call.argc >= 3) {
                object(1);
                object(2);
            }
            break;
        case kHasOwnProperty:
        case kIsPropertyEnumerable:
            text(0);
            break;
        case kIsPrototypeOf:
        case kConstructor:
        case kCall:
            object(0);
            break;
        case kApply:
            object(0);
            object(1);
            break;
        case kRegisterClass: {
            const ScriptAtom classValue = call.arg(1);
            const ScriptObject* classObject = objectOf(classValue);
            if (isNullOrUndefined(classValue) || isClassFunction(classObject)) {
                text(0);
                object(1);
            }
            break;
        }
        case kBroadcast:
            name(0);
            break;
        default:
            break;
    }
}

// The own member of that text's name, when its flags lack `hidingFlag`.
bool hasOwnMemberWithout(NativeCallInfo& call, ScriptObject* receiver, uint16_t hidingFlag) {
    if (!receiver || call.argc < 1) return false;
    ScriptAtom name = call.args[0].unboxed();
    if (name.kind() != kStringKind && name.kind() != kNameKind) return false;
    name.setName(call.player->internStringRep(name.getStringRep()));
    ScriptMember* member = receiver->findOwnMember(name, call.player->isCaseSensitive());
    return member && !(member->getFlags() & hidingFlag);
}

// Pushes arguments `first` .. argc-1 last first, so `first` ends on top.
void pushArguments(NativeCallInfo& call, uint32_t first) {
    coreplayer::ActionScriptStack& stack = call.player->scriptStack();
    for (uint32_t i = call.argc; i > first; --i) stack.push(call.args[i - 1]);
}

// Calls the receiver function with argument 0 (or the global object) as `this`.
void callWithReceiver(NativeCallInfo& call, ScriptObject* function, bool withArray) {
    ScriptRuntime& player = *call.player;
    if (!function || !function->isFunction()) return;
    ScriptObject* receiver = call.argc > 0 ? player.atomToObject(call.args[0]) : nullptr;
    if (!receiver) receiver = player.getGlobalObject();
    if (!player.canAccessObject(receiver)) return;
    uint32_t count = 0;
    if (withArray) {
        ScriptObject* array = objectOf(call.arg(1));
        const int32_t length =
            array ? player.atomToInt(player.findMemberValue(array, player.interned().length)) : 0;
        coreplayer::ActionScriptStack& stack = player.scriptStack();
        for (int32_t i = length - 1; i >= 0; --i) {
            char index[16];
            std::snprintf(index, sizeof index, "%d", i);
            stack.push(player.findMemberValue(array, player.nameOf(index)));
        }
        count = length > 0 ? uint32_t(length) : 0;
    } else {
        pushArguments(call, 1);
        count = call.argc > 1 ? call.argc - 1 : 0;
    }
    player.callFunctionAndDoActions(receiver->atom(), call.movie, ScriptAtom::undefined(), count, function);
    call.result = player.scriptStack().pop();
}

// Calls the method named by argument 0 on every listener with the other arguments.
void broadcast(NativeCallInfo& call, ScriptObject* receiver) {
    if (!receiver || call.argc < 1 || call.args[0].kind() != kNameKind) return;
    if (call.player->broadcastMessage(receiver, call.movie, call.args[0], call.args + 1, call.argc - 1))
        call.result.setBoolean(1);
}
}  // namespace

void objectNativeHandler(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    player.coerceToObject(call.thisValue);
    preConvertArguments(call);
    ScriptObject* receiver = objectOf(call.thisValue);
    switch (call.nativeData) {
        case kWatch:
            call.result.setBoolean(0);
            if (receiver && call.argc >= 2)
                call.result.setBoolean(
                    receiver->watch(call.args[0], call.args[1], call.arg(2), player.isCaseSensitive()));
            break;
        case kUnwatch:
            call.result.setBoolean(0);
            if (receiver && call.argc >= 1) call.result.setBoolean(receiver->unwatch(call.args[0]));
            break;
        case kAddProperty:
            call.result.setBoolean(0);
            if (receiver && call.argc >= 3 && call.args[0].kind() == kNameKind)
                call.result.setBoolean(receiver->addProperty(call.args[0], call.args[1], call.args[2], 0));
            break;
        case kValueOf:
            call.result = call.thisValue;
            break;
        case kToString:
            call.result.setCString(player.strings(),
                                   receiver && receiver->isFunction() ? "[type Function]" : "[object Object]",
                                   player.getEffectiveSwfVersion());
            break;
        case kHasOwnProperty:
            call.result.setBoolean(hasOwnMemberWithout(call, receiver, kMemberBelowSwf6));
            break;
        case kIsPropertyEnumerable:
            call.result.setBoolean(hasOwnMemberWithout(call, receiver, kMemberDontEnum));
            break;
        case kIsPrototypeOf: {
            bool found = false;
            ScriptObject* object = objectOf(call.arg(0));
            int depth = 0;
            for (ScriptObject* proto = object ? object->getProtoObject() : nullptr; proto && !found;
                 proto = proto->getProtoObject()) {
                if (++depth > ScriptObject::kMaxPrototypeDepth) break;
                found = proto == receiver;
            }
            call.result.setBoolean(found);
            break;
        }
        case kRegisterClass: {
            ScriptObject* classObject = objectOf(call.arg(1));
            const bool acceptable = isNullOrUndefined(call.arg(1)) || isClassFunction(classObject);
            bool registered = false;
            if (call.argc == 2 && acceptable) {
                char* symbol = player.atomToCString(call.args[0]);
                registered = symbol && player.registerClass(symbol, classObject);
                Zunder::systemFree(symbol);
            }
            call.result.setBoolean(registered);
            break;
        }
        case kConstructor: {
            const ScriptAtom argument = call.arg(0);
            if (!call.constructing) {
                if (call.argc > 0 && !isNullOrUndefined(argument))
                    player.toObject(argument, call.result);
                else
                    call.result = player.createObject(0)->atom();
            } else if (receiver && receiver->isPlainObject() && call.argc > 0 &&
                       !isNullOrUndefined(argument)) {
                ScriptAtom converted;
                if (player.toObject(argument, converted)) call.thisValue = converted;
            }
            break;
        }
        case kCall:
            callWithReceiver(call, receiver, false);
            break;
        case kApply:
            callWithReceiver(call, receiver, true);
            break;
        case kBroadcast:
            broadcast(call, receiver);
            break;
        default:
            break;
    }
}

namespace {
// Truncated toward zero and saturated to the unsigned 32-bit range; NaN gives 0.
uint32_t saturatedId(double value) {
    if (std::isnan(value) || value < 0) return 0;
    if (value >= 4294967296.0) return 0xFFFFFFFF;
    return uint32_t(value);
}
}  // namespace

void ASnativeHandler(NativeCallInfo& call) {
    if (call.argc != 2) return;
    ScriptRuntime& player = *call.player;
    const uint32_t classId = saturatedId(player.atomToNumber(call.args[0], 0));
    const uint32_t methodIndex = saturatedId(player.atomToNumber(call.args[1], 0));
    player.createNativeFunction(classId, methodIndex, call.nativeData == 1, call.result);
}

}  // namespace avm1

// The native handler of the legacy Microphone class (2104), by method index: the
// settings setSilenceLevel (0), setRate (1), setGain (2), setUseEchoSuppression (3), the
// codec (4), frames-per-packet (5) and encode-quality (6) setters; the read-only
// accessors 100-111 (their setter index 1000 does nothing); and the class's get (200)
// and names (201).
//
// The instance methods act on a microphone of this player that still has its device;
// any other `this` does nothing and answers undefined. A codec the device does not know
// leaves it unchanged; only a script Microphone of the same instance hears of it (an
// "error" event).

#include <algorithm>
#include <string>
#include <vector>

#include "api/events/EventDispatcherObject.h"
#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/SystemAlloc.h"
#include "media/microphone/MicrophoneInstance.h"
#include "media/sound/MicrophoneDevice.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"

namespace avm1 {

namespace {

// Serves one native call at a time. The entry point answers the two class-level indexes straight
// from the player's microphone list, because they need no instance. For the rest it looks up the
// microphone behind `this` and stops unless that still has a device, which is what lets the reader
// and the writer dereference the device unchecked. The index range then picks the reader, which
// fills the call's result, or the writer, which converts its arguments and changes the device
// without touching the result.
enum MicrophoneMethod : uint32_t {
    kMicSetSilenceLevel = 0,
    kMicSetRate = 1,
    kMicSetGain = 2,
    kMicSetUseEchoSuppression = 3,
    kMicSetCodec = 4,
    kMicSetFramesPerPacket = 5,
    kMicSetEncodeQuality = 6,
    kMicIndex = 100,
    kMicActivityLevel = 101,
    kMicName = 102,
    kMicSilenceLevel = 103,
    kMicSilenceTimeout = 104,
    kMicRate = 105,
    kMicGain = 106,
    kMicUseEchoSuppression = 107,
    kMicMuted = 108,
    kMicCodec = 109,
    kMicFramesPerPacket = 110,
    kMicEncodeQuality = 111,
    kMicGet = 200,
    kMicNames = 201,
};

constexpr int32_t kMicDefaultSilenceTimeout = 2000;

void micSetText(NativeCallInfo& call, const std::string& text) {
    call.result.setCString(call.player->strings(), text.c_str(), call.player->getEffectiveSwfVersion());
}

void micSetNumber(NativeCallInfo& call, double number) {
    call.result.setNumber(call.player->collector(), number);
}

// Judges the unboxed value, so a boxed string counts as text while a number, undefined or a plain
// object does not.
bool micIsText(ScriptAtom value) {
    const int kind = value.unboxed().kind();
    return kind == kStringKind || kind == kNameKind;
}

// Converts an object argument to a number in place, as the setters expect.
void micNumberArgument(NativeCallInfo& call, uint32_t index) {
    // The converted value is written back into the argument slot, so the later `call.arg` reads
    // see a primitive. An index past `argc` is skipped, as the setters also name optional
    // arguments.
    if (index < call.argc && objectOf(call.args[index])) call.player->convertObjectToNumber(call.args[index]);
}

void micNames(NativeCallInfo& call, coreplayer::CorePlayer& player) {
    const std::vector<std::string> names = player.microphones().names();
    // Two names give members "0" and "1" and a `length` of 2; an empty list still gives an array,
    // with `length` 0.
    ScriptObject* array = player.createArray(uint32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        ScriptAtom text = ScriptAtom::undefined();
        text.setCString(player.strings(), names[i].c_str(), player.getEffectiveSwfVersion());
        array->setMember(player.nameOf(std::to_string(i).c_str()), text, 0);
    }
    array->setMember(player.interned().length, ScriptAtom::fromInt(player.collector(), int32_t(names.size())),
                     kMemberDontEnum | kMemberDontDelete);
    call.result = array->atom();
}

void micGetter(NativeCallInfo& call, coreplayer::CorePlayer& player, coreplayer::MicrophoneInstance& instance,
               uint32_t method) {
    // Relies on the handler's check that the instance has a device; a new caller must make the
    // same check first.
    coreplayer::MicrophoneDevice& device = *instance.device();
    switch (method) {
        case kMicIndex:
            // Going through `uint32_t` makes a negative index read as a large positive number: -1
            // would come out as 4294967295.
            micSetNumber(call, double(uint32_t(device.index())));
            break;
        case kMicActivityLevel:
            // An idle device reads -1, which keeps it apart from one that is capturing and reports
            // a level of 0.
            micSetNumber(call, device.capturing() ? double(device.activityLevel()) : -1.0);
            break;
        case kMicName:
            // The name comes from the player's list by device index, not from the device itself.
            micSetText(call, player.microphones().nameOf(device.index()));
            break;
        case kMicSilenceLevel:
            micSetNumber(call, device.silenceLevel());
            break;
        case kMicSilenceTimeout:
            micSetNumber(call, double(uint32_t(device.silenceTimeout())));
            break;
        case kMicRate:
            call.result = ScriptAtom::fromInt(player.collector(), device.rate());
            break;
        case kMicGain:
            micSetNumber(call, device.gain());
            break;
        case kMicUseEchoSuppression:
            // Scripts get the number 1 or 0 here, not a boolean.
            call.result = ScriptAtom::fromInt(player.collector(), device.useEchoSuppression() ? 1 : 0);
            break;
        case kMicMuted:
            // Answers false without consulting the device.
            call.result.setBoolean(0);
            break;
        case kMicCodec:
            micSetText(call, device.codec());
            break;
        case kMicFramesPerPacket:
            call.result = ScriptAtom::fromInt(player.collector(), device.framesPerPacket());
            break;
        case kMicEncodeQuality:
            call.result = ScriptAtom::fromInt(player.collector(), device.encodeQuality());
            break;
        default:
            break;
    }
}

void micSetter(NativeCallInfo& call, coreplayer::CorePlayer& player, coreplayer::MicrophoneInstance& instance,
               uint32_t method) {
    coreplayer::MicrophoneDevice& device = *instance.device();
    switch (method) {
        case kMicSetSilenceLevel: {
            micNumberArgument(call, 0);
            micNumberArgument(call, 1);
            // The argument order matters for NaN: `std::max(0.0, NaN)` returns its first argument,
            // so a level that is no number becomes 0. Only the lower end is limited here.
            const double level = std::max(0.0, player.atomToNumber(call.arg(0), 0));
            const ScriptAtom timeout = call.arg(1);
            // A missing timeout and -1 both mean the default, and other negative values become 0:
            // undefined gives 2000, -1 gives 2000, -5 gives 0 and 500 stays 500.
            int32_t ms = timeout.isUndefined() ? kMicDefaultSilenceTimeout : player.atomToInt(timeout);
            if (ms == -1) ms = kMicDefaultSilenceTimeout;
            device.setSilenceLevel(ms < 0 ? 0 : ms, level);
            break;
        }
        case kMicSetRate:
            micNumberArgument(call, 0);
            device.setRate(player.atomToInt(call.arg(0)));
            break;
        case kMicSetGain:
            micNumberArgument(call, 0);
            device.setGain(player.atomToNumber(call.arg(0), 0));
            break;
        case kMicSetUseEchoSuppression:
            device.setUseEchoSuppression(player.atomToBoolean(call.arg(0)), true);
            break;
        case kMicSetCodec: {
            // A codec that is not text is ignored rather than converted, so passing a number or an
            // object neither reaches the device nor raises the event.
            if (!micIsText(call.arg(0))) break;
            char* text = call.arg(0).newUtf8Copy();
            // The text is copied into a `std::string` before the allocated buffer is released; a
            // failed copy counts as an empty codec name.
            const std::string codec = text ? text : "";
            Zunder::systemFree(text);
            // Zero means the device took the codec. Another answer goes on to the error event,
            // which needs both a script object and the core that interns its strings.
            if (device.setCodec(codec) == 0) break;
            auto* face = static_cast<Quenvar::EventDispatcherObject*>(instance.scriptObject());
            coreplayer::PlayerAvmCore* core = player.avmCore();
            if (face && core)
                face->dispatchErrorEvent(core->internStringLatin1("error"), false, false,
                                         core->internStringLatin1("The codec string was unknown."), 0);
            break;
        }
        case kMicSetFramesPerPacket:
            micNumberArgument(call, 0);
            device.setFramesPerPacket(player.atomToInt(call.arg(0)));
            break;
        case kMicSetEncodeQuality:
            micNumberArgument(call, 0);
            device.setEncodeQuality(player.atomToInt(call.arg(0)));
            break;
        default:
            break;
    }
}

}  // namespace

void microphoneNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    if (!player) return;
    const uint32_t method = uint32_t(call.nativeData);
    if (method == kMicGet) {
        // Without an index the list is asked for -1. A failed lookup answers null, unlike the
        // instance methods, which leave the result alone.
        const ScriptAtom index = call.arg(0);
        coreplayer::MicrophoneInstance* instance =
            player->microphones().getMicrophone(index.isUndefined() ? -1 : player->atomToInt(index));
        call.result = instance ? instance->avm1Object()->atom() : ScriptAtom::null();
        return;
    }
    if (method == kMicNames) {
        micNames(call, *player);
        return;
    }
    coreplayer::MicrophoneInstance* instance = player->microphones().findMicrophone(objectOf(call.thisValue));
    if (!instance || !instance->device()) return;
    // Whatever lies outside the getter range lands in the setter, so an unknown index, such as
    // 1000, ends in its empty default case.
    if (method >= coreplayer::MicrophoneInstance::kFirstGetter &&
        method <= coreplayer::MicrophoneInstance::kLastGetter)
        micGetter(call, *player, *instance, method);
    else
        micSetter(call, *player, *instance, method);
}

}  // namespace avm1

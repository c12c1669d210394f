// The native handler of the legacy Camera class (2102), by method index: setMode (0),
// setQuality (1), setKeyFrameInterval (2), setMotionLevel (3), setLoopback (4); the
// read-only accessors 100-114 (their setter index 1000 does nothing, "nativeModes" (100)
// reads undefined); and the class's get (200) and names (201).
//
// Before a method reads an object argument it is replaced in place by its number (by
// its string for get), which may run the object's own conversion. Numbers are made
// finite (NaN and infinities give 0) and rounded half away from zero where an integer is
// wanted. A method called with fewer than its minimum arguments, or on a `this` that is
// no camera of this player, does nothing and answers undefined.

#include <cmath>
#include <string>
#include <vector>

#include "api/media/CameraInstance.h"
#include "api/media/CameraInstanceManager.h"
#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/SystemAlloc.h"
#include "media/camera/CoreCamera.h"
#include "media/camera/PlatformCamera.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

namespace {

// The order carries meaning: cameraSetter tests for methods up to kCamSetLoopback, and
// cameraNativeHandler sends everything above kCamNativeModes up to kCamIndex to cameraGetter. A
// new accessor or setter has to fall inside its range, or those bounds must move with it.
enum CameraMethod : uint32_t {
    kCamSetMode = 0,
    kCamSetQuality = 1,
    kCamSetKeyFrameInterval = 2,
    kCamSetMotionLevel = 3,
    kCamSetLoopback = 4,
    kCamNativeModes = 100,
    kCamKeyFrameInterval = 101,
    kCamBandwidth = 102,
    kCamMotionLevel = 103,
    kCamMotionTimeout = 104,
    kCamQuality = 105,
    kCamLoopback = 106,
    kCamWidth = 107,
    kCamHeight = 108,
    kCamFps = 109,
    kCamActivityLevel = 110,
    kCamMuted = 111,
    kCamCurrentFps = 112,
    kCamName = 113,
    kCamIndex = 114,
    kCamGet = 200,
    kCamNames = 201,
};

// The fewest arguments each setter acts on.
uint32_t camMinimumArguments(uint32_t method) {
    // Both camCoerceArguments and cameraSetter ask here, so an argument is not converted for a
    // numeric setter that will then refuse to act. The optional arguments, the fourth of setMode
    // and the second of setMotionLevel, are not counted.
    switch (method) {
        case kCamSetMode:
            return 3;
        case kCamSetQuality:
            return 2;
        default:
            return 1;
    }
}

double camFiniteNumber(ScriptRuntime& player, ScriptAtom value) {
    const double number = player.atomToNumber(value, 0);
    return std::isfinite(number) ? number : 0;
}

int32_t camRoundedInt(ScriptRuntime& player, ScriptAtom value) {
    const double number = camFiniteNumber(player, value);
    // Adding half towards the number's own sign and then truncating sends 2.5 to 3 and -2.5 to -3,
    // while -0.4 becomes 0.
    const double rounded = number >= 0 ? std::trunc(number + 0.5) : std::trunc(number - 0.5);
    // The limits are tested before the cast because converting an out-of-range double to int32_t
    // is undefined behaviour. So 3e9 gives INT32_MAX, but infinity gives 0, since camFiniteNumber
    // has already replaced it.
    if (rounded >= 2147483647.0) return INT32_MAX;
    if (rounded <= -2147483648.0) return INT32_MIN;
    return int32_t(rounded);
}

// Object arguments the method reads become numbers (strings for get), only when the
// method's minimum count is met.
void camCoerceArguments(NativeCallInfo& call, uint32_t method) {
    // Primitive values are left as they are, and the bounds check lets callers name an optional
    // argument without testing argc themselves.
    auto toNumber = [&](uint32_t index) {
        if (index < call.argc && objectOf(call.args[index]))
            call.player->convertObjectToNumber(call.args[index]);
    };
    // setLoopback falls to the default because its argument is read as a boolean, straight from
    // the original value. The fourth argument of setMode is left alone for the same reason.
    switch (method) {
        case kCamSetMode:
        case kCamSetQuality:
        case kCamSetKeyFrameInterval:
        case kCamSetMotionLevel:
            if (call.argc < camMinimumArguments(method)) return;
            // Arguments are converted from left to right, so script conversions run in the order
            // the caller wrote them.
            for (uint32_t i = 0; i < (method == kCamSetMode ? 3u : method == kCamSetQuality ? 2u : 1u); ++i)
                toNumber(i);
            if (method == kCamSetMotionLevel) toNumber(1);
            break;
        case kCamGet:
            if (call.argc > 0 && objectOf(call.args[0])) call.player->convertObjectToStringRep(call.args[0]);
            break;
        default:
            break;
    }
}

void camSetText(NativeCallInfo& call, const std::string& text) {
    call.result.setCString(call.player->strings(), text.c_str(), call.player->getEffectiveSwfVersion());
}

void camSetNumber(NativeCallInfo& call, double number) {
    call.result.setNumber(call.player->collector(), number);
}

void cameraNames(NativeCallInfo& call, coreplayer::CorePlayer& player) {
    const std::vector<std::pair<uint32_t, std::string>> names = player.cameras().getNames();
    ScriptObject* array = player.createArray(uint32_t(names.size()));
    uint32_t length = 0;
    // Elements are stored under the camera's own index, not its position in the list, so gaps are
    // possible. Cameras 0 and 2 give elements 0 and 2 and a length of 3; an empty list gives
    // length 0.
    for (const auto& [index, name] : names) {
        ScriptAtom text = ScriptAtom::undefined();
        text.setCString(player.strings(), name.c_str(), player.getEffectiveSwfVersion());
        array->setMember(player.nameOf(std::to_string(index).c_str()), text, 0);
        length = std::max(length, index + 1);
    }
    // Written after the elements so that the final length is the highest index plus one, whatever
    // the array was created with. The flags keep it out of enumeration and protect it from
    // deletion.
    array->setMember(player.interned().length, ScriptAtom::fromInt(player.collector(), int32_t(length)),
                     kMemberDontEnum | kMemberDontDelete);
    call.result = array->atom();
}

void cameraGet(NativeCallInfo& call, coreplayer::CorePlayer& player) {
    coreplayer::CameraInstance* instance = nullptr;
    const ScriptAtom index = call.arg(0);
    // A null pointer tells getCamera that no camera was named, which is different from passing an
    // empty name.
    if (index.isUndefined()) {
        instance = player.cameras().getCamera(nullptr);
    } else {
        char* text = player.atomToCString(index);
        const std::string name = text ? text : "";
        // The text is a heap buffer owned by this function, so it is released once the std::string
        // holds its own copy.
        Zunder::systemFree(text);
        instance = player.cameras().getCamera(&name);
    }
    // A failed lookup answers null, not undefined, so scripts can tell it from a call that did
    // nothing.
    call.result = instance ? instance->avm1Object()->atom() : ScriptAtom::null();
}

void cameraGetter(NativeCallInfo& call, coreplayer::CameraInstance& instance, uint32_t method) {
    // The caller has already checked that the instance has a device, and this dereference relies
    // on it. Configured values come from the device and its settings, while the activity level and
    // current frame rate come from the instance.
    coreplayer::CoreCamera& device = *instance.device();
    const coreplayer::CameraSettings& settings = device.settings();
    switch (method) {
        case kCamKeyFrameInterval:
            camSetNumber(call, settings.keyFrameInterval);
            break;
        case kCamBandwidth:
            camSetNumber(call, settings.bandwidth);
            break;
        case kCamMotionLevel:
            camSetNumber(call, settings.motionLevel);
            break;
        case kCamMotionTimeout:
            camSetNumber(call, settings.motionTimeout);
            break;
        case kCamQuality:
            camSetNumber(call, settings.quality);
            break;
        case kCamLoopback:
            call.result.setBoolean(settings.loopback ? 1 : 0);
            break;
        case kCamWidth:
            camSetNumber(call, device.width());
            break;
        case kCamHeight:
            camSetNumber(call, device.height());
            break;
        case kCamFps:
            camSetNumber(call, device.fps());
            break;
        case kCamActivityLevel:
            camSetNumber(call, instance.activityLevel());
            break;
        case kCamMuted:
            call.result.setBoolean(0);
            break;
        case kCamCurrentFps:
            camSetNumber(call, instance.currentFps());
            break;
        case kCamName:
            // Without a platform camera there is no name to give, and the result stays unset.
            if (device.platform()) camSetText(call, device.platform()->getName());
            break;
        case kCamIndex:
            // The index is answered as text, taken from the device's name, not as a number.
            camSetText(call, device.name());
            break;
        default:
            break;
    }
}

void cameraSetter(NativeCallInfo& call, ScriptRuntime& player, coreplayer::CoreCamera& device,
                  uint32_t method) {
    // Methods above the setters, such as nativeModes and the accessors' setter index, pass this
    // test whatever their argument count and end in the default case.
    if (method <= kCamSetLoopback && call.argc < camMinimumArguments(method)) return;
    switch (method) {
        case kCamSetMode: {
            // Leaving out the fourth argument means true; an explicit false is needed to turn it
            // off.
            const bool favorArea = call.argc < 4 || player.atomToBoolean(call.args[3]);
            // The script's third argument goes last and keeps its fraction, while the first two
            // are rounded. C++ does not fix the order in which these arguments are evaluated,
            // which is harmless to script because camCoerceArguments has already converted the
            // objects in order.
            device.setMode(camRoundedInt(player, call.args[0]), camRoundedInt(player, call.args[1]),
                           favorArea, camFiniteNumber(player, call.args[2]));
            break;
        }
        case kCamSetQuality:
            device.setQuality(camRoundedInt(player, call.args[0]), camRoundedInt(player, call.args[1]));
            break;
        case kCamSetKeyFrameInterval:
            device.setKeyFrameInterval(camRoundedInt(player, call.args[0]));
            break;
        case kCamSetMotionLevel:
            // -1 tells the device that the second argument was not given.
            device.setMotionLevel(camRoundedInt(player, call.args[0]),
                                  call.argc > 1 ? camRoundedInt(player, call.args[1]) : -1);
            break;
        case kCamSetLoopback:
            device.setLoopback(player.atomToBoolean(call.args[0]));
            break;
        default:
            break;
    }
}

}  // namespace

void cameraNativeHandler(NativeCallInfo& call) {
    // A runtime that is not a CorePlayer has no camera manager to ask, so the call ends with
    // nothing done.
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    if (!player) return;
    const uint32_t method = uint32_t(call.nativeData);
    // Conversion comes before the camera lookup because it can run script; the instance found
    // below is therefore looked up after that script has finished. It also means the conversion
    // runs even when `this` turns out not to be a camera.
    camCoerceArguments(call, method);
    // get and names belong to the class, so they are answered before `this` is examined.
    if (method == kCamGet) {
        cameraGet(call, *player);
        return;
    }
    if (method == kCamNames) {
        cameraNames(call, *player);
        return;
    }
    coreplayer::CameraInstance* instance = player->cameras().findCamera(objectOf(call.thisValue));
    if (!instance || !instance->device()) return;
    // The strict lower bound keeps nativeModes out of the getters: it goes to cameraSetter,
    // matches no case there and leaves the result unset.
    if (method > kCamNativeModes && method <= kCamIndex)
        cameraGetter(call, *instance, method);
    else
        cameraSetter(call, *player, *instance->device(), method);
}

}  // namespace avm1

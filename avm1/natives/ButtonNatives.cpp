// The native handler of Button objects (class id 105), by method index: the constructor
// (0), the tabIndex accessors (1, 2), depth (3), scale9Grid (4, 5; SWF 8 content and
// later), filters (6, 7), cacheAsBitmap (8, 9) and blendMode (10, 11). A Button object
// keeps no native data: every index acts on the display object its receiver represents.

#include <cmath>
#include <memory>
#include <string>

#include "avm1/core/NumberCoercion.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacyFilterArrays.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/NativeObjectBuilders.h"
#include "avm1/natives/RequestHeaderBlock.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

namespace {
namespace buttonnatives {

// These numbers arrive in call.nativeData, so changing one means changing the index its native is
// registered with. The tabIndex pair is registered in handle() from kGetTabIndex upwards, which is
// why its setter has to stay the next number.
enum : uint64_t {
    kConstructor = 0,
    kGetTabIndex = 1,
    kSetTabIndex = 2,
    kGetDepth = 3,
    kGetScale9Grid = 4,
    kSetScale9Grid = 5,
    kGetFilters = 6,
    kSetFilters = 7,
    kGetCacheAsBitmap = 8,
    kSetCacheAsBitmap = 9,
    kGetBlendMode = 10,
    kSetBlendMode = 11,
};

constexpr uint8_t kButtonObjectKind = 3;
// Taken off the stored depth before a script sees it: a stored 16384 reads as 0, and a stored 1 as
// -16383.
constexpr int32_t kDepthOffset = 16384;
constexpr int32_t kShaderBlendMode = 15;
// The packed accessor names: "tabIndex" with indexes 1 and 2.
constexpr char kAccessorNames[] = "tabIndex\0";

// The version of the content that defined the display object.
int32_t contentVersion(const coreplayer::SObject* object) {
    // An object without a character or movie counts as version 0, so it fails the >= 8 tests: its
    // scale9Grid reads nothing and ignores writes. This is the defining content's version,
    // separate from the player's effective version used for strings.
    const coreplayer::SCharacter* character = object->character;
    return character && character->movie ? character->movie->getSwfVersion() : 0;
}

void getBlendMode(NativeCallInfo& call, coreplayer::CorePlayer& player, coreplayer::SObject* object) {
    const int32_t mode = object->aux().blendMode;
    std::string name;
    // This mode skips the name lookup, so from version 6 on it answers with the still empty name;
    // below 6 the result is left unset.
    if (mode == kShaderBlendMode) {
        if (player.getEffectiveSwfVersion() < 6) return;
    } else if (mode < 1 || !object->getBlendModeName(name)) {
        return;
    }
    call.result.setCString(player.strings(), name.c_str(), player.getEffectiveSwfVersion());
}

void handle(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    const uint64_t index = call.nativeData;
    // Converting an object argument can run script, so it happens before the display object is
    // looked up; no pointer to that object is held across the conversion.
    if (index == kSetScale9Grid && call.argc >= 1) copyRectNumbers(player, call.args[0]);
    if (index == kSetTabIndex && call.argc >= 1) player.convertObjectToNumber(call.args[0]);
    if (call.movie) {
        // The shared pointer keeps the token alive while it is tested. A token without a timeline
        // ends the call, construction included; a call without a movie skips the test.
        std::shared_ptr<coreplayer::LivenessToken> token = call.movie->getLivenessToken();
        if (!token->timeline) return;
    }
    ScriptAtom self = call.thisValue;
    player.coerceToObject(self);
    ScriptObject* receiver = objectOf(self);
    if (!receiver) return;
    if (index == kConstructor) {
        // Calling the constructor as a plain function changes nothing. This branch returns before
        // the timeline lookup because a new object need not represent a display object.
        if (!call.constructing || !receiver->isPlainObject()) return;
        receiver->kind = kButtonObjectKind;
        ScriptObject::addNativeAccessors(receiver, kAccessorNames, buttonNativeHandler, kGetTabIndex);
        return;
    }
    coreplayer::ScriptThread* timeline = timelineOfValue(player, self);
    coreplayer::SObject* object = timeline ? timeline->rootObject.get() : nullptr;
    if (!object) return;
    switch (index) {
        case kGetTabIndex:
            // -1 marks an unset tabIndex, so the result stays unset instead of showing -1.
            if (object->aux().tabIndex != -1)
                call.result.setNumber(player.collector(), object->aux().tabIndex);
            return;
        case kSetTabIndex: {
            if (call.argc < 1) return;
            const ScriptAtom value = call.args[0].unboxed();
            // Undefined and null store -1, which returns the object to the unset state the getter
            // tests for.
            const int32_t tabIndex = value.isUndefined() || value.isNull()
                                         ? -1
                                         : toInt32Saturating(player.atomToDoubleStrict(value, 0));
            if (tabIndex != object->aux().tabIndex) object->setTabIndex(tabIndex);
            return;
        }
        case kGetDepth:
            // The subtraction is done in double, so a very low depth cannot overflow an integer.
            call.result.setNumber(player.collector(), double(object->depth) - kDepthOffset);
            return;
        case kGetScale9Grid:
            if (contentVersion(object) >= 8) storeScale9Grid(call, object);
            return;
        case kSetScale9Grid:
            if (contentVersion(object) >= 8) setScale9GridFromArguments(object, call);
            return;
        case kGetFilters:
            call.result = displayObjectFilters(player, object);
            return;
        case kSetFilters:
            if (call.argc >= 1) setDisplayObjectFilters(player, object, call.args[0]);
            return;
        case kGetCacheAsBitmap:
            call.result.setBoolean(
                (object->aux().surfaceBits & coreplayer::SObjectAuxiliaryData::kCacheAsBitmap) != 0);
            return;
        case kSetCacheAsBitmap:
            if (call.argc >= 1) object->setCacheAsBitmap(player.atomToBoolean(call.args[0]));
            return;
        case kGetBlendMode:
            return getBlendMode(call, player, object);
        case kSetBlendMode: {
            int32_t mode = 0;
            // A missing argument, a value that does not parse and the mode already in place all
            // end here, which spares the object a needless redraw.
            if (call.argc < 1 || !parseBlendMode(player, call.args[0], mode) ||
                mode == object->aux().blendMode)
                return;
            object->setBlendMode(uint8_t(mode));
            object->invalidateDrawnArea();
            return;
        }
        default:
            return;
    }
}

}  // namespace buttonnatives
}  // namespace

// Defined outside the unnamed namespace so that it has external linkage; handle() also passes it
// on as the handler of the tabIndex accessors.
void buttonNativeHandler(NativeCallInfo& call) {
    buttonnatives::handle(call);
}

}  // namespace avm1

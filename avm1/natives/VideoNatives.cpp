// The native handler of legacy Video objects (class id 667), by method index: the
// constructor (0), attachVideo (1), clear (2) and the accessors width (32, 33), height
// (34, 35), smoothing (36, 37) and deblocking (38, 39). A Video object keeps no native
// data: it is the script object of a video node, and every index but the constructor
// acts on that node's video display record (display/node/VideoDisplayRecord.h), and only
// once the constructor made the object a Video. The width and height setters do nothing,
// and smoothing can be cleared but never set.

#include "api/media/CameraInstance.h"
#include "api/media/CameraInstanceManager.h"
#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/NumberCoercion.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacyNetStream.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/VideoMethodIndexes.h"
#include "display/node/SObject.h"
#include "display/node/VideoDisplayRecord.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

namespace {
namespace videonatives {

constexpr uint8_t kVideoObjectKind = 17;
// The first version whose streams show in one Video at a time.
constexpr int32_t kExclusiveStreamVersion = 8;
// The packed accessor names, indexes 32 to 39.
constexpr char kAccessorNames[] = "width\0height\0smoothing\0deblocking\0";

// A NetStream object gives its stream core, any other object the camera it is; null
// when the object is neither.
coreplayer::VideoSource* sourceOf(coreplayer::CorePlayer& player, ScriptObject* object, bool& isStream) {
    isStream = object->kind == kNetStreamObjectKind;
    if (isStream) {
        LegacyNetStream* stream = LegacyNetStream::ofFace(object);
        return stream ? stream->core() : nullptr;
    }
    return player.cameras().findCamera(object);
}

void attachVideo(NativeCallInfo& call, coreplayer::CorePlayer& player,
                 coreplayer::VideoDisplayRecord& record) {
    ScriptObject* given = call.argc >= 1 ? objectOf(call.args[0]) : nullptr;
    if (!given) {
        record.detach();
        return;
    }
    bool isStream = false;
    coreplayer::VideoSource* source = sourceOf(player, given, isStream);
    if (!source) return;
    record.attach(*source, isStream, player.getEffectiveSwfVersion() >= kExclusiveStreamVersion);
}

void setNumber(NativeCallInfo& call, coreplayer::CorePlayer& player, double value) {
    call.result.setNumber(player.collector(), value);
}

void handle(NativeCallInfo& call) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    if (!player) return;
    const uint64_t index = call.nativeData;
    if (index == videomethod::kSetDeblocking && call.argc >= 1 && objectOf(call.args[0]))
        player->convertObjectToNumber(call.args[0]);
    coreplayer::ScriptThread* timeline = timelineOfValue(*player, call.thisValue);
    coreplayer::SObject* node = timeline ? timeline->rootObject.get() : nullptr;
    ScriptObject* face = node ? player->scriptObjectOf(node, true) : nullptr;
    if (!face) return;
    if (index == videomethod::kConstructor) {
        if (!call.constructing || !face->isPlainObject()) return;
        face->kind = kVideoObjectKind;
        ScriptObject::addNativeAccessors(face, kAccessorNames, videoNativeHandler, videomethod::kGetWidth);
        return;
    }
    if (face->kind != kVideoObjectKind) return;
    coreplayer::VideoDisplayRecord* record = node->aux().videoDisplay.get();
    if (!record) return;
    switch (index) {
        case videomethod::kAttachVideo:
            return attachVideo(call, *player, *record);
        case videomethod::kClear:
            record->clear();
            return;
        case videomethod::kGetWidth:
            return setNumber(call, *player, record->frameWidth());
        case videomethod::kGetHeight:
            return setNumber(call, *player, record->frameHeight());
        case videomethod::kGetSmoothing:
            call.result.setBoolean(record->smoothing() ? 1 : 0);
            return;
        case videomethod::kSetSmoothing:
            if (call.argc >= 1 && !player->atomToBoolean(call.args[0])) record->clearSmoothing();
            return;
        case videomethod::kGetDeblocking:
            return setNumber(call, *player, record->deblocking());
        case videomethod::kSetDeblocking:
            if (call.argc >= 1)
                record->setDeblocking(toInt32Saturating(player->atomToDoubleStrict(call.args[0], 0)));
            return;
        case videomethod::kSetWidth:
        case videomethod::kSetHeight:
        default:
            return;
    }
}

}  // namespace videonatives
}  // namespace

void videoNativeHandler(NativeCallInfo& call) {
    videonatives::handle(call);
}

}  // namespace avm1

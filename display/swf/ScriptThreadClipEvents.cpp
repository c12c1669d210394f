#include "avm1/actions/ActionList.h"
#include "avm1/core/ClipActions.h"
#include "avm1/core/DisplayScriptObject.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/ClipEventQueue.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

namespace {

constexpr uint32_t kKeyDownEvent = 0x40;
constexpr uint32_t kKeyUpEvent = 0x80;

// The frame label a button-like event of a clip moves its timeline to.
const char* buttonLabelOf(int eventIndex, bool buttonFlag) {
    switch (eventIndex) {
        case 10:
        case 15:
            return "_down";
        case 11:
        case 13:
            return "_over";
        case 12:
        case 14:
            return "_up";
        case 16:
            return buttonFlag ? "_up" : "_over";
        default:
            return nullptr;
    }
}

bool isSingleFlag(uint32_t event) {
    return event && !(event & (event - 1));
}

}  // namespace

uint32_t ScriptThread::getClipEventMask() {
    if (!clipObject) return 0;
    avm1::DisplayScriptObject* object = clipObject;
    object->updateClipEventMask();
    return object->clipEventMask();
}

// In order: the script 3 filter, the once-per-frame rule, the clip actions of the place
// record, then from SWF 6 on the button labels and the script handler of the event.
// Handler records carry the event index and run to the end of their block.
bool ScriptThread::dispatchClipEvent(uint32_t event, uint8_t keyCode, bool buttonFlag, ActionList* list) {
    if (isScript3Movie() && !(event & kScript3Events)) return false;
    if (event == kEnterFrameEvent) clipEventsSeen = 0;
    if (event & kOncePerFrameEvents) {
        if (clipEventsSeen & event) return false;
        clipEventsSeen |= event;
    }
    if (!player) return false;

    bool queued = false;
    if (avm1::ClipActions* actions = getClipActions()) {
        ScriptThread* previous = player->clipEventTimeline;
        player->clipEventTimeline = this;
        ClipEventQueue given(*player, list ? list : player->frameActionList);
        queued = actions->fire(*player, event, keyCode, false, list ? &given : nullptr);
        player->clipEventTimeline = previous;
    }

    const int32_t version = movie ? movie->getSwfVersion() : 0;
    if (version < 6 || !isSingleFlag(event)) return queued;
    const int eventIndex = __builtin_ctz(event);
    if (const char* label = buttonLabelOf(eventIndex, buttonFlag)) {
        const int32_t frame = findLabel(label, 0, false);
        if (frame >= 0) gotoFrame(frame);
    }

    bool hasHandler = event == kLoadEvent || (getClipEventMask() & event);
    if ((event == kKeyDownEvent || event == kKeyUpEvent) && player->keyEventTarget != rootObject)
        hasHandler = false;
    if (!hasHandler) return queued;
    ActionList* chosen = list                        ? list
                         : event == kInitializeEvent ? player->constructList
                                                     : player->frameActionList;
    chosen->queueActions(player, {}, 0, this, eventIndex, nullptr, nullptr, ActionList::kToEndOfBlock, 0);
    return true;
}

}  // namespace coreplayer

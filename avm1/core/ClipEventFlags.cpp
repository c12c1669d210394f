/*
 * Translates between event flags, their bit indexes and handler names, and decides whether an
 * event may still reach a clip in this frame. The name table is ordered by bit index, so a
 * position found in it is also the event's index.
 */
#include "avm1/core/ClipEventFlags.h"

#include <bit>

#include "base/text/StringRep16.h"

namespace avm1 {

namespace {
const char16_t* const kHandlerNames[kClipEventHandlerNameCount] = {
    u"onLoad",           u"onEnterFrame", u"onUnload",   u"onMouseMove",  u"onMouseDown",    u"onMouseUp",
    u"onKeyDown",        u"onKeyUp",      u"onData",     u"onInitialize", u"onPress",        u"onRelease",
    u"onReleaseOutside", u"onRollOver",   u"onRollOut",  u"onDragOver",   u"onDragOut",      nullptr,
    u"onConstruct",      u"onChanged",    u"onScroller", u"onLoadStart",  u"onLoadComplete", u"onLoadError",
    u"onLoadProgress",   u"onLoadInit",
};
}  // namespace

int clipEventIndex(uint32_t flag) {
    if (!std::has_single_bit(flag)) return -1;
    const int index = std::countr_zero(flag);
    // 0x40000 gives 18; a single bit at position 22 or above gives -1, though the name table runs
    // on to 25.
    return index < kClipEventFlagCount ? index : -1;
}

bool isHandlerEventIndex(int index) {
    return (index >= 0 && index <= 16) || index == 18;
}

const char16_t* clipEventHandlerName(int index) {
    if (index < 0 || index >= kClipEventHandlerNameCount) return nullptr;
    return kHandlerNames[index];
}

int clipEventIndexOfName(Zunder::StringRep16* name) {
    if (!name) return -1;
    for (int index = 0; index < kClipEventHandlerNameCount; ++index) {
        if (kHandlerNames[index] && name->compareChars(kHandlerNames[index], false) == 0) return index;
    }
    return -1;
}

int handlerEventIndexOfName(Zunder::StringRep16* name) {
    const int index = clipEventIndexOfName(name);
    // "onConstruct" gives 18, but "onChanged", found at 19, gives -1, as does an unknown name.
    return isHandlerEventIndex(index) ? index : -1;
}

// A flag mixing frame events with input events counts as a frame event; a flag with
// bits outside both groups (or none) is never delivered.
bool isEventAlreadyDelivered(uint32_t delivered, uint32_t flag) {
    // With load (0x1) delivered, load plus mouse move (0x9) counts as delivered, while mouse move
    // alone (0x8) does not.
    if (flag & kOncePerFrameClipEvents) return (delivered & flag & kOncePerFrameClipEvents) != 0;
    if (flag && !(flag & ~kInputClipEvents)) return false;
    return true;
}

}  // namespace avm1

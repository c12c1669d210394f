#pragma once
// Clip-event flags: one bit per event, read as a little-endian field that is 16 bits
// wide in content of SWF 5 and earlier and 32 bits from SWF 6 on, so key press,
// construct and the engine events never occur in older content. An event's index is
// the position of its single bit; a combination of bits, or none, has no index (-1).
//
// Once per frame, the "frame" events (load, enter frame, unload, data, initialize,
// construct) reach a clip at most once; the input events always do.

#include <cstdint>

namespace Zunder {
class StringRep16;
}

namespace avm1 {

enum ClipEventFlag : uint32_t {
    kClipEventLoad = 0x1,
    kClipEventEnterFrame = 0x2,
    kClipEventUnload = 0x4,
    kClipEventMouseMove = 0x8,
    kClipEventMouseDown = 0x10,
    kClipEventMouseUp = 0x20,
    kClipEventKeyDown = 0x40,
    kClipEventKeyUp = 0x80,
    kClipEventData = 0x100,
    kClipEventInitialize = 0x200,
    kClipEventPress = 0x400,
    kClipEventRelease = 0x800,
    kClipEventReleaseOutside = 0x1000,
    kClipEventRollOver = 0x2000,
    kClipEventRollOut = 0x4000,
    kClipEventDragOver = 0x8000,
    kClipEventDragOut = 0x10000,
    kClipEventKeyPress = 0x20000,
    kClipEventConstruct = 0x40000,
};

constexpr uint32_t kOncePerFrameClipEvents = 0x40307;
constexpr uint32_t kInputClipEvents = 0x3BFCF8;
constexpr int kClipEventFlagCount = 22;
constexpr int kClipEventHandlerNameCount = 26;

int clipEventIndex(uint32_t flag);
// Indexes 0 to 16 and 18: the events a member named after the handler marks as handled.
bool isHandlerEventIndex(int index);
// The handler name of an index of the player's 26 handler names, or null for the one
// position that has no name of its own.
const char16_t* clipEventHandlerName(int index);
// Compared by content; -1 when the name is none of the 26.
int clipEventIndexOfName(Zunder::StringRep16* name);
int handlerEventIndexOfName(Zunder::StringRep16* name);

bool isEventAlreadyDelivered(uint32_t delivered, uint32_t flag);
inline void markEventDelivered(uint32_t& delivered, uint32_t flag) {
    delivered |= flag;
}

}  // namespace avm1

/*
 * Maps a button event's index to one of three fixed frame labels, or to null when the event moves
 * no frame.
 */
#include "player/input/ButtonStateLabels.h"

#include <bit>

#include "avm1/core/ClipEventFlags.h"

namespace coreplayer {

namespace {

// The position of a flag's single set bit, so 0x8 gives 3; being constexpr, it can stand in the
// case labels below.
constexpr int32_t indexOf(avm1::ClipEventFlag flag) {
    return std::countr_zero(uint32_t(flag));
}

constexpr const char* kDown = "_down";
constexpr const char* kOver = "_over";
constexpr const char* kUp = "_up";

}  // namespace

const char* getButtonStateLabel(int32_t handlerIndex, bool upOnDragOut) {
    switch (handlerIndex) {
        case indexOf(avm1::kClipEventPress):
        case indexOf(avm1::kClipEventDragOver):
            return kDown;
        case indexOf(avm1::kClipEventRelease):
        case indexOf(avm1::kClipEventRollOver):
            return kOver;
        case indexOf(avm1::kClipEventReleaseOutside):
        case indexOf(avm1::kClipEventRollOut):
            return kUp;
        case indexOf(avm1::kClipEventDragOut):
            // Drag-out alone depends on the caller's setting.
            return upOnDragOut ? kUp : kOver;
        default:
            return nullptr;
    }
}

}  // namespace coreplayer

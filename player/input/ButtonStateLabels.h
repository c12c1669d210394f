#pragma once
// The frame label a movie clip acting as a button goes to after a button event, by the
// event's index among the player's clip handler names (avm1/core/ClipEventFlags.h):
// press and drag-over go "_down", release and roll-over "_over", release-outside and
// roll-out "_up", and drag-out "_up" or "_over" as the clip's setting says. Any other
// event leaves the clip where it is (null).

#include <cstdint>

namespace coreplayer {

const char* getButtonStateLabel(int32_t handlerIndex, bool upOnDragOut);

}  // namespace coreplayer

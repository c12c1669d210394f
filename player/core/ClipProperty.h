#pragma once
// The legacy clip properties by index, as the SWF format numbers them; the script
// display objects' natives read and write the same properties through them.

namespace coreplayer {

enum ClipProperty : int {
    kX = 0,
    kY = 1,
    kXScale = 2,
    kYScale = 3,
    kCurrentFrame = 4,
    kTotalFrames = 5,
    kAlpha = 6,
    kVisibility = 7,
    kWidth = 8,
    kHeight = 9,
    kRotation = 10,
    kTarget = 11,
    kFramesLoaded = 12,
    kName = 13,
    kDropTarget = 14,
    kUrl = 15,
    kHighQuality = 16,
    kFocusRect = 17,
    kSoundBufTime = 18,
    kQuality = 19,
    kXMouse = 20,
    kYMouse = 21,
};

}  // namespace coreplayer

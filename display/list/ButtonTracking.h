#pragma once
// Button tracking: the state of the button a pointer is on, kept by the display list in
// one record per pointer (index 1 for the second pointer of SWF 9 and later content,
// else 0), and the transitions between the four button states.
//
// A record tracks a button only while its state is not kButtonIdle: `isTracking` holds
// exactly then, and an idle record is cleared (no button, `kNoParentTag`, no character,
// depth 0). The button is a weak reference, so a record never keeps a button alive;
// the parent tag, character, depth and ratio name the placement the state belongs to,
// so that a button placed again at the same place (a timeline rebuild) takes the state
// back (`isSamePlacement`).
//
// Transitions raise the clip event of `transitionClipEvent` on a clip acting as a
// button and lead to `transitionTarget`; transitions 7 and 8 are the menu form, taken
// by a button that tracks as a menu.

#include <cstdint>

#include "base/memory/GCMember.h"

namespace coreplayer {

struct SCharacter;
struct SObject;

enum ButtonState : uint32_t {
    kButtonNoState = 0,
    kButtonIdle = 1,
    kButtonOver = 2,
    kButtonDown = 3,
    kButtonPressedOutside = 4,
};

enum ButtonTransition : uint32_t {
    kIdleToOver = 0,
    kOverToIdle = 1,
    kOverToDown = 2,
    kDownToOver = 3,
    kDownToOutside = 4,
    kOutsideToDown = 5,
    kOutsideToIdle = 6,
    kMenuIdleToDown = 7,
    kMenuDownToIdle = 8,
    kTransitionCount = 9,
};

inline bool isMenuTransition(uint32_t transition) {
    return transition == kMenuIdleToDown || transition == kMenuDownToIdle;
}

inline ButtonState transitionTarget(uint32_t transition) {
    static constexpr ButtonState targets[kTransitionCount] = {
        kButtonOver, kButtonIdle, kButtonDown, kButtonOver, kButtonPressedOutside,
        kButtonDown, kButtonIdle, kButtonDown, kButtonIdle};
    return transition < kTransitionCount ? targets[transition] : kButtonNoState;
}

// rollOver, rollOut, press, release, dragOut, dragOver, releaseOutside, dragOver, dragOut.
inline uint32_t transitionClipEvent(uint32_t transition) {
    static constexpr uint32_t events[kTransitionCount] = {0x2000, 0x4000, 0x0400, 0x0800, 0x10000,
                                                          0x8000, 0x1000, 0x8000, 0x10000};
    return transition < kTransitionCount ? events[transition] : 0;
}

// The record bits (up 0x01, over 0x02, down 0x04) of the picture a state shows.
inline uint8_t stateRecordMask(uint32_t state) {
    if (state == kButtonNoState) return 0;
    if (state == kButtonIdle) return 0x01;
    if (state == kButtonDown) return 0x04;
    return 0x02;
}

struct TrackedButton {
    static constexpr uintptr_t kNoParentTag = uintptr_t(1) << (sizeof(uintptr_t) * 8 - 1);

    Zunder::WeakMember<SObject> button;
    uintptr_t parentTag = kNoParentTag;
    SCharacter* character = nullptr;
    int32_t depth = 0;
    uint16_t ratio = 0;
    uint32_t state = kButtonIdle;

    bool isTracking() const { return state != kButtonIdle; }
    static uintptr_t parentTagOf(const SObject* parent) { return uintptr_t(parent) ^ kNoParentTag; }
    void clear() {
        button = nullptr;
        parentTag = kNoParentTag;
        character = nullptr;
        depth = 0;
        ratio = 0;
        state = kButtonIdle;
    }
};

}  // namespace coreplayer

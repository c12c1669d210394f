#pragma once
// The texts of the player core's constant strings, in index order: entry i is the text
// of `PlayerAvmCore::constantString(i)`. The indexes are the interface natives use;
// repeated texts are separate entries.

#include <cstdint>

namespace coreplayer {

extern const char* const playerConstantStringTexts[561];

// The indexes of the event types the core broadcasts and of the texts natives answer.
enum ConstantStringIndex : uint32_t {
    kActivateString = 1,
    kDeactivateString = 20,
    kEnterFrameString = 22,
    kExitFrameString = 23,
    kFrameConstructedString = 27,
    kFrameLabelString = 28,
    kDefaultString = 80,
    kRenderString = 95,
    kResizeString = 100,
    kTabEnabledChangeString = 111,
    kTabIndexChangeString = 112,
    kFullScreenString = 145,
    kAllCompleteString = 348,
    // The edit commands of the application.
    kCutString = 197,
    kCopyString = 198,
    kPasteString = 199,
    kClearString = 200,
    kSelectAllString = 201,
    // The soft keyboard types after "default" (80), in the order of their codes 1 to 5.
    kPunctuationString = 508,
    kUrlString = 509,
    kNumberString = 510,
    kContactString = 511,
    kEmailString = 512,
    kThrottleString = 502,
    kResumeString = 504,
    // The permission service's answers.
    kUnknownPermissionString = 557,
    kGrantedString = 558,
    kDeniedString = 559,
    // The key events of the keyboard entries.
    kKeyDownString = 36,
    kKeyUpString = 38,
    // The focus events.
    kFocusInString = 25,
    kFocusOutString = 26,
    kKeyFocusChangeString = 37,
    kMouseFocusChangeString = 43,
    // The pointer events of the input dispatch.
    kClickString = 12,
    kRightClickString = 13,
    kMiddleClickString = 14,
    kDoubleClickString = 21,
    kMouseDownString = 42,
    kMouseMoveString = 45,
    kMouseOutString = 46,
    kMouseOverString = 47,
    kMouseUpString = 48,
    kRightMouseDownString = 49,
    kRightMouseUpString = 50,
    kMiddleMouseDownString = 51,
    kMiddleMouseUpString = 52,
    kRollOutString = 101,
    kRollOverString = 102,
    kReleaseOutsideString = 103,
    kProximityBeginString = 115,
    kProximityEndString = 116,
    kProximityMoveString = 117,
    kProximityOutString = 118,
    kProximityOverString = 119,
    kProximityRollOutString = 120,
    kProximityRollOverString = 121,
    kTouchBeginString = 126,
    kTouchEndString = 127,
    kTouchMoveString = 128,
    kTouchOverString = 129,
    kTouchOutString = 130,
    kTouchRollOverString = 131,
    kTouchRollOutString = 132,
    kTouchTapString = 133,
    kGestureZoomString = 134,
    kGesturePanString = 135,
    kGestureRotateString = 136,
    kGestureTwoFingerTapString = 137,
    kGestureSwipeString = 139,
    // The window events.
    kCloseString = 15,
    kClosingString = 16,
    kMoveString = 64,
    kMovingString = 65,
};

// Entries the engine reaches by name.
inline constexpr uint32_t kUncaughtErrorConstant = 34;  // "uncaughtError"

}  // namespace coreplayer

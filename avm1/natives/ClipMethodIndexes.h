#pragma once
// The method indexes of the clip natives: `ASnative(900, index)` acts on a movie clip
// (MovieClipNatives.cpp) and `ASnative(901, index)` draws into one (DrawingNatives.cpp).
// Accessors come in pairs, the getter first. Each set is scoped by its struct, so that
// its short names meet no other native's.

#include <cstdint>

namespace avm1 {

struct MovieClipMethod {
    enum : uint64_t {
        kAttachMovie = 0,
        kSwapDepths = 1,
        kLocalToGlobal = 2,
        kGlobalToLocal = 3,
        kHitTest = 4,
        kGetBounds = 5,
        kGetBytesTotal = 6,
        kGetBytesLoaded = 7,
        kAttachAudio = 8,
        kNothing = 9,
        kGetDepth = 10,
        kSetMask = 11,
        kPlay = 12,
        kStop = 13,
        kNextFrame = 14,
        kPrevFrame = 15,
        kGotoAndPlay = 16,
        kGotoAndStop = 17,
        kDuplicateMovieClip = 18,
        kRemoveMovieClip = 19,
        kStartDrag = 20,
        kStopDrag = 21,
        kGetNextHighestDepth = 22,
        kGetInstanceAtDepth = 23,
        kGetSwfVersion = 24,
        kAttachBitmap = 25,
        kGetRect = 26,
        kGetTabIndex = 200,
        kSetTabIndex = 201,
        kGetLockRoot = 300,
        kSetLockRoot = 301,
        kGetCacheAsBitmap = 401,
        kSetCacheAsBitmap = 402,
        kGetOpaqueBackground = 403,
        kSetOpaqueBackground = 404,
        kGetScrollRect = 405,
        kSetScrollRect = 406,
        kGetFilters = 417,
        kSetFilters = 418,
        kGetTransform = 419,
        kSetTransform = 420,
        kGetBlendMode = 500,
        kSetBlendMode = 501,
        kSetFocusFlag = 503,
    };
};

struct DrawingMethod {
    enum : uint64_t {
        kCreateEmptyMovieClip = 0,
        kBeginFill = 1,
        kBeginGradientFill = 2,
        kMoveTo = 3,
        kLineTo = 4,
        kCurveTo = 5,
        kLineStyle = 6,
        kEndFill = 7,
        kClear = 8,
        kLineGradientStyle = 9,
        kUnused = 10,
        kBeginBitmapFill = 11,
        kGetScale9Grid = 12,
        kSetScale9Grid = 13,
    };
};

}  // namespace avm1

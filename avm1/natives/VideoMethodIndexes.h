#pragma once
// The method indexes of the Video natives, `ASnative(667, index)` (VideoNatives.cpp):
// construction, attachVideo and clear, then the accessors in pairs, the getter first.
// A file that uses them takes them into a namespace of its own (`using namespace
// videomethod;`), so their short names meet no other native's.

#include <cstdint>

namespace avm1 {

namespace videomethod {

enum : uint64_t {
    kConstructor = 0,
    kAttachVideo = 1,
    kClear = 2,
    kGetWidth = 32,
    kSetWidth = 33,
    kGetHeight = 34,
    kSetHeight = 35,
    kGetSmoothing = 36,
    kSetSmoothing = 37,
    kGetDeblocking = 38,
    kSetDeblocking = 39,
};

}  // namespace videomethod

}  // namespace avm1

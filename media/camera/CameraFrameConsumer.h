#pragma once
// What takes a camera's frame straight from its frame buffer (a video texture): the
// platform hands `upload` the address of the picture's top row and the signed distance
// in bytes from one row to the next, which is negative for the frame buffer's bottom-up
// rows, and 0. The rows are the camera's output size at its bytes per pixel, valid
// during the call. Player thread.

#include <cstdint>

namespace coreplayer {

class CameraFrameConsumer {
public:
    virtual void upload(const uint8_t* firstRow, int64_t rowStride, int32_t flags) = 0;

protected:
    ~CameraFrameConsumer() = default;
};

}  // namespace coreplayer

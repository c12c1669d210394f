#pragma once
// Memory for the activations an interpreter loop runs in place: when interpreted code
// calls an interpreted method, the loop builds the callee's activation here and goes on
// without a native call, so nested activations do not grow the native stack.
//
// One region per outermost activation of a loop, taken from the system on the first
// nested call and given back when that activation ends (normally or by a throw). Frames
// are taken and given back in stack order; a frame that does not fit is refused, and the
// caller then calls natively, whose outermost activation has a region of its own.
//
// The region is a reference-counting root block of the collector: scanned whole and
// conservatively, as the native stack is, in the final scan of a marking cycle (stores
// into it have no barriers) and by every reap of zero-count objects. A frame given back is
// not cleared, so what it held may stay reachable until a later frame takes its place or
// the outermost activation ends; the region is cleared when a throw ends its frames.

#include <cstddef>
#include <cstdint>

namespace Zunder {
class GC;
}

namespace Quenvar {

class InterpreterFrameRegion {
public:
    static constexpr size_t kRegionBytes = 32 * 1024;

    explicit InterpreterFrameRegion(Zunder::GC* gc) : m_gc(gc) {}
    ~InterpreterFrameRegion();
    InterpreterFrameRegion(const InterpreterFrameRegion&) = delete;
    InterpreterFrameRegion& operator=(const InterpreterFrameRegion&) = delete;

    // Room for `bytes` (a multiple of 8) above the innermost frame, or null when
    // the region cannot hold them.
    void* take(size_t bytes) {
        if (size_t(m_end - m_top) < bytes) [[unlikely]]
            return takeFirst(bytes);
        void* frame = m_top;
        m_top += bytes;
        return frame;
    }
    // Gives back the innermost frame, which `take` answered at `frame`.
    void giveBack(void* frame) { m_top = static_cast<char*>(frame); }
    // Gives back every frame (a throw ended them all) and clears the region.
    void giveBackAll();

private:
    void* takeFirst(size_t bytes);

    Zunder::GC* m_gc;
    char* m_start = nullptr;
    char* m_top = nullptr;
    char* m_end = nullptr;
};

}  // namespace Quenvar

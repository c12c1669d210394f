#pragma once
// Memory for the activations an interpreter loop runs in place: when interpreted code
// calls an interpreted method, the loop builds the callee's activation here and goes on
// without a native call, so nested activations do not grow the native stack.
//
// One region per outermost activation of a loop, given back when that activation ends
// (normally or by a throw). Frames are taken and given back in stack order. The region
// is a list of chunks, each next one twice as large as the one before, taken when a
// frame does not fit in the chunks the region already has and kept until the region
// ends, so a recursion that goes up and down across a chunk's end takes nothing from
// the system. The first chunk may be room its owner lends (the unused part of the
// outermost activation's frame block on the native stack), so a shallow nesting takes
// nothing from the system at all. A frame beyond kMaxBytes in all is refused; the
// caller then calls natively, and that outermost activation has a region of its own.
//
// Each chunk the region takes is a reference-counting root block of the collector:
// scanned whole and conservatively, as the native stack is, in the final scan of a
// marking cycle (stores into it have no barriers) and by every reap of zero-count
// objects; lent room is scanned with the stack that holds it. A frame given back is not
// cleared, so what it held may stay reachable until a later frame takes its place or
// the region ends.

#include <cstddef>
#include <cstdint>

namespace Zunder {
class GC;
}

namespace Quenvar {

class InterpreterFrameRegion {
public:
    static constexpr size_t kFirstChunkBytes = 2048;
    static constexpr size_t kMaxBytes = 1024 * 1024;

    explicit InterpreterFrameRegion(Zunder::GC* gc) : m_gc(gc) {}
    // A region whose first chunk is the `bytes` at `room` (8-byte aligned), which the
    // caller keeps, and scanned, for as long as the region lives.
    InterpreterFrameRegion(Zunder::GC* gc, void* room, size_t bytes);
    ~InterpreterFrameRegion();
    InterpreterFrameRegion(const InterpreterFrameRegion&) = delete;
    InterpreterFrameRegion& operator=(const InterpreterFrameRegion&) = delete;

    // Room for `bytes` (a multiple of 8) above the innermost frame, or null when the
    // region cannot hold them.
    void* take(size_t bytes) {
        if (size_t(m_end - m_top) < bytes) [[unlikely]]
            return takeFromNextChunk(bytes);
        void* frame = m_top;
        m_top += bytes;
        return frame;
    }
    // Gives back the innermost frame, which `take` answered at `frame`.
    void giveBack(void* frame) {
        char* start = static_cast<char*>(frame);
        if (start < m_chunk->values() || start >= m_chunk->end) [[unlikely]]
            return giveBackIntoEarlierChunk(start);
        m_top = start;
    }
    // Gives back every frame (a throw ended them all).
    void giveBackAll();

private:
    struct Chunk {
        Chunk* earlier;
        Chunk* later;
        char* end;
        char* values() { return reinterpret_cast<char*>(this + 1); }
    };

    void* takeFromNextChunk(size_t bytes);
    Chunk* newChunk(size_t bytes);
    void freeChunksFrom(Chunk* chunk);
    void giveBackIntoEarlierChunk(char* frame);

    Zunder::GC* m_gc;
    Chunk* m_first = nullptr;
    // The first chunk when it is lent room, which is never given to the system.
    Chunk* m_lent = nullptr;
    size_t m_bytes = 0;
    // The chunk that holds the innermost frame, and its free part.
    Chunk* m_chunk = nullptr;
    char* m_top = nullptr;
    char* m_end = nullptr;
};

}  // namespace Quenvar

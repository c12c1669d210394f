#include "vm/interp/InterpreterFrameRegion.h"

#include "base/memory/GC.h"

namespace Quenvar {

InterpreterFrameRegion::InterpreterFrameRegion(Zunder::GC* gc, void* room, size_t bytes) : m_gc(gc) {
    if (bytes < sizeof(Chunk) + 64) return;
    auto* chunk = static_cast<Chunk*>(room);
    chunk->earlier = nullptr;
    chunk->later = nullptr;
    chunk->end = static_cast<char*>(room) + bytes;
    m_first = m_lent = m_chunk = chunk;
    m_top = chunk->values();
    m_end = chunk->end;
}

InterpreterFrameRegion::~InterpreterFrameRegion() {
    freeChunksFrom(m_lent ? m_lent->later : m_first);
}

// Moves to the chunk after the current one: the one kept from before when the frame
// fits in it, else a new one (the kept ones too small for the frame go back to the
// system first); null when a new chunk would take the region beyond its limit.
void* InterpreterFrameRegion::takeFromNextChunk(size_t bytes) {
    Chunk* next = m_chunk ? m_chunk->later : m_first;
    if (next && size_t(next->end - next->values()) < bytes) {
        freeChunksFrom(next);
        next = nullptr;
    }
    if (!next && !(next = newChunk(bytes))) return nullptr;
    m_chunk = next;
    m_top = next->values();
    m_end = next->end;
    return take(bytes);
}

// A chunk after the current one for a frame of `bytes`: twice the current chunk's size,
// or more when the frame needs it; null beyond the region's limit.
InterpreterFrameRegion::Chunk* InterpreterFrameRegion::newChunk(size_t bytes) {
    size_t size = m_chunk ? 2 * size_t(m_chunk->end - reinterpret_cast<char*>(m_chunk)) : kFirstChunkBytes;
    while (size < bytes + sizeof(Chunk)) size *= 2;
    if (m_bytes + size > kMaxBytes) return nullptr;
    auto* chunk = static_cast<Chunk*>(m_gc->allocRCRoot(size));
    m_bytes += size;
    chunk->earlier = m_chunk;
    chunk->later = nullptr;
    chunk->end = reinterpret_cast<char*>(chunk) + size;
    (m_chunk ? m_chunk->later : m_first) = chunk;
    return chunk;
}

// Gives `chunk` and every later one back to the system (never the lent first chunk,
// which is never a later one).
void InterpreterFrameRegion::freeChunksFrom(Chunk* chunk) {
    if (!chunk) return;
    (chunk->earlier ? chunk->earlier->later : m_first) = nullptr;
    while (chunk) {
        Chunk* later = chunk->later;
        m_bytes -= size_t(chunk->end - reinterpret_cast<char*>(chunk));
        m_gc->freeRCRoot(chunk);
        chunk = later;
    }
}

// The frame given back was the first of the current chunk, which now holds none: it
// ends the chunk before.
void InterpreterFrameRegion::giveBackIntoEarlierChunk(char* frame) {
    m_chunk = m_chunk->earlier;
    m_top = frame;
    m_end = m_chunk->end;
}

void InterpreterFrameRegion::giveBackAll() {
    m_chunk = m_lent;
    m_top = m_lent ? m_lent->values() : nullptr;
    m_end = m_lent ? m_lent->end : nullptr;
}

}  // namespace Quenvar

#include "vm/builtins/json/JSONOutputBuffer.h"

#include <cstring>
#include <memory>

#include "base/memory/FixedMalloc.h"
#include "base/memory/GCHeap.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

JSONOutputBuffer::JSONOutputBuffer() : m_allocator(Zunder::FixedMalloc::instance()) {
    m_first = m_current = newBlock();
}

JSONOutputBuffer::~JSONOutputBuffer() {
    for (Block* block = m_first; block;) {
        Block* next = block->next;
        m_allocator->free(block);
        block = next;
    }
}

JSONOutputBuffer::Block* JSONOutputBuffer::newBlock() {
    auto* block = static_cast<Block*>(m_allocator->alloc(sizeof(Block)));
    block->next = nullptr;
    block->used = 0;
    return block;
}

// Fills the current block and links a new one whenever it is exactly full.
void JSONOutputBuffer::appendSlow(const char* bytes, size_t count) {
    if (count > size_t(INT32_MAX - m_total)) Zunder::GCHeap::signalObjectTooLarge();
    m_total += int32_t(count);
    while (count) {
        const size_t room = sizeof(Block::data) - m_current->used;
        const size_t copied = count < room ? count : room;
        std::memcpy(m_current->data + m_current->used, bytes, copied);
        m_current->used += uint32_t(copied);
        bytes += copied;
        count -= copied;
        if (m_current->used == sizeof(Block::data)) {
            Block* next = newBlock();
            m_current->next = next;
            m_current = next;
        }
    }
}

String* JSONOutputBuffer::toString(AvmCore* core) const {
    struct FreeJoined {
        Zunder::FixedMalloc* allocator;
        void operator()(uint8_t* bytes) const { allocator->free(bytes); }
    };
    std::unique_ptr<uint8_t, FreeJoined> joined(
        static_cast<uint8_t*>(m_allocator->alloc(size_t(m_total) + 1)), FreeJoined{m_allocator});
    size_t at = 0;
    for (const Block* block = m_first; block; block = block->next) {
        std::memcpy(joined.get() + at, block->data, block->used);
        at += block->used;
    }
    return core->newStringUTF8(joined.get(), m_total);
}

}  // namespace Quenvar

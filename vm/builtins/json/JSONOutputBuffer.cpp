#include "vm/builtins/json/JSONOutputBuffer.h"

#include <cassert>
#include <cstring>
#include <iterator>

#include "base/memory/FixedMalloc.h"
#include "base/memory/GCHeap.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"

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

void JSONOutputBuffer::countUnits(size_t count) {
    if (count > size_t(INT32_MAX - m_total)) Zunder::GCHeap::signalObjectTooLarge();
    m_total += int32_t(count);
}

// Fills the current block and links a new one whenever it is exactly full; a wide
// buffer's blocks fill by whole units, as their size is even.
void JSONOutputBuffer::appendBytes(const void* bytes, size_t count) {
    const char* from = static_cast<const char*>(bytes);
    while (count) {
        const size_t room = sizeof(Block::data) - m_current->used;
        const size_t copied = count < room ? count : room;
        std::memcpy(m_current->data + m_current->used, from, copied);
        m_current->used += uint32_t(copied);
        from += copied;
        count -= copied;
        if (m_current->used == sizeof(Block::data)) {
            Block* next = newBlock();
            m_current->next = next;
            m_current = next;
        }
    }
}

void JSONOutputBuffer::appendSlow(const uint8_t* units, size_t count) {
    if (!m_wide) {
        countUnits(count);
        appendBytes(units, count);
        return;
    }
    char16_t wide[256];
    while (count) {
        const size_t part = count < std::size(wide) ? count : std::size(wide);
        for (size_t i = 0; i < part; ++i) wide[i] = units[i];
        countUnits(part);
        appendBytes(wide, part * sizeof(char16_t));
        units += part;
        count -= part;
    }
}

void JSONOutputBuffer::append16Slow(const char16_t* units, size_t count) {
    if (!m_wide) {
        uint32_t unitBits = 0;
        for (size_t i = 0; i < count; ++i) unitBits |= units[i];
        if (unitBits >= 0x100) {
            widen();
        } else {
            m_unitBits |= unitBits;
            uint8_t narrow[256];
            while (count) {
                const size_t part = count < std::size(narrow) ? count : std::size(narrow);
                for (size_t i = 0; i < part; ++i) narrow[i] = uint8_t(units[i]);
                appendAscii(reinterpret_cast<const char*>(narrow), part);
                units += part;
                count -= part;
            }
            return;
        }
    }
    countUnits(count);
    appendBytes(units, count * sizeof(char16_t));
}

// The 8-bit blocks are rewritten into a new chain of 16-bit ones.
void JSONOutputBuffer::widen() {
    Block* const old = m_first;
    const int32_t total = m_total;
    m_first = m_current = newBlock();
    m_total = 0;
    m_wide = true;
    for (Block* block = old; block;) {
        appendSlow(reinterpret_cast<const uint8_t*>(block->data), block->used);
        Block* next = block->next;
        m_allocator->free(block);
        block = next;
    }
    assert(m_total == total);
}

void JSONOutputBuffer::copyBlocks(void* context, void* units) {
    const auto* buffer = static_cast<const JSONOutputBuffer*>(context);
    char* at = static_cast<char*>(units);
    for (const Block* block = buffer->m_first; block; block = block->next) {
        std::memcpy(at, block->data, block->used);
        at += block->used;
    }
}

// Texts of fewer than two units go through the creators that give the core's shared
// strings.
String* JSONOutputBuffer::toString(AvmCore* core) const {
    if (m_total < 2) {
        if (m_wide) return core->newStringUTF16(reinterpret_cast<const char16_t*>(m_first->data), m_total);
        return core->newStringLatin1(m_first->data, m_total);
    }
    return String::createFilled(core, m_total, m_wide ? String::k16Bit : String::k8Bit,
                                !m_wide && isSevenBit(), copyBlocks, const_cast<JSONOutputBuffer*>(this));
}

}  // namespace Quenvar

/*
 * Push writes at m_head, pop reads at m_tail, and both wrap modulo the capacity; push sets
 * m_nonEmpty and the pop that makes the indexes meet clears it. Nothing here locks, so callers
 * must serialize access.
 */
#include "vm/workers/ChannelValueQueue.h"

#include "base/memory/FixedMalloc.h"
#include "base/memory/GCHeap.h"
#include "vm/workers/CrossWorkerValue.h"

namespace Quenvar {

namespace {

CrossWorkerValue** newSlots(uint32_t count) {
    auto** slots = static_cast<CrossWorkerValue**>(Zunder::fixedMalloc(sizeof(CrossWorkerValue*) * count));
    for (uint32_t i = 0; i < count; ++i) slots[i] = nullptr;
    return slots;
}

}  // namespace

ChannelValueQueue::ChannelValueQueue() : m_buffer(newSlots(kGrowth)) {}

ChannelValueQueue::~ChannelValueQueue() {
    // A queued null needs no check, since deleting null does nothing.
    CrossWorkerValue* value = nullptr;
    while (pop(value)) delete value;
    Zunder::fixedFree(m_buffer);
}

uint32_t ChannelValueQueue::length() const {
    if (isEmpty()) return 0;
    if (m_head == m_tail) return m_capacity;
    // Once the head has wrapped, head 3 and tail 14 of 16 slots give 3 - 14 + 16 = 5; the unsigned
    // wrap cancels out.
    return m_head > m_tail ? m_head - m_tail : m_head - m_tail + m_capacity;
}

// The values move to slots 0 .. n-1 of the larger buffer in the order they are read.
void ChannelValueQueue::grow() {
    if (m_capacity > kMaxCapacity - kGrowth) Zunder::GCHeap::signalObjectTooLarge();
    const uint32_t count = length();
    const uint32_t newCapacity = m_capacity + kGrowth;
    CrossWorkerValue** slots = newSlots(newCapacity);
    // Needs the old m_capacity: with tail 5 of 16, slots 5..15 land in 0..10 and slots 0..4 in
    // 11..15.
    for (uint32_t i = 0; i < count; ++i) slots[i] = m_buffer[(m_tail + i) % m_capacity];
    Zunder::fixedFree(m_buffer);
    m_buffer = slots;
    m_capacity = newCapacity;
    m_tail = 0;
    m_head = count;
}

void ChannelValueQueue::push(CrossWorkerValue* value) {
    // When full, m_head is the oldest unread slot, so growing must come before the write.
    if (m_head == m_tail && m_nonEmpty) grow();
    m_buffer[m_head] = value;
    m_head = (m_head + 1) % m_capacity;
    m_nonEmpty = true;
}

bool ChannelValueQueue::pop(CrossWorkerValue*& value) {
    if (isEmpty()) return false;
    value = m_buffer[m_tail];
    m_buffer[m_tail] = nullptr;
    m_tail = (m_tail + 1) % m_capacity;
    if (m_tail == m_head) m_nonEmpty = false;
    return true;
}

}  // namespace Quenvar

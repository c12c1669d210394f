#pragma once
// The queue of a message channel: a ring buffer of owned cross-worker values, read in
// the order they were written. `head` is the next slot to write and `tail` the next to
// read; they are equal both when the buffer is empty and when it is full, and
// `nonEmpty` tells the two apart. A full buffer grows by 16 slots, the values moved in
// reading order to the front; it never shrinks. Values still queued when the queue
// goes are destroyed with it.

#include <cstdint>

namespace Quenvar {

class CrossWorkerValue;

class ChannelValueQueue {
public:
    static constexpr uint32_t kGrowth = 16;
    // More slots than this cannot be addressed in the buffer's size: the memory
    // manager's fatal too-large report.
    static constexpr uint32_t kMaxCapacity = 536870911;

    ChannelValueQueue();
    ~ChannelValueQueue();
    ChannelValueQueue(const ChannelValueQueue&) = delete;
    ChannelValueQueue& operator=(const ChannelValueQueue&) = delete;

    bool isEmpty() const { return m_head == m_tail && !m_nonEmpty; }
    uint32_t length() const;
    uint32_t capacity() const { return m_capacity; }
    // Takes ownership of `value` (which may be null: undefined travels as no value).
    void push(CrossWorkerValue* value);
    // The oldest value, now the caller's; false when the queue is empty.
    bool pop(CrossWorkerValue*& value);

private:
    void grow();

    bool m_nonEmpty = false;
    CrossWorkerValue** m_buffer;
    uint32_t m_head = 0;
    uint32_t m_tail = 0;
    uint32_t m_capacity = kGrowth;
};

}  // namespace Quenvar

#pragma once
// A short queue of words whose memory is being fetched. The marker puts a word here
// right after asking the processor for the memory it names, and handles it only a few
// words later, so that handling one does not stall on memory the next ones will need.
// Words leave in the order they came: `add` answers the oldest word once the queue is
// full, `takeOldest` empties it.

#include <cstdint>

namespace Zunder {

class PrefetchQueue {
public:
    static constexpr unsigned kDepth = 8;

    bool isEmpty() const { return m_count == 0; }
    unsigned count() const { return m_count; }

    // Queues the word. When the queue was full the oldest word leaves it, is stored in
    // `oldest`, and the answer is true.
    bool add(uintptr_t word, uintptr_t& oldest) {
        if (m_count < kDepth) {
            m_words[(m_head + m_count++) % kDepth] = word;
            return false;
        }
        oldest = m_words[m_head];
        m_words[m_head] = word;
        m_head = (m_head + 1) % kDepth;
        return true;
    }

    // The queue must not be empty.
    uintptr_t takeOldest() {
        const uintptr_t oldest = m_words[m_head];
        m_head = (m_head + 1) % kDepth;
        --m_count;
        return oldest;
    }

private:
    uintptr_t m_words[kDepth];
    unsigned m_head = 0;
    unsigned m_count = 0;
};

}  // namespace Zunder

#pragma once
// Room for a call's argument block and the atoms it boxes or collects: the caller's
// stack buffer of kStackSpaceBytes when the size allows, else the collector's scratch
// memory, released when the space goes out of scope. An exception passing through
// leaves the scratch stack to the exception frame it reaches. The space starts zeroed.

#include <cstdint>
#include <cstring>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"

namespace Quenvar {

class ArgumentSpace {
public:
    // Spaces up to this size live in the caller's stack buffer.
    static constexpr size_t kStackSpaceBytes = 4000;
    // A larger space is an object too large.
    static constexpr uint64_t kLargestSpaceBytes = 0xFFFFFFFFu;

    // `stackBuffer` holds kStackSpaceBytes and outlives the space.
    ArgumentSpace(Zunder::GC* gc, uint64_t bytes, uint64_t* stackBuffer) {
        if (bytes > kLargestSpaceBytes) Zunder::GCHeap::signalObjectTooLarge();
        m_words = bytes <= kStackSpaceBytes ? stackBuffer
                                            : static_cast<uint64_t*>(gc->pushScratch(bytes, m_marker));
        std::memset(m_words, 0, size_t(bytes));
    }

    uint64_t* words() const { return m_words; }

private:
    Zunder::GC::ScratchMarker m_marker;
    uint64_t* m_words;
};

}  // namespace Quenvar

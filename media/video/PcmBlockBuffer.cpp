/*
 * Passes PCM from a decoding writer to a reader through a fixed set of blocks that circulate from
 * the free list to the writer, then to the filled list and back. The writer borrows a block with
 * acquireWriteBlock and ends the loan with one of the commit calls, which queue it as sound, a gap
 * or a format change. Read consumes these in commit order, so a new format takes effect exactly
 * where it stands between the sounds. The byte rate it sets turns byte offsets into times. Blocks
 * are owned by m_blocks; the other lists hold plain pointers, and one lock guards them all.
 */
#include "media/video/PcmBlockBuffer.h"

#include <algorithm>
#include <cstring>

#include "media/stream/MediaTime.h"
#include "media/video/DecoderListener.h"
#include "media/video/MediaDecoder.h"

namespace coreplayer {

PcmBlockBuffer::PcmBlockBuffer(DecoderListener* listener, uint32_t blockCount, uint32_t blockBytes)
    : m_listener(listener) {
    for (uint32_t index = 0; index < blockCount; ++index) {
        auto block = std::make_unique<Block>();
        block->data.resize(blockBytes);
        m_free.push_back(block.get());
        m_blocks.push_back(std::move(block));
    }
    // One block is left out because acquireWriteBlock never takes the last free one: 4 blocks of
    // 1000 bytes give 3000, which reaches 0 when three are filled.
    m_freeCapacity = int32_t(blockBytes) * (int32_t(blockCount) - 1);
}

uint32_t PcmBlockBuffer::acquireWriteBlock(uint8_t*& data) {
    std::lock_guard lock(m_lock);
    data = nullptr;
    // One loan at a time: a second request gets 0 and a null pointer until a commit or a reset
    // ends the first.
    if (m_lent) return 0;
    if (!m_current) {
        if (m_free.size() < 2) return 0;
        m_current = m_free.back();
        m_free.pop_back();
        m_current->used = 0;
    }
    m_lent = true;
    data = m_current->data.data() + m_current->used;
    return uint32_t(m_current->data.size()) - m_current->used;
}

// Runs under the caller's lock, and the caller must queue the returned block, since no list holds
// it any more.
PcmBlockBuffer::Block* PcmBlockBuffer::takeLent() {
    m_lent = false;
    Block* block = m_current;
    m_current = nullptr;
    return block;
}

void PcmBlockBuffer::appendFilled(Block* block) {
    m_filled.push_back(block);
    // The whole block is charged however little it holds, so gaps and format changes cost as much
    // as sound. Retire gives the same amount back.
    m_freeCapacity -= int32_t(block->data.size());
}

void PcmBlockBuffer::commitPcm(uint32_t timestamp, uint32_t bytes) {
    std::lock_guard lock(m_lock);
    if (!m_lent || !m_current) return;
    // Nothing is queued for an empty or oversized commit, but the block stays current and the next
    // acquire lends it again.
    if (bytes == 0 || bytes > m_current->data.size() - m_current->used) {
        m_lent = false;
        return;
    }
    Block* block = takeLent();
    block->kind = Kind::kPcm;
    block->timestamp = timestamp;
    block->used += bytes;
    appendFilled(block);
}

void PcmBlockBuffer::commitGap(uint32_t timestamp) {
    std::lock_guard lock(m_lock);
    if (!m_lent || !m_current) return;
    Block* block = takeLent();
    block->kind = Kind::kGap;
    block->timestamp = timestamp;
    block->used = 0;
    appendFilled(block);
}

void PcmBlockBuffer::commitFormat(uint32_t timestamp, uint32_t sampleRate, uint8_t channels,
                                  uint8_t bytesPerSample) {
    std::lock_guard lock(m_lock);
    if (!m_lent || !m_current) return;
    Block* block = takeLent();
    block->kind = Kind::kFormat;
    block->timestamp = timestamp;
    block->used = 0;
    block->sampleRate = sampleRate;
    block->channels = channels;
    block->bytesPerSample = bytesPerSample;
    appendFilled(block);
}

void PcmBlockBuffer::retire(Block* block) {
    // The offset belongs to the front block, so it has to restart at 0 whenever that block leaves.
    m_readOffset = 0;
    block->used = 0;
    m_free.push_back(block);
    m_freeCapacity += int32_t(block->data.size());
}

uint32_t PcmBlockBuffer::read(uint8_t* buffer, uint32_t length, uint32_t& timestamp) {
    std::lock_guard lock(m_lock);
    if (m_filled.empty() || !buffer) return 0;
    Block* first = m_filled.front();
    if (first->kind == Kind::kFormat) {
        if (m_listener) {
            m_listener->audioFormatChanged(first->timestamp, first->sampleRate, first->channels,
                                           first->bytesPerSample);
        }
        m_bytesPerSecond = first->sampleRate * first->channels * first->bytesPerSample;
        m_filled.pop_front();
        retire(first);
        // A format change yields no bytes, so 0 does not mean the buffer is empty: the sound
        // behind it comes with the next call.
        return 0;
    }
    if (first->kind == Kind::kGap) {
        const bool hasNext = m_filled.size() >= 2 && m_filled[1]->timestamp != kAnyFrameTime;
        const uint32_t nextTime = hasNext ? m_filled[1]->timestamp : 0;
        // Without a timed block behind it the gap has no known end, and silence fills the whole
        // request.
        const bool unbounded = !hasNext;
        uint64_t silence = 0;
        if (hasNext && mediaTimeAfter(nextTime, first->timestamp)) {
            // At 176400 bytes per second, a gap from 1000 to 1250 lasts 44100 bytes. The product
            // is taken in 64 bits because it would overflow 32. If the next block is not later,
            // the silence is 0 and the gap ends at once.
            silence =
                uint64_t(m_bytesPerSecond) * uint32_t(mediaTimeDifference(nextTime, first->timestamp)) / 1000;
        }
        if (unbounded || m_readOffset < silence) {
            const uint64_t remaining = unbounded ? length : silence - m_readOffset;
            const uint32_t written = uint32_t(std::min<uint64_t>(remaining, length));
            std::memset(buffer, 0, written);
            m_readOffset += written;
            const uint32_t rate = std::max<uint32_t>(m_bytesPerSecond, 1);
            timestamp = first->timestamp + uint32_t(uint64_t(m_readOffset) * 1000 / rate);
            // Moves a full second from the offset into the timestamp. This keeps the offset small
            // in a long gap and leaves the remaining silence unchanged, since the length computed
            // above shrinks by the same second.
            if (m_readOffset > m_bytesPerSecond) {
                m_readOffset -= m_bytesPerSecond;
                first->timestamp += 1000;
            }
            return written;
        }
        // The silence is used up: the gap is retired like an emptied PCM block.
        first->kind = Kind::kPcm;
        first->timestamp = nextTime;
        first->used = 0;
        m_filled.pop_front();
        retire(first);
        if (m_filled.empty()) return 0;
    }
    uint32_t written = 0;
    bool reported = false;
    // Runs on across sound blocks but stops at a gap or format change, which the next call
    // handles. With two blocks of 600 bytes and a request for 1000, it empties and retires the
    // first, copies 400 from the second and leaves the offset at 400. The timestamp is that of the
    // first byte copied.
    while (written < length && !m_filled.empty() && m_filled.front()->kind == Kind::kPcm) {
        Block* block = m_filled.front();
        const uint32_t count = std::min(block->used - m_readOffset, length - written);
        if (!reported) {
            const uint32_t rate = std::max<uint32_t>(m_bytesPerSecond, 1);
            timestamp = block->timestamp + uint32_t(uint64_t(m_readOffset) * 1000 / rate);
            reported = true;
        }
        std::memcpy(buffer + written, block->data.data() + m_readOffset, count);
        written += count;
        m_readOffset += count;
        if (m_readOffset < block->used) break;
        m_filled.pop_front();
        retire(block);
    }
    return written;
}

void PcmBlockBuffer::reset() {
    std::lock_guard lock(m_lock);
    // A commit for a block lent before the reset now finds no loan and does nothing, so stale
    // sound stays out.
    m_lent = false;
    m_readOffset = 0;
    if (m_current) {
        m_current->used = 0;
        m_free.push_back(m_current);
        m_current = nullptr;
    }
    Block* newestFormat = nullptr;
    for (Block* block : m_filled) {
        // The newest format change survives, as the reader may not have seen it yet and the sound
        // to come depends on it. Its block stays charged against the free capacity.
        if (block->kind == Kind::kFormat) newestFormat = block;
    }
    for (Block* block : m_filled) {
        if (block == newestFormat) continue;
        block->used = 0;
        m_free.push_back(block);
        m_freeCapacity += int32_t(block->data.size());
    }
    m_filled.clear();
    if (newestFormat) m_filled.push_back(newestFormat);
}

int32_t PcmBlockBuffer::freeCapacity() const {
    std::lock_guard lock(m_lock);
    return m_freeCapacity;
}

// Changes when the reader reaches a format change, not when the writer commits it.
uint32_t PcmBlockBuffer::bytesPerSecond() const {
    std::lock_guard lock(m_lock);
    return m_bytesPerSecond;
}

void PcmBlockBuffer::setBytesPerSecond(uint32_t bytesPerSecond) {
    std::lock_guard lock(m_lock);
    m_bytesPerSecond = bytesPerSecond;
}

}  // namespace coreplayer

#pragma once
// Decoded sound on its way from the audio thread to the sound output: a fixed set of
// blocks, each holding PCM, a gap (silence until the next block's time) or a format
// change. The audio thread borrows one block at a time (`acquireWriteBlock`) and
// commits it; the sound output reads filled blocks in order.
//
// Free capacity is the sum of the free blocks' capacities minus one block: the last
// free block is never lent, so with one free block left the audio thread waits.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace coreplayer {

class DecoderListener;

class PcmBlockBuffer {
public:
    PcmBlockBuffer(DecoderListener* listener, uint32_t blockCount, uint32_t blockBytes);
    PcmBlockBuffer(const PcmBlockBuffer&) = delete;
    PcmBlockBuffer& operator=(const PcmBlockBuffer&) = delete;

    // Lends a block: `data` receives its free space; the result is its size in bytes, 0
    // when a block is already lent or fewer than two are free.
    uint32_t acquireWriteBlock(uint8_t*& data);
    void commitPcm(uint32_t timestamp, uint32_t bytes);
    void commitGap(uint32_t timestamp);
    void commitFormat(uint32_t timestamp, uint32_t sampleRate, uint8_t channels, uint8_t bytesPerSample);
    // Copies up to `length` bytes; `timestamp` receives the time of the first byte.
    uint32_t read(uint8_t* buffer, uint32_t length, uint32_t& timestamp);
    // Empties the buffer except the newest format block.
    void reset();

    int32_t freeCapacity() const;
    uint32_t bytesPerSecond() const;
    void setBytesPerSecond(uint32_t bytesPerSecond);

private:
    enum class Kind { kPcm, kGap, kFormat };
    struct Block {
        Kind kind = Kind::kPcm;
        uint32_t timestamp = 0;
        std::vector<uint8_t> data;
        uint32_t used = 0;
        uint32_t sampleRate = 0;
        uint8_t channels = 0;
        uint8_t bytesPerSample = 0;
    };

    Block* takeLent();
    void appendFilled(Block* block);
    void retire(Block* block);

    DecoderListener* m_listener;
    mutable std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::vector<Block*> m_free;
    std::deque<Block*> m_filled;
    int32_t m_freeCapacity = 0;
    uint32_t m_readOffset = 0;
    uint32_t m_bytesPerSecond = 176400;
    Block* m_current = nullptr;
    bool m_lent = false;
};

}  // namespace coreplayer

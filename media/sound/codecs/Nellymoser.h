#pragma once
// The Nellymoser speech codec: every block of 256 mono 16-bit samples is coded into a
// 64-byte packet, whatever the sample rate.
//
// A packet is 512 bits, packed least significant first within each byte: 116 header bits
// (band 0's gain in 6 bits, then 22 gain steps of 5 bits) and, for each half of 128
// samples, 198 detail bits (the coefficients' level indices, then zero padding). A block is
// transformed as two halves, each giving 128 MDCT coefficients of which the first 124 are
// coded; the last 4 decode as zero. Each handle carries 64 floats of transform state from
// one half to the next, so consecutive blocks of a sound go through the same handle.
//
// Reads and writes stay inside `packet[0, packetLength)`: a position that reaches the
// length wraps to the start.

#include <cstdint>

namespace coreplayer {

inline constexpr int kNellymoserBlockSamples = 256;
inline constexpr int kNellymoserPacketBytes = 64;
inline constexpr int kNellymoserBands = 23;
inline constexpr int kNellymoserCodedCoefficients = 124;
inline constexpr int kNellymoserDetailBits = 198;

enum NellymoserError : int {
    kNellymoserOk = 0,
    kNellymoserNoMemory = 6000,
    kNellymoserBadHandle = 6100,
    kNellymoserNotEncoder = 6110,
    kNellymoserNotDecoder = 6115,
    kNellymoserNoPcm = 6125,
    kNellymoserNoPacket = 6130,
    kNellymoserBadReadBit = 6135,
    kNellymoserBadWriteBit = 6140,
    kNellymoserBadReadByte = 6145,
    kNellymoserBadWriteByte = 6150,
    kNellymoserNoDescriptor = 6170,
};

struct NellymoserHandle {
    static constexpr uint16_t kMagic = 0xFACE;
    static constexpr uint8_t kEncoder = 10;
    static constexpr uint8_t kDecoder = 11;

    uint16_t magic = 0;
    uint8_t kind = 0;
    // The folded overlap of the previous half.
    float* state = nullptr;
};

// The caller's descriptor for one call.
struct NellymoserBuffers {
    int16_t* pcm = nullptr;
    uint16_t pcmCount = 0;
    uint8_t* packet = nullptr;
    uint16_t packetLength = 0;
    uint16_t readByte = 0;
    uint8_t readBit = 0;
    uint16_t writeByte = 0;
    uint8_t writeBit = 0;
};

// Each takes the address of the caller's handle pointer; destroy clears the handle's
// magic and kind before freeing it and sets the caller's pointer to null.
int nellymoserEncoderCreate(NellymoserHandle** handle);
int nellymoserEncoderDestroy(NellymoserHandle** handle);
int nellymoserDecoderCreate(NellymoserHandle** handle);
int nellymoserDecoderDestroy(NellymoserHandle** handle);

// Reads 256 samples from `pcm` and writes one packet (512 bits) at the write position.
int nellymoserEncodeBlock(NellymoserHandle* handle, NellymoserBuffers* buffers);
// Reads one packet at the read position, writes 256 samples to `pcm` and sets
// `pcmCount` to 256.
int nellymoserDecodeBlock(NellymoserHandle* handle, NellymoserBuffers* buffers);

// The bits of each of the 124 coded coefficients (0..6) for their band gains, so that
// they fill `targetBits`; returns the padding bits left over.
int nellymoserBitAllocation(const float* gains, int targetBits, int* bits);

}  // namespace coreplayer

#include "media/sound/codecs/Nellymoser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/math/NumberHelpers.h"
#include "base/platform/PlatformTimer.h"
#include "base/vmpi/ClockSource.h"
#include "media/sound/SoundDecoders.h"
#include "tests/player/SoundFixtures.h"

using namespace coreplayer;

namespace {

constexpr int kBlock = kNellymoserBlockSamples;
constexpr int kPacket = kNellymoserPacketBytes;

struct BlockDecoder {
    BlockDecoder() { EXPECT_EQ(nellymoserDecoderCreate(&handle), kNellymoserOk); }
    ~BlockDecoder() { nellymoserDecoderDestroy(&handle); }
    // Decodes every whole packet of the stream, one after the other.
    std::vector<int16_t> decode(const std::vector<uint8_t>& stream) {
        std::vector<int16_t> out;
        for (size_t at = 0; at + kPacket <= stream.size(); at += kPacket) {
            int16_t pcm[kBlock];
            NellymoserBuffers buffers;
            buffers.pcm = pcm;
            buffers.packet = const_cast<uint8_t*>(stream.data() + at);
            buffers.packetLength = kPacket;
            EXPECT_EQ(nellymoserDecodeBlock(handle, &buffers), kNellymoserOk);
            EXPECT_EQ(buffers.pcmCount, kBlock);
            out.insert(out.end(), pcm, pcm + kBlock);
        }
        return out;
    }
    NellymoserHandle* handle = nullptr;
};

struct BlockEncoder {
    BlockEncoder() { EXPECT_EQ(nellymoserEncoderCreate(&handle), kNellymoserOk); }
    ~BlockEncoder() { nellymoserEncoderDestroy(&handle); }
    std::vector<uint8_t> encode(std::vector<int16_t> samples) {
        samples.resize((samples.size() + kBlock - 1) / kBlock * kBlock);
        std::vector<uint8_t> stream(samples.size() / kBlock * kPacket);
        for (size_t block = 0; block < samples.size() / kBlock; ++block) {
            NellymoserBuffers buffers;
            buffers.pcm = samples.data() + block * kBlock;
            buffers.packet = stream.data() + block * kPacket;
            buffers.packetLength = kPacket;
            EXPECT_EQ(nellymoserEncodeBlock(handle, &buffers), kNellymoserOk);
            EXPECT_EQ(buffers.writeByte, 0);
            EXPECT_EQ(buffers.writeBit, 0);
        }
        return stream;
    }
    NellymoserHandle* handle = nullptr;
};

// The sign of the noise that fills coefficients without bits follows the millisecond
// clock: this moves a virtual clock on until the sign is the one asked for.
void moveClockToNellymoserNoiseSign(Zunder::VirtualClock& clock, bool negative) {
    while ((Zunder::hashNoise32(int32_t(Zunder::platformTimerMillis())) <= 16384) != negative)
        clock.advance(1'000'000);
}

// A voiced sound: harmonics of f0 falling as 1/h up to half the rate, over a little noise.
std::vector<int16_t> nellymoserVoice(double f0, int rate, int samples, uint32_t seed = 1) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 150);
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        double s = noise(random);
        for (int h = 1; h * f0 < rate / 2.0; ++h)
            s += 3000.0 / h * std::sin(2 * M_PI * h * f0 * i / rate + h);
        out[size_t(i)] = int16_t(std::lrint(s));
    }
    return out;
}

std::string nellymoserStreamPath(const std::string& name) {
    return std::string(NELLYMOSER_STREAMS_DIR) + "/" + name;
}

// Streams from another encoder decode to that encoder's own decoding within one unit in
// every block whose coefficients all received bits. Blocks with noise-filled
// coefficients are told apart by decoding the stream under both noise signs.
TEST(Nellymoser, DecodesOracleStreamsToTheOraclesSamples) {
    const char* const names[] = {"noise8000", "noise11025", "tone16000", "tone22050", "tone44100"};
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
    for (const char* name : names) {
        const std::vector<uint8_t> stream =
            soundfixtures::readBytes(nellymoserStreamPath(std::string(name) + ".raw"));
        const std::vector<int16_t> oracle =
            soundfixtures::readSamples(nellymoserStreamPath(std::string(name) + ".pcm"));
        ASSERT_EQ(stream.size(), 13u * kPacket) << name;
        ASSERT_EQ(oracle.size(), 13u * kBlock) << name;
        moveClockToNellymoserNoiseSign(clock, true);
        const std::vector<int16_t> negative = BlockDecoder().decode(stream);
        moveClockToNellymoserNoiseSign(clock, false);
        const std::vector<int16_t> positive = BlockDecoder().decode(stream);
        ASSERT_EQ(negative.size(), oracle.size()) << name;
        int blocksWithoutNoise = 0;
        for (size_t block = 0; block < oracle.size() / kBlock; ++block) {
            const auto from = ptrdiff_t(block * kBlock);
            if (!std::equal(negative.begin() + from, negative.begin() + from + kBlock,
                            positive.begin() + from))
                continue;
            ++blocksWithoutNoise;
            for (size_t i = block * kBlock; i < (block + 1) * kBlock; ++i)
                ASSERT_LE(std::abs(negative[i] - oracle[i]), 1) << name << " sample " << i;
        }
        EXPECT_GE(blocksWithoutNoise, 4) << name;
    }
}

// The blocks with noise stay near the oracle: the difference is the noise floor of the
// coefficients without bits, far below the signal.
TEST(Nellymoser, NoiseFilledBlocksStayNearTheOracle) {
    for (const char* name : {"noise8000", "tone16000", "tone44100"}) {
        const std::vector<uint8_t> stream =
            soundfixtures::readBytes(nellymoserStreamPath(std::string(name) + ".raw"));
        const std::vector<int16_t> oracle =
            soundfixtures::readSamples(nellymoserStreamPath(std::string(name) + ".pcm"));
        const std::vector<int16_t> ours = BlockDecoder().decode(stream);
        ASSERT_EQ(ours.size(), oracle.size());
        double signal = 0, error = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            signal += double(oracle[i]) * oracle[i];
            error += double(ours[i] - oracle[i]) * (ours[i] - oracle[i]);
        }
        EXPECT_GT(10 * std::log10(signal / error), 20) << name;
    }
}

// Our encoder's stream decodes to the input delayed by half a block, at every movie rate;
// silence gives the bottom gains and decodes to near-silence.
TEST(Nellymoser, EncodedSoundDecodesToItsInputHalfABlockLate) {
    for (const int rate : {5512, 8000, 11025, 16000, 22050, 44100}) {
        const std::vector<int16_t> input = nellymoserVoice(140, rate, 20 * kBlock);
        const std::vector<int16_t> output = BlockDecoder().decode(BlockEncoder().encode(input));
        ASSERT_EQ(output.size(), input.size());
        double signal = 0, error = 0;
        for (size_t i = 2 * kBlock; i < input.size(); ++i) {
            signal += double(input[i - 128]) * input[i - 128];
            error += double(output[i] - input[i - 128]) * (output[i] - input[i - 128]);
        }
        EXPECT_GT(10 * std::log10(signal / error), 12) << rate << " Hz";
    }
    const std::vector<uint8_t> silence = BlockEncoder().encode(std::vector<int16_t>(4 * kBlock, 0));
    for (size_t at = 0; at < silence.size(); at += kPacket)
        EXPECT_EQ(silence[at] & 0x3f, 0) << "band 0's least gain";
    for (int16_t sample : BlockDecoder().decode(silence)) ASSERT_LE(std::abs(sample), 8);
}

// A packet may start anywhere in the caller's buffer: reading and writing wrap at the
// packet length and come back to where they began after 512 bits.
TEST(Nellymoser, PositionsWrapAtThePacketLength) {
    const std::vector<int16_t> input = nellymoserVoice(200, 8000, kBlock);
    std::vector<uint8_t> plain(kPacket), shifted(kPacket);
    {
        BlockEncoder encoder;
        NellymoserBuffers buffers;
        buffers.pcm = const_cast<int16_t*>(input.data());
        buffers.packet = plain.data();
        buffers.packetLength = kPacket;
        ASSERT_EQ(nellymoserEncodeBlock(encoder.handle, &buffers), kNellymoserOk);
    }
    struct Case {
        uint16_t byte;
        uint8_t bit;
    };
    for (const Case c : {Case{0, 5}, {10, 3}, {63, 7}}) {
        BlockEncoder encoder;
        NellymoserBuffers buffers;
        buffers.pcm = const_cast<int16_t*>(input.data());
        buffers.packet = shifted.data();
        buffers.packetLength = kPacket;
        buffers.writeByte = c.byte;
        buffers.writeBit = c.bit;
        ASSERT_EQ(nellymoserEncodeBlock(encoder.handle, &buffers), kNellymoserOk);
        EXPECT_EQ(buffers.writeByte, c.byte);
        EXPECT_EQ(buffers.writeBit, c.bit);
        // Bit k of the packet sits at bit (start + k) mod 512 of the buffer.
        const int start = c.byte * 8 + c.bit;
        for (int k = 0; k < 512; ++k) {
            const int at = (start + k) % 512;
            ASSERT_EQ((shifted[size_t(at / 8)] >> (at % 8)) & 1, (plain[size_t(k / 8)] >> (k % 8)) & 1) << k;
        }
        Zunder::VirtualClock clock;
        Zunder::ScopedClockSource useClock{clock};
        int16_t fromPlain[kBlock], fromShifted[kBlock];
        BlockDecoder plainDecoder, shiftedDecoder;
        NellymoserBuffers read;
        read.pcm = fromPlain;
        read.packet = plain.data();
        read.packetLength = kPacket;
        ASSERT_EQ(nellymoserDecodeBlock(plainDecoder.handle, &read), kNellymoserOk);
        read.pcm = fromShifted;
        read.packet = shifted.data();
        read.readByte = c.byte;
        read.readBit = c.bit;
        ASSERT_EQ(nellymoserDecodeBlock(shiftedDecoder.handle, &read), kNellymoserOk);
        EXPECT_EQ(read.readByte, c.byte);
        EXPECT_EQ(read.readBit, c.bit);
        EXPECT_TRUE(std::equal(fromPlain, fromPlain + kBlock, fromShifted));
    }
}

// Each check in its order: the first failing one gives the code.
TEST(Nellymoser, CallsAreCheckedInOrder) {
    BlockEncoder encoder;
    BlockDecoder decoder;
    int16_t pcm[kBlock] = {};
    uint8_t packet[kPacket] = {};
    NellymoserHandle copy = *decoder.handle;
    copy.magic = 0;
    struct Case {
        const char* what;
        NellymoserHandle* handle;
        bool encode;
        void (*change)(NellymoserBuffers&);
        bool noDescriptor;
        int code;
    };
    const Case cases[] = {
        {"null handle", nullptr, false, [](NellymoserBuffers&) {}, false, kNellymoserBadHandle},
        {"wrong magic", &copy, false, [](NellymoserBuffers&) {}, false, kNellymoserBadHandle},
        {"decoder to encode", decoder.handle, true, [](NellymoserBuffers&) {}, true, kNellymoserNotEncoder},
        {"encoder to decode", encoder.handle, false, [](NellymoserBuffers&) {}, true, kNellymoserNotDecoder},
        {"no descriptor", decoder.handle, false, [](NellymoserBuffers&) {}, true, kNellymoserNoDescriptor},
        {"no packet before no pcm", decoder.handle, false,
         [](NellymoserBuffers& b) { b.packet = nullptr, b.pcm = nullptr; }, false, kNellymoserNoPacket},
        {"no pcm", encoder.handle, true, [](NellymoserBuffers& b) { b.pcm = nullptr; }, false,
         kNellymoserNoPcm},
        {"read byte before write byte", decoder.handle, false,
         [](NellymoserBuffers& b) { b.readByte = 64, b.writeByte = 64, b.readBit = 8; }, false,
         kNellymoserBadReadByte},
        {"write byte before bits", encoder.handle, true,
         [](NellymoserBuffers& b) { b.writeByte = 64, b.readBit = 8; }, false, kNellymoserBadWriteByte},
        {"empty packet", decoder.handle, false, [](NellymoserBuffers& b) { b.packetLength = 0; }, false,
         kNellymoserBadReadByte},
        {"read bit", decoder.handle, false, [](NellymoserBuffers& b) { b.readBit = 8, b.writeBit = 8; },
         false, kNellymoserBadReadBit},
        {"write bit", encoder.handle, true, [](NellymoserBuffers& b) { b.writeBit = 9; }, false,
         kNellymoserBadWriteBit},
    };
    for (const Case& c : cases) {
        NellymoserBuffers buffers;
        buffers.pcm = pcm;
        buffers.packet = packet;
        buffers.packetLength = kPacket;
        c.change(buffers);
        NellymoserBuffers* descriptor = c.noDescriptor ? nullptr : &buffers;
        const int code = c.encode ? nellymoserEncodeBlock(c.handle, descriptor)
                                  : nellymoserDecodeBlock(c.handle, descriptor);
        EXPECT_EQ(code, c.code) << c.what;
    }
    EXPECT_EQ(nellymoserEncoderDestroy(&decoder.handle), kNellymoserNotEncoder);
    EXPECT_EQ(nellymoserDecoderDestroy(&decoder.handle), kNellymoserOk);
    EXPECT_EQ(decoder.handle, nullptr);
    NellymoserBuffers buffers;
    buffers.pcm = pcm;
    buffers.packet = packet;
    buffers.packetLength = kPacket;
    EXPECT_EQ(nellymoserDecodeBlock(decoder.handle, &buffers), kNellymoserBadHandle) << "after destroy";
    EXPECT_EQ(nellymoserDecoderDestroy(&decoder.handle), kNellymoserBadHandle);
    EXPECT_EQ(nellymoserDecoderCreate(nullptr), kNellymoserNoDescriptor);
}

// Packs values least significant first, as a packet holds them.
struct PacketBits {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kPacket);
    int at = 0;
    void put(uint32_t value, int count) {
        for (int i = 0; i < count; ++i, ++at)
            bytes[size_t(at / 8)] |= uint8_t(((value >> i) & 1) << (at % 8));
    }
};

// Gains near the top of the tables take the output past 16 bits: it saturates instead of
// wrapping. Gains beyond the float range (every index at its top) give silence, not
// whatever a NaN would convert to.
TEST(Nellymoser, LoudBlocksSaturateAndOverflowingOnesAreSilent) {
    PacketBits loud;
    loud.put(63, 6);
    for (int band = 1; band < kNellymoserBands; ++band) loud.put(19, 5);  // a step of +696
    std::mt19937 random(3);
    while (loud.at < 512) loud.put(random() & 1, 1);
    std::vector<uint8_t> twice = loud.bytes;
    twice.insert(twice.end(), loud.bytes.begin(), loud.bytes.end());
    const std::vector<int16_t> out = BlockDecoder().decode(twice);
    int top = 0, bottom = 0, between = 0;
    // The second block: the first fades in from the empty overlap.
    for (size_t i = kBlock; i < out.size(); ++i) {
        const int16_t sample = out[i];
        top += sample == 32767;
        bottom += sample == -32768;
        between += std::abs(sample) < 16384;
    }
    EXPECT_GT(top, 50);
    EXPECT_GT(bottom, 50);
    EXPECT_LT(between, 40) << "a wrapped sample lands anywhere";
    for (int16_t sample : BlockDecoder().decode(std::vector<uint8_t>(2 * kPacket, 0xff)))
        ASSERT_EQ(sample, 0);
}

// Whatever the gains, the allocation fills the detail bits exactly with coefficient
// bits of at most 6 and padding.
TEST(Nellymoser, BitAllocationFillsTheDetailBits) {
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        float gains[kNellymoserCodedCoefficients];
        std::uniform_int_distribution<int> spread(0, round % 2 ? 40000 : 4000);
        const int base = 3134 + round * 50;
        for (float& g : gains) g = float(base + spread(random) - (round % 3 ? 0 : 20000));
        int bits[kNellymoserCodedCoefficients];
        const int padding = nellymoserBitAllocation(gains, kNellymoserDetailBits, bits);
        int total = 0;
        for (int b : bits) {
            ASSERT_GE(b, 0);
            ASSERT_LE(b, 6);
            total += b;
        }
        EXPECT_GE(padding, 0) << round;
        EXPECT_EQ(total + padding, kNellymoserDetailBits) << round;
    }
}

SoundRecord nellymoserRecord(const std::vector<uint8_t>& bytes) {
    return soundfixtures::recordOf(soundFormat(kSoundNellymoser, 1, true, false), bytes);
}

// The sound decoder gives the codec's blocks in order; a block that is not all there
// ends the sound, and whole blocks that are skipped are not decoded (the next block
// starts from an empty overlap, as a fresh decoder does).
TEST(NellymoserSoundDecoder, PlaysWholeBlocksAndSkipsWithoutDecoding) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
    std::vector<uint8_t> bytes = BlockEncoder().encode(nellymoserVoice(150, 11025, 6 * kBlock));
    const std::vector<int16_t> all = BlockDecoder().decode(bytes);
    bytes.resize(bytes.size() - 10);
    SoundRecord record = nellymoserRecord(bytes);
    {
        auto decoder = createSoundDecoder(kSoundNellymoser << 4);
        ASSERT_TRUE(decoder);
        decoder->setup(&record, true, 0);
        std::vector<int16_t> out(8 * kBlock, 0x7777);
        EXPECT_EQ(decoder->decompress(out.data(), 100, 0), 100);
        EXPECT_EQ(decoder->decompress(out.data() + 100, 8 * kBlock - 100, 0), 5 * kBlock - 100)
            << "the sixth block is cut short";
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 5 * kBlock, all.begin()));
        EXPECT_EQ(out[5 * kBlock], 0x7777) << "nothing is written beyond what was reported";
        EXPECT_EQ(decoder->decompress(out.data(), 10, 0), 0);
    }
    struct Case {
        int32_t skip;
        int32_t freshFrom;  // the block a fresh decoder starts at, or -1 to compare with all
    };
    for (const Case c : {Case{100, -1}, {kBlock, 1}, {2 * kBlock, 2}, {2 * kBlock + 30, 2}}) {
        NellymoserSoundDecoder decoder;
        decoder.setup(&record, true, 0);
        EXPECT_EQ(decoder.decompress(nullptr, c.skip, 0), c.skip);
        std::vector<int16_t> out(200);
        ASSERT_EQ(decoder.decompress(out.data(), 200, 0), 200);
        std::vector<int16_t> expected(all.begin() + c.skip, all.begin() + c.skip + 200);
        if (c.freshFrom >= 0) {
            const std::vector<uint8_t> rest(bytes.begin() + c.freshFrom * kPacket, bytes.end());
            const std::vector<int16_t> fresh = BlockDecoder().decode(rest);
            const int32_t at = c.skip - c.freshFrom * kBlock;
            expected.assign(fresh.begin() + at, fresh.begin() + at + 200);
        }
        EXPECT_EQ(out, expected) << "skip " << c.skip;
    }
}

// A stream hands its packets over one by one (setup without reset): the blocks carry
// their overlap on, and frames left in a block are heard before the next packet's.
TEST(NellymoserSoundDecoder, StreamPacketsContinueOneAnother) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
    const std::vector<uint8_t> bytes = BlockEncoder().encode(nellymoserVoice(120, 22050, 4 * kBlock));
    const std::vector<int16_t> all = BlockDecoder().decode(bytes);
    const std::vector<uint8_t> first(bytes.begin(), bytes.begin() + 3 * kPacket);
    const std::vector<uint8_t> second(bytes.begin() + 3 * kPacket, bytes.end());
    SoundRecord record = nellymoserRecord(first);
    NellymoserSoundDecoder decoder;
    decoder.setup(&record, true, 0);
    std::vector<int16_t> out(4 * kBlock);
    ASSERT_EQ(decoder.decompress(out.data(), 700, 0), 700);
    record = nellymoserRecord(second);
    decoder.setup(&record, false, 0);
    ASSERT_EQ(decoder.decompress(out.data() + 700, 4 * kBlock - 700, 0), 4 * kBlock - 700);
    EXPECT_EQ(out, all);
    decoder.setup(&record, true, 0);
    ASSERT_EQ(decoder.decompress(out.data(), kBlock, 0), kBlock);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + kBlock, BlockDecoder().decode(second).begin()))
        << "a reset starts over from an empty overlap";
}

}  // namespace

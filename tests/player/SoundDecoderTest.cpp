/*
 * Checks the sound decoders against expected values worked out here and against references made by
 * sox and the Speex library. The pattern shared by the decoder tests is to build encoded bytes in
 * memory, wrap them in a SoundRecord, call setup and then pull frames with decompress, comparing
 * both the samples and the returned frame counts. The record holds only a pointer to the bytes, so
 * the byte vector has to outlive the decoding. A null output pointer asks a decoder to skip
 * frames, and a return value below the request means the data has ended. The G.711 concealer is
 * driven directly, frame by frame, against a tone scaled by a model of the expected gain.
 */
#include "media/sound/SoundDecoder.h"

#include <gtest/gtest.h>
#include <speex/speex.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media/sound/SoundDecoders.h"
#include "media/sound/codecs/G711.h"
#include "tests/player/SoundFixtures.h"

using namespace coreplayer;

namespace {

using soundfixtures::adpcmStream;
using soundfixtures::recordOf;
using soundfixtures::SoundBitWriter;

// The codec number sits above the low four bits of the format word. The factory takes the bare
// codec only, so the same codec with any of the bits of 0x3 set must give null.
TEST(SoundDecoderFactory, MakesADecoderOnlyForTheCodecsBuiltHere) {
    for (uint32_t codec = 0; codec < 20; ++codec) {
        const bool built = codec <= 8 || codec == 11 || codec == 16;
        EXPECT_EQ(createSoundDecoder(codec << 4) != nullptr, built) << "codec " << codec;
        EXPECT_EQ(createSoundDecoder(codec << 4 | 0x3), nullptr) << "codec " << codec << " with flags";
    }
    SoundDecoderCache cache;
    // The second argument decides whether a missing decoder is made. With false the cache only
    // looks up, which is how the later calls prove that an earlier decoder is being shared.
    SoundDecoder* nellymoser = cache.get(kSoundNellymoser << 4, true);
    ASSERT_NE(nellymoser, nullptr);
    EXPECT_EQ(cache.get(kSoundNellymoser8k << 4, false), nellymoser) << "one decoder for codecs 4 to 6";
    EXPECT_EQ(cache.get(kSoundAac << 4, true), nullptr);
    // Unlike the factory, the cache is given a full format word here, with rate, sample size and
    // channel bits set. The lookup below, with those bits clear and the other PCM codec, must
    // still find this decoder.
    SoundDecoder* pcm = cache.get(soundFormat(kSoundPcmNative, 3, true, true), true);
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(cache.get(kSoundPcmLittleEndian << 4, false), pcm);
    // ADPCM has not been asked for yet, so a lookup without creation finds nothing even though the
    // codec is one that can be built.
    EXPECT_EQ(cache.get(kSoundAdpcm << 4, false), nullptr);
}

TEST(PcmSoundDecoder, StopsAtTheEndOfTruncatedData) {
    // 10 whole stereo 16-bit frames and half of another; the record claims 100.
    const std::vector<uint8_t> bytes(42, 0x11);
    // Every byte is 0x11, so a sample reads as 0x1111 in either byte order and both codecs can
    // share the same expectations.
    for (uint32_t codec : {kSoundPcmNative, kSoundPcmLittleEndian}) {
        SoundRecord rec = recordOf(soundFormat(codec, 3, true, true), bytes, 100);
        auto decoder = createSoundDecoder(codec << 4);
        decoder->setup(&rec, true, 0);
        std::vector<int16_t> out(2 * 64, 0);
        // Both calls write from the start of out. The first takes 4 of the 10 whole frames; the
        // second gets the remaining 6, which fill samples 0 to 11, so out[12] must keep its
        // initial zero.
        EXPECT_EQ(decoder->decompress(out.data(), 4, 0), 4);
        EXPECT_EQ(decoder->decompress(out.data(), 64, 0), 6);
        EXPECT_EQ(out[11], 0x1111);
        EXPECT_EQ(out[12], 0) << "nothing is written beyond what was reported";
        EXPECT_EQ(decoder->decompress(out.data(), 64, 0), 0);
    }
}

TEST(AdpcmSoundDecoder, SkippingGivesTheFramesThatDecodingGives) {
    // A packet holds 4096 frames, so this gives three full packets and a partial one, with headers
    // at frames 0, 4096, 8192 and 12288. The furthest read below ends at 10 + 9000 + 2000 = 11010,
    // inside the stream.
    const int32_t total = 3 * 4096 + 1000;
    for (int codeSize = 2; codeSize <= 5; ++codeSize)
        for (bool stereo : {false, true}) {
            const int channels = stereo ? 2 : 1;
            const std::vector<uint8_t> bytes = adpcmStream(codeSize, stereo, total);
            const uint32_t format = soundFormat(kSoundAdpcm, 2, true, stereo);
            SoundRecord rec = recordOf(format, bytes);
            AdpcmSoundDecoder reference;
            reference.setup(&rec, true, 0);
            std::vector<int16_t> all(size_t(total) * channels);
            ASSERT_EQ(reference.decompress(all.data(), total, 0), total);
            // Starting at 10 makes the skip begin in the middle of a packet with predictor state
            // already built up. The skips land just before, on and just after the header at frame
            // 4096, and 9000 passes two headers.
            for (int32_t first : {0, 10})
                for (int32_t skip : {1, 4095, 4096, 4097, 5000, 9000}) {
                    AdpcmSoundDecoder decoder;
                    decoder.setup(&rec, true, 0);
                    std::vector<int16_t> out(size_t(total) * channels);
                    if (first) decoder.decompress(out.data(), first, 0);
                    // ADPCM codes depend on the samples before them, so a skip has to leave the
                    // same state as decoding would. An error there shows up in the frames compared
                    // below.
                    EXPECT_EQ(decoder.decompress(nullptr, skip, 0), skip);
                    const int32_t rest = 2000;
                    EXPECT_EQ(decoder.decompress(out.data(), rest, 0), rest);
                    // The reference holds interleaved samples, so the frame offset is scaled by
                    // the channel count. After 10 frames and a skip of 4097 in stereo, the
                    // comparison starts at sample 8214.
                    const auto from = all.begin() + ptrdiff_t(first + skip) * channels;
                    EXPECT_TRUE(std::equal(from, from + rest * channels, out.begin()))
                        << "code size " << codeSize << " stereo " << stereo << " first " << first << " skip "
                        << skip;
                }
        }
}

TEST(AdpcmSoundDecoder, TruncatedDataEndsInSilenceAndThenNothing) {
    const std::vector<uint8_t> whole = adpcmStream(4, true, 500);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 101);
    SoundRecord rec = recordOf(soundFormat(kSoundAdpcm, 2, true, true), cut);
    AdpcmSoundDecoder decoder;
    decoder.setup(&rec, true, 0);
    // The buffer starts at 7 so that the silence has to be written by the decoder and cannot be
    // left over from initialisation.
    std::vector<int16_t> out(2 * 500, 7);
    EXPECT_EQ(decoder.decompress(out.data(), 500, 0), 500);
    // 2 + 44 bits of packet header, then 8 bits per frame.
    const int32_t decoded = 1 + (101 * 8 - 46) / 8;
    // The 101 bytes hold 808 bits; less the 46 of the header, 762 remain, enough for 95 whole
    // frames. With the frame stored in the header itself that makes 96, so samples from index 192
    // on must be zero.
    EXPECT_TRUE(std::all_of(out.begin() + decoded * 2, out.end(), [](int16_t s) { return s == 0; }));
    // The call that reached the end was padded to its full length, but later calls report 0, for
    // skipping as well as for decoding.
    EXPECT_EQ(decoder.decompress(out.data(), 10, 0), 0);
    EXPECT_EQ(decoder.decompress(nullptr, 10000, 0), 0);
}

// IMA ADPCM blocks as sox writes them, each replayed as one SWF ADPCM packet.
TEST(AdpcmSoundDecoder, FourBitCodesDecodeLikeTheImaReference) {
    SKIP_WITHOUT_TOOL("sox");
    const std::string base = soundfixtures::path("ima." + std::to_string(getpid()));
    // The middle step encodes the tone to IMA ADPCM and the last one has sox decode its own file,
    // so the reference includes the coding loss and can be compared exactly. The -D option turns
    // off dither, which would add noise to the samples.
    ASSERT_TRUE(soundfixtures::run("sox -D -n -r 22050 -c 1 -b 16 " + base +
                                   ".wav synth 2 sine 100-6000 gain -6 && sox " + base +
                                   ".wav -e ima-adpcm " + base + ".ima.wav && sox " + base +
                                   ".ima.wav -t raw -e signed -b 16 " + base + ".raw"));
    const std::vector<uint8_t> wav = soundfixtures::readBytes(base + ".ima.wav");
    const std::vector<int16_t> reference = soundfixtures::readSamples(base + ".raw");
    for (const char* suffix : {".wav", ".ima.wav", ".raw"}) std::remove((base + suffix).c_str());
    // Walks the RIFF chunks from offset 12, past the file header, and returns the offset of the
    // chunk's own 8-byte header, or the file size when it is absent. Chunks are padded to an even
    // length: a size of 3 advances by 8 + 3 + 1 = 12.
    auto find = [&](const char* id) {
        for (size_t p = 12; p + 8 <= wav.size();) {
            const uint32_t size =
                wav[p + 4] | wav[p + 5] << 8 | wav[p + 6] << 16 | uint32_t(wav[p + 7]) << 24;
            if (std::memcmp(&wav[p], id, 4) == 0) return p;
            p += 8 + size + (size & 1);
        }
        return wav.size();
    };
    const size_t fmt = find("fmt "), data = find("data");
    ASSERT_LT(data, wav.size());
    const size_t blockAlign = wav[fmt + 8 + 12] | wav[fmt + 8 + 13] << 8;
    // A mono block starts with 4 bytes that carry its first sample and the step index, and each
    // further byte holds two codes. A block of 256 bytes would give 252 * 2 + 1 = 505 samples.
    const size_t samplesPerBlock = (blockAlign - 4) * 2 + 1;
    // Only blocks that are whole in both the encoded file and the decoded reference are counted.
    const size_t blocks = std::min((wav.size() - data - 8) / blockAlign, reference.size() / samplesPerBlock);
    ASSERT_GT(blocks, 10u);
    size_t compared = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* block = &wav[data + 8 + b * blockAlign];
        // The packet header holds step indexes up to 63 only.
        if (block[2] > 63) continue;
        ++compared;
        SoundBitWriter w;
        // The two-bit field stores the code size less 2, so 2 selects four-bit codes.
        w.put(2, 2);
        // The block stores its first sample low byte first, while the packet takes it as one
        // 16-bit value, most significant bit first.
        w.put(uint32_t(block[0] | block[1] << 8), 16);
        w.put(block[2], 6);
        for (size_t i = 4; i < blockAlign; ++i) {
            // IMA blocks in a WAV file keep the earlier sample in the low half of the byte, so
            // that half has to be written first.
            w.put(block[i] & 0xF, 4);
            w.put(block[i] >> 4, 4);
        }
        SoundRecord rec = recordOf(soundFormat(kSoundAdpcm, 2, true, false), w.bytes);
        // Each block carries its own starting sample and step index, so a new decoder can replay
        // it without the blocks before it.
        AdpcmSoundDecoder decoder;
        decoder.setup(&rec, true, 0);
        std::vector<int16_t> out(samplesPerBlock);
        ASSERT_EQ(decoder.decompress(out.data(), int32_t(samplesPerBlock), 0), int32_t(samplesPerBlock));
        ASSERT_TRUE(std::equal(out.begin(), out.end(), reference.begin() + ptrdiff_t(b * samplesPerBlock)))
            << "block " << b;
    }
    // Blocks with a large step index are passed over, so this makes sure the test did not succeed
    // by comparing almost nothing.
    EXPECT_GE(compared, 10u);
}

TEST(G711Codec, MatchesTheSoxReferenceBothWays) {
    SKIP_WITHOUT_TOOL("sox");
    std::vector<int16_t> linear(65536);
    for (size_t i = 0; i < linear.size(); ++i) linear[i] = int16_t(int(i) - 32768);
    std::vector<uint8_t> codes(256);
    for (size_t i = 0; i < 256; ++i) codes[i] = uint8_t(i);
    const std::string base = soundfixtures::path("g711." + std::to_string(getpid()));
    soundfixtures::writeBytes(base + ".lin", linear.data(), linear.size() * 2);
    soundfixtures::writeBytes(base + ".codes", codes.data(), codes.size());
    struct Law {
        const char* encoding;
        uint8_t (*encode)(int16_t);
        int16_t (*decode)(uint8_t);
        // The reference rounds to the law's input precision where the codec truncates:
        // the two agree on the samples that need no rounding.
        int inputStep;
    };
    for (const Law& law :
         {Law{"a-law", linearToALaw, aLawToLinear, 8}, Law{"u-law", linearToMuLaw, muLawToLinear, 4}}) {
        const std::string raw = " -t raw -r 8000 -c 1 ";
        ASSERT_TRUE(soundfixtures::run("sox -D" + raw + "-e signed -b 16 " + base + ".lin" + raw + "-e " +
                                       law.encoding + " -b 8 " + base + ".enc"));
        ASSERT_TRUE(soundfixtures::run("sox -D" + raw + "-e " + law.encoding + " -b 8 " + base + ".codes" +
                                       raw + "-e signed -b 16 " + base + ".dec"));
        const std::vector<uint8_t> encoded = soundfixtures::readBytes(base + ".enc");
        const std::vector<int16_t> decoded = soundfixtures::readSamples(base + ".dec");
        ASSERT_EQ(encoded.size(), linear.size());
        ASSERT_EQ(decoded.size(), codes.size());
        // The first sample is -32768, a multiple of both 8 and 4, so stepping the index by
        // inputStep visits exactly the samples that are multiples of it.
        for (size_t i = 0; i < linear.size(); i += size_t(law.inputStep))
            ASSERT_EQ(law.encode(linear[i]), encoded[i]) << law.encoding << " of " << linear[i];
        for (size_t i = 0; i < codes.size(); ++i)
            ASSERT_EQ(law.decode(codes[i]), decoded[i]) << law.encoding << " code " << i;
    }
    for (const char* suffix : {".lin", ".codes", ".enc", ".dec"}) std::remove((base + suffix).c_str());
    // These fixed values hold without reference to sox. 32767 is not a multiple of 4, so the loop
    // above never checks it.
    EXPECT_EQ(linearToALaw(0), 0xD5);
    EXPECT_EQ(linearToMuLaw(0), 0xFF);
    EXPECT_EQ(linearToMuLaw(32767), 0x80);
    EXPECT_EQ(linearToMuLaw(-32768), 0x00);
}

constexpr int kFrame = 80;
// The period is a whole number of samples, so repeating the last pitch cycle continues the tone
// exactly. That lets the expected output be the tone itself times a gain.
constexpr double kPeriod = 40;
constexpr double kAmplitude = 10000;

int16_t tone(int64_t t) {
    return int16_t(std::lrint(kAmplitude * std::sin(2 * M_PI * double(t) / kPeriod)));
}

// The level a concealed or first good frame should have at sample i: lost frame j
// (from 1) and then the first good frame, as the fade and the cross-fade make it.
double expectedGain(int lost, int frameAfterGood, int i) {
    const int j = frameAfterGood;
    if (j <= lost) {
        if (j == 1) return 1.0;
        if (j >= 7) return 0.0;
        return 1.0 - 0.2 * (j - 2) - 0.1 * i / kFrame;
    }
    const int n = std::min(10 + 16 * (std::min(lost, 6) - 1), kFrame);
    // The level the concealed signal has reached when good data returns: 0.8 after two lost frames
    // and 0 from six on.
    const double g = std::max(0.0, 1.0 - 0.2 * (std::min(lost, 6) - 1));
    if (i >= n) return 1.0;
    // Counting from i + 1 brings the weight to exactly 1 at the last sample of the cross-fade.
    // Both signals are the same tone in phase, so their weighted sum reduces to a single gain.
    const double w = double(i + 1) / n;
    return w + g * (1 - w);
}

TEST(G711Concealer, LostFramesReplicateThePitchAndFadeOut) {
    // Seven losses are needed to reach the fully silent frame of the gain model.
    for (int lost = 1; lost <= 7; ++lost) {
        G711Concealer concealer(kFrame);
        std::vector<int16_t> ideal, output;
        int64_t t = 0;
        int16_t frame[kFrame];
        // Advances the time for good and lost frames alike and records what should be heard. For a
        // lost frame the samples left in frame are overwritten by concealFrame.
        auto good = [&](double gainOf(int, int, int), int index) {
            for (int i = 0; i < kFrame; ++i, ++t) {
                frame[i] = tone(t);
                ideal.push_back(int16_t(tone(t) * (gainOf ? gainOf(lost, index, i) : 1.0)));
            }
        };
        for (int f = 0; f < 20; ++f) {
            good(nullptr, 0);
            // The frame is rewritten in place with the concealer's delayed output, so it has to be
            // appended to output after this call.
            concealer.addGoodFrame(frame);
            output.insert(output.end(), frame, frame + kFrame);
        }
        for (int j = 1; j <= lost; ++j) {
            good(expectedGain, j);
            EXPECT_EQ(concealer.concealFrame(frame), kFrame);
            output.insert(output.end(), frame, frame + kFrame);
        }
        // An index one past the losses selects the cross-fade part of the gain model.
        good(expectedGain, lost + 1);
        concealer.addGoodFrame(frame);
        output.insert(output.end(), frame, frame + kFrame);
        EXPECT_EQ(concealer.erasedFrames(), 0);
        for (int i = 0; i < G711Concealer::kOutputDelay; ++i) EXPECT_EQ(output[size_t(i)], 0);
        // The output lags the input by kOutputDelay samples, so sample i is compared with the
        // ideal that much earlier. The tolerance allows for rounding in the concealer and
        // truncation in the ideal.
        for (size_t i = G711Concealer::kOutputDelay; i < output.size(); ++i)
            ASSERT_NEAR(output[i], ideal[i - G711Concealer::kOutputDelay], 4.0)
                << lost << " lost, sample " << i << " (frame " << i / kFrame << ")";
    }
}

TEST(G711SoundDecoder, DecodesThePacketAndConcealsWhenItRunsOut) {
    std::vector<uint8_t> packet(400);
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = linearToMuLaw(tone(int64_t(i)));
    SoundRecord rec = recordOf(soundFormat(kSoundMuLaw, 0, true, false), packet);
    auto decoder = createSoundDecoder(kSoundMuLaw << 4);
    decoder->setup(&rec, true, 0);
    std::vector<int16_t> out(1000);
    EXPECT_EQ(decoder->decompress(out.data(), 300, 0), 300);
    // Plain decoding is not shifted by the concealer's delay: sample 10 comes from byte 10.
    EXPECT_EQ(out[10], muLawToLinear(packet[10]));
    // Of 400 samples 100 are left, so the call returns short, and the next returns 0. Concealment
    // starts only when concealLoss is called.
    EXPECT_EQ(decoder->decompress(out.data(), 300, 0), 100);
    EXPECT_EQ(decoder->decompress(out.data(), 300, 0), 0);
    EXPECT_EQ(decoder->concealLoss(out.data(), 160), 160);
}

TEST(G711SoundDecoder, APacketLongerThanTheRingDecodesWhole) {
    std::vector<uint8_t> packet(3000);
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = linearToALaw(tone(int64_t(i)));
    SoundRecord rec = recordOf(soundFormat(kSoundALaw, 0, true, false), packet);
    auto decoder = createSoundDecoder(kSoundALaw << 4);
    decoder->setup(&rec, true, 0);
    std::vector<int16_t> out(4000);
    EXPECT_EQ(decoder->decompress(out.data(), 1000, 0), 1000);
    // Asks for more than the 2000 samples left; out has room for the whole request of 1000 + 3000.
    EXPECT_EQ(decoder->decompress(out.data() + 1000, 3000, 0), 2000);
    for (size_t i = 0; i < packet.size(); ++i) ASSERT_EQ(out[i], aLawToLinear(packet[i])) << i;
}

// One packet of wideband frames of a tone, as the microphone's encoder writes them.
std::vector<uint8_t> speexPacket(int frames) {
    // The frames are written to one bit buffer without a reset in between, so they lie back to
    // back and need not start on byte boundaries.
    void* encoder = speex_encoder_init(&speex_wb_mode);
    int quality = 8;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    SpeexBits bits;
    speex_bits_init(&bits);
    int16_t frame[320];
    for (int f = 0; f < frames; ++f) {
        // The phase runs on across frames of 320 samples, and halving gives an amplitude of 5000.
        for (int i = 0; i < 320; ++i) frame[i] = int16_t(tone(f * 320 + i) / 2);
        speex_encode_int(encoder, frame, &bits);
    }
    std::vector<uint8_t> packet(size_t(speex_bits_nbytes(&bits)));
    // Trims the vector to the number of bytes really written.
    packet.resize(
        size_t(speex_bits_write(&bits, reinterpret_cast<char*>(packet.data()), int(packet.size()))));
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    return packet;
}

TEST(SpeexSoundDecoder, DecodesFramesAndDropsBitsBeyondTheLimit) {
    struct Case {
        int frames;
        int32_t afterwards;
    };
    for (const Case c : {Case{10, 320}, Case{25, 0}}) {
        const std::vector<uint8_t> packet = speexPacket(c.frames);
        // Guards the test's own premise: the 25-frame packet must exceed the pending limit by more
        // than 600 bits, and the 10-frame packet must not.
        ASSERT_EQ(packet.size() * 8 > size_t(SpeexSoundDecoder::kMaxPendingBits) + 600, c.frames == 25);
        SoundRecord rec = recordOf(soundFormat(kSoundSpeex, 1, true, false), packet);
        auto decoder = createSoundDecoder(kSoundSpeex << 4);
        // Handed over as a stream's packet, as the live output does.
        decoder->setup(&rec, false, 0);
        std::vector<int16_t> out(320 * 30);
        ASSERT_EQ(decoder->decompress(out.data(), 320, 0), 320);
        // With the record emptied, further frames can only come from bits the decoder kept from
        // the first call. The short packet still has some, while the long one lost its remainder.
        rec.data = nullptr;
        rec.dataLength = 0;
        EXPECT_EQ(decoder->decompress(out.data(), 320, 0), c.afterwards) << c.frames << " frames";
        // Concealment is produced in whole frames, so a request for 400 gives 320.
        EXPECT_EQ(decoder->concealLoss(out.data(), 400), 320);
    }
    const std::vector<uint8_t> packet = speexPacket(10);
    SoundRecord rec = recordOf(soundFormat(kSoundSpeex, 1, true, false), packet);
    auto decoder = createSoundDecoder(kSoundSpeex << 4);
    decoder->setup(&rec, true, 0);
    std::vector<int16_t> out(320 * 10);
    EXPECT_EQ(decoder->decompress(out.data(), 3200, 0), 3200);
    double energy = 0;
    for (int16_t s : out) energy += double(s) * s;
    // A tone of amplitude 5000 has a mean square of about 12.5 million, so this loose bound rules
    // out silence without expecting exact samples from a lossy codec.
    EXPECT_GT(energy / 3200, 1e5);
}

// The library's own decode of a packet of `frames` frames, with the enhancer on.
std::vector<int16_t> speexReference(const std::vector<uint8_t>& packet, int frames) {
    void* state = speex_decoder_init(&speex_wb_mode);
    // The enhancer changes the decoded samples, so it has to match the decoder under test for the
    // exact comparison to hold.
    int enhance = 1;
    speex_decoder_ctl(state, SPEEX_SET_ENH, &enhance);
    SpeexBits bits;
    speex_bits_init(&bits);
    speex_bits_read_from(&bits, reinterpret_cast<const char*>(packet.data()), int(packet.size()));
    std::vector<int16_t> samples(size_t(frames) * 320);
    for (int f = 0; f < frames; ++f) EXPECT_EQ(speex_decode_int(state, &bits, samples.data() + f * 320), 0);
    speex_bits_destroy(&bits);
    speex_decoder_destroy(state);
    return samples;
}

// An event sound's data is decoded once, in order, to its end, however many bits it holds
// and however it is pulled; set up again it starts over and decodes the same.
TEST(SpeexSoundDecoder, AnEventSoundDecodesOnceToItsEnd) {
    for (const int frames : {3, 30}) {
        const std::vector<uint8_t> packet = speexPacket(frames);
        const std::vector<int16_t> reference = speexReference(packet, frames);
        SoundRecord rec = recordOf(soundFormat(kSoundSpeex, 1, true, false), packet, kUnknownSampleCount);
        auto decoder = createSoundDecoder(kSoundSpeex << 4);
        // A pull of 512 spans more than one 320-sample frame and 100 takes part of one, so in both
        // cases the decoder must carry the rest of a frame over to the next call.
        for (const int32_t pull : {512, 100}) {
            decoder->setup(&rec, true, 0);
            std::vector<int16_t> out, part(static_cast<size_t>(pull));
            // The size check stops a decoder that would never report its end, yet allows one more
            // pull once the expected size is reached, so that surplus samples are noticed.
            for (int32_t got;
                 out.size() <= reference.size() && (got = decoder->decompress(part.data(), pull, 0)) > 0;)
                out.insert(out.end(), part.begin(), part.begin() + got);
            EXPECT_EQ(out.size(), reference.size()) << frames << " frames in pulls of " << pull;
            EXPECT_TRUE(out == reference) << frames << " frames in pulls of " << pull;
        }
    }
}

TEST(SampleDataSoundDecoder, TheRingWrapsInsideItsStorageAndRunsDryIntoSilence) {
    SampleDataSoundDecoder decoder;
    SoundRecord rec = recordOf(kSoundDynamic << 4, {});
    decoder.setup(&rec, true, 0);
    // A length beyond the storage is held at it, so the indexes wrap inside the ring.
    decoder.setRingLength(2 * SampleDataSoundDecoder::kRingFrames);
    std::vector<int16_t> in(2 * 30000), out(2 * 30000);
    int64_t written = 0;
    for (int round = 0; round < 5; ++round) {
        // A running counter cut to 16 bits: the second round starts at 60000, stored as -5536, so
        // stale samples from an earlier round would not match.
        for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t(written * 2 + int64_t(i));
        ASSERT_EQ(decoder.write(in.data(), 30000), 30000);
        written += 30000;
        ASSERT_EQ(decoder.decompress(out.data(), 30000, 0), 30000);
        ASSERT_EQ(out, in) << "round " << round;
    }
    EXPECT_EQ(decoder.write(in.data(), 30000), 30000);
    // One frame of the ring stays unused, so after 30000 frames the second write is cut short at
    // kRingFrames - 1 in total.
    EXPECT_EQ(decoder.write(in.data(), 30000), SampleDataSoundDecoder::kRingFrames - 1 - 30000);
    // This skips one frame more than the ring holds and still reports the full count.
    EXPECT_EQ(decoder.decompress(nullptr, SampleDataSoundDecoder::kRingFrames, 0),
              SampleDataSoundDecoder::kRingFrames);
    // Dry: silence, and the position still counts.
    std::fill(out.begin(), out.end(), int16_t(5));
    EXPECT_EQ(decoder.decompress(out.data(), 100, 0), 100);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 200, [](int16_t v) { return v == 0; }));
    // Five rounds of 30000 frames, the skip and the 100 silent frames all count, whether or not
    // data was there for them.
    EXPECT_EQ(decoder.position(), 5 * 30000 + SampleDataSoundDecoder::kRingFrames + 100);
    decoder.signalEnd();
    // Once the end is signalled, a dry ring returns 0 where it gave silence before.
    EXPECT_EQ(decoder.decompress(out.data(), 100, 0), 0);
}

}  // namespace

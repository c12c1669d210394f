// The sound mixer filling 1024-frame buffers of 44.1 kHz 16-bit stereo from 32 looping
// channels on one core: 16 MP3 sounds (22.05 kHz stereo, made by sox and lame at start)
// and 16 SWF ADPCM sounds (22.05 kHz mono, 4-bit codes, encoded here), each under an
// envelope of ramps and a pan transform of its own. No peer library mixes audio through
// this engine's decoders, so the baseline is a plain loop written here that decodes with
// the same decoders and does the rate doubling, envelope, pan and saturating sum in
// floating point. Before the timings both sides mix the same eight buffers from the
// start and must agree within a few steps of the 16-bit scale.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/memory/CriticalSection.h"
#include "bench/RatioReporter.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundDecoders.h"
#include "media/sound/SoundMix.h"
#include "media/sound/SoundSamples.h"
#include "media/sound/codecs/MpegAudioDecoder.h"

namespace {

using namespace coreplayer;

// Builds the looping test sounds once, checks that two separate mixes of them agree, then times
// each mix by itself. MixSide drives the engine's SoundMix, while ReferenceSide does the same work
// with decoders of its own and float arithmetic. Both read the same BenchSound records, envelopes
// and pans, so a change to that data reaches both sides at once. main() makes the sounds and runs
// the check before the benchmarks, which keeps encoding and file work out of the timings. One
// fill() on either side yields 1024 stereo frames and moves that side's position forward.
constexpr int kChannelsOfEachCodec = 16;
constexpr uint32_t kFramesPerBuffer = 1024;
constexpr uint32_t kBufferBytes = kFramesPerBuffer * 4;
constexpr uint32_t kSoundRate = 22050;
constexpr uint32_t kSoundFrames = 2 * kSoundRate;
// 32768 frames are 32 buffers or eight ramps of 4096. Keep this a multiple of kFramesPerBuffer,
// because MixSide wraps a channel's position only between buffers, and an even number of ramps, so
// that the first and last points have equal levels and the repeat makes no jump.
constexpr uint32_t kEnvelopeSpan = 32 * kFramesPerBuffer;  // 44.1 kHz frames the envelope covers
constexpr double kPi = 3.14159265358979323846;

// An output that takes the mixer's buffers and plays nothing: the bench asks for each
// buffer itself.
class DiscardingOutput final : public PlatformSoundOutput {
public:
    void setUseSpeakerphoneForVoice(bool) override {}
    bool useSpeakerphoneForVoice() const override { return false; }
    bool mayCloseWhenIdle() const override { return false; }
    void applyPlaybackMode(SoundPlaybackMode) override {}
    bool startOutput() override { return open = true; }
    bool stopOutput() override {
        open = false;
        return true;
    }
    // MixSide::fill() reads the buffers back as interleaved 16-bit stereo, so the format and size
    // given here must keep matching that read.
    void configure(uint32_t& format, uint32_t& bufferCount, uint32_t& bufferBytes) override {
        format = 0xf;
        bufferCount = 2;
        bufferBytes = kBufferBytes;
    }
    void teardown() override { open = false; }
    bool isOutputOpen() const override { return open; }
    void prepareBuffer(SoundOutputBuffer&) override {}
    void unprepareBuffer(SoundOutputBuffer&) override {}
    void submitBuffer(SoundOutputBuffer&) override {}
    bool open = false;
};

// ReferenceSide has no counterpart for pausing, muting or a global transform, so an answer here
// that changed the sound would make the two sides differ.
struct BenchHost final : SoundChannelHost {
    bool soundPaused() const override { return false; }
    bool soundMuted() const override { return false; }
    SoundXform globalSoundXform() const override { return {}; }
};

// SWF ADPCM with 4-bit codes: packets of 4096 frames, each starting with the raw sample
// and step index, written most significant bit first after the 2-bit code-size field.
class AdpcmWriter {
public:
    // One writer serves one sound: the bytes and bit position are not cleared here, so a second
    // call would append to the first stream.
    std::vector<uint8_t> encode(const std::vector<int16_t>& samples) {
        put(2, 2);
        // These mirror what a decoder holds after the codes written so far. Differences are taken
        // from this prediction, not from the previous input sample, so a coding error is corrected
        // by later codes instead of piling up.
        int32_t predicted = 0, index = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            // A packet's first frame costs 22 bits, the raw sample and the index, and has no 4-bit
            // code. The index carries over from the packet before.
            if (i % AdpcmSoundDecoder::kPacketFrames == 0) {
                predicted = samples[i];
                put(uint16_t(samples[i]), 16);
                put(uint32_t(index), 6);
                continue;
            }
            int32_t diff = samples[i] - predicted;
            const int32_t step = AdpcmSoundDecoder::kStepTable[index];
            uint32_t code = 0;
            if (diff < 0) {
                code = 8;
                diff = -diff;
            }
            // The code's three low bits say which of step, step / 2 and step / 4 fit in the
            // difference, and delta adds up those parts plus step / 8. With step 16 and a
            // difference of 20, delta starts at 2, 16 fits and leaves 4, 8 does not fit, and 4
            // does: the code is 5, delta is 22 and the index rises by 4.
            int32_t delta = step >> 3;
            for (int bit = 2, part = step; bit >= 0; --bit, part >>= 1) {
                if (diff >= part) {
                    code |= 1u << bit;
                    diff -= part;
                    delta += part;
                }
            }
            predicted = std::clamp(code & 8 ? predicted - delta : predicted + delta, -32768, 32767);
            static constexpr int kIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
            index = std::clamp(index + kIndexChange[code & 7], 0, 88);
            put(code, 4);
        }
        // The last byte is filled up with zero bits; without this the final codes would be lost
        // whenever the bit count is not a multiple of 8.
        if (m_bits) m_bytes.push_back(uint8_t(m_word << (8 - m_bits)));
        return m_bytes;
    }

private:
    void put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            m_word = m_word << 1 | (value >> i & 1);
            if (++m_bits == 8) {
                m_bytes.push_back(uint8_t(m_word));
                m_word = 0;
                m_bits = 0;
            }
        }
    }
    std::vector<uint8_t> m_bytes;
    uint32_t m_word = 0;
    int m_bits = 0;
};

// The fixtures live beside the executable, so later runs find them whatever the working directory
// is. The current directory is used only when the link cannot be read.
std::filesystem::path fixtureDir() {
    std::error_code error;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (error) dir = std::filesystem::current_path();
    dir /= "sound-mix-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A two-second stereo MP3 of two tones, or nothing when sox or lame is missing.
std::vector<uint8_t> makeMp3(int number) {
    const std::filesystem::path base = fixtureDir() / ("tone" + std::to_string(number));
    const std::string mp3 = base.string() + ".mp3";
    // An MP3 from an earlier run is reused as it is, so after changing the tones or the encoder
    // options the old files must be deleted.
    if (!std::filesystem::exists(mp3)) {
        // The encoder writes to a .part name that is moved into place only on success, so an
        // interrupted run leaves no half-written file for the exists() test to accept. The -t
        // option leaves out lame's information frame, which mp3Frames() would count as sound.
        const std::string command = "sox -D -n -r 22050 -c 2 -b 16 " + base.string() + ".wav synth 2 sine " +
                                    std::to_string(200 + 37 * number) + " sine " +
                                    std::to_string(300 + 53 * number) +
                                    " gain -14 && lame -t --quiet -b 64 " + base.string() + ".wav " + mp3 +
                                    ".part && mv " + mp3 + ".part " + mp3 + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return {};
    }
    return readFile(mp3);
}

// Adds up the sample frames by hopping from header to header, and moves one byte at a time where
// no header parses. A frame size below 8 bits is refused because the hop would be zero bytes and
// the loop would not end.
uint32_t mp3Frames(const std::vector<uint8_t>& bytes) {
    uint32_t frames = 0;
    for (size_t p = 0; p + 4 <= bytes.size();) {
        MpegAudioHeaderInfo info;
        if (!parseMpegAudioHeader(bytes.data() + p, info) || info.frameBits < 8) {
            ++p;
            continue;
        }
        frames += uint32_t(info.samplesPerFrame);
        p += size_t(info.frameBits / 8);
    }
    return frames;
}

// The record points into bytes, and both sides keep pointers to the record, so bytes must not
// change once the record is filled in and the sound must outlive both sides.
struct BenchSound {
    std::vector<uint8_t> bytes;
    SoundRecord record;
    SoundEnvelope envelope;
    SoundXform pan;
};

// Ramps between two levels every 4096 frames, different for each sound and side.
SoundEnvelope rampsFor(int number) {
    SoundEnvelope envelope;
    // This gives nine points, at 0, 4096 and so on up to 32768. For sound 0 the left side goes
    // from 32768 to 8192 and back while the right goes from 12000 to 32768 and back; odd-numbered
    // sounds start on the other level.
    for (uint32_t at = 0; at <= kEnvelopeSpan; at += 4096) {
        const bool high = (at / 4096 + uint32_t(number)) % 2 == 0;
        envelope.points[envelope.pointCount++] = {at, uint16_t(high ? 32768 : 8192 + 512 * number),
                                                  uint16_t(high ? 12000 : 32768 - 700 * number)};
    }
    return envelope;
}

std::vector<BenchSound> makeSounds() {
    std::vector<BenchSound> sounds(2 * kChannelsOfEachCodec);
    for (int i = 0; i < kChannelsOfEachCodec; ++i) {
        BenchSound& mp3 = sounds[size_t(i)];
        mp3.bytes = makeMp3(i);
        // One missing MP3 empties the whole list, which the benchmarks report as a skip, so a mix
        // of fewer channels is never timed.
        if (mp3.bytes.empty()) return {};
        mp3.record.format = soundFormat(kSoundMp3, 2, true, true);
        mp3.record.sampleCount = mp3Frames(mp3.bytes);

        BenchSound& adpcm = sounds[size_t(kChannelsOfEachCodec + i)];
        std::vector<int16_t> samples(kSoundFrames);
        // The frequency is a whole number of hertz and the sound lasts two seconds, so it holds
        // whole cycles and the loop point makes no click.
        for (uint32_t k = 0; k < kSoundFrames; ++k)
            samples[k] = int16_t(std::lrint(4000 * std::sin(2 * kPi * (250 + 41 * i) * k / kSoundRate)));
        adpcm.bytes = AdpcmWriter().encode(samples);
        adpcm.record.format = soundFormat(kSoundAdpcm, 2, true, false);
        adpcm.record.sampleCount = kSoundFrames;
    }
    for (size_t i = 0; i < sounds.size(); ++i) {
        BenchSound& sound = sounds[i];
        sound.record.data = sound.bytes.data();
        sound.record.dataLength = uint32_t(sound.bytes.size());
        sound.envelope = rampsFor(int(i));
        // Integer division spreads the sounds from 0 to 100: sound 0 gets 0, sound 10 gets 1000 /
        // 31 = 32 and sound 31 gets 100. The other weights are the complement, 68 for sound 10.
        const auto toLeft = int32_t(100 * i / (sounds.size() - 1));
        sound.pan = {90, toLeft, 100 - toLeft, 100 - toLeft, toLeft};
    }
    return sounds;
}

// The mixer over the sounds, every channel looping for good.
struct MixSide {
    explicit MixSide(std::vector<BenchSound>& sounds) {
        mix.init(&output);
        for (BenchSound& sound : sounds) {
            auto* channel = new CSoundChannel(&host, &sound.record);
            channel->loopsLeft = 1 << 30;
            channel->envelope = sound.envelope;
            channel->setTransform(sound.pan);
            if (!mix.addChannel(channel, 10)) std::abort();
            // Gives up the reference from new, leaving the channel to the mixer. The list below
            // holds plain pointers that own nothing, and the huge loop count is there so the
            // channels do not finish while fill() still uses them.
            channel->release();
            channels.push_back(channel);
        }
    }
    ~MixSide() { mix.shutdown(); }
    const int16_t* fill() {
        // The lock covers both the change to the channels' positions and the mixing that reads
        // them.
        Zunder::CriticalSectionLocker lock(&mix.soundLock());
        // The envelope repeats, so every buffer passes its ramps.
        for (CSoundChannel* channel : channels) channel->envelopePos %= kEnvelopeSpan;
        mix.fillBuffer(next, false);
        // The result points into the mixer's own buffer and holds good until that buffer's turn
        // comes round again.
        const auto* samples = reinterpret_cast<const int16_t*>(mix.buffer(next).data);
        next = (next + 1) % mix.bufferCount();
        return samples;
    }
    DiscardingOutput output;
    BenchHost host;
    SoundMix mix;
    std::vector<CSoundChannel*> channels;
    uint32_t next = 0;
};

// The plain loop: decode, double the rate by midpoints, envelope, pan, sum.
struct ReferenceSide {
    struct Voice {
        SoundRecord* record;
        const BenchSound* sound;
        std::unique_ptr<SoundDecoder> decoder;
        int channels;
        uint32_t framePos = 0;
        uint32_t envelopePos = 0;
        // The last source frame of the buffer before, needed for the first midpoint of the next
        // one.
        float previous[2] = {};
        bool primed = false;
    };
    explicit ReferenceSide(std::vector<BenchSound>& sounds) {
        for (BenchSound& sound : sounds) {
            Voice voice{&sound.record, &sound, createSoundDecoder(sound.record.format & ~0xfu),
                        soundChannels(sound.record.format)};
            voice.decoder->setup(&sound.record, true, 0);
            voices.push_back(std::move(voice));
        }
    }
    // The envelope's level (0..1) at a 44.1 kHz position.
    static float levelAt(const SoundEnvelope& envelope, uint32_t position, int side) {
        const auto levelOf = [&](uint32_t k) {
            return float(side == 0 ? envelope.points[k].leftLevel : envelope.points[k].rightLevel) / 32768.0f;
        };
        // Finds the first point beyond the position; before the first point or after the last, the
        // nearest level holds. For sound 0 on the left, position 1024 is a quarter of the way from
        // 1.0 to 0.25, which gives 0.8125.
        uint32_t next = 0;
        while (next < envelope.pointCount && envelope.points[next].position <= position) ++next;
        if (next == 0) return levelOf(0);
        if (next == envelope.pointCount) return levelOf(next - 1);
        const float into = float(position - envelope.points[next - 1].position) /
                           float(envelope.points[next].position - envelope.points[next - 1].position);
        return levelOf(next - 1) + (levelOf(next) - levelOf(next - 1)) * into;
    }
    const int16_t* fill() {
        std::fill(std::begin(sum), std::end(sum), 0.0f);
        for (Voice& voice : voices) {
            // Each source frame becomes two output frames, so 512 are enough.
            const uint32_t need = kFramesPerBuffer / 2;
            uint32_t got = 0;
            while (got < need) {
                // Asks for no more than the sound has left. With 44100 frames, 86 buffers use
                // 44032; the next asks for 68, then gets an ask of 0, restarts the decoder and
                // asks for the other 444. The inner min keeps the unsigned subtraction from
                // wrapping.
                const int32_t ask =
                    int32_t(std::min(need - got, voice.record->sampleCount -
                                                     std::min(voice.framePos, voice.record->sampleCount)));
                const int32_t n =
                    ask > 0 ? voice.decoder->decompress(decoded + got * uint32_t(voice.channels), ask, 0) : 0;
                got += uint32_t(std::max(n, 0));
                voice.framePos += uint32_t(std::max(n, 0));
                if (n < ask || ask <= 0) {
                    voice.decoder->setup(voice.record, true, 0);
                    voice.framePos = 0;
                }
            }
            // Seeds the history with the first frame, so the first midpoint equals that frame
            // instead of lying halfway to silence. For mono both indexes are 0.
            if (!voice.primed) {
                voice.previous[0] = decoded[0];
                voice.previous[1] = decoded[voice.channels - 1];
                voice.primed = true;
            }
            const SoundXform& pan = voice.sound->pan;
            for (uint32_t k = 0; k < need; ++k) {
                const float current[2] = {
                    float(decoded[k * uint32_t(voice.channels)]),
                    float(decoded[k * uint32_t(voice.channels) + uint32_t(voice.channels) - 1])};
                for (uint32_t half = 0; half < 2; ++half) {
                    float frame[2];
                    for (int c = 0; c < 2; ++c) {
                        // The midpoint comes first and the source frame second: after 100, a 201
                        // gives 150 and then 201. Truncation drops the half as integer division
                        // does.
                        const float value =
                            half == 0 ? std::trunc((voice.previous[c] + current[c]) / 2) : current[c];
                        frame[c] = value * levelAt(voice.sound->envelope,
                                                   (voice.envelopePos + 2 * k + half) % kEnvelopeSpan, c);
                    }
                    const uint32_t out = 2 * (2 * k + half);
                    // Volume and pan weights are both percentages, hence 100 * 100: volume 90 with
                    // weight 32 scales a sample by 0.288.
                    sum[out] += (frame[0] * float(pan.leftToLeft) + frame[1] * float(pan.rightToLeft)) *
                                float(pan.volume) / 10000.0f;
                    sum[out + 1] += (frame[0] * float(pan.leftToRight) + frame[1] * float(pan.rightToRight)) *
                                    float(pan.volume) / 10000.0f;
                }
                voice.previous[0] = current[0];
                voice.previous[1] = current[1];
            }
            voice.envelopePos = (voice.envelopePos + kFramesPerBuffer) % kEnvelopeSpan;
        }
        // Clamping waits until all voices are in, so loud voices that cancel each other are not
        // clipped on the way.
        for (uint32_t i = 0; i < 2 * kFramesPerBuffer; ++i)
            mixed[i] = int16_t(std::clamp(std::lrint(sum[i]), -32768L, 32767L));
        return mixed;
    }
    std::vector<Voice> voices;
    int16_t decoded[kFramesPerBuffer * 2] = {};
    float sum[kFramesPerBuffer * 2] = {};
    int16_t mixed[kFramesPerBuffer * 2] = {};
};

// Built on the first call and kept until exit, so the record addresses both sides hold stay valid.
std::vector<BenchSound>& sounds() {
    static std::vector<BenchSound> made = makeSounds();
    return made;
}

// Both sides mix the same first buffers; false (with the worst difference said) when
// they part by more than rounding.
bool sidesAgree() {
    MixSide ours(sounds());
    ReferenceSide reference(sounds());
    int worst = 0;
    double energy = 0;
    // Eight buffers take 4096 source frames and two envelope ramps, so this check ends well before
    // the sounds loop.
    for (int buffer = 0; buffer < 8; ++buffer) {
        const int16_t* a = ours.fill();
        const int16_t* b = reference.fill();
        for (uint32_t i = 0; i < 2 * kFramesPerBuffer; ++i) {
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
            energy += double(a[i]) * a[i];
        }
    }
    const double rms = std::sqrt(energy / (8.0 * 2 * kFramesPerBuffer));
    std::fprintf(stderr, "mix check: rms %.0f, largest difference from the reference %d\n", rms, worst);
    // The level test stops two silent mixes from passing as agreement.
    return rms > 1000 && worst <= 48;
}

void BM_SoundMix(benchmark::State& state) {
    if (sounds().empty()) return state.SkipWithError("sox or lame is missing");
    // Setup stays outside the timed loop, and the sound keeps running from one iteration to the
    // next.
    MixSide side(sounds());
    for (auto _ : state) benchmark::DoNotOptimize(side.fill());
    state.SetItemsProcessed(int64_t(state.iterations()) * kFramesPerBuffer);
}
BENCHMARK(BM_SoundMix)->Unit(benchmark::kMicrosecond);

void BM_ReferenceMix(benchmark::State& state) {
    if (sounds().empty()) return state.SkipWithError("sox or lame is missing");
    ReferenceSide side(sounds());
    state.SetLabel("peer: the plain loop in this bench, same decoders, float mix");
    for (auto _ : state) benchmark::DoNotOptimize(side.fill());
    state.SetItemsProcessed(int64_t(state.iterations()) * kFramesPerBuffer);
}
BENCHMARK(BM_ReferenceMix)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // With no sounds the check is passed over, and the benchmarks then report themselves as
    // skipped.
    if (!sounds().empty() && !sidesAgree()) {
        std::fprintf(stderr, "the mixer and the reference loop disagree\n");
        return 1;
    }
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
    // The two names must match the registered benchmark functions.
    reporter.addPair("mix of 32 channels, the mixer over the plain loop in this bench (not a library)",
                     "BM_SoundMix", "BM_ReferenceMix");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

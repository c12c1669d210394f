// A minute of 44.1 kHz Nellymoser (10,336 blocks of 256 samples) through the sound
// decoder, against ffmpeg's Nellymoser decoder on the same stream, run as a child
// process (`-benchmark`, its user time; that includes its start and the reading of the
// stream's container, a few milliseconds). The stream is made at start by ffmpeg's
// encoder from a voiced sound; before the timings, our decoding must follow ffmpeg's
// within the noise floor of the coefficients that received no bits. The aim: a minute
// decodes in under 1% of a minute (0.6 s).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/RatioReporter.h"
#include "media/sound/SoundDecoders.h"

namespace {

using namespace coreplayer;

constexpr int kRate = 44100;
constexpr int kSeconds = 60;

// The directory is made on the first call and its path kept for the rest of the run. The process
// id in the name keeps two runs at the same time out of each other's files. main removes the
// directory after the timings.
std::filesystem::path workDir() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path d =
            std::filesystem::temp_directory_path() / ("nellymoser-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

std::string at(const char* name) {
    return (workDir() / name).string();
}

// A file that cannot be opened reads as an empty vector rather than an error, so callers tell
// failure by the size.
std::vector<uint8_t> readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Writes a mono 16-bit WAV with its header built field by field. The samples take 2,646,000 * 2 =
// 5,292,000 bytes, and the RIFF size adds the 36 header bytes that follow it. The integers go out
// in host byte order, which is what WAV expects on a little-endian machine.
void writeVoiceWav(const std::string& file) {
    const uint32_t samples = kRate * kSeconds;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + samples * 2);
    out.write("WAVEfmt ", 8);
    u32(16), u16(1), u16(1), u32(kRate), u32(kRate * 2), u16(2), u16(16);
    out.write("data", 4);
    u32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i) {
        // A voice whose pitch glides between 110 and 220 Hz every two seconds.
        const double t = double(i) / kRate;
        const double f0 = 165 + 55 * std::sin(M_PI * t);
        double s = 0;
        // Harmonics stop below 8 kHz, so there are at most 72 of them, at 110 Hz. With amplitudes
        // of 2500 / h their sum stays under about 12,200, well inside int16_t, so the cast below
        // cannot wrap. The added phase h keeps the harmonics from all starting at zero together.
        for (int h = 1; h * f0 < 8000; ++h) s += 2500.0 / h * std::sin(2 * M_PI * h * f0 * t + h);
        u16(uint16_t(int16_t(std::lrint(s))));
    }
}

struct Streams {
    std::vector<uint8_t> packets;
    std::vector<int16_t> oracle;
    double oracleSeconds = 0;
};

// Made once, on the first call. If an ffmpeg step fails the result comes back with no packets,
// which main tests before anything else uses the stream.
const Streams& streams() {
    static const Streams s = [] {
        Streams made;
        writeVoiceWav(at("voice.wav"));
        const std::string nut = at("voice.nut");
        // Three steps: encode the WAV into a NUT container, copy its packets out bare for our
        // decoder, and decode the same container to 16-bit samples as the reference.
        if (!run("ffmpeg -y -i " + at("voice.wav") + " -c:a nellymoser -tag:a NELL -f nut " + nut) ||
            !run("ffmpeg -y -c:a nellymoser -i " + nut + " -map 0:0 -c copy -f data " + at("voice.raw")) ||
            !run("ffmpeg -y -c:a nellymoser -i " + nut + " -f s16le -c:a pcm_s16le " + at("voice.pcm")))
            return made;
        made.packets = readBytes(at("voice.raw"));
        const std::vector<uint8_t> pcm = readBytes(at("voice.pcm"));
        made.oracle.resize(pcm.size() / 2);
        // The low byte comes first, whatever the host's order; the narrowing restores the sign, so
        // FF FF becomes -1.
        for (size_t i = 0; i < made.oracle.size(); ++i)
            made.oracle[i] = int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8);
        // ffmpeg reports its timings on stderr, so that is joined to the pipe. The decoded sound
        // goes to the null muxer, which leaves file writing out of the figure.
        FILE* timing =
            popen(("ffmpeg -benchmark -c:a nellymoser -i " + nut + " -f null - 2>&1").c_str(), "r");
        char line[512];
        // atof starts after the six characters of "utime=" and stops at the unit. With no such
        // line the time stays 0.
        while (timing && std::fgets(line, sizeof line, timing))
            if (const char* u = std::strstr(line, "utime=")) made.oracleSeconds = std::atof(u + 6);
        if (timing) pclose(timing);
        return made;
    }();
    return s;
}

// A 64-byte block gives 256 samples, four per byte, which sizes the buffer; the second resize cuts
// it to the count the decoder returns. The record points into `packets` without copying. Each call
// sets up a new decoder, so no state passes from one iteration to the next.
std::vector<int16_t> decodeAll(const std::vector<uint8_t>& packets) {
    SoundRecord record;
    record.format = soundFormat(kSoundNellymoser, 3, true, false);
    record.data = packets.data();
    record.dataLength = uint32_t(packets.size());
    NellymoserSoundDecoder decoder;
    decoder.setup(&record, true, 0);
    std::vector<int16_t> out(packets.size() * 4);
    out.resize(size_t(decoder.decompress(out.data(), int32_t(out.size()), 0)));
    return out;
}

// Both decodings must have the same length and cover the full minute. The ratio compares the
// energy of the reference with that of the difference: 20 dB means the error holds a hundredth of
// the signal's energy.
bool followsTheOracle() {
    const Streams& s = streams();
    const std::vector<int16_t> ours = decodeAll(s.packets);
    if (ours.size() != s.oracle.size() || ours.size() < size_t(kRate) * kSeconds) return false;
    double signal = 0, error = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        signal += double(s.oracle[i]) * s.oracle[i];
        error += double(ours[i] - s.oracle[i]) * (ours[i] - s.oracle[i]);
    }
    // The floor of 1 keeps identical decodings from dividing by zero.
    const double db = 10 * std::log10(signal / std::max(error, 1.0));
    std::printf("our decoding follows ffmpeg's at %.1f dB\n", db);
    return db > 20;
}

// main has already built the stream, so no ffmpeg work falls inside the timing. Items are samples.
void BM_NellymoserMinute(benchmark::State& state) {
    const std::vector<uint8_t>& packets = streams().packets;
    for (auto _ : state) benchmark::DoNotOptimize(decodeAll(packets).data());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(packets.size() / 64 * 256));
}
BENCHMARK(BM_NellymoserMinute)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (streams().packets.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the stream\n");
        return 1;
    }
    if (!followsTheOracle()) {
        std::fprintf(stderr, "our decoding does not follow ffmpeg's\n");
        return 1;
    }
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
    // The child's time is no registered benchmark, so it is added under a label, and the pair
    // below must repeat that label exactly.
    reporter.addTiming("ffmpeg's decoder (child process, user time)", streams().oracleSeconds);
    reporter.addPair("a minute of 44.1 kHz Nellymoser, ours over ffmpeg's decoder", "BM_NellymoserMinute",
                     "ffmpeg's decoder (child process, user time)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The error_code overload keeps a failed cleanup from throwing after the results are out.
    std::error_code ignored;
    std::filesystem::remove_all(workDir(), ignored);
    return 0;
}

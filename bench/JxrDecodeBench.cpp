// Decoding one 2048x2048 JPEG XR file (the DC band with both overlap levels, lossless
// RGB 4:4:4, the kind of file the engine's decoder reads) and writing its pixels as a
// PNM file, with the engine's decoder against the reference decoder of libjxr-tools
// run as a program on the same file. The program's start is part of its time, so the
// wall clock is compared. Before timing, both PNM files are checked to be the same.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "codecs/image/jpegxr/JxrEncoderImage.h"
#include "codecs/image/jpegxr/JxrImage.h"

// main encodes a generated picture once, keeps the bytes in s_file and writes them to s_input,
// because oursDecode reads from memory while referenceDecode hands a path to a child process. The
// decoders write their PNM files to separate paths, and readAll loads both for a byte comparison
// that decides whether benchmarks are registered. The file-scope buffer and paths are shared by
// all of this, so they must be set before either decode runs.
extern char** environ;

namespace {

constexpr uint32_t kSide = 2048;

std::vector<uint8_t> s_file;
std::string s_input, s_ourOutput, s_theirOutput;

std::vector<uint8_t> makeFile() {
    std::vector<uint32_t> words(size_t(kSide) * kSide);
    // Dividing by 16 gives each 16x16 block, the size of a JPEG XR macroblock, a single colour.
    // The block starting at x = 16, y = 0 gets red 37, green 5 and blue 1, so its words are
    // 0xFF250501.
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            words[size_t(y) * kSide + x] = 0xFF000000u | ((x / 16 * 37 + y / 16 * 11) & 0xFF) << 16 |
                                           ((x / 16 * 5 + y / 16 * 53) & 0xFF) << 8 | ((x ^ y) / 16 & 0xFF);
    codecs::jpegxr::JxrEncodeSettings settings;
    settings.width = settings.height = kSide;
    // The settings hold only a pointer into words, so words must outlive the encodeJxrFile call.
    settings.pixels = reinterpret_cast<const uint8_t*>(words.data());
    settings.rowBytes = int64_t(kSide) * 4;
    settings.internalFormat = 3;
    settings.quantization = 0;
    settings.bands = 3;
    settings.overlap = 2;
    std::vector<uint8_t> file;
    // An empty vector is the failure signal that main tests for.
    if (codecs::jpegxr::encodeJxrFile(settings, file) != 0) file.clear();
    return file;
}

bool oursDecode() {
    codecs::jpegxr::JxrImage image(s_file.data(), s_file.size(), nullptr);
    if (image.readHeader() != 0) return false;
    std::vector<uint32_t> words(size_t(image.width()) * size_t(image.height()));
    if (image.decode(reinterpret_cast<uint8_t*>(words.data()), image.width() * 4) != 0) return false;
    // The PNM files are compared whole, so this header must match the reference program's byte for
    // byte, not just the pixels after it.
    const std::string header =
        "P6\n" + std::to_string(image.width()) + " " + std::to_string(image.height()) + "\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    out.reserve(out.size() + words.size() * 3);
    // The shifts take red, green and blue in that order and drop alpha: 0xFF250501 becomes the
    // bytes 25 05 01.
    for (uint32_t word : words)
        out.insert(out.end(), {uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)});
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so it can be read back as soon as the function returns.
    std::ofstream(s_ourOutput, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return true;
}

bool referenceDecode() {
    // posix_spawn does not search PATH, so JXR_DECODER has to be a usable path. The list must end
    // with a null pointer.
    const char* arguments[] = {JXR_DECODER, "-i", s_input.c_str(), "-o", s_theirOutput.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 of the child goes to /dev/null, which keeps its messages out of the benchmark's
    // report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const bool started =
        posix_spawn(&child, JXR_DECODER, &actions, nullptr, const_cast<char**>(arguments), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waiting puts the child's whole run inside the measured time and reaps it on each iteration.
    // A child ended by a signal counts as a failure, as does a nonzero exit code.
    return started && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(oursDecode());
}

void reference(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(referenceDecode());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    s_file = makeFile();
    if (s_file.empty()) {
        std::printf("check failed: the encoder made no file\n");
        return 1;
    }
    // The process id keeps the files of simultaneous runs apart.
    const std::string base = "/tmp/bench_jxr_decode_" + std::to_string(getpid());
    s_input = base + ".jxr", s_ourOutput = base + "-ours.pnm", s_theirOutput = base + "-reference.pnm";
    std::ofstream(s_input, std::ios::binary)
        .write(reinterpret_cast<const char*>(s_file.data()), std::streamsize(s_file.size()));
    std::printf("checks: the decoder's PNM of the %ux%u file equals the reference decoder's\n", kSide, kSide);
    // The order matters: both outputs must be written before readAll loads them, and a failed
    // decode skips the comparison.
    const bool checked = oursDecode() && referenceDecode() && readAll(s_ourOutput) == readAll(s_theirOutput);
    if (checked) {
        benchmark::RegisterBenchmark("JxrImage/pnm", ours)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("JxrDecApp/pnm", reference)->Unit(benchmark::kMillisecond);
        bench::RatioReporter reporter(bench::RatioReporter::Clock::kWall);
        reporter.addPair("JxrImage / JxrDecApp, 2048x2048 DC band with two overlap levels", "JxrImage/pnm",
                         "JxrDecApp/pnm");
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        std::printf("check failed: the two decodes differ, or one of them failed\n");
    }
    benchmark::Shutdown();
    // This also runs after a failed check. Removing a file that was never created just returns an
    // error, which is ignored.
    for (const std::string& path : {s_input, s_ourOutput, s_theirOutput}) std::remove(path.c_str());
    return checked ? 0 : 1;
}

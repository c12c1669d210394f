#pragma once
// Sound fixtures made at test time by the command-line encoders and decoders (lame,
// sox, ffmpeg) in a folder of the build tree beside the test executable, and an output
// for a mixer that plays nothing. A test whose tool is missing skips.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/sound/SoundMix.h"
#include "media/sound/SoundMixOutput.h"
#include "media/sound/SoundRecord.h"

namespace soundfixtures {

inline bool haveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The folder of this process: each test runs as a process of its own, often beside
// others making the same fixtures, so each makes its own and removes it at exit.
struct FixtureFolder {
    FixtureFolder() {
        std::error_code error;
        dir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
        if (error) dir = std::filesystem::current_path();
        dir /= "sound-fixtures";
        dir /= std::to_string(::getpid());
        std::filesystem::create_directories(dir);
    }
    ~FixtureFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path dir;
};

inline const std::filesystem::path& fixtureDir() {
    static const FixtureFolder folder;
    return folder.dir;
}

inline std::string path(const std::string& name) {
    return (fixtureDir() / name).string();
}

// Runs a shell command; true when it succeeded.
inline bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::vector<uint8_t> readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string& file, const void* data, size_t size) {
    std::ofstream out(file, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

inline std::vector<int16_t> readSamples(const std::string& file) {
    const std::vector<uint8_t> bytes = readBytes(file);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

inline coreplayer::SoundRecord recordOf(uint32_t format, const std::vector<uint8_t>& bytes,
                                        uint32_t sampleCount = 0) {
    coreplayer::SoundRecord r;
    r.format = format;
    r.data = bytes.data();
    r.dataLength = uint32_t(bytes.size());
    r.sampleCount = sampleCount;
    return r;
}

// A 44.1 kHz stereo 16-bit output of two 1024-frame buffers that plays nothing: a test
// reads the mix back from the mixer's buffers, or keeps it in its submitBuffer.
class SilentStereoOutput : public coreplayer::PlatformSoundOutput {
public:
    void setUseSpeakerphoneForVoice(bool on) override { speakerphone = on; }
    bool useSpeakerphoneForVoice() const override { return speakerphone; }
    bool mayCloseWhenIdle() const override { return false; }
    void applyPlaybackMode(coreplayer::SoundPlaybackMode mode) override { modes.push_back(mode); }
    bool startOutput() override { return open = true; }
    bool stopOutput() override {
        open = false;
        return true;
    }
    void configure(uint32_t& format, uint32_t& bufferCount, uint32_t& bufferBytes) override {
        format = 0xf;
        bufferCount = 2;
        bufferBytes = 4096;
    }
    void teardown() override {}
    bool isOutputOpen() const override { return open; }
    void prepareBuffer(coreplayer::SoundOutputBuffer&) override {}
    void unprepareBuffer(coreplayer::SoundOutputBuffer&) override {}
    void submitBuffer(coreplayer::SoundOutputBuffer&) override {}

    bool open = false;
    bool speakerphone = false;
    std::vector<coreplayer::SoundPlaybackMode> modes;
};

// Mixes and queues `count` buffers of `mix`, as its output's thread would, from buffer
// `next` on; `next` ends at the buffer after them.
inline void pumpBuffers(coreplayer::SoundMix& mix, uint32_t& next, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        Zunder::CriticalSectionLocker lock(&mix.soundLock());
        mix.fillBuffer(next, false);
        mix.markBufferQueued(next, 0);
        next = (next + 1) % mix.bufferCount();
    }
}

// SWF ADPCM bits, most significant first.
struct SoundBitWriter {
    std::vector<uint8_t> bytes;
    int used = 8;
    void put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= uint8_t(((value >> i) & 1) << (7 - used++));
        }
    }
};

// An ADPCM stream of `frames` frames with codes from a pseudo-random sequence of the seed.
inline std::vector<uint8_t> adpcmStream(int codeSize, bool stereo, int32_t frames, uint32_t seed = 12345) {
    SoundBitWriter w;
    w.put(uint32_t(codeSize - 2), 2);
    for (int32_t f = 0; f < frames; ++f)
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch) {
            seed = seed * 1103515245 + 12345;
            if (f % 4096 == 0) {
                w.put(seed >> 16, 16);
                w.put((seed >> 8) % 89 & 63, 6);
            } else {
                w.put(seed >> 20, codeSize);
            }
        }
    return w.bytes;
}

}  // namespace soundfixtures

#define SKIP_WITHOUT_TOOL(tool)                                                       \
    do {                                                                              \
        if (!soundfixtures::haveTool(tool)) GTEST_SKIP() << tool " is not installed"; \
    } while (0)

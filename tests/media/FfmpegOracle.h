#pragma once
// Test streams made by ffmpeg at test time and ffmpeg's own decoding of them (an
// oracle, never linked). Every helper answers empty when ffmpeg is absent or fails, and
// the cases then skip.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mediatest {

inline bool haveFfmpeg() {
#ifdef FFMPEG_PROGRAM
    return std::filesystem::exists(FFMPEG_PROGRAM);
#else
    return false;
#endif
}

inline std::filesystem::path scratchPath(const std::string& name) {
#ifdef MEDIA_TEST_SCRATCH
    std::filesystem::path directory = MEDIA_TEST_SCRATCH;
#else
    // A user outside the media tests (a benchmark) writes into the system's scratch folder.
    std::filesystem::path directory = std::filesystem::temp_directory_path() / "glimmerhop-media";
#endif
    // A folder of this process's own: test processes that make files of the same name run
    // side by side (a suite beside the collector-stress shard that also runs it).
    directory /= std::to_string(getpid());
    std::filesystem::create_directories(directory);
    return directory / name;
}

inline bool runFfmpeg(const std::string& arguments) {
#ifdef FFMPEG_PROGRAM
    const std::string command = std::string(FFMPEG_PROGRAM) + " -nostdin -v error -y " + arguments;
    return std::system(command.c_str()) == 0;
#else
    (void)arguments;
    return false;
#endif
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct FlvTag {
    uint8_t type = 0;
    uint32_t timestamp = 0;
    std::vector<uint8_t> payload;
};

// Every tag of an FLV file, in file order.
inline std::vector<FlvTag> flvTags(const std::vector<uint8_t>& file) {
    std::vector<FlvTag> tags;
    if (file.size() < 13) return tags;
    size_t at = (size_t(file[5]) << 24 | size_t(file[6]) << 16 | size_t(file[7]) << 8 | file[8]) + 4;
    while (at + 11 <= file.size()) {
        const size_t size = size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3];
        if (at + 11 + size > file.size()) break;
        FlvTag tag;
        tag.type = file[at];
        tag.timestamp = uint32_t(file[at + 4]) << 16 | uint32_t(file[at + 5]) << 8 | file[at + 6] |
                        uint32_t(file[at + 7]) << 24;
        tag.payload.assign(file.begin() + long(at + 11), file.begin() + long(at + 11 + size));
        tags.push_back(std::move(tag));
        at += 11 + size + 4;
    }
    return tags;
}

// The video payloads of an FLV file, each starting with its frame type and codec byte.
inline std::vector<std::vector<uint8_t>> flvVideoPayloads(const std::vector<uint8_t>& file) {
    std::vector<std::vector<uint8_t>> payloads;
    for (FlvTag& tag : flvTags(file))
        if (tag.type == 9 && !tag.payload.empty()) payloads.push_back(std::move(tag.payload));
    return payloads;
}

// An FLV file of one video tag per frame in `codec`, 40 ms apart, each with its frame
// type (1 key, 2 inter, 3 disposable inter); `adjustmentByte` adds the 0 byte VP6 tags
// carry.
inline std::vector<uint8_t> makeVideoFlv(const std::vector<std::vector<uint8_t>>& frames,
                                         const std::vector<uint8_t>& frameTypes, uint8_t codec,
                                         bool adjustmentByte) {
    std::vector<uint8_t> file = {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0};
    for (size_t i = 0; i < frames.size(); ++i) {
        const uint32_t size = uint32_t(frames[i].size() + (adjustmentByte ? 2 : 1)), time = uint32_t(i * 40);
        const uint8_t tag[11] = {9,
                                 uint8_t(size >> 16),
                                 uint8_t(size >> 8),
                                 uint8_t(size),
                                 uint8_t(time >> 16),
                                 uint8_t(time >> 8),
                                 uint8_t(time),
                                 uint8_t(time >> 24),
                                 0,
                                 0,
                                 0};
        file.insert(file.end(), tag, tag + 11);
        file.push_back(uint8_t(frameTypes[i] << 4 | codec));
        if (adjustmentByte) file.push_back(0);
        file.insert(file.end(), frames[i].begin(), frames[i].end());
        const uint32_t total = size + 11;
        file.insert(file.end(),
                    {uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8), uint8_t(total)});
    }
    return file;
}

// An FLV of `frames` pictures of ffmpeg's moving test pattern, encoded with `codec`
// and `options`, and the raw pictures ffmpeg decodes from it in `pixelFormat`.
struct OracleStream {
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<uint8_t> decoded;
};

inline OracleStream makeOracleStream(const std::string& name, int width, int height, int frames,
                                     const std::string& codec, const std::string& options,
                                     const std::string& pixelFormat, const std::string& decodeOptions = "") {
    OracleStream stream;
    const auto flv = scratchPath(name + ".flv"), raw = scratchPath(name + ".raw");
    const std::string source = "-f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                               std::to_string(height) + ":rate=25 -frames:v " + std::to_string(frames);
    if (!runFfmpeg(source + " -an -c:v " + codec + " " + options + " " + flv.string())) return stream;
    if (!runFfmpeg(decodeOptions + " -i " + flv.string() + " -f rawvideo -pix_fmt " + pixelFormat + " " +
                   raw.string()))
        return stream;
    stream.payloads = flvVideoPayloads(readFile(flv));
    stream.decoded = readFile(raw);
    return stream;
}

}  // namespace mediatest

// Writes the ZQT fuzz target's seeds into the folder given: a block of each header form,
// raw and coded block formats with LZMA streams and JPEG XR endpoint images, the
// uncompressed formats, a cube and a mip chain, all made by the ZQT writer.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/stage3d/ZqtTestStreams.h"
#include "tools/zqt/ZqtWriter.h"

namespace {

using zqtwriter::ZqtWriter;

using zqttest::lzmaStream;

std::vector<uint8_t> jxr(uint32_t width, uint32_t height, bool alpha) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(i * 0x9E3779B9u) | (alpha ? 0 : 0xFF000000u);
    return zqttest::jxrFile(width, height, pixels, alpha);
}

std::vector<uint8_t> pattern(size_t count, uint8_t seed) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(seed + i * 37);
    return bytes;
}

void save(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];

    // Raw block families of an 8 x 8 level, legacy header and version 3.
    ZqtWriter raw({3, false, 3, 3, 1, -1});
    raw.subStream(pattern(32, 1)).subStream(pattern(32, 2)).subStream(pattern(32, 3));
    save(folder, "raw_blocks", raw.bytes());
    ZqtWriter rawAlpha({11, false, 3, 3, 1, 3});
    rawAlpha.subStream(pattern(64, 4))
        .subStream(pattern(32, 5))
        .subStream(pattern(64, 6))
        .subStream(pattern(64, 7));
    save(folder, "raw_alpha_v3", rawAlpha.bytes());

    // Coded: LZMA fields and endpoint images.
    ZqtWriter coded({12, false, 3, 3, 1, 3});
    coded.subStream(lzmaStream(pattern(16, 8))).absent();
    coded.subStream(lzmaStream(pattern(4, 9))).subStream(lzmaStream(pattern(16, 10))).absent();
    coded.subStream(lzmaStream(pattern(4, 11))).subStream(lzmaStream(pattern(16, 12))).absent();
    coded.subStream(lzmaStream(std::vector<uint8_t>(4, 2)))
        .subStream(lzmaStream({0xE4}))
        .subStream(lzmaStream(pattern(16, 13)));
    coded.subStream(jxr(2, 4, false));
    save(folder, "coded_v3", coded.bytes());

    // Uncompressed: a mip chain of JPEG XR images, a raw cube.
    ZqtWriter chain({1, false, 3, 2, 3, 2});
    chain.subStream(jxr(8, 4, true)).subStream(jxr(4, 2, true)).subStream(jxr(2, 1, true));
    save(folder, "rgba_chain", chain.bytes());
    ZqtWriter cube({9, true, 2, 2, 1, 0});
    for (int face = 0; face < 6; ++face) cube.subStream(pattern(32, uint8_t(face)));
    save(folder, "raw_565_cube", cube.bytes());
    return 0;
}

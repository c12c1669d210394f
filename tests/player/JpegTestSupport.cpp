/*
 * Turns JPEG bytes into pixel words by writing them to a scratch file, running the djpeg program
 * on it and parsing the binary PNM it leaves. Input and output have the same two paths for every
 * call in a process, so calls must not overlap. Pixel data shorter than the header promises gives
 * an empty picture.
 */
#include "tests/player/JpegTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace jpegtest {

std::string scratchPath(const std::string& name) {
    // The process id keeps test programs running at the same time out of each other's files.
    return ::testing::TempDir() + "jpeg_" + std::to_string(::getpid()) + "_" + name;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Picture djpegWords(const Bytes& jpeg, const std::string& options) {
    const std::string in = scratchPath("ref.jpg"), out = scratchPath("ref.pnm");
    writeFile(in, jpeg);
    const std::string command = "djpeg -pnm " + options + " -outfile " + out + " " + in;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes pnm = readFile(out);
    Picture picture;
    if (pnm.size() < 2) return picture;
    // P5 is gray with one byte to a pixel, P6 is RGB with three.
    const bool gray = pnm[1] == '5';
    size_t pos = 2;
    int fields[3] = {};
    // Width, height and maximum value: "P6\n37 21\n255\n" gives 37, 21 and 255.
    for (int& field : fields) {
        while (pos < pnm.size() && std::isspace(pnm[pos])) ++pos;
        while (pos < pnm.size() && std::isdigit(pnm[pos])) field = field * 10 + (pnm[pos++] - '0');
    }
    // One whitespace byte ends the header. Skipping a run of them would swallow samples that
    // happen to equal a space or newline.
    ++pos;
    picture.width = fields[0];
    picture.height = fields[1];
    const size_t components = gray ? 1 : 3;
    if (pnm.size() < pos + size_t(picture.width) * size_t(picture.height) * components) return Picture{};
    for (size_t i = 0; i < size_t(picture.width) * size_t(picture.height); ++i) {
        const uint8_t* s = pnm.data() + pos + i * components;
        // The factor 0x010101 repeats a gray byte in R, G and B: 0x80 becomes 0xFF808080.
        picture.words.push_back(gray ? 0xFF000000u | uint32_t(s[0]) * 0x010101u
                                     : 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2]);
    }
    return picture;
}

}  // namespace jpegtest

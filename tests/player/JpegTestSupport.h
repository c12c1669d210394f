#pragma once
// Files for libjpeg's command-line tools, and djpeg's decode of a JPEG as words: the
// oracle of the JPEG reader and writer tests.

#include <cstdint>
#include <string>
#include <vector>

namespace jpegtest {

using Bytes = std::vector<uint8_t>;

// A file name of this process in the test's scratch directory.
std::string scratchPath(const std::string& name);
void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> words;
};

// djpeg's own decode with `options`, as opaque 0xAARRGGBB words (empty when djpeg
// fails, which is a test failure).
Picture djpegWords(const Bytes& jpeg, const std::string& options);

}  // namespace jpegtest

/*
 * Formats pointers as log text and splits text into non-empty lines, with linesInBundleFile
 * reading a whole file into memory for linesInString to split.
 */
#include "ios/shell/view/CTUtilitiesArrays.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "host/foundation/NSBundle.h"

namespace ios {

std::string hexString(std::span<const void* const> references) {
    std::string text;
    for (const void* reference : references) {
        // Two digits per byte plus the blank and the terminating null: 18 characters for 8-byte
        // pointers, so the widest value fits.
        char number[2 * sizeof(uintptr_t) + 2];
        std::snprintf(number, sizeof number, "%08" PRIxPTR " ", reinterpret_cast<uintptr_t>(reference));
        text += number;
    }
    return text;
}

std::vector<std::string> linesInString(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line feed ends at the end of the text, and the step past it then
        // stops the loop.
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> linesInBundleFile(const std::string& relativePath) {
    auto bundle = host::NSBundle::mainBundle();
    if (!bundle) return {};
    auto path = bundle->pathForResource_ofType(relativePath, "");
    if (!path) return {};
    // Binary mode passes the bytes through unchanged, so a carriage return before a line feed
    // stays in its line.
    std::ifstream file(*path, std::ios::binary);
    if (!file) return {};
    return linesInString(
        std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
}

}  // namespace ios

#pragma once
// Checksums of painted frames against a recorded table, for the tests that keep the
// rasterizer's output byte-identical. A mismatch prints the whole table of this build,
// so a deliberate change of the pixels can record the new one.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace render::testing {

inline uint64_t frameChecksum(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

using RecordedChecksum = std::pair<const char*, uint64_t>;

inline void expectRecordedChecksums(const std::vector<std::pair<std::string, uint64_t>>& actual,
                                    std::span<const RecordedChecksum> recorded) {
    bool allMatch = true;
    for (const auto& [name, sum] : actual) {
        const RecordedChecksum* found = nullptr;
        for (const RecordedChecksum& entry : recorded)
            if (name == entry.first) found = &entry;
        EXPECT_TRUE(found) << name << " has no recorded checksum";
        if (found) {
            EXPECT_EQ(sum, found->second) << name;
        }
        allMatch = allMatch && found && sum == found->second;
    }
    if (allMatch) return;
    std::string table;
    char line[160];
    for (const auto& [name, sum] : actual) {
        std::snprintf(line, sizeof line, "    {\"%s\", 0x%016llxull},\n", name.c_str(),
                      static_cast<unsigned long long>(sum));
        table += line;
    }
    std::printf("Checksums of this build:\n%s", table.c_str());
}

}  // namespace render::testing

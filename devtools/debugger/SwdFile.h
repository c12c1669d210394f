#pragma once
// The debug-information file of a legacy movie: the movie's scripts with their source
// text, the line each action offset begins, breakpoints set in advance, the identity of
// the build it belongs to and the names of registers by offset.
//
// The file is "FWD", a version byte (6 or more), then records until the end: a uint32
// kind and its fields, little-endian. A kind this reader does not know ends the file; a
// record that runs past the end ends it too, keeping the records before it, so every
// count is bounded by the bytes present.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {

struct SwdFile {
    static constexpr uint8_t kMinVersion = 6;
    using Identity = std::array<uint8_t, 16>;

    struct Script {
        uint32_t index = 0;
        uint32_t bitmap = 0;
        std::string name;
        std::string text;
    };
    struct Line {
        uint32_t scriptIndex = 0;
        uint32_t line = 0;
        uint32_t offset = 0;
    };
    // Registers named from `offset` on: (register number, name).
    struct RegisterMap {
        uint32_t offset = 0;
        std::vector<std::pair<uint8_t, std::string>> names;
    };

    std::vector<Script> scripts;
    std::vector<Line> lines;
    // Script index in the low 16 bits, line in the high 16 bits.
    std::vector<uint32_t> breakpoints;
    std::optional<Identity> identity;
    std::vector<RegisterMap> registerMaps;

    // None when the header is wrong: no "FWD" or a version below 6.
    static std::optional<SwdFile> parse(const uint8_t* bytes, size_t length);
};

}  // namespace coreplayer

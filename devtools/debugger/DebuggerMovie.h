#pragma once
// One movie as the debugger client numbers it: a slot of the player debugger's movie
// list, kept for the debugger's life (an unloaded movie leaves its slot empty). A movie
// run by the script VM keeps only its source files here; a legacy movie also keeps its
// bytes and what its debug-information file said: scripts with their text, the action
// offset of each line, breakpoints and register names.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devtools/debugger/SwdFile.h"

namespace coreplayer {

struct DebuggerMovie {
    struct Script {
        uint32_t id = 0;
        uint32_t bitmap = 0;
        std::string name;
        std::string text;
    };
    // The packed location of a line: line << 16 | script id.
    static uint32_t packedLocation(uint32_t scriptId, uint32_t line) {
        return (line << 16) | (scriptId & 0xFFFF);
    }

    std::string url;
    // The player's identity of a legacy movie (0 for the script VM's movies).
    uint64_t identity = 0;
    bool scriptVM = false;
    // False once the movie is unloaded.
    bool present = true;
    bool loaded = false;
    // The movie's scripts were announced once; its info was sent (SwfInfo).
    bool announced = false;
    bool infoSent = false;
    bool hasDebugInfo = false;
    std::vector<Script> scripts;
    std::vector<uint8_t> swf;
    std::vector<uint8_t> swd;
    std::optional<SwdFile::Identity> buildIdentity;
    std::optional<SwdFile::Identity> swdIdentity;
    // Script index of the file -> script id, given once per index.
    std::map<uint32_t, uint32_t> scriptIds;
    // Packed location -> action offset.
    std::map<uint32_t, uint32_t> lines;
    // Packed locations.
    std::vector<uint32_t> breakpoints;
    std::vector<SwdFile::RegisterMap> registerMaps;
};

}  // namespace coreplayer

// Writes the seed inputs of fuzz_vessik_program into the given folder: every program of
// the validation corpus beside a minimal program of the other kind, at the corpus case's
// profile level, and the valid pairs of the translation tests under each switch set.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/stage3d/VessikCorpus.h"

using namespace stage3d::vessiktest;

namespace {

void writeSeed(const std::string& folder, const std::string& name, uint8_t switches,
               const std::vector<uint8_t>& fragment, const std::vector<uint8_t>& vertex) {
    std::vector<uint8_t> bytes{switches, uint8_t(fragment.size() >> 8), uint8_t(fragment.size())};
    bytes.insert(bytes.end(), fragment.begin(), fragment.end());
    bytes.push_back(uint8_t(vertex.size() >> 8));
    bytes.push_back(uint8_t(vertex.size()));
    bytes.insert(bytes.end(), vertex.begin(), vertex.end());
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    int index = 0;
    for (const CorpusCase& row : validationCorpus()) {
        const bool vertex = row.bytes.size() > 6 && row.bytes[6] == kVertexProgram;
        const std::vector<uint8_t> other = vertex ? minimalFragment().bytes : minimalVertex().bytes;
        writeSeed(folder, "corpus-" + std::to_string(index++), uint8_t(row.profileLevel),
                  vertex ? other : row.bytes, vertex ? row.bytes : other);
    }
    for (const ProgramPair& pair : validProgramPairs())
        for (uint8_t switches : {0x05, 0x08 | 0x01, 0x10 | 0x20 | 0x05, 0x40 | 0x03, 0x80 | 0x05})
            writeSeed(folder, "pair-" + std::to_string(index++), switches, pair.fragment.bytes,
                      pair.vertex.bytes);
    return 0;
}

// Writes the bytecode blocks the build generates into a folder, one file each: the seed
// corpus of fuzz_abc_block.
#include <cstdio>
#include <string>

#include "BuiltinConstants.h"
#include "CallsConstants.h"
#include "LoadLeafConstants.h"
#include "MiniBuiltinConstants.h"
#include "OperationsConstants.h"
#include "ShapesConstants.h"

namespace {

// One row of the seed table: the output file's base name and a borrowed pointer and length of a
// generated array, which is neither copied nor freed here.
struct Block {
    const char* name;
    const uint8_t* bytes;
    size_t length;
};

const Block kBlocks[] = {
    {"Builtin", abcblock::Builtin::abcBytes, abcblock::Builtin::abcLength},
    {"MiniBuiltin", abcblock::MiniBuiltin::abcBytes, abcblock::MiniBuiltin::abcLength},
    {"Calls", abcblock::Calls::abcBytes, abcblock::Calls::abcLength},
    {"Operations", abcblock::Operations::abcBytes, abcblock::Operations::abcLength},
    {"Shapes", abcblock::Shapes::abcBytes, abcblock::Shapes::abcLength},
    {"LoadLeaf", abcblock::LoadLeaf::abcBytes, abcblock::LoadLeaf::abcLength},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    for (const Block& block : kBlocks) {
        // Folder "seeds" and the row "Calls" give seeds/Calls.abc. The folder must exist already,
        // since fopen creates no directories.
        const std::string path = std::string(argv[1]) + "/" + block.name + ".abc";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // The order of the tests matters: a null file stops the chain before fwrite, and fclose is
        // tested too because buffered bytes may fail to reach the disk only when it flushes them.
        if (!file || std::fwrite(block.bytes, 1, block.length, file) != block.length ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

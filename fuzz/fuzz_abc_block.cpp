// A bytecode block from outside: the input's bytes parsed as a movie's block, with no
// natives, over a core booted from the builtin library. Every input either parses or is
// refused with a script error.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzWorld.h"
#include "vm/abc/AbcParser.h"
#include "vm/abc/CodeBuffer.h"

namespace {

// Pools borrow their block's bytes, and names interned while parsing may borrow them
// for the core's lifetime: the inputs are kept until the world they were parsed in is
// replaced, after this many bytes.
constexpr size_t kKeptBytesPerWorld = size_t(32) << 20;

struct Session {
    std::unique_ptr<fuzzing::World> world;
    std::vector<std::unique_ptr<uint8_t[]>> inputs;
    size_t keptBytes = 0;
};

Session& session() {
    static Session* s = new Session();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session& s = session();
    if (!s.world || s.keptBytes > kKeptBytesPerWorld) {
        s.world.reset();
        s.inputs.clear();
        s.keptBytes = 0;
        s.world = std::make_unique<fuzzing::World>(fuzzing::World::kBuiltinLibrary);
    }
    // A copy of exactly the input's size, so a read past the block is caught.
    auto& bytes = s.inputs.emplace_back(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    s.keptBytes += size + 64;

    Quenvar::AvmCore* core = s.world->core;
    Quenvar::Toplevel* toplevel = s.world->toplevel;
    fuzzing::refusalIsAnAnswer(core, [&] {
        auto* code = new (s.world->gc) Quenvar::CodeBuffer(bytes.get(), size);
        Quenvar::AbcParser::decodeAbc(core, code, toplevel, nullptr, nullptr, 0);
    });
    return 0;
}

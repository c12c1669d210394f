// ByteArray compression with bytes from outside: the first byte picks the algorithm
// (zlib, deflate or LZMA), the rest is uncompressed as a loaded file's bytes are, and is
// compressed and uncompressed again. A refused uncompress leaves the array exactly as
// it was; what compresses must uncompress to the same bytes; nothing reserves memory
// for a size the input only declares.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzWorld.h"
#include "vm/builtins/bytes/ByteArray.h"
#include "vm/builtins/bytes/ByteArrayObject.h"

namespace {

using Quenvar::ByteArray;

std::vector<uint8_t> bytesOf(const ByteArray& array) {
    const uint8_t* data = array.readableArray();
    return data ? std::vector<uint8_t>(data, data + array.length()) : std::vector<uint8_t>();
}

void exercise(fuzzing::World& world, ByteArray::CompressionAlgorithm algorithm, const uint8_t* data,
              size_t size) {
    Quenvar::ByteArrayObject* object = Quenvar::ByteArrayObject::create(world.toplevel);
    ByteArray& array = object->byteArray();
    array.write(data, uint32_t(size));
    array.setPosition(0);
    const std::vector<uint8_t> input = bytesOf(array);

    bool uncompressed = false;
    fuzzing::refusalIsAnAnswer(world.core, [&] {
        array.uncompress(algorithm);
        uncompressed = true;
    });
    if (!uncompressed && bytesOf(array) != input) __builtin_trap();

    const std::vector<uint8_t> plain = bytesOf(array);
    bool compressed = false;
    fuzzing::refusalIsAnAnswer(world.core, [&] {
        array.compress(algorithm);
        compressed = true;
    });
    if (!compressed) return;
    bool back = false;
    fuzzing::refusalIsAnAnswer(world.core, [&] {
        array.uncompress(algorithm);
        back = true;
    });
    if (!back || bytesOf(array) != plain) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* world = new fuzzing::World(fuzzing::World::kBuiltinLibrary);
    if (size == 0) return 0;
    const auto algorithm = ByteArray::CompressionAlgorithm(data[0] % 3);
    exercise(*world, algorithm, data + 1, size - 1);
    return 0;
}

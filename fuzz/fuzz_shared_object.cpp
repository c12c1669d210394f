// A shared object's file image from outside, as a game's saved data comes back from the
// device: the first byte picks the object's encoding (AMF0 or AMF3), the rest is the
// file. Any image may load empty, never crash, stop, hang or allocate for counts it
// cannot hold. An image that loads must write again, and what it writes must load again
// with as many properties.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzWorld.h"
#include "player/core/PosixFileManager.h"
#include "storage/sharedobject/SharedObject.h"
#include "vm/runtime/ScriptObject.h"

namespace {

int propertyCount(Quenvar::ScriptObject* data) {
    int count = 0;
    for (int index = data->nextNameIndex(0); index > 0; index = data->nextNameIndex(index)) ++count;
    return count;
}

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::World* world = new fuzzing::World(fuzzing::World::kBuiltinLibrary);
    // No file is touched: images are handed over in memory.
    static coreplayer::PosixFileManager files("/nonexistent", "/nonexistent");
    if (size < 1) return 0;
    const uint32_t encoding = data[0] & 1 ? 3 : 0;
    storage::SharedObject object(world->toplevel, files, "scores", storage::SharedObjectPaths(),
                                 storage::kKeptInLocalFile | storage::kLocalObject, encoding);
    if (!object.loadImage(data + 1, size - 1)) {
        check(propertyCount(object.data()) == 0);
        return 0;
    }
    bool empty = true;
    std::vector<uint8_t> image;
    fuzzing::refusalIsAnAnswer(world->core, [&] { image = object.serialize(empty); });
    if (image.empty()) return 0;  // a value the encoding cannot write (a 16-bit name too long)
    storage::SharedObject again(world->toplevel, files, "scores", storage::SharedObjectPaths(),
                                storage::kKeptInLocalFile | storage::kLocalObject, encoding);
    check(again.loadImage(image.data(), image.size()));
    check(propertyCount(again.data()) == propertyCount(object.data()));
    return 0;
}

// A shared object's file image from outside, as a game's saved data comes back from the
// device: the first byte picks the script VM object's encoding (AMF0 or AMF3), the rest
// is the file, loaded by that object and by a legacy-runtime object (AMF0 members). Any
// image may load empty, never crash, stop, hang or allocate for counts it cannot hold.
// An image that loads must write again, and what it writes must load again with as many
// properties.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacySharedObject.h"
#include "fuzz/FuzzWorld.h"
#include "player/CorePlayer.h"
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

uint32_t memberCount(avm1::ScriptObject* data) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < data->memberCount(); ++i)
        if (!data->memberAt(i)->isHole()) ++count;
    return count;
}

// The same image through a legacy-runtime object.
void loadAsLegacyObject(fuzzing::World* world, coreplayer::FileManager& files, const uint8_t* data,
                        size_t size) {
    static coreplayer::CorePlayer* runtime = [&] {
        auto* made = new coreplayer::CorePlayer(world->gc);
        made->attachCollector(world->gc);
        return made;
    }();
    constexpr uint16_t kFlags = storage::kKeptInLocalFile | storage::kLocalObject;
    avm1::ScriptObject* face = runtime->createObject(0);
    avm1::LegacySharedObject object(runtime, world->toplevel, files, "scores", storage::SharedObjectPaths(),
                                    kFlags, face);
    if (!object.loadImage(data, size)) {
        check(memberCount(object.legacyData()) == 0);
        return;
    }
    bool empty = true;
    std::vector<uint8_t> image;
    fuzzing::refusalIsAnAnswer(world->core, [&] { image = object.serialize(empty); });
    if (image.empty()) return;  // a name past 65535 bytes, or a graph past the nesting limit
    avm1::ScriptObject* secondFace = runtime->createObject(0);
    avm1::LegacySharedObject again(runtime, world->toplevel, files, "scores", storage::SharedObjectPaths(),
                                   kFlags, secondFace);
    check(again.loadImage(image.data(), image.size()));
    check(memberCount(again.legacyData()) == memberCount(object.legacyData()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::World* world = new fuzzing::World(fuzzing::World::kBuiltinLibrary);
    // No file is touched: images are handed over in memory.
    static coreplayer::PosixFileManager files("/nonexistent", "/nonexistent");
    if (size < 1) return 0;
    loadAsLegacyObject(world, files, data + 1, size - 1);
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

// AMF0 values from outside in both value models, as saved data, byte arrays of object
// encoding 0 and server payloads bring them. The first byte picks the model (bit 0: the
// script VM's values, else the legacy runtime's) and, for the VM, whether arrays are
// written in the strict form (bit 1). Any input may be refused with a script error,
// never crash, stop, hang or allocate for counts it cannot hold. A value that reads must
// write again, and what it writes must read again.
#include <cstddef>
#include <cstdint>

#include "avm1/core/LegacyAmf0.h"
#include "fuzz/FuzzWorld.h"
#include "net/rtmp/Amf0Codec.h"
#include "player/core/CorePlayer.h"

namespace {

void scriptValues(fuzzing::World& world, bool strictArrays, const uint8_t* data, size_t size) {
    Quenvar::Toplevel* toplevel = world.toplevel;
    net::ByteVectorOutput output(toplevel);
    const auto read = [toplevel](const uint8_t* bytes, size_t length) {
        net::ByteSpanInput input(toplevel, bytes, length);
        net::Amf0Reader reader(toplevel, input);
        return reader.readValue();
    };
    fuzzing::readWriteRead<Quenvar::Atom>(
        world.core, [&] { return read(data, size); },
        [&](Quenvar::Atom value) {
            net::Amf0Writer writer(toplevel, output, strictArrays);
            writer.writeValue(value);
        },
        [&] { read(output.bytes.data(), output.bytes.size()); });
}

void legacyValues(fuzzing::World& world, coreplayer::CorePlayer* runtime, const uint8_t* data, size_t size) {
    Quenvar::Toplevel* toplevel = world.toplevel;
    net::ByteVectorOutput output(toplevel);
    const auto read = [toplevel, runtime](const uint8_t* bytes, size_t length) {
        net::ByteSpanInput input(toplevel, bytes, length);
        avm1::LegacyAmf0Reader reader(runtime, toplevel, input);
        return reader.readValueOf(input.readU8());
    };
    fuzzing::readWriteRead<avm1::ScriptAtom>(
        world.core, [&] { return read(data, size); },
        [&](avm1::ScriptAtom value) {
            avm1::LegacyAmf0Writer writer(runtime, toplevel, output);
            writer.writeValue(value);
        },
        [&] { read(output.bytes.data(), output.bytes.size()); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::World& world = fuzzing::aliasedBuiltinWorld();
    // A dictionary's keys become member names as text: a key that holds itself recurses.
    fuzzing::limitStack(world, 1024 * 1024);
    static coreplayer::CorePlayer* runtime = [&] {
        auto* made = new coreplayer::CorePlayer(world.gc);
        made->attachCollector(world.gc);
        return made;
    }();
    if (size == 0) return 0;
    if (data[0] & 1)
        scriptValues(world, (data[0] & 2) != 0, data + 1, size - 1);
    else
        legacyValues(world, runtime, data + 1, size - 1);
    return 0;
}

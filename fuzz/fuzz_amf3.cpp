// The AMF3 reader with bytes from outside, through ByteArray.readObject as the player
// reads saved data or a placed object's metadata, with no script running. Every builtin
// class is an alias an object record may name. Any input may be refused with a script
// error, never crash, stop, hang or allocate for counts the input cannot hold. A value
// that reads must write again, and what it writes must read again.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzWorld.h"
#include "vm/builtins/bytes/ByteArrayClass.h"
#include "vm/builtins/bytes/ByteArrayObject.h"

namespace {

void readAndWriteBack(fuzzing::World& world, const uint8_t* data, size_t size) {
    Quenvar::Toplevel* toplevel = world.toplevel;
    Quenvar::ByteArrayObject* input = Quenvar::ByteArrayObject::create(toplevel);
    input->byteArray().write(data, uint32_t(size));
    input->byteArray().setPosition(0);
    Quenvar::Atom value = Quenvar::kUndefinedAtom;
    bool read = false;
    fuzzing::refusalIsAnAnswer(world.core, [&] {
        value = input->readObject();
        read = true;
    });
    if (!read) return;
    Quenvar::ByteArrayObject* output = Quenvar::ByteArrayObject::create(toplevel);
    bool written = false;
    fuzzing::refusalIsAnAnswer(world.core, [&] {
        output->writeObject(value);
        written = true;
    });
    if (!written) return;
    output->byteArray().setPosition(0);
    bool readAgain = false;
    fuzzing::refusalIsAnAnswer(world.core, [&] {
        output->readObject();
        readAgain = true;
    });
    if (!readAgain) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::World* world = [] {
        auto* made = new fuzzing::World(fuzzing::World::kBuiltinLibrary);
        fuzzing::registerBuiltinClassAliases(*made);
        return made;
    }();
    readAndWriteBack(*world, data, size);
    return 0;
}

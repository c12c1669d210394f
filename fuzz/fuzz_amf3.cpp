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
    Quenvar::ByteArrayObject* output = Quenvar::ByteArrayObject::create(toplevel);
    fuzzing::readWriteRead<Quenvar::Atom>(
        world.core, [&] { return input->readObject(); },
        [&](Quenvar::Atom value) { output->writeObject(value); },
        [&] {
            output->byteArray().setPosition(0);
            output->readObject();
        });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readAndWriteBack(fuzzing::aliasedBuiltinWorld(), data, size);
    return 0;
}

#pragma once
// The compiled-script records a movie's stub may name: the game's classes and the
// other blocks that reach the VM through movies. The builtin and script API libraries
// are not among them; the cores load those directly.
//
// Records are added by an explicit call, never by static objects: a record file
// taken from a static archive that nothing references is left out by the linker,
// so a static registration object would make the set of records depend on the link.
// Each library of blocks has a generated registration table whose one function,
// `abcblocks::<library>::registerRecords()`, names every record of the library and
// adds them; the program calls it once per library before any core exists.
// Afterwards the registry is only read, from any thread.

#include <cstddef>
#include <cstdint>

#include "vm/abc/CompiledBlockRecord.h"

namespace Quenvar {

class CompiledBlockRegistry {
public:
    static void add(const CompiledBlockRecord* record);
    // The record a stub names: exactly 24 bytes, a version word of 0 and a known
    // identifier. Null otherwise.
    static const CompiledBlockRecord* findByStub(const uint8_t* bytes, size_t length);
    static size_t count();
};

}  // namespace Quenvar

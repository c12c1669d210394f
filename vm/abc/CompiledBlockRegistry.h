#pragma once
// The compiled-script records a movie's stub may name: the game's classes and the
// other blocks that reach the VM through movies. The builtin and script API libraries
// are not among them; the cores load those directly. Generated code adds each record
// once when the program starts, before any core exists; afterwards the registry is only
// read, from any thread.

#include <cstddef>
#include <cstdint>

#include "abc/CompiledBlockRecord.h"

namespace Quenvar {

class CompiledBlockRegistry {
public:
    static void add(const CompiledBlockRecord* record);
    // The record a stub names: exactly 24 bytes, a version word of 0 and a known
    // identifier. Null otherwise.
    static const CompiledBlockRecord* findByStub(const uint8_t* bytes, size_t length);
    static size_t count();

    // A static object of generated code adds its record when the program starts.
    struct Registration {
        explicit Registration(const CompiledBlockRecord* record) { add(record); }
    };
};

}  // namespace Quenvar

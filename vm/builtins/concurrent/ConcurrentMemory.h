#pragma once
// The memory primitives of workers over domain memory: a full barrier, and a 32-bit
// compare-and-swap on an aligned word of the calling code's domain memory, which other
// workers may share through a shareable byte array.

#include <cstdint>

namespace Quenvar {

class DomainEnv;
class ScriptObject;

class ConcurrentMemory {
public:
    // ----- natives; `global` is the global object of the running script
    static void mfence(ScriptObject* global);
    // Stores `newVal` at `addr` when the word there is `expectedVal`; answers the word's
    // value before the attempt. RangeError 1506 unless `addr` is a multiple of 4 and the
    // word lies inside the domain memory.
    static int32_t casi32(ScriptObject* global, int32_t addr, int32_t expectedVal, int32_t newVal);

private:
    // The domain environment of the running code, else the toplevel's own.
    static DomainEnv* callerDomainEnv(ScriptObject* global);
};

}  // namespace Quenvar

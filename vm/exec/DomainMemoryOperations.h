#pragma once
// The domain-memory instructions of the interpreter and the sign extensions.
//
// An access reads or writes the memory of the method environment's domain
// environment. It first converts its operands (a store's value first, then the address,
// both of which may run script code), then checks the memory's base and size against
// their guard record (a mismatch stops the process), and raises RangeError 1506 unless
// every byte of the access lies inside the memory, the address taken as an unsigned
// 32-bit number. Values are little-endian and need no alignment.

#include "vm/core/Atom.h"

namespace Quenvar {

class AvmCore;
class MethodEnv;

// li8, li16: the unsigned value; li32: the signed value; lf32 widened and lf64 as they
// are, both boxed as numbers.
Atom memLoad8(MethodEnv* env, Atom address);
Atom memLoad16(MethodEnv* env, Atom address);
Atom memLoad32(MethodEnv* env, Atom address);
Atom memLoadFloat32(MethodEnv* env, Atom address);
Atom memLoadFloat64(MethodEnv* env, Atom address);

// si8, si16, si32: the low 8, 16 or 32 bits of ToInt32(value); sf32: ToNumber(value)
// rounded to a 32-bit float (beyond its range, an infinity); sf64: ToNumber(value).
void memStore8(MethodEnv* env, Atom value, Atom address);
void memStore16(MethodEnv* env, Atom value, Atom address);
void memStore32(MethodEnv* env, Atom value, Atom address);
void memStoreFloat32(MethodEnv* env, Atom value, Atom address);
void memStoreFloat64(MethodEnv* env, Atom value, Atom address);

// RangeError 1506 "The specified range is invalid."
[[noreturn]] void throwMemoryRangeError(MethodEnv* env);

// sxi1, sxi8, sxi16: bit 0, the low 8 or the low 16 bits of ToInt32(value),
// sign-extended (sxi1 gives 0 or -1).
Atom signExtend1(AvmCore* core, Atom value);
Atom signExtend8(AvmCore* core, Atom value);
Atom signExtend16(AvmCore* core, Atom value);

}  // namespace Quenvar

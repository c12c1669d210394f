/*
 * Runs domain-memory loads and stores for atom operands, plus three sign extensions that touch no
 * memory. A load turns its address into an integer, has accessAt check the range and yield a byte
 * pointer, assembles the bytes and boxes the result. A store converts its value first, then takes
 * the same path to the pointer and writes the bytes. The pointer is used at once and not kept,
 * since later script code may replace the memory.
 */
#include "vm/exec/DomainMemoryOperations.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "vm/abc/AbcEnv.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The first byte of a `width`-byte access at `address`. The memory is read only now,
// after the operands were converted: a conversion may run script code that gives the
// domain another memory.
uint8_t* accessAt(MethodEnv* env, int32_t address, uint32_t width) {
    AbcEnv* abcEnv = env->abcEnv();
    DomainEnv* domainEnv = abcEnv ? abcEnv->domainEnv() : nullptr;
    // Without a domain environment there is no memory to address, so the access fails as one out
    // of range does.
    if (!domainEnv) throwMemoryRangeError(env);
    domainEnv->checkDomainMemory();
    const uint32_t size = domainEnv->domainMemorySize();
    // The width test comes first because size - width would wrap in unsigned arithmetic. With size
    // 10 and width 4 the last valid address is 6; address -1 becomes 4294967295 and fails.
    if (size < width || uint32_t(address) > size - width) throwMemoryRangeError(env);
    return domainEnv->domainMemoryBase() + uint32_t(address);
}

// Going byte by byte keeps the result independent of the host's byte order and of alignment: bytes
// 34 12 (hex) read as 0x1234.
uint64_t readLittleEndian(const uint8_t* bytes, uint32_t width) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i) value |= uint64_t(bytes[i]) << (8 * i);
    return value;
}

void writeLittleEndian(uint8_t* bytes, uint64_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

int32_t addressOf(MethodEnv* env, Atom address) {
    return env->core()->toInt32(address);
}

// Round to nearest; a finite value at or beyond the midpoint above the largest float
// becomes an infinity (converting it directly is undefined behaviour in C++).
float narrowToFloat(double value) {
    constexpr double kOverflowsAt = 0x1.ffffffp127;
    // The midpoint itself counts as overflow, as a tie rounds to even, which lies upward here. NaN
    // and infinities skip this branch and convert directly.
    if (std::isfinite(value) && std::fabs(value) >= kOverflowsAt)
        return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return float(value);
}

}  // namespace

// Must not return: accessAt goes on to use the domain environment and the address it has just
// rejected.
void throwMemoryRangeError(MethodEnv* env) {
    env->raise(Toplevel::kRangeErrorClass, ErrorId::InvalidRange);
}

Atom memLoad8(MethodEnv* env, Atom address) {
    return intToAtom(*accessAt(env, addressOf(env, address), 1));
}

Atom memLoad16(MethodEnv* env, Atom address) {
    return intToAtom(int32_t(readLittleEndian(accessAt(env, addressOf(env, address), 2), 2)));
}

Atom memLoad32(MethodEnv* env, Atom address) {
    // The cast through 32 bits brings the sign back: four FF bytes give -1, while two in memLoad16
    // give 65535.
    return intToAtom(int32_t(uint32_t(readLittleEndian(accessAt(env, addressOf(env, address), 4), 4))));
}

Atom memLoadFloat32(MethodEnv* env, Atom address) {
    const uint32_t bits = uint32_t(readLittleEndian(accessAt(env, addressOf(env, address), 4), 4));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return env->core()->doubleToAtom(double(value));
}

Atom memLoadFloat64(MethodEnv* env, Atom address) {
    const uint64_t bits = readLittleEndian(accessAt(env, addressOf(env, address), 8), 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return env->core()->doubleToAtom(value);
}

void memStore8(MethodEnv* env, Atom value, Atom address) {
    const int32_t stored = env->core()->toInt32(value);
    writeLittleEndian(accessAt(env, addressOf(env, address), 1), uint32_t(stored), 1);
}

void memStore16(MethodEnv* env, Atom value, Atom address) {
    // A separate statement fixes the order of conversions; as arguments of one call, C++ would
    // leave it open. The value 70000 (0x11170) is stored as 0x1170, or 4464.
    const int32_t stored = env->core()->toInt32(value);
    writeLittleEndian(accessAt(env, addressOf(env, address), 2), uint32_t(stored), 2);
}

void memStore32(MethodEnv* env, Atom value, Atom address) {
    const int32_t stored = env->core()->toInt32(value);
    writeLittleEndian(accessAt(env, addressOf(env, address), 4), uint32_t(stored), 4);
}

void memStoreFloat32(MethodEnv* env, Atom value, Atom address) {
    const float stored = narrowToFloat(env->core()->toNumber(value));
    uint32_t bits;
    std::memcpy(&bits, &stored, sizeof bits);
    writeLittleEndian(accessAt(env, addressOf(env, address), 4), bits, 4);
}

void memStoreFloat64(MethodEnv* env, Atom value, Atom address) {
    const double stored = env->core()->toNumber(value);
    uint64_t bits;
    std::memcpy(&bits, &stored, sizeof bits);
    writeLittleEndian(accessAt(env, addressOf(env, address), 8), bits, 8);
}

Atom signExtend1(AvmCore* core, Atom value) {
    // Negating the isolated bit spreads it over the whole word: 3 gives -1, 2 gives 0.
    return intToAtom(-(core->toInt32(value) & 1));
}

Atom signExtend8(AvmCore* core, Atom value) {
    // Narrowing drops the upper bits before the sign is taken: 0x80 gives -128, 0x17F gives 127.
    return intToAtom(int8_t(core->toInt32(value)));
}

Atom signExtend16(AvmCore* core, Atom value) {
    return intToAtom(int16_t(core->toInt32(value)));
}

}  // namespace Quenvar

#pragma once
// Multi-precision integers of 64-bit limbs, least significant first, with a sign. A
// value starts empty (sign 0, no limbs; the first growth makes it +1) and its limbs are
// wiped before their memory goes, for these values hold key material. Every operation
// answers a code: 0 on success, else one of the codes below.

#include <cstddef>
#include <cstdint>

namespace net::p2p {

enum BigNumberCode : int {
    kBigNumberOk = 0,
    kBigNumberNoMemory = 1,
    kBigNumberBadInput = 4,        // a modulus that is not positive and odd
    kBigNumberBufferTooSmall = 6,  // the length given back is the one needed
    kBigNumberNegative = 8,        // an absolute subtraction with |B| > |A|
    kBigNumberDivisionByZero = 10,
};

class BigNumber {
public:
    BigNumber() = default;
    ~BigNumber();
    BigNumber(const BigNumber&) = delete;
    BigNumber& operator=(const BigNumber&) = delete;

    int sign() const { return m_sign; }
    int32_t limbCount() const { return m_limbCount; }
    const uint64_t* limbs() const { return m_limbs; }

    // Never shrinks; new limbs are zero.
    int grow(int32_t limbs);
    int setInt(int64_t value);
    int copy(const BigNumber& other);
    // A big-endian unsigned byte string; leading zero bytes are skipped.
    int readBytes(const uint8_t* bytes, size_t length);
    // Right-aligned big-endian into `length` bytes (zero-filled first); when the value
    // needs more, `length` receives that size and the code is kBigNumberBufferTooSmall.
    // A first call with a zero length asks for the exact size.
    int writeBytes(uint8_t* bytes, size_t& length) const;
    size_t bitLength() const;
    size_t byteLength() const { return (bitLength() + 7) / 8; }
    int shiftLeft(size_t bits);
    int shiftRight(size_t bits);

    // -1, 0 or 1.
    static int compareAbs(const BigNumber& a, const BigNumber& b);
    static int compare(const BigNumber& a, const BigNumber& b);
    // result = |a| + |b|, |a| - |b| (kBigNumberNegative when |b| > |a|), a + b, a - b.
    static int addAbs(BigNumber& result, const BigNumber& a, const BigNumber& b);
    static int subAbs(BigNumber& result, const BigNumber& a, const BigNumber& b);
    static int add(BigNumber& result, const BigNumber& a, const BigNumber& b);
    static int sub(BigNumber& result, const BigNumber& a, const BigNumber& b);
    // result = a * b for one limb b.
    static int mulInt(BigNumber& result, const BigNumber& a, uint64_t b);
    // The remainder of a by b, in [0, b).
    static int mod(BigNumber& result, const BigNumber& a, const BigNumber& b);
    // a^e mod n, in constant time for the exponent; n positive and odd.
    static int expMod(BigNumber& result, const BigNumber& a, const BigNumber& e, const BigNumber& n);

private:
    // Limbs up to the highest non-zero one.
    int32_t usedLimbs() const;
    void wipeAndFree();

    int m_sign = 0;
    int32_t m_limbCount = 0;
    uint64_t* m_limbs = nullptr;
};

}  // namespace net::p2p

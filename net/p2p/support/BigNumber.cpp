#include "net/p2p/support/BigNumber.h"

#include <openssl/bn.h>

#include <cstring>

#include "base/memory/FixedMalloc.h"
#include "net/p2p/support/Wipe.h"

namespace net::p2p {

namespace {

using Wide = unsigned __int128;

int compareMagnitudes(const uint64_t* a, int32_t aCount, const uint64_t* b, int32_t bCount) {
    if (aCount != bCount) return aCount < bCount ? -1 : 1;
    for (int32_t i = aCount - 1; i >= 0; --i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Limb buffers that wipe themselves: the temporaries of exponentiation hold secrets.
class Scratch {
public:
    explicit Scratch(size_t count)
        : m_count(count), m_limbs(static_cast<uint64_t*>(Zunder::fixedCalloc(count ? count : 1, 8))) {}
    ~Scratch() {
        wipe(m_limbs, m_count * sizeof(uint64_t));
        Zunder::fixedFree(m_limbs);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    uint64_t* get() const { return m_limbs; }
    uint64_t& operator[](size_t i) const { return m_limbs[i]; }

private:
    size_t m_count;
    uint64_t* m_limbs;
};

}  // namespace

BigNumber::~BigNumber() {
    wipeAndFree();
}

void BigNumber::wipeAndFree() {
    if (!m_limbs) return;
    wipe(m_limbs, size_t(m_limbCount) * sizeof(uint64_t));
    Zunder::fixedFree(m_limbs);
    m_limbs = nullptr;
    m_limbCount = 0;
}

int BigNumber::grow(int32_t limbs) {
    if (limbs <= m_limbCount) return kBigNumberOk;
    auto* fresh = static_cast<uint64_t*>(Zunder::fixedCalloc(size_t(limbs), 8));
    if (!fresh) return kBigNumberNoMemory;
    if (m_limbs) std::memcpy(fresh, m_limbs, size_t(m_limbCount) * 8);
    const int sign = m_sign ? m_sign : 1;
    wipeAndFree();
    m_limbs = fresh;
    m_limbCount = limbs;
    m_sign = sign;
    return kBigNumberOk;
}

int32_t BigNumber::usedLimbs() const {
    int32_t used = m_limbCount;
    while (used > 0 && m_limbs[used - 1] == 0) --used;
    return used;
}

int BigNumber::setInt(int64_t value) {
    if (int code = grow(1)) return code;
    std::memset(m_limbs, 0, size_t(m_limbCount) * 8);
    m_limbs[0] = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    m_sign = value < 0 ? -1 : 1;
    return kBigNumberOk;
}

int BigNumber::copy(const BigNumber& other) {
    if (&other == this) return kBigNumberOk;
    const int32_t used = other.usedLimbs();
    if (int code = grow(used ? used : 1)) return code;
    std::memset(m_limbs, 0, size_t(m_limbCount) * 8);
    if (used) std::memcpy(m_limbs, other.m_limbs, size_t(used) * 8);
    m_sign = other.m_sign ? other.m_sign : 1;
    return kBigNumberOk;
}

int BigNumber::readBytes(const uint8_t* bytes, size_t length) {
    while (length && *bytes == 0) {
        ++bytes;
        --length;
    }
    const int32_t limbs = int32_t((length + 7) / 8);
    if (int code = grow(limbs ? limbs : 1)) return code;
    std::memset(m_limbs, 0, size_t(m_limbCount) * 8);
    for (size_t i = 0; i < length; ++i) m_limbs[i / 8] |= uint64_t(bytes[length - 1 - i]) << (8 * (i % 8));
    m_sign = 1;
    return kBigNumberOk;
}

int BigNumber::writeBytes(uint8_t* bytes, size_t& length) const {
    const size_t needed = byteLength();
    if (length < needed) {
        length = needed;
        return kBigNumberBufferTooSmall;
    }
    if (length) std::memset(bytes, 0, length);
    for (size_t i = 0; i < needed; ++i) bytes[length - 1 - i] = uint8_t(m_limbs[i / 8] >> (8 * (i % 8)));
    return kBigNumberOk;
}

size_t BigNumber::bitLength() const {
    const int32_t used = usedLimbs();
    if (!used) return 0;
    return size_t(used - 1) * 64 + size_t(64 - __builtin_clzll(m_limbs[used - 1]));
}

int BigNumber::shiftLeft(size_t bits) {
    const int32_t used = usedLimbs();
    if (!used) return kBigNumberOk;
    const size_t limbShift = bits / 64;
    const int bitShift = int(bits % 64);
    if (int code = grow(int32_t(used + limbShift + 1))) return code;
    for (int32_t i = used; i >= 0; --i) {
        uint64_t value = m_limbs[i] << bitShift;
        if (bitShift && i > 0) value |= m_limbs[i - 1] >> (64 - bitShift);
        m_limbs[i + limbShift] = value;
    }
    for (size_t i = 0; i < limbShift; ++i) m_limbs[i] = 0;
    return kBigNumberOk;
}

int BigNumber::shiftRight(size_t bits) {
    const size_t limbShift = bits / 64;
    const int bitShift = int(bits % 64);
    for (int32_t i = 0; i < m_limbCount; ++i) {
        const size_t from = size_t(i) + limbShift;
        uint64_t value = from < size_t(m_limbCount) ? m_limbs[from] >> bitShift : 0;
        if (bitShift && from + 1 < size_t(m_limbCount)) value |= m_limbs[from + 1] << (64 - bitShift);
        m_limbs[i] = value;
    }
    return kBigNumberOk;
}

int BigNumber::compareAbs(const BigNumber& a, const BigNumber& b) {
    return compareMagnitudes(a.m_limbs, a.usedLimbs(), b.m_limbs, b.usedLimbs());
}

int BigNumber::compare(const BigNumber& a, const BigNumber& b) {
    const int aSign = a.usedLimbs() ? a.m_sign : 0;
    const int bSign = b.usedLimbs() ? b.m_sign : 0;
    if (aSign != bSign) return aSign < bSign ? -1 : 1;
    const int order = compareAbs(a, b);
    return aSign < 0 ? -order : order;
}

int BigNumber::addAbs(BigNumber& result, const BigNumber& a, const BigNumber& b) {
    const int32_t aUsed = a.usedLimbs();
    const int32_t bUsed = b.usedLimbs();
    const int32_t count = (aUsed > bUsed ? aUsed : bUsed) + 1;
    Scratch sum{size_t(count)};
    uint64_t carry = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Wide total = Wide(i < aUsed ? a.m_limbs[i] : 0) + (i < bUsed ? b.m_limbs[i] : 0) + carry;
        sum[size_t(i)] = uint64_t(total);
        carry = uint64_t(total >> 64);
    }
    if (int code = result.grow(count)) return code;
    std::memset(result.m_limbs, 0, size_t(result.m_limbCount) * 8);
    std::memcpy(result.m_limbs, sum.get(), size_t(count) * 8);
    result.m_sign = 1;
    return kBigNumberOk;
}

int BigNumber::subAbs(BigNumber& result, const BigNumber& a, const BigNumber& b) {
    if (compareAbs(a, b) < 0) return kBigNumberNegative;
    const int32_t aUsed = a.usedLimbs();
    const int32_t bUsed = b.usedLimbs();
    Scratch difference{size_t(aUsed)};
    uint64_t borrow = 0;
    for (int32_t i = 0; i < aUsed; ++i) {
        const Wide value = Wide(a.m_limbs[i]) - (i < bUsed ? b.m_limbs[i] : 0) - borrow;
        difference[size_t(i)] = uint64_t(value);
        borrow = uint64_t(value >> 64) & 1;
    }
    if (int code = result.grow(aUsed ? aUsed : 1)) return code;
    std::memset(result.m_limbs, 0, size_t(result.m_limbCount) * 8);
    if (aUsed) std::memcpy(result.m_limbs, difference.get(), size_t(aUsed) * 8);
    result.m_sign = 1;
    return kBigNumberOk;
}

int BigNumber::add(BigNumber& result, const BigNumber& a, const BigNumber& b) {
    const int aSign = a.m_sign < 0 ? -1 : 1;
    const int bSign = b.m_sign < 0 ? -1 : 1;
    if (aSign == bSign) {
        if (int code = addAbs(result, a, b)) return code;
        result.m_sign = aSign;
        return kBigNumberOk;
    }
    if (compareAbs(a, b) >= 0) {
        if (int code = subAbs(result, a, b)) return code;
        result.m_sign = aSign;
    } else {
        if (int code = subAbs(result, b, a)) return code;
        result.m_sign = bSign;
    }
    return kBigNumberOk;
}

int BigNumber::sub(BigNumber& result, const BigNumber& a, const BigNumber& b) {
    BigNumber negated;
    if (int code = negated.copy(b)) return code;
    negated.m_sign = b.m_sign < 0 ? 1 : -1;
    return add(result, a, negated);
}

int BigNumber::mulInt(BigNumber& result, const BigNumber& a, uint64_t b) {
    const int32_t used = a.usedLimbs();
    Scratch product(size_t(used) + 1);
    uint64_t carry = 0;
    for (int32_t i = 0; i < used; ++i) {
        const Wide value = Wide(a.m_limbs[i]) * b + carry;
        product[size_t(i)] = uint64_t(value);
        carry = uint64_t(value >> 64);
    }
    product[size_t(used)] = carry;
    if (int code = result.grow(used + 1)) return code;
    std::memset(result.m_limbs, 0, size_t(result.m_limbCount) * 8);
    std::memcpy(result.m_limbs, product.get(), size_t(used + 1) * 8);
    result.m_sign = a.m_sign < 0 ? -1 : 1;
    return kBigNumberOk;
}

// Shift-and-subtract division of the magnitudes, one bit of a at a time, then the sign
// rule: a negative a with a non-zero remainder gives b - remainder.
int BigNumber::mod(BigNumber& result, const BigNumber& a, const BigNumber& b) {
    const int32_t bUsed = b.usedLimbs();
    if (!bUsed) return kBigNumberDivisionByZero;
    const size_t aBits = a.bitLength();
    Scratch remainder(size_t(bUsed) + 1);
    const int32_t width = bUsed + 1;
    for (size_t bit = aBits; bit-- > 0;) {
        for (int32_t i = width - 1; i > 0; --i)
            remainder[size_t(i)] = remainder[size_t(i)] << 1 | remainder[size_t(i - 1)] >> 63;
        remainder[0] = remainder[0] << 1 | ((a.m_limbs[bit / 64] >> (bit % 64)) & 1);
        int32_t used = width;
        while (used > 0 && remainder[size_t(used - 1)] == 0) --used;
        if (compareMagnitudes(remainder.get(), used, b.m_limbs, bUsed) >= 0) {
            uint64_t borrow = 0;
            for (int32_t i = 0; i < width; ++i) {
                const Wide value = Wide(remainder[size_t(i)]) - (i < bUsed ? b.m_limbs[i] : 0) - borrow;
                remainder[size_t(i)] = uint64_t(value);
                borrow = uint64_t(value >> 64) & 1;
            }
        }
    }
    if (int code = result.grow(width)) return code;
    std::memset(result.m_limbs, 0, size_t(result.m_limbCount) * 8);
    std::memcpy(result.m_limbs, remainder.get(), size_t(width) * 8);
    result.m_sign = 1;
    if (a.m_sign < 0 && result.usedLimbs()) {
        BigNumber positiveB;
        if (int code = positiveB.copy(b)) return code;
        positiveB.m_sign = 1;
        BigNumber difference;
        if (int code = subAbs(difference, positiveB, result)) return code;
        return result.copy(difference);
    }
    return kBigNumberOk;
}

namespace {

// A value in the system's crypto library, wiped when it goes.
struct LibraryNumber {
    BIGNUM* value = BN_secure_new();
    ~LibraryNumber() { BN_clear_free(value); }
    bool load(const BigNumber& number) {
        size_t length = 0;
        number.writeBytes(nullptr, length);
        Scratch bytes{(length + 7) / 8};
        auto* raw = reinterpret_cast<uint8_t*>(bytes.get());
        return value && (length == 0 || number.writeBytes(raw, length) == kBigNumberOk) &&
               BN_bin2bn(raw, int(length), value) != nullptr;
    }
};

}  // namespace

// The exponentiation runs in the system's crypto library, in its constant-time form, for
// the exponent is a private key.
int BigNumber::expMod(BigNumber& result, const BigNumber& a, const BigNumber& e, const BigNumber& n) {
    const int32_t count = n.usedLimbs();
    if (!count || n.m_sign < 0 || !(n.m_limbs[0] & 1)) return kBigNumberBadInput;
    BigNumber base;
    if (int code = mod(base, a, n)) return code;
    LibraryNumber libraryBase, exponent, modulus, power;
    BN_CTX* context = BN_CTX_secure_new();
    bool done = context && libraryBase.load(base) && exponent.load(e) && modulus.load(n) && power.value;
    if (done) BN_set_flags(exponent.value, BN_FLG_CONSTTIME);
    done = done && BN_mod_exp_mont_consttime(power.value, libraryBase.value, exponent.value, modulus.value,
                                             context, nullptr) == 1;
    BN_CTX_free(context);
    if (!done) return kBigNumberNoMemory;
    const size_t length = size_t(BN_num_bytes(power.value));
    Scratch bytes{(length + 7) / 8 + 1};
    auto* raw = reinterpret_cast<uint8_t*>(bytes.get());
    BN_bn2bin(power.value, raw);
    return result.readBytes(raw, length);
}

}  // namespace net::p2p

#include "vm/conversion/BigInteger.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

namespace Quenvar {

void BigInteger::checkCapacity(int32_t words) {
    if (words > kMaxWords) __builtin_trap();
}

void BigInteger::trim() {
    while (m_wordCount > 1 && m_words[m_wordCount - 1] == 0) --m_wordCount;
}

void BigInteger::setFromInteger(uint64_t value) {
    m_words[0] = uint32_t(value);
    m_words[1] = uint32_t(value >> 32);
    m_wordCount = 2;
    trim();
}

// The exact integer part of a finite, non-negative double: its 53-bit significand,
// shifted by the exponent.
void BigInteger::setFromDouble(double value) {
    assert(std::isfinite(value) && value >= 0);
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    setFromInteger(uint64_t(std::ldexp(fraction, 53)));
    if (exponent > 53) {
        shiftLeft(exponent - 53);
    } else {
        shiftRight(53 - exponent);
    }
}

void BigInteger::copyWords(const BigInteger& other, int32_t firstWord, int32_t wordCount) {
    const int32_t count = std::max(wordCount, 1);
    checkCapacity(count);
    for (int32_t i = 0; i < count; ++i) m_words[i] = (i < wordCount) ? other.word(firstWord + i) : 0;
    m_wordCount = count;
    trim();
}

// The 64 bits from `lowestBit` up, zeros past the top.
uint64_t BigInteger::bitsFrom(int32_t lowestBit) const {
    const int32_t first = lowestBit / 32;
    const int32_t offset = lowestBit % 32;
    const uint64_t low = uint64_t(word(first)) | (uint64_t(word(first + 1)) << 32);
    return offset ? (low >> offset) | (uint64_t(word(first + 2)) << (64 - offset)) : low;
}

int32_t BigInteger::bitLength() const {
    return (m_wordCount - 1) * 32 + std::bit_width(m_words[m_wordCount - 1]);
}

// The nearest double, ties to even: the top 53 bits, rounded up when the first bit
// below them is set and any lower bit is too, or the kept value is odd.
double BigInteger::toDouble() const {
    const int32_t bits = bitLength();
    if (bits <= 53) return double(uint64_t(word(0)) | (uint64_t(word(1)) << 32));

    auto bitAt = [this](int32_t index) { return (word(index / 32) >> (index % 32)) & 1u; };
    const int32_t lowest = bits - 53;
    uint64_t mantissa = bitsFrom(lowest) & ((uint64_t(1) << 53) - 1);

    const int32_t guardIndex = lowest - 1;
    const bool guard = bitAt(guardIndex) != 0;
    bool sticky = false;
    for (int32_t i = 0; i < guardIndex / 32 && !sticky; ++i) sticky = m_words[i] != 0;
    if (!sticky && guardIndex % 32 != 0)
        sticky = (word(guardIndex / 32) & ((1u << (guardIndex % 32)) - 1)) != 0;

    if (guard && (sticky || (mantissa & 1))) ++mantissa;  // 2^53 after a carry is still exact
    return std::ldexp(double(mantissa), lowest);
}

// Relies on both values being trimmed, so the longer one is the larger.
int32_t BigInteger::compare(const BigInteger& other) const {
    if (m_wordCount != other.m_wordCount) return m_wordCount < other.m_wordCount ? -1 : 1;
    for (int32_t i = m_wordCount - 1; i >= 0; --i) {
        if (m_words[i] != other.m_words[i]) return m_words[i] < other.m_words[i] ? -1 : 1;
    }
    return 0;
}

// Compares this + addend with other without forming the sum.
int32_t BigInteger::compareSum(const BigInteger& addend, const BigInteger& other) const {
    // From the lowest word up, the highest word of the sum that differs decides.
    const int32_t count = std::max({m_wordCount, addend.m_wordCount, other.m_wordCount});
    uint64_t carry = 0;
    int32_t result = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t sum = uint64_t(word(i)) + addend.word(i) + carry;
        const uint32_t sumWord = uint32_t(sum);
        carry = sum >> 32;
        if (sumWord != other.word(i)) result = sumWord > other.word(i) ? 1 : -1;
    }
    return carry ? 1 : result;
}

// this = this * factor + addend, in place.
void BigInteger::multiplyAndAdd(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (int32_t i = 0; i < m_wordCount; ++i) {
        const uint64_t product = uint64_t(m_words[i]) * factor + carry;
        m_words[i] = uint32_t(product);
        carry = product >> 32;
    }
    if (carry) {
        checkCapacity(m_wordCount + 1);
        m_words[m_wordCount++] = uint32_t(carry);
    }
    trim();
}

// Schoolbook multiplication; the result may not alias either factor.
void BigInteger::setProduct(const BigInteger& a, const BigInteger& b) {
    assert(&a != this && &b != this);
    const int32_t count = a.m_wordCount + b.m_wordCount;
    checkCapacity(count);
    std::fill(m_words, m_words + count, 0u);
    for (int32_t i = 0; i < a.m_wordCount; ++i) {
        uint64_t carry = 0;
        for (int32_t j = 0; j < b.m_wordCount; ++j) {
            const uint64_t sum = uint64_t(a.m_words[i]) * b.m_words[j] + m_words[i + j] + carry;
            m_words[i + j] = uint32_t(sum);
            carry = sum >> 32;
        }
        m_words[i + b.m_wordCount] = uint32_t(carry);
    }
    m_wordCount = count;
    trim();
}

void BigInteger::shiftLeft(int32_t bits) {
    if (bits <= 0 || isZero()) return;
    const int32_t wordShift = bits / 32;
    const int32_t bitShift = bits % 32;
    const int32_t count = m_wordCount + wordShift + (bitShift ? 1 : 0);
    checkCapacity(count);
    if (bitShift == 0) {
        for (int32_t i = m_wordCount - 1; i >= 0; --i) m_words[i + wordShift] = m_words[i];
    } else {
        m_words[m_wordCount + wordShift] = m_words[m_wordCount - 1] >> (32 - bitShift);
        for (int32_t i = m_wordCount - 1; i > 0; --i)
            m_words[i + wordShift] = (m_words[i] << bitShift) | (m_words[i - 1] >> (32 - bitShift));
        m_words[wordShift] = m_words[0] << bitShift;
    }
    std::fill(m_words, m_words + wordShift, 0u);
    m_wordCount = count;
    trim();
}

void BigInteger::shiftRight(int32_t bits) {
    if (bits <= 0) return;
    const int32_t wordShift = bits / 32;
    const int32_t bitShift = bits % 32;
    if (wordShift >= m_wordCount) {
        setFromInteger(0);
        return;
    }
    const int32_t count = m_wordCount - wordShift;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t high =
            (bitShift && i + wordShift + 1 < m_wordCount) ? m_words[i + wordShift + 1] << (32 - bitShift) : 0;
        m_words[i] = (m_words[i + wordShift] >> bitShift) | high;
    }
    m_wordCount = count;
    trim();
}

void BigInteger::addMagnitude(const BigInteger& other) {
    const int32_t count = std::max(m_wordCount, other.m_wordCount);
    uint64_t carry = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t sum = uint64_t(word(i)) + other.word(i) + carry;
        m_words[i] = uint32_t(sum);
        carry = sum >> 32;
    }
    m_wordCount = count;
    if (carry) {
        checkCapacity(count + 1);
        m_words[m_wordCount++] = uint32_t(carry);
    }
}

// this -= other, where other is not larger.
void BigInteger::subtractMagnitude(const BigInteger& other) {
    assert(compare(other) >= 0);
    int64_t borrow = 0;
    for (int32_t i = 0; i < m_wordCount; ++i) {
        const int64_t difference = int64_t(m_words[i]) - other.word(i) - borrow;
        m_words[i] = uint32_t(difference);
        borrow = difference < 0 ? 1 : 0;
    }
    trim();
}

// One step of a long division in base 10: the quotient, at most 10, is returned and
// the remainder is left in this.
uint32_t BigInteger::divideWithDigitQuotient(const BigInteger& divisor) {
    assert(!divisor.isZero());
    if (compare(divisor) < 0) return 0;

    // An estimate from the divisor's top 32 bits, rounded up, against the same bits of
    // this: never above the quotient and, below 10, at most one under it.
    const int32_t divisorBits = divisor.bitLength();
    uint64_t estimate;
    if (divisorBits <= 32) {
        estimate = bitsFrom(0) / divisor.word(0);
    } else {
        const int32_t shift = divisorBits - 32;
        estimate = bitsFrom(shift) / (uint64_t(uint32_t(divisor.bitsFrom(shift))) + 1);
    }
    estimate = std::min<uint64_t>(estimate, 9);

    if (estimate) {
        uint64_t carry = 0;
        int64_t borrow = 0;
        for (int32_t i = 0; i < m_wordCount; ++i) {
            const uint64_t product = uint64_t(divisor.word(i)) * estimate + carry;
            carry = product >> 32;
            const int64_t difference = int64_t(m_words[i]) - int64_t(uint32_t(product)) - borrow;
            m_words[i] = uint32_t(difference);
            borrow = difference < 0 ? 1 : 0;
        }
        trim();
    }
    while (estimate < 10 && compare(divisor) >= 0) {
        subtractMagnitude(divisor);
        ++estimate;
    }
    return uint32_t(estimate);
}

}  // namespace Quenvar

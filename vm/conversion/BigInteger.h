#pragma once
// An unsigned integer of up to kMaxWords 32-bit words, least significant word first,
// for exact decimal conversions. The word count is at least 1 and the top word is not
// 0 unless the value is 0 (one word of 0): every operation trims its result. Nothing
// grows a value beyond kMaxWords; callers whose inputs could need more check
// `wordCount` first, and an operation asked to exceed the limit stops the process
// rather than write past the words.

#include <cstdint>

namespace Quenvar {

class BigInteger {
public:
    static constexpr int32_t kMaxWords = 130;

    BigInteger() { m_words[0] = 0; }
    BigInteger(const BigInteger& other) { setFromBigInteger(other); }
    BigInteger& operator=(const BigInteger& other) {
        setFromBigInteger(other);
        return *this;
    }

    void setFromInteger(uint64_t value);
    // The integer part of a finite, non-negative double (fraction bits are dropped).
    void setFromDouble(double value);
    void setFromBigInteger(const BigInteger& other) { copyWords(other, 0, other.m_wordCount); }
    // This becomes the `wordCount` words of `other` starting at `firstWord`; words past
    // the end of `other` read as 0.
    void copyWords(const BigInteger& other, int32_t firstWord, int32_t wordCount);

    // Rounded to nearest, ties to even; +Infinity beyond the double range.
    double toDouble() const;

    // -1, 0 or 1 as this is below, equal to or above `other`.
    int32_t compare(const BigInteger& other) const;
    // The same for (this + addend) against `other`, without forming the sum.
    int32_t compareSum(const BigInteger& addend, const BigInteger& other) const;

    // this = this x factor + addend.
    void multiplyAndAdd(uint32_t factor, uint32_t addend);
    // this = a x b; neither may be this. Needs a.wordCount() + b.wordCount() <= kMaxWords.
    void setProduct(const BigInteger& a, const BigInteger& b);
    void shiftLeft(int32_t bits);
    void shiftRight(int32_t bits);
    // this = this + other.
    void addMagnitude(const BigInteger& other);
    // this = this - other; `other` must not be above this.
    void subtractMagnitude(const BigInteger& other);
    // For a divisor not 0 and this below 10 x divisor: returns the quotient digit and
    // leaves the remainder in this.
    uint32_t divideWithDigitQuotient(const BigInteger& divisor);

    int32_t wordCount() const { return m_wordCount; }
    uint32_t word(int32_t index) const { return index < m_wordCount ? m_words[index] : 0; }
    bool isZero() const { return m_wordCount == 1 && m_words[0] == 0; }
    int32_t bitLength() const;

private:
    void trim();
    // 64 bits of this shifted right by `lowestBit`.
    uint64_t bitsFrom(int32_t lowestBit) const;
    static void checkCapacity(int32_t words);

    // Words at and above m_wordCount are never read.
    int32_t m_wordCount = 1;
    uint32_t m_words[kMaxWords];
};

}  // namespace Quenvar

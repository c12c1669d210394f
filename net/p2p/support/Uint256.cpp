/*
 * Implements unsigned 256-bit arithmetic on eight words, along with distance and arc tests on the
 * ring the values form. Sums and differences run from the last word to the first and drop the
 * final carry or borrow, which gives the wrap. The ring tests build on that wrapping subtraction,
 * so they need no special case for arcs that cross zero.
 */
#include "net/p2p/support/Uint256.h"

#include <cmath>

namespace net::p2p {

// Copies the words only; the reference count stays with each object.
void Uint256::copy(const Uint256& other) {
    for (int i = 0; i < kWords; ++i) m_words[i] = other.m_words[i];
}

void Uint256::setZero() {
    for (uint32_t& word : m_words) word = 0;
}

void Uint256::setOne() {
    setZero();
    m_words[kWords - 1] = 1;
}

void Uint256::setHalf() {
    setZero();
    m_words[0] = 0x80000000u;
}

void Uint256::setMax() {
    for (uint32_t& word : m_words) word = 0xffffffffu;
}

// Reads 32 bytes, most significant first. The top byte is widened before its shift so that it
// cannot reach the sign bit of an int.
void Uint256::fromBytes(const uint8_t* bytes) {
    for (int i = 0; i < kWords; ++i)
        m_words[i] = (static_cast<uint32_t>(bytes[4 * i]) << 24) | (bytes[4 * i + 1] << 16) |
                     (bytes[4 * i + 2] << 8) | bytes[4 * i + 3];
}

void Uint256::toBytes(uint8_t* bytes) const {
    for (int i = 0; i < kWords; ++i) {
        bytes[4 * i] = static_cast<uint8_t>(m_words[i] >> 24);
        bytes[4 * i + 1] = static_cast<uint8_t>(m_words[i] >> 16);
        bytes[4 * i + 2] = static_cast<uint8_t>(m_words[i] >> 8);
        bytes[4 * i + 3] = static_cast<uint8_t>(m_words[i]);
    }
}

void Uint256::add(const Uint256& a, const Uint256& b, Uint256& result) {
    uint64_t carry = 0;
    for (int i = kWords - 1; i >= 0; --i) {
        // Both operand words are read before the result word is written, which is why the result
        // may be an operand.
        uint64_t sum = static_cast<uint64_t>(a.m_words[i]) + b.m_words[i] + carry;
        result.m_words[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
}

void Uint256::subtract(const Uint256& a, const Uint256& b, Uint256& result) {
    uint64_t borrow = 0;
    for (int i = kWords - 1; i >= 0; --i) {
        uint64_t difference = static_cast<uint64_t>(a.m_words[i]) - b.m_words[i] - borrow;
        result.m_words[i] = static_cast<uint32_t>(difference);
        // A word that goes below zero wraps in 64 bits and sets bit 32: 0 - 1 leaves 0xffffffff
        // and a borrow of 1.
        borrow = (difference >> 32) & 1;
    }
}

void Uint256::negate(const Uint256& a, Uint256& result) {
    Uint256 zero;
    subtract(zero, a, result);
}

void Uint256::shiftRight1() {
    // Goes from the last word up, so the word that supplies the incoming bit has not been shifted
    // yet.
    for (int i = kWords - 1; i >= 0; --i) {
        uint32_t high = i ? m_words[i - 1] << 31 : 0;
        m_words[i] = (m_words[i] >> 1) | high;
    }
}

bool Uint256::lessThan(const Uint256& other) const {
    for (int i = 0; i < kWords; ++i)
        if (m_words[i] != other.m_words[i]) return m_words[i] < other.m_words[i];
    return false;
}

bool Uint256::equalTo(const Uint256& other) const {
    for (int i = 0; i < kWords; ++i)
        if (m_words[i] != other.m_words[i]) return false;
    return true;
}

bool Uint256::isZero() const {
    for (uint32_t word : m_words)
        if (word) return false;
    return true;
}

void Uint256::ringDistance(const Uint256& a, const Uint256& b, Uint256& result) {
    subtract(a, b, result);
    // A set top bit means the other way round is no longer than this one. For a = 0 and b = 1 the
    // difference is 2^256 - 1, and negating it gives 1. Exactly 2^255 negates to itself.
    if (result.m_words[0] & 0x80000000u) negate(result, result);
}

bool Uint256::inArc(const Uint256& start, const Uint256& end, const Uint256& x) {
    Uint256 offset;
    Uint256 span;
    // Measuring from `start` removes the wrap. With start 2^256 - 2 and end 3 the span is 5; x = 1
    // has offset 3 and is inside, x = 4 has offset 6 and is not. If start equals end, only that
    // point is inside.
    subtract(x, start, offset);
    subtract(end, start, span);
    return !span.lessThan(offset);
}

double Uint256::toFraction() const {
    double value = 0;
    // Begins with the least significant word, so each is divided by 2^32 once for every place it
    // stands down; 2^255 gives 0.5.
    for (int i = kWords - 1; i >= 0; --i) value = (value + m_words[i]) / 4294967296.0;
    // Values next to 2^256 round up to 1, which is not a fraction.
    return value < 1 ? value : std::nextafter(1.0, 0.0);
}

void Uint256::fromFraction(double fraction) {
    // Written as a negation so that NaN also ends up as zero.
    if (!(fraction > 0)) {
        setZero();
        return;
    }
    if (fraction >= 1) {
        setMax();
        return;
    }
    for (int i = 0; i < kWords; ++i) {
        // Each round moves the next 32 bits in front of the point: 0.75 gives 3221225472, stored
        // as 0xc0000000, and leaves 0 for the remaining words.
        double scaled = fraction * 4294967296.0;
        double whole = std::floor(scaled);
        m_words[i] = static_cast<uint32_t>(whole);
        fraction = scaled - whole;
    }
}

}  // namespace net::p2p

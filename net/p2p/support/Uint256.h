#pragma once
// A position on the ring of 2^256 peer and group identifiers: eight 32-bit words, word
// 0 the most significant. Arithmetic wraps modulo 2^256.

#include <cstdint>

#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class Uint256 : public RefCounted {
public:
    static constexpr int kWords = 8;

    Uint256() = default;
    Uint256(const Uint256& other) : RefCounted() { copy(other); }
    Uint256& operator=(const Uint256&) = delete;

    void copy(const Uint256& other);
    void setZero();
    void setOne();
    void setHalf();
    void setMax();
    void fromBytes(const uint8_t* bytes);
    void toBytes(uint8_t* bytes) const;
    uint32_t word(int index) const { return m_words[index]; }

    // result = a + b, a - b, -a; result may be either operand.
    static void add(const Uint256& a, const Uint256& b, Uint256& result);
    static void subtract(const Uint256& a, const Uint256& b, Uint256& result);
    static void negate(const Uint256& a, Uint256& result);
    void shiftRight1();

    bool lessThan(const Uint256& other) const;
    bool equalTo(const Uint256& other) const;
    bool notEqualTo(const Uint256& other) const { return !equalTo(other); }
    bool isZero() const;

    // The shorter way round the ring between a and b (at most 2^255).
    static void ringDistance(const Uint256& a, const Uint256& b, Uint256& result);
    // Whether x lies on the clockwise arc from start to end, both ends included.
    static bool inArc(const Uint256& start, const Uint256& end, const Uint256& x);

    // The value over 2^256, in [0, 1).
    double toFraction() const;
    // 0 or below gives zero, 1 or above the maximum.
    void fromFraction(double fraction);

private:
    uint32_t m_words[kWords] = {};
};

}  // namespace net::p2p

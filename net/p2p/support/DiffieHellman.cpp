#include "net/p2p/support/DiffieHellman.h"

#include <cstring>

#include "net/p2p/support/BigNumber.h"
#include "net/p2p/support/Random.h"

namespace net::p2p {

namespace {

// x^e mod p into `out` as a minimal-length big-endian value.
bool powerInto(DataBuffer& out, const BigNumber& x, const BigNumber& exponent, const BigNumber& prime) {
    BigNumber value;
    if (BigNumber::expMod(value, x, exponent, prime)) return false;
    size_t length = 0;
    value.writeBytes(nullptr, length);
    if (!out.setLength(0) || !out.setLength(uint32_t(length))) return false;
    return length == 0 || value.writeBytes(out.bytes(), length) == kBigNumberOk;
}

// From the highest 1 bit on, at least 16 one bits and 16 zero bits; the bytes are
// scanned from the first and the scan stops once both counts are reached.
bool hasEnoughOfEachBit(const uint8_t* bytes, uint32_t length) {
    uint32_t ones = 0;
    uint32_t zeros = 0;
    bool started = false;
    for (uint32_t i = 0; i < length && (ones < 16 || zeros < 16); ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool one = (bytes[i] >> bit) & 1;
            started = started || one;
            if (!started) continue;
            one ? ++ones : ++zeros;
        }
    }
    return ones >= 16 && zeros >= 16;
}

}  // namespace

bool DiffieHellman::replace(DataBuffer& buffer, const uint8_t* bytes, uint32_t length) {
    return buffer.setLength(0) && buffer.append(bytes, length);
}

bool DiffieHellman::setGenerator(uint32_t generator) {
    m_flags &= uint8_t(~(kPublicKey | kSharedSecret));
    if (generator < 2) return false;
    m_generator = generator;
    m_flags |= kGenerator;
    return true;
}

bool DiffieHellman::setPrime(const uint8_t* bytes, uint32_t length) {
    m_flags &= uint8_t(~(kPublicKey | kSharedSecret));
    if (!length || !bytes) return false;
    m_flags &= uint8_t(~kPrime);
    if (replace(m_prime, bytes, length)) m_flags |= kPrime;
    return has(kPrime);
}

bool DiffieHellman::setPrivateKey(const uint8_t* bytes, uint32_t length) {
    m_flags &= uint8_t(~(kPublicKey | kSharedSecret));
    if (!length || !bytes) return false;
    m_flags &= uint8_t(~kPrivateKey);
    if (replace(m_privateKey, bytes, length)) m_flags |= kPrivateKey;
    return has(kPrivateKey);
}

bool DiffieHellman::generatePrivateKey(uint32_t length, RandomFill& random) {
    if (!length || !has(kGenerator)) return false;
    m_flags &= uint8_t(~(kPublicKey | kSharedSecret | kPrivateKey));
    if (!m_privateKey.setLength(length)) return false;
    if (random.fill(m_privateKey.bytes(), length)) m_flags |= kPrivateKey;
    return has(kPrivateKey);
}

const uint8_t* DiffieHellman::publicKey(uint32_t* length) {
    if (!has(kGenerator | kPrime | kPrivateKey)) return nullptr;
    if (!has(kPublicKey)) {
        BigNumber generator, exponent, prime;
        if (generator.setInt(m_generator) ||
            exponent.readBytes(m_privateKey.bytes(), m_privateKey.length()) ||
            prime.readBytes(m_prime.bytes(), m_prime.length()) ||
            !powerInto(m_publicKey, generator, exponent, prime))
            return nullptr;
        m_flags |= kPublicKey;
    }
    if (length) *length = m_publicKey.length();
    return m_publicKey.bytes();
}

bool DiffieHellman::computeSharedSecret(const uint8_t* peerValue, uint32_t length) {
    if (!has(kPrivateKey | kPrime) || !peerValue || !length) return false;
    m_flags &= uint8_t(~kSharedSecret);
    BigNumber peer, prime, one, primeLessOne, exponent;
    if (peer.readBytes(peerValue, length) || prime.readBytes(m_prime.bytes(), m_prime.length()) ||
        one.setInt(1) || BigNumber::sub(primeLessOne, prime, one) ||
        exponent.readBytes(m_privateKey.bytes(), m_privateKey.length()))
        return false;
    if (BigNumber::compare(peer, one) <= 0 || BigNumber::compare(peer, primeLessOne) >= 0) return false;
    if (!hasEnoughOfEachBit(peerValue, length)) return false;
    if (!powerInto(m_sharedSecret, peer, exponent, prime)) return false;
    m_flags |= kSharedSecret;
    return true;
}

const uint8_t* DiffieHellman::sharedSecret(uint32_t* length) const {
    if (!has(kSharedSecret)) return nullptr;
    if (length) *length = m_sharedSecret.length();
    return m_sharedSecret.bytes();
}

}  // namespace net::p2p

#pragma once
// Diffie-Hellman key agreement over a prime field. Values are big-endian unsigned byte
// strings of minimal length. Each step records in a flag whether it succeeded, and a
// failed or missing step makes the later queries answer null.

#include <cstdint>

#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class RandomFill;

class DiffieHellman : public RefCounted {
public:
    bool setGenerator(uint32_t generator);
    bool setPrime(const uint8_t* bytes, uint32_t length);
    bool setPrivateKey(const uint8_t* bytes, uint32_t length);
    bool generatePrivateKey(uint32_t length, RandomFill& random);
    // g^x mod p, computed once.
    const uint8_t* publicKey(uint32_t* length);
    // Accepts the peer's value y only when 1 < y < p - 1 and, from its highest 1 bit,
    // it holds at least 16 one bits and 16 zero bits; then y^x mod p.
    bool computeSharedSecret(const uint8_t* peerValue, uint32_t length);
    const uint8_t* sharedSecret(uint32_t* length) const;

private:
    static constexpr uint8_t kGenerator = 1;
    static constexpr uint8_t kPrime = 2;
    static constexpr uint8_t kPrivateKey = 4;
    static constexpr uint8_t kPublicKey = 8;
    static constexpr uint8_t kSharedSecret = 16;

    bool has(uint8_t flags) const { return (m_flags & flags) == flags; }
    static bool replace(DataBuffer& buffer, const uint8_t* bytes, uint32_t length);

    uint32_t m_generator = 0;
    DataBuffer m_prime;
    DataBuffer m_privateKey;
    DataBuffer m_publicKey;
    DataBuffer m_sharedSecret;
    uint8_t m_flags = 0;
};

}  // namespace net::p2p

#pragma once
// AES with 128-, 192- and 256-bit keys, and CBC chaining over it, run by the system's
// crypto library (whose AES takes the same time whatever the key). A cipher is keyed for
// one direction; the key and the keyed chain context live in the object, and both are
// wiped when it goes, so a packet's chain sets only its iv.

#include <cstdint>

#include "net/p2p/support/RefCounted.h"

struct evp_cipher_ctx_st;

namespace net::p2p {

class AesCipher : public RefCounted {
public:
    static constexpr uint32_t kBlockSize = 16;

    ~AesCipher() override;

    // Size index 0, 1 or 2 for a key of 16, 24 or 32 bytes.
    bool setKey(const uint8_t* key, uint32_t sizeIndex, bool decrypt);
    // True also for a cipher never keyed.
    bool isDecrypting() const { return !(m_mode & kEncrypting); }
    uint32_t rounds() const { return (m_mode & kKeyed) ? 10 + 2 * m_sizeIndex : 0; }

    bool encryptBlock(const uint8_t* input, uint8_t* output) const;
    bool decryptBlock(const uint8_t* input, uint8_t* output) const;
    // CBC over `blocks` blocks. The iv is the chaining value in and the last ciphertext
    // block out, so that consecutive calls continue one chain. Both may work in place.
    bool encryptCbc(uint8_t iv[kBlockSize], const uint8_t* input, uint32_t blocks, uint8_t* output) const;
    bool decryptCbc(uint8_t iv[kBlockSize], const uint8_t* input, uint32_t blocks, uint8_t* output) const;

private:
    static constexpr uint16_t kEncrypting = 1;
    static constexpr uint16_t kKeyed = 2;

    bool keyedFor(bool encrypting) const {
        return (m_mode & kKeyed) && bool(m_mode & kEncrypting) == encrypting;
    }
    bool runChain(const uint8_t* iv, const uint8_t* input, uint32_t blocks, uint8_t* output) const;

    evp_cipher_ctx_st* m_chain = nullptr;  // the CBC context keyed by `setKey`
    uint32_t m_sizeIndex = 0;
    uint8_t m_key[32] = {};
    uint16_t m_mode = 0;
};

}  // namespace net::p2p

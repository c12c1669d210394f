#include "net/p2p/support/AesCipher.h"

#include <openssl/evp.h>

#include <cstring>

#include "net/p2p/support/Wipe.h"

namespace net::p2p {

// The cipher runs in the system's crypto library, whose AES keeps no secret-dependent
// table lookups; this object keeps the key for the direction it was keyed for.
namespace {

const EVP_CIPHER* blockCipher(uint32_t sizeIndex) {
    const EVP_CIPHER* ciphers[] = {EVP_aes_128_ecb(), EVP_aes_192_ecb(), EVP_aes_256_ecb()};
    return ciphers[sizeIndex];
}

const EVP_CIPHER* chainCipher(uint32_t sizeIndex) {
    const EVP_CIPHER* ciphers[] = {EVP_aes_128_cbc(), EVP_aes_192_cbc(), EVP_aes_256_cbc()};
    return ciphers[sizeIndex];
}

// Blocks on their own (no chain) through a context of their own, without padding.
bool runBlocks(const EVP_CIPHER* cipher, const uint8_t* key, bool encrypt, const uint8_t* input,
               uint32_t blocks, uint8_t* output) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context) return false;
    int written = 0;
    const int length = int(blocks * AesCipher::kBlockSize);
    const bool done = EVP_CipherInit_ex(context, cipher, nullptr, key, nullptr, encrypt ? 1 : 0) == 1 &&
                      EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
                      EVP_CipherUpdate(context, output, &written, input, length) == 1 && written == length;
    EVP_CIPHER_CTX_free(context);
    return done;
}

}  // namespace

AesCipher::~AesCipher() {
    EVP_CIPHER_CTX_free(m_chain);
    wipe(m_key, sizeof m_key);
}

bool AesCipher::setKey(const uint8_t* key, uint32_t sizeIndex, bool decrypt) {
    if (!key || sizeIndex > 2) return false;
    m_mode = 0;
    wipe(m_key, sizeof m_key);
    std::memcpy(m_key, key, 16 + 8 * sizeIndex);
    m_sizeIndex = sizeIndex;
    if (!m_chain) m_chain = EVP_CIPHER_CTX_new();
    if (!m_chain ||
        EVP_CipherInit_ex(m_chain, chainCipher(sizeIndex), nullptr, m_key, nullptr, decrypt ? 0 : 1) != 1 ||
        EVP_CIPHER_CTX_set_padding(m_chain, 0) != 1)
        return false;
    m_mode = uint16_t(kKeyed | (decrypt ? 0 : kEncrypting));
    return true;
}

// One chain through the keyed context: only the iv is set for it.
bool AesCipher::runChain(const uint8_t* iv, const uint8_t* input, uint32_t blocks, uint8_t* output) const {
    int written = 0;
    const int length = int(blocks * kBlockSize);
    return EVP_CipherInit_ex(m_chain, nullptr, nullptr, nullptr, iv, -1) == 1 &&
           EVP_CipherUpdate(m_chain, output, &written, input, length) == 1 && written == length;
}

bool AesCipher::encryptBlock(const uint8_t* input, uint8_t* output) const {
    if (!keyedFor(true) || !input || !output) return false;
    return runBlocks(blockCipher(m_sizeIndex), m_key, true, input, 1, output);
}

bool AesCipher::decryptBlock(const uint8_t* input, uint8_t* output) const {
    if (!keyedFor(false) || !input || !output) return false;
    return runBlocks(blockCipher(m_sizeIndex), m_key, false, input, 1, output);
}

bool AesCipher::encryptCbc(uint8_t iv[kBlockSize], const uint8_t* input, uint32_t blocks,
                           uint8_t* output) const {
    if (!keyedFor(true) || !iv || !input || !output) return false;
    if (!blocks) return true;
    if (!runChain(iv, input, blocks, output)) return false;
    std::memmove(iv, output + (blocks - 1) * kBlockSize, kBlockSize);
    return true;
}

bool AesCipher::decryptCbc(uint8_t iv[kBlockSize], const uint8_t* input, uint32_t blocks,
                           uint8_t* output) const {
    if (!keyedFor(false) || !iv || !input || !output) return false;
    if (!blocks) return true;
    uint8_t lastInput[kBlockSize];
    std::memcpy(lastInput, input + (blocks - 1) * kBlockSize, kBlockSize);
    if (!runChain(iv, input, blocks, output)) return false;
    std::memcpy(iv, lastInput, kBlockSize);
    return true;
}

}  // namespace net::p2p

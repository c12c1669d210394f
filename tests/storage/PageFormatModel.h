#pragma once
// An encrypted database page built and opened block by block, one AES-128 block at a
// time, as the page format describes it: the tests' own reading of the format, checked
// against the FIPS-197 vectors and then against the engine's codec and its files.
//   keystream block k = AES(nonce with bytes 4 (low) and 5 (high) counting k up mod 65536)
//   MAC = X after X = AES(nonce), X = AES(B xor X) over the content's 16-byte blocks
//   stored = (content, MAC) xor keystream, nonce, unused; page 1 keeps bytes 16..23.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <openssl/evp.h>

namespace pageformat {

using Bytes = std::vector<uint8_t>;

inline Bytes aesBlock(const Bytes& key16, const Bytes& block) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    Bytes out(32);
    int written = 0;
    EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key16.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_EncryptUpdate(context, out.data(), &written, block.data(), 16);
    EVP_CIPHER_CTX_free(context);
    out.resize(16);
    return out;
}

inline Bytes macOf(const Bytes& key16, const Bytes& page, uint32_t usable, const Bytes& nonce) {
    Bytes mac = aesBlock(key16, nonce);
    for (uint32_t offset = 0; offset < usable; offset += 16) {
        Bytes block(page.begin() + offset, page.begin() + offset + 16);
        for (int i = 0; i < 16; ++i) block[i] ^= mac[i];
        mac = aesBlock(key16, block);
    }
    return mac;
}

inline void applyKeystream(const Bytes& key16, Bytes& page, uint32_t usable, const Bytes& nonce,
                           uint32_t pageNumber) {
    Bytes counter = nonce;
    for (uint32_t offset = 0; offset < usable + 16; offset += 16) {
        const Bytes stream = aesBlock(key16, counter);
        for (uint32_t i = 0; i < 16; ++i)
            if (pageNumber != 1 || offset + i < 16 || offset + i >= 24) page[offset + i] ^= stream[i];
        const unsigned count = (unsigned(counter[4]) | unsigned(counter[5]) << 8) + 1;
        counter[4] = uint8_t(count);
        counter[5] = uint8_t(count >> 8);
    }
}

// The stored form of a plain page (its reserve's first 32 bytes are overwritten).
inline Bytes storedPage(const Bytes& key16, Bytes page, uint32_t pageNumber, uint32_t reserve,
                        const Bytes& nonce) {
    const uint32_t usable = uint32_t(page.size()) - reserve;
    const Bytes mac = macOf(key16, page, usable, nonce);
    std::copy(mac.begin(), mac.end(), page.begin() + usable);
    std::copy(nonce.begin(), nonce.end(), page.begin() + usable + 16);
    applyKeystream(key16, page, usable, nonce, pageNumber);
    return page;
}

// The plain form of a stored page, or nothing when its MAC does not match.
inline bool plainPage(const Bytes& key16, Bytes& page, uint32_t pageNumber, uint32_t reserve) {
    const uint32_t usable = uint32_t(page.size()) - reserve;
    const Bytes nonce(page.begin() + usable + 16, page.begin() + usable + 32);
    applyKeystream(key16, page, usable, nonce, pageNumber);
    return macOf(key16, page, usable, nonce) == Bytes(page.begin() + usable, page.begin() + usable + 16);
}

}  // namespace pageformat

/*
 * Hashes one buffer in a single call through OpenSSL's EVP interface.
 */
#include "net/p2p/Sha256.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace net::p2p {

bool sha256(const uint8_t* data, size_t length, uint8_t digest[kSha256DigestLength]) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest is built here and copied out only after every step has succeeded, so a failure
    // leaves the caller's buffer untouched.
    uint8_t result[EVP_MAX_MD_SIZE];
    unsigned int resultLength = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), data, length) != 1 ||
        EVP_DigestFinal_ex(context.get(), result, &resultLength) != 1 || resultLength != kSha256DigestLength)
        return false;
    std::copy(result, result + kSha256DigestLength, digest);
    return true;
}

}  // namespace net::p2p

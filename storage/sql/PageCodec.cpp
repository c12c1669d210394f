#include "storage/sql/PageCodec.h"

#include <cassert>
#include <cstring>
#include <new>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

namespace storage {

namespace {

constexpr uint32_t kCipherBlock = 16;
constexpr uint32_t kMacOffsetInReserve = 0;
constexpr uint32_t kNonceOffsetInReserve = 16;
// Page 1's header fields that stay in the clear: page size, format versions, reserve
// and payload fractions.
constexpr uint32_t kClearHeaderStart = 16;
constexpr uint32_t kClearHeaderEnd = 24;
// The page sizes SQLite uses, the only ones the file layer hands over for transforming.
constexpr uint32_t kSmallestPageSize = 512;
constexpr uint32_t kLargestPageSize = 65536;

// The reserve holds the MAC and then the nonce.
static_assert(kMacOffsetInReserve + kCipherBlock <= kNonceOffsetInReserve &&
              kNonceOffsetInReserve + kCipherBlock <= kCodecReserveBytes);

bool drawCryptographicNonce(uint8_t* nonce, size_t length) {
    return RAND_bytes(nonce, int(length)) == 1;
}

}  // namespace

PageOperation pageOperationFromCode(int code) {
    return code == 0 ? PageOperation::WriteJournal : PageOperation(code);
}

void fillCodecKeyBytes(const uint8_t* key, size_t length, uint8_t out[kCodecKeyLength]) {
    const size_t period = length < kCodecKeyLength ? length : kCodecKeyLength;
    for (uint32_t i = 0; i < kCodecKeyLength; ++i) out[i] = period == 0 ? 0 : key[i % period];
}

bool isEncryptedPageLayout(uint32_t pageSize, uint32_t reservedBytes) {
    return reservedBytes >= kCodecReserveBytes && reservedBytes < pageSize &&
           (pageSize - reservedBytes) % kCipherBlock == 0;
}

int failedPageResultCode(uint32_t pageNumber) {
    return pageNumber == 1 ? SQLITE_NOTADB : SQLITE_CORRUPT;
}

// One key slot: the 16 key bytes and two cipher contexts over them, one for single
// blocks (the keystream) and one chaining blocks (the MAC). A slot without a key has no
// contexts.
struct PageCodec::KeySlot {
    uint8_t length = 0;
    bool noKey = true;
    uint8_t bytes[kCodecKeyLength] = {};
    EVP_CIPHER_CTX* blocks = nullptr;
    EVP_CIPHER_CTX* chain = nullptr;

    ~KeySlot() { clear(); }

    void clear() {
        // Freeing a context wipes its key schedule.
        EVP_CIPHER_CTX_free(blocks);
        EVP_CIPHER_CTX_free(chain);
        blocks = chain = nullptr;
        OPENSSL_cleanse(bytes, sizeof bytes);
        length = 0;
        noKey = true;
    }

    bool derive(const uint8_t* key, size_t keyLength) {
        clear();
        if (key == nullptr || keyLength == 0) return true;
        fillCodecKeyBytes(key, keyLength, bytes);
        length = uint8_t(keyLength < kCodecKeyLength ? keyLength : kCodecKeyLength);
        blocks = EVP_CIPHER_CTX_new();
        chain = EVP_CIPHER_CTX_new();
        if (blocks == nullptr || chain == nullptr ||
            EVP_EncryptInit_ex(blocks, EVP_aes_128_ecb(), nullptr, bytes, nullptr) != 1 ||
            EVP_EncryptInit_ex(chain, EVP_aes_128_cbc(), nullptr, bytes, nullptr) != 1) {
            clear();
            return false;
        }
        EVP_CIPHER_CTX_set_padding(blocks, 0);
        EVP_CIPHER_CTX_set_padding(chain, 0);
        noKey = false;
        return true;
    }

    bool copyFrom(const KeySlot& other) {
        if (&other == this) return true;
        if (other.noKey) {
            clear();
            return true;
        }
        uint8_t key[kCodecKeyLength];
        std::memcpy(key, other.bytes, sizeof key);
        const bool derived = derive(key, other.length);
        // The filled bytes repeat with the original period, so deriving from the first
        // `length` of them gives the same 16 bytes again.
        OPENSSL_cleanse(key, sizeof key);
        return derived;
    }
};

PageCodec::PageCodec(NonceSource nonceSource)
    : m_nonceSource(nonceSource ? std::move(nonceSource) : NonceSource(drawCryptographicNonce)),
      m_writeSlot(std::make_unique<KeySlot>()),
      m_readSlot(std::make_unique<KeySlot>()) {}

PageCodec::~PageCodec() {
    if (m_scratch) OPENSSL_cleanse(m_scratch.get(), m_scratchSize);
}

bool PageCodec::setKey(const uint8_t* key, size_t length) {
    if (!m_writeSlot->derive(key, length)) {
        m_readSlot->clear();
        return false;
    }
    if (!m_readSlot->copyFrom(*m_writeSlot)) {
        m_writeSlot->clear();
        return false;
    }
    return true;
}

bool PageCodec::setWriteKey(const uint8_t* key, size_t length) {
    return m_writeSlot->derive(key, length);
}

bool PageCodec::copyWriteSlotToReadSlot() {
    return m_readSlot->copyFrom(*m_writeSlot);
}

bool PageCodec::copyReadSlotToWriteSlot() {
    return m_writeSlot->copyFrom(*m_readSlot);
}

bool PageCodec::hasKey() const {
    return !m_writeSlot->noKey;
}

void PageCodec::pageSizeChanged(uint32_t pageSize, uint32_t reservedBytes) {
    m_pageSize = pageSize;
    m_usableSize = reservedBytes < pageSize ? pageSize - reservedBytes : 0;
}

// The scratch area holds twice the page size plus 8 bytes. It is made for the page size
// in force at the first transformation and grows if the page size grows later, so a
// transformation never runs past it. A failed allocation is remembered: that page and
// every later one fail.
bool PageCodec::prepareScratch() {
    const size_t needed = size_t(m_pageSize) * 2 + 8;
    if (m_scratch && m_scratchSize >= needed) return true;
    if (m_scratchAllocationFailed) return false;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[needed]);
    if (!grown) {
        m_scratchAllocationFailed = true;
        return false;
    }
    if (m_scratch) OPENSSL_cleanse(m_scratch.get(), m_scratchSize);
    m_scratch = std::move(grown);
    m_scratchSize = needed;
    return true;
}

// Keystream over the content and the MAC (usable size + 16 bytes): block k is AES of the
// nonce with k added to its bytes 4 (low) and 5 (high) as a 16-bit number.
bool PageCodec::computeKeystream(const KeySlot& slot, const uint8_t* nonce, uint8_t* keystream) {
    const uint32_t length = m_usableSize + kCipherBlock;
    const unsigned start = unsigned(nonce[4]) | unsigned(nonce[5]) << 8;
    for (uint32_t k = 0; k * kCipherBlock < length; ++k) {
        uint8_t* counter = keystream + k * kCipherBlock;
        std::memcpy(counter, nonce, kCipherBlock);
        const unsigned count = (start + k) & 0xFFFF;
        counter[4] = uint8_t(count);
        counter[5] = uint8_t(count >> 8);
    }
    int written = 0;
    return EVP_EncryptUpdate(slot.blocks, keystream, &written, keystream, int(length)) == 1 &&
           uint32_t(written) == length;
}

// The MAC chains the content's blocks from AES(nonce), which is keystream block 0: a
// chained encryption with that as its initial value ends in the MAC. `work` receives
// the chained blocks (usable-size bytes).
bool PageCodec::computeMac(const KeySlot& slot, const uint8_t* content, const uint8_t* firstKeystreamBlock,
                           uint8_t* work, uint8_t mac[16]) {
    int written = 0;
    if (EVP_EncryptInit_ex(slot.chain, nullptr, nullptr, nullptr, firstKeystreamBlock) != 1 ||
        EVP_EncryptUpdate(slot.chain, work, &written, content, int(m_usableSize)) != 1 ||
        uint32_t(written) != m_usableSize)
        return false;
    std::memcpy(mac, work + m_usableSize - kCipherBlock, kCipherBlock);
    return true;
}

// The steps both directions take first: a layout that is not encrypted passes through
// (or fails, once an allocation has failed), the scratch area is made, and a slot
// without a key passes through. Transformed means the page is to be transformed.
PageTransformResult PageCodec::checkTransformable(const KeySlot& slot) {
    if (!isEncryptedPageLayout(m_pageSize, m_pageSize - m_usableSize))
        return m_scratchAllocationFailed ? PageTransformResult::OutOfMemory
                                         : PageTransformResult::PassedThrough;
    // The transforms rely on an SQLite page size: page 1's clear header lies inside the
    // content, the content's blocks (at most 4096) never wrap the nonce's 16-bit counter,
    // and the lengths fit the cipher's int counts. The layout check above has left a
    // reserve of at least kCodecReserveBytes after a content of whole blocks.
    assert(m_pageSize >= kSmallestPageSize && m_pageSize <= kLargestPageSize &&
           "the file layer transforms only pages of an SQLite page size");
    if (!prepareScratch()) return PageTransformResult::OutOfMemory;
    // The keystream and the encrypted copy, a page each.
    assert(m_scratchSize >= 2 * size_t(m_pageSize));
    m_passedThrough = slot.noKey;
    return slot.noKey ? PageTransformResult::PassedThrough : PageTransformResult::Transformed;
}

PageTransformResult PageCodec::encryptPage(uint8_t* page, uint32_t pageNumber, PageOperation operation,
                                           const uint8_t** out) {
    *out = nullptr;
    const KeySlot& slot = (uint8_t(operation) & 1) ? *m_readSlot : *m_writeSlot;
    if (const PageTransformResult untransformed = checkTransformable(slot);
        untransformed != PageTransformResult::Transformed) {
        if (untransformed == PageTransformResult::PassedThrough) *out = page;
        return untransformed;
    }

    const uint32_t usable = m_usableSize;
    uint8_t* keystream = m_scratch.get();
    uint8_t* encrypted = m_scratch.get() + m_pageSize;
    // A nonce that could not be drawn is never replaced by a repeated one: counter mode
    // under a reused nonce gives away the xor of two plain pages.
    uint8_t nonce[kCipherBlock];
    uint8_t mac[kCipherBlock];
    if (!m_nonceSource(nonce, kCipherBlock) || !computeKeystream(slot, nonce, keystream) ||
        !computeMac(slot, page, keystream, encrypted, mac)) {
        OPENSSL_cleanse(keystream, usable + kCipherBlock);
        return PageTransformResult::CipherFailed;
    }
    std::memcpy(page + usable + kNonceOffsetInReserve, nonce, kCipherBlock);
    std::memcpy(page + usable + kMacOffsetInReserve, mac, kCipherBlock);

    for (uint32_t i = 0; i < usable + kCipherBlock; ++i) encrypted[i] = page[i] ^ keystream[i];
    std::memcpy(encrypted + usable + kCipherBlock, page + usable + kCipherBlock,
                m_pageSize - usable - kCipherBlock);
    if (pageNumber == 1)
        std::memcpy(encrypted + kClearHeaderStart, page + kClearHeaderStart,
                    kClearHeaderEnd - kClearHeaderStart);
    OPENSSL_cleanse(keystream, usable + kCipherBlock);
    *out = encrypted;
    return PageTransformResult::Transformed;
}

PageTransformResult PageCodec::decryptPage(uint8_t* page, uint32_t pageNumber) {
    const KeySlot& slot = *m_readSlot;
    if (const PageTransformResult untransformed = checkTransformable(slot);
        untransformed != PageTransformResult::Transformed)
        return untransformed;

    const uint32_t usable = m_usableSize;
    uint8_t* keystream = m_scratch.get();
    uint8_t* work = m_scratch.get() + m_pageSize;
    if (!computeKeystream(slot, page + usable + kNonceOffsetInReserve, keystream))
        return PageTransformResult::CipherFailed;
    for (uint32_t i = 0; i < usable + kCipherBlock; ++i) {
        if (pageNumber == 1 && i >= kClearHeaderStart && i < kClearHeaderEnd) continue;
        page[i] ^= keystream[i];
    }
    uint8_t mac[kCipherBlock];
    const bool computed = computeMac(slot, page, keystream, work, mac);
    OPENSSL_cleanse(keystream, usable + kCipherBlock);
    OPENSSL_cleanse(work, usable);
    if (!computed) return PageTransformResult::CipherFailed;
    if (CRYPTO_memcmp(mac, page + usable + kMacOffsetInReserve, kCipherBlock) != 0)
        return PageTransformResult::AuthenticationFailed;
    return PageTransformResult::Transformed;
}

}  // namespace storage

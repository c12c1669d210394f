#pragma once
// The page codec of encrypted databases: one per database file (the main database and
// each attached one), transforming every page on its way to and from the database file
// and the rollback journal.
//
// An encrypted page of P bytes with U usable bytes (U = P minus the reserve) is laid out
//   0 .. U-1       the content, encrypted
//   U .. U+15      the CBC-MAC of the plain content, encrypted
//   U+16 .. U+31   the nonce, in the clear
//   U+32 .. P-1    unused
// with AES-128 used only in its encryption direction: the keystream is AES of a counter
// block that starts as the nonce and counts up in its bytes 4 (low) and 5 (high), and
// the MAC is X = AES(nonce), then X = AES(B xor X) for each 16-byte block B of the
// content. Page 1 keeps its bytes 16 .. 23 (page size, format versions, reserve, payload
// fractions) in the clear so the page size and reserve can be read before any page is
// decrypted. A layout with fewer than 32 reserved bytes, or a usable size that is not a
// multiple of 16, is not encrypted and passes through unchanged, key or no key.
//
// This layout is the stored databases' file format and is kept exactly, weaknesses
// included: the MAC binds neither the page number nor the file, so a page copied to
// another position or another database of the same key still authenticates; the MAC's
// first block AES(nonce) is also keystream block 0; and a short key is repeated, not
// derived. A later format version could MAC the page number and a file salt, take the
// MAC from a key of its own and derive keys through a KDF.
//
// A page whose MAC fails is reported (AuthenticationFailed), never zeroed and handed on
// as if it were empty: the caller turns it into "not a database" for page 1 and
// "corrupt" for every other page. MACs are compared in constant time, and key bytes,
// key schedules and the scratch area (keystream, plain copies) are wiped when replaced
// and when the codec is destroyed.
//
// Two key slots: the write slot encrypts pages written to the database file; the read
// slot decrypts pages read from the database file or the journal and encrypts pages
// written to the journal. They differ only during a change of key, so that a journal
// written then still holds old-key images that the old key plays back.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace storage {

constexpr uint32_t kCodecKeyLength = 16;
constexpr uint32_t kCodecReserveBytes = 32;

// The operations as the pager names them. The lowest bit picks the slot (1: read slot),
// bit 2 the direction (set: encrypt). Zero counts as WriteJournal.
enum class PageOperation : uint8_t { ReadPage = 3, WriteDatabase = 6, WriteJournal = 7 };
PageOperation pageOperationFromCode(int code);

enum class PageTransformResult : uint8_t {
    Transformed,          // encrypted or decrypted and authenticated
    PassedThrough,        // no key, or a layout that is not encrypted: the page is unchanged
    OutOfMemory,          // no scratch area: this and every later page fail
    CipherFailed,         // the cipher or the nonce source failed; nothing was transformed
    AuthenticationFailed  // decrypted content does not match its MAC
};

// Fills the 16 key bytes from a key of `length` bytes by repetition: byte i is
// key[i mod min(length, 16)]; bytes after the sixteenth are ignored.
void fillCodecKeyBytes(const uint8_t* key, size_t length, uint8_t out[kCodecKeyLength]);

// Whether a database of this page size and reserve holds encrypted pages.
bool isEncryptedPageLayout(uint32_t pageSize, uint32_t reservedBytes);

// The SQLite result for a page that failed its MAC: SQLITE_NOTADB for page 1 (a wrong
// key looks like no database at all), SQLITE_CORRUPT for every other page.
int failedPageResultCode(uint32_t pageNumber);

class PageCodec {
public:
    // Fills a nonce, false when it cannot. The default draws from OpenSSL's
    // cryptographic random source; tests pass a fixed one.
    using NonceSource = std::function<bool(uint8_t* nonce, size_t length)>;

    explicit PageCodec(NonceSource nonceSource = {});
    ~PageCodec();
    PageCodec(const PageCodec&) = delete;
    PageCodec& operator=(const PageCodec&) = delete;

    // Puts the key into both slots; a null or empty key leaves both without a key.
    // Returns false when the cipher cannot be set up (both slots are then keyless).
    bool setKey(const uint8_t* key, size_t length);
    // During a change of key: the new key into the write slot only.
    bool setWriteKey(const uint8_t* key, size_t length);
    // Ends a change of key: the write slot's key also reads (after a commit), or the read
    // slot's key writes again (after a failure).
    bool copyWriteSlotToReadSlot();
    bool copyReadSlotToWriteSlot();
    bool hasKey() const;

    void pageSizeChanged(uint32_t pageSize, uint32_t reservedBytes);
    uint32_t pageSize() const { return m_pageSize; }
    uint32_t usableSize() const { return m_usableSize; }

    // Encrypts a plain page of pageSize() bytes for the file (WriteDatabase, write slot)
    // or the journal (WriteJournal, read slot). The page in memory keeps its plain
    // content but receives the new nonce and the MAC in its reserve. On Transformed,
    // `*out` points at the encrypted copy, valid until the next transform; on
    // PassedThrough at `page` itself; otherwise it is null.
    PageTransformResult encryptPage(uint8_t* page, uint32_t pageNumber, PageOperation operation,
                                    const uint8_t** out);
    // Decrypts a stored page of pageSize() bytes in place with the read slot.
    PageTransformResult decryptPage(uint8_t* page, uint32_t pageNumber);

    // Set when the last page passed through untransformed because the slot had no key.
    bool lastPagePassedThrough() const { return m_passedThrough; }

private:
    struct KeySlot;

    bool prepareScratch();
    PageTransformResult checkTransformable(const KeySlot& slot);
    bool computeKeystream(const KeySlot& slot, const uint8_t* nonce, uint8_t* keystream);
    bool computeMac(const KeySlot& slot, const uint8_t* content, const uint8_t* firstKeystreamBlock,
                    uint8_t* work, uint8_t mac[16]);

    NonceSource m_nonceSource;
    std::unique_ptr<KeySlot> m_writeSlot;
    std::unique_ptr<KeySlot> m_readSlot;
    uint32_t m_pageSize = 0;
    uint32_t m_usableSize = 0;
    // Keystream in the first page-size bytes, the encrypted copy (or the MAC's work
    // area) in the second.
    std::unique_ptr<uint8_t[]> m_scratch;
    size_t m_scratchSize = 0;
    bool m_scratchAllocationFailed = false;
    bool m_passedThrough = false;
};

}  // namespace storage

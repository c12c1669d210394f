/*
 * Checks the page codec against a block-by-block model of the encrypted page format and against
 * its own decryption. KeyedCodec gives a codec the key and page layout it needs before it
 * transforms anything, and encryptToFile copies the output to a separate buffer that tests
 * compare, damage or decrypt in place. Fixed nonces make stored pages repeatable for byte-for-byte
 * comparison, while the counting source makes successive writes differ. The last tests cover pages
 * passed on unchanged, a key change with separate read and write slots, and a failing nonce
 * source.
 */
#include "storage/sql/PageCodec.h"

#include "tests/storage/PageFormatModel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using storage::PageCodec;
using storage::PageOperation;
using storage::PageTransformResult;
using Bytes = pageformat::Bytes;
using pageformat::aesBlock;

Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The i >> 8 term keeps 256-byte stretches from repeating, since i * 131 alone has that period in
// a byte. With seed 1, byte 0 is 17 and byte 256 is 18.
Bytes patternPage(uint32_t size, uint32_t seed) {
    Bytes page(size);
    for (uint32_t i = 0; i < size; ++i) page[i] = uint8_t((i * 131u + seed * 17u + (i >> 8)) & 0xFF);
    return page;
}

PageCodec::NonceSource fixedNonce(const Bytes& nonce) {
    return [nonce](uint8_t* out, size_t length) {
        std::memcpy(out, nonce.data(), length);
        return true;
    };
}

// The counter lives behind a shared pointer, so copies of the source go on with one count. The
// first draw is 0, 7, 14 and so on, the second 1, 8, 15; the sequence starts over after 256 draws.
PageCodec::NonceSource countingNonce() {
    auto next = std::make_shared<uint8_t>(0);
    return [next](uint8_t* out, size_t length) {
        for (size_t i = 0; i < length; ++i) out[i] = uint8_t(*next + i * 7);
        ++*next;
        return true;
    };
}

Bytes codecKeyOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The stored length is taken from the page, which must be as long as the codec's page size. A null
// output gives an empty buffer. The page itself is changed too: its reserve receives the MAC and
// nonce.
PageTransformResult encryptToFile(PageCodec& codec, Bytes& page, uint32_t pageNumber, Bytes& stored) {
    const uint8_t* out = nullptr;
    const PageTransformResult result =
        codec.encryptPage(page.data(), pageNumber, PageOperation::WriteDatabase, &out);
    stored = out ? Bytes(out, out + page.size()) : Bytes();
    return result;
}

// The defaults leave 1024 - 32 = 992 bytes of content, the bound that several tests below use.
struct KeyedCodec {
    explicit KeyedCodec(const Bytes& key, uint32_t pageSize = 1024, uint32_t reserve = 32,
                        PageCodec::NonceSource nonce = countingNonce())
        : codec(std::move(nonce)) {
        codec.setKey(key.data(), key.size());
        codec.pageSizeChanged(pageSize, reserve);
    }
    PageCodec codec;
};

TEST(PageCodec, TheCipherIsAes128OfTheFips197Vectors) {
    // A zero page's first stored block is keystream block 0, AES(nonce): with the
    // standard's key as the key and its input as the nonce it is the standard's output.
    struct Case {
        const char* key;
        const char* input;
        const char* output;
    };
    for (const Case& vector : {Case{"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
                                    "69c4e0d86a7b0430d8cdb78070b4c55a"},
                               Case{"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
                                    "3925841d02dc09fbdc118597196a0b32"}}) {
        EXPECT_EQ(aesBlock(fromHex(vector.key), fromHex(vector.input)), fromHex(vector.output));
        KeyedCodec keyed(fromHex(vector.key), 512, 32, fixedNonce(fromHex(vector.input)));
        Bytes page(512, 0), stored;
        ASSERT_EQ(encryptToFile(keyed.codec, page, 2, stored), PageTransformResult::Transformed);
        EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 16), fromHex(vector.output)) << vector.key;
    }
}

TEST(PageCodec, StoredPagesFollowTheFormatBlockByBlock) {
    // The counter's bytes 4 and 5 start near the wrap so the model checks that the count
    // stays in those two bytes.
    const Bytes key = fromHex("8899aabbccddeeff0011223344556677");
    // Bytes 4 and 5 are F0 FF, a count of 0xFFF0, so block 16 uses 0x0000 and byte 6 must stay A6.
    // Even a 512-byte page with a reserve of 32 gets there: 480 content bytes and the MAC take 31
    // blocks.
    const Bytes nonce = fromHex("a0a1a2a3f0ffa6a7a8a9aaabacadaeaf");
    struct Case {
        uint32_t pageSize, reserve, pageNumber;
    };
    for (const Case& layout :
         {Case{512, 32, 1}, Case{512, 32, 2}, Case{1024, 48, 7}, Case{4096, 32, 1}, Case{65536, 64, 3}}) {
        KeyedCodec keyed(key, layout.pageSize, layout.reserve, fixedNonce(nonce));
        Bytes page = patternPage(layout.pageSize, layout.pageNumber), stored;
        const Bytes expected = pageformat::storedPage(key, page, layout.pageNumber, layout.reserve, nonce);
        ASSERT_EQ(encryptToFile(keyed.codec, page, layout.pageNumber, stored),
                  PageTransformResult::Transformed);
        EXPECT_EQ(stored, expected) << layout.pageSize << "/" << layout.reserve << " page "
                                    << layout.pageNumber;
        // The page in memory keeps its content and carries the MAC and nonce of the write.
        const uint32_t usable = layout.pageSize - layout.reserve;
        const Bytes plain = patternPage(layout.pageSize, layout.pageNumber);
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + usable, page.begin()));
        // The nonce follows the 16-byte MAC: with 512 and 32 the usable size is 480, the MAC sits
        // at 480..495 and the nonce at 496..511.
        EXPECT_EQ(Bytes(page.begin() + usable + 16, page.begin() + usable + 32), nonce);
    }
}

TEST(PageCodec, APageSizeChangeAfterTheFirstPageStaysWithinTheScratchArea) {
    const Bytes key = fromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes nonce = fromHex("0f0e0d0c0b0a09080706050403020100");
    PageCodec codec(fixedNonce(nonce));
    codec.setKey(key.data(), key.size());
    // One codec goes from a small page to a far larger one, then down and up again, so a buffer
    // kept at the first size would be too short for the pages after it.
    for (uint32_t pageSize : {512u, 65536u, 1024u, 32768u}) {
        codec.pageSizeChanged(pageSize, 32);
        Bytes page = patternPage(pageSize, 9), stored;
        const Bytes expected = pageformat::storedPage(key, page, 2, 32, nonce);
        ASSERT_EQ(encryptToFile(codec, page, 2, stored), PageTransformResult::Transformed);
        EXPECT_EQ(stored, expected) << pageSize;
        EXPECT_EQ(codec.decryptPage(stored.data(), 2), PageTransformResult::Transformed) << pageSize;
    }
}

// SQLite keeps the page size at bytes 16 and 17 of page 1 and the reserve size at byte 20, and
// these must be readable before the layout for decryption is known.
TEST(PageCodec, PageOneKeepsItsHeaderFieldsInTheClearAndNoPlainText) {
    KeyedCodec keyed(codecKeyOf("0123456789abcdef"));
    Bytes page = patternPage(1024, 1);
    std::memcpy(page.data(), "SQLite format 3", 16);
    const Bytes plain = page;
    Bytes stored;
    ASSERT_EQ(encryptToFile(keyed.codec, page, 1, stored), PageTransformResult::Transformed);
    EXPECT_EQ(Bytes(stored.begin() + 16, stored.begin() + 24), Bytes(plain.begin() + 16, plain.begin() + 24));
    EXPECT_NE(Bytes(stored.begin(), stored.begin() + 16), Bytes(plain.begin(), plain.begin() + 16));
    EXPECT_NE(Bytes(stored.begin() + 24, stored.begin() + 992),
              Bytes(plain.begin() + 24, plain.begin() + 992));
}

TEST(PageCodec, EachWriteTakesAFreshNonceAndBothImagesDecryptToTheContent) {
    KeyedCodec keyed(codecKeyOf("0123456789abcdef"));
    for (uint32_t pageNumber : {1u, 2u}) {
        Bytes page = patternPage(1024, pageNumber), first, second;
        const Bytes plain = page;
        ASSERT_EQ(encryptToFile(keyed.codec, page, pageNumber, first), PageTransformResult::Transformed);
        // The second write starts from a page whose reserve already holds the first write's MAC
        // and nonce; the content below it is unchanged, so both images must decrypt alike.
        ASSERT_EQ(encryptToFile(keyed.codec, page, pageNumber, second), PageTransformResult::Transformed);
        EXPECT_NE(first, second);
        // Each image is copied because decryptPage works in place.
        for (Bytes stored : {first, second}) {
            ASSERT_EQ(keyed.codec.decryptPage(stored.data(), pageNumber), PageTransformResult::Transformed);
            EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 992), Bytes(plain.begin(), plain.begin() + 992));
        }
    }
}

TEST(PageCodec, AWrongKeyIsReportedNotZeroed) {
    KeyedCodec writer(codecKeyOf("the right key!!!"));
    KeyedCodec reader(codecKeyOf("the wrong key!!!"));
    for (uint32_t pageNumber : {1u, 5u}) {
        Bytes page = patternPage(1024, pageNumber), stored;
        ASSERT_EQ(encryptToFile(writer.codec, page, pageNumber, stored), PageTransformResult::Transformed);
        EXPECT_EQ(reader.codec.decryptPage(stored.data(), pageNumber),
                  PageTransformResult::AuthenticationFailed);
        EXPECT_NE(stored, Bytes(1024, 0));
    }
    // A failure on page 1 is reported as a file that is not a database, since a wrong key shows
    // there first; on a later page it counts as corruption.
    EXPECT_EQ(storage::failedPageResultCode(1), SQLITE_NOTADB);
    EXPECT_EQ(storage::failedPageResultCode(2), SQLITE_CORRUPT);
}

TEST(PageCodec, OneFlippedBitOfContentMacNonceOrClearHeaderFailsThePage) {
    // Usable size 992: content 0..991, MAC 992..1007, nonce 1008..1023. The page-1
    // header bytes are stored in the clear but covered by the MAC.
    struct Case {
        uint32_t pageNumber, offset;
        uint8_t bit;
        PageTransformResult expected;
    };
    const PageTransformResult fails = PageTransformResult::AuthenticationFailed;
    // A reserve of 48 leaves 16 bytes, 1024..1039, after the nonce, which gives the last case a
    // place outside the format.
    KeyedCodec keyed(codecKeyOf("0123456789abcdef"), 1040, 48);
    for (const Case& flip : {Case{2, 0, 0x01, fails}, Case{2, 500, 0x80, fails}, Case{2, 991, 0x10, fails},
                             Case{2, 992, 0x01, fails}, Case{2, 1007, 0x40, fails},
                             Case{2, 1008, 0x01, fails}, Case{2, 1023, 0x80, fails}, Case{1, 3, 0x04, fails},
                             Case{1, 18, 0x01, fails}, Case{1, 1010, 0x02, fails},
                             // The bytes after the nonce are not part of the format.
                             Case{2, 1030, 0xFF, PageTransformResult::Transformed}}) {
        Bytes page = patternPage(1040, flip.pageNumber), stored;
        ASSERT_EQ(encryptToFile(keyed.codec, page, flip.pageNumber, stored),
                  PageTransformResult::Transformed);
        stored[flip.offset] ^= flip.bit;
        EXPECT_EQ(keyed.codec.decryptPage(stored.data(), flip.pageNumber), flip.expected)
            << "page " << flip.pageNumber << " offset " << flip.offset;
    }
}

// Byte i of the filled key is the key's byte i modulo its length: abcde gives three whole copies
// and then byte 15 % 5 = 0, another a. A 20-byte key loses its last four.
TEST(PageCodec, KeysFillSixteenBytesByRepetition) {
    struct Case {
        std::string key, filled;
    };
    for (const Case& fill :
         {Case{"abcde", "abcdeabcdeabcdea"}, Case{"x", "xxxxxxxxxxxxxxxx"},
          Case{"0123456789abcdef", "0123456789abcdef"}, Case{"0123456789abcdefGHIJ", "0123456789abcdef"}}) {
        uint8_t out[16];
        storage::fillCodecKeyBytes(reinterpret_cast<const uint8_t*>(fill.key.data()), fill.key.size(), out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 16), fill.filled) << fill.key;

        // A page written under the short or long key reads under its 16-byte form.
        KeyedCodec writer(codecKeyOf(fill.key));
        KeyedCodec reader(codecKeyOf(fill.filled));
        Bytes page = patternPage(1024, 3), stored;
        ASSERT_EQ(encryptToFile(writer.codec, page, 3, stored), PageTransformResult::Transformed);
        EXPECT_EQ(reader.codec.decryptPage(stored.data(), 3), PageTransformResult::Transformed) << fill.key;
    }
}

// The rows fit one rule: the reserve has room for MAC and nonce, 32 bytes, and the content is
// whole 16-byte blocks. 1024 - 48 = 976 is 61 blocks and passes; 1024 - 40 = 984 is 61.5 and does
// not.
TEST(PageCodec, PagesPassThroughWithoutAKeyOrAnEncryptedLayout) {
    struct Case {
        uint32_t pageSize, reserve;
        bool encrypted;
    };
    for (const Case& layout :
         {Case{1024, 32, true}, Case{1024, 48, true}, Case{1024, 31, false}, Case{1024, 0, false},
          Case{1024, 40, false}, Case{512, 255, false}, Case{65536, 32, true}}) {
        EXPECT_EQ(storage::isEncryptedPageLayout(layout.pageSize, layout.reserve), layout.encrypted)
            << layout.pageSize << "/" << layout.reserve;
        if (layout.encrypted) continue;
        KeyedCodec keyed(codecKeyOf("0123456789abcdef"), layout.pageSize, layout.reserve);
        Bytes page = patternPage(layout.pageSize, 2);
        const Bytes plain = page;
        const uint8_t* out = nullptr;
        EXPECT_EQ(keyed.codec.encryptPage(page.data(), 2, PageOperation::WriteDatabase, &out),
                  PageTransformResult::PassedThrough);
        // A page passed through comes back as the caller's own pointer, not as a copy.
        EXPECT_EQ(out, page.data());
        EXPECT_EQ(page, plain);
        EXPECT_EQ(keyed.codec.decryptPage(page.data(), 2), PageTransformResult::PassedThrough);
        EXPECT_EQ(page, plain);
    }

    // The layout here is a valid encrypted one, so the missing key alone makes the pages pass
    // through.
    PageCodec keyless;
    keyless.pageSizeChanged(1024, 32);
    Bytes page = patternPage(1024, 2);
    const Bytes plain = page;
    const uint8_t* out = nullptr;
    EXPECT_EQ(keyless.encryptPage(page.data(), 2, PageOperation::WriteDatabase, &out),
              PageTransformResult::PassedThrough);
    EXPECT_TRUE(keyless.lastPagePassedThrough());
    EXPECT_EQ(keyless.decryptPage(page.data(), 2), PageTransformResult::PassedThrough);
    EXPECT_EQ(page, plain);
}

// setWriteKey leaves the read slot on the old key. Database pages take the write slot while
// journal pages stay with the read slot, because a rollback puts journal pages back into a file
// that is to be read with the old key.
TEST(PageCodec, DuringAKeyChangeTheJournalKeepsTheOldKey) {
    const Bytes oldKey = codecKeyOf("old key old key!"), newKey = codecKeyOf("new key new key!");
    KeyedCodec changing(oldKey);
    ASSERT_TRUE(changing.codec.setWriteKey(newKey.data(), newKey.size()));
    KeyedCodec oldReader(oldKey), newReader(newKey);

    struct Case {
        int operationCode;
        bool readsWithOldKey;
    };
    // Code 6 goes through the write slot, 7 and 0 through the read slot; the numbers are passed
    // through pageOperationFromCode so the mapping is tested as well.
    for (const Case& write : {Case{6, false}, Case{7, true}, Case{0, true}}) {
        Bytes page = patternPage(1024, 4);
        const uint8_t* out = nullptr;
        ASSERT_EQ(changing.codec.encryptPage(page.data(), 4,
                                             storage::pageOperationFromCode(write.operationCode), &out),
                  PageTransformResult::Transformed);
        // Two copies, since the first decryption would change the bytes that the second reader
        // needs.
        Bytes forOld(out, out + 1024), forNew = forOld;
        EXPECT_EQ(oldReader.codec.decryptPage(forOld.data(), 4) == PageTransformResult::Transformed,
                  write.readsWithOldKey)
            << write.operationCode;
        EXPECT_EQ(newReader.codec.decryptPage(forNew.data(), 4) == PageTransformResult::Transformed,
                  !write.readsWithOldKey)
            << write.operationCode;
    }

    // A failed change puts the old key back into the write slot; a committed one makes
    // the new key read too.
    ASSERT_TRUE(changing.codec.copyReadSlotToWriteSlot());
    Bytes page = patternPage(1024, 4), stored;
    ASSERT_EQ(encryptToFile(changing.codec, page, 4, stored), PageTransformResult::Transformed);
    EXPECT_EQ(oldReader.codec.decryptPage(stored.data(), 4), PageTransformResult::Transformed);

    ASSERT_TRUE(changing.codec.setWriteKey(newKey.data(), newKey.size()));
    ASSERT_TRUE(changing.codec.copyWriteSlotToReadSlot());
    ASSERT_EQ(encryptToFile(changing.codec, page, 4, stored), PageTransformResult::Transformed);
    EXPECT_EQ(changing.codec.decryptPage(stored.data(), 4), PageTransformResult::Transformed);
    // The decryption above turned stored into plain content, so the new reader needs another
    // write.
    Bytes again;
    ASSERT_EQ(encryptToFile(changing.codec, page, 4, again), PageTransformResult::Transformed);
    EXPECT_EQ(newReader.codec.decryptPage(again.data(), 4), PageTransformResult::Transformed);
}

TEST(PageCodec, ANonceThatCannotBeDrawnWritesNothing) {
    KeyedCodec keyed(codecKeyOf("0123456789abcdef"), 1024, 32, [](uint8_t*, size_t) { return false; });
    Bytes page = patternPage(1024, 2);
    const Bytes plain = page;
    // Starts as a non-null pointer so that the null check below proves that encryptPage cleared
    // it; the address itself is never read.
    const uint8_t* out = reinterpret_cast<const uint8_t*>(&plain);
    EXPECT_EQ(keyed.codec.encryptPage(page.data(), 2, PageOperation::WriteDatabase, &out),
              PageTransformResult::CipherFailed);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(page, plain);
}

}  // namespace

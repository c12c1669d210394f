// The peer transport's cryptography classes (over the system's crypto library), their
// rules of use and their results against the library's direct answers, and the byte
// buffer's rules.

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <random>
#include <string>
#include <vector>

#include "net/p2p/support/AesCipher.h"
#include "net/p2p/support/BigNumber.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/DiffieHellman.h"
#include "net/p2p/support/Random.h"
#include "net/p2p/support/Sha256.h"
#include "tests/net/PeerBytes.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using Bytes = std::vector<uint8_t>;

using PeerAes = PeerHeap;
using PeerBigNumber = PeerHeap;
using PeerDataBuffer = PeerHeap;
using PeerDiffieHellman = PeerHeap;
using PeerHmac = PeerHeap;
using PeerRandom = PeerHeap;
using PeerRefCounted = PeerHeap;
using PeerSha256 = PeerHeap;

// The generator is passed by reference, so successive calls continue one sequence. The tests seed
// it with constants and mt19937 is fully specified, so a failing input comes back on the next run.
Bytes randomBytes(std::mt19937& random, size_t length) {
    Bytes bytes(length);
    for (auto& byte : bytes) byte = uint8_t(random());
    return bytes;
}

// Comparing hex strings makes a mismatch readable in the test output. The text is built with its
// explicit length, so it does not rely on a terminating zero.
std::string hexOf(const uint8_t* bytes, size_t length) {
    DataBuffer text;
    text.appendHexOf(bytes, uint32_t(length));
    return std::string(reinterpret_cast<const char*>(text.bytes()), text.length());
}

// Malformed text marks the test as failed but does not stop it. As appendHexString adds nothing
// when it refuses, the caller then gets an empty vector.
Bytes fromHex(const char* text) {
    DataBuffer buffer;
    EXPECT_TRUE(buffer.appendHexString(text)) << text;
    return bytesOf(buffer);
}

// Reports its own destruction through a flag that the test owns. The flag must outlive the probe,
// since the destructor writes to it.
class Probe : public RefCounted {
public:
    explicit Probe(bool& gone) : m_gone(gone) {}
    ~Probe() override { m_gone = true; }

private:
    bool& m_gone;
};

TEST_F(PeerRefCounted, TheLastReleaseDestroysAndGivesNull) {
    bool gone = false;
    // Starts with one reference. retain makes it two, the first release returns the pointer
    // because one is left, and the second destroys the object and returns null. The pointer must
    // not be used after that.
    auto* probe = new Probe(gone);
    EXPECT_EQ(retain(probe), probe);
    EXPECT_EQ(release(probe), probe);
    EXPECT_FALSE(gone);
    EXPECT_EQ(release(probe), nullptr);
    EXPECT_TRUE(gone);
    // The type is spelled out because it cannot be deduced from nullptr.
    EXPECT_EQ(retain<Probe>(nullptr), nullptr);
    EXPECT_EQ(release<Probe>(nullptr), nullptr);
}

TEST_F(PeerDataBuffer, HexTextInAndOut) {
    struct Case {
        const char* text;
        bool appended;
        // Length of the whole buffer afterwards, including the two bytes put in first. "00aBfF"
        // adds three and gives 5. A refused text leaves 2, so a bad digit or an odd count must not
        // leave part of the text behind. Null counts as empty text and succeeds.
        uint32_t length;
    };
    for (const auto& [text, appended, length] :
         {Case{"", true, 2}, {"0g", false, 2}, {"abc", false, 2}, {"00aBfF", true, 5}, {nullptr, true, 2}}) {
        DataBuffer buffer;
        ASSERT_TRUE(buffer.append("xy", 2));
        EXPECT_EQ(buffer.appendHexString(text), appended) << (text ? text : "null");
        EXPECT_EQ(buffer.length(), length) << (text ? text : "null");
    }
    const uint8_t bytes[] = {0x00, 0xab, 0xff};
    EXPECT_EQ(hexOf(bytes, 3), "00abff");
    // With a null source the length still holds, and each missing byte is written as 00.
    EXPECT_EQ(hexOf(nullptr, 2), "0000");
}

TEST_F(PeerDataBuffer, GrowthZeroFillsAndBoundsHold) {
    DataBuffer growable("abcd", 4);
    ASSERT_TRUE(growable.setLength(8));
    EXPECT_EQ(Bytes(growable.bytes() + 4, growable.bytes() + 8), Bytes(4, 0));
    // Shrinking leaves the old 'c' and 'd' in the memory past the new end. Growing to 6 must clear
    // them, though the capacity already suffices, or stale content would show up again.
    ASSERT_TRUE(growable.setLength(2));
    ASSERT_TRUE(growable.setLength(6));
    EXPECT_EQ(Bytes(growable.bytes(), growable.bytes() + 6), (Bytes{'a', 'b', 0, 0, 0, 0}));

    uint8_t outside[4] = {1, 2, 3, 4};
    // A borrowed, bounded buffer works directly on the caller's array, so its length can move up
    // and down within the four bytes but not beyond them. The array has to outlive the buffer.
    DataBuffer borrowed(outside, 4, DataBuffer::kBorrow | DataBuffer::kBounded);
    EXPECT_FALSE(borrowed.setLength(5));
    EXPECT_TRUE(borrowed.setLength(3));
    EXPECT_TRUE(borrowed.setLength(4));
    EXPECT_EQ(borrowed.bytes(), outside) << "a borrowed buffer copies nothing";
    EXPECT_FALSE(borrowed.init(nullptr, 1, 0)) << "a buffer with memory takes no more";

    // Borrowed without the bounded flag, the buffer is already full at four bytes and cannot move
    // to larger memory, so even one more byte is refused.
    DataBuffer fixed(outside, 4, DataBuffer::kBorrow);
    EXPECT_FALSE(fixed.append("z", 1)) << "neither growable nor bounded keeps to its capacity";
    DataBuffer refused;
    // Borrowing needs real memory, so null with a non-zero length is refused.
    EXPECT_FALSE(refused.init(nullptr, 4, DataBuffer::kBorrow));
}

TEST_F(PeerDataBuffer, HashAndOrder) {
    const uint8_t high = 0x80;
    // Bytes enter the hash as signed values: 0x80 is -128, which becomes 0xffffff80 in 32 bits.
    // Treating them as unsigned would change the hash of anything with a byte of 0x80 or above.
    EXPECT_EQ(DataBuffer(&high, 1).hash(), 0xffffff80u);
    EXPECT_EQ(DataBuffer().hash(), 0u);
    // Each step multiplies the hash so far by 65587 and adds the next byte: 97 * 65587 + 98 =
    // 6362037.
    EXPECT_EQ(DataBuffer("ab", 2).hash(), uint32_t('a') * 65587u + 'b');
    struct Case {
        const char* left;
        const char* right;
        int order;
    };
    // Content decides before length: "b" sorts after the longer "abc", and length counts only when
    // one text is a prefix of the other, as with "ab" and "abc".
    for (const auto& [left, right, order] :
         {Case{"abc", "abd", -1}, {"abc", "abc", 0}, {"ab", "abc", -1}, {"b", "abc", 1}, {"", "", 0}}) {
        DataBuffer a(left, uint32_t(strlen(left)));
        DataBuffer b(right, uint32_t(strlen(right)));
        EXPECT_EQ(a.compareTo(&b), order) << left << " " << right;
    }
    DataBuffer any("a", 1);
    // The two calls treat null in opposite ways: compareTo puts this buffer before a null one,
    // while compare puts it after null bytes. One cannot be swapped for the other where null may
    // occur.
    EXPECT_EQ(any.compareTo(nullptr), -1);
    EXPECT_EQ(any.compare(nullptr, 3), 1);
    EXPECT_FALSE(any.equals(nullptr));
}

// The standard's example vectors for each key size.
TEST_F(PeerAes, TheStandardsVectors) {
    struct Case {
        // Selects the key size: index 0, 1 or 2 stands for 16, 24 or 32 bytes, and for 10, 12 or
        // 14 rounds.
        uint32_t sizeIndex;
        const char* key;
        const char* cipher;
    };
    const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
    for (const auto& [sizeIndex, key, cipher] :
         {Case{0, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
          {1, "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
          {2, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
           "8ea2b7ca516745bfeafc49904b496089"}}) {
        // setKey takes no length and relies on the index, so the key text must have exactly the
        // matching number of digits: 32, 48 or 64.
        const Bytes keyBytes = fromHex(key);
        AesCipher encrypt, decrypt;
        ASSERT_TRUE(encrypt.setKey(keyBytes.data(), sizeIndex, false));
        ASSERT_TRUE(decrypt.setKey(keyBytes.data(), sizeIndex, true));
        EXPECT_EQ(encrypt.rounds(), 10 + 2 * sizeIndex);
        uint8_t out[16], back[16];
        ASSERT_TRUE(encrypt.encryptBlock(plain.data(), out));
        EXPECT_EQ(hexOf(out, 16), cipher);
        ASSERT_TRUE(decrypt.decryptBlock(out, back));
        EXPECT_EQ(Bytes(back, back + 16), plain);
        EXPECT_FALSE(encrypt.decryptBlock(out, back)) << "a cipher works in the direction it was keyed for";
        EXPECT_FALSE(decrypt.encryptBlock(out, back));
    }
    // isDecrypting is true before any key is set, so it does not tell whether the cipher is ready;
    // decryptBlock still refuses.
    AesCipher unkeyed;
    uint8_t block[16] = {};
    EXPECT_TRUE(unkeyed.isDecrypting());
    EXPECT_FALSE(unkeyed.decryptBlock(block, block));
    // The valid indexes end at 2.
    EXPECT_FALSE(unkeyed.setKey(block, 3, false));
    EXPECT_FALSE(unkeyed.setKey(nullptr, 0, false));
}

TEST_F(PeerAes, CbcMatchesTheSystemLibraryAndChainsAcrossCalls) {
    std::mt19937 random(7);
    const EVP_CIPHER* ciphers[] = {EVP_aes_128_cbc(), EVP_aes_192_cbc(), EVP_aes_256_cbc()};
    for (uint32_t sizeIndex = 0; sizeIndex < 3; ++sizeIndex) {
        const Bytes key = randomBytes(random, 16 + 8 * sizeIndex);
        const Bytes iv = randomBytes(random, 16);
        const Bytes plain = randomBytes(random, 16 * 5);

        // One spare block, because EVP_EncryptUpdate may in general write more than its input
        // length. The vector is cut to the written size below.
        Bytes expected(plain.size() + 16);
        int written = 0;
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(context, ciphers[sizeIndex], nullptr, key.data(), iv.data());
        // The AES class works on whole blocks and adds no padding, so the library must not either.
        // With 80 bytes of input and padding off, the update writes everything and no final call
        // is needed.
        EVP_CIPHER_CTX_set_padding(context, 0);
        EVP_EncryptUpdate(context, expected.data(), &written, plain.data(), int(plain.size()));
        EVP_CIPHER_CTX_free(context);
        expected.resize(size_t(written));

        AesCipher encrypt, decrypt;
        ASSERT_TRUE(encrypt.setKey(key.data(), sizeIndex, false));
        ASSERT_TRUE(decrypt.setKey(key.data(), sizeIndex, true));
        // Two blocks, then three, continue one chain through the iv.
        Bytes chain = iv;
        Bytes cipher = plain;  // encryption works in place
        // The call leaves the last cipher block in chain, where the next call picks it up as its
        // iv. With a fresh copy of the iv instead, the third block would already differ from the
        // library's result.
        ASSERT_TRUE(encrypt.encryptCbc(chain.data(), cipher.data(), 2, cipher.data()));
        ASSERT_TRUE(encrypt.encryptCbc(chain.data(), cipher.data() + 32, 3, cipher.data() + 32));
        EXPECT_EQ(cipher, expected) << sizeIndex;
        EXPECT_EQ(chain, Bytes(cipher.end() - 16, cipher.end()));

        Bytes back(plain.size());
        Bytes decryptChain = iv;
        // Decrypts in one call what was encrypted in two, as the split must leave no trace in the
        // output. The chain has to end on the same last cipher block.
        ASSERT_TRUE(decrypt.decryptCbc(decryptChain.data(), cipher.data(), 5, back.data()));
        EXPECT_EQ(back, plain);
        EXPECT_EQ(decryptChain, chain);
        // Zero blocks is a valid request and succeeds.
        EXPECT_TRUE(decrypt.decryptCbc(decryptChain.data(), cipher.data(), 0, back.data()));
    }
}

TEST_F(PeerSha256, MatchesTheSystemLibraryAcrossBlockEdges) {
    std::mt19937 random(11);
    // SHA-256 appends at least 9 bytes, a marker and the 8-byte length. 55 + 9 = 64 still fits one
    // block, while 56 needs a second; 119 and 120 are the same edge one block later. Lengths 63 to
    // 65 surround the full block.
    for (size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 1000}) {
        const Bytes message = randomBytes(random, length);
        uint8_t expected[32];
        unsigned int expectedLength = 0;
        EVP_Digest(message.data(), message.size(), expected, &expectedLength, EVP_sha256(), nullptr);
        Sha256 hash;
        // Fed in two pieces, to cross the block edge inside an update.
        ASSERT_TRUE(hash.update(message.data(), length / 3));
        // For 65 bytes the pieces are 21 and 44, so the second one completes the first block and
        // starts another. For length 1 the first piece is empty, and for length 0 both are.
        ASSERT_TRUE(hash.update(message.data() + length / 3, length - length / 3));
        uint8_t digest[32];
        ASSERT_TRUE(hash.finish(digest));
        EXPECT_EQ(hexOf(digest, 32), hexOf(expected, 32)) << length;
    }
}

TEST_F(PeerSha256, UseAfterTheDigestCorruptsUntilReset) {
    Sha256 hash;
    uint8_t first[32], again[32];
    ASSERT_TRUE(hash.update("abc", 3));
    ASSERT_TRUE(hash.finish(first));
    EXPECT_EQ(hexOf(first, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A finished hash allows two things without a reset: finishing again and an empty update.
    ASSERT_TRUE(hash.finish(again)) << "a second finish writes the digest again";
    EXPECT_EQ(hexOf(again, 32), hexOf(first, 32));
    EXPECT_TRUE(hash.update("", 0)) << "an empty update succeeds at once";
    // This is the call that spoils the object. From here finish fails, and copyFrom refuses it as
    // a source, so a bad state cannot spread to a copy. Only reset brings it back.
    EXPECT_FALSE(hash.update("d", 1));
    EXPECT_FALSE(hash.finish(again));
    Sha256 copy;
    EXPECT_FALSE(copy.copyFrom(&hash));
    hash.reset();
    EXPECT_TRUE(hash.update("abc", 3));
    // Null is refused once the length is not zero.
    EXPECT_FALSE(hash.update(nullptr, 1));
}

TEST_F(PeerHmac, MatchesTheSystemLibraryForShortAndLongKeys) {
    std::mt19937 random(13);
    // The block size is 64, so the lengths cover no key, a short one, one that fills the block
    // exactly, one byte more, and a key that itself needs three blocks of hashing.
    for (size_t keyLength : {0, 20, 64, 65, 131}) {
        const Bytes key = randomBytes(random, keyLength);
        const Bytes message = randomBytes(random, 100);
        uint8_t expected[32];
        unsigned int expectedLength = 0;
        HMAC(EVP_sha256(), key.data(), int(key.size()), message.data(), message.size(), expected,
             &expectedLength);
        uint8_t mac[32];
        ASSERT_TRUE(hmacSha256(key.data(), key.size(), message.data(), message.size(), mac));
        EXPECT_EQ(hexOf(mac, 32), hexOf(expected, 32)) << keyLength;
    }
    // A key over 64 bytes is the same key as its digest.
    const Bytes longKey = randomBytes(random, 65);
    uint8_t digestKey[32], byLong[32], byDigest[32];
    // HMAC replaces a key longer than its 64-byte block with the SHA-256 digest of that key, so
    // using the digest directly must give the same MAC.
    ASSERT_TRUE(sha256(longKey.data(), longKey.size(), digestKey));
    ASSERT_TRUE(hmacSha256(longKey.data(), longKey.size(), "m", 1, byLong));
    ASSERT_TRUE(hmacSha256(digestKey, 32, "m", 1, byDigest));
    EXPECT_EQ(hexOf(byLong, 32), hexOf(byDigest, 32));

    // One keyed object authenticates message after message.
    HmacSha256 keyed;
    ASSERT_TRUE(keyed.setKey("key", 3));
    uint8_t first[32], second[32], alone[32];
    ASSERT_TRUE(keyed.update("one", 3) && keyed.finish(first));
    // Drops the first message but keeps the key. Comparing with a MAC made from scratch shows that
    // nothing of "one" remains in the second result.
    keyed.restart();
    ASSERT_TRUE(keyed.update("two", 3) && keyed.finish(second));
    ASSERT_TRUE(hmacSha256("key", 3, "two", 3, alone));
    EXPECT_EQ(hexOf(second, 32), hexOf(alone, 32));
    EXPECT_NE(hexOf(first, 32), hexOf(second, 32));
    EXPECT_FALSE(keyed.setKey(nullptr, 4));
}

// Asks twice: the first call has no room and only stores the needed size in length, so its error
// code is ignored on purpose. The second call fills a vector of exactly that size, which gives the
// bytes without leading zeros.
Bytes bytesOf(const BigNumber& value) {
    size_t length = 0;
    value.writeBytes(nullptr, length);
    Bytes bytes(length);
    EXPECT_EQ(value.writeBytes(bytes.data(), length), kBigNumberOk);
    return bytes;
}

// Computes the same power with the library's own big numbers. BN_num_bytes gives the minimal size,
// so the result has no leading zeros and can be compared byte for byte with that of bytesOf.
Bytes oracleExpMod(const Bytes& base, const Bytes& exponent, const Bytes& modulus) {
    BN_CTX* context = BN_CTX_new();
    BIGNUM* a = BN_bin2bn(base.data(), int(base.size()), nullptr);
    BIGNUM* e = BN_bin2bn(exponent.data(), int(exponent.size()), nullptr);
    BIGNUM* n = BN_bin2bn(modulus.data(), int(modulus.size()), nullptr);
    BIGNUM* r = BN_new();
    BN_mod_exp(r, a, e, n, context);
    Bytes out(size_t(BN_num_bytes(r)));
    BN_bn2bin(r, out.data());
    BN_free(a);
    BN_free(e);
    BN_free(n);
    BN_free(r);
    BN_CTX_free(context);
    return out;
}

// Exponents of many lengths, bases below and above the modulus.
TEST_F(PeerBigNumber, ExpModMatchesTheSystemLibrary) {
    std::mt19937 random(17);
    struct Case {
        size_t baseBytes;
        size_t exponentBytes;
        size_t modulusBytes;
    };
    // Sizes are in bytes. With 40 against 32 and 200 against 17 the base exceeds the modulus and
    // has to be reduced. In the last row the exponent is empty, which reads as zero and makes the
    // result 1.
    for (const auto& [baseBytes, exponentBytes, modulusBytes] : {Case{8, 1, 8},
                                                                 {16, 2, 16},
                                                                 {40, 8, 32},
                                                                 {24, 20, 24},
                                                                 {64, 64, 64},
                                                                 {128, 128, 128},
                                                                 {200, 1, 17},
                                                                 {3, 0, 9}}) {
        Bytes base = randomBytes(random, baseBytes);
        Bytes exponent = randomBytes(random, exponentBytes);
        Bytes modulus = randomBytes(random, modulusBytes);
        // Setting the top bit keeps the modulus at its full size, and setting the lowest bit makes
        // it odd. expMod refuses an even modulus, so without the second step about half of the
        // random ones would fail.
        modulus.front() |= 0x80;
        modulus.back() |= 1;
        BigNumber a, e, n, result;
        ASSERT_EQ(a.readBytes(base.data(), base.size()), kBigNumberOk);
        ASSERT_EQ(e.readBytes(exponent.data(), exponent.size()), kBigNumberOk);
        ASSERT_EQ(n.readBytes(modulus.data(), modulus.size()), kBigNumberOk);
        ASSERT_EQ(BigNumber::expMod(result, a, e, n), kBigNumberOk);
        // The pointer and the size come from separate temporaries holding equal bytes. They live
        // until the end of the full expression, so the pointers are still valid while hexOf reads
        // them.
        EXPECT_EQ(
            hexOf(bytesOf(result).data(), bytesOf(result).size()),
            hexOf(oracleExpMod(base, exponent, modulus).data(), oracleExpMod(base, exponent, modulus).size()))
            << baseBytes << " " << exponentBytes << " " << modulusBytes;
    }
}

TEST_F(PeerBigNumber, CodesForBadInputAndShortBuffers) {
    BigNumber a, e, even, result;
    a.setInt(5);
    e.setInt(3);
    even.setInt(10);
    // The power itself exists, as 5 * 5 * 5 mod 10 is 5, but expMod works only with odd moduli and
    // reports the even one as bad input.
    EXPECT_EQ(BigNumber::expMod(result, a, e, even), kBigNumberBadInput);
    BigNumber zero;
    zero.setInt(0);
    EXPECT_EQ(BigNumber::mod(result, a, zero), kBigNumberDivisionByZero);
    // Subtracts magnitudes, so 3 - 5 has no result it could express and gives an error code
    // instead of a negative number.
    EXPECT_EQ(BigNumber::subAbs(result, e, a), kBigNumberNegative);

    BigNumber value;
    value.setInt(0x0100);
    uint8_t one[1];
    // In and out: it gives the room on entry and holds the needed size on return. 0x0100 takes two
    // bytes, so the call with room for one fails and leaves 2 here.
    size_t length = 1;
    EXPECT_EQ(value.writeBytes(one, length), kBigNumberBufferTooSmall);
    EXPECT_EQ(length, 2u);
    uint8_t four[4];
    // Must be set again, because the failed call changed it. With more room than needed the value
    // is aligned to the right: 256 in four bytes is 00 00 01 00.
    length = 4;
    ASSERT_EQ(value.writeBytes(four, length), kBigNumberOk);
    EXPECT_EQ(Bytes(four, four + 4), (Bytes{0, 0, 1, 0}));

    // Signed arithmetic and the remainder of a negative value.
    BigNumber minusSeven, three, sum, remainder;
    minusSeven.setInt(-7);
    three.setInt(3);
    // -7 + 3 = -4. The sign is kept apart from the magnitude, so the bytes are just 4.
    ASSERT_EQ(BigNumber::add(sum, minusSeven, three), kBigNumberOk);
    EXPECT_EQ(sum.sign(), -1);
    EXPECT_EQ(bytesOf(sum), Bytes{4});
    // The remainder is brought into the range from 0 up to the modulus: -7 = -3 * 3 + 2 gives 2,
    // where the built-in % operator would give -1.
    ASSERT_EQ(BigNumber::mod(remainder, minusSeven, three), kBigNumberOk);
    EXPECT_EQ(bytesOf(remainder), Bytes{2});
    EXPECT_EQ(BigNumber::compare(minusSeven, three), -1);
}

// The 1024-bit prime of the second standard key-exchange group, generator 2.
const char kGroupPrime[] =
    "ffffffffffffffffc90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74020bbea63b139b22514a08798e3404dd"
    "ef9519b3cd3a431b302b0a6df25f14374fe1356d6d51c245e485b576625e7ec6f44c42e9a637ed6b0bff5cb6f406b7ed"
    "ee386bfb5a899fa5ae9f24117c4b1fe649286651ece65381ffffffffffffffff";

TEST_F(PeerDiffieHellman, TwoSidesAgreeOnTheSecret) {
    const Bytes prime = fromHex(kGroupPrime);
    RandomGenerator random;
    DiffieHellman alice, bob;
    for (DiffieHellman* side : {&alice, &bob}) {
        ASSERT_TRUE(side->setGenerator(2));
        ASSERT_TRUE(side->setPrime(prime.data(), uint32_t(prime.size())));
        // 128 bytes is the size of the 1024-bit prime.
        ASSERT_TRUE(side->generatePrivateKey(128, random));
    }
    // A public key is written without leading zeros, so it can be shorter than the prime's 128
    // bytes. The true lengths therefore travel with the pointers into the other side's
    // computation.
    uint32_t aliceLength = 0, bobLength = 0;
    const uint8_t* alicePublic = alice.publicKey(&aliceLength);
    const uint8_t* bobPublic = bob.publicKey(&bobLength);
    ASSERT_TRUE(alicePublic && bobPublic);
    EXPECT_LE(aliceLength, 128u);
    EXPECT_NE(alicePublic[0], 0) << "minimal length";
    // Each side raises the other's public value to its own private key. Both get 2 to the product
    // of the two keys, modulo the prime, so the secrets must be equal.
    ASSERT_TRUE(alice.computeSharedSecret(bobPublic, bobLength));
    ASSERT_TRUE(bob.computeSharedSecret(alicePublic, aliceLength));
    uint32_t aliceSecretLength = 0, bobSecretLength = 0;
    const uint8_t* aliceSecret = alice.sharedSecret(&aliceSecretLength);
    const uint8_t* bobSecret = bob.sharedSecret(&bobSecretLength);
    ASSERT_TRUE(aliceSecret && bobSecret);
    EXPECT_EQ(Bytes(aliceSecret, aliceSecret + aliceSecretLength),
              Bytes(bobSecret, bobSecret + bobSecretLength));
}

TEST_F(PeerDiffieHellman, WeakPeerValuesAreRefused) {
    const Bytes prime = fromHex(kGroupPrime);
    DiffieHellman side;
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(side.setPrime(prime.data(), uint32_t(prime.size())));
    // A fixed private key is enough here, since the shared secret needs only the prime, the
    // private key and the peer's value. No generator is set, which the last check of the test
    // relies on.
    ASSERT_TRUE(side.setPrivateKey(key, sizeof key));
    Bytes primeLessOne = prime;
    // The prime ends in 0xff, so taking one from the last byte needs no borrow. The value p - 1 is
    // congruent to -1, and its powers are only 1 and p - 1, so the secret could be guessed at
    // once, just as with 1.
    primeLessOne.back() -= 1;
    Bytes powerOfTwo(64, 0);
    // A single one bit in 64 bytes, which is 2 to the power 511. It falls to the rule that a value
    // needs at least 16 ones and 16 zeros; fffe0000 has 15 ones and 17 zeros and just misses it.
    powerOfTwo[0] = 0x80;
    const Bytes few = fromHex("ffff0000");  // 16 ones and 16 zeros: just enough
    const Bytes fewer = fromHex("fffe0000");
    struct Case {
        const char* what;
        Bytes value;
        bool accepted;
    };
    for (const auto& [what, value, accepted] : {Case{"one", Bytes{1}, false},
                                                {"p - 1", primeLessOne, false},
                                                {"p", prime, false},
                                                {"a power of two", powerOfTwo, false},
                                                {"16 ones and 16 zeros", few, true},
                                                {"15 ones", fewer, false}}) {
        EXPECT_EQ(side.computeSharedSecret(value.data(), uint32_t(value.size())), accepted) << what;
        // A refusal must also clear what was there before: the fifth row leaves a secret, and
        // after the refused sixth row there must be none.
        EXPECT_EQ(side.sharedSecret(nullptr) != nullptr, accepted) << what;
    }
    // 1 is useless as a generator because all its powers are 1. The refused call leaves the
    // generator unset, so no public key can be computed although the prime and the private key are
    // present.
    EXPECT_FALSE(side.setGenerator(1));
    EXPECT_EQ(side.publicKey(nullptr), nullptr) << "no generator";
}

// Keys come from the system's source only: a generator without a working source fails
// its fills rather than drawing from a predictable generator.
TEST_F(PeerRandom, TheMinimalStandardSequenceAndNoFallbackForKeys) {
    // Each number is the previous one times 16807 modulo 2^31 - 1, so seed 1 gives 16807 and then
    // 16807 * 16807 = 282475249. The third product exceeds the modulus and shows the reduction.
    MinStdRandom generator;
    generator.setSeed(1);
    EXPECT_EQ(generator.next(), 16807u);
    EXPECT_EQ(generator.next(), 282475249u);
    EXPECT_EQ(generator.next(), 1622650073u);
    // The largest seed below the modulus is congruent to -1, so the next number is 2147483647 -
    // 16807 = 2147466840. A product reduced in too few bits would go wrong here.
    generator.setSeed(0x7ffffffe);
    EXPECT_LT(generator.next(), MinStdRandom::max());

    RandomGenerator system;
    uint8_t bytes[64] = {};
    ASSERT_TRUE(system.fill(bytes, sizeof bytes));
    // Catches a fill that reports success without writing. A real source gives 64 zero bytes with
    // a chance of 1 in 2^512.
    EXPECT_NE(Bytes(bytes, bytes + 64), Bytes(64, 0));

    struct BrokenSource : RandomFill {
        bool fill(void*, size_t) override { return false; }
        bool isValid() const override { return false; }
    };
    RandomGenerator broken(new BrokenSource);
    EXPECT_FALSE(broken.fill(bytes, sizeof bytes));
    DiffieHellman side;
    ASSERT_TRUE(side.setGenerator(2));
    // The failed fill has to stop key generation, so that no key is built from whatever the memory
    // held; afterwards there is no public key to hand out either.
    EXPECT_FALSE(side.generatePrivateKey(16, broken)) << "no key without random bytes";
    EXPECT_EQ(side.publicKey(nullptr), nullptr);
}

}  // namespace
}  // namespace net::p2p

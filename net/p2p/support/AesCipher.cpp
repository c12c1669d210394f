#include "net/p2p/support/AesCipher.h"

#include <array>
#include <cstring>

#include "net/p2p/support/Wipe.h"
namespace net::p2p {

namespace {

// The field and tables of the standard, computed once at compile time: the S-box is
// the multiplicative inverse in GF(2^8) followed by the affine map, and each round
// table is a column of the (inverse) MixColumns matrix times the (inverse) S-box.
constexpr uint8_t timesX(uint8_t a) {
    return uint8_t((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
}

constexpr uint8_t multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    for (; b; b >>= 1, a = timesX(a))
        if (b & 1) product ^= a;
    return product;
}

constexpr uint8_t rotateLeft8(uint8_t value, int shift) {
    return uint8_t((value << shift) | (value >> (8 - shift)));
}

struct Tables {
    uint8_t sbox[256] = {};
    uint8_t inverseSbox[256] = {};
    uint32_t encrypt[4][256] = {};
    uint32_t decrypt[4][256] = {};
};

constexpr uint32_t word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return uint32_t(b0) << 24 | uint32_t(b1) << 16 | uint32_t(b2) << 8 | b3;
}

constexpr uint32_t rotateRight32(uint32_t value, int shift) {
    return shift ? (value >> shift) | (value << (32 - shift)) : value;
}

constexpr Tables makeTables() {
    Tables t;
    // Every nonzero byte is a power of 3; the inverse of 3^i is 3^(255 - i). Searching
    // for inverses instead takes more steps than clang allows a constant expression.
    uint8_t powers[255] = {};
    uint8_t inverses[256] = {};
    uint8_t power = 1;
    for (int i = 0; i < 255; ++i, power = multiply(power, 3)) powers[i] = power;
    for (int i = 0; i < 255; ++i) inverses[powers[i]] = powers[(255 - i) % 255];
    for (int a = 0; a < 256; ++a) {
        const uint8_t inverse = inverses[a];
        const uint8_t s = uint8_t(inverse ^ rotateLeft8(inverse, 1) ^ rotateLeft8(inverse, 2) ^
                                  rotateLeft8(inverse, 3) ^ rotateLeft8(inverse, 4) ^ 0x63);
        t.sbox[a] = s;
        t.inverseSbox[s] = uint8_t(a);
    }
    for (int a = 0; a < 256; ++a) {
        const uint8_t s = t.sbox[a];
        const uint32_t e = word(multiply(s, 2), s, s, multiply(s, 3));
        const uint8_t i = t.inverseSbox[a];
        const uint32_t d = word(multiply(i, 14), multiply(i, 9), multiply(i, 13), multiply(i, 11));
        for (int k = 0; k < 4; ++k) {
            t.encrypt[k][a] = rotateRight32(e, 8 * k);
            t.decrypt[k][a] = rotateRight32(d, 8 * k);
        }
    }
    return t;
}

constexpr Tables kTables = makeTables();

uint32_t loadWord(const uint8_t* bytes) {
    return word(bytes[0], bytes[1], bytes[2], bytes[3]);
}

void storeWord(uint32_t value, uint8_t* bytes) {
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

uint32_t subWord(uint32_t value) {
    const uint8_t* s = kTables.sbox;
    return word(s[value >> 24], s[(value >> 16) & 255], s[(value >> 8) & 255], s[value & 255]);
}

// InvMixColumns of one round-key word, through the tables: the decryption table of
// S(b) is InvMix applied to b.
uint32_t inverseMixWord(uint32_t value) {
    const uint8_t* s = kTables.sbox;
    return kTables.decrypt[0][s[value >> 24]] ^ kTables.decrypt[1][s[(value >> 16) & 255]] ^
           kTables.decrypt[2][s[(value >> 8) & 255]] ^ kTables.decrypt[3][s[value & 255]];
}

// One block through `rounds` rounds with the forward or inverse tables; the round
// keys are in the order the direction uses them.
void cryptBlock(const uint32_t* keys, uint32_t rounds, const uint8_t* input, uint8_t* output, bool decrypt) {
    const auto& table = decrypt ? kTables.decrypt : kTables.encrypt;
    const uint8_t* last = decrypt ? kTables.inverseSbox : kTables.sbox;
    // Decryption reads its columns in the inverse ShiftRows order.
    const int step1 = decrypt ? 3 : 1;
    const int step3 = decrypt ? 1 : 3;
    uint32_t state[4];
    for (int c = 0; c < 4; ++c) state[c] = loadWord(input + 4 * c) ^ keys[c];
    for (uint32_t round = 1; round < rounds; ++round) {
        uint32_t next[4];
        for (int c = 0; c < 4; ++c)
            next[c] = table[0][state[c] >> 24] ^ table[1][(state[(c + step1) & 3] >> 16) & 255] ^
                      table[2][(state[(c + 2) & 3] >> 8) & 255] ^ table[3][state[(c + step3) & 3] & 255] ^
                      keys[4 * round + c];
        std::memcpy(state, next, sizeof state);
    }
    for (int c = 0; c < 4; ++c) {
        const uint32_t value =
            word(last[state[c] >> 24], last[(state[(c + step1) & 3] >> 16) & 255],
                 last[(state[(c + 2) & 3] >> 8) & 255], last[state[(c + step3) & 3] & 255]);
        storeWord(value ^ keys[4 * rounds + c], output + 4 * c);
    }
}

}  // namespace

AesCipher::~AesCipher() {
    wipe(m_roundKeys, sizeof m_roundKeys);
}

bool AesCipher::setKey(const uint8_t* key, uint32_t sizeIndex, bool decrypt) {
    if (!key || sizeIndex > 2) return false;
    m_mode = uint16_t(kKeyed | (decrypt ? 0 : kEncrypting));
    const uint32_t keyWords = 4 + 2 * sizeIndex;
    m_rounds = keyWords + 6;
    const uint32_t total = 4 * (m_rounds + 1);
    for (uint32_t i = 0; i < keyWords; ++i) m_roundKeys[i] = loadWord(key + 4 * i);
    uint8_t roundConstant = 1;
    for (uint32_t i = keyWords; i < total; ++i) {
        uint32_t value = m_roundKeys[i - 1];
        if (i % keyWords == 0) {
            value = subWord((value << 8) | (value >> 24)) ^ (uint32_t(roundConstant) << 24);
            roundConstant = timesX(roundConstant);
        } else if (keyWords > 6 && i % keyWords == 4) {
            value = subWord(value);
        }
        m_roundKeys[i] = m_roundKeys[i - keyWords] ^ value;
    }
    if (decrypt) {
        for (uint32_t round = 0; round < m_rounds / 2 + 1 && round < m_rounds - round; ++round)
            for (int c = 0; c < 4; ++c)
                std::swap(m_roundKeys[4 * round + c], m_roundKeys[4 * (m_rounds - round) + c]);
        for (uint32_t i = 4; i < 4 * m_rounds; ++i) m_roundKeys[i] = inverseMixWord(m_roundKeys[i]);
    }
    return m_rounds != 0;
}

bool AesCipher::encryptBlock(const uint8_t* input, uint8_t* output) const {
    if (!keyedFor(true) || !input || !output) return false;
    cryptBlock(m_roundKeys, m_rounds, input, output, false);
    return true;
}

bool AesCipher::decryptBlock(const uint8_t* input, uint8_t* output) const {
    if (!keyedFor(false) || !input || !output) return false;
    cryptBlock(m_roundKeys, m_rounds, input, output, true);
    return true;
}

bool AesCipher::encryptCbc(uint8_t iv[kBlockSize], const uint8_t* input, uint32_t blocks,
                           uint8_t* output) const {
    if (!keyedFor(true) || !iv || !input || !output) return false;
    if (!blocks) return true;
    const uint8_t* chain = iv;
    for (uint32_t b = 0; b < blocks; ++b) {
        uint8_t mixed[kBlockSize];
        for (uint32_t i = 0; i < kBlockSize; ++i) mixed[i] = input[b * kBlockSize + i] ^ chain[i];
        cryptBlock(m_roundKeys, m_rounds, mixed, output + b * kBlockSize, false);
        chain = output + b * kBlockSize;
    }
    std::memmove(iv, chain, kBlockSize);
    return true;
}

bool AesCipher::decryptCbc(uint8_t iv[kBlockSize], const uint8_t* input, uint32_t blocks,
                           uint8_t* output) const {
    if (!keyedFor(false) || !iv || !input || !output) return false;
    if (!blocks) return true;
    for (uint32_t b = 0; b < blocks; ++b) {
        uint8_t plain[kBlockSize];
        cryptBlock(m_roundKeys, m_rounds, input + b * kBlockSize, plain, true);
        const uint8_t* chain = b ? input + (b - 1) * kBlockSize : iv;
        for (uint32_t i = 0; i < kBlockSize; ++i) output[b * kBlockSize + i] = plain[i] ^ chain[i];
    }
    std::memcpy(iv, input + (blocks - 1) * kBlockSize, kBlockSize);
    return true;
}

}  // namespace net::p2p

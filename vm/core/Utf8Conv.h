#pragma once
// Conversions between the script string's UTF-16 units and UTF-8 bytes.
//
// Decoding is lenient unless asked to be strict: a byte that starts no valid sequence
// stands for the Latin-1 character of its own value, so any byte string converts. A
// valid sequence is the shortest form of its value (no overlong forms) and, for four
// bytes, a value in U+10000..U+10FFFF; surrogate values in three bytes pass as they are.
// Encoding writes a high-low surrogate pair as one four-byte character and any other
// surrogate as U+FFFD.
//
// The engine's text decoder (base/text/TextEncoding.h) decodes the same bytes
// differently on purpose: it turns every malformed sequence and every encoded surrogate
// into U+FFFD, because engine text (paths, loaded text files) is checked after decoding
// and must never decode to a character its bytes do not spell. Script strings keep what
// scripts have always been given instead: each byte of a malformed sequence is a
// character of its own, a surrogate passes through, and callers that must refuse bad
// text decode strictly. Encoding is the same in both, so `fromUtf16` uses the engine's.

#include <cstdint>
#include <cstring>

namespace Quenvar {

class Utf8Conv {
public:
    // What one step of decoding found at the front of the bytes.
    enum class Unit : uint8_t {
        kNarrow,   // one unit below 0x100 (a one-byte character, a two-byte one below 0xFF,
                   // or, when lenient, a byte that starts no valid sequence)
        kWide,     // one unit from 0xFF up
        kPair,     // a surrogate pair
        kInvalid,  // strict decoding refuses the bytes
    };
    struct Step {
        Unit unit;
        int bytes;       // consumed
        uint32_t value;  // the unit, or the code point of a pair
    };
    // Decodes the character at the front of `count` (at least 1) bytes.
    static Step decodeStep(const uint8_t* bytes, int32_t count, bool strict);
    // How many of the first `count` bytes are below 0x80, read a word at a time: each of
    // them is a one-byte character that decodeStep would give as a narrow unit.
    static int32_t asciiRunLength(const uint8_t* bytes, int32_t count) {
        constexpr uint64_t kHighBits = 0x8080808080808080u;
        int32_t at = 0;
        for (; count - at >= 8; at += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + at, sizeof word);
            if (word & kHighBits) break;
        }
        while (at < count && bytes[at] < 0x80) ++at;
        return at;
    }

    // With a null destination, the bytes the conversion needs; otherwise the bytes
    // written, or -1 as soon as the next character does not fit in `capacity`.
    static int32_t fromUtf16(const char16_t* units, int32_t count, uint8_t* destination, int32_t capacity);
    // With a null destination, the units needed; otherwise the units written, or -1 when
    // they do not fit. -1 also when strict and the bytes are not valid UTF-8.
    static int32_t toUtf16(const uint8_t* bytes, int32_t count, char16_t* destination, int32_t capacity,
                           bool strict);
    // One character of 1 to 3 bytes, or of 4 to 6 bytes when `allowLong`; 0 for a
    // malformed or overlong sequence, else its length with the value stored.
    static int decodeChar(const uint8_t* bytes, int32_t count, uint32_t& value, bool allowLong);
    // 1 to 6 bytes for values below 2^31; 0 and nothing written for larger ones.
    static int encodeChar(uint32_t value, uint8_t* destination);
};

}  // namespace Quenvar

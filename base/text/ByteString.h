#pragma once
// Helpers on plain NUL-terminated byte strings and UTF-16 strings. Case is ASCII-only
// everywhere: only A-Z and a-z fold, through two 256-entry XOR tables, never through
// the platform's locale-dependent case functions. A null argument gives the result
// stated for it, never a crash. Every new buffer comes from systemAlloc, zero-filled,
// and the caller releases it with systemFree.

#include <array>
#include <cstdint>

#include "base/text/ParseDecimalInt.h"

namespace Zunder {

// Per byte value, the bit to XOR for folding: 0x20 at A-Z (lower) or a-z (upper), else 0.
extern const std::array<uint8_t, 256> kLowerCaseXor;
extern const std::array<uint8_t, 256> kUpperCaseXor;

inline uint8_t asciiToLower(uint8_t byte) {
    return byte ^ kLowerCaseXor[byte];
}
inline uint8_t asciiToUpper(uint8_t byte) {
    return byte ^ kUpperCaseXor[byte];
}

// Upper-case hexadecimal digit of the low 4 bits.
char hexDigitChar(int value);
// 0-15 for 0-9, A-F, a-f; -1 otherwise.
int hexDigitValue(int c);
bool isHexDigit(int c);
// 2 with `out` = high*16+low when both are digits; 0 when `high` is not one, 1 when only
// `low` is not (nothing stored in either failure).
int decodeHexPair(int high, int low, uint8_t* out);

// The position just after `prefix` when `text` starts with it, else null.
const char* matchPrefix(const char* text, const char* prefix);
const char* matchPrefixNoCase(const char* text, const char* prefix);
const char* matchPrefixNoCaseSkipSpace(const char* text, const char* prefix);
// A UTF-16 text against an ASCII prefix; units above 0xFF never fold.
const char16_t* matchPrefix16(const char16_t* text, const char* prefix);
const char16_t* matchPrefixNoCase16(const char16_t* text, const char* prefix);

// Past blank, tab, line feed, vertical tab, form feed and carriage return.
const char* skipSpace(const char* text);
// Past one leading '/', or two when the second byte is '/' too.
const char* skipOneOrTwoSlashes(const char* text);

bool equalsNoCase(const char* a, const char* b);
// Difference of the first differing pair of lower-cased bytes; arguments must not be null.
int compareNoCase(const char* a, const char* b);
int compareNoCaseN(const char* a, const char* b, int n);
bool stringsEqual(const char* a, const char* b, bool caseSensitive);

char* copyCString(const char* text);
// n + 1 bytes: at most the first n bytes of the text and a NUL; null for a null text or a
// negative n.
char* copyCStringN(const char* text, int n);
char* concatCStrings(const char* a, const char* b);

// Searches; a NUL is never found.
const char* findChar(const char* text, int byte);
int indexOfChar(const char* text, int byte);
const char* findLastChar(const char* text, int byte);
// The text itself for a null or empty needle; null when absent.
const char* findSubstring(const char* text, const char* needle);
const char* findSubstringNoCase(const char* text, const char* needle);

// A new zero-filled buffer of `size` bytes; a size beyond 2^32 - 1 is too large an object.
char* allocTextBuffer(uint64_t size);

}  // namespace Zunder

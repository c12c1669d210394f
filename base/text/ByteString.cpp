/*
 * Implements the byte-string helpers as single forward scans that stop at the terminating NUL.
 * Case-insensitive functions fold both sides through one lower-case table, and the substring
 * searches retry the prefix matchers at each position. Copies go through one allocator whose zero
 * fill supplies their terminating NUL.
 */
#include "base/text/ByteString.h"

#include <array>
#include <cstring>

#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"

namespace Zunder {

namespace {

// ASCII letters differ between cases in bit 0x20 alone: 'A' is 0x41, and 0x41 ^ 0x20 gives 0x61,
// 'a'. Other entries stay 0, so XOR leaves those bytes unchanged.
constexpr std::array<uint8_t, 256> caseXorTable(char first) {
    std::array<uint8_t, 256> table{};
    for (int c = first; c < first + 26; ++c) table[c] = 0x20;
    return table;
}

bool isSpaceByte(uint8_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The range test keeps the index inside the 256-entry table.
char16_t foldUnitToLower(char16_t unit) {
    return unit < 256 ? unit ^ kLowerCaseXor[unit] : unit;
}

}  // namespace

const std::array<uint8_t, 256> kLowerCaseXor = caseXorTable('A');
const std::array<uint8_t, 256> kUpperCaseXor = caseXorTable('a');

char* allocTextBuffer(uint64_t size) {
    if (size > 0xFFFFFFFFull) GCHeap::signalObjectTooLarge();
    return static_cast<char*>(systemAlloc(size_t(size), kSystemAllocZero));
}

// The mask keeps the index within the 16 digits for any value, so 0x1F gives 'F'.
char hexDigitChar(int value) {
    return "0123456789ABCDEF"[value & 0xF];
}

int hexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isHexDigit(int c) {
    return hexDigitValue(c) >= 0;
}

// The result counts the digits accepted, which tells the caller how far the pair was valid. '4'
// and '1' store 4 * 16 + 1 = 65 and return 2.
int decodeHexPair(int high, int low, uint8_t* out) {
    const int highValue = hexDigitValue(high);
    if (highValue < 0) return 0;
    const int lowValue = hexDigitValue(low);
    if (lowValue < 0) return 1;
    *out = uint8_t(highValue * 16 + lowValue);
    return 2;
}

// The text needs no length check: its NUL differs from any remaining prefix byte and ends the
// loop. An empty prefix matches at once and returns the text itself.
const char* matchPrefix(const char* text, const char* prefix) {
    if (!text || !prefix) return nullptr;
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix) return nullptr;
    return text;
}

const char* matchPrefixNoCase(const char* text, const char* prefix) {
    if (!text || !prefix) return nullptr;
    for (; *prefix; ++text, ++prefix)
        if (asciiToLower(uint8_t(*text)) != asciiToLower(uint8_t(*prefix))) return nullptr;
    return text;
}

const char* matchPrefixNoCaseSkipSpace(const char* text, const char* prefix) {
    return matchPrefixNoCase(skipSpace(text), prefix);
}

// Prefix bytes are widened as unsigned, so a byte such as 0xE9 compares with unit 0x00E9 and not
// with a negative number.
const char16_t* matchPrefix16(const char16_t* text, const char* prefix) {
    if (!text || !prefix) return nullptr;
    for (; *prefix; ++text, ++prefix)
        if (*text != uint8_t(*prefix)) return nullptr;
    return text;
}

const char16_t* matchPrefixNoCase16(const char16_t* text, const char* prefix) {
    if (!text || !prefix) return nullptr;
    for (; *prefix; ++text, ++prefix)
        if (foldUnitToLower(*text) != asciiToLower(uint8_t(*prefix))) return nullptr;
    return text;
}

const char* skipSpace(const char* text) {
    if (!text) return nullptr;
    while (isSpaceByte(uint8_t(*text))) ++text;
    return text;
}

const char* skipOneOrTwoSlashes(const char* text) {
    if (!text || *text != '/') return text;
    // The second byte can be read because the first is not the NUL. "///a" becomes "/a", as at
    // most two slashes go.
    return text[1] == '/' ? text + 2 : text + 1;
}

bool equalsNoCase(const char* a, const char* b) {
    return a && b && compareNoCase(a, b) == 0;
}

// Bytes compare as unsigned, so 0xE9 sorts after 'z'. "Zip" against "zap" gives 'i' - 'a' = 8.
// When the strings are equal, both end together and the difference is 0.
int compareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int diff = asciiToLower(uint8_t(*a)) - asciiToLower(uint8_t(*b));
        if (diff || !*a) return diff;
    }
}

// With n of 0 or less neither pointer is read and the result is 0.
int compareNoCaseN(const char* a, const char* b, int n) {
    for (; n > 0; --n, ++a, ++b) {
        const int diff = asciiToLower(uint8_t(*a)) - asciiToLower(uint8_t(*b));
        if (diff || !*a) return diff;
    }
    return 0;
}

// A null never equals anything, not even another null.
bool stringsEqual(const char* a, const char* b, bool caseSensitive) {
    if (!a || !b) return false;
    return caseSensitive ? std::strcmp(a, b) == 0 : compareNoCase(a, b) == 0;
}

char* copyCString(const char* text) {
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    // The limit is one below the allocator's, leaving room for the NUL.
    if (length > 0xFFFFFFFEull) GCHeap::signalObjectTooLarge();
    char* copy = allocTextBuffer(length + 1);
    std::memcpy(copy, text, length);
    return copy;
}

// The buffer size follows n and not the text: "abc" with n = 5 gets 6 bytes, three letters and
// three zeros.
char* copyCStringN(const char* text, int n) {
    if (!text || n < 0) return nullptr;
    char* copy = allocTextBuffer(uint64_t(n) + 1);
    // Never reads past the text's own NUL when it is shorter than n.
    std::memcpy(copy, text, strnlen(text, size_t(n)));
    return copy;
}

char* concatCStrings(const char* a, const char* b) {
    if (!a || !b) return nullptr;
    const size_t lengthA = std::strlen(a), lengthB = std::strlen(b);
    if (lengthA + lengthB > 0xFFFFFFFEull) GCHeap::signalObjectTooLarge();
    char* joined = allocTextBuffer(lengthA + lengthB + 1);
    std::memcpy(joined, a, lengthA);
    std::memcpy(joined + lengthA, b, lengthB);
    return joined;
}

const char* findChar(const char* text, int byte) {
    if (!text) return nullptr;
    // Narrowing to char lets the wanted byte compare directly with the text's own chars, whether
    // char is signed or not.
    const char wanted = char(byte);
    for (; *text; ++text)
        if (*text == wanted) return text;
    return nullptr;
}

int indexOfChar(const char* text, int byte) {
    const char* found = findChar(text, byte);
    return found ? int(found - text) : -1;
}

const char* findLastChar(const char* text, int byte) {
    if (!text) return nullptr;
    const char wanted = char(byte);
    const char* last = nullptr;
    for (; *text; ++text)
        if (*text == wanted) last = text;
    return last;
}

const char* findSubstring(const char* text, const char* needle) {
    // This test comes before the null check on the text, so a null text with an empty needle also
    // returns null.
    if (!needle || !*needle) return text;
    if (!text) return nullptr;
    for (; *text; ++text)
        if (matchPrefix(text, needle)) return text;
    return nullptr;
}

const char* findSubstringNoCase(const char* text, const char* needle) {
    if (!needle || !*needle) return text;
    if (!text) return nullptr;
    for (; *text; ++text)
        if (matchPrefixNoCase(text, needle)) return text;
    return nullptr;
}

}  // namespace Zunder

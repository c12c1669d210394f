#pragma once
// Text conversions: UTF-8 and UTF-16, the numbered text encodings of loaded text, the
// system's single-byte code page, and Windows code pages through the platform's
// converter (glibc iconv). UTF-16 units are host-order 16-bit values ending with a 0
// unit. Every result is a new systemAlloc'd buffer the caller releases with systemFree;
// an "empty copy" is a new one-byte buffer holding only the NUL.
//
// Malformed UTF-8 decodes to U+FFFD and never to another character: an overlong form,
// an encoded surrogate, a value above U+10FFFF, a 5- or 6-byte form and a lead byte whose
// continuation bytes are missing all give U+FFFD, so a check made on the decoded text
// also holds for the bytes (C0 AF is never '/'). Stray continuation bytes 0x80-0xBF
// stand for the Latin-1 characters of the same value. The script string's decoder
// (the VM's Utf8Conv) keeps the bytes of a malformed sequence as characters instead,
// since scripts see that text; the engine's own text never takes that form.

#include <cstdint>

namespace Zunder {

class CharsetTable;

// Numbered text encodings.
enum TextEncodingNumber : int {
    kEncodingUtf8 = 0,
    kEncodingUtf16BigEndian = 1,
    kEncodingUtf16LittleEndian = 2,
    kEncodingWindows1252 = 3,    // the engine's own table
    kEncodingMacRoman = 4,       // the platform
    kEncodingWindowsLatin1 = 5,  // the platform decodes, the engine's table encodes
    kEncodingSystemCodePage = 6  // Mac Roman, or Windows Latin-1 with flags bit 0
};

constexpr int kCodePageUtf16LittleEndian = 1200;
constexpr int kCodePageUtf16BigEndian = 1201;
constexpr int kCodePageMacRoman = 10000;

int32_t utf16StrLen(const char16_t* units);
void utf16Copy(char16_t* destination, const char16_t* source);
int utf16Compare(const char16_t* a, const char16_t* b);
int utf16CompareN(const char16_t* a, const char16_t* b, int n);
int utf16CompareNoCaseN(const char16_t* a, const char16_t* b, int n);
// Case goes through the engine's single-unit mapping (UnicodeCase.h).
void utf16ToUpperInPlace(char16_t* units);
void utf16ToLowerInPlace(char16_t* units);
bool isAsciiText(const char* bytes);
// A copy of the units; for code page 1201 the bytes of every unit are swapped.
char16_t* utf16DupForCodePage(const char16_t* units, int codePage);

// 1 for 0x00-0xBF, 2 for 0xC0-0xDF, 3 for 0xE0-0xEF, 4 for 0xF0-0xF7, 5 for 0xF8-0xFB,
// 6 for 0xFC-0xFF.
int utf8SequenceLength(uint8_t lead);
// One character as UTF-8; a high surrogate followed by a low one `nextUnit` is one code
// point (the caller skips the low surrogate). A lone surrogate or a value from 0x110000
// up is U+FFFD. The byte count, or 0 with nothing written when it does not fit.
int encodeUtf8Char(uint32_t codePoint, uint32_t nextUnit, char* destination, char* destinationEnd);
// With a null destination, an upper bound of the bytes needed. Otherwise the bytes
// written (no NUL), or 0 with a NUL in the first byte when the text does not fit.
int32_t utf16ToUtf8(const char16_t* units, int32_t count, char* destination, int32_t capacity);
// With a null destination, the units needed (0 when the last sequence runs past the end).
// Otherwise the units written (no NUL); a sequence cut by the end of the input ends the
// conversion with a 0 unit counted after the units so far (one unit beyond `capacity`
// may be written); a character that does not fit gives 0 and a 0 first unit.
int32_t utf8ToUtf16(const char* bytes, int32_t count, char16_t* destination, int32_t capacity);
// Null or empty gives an empty copy; a conversion that yields nothing gives null.
char* utf16ToUtf8Alloc(const char16_t* units, bool swapBytes);
// Null when a non-empty text yields no unit.
char16_t* utf8ToUtf16Alloc(const char* bytes);

// 0 for EF BB BF, 1 for FE FF, 2 for FF FE, else 6. The mark is not skipped.
int detectTextEncoding(const char* bytes);
char* encodedBytesToUtf8(const char* bytes, int encoding, int flags);
char* codePageBytesToUtf8(const char* bytes, int encoding, int flags);
// One unit per byte and a NUL; `outLength` gets the byte count (0 and an empty result
// when the platform cannot decode the bytes).
char16_t* legacyToUtf16(const char* bytes, int32_t* outLength, int encoding, int flags);
char* legacyToUtf8(const char* bytes, int encoding, int flags);
// Null for null; content below version 6 is copied unchanged.
char* bytesToUtf8ForVersion(const char* bytes, int contentVersion, int encoding, int flags);
char* textToUtf8ForVersion(const char* bytes, int contentVersion, bool useCodePage);

char* utf8ToSystemCodePage(const char* text, int flags);
char* utf8ToLegacy(const char* text, int encoding, int flags);

bool isUtf16CodePage(int codePage);
// Bytes in the code page with '?' for what it cannot represent, and a NUL.
char* utf16ToCodePage(const char16_t* units, int codePage);
char16_t* codePageToUtf16(const char* bytes, int codePage);
// The Windows code page of the platform's text encoding when the charset table names
// it, else 10000 (Mac Roman).
int systemCodePage(const CharsetTable* table);

}  // namespace Zunder

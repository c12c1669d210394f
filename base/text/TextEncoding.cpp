/*
 * Converts text between UTF-8, UTF-16 and legacy code pages, and holds the UTF-16 string
 * primitives the converters share. Windows-1252 is handled by tables built here, while the other
 * legacy pages go through iconv in convertWithPlatform. Units are kept in native little-endian
 * order between steps, so big-endian text is swapped once on the way in or out. The allocating
 * converters hand a new buffer to the caller; several fall back to empty text or to UTF-8 when a
 * conversion fails, so a result is no proof that the bytes were valid.
 */
#include "base/text/TextEncoding.h"

#include <array>
#include <bit>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <vector>

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/ByteString.h"
#include "base/text/CharsetTable.h"
#include "base/text/UnicodeCase.h"

namespace Zunder {

// The byte swaps below rest on this too: big-endian text is swapped, and little-endian text is
// copied as it stands.
static_assert(std::endian::native == std::endian::little, "UTF-16 units are handed to iconv as UTF-16LE");

namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

// Windows-1252 bytes 0x80-0x9F as code points; the five bytes without a character stand
// for the control characters of the same value.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One precomputed UTF-8 sequence of 2 or 3 bytes; with length 2 the third byte is zero and is not
// part of the text.
struct Utf8Form {
    uint8_t length;
    uint8_t bytes[3];
};

// Needs no one-byte branch because the table it serves holds nothing below 0x80. U+0192 becomes C6
// 92 and U+20AC becomes E2 82 AC.
constexpr Utf8Form utf8FormOf(char16_t codePoint) {
    if (codePoint < 0x800)
        return {2, {uint8_t(0xC0 | (codePoint >> 6)), uint8_t(0x80 | (codePoint & 0x3F)), 0}};
    return {3,
            {uint8_t(0xE0 | (codePoint >> 12)), uint8_t(0x80 | ((codePoint >> 6) & 0x3F)),
             uint8_t(0x80 | (codePoint & 0x3F))}};
}

// The table both directions use: the UTF-8 form of each byte 0x80-0x9F.
constexpr std::array<Utf8Form, 32> kWindows1252Utf8 = [] {
    // Derived from kWindows1252High at compile time, so the two tables cannot disagree. The index
    // is the byte minus 0x80 in both.
    std::array<Utf8Form, 32> forms{};
    for (int i = 0; i < 32; ++i) forms[i] = utf8FormOf(kWindows1252High[i]);
    return forms;
}();

bool isContinuation(uint8_t byte) {
    // True for 0x80 to 0xBF. A NUL fails the test, which lets loops that skip continuation bytes
    // stop at the end of a text.
    return (byte & 0xC0) == 0x80;
}

enum class Decoded { kCharacter, kTruncated };

// Decodes the sequence at `p` (`remaining` bytes left, at least 1). A sequence is cut
// only when every byte up to the end of the input is a continuation byte; a missing
// continuation byte ends the sequence early as U+FFFD and leaves the byte for the next.
Decoded decodeUtf8(const uint8_t* p, int32_t remaining, uint32_t& value, int& consumed) {
    const int length = utf8SequenceLength(p[0]);
    // Length 1 covers ASCII and also a stray continuation byte, which comes out as the character
    // of the same value and not as U+FFFD.
    if (length == 1) {
        value = p[0];
        consumed = 1;
        return Decoded::kCharacter;
    }
    // With two bytes left, E2 82 is cut and reported as truncated. E2 41 is not: it gives U+FFFD
    // with 1 byte consumed, and 0x41 is decoded next as "A".
    const int available = remaining < length ? int(remaining) : length;
    for (int i = 1; i < available; ++i) {
        if (!isContinuation(p[i])) {
            value = kReplacementCharacter;
            consumed = i;
            return Decoded::kCharacter;
        }
    }
    if (available < length) return Decoded::kTruncated;
    consumed = length;
    // Five- and six-byte forms are consumed whole, so each gives one U+FFFD and not one for each
    // byte.
    if (length > 4) {
        value = kReplacementCharacter;
        return Decoded::kCharacter;
    }
    // The shift leaves just the lead byte's payload bits: mask 0x1F for length 2, 0x0F for 3 and
    // 0x07 for 4. E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    uint32_t decoded = p[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i) decoded = (decoded << 6) | (p[i] & 0x3F);
    // The smallest value that needs each length, indexed by the length. C0 80 decodes to 0, which
    // is below 0x80, so it is replaced as overlong.
    static constexpr uint32_t kSmallestForLength[5] = {0, 0, 0x80, 0x800, 0x10000};
    const bool overlong = decoded < kSmallestForLength[length];
    const bool surrogate = decoded >= 0xD800 && decoded <= 0xDFFF;
    value = overlong || surrogate || decoded > 0x10FFFF ? kReplacementCharacter : decoded;
    return Decoded::kCharacter;
}

// Allocated like the other results, so a caller can free what it gets without knowing whether it
// was the empty case.
char* emptyCopy() {
    return allocTextBuffer(1);
}

char16_t* allocUnits(uint64_t count) {
    // `count` includes the terminating NUL, and callers that copy fewer units than they ask for
    // rely on the rest being zeroed.
    if (count > 0x7FFFFFFFull) GCHeap::signalObjectTooLarge();
    return static_cast<char16_t*>(systemAlloc(size_t(count) * 2, kSystemAllocZero));
}

char16_t swapUnit(char16_t unit) {
    // The shift works on a promoted int, and the cast drops the bits above 16: 0x1234 becomes
    // 0x123412 and then 0x3412.
    return char16_t((unit << 8) | (unit >> 8));
}

// Units read byte-wise so that a byte buffer of any alignment may hold them.
char16_t* copyUnitsFromBytes(const void* bytes, bool swapBytes) {
    if (!bytes) return allocUnits(1);
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    int32_t count = 0;
    // Both bytes of a unit must be zero to end the text, since "A" alone is 41 00 in little-endian
    // order. The input therefore needs two zero bytes at an even offset.
    while (p[count * 2] || p[count * 2 + 1]) {
        if (count == INT32_MAX - 1) GCHeap::signalObjectTooLarge();
        ++count;
    }
    char16_t* units = allocUnits(uint64_t(count) + 1);
    std::memcpy(units, p, size_t(count) * 2);
    if (swapBytes)
        for (int32_t i = 0; i < count; ++i) units[i] = swapUnit(units[i]);
    return units;
}

// The platform's converter. Unknown code pages are Mac Roman.
struct CodePageName {
    int codePage;
    const char* iconvName;
};

// Searched from the front in both directions. A converter name listed twice resolves to its first
// entry, so ISO-8859-8 maps back to 28598 and not to 38598.
constexpr CodePageName kPlatformCodePages[] = {
    {37, "IBM037"},
    {437, "IBM437"},
    {500, "IBM500"},
    {737, "CP737"},
    {775, "IBM775"},
    {850, "IBM850"},
    {852, "IBM852"},
    {855, "IBM855"},
    {857, "IBM857"},
    {858, "IBM858"},
    {860, "IBM860"},
    {861, "IBM861"},
    {862, "IBM862"},
    {863, "IBM863"},
    {864, "IBM864"},
    {865, "IBM865"},
    {866, "IBM866"},
    {869, "IBM869"},
    {870, "IBM870"},
    {874, "CP874"},
    {875, "IBM875"},
    {932, "CP932"},
    {936, "GBK"},
    {949, "CP949"},
    {950, "CP950"},
    {1026, "IBM1026"},
    {1140, "IBM1140"},
    {1141, "IBM1141"},
    {1142, "IBM1142"},
    {1143, "IBM1143"},
    {1144, "IBM1144"},
    {1145, "IBM1145"},
    {1146, "IBM1146"},
    {1147, "IBM1147"},
    {1148, "IBM1148"},
    {1149, "IBM1149"},
    {1250, "CP1250"},
    {1251, "CP1251"},
    {1252, "CP1252"},
    {1253, "CP1253"},
    {1254, "CP1254"},
    {1255, "CP1255"},
    {1256, "CP1256"},
    {1257, "CP1257"},
    {1258, "CP1258"},
    {1361, "JOHAB"},
    {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"},
    {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},
    {20106, "ISO646-DE"},
    {20107, "ISO646-SE"},
    {20108, "ISO646-NO"},
    {20127, "ANSI_X3.4-1968"},
    {20273, "IBM273"},
    {20277, "IBM277"},
    {20278, "IBM278"},
    {20280, "IBM280"},
    {20284, "IBM284"},
    {20285, "IBM285"},
    {20290, "IBM290"},
    {20297, "IBM297"},
    {20420, "IBM420"},
    {20423, "IBM423"},
    {20424, "IBM424"},
    {20866, "KOI8-R"},
    {20871, "IBM871"},
    {20880, "IBM880"},
    {20905, "IBM905"},
    {21025, "IBM1025"},
    {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},
    {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"},
    {50930, "IBM930"},
    {50933, "IBM933"},
    {50935, "IBM935"},
    {50937, "IBM937"},
    {50939, "IBM939"},
    {51932, "EUC-JP"},
    {51936, "EUC-CN"},
    {51949, "EUC-KR"},
    {54936, "GB18030"},
    {65000, "UTF-7"},
    {65001, "UTF-8"},
};

const char* platformNameOf(int codePage) {
    for (const CodePageName& entry : kPlatformCodePages)
        if (entry.codePage == codePage) return entry.iconvName;
    return "MACINTOSH";
}

// Runs one iconv conversion of `inBytes` bytes. With `substitute`, a character the target
// cannot represent becomes '?' and the conversion goes on (the input is UTF-16LE then);
// without it, any unconvertible input fails the whole conversion. Appends a NUL of
// `terminatorBytes` zero bytes. Null when the converter cannot be opened or fails.
char* convertWithPlatform(const char* from, const char* to, const void* in, size_t inBytes, bool substitute,
                          size_t terminatorBytes, size_t* outBytes) {
    // iconv_open takes the target encoding first, the reverse of this function's own parameter
    // order.
    iconv_t converter = iconv_open(to, from);
    if (converter == iconv_t(-1)) return nullptr;
    // A starting size, not a limit: the buffer doubles whenever iconv reports E2BIG.
    std::vector<char> out(inBytes * 4 + 16);
    char* input = const_cast<char*>(static_cast<const char*>(in));
    size_t inputLeft = inBytes;
    size_t used = 0;
    bool failed = false;
    bool flushing = false;
    for (;;) {
        // Recomputed each round because a resize may move the buffer; `used` is the position that
        // survives.
        char* output = out.data() + used;
        size_t outputLeft = out.size() - used;
        // Once the input is used up, one more call writes what a stateful encoding needs
        // to return to its initial state.
        const size_t result = flushing ? iconv(converter, nullptr, nullptr, &output, &outputLeft)
                                       : iconv(converter, &input, &inputLeft, &output, &outputLeft);
        // iconv moves both positions on even when it stops with an error, so the output written so
        // far has to be counted before the result is looked at.
        used = size_t(output - out.data());
        if (result != size_t(-1)) {
            if (flushing) break;
            flushing = true;
            continue;
        }
        // The input position already stands behind what was converted, so the next round goes on
        // from there and repeats nothing.
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // Substitution needs a whole unit to skip, so fewer than two remaining bytes fail the
        // conversion, as does an error while flushing.
        if (flushing || !substitute || (errno != EILSEQ && errno != EINVAL) || inputLeft < 2) {
            failed = true;
            break;
        }
        // An unrepresentable character, or a lone surrogate: one '?' for it.
        if (used == out.size()) out.resize(out.size() * 2);
        out[used++] = '?';
        char16_t unit;
        std::memcpy(&unit, input, 2);
        // A full surrogate pair is skipped as one character: D83D DE00 gives one "?", while D83D
        // followed by "A" skips 2 bytes and keeps the "A".
        size_t skip = 2;
        if (unit >= 0xD800 && unit <= 0xDBFF && inputLeft >= 4) {
            char16_t next;
            std::memcpy(&next, input + 2, 2);
            if (next >= 0xDC00 && next <= 0xDFFF) skip = 4;
        }
        input += skip;
        inputLeft -= skip;
    }
    iconv_close(converter);
    if (failed) return nullptr;
    // `used` excludes the terminator, and so does the size reported to the caller.
    if (used > 0xFFFFFFFFull - terminatorBytes) GCHeap::signalObjectTooLarge();
    char* result = allocTextBuffer(used + terminatorBytes);
    std::memcpy(result, out.data(), used);
    *outBytes = used;
    return result;
}

}  // namespace

int32_t utf16StrLen(const char16_t* units) {
    if (!units) return 0;
    int32_t length = 0;
    while (units[length]) ++length;
    return length;
}

void utf16Copy(char16_t* destination, const char16_t* source) {
    while ((*destination++ = *source++)) {
    }
}

int utf16Compare(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b)
        if (*a != *b || !*a) return int(*a) - int(*b);
}

int utf16CompareN(const char16_t* a, const char16_t* b, int n) {
    // Zero or negative `n` compares nothing and gives equality. A NUL ends the comparison early,
    // so neither text needs `n` units.
    for (; n > 0; --n, ++a, ++b)
        if (*a != *b || !*a) return int(*a) - int(*b);
    return 0;
}

int utf16CompareNoCaseN(const char16_t* a, const char16_t* b, int n) {
    for (; n > 0; --n, ++a, ++b) {
        // The difference is taken between the lowered units, so the sign follows the lower-case
        // order.
        const int diff = int(unicharToLower(*a)) - int(unicharToLower(*b));
        if (diff || !*a) return diff;
    }
    return 0;
}

void utf16ToUpperInPlace(char16_t* units) {
    // One unit maps to one unit, so the length stays the same and the text can be rewritten where
    // it is.
    for (; *units; ++units) *units = unicharToUpper(*units);
}

void utf16ToLowerInPlace(char16_t* units) {
    for (; *units; ++units) *units = unicharToLower(*units);
}

bool isAsciiText(const char* bytes) {
    // Null counts as ASCII, like empty text.
    if (!bytes) return true;
    for (; *bytes; ++bytes)
        if (uint8_t(*bytes) >= 0x80) return false;
    return true;
}

char16_t* utf16DupForCodePage(const char16_t* units, int codePage) {
    // Units are read byte by byte there, so the pointer may really be an unaligned byte buffer, as
    // it can be from codePageToUtf16.
    return copyUnitsFromBytes(units, codePage == kCodePageUtf16BigEndian);
}

int utf8SequenceLength(uint8_t lead) {
    // Judged by the lead byte alone, without validating it. Continuation bytes count as 1, so a
    // loop that steps by this length moves forward on malformed text too.
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    if (lead < 0xFC) return 5;
    return 6;
}

int encodeUtf8Char(uint32_t codePoint, uint32_t nextUnit, char* destination, char* destinationEnd) {
    // A matching pair is joined: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A half
    // without its partner, or a value past U+10FFFF, becomes U+FFFD.
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF && nextUnit >= 0xDC00 && nextUnit <= 0xDFFF)
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (nextUnit - 0xDC00);
    else if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint >= 0x110000)
        codePoint = kReplacementCharacter;
    const int length = codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
    // 0 means the character does not fit, and nothing has been written then, so no partial
    // sequence is left behind.
    if (destinationEnd - destination < length) return 0;
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    switch (length) {
        case 1:
            out[0] = uint8_t(codePoint);
            break;
        case 2:
            out[0] = uint8_t(0xC0 | (codePoint >> 6));
            out[1] = uint8_t(0x80 | (codePoint & 0x3F));
            break;
        case 3:
            out[0] = uint8_t(0xE0 | (codePoint >> 12));
            out[1] = uint8_t(0x80 | ((codePoint >> 6) & 0x3F));
            out[2] = uint8_t(0x80 | (codePoint & 0x3F));
            break;
        default:
            out[0] = uint8_t(0xF0 | (codePoint >> 18));
            out[1] = uint8_t(0x80 | ((codePoint >> 12) & 0x3F));
            out[2] = uint8_t(0x80 | ((codePoint >> 6) & 0x3F));
            out[3] = uint8_t(0x80 | (codePoint & 0x3F));
            break;
    }
    return length;
}

int32_t utf16ToUtf8(const char16_t* units, int32_t count, char* destination, int32_t capacity) {
    if (!destination) {
        int64_t bound = 0;
        // An upper bound, not the exact size: each half of a surrogate pair counts 3, so a pair
        // counts 6 although it is written as 4 bytes.
        for (int32_t i = 0; i < count; ++i) bound += units[i] > 0x7FF ? 3 : units[i] > 0x7F ? 2 : 1;
        if (bound > INT32_MAX) GCHeap::signalObjectTooLarge();
        return int32_t(bound);
    }
    char* const end = destination + (capacity > 0 ? capacity : 0);
    char* out = destination;
    for (int32_t i = 0; i < count;) {
        // The last unit gets 0 as its neighbour, so a high surrogate at the end of the range is
        // written as U+FFFD and nothing beyond `count` is read.
        const uint32_t next = i + 1 < count ? units[i + 1] : 0;
        const int written = encodeUtf8Char(units[i], next, out, end);
        if (!written) {
            // Running out of room discards the whole result: the buffer is emptied and 0 is
            // returned. On success no NUL is written, so callers end the text themselves.
            if (capacity > 0) destination[0] = 0;
            return 0;
        }
        out += written;
        // Only a surrogate pair can produce 4 bytes here, since a single unit is at most 0xFFFF
        // and takes up to 3.
        i += written == 4 ? 2 : 1;
    }
    return int32_t(out - destination);
}

int32_t utf8ToUtf16(const char* bytes, int32_t count, char16_t* destination, int32_t capacity) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
    int32_t written = 0;
    for (int32_t i = 0; i < count;) {
        uint32_t value = 0;
        int consumed = 0;
        if (decodeUtf8(p + i, count - i, value, consumed) == Decoded::kTruncated) {
            if (!destination) return 0;
            if (capacity >= 2) {
                destination[written] = 0;
                return written + 1;
            }
            if (capacity > 0) destination[0] = 0;
            return 0;
        }
        i += consumed;
        const int unitsNeeded = value >= 0x10000 ? 2 : 1;
        if (destination) {
            // Room for both halves is tested before either is written, so the output cannot end in
            // half a pair.
            if (written + unitsNeeded > capacity) {
                if (capacity > 0) destination[0] = 0;
                return 0;
            }
            if (unitsNeeded == 2) {
                // U+1F600 gives 0xF600 >> 10 = 0x3D, so D83D, then 0x200, so DE00. The low half
                // needs no subtraction because 0x10000 has its low ten bits clear.
                destination[written] = char16_t(0xD800 + ((value - 0x10000) >> 10));
                destination[written + 1] = char16_t(0xDC00 + (value & 0x3FF));
            } else {
                destination[written] = char16_t(value);
            }
        }
        written += unitsNeeded;
    }
    return written;
}

char* utf16ToUtf8Alloc(const char16_t* units, bool swapBytes) {
    if (!units || !units[0]) return emptyCopy();
    // A copy is made only when bytes must be swapped, which leaves the caller's units unchanged.
    char16_t* swapped = swapBytes ? copyUnitsFromBytes(units, true) : nullptr;
    const char16_t* source = swapped ? swapped : units;
    const int32_t count = utf16StrLen(source);
    // The first pass only measures; the extra byte allocated after it holds the NUL, which the
    // second pass does not write.
    const int32_t bound = utf16ToUtf8(source, count, nullptr, 0);
    char* text = allocTextBuffer(uint64_t(bound) + 1);
    const int32_t length = utf16ToUtf8(source, count, text, bound);
    systemFree(swapped);
    if (length == 0) {
        systemFree(text);
        return nullptr;
    }
    text[length] = 0;
    return text;
}

char16_t* utf8ToUtf16Alloc(const char* bytes) {
    const size_t size = bytes ? std::strlen(bytes) : 0;
    if (size > size_t(INT32_MAX) - 1) GCHeap::signalObjectTooLarge();
    const int32_t length = int32_t(size);
    // One unit per byte is enough, as no sequence yields more units than it has bytes: four bytes
    // give two units.
    char16_t* units = allocUnits(uint64_t(length) + 1);
    int32_t copied = 0;
    // The run before the first lead byte is widened directly. Stray continuation bytes take this
    // path too, with the same result as in decodeUtf8.
    while (copied < length && uint8_t(bytes[copied]) < 0xC0) {
        units[copied] = uint8_t(bytes[copied]);
        ++copied;
    }
    int32_t total = copied;
    if (copied < length) {
        const int32_t remaining = length - copied;
        const int32_t decoded = utf8ToUtf16(bytes + copied, remaining, units + copied, remaining);
        total += decoded;
        // Multi-byte text leaves spare room, and more than 128 unused units are worth a second
        // copy. 100 three-byte characters leave 300 - 100 = 200 and are moved.
        if (remaining - decoded > 128) {
            char16_t* exact = allocUnits(uint64_t(total) + 1);
            std::memcpy(exact, units, size_t(total) * 2);
            systemFree(units);
            units = exact;
        }
    }
    units[total] = 0;
    // Null marks text from which nothing could be decoded, such as a lone C3, and tells it apart
    // from empty input.
    if (length > 0 && total == 0) {
        systemFree(units);
        return nullptr;
    }
    return units;
}

int detectTextEncoding(const char* bytes) {
    // Two non-zero bytes are required first, so the read of bytes[2] reaches the terminating NUL
    // at worst.
    if (!bytes || !bytes[0] || !bytes[1]) return kEncodingSystemCodePage;
    const uint8_t first = uint8_t(bytes[0]), second = uint8_t(bytes[1]);
    if (first == 0xEF && second == 0xBB && uint8_t(bytes[2]) == 0xBF) return kEncodingUtf8;
    if (first == 0xFE && second == 0xFF) return kEncodingUtf16BigEndian;
    if (first == 0xFF && second == 0xFE) return kEncodingUtf16LittleEndian;
    return kEncodingSystemCodePage;
}

char* encodedBytesToUtf8(const char* bytes, int encoding, int flags) {
    if (!bytes || !bytes[0]) return emptyCopy();
    switch (encoding) {
        case kEncodingUtf8:
            return copyCString(bytes);
        case kEncodingUtf16BigEndian:
        case kEncodingUtf16LittleEndian: {
            // The copy is in native order already, so the conversion after it is told not to swap.
            // A byte-order mark is not removed; it is converted like the other units.
            char16_t* units = copyUnitsFromBytes(bytes, encoding == kEncodingUtf16BigEndian);
            char* text = utf16ToUtf8Alloc(units, false);
            systemFree(units);
            return text;
        }
        case kEncodingWindows1252:
        case kEncodingMacRoman:
        case kEncodingWindowsLatin1:
        case kEncodingSystemCodePage:
            return codePageBytesToUtf8(bytes, encoding, flags);
        default:
            // An unknown encoding gives empty text, not null.
            return emptyCopy();
    }
}

char* codePageBytesToUtf8(const char* bytes, int encoding, int flags) {
    if (!bytes || !bytes[0]) return emptyCopy();
    switch (encoding) {
        case kEncodingWindows1252: {
            const size_t length = std::strlen(bytes);
            // Three output bytes is the most one input byte can need, as 0x80 does for the euro
            // sign. The result is copied to its exact size afterwards.
            char* text = allocTextBuffer(uint64_t(length) * 3 + 1);
            uint8_t* out = reinterpret_cast<uint8_t*>(text);
            // Three ranges: ASCII is copied, 0x80 to 0x9F goes through the table, and the rest
            // equals its code point and takes two bytes, 0xE9 becoming C3 A9.
            for (const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes); *p; ++p) {
                if (*p < 0x80) {
                    *out++ = *p;
                } else if (*p < 0xA0) {
                    const Utf8Form& form = kWindows1252Utf8[*p - 0x80];
                    for (int i = 0; i < form.length; ++i) *out++ = form.bytes[i];
                } else {
                    *out++ = uint8_t(0xC0 | (*p >> 6));
                    *out++ = uint8_t(0x80 | (*p & 0x3F));
                }
            }
            char* exact = copyCString(text);
            systemFree(text);
            return exact;
        }
        case kEncodingMacRoman:
            // Bit 0 would make legacyToUtf16 use the Windows-1252 table whatever the encoding, so
            // it is cleared to keep Mac Roman text on its own path.
            return legacyToUtf8(bytes, kEncodingMacRoman, flags & ~1);
        case kEncodingWindowsLatin1:
        case kEncodingSystemCodePage:
            return legacyToUtf8(bytes, encoding, flags);
        default:
            return emptyCopy();
    }
}

char16_t* legacyToUtf16(const char* bytes, int32_t* outLength, int encoding, int flags) {
    *outLength = 0;
    if (!bytes || !bytes[0]) return allocUnits(1);
    // Bit 0 of the flags overrides the encoding. Without it, encodings other than these two are
    // converted as Mac Roman, the system code page included.
    const bool latin1 = (flags & 1) || encoding == kEncodingWindows1252 || encoding == kEncodingWindowsLatin1;
    const size_t length = std::strlen(bytes);
    if (length > size_t(INT32_MAX) - 1) GCHeap::signalObjectTooLarge();
    if (latin1) {
        // The engine's own table: every byte has a character, so no text is lost.
        char16_t* units = allocUnits(length + 1);
        for (size_t i = 0; i < length; ++i) {
            // Only 0x80 to 0x9F differ from the code point of the same value: 0x93 becomes U+201C,
            // while 0xE9 stays U+00E9.
            const uint8_t byte = uint8_t(bytes[i]);
            units[i] = byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t(byte);
        }
        units[length] = 0;
        *outLength = int32_t(length);
        return units;
    }
    size_t produced = 0;
    char* units = convertWithPlatform("MACINTOSH", "UTF-16LE", bytes, length, false, 2, &produced);
    // Each byte must have become exactly one two-byte unit; otherwise the result is empty text and
    // the reported length stays 0.
    if (!units || produced != length * 2) {
        systemFree(units);
        return allocUnits(1);
    }
    *outLength = int32_t(length);
    return reinterpret_cast<char16_t*>(units);
}

char* legacyToUtf8(const char* bytes, int encoding, int flags) {
    if (!bytes || !bytes[0]) return emptyCopy();
    if (isAsciiText(bytes)) return copyCString(bytes);
    int32_t length = 0;
    char16_t* units = legacyToUtf16(bytes, &length, encoding, flags);
    // Keeps length * 3 + 1 below within int32_t.
    if (length > (INT32_MAX - 2) / 3) GCHeap::signalObjectTooLarge();
    // One byte is for the NUL, and the other keeps the capacity above zero when the conversion
    // gave no units.
    char* text = allocTextBuffer(uint64_t(length) * 3 + 2);
    const int32_t written = utf16ToUtf8(units, length, text, length * 3 + 1);
    text[written] = 0;
    systemFree(units);
    return text;
}

char* bytesToUtf8ForVersion(const char* bytes, int contentVersion, int encoding, int flags) {
    if (!bytes) return nullptr;
    // Content before version 6 is passed through unchanged whatever encoding is named. Null stays
    // null here, unlike in the other converters.
    if (contentVersion < 6) return copyCString(bytes);
    return encodedBytesToUtf8(bytes, encoding, flags);
}

char* textToUtf8ForVersion(const char* bytes, int contentVersion, bool useCodePage) {
    if (!bytes) return emptyCopy();
    if (isAsciiText(bytes)) return copyCString(bytes);
    // The flag 1 selects the Windows-1252 table, so the system code page named here has no effect
    // on the result.
    if (contentVersion >= 6 && useCodePage) return legacyToUtf8(bytes, kEncodingSystemCodePage, 1);
    return copyCString(bytes);
}

char* utf8ToSystemCodePage(const char* text, int flags) {
    if (!text || !text[0]) return emptyCopy();
    // ASCII bytes are the same in the target encodings, so such text is copied without a
    // conversion.
    if (isAsciiText(text)) return copyCString(text);
    return utf8ToLegacy(text, kEncodingSystemCodePage, flags);
}

char* utf8ToLegacy(const char* text, int encoding, int flags) {
    if (!text) return emptyCopy();
    const bool tablePath =
        (flags & 1) || encoding == kEncodingWindows1252 || encoding == kEncodingWindowsLatin1;
    if (!tablePath) {
        char16_t* units = utf8ToUtf16Alloc(text);
        if (!units) return emptyCopy();
        size_t produced = 0;
        // Without substitution one character that Mac Roman lacks fails the whole text, and the
        // caller gets empty text; the table path below writes "?" for it and goes on.
        char* bytes = convertWithPlatform("UTF-16LE", "MACINTOSH", units, size_t(utf16StrLen(units)) * 2,
                                          false, 1, &produced);
        systemFree(units);
        return bytes ? bytes : emptyCopy();
    }

    const size_t length = std::strlen(text);
    // Each step writes one byte for at least one byte read, so the output is never longer than the
    // input.
    char* scratch = allocTextBuffer(uint64_t(length) + 1);
    uint8_t* out = reinterpret_cast<uint8_t*>(scratch);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        const uint8_t lead = *p;
        // ASCII and stray continuation bytes are copied as they are.
        if (lead < 0xC0) {
            *out++ = *p++;
            continue;
        }
        // C2 and C3 with a continuation byte are U+0080-U+00FF, the same byte values.
        // C0 and C1 only ever start overlong forms and never become an ASCII byte.
        if ((lead == 0xC2 || lead == 0xC3) && isContinuation(p[1])) {
            *out++ = uint8_t((lead << 6) | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        // The position in the table is the byte minus 0x80: E2 82 AC matches entry 0 and becomes
        // 0x80. strnlen keeps the comparison from reading past a text that ends inside the
        // sequence.
        int found = -1;
        for (int i = 0; i < 32 && found < 0; ++i) {
            const Utf8Form& form = kWindows1252Utf8[i];
            if (form.bytes[0] == lead &&
                strnlen(reinterpret_cast<const char*>(p), form.length) == form.length &&
                std::memcmp(form.bytes, p, form.length) == 0)
                found = i;
        }
        if (found >= 0) {
            *out++ = uint8_t(0x80 + found);
            p += kWindows1252Utf8[found].length;
            continue;
        }
        // The whole sequence becomes one '?', without running past the text's NUL or
        // swallowing a byte that is no continuation byte.
        *out++ = '?';
        const int sequenceLength = utf8SequenceLength(lead);
        ++p;
        for (int i = 1; i < sequenceLength && isContinuation(*p); ++i) ++p;
    }
    char* exact = copyCString(scratch);
    systemFree(scratch);
    return exact;
}

bool isUtf16CodePage(int codePage) {
    return codePage == kCodePageUtf16LittleEndian || codePage == kCodePageUtf16BigEndian;
}

char* utf16ToCodePage(const char16_t* units, int codePage) {
    const int32_t length = utf16StrLen(units);
    if (isUtf16CodePage(codePage)) {
        // Two bytes per unit and a two-byte terminator must fit in int32_t; longer text gives
        // null.
        if (int64_t(length) * 2 + 2 > INT32_MAX) return nullptr;
        char* bytes = allocTextBuffer(uint64_t(length) * 2 + 2);
        char16_t unit;
        for (int32_t i = 0; i < length; ++i) {
            unit = codePage == kCodePageUtf16BigEndian ? swapUnit(units[i]) : units[i];
            // Copied bytewise, so the byte buffer needs no particular alignment for units.
            std::memcpy(bytes + size_t(i) * 2, &unit, 2);
        }
        return bytes;
    }
    size_t produced = 0;
    char* bytes = length ? convertWithPlatform("UTF-16LE", platformNameOf(codePage), units,
                                               size_t(length) * 2, true, 1, &produced)
                         : nullptr;
    // With no converter, a failed conversion or empty text, the result is UTF-8 and not the
    // requested page; an empty buffer is released first.
    if (bytes && produced) return bytes;
    systemFree(bytes);
    return utf16ToUtf8Alloc(units, false);
}

char16_t* codePageToUtf16(const char* bytes, int codePage) {
    if (isUtf16CodePage(codePage))
        return utf16DupForCodePage(reinterpret_cast<const char16_t*>(bytes), codePage);
    const size_t length = bytes ? std::strlen(bytes) : 0;
    size_t produced = 0;
    // The two zero bytes appended form one NUL unit. No substitution is allowed here, so one
    // invalid byte fails the conversion and the input is read as UTF-8 below; null input ends
    // there as empty text.
    char* units =
        bytes ? convertWithPlatform(platformNameOf(codePage), "UTF-16LE", bytes, length, false, 2, &produced)
              : nullptr;
    if (units) return reinterpret_cast<char16_t*>(units);
    return utf8ToUtf16Alloc(bytes);
}

int systemCodePage(const CharsetTable* table) {
    // Depends on the locale the process has set. With glibc, the plain "C" locale reports
    // ANSI_X3.4-1968, which the table maps to 20127.
    const char* codeset = nl_langinfo(CODESET);
    int codePage = 0;
    if (codeset) {
        for (const CodePageName& entry : kPlatformCodePages) {
            if (equalsNoCase(entry.iconvName, codeset)) {
                codePage = entry.codePage;
                break;
            }
        }
    }
    // A page is returned only if the charset table knows it as well; an unlisted codeset or an
    // unknown charset falls back to Mac Roman.
    if (codePage != 0 && codePageToCharset(table, codePage)) return codePage;
    return kCodePageMacRoman;
}

}  // namespace Zunder

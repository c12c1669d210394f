// Text from outside through UTF-8 decoding and the text encodings. The first byte picks
// the encoding switches; the rest is the text, as bytes and as little-endian 16-bit
// units. Decoded UTF-8 must survive a round trip through UTF-8 unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/memory/SystemAlloc.h"
#include "base/text/TextEncoding.h"

namespace {

// Indexed in encodings() by bits 2 to 7 of the switch byte, modulo the entry count: 0x34 gives 13,
// and 13 % 12 picks entry 1, big-endian UTF-16. The count comes from sizeof, so a new entry shifts
// which page a given input selects.
const int kCodePages[] = {Zunder::kCodePageUtf16LittleEndian,
                          Zunder::kCodePageUtf16BigEndian,
                          Zunder::kCodePageMacRoman,
                          1252,
                          932,
                          936,
                          949,
                          950,
                          1251,
                          20127,
                          28591,
                          65001};

// Buffers returned by the converters below belong to the caller and go back through systemFree,
// not free or delete.
void release(void* p) {
    Zunder::systemFree(p);
}

// Each view finds its length by scanning for a 0 unit, so both pointers must be non-null and
// terminated.
bool sameUnits(const char16_t* a, const char16_t* b) {
    return std::u16string_view(a) == std::u16string_view(b);
}

// Passing c_str() without a length means only the bytes before the first NUL take part. A null
// first decoding counts as a refusal; once it succeeds, a failure in either later step traps.
// Units are compared, not the input bytes.
void utf8RoundTrip(const std::string& bytes) {
    char16_t* units = Zunder::utf8ToUtf16Alloc(bytes.c_str());
    if (!units) return;
    char* again = Zunder::utf16ToUtf8Alloc(units, false);
    if (!again) __builtin_trap();
    char16_t* unitsAgain = Zunder::utf8ToUtf16Alloc(again);
    if (!unitsAgain || !sameUnits(units, unitsAgain)) __builtin_trap();
    release(unitsAgain);
    release(again);
    release(units);
}

void utf8Measured(const std::string& bytes) {
    const int32_t count = int32_t(bytes.size());
    // The explicit count carries embedded NULs into the conversion, unlike the round trip. A null
    // destination of size 0 only measures.
    const int32_t needed = Zunder::utf8ToUtf16(bytes.data(), count, nullptr, 0);
    // No byte may yield more than one unit, with one unit to spare: 3 bytes may measure at most 4.
    if (needed < 0 || needed > count + 1) __builtin_trap();
    std::u16string units(size_t(needed) + 2, u'\0');
    Zunder::utf8ToUtf16(bytes.data(), count, units.data(), needed);
    // A tight destination must refuse, not overrun.
    if (needed > 0) {
        std::u16string tight(size_t(needed), u'\0');
        Zunder::utf8ToUtf16(bytes.data(), count, tight.data(), needed - 1);
    }
}

void utf16Measured(const std::u16string& units) {
    const int32_t count = int32_t(units.size());
    // This measure is an upper limit, so the real conversion may write fewer bytes.
    const int32_t bound = Zunder::utf16ToUtf8(units.data(), count, nullptr, 0);
    if (bound < 0) __builtin_trap();
    std::string bytes(size_t(bound) + 1, '\0');
    const int32_t written = Zunder::utf16ToUtf8(units.data(), count, bytes.data(), bound);
    if (written < 0 || written > bound) __builtin_trap();
    release(Zunder::utf16ToUtf8Alloc(units.c_str(), false));
    release(Zunder::utf16ToUtf8Alloc(units.c_str(), true));
}

void encodings(const std::string& bytes, const std::u16string& units, uint8_t switches) {
    // Text read as UTF-16 ends with a 0 unit: zero bytes enough for one at either offset.
    const std::string terminated = bytes + std::string(3, '\0');
    const char* text = terminated.c_str();
    const int flags = switches & 1;
    Zunder::detectTextEncoding(text);
    // Stepping an int through the encodings relies on their constants being consecutive.
    for (int encoding = Zunder::kEncodingUtf8; encoding <= Zunder::kEncodingSystemCodePage; ++encoding) {
        release(Zunder::encodedBytesToUtf8(text, encoding, flags));
        release(Zunder::utf8ToLegacy(text, encoding, flags));
    }
    int32_t length = 0;
    release(Zunder::legacyToUtf16(text, &length, (switches >> 1) % 7, flags));
    // The Windows-1252 table has a character for every byte: nothing is lost.
    release(Zunder::legacyToUtf16(text, &length, Zunder::kEncodingWindows1252, 0));
    // The second legacyToUtf16 call has overwritten length. Both sides stop at the first NUL:
    // bytes 41 00 42 must give 1.
    if (size_t(length) != std::strlen(text)) __builtin_trap();
    // Versions 5 to 8 are covered: switches 0x30 gives 8.
    release(Zunder::textToUtf8ForVersion(text, 5 + (switches >> 4 & 3), switches & 2));
    release(Zunder::utf8ToSystemCodePage(text, flags));
    const int codePage = kCodePages[(switches >> 2) % (sizeof kCodePages / sizeof kCodePages[0])];
    release(Zunder::codePageToUtf16(text, codePage));
    release(Zunder::utf16ToCodePage(units.c_str(), codePage));
    // Neighbouring units go in together so that a surrogate pair can be seen whole.
    for (size_t i = 0; i + 1 < units.size(); ++i) {
        char out[4];
        Zunder::encodeUtf8Char(units[i], units[i + 1], out, out + sizeof out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without this, data[0] would be read from nothing and size - 1 would wrap.
    if (size == 0) return 0;
    const uint8_t switches = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::u16string units;
    for (size_t i = 1; i + 1 < size; i += 2) units += char16_t(data[i] | (data[i + 1] << 8));
    utf8RoundTrip(bytes);
    utf8Measured(bytes);
    utf16Measured(units);
    encodings(bytes, units, switches);
    return 0;
}

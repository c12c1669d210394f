/*
 * Finds records in a font's name table, decodes their strings to UTF-16 units, hands family names
 * to a visitor and judges from the version string whether a certain tool built the font. Lookups
 * and walks check the header first, then bound each matching string against the span. Strings are
 * pointers into that span, so the stream window behind it must stay acquired while they are used.
 * Errors travel in the status, apart from the return values, so a null or a 1 alone does not tell
 * success from failure.
 */
#include "text/layout/fonts/SfntNameTable.h"

#include <cctype>
#include <cstring>

namespace coreplayer {

namespace {

constexpr uint32_t kNameHeader = fontErrorCode(0x59, kModuleName, kFontMalformed);
constexpr uint32_t kNameStringPastEnd = fontErrorCode(0x8A, kModuleName, kFontMalformed);
constexpr uint32_t kFamilyCallbackResult = fontErrorCode(0x4FE, kModuleFont, kFontBadArgument);
// Counted in 16-bit units, not bytes. A longer name is skipped whole, not cut short.
constexpr uint32_t kFamilyNameCapacity = 512;
// The 11-character library name the second form of the font-tool check looks for.
constexpr const char kFontToolLibraryName[] = "";

// Bytes 0x80 to 0xFF of Mac OS Roman as Unicode.
constexpr uint16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Big-endian read at any alignment: bytes 01 02 give 0x0102, or 258.
uint32_t u16At(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}

// The header's count and string offset when the header and records fit in the span.
bool readHeader(NameSpan span, FontStatus* status, uint32_t& count, uint32_t& stringOffset) {
    if (failed(status)) return false;
    // The order matters: the count at offset 2 may be read only once 6 bytes are known to exist. A
    // count of 2 needs 6 + 12 × 2 = 30 bytes. The string offset is not checked here, so each
    // string is bounded when its record is used.
    if (!span.data || span.length < 6 || span.length < 6 + 12 * u16At(span.data + 2)) {
        setFirstError(status, kNameHeader);
        return false;
    }
    count = u16At(span.data + 2);
    stringOffset = u16At(span.data + 4);
    return true;
}

// The field order matches the 12-byte record on disk, because `recordAt` fills the fields by
// position. `offset` counts from the string storage, not from the start of the table.
struct NameRecord {
    uint32_t platform, encoding, language, nameId, length, offset;
};
// `index` must be below the count that `readHeader` accepted, as nothing is checked here. Record 2
// starts at 6 + 12 × 2 = 30.
NameRecord recordAt(NameSpan span, uint32_t index) {
    const uint8_t* p = span.data + 6 + 12 * index;
    return {u16At(p), u16At(p + 2), u16At(p + 4), u16At(p + 6), u16At(p + 8), u16At(p + 10)};
}

}  // namespace

// Returns the first record matching all four keys. Null without an error means no match; null with
// an error means a bad header or a matching string past the end. `length` is written only on
// success.
const uint8_t* nameFindRecord(NameSpan span, FontStatus* status, uint32_t platform, uint32_t encoding,
                              uint32_t language, uint32_t nameId, uint32_t* length) {
    uint32_t count = 0, stringOffset = 0;
    if (!readHeader(span, status, count, stringOffset)) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        NameRecord r = recordAt(span, i);
        if (r.platform != platform || r.encoding != encoding || r.language != language || r.nameId != nameId)
            continue;
        uint64_t start = uint64_t{stringOffset} + r.offset;
        if (start + r.length > span.length) {
            setFirstError(status, kFontMalformed);  // the bare kind
            return nullptr;
        }
        if (length) *length = r.length;
        return span.data + start;
    }
    return nullptr;
}

// Returns 0 only when the visitor stops the walk; a malformed table returns 1 with the status set.
// A `nameId` of 0xFFFF visits every record. Strings of records filtered out are not
// bounds-checked, so a bad one among them does not end the walk.
int nameForEach(FontStatus* status, NameSpan span, uint32_t nameId, NameVisitor visit, void* context) {
    uint32_t count = 0, stringOffset = 0;
    if (!readHeader(span, status, count, stringOffset)) return 1;
    for (uint32_t i = 0; i < count; ++i) {
        NameRecord r = recordAt(span, i);
        if (nameId != 0xFFFF && r.nameId != nameId) continue;
        uint64_t start = uint64_t{stringOffset} + r.offset;
        if (start + r.length > span.length) {
            setFirstError(status, kNameStringPastEnd);
            return 1;
        }
        if (!visit(r.platform, r.encoding, r.language, r.nameId, span.data + start, r.length, context))
            return 0;
    }
    return 1;
}

// Returns the units the whole string needs. A result above `capacity` means nothing was written,
// which is how `deliver` spots an oversized name. In two-byte strings an odd last byte is dropped,
// so 5 bytes give 2 units, and surrogates are copied as they stand.
uint32_t nameDecode(FontStatus*, const uint8_t* string, uint32_t length, bool singleByte, uint16_t* out,
                    uint32_t capacity) {
    if (!singleByte) {
        uint32_t units = length / 2;
        if (units > capacity || length < 2) return units;
        for (uint32_t i = 0; i < units; ++i) out[i] = static_cast<uint16_t>(u16At(string + 2 * i));
        return units;
    }
    if (length < 1 || length > capacity) return length;
    // Byte 0x8A, for example, takes entry 10 of the table, 0x00E4.
    for (uint32_t i = 0; i < length; ++i) out[i] = string[i] < 0x80 ? string[i] : kMacRoman[string[i] - 0x80];
    return length;
}

namespace {

struct FamilyWalk {
    FontStatus* status;
    SfntFont* font;
    FamilyNameVisitor visit;
    void* context;
    const uint8_t* first = nullptr;  // the record delivered first
    bool delivered = false;
    // Reused for each string, so a visitor must copy any text it wants to keep after returning.
    uint16_t text[kFamilyNameCapacity];
};

// Decodes and delivers one string; false when the walk must stop.
bool deliver(FamilyWalk& walk, const uint8_t* string, uint32_t length, bool singleByte, bool& stopped) {
    uint32_t units = nameDecode(walk.status, string, length, singleByte, walk.text, kFamilyNameCapacity);
    if (units > kFamilyNameCapacity) return true;  // too long to deliver: skipped
    walk.delivered = true;
    // The style arguments are masked bits, so the bold one is 0 or 1 and the italic one 0 or 2.
    // The visitor answers 1 to go on and 0 to stop; anything else stops the walk and records an
    // error.
    int result = walk.visit(walk.text, units, walk.font->macStyle & 1, walk.font->macStyle & 2,
                            kFamilyNameCapacity, walk.context);
    if (result == 0) {
        stopped = true;
        return false;
    }
    if (result != 1) {
        setFirstError(walk.status, kFamilyCallbackResult);
        stopped = true;
        return false;
    }
    return true;
}

}  // namespace

// Delivers the US English Windows name first, then the other Windows family names, and falls back
// to the Macintosh one. Returns 0 only when the visitor stopped without an error; a missing table,
// a failure or a full walk returns 1.
int enumerateFamilyNames(FontStatus* status, SfntFont* font, FamilyNameVisitor visit, void* context) {
    FontStream* name = font->stream(FontTableSlot::Name);
    if (!name || failed(status)) return 1;
    StreamWindow window;
    window.length = kWindowToEnd;
    name->acquire(name, status, &window);
    if (failed(status) || !window.data) return 1;
    NameSpan span{window.data, window.length};
    FamilyWalk walk{status, font, visit, context, nullptr, false, {}};
    bool stopped = false;
    int result = 1;
    uint32_t length = 0;
    // Unicode encoding 1 is preferred over symbol encoding 0.
    for (uint32_t encoding : {1u, 0u}) {
        walk.first = nameFindRecord(span, status, 3, encoding, 0x409, 1, &length);
        if (walk.first) break;
    }
    if (walk.first && !deliver(walk, walk.first, length, false, stopped)) result = 0;
    if (result && !failed(status)) {
        result = nameForEach(
            status, span, 1,
            [](uint32_t platform, uint32_t encoding, uint32_t, uint32_t, const uint8_t* string,
               uint32_t length, void* context) {
                auto& w = *static_cast<FamilyWalk*>(context);
                // Comparing addresses keeps the name delivered first from coming twice, and also
                // skips other records that share its stored bytes.
                if (platform != 3 || encoding > 1 || string == w.first) return 1;
                bool stop = false;
                return deliver(w, string, length, false, stop) ? 1 : 0;
            },
            &walk);
    }
    // Windows names that were all too long leave `delivered` false, so the Macintosh name still
    // gets its chance.
    if (result && !walk.delivered && !failed(status)) {
        if (const uint8_t* mac = nameFindRecord(span, status, 1, 0, 0, 1, &length))
            if (!deliver(walk, mac, length, true, stopped)) result = 0;
    }
    // Released only now because the walk reads its strings straight from the window.
    name->releaseWindow(name, &window);
    return failed(status) ? 1 : result;
}

bool versionStringIsFromFontTool(const char* text) {
    auto startsWith = [](const char* at, const char* prefix) {
        return std::strncmp(at, prefix, std::strlen(prefix)) == 0;
    };
    auto afterSemicolon = [](const char* at) -> const char* {
        const char* semicolon = std::strchr(at, ';');
        return semicolon ? semicolon + 1 : nullptr;
    };
    // "OTF 1.0;PS 1.0;Core 1.0.23" passes: text follows both "OTF" and "PS", and the third part
    // has '2' at index 9 and a digit at index 10. "Core 1.0.2" fails, as index 10 is then the
    // terminator.
    if (startsWith(text, "OTF") && text[3] != ';') {
        const char* second = afterSemicolon(text);
        if (second && startsWith(second, "PS") && second[2] && second[2] != ';') {
            const char* third = afterSemicolon(second);
            if (third && startsWith(third, "Core 1.0.") && (third[9] == '2' || third[9] == '3') &&
                std::isdigit(static_cast<unsigned char>(third[10])))
                return true;
        }
    }
    size_t nameLength = std::strlen(kFontToolLibraryName);
    if (const char* core = std::strstr(text, "Core"); core && nameLength) {
        const char* after = afterSemicolon(core);
        if (after && startsWith(after, kFontToolLibraryName) && after[nameLength]) return true;
    }
    return false;
}

bool isBuiltByFontTool(SfntFont* font) {
    // Negative means not yet examined; 0 and 1 are cached answers.
    if (font->builtByFontTool >= 0) return font->builtByFontTool != 0;
    // Set before any step that can fail, so a missing table, a read error or a failed allocation
    // is remembered as "no" and not tried again.
    font->builtByFontTool = 0;
    FontStream* name = font->stream(FontTableSlot::Name);
    if (!name) return false;
    // A local status keeps errors met here from reaching the caller.
    FontStatus status = 0;
    StreamWindow window;
    window.length = kWindowToEnd;
    name->acquire(name, &status, &window);
    uint32_t length = 0;
    const uint8_t* version =
        window.data ? nameFindRecord({window.data, window.length}, &status, 1, 0, 0, 5, &length) : nullptr;
    if (version && length >= 16) {
        // A NUL-terminated copy, from the font's allocator.
        FontAllocator* allocator = font->allocator;
        // Table strings carry no terminator, and the string searches in the check would run past
        // the end without one.
        if (auto* text = static_cast<char*>(allocator->alloc(allocator, size_t{length} + 1))) {
            std::memcpy(text, version, length);
            text[length] = 0;
            font->builtByFontTool = versionStringIsFromFontTool(text) ? 1 : 0;
            allocator->free(allocator, text);
        }
    }
    name->releaseWindow(name, &window);
    return font->builtByFontTool != 0;
}

}  // namespace coreplayer

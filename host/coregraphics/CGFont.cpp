/*
 * Turns a font name into a counted font object over the bytes of an sfnt file. The name is looked
 * up first among registered fonts, then in the built-in table, and yields a path and a face index.
 * The file is loaded into a process-wide cache, its table directory is checked and copied into the
 * font, and later table requests are answered from the cached bytes. One lock covers registrations
 * and cache; a finished font changes only in its reference count, so table calls take no lock.
 */
#include "host/coregraphics/CGFont.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

namespace {

// Each folder ends in a slash because chooseFont joins it directly to the file name.
constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation2/";
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kNoto = "/usr/share/fonts/truetype/noto/";
constexpr const char* kUrw = "/usr/share/fonts/opentype/urw-base35/";
constexpr const char* kWenQuanYi = "/usr/share/fonts/truetype/wqy/";

struct BuiltInFont {
    const char* name;
    const char* folder;
    const char* file;
    uint32_t faceIndex;
};

// The device's fonts and the Debian faces that play them: PostScript names, and the full
// names of the regular faces whose full name is the family name.
constexpr BuiltInFont kBuiltInFonts[] = {
    {"Arial", kLiberation, "LiberationSans-Regular.ttf", 0},
    {"Arial Hebrew", kNoto, "NotoSansHebrew-Regular.ttf", 0},
    {"Courier", kUrw, "NimbusMonoPS-Regular.otf", 0},
    {"Courier New", kLiberation, "LiberationMono-Regular.ttf", 0},
    {"Geeza Pro", kNoto, "NotoSansArabic-Regular.ttf", 0},
    {"Georgia", kDejaVu, "DejaVuSerif.ttf", 0},
    {"Helvetica", kUrw, "NimbusSans-Regular.otf", 0},
    {"Helvetica Neue", kUrw, "NimbusSans-Regular.otf", 0},
    {"Thonburi", kNoto, "NotoSansThai-Regular.ttf", 0},
    {"Times New Roman", kLiberation, "LiberationSerif-Regular.ttf", 0},
    {"Trebuchet MS", kDejaVu, "DejaVuSansCondensed.ttf", 0},
    {"Verdana", kDejaVu, "DejaVuSans.ttf", 0},
    {".SFUIText-Bold", kDejaVu, "DejaVuSans-Bold.ttf", 0},
    {".SFUIText-BoldItalic", kDejaVu, "DejaVuSans-BoldOblique.ttf", 0},
    {".SFUIText-Italic", kDejaVu, "DejaVuSans-Oblique.ttf", 0},
    {".SFUIText-Regular", kDejaVu, "DejaVuSans.ttf", 0},
    {"AppleGothic", kWenQuanYi, "wqy-microhei.ttc", 0},
    {"AppleSDGothicNeo-Regular", kWenQuanYi, "wqy-microhei.ttc", 0},
    {"Arial Unicode MS", kDejaVu, "DejaVuSans.ttf", 0},
    {"Arial-BoldItalicMT", kLiberation, "LiberationSans-BoldItalic.ttf", 0},
    {"Arial-BoldMT", kLiberation, "LiberationSans-Bold.ttf", 0},
    {"Arial-ItalicMT", kLiberation, "LiberationSans-Italic.ttf", 0},
    {"ArialHebrew", kNoto, "NotoSansHebrew-Regular.ttf", 0},
    {"ArialHebrew-Bold", kNoto, "NotoSansHebrew-Bold.ttf", 0},
    {"ArialMT", kLiberation, "LiberationSans-Regular.ttf", 0},
    {"ArialRoundedMTBold", kLiberation, "LiberationSans-Bold.ttf", 0},
    {"ArialUnicodeMS", kDejaVu, "DejaVuSans.ttf", 0},
    {"Bangla Sangam MN", kNoto, "NotoSansBengali-Regular.ttf", 0},
    {"Courier-Bold", kUrw, "NimbusMonoPS-Bold.otf", 0},
    {"Courier-BoldOblique", kUrw, "NimbusMonoPS-BoldItalic.otf", 0},
    {"Courier-Oblique", kUrw, "NimbusMonoPS-Italic.otf", 0},
    {"CourierNewPS-BoldItalicMT", kLiberation, "LiberationMono-BoldItalic.ttf", 0},
    {"CourierNewPS-BoldMT", kLiberation, "LiberationMono-Bold.ttf", 0},
    {"CourierNewPS-ItalicMT", kLiberation, "LiberationMono-Italic.ttf", 0},
    {"CourierNewPSMT", kLiberation, "LiberationMono-Regular.ttf", 0},
    {"DBLCDTempBlack", kDejaVu, "DejaVuSansMono-Bold.ttf", 0},
    {"Devanagari Sangam MN", kNoto, "NotoSansDevanagari-Regular.ttf", 0},
    {"GeezaPro", kNoto, "NotoSansArabic-Regular.ttf", 0},
    {"GeezaPro-Bold", kNoto, "NotoSansArabic-Bold.ttf", 0},
    {"Georgia-Bold", kDejaVu, "DejaVuSerif-Bold.ttf", 0},
    {"Georgia-BoldItalic", kDejaVu, "DejaVuSerif-BoldItalic.ttf", 0},
    {"Georgia-Italic", kDejaVu, "DejaVuSerif-Italic.ttf", 0},
    {"Gujarati Sangam MN", kNoto, "NotoSansGujarati-Regular.ttf", 0},
    {"Gurmukhi MN", kNoto, "NotoSansGurmukhi-Regular.ttf", 0},
    {"Helvetica-Bold", kUrw, "NimbusSans-Bold.otf", 0},
    {"Helvetica-BoldOblique", kUrw, "NimbusSans-BoldItalic.otf", 0},
    {"Helvetica-Oblique", kUrw, "NimbusSans-Italic.otf", 0},
    {"HelveticaNeue", kUrw, "NimbusSans-Regular.otf", 0},
    {"HelveticaNeue-Bold", kUrw, "NimbusSans-Bold.otf", 0},
    {"HiraKakuProN-W3", kWenQuanYi, "wqy-microhei.ttc", 0},
    {"HiraKakuProN-W6", kWenQuanYi, "wqy-microhei.ttc", 0},
    {"Kannada Sangam MN", kNoto, "NotoSansKannada-Regular.ttf", 0},
    {"Malayalam Sangam MN", kNoto, "NotoSansMalayalam-Regular.ttf", 0},
    {"MarkerFelt-Thin", kUrw, "Z003-MediumItalic.otf", 0},
    {"MarkerFelt-Wide", kUrw, "Z003-MediumItalic.otf", 0},
    {"Oriya Sangam MN", kNoto, "NotoSansOriya-Regular.ttf", 0},
    {"STHeitiJ-Light", kWenQuanYi, "wqy-microhei.ttc", 0},
    {"STHeitiJ-Medium", kWenQuanYi, "wqy-microhei.ttc", 0},
    {"STHeitiK-Light", kWenQuanYi, "wqy-microhei.ttc", 0},
    {"STHeitiK-Medium", kWenQuanYi, "wqy-microhei.ttc", 0},
    {"STHeitiSC-Light", kWenQuanYi, "wqy-microhei.ttc", 0},
    {"STHeitiSC-Medium", kWenQuanYi, "wqy-microhei.ttc", 0},
    {"STHeitiTC-Light", kWenQuanYi, "wqy-microhei.ttc", 0},
    {"STHeitiTC-Medium", kWenQuanYi, "wqy-microhei.ttc", 0},
    {"Tamil Sangam MN", kNoto, "NotoSansTamil-Regular.ttf", 0},
    {"Telugu Sangam MN", kNoto, "NotoSansTelugu-Regular.ttf", 0},
    {"Thonburi-Bold", kNoto, "NotoSansThai-Bold.ttf", 0},
    {"TimesNewRomanPS-BoldItalicMT", kLiberation, "LiberationSerif-BoldItalic.ttf", 0},
    {"TimesNewRomanPS-BoldMT", kLiberation, "LiberationSerif-Bold.ttf", 0},
    {"TimesNewRomanPS-ItalicMT", kLiberation, "LiberationSerif-Italic.ttf", 0},
    {"TimesNewRomanPSMT", kLiberation, "LiberationSerif-Regular.ttf", 0},
    {"Trebuchet-BoldItalic", kDejaVu, "DejaVuSansCondensed-BoldOblique.ttf", 0},
    {"TrebuchetMS", kDejaVu, "DejaVuSansCondensed.ttf", 0},
    {"TrebuchetMS-Bold", kDejaVu, "DejaVuSansCondensed-Bold.ttf", 0},
    {"TrebuchetMS-Italic", kDejaVu, "DejaVuSansCondensed-Oblique.ttf", 0},
    {"Verdana-Bold", kDejaVu, "DejaVuSans-Bold.ttf", 0},
    {"Verdana-BoldItalic", kDejaVu, "DejaVuSans-BoldOblique.ttf", 0},
    {"Verdana-Italic", kDejaVu, "DejaVuSans-Oblique.ttf", 0},
};

using FontFileBytes = std::shared_ptr<const std::vector<uint8_t>>;

struct RegisteredFont {
    std::string path;
    uint32_t faceIndex = 0;
};

// The lock guards both maps. Cached files are keyed by path, so names that share a file share one
// read, and they outlive registrations: registering a path again after the file changed on disk
// still gives the first bytes.
struct FontDirectory {
    std::mutex lock;
    std::map<std::u16string, RegisteredFont> registered;
    std::map<std::string, FontFileBytes> files;  // read once, kept for the process
};

FontDirectory& fontDirectory() {
    static FontDirectory directory;
    return directory;
}

std::u16string asciiUnits(const char* text) {
    std::u16string units;
    // The step through uint8_t stops a signed char from being sign-extended: byte 0xE9 gives
    // 0x00E9, not 0xFFE9.
    for (const char* p = text; *p; ++p) units.push_back(char16_t(uint8_t(*p)));
    return units;
}

// The code units of a UTF-8 name; false when it is malformed.
bool utf8Units(const char* name, std::u16string* units) {
    // Names pass through a CFString so that registered keys have the same code units as the
    // CFStringRef names looked up later. On failure the output is left untouched.
    CFStringRef string = CFStringCreateWithUTF8(name);
    if (!string) return false;
    *units = CFStringGetUnits(string);
    CFRelease(string);
    return true;
}

// Reads a big-endian word, the byte order of sfnt files: 00 01 00 00 gives 0x00010000. It checks
// nothing, so callers first prove the range with fileHas.
uint32_t fileU32(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 |
           uint32_t(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

// Subtracting from the size, instead of adding offset and length, avoids wraparound, and the first
// test keeps the subtraction from going below zero. In a file of 100 bytes, offset 96 with length
// 8 fails because only 4 remain.
bool fileHas(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t length) {
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

// The offset of face `faceIndex`'s table directory, or -1.
int64_t faceDirectory(const std::vector<uint8_t>& bytes, uint32_t faceIndex) {
    if (!fileHas(bytes, 0, 12)) return -1;
    // Without the collection tag the file is a single font: its directory starts at 0 and only
    // face 0 exists.
    if (fileU32(bytes, 0) != 0x74746366) return faceIndex == 0 ? 0 : -1;  // "ttcf"
    uint32_t faces = fileU32(bytes, 8);
    // The first test also keeps faceIndex + 1 from wrapping. For face 2 the offset list must hold
    // 12 bytes, and the face's own offset is then read at 12 + 8 = 20.
    if (faceIndex >= faces || !fileHas(bytes, 12, uint64_t(faceIndex + 1) * 4)) return -1;
    uint32_t offset = fileU32(bytes, 12 + size_t(faceIndex) * 4);
    return fileHas(bytes, offset, 12) ? int64_t(offset) : -1;
}

}  // namespace

// Shares the cached file bytes instead of copying them. The two vectors run in parallel, tables[i]
// belonging to tags[i], and are filled before the font is handed out.
struct CGFontObject {
    std::atomic<long> references{1};
    FontFileBytes bytes;
    std::vector<uint32_t> tags;
    std::vector<std::pair<uint32_t, uint32_t>> tables;  // offset, length, by tag index
};

// The file is not opened here, so a wrong path shows up only later, as a null font. Fonts already
// made under a replaced name keep the bytes they hold.
bool CGFontRegisterFile(const char* name, const char* path, uint32_t faceIndex) {
    if (!name || !*name || !path || !*path) return false;
    std::u16string key;
    if (!utf8Units(name, &key)) return false;
    FontDirectory& directory = fontDirectory();
    std::lock_guard<std::mutex> guard(directory.lock);
    directory.registered[key] = RegisteredFont{path, faceIndex};
    return true;
}

void CGFontUnregisterFile(const char* name) {
    if (!name) return;
    std::u16string key;
    if (!utf8Units(name, &key)) return;
    FontDirectory& directory = fontDirectory();
    std::lock_guard<std::mutex> guard(directory.lock);
    directory.registered.erase(key);
}

namespace {

// The file and face of a name, registered or built in; an empty path for null or a name
// without one. Under the directory's lock.
RegisteredFont chooseFont(FontDirectory& directory, CFStringRef name) {
    if (!name) return {};
    const std::u16string key = CFStringGetUnits(name);
    // Registered names are tried first, which is what lets them hide built-in ones. Both
    // comparisons are exact, so case and spaces count: "Arial" and "ArialMT" need an entry each.
    if (auto found = directory.registered.find(key); found != directory.registered.end())
        return found->second;
    for (const BuiltInFont& font : kBuiltInFonts)
        if (asciiUnits(font.name) == key)
            return RegisteredFont{std::string(font.folder) + font.file, font.faceIndex};
    return {};
}

}  // namespace

bool CGFontHasFontName(CFStringRef name) {
    FontDirectory& directory = fontDirectory();
    std::lock_guard<std::mutex> guard(directory.lock);
    const RegisteredFont chosen = chooseFont(directory, name);
    if (chosen.path.empty()) return false;
    // A cached file counts as found even if it has since left the disk, because creation would use
    // the cached bytes too. True does not promise a font, as the file may still fail the directory
    // checks.
    if (directory.files.count(chosen.path)) return true;
    return std::ifstream(chosen.path, std::ios::binary).good();
}

CGFontRef CGFontCreateWithFontName(CFStringRef name) {
    FontDirectory& directory = fontDirectory();
    // The lock is held through the file read, so two threads asking for the same font cannot both
    // load it; lookups of other names wait meanwhile.
    std::lock_guard<std::mutex> guard(directory.lock);
    const RegisteredFont chosen = chooseFont(directory, name);
    if (chosen.path.empty()) return nullptr;
    FontFileBytes& bytes = directory.files[chosen.path];
    if (!bytes) {
        std::ifstream in(chosen.path, std::ios::binary);
        if (!in) {
            // The empty entry that operator[] made must go, or CGFontHasFontName would report this
            // path as cached. A later call then tries the file again.
            directory.files.erase(chosen.path);
            return nullptr;
        }
        bytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
    }
    const std::vector<uint8_t>& file = *bytes;
    int64_t start = faceDirectory(file, chosen.faceIndex);
    if (start < 0) return nullptr;
    // The table count is the 16-bit field at byte 4, here the upper half of a 32-bit read:
    // 0x000E0080 gives 14. The check below then asks for 14 x 16 = 224 bytes after the 12-byte
    // header, which covers the reads in the loop.
    uint32_t count = fileU32(file, size_t(start) + 4) >> 16;
    if (!fileHas(file, uint64_t(start) + 12, uint64_t(count) * 16)) return nullptr;
    auto* font = new CGFontObject;
    font->bytes = bytes;
    for (uint32_t i = 0; i < count; ++i) {
        // A record is tag, checksum, offset and length, four bytes each; the checksum is not read.
        // Offset and length are stored unchecked and tested when the table is asked for.
        size_t record = size_t(start) + 12 + size_t(i) * 16;
        font->tags.push_back(fileU32(file, record));
        font->tables.emplace_back(fileU32(file, record + 8), fileU32(file, record + 12));
    }
    return font;
}

CGFontRef CGFontRetain(CGFontRef font) {
    if (font) font->references.fetch_add(1, std::memory_order_relaxed);
    return font;
}

void CGFontRelease(CGFontRef font) {
    // Acquire-release order makes every holder's earlier use of the font happen before the delete.
    if (font && font->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete font;
}

CFArrayRef CGFontCopyTableTags(CGFontRef font) {
    if (!font) return nullptr;
    std::vector<const void*> values;
    // The tag's number itself takes the place of a pointer and must not be dereferenced: the tag
    // "head" is stored as 0x68656164.
    for (uint32_t tag : font->tags) values.push_back(reinterpret_cast<const void*>(uintptr_t(tag)));
    return CFArrayCreateWithValues(values.data(), CFIndex(values.size()));
}

CFDataRef CGFontCopyTableForTag(CGFontRef font, uint32_t tag) {
    if (!font) return nullptr;
    for (size_t i = 0; i < font->tags.size(); ++i) {
        if (font->tags[i] != tag) continue;
        auto [offset, length] = font->tables[i];
        // Offsets count from the start of the file, not of the face, also in a collection. If a
        // tag occurs twice the first record decides, even when it lies outside the file.
        if (!fileHas(*font->bytes, offset, length)) return nullptr;
        return CFDataCreate(font->bytes->data() + offset, CFIndex(length));
    }
    return nullptr;
}

}  // namespace host

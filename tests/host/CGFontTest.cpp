// The platform font stand-in: fonts by name over the Debian files (single faces and a
// collection's face), their table directories and table copies checked against the
// files, registered names hiding built-in ones, and names or files that give nothing.
// Also the CoreFoundation strings the names travel in.

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/corefoundation/CFObjects.h"
#include "host/coregraphics/CGFont.h"
#include "host/uikit/UIFont.h"

namespace host {
namespace {

// A path that cannot be opened gives an empty vector, because the stream iterator is then at its
// end from the start.
std::vector<uint8_t> cgFontFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes with the highest first, the byte order of TrueType and OpenType files: 00 01 00
// 00 gives 0x00010000. Nothing checks the range, so at + 3 must lie inside the vector.
uint32_t cgFontU32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

// The string is needed only for the lookup and is released here. The font goes to the caller, who
// has to release it; a name that leads to no font gives null.
CGFontRef cgFontNamed(const char* name) {
    CFStringRef string = CFStringCreateWithUTF8(name);
    CGFontRef font = CGFontCreateWithFontName(string);
    CFRelease(string);
    return font;
}

// The array holds the tags themselves in its pointer-sized slots, not pointers to objects, so each
// value is cast back to a number and must never be dereferenced. The array is a copy that this
// function owns and releases. The font must not be null.
std::vector<uint32_t> cgFontTags(CGFontRef font) {
    CFArrayRef tags = CGFontCopyTableTags(font);
    std::vector<uint32_t> out;
    for (CFIndex i = 0; i < CFArrayGetCount(tags); ++i)
        out.push_back(uint32_t(reinterpret_cast<uintptr_t>(CFArrayGetValueAtIndex(tags, i))));
    CFRelease(tags);
    return out;
}

TEST(CGFontTest, NamedFontsGiveTheTablesOfTheirFiles) {
    struct Row {
        const char* name;
        const char* path;
        uint32_t face;  // in a collection
    } rows[] = {
        {"ArialMT", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 0},
        {"Helvetica", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 0},
        {"STHeitiTC-Light", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> file = cgFontFileBytes(row.path);
        ASSERT_GT(file.size(), 12u) << row.path;
        // A collection begins with a header that lists 32-bit directory offsets from byte 12, one
        // per face, so face 1 would be read at byte 16. A file with a single face has its
        // directory at byte 0.
        size_t directory = cgFontU32(file, 0) == 0x74746366 ? cgFontU32(file, 12 + 4 * row.face) : 0;
        // The table count is the 16-bit number at byte 4 of the directory. The four-byte read also
        // takes in the field after it, which the shift drops: 00 12 01 00 gives 0x12, or 18
        // tables.
        uint32_t count = (cgFontU32(file, directory + 4) >> 16);
        CGFontRef font = cgFontNamed(row.name);
        ASSERT_NE(font, nullptr) << row.name;
        std::vector<uint32_t> tags = cgFontTags(font);
        ASSERT_EQ(tags.size(), count) << row.name;
        for (uint32_t i = 0; i < count; ++i) {
            // Records of 16 bytes follow the 12-byte directory header, each with tag, checksum,
            // offset and length. Record 2 of a directory at 0 starts at byte 44. Comparing tags[i]
            // with record i also requires the font to list its tags in the file's order.
            size_t record = directory + 12 + 16 * i;
            EXPECT_EQ(tags[i], cgFontU32(file, record)) << row.name;
            uint32_t offset = cgFontU32(file, record + 8), length = cgFontU32(file, record + 12);
            CFDataRef table = CGFontCopyTableForTag(font, tags[i]);
            ASSERT_NE(table, nullptr);
            ASSERT_EQ(CFDataGetLength(table), CFIndex(length));
            // Table offsets count from the start of the file, in a collection too, so the
            // directory's position is not added.
            EXPECT_TRUE(
                std::equal(file.begin() + offset, file.begin() + offset + length, CFDataGetBytePtr(table)));
            CFRelease(table);
        }
        // A tag the font does not have gives null, not an empty data object.
        EXPECT_EQ(CGFontCopyTableForTag(font, 0x5A5A5A5A), nullptr);
        CGFontRelease(font);
    }
}

TEST(CGFontTest, RegisteredNamesHideBuiltInOnesUntilRemoved) {
    const char* dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::vector<uint8_t> file = cgFontFileBytes(dejaVu);
    ASSERT_TRUE(CGFontRegisterFile("ArialMT", dejaVu, 0));
    CGFontRef font = cgFontNamed("ArialMT");
    ASSERT_NE(font, nullptr);
    // The table count shows which file the name led to: DejaVu's while the registration stands,
    // Liberation's once it is gone.
    EXPECT_EQ(cgFontTags(font).size(), size_t(cgFontU32(file, 4) >> 16));
    CGFontRelease(font);
    // The registration does not end with this test's scope, and other tests look up ArialMT
    // expecting the built-in file, so it has to be taken out here.
    CGFontUnregisterFile("ArialMT");
    font = cgFontNamed("ArialMT");
    ASSERT_NE(font, nullptr);
    std::vector<uint8_t> liberation =
        cgFontFileBytes("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    EXPECT_EQ(cgFontTags(font).size(), size_t(cgFontU32(liberation, 4) >> 16));
    CGFontRelease(font);
    EXPECT_FALSE(CGFontRegisterFile("", dejaVu, 0));
    EXPECT_FALSE(CGFontRegisterFile("Name", nullptr, 0));
}

TEST(CGFontTest, UnknownNamesMissingFilesAndBadDirectoriesGiveNoFont) {
    // The process id keeps test processes that run at the same time from writing each other's
    // file.
    const std::string truncated = ::testing::TempDir() + std::to_string(getpid()) + "_cgfont_truncated.ttf";
    // A directory that claims 40 tables in 12 bytes.
    const uint8_t header[] = {0, 1, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0};
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before any font lookup reads it.
    std::ofstream(truncated, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof(header));
    // Registering does not look for a usable font behind the path: a cut-off directory, a path
    // with no file and a second face in a single-face file are all accepted. The failure shows
    // only when a font is asked for by name.
    ASSERT_TRUE(CGFontRegisterFile("Truncated", truncated.c_str(), 0));
    ASSERT_TRUE(CGFontRegisterFile("Nowhere", "/nonexistent/font.ttf", 0));
    ASSERT_TRUE(CGFontRegisterFile("Second Face", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1));
    for (const char* name : {"Truncated", "Nowhere", "Second Face", "Heiti TC", "No Such Font"})
        EXPECT_EQ(cgFontNamed(name), nullptr) << name;
    EXPECT_EQ(CGFontCreateWithFontName(nullptr), nullptr);
    for (const char* name : {"Truncated", "Nowhere", "Second Face"}) CGFontUnregisterFile(name);
    std::remove(truncated.c_str());
}

bool cgFontHasName(const char* name) {
    CFStringRef string = CFStringCreateWithUTF8(name);
    const bool found = CGFontHasFontName(string);
    CFRelease(string);
    return found;
}

// A name is there when the directory or a registration names a file that exists; the
// families listed are those whose regular face is there, the system family hidden by
// its leading ".".
TEST(CGFontTest, NamesWithFilesAreThereAndListTheirFamilies) {
    ASSERT_TRUE(CGFontRegisterFile("Nowhere", "/nonexistent/font.ttf", 0));
    ASSERT_TRUE(CGFontRegisterFile("My Face", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0));
    struct Case {
        const char* name;
        bool there;
    };
    // Names are matched by case, so "arialmt" is not found though "ArialMT" is. "Nowhere" is
    // registered, but its path has no file, so it counts as absent.
    for (const Case& each : {Case{"ArialMT", true}, Case{"Arial", true}, Case{"HiraKakuProN-W3", true},
                             Case{"AppleGothic", true}, Case{"My Face", true}, Case{"Nowhere", false},
                             Case{"arialmt", false}, Case{"No Such Font", false}, Case{"", false}})
        EXPECT_EQ(cgFontHasName(each.name), each.there) << each.name;
    EXPECT_FALSE(CGFontHasFontName(nullptr));
    for (const char* name : {"Nowhere", "My Face"}) CGFontUnregisterFile(name);

    const std::vector<std::string> families = UIFont::familyNames();
    for (const char* family : {"Arial", "Times New Roman", "Hiragino Kaku Gothic ProN", "Heiti SC",
                               "AppleGothic", "Thonburi", ".SF UI Text"})
        EXPECT_NE(std::find(families.begin(), families.end(), family), families.end()) << family;
    // A registration wins over the built-in entry even when its file does not exist. Arial thus
    // loses its regular face and drops out of the list, and no other family may go with it: the
    // list has to be exactly one shorter.
    ASSERT_TRUE(CGFontRegisterFile("ArialMT", "/nonexistent/font.ttf", 0));
    const std::vector<std::string> withoutArial = UIFont::familyNames();
    CGFontUnregisterFile("ArialMT");
    EXPECT_EQ(std::find(withoutArial.begin(), withoutArial.end(), "Arial"), withoutArial.end())
        << "a family without a file of its regular face";
    EXPECT_EQ(withoutArial.size() + 1, families.size());
}

TEST(CFObjectsTest, StringsFromUtf8AreCheckedUnits) {
    // The units are UTF-16, so U+20000 takes two of them. C3 AF decodes to (3 << 6) | 0x2F = 0xEF.
    // That row splits its literal after \xAF because a hex escape takes in each hex digit that
    // follows, and the next letter, "a", is one.
    struct Row {
        const char* text;
        std::u16string units;
        bool valid;
    } rows[] = {
        {"Arial", u"Arial", true},
        {"Ar\xC3\xAF"
         "al",
         u"Ar\u00EFal", true},
        {"\xF0\xA0\x80\x80", u"\U00020000", true},
        {"\xC0\xAF", u"", false},      // overlong
        {"\xED\xA0\x80", u"", false},  // a surrogate
        {"\xE4\xB8", u"", false},      // cut short
    };
    for (const Row& row : rows) {
        CFStringRef string = CFStringCreateWithUTF8(row.text);
        EXPECT_EQ(string != nullptr, row.valid) << row.text;
        if (string) {
            // The length counts 16-bit units, not characters, which is what the u16string
            // constructor needs.
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(CFStringGetCharactersPtr(string)),
                                     size_t(CFStringGetLength(string))),
                      row.units);
        }
        // The invalid rows arrive here with a null string, so this CFRelease has to accept null.
        CFRelease(string);
    }
    // A length without a buffer and a negative length are both refused with null.
    EXPECT_EQ(CFStringCreateWithCharacters(nullptr, 3), nullptr);
    EXPECT_EQ(CFDataCreate(nullptr, -1), nullptr);
}

}  // namespace
}  // namespace host

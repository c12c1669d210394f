// Device fonts over the platform font stand-in: the PostScript name table, faces of the
// device-face cache by name and style (the Debian faces that play them compared by
// their metrics), the cache's keys, reuse and purge, refused fonts and refused memory.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/coregraphics/CGFont.h"
#include "tests/display/LayoutTestSupport.h"
#include "tests/display/SfntFixtures.h"
#include "text/layout/DeviceFonts.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {
namespace {

constexpr const char* kDeviceLiberation2 = "/usr/share/fonts/truetype/liberation2/";
constexpr const char* kDeviceDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Widens each byte to one unit without decoding UTF-8, so it suits ASCII names only. The cast
// through uint8_t keeps a byte such as 0xEF from being sign-extended to 0xFFEF.
std::u16string deviceUnits(const std::string& text) {
    std::u16string units;
    for (char c : text) units.push_back(char16_t(uint8_t(c)));
    return units;
}

// The key points into name and copies nothing, so the string must stay alive and unchanged while
// the key is in use.
DeviceFontKey deviceKey(const std::u16string& name, bool bold = false, bool italic = false) {
    return DeviceFontKey{reinterpret_cast<const uint16_t*>(name.data()), uint32_t(name.size()),
                         bold ? 1u : 0u, italic ? 1u : 0u};
}

// Comparing this count with the number of lookups shows whether a face was reused or a node was
// added.
int32_t deviceNodeCount(const DeviceFaceCache* cache) {
    int32_t count = 0;
    for (const DeviceFaceNode* node = cache->devices; node; node = node->next) ++count;
    return count;
}

// Matches by pointer, not by name, because two nodes can carry the same name. The result is null
// for a face that is not in this cache, and deviceNodeName reads its argument without a check.
const DeviceFaceNode* deviceNodeOf(const DeviceFaceCache* cache, const SfntFont* face) {
    for (const DeviceFaceNode* node = cache->devices; node; node = node->next)
        if (node->face == face) return node;
    return nullptr;
}

std::string deviceNodeName(const DeviceFaceNode* node) {
    std::string name;
    // Bounded by the stored length, not by a terminator. Narrowing each unit to a char is right
    // for ASCII names only.
    for (uint32_t i = 0; i < node->length; ++i) name.push_back(char(node->name[i]));
    return name;
}

// The face's metrics and a few advances, to tell the file behind a face.
std::vector<int32_t> deviceFaceProfile(const SfntFont* face) {
    FontStatus status = 0;
    std::vector<int32_t> out{int32_t(unitsPerEm(face)), face->ascender, face->descender};
    // 'W', 'i', an Arabic letter and a Han character. Faces with like Latin metrics still differ
    // in which scripts they cover and in the glyph numbers.
    for (uint32_t code : {0x57u, 0x69u, 0x628u, 0x4E00u}) {
        uint32_t glyph = glyphForChar(&status, face, code);
        out.push_back(int32_t(glyph));
        // An unmapped code records advance 0, so the width of the missing-glyph box is not taken
        // for that of a character.
        out.push_back(glyph ? horizontalAdvance(&status, face, glyph) : 0);
    }
    // The status is part of the profile, so an error while reading one face shows up as a
    // difference from a face read without one.
    out.push_back(int32_t(status));
    return out;
}

std::vector<int32_t> fileFaceProfile(const std::string& path, uint32_t faceIndex = 0) {
    fonttest::OpenedFont opened(fonttest::readFontFile(path), faceIndex);
    // A fatal assertion needs a function returning void, so this one only records the failure. The
    // empty vector then returned cannot equal a real profile, which has 12 entries, and the
    // caller's comparison fails as well.
    EXPECT_NE(opened.font, nullptr) << path;
    return opened.font ? deviceFaceProfile(opened.font) : std::vector<int32_t>{};
}

class DeviceFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        cache = createDeviceFaceCache(&memory, &error);
        ASSERT_NE(cache, nullptr);
        // A cache that is not null is not enough: creation can succeed and still report an error
        // when the name scratch buffer is refused.
        ASSERT_EQ(error, 0u);
    }
    void TearDown() override {
        // Faces returned by face() end here with the cache. The live count means something only
        // after this call, as the cache holds its blocks until then.
        destroyDeviceFaceCache(cache);
        EXPECT_EQ(memory.live, 0) << "blocks left after destroying the cache";
    }
    SfntFont* face(const std::string& name, bool bold = false, bool italic = false) {
        // The string is kept in the fixture because the key made from it holds only a pointer.
        names.push_back(deviceUnits(name));
        // The error is not cleared before the call, so a test that expects 0 after a failed lookup
        // has to reset it first.
        return getDeviceFace(&error, cache, deviceKey(names.back(), bold, italic));
    }
    CountingAllocator memory;
    TextEngineError error = 0;
    DeviceFaceCache* cache = nullptr;
    std::vector<std::u16string> names;
};

TEST(DeviceFontNamesTest, FamiliesAndStylesMapToPostScriptNames) {
    struct Row {
        const char* family;
        bool bold, italic;
        const char* expected;  // mapDeviceFontName's answer
        bool inTable;
    } rows[] = {
        {"Arial", true, true, "Arial-BoldItalicMT", true},
        {"Arial", false, false, "ArialMT", true},
        {"Arial Unicode MS", true, false, "Arial Unicode MS", false},  // empty bold column
        {"American Typewriter", true, false, "AmericanTypewriter-Bold", true},
        {"Verdana", false, true, "Verdana-Italic", true},
        {"Trebuchet MS", true, true, "Trebuchet-BoldItalic", true},
        {"SFUIText", false, false, ".SFUIText-Regular", true},
        {"Heiti J", false, true, "Heiti J", false},
        {"arial", false, false, "arial", false},  // byte-wise, so case matters
        {"Arialx", false, false, "Arialx", false},
        {"", false, false, "", false},
    };
    for (const Row& row : rows) {
        // mapDeviceFontName falls back to the family name itself, while lookupPostScriptName gives
        // null. A family that is in the table with no name for the asked style counts as not
        // found, as bold "Arial Unicode MS" and italic "Heiti J" show.
        EXPECT_STREQ(mapDeviceFontName(row.family, row.bold, row.italic), row.expected) << row.family;
        EXPECT_EQ(lookupPostScriptName(row.family, row.bold, row.italic) != nullptr, row.inTable)
            << row.family;
    }
    // Every family of the table is found by the search (the table is sorted).
    for (const char* family : {"American Typewriter",
                               "Arial",
                               "Arial Hebrew",
                               "Arial Rounded MT Bold",
                               "Arial Unicode MS",
                               "Courier",
                               "Courier New",
                               "DB LCD Temp",
                               "Geeza Pro",
                               "Georgia",
                               "Heiti J",
                               "Heiti K",
                               "Heiti SC",
                               "Heiti TC",
                               "Helvetica",
                               "Helvetica Neue",
                               "Hiragino Kaku Gothic ProN",
                               "Marker Felt",
                               "SFUIText",
                               "Thonburi",
                               "Times New Roman",
                               "Trebuchet MS",
                               "Verdana"})
        EXPECT_NE(lookupPostScriptName(family, false, false), nullptr) << family;
}

TEST_F(DeviceFontsTest, LookupsGiveTheFaceOfTheNameAndStyle) {
    struct Row {
        const char* name;
        bool bold, italic;
        std::string file;  // empty: no face
        uint32_t faceIndex;
        // Expected to be 1 only where bold was asked for and the table has no bold name. Where a
        // real bold file is found it stays 0, so the glyphs are not thickened twice.
        uint32_t syntheticBold;
    } rows[] = {
        {"Arial", false, false, std::string(kDeviceLiberation2) + "LiberationSans-Regular.ttf", 0, 0},
        {"Arial", true, true, std::string(kDeviceLiberation2) + "LiberationSans-BoldItalic.ttf", 0, 0},
        {"ArialMT", false, false, std::string(kDeviceLiberation2) + "LiberationSans-Regular.ttf", 0, 0},
        {"Times New Roman", false, true, std::string(kDeviceLiberation2) + "LiberationSerif-Italic.ttf", 0,
         0},
        {"Helvetica", true, false, "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf", 0, 0},
        {"Geeza Pro", false, false, "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf", 0, 0},
        {"Heiti TC", false, false, "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0, 0},
        // No bold face in the table: the family name itself, made bold by the font engine.
        {"Arial Unicode MS", true, false, std::string(kDeviceDejaVu) + "DejaVuSans.ttf", 0, 1},
        // No italic face and "Heiti J" is no font name of the device.
        {"Heiti J", false, true, "", 0, 0},
        {"No Such Font", false, false, "", 0, 0},
    };
    for (const Row& row : rows) {
        // A row without a face leaves its code in error, which would fail the next row's check for
        // 0.
        error = 0;
        SfntFont* found = face(row.name, row.bold, row.italic);
        if (row.file.empty()) {
            EXPECT_EQ(found, nullptr) << row.name;
            // Kind and module are two parts of the one error code: what went wrong and which part
            // of the engine reported it.
            EXPECT_EQ(fontErrorKind(error), uint32_t(kTextEngineNoDeviceFont)) << row.name;
            EXPECT_EQ(fontErrorModule(error), uint32_t(kTextModuleDeviceFontSource)) << row.name;
            continue;
        }
        ASSERT_NE(found, nullptr) << row.name << " error " << std::hex << error;
        EXPECT_EQ(error, 0u);
        // The profile stands in for the path: equal metrics, glyph numbers and advances show that
        // the expected file is behind the face.
        EXPECT_EQ(deviceFaceProfile(found), fileFaceProfile(row.file, row.faceIndex)) << row.name;
        EXPECT_EQ(found->syntheticBold, row.syntheticBold) << row.name;
        EXPECT_EQ(found->source->kind, kDeviceFontSource);
    }
    // Ten rows, two without a face, leave eight faces found. ArialMT shares the node of Arial,
    // which gives 7.
    EXPECT_EQ(deviceNodeCount(cache), 7) << "ArialMT is the node of Arial; missing faces are not cached";
}

TEST_F(DeviceFontsTest, TheCacheReusesFacesByNameAndStyle) {
    SfntFont* first = face("Arial");
    ASSERT_NE(first, nullptr);
    // The same pointer back means the cached node was used and no second face was made.
    EXPECT_EQ(face("Arial"), first);
    EXPECT_EQ(face("ArialMT"), first) << "the family maps to the PostScript name of the node";
    EXPECT_NE(face("Arial", true), first);
    // Both reach the platform as "Helvetica-Bold", but the bold flag is part of the key.
    SfntFont* mapped = face("Helvetica", true);
    SfntFont* direct = face("Helvetica-Bold", false);
    ASSERT_NE(mapped, nullptr);
    ASSERT_NE(direct, nullptr);
    EXPECT_NE(mapped, direct);
    EXPECT_EQ(deviceNodeName(deviceNodeOf(cache, mapped)), "Helvetica-Bold");
    EXPECT_EQ(deviceNodeName(deviceNodeOf(cache, direct)), "Helvetica-Bold");
    // The four are regular Arial, bold Arial, and Helvetica-Bold once with the bold flag and once
    // without.
    EXPECT_EQ(deviceNodeCount(cache), 4);
    // No lookup in this test resets the error, so this one check covers all of them.
    EXPECT_EQ(error, 0u);
}

TEST_F(DeviceFontsTest, LongAndNonAsciiNamesBypassTheTable) {
    // 32 code units: used as given, so a font registered under exactly that name is found.
    const std::string longName = "Arial" + std::string(27, 'x');
    // The name is 5 + 27 = 32 units long. Had it been cut short on the way, the platform would not
    // know it and the lookup would fail.
    ASSERT_TRUE(
        host::CGFontRegisterFile(longName.c_str(), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0));
    const std::u16string accented = u"Ar\u00EFal";
    // The platform takes UTF-8, so the one unit U+00EF has to arrive as the two bytes C3 AF. The
    // literal is split because a hex escape takes in all hex digits after it, and the "a" of "al"
    // would become part of it.
    ASSERT_TRUE(
        host::CGFontRegisterFile("Ar\xC3\xAF"
                                 "al",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0));
    EXPECT_NE(face(longName), nullptr);
    // Pushed directly, since face() widens bytes and would make two units of the accented letter.
    names.push_back(accented);
    EXPECT_NE(getDeviceFace(&error, cache, deviceKey(names.back())), nullptr);
    // Checked before the next lookup, which is meant to fail and sets the error.
    EXPECT_EQ(error, 0u);
    // 31 units of a family not in the table go through unmapped and find nothing.
    EXPECT_EQ(face(std::string(31, 'A')), nullptr);
    // The registrations are taken back so that later tests in the same process do not find these
    // names.
    host::CGFontUnregisterFile(longName.c_str());
    host::CGFontUnregisterFile(
        "Ar\xC3\xAF"
        "al");
}

TEST_F(DeviceFontsTest, TablesAreCopiedOnceAndPurgedToTheName) {
    SfntFont* arial = face("Arial");
    ASSERT_NE(arial, nullptr);
    // The cast takes the face's source record for the start of a DeviceFontSource, so it relies on
    // that record being the first member. It holds only for faces of the device cache, not for one
    // opened from file data.
    auto* source = reinterpret_cast<DeviceFontSource*>(arial->source);
    FontStatus status = 0;
    // The character lookup and the advance make the face read tables, so the list checked below is
    // not empty.
    uint32_t glyph = glyphForChar(&status, arial, 0x00E9);
    ASSERT_NE(glyph, 0u);
    int32_t advance = horizontalAdvance(&status, arial, glyph);
    EXPECT_GT(advance, 0);
    ASSERT_NE(source->tables, nullptr);
    // A table the font lacks gives nothing and caches nothing.
    const DeviceFontTableCell* head = source->tables;
    // Starts at 7 so that the check for 0 proves the call writes the length even when the table is
    // missing.
    uint32_t length = 7;
    EXPECT_EQ(source->source.getTableData(&status, &source->source, 0, fontTag('Z', 'Z', 'Z', 'Z'), &length),
              nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(source->tables, head);
    EXPECT_EQ(source->source.hasTable(&status, &source->source, 0, fontTag('Z', 'Z', 'Z', 'Z')), 0);
    EXPECT_EQ(source->source.hasTable(&status, &source->source, 0, fontTag('c', 'm', 'a', 'p')), 1);
    // A second read of a cached table is the same bytes.
    const uint8_t* cmap =
        source->source.getTableData(&status, &source->source, 0, fontTag('c', 'm', 'a', 'p'), &length);
    ASSERT_NE(cmap, nullptr);
    int32_t cells = 0;
    for (const DeviceFontTableCell* cell = source->tables; cell; cell = cell->next) ++cells;
    uint32_t again = 0;
    // The same address, not merely equal bytes, shows that the table was not copied again. The
    // cell count before and after shows that no second entry was added.
    EXPECT_EQ(source->source.getTableData(&status, &source->source, 0, fontTag('c', 'm', 'a', 'p'), &again),
              cmap);
    EXPECT_EQ(again, length);
    int32_t cellsAfter = 0;
    for (const DeviceFontTableCell* cell = source->tables; cell; cell = cell->next) ++cellsAfter;
    EXPECT_EQ(cellsAfter, cells);

    // The purge drops table copies, not faces: arial stays valid and is used again below.
    purgeDeviceFaces(cache);
    ASSERT_NE(source->tables, nullptr);
    EXPECT_EQ(source->tables->tag, fontTag('c', 'm', 'a', 'p'))
        << "a purge keeps only the character map, whose subtable the face reads in place";
    EXPECT_EQ(source->tables->next, nullptr);
    EXPECT_EQ(glyphForChar(&status, arial, 0x00E9), glyph) << "the character map's bytes are still there";
    // Horizontal metrics went with the purge, so this call has to fetch them from the platform
    // font again and must give the same advance.
    EXPECT_EQ(horizontalAdvance(&status, arial, glyph), advance) << "the face reloads its tables";
    EXPECT_NE(source->tables, nullptr);
    // The one status has run through every call above, including those for the table the font
    // lacks, so a missing table does not count as an error.
    EXPECT_EQ(status, 0u);
}

TEST_F(DeviceFontsTest, FontsWithoutOutlinesAreRefusedAndNotCached) {
    // An sfnt of bitmap strikes only: head, cmap and the bitmap tables, no glyf or CFF.
    std::vector<uint8_t> file = {0, 1, 0, 0, 0, 3, 0, 32, 0, 1, 0, 16};
    // Table data starts after the 12-byte header and three 16-byte records, at 60. The tables
    // follow at 60, 64 and 68, and the file ends at 72.
    uint32_t offset = 12 + 3 * 16;
    // The tags are in ascending order, as a table directory requires.
    for (uint32_t tag :
         {fontTag('E', 'B', 'D', 'T'), fontTag('E', 'B', 'L', 'C'), fontTag('h', 'e', 'a', 'd')}) {
        // One directory record: tag, checksum 0, offset and length 4, each written with its high
        // byte first.
        for (uint32_t value : {tag, 0u, offset, 4u})
            for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(value >> shift));
        offset += 4;
    }
    file.resize(offset, 0);
    // The process id in the name keeps test processes that run at the same time from writing each
    // other's file.
    const std::string path =
        ::testing::TempDir() + std::to_string(getpid()) + "_device_fonts_bitmap_only.ttf";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the platform opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    ASSERT_TRUE(host::CGFontRegisterFile("Bitmap Strikes", path.c_str(), 0));
    EXPECT_EQ(face("Bitmap Strikes"), nullptr);
    // The name does find a font here, so the error is about its outlines and not
    // kTextEngineNoDeviceFont.
    EXPECT_EQ(fontErrorKind(error), uint32_t(kTextEngineUnsupportedOutline));
    EXPECT_EQ(fontErrorModule(error), uint32_t(kTextModuleDeviceFontSource));
    EXPECT_EQ(deviceNodeCount(cache), 0);
    host::CGFontUnregisterFile("Bitmap Strikes");
    std::remove(path.c_str());
}

TEST_F(DeviceFontsTest, OnlyDeviceFacesGiveAPlatformFont) {
    SfntFont* arial = face("Arial");
    ASSERT_NE(arial, nullptr);
    host::CGFontRef font = nullptr;
    // On success the caller owns a reference and has to release it, as is done below. The tag
    // array also has to be released, as results of Copy functions are.
    ASSERT_TRUE(getDeviceCGFont(arial, &font));
    ASSERT_NE(font, nullptr);
    host::CFArrayRef tags = host::CGFontCopyTableTags(font);
    EXPECT_GT(host::CFArrayGetCount(tags), 5);
    host::CFRelease(tags);
    host::CGFontRelease(font);
    fonttest::OpenedFont embedded(fonttest::readFontFile(std::string(kDeviceDejaVu) + "DejaVuSans.ttf"));
    ASSERT_NE(embedded.font, nullptr);
    host::CGFontRef none = nullptr;
    // This face was opened from file bytes, so no platform font stands behind it. The call returns
    // false and leaves the output null.
    EXPECT_FALSE(getDeviceCGFont(embedded.font, &none));
    EXPECT_EQ(none, nullptr);
}

TEST(DeviceFaceCacheMemoryTest, RefusedMemoryKeepsNothing) {
    const std::u16string arial = u"Arial";
    bool made = false;
    // Each round makes a new cache and refuses the next request in turn, so every allocation step
    // of a lookup gets its turn to fail. The loop ends at the first lookup that succeeds. The
    // limit of 400 stops it if none does, and the check of made then fails.
    for (int refuse = 0; !made && refuse < 400; ++refuse) {
        CountingAllocator memory;
        TextEngineError error = 0;
        DeviceFaceCache* cache = createDeviceFaceCache(&memory, &error);
        ASSERT_NE(cache, nullptr);
        error = 0;
        // Armed after the cache is created, so the numbers count only the requests of the lookup.
        memory.failRequest(refuse);
        SfntFont* found = getDeviceFace(&error, cache, deviceKey(arial));
        made = found != nullptr;
        if (!made) {
            EXPECT_NE(error, 0u) << refuse;
            // A failed lookup must not leave a half-made node in the list, where a later lookup
            // would find it.
            EXPECT_EQ(cache->devices, nullptr) << refuse;
        }
        destroyDeviceFaceCache(cache);
        EXPECT_EQ(memory.live, 0) << "refused request " << refuse;
    }
    EXPECT_TRUE(made);
    // Without a scratch buffer names go through unmapped: "Heiti TC" names no font, its
    // PostScript name does.
    CountingAllocator memory;
    TextEngineError error = 0;
    // Armed before creation this time: request 0, for the cache, succeeds and request 1, for the
    // scratch buffer, is refused. Creation then still returns a cache, but with a null scratch and
    // the error set.
    memory.failRequest(1);
    DeviceFaceCache* cache = createDeviceFaceCache(&memory, &error);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->scratch, nullptr);
    EXPECT_EQ(fontErrorKind(error), uint32_t(kTextEngineNoMemory));
    EXPECT_EQ(fontErrorModule(error), uint32_t(kTextModuleNameScratch));
    error = 0;
    const std::u16string heiti = u"Heiti TC";
    EXPECT_EQ(getDeviceFace(&error, cache, deviceKey(heiti)), nullptr);
    const std::u16string postScript = u"STHeitiTC-Light";
    // The assignment yields error itself, so the code left by the failed lookup is cleared before
    // the call gets its address.
    EXPECT_NE(getDeviceFace(&(error = 0), cache, deviceKey(postScript)), nullptr);
    destroyDeviceFaceCache(cache);
    EXPECT_EQ(memory.live, 0);
}

}  // namespace
}  // namespace coreplayer

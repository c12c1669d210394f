// The fallback registry: block classes, the candidate order of the built-in lists for
// Latin, Arabic, Hebrew, Thai and Han characters under locales, the faces the device
// host gives for them, a character no installed font has, registration under refused
// memory, and a line shaped with fallback faces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/display/LayoutTestSupport.h"
#include "text/layout/BreakPreparation.h"
#include "text/layout/DeviceFonts.h"
#include "text/layout/FallbackRegistry.h"
#include "text/layout/GlyphBuffer.h"
#include "text/layout/LineJustifier.h"
#include "text/layout/ShapingDriver.h"
#include "text/layout/TextAnalysis.h"
#include "text/layout/UnicodeProperties.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {
namespace {

// Narrows each UTF-16 unit to a char, which is enough for the ASCII names used here. The entry
// carries a length, so the loop counts units and looks for no terminator.
std::string fallbackFontName(const FallbackFont* entry) {
    std::string name;
    for (uint32_t i = 0; i < entry->length; ++i) name.push_back(char(entry->name[i]));
    return name;
}

// A host that gives no faces and writes down the names it is asked for.
struct RecordingFallbackHost {
    // Must stay the first member: request gets a pointer to this host and casts it back to the
    // whole recorder, which works only while both share one address.
    FallbackHost host{&request};
    std::vector<std::string> asked;
    static SfntFont* request(FallbackHost* self, FontAllocator*, TextEngineError*, const FallbackFont* entry,
                             const void*) {
        // Records the name before answering null. With no face to settle on, a caller that keeps
        // asking walks the full candidate list, and asked ends up holding it in order.
        reinterpret_cast<RecordingFallbackHost*>(self)->asked.push_back(fallbackFontName(entry));
        return nullptr;
    }
};

const LocaleEntry* fallbackLocale(const char* tag) {
    return localeLookup(tag, int32_t(std::char_traits<char>::length(tag)));
}

// Rows sit on both sides of class edges, such as 0x36F (0) and 0x370 (1), or 0x1FFFF (95) and
// 0x20000 (96), so a range that is off by one shows up. The last row is the highest Unicode code
// point.
TEST(FallbackBlockClassTest, CodePointsFallInTheirBlockClasses) {
    struct Row {
        uint32_t code, blockClass;
    } rows[] = {
        {0x41, 0},     {0xFF, 0},     {0x100, 0},     {0x36F, 0},    {0x370, 1},    {0x5D0, 5},
        {0x628, 6},    {0x750, 6},    {0x780, 8},     {0xE01, 20},   {0x10A0, 4},   {0x1D00, 0},
        {0x2200, 47},  {0x2460, 60},  {0x3042, 56},   {0x4E00, 61},  {0x9FFF, 61},  {0xAC00, 24},
        {0xFB1D, 5},   {0xFE70, 6},   {0xFFFF, 73},   {0x10000, 74}, {0x1D400, 47}, {0x1F600, 95},
        {0x1FFFF, 95}, {0x20000, 96}, {0x10FFFF, 96},
    };
    for (const Row& row : rows)
        EXPECT_EQ(fallbackBlockClass(row.code), row.blockClass) << std::hex << row.code;
}

// Holds what the registry tests share: a counting allocator, one error word and a recording host.
// A test builds its registry with makeRegistry, and TearDown then checks that all memory came
// back.
class FallbackRegistryTest : public ::testing::Test {
protected:
    // Runs after tests that destroyed the registry themselves or made no cache, so both destroy
    // calls must accept null. The live count is read last, when both owners have given back their
    // blocks.
    void TearDown() override {
        destroyFallbackRegistry(registry, nullptr);
        destroyDeviceFaceCache(cache);
        EXPECT_EQ(memory.live, 0) << "blocks left after destroying the registry";
    }
    // With defaults false the registry starts empty, for tests that register their own fonts. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void makeRegistry(FallbackHost* host, bool defaults = true) {
        registry = createFallbackRegistry(&memory, &error, host);
        ASSERT_NE(registry, nullptr);
        if (defaults) installDefaultFallbacks(registry);
        ASSERT_EQ(registry->error, 0u);
    }
    // The names the iterator asks the host for, in order.
    std::vector<std::string> chain(uint32_t script, uint32_t character, const char* locale) {
        // Clears the names of the previous call so that each result stands alone. The registry
        // must have been made with recorder.host; with another host nothing is recorded and the
        // result is empty.
        recorder.asked.clear();
        FallbackIterator* iterator = createFallbackIterator(
            registry, script, character, locale ? fallbackLocale(locale) : nullptr, nullptr, &error);
        EXPECT_NE(iterator, nullptr);
        while (hasNextFallback(iterator)) EXPECT_EQ(nextFallbackFace(iterator), nullptr);
        destroyFallbackIterator(iterator);
        return recorder.asked;
    }
    CountingAllocator memory;
    // Shared by the create calls of a test, so one check for 0 at its end covers the iterators
    // made along the way.
    TextEngineError error = 0;
    RecordingFallbackHost recorder;
    FallbackRegistry* registry = nullptr;
    DeviceFaceCache* cache = nullptr;
};

// Repeated names are expected, since the script list and the block list each contribute and
// duplicates are kept: Latin 'a' asks for Times New Roman twice. A locale puts its own fonts ahead
// of the general ones: Han without a locale starts at Times New Roman, while ja_JP puts Hiragino
// and Heiti J before that same list. A language with no Han fonts of its own, as fr in the
// Extension B row, gets just the general list.
TEST_F(FallbackRegistryTest, CandidatesComeScriptFirstThenBlockUpTheLocaleChain) {
    makeRegistry(&recorder.host);
    const std::string tnr = "Times New Roman", aums = "Arial Unicode MS", hira = "Hiragino Kaku Gothic ProN";
    struct Row {
        const char* what;
        uint32_t script, character;
        const char* locale;
        std::vector<std::string> expected;
    } rows[] = {
        {"Latin", kScriptLatin, 'a', "en", {tnr, tnr}},
        {"Arabic", kScriptArabic, 0x628, "ar", {tnr, tnr, aums}},
        {"Hebrew", kScriptHebrew, 0x5D0, "he", {tnr, tnr}},
        {"Thai", kScriptThai, 0xE01, "th", {"Thonburi", aums, "Thonburi", aums}},
        {"Han, ja_JP", kScriptHan, 0x4E00, "ja_JP", {hira, "Heiti J", tnr, "Heiti TC", "Heiti SC", hira}},
        {"Han, zh_TW", kScriptHan, 0x4E00, "zh_TW", {"Heiti TC", tnr, "Heiti TC", "Heiti SC", hira}},
        {"Han, zh-Hant-HK",
         kScriptHan,
         0x4E00,
         "zh-Hant-HK",
         {"Heiti TC", tnr, "Heiti TC", "Heiti SC", hira}},
        {"Han, no locale", kScriptHan, 0x4E00, nullptr, {tnr, "Heiti TC", "Heiti SC", hira}},
        {"Hangul, ko", 23, 0xAC00, "ko", {"AppleSDGothicNeo-Regular", tnr}},
        {"maths, the doubled Times",
         kScriptCommon,
         0x2200,
         "en",
         {tnr, tnr, "Heiti TC", "Heiti SC", hira, aums}},
        {"Bopomofo, zh_CN", kScriptCommon, 0x3105, "zh_CN", {"Heiti SC", "Heiti TC"}},
        {"Devanagari", 14, 0x905, "hi", {"Devanagari Sangam MN"}},
        {"Extension B", kScriptHan, 0x20000, "fr", {tnr, "Heiti TC", "Heiti SC", hira}},
        {"private use", 255, 0xE000, "en", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(chain(row.script, row.character, row.locale), row.expected) << row.what;
    EXPECT_EQ(error, 0u);
}

// Starts from an empty registry so that each name in a chain can be traced to one of the calls
// below.
TEST_F(FallbackRegistryTest, RegistrationKeepsOrderPerLocaleAndIgnoresBadSlots) {
    makeRegistry(&recorder.host, false);
    const std::u16string first = u"First", second = u"Second", lead = u"Lead";
    // A FallbackFont is a pointer and a length into the string, so the strings are named locals
    // that live as long as the entries are read.
    const FallbackFont a{reinterpret_cast<const uint16_t*>(first.data()), uint32_t(first.size())};
    const FallbackFont b{reinterpret_cast<const uint16_t*>(second.data()), uint32_t(second.size())};
    const FallbackFont c{reinterpret_cast<const uint16_t*>(lead.data()), uint32_t(lead.size())};
    FallbackIterator* empty = createFallbackIterator(registry, kScriptLatin, 'a', nullptr, nullptr, &error);
    EXPECT_FALSE(hasNextFallback(empty)) << "nothing registered: finished at once";
    destroyFallbackIterator(empty);
    // Each slot count is passed as an index, one past the last slot. Both registrations are
    // dropped: the next chain is empty, and neither is among the five releases counted at the end.
    addScriptFallback(registry, kFallbackScriptSlots, nullptr, &a);
    addBlockFallback(registry, kFallbackBlockClasses, nullptr, &a);
    EXPECT_EQ(chain(125, 'a', nullptr), std::vector<std::string>{});
    addScriptFallback(registry, kScriptLatin, fallbackLocale("fr"), &b);
    addScriptFallback(registry, kScriptLatin, nullptr, &a);
    addScriptFallback(registry, kScriptLatin, fallbackLocale("fr_CA"), &a);  // the fr record
    addBlockFallback(registry, 0, fallbackLocale("de"), &a);
    addLeadingFallback(registry, &c);
    // Lead comes first for being a leading font. The fr record gives Second and then First, in
    // order of registration, and the record without a locale gives the last First. The block font
    // of de does not appear.
    EXPECT_EQ(chain(kScriptLatin, 'a', "fr_CA"),
              (std::vector<std::string>{"Lead", "Second", "First", "First"}));
    // Here de has no script fonts, so the script list gives only the First registered without a
    // locale; the other First is the block font of de.
    EXPECT_EQ(chain(kScriptLatin, 'a', "de"), (std::vector<std::string>{"Lead", "First", "First"}));
    int released = 0;
    // The release callback has no user argument and the lambda captures nothing, so it reaches the
    // counter through a static pointer.
    static int* releasedCount;
    releasedCount = &released;
    // The callback runs once per registration kept, not once per distinct font: First counts three
    // times, Second and Lead once each, which makes 5.
    destroyFallbackRegistry(registry, [](FontAllocator*, const FallbackFont*) { ++*releasedCount; });
    // Keeps TearDown from destroying the same registry again.
    registry = nullptr;
    EXPECT_EQ(released, 5);
}

TEST_F(FallbackRegistryTest, DeviceFacesOfTheChainsMapTheirScripts) {
    cache = createDeviceFaceCache(&memory, &error);
    ASSERT_NE(cache, nullptr);
    // The registry keeps using this host when candidates are opened, so it has to live through the
    // loops below.
    DeviceFallbackHost host = deviceFallbackHost(cache);
    makeRegistry(&host.host);
    // A name without a font first: its candidate is null and the rest still open.
    const std::u16string missing = u"Missing Family";
    const FallbackFont gone{reinterpret_cast<const uint16_t*>(missing.data()), uint32_t(missing.size())};
    // As a leading font it heads each chain, so index 0 is null in all rows and firstMapping
    // counts from there. For Arabic, index 3 means that both Times New Roman candidates opened but
    // lack U+0628, and Arial Unicode MS is the first to map it.
    addLeadingFallback(registry, &gone);
    struct Row {
        const char* what;
        uint32_t script, character;
        const char* locale;
        std::vector<const char*> faces;  // the device names the candidates are, null for none
        int32_t firstMapping;            // index of the first candidate that maps the character
    } rows[] = {
        {"Latin", kScriptLatin, 'a', "en", {nullptr, "Times New Roman", "Times New Roman"}, 1},
        {"Arabic",
         kScriptArabic,
         0x628,
         "ar",
         {nullptr, "Times New Roman", "Times New Roman", "Arial Unicode MS"},
         3},
        {"Hebrew", kScriptHebrew, 0x5D0, "he", {nullptr, "Times New Roman", "Times New Roman"}, 1},
        {"Thai",
         kScriptThai,
         0xE01,
         "th",
         {nullptr, "Thonburi", "Arial Unicode MS", "Thonburi", "Arial Unicode MS"},
         1},
        {"Han",
         kScriptHan,
         0x4E00,
         "ja",
         {nullptr, "Hiragino Kaku Gothic ProN", "Heiti J", "Times New Roman", "Heiti TC", "Heiti SC",
          "Hiragino Kaku Gothic ProN"},
         1},
        // No installed font has Extension B: every candidate opens and none maps it.
        {"Extension B",
         kScriptHan,
         0x20000,
         nullptr,
         {nullptr, "Times New Roman", "Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN"},
         -1},
    };
    const FallbackStyle regular;
    for (const Row& row : rows) {
        FallbackIterator* iterator =
            createFallbackIterator(registry, row.script, row.character,
                                   fallbackLocale(row.locale ? row.locale : ""), &regular, &error);
        ASSERT_NE(iterator, nullptr);
        // The faces are used after the iterator is gone; they belong to the device cache, not to
        // the iterator.
        std::vector<SfntFont*> faces;
        while (hasNextFallback(iterator)) faces.push_back(nextFallbackFace(iterator));
        destroyFallbackIterator(iterator);
        // Has to stop the test on a mismatch, because the loop below indexes row.faces by the
        // position in faces.
        ASSERT_EQ(faces.size(), row.faces.size()) << row.what;
        int32_t firstMapping = -1;
        for (size_t i = 0; i < faces.size(); ++i) {
            if (!row.faces[i]) {
                EXPECT_EQ(faces[i], nullptr) << row.what << " " << i;
                continue;
            }
            // Widens the ASCII name unit by unit. The key only points at these characters, so the
            // string must outlast the lookup.
            const std::u16string name(row.faces[i],
                                      row.faces[i] + std::char_traits<char>::length(row.faces[i]));
            // A separate error word, so that a failed lookup of the expected face does not disturb
            // the fixture's error checked at the end.
            TextEngineError own = 0;
            SfntFont* expected = getDeviceFace(
                &own, cache,
                DeviceFontKey{reinterpret_cast<const uint16_t*>(name.data()), uint32_t(name.size()), 0, 0});
            // Without this, a font that is not installed would give null on both sides and the
            // comparison below would pass.
            EXPECT_NE(expected, nullptr) << row.faces[i];
            // Compares pointers: the cache must hand out the same face object for the same name.
            EXPECT_EQ(faces[i], expected) << row.what << " " << i;
            FontStatus status = 0;
            // Glyph 0 is the missing glyph, so a nonzero result means the face maps the character.
            // Only the first such index is kept, and -1 remains when there is none.
            if (firstMapping < 0 && faces[i] && glyphForChar(&status, faces[i], row.character))
                firstMapping = int32_t(i);
        }
        EXPECT_EQ(firstMapping, row.firstMapping) << row.what;
    }
    EXPECT_EQ(error, 0u);
}

// Refuses a later request on each pass until the default registrations finish without an error.
// Each failed pass must report its error and still free all it had allocated.
TEST_F(FallbackRegistryTest, RefusedMemoryDropsOnlyThatRegistration) {
    int complete = 0;
    for (int refuse = 0; refuse < 2000 && !complete; ++refuse) {
        // A new allocator per pass, so the live count at the end belongs to this registry alone.
        CountingAllocator local;
        TextEngineError created = 0;
        FallbackRegistry* partial = createFallbackRegistry(&local, &created, &recorder.host);
        if (!partial) {
            EXPECT_EQ(fontErrorModule(created), uint32_t(kTextModuleFallbackRegistry));
            continue;
        }
        // Set after the registry exists, so the refusal falls on the registrations and not on its
        // creation.
        local.failRequest(refuse);
        installDefaultFallbacks(partial);
        if (partial->error == 0) {
            // No error means the refused request lies beyond those the registrations make. The
            // nonzero value ends the loop, and the limit of 2000 stops it if that point is never
            // reached.
            complete = refuse;
        } else {
            EXPECT_EQ(fontErrorKind(partial->error), uint32_t(kTextEngineNoMemory));
            EXPECT_EQ(fontErrorModule(partial->error), uint32_t(kTextModuleFallbackRegistry));
        }
        destroyFallbackRegistry(partial, nullptr);
        EXPECT_EQ(local.live, 0) << refuse;
    }
    EXPECT_GT(complete, 100) << "every default registration allocates";
}

// Covers the whole path from text to glyphs: the registry's candidates are tried for the
// characters Arial lacks, and the rest of the line stays in Arial.
TEST_F(FallbackRegistryTest, ALineTakesFallbackFacesForWhatItsFaceLacks) {
    cache = createDeviceFaceCache(&memory, &error);
    ASSERT_NE(cache, nullptr);
    DeviceFallbackHost host = deviceFallbackHost(cache);
    makeRegistry(&host.host);
    const std::u16string arialName = u"Arial", unicodeName = u"Arial Unicode MS", heitiName = u"Heiti TC";
    auto device = [&](const std::u16string& name) {
        return getDeviceFace(
            &error, cache,
            DeviceFontKey{reinterpret_cast<const uint16_t*>(name.data()), uint32_t(name.size()), 0, 0});
    };
    SfntFont* arial = device(arialName);
    SfntFont* unicode = device(unicodeName);
    SfntFont* heiti = device(heitiName);
    // All three must exist, because a null expected face would make the comparisons below
    // meaningless.
    ASSERT_TRUE(arial && unicode && heiti);

    // U+20000 takes two UTF-16 units, so the text has six units but must give five records.
    const std::u16string text = u"a\u0628 \u4E2D\U00020000";
    GlyphBuffer* buffer = textGlyphBuffer(&memory, &error, text);
    ASSERT_NE(buffer, nullptr);
    analyzeText(buffer, 0, buffer->count);
    LineJustifier* justifier = createSpaceJustifier(&memory, &error, "en");
    prepareBreaks(buffer, 0, buffer->count, justifier);
    for (int32_t i = 0; i < buffer->count; ++i) {
        // Shaping starts from the face already on the record and turns to fallback only for what
        // that face lacks, so it must be set first. With the size equal to the units per em, one
        // font unit is one unit of size.
        buffer->records[i].face = arial;
        buffer->records[i].fontSize = int32_t(unitsPerEm(arial));
    }
    const FallbackStyle regular;
    // Errors met while opening candidates go to the buffer's error word, which is checked after
    // shaping.
    RegistryFallbackFaces candidates{registry, &regular, &buffer->error};
    FallbackFaces fallback = registryFallbackFaces(&candidates);
    shapeGlyphBuffer(buffer, 0, buffer->count, &fallback, 0);
    releaseRegistryFallbackFaces(&candidates);
    ASSERT_EQ(buffer->error, 0u);
    ASSERT_EQ(buffer->count, 5);
    // The space goes back to Arial between two fallback characters, so fallback is decided per
    // character and not for the rest of the line. No candidate maps U+20000, so its record keeps
    // Arial and the fallback flag stays clear.
    struct Expected {
        uint32_t character;
        const SfntFont* face;
        bool fallback;
    } expected[] = {{'a', arial, false},
                    {0x628, unicode, true},
                    {' ', arial, false},
                    {0x4E2D, heiti, true},
                    {0x20000, arial, false}};
    FontStatus status = 0;
    for (int32_t i = 0; i < 5; ++i) {
        const GlyphRecord& record = buffer->records[i];
        EXPECT_EQ(record.face, expected[i].face) << i;
        EXPECT_EQ((record.flags & kFlagFallbackFace) != 0, expected[i].fallback) << i;
        EXPECT_EQ(record.kind(), uint32_t(kGlyphKindGlyph)) << i;
        const SfntFont* face = static_cast<const SfntFont*>(record.face);
        if (expected[i].character == 0x20000) {
            EXPECT_EQ(record.code, 0u) << "nothing has it: the missing glyph of the element's face";
        } else {
            EXPECT_NE(record.code, 0u) << i;
            // The glyph index must come from the record's own face, since the same character may
            // have another index in Arial.
            EXPECT_EQ(record.code, glyphForChar(&status, face, expected[i].character)) << i;
        }
    }
    // Buffer and justifier come from the fixture's allocator, so they must go before TearDown
    // checks that no block is live.
    destroyGlyphBuffer(buffer);
    destroyJustifier(justifier);
}

}  // namespace
}  // namespace coreplayer

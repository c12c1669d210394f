// The collation and case-mapping services: option bits and their comparison flags, the
// two modes, comparisons under a locale's rules and the loose options, and case mapping
// under the buffer rules (size query, exact fit, overflow) with Turkish and German
// special cases. Expected orders and texts are ICU's.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/globalization/CollatorService.h"
#include "host/corefoundation/CFStringLocale.h"
#include "tests/globalization/PlatformLocales.h"

namespace coreplayer::globalization {
namespace {

// Drives the record API through owning pointers, so records are freed even when a test stops
// early. A test gets a record from a make helper by locale name, adjusts it through the setters,
// then checks the returned value together with the status written through the pointer and, for
// collators, the stored options and the flags derived from them. Comparisons and case mappings
// mostly pass through small helpers that supply lengths and statuses. Status variables are reused
// from call to call, so each must be checked before the next call that takes it.
struct CollatorDeleter {
    void operator()(CollatorRecord* collator) const { destroyCollator(collator); }
};
using CollatorPtr = std::unique_ptr<CollatorRecord, CollatorDeleter>;
// A unique_ptr skips its deleter when it holds null, so a creation that yields no record needs no
// extra handling.
struct StringToolsDeleter {
    void operator()(StringToolsRecord* record) const { destroyStringTools(record); }
};
using StringToolsPtr = std::unique_ptr<StringToolsRecord, StringToolsDeleter>;

// With a null status the outcome goes to a local and is dropped. The requested handle is released
// on return while the collator lives on, so a collator has to stay usable without it.
CollatorPtr makeCollator(const char* name, GlobalizationStatus* status = nullptr) {
    GlobalizationStatus ignored = noError;
    RecordPtr requested = makeRecord(name);
    return CollatorPtr(createCollator(requested.get(), status ? status : &ignored));
}

// The creation status is dropped; a caller that depends on the record checks the pointer instead.
StringToolsPtr makeStringTools(const char* name) {
    GlobalizationStatus status = noError;
    RecordPtr requested = makeRecord(name);
    return StringToolsPtr(createStringTools(requested.get(), &status));
}

// The substitute status matters: collatorCompare answers 0 when its status pointer is null, so
// passing null through would make any two texts look equal. Lengths are UTF-16 units and include
// embedded NULs.
int32_t compare(const CollatorRecord* collator, const std::u16string& a, const std::u16string& b,
                GlobalizationStatus* status = nullptr) {
    GlobalizationStatus ignored = noError;
    return collatorCompare(collator, a.c_str(), uint32_t(a.size()), b.c_str(), uint32_t(b.size()),
                           status ? status : &ignored);
}

using CollationFixture = PlatformLocalesFixture;

// Options are switched on one at a time over a bare collator, so each row's flags are the base
// value 32 plus what that single option adds.
TEST_F(CollationFixture, OptionBitsMakeTheComparisonFlags) {
    struct OptionCase {
        uint32_t option;
        uint64_t flags;  // with only this option on
        GlobalizationStatus status;
    };
    // Ignoring case gives 32 | 1 = 33 and numeric comparison 32 | 64 = 96. The two unsupported
    // options add no flag, so their rows stay at 32.
    const OptionCase cases[] = {
        {kIgnoreCase, 32 | 1, noError},
        {kIgnoreSymbols, 32, unsupportedError},
        {kIgnoreKanaType, 32, unsupportedError},
        {kIgnoreDiacritics, 32 | 128, noError},
        {kIgnoreCharacterWidth, 32 | 256, noError},
        {kNumericComparison, 32 | 64, noError},
    };
    CollatorPtr collator = makeCollator("en-US");
    ASSERT_TRUE(collator);
    EXPECT_EQ(*collator->compareFlags, 32u);
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.option);
        GlobalizationStatus status = noError;
        setCollatorOption(collator.get(), c.option, true, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(*collator->compareFlags, c.flags);
        EXPECT_TRUE(getCollatorOption(collator.get(), c.option, &status));  // stored even when unsupported
        // The setter may just have left unsupportedError here; a successful read replaces it with
        // noError.
        EXPECT_EQ(status, noError);
        // Switching the option off has to restore 32, or the next row would start with leftover
        // flags: 160 for diacritics must fall back to 32.
        setCollatorOption(collator.get(), c.option, false, &status);
        EXPECT_FALSE(getCollatorOption(collator.get(), c.option, &status));
        EXPECT_EQ(*collator->compareFlags, 32u);
    }
    // An option must be exactly one known bit: 0 has none, 3 has two, and 64 and 0x80000000 lie
    // above the highest one, 32. The getter refuses them as well and answers false.
    for (uint32_t invalid : {0u, 3u, 64u, 0x80000000u}) {
        GlobalizationStatus status = noError;
        setCollatorOption(collator.get(), invalid, true, &status);
        EXPECT_EQ(status, illegalArgumentError) << invalid;
        EXPECT_FALSE(getCollatorOption(collator.get(), invalid, &status)) << invalid;
        EXPECT_EQ(status, illegalArgumentError) << invalid;
    }
    // The refused values left no trace in the stored options.
    EXPECT_EQ(collator->options, 0u);
}

// Numeric comparison is switched on before each mode change, so that its disappearance can be
// seen.
TEST_F(CollationFixture, ModesSetTheIgnoreOptionsAndClearNumericComparison) {
    CollatorPtr collator = makeCollator("en-US");
    GlobalizationStatus status = noError;
    setCollatorOption(collator.get(), kNumericComparison, true, &status);
    setCollatorMode(collator.get(), kMatchingMode, &status);
    EXPECT_EQ(status, noError);  // the unsupported bits raise nothing here
    // 31 is 1 + 2 + 4 + 8 + 16, the five ignore options, with the numeric bit 32 gone. The flags
    // below gain only the three supported ones, 32 + 1 + 128 + 256 = 417.
    EXPECT_EQ(collator->options, 31u);
    EXPECT_EQ(*collator->compareFlags, uint64_t(32 | 1 | 128 | 256));
    // Matching mode has just cleared this option, so it is set again to show that sorting mode
    // clears it too.
    setCollatorOption(collator.get(), kNumericComparison, true, &status);
    setCollatorMode(collator.get(), kSortingMode, &status);
    EXPECT_EQ(collator->options, 0u);
    EXPECT_EQ(*collator->compareFlags, 32u);
    // Only two modes exist here; another number is refused and leaves the options as they were.
    setCollatorMode(collator.get(), 2, &status);
    EXPECT_EQ(status, illegalArgumentError);
    EXPECT_EQ(collator->options, 0u);
}

// Each row gets a collator of its own, so options from one row cannot reach the next.
TEST_F(CollationFixture, ComparesByTheLocalesRulesAndOptions) {
    struct CompareCase {
        const char* locale;
        uint32_t options;
        std::u16string a, b;
        int32_t order;
    };
    // Plain order goes character by character, so file10 comes before file9 because 1 sorts before
    // 9; numeric comparison weighs 10 against 9 and reverses it. The same letter can move with the
    // locale: ä sorts before z in German but after it in Swedish, and Spanish ñ is a letter of its
    // own between nz and o.
    const CompareCase cases[] = {
        {"en-US", 0, u"a", u"b", -1},
        {"en-US", 0, u"b", u"a", 1},
        {"en-US", 0, u"abc", u"ABC", -1},  // lower case first at the tertiary level
        {"en-US", kIgnoreCase, u"ABC", u"abc", 0},
        {"en-US", 0, u"cote", u"côte", -1},
        {"en-US", kIgnoreDiacritics, u"cote", u"côte", 0},
        {"en-US", kIgnoreDiacritics, u"Cote", u"côte", 1},  // case still counts
        {"en-US", kIgnoreDiacritics | kIgnoreCase, u"Cote", u"côte", 0},
        {"en-US", 0, u"ＡＢＣ", u"ABC", 1},
        {"en-US", kIgnoreCharacterWidth, u"ＡＢＣ", u"ABC", 0},
        {"en-US", 0, u"file10", u"file9", -1},
        {"en-US", kNumericComparison, u"file10", u"file9", 1},
        {"en-US", kIgnoreSymbols, u"a-b", u"ab", -1},  // unsupported: no effect
        {"de-DE", 0, u"ä", u"z", -1},
        {"sv-SE", 0, u"ä", u"z", 1},
        {"tr-TR", 0, u"ı", u"i", -1},
        {"es-ES", 0, u"ñ", u"o", -1},
        {"es-ES", 0, u"ñ", u"nz", 1},
    };
    for (const CompareCase& c : cases) {
        // The loop variable is a reference into the array, so subtracting the array's start gives
        // the row's index for the failure message.
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.options << " case " << (&c - cases));
        CollatorPtr collator = makeCollator(c.locale);
        ASSERT_TRUE(collator);
        GlobalizationStatus status = noError;
        // Walks the six option bits from 1 to 32, because the setter takes one bit per call and
        // refuses a combined mask.
        for (uint32_t bit = 1; bit <= 32; bit <<= 1)
            if (c.options & bit) setCollatorOption(collator.get(), bit, true, &status);
        EXPECT_EQ(compare(collator.get(), c.a, c.b, &status), c.order);
        // In the kIgnoreSymbols row the setter left unsupportedError in this variable, so noError
        // here also shows that the comparison writes its own status.
        EXPECT_EQ(status, noError);
        // Equality must agree with the three-way result: true exactly where the order is 0.
        EXPECT_EQ(collatorEquals(collator.get(), c.a.c_str(), uint32_t(c.a.size()), c.b.c_str(),
                                 uint32_t(c.b.size()), &status),
                  c.order == 0);
    }
}

TEST_F(CollationFixture, EmptyTextsAndEmbeddedNulsCompareByLength) {
    CollatorPtr collator = makeCollator("en-US");
    const std::u16string empty, a = u"a";
    // An empty text is a valid argument that sorts before any other text used here, unlike a null
    // pointer, which is refused.
    EXPECT_EQ(compare(collator.get(), empty, a), -1);
    EXPECT_EQ(compare(collator.get(), a, empty), 1);
    EXPECT_EQ(compare(collator.get(), empty, empty), 0);
    // Text after an embedded NUL takes no part.
    const std::u16string withNul(u"ab\0zz", 5);
    EXPECT_EQ(compare(collator.get(), withNul, u"ab"), 0);
    // The leading NUL leaves nothing to compare, so this text of length 2 behaves like the empty
    // one.
    EXPECT_EQ(compare(collator.get(), std::u16string(u"\0x", 2), a), -1);
    // A length shorter than the text cuts it.
    GlobalizationStatus status = noError;
    EXPECT_EQ(collatorCompare(collator.get(), u"abz", 2, u"ab", 2, &status), 0);
}

// A refused comparison returns the same 0 or true as a real match, so only the status tells the
// two apart.
TEST_F(CollationFixture, NullArgumentsAreIllegalAndCompareEqual) {
    CollatorPtr collator = makeCollator("en-US");
    GlobalizationStatus status = noError;
    EXPECT_EQ(collatorCompare(nullptr, u"a", 1, u"b", 1, &status), 0);
    EXPECT_EQ(status, illegalArgumentError);
    EXPECT_TRUE(collatorEquals(collator.get(), nullptr, 0, u"b", 1, &status));
    EXPECT_EQ(status, illegalArgumentError);
    // Without a status pointer the call cannot report anything and returns 0, although a sorts
    // before b.
    EXPECT_EQ(collatorCompare(collator.get(), u"a", 1, u"b", 1, nullptr), 0);
}

TEST_F(CollationFixture, ResolutionStatusAndLocales) {
    struct ResolveCase {
        const char* requested;
        const char* actual;
        bool hasPlatformLocale;
        GlobalizationStatus status;
    };
    // A record is created even for an unknown name: xx-YY falls back to en-US with a warning,
    // while the empty name and i-default reach en-US without one. In all three fallbacks the
    // platform locale is null.
    const ResolveCase cases[] = {
        {"sv-SE", "sv-SE", true, noError},
        {"i-default", "en-US", false, noError},
        {"", "en-US", false, noError},
        {"xx-YY", "en-US", false, usingDefaultWarning},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.requested);
        GlobalizationStatus status = noError;
        CollatorPtr collator = makeCollator(c.requested, &status);
        ASSERT_TRUE(collator);
        EXPECT_EQ(status, c.status);
        EXPECT_STREQ(collator->locales.actual->name, c.actual);
        EXPECT_EQ(collator->locales.actual->platformLocale != nullptr, c.hasPlatformLocale);
    }
}

// Maps `text` with a size query first, then into a buffer of exactly that size.
std::u16string mapped(const StringToolsRecord* record, const std::u16string& text, bool upper,
                      GlobalizationStatus* status) {
    // Both functions share one signature, so a single pointer can serve the query and the mapping.
    auto map = upper ? &toUpperCaseChars : &toLowerCaseChars;
    const uint32_t size = map(record, nullptr, 0, text.c_str(), uint32_t(text.size()), status);
    // The size counts the terminator, so even an empty text yields 1 and 0 can only mean failure.
    if (size == 0) return u"<failed>";
    // The filler exposes a missing terminator: the text read back would end in # instead of
    // stopping before it.
    std::u16string buffer(size, u'#');
    const uint32_t produced = map(record, buffer.data(), size, text.c_str(), uint32_t(text.size()), status);
    EXPECT_EQ(produced, size);
    return produced ? std::u16string(buffer.c_str()) : u"<failed>";
}

TEST_F(CollationFixture, CaseMappingFollowsTheLocale) {
    struct CaseCase {
        const char* locale;
        bool upper;
        std::u16string text, result;
    };
    // Turkish pairs i with İ and ı with I, so the same word maps differently under tr-TR and
    // en-US. The German row grows from 6 units to 7, which is why the size is queried rather than
    // taken from the source.
    const CaseCase cases[] = {
        {"tr-TR", true, u"istanbul", u"İSTANBUL"},
        {"tr-TR", false, u"ISPARTA", u"ısparta"},
        {"tr-TR", false, u"İZMİR", u"izmir"},
        {"en-US", true, u"istanbul", u"ISTANBUL"},
        {"en-US", false, u"ISPARTA", u"isparta"},
        {"de-DE", true, u"straße", u"STRASSE"},  // longer than the source
        {"el-GR", true, u"άλφα", u"ΑΛΦΑ"},       // accents dropped in Greek upper case
        {"ja-JP", true, u"ｶﾀｶﾅ abc", u"ｶﾀｶﾅ ABC"},
        {"en-US", true, u"", u""},
    };
    for (const CaseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << " case " << (&c - cases));
        StringToolsPtr record = makeStringTools(c.locale);
        ASSERT_TRUE(record);
        GlobalizationStatus status = noError;
        EXPECT_EQ(mapped(record.get(), c.text, c.upper, &status), c.result);
        EXPECT_EQ(status, noError);
    }
}

TEST_F(CollationFixture, TheCurrentLocaleMapsByTheCanonicalRules) {
    useCurrent("tr_TR");
    StringToolsPtr record = makeStringTools("i-default");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->locales.actual->platformLocale, nullptr);
    GlobalizationStatus status = noError;
    EXPECT_EQ(mapped(record.get(), u"i", true, &status), u"I");
}

TEST_F(CollationFixture, CaseMappingFollowsTheBufferRules) {
    StringToolsPtr record = makeStringTools("de-DE");
    const std::u16string text = u"straße";  // maps to 7 units
    struct BufferCase {
        uint32_t capacity;
        bool withBuffer;
        uint32_t result;
        GlobalizationStatus status;
    };
    // STRASSE needs 7 units plus the terminator, hence 8 for both size queries and for the exact
    // fit.
    const BufferCase cases[] = {
        {0, false, 8, noError},               // size query
        {0, true, 8, noError},                // a capacity of 0 is a size query too
        {8, true, 8, noError},                // exact fit
        {7, true, 0, bufferOverflowError},    // no room for the terminator
        {8, false, 0, illegalArgumentError},  // capacity without buffer
        {UINT32_MAX, true, 0, numberOverflowError},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.capacity);
        // Sixteen units are more than the valid rows use. The UINT32_MAX row claims far more than
        // that and must be refused before anything is written by that capacity.
        std::u16string buffer(16, u'#');
        GlobalizationStatus status = noError;
        EXPECT_EQ(toUpperCaseChars(record.get(), c.withBuffer ? buffer.data() : nullptr, c.capacity,
                                   text.c_str(), uint32_t(text.size()), &status),
                  c.result);
        EXPECT_EQ(status, c.status);
        // On overflow the first unit becomes NUL, so the buffer reads as an empty text and not as
        // a cut one.
        if (c.status == bufferOverflowError) {
            EXPECT_EQ(buffer[0], u'\0');
        }
        // Leaves only the exact fit: the size queries also succeed, but with capacity 0 they have
        // no text to compare.
        if (c.status == noError && c.capacity) {
            EXPECT_EQ(std::u16string(buffer.c_str()), u"STRASSE");
        }
    }
    GlobalizationStatus status = noError;
    EXPECT_EQ(toLowerCaseChars(nullptr, nullptr, 0, u"a", 1, &status), 0u);
    EXPECT_EQ(status, illegalArgumentError);
    // A null source is refused even with length 0; it does not count as an empty text.
    EXPECT_EQ(toLowerCaseChars(record.get(), nullptr, 0, nullptr, 0, &status), 0u);
    EXPECT_EQ(status, illegalArgumentError);
    // The source counts up to its first NUL.
    EXPECT_EQ(toUpperCaseChars(record.get(), nullptr, 0, u"ab\0cd", 5, &status), 3u);
}

}  // namespace
}  // namespace coreplayer::globalization

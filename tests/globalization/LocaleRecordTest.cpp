// Locale records: parsing and normalising names, derived script and region, the
// buffer rules of component reads, keywords and writing direction.

#include <gtest/gtest.h>

#include <string>

#include "api/globalization/LocaleRecord.h"
#include "tests/globalization/LocaleRecords.h"

namespace coreplayer::globalization {
namespace {

// Reads one component through the public getter. The returned size counts the terminator, so an
// absent subtag gives 1 and 0 means failure, which is what the check relies on. The 256 bytes
// exceed the longest name a record keeps, 199 characters.
std::string component(const LocaleRecord* record, LocaleComponent which) {
    char buffer[256];
    GlobalizationStatus status = noError;
    EXPECT_NE(getLocaleComponent(record, static_cast<uint32_t>(which), buffer, sizeof buffer, &status), 0u);
    return buffer;
}

// The fields from `language` to `variant` are what the parse takes from the name. The last two are
// derived and may differ from them: sr_Latn_RS has script Latn and default script Cyrl.
struct ParseCase {
    const char* name;
    const char* normalized;
    const char* language;
    const char* script;
    const char* region;
    const char* variant;
    const char* defaultScript;
    const char* defaultRegion;
};

TEST(LocaleRecord, ParsesAndNormalisesNames) {
    // Normalising turns underscores into hyphens and sets the case by position: lower for the
    // language, capitalised for the script, upper for region and variant. Keyword names are
    // lowered too, as in the "@Collation" row.
    const ParseCase cases[] = {
        {"en_us", "en-US", "en", "", "US", "", "Latn", "US"},
        {"EN", "en", "en", "", "", "", "Latn", "US"},
        {"zh-hant-tw", "zh-Hant-TW", "zh", "Hant", "TW", "", "Hant", "TW"},
        // Table A gives the script; table B has no row for "zh_", so the language's
        // likely region stands.
        {"zh-TW", "zh-TW", "zh", "", "TW", "", "Hant", "CN"},
        {"i-default", "i-default", "i-default", "", "", "", "", ""},
        // A one-letter token ends the parse: the whole name becomes the language, the
        // region's span stays.
        {"en-US-x", "en-us-x", "en-us-x", "", "us", "", "", "us"},
        {"sl-it-nedis-rozaj", "sl-IT-NEDIS-ROZAJ", "sl", "", "IT", "NEDIS-ROZAJ", "Latn", "SI"},
        {"es-419", "es-419", "es", "", "419", "", "Latn", "ES"},
        {"sr_Latn_RS", "sr-Latn-RS", "sr", "Latn", "RS", "", "Cyrl", "RS"},
        {"de-DE@Collation=phonebook", "de-DE@collation=phonebook", "de", "", "DE", "", "Latn", "DE"},
        {"", "", "", "", "", "", "", ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordPtr record = makeRecord(c.name);
        ASSERT_TRUE(record);
        EXPECT_EQ(component(record.get(), LocaleComponent::name), c.normalized);
        EXPECT_EQ(component(record.get(), LocaleComponent::language), c.language);
        EXPECT_EQ(component(record.get(), LocaleComponent::script), c.script);
        EXPECT_EQ(component(record.get(), LocaleComponent::region), c.region);
        EXPECT_EQ(component(record.get(), LocaleComponent::variant), c.variant);
        EXPECT_EQ(component(record.get(), LocaleComponent::defaultScript), c.defaultScript);
        EXPECT_EQ(component(record.get(), LocaleComponent::defaultRegion), c.defaultRegion);
    }
}

// Both kinds of name still yield a usable record. At 200 characters the name is left empty rather
// than cut short; 199 is the longest length kept whole.
TEST(LocaleRecord, ANullNameIsTheDefaultLocaleAndAnOverlongOneIsEmpty) {
    RecordPtr unnamed = makeRecord(nullptr);
    EXPECT_EQ(component(unnamed.get(), LocaleComponent::name), "i-default");
    std::string overlong(200, 'a');
    RecordPtr tooLong = makeRecord(overlong.c_str());
    EXPECT_EQ(component(tooLong.get(), LocaleComponent::name), "");
    std::string longest(199, 'a');
    RecordPtr fits = makeRecord(longest.c_str());
    EXPECT_EQ(component(fits.get(), LocaleComponent::name), longest);
}

// `direction` follows the script the record ends up with, stated or derived: 1 for Latn, Hant and
// none, 2 for Arab, Hebr and Thaa, 4 for Mong. uz-AF is 2 because its derived script is Arab.
struct DerivedCase {
    const char* name;
    const char* script;
    GlobalizationStatus scriptStatus;
    const char* region;
    GlobalizationStatus regionStatus;
    uint32_t direction;
};

// These getters differ from the plain component read, which returns an empty string for an absent
// subtag. For "EN-us" the script is derived and warns, while the region stands in the name and
// does not.
TEST(LocaleRecord, ScriptAndRegionFallBackToDerivedValuesWithAWarning) {
    const DerivedCase cases[] = {
        {"EN-us", "Latn", usingFallbackWarning, "US", noError, 1},
        {"en", "Latn", usingFallbackWarning, "US", usingFallbackWarning, 1},
        {"ar", "Arab", usingFallbackWarning, "SA", usingFallbackWarning, 2},
        {"he", "Hebr", usingFallbackWarning, "IL", usingFallbackWarning, 2},
        {"dv", "Thaa", usingFallbackWarning, "MV", usingFallbackWarning, 2},
        {"zh-TW", "Hant", usingFallbackWarning, "TW", noError, 1},
        {"mn-Mong", "Mong", noError, "CN", usingFallbackWarning, 4},
        {"uz-AF", "Arab", usingFallbackWarning, "AF", noError, 2},
        // No derived value at all still warns.
        {"i-default", "", usingFallbackWarning, "", usingFallbackWarning, 1},
    };
    for (const DerivedCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordPtr record = makeRecord(c.name);
        char buffer[16];
        GlobalizationStatus status = noError;
        getLocaleScript(record.get(), buffer, sizeof buffer, &status);
        EXPECT_STREQ(buffer, c.script);
        EXPECT_EQ(status, c.scriptStatus);
        // The status still holds the script's warning here in most rows; those that expect noError
        // for the region show that the getter resets it.
        getLocaleRegion(record.get(), buffer, sizeof buffer, &status);
        EXPECT_STREQ(buffer, c.region);
        EXPECT_EQ(status, c.regionStatus);
        // Seeded with a warning to show that the direction read clears it, even when the script
        // behind the direction was derived.
        status = usingFallbackWarning;
        EXPECT_EQ(getLocaleDirection(record.get(), &status), c.direction);
        EXPECT_EQ(status, noError);
    }
}

struct BufferCase {
    uint32_t selector;
    bool nullBuffer;
    uint32_t capacity;
    uint32_t result;
    GlobalizationStatus status;
    const char* text;
};

TEST(LocaleRecord, ComponentReadsFollowTheBufferRules) {
    RecordPtr record = makeRecord("en-US");
    // Sizes count the terminator: "en-US" needs 5 + 1 = 6, so capacity 6 succeeds and 5 fails. An
    // overflowing read returns 0 and leaves an empty string, not a shortened one. A null buffer or
    // a zero capacity asks for the size alone.
    const BufferCase cases[] = {
        {0, true, 64, 6, noError, nullptr},  // size query
        {0, false, 0, 6, noError, nullptr},  // size query
        {0, false, 5, 0, bufferOverflowError, ""},
        {0, false, 6, 6, noError, "en-US"},
        {4, false, 3, 3, noError, "US"},
        {4, false, 2, 0, bufferOverflowError, ""},
        {2, false, 8, 1, noError, ""},  // absent subtag
        {3, false, 8, 5, noError, "Latn"},
        {7, false, 8, 0, illegalArgumentError, nullptr},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "selector " << c.selector << " capacity " << c.capacity);
        // The seeds would survive a getter that wrote nothing: "untouched" shows that an overflow
        // really empties the buffer, and the warning in `status` shows that a successful read
        // overwrites it.
        char buffer[64] = "untouched";
        GlobalizationStatus status = usingFallbackWarning;
        EXPECT_EQ(getLocaleComponent(record.get(), c.selector, c.nullBuffer ? nullptr : buffer, c.capacity,
                                     &status),
                  c.result);
        EXPECT_EQ(status, c.status);
        if (c.text) {
            EXPECT_STREQ(buffer, c.text);
        }
    }
    GlobalizationStatus status = noError;
    EXPECT_EQ(getLocaleComponent(nullptr, 0, nullptr, 0, &status), 0u);
    EXPECT_EQ(status, illegalArgumentError);
    // With no status to write to, the call still returns 0 instead of dereferencing the null
    // pointer.
    EXPECT_EQ(getLocaleComponent(record.get(), 0, nullptr, 0, nullptr), 0u);
}

TEST(LocaleRecord, ReadsKeywordNamesAndValues) {
    RecordPtr record = makeRecord("de-DE@collation=phonebook;calendar=gregorian");
    GlobalizationStatus status = noError;
    EXPECT_EQ(countLocaleKeywords(record.get(), &status), 2u);
    char buffer[64];
    // Keywords keep the order in which the name lists them; they are not sorted.
    const char* names[] = {"collation", "calendar"};
    for (uint32_t index = 0; index < 2; ++index) {
        getLocaleKeywordName(record.get(), index, buffer, sizeof buffer, &status);
        EXPECT_EQ(status, noError);
        EXPECT_STREQ(buffer, names[index]);
    }
    EXPECT_EQ(getLocaleKeywordName(record.get(), 2, buffer, sizeof buffer, &status), 0u);
    EXPECT_EQ(status, indexOutOfBoundsError);
    EXPECT_EQ(getLocaleKeywordName(record.get(), 0, buffer, 4, &status), 0u);
    EXPECT_EQ(status, bufferOverflowError);

    struct ValueCase {
        const char* name;
        const char* keyword;
        uint32_t capacity;
        uint32_t result;
        GlobalizationStatus status;
        const char* value;
    };
    // The result counts the terminator, so "gregorian" gives 9 + 1 = 10. Asking for a keyword the
    // record does not have is indexOutOfBoundsError, the same status as an index past the end,
    // while a keyword without "=" is unexpectedToken.
    const ValueCase cases[] = {
        {"de-DE@collation=phonebook;calendar=gregorian", "calendar", 64, 10, noError, "gregorian"},
        {"de-DE@collation=phonebook;calendar=gregorian", "collation", 64, 10, noError, "phonebook"},
        {"de-DE@collation=phonebook;calendar=gregorian", "currency", 64, 0, indexOutOfBoundsError, ""},
        // A value as long as the buffer reads as nothing, with no error.
        {"de-DE@collation=phonebook", "collation", 9, 0, noError, ""},
        {"de@collation", "collation", 64, 0, unexpectedToken, ""},
        // The tokenizer stops at the "-", the value read does not.
        {"en@calendar=islamic-civil", "calendar", 64, 14, noError, "islamic-civil"},
        {"en@calendar=islamic-civil", "calendar", 10, 0, bufferOverflowError, ""},
        {"ja,JP@numbers=jpan", "numbers", 64, 0, indexOutOfBoundsError, ""},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.keyword);
        RecordPtr keyed = makeRecord(c.name);
        char value[64] = "untouched";
        // `status` is shared by the rows and enters the first one as bufferOverflowError, so the
        // noError result there shows that the read resets it.
        EXPECT_EQ(getLocaleKeywordValue(keyed.get(), c.keyword, value, c.capacity, &status), c.result);
        EXPECT_EQ(status, c.status);
        EXPECT_STREQ(value, c.value);
    }
    RecordPtr plain = makeRecord("en-US");
    EXPECT_EQ(countLocaleKeywords(plain.get(), &status), 0u);
}

TEST(LocaleRecord, CopiesOwnTheirPlatformLocale) {
    RecordPtr record = makeRecord("fr-FR");
    record->platformLocale = host::CFLocaleCreate("fr_FR");
    GlobalizationStatus status = noError;
    RecordPtr copy(copyLocaleRecord(record.get(), &status));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->platformLocale, record->platformLocale);
    EXPECT_STREQ(host::CFLocaleGetIdentifier(copy->platformLocale), "fr_FR");
    // Freeing the source before reading the copy shows that the copy's platform locale does not
    // depend on it.
    record.reset();
    EXPECT_STREQ(host::CFLocaleGetIdentifier(getPlatformLocale(copy.get(), &status)), "fr_FR");

    // The pair borrows the copy and must not go through freeLocalePair, since `copy` already frees
    // that record. What getPairLocale returns is a separate record for the caller to free, and a
    // null half reads as "i-default".
    LocalePair pair{copy.get(), nullptr};
    RecordPtr actual(getPairLocale(&pair, 1, &status));
    EXPECT_STREQ(actual->name, "fr-FR");
    RecordPtr requested(getPairLocale(&pair, 2, &status));
    EXPECT_STREQ(requested->name, "i-default");
    EXPECT_EQ(getPairLocale(&pair, 3, &status), nullptr);
    EXPECT_EQ(status, illegalArgumentError);
}

TEST(GlobalizationStatus, RaisingKeepsErrorsOverWarningsAndLargerErrors) {
    struct RaiseCase {
        GlobalizationStatus current;
        GlobalizationStatus code;
        bool stored;
        GlobalizationStatus result;
    };
    // bufferOverflowError ranks above illegalArgumentError, so it wins in both orders. Raising
    // noError does not clear a warning, so a status has to be reset by assignment. The return
    // value tells whether the code was stored.
    const RaiseCase cases[] = {
        {noError, usingFallbackWarning, true, usingFallbackWarning},
        {usingFallbackWarning, illegalArgumentError, true, illegalArgumentError},
        {illegalArgumentError, usingFallbackWarning, false, illegalArgumentError},
        {bufferOverflowError, illegalArgumentError, false, bufferOverflowError},
        {illegalArgumentError, bufferOverflowError, true, bufferOverflowError},
        {usingFallbackWarning, usingDefaultWarning, true, usingDefaultWarning},
        {usingFallbackWarning, noError, false, usingFallbackWarning},
    };
    for (const RaiseCase& c : cases) {
        GlobalizationStatus status = c.current;
        EXPECT_EQ(raiseStatus(&status, c.code), c.stored) << c.current << " " << c.code;
        EXPECT_EQ(status, c.result);
    }
    // A null status counts as failure, so one call tests both the pointer and the value. Warnings
    // are not failures and let the work go on.
    EXPECT_TRUE(isFailure(nullptr));
    GlobalizationStatus warning = usingDefaultWarning;
    EXPECT_FALSE(isFailure(&warning));
    EXPECT_STREQ(statusName(usingDefaultWarning), "usingDefaultWarning");
    EXPECT_STREQ(statusName(bufferOverflowError), "bufferOverflowError");
    EXPECT_STREQ(statusName(99), "errorCodeUnknown");
}

}  // namespace
}  // namespace coreplayer::globalization

// Matching and resolving locales: scores, the (requested, available) -> (actual,
// status) table with its fallback and default warnings, calendar keywords, the
// available names per service, and ordering an application's locales by preference.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/globalization/LocaleMatch.h"
#include "tests/globalization/LocaleRecords.h"

namespace coreplayer::globalization {
namespace {

// A small list of available locales in place of the platform's, and a current locale.
class LocaleFixture : public testing::Test {
protected:
    // Replaces the host's identifier list and current locale, then drops the list already built.
    // The release follows the two setters because a list kept from an earlier test would otherwise
    // still answer the next match.
    void useAvailable(const std::vector<std::string>& identifiers, const std::string& current = "en_US") {
        host::CFLocaleSetAvailableIdentifiers(identifiers);
        host::CFLocaleSetCurrentIdentifier(current);
        releaseAvailableLocales();
    }
    // The host state lives outside the fixture object, so it has to be put back by hand; otherwise
    // later tests would run against these identifiers. The default argument sets the current
    // locale to en_US again.
    void TearDown() override { useAvailable({}); }
};

// The rows let you read off the weights. A differing region costs 0x2000 (0xED00 to 0xCD00), and
// en-GB sits 0x800 below en-US. The keyword part moves the score around the 0xFD00 that a language
// gets against its likely region: the same value adds 0x202 (0xFF02), an absent one takes 1
// (0xFCFF), a different one takes 2 (0xFCFE).
TEST(LocaleScore, ScoresFollowTheComponentWeights) {
    struct ScoreCase {
        const char* want;
        const char* have;
        const char* keyword;
        uint64_t score;
    };
    const ScoreCase cases[] = {
        {"fr-CA", "fr-FR", "userinterface", 0xCD00},
        {"en-US", "en-US", "userinterface", 0xED00},
        {"en-US", "en-US", "collation", 0xFD00},
        {"en", "en", "collation", 0xED00},
        {"en", "en-US", "collation", 0xFD00},     // so "en" resolves to en-US
        {"en-GB", "en-GB", "collation", 0xF500},  // en-GB's default region is US
        {"de", "fr", "collation", 0},
        {"zh", "zh-Hant", "userinterface", 0x8D00},  // Hans against Hant
        {"de@collation=phonebook", "de-DE@collation=phonebook", "collation", 0xFF02},
        {"de@collation=phonebook", "de-DE@collation=standard", "collation", 0xFCFE},
        {"de@collation=phonebook", "de-DE", "collation", 0xFCFF},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.want << " / " << c.have << " " << c.keyword);
        RecordPtr want = makeRecord(c.want), have = makeRecord(c.have);
        GlobalizationStatus status = noError;
        EXPECT_EQ(scoreLocaleMatch(want.get(), have.get(), c.keyword, &status), c.score);
        EXPECT_EQ(compareLocaleNames(c.want, c.have, c.keyword, &status), c.score);
    }
    GlobalizationStatus status = noError;
    // Two null names score firstPassScore rather than 0, so they do not count as a mismatch.
    EXPECT_EQ(compareLocaleNames(nullptr, nullptr, "collation", &status), firstPassScore);
}

TEST_F(LocaleFixture, ResolvesRequestedLocalesAgainstTheAvailableOnes) {
    // Bare "en" and "de" stand beside their regional forms, and the regional one wins: de-AT lands
    // on de-DE, not on de. "zh" gives no warning because its likely script and region are Hans and
    // CN, while "ar" warns because its likely region is SA and the list has EG.
    useAvailable({"en", "en_US", "en_GB", "fr_FR", "de", "de_DE", "zh_Hans_CN", "zh_Hant_TW", "ar_EG"},
                 "en_US");
    struct ResolveCase {
        const char* requested;
        const char* keyword;
        const char* actual;
        GlobalizationStatus status;
    };
    const ResolveCase cases[] = {
        {"en-US", "collation", "en-US", noError},
        {"en_gb", "collation", "en-GB", noError},
        {"fr-CA", "collation", "fr-FR", usingFallbackWarning},
        {"de-AT", "numberformat", "de-DE", usingFallbackWarning},
        {"ar", "numberformat", "ar-EG", usingFallbackWarning},
        {"zh-TW", "collation", "zh-Hant-TW", noError},
        {"zh", "collation", "zh-Hans-CN", noError},
        {"ja-JP", "collation", "en-US", usingDefaultWarning},
        {"", "collation", "en-US", noError},
        {"de-DE@collation=phonebook", "collation", "de-DE@collation=phonebook", noError},
        {"de-DE@calendar=arabic", "calendar", "de-DE@calendar=islamic", noError},
        {"fr-FR@calendar=thai-buddhist", "calendar", "fr-FR@calendar=buddhist", noError},
        {"en-US@calendar=civil-arabic", "calendar", "en-US@calendar=islamic-civil", noError},
        {"en-US@calendar=hebrew", "calendar", "en-US@calendar=hebrew", noError},
        {"en-US@calendar=nonsense", "calendar", "en-US", noError},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested << " " << c.keyword);
        RecordPtr requested = makeRecord(c.requested);
        GlobalizationStatus status = noError;
        RecordPtr actual(resolveLocale(requested.get(), c.keyword, &status));
        ASSERT_TRUE(actual);
        EXPECT_STREQ(actual->name, c.actual);
        EXPECT_EQ(status, c.status);
        // Only the current locale for collation goes without a locale object.
        if (c.status != usingDefaultWarning && *c.requested) {
            EXPECT_NE(actual->platformLocale, nullptr);
        }
    }
}

TEST_F(LocaleFixture, TheCurrentLocaleHasNoPlatformLocaleForCollation) {
    // The current locale de_CH is not in the available list, and its record is returned all the
    // same: it is not matched against the list.
    useAvailable({"fr_FR"}, "de_CH");
    GlobalizationStatus status = noError;
    RecordPtr collation(currentLocaleRecord("collation", &status));
    EXPECT_STREQ(collation->name, "de-CH");
    EXPECT_EQ(collation->platformLocale, nullptr);
    RecordPtr numbers(currentLocaleRecord("numberformat", &status));
    EXPECT_STREQ(host::CFLocaleGetIdentifier(numbers->platformLocale), "de_CH");

    // A pair for the default name takes the current locale without resolving.
    LocalePair pair;
    // The null request becomes "i-default" in the requested half, while the actual half holds the
    // current locale.
    ASSERT_TRUE(resolveLocalePair(&pair, nullptr, "numberformat", &status));
    EXPECT_STREQ(pair.requested->name, "i-default");
    EXPECT_STREQ(pair.actual->name, "de-CH");
    // Freeing also clears both pointers, so the local pair is not left pointing at released
    // records.
    freeLocalePair(&pair);
    EXPECT_EQ(pair.actual, nullptr);
    EXPECT_EQ(pair.requested, nullptr);
}

std::vector<std::string> availableNames(const char* keyword) {
    GlobalizationStatus status = noError;
    LocaleEnumerator* enumerator = openLocaleEnumerator(keyword, &status);
    std::vector<std::string> names;
    // The enumerator starts before the first locale, so nextLocale has to run before a copy is
    // taken. Running off the end is reported as indexOutOfBoundsError, which here marks normal
    // completion.
    while (nextLocale(enumerator, &status)) {
        RecordPtr current(copyCurrentLocale(enumerator, &status));
        names.push_back(current->name);
    }
    EXPECT_EQ(status, indexOutOfBoundsError);
    closeLocaleEnumerator(enumerator);
    return names;
}

TEST_F(LocaleFixture, AvailableNamesAreTheLocalesThatResolveToThemselves) {
    // By the score table "en" gets 0xED00 against itself and 0xFD00 against en-US under collation,
    // so it resolves away from itself and drops out. "de" stays because de-CH is not its likely
    // region. The names come back in the order of this list.
    useAvailable({"en", "en_US", "fr", "de_CH", "de", "zh_Hant_TW"});
    // "en" loses to its likely-region locale for collation; "de" has none beside it.
    EXPECT_EQ(availableNames("collation"),
              (std::vector<std::string>{"en-US", "fr", "de-CH", "de", "zh-Hant-TW"}));
    EXPECT_EQ(availableNames("userinterface"),
              (std::vector<std::string>{"en", "en-US", "fr", "de-CH", "de", "zh-Hant-TW"}));
}

TEST(LocaleResolution, ThePlatformListResolvesCalendarsForGerman) {
    // This test has no fixture, so it first drops whatever list an earlier test built.
    releaseAvailableLocales();
    RecordPtr requested = makeRecord("de-DE@calendar=arabic");
    GlobalizationStatus status = noError;
    RecordPtr actual(resolveLocale(requested.get(), "calendar", &status));
    EXPECT_STREQ(actual->name, "de-DE@calendar=islamic");
    EXPECT_EQ(status, noError);
}

std::vector<std::string> ordered(std::vector<const char*> want, std::vector<const char*> have,
                                 const char* keyword = "userinterface") {
    // The function takes null-terminated arrays. The vectors are passed by value, so the
    // terminators do not reach the caller's tables.
    want.push_back(nullptr);
    have.push_back(nullptr);
    GlobalizationStatus status = noError;
    uint32_t count = orderPreferredLocales(want.data(), have.data(), keyword, &status);
    EXPECT_EQ(status, noError);
    // The call rearranges `have` in place and returns how many leading entries matched; what lies
    // behind them is not part of the result.
    return std::vector<std::string>(have.begin(), have.begin() + count);
}

TEST(PreferredLocales, OrdersTheApplicationsLocalesByTheUsersPreferences) {
    struct OrderCase {
        std::vector<const char*> want;
        std::vector<const char*> have;
        std::vector<std::string> result;
    };
    // An available name without a match is dropped, as en-US is for a fr-CA user. When nothing
    // matches the count is 0 and the status stays noError.
    const OrderCase cases[] = {
        {{"fr-CA"}, {"en-US", "fr-FR"}, {"fr-FR"}},
        {{"de"}, {"en-US", "fr-FR"}, {}},
        // One group until "zh" (Hans by default); close matches first within it.
        {{"zh-Hant-TW", "zh-TW", "zh"},
         {"zh-CN", "zh-HK", "zh-Hant", "zh-TW"},
         {"zh-TW", "zh-Hant", "zh-HK", "zh-CN"}},
        // Ties keep the application's order.
        {{"en-US"}, {"en-CA", "en-GB"}, {"en-CA", "en-GB"}},
        {{"en-US"}, {"en-GB", "en-CA"}, {"en-GB", "en-CA"}},
        {{"ja-JP", "en-US"}, {"en-US", "fr-FR", "ja-JP"}, {"ja-JP", "en-US"}},
        {{}, {"en-US"}, {}},
        {{"en-US"}, {}, {}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.want.empty() ? "(none)" : c.want[0]));
        EXPECT_EQ(ordered(c.want, c.have), c.result);
    }
    GlobalizationStatus status = noError;
    const char* have[] = {"en-US", nullptr};
    // A null list is an argument error, unlike the empty but terminated lists above, which give 0
    // without one.
    EXPECT_EQ(orderPreferredLocales(nullptr, have, "userinterface", &status), 0u);
    EXPECT_EQ(status, illegalArgumentError);
}

}  // namespace
}  // namespace coreplayer::globalization

// The date format record: styles and their checks, patterns (letters outside the table,
// cut runs, an open quote closed), formatting of Gregorian fields in UTC against ICU's own
// text, the year range, buffers, names and the first weekday.

#include <gtest/gtest.h>
#include <unicode/udat.h>

#include <memory>
#include <string>

#include "api/globalization/DateFormatService.h"
#include "tests/globalization/PlatformLocales.h"

namespace coreplayer::globalization {
namespace {

// Checks formatted dates by producing the same moment twice, once through a record and once
// straight from ICU, and comparing the texts, so locale wording is not spelled out for every case.
// Records come from one helper that takes a locale and a pair of styles, and a pattern set later
// replaces both styles. The remaining tests use fixed texts to pin down limits: which styles,
// patterns, years, buffer sizes and indexes are refused, and what the record keeps after a
// refusal.
struct DateFormatDeleter {
    void operator()(DateFormatRecord* record) const { destroyDateFormat(record); }
};
using DatePtr = std::unique_ptr<DateFormatRecord, DateFormatDeleter>;

// Date and time styles come from the same set of constants, which is why both default to
// kLongDateStyle. The caller's status is optional and a local takes its place.
DatePtr makeDates(const char* name, uint32_t dateStyle = kLongDateStyle, uint32_t timeStyle = kLongDateStyle,
                  GlobalizationStatus* status = nullptr) {
    GlobalizationStatus ignored = noError;
    RecordPtr requested = makeRecord(name);
    return DatePtr(createDateFormat(dateStyle, timeStyle, requested.get(), status ? status : &ignored));
}

// ICU's text for 2024-03-05 14:07:09 UTC under a locale's styles or pattern.
std::u16string icuDate(const char* locale, UDateFormatStyle date, UDateFormatStyle time,
                       const std::u16string* pattern = nullptr) {
    // udat_open takes the time style before the date style, the reverse of this helper's
    // parameters. A pattern counts only when UDAT_PATTERN is passed as the style, so the date and
    // time arguments are ignored once a pattern is given.
    UErrorCode error = U_ZERO_ERROR;
    UDateFormat* format = pattern ? udat_open(UDAT_PATTERN, UDAT_PATTERN, locale, u"GMT", -1, pattern->data(),
                                              int32_t(pattern->size()), &error)
                                  : udat_open(time, date, locale, u"GMT", -1, nullptr, 0, &error);
    UChar buffer[256];
    // The value is milliseconds since 1970: 1709596800 seconds reach midnight of 2024-03-05, and
    // 14:07:09 adds 50829. ICU calls do nothing once the error code holds a failure, so the single
    // check at the end covers the opening too.
    const int32_t length = udat_format(format, 1709647629000.0, buffer, 256, nullptr, &error);
    udat_close(format);
    return U_FAILURE(error) ? u"<icu failed>" : std::u16string(buffer, size_t(length));
}

// A return of 0 means failure and leaves the buffer unread. Otherwise the text is taken up to its
// terminator.
std::u16string formatted(const DateFormatRecord* record, const DateFields& fields,
                         GlobalizationStatus* status) {
    char16_t buffer[256];
    return formatDateFields(record, &fields, buffer, 256, status) ? std::u16string(buffer) : u"<failed>";
}

// Must name the same moment as the millisecond value in icuDate, or every comparison of the two
// texts fails.
constexpr DateFields kMarch5 = {2024, 3, 5, 14, 7, 9, true};

using DateFormatFixture = PlatformLocalesFixture;

TEST_F(DateFormatFixture, FormatsAsTheLocaleDoes) {
    struct StyleCase {
        uint32_t date, time;
        UDateFormatStyle icuDateStyle, icuTimeStyle;
    };
    // Each row pairs the service's styles with ICU's equivalents, including rows where only the
    // date or only the time is shown.
    const StyleCase styles[] = {
        {kLongDateStyle, kLongDateStyle, UDAT_LONG, UDAT_LONG},
        {kShortDateStyle, kNoDateStyle, UDAT_SHORT, UDAT_NONE},
        {kMediumDateStyle, kShortDateStyle, UDAT_MEDIUM, UDAT_SHORT},
        {kNoDateStyle, kMediumDateStyle, UDAT_NONE, UDAT_MEDIUM},
    };
    // The service takes names with a hyphen and ICU takes them with an underscore, so each locale
    // is listed in both spellings.
    const char* const locales[][2] = {{"en-US", "en_US"}, {"de-DE", "de_DE"}, {"fr-CH", "fr_CH"},
                                      {"ja-JP", "ja_JP"}, {"ar-EG", "ar_EG"}, {"tr-TR", "tr_TR"}};
    for (const auto& [name, icuName] : locales) {
        for (const StyleCase& style : styles) {
            SCOPED_TRACE(testing::Message() << name << " " << style.date << "/" << style.time);
            DatePtr record = makeDates(name, style.date, style.time);
            ASSERT_TRUE(record);
            GlobalizationStatus status = noError;
            EXPECT_EQ(formatted(record.get(), kMarch5, &status),
                      icuDate(icuName, style.icuDateStyle, style.icuTimeStyle));
            EXPECT_EQ(status, noError);
        }
    }
}

TEST_F(DateFormatFixture, StylesAreChecked) {
    GlobalizationStatus status = noError;
    // The custom style cannot be requested directly; a record takes it on when a pattern is set. A
    // refused creation returns null.
    EXPECT_FALSE(makeDates("en-US", kCustomDateStyle, kLongDateStyle, &status));
    EXPECT_EQ(status, illegalArgumentError);
    EXPECT_FALSE(makeDates("en-US", kLongDateStyle, 5, &status));
    EXPECT_EQ(status, illegalArgumentError);
    DatePtr record = makeDates("en-US", kShortDateStyle, kNoDateStyle);
    // Only the date style is bad here, yet the whole call is refused: selectors 1 and 2 still
    // return the earlier date and time styles.
    setDateStyles(record.get(), kCustomDateStyle, kLongDateStyle, &status);
    EXPECT_EQ(status, illegalArgumentError);
    EXPECT_EQ(getDateFormatValue(record.get(), 1, &status), int32_t(kShortDateStyle));
    EXPECT_EQ(getDateFormatValue(record.get(), 2, &status), int32_t(kNoDateStyle));
}

TEST_F(DateFormatFixture, PatternsAreCheckedCutAndClosed) {
    struct PatternCase {
        std::u16string pattern;
        GlobalizationStatus status;
        std::u16string stored;  // empty: the previous pattern stays
    };
    // Runs are cut to a limit that depends on the letter: six E or M become four, six y become
    // five, three d become two, each with a warning. An X outside quotes is an error but inside
    // them is plain text. The 256 y are refused outright instead of being cut.
    const PatternCase cases[] = {
        {u"EEEEEE, d MMMMMM yyyyyy", usingFallbackWarning, u"EEEE, d MMMM yyyyy"},
        {u"yyyy-MM-dd 'T", usingFallbackWarning, u"yyyy-MM-dd 'T'"},
        {u"yyyy-MM-dd X", patternSyntaxError, u""},
        {u"'X' yyyy", noError, u"'X' yyyy"},
        {u"ddd", usingFallbackWarning, u"dd"},
        {std::u16string(256, u'y'), patternSyntaxError, u""},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // A fresh record per row starts from the long styles, which is what the refused rows are
        // checked against.
        DatePtr record = makeDates("en-US");
        GlobalizationStatus status = noError;
        setDatePattern(record.get(), c.pattern.c_str(), uint32_t(c.pattern.size()), &status);
        EXPECT_EQ(status, c.status);
        char16_t buffer[300];
        getDatePattern(record.get(), buffer, 300, &status);
        if (c.stored.empty()) {
            // A refused pattern must not switch the record to the custom style.
            EXPECT_EQ(record->dateStyle, uint32_t(kLongDateStyle));
            EXPECT_NE(std::u16string(buffer), c.pattern);  // the platform's pattern of the styles
        } else {
            EXPECT_EQ(std::u16string(buffer), c.stored);
            // An accepted pattern marks both styles as custom, since one pattern covers date and
            // time together.
            EXPECT_EQ(record->dateStyle, uint32_t(kCustomDateStyle));
            EXPECT_EQ(record->timeStyle, uint32_t(kCustomDateStyle));
        }
    }
    DatePtr record = makeDates("de-DE");
    GlobalizationStatus status = noError;
    // No run here exceeds its limit, so the pattern is used unchanged and ICU can format with the
    // very same text.
    const std::u16string pattern = u"EEEE, d. MMMM yyyy HH:mm:ss";
    setDatePattern(record.get(), pattern.c_str(), uint32_t(pattern.size()), &status);
    EXPECT_EQ(formatted(record.get(), kMarch5, &status), icuDate("de_DE", UDAT_NONE, UDAT_NONE, &pattern));
}

TEST_F(DateFormatFixture, YearsAndBuffers) {
    DatePtr record = makeDates("en-US", kShortDateStyle, kNoDateStyle);
    GlobalizationStatus status = noError;
    // 1600 is refused while 1601 is accepted below, so 1601 is the first usable year.
    for (uint32_t year : {1600u, 30828u, 0u}) {
        DateFields fields = kMarch5;
        fields.year = year;
        char16_t buffer[64];
        EXPECT_EQ(formatDateFields(record.get(), &fields, buffer, 64, &status), 0u) << year;
        EXPECT_EQ(status, illegalArgumentError) << year;
    }
    // With no buffer and capacity 0 the call returns the needed size: six characters plus the
    // terminator.
    EXPECT_EQ(formatDateFields(record.get(), &kMarch5, nullptr, 0, &status), 7u);  // "3/5/24"
    char16_t exact[7];
    EXPECT_EQ(formatDateFields(record.get(), &kMarch5, exact, 7, &status), 7u);
    EXPECT_EQ(std::u16string(exact), u"3/5/24");
    // Six units would hold the characters but not the terminator, so the call fails instead of
    // cutting the text.
    EXPECT_EQ(formatDateFields(record.get(), &kMarch5, exact, 6, &status), 0u);
    EXPECT_EQ(status, bufferOverflowError);
    DateFields first = {1601, 1, 1, 0, 0, 0, true};
    EXPECT_EQ(formatted(record.get(), first, &status), u"1/1/01");
}

TEST_F(DateFormatFixture, NamesAndFirstWeekday) {
    GlobalizationStatus status = noError;
    DatePtr us = makeDates("en-US");
    EXPECT_EQ(countDateNames(us.get(), kMonthNames, &status), 12);
    char16_t name[32];
    // Name indexes start at 0, so January is 0 and December 11.
    getDateName(us.get(), kMonthNames, 0, name, 32, &status);
    EXPECT_EQ(std::u16string(name), u"January");
    EXPECT_EQ(countDateNames(us.get(), kWeekdayNames, &status), 7);
    getDateName(us.get(), kWeekdayNames, 0, name, 32, &status);
    EXPECT_EQ(std::u16string(name), u"Sunday");
    getDateName(us.get(), kVeryShortWeekdayNames, 1, name, 32, &status);
    EXPECT_EQ(std::u16string(name), u"M");
    // Index 12 is one past the last month and gives 0 with an error.
    EXPECT_EQ(getDateName(us.get(), kMonthNames, 12, name, 32, &status), 0u);
    EXPECT_EQ(status, indexOutOfBoundsError);
    // 7 is not a kind of name, and the count reports that as -1 rather than 0.
    EXPECT_EQ(countDateNames(us.get(), 7, &status), -1);
    EXPECT_EQ(status, illegalArgumentError);
    // Selector 0 returns the first weekday in the numbering of the weekday names, where index 0 is
    // Sunday and 1 is Monday.
    EXPECT_EQ(getDateFormatValue(us.get(), 0, &status), 0);  // Sunday
    DatePtr germany = makeDates("de-DE");
    EXPECT_EQ(getDateFormatValue(germany.get(), 0, &status), 1);  // Monday
    getDateName(germany.get(), kStandaloneMonthNames, 2, name, 32, &status);
    EXPECT_EQ(std::u16string(name), u"März");
}

}  // namespace
}  // namespace coreplayer::globalization

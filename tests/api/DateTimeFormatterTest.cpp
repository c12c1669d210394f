// DateTimeFormatter in a player's script world: construction and style errors, the
// styles as names, patterns with their statuses, local and universal formatting, the
// year range, month and weekday names by style and context, and the first weekday. One
// test prints a number, an amount and a date in three locales.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/api/GlobalizationWorld.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

class DateTimeFormatterTest : public GlobalizationWorldTest {
protected:
    Atom formatterClass() { return definition("DateTimeFormatter", "vantor.globalization"); }
    Atom style(const char* name) { return get(definition("DateTimeStyle", "vantor.globalization"), name); }
    Atom dates(const char* locale, const char* date = "LONG", const char* time = "LONG") {
        return keep(construct(formatterClass(), {text(locale), style(date), style(time)}));
    }
    // 2024-03-05 14:07:09 UTC.
    Atom march5() { return keep(construct(definition("Date"), {number(1709647629000.0)})); }
};

TEST_F(DateTimeFormatterTest, PrintsANumberAnAmountAndADateInThreeLocales) {
    for (const char* locale : {"en-US", "de-DE", "ja-JP"}) {
        Atom numbers = keep(construct(definition("NumberFormatter", "vantor.globalization"), {text(locale)}));
        Atom money = keep(construct(definition("CurrencyFormatter", "vantor.globalization"), {text(locale)}));
        const std::string number = utf8Of(call(numbers, "formatNumber", {this->number(1234567.891)}));
        const std::string amount = utf8Of(call(money, "format", {this->number(1234.5), kTrueAtom}));
        const std::string date = utf8Of(call(dates(locale), "formatUTC", {march5()}));
        std::printf("%s: %s | %s | %s\n", locale, number.c_str(), amount.c_str(), date.c_str());
        EXPECT_FALSE(date.empty());
    }
    EXPECT_EQ(utf8Of(call(dates("en-US", "SHORT", "NONE"), "formatUTC", {march5()})), "3/5/24");
    EXPECT_EQ(utf8Of(call(dates("de-DE", "LONG", "NONE"), "formatUTC", {march5()})), "5. März 2024");
}

TEST_F(DateTimeFormatterTest, ConstructionAndStyleErrors) {
    struct ErrorCase {
        Atom locale, date, time;
        int32_t errorId;
    };
    const ErrorCase cases[] = {
        {kNullObjectAtom, style("LONG"), style("LONG"), 2007},
        {text("en-US"), kNullObjectAtom, style("LONG"), 2007},
        {text("en-US"), style("LONG"), kNullObjectAtom, 2007},
        {text("en-US"), text("Long"), style("LONG"), 2008},
        {text("en-US"), keep(core->newStringLatin1("long")->toAtom()), style("LONG"), 2008},
        {text("en-US"), style("CUSTOM"), style("LONG"), 2007},  // "Constructor Failed"
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(raised([&] {
                      construct(formatterClass(), {c.locale, c.date, c.time});
                  }).errorId,
                  c.errorId);
    }
    Atom byDefault = keep(construct(formatterClass(), {text("en-US")}));
    EXPECT_EQ(textOf(call(byDefault, "getDateStyle")), "long");
    EXPECT_EQ(textOf(call(byDefault, "getTimeStyle")), "long");
    call(byDefault, "setDateTimeStyles", {style("CUSTOM"), style("LONG")});
    EXPECT_EQ(status(byDefault), "illegalArgumentError");
    EXPECT_EQ(textOf(call(byDefault, "getDateStyle")), "long");
    call(byDefault, "setDateTimeStyles", {style("MEDIUM"), style("NONE")});
    EXPECT_EQ(textOf(call(byDefault, "getDateStyle")), "medium");
    EXPECT_EQ(textOf(call(byDefault, "getTimeStyle")), "none");
}

TEST_F(DateTimeFormatterTest, PatternsAndFormatting) {
    Atom formatter = dates("en-US");
    call(formatter, "setDateTimePattern", {text("EEEEEE, d MMMMMM yyyyyy")});
    EXPECT_EQ(status(formatter), "usingFallbackWarning");
    EXPECT_EQ(textOf(call(formatter, "getDateTimePattern")), "EEEE, d MMMM yyyyy");
    EXPECT_EQ(textOf(call(formatter, "getDateStyle")), "custom");
    EXPECT_EQ(textOf(call(formatter, "getTimeStyle")), "custom");
    EXPECT_EQ(textOf(call(formatter, "formatUTC", {march5()})), "Tuesday, 5 March 02024");
    call(formatter, "setDateTimePattern", {text("yyyy-MM-dd X")});
    EXPECT_EQ(status(formatter), "patternSyntaxError");
    EXPECT_EQ(textOf(call(formatter, "getDateTimePattern")), "EEEE, d MMMM yyyyy");
    EXPECT_EQ(raised([&] { call(formatter, "setDateTimePattern", {kNullObjectAtom}); }).errorId, 2007);

    Atom old = keep(construct(definition("Date"), {number(1600), number(0), number(1)}));
    EXPECT_EQ(textOf(call(formatter, "formatUTC", {old})), "");
    EXPECT_EQ(status(formatter), "illegalArgumentError");
    EXPECT_EQ(
        textOf(call(formatter, "format", {keep(construct(definition("Date"), {number(std::nan(""))}))})), "");
    EXPECT_EQ(status(formatter), "illegalArgumentError");
    EXPECT_EQ(raised([&] { call(formatter, "format", {kNullObjectAtom}); }).errorId, 2007);
}

TEST_F(DateTimeFormatterTest, NamesAndFirstWeekday) {
    Atom formatter = dates("en-US");
    Atom nameStyles = definition("DateTimeNameStyle", "vantor.globalization");
    Atom contexts = definition("DateTimeNameContext", "vantor.globalization");
    auto names = [&](const char* method, const char* nameStyle, const char* context) {
        return vectorTexts(*this,
                           call(formatter, method, {get(nameStyles, nameStyle), get(contexts, context)}));
    };
    const std::vector<std::string> full = vectorTexts(*this, call(formatter, "getMonthNames"));
    ASSERT_EQ(full.size(), 12u);
    EXPECT_EQ(full[0], "January");
    EXPECT_EQ(names("getMonthNames", "LONG_ABBREVIATION", "STANDALONE"),
              names("getMonthNames", "SHORT_ABBREVIATION", "FORMAT"));
    EXPECT_EQ(names("getMonthNames", "SHORT_ABBREVIATION", "FORMAT")[2], "Mar");
    EXPECT_EQ(names("getWeekdayNames", "FULL", "STANDALONE"), names("getWeekdayNames", "FULL", "FORMAT"));
    EXPECT_EQ(names("getWeekdayNames", "FULL", "FORMAT")[0], "Sunday");
    EXPECT_EQ(names("getWeekdayNames", "SHORT_ABBREVIATION", "FORMAT")[1], "M");
    EXPECT_EQ(raised([&] {
                  call(formatter, "getMonthNames", {text("Full"), get(contexts, "FORMAT")});
              }).errorId,
              2008);
    EXPECT_EQ(raised([&] {
                  call(formatter, "getWeekdayNames", {get(nameStyles, "FULL"), kNullObjectAtom});
              }).errorId,
              2007);
    EXPECT_EQ(core->toInt32(call(formatter, "getFirstWeekday")), 0);
    EXPECT_EQ(core->toInt32(call(dates("de-DE"), "getFirstWeekday")), 1);
    const std::vector<std::string> turkish = vectorTexts(*this, call(dates("tr-TR"), "getMonthNames"));
    ASSERT_FALSE(turkish.empty());
    EXPECT_EQ(turkish[0], "Ocak");
}

}  // namespace
}  // namespace Quenvar
